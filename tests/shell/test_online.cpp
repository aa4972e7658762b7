// Going online and offline from the main window, the connected prompt and its answers, the backup
// save, the serial setup and drive selection commands, and the start-up questions.
#include "link/errform.h"
#include "link/scheduler.h"
#include "model/drivesize.h"
#include "shell/backupview.h"
#include "shell/online.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"

#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>
#include <QToolBar>

namespace {
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");

// AnswerBackup checks the title of the Backup Parameters question and answers it with YES or NO.
class GoingOnline : public MainRoadTest {
protected:
    void AnswerBackup(ScriptedMessages &msgs, bool yes) {
        msgs.ExpectDialog(QStringLiteral("BackupView"), 0, [yes](QDialog &d) {
            auto &b = static_cast<TBackupView &>(d);
            EXPECT_EQ(b.windowTitle(), "Backup Parameters");
            (yes ? b.YES : b.NO)->click();
        });
    }
    QStringList visualBar; // what the visual setup's network row was told
};

// The simulated drive reports type 430 instead of the 1205 that program memory starts with, so
// going online has to switch the model.
class OnlineToAnotherSize : public GoingOnline {
protected:
    int SimDriveType() const override { return 430; }
};
} // namespace

// ".K7B" is appended unless the name already ends in exactly ".K7B", with case counted, so ".k7b"
// gets a second suffix. A dot in a directory name does not count as an extension.
TEST(BackupName, TheExtensionIsAddedUnlessItIsExactlyK7B) {
    const struct {
        const char *chosen, *written;
    } cases[] = {
        {"/d/plant.txt", "/d/plant.txt.K7B"}, {"/d/plant", "/d/plant.K7B"},
        {"/d/plant.K7B", "/d/plant.K7B"},     {"/d/plant.k7b", "/d/plant.k7b.K7B"},
        {"/d.x/plant", "/d.x/plant.K7B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupFileName(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.written)) << c.chosen;
}

TEST_F(GoingOnline, ConnectedPromptAnsweredNoOrClosed) {
    {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        // The prompt text is DriveConnectedQuestion with each \r turned into \n. Comment2 stays
        // hidden while ConnectedNote is "-".
        msgs.ExpectDialog(QStringLiteral("ConnectedWindow"), 0, [](QDialog &d) {
            auto &w = static_cast<TConnectedWindow &>(d);
            EXPECT_EQ(w.windowTitle(), "Motor Protection Connected?");
            EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(w.Comment->text(), DriveConnectedQuestion().replace('\r', '\n'));
            EXPECT_EQ(ConnectedNote, "-");
            EXPECT_FALSE(w.Comment2->isVisibleTo(&w));
            EXPECT_EQ(w.YES->toolTip(), "Continue and start scanning...");
            EXPECT_EQ(w.NO->toolTip(), "No, continue to selection window");
            // No leads to the drive selection with ConnectedAnswer 1, and no request reaches the
            // drive because nothing is identified.
            w.NO->click();
        });
        CancelDriveSelection(msgs);
        main->OLN->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(CommOnline);
    EXPECT_EQ(ConnectedAnswer, 1);
    EXPECT_EQ(sim.RequestCount(), 0) << "no identification";

    // Offline and online again; the prompt closed without an answer ends it there.
    main->OLN->trigger();
    // A prompt closed without a click gives ConnectedAnswer 0. No drive selection follows, and the
    // link stays online.
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    msgs.ExpectDialog(QStringLiteral("ConnectedWindow"), 0);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(ConnectedAnswer, 0);
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(main->OLN->isChecked());
}

TEST_F(GoingOnline, ASetupThatIsCancelledLeavesTheButtonUp) {
    ScriptedMessages msgs;
    // Cancelling the Communications Setup leaves the link closed, the OLN button up and the status
    // panel offline.
    msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Rejected, [](QDialog &d) {
        auto &s = static_cast<TSerialsetup &>(d);
        s.FormShow();
        s.CANCEL->click();
    });
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(CommOnline);
    EXPECT_FALSE(main->OLN->isChecked());
    EXPECT_EQ(main->StatusPanel1->text(), " OFFLINE, SINGLE");
}

TEST_F(GoingOnline, AnIdentificationThatFailsLeadsToTheDriveSelection) {
    // The silent drive answers nothing, so identification fails. The error form is aborted, and
    // the drive selection follows.
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    AnswerConnected(msgs, true);
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    CancelDriveSelection(msgs);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(OnlineToAnotherSize, TheConnectedDriveIsTakenOverAndBackedUp) {
    OptBackupPrompt = true;
    const QString chosen = dir.filePath(QStringLiteral("plant.txt"));
    const QString written = chosen + QStringLiteral(".K7B");
    {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        AnswerConnected(msgs, true);
        // Yes at the backup question asks for a file, and "plant.txt" is written as
        // "plant.txt.K7B". The save dialog opens in the BACKUP directory.
        AnswerBackup(msgs, true);
        msgs.ExpectSaveFile(chosen);
        NoProjectInformation(msgs);
        main->OLN->trigger();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(msgs.LastDialogDir, "BACKUP");
    }
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(main->StatusPanel2->text(), " " + DriveTypeToText(430));
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "program memory holds the drive's values";
    // A backup is no project save: the current file name and the reopen history stay empty, and no
    // log line names the file.
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_TRUE(ReopenHistory[1].isEmpty());
    for (const QString &line : EventLog())
        EXPECT_FALSE(line.contains("plant")) << "the backup is not logged";

    // Again, into the same file: Cancel at the overwrite question writes nothing.
    QFile::remove(written);
    // An empty file is created so the overwrite question appears. Cancel must leave it at size 0.
    QFile(written).open(QIODevice::WriteOnly);
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(written);
    msgs.Expect(MsgKind::Warning, QStringLiteral("File Already Exists!, Overwrite"), MsgResult::Cancel);
    // BackupDriveToFile needs a line turn, which InTurn provides.
    ASSERT_TRUE(InTurn(main->Line(), [this](LineTurn &t) { main->BackupDriveToFile(t); }));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(QFileInfo(written).size(), 0);
}

TEST_F(OnlineToAnotherSize, UnsavedChangesAreOfferedBeforeTheDriveIsTakenOver) {
    ProgramModified = true;
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    AnswerConnected(msgs, true);
    // After Yes at the connected prompt, the unsaved changes are offered first. Abort leaves type
    // 1205 and the changes, but the link stays online.
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 1205) << "not taken over";
    EXPECT_TRUE(ProgramModified);
    EXPECT_TRUE(CommOnline);

    // Answered No: taken over, and the backup does not ask a second time.
    OptBackupPrompt = true;
    // This trigger only goes offline, which asks nothing, so the script for the next online
    // trigger is added afterwards.
    main->OLN->trigger();
    AcceptSerialSetup(msgs);
    AnswerConnected(msgs, true);
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    AnswerBackup(msgs, true);
    // No at the save question means the backup does not ask again. Its Save As is simply
    // cancelled.
    msgs.ExpectSaveFile(QString());
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 430);
}

TEST_F(OnlineToAnotherSize, AutomaticScanTakesTheDriveWithoutThePrompt) {
    // With automatic scan there is no connected prompt. The drive is taken over after a Yes to the
    // warning that parameters will go to defaults.
    OptAutoScanDrive = true;
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("DRIVE SETUP HAS BEEN CHANGED, PROGRAM WILL NOW CHANGE PARAMETERS TO DEFAULT "
                               "SETTINGS! PROCEED?"),
                MsgResult::Yes);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 430);
}

