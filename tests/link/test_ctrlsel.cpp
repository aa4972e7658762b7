// Drive identification and the Drive Selection window, against the simulated drive.
#include "model/drivesize.h"
#include "model/flashfile.h"
#include "platform/settings.h"
#include "platform/textcodec.h"
#include "tests/link/transfer_fixture.h"
#include "tests/support/full_disk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

using drivesim::Faults;

namespace {
// Walks FirmwareList over its 1-based slots and returns the zero-based position of the first entry
// with that firmware number, the same numbering the firmware combo box uses; for example, a match
// in slot 3 gives 2, and no match gives -1.
int FirmwarePosition(int number) {
    for (int i = 1; i <= FirmwareCount; ++i)
        if (FirmwareList[i]->FirmwareNo == number)
            return i - 1;
    return -1;
}
// Same search as FirmwarePosition, over DriveSizeList by drive type: a 1-based slot becomes a
// zero-based list index, and an unknown type gives -1.
int SizePosition(int type) {
    for (int i = 1; i <= DriveSizeCount; ++i)
        if (DriveSizeList[i]->DriveType == type)
            return i - 1;
    return -1;
}
// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty file compare alike.
QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The question asked when the scanned firmware matches no list entry; the tests answer it Yes or
// No to choose whether a flash file is made.
const QString UnknownFirmware =
    QStringLiteral("Firmware Version not supported by program!, Create flash file?");
// The notice after a flash file was written; the \r separators are part of the text the script
// must match exactly.
const QString FlashCreated =
    QStringLiteral("Flash file created!\rNOTICE : Program only supports standard parameter "
                   "settings of the special software file!\rContact us for a customized "
                   "Flash File.");

// The simulated drive reports type 430 and firmware 126, and identification is expected to find
// both in the lists.
class KnownDrive : public TransferTest {
protected:
    int SimDriveType() const override { return 430; }
    int SimFirmware() const override { return 126; }
};
// Only the firmware is changed, to 131, which the tests expect to match no entry at the start; the
// drive type stays the fixture's.
class UnknownFirmwareDrive : public TransferTest {
protected:
    int SimFirmware() const override { return 131; }
};
} // namespace

// ---- Identification

TEST_F(KnownDrive, FoundInBothListsAndShownWhenAsked) {
    // With this option on, a mode 1 scan shows the WinV window, which the script accepts.
    OptScanInfoDialog = true;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("WinV"), QDialog::Accepted);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    EXPECT_GE(clock.elapsed(), 195); // the pauses of the two identification reads, 5 ticks each
    EXPECT_EQ(ScannedFirmwareNo, 126);
    EXPECT_EQ(ScannedDriveType, 430);
    EXPECT_EQ(ScannedControlMode, 0);
    EXPECT_EQ(ScannedFirmwareIndex, FirmwarePosition(126));
    EXPECT_EQ(ScannedDriveSizeIndex, SizePosition(430));
    // The two identification reads go out in this order: register 135 first, then 134.
    EXPECT_EQ(Registers(3), (std::vector<int>{135, 134}));
    // The firmware number 126 is shown as version 1.26, both in the message and in the window's
    // label.
    EXPECT_EQ(msgs.Shown.last(), QStringLiteral("WinV: Model: ") + DriveTypeToText(430) +
                                     QStringLiteral(", Software Version: 1.26"));
    EXPECT_EQ(winV.FVLABEL->text(), QStringLiteral("1.26"));
    EXPECT_EQ(winV.DTLABEL->text(), DriveTypeToText(430));
    // Mode 1 leaves the window's lists alone; mode 0 moves them.
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), 0);
    EXPECT_EQ(ctrlmeth->DriveTypeList->currentIndex(), 0);
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(ctrlmeth->CtrlOK->isEnabled());

    OptScanInfoDialog = false;
    // -5 is no valid index, so a value still at -5 afterwards proves the mode 0 scan did not write
    // it.
    ScannedFirmwareIndex = ScannedDriveSizeIndex = -5;
    ASSERT_TRUE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 0); }));
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), FirmwarePosition(126));
    EXPECT_EQ(ctrlmeth->DriveTypeList->currentIndex(), SizePosition(430));
    EXPECT_EQ(ScannedDriveSizeIndex, -5);
    // 0 and 1205 are the fixture's selection, which a scan alone never changes.
    EXPECT_EQ(FirmwareNo, 0); // the selection itself is untouched
    EXPECT_EQ(DriveType, 1205);
}

