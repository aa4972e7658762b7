/*
 * Runs a modal dialog that holds a free report text in a TInfoMemo capped at MaxText characters.
 * It offers Accept and Cancel, or a lone Close, depending on ReportInfoReadOnly. Each show runs
 * FormShow, which clears ReportInfoCancelled and picks the buttons and the default one. Only a
 * cancel sets ReportInfoCancelled: the Cancel button, or Esc or the title bar's close while the
 * text is editable. UserInformation2() hands out the dialog registered through
 * SetStartupUserInformation2, or else one it makes and keeps itself.
 */
#include "shell/userinfo2.h"

#include "shell/infomemo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// Set only by ESCCANCELClick, so after a show it tells a cancel from Accept or Close.
bool ReportInfoCancelled = false;
bool ReportInfoReadOnly = false;

namespace {
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Without auto-default, a focused button does not take over Enter; only FormShow's setDefault
    // picks the button Enter presses.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TUserInformation2::TUserInformation2(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UserInformation2"));
    setWindowTitle(QStringLiteral("Report Information"));
    setModal(true);
    resize(460, 320);
    auto *label = new QLabel(QStringLiteral("Information"), this);
    USERBLOCK = new TInfoMemo(MaxText, this);
    USERBLOCK->setObjectName(QStringLiteral("USERBLOCK"));
    label->setBuddy(USERBLOCK);
    F3OK = MakeButton(this, "F3OK", QStringLiteral("&Accept"), QStringLiteral("Accept user information"));
    ESCCANCEL = MakeButton(this, "ESCCANCEL", QStringLiteral("&Cancel"), QStringLiteral("Discard changes"));
    CloseB =
        MakeButton(this, "CloseB", QStringLiteral("&Close"), QStringLiteral("Close user information screen"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(F3OK);
    buttons->addWidget(ESCCANCEL);
    buttons->addWidget(CloseB);
    auto *box = new QVBoxLayout(this);
    box->addWidget(label);
    box->addWidget(USERBLOCK, 1);
    box->addLayout(buttons);
    setTabOrder(USERBLOCK, F3OK);
    setTabOrder(F3OK, ESCCANCEL);
    setTabOrder(ESCCANCEL, CloseB);

    connect(F3OK, &QPushButton::clicked, this, &TUserInformation2::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TUserInformation2::ESCCANCELClick);
    connect(CloseB, &QPushButton::clicked, this, &TUserInformation2::CloseBClick);
}

void TUserInformation2::showEvent(QShowEvent *event) {
    // Runs before the base show, so the buttons and read-only state are right when the dialog
    // first appears.
    FormShow();
    QDialog::showEvent(event);
}

void TUserInformation2::FormShow() {
    ReportInfoCancelled = false;
    setWindowTitle(QStringLiteral("Report Information"));
    USERBLOCK->setReadOnly(ReportInfoReadOnly);
    F3OK->setVisible(!ReportInfoReadOnly);
    ESCCANCEL->setVisible(!ReportInfoReadOnly);
    CloseB->setVisible(ReportInfoReadOnly);
    (ReportInfoReadOnly ? CloseB : F3OK)->setDefault(true);
}

void TUserInformation2::F3OKClick() {
    accept();
}

void TUserInformation2::CloseBClick() {
    accept();
}

void TUserInformation2::ESCCANCELClick() {
    ReportInfoCancelled = true;
    // Calls the base reject directly; calling the reject override here would loop back into this
    // method without end.
    QDialog::reject();
}

void TUserInformation2::reject() {
    // Esc belongs to Cancel; with only Close shown it closes as Close does.
    if (ReportInfoReadOnly)
        CloseBClick();
    else
        ESCCANCELClick();
}

namespace {
// The dialog made at start-up, or one made at the first use when there is none.
QPointer<TUserInformation2> g_userInformation2;
// Owns the fallback dialog that is made when no start-up dialog is registered.
std::unique_ptr<TUserInformation2> g_ownUserInformation2;
} // namespace

void SetStartupUserInformation2(TUserInformation2 *dialog) {
    g_userInformation2 = dialog;
}

TUserInformation2 &UserInformation2() {
    // The QPointer turns null if the registered dialog is destroyed, so a later call falls back to
    // the owned dialog.
    if (!g_userInformation2) {
        if (!g_ownUserInformation2) {
            g_ownUserInformation2 = std::make_unique<TUserInformation2>();
            // The post routine runs when the application object is destroyed, so the owned dialog
            // goes before it.
            qAddPostRoutine([] { g_ownUserInformation2.reset(); });
        }
        g_userInformation2 = g_ownUserInformation2.get();
    }
    return *g_userInformation2;
}