TEST_F(OnlineToAnotherSize, AutomaticScanOffersUnsavedChangesBeforeTakingTheDriveOver) {
    OptAutoScanDrive = true;
    ProgramModified = true;
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    // The save question comes before the defaults warning. Abort stops the takeover, and the
    // warning is never shown.
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 1205) << "not taken over";
    EXPECT_TRUE(ProgramModified);

    main->OLN->trigger(); // offline
    AcceptSerialSetup(msgs);
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("DRIVE SETUP HAS BEEN CHANGED, PROGRAM WILL NOW CHANGE PARAMETERS TO DEFAULT "
                               "SETTINGS! PROCEED?"),
                MsgResult::Yes);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(DriveType, 430);
}

TEST_F(GoingOnline, AutomaticScanThatFailsTakesNothingOver) {
    // A known firmware other than the selection moves the firmware list before the unknown drive
    // type stops the scan: nothing of it may be accepted.
    OptAutoScanDrive = true;
    OptStandardSoftware = false;
    sim.SetRegister(1, drivesim::RegDriveType, 1000);
    sim.SetRegister(1, drivesim::RegFirmware, 126);
    const int firmwareNo = FirmwareNo, firmwareIndex = FirmwareIndex;
    const int driveType = DriveType, sizeIndex = DriveSizeIndex;
    ASSERT_NE(firmwareNo, 126);
    // The parameter is given a value that no default has, so a reset of program memory would show.
    ParamRec &kept = *ParamList[NumberRows().front()];
    kept.ModeValues[0] = OtherValue(kept);
    const float keptValue = kept.ModeValues[0];
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    msgs.Expect(MsgKind::Warning, QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!"));
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(CommOnline);
    EXPECT_EQ(FirmwareNo, firmwareNo);
    EXPECT_EQ(FirmwareIndex, firmwareIndex);
    EXPECT_EQ(DriveType, driveType);
    EXPECT_EQ(DriveSizeIndex, sizeIndex);
    EXPECT_EQ(kept.ModeValues[0], keptValue) << "program memory was not reset";
    for (const QString &line : EventLog())
        EXPECT_FALSE(line.startsWith(QStringLiteral("Drive setup changed to"))) << line.toStdString();
    // The window, when the user opens it next, offers the program's selection.
    EXPECT_EQ(CTRLMETH->FLASHNO->currentIndex(), firmwareIndex);
    EXPECT_EQ(CTRLMETH->DriveTypeList->currentIndex(), sizeIndex);
}

TEST_F(GoingOnline, TheNetworkRowsFollowTheLink) {
    // The hook records each shown or hidden call on the visual setup's network row. It is cleared
    // at the end because it captures the fixture.
    main->VisualNetworkBarHook = [this](bool visible) { visualBar << (visible ? "shown" : "hidden"); };
    ConnectionType = 2;
    {
        // The stored link type is set to 2 to match ConnectionType 2 before the Communications
        // Setup is accepted.
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
    }
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    // Going online in network mode without a scan asks the not-scanned question. No still leaves
    // the link online with the network bar shown.
    msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::No);
    main->OLN->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(CommOnline);
    EXPECT_FALSE(main->NetworkBar->isHidden());
    EXPECT_EQ(main->StatusPanel1->text(), " ONLINE, NETWORK");

    // Going offline hides the network bar and sends "hidden" to the hook last, after an earlier
    // "shown".
    main->OLN->trigger(); // offline: no question
    EXPECT_FALSE(CommOnline);
    EXPECT_TRUE(main->NetworkBar->isHidden());
    EXPECT_EQ(visualBar.last(), "hidden");
    EXPECT_TRUE(visualBar.contains("shown"));
    main->VisualNetworkBarHook = nullptr;
}