TEST_F(KnownDrive, StandardSoftwareTakesAnyFirmwareAsTheStandardEntry) {
    // With standard software, the scanned firmware becomes 0 and entry 0 even though the drive
    // reports 126; the drive size is still looked up.
    OptStandardSoftware = true;
    ScriptedMessages msgs;
    ASSERT_TRUE(ScanDriveProcedure(1));
    EXPECT_EQ(ScannedFirmwareNo, 0);
    EXPECT_EQ(ScannedFirmwareIndex, 0);
    EXPECT_EQ(ScannedDriveSizeIndex, SizePosition(430));
}

TEST_F(TransferTest, UnknownTypeAndSilenceFail) {
    // 1000 in the type register matches no drive size entry, so identification fails with the
    // warning rather than with a read error.
    sim.SetRegister(1, 134, 1000);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!"));
    EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    EXPECT_EQ(ScannedDriveType, 0);
    EXPECT_TRUE(ctrlmeth->ScanDrive->isEnabled());

    // No answer: the firmware read's error window, and nothing more.
    sim.SetFaults(Faults{.silent = true});
    // Clearing the log makes RequestCount count only this scan's requests: the first read's 5
    // attempts. After Abort, the second read is never sent.
    sim.ClearLog();
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    // -1 marks a read that got no answer, unlike the 0 an unsupported type gives.
    EXPECT_EQ(ScannedFirmwareNo, -1);
    EXPECT_EQ(ScannedDriveType, -1);
    EXPECT_EQ(sim.RequestCount(), 5);
    EXPECT_FALSE(TransferBusy);

    // The type read is quiet.
    sim.SetFaults(Faults{});
    // From the request whose fourth frame byte is 135 on, the drive stays silent, so every
    // identification read that follows goes unanswered.
    sim.SetRequestHook([this](const drivesim::Request &r) {
        if (Byte(r.frame[3]) == 135)
            sim.SetFaults(Faults{.silent = true});
    });
    EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    sim.SetRequestHook(nullptr);
    EXPECT_EQ(ScannedFirmwareNo, -1);
    EXPECT_EQ(ScannedDriveType, -1);
}

TEST_F(TransferTest, QuickTypeReadGivesUpAfterTwoAttempts) {
    // A quick read gives up after 2 attempts and a full one after 5: the request count goes from 2
    // to 7 below. The unknown type 999 gives 0, not -1.
    EXPECT_EQ(ReadDriveTypeCode(1, true), 1205);
    sim.SetRegister(1, 134, 999);
    EXPECT_EQ(ReadDriveTypeCode(1, false), 0);
    sim.SetFaults(Faults{.silent = true});
    sim.ClearLog();
    EXPECT_EQ(ReadDriveTypeCode(1, true), -1);
    EXPECT_EQ(sim.RequestCount(), 2);
    EXPECT_EQ(ReadDriveTypeCode(1, false), -1);
    EXPECT_EQ(sim.RequestCount(), 7);
}

TEST_F(UnknownFirmwareDrive, YesWritesTheHeaderOnlyFlashFileAndAddsItsEntry) {
    const int count = FirmwareCount;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::Yes).Expect(MsgKind::Warning, FlashCreated);
    ASSERT_TRUE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    // The file is named after the firmware number in four digits, with the K7F extension, and goes
    // to the program folder.
    const QString path = programDir.path() + QStringLiteral("/0131.K7F");
    // Split on CRLF, thirteen lines that each end in CRLF give fourteen parts, the last of them
    // empty.
    const QStringList lines = DecodeWindows1252(Bytes(path)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 14) << lines.join(QLatin1Char('|')).toStdString(); // thirteen lines, each ended
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"[FLASH FILE INFORMATION]", "", "FILE TYPE  : K7 FILE 1.21.00"}));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("DATE       : ")));
    // The date line must hold more than its 13-character label, so some date follows it.
    EXPECT_GT(lines[3].size(), 13);
    EXPECT_EQ(lines.mid(4), (QStringList{"", "[FLASH NO.]", "", "0131", "", "[FLASH NAME]", "",
                                         "Special software file", "", ""}));
    ASSERT_EQ(FirmwareCount, count + 1);
    EXPECT_EQ(FirmwareList[FirmwareCount]->Name, QStringLiteral("01.31 Firmware"));
    EXPECT_EQ(FirmwareList[FirmwareCount]->FirmwareNo, 131);
    EXPECT_EQ(FirmwareNo, 131);
    // The new entry sits in 1-based slot count+1, so its zero-based index is count.
    EXPECT_EQ(FirmwareIndex, count);
    EXPECT_EQ(ScannedFirmwareIndex, count);
    EXPECT_EQ(ctrlmeth->FLASHNO->count(), count + 1);
    EXPECT_EQ(ctrlmeth->FLASHNO->currentText(), QStringLiteral("01.31 Firmware"));
    EXPECT_EQ(ScannedDriveSizeIndex, 0);

    // The file is a valid flash file: the next start finds it.
    InitControlTables();
    ProgramDir = programDir.path();
    UserDataDir = userDir.path();
    EXPECT_EQ(ScanFlashFiles(), 1);
    EXPECT_EQ(FirmwareList[FirmwareCount]->FirmwareNo, 131);
}

