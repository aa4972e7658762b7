// The switch of program memory to a file's or a drive's model, from each of its callers.
#include "link/ctrlsel.h"
#include "model/flashfile.h"
#include "shell/menu2.h"
#include "shell/modelswitch.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_line.h"

#include <QFile>
#include <QFileInfo>

namespace {
// These are the exact warning texts that SwitchDriveModel shows. The scripted expectations match
// them character for character.
const QString FirmwareUnsupported = QStringLiteral("Firmware Version NOT SUPPORTED by PROGRAM!");
const QString TypeUnsupported = QStringLiteral("DRIVE TYPE NOT SUPPORTED by PROGRAM!");
const QString FlashFailed = QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!");
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");

// Both software options are cleared in SetUp, so each switch starts with neither the standard nor
// the transparent software.
class ModelSwitch : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        OptStandardSoftware = false;
        OptTransparentSoftware = false;
    }
    void TearDown() override { ShellTest::TearDown(); }
    // A flash firmware 01.35 found at start-up: list position 7.
    void AddFlashFirmware() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(K7_TEST_DATA "/0135.K7F"), ProgramDir + "/0135.K7F"));
        ASSERT_EQ(ScanFlashFiles(), 1);
        ASSERT_EQ(FindFirmwarePosition(135, false), 7);
    }
    // A number parameter of program memory set to a value no model has as its default.
    static ParamRec &Marked() {
        // The parameter picked is the first of 1..ParamCount that is a number field with a range
        // wider than 1, has its record, is not hidden and is at advanced level 0. If none
        // qualifies, ParamList[1] is used.
        for (int i = 1; i <= ParamCount; ++i)
            if (ParamList[i]->EditType != 1 && ParamList[i]->Max > ParamList[i]->Min + 1 &&
                RecordPresent(*ParamList[i]) && !ParamList[i]->Hidden && ParamList[i]->AdvancedLevel == 0)
                return *ParamList[i];
        return *ParamList[1];
    }
    // The value is the midpoint plus a quarter, for example Min 0 and Max 100 give 50.25. It stays
    // below Max whenever the range exceeds 0.5, which the range wider than 1 guarantees.
    static float MarkValue() { return Marked().Min + 0.5f * (Marked().Max - Marked().Min) + 0.25f; }
    void MarkMemory() { Marked().ModeValues[0] = MarkValue(); }
    // An exact float compare holds here because the value stored and the value compared come from
    // the same expression.
    bool MemoryMarked() const { return Marked().ModeValues[0] == MarkValue(); }
    // A snapshot of the four selection globals. The defaulted == compares all four members.
    struct Selection {
        int firmwareNo, firmwareIndex, sizeIndex, type;
        bool operator==(const Selection &) const = default;
    };
    static Selection Current() { return {FirmwareNo, FirmwareIndex, DriveSizeIndex, DriveType}; }

    // Every caption the services are given during a switch is recorded in this list.
    QStringList &captions = logServices_.Captions;
};
} // namespace

// Firmware 129 is at position 6, while 131 is absent. Firmware 1 is found at position 1 only when
// the third argument is true. Type 1205 is size position 0 and 430 is position 21; an unknown type
// gives -1.
TEST_F(ModelSwitch, LooksUpFirmwareAndSize) {
    EXPECT_EQ(FindFirmwarePosition(0, true), 0);
    EXPECT_EQ(FindFirmwarePosition(129, false), 6);
    EXPECT_EQ(FindFirmwarePosition(131, false), -1);
    EXPECT_EQ(FindFirmwarePosition(1, false), -1);
    EXPECT_EQ(FindFirmwarePosition(1, false, true), 1); // the transparent standard software
    EXPECT_EQ(FindDriveSizePosition(1205), 0);
    EXPECT_EQ(FindDriveSizePosition(430), 21);
    EXPECT_EQ(FindDriveSizePosition(999), -1);
}

TEST_F(ModelSwitch, KnownModelFromEverySourceBecomesTheSelection) {
    // Tables and options are reset on each pass, so every source is checked from the same starting
    // model.
    const ModelSource sources[] = {
        ModelSource::Open,    ModelSource::OpenBackup, ModelSource::OpenByName, ModelSource::CompareToFile,
        ModelSource::ReadAll, ModelSource::ViewDrive,  ModelSource::NetworkTree};
    for (ModelSource s : sources) {
        InitControlTables();
        OptStandardSoftware = OptTransparentSoftware = false;
        const float ratedBefore = DriveRatedCurrent;
        MarkMemory();
        captions.clear();
        ScriptedMessages msgs;
        // The pair 129/430 maps to positions 6 and 21 from the lookups above, and the scanned
        // indexes follow. Memory is rebuilt from the new defaults, so the mark is gone, and the
        // caption drops back to the bare title.
        ASSERT_TRUE(SwitchDriveModel(129, 430, s)) << int(s);
        EXPECT_EQ(Current(), (Selection{129, 6, 21, 430})) << int(s);
        EXPECT_EQ(ScannedFirmwareIndex, 6);
        EXPECT_EQ(ScannedDriveSizeIndex, 21);
        EXPECT_FALSE(MemoryMarked()) << int(s); // the new model's defaults
        EXPECT_NE(DriveRatedCurrent, ratedBefore);
        EXPECT_EQ(captions, QStringList{"K7 Link Software"});
    }
}

