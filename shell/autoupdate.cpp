/*
 * Keeps the status bar's update panel in step with the upgrader's checks. The start-up check
 * blocks until it has a result, then either turns the panel red and starts the blink timer or
 * hides the panel. A user request instead starts a check that returns at once, and its finished
 * signal reaches ManualFinished only while ManualUpdateCheck is set. The panel's text doubles as
 * state: while it reads Checking, a click is refused. LoadSettings must run before any check so
 * that the upgrader has the information file's address.
 */
#include "shell/autoupdate.h"

#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/settings.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

TUpdateCheck *UpdateCheck = nullptr;

const QString TUpdateCheck::Checking = QStringLiteral("Checking for updates...");
const QString TUpdateCheck::Available = QStringLiteral("Update Available");

TUpdateCheck::TUpdateCheck(QLabel *panel, QTimer *flashTimer, QObject *parent)
    : QObject(parent), STATUSPANEL4(panel), FlashTimer(flashTimer) {
    STATUSPANEL4->setToolTip(QStringLiteral("Click here to update software"));
    STATUSPANEL4->installEventFilter(this);
    FlashTimer->setInterval(500);
    // Every finished result arrives here, but only a check flagged as manual shows messages; the
    // start-up check takes its result from CheckAndWait instead.
    connect(&AutoUpgraderPro1, &TAutoUpgrader::finished, this, [this](UpdateResult r) {
        if (ManualUpdateCheck)
            ManualFinished(r);
    });
    // The first instance becomes the global one; later instances leave the pointer as it is.
    if (!UpdateCheck)
        UpdateCheck = this;
    connect(this, &QObject::destroyed, [] { UpdateCheck = nullptr; });
}

void TUpdateCheck::LoadSettings() {
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    // The value is trimmed before it becomes the address, so stray spaces around it in the
    // settings do not end up in the URL.
    AutoUpgraderPro1.InfoFileUrl =
        QUrl(store.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("UPDATEINFO"), QString()).trimmed());
}

void TUpdateCheck::ShowAvailable() {
    QPalette pal = STATUSPANEL4->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    STATUSPANEL4->setPalette(pal);
    STATUSPANEL4->setText(Available);
    STATUSPANEL4->setToolTip(QStringLiteral("Click here to download update."));
    STATUSPANEL4->show();
}

void TUpdateCheck::CheckUpdateStartTimerTimer() {
    // Cleared first so that a finished signal from this blocking check is not handled as a manual
    // one.
    ManualUpdateCheck = false;
    // A program that is ending does not wait for the server.
    const UpdateResult result =
        AutoUpgraderPro1.CheckAndWait([this] { return !STATUSPANEL4->window()->isVisible(); });
    // Only a newer version keeps the panel. No newer version and an unreachable server both end
    // with the panel hidden and no message.
    if (result == UpdateResult::NewerVersion) {
        ShowAvailable();
        FlashTimer->start();
        return;
    }
    // The caption goes too, so that a later manual check is not taken for this one.
    STATUSPANEL4->clear();
    STATUSPANEL4->hide();
}

void TUpdateCheck::FlashTimerTimer() {
    // Each 500 ms tick swaps the caption with an empty text, so the caption shows for half of
    // every second.
    STATUSPANEL4->setText(STATUSPANEL4->text() == Available ? QString() : Available);
}

void TUpdateCheck::STATUSPANEL4Click() {
    // Shown again in case the start-up check hid it; the blinking stops so that the text no longer
    // changes under the click.
    STATUSPANEL4->show();
    FlashTimer->stop();
    // A running check is known only by this caption; the blink never produces it, because
    // FlashTimerTimer only swaps Available with an empty text.
    if (STATUSPANEL4->text() == Checking) {
        ShowMessage(QStringLiteral("Automatic Update is currently running."));
        return;
    }
    CheckforUpdatesClick();
}

void TUpdateCheck::CheckforUpdatesClick() {
    ManualUpdateCheck = true;
    // While it runs the panel says so, and a second request is refused like one during start-up.
    STATUSPANEL4->setPalette(QPalette());
    STATUSPANEL4->setText(Checking);
    STATUSPANEL4->setToolTip(QStringLiteral("Click here to update software"));
    AutoUpgraderPro1.Check(); // returns at once; ManualFinished follows
}

void TUpdateCheck::ManualFinished(UpdateResult result) {
    switch (result) {
    case UpdateResult::NewerVersion: {
        ShowAvailable();
        const UpdateInfo info = AutoUpgraderPro1.LastInfo;
        // The address as it goes to the browser, its host in ASCII form: a host that only looks like
        // the maker's (letters of another script) shows as what it is.
        const QString address = QString::fromLatin1(info.Page.toEncoded());
        // CR breaks the lines. %1 takes the version and %2 the encoded address, so the user sees
        // the same address that OpenDesktopUrl is given.
        if (MessageDlg(QStringLiteral("A newer version of K7 Link Software is available (version %1).\r"
                                      "Would you like to open its download page?\r\r%2")
                           .arg(info.Version, address),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
            OpenDesktopUrl(info.Page);
        break;
    }
    // Both of these results clear the panel text, so a later click on the panel starts a new check
    // instead of being refused as one already running.
    case UpdateResult::NoNewer:
        STATUSPANEL4->clear();
        MessageDlg(QStringLiteral("A newer version was not found. You are using the most recent version of "
                                  "this program."),
                   MsgKind::Information, MsgButtons::OK);
        break;
    case UpdateResult::Unreachable:
        STATUSPANEL4->clear();
        MessageDlg(QStringLiteral("Unable to connect to the update server. Please check your internet "
                                  "connection and the proxy settings."),
                   MsgKind::Error, MsgButtons::OK);
        break;
    }
}

bool TUpdateCheck::eventFilter(QObject *watched, QEvent *event) {
    // Only a mouse release on the panel counts as a click. The base filter's result is returned,
    // so the label still gets the event.
    if (watched == STATUSPANEL4 && event->type() == QEvent::MouseButtonRelease)
        STATUSPANEL4Click();
    return QObject::eventFilter(watched, event);
}