TEST_F(UnknownFirmwareDrive, NoOrAFileAlreadyThereChangesNothing) {
    const int count = FirmwareCount;
    {
        ScriptedMessages msgs;
        // Answering No writes no file and adds no entry, and the selection keeps firmware 0.
        msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::No);
        EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    }
    EXPECT_EQ(FirmwareCount, count);
    EXPECT_FALSE(QFile::exists(programDir.path() + QStringLiteral("/0131.K7F")));
    EXPECT_EQ(FirmwareNo, 0);

    // A file of that name, in either folder and in any case, is never replaced.
    for (const QString &existing :
         {userDir.path() + QStringLiteral("/0131.K7F"), programDir.path() + QStringLiteral("/0131.k7f")}) {
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("mine\r\n");
        }
        // Cleared, so that the filter below counts only this pass's log line.
        Log.clear();
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::Yes)
            .Expect(MsgKind::Warning, QStringLiteral("Unable to make flash file!"));
        EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
        EXPECT_EQ(Bytes(existing), QByteArray("mine\r\n"));
        EXPECT_EQ(FirmwareCount, count);
        EXPECT_EQ(FirmwareNo, 0);
        EXPECT_EQ(Log.filter(QStringLiteral("Flash file not written")).size(), 1);
        EXPECT_TRUE(ctrlmeth->CtrlOK->isEnabled());
        // Removed, so the next pass finds only its own file of that name.
        QFile::remove(existing);
    }
}

TEST_F(UnknownFirmwareDrive, WrittenToThePerUserFolderWhenTheProgramFolderIsNotThere) {
    // The program folder does not exist, so the file must go to the per-user folder.
    ProgramDir = programDir.path() + QStringLiteral("/gone");
    UserDataDir = userDir.path() + QStringLiteral("/K7Link");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::Yes).Expect(MsgKind::Warning, FlashCreated);
    ASSERT_TRUE(ScanDriveProcedure(0));
    EXPECT_TRUE(QFile::exists(UserDataDir + QStringLiteral("/0131.K7F")));
    // These pin the entry names built for 1-, 2- and 4-digit firmware numbers.
    EXPECT_EQ(FlashFirmwareName(5), QStringLiteral("0000.05 Firmware"));
    EXPECT_EQ(FlashFirmwareName(99), QStringLiteral("000.99 Firmware"));
    EXPECT_EQ(FlashFirmwareName(1234), QStringLiteral("12.34 Firmware"));
}

