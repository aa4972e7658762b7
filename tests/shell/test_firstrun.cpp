// The whole program on its first and later starts: the update question, the welcome window, the
// update check it starts, and the Help menu of the main window.
#include "link/linkhooks.h"
#include "params/grp_a.h"
#include "params/overview.h"
#include "platform/desktop.h"
#include "platform/helpwindow.h"
#include "platform/secretstore.h"
#include "shell/autoupdate.h"
#include "shell/help.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "shell/proxy.h"
#include "shell/setup.h"
#include "shell/welcome.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/local_http.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

namespace {
class FirstRunTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Every proxy variable is cleared so the update request reaches the local server directly,
        // whatever the environment running the tests has set.
        for (const char *v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        SetSecretStore(&secrets);
        // URLs the program would open are recorded instead of opened, and the hook reports
        // success.
        SetOpenUrlHook([this](const QUrl &u) {
            opened << u;
            return true;
        });
        // The server offers version 1.22.00, newer than the 1.21.00 the About box shows, so an
        // update check against it finds an update; UPDATEINFO points the program at this server.
        server.body = "[K7 LINK UPDATE]\nVERSION=1.22.00\nPAGE=https://updates.k7.test/k7link\n";
        SetSetting("PROGRAM", "UPDATEINFO", server.Url().toString());
    }
    void TearDown() override {
        // The program is stopped first, while the secret store and URL hook it may still use
        // belong to this fixture.
        Stop();
        SetSecretStore(nullptr);
        SetOpenUrlHook(nullptr);
        // Proxy settings are reset so a test that changes them does not carry over into the next
        // one.
        SetUpdateProxy(UpdateProxySettings());
        HelpWindow().hide();
        ShellTest::TearDown();
    }
    void Start() {
        InitProgramModules();
        ProgramDir = dir.filePath(QStringLiteral("program"));
        main = StartProgram({});
        // Start-up questions are counted instead of shown, so a test can tell whether a start
        // reached them.
        main->StartupQuestionsHook = [this] { ++questions; };
        // A 20 ms interval lets the delayed update check start well inside the tests' three-second
        // waits.
        main->CheckUpdateStartTimer.setInterval(20);
        main->show();
    }
    void Stop() {
        // The program is marked as ended before its windows are destroyed.
        if (main)
            main->ProgramEnded = true;
        main.reset();
    }
    MemorySecretStore secrets;
    LocalHttpServer server;
    ProgramWindows main;
    QList<QUrl> opened;
    int questions = 0;
};
} // namespace

// Three starts in a row: a first start with the update selection and welcome dialogs, a start with
// update checks off that turns the welcome off, and a start that goes straight to the questions.
TEST_F(FirstRunTest, FirstStartWalksThroughTheWelcomeAndTheUpdateCheck) {
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("AutoUpdateSelection"), 0, [](QDialog &d) {
        d.findChild<QRadioButton *>(QStringLiteral("R1"))->setChecked(true);
        d.findChild<QPushButton *>(QStringLiteral("CloseB"))->click();
    });
    m.ExpectDialog(QStringLiteral("Welc"), 0, [](QDialog &d) {
        EXPECT_TRUE(static_cast<TWelc &>(d).FirstStartupPanelShown());
        d.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    Start();
    // Both scripted dialogs must have been shown and answered within three seconds; the settings
    // checked below are read only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.AllShown(); }, 3000));
    EXPECT_EQ(Setting("PRG", "K71PZRQ"), "0");
    EXPECT_EQ(Setting("PRG", "L50"), "1");
    EXPECT_EQ(Setting("PRG", "L4"), "1");
    // The welcome window started the update check; the newer version makes the panel blink.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->FlashTimer.isActive(); }, 3000));
    EXPECT_EQ(main->UpdatePanel->toolTip(), QStringLiteral("Click here to download update."));
    // Exactly one request reached the local server, and the welcome took the place of the start-up
    // questions.
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(opened.isEmpty());
    Stop();

    // Unticked and closed: the next start asks the start-up questions instead.
    SetSetting("PRG", "L50", "0");
    // This start runs with update checks off, and the welcome dialog comes up without its
    // first-startup panel.
    OptCheckUpdates = false;
    m.ExpectDialog(QStringLiteral("Welc"), 0, [](QDialog &d) {
        EXPECT_FALSE(static_cast<TWelc &>(d).FirstStartupPanelShown());
        // Unticking ShowWelcome before closing is what writes L4 as "0".
        d.findChild<QCheckBox *>(QStringLiteral("ShowWelcome"))->setChecked(false);
        d.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.AllShown(); }, 3000));
    EXPECT_EQ(Setting("PRG", "L4"), "0");
    // With update checks off, the update panel stays hidden.
    EXPECT_TRUE(main->UpdatePanel->isHidden());
    Stop();

    Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return questions == 1; }, 3000));
    // No dialog is scripted for this start; the questions hook runs once and no new request
    // reaches the server.
    EXPECT_EQ(server.requests, 1) << "update checks are off";
}

