// The main window's drive commands off the main road: offline, the busy guard, drives of another size
// or firmware, questions answered otherwise, factory defaults, the initialisation and the network.
#include "link/netwtree.h"
#include "model/drivesize.h"
#include "shell/drivecmds.h"
#include "shell/initmode.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"

#include <QRadioButton>
#include <cmath>

namespace {
// The question Read all asks when ProgramModified is set: Abort leaves memory and the modified
// mark as they were, No goes on to read.
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
// The first question of Write all; RestoreDefault and a network pick also lead into it.
const QString Overwrite = QStringLiteral("Overwrite drive settings!");
// Asked only when the drive reports another type than the program's. The \r breaks and trailing
// spaces belong to the text the expectations name.
const QString KvaQuestion = QStringLiteral("Drive KVA Type does not match Drive KVA Type Selected in this "
                                           "program!\rTransmit KVA independent parameters only? \r\r");
// The warning that follows Yes to KvaQuestion; Yes to it lets the size-independent write go out.
const QString SizeWarning = QStringLiteral(
    "Please take into account that some parameters are drive size dependent (e.g. motor settings).\rOnce the "
    "drive has been programmed, download and save the settings to disk.\r\rContinue?");

// Helpers that change the program's selection and leave a mark in program memory, so a test can
// tell afterwards whether a command overwrote memory.
class DriveCommands : public MainRoadTest {
protected:
    // The program's selection, its tables rebuilt.
    static void Select(int firmwarePos, int sizePos) {
        FirmwareIndex = firmwarePos;
        // The lists are read one past the position: Select(4, 0) takes FirmwareList[5] and
        // DriveSizeList[1].
        FirmwareNo = Word(FirmwareList[size_t(firmwarePos + 1)]->FirmwareNo);
        DriveSizeIndex = sizePos;
        DriveType = DriveSizeList[size_t(sizePos + 1)]->DriveType;
        // Runs after both the firmware and the size globals are set, so the tables are rebuilt for
        // the pair, not for half of it.
        RebuildDriveTables(true);
    }
    // A number parameter of program memory set to a value no model has as its default.
    static ParamRec &Marked() { return *ParamList[NumberRows().front()]; }
    // Marks the first number parameter's mode-0 value; MemoryMarked stays true until something
    // rewrites that value, such as a read, a default restore or New.
    static void MarkMemory() { Marked().ModeValues[0] = OtherValue(Marked()); }
    static bool MemoryMarked() { return Marked().ModeValues[0] == OtherValue(Marked()); }
    // Changes the firmware the simulated drive at address 1 reports, so the next command's
    // identification sees it.
    void SetDriveFirmware(int firmwareNo) { sim.SetRegister(1, drivesim::RegFirmware, Word(firmwareNo)); }
};

// Paired with Select(6, 0), the program stays on its own type while the drive reports 430, so
// every test of this fixture meets a type mismatch.
class OtherSizeDrive : public DriveCommands {
protected:
    int SimDriveType() const override { return 430; }
};
} // namespace

// Each offline command must show its own reason and touch neither the line nor memory.
TEST_F(DriveCommands, OfflineCommandsSayWhyAndSendNothing) {
    // Members are held as pointers to members of TMainForm, so one loop can trigger each action on
    // main.
    const struct {
        QAction *TMainForm::*action;
        MsgKind kind;
        QString text;
    } cases[] = {
        {&TMainForm::Readsettingsfromdrive1, MsgKind::Information,
         "You are currently OFFLINE, please go ONLINE to read all parameters from the drive."},
        {&TMainForm::Writesettingstodrive1, MsgKind::Information,
         "You are currently OFFLINE, please go ONLINE to write the parameters to the drive."},
        {&TMainForm::Programsettingstodrive1, MsgKind::Information, OfflineCompareMessage},
        {&TMainForm::DriveSettings1, MsgKind::Confirmation, GoOnlineQuestion},
        {&TMainForm::InitializeDrive, MsgKind::Confirmation, GoOnlineQuestion},
    };
    // Marked first, so the check at the end proves no offline command loaded anything into memory.
    MarkMemory();
    for (const auto &c : cases) {
        ScriptedMessages msgs;
        // Confirmations are answered No, which declines going online, so no serial setup follows;
        // information boxes only take OK.
        msgs.Expect(c.kind, c.text, c.kind == MsgKind::Confirmation ? MsgResult::No : MsgResult::OK);
        (main.get()->*c.action)->trigger();
        EXPECT_TRUE(msgs.AllShown()) << c.text.toStdString();
    }
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(MemoryMarked());
    EXPECT_FALSE(CommOnline);
}