TEST_F(UnknownFirmwareDrive, FullFirmwareListRefusesTheEntry) {
    // Filler entries, numbered from 200 on, fill the list up to MaxFirmware. A Yes then ends in
    // the error, and neither a file nor an entry is added.
    while (FirmwareCount < MaxFirmware)
        DefineFirmware(Word(FirmwareCount + 1), Word(200 + FirmwareCount), QStringLiteral("filler"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::Yes)
        .Expect(MsgKind::Error, QStringLiteral("Maximum number of firmware versions exceeded!"));
    EXPECT_FALSE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    EXPECT_EQ(FirmwareCount, MaxFirmware);
    EXPECT_FALSE(QFile::exists(programDir.path() + QStringLiteral("/0131.K7F")));
}

// ---- The recognition window

TEST_F(TransferTest, HideDialogIsStoredAndHonoured) {
    OptScanInfoDialog = true;
    // Closing with Hide Dialog checked clears the option and stores "0" under the L12 key;
    // unchecked, it stores "1".
    winV.ShowDialog->setChecked(true);
    winV.CloseBClick();
    EXPECT_FALSE(OptScanInfoDialog);
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L12")).toString(), QStringLiteral("0"));
    // The script expects nothing here, so a scan that still showed the window would go against the
    // stored option.
    ScriptedMessages msgs; // the next identification shows nothing
    EXPECT_TRUE(With([&](LineTurn &t) { return ctrlmeth->scandriveprocedure(t, 1); }));
    winV.ShowDialog->setChecked(false);
    winV.CloseBClick();
    EXPECT_TRUE(OptScanInfoDialog);
    // sync makes this QSettings object read the value written since it was opened.
    s.sync();
    EXPECT_EQ(s.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L12")).toString(), QStringLiteral("1"));
    EXPECT_EQ(winV.windowTitle(), QStringLiteral("Automatic drive recognition"));
    EXPECT_EQ(winV.ShowDialog->text(), QStringLiteral("Hide Dialog"));
    // Only when K7_GRAB_DIR is set, a picture of the window is saved there; nothing is checked.
    if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty()) {
        winV.DTLABEL->setText(DriveTypeToText(475));
        winV.show();
        winV.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/winv.png"));
    }
}

// ---- The Drive Selection window

TEST_F(KnownDrive, AcceptWithoutChangesDoesNothing) {
    // 42 is a marker: if it is still there afterwards, no default values were loaded.
    Param('A', 5).ModeValues[0] = 42; // program memory as the user left it
    ctrlmeth->show();
    // The flag is set while the window is open, and only an accept clears it.
    EXPECT_TRUE(DriveSelectionCancelled);
    ScriptedMessages msgs;
    ctrlmeth->CTRLOKClick();
    EXPECT_FALSE(ctrlmeth->isVisible());
    EXPECT_FALSE(DriveSelectionCancelled);
    // An accept with nothing changed writes no log line.
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 42);
}

TEST_F(KnownDrive, ScanThenAcceptTakesTheDrivesModel) {
    Param('A', 5).ModeValues[0] = 42;
    ctrlmeth->show();
    ScriptedMessages msgs;
    // A scan from the window's button moves the two lists only; the selection changes only on
    // accept.
    With([&](LineTurn &t) { return ctrlmeth->SCANDRIVEClick(t); });
    EXPECT_EQ(ctrlmeth->DriveTypeList->currentIndex(), SizePosition(430));
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), FirmwarePosition(126));
    EXPECT_EQ(DriveType, 1205); // the scan only moves the lists
    EXPECT_TRUE(ctrlmeth->FLASHNO->isEnabled());

    const QString question =
        QStringLiteral("DRIVE SETUP HAS BEEN CHANGED, PROGRAM WILL NOW CHANGE PARAMETERS TO "
                       "DEFAULT SETTINGS! PROCEED?");
    // Declined: the window stays open and nothing switches, yet the change was already logged
    // before the question was asked.
    msgs.Expect(MsgKind::Warning, question, MsgResult::No);
    ctrlmeth->CTRLOKClick();
    EXPECT_TRUE(ctrlmeth->isVisible());
    EXPECT_EQ(DriveType, 1205);
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 42);
    const QString line = QStringLiteral("Drive setup changed to: ") + DriveTypeToText(430) +
                         QStringLiteral(", Software: 01.26 Standard Firmware");
    EXPECT_EQ(Log, QStringList{line});

    // Accepted: the scanned model and firmware become the selection, the new model's defaults
    // replace program memory, and a second log line is added.
    msgs.Expect(MsgKind::Warning, question, MsgResult::Yes);
    ctrlmeth->CTRLOKClick();
    EXPECT_FALSE(ctrlmeth->isVisible());
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(FirmwareNo, 126);
    EXPECT_EQ(FirmwareIndex, FirmwarePosition(126));
    EXPECT_EQ(DriveSizeIndex, SizePosition(430));
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], Param('A', 5).ActiveDefault); // the new model's defaults
    EXPECT_EQ(Log.size(), 2);
}

TEST_F(KnownDrive, CancelPutsTheSelectionBack) {
    ctrlmeth->show();
    // The lists are moved by hand; closing the window must put the lists and both indexes back to
    // 0.
    ctrlmeth->DriveTypeList->setCurrentIndex(5);
    ctrlmeth->FLASHNO->setCurrentIndex(3);
    ScriptedMessages msgs;
    ctrlmeth->reject(); // the close box
    EXPECT_TRUE(DriveSelectionCancelled);
    EXPECT_EQ(ctrlmeth->DriveTypeList->currentIndex(), 0);
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), 0);
    EXPECT_EQ(FirmwareIndex, 0);
    EXPECT_EQ(DriveSizeIndex, 0);
    EXPECT_FALSE(ctrlmeth->isVisible());
}