// The first-run panel's windows come up over the welcome window, which is kept on top.
TEST_F(FirstRunTest, FirstRunPanelOpensItsWindowsOverTheWelcomeWindow) {
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("AutoUpdateSelection"), 0,
                   [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("CloseB"))->click(); });
    // Each window opened from the first-run panel must stay on top and have the welcome window's
    // native window as its transient parent.
    auto overWelcome = [](QDialog &d) {
        ASSERT_NE(Welc, nullptr);
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << d.objectName().toStdString();
        ASSERT_NE(d.windowHandle(), nullptr);
        EXPECT_EQ(d.windowHandle()->transientParent(), Welc->windowHandle()) << d.objectName().toStdString();
    };
    m.ExpectDialog(QStringLiteral("Welc"), 0, [&m, overWelcome](QDialog &d) {
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Showing the dialog gives it a native window handle, which the transient-parent check
        // compares against.
        d.show(); // as it is while it runs
        // Each expectation is registered before the click that opens its dialog, since that dialog
        // comes up during the click.
        m.ExpectDialog(QStringLiteral("PSetup"), 0, overWelcome);
        d.findChild<QPushButton *>(QStringLiteral("BitBtn28"))->click();
        static_cast<TWelc &>(d).FormShow();
        m.ExpectDialog(QStringLiteral("INITMODE"), 0, overWelcome);
        d.findChild<QPushButton *>(QStringLiteral("StartUsing"))->click();
        // BitBtn1 closes the welcome window once both panel windows have been checked.
        d.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.AllShown(); }, 3000));
    ASSERT_NE(PSetup, nullptr);
    // Shown again with nothing kept on top, the program setup is an ordinary window.
    m.ExpectDialog(QStringLiteral("PSetup"), 0,
                   [](QDialog &d) { EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint)); });
    // Opened again from the main window after the welcome has gone, the program setup must not be
    // kept on top.
    main->Programsetup1Click();
}

TEST_F(FirstRunTest, HelpMenuOfTheMainWindow) {
    // With these two settings set to "0", the start shows none of the first-run dialogs, which the
    // ScriptedMessages created after Start does not expect.
    SetSetting("PRG", "K71PZRQ", "0");
    SetSetting("PRG", "L4", "0");
    SetSetting("PROGRAM", "WEBSITE", "https://www.k7.test/");
    // The shipped help pages are copied into the program folder, where the help window looks for
    // them.
    QDir().mkpath(ProgramDir + QStringLiteral("/help"));
    for (const QString &f : QDir(QStringLiteral(K7_HELP_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(K7_HELP_DIR "/") + f, ProgramDir + QStringLiteral("/help/") + f);
    Start();
    ScriptedMessages m;
    EXPECT_EQ(main->Contents1->shortcut(), QKeySequence(Qt::Key_F1));
    main->Contents1->trigger();
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("contents.htm"));
    PSetup->Help->click();
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("ProgramSetup.htm"));
    ASSERT_NE(GroupA0, nullptr);
    GroupA0->Help_ButtonClick();
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("Edit_Parameters.htm"));
    HelpWindow().hide();

    // Program Setup's link opens the proxy window.
    m.ExpectDialog(QStringLiteral("ProxyForm"), 0);
    PSetup->ProxyRequested();

    // Both the home page button and the URL label open the WEBSITE setting, so the same URL is
    // recorded twice.
    EXPECT_TRUE(main->btnHomePage->isEnabled());
    main->btnHomePage->trigger();
    emit main->URL->linkActivated(QStringLiteral("site"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://www.k7.test/")),
                                   QUrl(QStringLiteral("https://www.k7.test/"))}));

    // The PDF viewer query reports none installed, so the user manual command shows an information
    // message and opens nothing.
    SetPdfViewerQuery([] { return false; });
    m.Expect(MsgKind::Information,
             QStringLiteral("This option requires a PDF viewer to be installed on your PC."));
    main->UserManual1->trigger();
    SetPdfViewerQuery(nullptr);

    m.ExpectDialog(QStringLiteral("AboutBox"), 0, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("About ORVI K7 Link Software"));
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Version"))->text(),
                  QStringLiteral("Version 1.21.00"));
        EXPECT_TRUE(d.findChild<QLabel *>(QStringLiteral("URL"))->isEnabled());
    });
    main->About1->trigger();

    // The message is built from the server's VERSION and PAGE lines, with "\r" as line breaks;
    // answering No leaves nothing opened.
    m.Expect(MsgKind::Confirmation,
             QStringLiteral("A newer version of K7 Link Software is available (version 1.22.00).\r"
                            "Would you like to open its download page?\r\rhttps://updates.k7.test/k7link"),
             MsgResult::No);
    main->CheckforUpdates->trigger();
    // The check runs asynchronously, so the test waits for the confirmation to have been shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.AllShown(); }, 3000));
}

TEST_F(FirstRunTest, WebSiteThatIsNotHttpsIsNotOpened) {
    SetSetting("PRG", "K71PZRQ", "0");
    SetSetting("PRG", "L4", "0");
    SetSetting("PROGRAM", "WEBSITE", "file:///etc/passwd");
    Start();
    // A website that is not https disables both the button and the label, and calling the click
    // handler directly still opens nothing.
    EXPECT_FALSE(main->btnHomePage->isEnabled());
    EXPECT_FALSE(main->URL->isEnabled());
    main->btnHomePageClick();
    EXPECT_TRUE(opened.isEmpty());
}
