// The program as it starts and ends: splash and command line, the windows, the first show with its
// settings and timers, quitting, and the application's exception handler.
#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/netwtree.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/winv.h"
#include "model/filedrive.h"
#include "params/grp_a.h"
#include "params/grp_b.h"
#include "params/overview.h"
#include "params/search.h"
#include "platform/apperror.h"
#include "shell/filecmds.h"
#include "shell/infomemo.h"
#include "shell/loading.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "shell/setup.h"
#include "shell/userinfo.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fatal_catcher.h"
#include "tests/support/test_line.h"
#include "tools/drivesim/drivesim.h"

#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>
#include <sys/stat.h>

namespace {
// The question texts below are matched literally against the prompts the program raises.
const QString EndQuestion = QStringLiteral("End K7 Link Software?");
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
const QString ProjectInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// The fixture owns the program's windows through main. It counts calls to the welcome, start-up
// question and update-check hooks, so the timers started by the first show can be observed without
// their windows or network traffic.
class Startup : public ShellTest {
protected:
    void TearDown() override {
        if (main)
            main->ProgramEnded = true; // closes without questions
        // The windows are destroyed before ShellTest::TearDown runs, so they are gone before the
        // base fixture cleans up.
        main.reset();
        ShellTest::TearDown();
    }
    // The entry's steps up to the message loop, then the first show, as the program runs them.
    void Start(const QStringList &args = {}) {
        // The modules are initialised before ProgramDir is set and the program starts, following
        // the entry's order.
        InitProgramModules();
        ProgramDir = dir.filePath(QStringLiteral("program"));
        main = StartProgram(args);
        // The hooks are replaced before show(). The timers started by the first show then land in
        // these counters instead of opening the real welcome window, questions or update check.
        main->WelcomeHook = [this] { ++welcomes; };
        main->StartupQuestionsHook = [this] { ++questions; };
        main->CheckUpdateHook = [this] { ++updateChecks; };
        main->show();
    }
    QStringList EventLog() const {
        QStringList texts;
        for (const QString &line : main->EventLogLines())
            texts << line.mid(line.indexOf(QStringLiteral(" > ")) + 3);
        return texts;
    }
    // A drive program file of drive type 430 with one value changed from its default.
    QString WriteProjectFile(const QString &name) {
        DriveType = 430;
        DriveSizeIndex = 21;
        FirmwareIndex = 6;
        FirmwareNo = 129;
        // The drive tables are rebuilt for type 430 before the value is changed, so ParamList[5]
        // belongs to that drive when its mode value 0 is set to its Min.
        RebuildDriveTables(true);
        ParamList[5]->ModeValues[0] = ParamList[5]->Min;
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteDriveFile(ParamList, path));
        // Resetting the control tables after the write means a later load has to bring type 430
        // and the changed value back from the file itself.
        InitControlTables();
        return path;
    }

    ProgramWindows main;
    // Each counter is raised by its hook set in Start, and the tests wait on these values.
    int welcomes = 0, questions = 0, updateChecks = 0;
};
} // namespace

// The windows end before the line they share: their own ends (a live window leaving its reader's
// place, the keypad leaving the line) still reach it.
TEST_F(Startup, EveryWindowEndsBeforeTheLine) {
    Start();
    // Connections made with watching as their context are dropped when it leaves scope at the end
    // of the test.
    QObject watching;
    bool lineGone = false;
    QStringList endedAfter;
    QObject::connect(&main.Line(), &QObject::destroyed, &watching, [&] { lineGone = true; });
    QStringList watched;
    // Only named top-level windows are watched, and unnamed or child widgets are skipped.
    for (QWidget *w : QApplication::allWidgets()) {
        if (!w->isWindow() || w->objectName().isEmpty())
            continue;
        watched << w->objectName();
        // The name is copied when connecting, because by the time destroyed fires the widget is
        // already being torn down. A name is recorded only if the line was destroyed first.
        QObject::connect(w, &QObject::destroyed, &watching, [&, name = w->objectName()] {
            if (lineGone)
                endedAfter << name;
        });
    }
    // Both Moni and OPERATOR must be among the watched windows, so the check covers the monitor
    // and the keypad windows.
    ASSERT_TRUE(watched.contains(QStringLiteral("Moni")) && watched.contains(QStringLiteral("OPERATOR")))
        << watched.join(QLatin1Char(' ')).toStdString();
    main->ProgramEnded = true;
    main.reset();
    EXPECT_TRUE(lineGone);
    EXPECT_TRUE(endedAfter.isEmpty()) << endedAfter.join(QLatin1Char(' ')).toStdString();
}