TEST_F(UnknownFirmwareDrive, CancelAfterAFlashFileWasCreatedKeepsTheSelection) {
    ctrlmeth->show();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, UnknownFirmware, MsgResult::Yes).Expect(MsgKind::Warning, FlashCreated);
    With([&](LineTurn &t) { return ctrlmeth->SCANDRIVEClick(t); });
    EXPECT_EQ(FirmwareNo, 131);
    // Cancel puts the selection back to firmware 0, while the entry added for 131 is kept in the
    // list.
    ctrlmeth->CANCELClick();
    EXPECT_EQ(FirmwareIndex, 0);
    EXPECT_EQ(FirmwareNo, 0);
    EXPECT_EQ(FirmwareList[FirmwareCount]->FirmwareNo, 131); // the entry stays
}

TEST_F(KnownDrive, ScanWhileOfflineOffersToGoOnline) {
    // With the port closed the link is offline, so a scan first asks whether to go online, and No
    // sends nothing.
    port.CloseLinkPort();
    ctrlmeth->show();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                    MsgResult::No);
        With([&](LineTurn &t) { return ctrlmeth->SCANDRIVEClick(t); });
    }
    EXPECT_EQ(sim.RequestCount(), 0);
    int commands = 0;
    // The hook runs once, when the user answers Yes; here it reopens the port so the scan can go
    // ahead.
    SerialSetupCommandHook = [&] {
        ++commands;
        port.OpenLinkPort(sim.DevicePath());
    };
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"), MsgResult::Yes);
    With([&](LineTurn &t) { return ctrlmeth->SCANDRIVEClick(t); });
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(ctrlmeth->DriveTypeList->currentIndex(), SizePosition(430));
}

TEST_F(KnownDrive, ScanDataTakenOverRebuildsOnlyWhenTheModelDiffers) {
    Param('A', 5).ModeValues[0] = 42;
    ScriptedMessages msgs;
    ASSERT_TRUE(ScanDriveProcedure(1));
    // The model goes from 1205 to 430, so the defaults overwrite the marker; a second call with
    // the same model keeps it.
    ctrlmeth->Transfer_ScanData_to_Table();
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(FirmwareNo, 126);
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], Param('A', 5).ActiveDefault);

    Param('A', 5).ModeValues[0] = 42;
    ctrlmeth->Transfer_ScanData_to_Table(); // the same model again
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 42);

    // A model switched elsewhere, while the window's lists still show the old one.
    DriveType = 1205;
    DriveSizeIndex = 0;
    FirmwareNo = 0;
    FirmwareIndex = 0;
    RebuildDriveTables(true);
    Param('A', 5).ModeValues[0] = 42;
    ScannedDriveSizeIndex = 0;
    ScannedFirmwareIndex = 0;
    ctrlmeth->Transfer_ScanData_to_Table();
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 42);
}

TEST_F(TransferTest, FlashFirmwareThatFailsFallsBackToTheStandardSet) {
    // Firmware 140 has an entry but no file behind it; FillLists puts it into the combo box as the
    // last item, index FirmwareCount-1.
    DefineFirmware(Word(FirmwareCount + 1), 140, QStringLiteral("01.40 Firmware")); // no file behind it
    ctrlmeth->FillLists();
    ctrlmeth->show();
    ctrlmeth->FLASHNO->setCurrentIndex(FirmwareCount - 1);
    ScriptedMessages msgs;
    // The file error may come as a warning or as an error; either way the selection then falls
    // back to entry 1, firmware 100.
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("DRIVE SETUP HAS BEEN CHANGED, PROGRAM WILL NOW CHANGE PARAMETERS TO "
                               "DEFAULT SETTINGS! PROCEED?"),
                MsgResult::Yes)
        .Allow(MsgKind::Warning, QStringLiteral("FILE ERROR!"), MsgResult::OK)
        .Allow(MsgKind::Error, QStringLiteral("FILE ERROR!"), MsgResult::OK)
        .Expect(MsgKind::Warning, QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!"));
    ctrlmeth->CTRLOKClick();
    EXPECT_EQ(FirmwareIndex, 1);
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), 1);
    EXPECT_EQ(FirmwareNo, 100);
}

