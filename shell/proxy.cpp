/*
 * Edits the proxy used by the automatic update and keeps it in two places. The use flag, address,
 * port and user name go in the settings store under the PROXY section; the password goes in the
 * secret store. Load_Proxy_settings fills the fields and Save_Proxy_settings writes them back, and
 * both end with Transfer_Settings, which hands the fields to the updater. The first instance
 * registers itself in ProxyForm, and ShowProxyForm runs FormShow before showing the dialog
 * modally.
 */
#include "shell/proxy.h"

#include "platform/autoupgrader.h"
#include "platform/messages.h"
#include "platform/secretstore.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Set by the first TProxyForm constructed and cleared by its destructor; ShowProxyForm does
// nothing while it is null.
TProxyForm *ProxyForm = nullptr;

const QString TProxyForm::PasswordKey = QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PROXY/PW");

namespace {
const QString Section = QStringLiteral("PROXY");
}

TProxyForm::TProxyForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProxyForm"));
    setWindowTitle(QStringLiteral("Automatic Update: Proxy Server Configuration"));
    resize(400, 250);

    UseProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), this);
    UseProxy->setObjectName(QStringLiteral("UseProxy"));
    // Makes a named line edit owned by the dialog and capped at max characters.
    auto edit = [this](const char *name, int max) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(max);
        return e;
    };
    ProxyAddress = edit("ProxyAddress", 60);
    ProxyPortNumber = edit("ProxyPortNumber", 5);
    ProxyUsername = edit("ProxyUsername", 60);
    ProxyPassword = edit("ProxyPassword", 60);
    ProxyPassword->setEchoMode(QLineEdit::Password);
    // Digits only, whether typed or pasted; Backspace and the editing keys still work.
    ProxyPortNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), ProxyPortNumber));
    // The dialog's eventFilter watches this field for focus loss to clamp the port.
    ProxyPortNumber->installEventFilter(this);

    SessionOnlyNote =
        new QLabel(QStringLiteral("No secret store is available on this desktop: the password is "
                                  "kept only while the program runs."),
                   this);
    SessionOnlyNote->setObjectName(QStringLiteral("SessionOnlyNote"));
    SessionOnlyNote->setWordWrap(true);
    // Shown only while the secret store reports itself unavailable; see UpdateNote.
    SessionOnlyNote->hide();

    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    CtrlOK = new QPushButton(QStringLiteral("&Accept"), this);
    CtrlOK->setObjectName(QStringLiteral("CtrlOK"));
    CtrlOK->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), ProxyAddress);
    form->addRow(QStringLiteral("Port:"), ProxyPortNumber);
    form->addRow(QStringLiteral("User name:"), ProxyUsername);
    form->addRow(QStringLiteral("Password:"), ProxyPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Cancel);
    buttons->addWidget(CtrlOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(UseProxy);
    layout->addLayout(form);
    layout->addWidget(SessionOnlyNote);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(UseProxy, ProxyAddress);
    setTabOrder(ProxyAddress, ProxyPortNumber);
    setTabOrder(ProxyPortNumber, ProxyUsername);
    setTabOrder(ProxyUsername, ProxyPassword);
    setTabOrder(ProxyPassword, Cancel);
    setTabOrder(Cancel, CtrlOK);

    connect(CtrlOK, &QPushButton::clicked, this, &TProxyForm::CtrlOKClick);
    connect(Cancel, &QPushButton::clicked, this, &TProxyForm::CancelClick);
    // A port read later by Load_Proxy_settings replaces this default.
    ProxyPortNumber->setText(QString::number(DefaultPort));
    // Sets key_, which both load and save open, so it must run before either.
    FormCreate();
    if (!ProxyForm)
        ProxyForm = this;
}

TProxyForm::~TProxyForm() {
    if (ProxyForm == this)
        ProxyForm = nullptr;
}

void TProxyForm::FormCreate() {
    key_ = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");
}