TEST_F(Startup, CommandLineArgumentsAreJoinedWithBlanks) {
    // An empty argument list joins to a null QString, and the other parts are joined with single
    // blanks and no quoting.
    EXPECT_EQ(JoinCommandLine({}), QString());
    EXPECT_EQ(JoinCommandLine({"a", "b"}), "a b");
    EXPECT_EQ(JoinCommandLine({"/tmp/my", "plant", "file.K7T"}), "/tmp/my plant file.K7T");
    const QString path = dir.filePath(QStringLiteral("two words.K7T"));
    QFile(path).open(QIODevice::WriteOnly);
    // The two arguments join into "…/two words.K7T", which was just created. The splash therefore
    // records that path and marks it as existing.
    TLOADING splash({dir.filePath(QStringLiteral("two")), QStringLiteral("words.K7T")});
    EXPECT_EQ(CommandLineFile, path);
    EXPECT_TRUE(CommandLineFileExists);
    EXPECT_EQ(splash.size(), QSize(500, 275));
    // A name that does not exist clears CommandLineFileExists again.
    TLOADING none({QStringLiteral("missing.K7T")});
    EXPECT_FALSE(CommandLineFileExists);
}

TEST_F(Startup, FirstRunWithEmptySettingsReachesTheWelcome) {
    Start();
    EXPECT_TRUE(StartupComplete);
    ASSERT_NE(Serialsetup, nullptr);
    ASSERT_NE(ERRFORM, nullptr);
    ASSERT_NE(PSetup, nullptr);
    ASSERT_NE(NWT, nullptr);
    ASSERT_NE(PRMVIEW1, nullptr);
    EXPECT_EQ(Serialsetup->parent(), main.get());
    EXPECT_EQ(PRMVIEW1->parent(), main.get());
    ASSERT_NE(CTRLMETH, nullptr);
    ASSERT_NE(WinV, nullptr);
    EXPECT_EQ(CTRLMETH->parent(), main.get());
    EXPECT_EQ(SearchItWindow()->parent(), main.get());
    ASSERT_NE(GroupA0, nullptr);
    ASSERT_NE(GroupB0, nullptr);
    EXPECT_EQ(GroupA0->parent(), main.get());
    EXPECT_EQ(GroupB0->parent(), main.get());
    EXPECT_TRUE(OverviewGroupWindowHook) << "the overview edits in the group windows";
    EXPECT_EQ(QApplication::applicationName(), "K7 Link");
    EXPECT_EQ(ApplicationHelpFile, "K7LINK.HLP");

    EXPECT_TRUE(FirstRun);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_FALSE(OptTransparentSoftware);
    EXPECT_FALSE(OptShowEventLog);
    EXPECT_TRUE(main->InfoC->isHidden());
    EXPECT_EQ(main->ShowEventLog->toolTip(), "Show event log");
    EXPECT_EQ(ManualPdfName, "K7M.PDF");
    EXPECT_EQ(FirmwareIndex, 0);
    EXPECT_EQ(FirmwareNo, 0);
    // 1205 is the drive type a first run starts with. Later tests compare against it to show that
    // no file was loaded.
    EXPECT_EQ(DriveType, 1205);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(main->windowTitle(), "K7 Link Software"); // set by the rebuild
    // The list compares equal only if the welcome line is the only event logged.
    EXPECT_EQ(EventLog(), QStringList{"Welcome to K7 Link Software"});
    EXPECT_EQ(Setting("PROGRAM", "VERSION"), "1.21.00");
    EXPECT_EQ(Setting("PROGRAM", "INSTALLPATH"), ProgramDir);
    EXPECT_TRUE(main->NetworkBar->isHidden());
    EXPECT_TRUE(main->UpdatePanel->isHidden());

    // On a first run only the welcome timer is started. The question timer and the update timer
    // stay idle.
    EXPECT_TRUE(StartupTimersStarted);
    EXPECT_TRUE(main->WelcomeTimer.isActive());
    EXPECT_FALSE(main->Timer1.isActive());
    EXPECT_FALSE(main->CheckUpdateStartTimer.isActive());
    EXPECT_TRUE(QTest::qWaitFor([this] { return welcomes == 1; }, 2000));
    // The extra 50 ms gives a stray question or update timer time to fire, so a count of 0 is
    // meaningful.
    QTest::qWait(50);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(updateChecks, 0);
}