TEST_F(TransferTest, StandardSoftwareShowsItsEntryDisabled) {
    // With standard software the firmware list is shown at entry 1 and cannot be changed. The
    // transparent option is turned off again at the end.
    OptStandardSoftware = true;
    OptTransparentSoftware = true;
    ctrlmeth->show();
    EXPECT_FALSE(ctrlmeth->FLASHNO->isEnabled());
    EXPECT_EQ(ctrlmeth->FLASHNO->currentIndex(), 1);
    EXPECT_EQ(ctrlmeth->FLASHNO->maxVisibleItems(), 7);
    EXPECT_EQ(ctrlmeth->DriveTypeList->maxVisibleItems(), 12);
    EXPECT_EQ(ctrlmeth->windowTitle(), QStringLiteral("Drive Selection"));
    EXPECT_EQ(ctrlmeth->Help->text(), QStringLiteral("&help"));
    EXPECT_FALSE(ctrlmeth->Help->isEnabled());
    if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty())
        ctrlmeth->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/ctrlmeth.png"));
    ScriptedMessages msgs;
    ctrlmeth->CANCELClick();
    OptTransparentSoftware = false;
}

TEST(FlashFileWriter, AFullDiskFailsTheWriteAndLeavesNoFile) {
    // The test is skipped where no full disk can be made. Both folders are saved and restored
    // because the test points them at the filled disk.
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    ASSERT_TRUE(disk.Fill());
    const QString programDir = ProgramDir, userDataDir = UserDataDir;
    ProgramDir = disk.Path(QString());
    UserDataDir = disk.Path(QStringLiteral("user"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    // The write fails with one FILE ERROR, and no partial file is left on the disk, in either
    // folder.
    EXPECT_FALSE(WriteFlashFile(131));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(disk.Entries().isEmpty()) << disk.Entries().join(QLatin1Char(' ')).toStdString();
    ProgramDir = programDir;
    UserDataDir = userDataDir;
}

// ---- The whole road, as the main window's commands will take it

TEST_F(KnownDrive, FromTheSetupThroughIdentificationToReadAndWriteAll) {
    // The port is closed so that the setup window's OK must open it from the stored device path
    // and port setting.
    TSerialsetup setup{OwnLine};
    port.CloseLinkPort();
    {
        QSettings s(SettingsStore::File(), QSettings::IniFormat);
        s.setValue(QStringLiteral("SOFTWARE/ORVI/K7/COM/SETTINGS/SETUP/DEVICE3"), sim.DevicePath());
        s.setValue(QStringLiteral("SOFTWARE/ORVI/K7/COM/SETTINGS/SETUP/PORT"), QStringLiteral("2"));
    }
    ScriptedMessages msgs;
    setup.show();
    setup.OKBTNClick();
    ASSERT_TRUE(CommOnline);

    // Identification and taking over its data make 430 and 126 the selection before the full read.
    ASSERT_TRUE(ScanDriveProcedure(1));
    ctrlmeth->Transfer_ScanData_to_Table();
    EXPECT_EQ(DriveType, 430);
    EXPECT_EQ(FirmwareNo, 126);
    // The register holds tenths: 555 is read as 55.5, and 48 is written back as 480.
    sim.SetRegister(1, 5, 555);
    ASSERT_TRUE(ReceiveAllParameters(ParamList, ScannedControlMode));
    CopyReceivedToMemory();
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 55.5f);
    EXPECT_FLOAT_EQ(Param('A', 2).ModeValues[0], sim.Register(1, 2) / 10.0f); // the 430's motor current

    Param('A', 5).ModeValues[0] = 48;
    ASSERT_TRUE(ScanDriveProcedure(1));
    ASSERT_TRUE(SendAllParameters(ParamList, 0, 0));
    EXPECT_EQ(sim.Register(1, 5), 480);
    EXPECT_TRUE(Log.contains(QStringLiteral("Communication ONLINE, RS232")));
    EXPECT_EQ(Log.last(), QStringLiteral("Transmitted Parameters to K7"));

    // The COM settings are removed and the baud rate reloaded, so that this test's line settings
    // do not carry over.
    QSettings s(SettingsStore::File(), QSettings::IniFormat);
    s.remove(QStringLiteral("SOFTWARE/ORVI/K7/COM"));
    s.sync();
    TSerialsetup::Load_baud();
}