// TransferBusy is set by hand and ProgramModified too, so any command that got past the busy guard
// would ask SaveQuestion or another question; the empty script shows none did.
TEST_F(DriveCommands, BusyCommandsReturnAtOnce) {
    OpenPort();
    TransferBusy = true;
    ProgramModified = true;
    ScriptedMessages msgs; // not one question
    for (QAction *a :
         {main->Readsettingsfromdrive1, main->Writesettingstodrive1, main->DriveSettings1,
          main->Programsettingstodrive1, main->RestoreDefault, main->InitializeDrive, main->New1,
          main->LoadDrivefile1, main->LoadBackupfile1, main->SaveDriveFile1, main->CompareFiletodrive1,
          main->OLN, main->SerialSetup1, main->UserInformation1, main->Memory1, main->ModifiedParameters})
        a->trigger();
    // The backup, called directly inside a turn of the line, must also send nothing, as the
    // request count checks.
    EXPECT_TRUE(InTurn(main->Line(), [this](LineTurn &t) { main->BackupDriveToFile(t); }));
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(CommOnline);
    EXPECT_TRUE(main->OLN->isChecked()) << "the button still shows the link";
    // The group windows log even while busy.
    main->GroupBasic->trigger();
    EXPECT_EQ(EventLog().last(), "Basic parameter group activated");
    // Cleared by hand because it was set by hand and no transfer runs here to clear it.
    TransferBusy = false;
}

// Two rounds: Abort reads nothing and keeps the mark; No reads the whole drive and ends
// unmodified.
TEST_F(DriveCommands, ReadAllOverUnsavedChangesAsksFirst) {
    OpenPort();
    MarkMemory();
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
        main->Readsettingsfromdrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(sim.RequestCount(), 0) << "nothing read";
    EXPECT_TRUE(MemoryMarked());
    EXPECT_TRUE(ProgramModified);

    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    main->Readsettingsfromdrive1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    // The read switched the program to the drive's model, which clears the modified mark.
    EXPECT_FALSE(ProgramModified) << "the drive's model was switched to";
}

// With the standard software the selection stays at firmware 0: the values are read, but the model
// does not change and the mark stays.
TEST_F(DriveCommands, ReadAllWithTheStandardSoftwareKeepsTheModifiedMark) {
    OptStandardSoftware = true;
    Select(0, 0);
    OpenPort();
    MarkMemory();
    ProgramModified = true;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    main->Readsettingsfromdrive1->trigger();
    EXPECT_EQ(FirmwareNo, 0);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    EXPECT_TRUE(ProgramModified) << "no model switch";
}

// The size is switched before the values arrive: DriveType becomes 430 and the status panel shows
// its text behind one leading space.
TEST_F(OtherSizeDrive, ReadAllSwitchesToTheDrivesSizeFirst) {
    Select(6, 0);
    OpenPort();
    ScriptedMessages msgs;
    main->Readsettingsfromdrive1->trigger();
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(main->StatusPanel2->text(), " " + DriveTypeToText(430));
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    EXPECT_FALSE(ProgramModified);
}

TEST_F(DriveCommands, WriteAllAbortedAtItsFirstQuestionSendsAndLogsNothing) {
    OpenPort();
    // Counted before the command, so an aborted Write all is shown to add no event line at all.
    const int logged = int(EventLog().size());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Abort);
    main->Writesettingstodrive1->trigger();
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_EQ(int(EventLog().size()), logged);
}

// Abort at the type question ends with nothing written and the aborted line logged; answering Yes
// three times sends only parameters whose size does not matter.
TEST_F(OtherSizeDrive, WriteAllToAnotherSizeSendsOnlyTheSizeIndependentParameters) {
    Select(6, 0);
    OpenPort();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Yes);
        msgs.Expect(MsgKind::Confirmation, KvaQuestion, MsgResult::Abort);
        main->Writesettingstodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(WritesSent(), 0);
    EXPECT_EQ(EventLog().last(), "Write settings to drive aborted!, address: 1");

    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Yes);
        msgs.Expect(MsgKind::Confirmation, KvaQuestion, MsgResult::Yes);
        msgs.Expect(MsgKind::Warning, SizeWarning, MsgResult::Yes);
        main->Writesettingstodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(EventLog().last(), "Write settings to drive, address: 1");
    // Writes are taken as eight-byte frames whose second byte is 6, the register big-endian in
    // bytes 2 and 3: bytes 0x01, 0x01 give register 257.
    std::vector<int> written;
    for (const drivesim::Request &r : sim.Log())
        if (r.frame.size() == 8 && r.frame[1] == char(6))
            written.push_back((Byte(r.frame[2]) << 8) | Byte(r.frame[3]));
    int sizeDependent = 0, independent = 0;
    // ParamList is walked from 1 to ParamCount inclusive, and parameters not transferable in mode
    // 0 are skipped, since they are never written.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        if (!TransferAvailable(r, 0))
            continue;
        const bool sent = std::find(written.begin(), written.end(), int(r.Tag)) != written.end();
        if (r.SizeDependent) {
            EXPECT_FALSE(sent) << TransferCode(r).toStdString();
            ++sizeDependent;
        } else {
            independent += sent ? 1 : 0;
        }
    }
    // Both counts must be above zero, so neither check passes on an empty set; more than 50
    // independent writes is a floor, not every one.
    EXPECT_GT(sizeDependent, 0);
    EXPECT_GT(independent, 50);
    EXPECT_EQ(DriveType, 1205) << "the program keeps its own model";
}