TEST_F(Startup, StoredOptionsAreApplied) {
    SetSetting("PRG", "K71PZRQ", "0");
    SetSetting("PRG", "L4", "0");
    SetSetting("PRG", "L50", "1");
    SetSetting("PRG", "L11", "1");
    SetSetting("PRG", "L1", "1");
    SetSetting("PRG", "L9", "1");
    // NSC sets ScanNodeCount, FHIS SF sets the last search text, and FHIS H2 sets the second
    // reopen-history entry.
    SetSetting("PRG", "NSC", "30");
    SetSetting("FHIS", "SF", "Motor");
    SetSetting("FHIS", "H2", "/projects/a.K7T");
    SetSetting("PDF", "MANUAL", "manual.pdf");
    Start();
    EXPECT_FALSE(FirstRun);
    EXPECT_FALSE(OptShowWelcome);
    EXPECT_TRUE(OptCheckUpdates);
    EXPECT_EQ(ScanNodeCount, 30);
    EXPECT_EQ(LastSearchText, "Motor");
    EXPECT_EQ(ReopenHistory[2], "/projects/a.K7T");
    EXPECT_EQ(ManualPdfName, "manual.pdf");
    EXPECT_FALSE(main->InfoC->isHidden());
    EXPECT_EQ(main->ShowEventLog->toolTip(), "Hide event log");
    // Both standard-software options: the standard set at list position 1.
    EXPECT_EQ(FirmwareIndex, 1);
    EXPECT_EQ(FirmwareNo, 1);

    // With settings stored, the welcome timer stays idle. Timer1 leads to the start-up questions,
    // and the update timer shows "Checking for updates..." on the panel while it waits.
    EXPECT_FALSE(main->WelcomeTimer.isActive());
    EXPECT_TRUE(main->Timer1.isActive());
    EXPECT_TRUE(main->CheckUpdateStartTimer.isActive());
    EXPECT_FALSE(main->UpdatePanel->isHidden());
    EXPECT_EQ(main->UpdatePanel->text(), "Checking for updates...");
    EXPECT_TRUE(QTest::qWaitFor([this] { return questions == 1; }, 2000));
    EXPECT_EQ(welcomes, 0);
    // The wait is longer than the update timer's 3000 ms interval set on the main window.
    EXPECT_TRUE(QTest::qWaitFor([this] { return updateChecks == 1; }, 5000));
}

TEST_F(Startup, StoredLinkSettingsAreLoadedAndNetworkModeShowsTheNetworkRow) {
    {
        // The store lives in its own block, so it is gone before Start reads the same key.
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("ADDRESS"), QStringLiteral("12"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("RESPONSE_DELAY"), QStringLiteral("40"));
    }
    Start();
    EXPECT_EQ(ConnectionType, 2);
    EXPECT_EQ(StationAddress, 12);
    // RESPONSE_DELAY becomes the watchdog timer's interval in milliseconds.
    EXPECT_EQ(main->WatchdogTimer.interval(), 40);
    EXPECT_FALSE(main->NetworkBar->isHidden());
    EXPECT_TRUE(main->GoNetwork->isEnabled());
    EXPECT_TRUE(main->ScanNetwork->isEnabled());
}

