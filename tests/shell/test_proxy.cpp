// The proxy settings: defaults, the port field, what Accept and Cancel keep, and a password that
// never reaches the settings file or the event log.
#include "model/vardrive.h"
#include "platform/autoupgrader.h"
#include "platform/secretstore.h"
#include "platform/settings.h"
#include "shell/proxy.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Every helper below opens its own SettingsStore on this key, so Clear, Write, Read and the form
// under test all work on the same PROXY section.
const QString Key = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");
// A distinctive password, so the tests can search the raw settings file and each event log line
// for it byte for byte.
const QString Secret = QStringLiteral("Pr0xy-s3cret");

// Each test starts with the five PROXY items removed, the in-memory secret store installed and the
// default UpdateProxySettings applied, so no applied proxy or stored secret carries over from an
// earlier test.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are cleared before the store is installed and the proxy reset, so the first
        // Load_Proxy_settings of a test finds nothing to load or migrate.
        Clear();
        SetSecretStore(&secrets);
        SetUpdateProxy(UpdateProxySettings());
    }
    void TearDown() override {
        // The pointer handed to SetSecretStore points at the secrets member, so it is taken back
        // here before the fixture, and that member with it, is destroyed.
        SetSecretStore(nullptr);
        Clear();
        SetUpdateProxy(UpdateProxySettings());
    }
    // Flush makes the removals visible to the separate SettingsStore objects that Write, Read and
    // the form open afterwards.
    static void Clear() {
        SettingsStore store(Key);
        for (const char *v : {"USE", "ADDR", "PORT", "UN", "PW"})
            store.Remove(QStringLiteral("PROXY"), QLatin1String(v));
        store.Flush();
    }
    // Flushes at once, because the form reads through another SettingsStore and would otherwise
    // not see the value.
    static void Write(const char *item, const QString &value) {
        SettingsStore store(Key);
        store.WriteString(QStringLiteral("PROXY"), QLatin1String(item), value);
        store.Flush();
    }
    static QString Read(const char *item) {
        return SettingsStore(Key).ReadString(QStringLiteral("PROXY"), QLatin1String(item),
                                             QStringLiteral("<none>"));
    }
    // Reads the whole file rather than one item, so a password left under any item name would
    // still be found; an unreadable file gives an empty array, which contains nothing.
    static QByteArray SettingsFile() {
        QFile f(SettingsStore::File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only a KeyPress is sent, straight to the widget; a key code of 0 with text stands for a
    // plain typed character, which the field's input filter then accepts or drops.
    static void Type(QWidget *w, int key, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
    MemorySecretStore secrets;
    LogServices logServices_; // the event log goes to the shell's services
    // A reference into logServices_, so it must stay declared after that member, which is
    // constructed first.
    QStringList &log = logServices_.EventLog;
};
} // namespace

TEST_F(ProxyTest, EmptySettingsGiveTheDefaultsAndTheSystemProxy) {
    TProxyForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Automatic Update: Proxy Server Configuration"));
    // Loading also applies the settings to UpdateProxy, which the last checks of this test read.
    form.Load_Proxy_settings();
    EXPECT_FALSE(form.UseProxy->isChecked());
    EXPECT_EQ(form.UseProxy->text(), QStringLiteral("Use Proxy Server"));
    EXPECT_EQ(form.ProxyAddress->text(), QString());
    EXPECT_EQ(form.ProxyPortNumber->text(), QStringLiteral("8080"));
    EXPECT_EQ(form.ProxyUsername->text(), QString());
    EXPECT_EQ(form.ProxyPassword->text(), QString());
    EXPECT_EQ(form.ProxyPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.ProxyAddress->maxLength(), 60);
    EXPECT_EQ(form.ProxyPortNumber->maxLength(), 5);
    EXPECT_EQ(form.ProxyUsername->maxLength(), 60);
    EXPECT_EQ(form.ProxyPassword->maxLength(), 60);
    // An unchecked box applies the defaults, so the system proxy is used.
    EXPECT_FALSE(UpdateProxy().UseProxy) << "the system's settings";
    EXPECT_EQ(UpdateProxy().Port, 8080);
    // The secret store is left empty when there is no password at all, instead of holding an entry
    // with an empty value.
    EXPECT_TRUE(secrets.secrets.empty()) << "no password, no secret store entry";
}

TEST_F(ProxyTest, AcceptStoresTheSettingsAndThePasswordOnlyInTheSecretStore) {
    TProxyForm form;
    form.Load_Proxy_settings();
    form.UseProxy->setChecked(true);
    form.ProxyAddress->setText(QStringLiteral("proxy.plant.test"));
    form.ProxyPortNumber->setText(QStringLiteral("3128"));
    form.ProxyUsername->setText(QStringLiteral("service"));
    form.ProxyPassword->setText(Secret);
    // Accepting stores USE as "1" or "0", ADDR, PORT and UN as text, puts the password under
    // TProxyForm::PasswordKey in the secret store and applies all five values to UpdateProxy.
    form.CtrlOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Read("USE"), QStringLiteral("1"));
    EXPECT_EQ(Read("ADDR"), QStringLiteral("proxy.plant.test"));
    EXPECT_EQ(Read("PORT"), QStringLiteral("3128"));
    EXPECT_EQ(Read("UN"), QStringLiteral("service"));
    EXPECT_EQ(Read("PW"), QStringLiteral("<none>"));
    EXPECT_EQ(secrets.secrets[TProxyForm::PasswordKey], Secret);
    EXPECT_FALSE(SettingsFile().contains(Secret.toUtf8()));
    const UpdateProxySettings applied = UpdateProxy();
    EXPECT_TRUE(applied.UseProxy);
    EXPECT_EQ(applied.Server, QStringLiteral("proxy.plant.test"));
    EXPECT_EQ(applied.Port, 3128);
    EXPECT_EQ(applied.UserName, QStringLiteral("service"));
    EXPECT_EQ(applied.Password, Secret);

    // The next start finds the password in the secret store.
    TProxyForm next;
    // A new form gets the password only from the secret store, since neither the PW item nor the
    // file holds it.
    next.Load_Proxy_settings();
    EXPECT_EQ(next.ProxyPassword->text(), Secret);
    EXPECT_EQ(UpdateProxy().Password, Secret);

    // With the box clear everything is stored as it is, but the system's settings apply.
    next.UseProxy->setChecked(false);
    // Clearing the box keeps the address, user name and password in storage, but the applied
    // settings drop to the defaults: no server, port 8080, no password.
    next.CtrlOK->click();
    EXPECT_EQ(Read("USE"), QStringLiteral("0"));
    EXPECT_EQ(Read("ADDR"), QStringLiteral("proxy.plant.test"));
    EXPECT_EQ(Read("UN"), QStringLiteral("service"));
    EXPECT_EQ(secrets.secrets[TProxyForm::PasswordKey], Secret);
    EXPECT_FALSE(UpdateProxy().UseProxy);
    EXPECT_EQ(UpdateProxy().Server, QString());
    EXPECT_EQ(UpdateProxy().Port, 8080);
    EXPECT_EQ(UpdateProxy().Password, QString());

    // An emptied password field takes the password out of the store.
    next.ProxyPassword->clear();
    next.CtrlOK->click();
    // count() is used because operator[] would insert an empty entry for the key and hide the
    // removal.
    EXPECT_EQ(secrets.secrets.count(TProxyForm::PasswordKey), 0u);
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(Secret)) << line.toStdString();
}