TEST_F(GoingOnline, DriveSelectionCommand) {
    {
        ScriptedMessages msgs;
        // Offline, a click on the drive-type status panel asks to go online first. No still opens
        // the drive selection, which is cancelled here.
        msgs.Expect(MsgKind::Confirmation, GoOnlineQuestion, MsgResult::No);
        CancelDriveSelection(msgs);
        emit main->StatusPanel2->clicked();
        EXPECT_TRUE(msgs.AllShown());
    }
    {
        ScriptedMessages msgs;
        // Yes opens the Communications Setup and, once online, asks the user to choose Drive Setup
        // again instead of opening the selection.
        msgs.Expect(MsgKind::Confirmation, GoOnlineQuestion, MsgResult::Yes);
        AcceptSerialSetup(msgs);
        msgs.Expect(MsgKind::Information,
                    QStringLiteral("Please select Drive Setup option again to change or view drive model."));
        main->Drive_Selection->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    ASSERT_TRUE(CommOnline);
    ScriptedMessages msgs;
    CancelDriveSelection(msgs);
    // Already online, the command opens the drive selection directly.
    main->Drive_Selection->trigger();
    EXPECT_TRUE(msgs.AllShown());

    // During a transfer in network mode it neither asks for a drive nor changes the station.
    ConnectionType = 1;
    NetworkScanned = true;
    StationAddress = 1;
    // While a transfer runs in network mode, the command neither shows anything nor changes the
    // station.
    TransferBusy = true;
    main->Drive_Selection->trigger();
    TransferBusy = false;
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 1);
}