TEST_F(Startup, GarbageSettingsStartWithTheDefaults) {
    QFile f(SettingsStore::File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds control bytes, broken sections, a non-numeric NSC and an empty L4. The start
    // must fall back to first-run defaults, with ScanNodeCount at 16.
    f.write("\x01\x02[SOFTWARE\n==\xff\xfe garbage "
            "]]]\nORVI\\K7\\SETUP\\PRG\\NSC=lots\nORVI\\K7\\SETUP\\PRG\\L4=\n");
    f.close();
    Start();
    EXPECT_TRUE(FirstRun);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_EQ(ScanNodeCount, 16);
    EXPECT_TRUE(main->WelcomeTimer.isActive());
    EXPECT_EQ(EventLog(), QStringList{"Welcome to K7 Link Software"});
}

TEST_F(Startup, CommandLineFileOpensWhenNotTheFirstRun) {
    const QString path = WriteProjectFile(QStringLiteral("my project.K7T"));
    SetSetting("PRG", "K71PZRQ", "0");
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0); // the overview after a load
    // The path is passed split at its blank and rejoined by the start-up, as in the splash check
    // above.
    Start({dir.filePath(QStringLiteral("my")), QStringLiteral("project.K7T")});
    EXPECT_EQ(CommandLineFile, path);
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(FirmwareNo, 129);
    EXPECT_EQ(FirmwareIndex, 6);
    EXPECT_EQ(CurrentFileName, path);
    EXPECT_FLOAT_EQ(ParamList[5]->ModeValues[0], ParamList[5]->Min);
    EXPECT_FALSE(ProgramModified);
    // The flag is cleared once the command-line file has been opened.
    EXPECT_FALSE(CommandLineFileExists);
    EXPECT_EQ(main->windowTitle(), "K7 Link Software: my project.K7T");
    EXPECT_TRUE(EventLog().contains("Open File: " + path));
    // Neither the welcome window nor the start-up questions.
    EXPECT_FALSE(main->WelcomeTimer.isActive());
    EXPECT_FALSE(main->Timer1.isActive());
}

TEST_F(Startup, CommandLineFileIsNotOpenedOnTheFirstRun) {
    const QString path = WriteProjectFile(QStringLiteral("plant.K7T"));
    // No K71PZRQ setting is stored here, so this start is a first run. The file is ignored and the
    // drive type stays at 1205.
    Start({path});
    EXPECT_EQ(DriveType, 1205);
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_TRUE(main->WelcomeTimer.isActive());
}

TEST_F(Startup, AStartUpOpenStoppedAtTheModelSwitchLeavesTheNextOpenOrdinary) {
    ProjectInfoLines[1] = QStringLiteral("Hall 3");
    const QString good = WriteProjectFile(QStringLiteral("good.K7T"));
    // The project line is cleared after the write, so the dialog later shows the line read from
    // the file, not the one still in memory.
    ProjectInfoLines[1].clear();
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const qsizetype at = text.indexOf("[FLASH NO.]\r\n\r\n129\r\n");
    ASSERT_GE(at, 0);
    // The length 20 covers "[FLASH NO.]" (11), "\r\n\r\n" (4), "129" (3) and "\r\n" (2). Only the
    // firmware number changes, to 777.
    text.replace(at, 20, "[FLASH NO.]\r\n\r\n777\r\n");
    const QString unknown = dir.filePath(QStringLiteral("unknown.K7T"));
    QFile out(unknown);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    SetSetting("PRG", "K71PZRQ", "0");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Firmware Version NOT SUPPORTED by PROGRAM!"));
    Start({unknown});
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_FALSE(CommandLineFileExists);

    // The next open by name is an ordinary one: its project information is shown.
    OptOverviewAfterRead = true;
    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Accepted, [](QDialog &d) {
        auto &u = static_cast<TUserInformation &>(d);
        EXPECT_EQ(u.USERBLOCK->toPlainText(), "Hall 3");
        u.CloseB->click();
    });
    // The overview dialog is expected only when that option is set in this run.
    if (OptOverviewAfterLoad)
        msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    OpenDriveFileByName(good);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(CurrentFileName, good);
}

TEST_F(Startup, CommandLineFileThatIsMissingOrUnreadable) {
    SetSetting("PRG", "K71PZRQ", "0");
    SetSetting("PRG", "L4", "0");
    Start({dir.filePath(QStringLiteral("missing.K7T"))});
    // A missing file is ignored without a message, and the start-up questions still run.
    EXPECT_TRUE(main->Timer1.isActive()); // ignored: start-up goes on
    main->ProgramEnded = true;
    main.reset();

    const QString bad = dir.filePath(QStringLiteral("bad.K7T"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a drive file\r\n");
    f.close();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error, QStringLiteral("DRIVE TYPE INFORMATION MISSING!"));
    // An unreadable file raises the drive-type error. The overview still follows, the drive type
    // stays 1205, and the title keeps no file name.
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0); // the overview follows a failed header pass too
    Start({bad});
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 1205);
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_EQ(main->windowTitle(), "K7 Link Software");
    EXPECT_FALSE(main->WelcomeTimer.isActive());
}