// A PW item in the settings file is read once, moved into the secret store and removed from the
// file during Load_Proxy_settings.
TEST_F(ProxyTest, PlainPasswordOfAnEarlierInstallationMovesToTheSecretStore) {
    Write("USE", QStringLiteral("1"));
    Write("ADDR", QStringLiteral("10.0.0.8"));
    Write("UN", QStringLiteral("service"));
    Write("PW", Secret);
    TProxyForm form;
    form.Load_Proxy_settings();
    EXPECT_EQ(form.ProxyPassword->text(), Secret);
    EXPECT_EQ(UpdateProxy().Password, Secret) << "used for the proxy";
    EXPECT_EQ(secrets.secrets[TProxyForm::PasswordKey], Secret);
    EXPECT_EQ(Read("PW"), QStringLiteral("<none>"));
    EXPECT_FALSE(SettingsFile().contains(Secret.toUtf8()));
}

// With the store unavailable, a password found in the file is still taken out of it and kept only
// in memory, and FormShow makes SessionOnlyNote visible.
TEST_F(ProxyTest, WithoutASecretStoreThePasswordIsKeptForTheSessionOnly) {
    secrets.available = false;
    Write("UN", QStringLiteral("service"));
    Write("PW", Secret);
    TProxyForm form;
    form.Load_Proxy_settings();
    EXPECT_EQ(form.ProxyPassword->text(), Secret);
    EXPECT_EQ(Read("PW"), QStringLiteral("<none>")) << "out of the file even so";
    form.FormShow();
    EXPECT_FALSE(form.SessionOnlyNote->isHidden()) << "the window says so";
    EXPECT_TRUE(form.SessionOnlyNote->text().contains(QStringLiteral("only while the program runs")));

    form.UseProxy->setChecked(true);
    form.ProxyAddress->setText(QStringLiteral("10.0.0.8"));
    form.CtrlOK->click();
    EXPECT_EQ(UpdateProxy().Password, Secret) << "applied for this session";
    EXPECT_FALSE(SettingsFile().contains(Secret.toUtf8()));
    // A new form finds no password, as neither the file nor the store received it; UpdateProxy
    // still had it after the accept.
    TProxyForm next;
    next.Load_Proxy_settings();
    EXPECT_EQ(next.ProxyPassword->text(), QString()) << "gone with the session";

    secrets.available = true;
    // FormShow hides the note again as soon as the store reports itself available.
    TProxyForm withStore;
    withStore.FormShow();
    EXPECT_TRUE(withStore.SessionOnlyNote->isHidden());
}