// With the program on 01.23, each drive firmware meets its own answer: 129 only warns, 120 warns
// and then opens the Drive Selection, and 126 asks whether to proceed, answered No, and opens the
// Drive Selection. Only Write all asks Overwrite first.
TEST_F(DriveCommands, FirmwareLadderOfWriteAllAndCompare) {
    Select(4, 0); // 01.23
    OpenPort();
    struct Case {
        int driveFirmware;
        QStringList texts; // what is shown, in order; "CTRLMETH" for the Drive Selection
    };
    const Case cases[] = {
        {129, {FirmwareUseDriveSetupWarning}},
        {120, {FirmwareUseDriveSetupWarning, "CTRLMETH"}},
        {126, {FirmwareProceedQuestion, "CTRLMETH"}}, // answered No
    };
    for (QAction *command : {main->Writesettingstodrive1, main->Programsettingstodrive1}) {
        for (const Case &c : cases) {
            SetDriveFirmware(c.driveFirmware);
            // Cleared for each case, so the counts below cover that case alone.
            sim.ClearLog();
            ScriptedMessages msgs;
            if (command == main->Writesettingstodrive1)
                msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Yes);
            for (const QString &t : c.texts) {
                if (t == "CTRLMETH")
                    CancelDriveSelection(msgs);
                else
                    msgs.Expect(MsgKind::Warning, t,
                                t == FirmwareProceedQuestion ? MsgResult::No : MsgResult::OK);
            }
            command->trigger();
            EXPECT_TRUE(msgs.AllShown()) << c.driveFirmware;
            EXPECT_EQ(WritesSent(), 0);
            // At most the identification's two requests, whichever firmware answered.
            EXPECT_LE(sim.RequestCount(), 2) << "only the identification";
        }
    }
    // Proceed anyway: the comparison follows.
    SetDriveFirmware(126);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, FirmwareProceedQuestion, MsgResult::Yes);
    msgs.Expect(MsgKind::Information, QStringLiteral("There are no differences between Drive parameter "
                                                     "settings and the program parameter settings."));
    // Drive and program memory alike, word for word.
    ValuesFromActiveMode();
    for (int i = 1; i <= ParamCount; ++i) {
        if (!TransferAvailable(*ParamList[i], 0))
            continue;
        const Word word = EncodeParameterValue(i, 0);
        sim.SetRegister(1, ParamList[i]->Tag, word);
        DecodeParameterValue(i, word, 0);
    }
    CopyReceivedToMemory();
    main->Programsettingstodrive1->trigger();
    EXPECT_TRUE(msgs.AllShown()) << OverviewLines().join("\n").toStdString();
    EXPECT_TRUE(EventLog().contains("Compare settings to drive, address: 1"));
}

TEST_F(DriveCommands, RatingDefaultsAgreeWithADriveAsItLeftTheFactory) {
    // The motor power default is the rating in kW / 0.746, which the drive holds at 0.1 HP.
    GoOnline();
    // Guards that the rating exercises rounding: a rating of 1.5 gives 1.5 / 0.746 * 10 = 20.1
    // tenths, whose fraction is not zero.
    ASSERT_NE(std::fmod(double(MotorRatedPower) / 0.746 * 10, 1.0), 0.0)
        << "a rating whose horsepower is not a whole number of tenths";

    // New, then Compare with the untouched drive: nothing differs.
    {
        ScriptedMessages msgs;
        // New shows the user information dialog, accepted with OK, then the Drive Selection,
        // cancelled.
        msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Accepted,
                          [](QDialog &d) { static_cast<TUserInformation &>(d).F3OK->click(); });
        CancelDriveSelection(msgs);
        main->New1->trigger();
        ASSERT_TRUE(msgs.AllShown());
    }
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information, QStringLiteral("There are no differences between Drive parameter "
                                                         "settings and the program parameter settings."));
        main->Programsettingstodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown()) << OverviewLines().join(QLatin1Char('\n')).toStdString();
    }

    // Read all from that drive: nothing is listed as modified.
    {
        ScriptedMessages msgs;
        main->Readsettingsfromdrive1->trigger();
        ASSERT_TRUE(msgs.AllShown());
    }
    // After the read the parameter holds its default, so ModifiedParameters below finds nothing to
    // list.
    EXPECT_EQ(Param('A', 3).ModeValues[0], Param('A', 3).ActiveDefault);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("There are no modified parameters."));
    main->ModifiedParameters->trigger();
    EXPECT_TRUE(msgs.AllShown()) << OverviewLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(OtherSizeDrive, CompareWithADriveOfAnotherSizeAsksFirst) {
    Select(6, 0);
    OpenPort();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Drive Type does not match Drive Type Selected in Program!, Proceed? "),
                MsgResult::Abort);
    main->Programsettingstodrive1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    // Exactly two requests: the identification ran, then the Abort stopped the comparison before
    // any parameter was read.
    EXPECT_EQ(sim.RequestCount(), 2) << "the identification only";
}

