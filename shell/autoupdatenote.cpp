/*
 * Asks whether the program may look for updates by itself and stores the answer when Close is
 * pressed. The constructor builds the texts, the two radio buttons with No preselected, and a
 * proxy link. FormShow resets OptCheckUpdates, and CloseBClick sets it from the Yes button, writes
 * it to the settings and accepts the dialog. In this code, only the Close button stores the
 * choice.
 */
#include "shell/autoupdatenote.h"

#include "model/vardrive.h"
#include "platform/plaintext.h"
#include "platform/settings.h"
#include "shell/proxy.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The window flags name only the title hint and leave out the close-button hint, so the title bar
// is not asked to offer a close button.
TAutoUpdateSelection::TAutoUpdateSelection(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));
    setObjectName(QStringLiteral("AutoUpdateSelection"));
    setWindowTitle(QStringLiteral("Automatic Updates"));
    resize(480, 400);

    SoftwareTitle = PlainLabel(new QLabel(this));
    SoftwareTitle->setObjectName(QStringLiteral("SoftwareTitle"));
    QFont big = SoftwareTitle->font();
    // Scales the label's current point size by one and a half, so 9 points becomes 13.5, then
    // makes the font bold.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    SoftwareTitle->setFont(big);
    // Makes a word-wrapped child label of this dialog, bold on request. Each call adds a new
    // label, and the layout below places the labels in order.
    auto text = [this](const QString &s, bool bold = false) {
        auto *l = PlainLabel(new QLabel(s, this));
        l->setWordWrap(true);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    R1 = new QRadioButton(QStringLiteral("Yes, I would like to enable the automatic update notification."),
                          this);
    R1->setObjectName(QStringLiteral("R1"));
    R2 = new QRadioButton(QStringLiteral("No, I would like to check for updates manually. (See info below)"),
                          this);
    R2->setObjectName(QStringLiteral("R2"));
    // No is checked at the start, so pressing Close without a change stores false.
    R2->setChecked(true);
    URL = new QLabel(QStringLiteral("<a href=\"proxy\">Use Proxy Server</a>"), this);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setObjectName(QStringLiteral("CloseB"));
    CloseB->setToolTip(QStringLiteral("Close user information screen"));
    CloseB->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SoftwareTitle);
    layout->addWidget(text(QStringLiteral("This software has a built-in automatic update function that can "
                                          "automatically notify you when a new update becomes available for "
                                          "download.")));
    layout->addWidget(text(QStringLiteral("Please make your selection then click on the close button.")));
    layout->addSpacing(6);
    layout->addWidget(R1);
    layout->addWidget(R2);
    layout->addWidget(URL);
    layout->addSpacing(6);
    layout->addWidget(text(QStringLiteral("Important Note:"), true));
    layout->addWidget(
        text(QStringLiteral("In order for the automatic update notification to work properly you "
                            "must grant this software access to the internet when using any type "
                            "of firewall or internet security software.")));
    layout->addWidget(text(QStringLiteral("How to check for automatic updates manually:"), true));
    layout->addWidget(
        text(QStringLiteral("Select \"Check for updates\" located under the help menu in the main "
                            "window.")));
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseB);
    layout->addLayout(buttons);

    connect(CloseB, &QPushButton::clicked, this, &TAutoUpdateSelection::CloseBClick);
    // The link's target is ignored; any activation opens the proxy form.
    connect(URL, &QLabel::linkActivated, this, [this] { URLClick(); });
}

void TAutoUpdateSelection::FormShow() {
    SoftwareTitle->setText(QStringLiteral("K7 Link Software"));
    // Reset each time the dialog is shown; CloseBClick sets the real answer.
    OptCheckUpdates = false;
}

void TAutoUpdateSelection::CloseBClick() {
    OptCheckUpdates = R1->isChecked();
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    // Stored as key L50 in section PRG under the program's setup key. The store is flushed before
    // the dialog is accepted, and FlushSettings is given a text naming what is being saved.
    store.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L50"), OptCheckUpdates);
    FlushSettings(store, QStringLiteral("program setup"));
    accept();
}

void TAutoUpdateSelection::URLClick() {
    ShowProxyForm();
}