TEST_F(Startup, TimersOfTheMainWindow) {
    // The form is built without Start or show, so every timer is checked as the constructor leaves
    // it.
    TMainForm form{TestLine()};
    for (QTimer *t : {&form.Timer1, &form.WelcomeTimer, &form.CheckUpdateStartTimer, &form.FlashTimer})
        EXPECT_FALSE(t->isActive());
    EXPECT_EQ(form.Timer1.interval(), 500);
    EXPECT_EQ(form.WelcomeTimer.interval(), 500);
    EXPECT_EQ(form.CheckUpdateStartTimer.interval(), 3000);
    EXPECT_EQ(form.FlashTimer.interval(), 500);
    EXPECT_TRUE(form.Timer1.isSingleShot());
    EXPECT_TRUE(form.WelcomeTimer.isSingleShot());
    EXPECT_TRUE(form.CheckUpdateStartTimer.isSingleShot());
    // Asleep until a wait needs them.
    EXPECT_FALSE(form.WatchdogTimer.isActive());
    EXPECT_FALSE(form.Delay.isActive());
    // The reply time-out falls on the tenth watchdog tick, not the ninth.
    form.WatchdogTimer.stop();
    ReplyTimeoutTicks = 0;
    ReplyTimedOut = false;
    for (int i = 0; i < 9; ++i)
        form.Timers.WatchdogTimerTimer();
    EXPECT_FALSE(ReplyTimedOut);
    form.Timers.WatchdogTimerTimer();
    EXPECT_TRUE(ReplyTimedOut);
    // ProgramEnded is set so the form can leave scope without the end question.
    form.ProgramEnded = true;
}

// ---- Quitting

class Quit : public Startup {
protected:
    void SetUp() override {
        Startup::SetUp();
        // The setting is stored before Start. The search text is set after it, so only the quit
        // itself can store "Frequency" under FHIS SF.
        SetSetting("PRG", "K71PZRQ", "0");
        Start();
        LastSearchText = QStringLiteral("Frequency");
    }
    // close() returns false when the quit is refused at any question.
    bool Close() { return main->close(); }
};

TEST_F(Quit, CancelKeepsTheProgramRunning) {
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::Cancel);
    EXPECT_FALSE(Close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->ProgramEnded);
    // On Cancel nothing is written, so the search text is still absent from the settings.
    EXPECT_EQ(Setting("FHIS", "SF"), "<missing>");
}

TEST_F(Quit, UnmodifiedEndsAndStoresTheSearchText) {
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::OK);
    EXPECT_TRUE(Close());
    EXPECT_TRUE(main->ProgramEnded);
    EXPECT_EQ(Setting("FHIS", "SF"), "Frequency");
}

TEST_F(Quit, UnsavedChangesAnsweredNoEnds) {
    ProgramModified = true;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::OK);
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    EXPECT_TRUE(Close());
    EXPECT_TRUE(main->ProgramEnded);
}

TEST_F(Quit, UnsavedChangesAnsweredYesAreSavedFirst) {
    ProgramModified = true;
    const QString name = dir.filePath(QStringLiteral("plant"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::OK);
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Yes);
    // The name is given without an extension, and the saved file receives ".K7T". The path also
    // becomes the first reopen-history entry.
    msgs.ExpectSaveFile(name);
    msgs.Expect(MsgKind::Confirmation, ProjectInfoQuestion, MsgResult::No);
    EXPECT_TRUE(Close());
    EXPECT_TRUE(main->ProgramEnded);
    EXPECT_TRUE(QFileInfo::exists(name + ".K7T"));
    EXPECT_EQ(msgs.LastDialogDir, "K7PROJECT.K7T");
    EXPECT_EQ(Setting("FHIS", "H1"), name + ".K7T");
    EXPECT_TRUE(EventLog().contains("Save File: " + name + ".K7T"));
}

TEST_F(Quit, SaveAsCancelledKeepsTheProgramRunning) {
    ProgramModified = true;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::OK);
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Yes);
    // A null name cancels the save dialog. The quit is then refused, and the unsaved flag stays
    // set.
    msgs.ExpectSaveFile(QString());
    EXPECT_FALSE(Close());
    EXPECT_FALSE(main->ProgramEnded);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(ProgramModified);
}