// Viewing the drive shows its values in the overview without loading them into program memory or
// clearing the mark.
TEST_F(DriveCommands, ViewDriveShowsTheDrivesValuesAndLeavesProgramMemory) {
    Select(6, 0);
    OpenPort();
    MarkMemory();
    ProgramModified = true;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    main->DriveSettings1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(MemoryMarked());
    EXPECT_TRUE(ProgramModified);
    EXPECT_TRUE(EventLog().contains("View drive settings, address: 1"));
    EXPECT_EQ(RequestedOverviewKind, OverviewDriveMemory);

    // Offline: the offer to go online, then the hint to choose again.
    Serialsetup->CloseCommPort();
    msgs.Expect(MsgKind::Confirmation, GoOnlineQuestion, MsgResult::Yes);
    AcceptSerialSetup(msgs);
    // After going online the command does not go on to the view; it asks to be chosen again.
    msgs.Expect(MsgKind::Information,
                QStringLiteral("Please select option again to view/print parameter list."));
    main->DriveSettings1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(CommOnline);
}

// Offline, No keeps the mark and Yes restores defaults, clears the mark and logs it. Online, an
// extra download question follows, and Yes leads into Write all's Overwrite, aborted here.
TEST_F(DriveCommands, FactoryDefaultsOfflineAndOnline) {
    MarkMemory();
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                    MsgResult::No);
        main->RestoreDefault->trigger();
        // Still marked after No; the same script then takes the Yes round, since the first
        // expectation was already met.
        EXPECT_TRUE(MemoryMarked());
        // Offline: no download question.
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                    MsgResult::Yes);
        main->RestoreDefault->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_FALSE(MemoryMarked());
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(EventLog().last(), "Parameters restored to factory default values");

    OpenPort();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                MsgResult::Yes);
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Would you like to download default parameters to the drive?"),
                MsgResult::Yes);
    msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Abort);
    main->RestoreDefault->trigger();
    EXPECT_TRUE(msgs.AllShown());
}

// Cancelling the dialog sends nothing; OK with the 50 Hz motor chosen sends one write and logs the
// choice.
TEST_F(DriveCommands, InitializeThroughTheDialog) {
    OpenPort();
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("INITMODE"), QDialog::Rejected,
                          [](QDialog &d) { static_cast<TINITMODE &>(d).ESCCANCEL->click(); });
        main->InitializeDrive->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(WritesSent(), 0) << "cancelled: nothing sent";
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("INITMODE"), QDialog::Accepted, [](QDialog &d) {
        auto &w = static_cast<TINITMODE &>(d);
        EXPECT_EQ(w.windowTitle(), "Initialize Drive");
        w.Motor_50Hz->setChecked(true);
        w.F3OK->click();
    });
    main->InitializeDrive->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(WritesSent(), 1);
    EXPECT_EQ(EventLog().last(), "Drive parameters restored to default values (50Hz Motor)");
}

// On a network link an unscanned network stops the command at its question. After a scan, picks of
// -1, 0 and 255 each make NetworkPrelude fail without a request; a pick of 1 becomes the station
// address before Write all's first question.
TEST_F(DriveCommands, NetworkPreludePicksTheDrive) {
    OpenPort();
    ConnectionType = 2;
    NetworkScanned = false;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::No);
        main->Readsettingsfromdrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(sim.RequestCount(), 0);

    NetworkScanned = true;
    for (int picked : {-1, 0, 255}) {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("NWT"), 0, [picked](QDialog &) { SelectedNode = picked; });
        EXPECT_FALSE(main->NetworkPrelude(nullptr)) << picked;
    }
    EXPECT_EQ(sim.RequestCount(), 0) << "the broadcast address is never sent";
    StationAddress = 9;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("NWT"), 0, [](QDialog &) { SelectedNode = 1; });
    msgs.Expect(MsgKind::Confirmation, Overwrite, MsgResult::Abort);
    main->Writesettingstodrive1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 1);
    // A pick made through the prelude leaves node select mode on.
    EXPECT_TRUE(NodeSelectMode);
}