// Firmware 131 is rejected, and so are types 999 and 1000. The warning is the only message
// scripted, which shows the check comes before any save question. Selection, memory and
// ProgramModified all stay as they were.
TEST_F(ModelSwitch, UnknownFirmwareOrTypeChangesNothing) {
    struct Case {
        int F, T;
        QString message;
    } cases[] = {{131, 430, FirmwareUnsupported}, {129, 999, TypeUnsupported}, {129, 1000, TypeUnsupported}};
    for (const Case &c : cases) {
        for (ModelSource s : {ModelSource::Open, ModelSource::ReadAll, ModelSource::CompareToFile}) {
            MarkMemory();
            ProgramModified = true;
            const Selection before = Current();
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning, c.message);
            EXPECT_FALSE(SwitchDriveModel(c.F, c.T, s));
            EXPECT_EQ(Current(), before);
            EXPECT_TRUE(MemoryMarked());
            EXPECT_TRUE(ProgramModified); // no save question either: nothing was to be replaced
        }
    }
}

// A file of firmware 0 opened with Open selects index 0, turns the standard software on and the
// transparent software off.
TEST_F(ModelSwitch, FileOfFirmwareZeroSwitchesTheStandardSoftwareOn) {
    OptTransparentSoftware = true;
    ScriptedMessages msgs;
    ASSERT_TRUE(SwitchDriveModel(0, 430, ModelSource::Open));
    EXPECT_EQ(FirmwareIndex, 0);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_FALSE(OptTransparentSoftware);

    // Only once the switch has succeeded.
    OptStandardSoftware = false;
    // When the type is unknown the switch fails, and both options keep the values set just before
    // it.
    OptTransparentSoftware = true;
    msgs.Expect(MsgKind::Warning, TypeUnsupported);
    EXPECT_FALSE(SwitchDriveModel(0, 999, ModelSource::OpenBackup));
    EXPECT_FALSE(OptStandardSoftware);
    EXPECT_TRUE(OptTransparentSoftware);

    // Compare to file leaves the options alone.
    ASSERT_TRUE(SwitchDriveModel(0, 1205, ModelSource::CompareToFile));
    // CompareToFile switches to firmware 0 but does not turn the standard software on.
    EXPECT_FALSE(OptStandardSoftware);
}

// Firmware 1 is refused with a warning by Open, OpenBackup and CompareToFile. Only OpenByName
// accepts it, giving index 1 with both options on.
TEST_F(ModelSwitch, OpenByNameOfFirmwareOneSelectsTheTransparentSoftware) {
    ScriptedMessages msgs;
    // Only open by name turns a file of firmware 1 into the transparent standard software.
    OptStandardSoftware = OptTransparentSoftware = false;
    for (ModelSource s : {ModelSource::Open, ModelSource::OpenBackup, ModelSource::CompareToFile}) {
        msgs.Expect(MsgKind::Warning, FirmwareUnsupported);
        EXPECT_FALSE(SwitchDriveModel(1, 430, s));
        EXPECT_NE(FirmwareNo, 1);
        EXPECT_FALSE(OptStandardSoftware);
    }
    ASSERT_TRUE(SwitchDriveModel(1, 430, ModelSource::OpenByName));
    EXPECT_EQ(FirmwareIndex, 1);
    EXPECT_EQ(FirmwareNo, 1);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_TRUE(OptTransparentSoftware);
}

// With the standard software on, the drive sources ignore the firmware the drive reports. So
// 129/430 gives {0,0,21,430}, and with the transparent option as well 123/205 gives {1,1,4,205}.
TEST_F(ModelSwitch, DriveSourcesWithTheStandardSoftwareTakeTheStandardEntry) {
    ScriptedMessages msgs;
    for (ModelSource s : {ModelSource::ReadAll, ModelSource::ViewDrive, ModelSource::NetworkTree}) {
        OptStandardSoftware = true;
        OptTransparentSoftware = false;
        ASSERT_TRUE(SwitchDriveModel(129, 430, s));
        EXPECT_EQ(Current(), (Selection{0, 0, 21, 430})); // only the size changed
        OptTransparentSoftware = true;
        ASSERT_TRUE(SwitchDriveModel(123, 205, s));
        EXPECT_EQ(Current(), (Selection{1, 1, 4, 205}));
    }
}

// Firmware 135 comes from the flash file at list position 7, and type 215 is size position 7. The
// FlashName check proves the file itself was read.
TEST_F(ModelSwitch, FlashFirmwareWinsOverTheBuiltInEntryAndIsLoaded) {
    AddFlashFirmware();
    ScriptedMessages msgs;
    for (ModelSource s : {ModelSource::Open, ModelSource::ReadAll, ModelSource::CompareToFile}) {
        InitControlTables();
        // ProgramDir is set and rescanned on each pass, so the flash list still holds the copied
        // file after InitControlTables.
        ProgramDir = dir.filePath(QStringLiteral("program"));
        ASSERT_EQ(ScanFlashFiles(), 1);
        OptStandardSoftware = false;
        ASSERT_TRUE(SwitchDriveModel(135, 215, s));
        EXPECT_EQ(Current(), (Selection{135, 7, 7, 215}));
        EXPECT_EQ(FlashName, "Special software file"); // the file was read
    }
}