TEST_F(Quit, ExitStoresTheLinkSettingsAndClosesThePort) {
    drivesim::DriveSim sim;
    sim.AddStation(1);
    sim.Start();
    // The port is opened on the simulator's device, so the exit path has a real open port to
    // close.
    ASSERT_TRUE(main->Line().Port().OpenLinkPort(sim.DevicePath()));
    NetworkScanned = true;
    ComBaudIndex = 1;
    StationAddress = 7;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, EndQuestion, MsgResult::OK);
    main->ExitProgram->trigger();
    EXPECT_TRUE(main->ProgramEnded);
    const SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
    // The baud index and station address are stored as their decimal strings "1" and "7".
    EXPECT_EQ(link.ReadString(QStringLiteral("SETUP"), QStringLiteral("BAUDRATE"), QString()), "1");
    EXPECT_EQ(link.ReadString(QStringLiteral("SETUP"), QStringLiteral("ADDRESS"), QString()), "7");
    EXPECT_FALSE(main->Line().PortOpen());
    EXPECT_FALSE(NetworkScanned);
    EXPECT_EQ(EventLog().last(), "Communication OFFLINE");
    EXPECT_FALSE(Serialsetup->COMM1.isOpen());
    // The simulator is stopped only after the port has been closed by the exit.
    sim.Stop();
}

// ---- The application's exception handler

TEST(AppException, ShowsTheMessageAndEndsTheProgram) {
    // The form is built only for the handler it installs. ProgramEnded lets it go later without
    // questions.
    TMainForm form{TestLine()}; // installs the handler
    form.ProgramEnded = true;
    StartupComplete = true;
    const QString text = FatalTextOf(
        [] { DeliverGuarded([]() -> bool { throw std::runtime_error("List index out of bounds (5)"); }); });
    // The handler's text is "EXCEPTION ERROR : " followed by the exception's what() and the
    // installed suffix. With the form's handler, StartupComplete is cleared.
    EXPECT_EQ(text, "EXCEPTION ERROR : List index out of bounds (5) Program Aborted!");
    EXPECT_FALSE(StartupComplete);

    // A window created later installs its own; the about box leaves StartupComplete set.
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"), false);
    StartupComplete = true;
    EXPECT_EQ(FatalTextOf([] { HandleAppException(QStringLiteral("Access violation")); }),
              "EXCEPTION ERROR : Access violation Program Aborted !");
    EXPECT_TRUE(StartupComplete);
    // When nothing throws, DeliverGuarded returns the callable's own result.
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    // The handler is removed so no later test inherits it.
    SetAppExceptionHandler(nullptr);
}

TEST_F(Startup, ProgramSetupOpensFromTheFileMenuAndReachesTheDriveSelection) {
    SetSetting("PRG", "K71PZRQ", "0");
    Start();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PSetup"), QDialog::Accepted);
    main->Programsetup1->trigger();
    // The main window's drive selection command, offline.
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"), MsgResult::No);
    msgs.ExpectDialog(QStringLiteral("CTRLMETH"), QDialog::Rejected);
    // The drive selection goes through the main window's command. Being offline, it first asks
    // about going online, and on No it opens CTRLMETH, which is rejected here.
    PSetup->DriveSelectionRequested();
    EXPECT_TRUE(msgs.AllShown());
}

// A start writes the program's place and version only where they differ from what is stored: one
// that changes nothing leaves the settings file as it was, so a folder the user may not write to
// says nothing at every start.
TEST_F(Startup, AStartWritesOnlyTheSettingsThatChanged) {
    // Each case stores a version before the start and says whether the start must touch the
    // settings file.
    const struct {
        const char *stored;
        QString version;
        bool written;
    } cases[] = {
        {"this version, here", ProgramVersion, false},
        {"an older version", QStringLiteral("1.20.00"), true},
    };
    const QString file = SettingsStore::File();
    const auto stamp = [&file] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Inode and modification time together detect both a rewrite in place and a file that was
        // replaced.
        return std::pair{st.st_ino, std::pair{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}};
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        SetSetting("PRG", "K71PZRQ", "0");
        SetSetting("PROGRAM", "INSTALLPATH", dir.filePath(QStringLiteral("program")));
        // The install path and K71PZRQ are stored as the start will find them, so only the version
        // can differ.
        SetSetting("PROGRAM", "VERSION", c.version);
        const auto before = stamp();
        Start();
        EXPECT_EQ(stamp() != before, c.written);
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        EXPECT_EQ(store.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("VERSION"), QString()),
                  ProgramVersion);
        // Each case ends its windows before the next Start, which creates new ones.
        main->ProgramEnded = true;
        main.reset();
    }
}