TEST_F(ProxyTest, PortFieldTakesDigitsAndOneTo65535) {
    TProxyForm form;
    form.Load_Proxy_settings();
    QLineEdit *port = form.ProxyPortNumber;
    port->clear();
    for (const char *c : {"1", "a", "2", " ", "-", "3"})
        Type(port, 0, QLatin1String(c));
    EXPECT_EQ(port->text(), QStringLiteral("123")) << "letters and blanks do not enter";
    Type(port, Qt::Key_Backspace, QString());
    EXPECT_EQ(port->text(), QStringLiteral("12")) << "Backspace works";

    struct Case {
        const char *typed, *shown;
    } cases[] = {{"70000", "65535"}, {"65535", "65535"}, {"1", "1"},
                 {"", "8080"},       {"0", "8080"},      {"00080", "80"}};
    for (const Case &c : cases) {
        port->setText(QLatin1String(c.typed));
        form.ProxyPortNumberExit();
        EXPECT_EQ(port->text(), QLatin1String(c.shown)) << c.typed;
    }
    // A stored port outside the range, or no number, gives the default.
    Write("PORT", QStringLiteral("99999"));
    form.Load_Proxy_settings();
    EXPECT_EQ(port->text(), QStringLiteral("8080"));
    Write("PORT", QStringLiteral("x1"));
    form.Load_Proxy_settings();
    EXPECT_EQ(port->text(), QStringLiteral("8080"));
}

TEST_F(ProxyTest, CancelKeepsWhatWasTypedWithoutSavingIt) {
    TProxyForm form;
    form.Load_Proxy_settings();
    form.UseProxy->setChecked(true);
    form.ProxyAddress->setText(QStringLiteral("typed.test"));
    // Cancel saves nothing and applies nothing, but the fields keep what was typed.
    form.Cancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Read("ADDR"), QStringLiteral("<none>"));
    EXPECT_FALSE(UpdateProxy().UseProxy) << "the last loaded settings stay applied";
    EXPECT_EQ(form.ProxyAddress->text(), QStringLiteral("typed.test")) << "shown again next time";

    // Shown through the message seam, from the first run's and Program Setup's links.
    ScriptedMessages m;
    // ShowProxyForm opens the dialog named ProxyForm; the scripted callback checks that it still
    // shows the address typed before Cancel and accepts it, which saves ADDR and applies the
    // proxy.
    m.ExpectDialog(QStringLiteral("ProxyForm"), QDialog::Accepted, [](QDialog &d) {
        EXPECT_EQ(d.findChild<QLineEdit *>(QStringLiteral("ProxyAddress"))->text(),
                  QStringLiteral("typed.test"));
        d.findChild<QPushButton *>(QStringLiteral("CtrlOK"))->click();
    });
    ShowProxyForm();
    EXPECT_EQ(Read("ADDR"), QStringLiteral("typed.test"));
    EXPECT_TRUE(UpdateProxy().UseProxy);
}