void TProxyForm::Load_Proxy_settings() {
    SettingsStore store(key_);
    UseProxy->setChecked(store.ReadBoolean(Section, QStringLiteral("USE"), false));
    ProxyAddress->setText(store.ReadString(Section, QStringLiteral("ADDR"), QString()).left(60));
    const int port = store.ReadInteger(Section, QStringLiteral("PORT"), DefaultPort);
    // A stored port outside 1 to 65535, such as 0 or 70000, shows DefaultPort.
    ProxyPortNumber->setText(QString::number(port >= 1 && port <= 65535 ? port : DefaultPort));
    ProxyUsername->setText(store.ReadString(Section, QStringLiteral("UN"), QString()).left(60));

    // A password left in the settings file by an earlier installation is used, moved into the
    // secret store and taken out of the file; the file never keeps one.
    const QString legacy = store.ReadString(Section, QStringLiteral("PW"), QString());
    QString password;
    // passwordStored_ records whether the secret store now holds a password, so a later save with
    // an empty field knows to remove it. probed_ lets FormShow skip its own probe.
    if (!legacy.isEmpty()) {
        password = legacy;
        passwordStored_ = SecretStore().Write(PasswordKey, legacy);
        probed_ = true;
    } else if (!ProxyUsername->text().isEmpty()) {
        password = SecretStore().Read(PasswordKey).value_or(QString());
        passwordStored_ = !password.isEmpty();
        probed_ = true;
    }
    // The PW entry is removed whenever it exists, even when empty, and the file is written out at
    // once.
    if (store.Exists(Section, QStringLiteral("PW"))) {
        store.Remove(Section, QStringLiteral("PW"));
        FlushSettings(store, QStringLiteral("proxy setup"));
    }
    ProxyPassword->setText(password.left(60));
    Transfer_Settings();
}

void TProxyForm::Save_Proxy_settings() {
    // The port is clamped first, so the stored PORT is the value the field shows after a
    // focus-out.
    ProxyPortNumberExit();
    SettingsStore store(key_);
    store.WriteBoolean(Section, QStringLiteral("USE"), UseProxy->isChecked());
    store.WriteString(Section, QStringLiteral("ADDR"), ProxyAddress->text());
    store.WriteString(Section, QStringLiteral("PORT"), ProxyPortNumber->text());
    store.WriteString(Section, QStringLiteral("UN"), ProxyUsername->text());
    store.Remove(Section, QStringLiteral("PW"));
    FlushSettings(store, QStringLiteral("proxy setup"));
    const QString password = ProxyPassword->text();
    if (!password.isEmpty()) {
        // passwordStored_ takes the write's result, so a failed write is not later removed.
        passwordStored_ = SecretStore().Write(PasswordKey, password);
        probed_ = true;
    } else if (passwordStored_) {
        SecretStore().Remove(PasswordKey);
        passwordStored_ = false;
    }
    Transfer_Settings();
    UpdateNote();
}

void TProxyForm::Transfer_Settings() {
    UpdateProxySettings s;
    // With the box unchecked, the fields are left out and a default-constructed settings value is
    // passed.
    if (UseProxy->isChecked()) {
        s.UseProxy = true;
        s.Server = ProxyAddress->text();
        // toInt gives 0 for text that is not a number.
        s.Port = ProxyPortNumber->text().toInt();
        s.UserName = ProxyUsername->text();
        s.Password = ProxyPassword->text();
    }
    SetUpdateProxy(s);
}

void TProxyForm::CtrlOKClick() {
    Save_Proxy_settings();
    accept();
}

void TProxyForm::CancelClick() {
    reject();
}

void TProxyForm::ProxyPortNumberExit() {
    bool ok = false;
    int port = ProxyPortNumber->text().toInt(&ok);
    // Example: empty text or 0 gives DefaultPort, 99999 gives 65535, and 8080 stays 8080. The
    // validator limits the field to five digits, so the value fits in an int.
    if (!ok || port < 1)
        port = DefaultPort;
    if (port > 65535)
        port = 65535;
    ProxyPortNumber->setText(QString::number(port));
}

void TProxyForm::FormShow() {
    if (!probed_) {
        // Asks the secret store once whether it is there, so that the window can tell.
        SecretStore().Read(PasswordKey);
        probed_ = true;
    }
    UpdateNote();
}

void TProxyForm::UpdateNote() {
    // Evaluated on each show and each save, so the note follows the store's current availability.
    SessionOnlyNote->setVisible(!SecretStore().Available());
}

bool TProxyForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ProxyPortNumber && event->type() == QEvent::FocusOut)
        ProxyPortNumberExit();
    // Passes the event on after clamping, so the field still receives its focus-out.
    return QDialog::eventFilter(watched, event);
}

void ShowProxyForm() {
    // Without a registered instance the request is ignored.
    if (!ProxyForm)
        return;
    ProxyForm->FormShow();
    Messages().RunDialog(*ProxyForm, QStringLiteral("ProxyForm"), ProxyForm->windowTitle());
}