TEST_F(GoingOnline, StartupQuestionsGoOnlineAndOfferTheSetups) {
    int quick = 0, visual = 0;
    main->QuickSetupHook = [&] { ++quick; };
    main->VisualSetupHook = [&] { ++visual; };
    OptStartupQuestions = true;
    {
        ScriptedMessages msgs;
        AnswerConnected(msgs, true);
        AcceptSerialSetup(msgs);
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Open the K7 Quick setup screen?"), MsgResult::No);
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Open visual setup screen?"), MsgResult::Yes);
        // The start-up timer shows the connected prompt, opens the setup, then identifies the
        // drive and takes it over. It then offers Quick setup and visual setup in turn.
        main->Timer1Timer();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(CommOnline);
    EXPECT_EQ(FirmwareNo, 129) << "the drive was identified and taken over";
    EXPECT_EQ(visual, 1);
    // A visual setup opened from the start-up adds no "Visual setup activated" line to the log.
    EXPECT_FALSE(EventLog().contains("Visual setup activated")) << "no log line from the start-up";

    // Answered No at the prompt: only the setup offers.
    {
        ScriptedMessages msgs;
        // With No at the connected prompt only the two setup offers follow. Yes to Quick setup
        // ends the questions there.
        AnswerConnected(msgs, false);
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Open the K7 Quick setup screen?"), MsgResult::Yes);
        main->StartupQuestions();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(quick, 1);

    // The visual setup first, without questions.
    OptStartupQuestions = false;
    // With the questions off and visual setup first, the visual setup opens without any question.
    OptVisualSetupFirst = true;
    {
        ScriptedMessages msgs;
        main->StartupQuestions();
    }
    EXPECT_EQ(visual, 2);

    // In network mode without a scan the setups are not offered.
    ConnectionType = 1;
    NetworkScanned = false;
    ScriptedMessages msgs;
    main->StartupQuestions();
    EXPECT_EQ(visual, 2);
    EXPECT_EQ(quick, 1);
    // Both hooks capture local counters by reference, so they are cleared before the test returns.
    main->QuickSetupHook = nullptr;
    main->VisualSetupHook = nullptr;
}

// The Communications Setup reached from a send that found the port closed, not from the main
// window's commands: the status bar still shows the port and the connection type it opened with.
TEST_F(GoingOnline, TheStatusBarFollowsAPortOpenedFromAFailedSend) {
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "single");
        ASSERT_EQ(main->StatusPanel1->text(), " OFFLINE, SINGLE");
        ScriptedMessages msgs;
        // A register read on the closed port shows this error and then the Communications Setup.
        // The test picks RS485 or RS232 there.
        msgs.Expect(MsgKind::Error,
                    QStringLiteral("Communication status: OFFLINE, please select communication "
                                   "setup!"));
        msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Accepted, [network](QDialog &d) {
            auto &s = static_cast<TSerialsetup &>(d);
            s.FormShow();
            (network ? s.RS485L : s.RS232L)->click();
            s.OkBtn->click();
        });
        Word value = 0;
        ASSERT_TRUE(InTurn(main->Line(), [&value](LineTurn &t) {
            // The read itself fails even though the port opens during it. The status bar and the
            // OLN button still show the new link and its type.
            EXPECT_FALSE(t.ReadRegisterQuiet(1, RegStatus, value)) << "the send itself has failed";
        }));
        ASSERT_TRUE(msgs.AllShown());
        ASSERT_TRUE(main->Line().PortOpen());
        EXPECT_EQ(main->StatusPanel1->text(), network ? " ONLINE, NETWORK" : " ONLINE, SINGLE");
        EXPECT_TRUE(main->OLN->isChecked());

        // Offline again by the button: the bar follows too.
        ConnectionType = 0;
        // ConnectionType is set back to 0 first, so closing the port brings the bar back to the
        // single-drive offline text that the next pass asserts.
        Serialsetup->CloseCommPort();
        EXPECT_EQ(main->StatusPanel1->text(), " OFFLINE, SINGLE");
    }
}