// The file is removed after the scan, so 135 is still listed but cannot be read.
TEST_F(ModelSwitch, BrokenFlashFileRestoresThePreviousSelection) {
    AddFlashFirmware();
    QFile f(ProgramDir + "/0135.K7F");
    ASSERT_TRUE(f.remove());
    ScriptedMessages msgs;
    // A known starting selection, 129/430 at indexes 6 and 21, that the failure must restore.
    ASSERT_TRUE(SwitchDriveModel(129, 430, ModelSource::Open));
    const Selection before = Current();
    for (ModelSource s : {ModelSource::Open, ModelSource::OpenBackup, ModelSource::ReadAll}) {
        ProgramModified = true;
        msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        msgs.Expect(MsgKind::Warning, FlashFailed);
        EXPECT_FALSE(SwitchDriveModel(135, 215, s));
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(ScannedFirmwareIndex, 6);
        EXPECT_EQ(ScannedDriveSizeIndex, 21);
        // After the failed switch ProgramModified is left true only for OpenBackup. Open and
        // ReadAll leave it false.
        EXPECT_EQ(ProgramModified, s == ModelSource::OpenBackup);
        EXPECT_FALSE(OptStandardSoftware);
    }
    // The tables are those of the restored model.
    EXPECT_FLOAT_EQ(Marked().ModeValues[0], Marked().ActiveDefault);
}

TEST_F(ModelSwitch, BrokenFlashFileContentIsReportedByTheFlashReaderFirst) {
    AddFlashFirmware();
    QFile f(ProgramDir + "/0135.K7F");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The FLASH NO. entry "01x5" is not a number, so the flash reader reports an error before the
    // switch reports its own failure.
    f.write("[FLASH NO.]\r\n\r\n01x5\r\n");
    f.close();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error, QStringLiteral("0135.K7F FLASH NO. line Error, flash file not loaded!"));
    msgs.Expect(MsgKind::Warning, FlashFailed);
    EXPECT_FALSE(SwitchDriveModel(135, 215, ModelSource::Open));
    // With no earlier switch in this test, the restored selection is the start-up one,
    // {0,0,0,1205}.
    EXPECT_EQ(Current(), (Selection{0, 0, 0, 1205}));
}

TEST_F(ModelSwitch, UnsavedMemoryIsOfferedForSavingBeforeTheRebuild) {
    // A living main window is needed: without one, OfferToSaveChanges returns true without asking,
    // as MainServices shows.
    TMainForm form{TestLine()};
    form.ProgramEnded = true;
    for (ModelSource s : {ModelSource::CompareToFile, ModelSource::ViewDrive, ModelSource::NetworkTree}) {
        MarkMemory();
        ProgramModified = true;
        const Selection before = Current();
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
            // Abort stops the switch before anything changes.
            EXPECT_FALSE(SwitchDriveModel(129, 430, s));
            EXPECT_EQ(Current(), before);
            EXPECT_TRUE(MemoryMarked());
            EXPECT_TRUE(ProgramModified);
        }
        {
            ScriptedMessages msgs; // Yes, then Save as cancelled: stop as well
            msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Yes);
            msgs.ExpectSaveFile(QString());
            // Yes followed by a cancelled Save As stops the switch as well.
            EXPECT_FALSE(SwitchDriveModel(129, 430, s));
            EXPECT_TRUE(MemoryMarked());
        }
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Yes);
            // Each source writes its own file, named after int(s), so one pass cannot satisfy the
            // next pass's exists check.
            const QString name = dir.filePath(QStringLiteral("kept%1.K7T").arg(int(s)));
            msgs.ExpectSaveFile(name);
            // Once the file is saved, the switch goes on: ProgramModified is cleared and memory
            // holds the new defaults.
            EXPECT_TRUE(SwitchDriveModel(129, 430, s));
            EXPECT_TRUE(QFileInfo::exists(name));
            EXPECT_FALSE(ProgramModified);
            EXPECT_FALSE(MemoryMarked());
        }
        // The default tables are restored before marking again, so the No case starts from the
        // same model.
        InitControlTables();
        MarkMemory();
        ProgramModified = true;
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
            // No drops the changes without saving, yet ProgramModified still ends false because
            // memory was replaced.
            EXPECT_TRUE(SwitchDriveModel(129, 430, s));
            EXPECT_FALSE(ProgramModified);
        }
        InitControlTables();
    }
    // The loading commands ask themselves, before they call the switch.
    ProgramModified = true;
    // ReadAll is not among the sources that ask, so an empty script runs the switch despite the
    // unsaved changes.
    ScriptedMessages quiet;
    EXPECT_TRUE(SwitchDriveModel(129, 430, ModelSource::ReadAll));
}
