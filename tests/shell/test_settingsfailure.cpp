// Every window of the shell that stores settings says so when they could not be stored, as the
// Communications Setup does: a beep and "Not possible to save ... to disk!".
#include "model/vardrive.h"
#include "platform/secretstore.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/autoupdatenote.h"
#include "shell/filecmds.h"
#include "shell/initmode.h"
#include "shell/menu2.h"
#include "shell/proxy.h"
#include "shell/warning.h"
#include "shell/welcome.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Program setup's failure text, which several windows share.
const QString ProgramSetup = QStringLiteral("Not possible to save program setup to disk!");

// Every save in these tests fails, because the settings file sits under /dev/null, which cannot be
// a folder; the beep hook counts beeps, and the globals each case changes are saved and put back.
class SettingsFailure : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SettingsStore::File();
        SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that can never exist
        SetBeepHook([this] { ++beeps; });
        SetSecretStore(&secrets);
        // FirstRun and the three Opt flags are saved here because the cases set them, and the
        // warning case changes OptOperatorWarning even when it fails to store it.
        saved = {FirstRun, OptCheckUpdates, OptOperatorWarning, OptShowEventLog};
        // ReopenHistory is saved since AddToReopenHistory changes it in memory even when the file
        // cannot be written.
        history = ReopenHistory;
    }
    void TearDown() override {
        SetSecretStore(nullptr);
        SetBeepHook(nullptr);
        SettingsStore::SetFile(previous);
        FirstRun = saved[0];
        OptCheckUpdates = saved[1];
        OptOperatorWarning = saved[2];
        OptShowEventLog = saved[3];
        ReopenHistory = history;
        InitModeDefaultClass = false;
    }
    QString previous;
    int beeps = 0;
    std::array<bool, 4> saved{};
    std::array<QString, 5> history;
    MemorySecretStore secrets;
    LogServices logServices_;
};
} // namespace

TEST_F(SettingsFailure, EveryWindowThatStoresSettingsSaysWhenItCouldNot) {
    // Each case gives the expected beep count, which equals the number of error messages it
    // scripts, and an action that scripts those messages before it triggers them.
    const struct {
        const char *name;
        int beeps;
        std::function<void(ScriptedMessages &)> act;
    } cases[] = {
        {"the welcome window closed", 1,
         [](ScriptedMessages &m) {
             TWelc welc;
             welc.FormShow();
             welc.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&welc));
             m.Expect(MsgKind::Error, ProgramSetup);
             QTest::mouseClick(welc.BitBtn1, Qt::LeftButton);
         }},
        {"the first start's Start using and its default class", 3,
         [](ScriptedMessages &m) {
             FirstRun = true;
             TWelc welc;
             TINITMODE initmode;
             welc.FormShow();
             welc.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&welc));
             // Three failures in order: the first-run marker, the class chosen in the INITMODE
             // dialog, and the welcome window's own save when reject closes it.
             m.Expect(MsgKind::Error, ProgramSetup) // the first-run marker
                 .ExpectDialog(
                     QStringLiteral("INITMODE"), 0,
                     [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("Accept"))->click(); })
                 .Expect(MsgKind::Error, ProgramSetup)  // the class
                 .Expect(MsgKind::Error, ProgramSetup); // the window's own box as it closes
             QTest::mouseClick(welc.StartUsing, Qt::LeftButton);
             welc.reject();
         }},
        {"the first start's update question, told once", 3,
         [](ScriptedMessages &m) {
             FirstRun = true;
             // The sequence shows the update question once and the welcome window after it;
             // between them the three saves fail, so there are three errors and three beeps.
             m.Expect(MsgKind::Error, ProgramSetup) // the first-run marker
                 .ExpectDialog(
                     QStringLiteral("AutoUpdateSelection"), 0,
                     [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("CloseB"))->click(); })
                 .Expect(MsgKind::Error, ProgramSetup)
                 .ExpectDialog(
                     QStringLiteral("Welc"), 0,
                     [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click(); })
                 .Expect(MsgKind::Error, ProgramSetup);
             TWelc welc;
             RunWelcomeSequence([] {});
         }},
        {"the keypad's safety warning", 1,
         [](ScriptedMessages &m) {
             TWarning warning;
             warning.FormShow();
             warning.DontShow->setChecked(true);
             m.Expect(MsgKind::Error, ProgramSetup);
             QTest::mouseClick(warning.CloseBtn, Qt::LeftButton);
             // The choice still holds in memory although it could not be stored.
             EXPECT_FALSE(OptOperatorWarning) << "for this session";
         }},
        {"the proxy window accepted", 1,
         [](ScriptedMessages &m) {
             TProxyForm proxy;
             proxy.Load_Proxy_settings();
             m.Expect(MsgKind::Error, QStringLiteral("Not possible to save proxy setup to disk!"));
             QTest::mouseClick(proxy.CtrlOK, Qt::LeftButton);
         }},
        {"a file opened or saved", 1,
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Error, QStringLiteral("Not possible to save reopen history to disk!"));
             AddToReopenHistory(QStringLiteral("/home/user/plant.K7P"));
             // The new path is kept in the in-memory history although the file write failed.
             EXPECT_EQ(ReopenHistory[1], QStringLiteral("/home/user/plant.K7P")) << "for this session";
         }},
    };
    for (const auto &c : cases) {
        // The count is reset for each case, and ScriptedMessages lives in its own block so it is
        // destroyed before the beeps are compared.
        beeps = 0;
        {
            ScriptedMessages m;
            c.act(m);
            EXPECT_TRUE(m.AllShown()) << c.name;
        }
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
}

TEST_F(SettingsFailure, TheMainWindowsEventLogButtonAndItsClose) {
    InitDriveVariables();
    OptShowEventLog = false;
    // The main window is built on the test line after InitDriveVariables has set up the drive
    // globals.
    TMainForm form{TestLine()};
    {
        ScriptedMessages m;
        m.Expect(MsgKind::Error, ProgramSetup);
        // Showing the event log stores OptShowEventLog; the store fails, but the flag changes
        // anyway.
        QTest::mouseClick(form.ShowEventLog, Qt::LeftButton);
    }
    EXPECT_TRUE(OptShowEventLog) << "shown for this session";
    EXPECT_EQ(beeps, 1);
    {
        // The layout, the serial setup and the search text: one file, one message.
        ScriptedMessages m;
        // Close first asks for confirmation; OK lets it go on to the single save of layout, serial
        // setup and search text.
        m.Expect(MsgKind::Confirmation, QStringLiteral("End K7 Link Software?"), MsgResult::OK);
        m.Expect(MsgKind::Error, QStringLiteral("Not possible to save settings to disk!"));
        EXPECT_TRUE(form.close());
    }
    EXPECT_EQ(beeps, 2);
    // Called again so the drive globals the main window changed do not reach the next test.
    InitDriveVariables();
}
