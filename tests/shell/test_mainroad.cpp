// The main road as a user drives it from the main window: online, read all, save, change, write all,
// compare, offline, New and open again, against the simulated drive.
#include "shell/drivecmds.h"
#include "tests/shell/mainroad_fixture.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QToolBar>

namespace {
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
} // namespace

TEST_F(MainRoadTest, OnlineReadSaveChangeWriteCompareOfflineNewAndOpenAgain) {
    // Values at the drive that no default has, so that the read shows it took them.
    const std::vector<int> rows = NumberRows();
    ASSERT_GE(rows.size(), 3u);
    ParamRec &atDrive = *ParamList[rows[0]];
    ParamRec &changed = *ParamList[rows[1]];
    ParamRec &atDriveLater = *ParamList[rows[2]];
    const QString atDriveCode = TransferCode(atDrive), changedCode = TransferCode(changed);
    const QString laterCode = TransferCode(atDriveLater);
    const auto find = [](const QString &code) -> ParamRec & {
        return Param(code.at(0).toLatin1(), code.mid(1).toInt());
    };

    // ---- Online: the Communications Setup, the connected prompt, the drive taken over.
    GoOnline();
    EXPECT_EQ(FirmwareNo, 129);
    EXPECT_EQ(DriveType, 1205);
    EXPECT_TRUE(main->OLN->isChecked());
    EXPECT_EQ(main->OLN->text(), "ONLINE");
    EXPECT_EQ(main->OLN->toolTip(), "Press here to go Offline!");
    EXPECT_EQ(main->StatusPanel1->text(), " ONLINE, SINGLE");
    EXPECT_TRUE(EventLog().contains("Communication ONLINE"));

    ParamRec &drive0 = find(atDriveCode);
    const float driveValue = OtherValue(drive0);
    sim.SetRegister(1, drive0.Tag, Word(ToRegisterUnits(driveValue, drive0.Scale)));

    // ---- Read all: program memory is the drive's registers, decoded.
    {
        ScriptedMessages msgs;
        main->Readsettingsfromdrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    EXPECT_FLOAT_EQ(find(atDriveCode).ModeValues[0], driveValue);
    EXPECT_EQ(EventLog().last(), "Read settings from drive, address: 1");
    EXPECT_FALSE(ProgramModified);

    // ---- Save as .K7T
    const QString path = dir.filePath(QStringLiteral("road.K7T"));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(dir.filePath(QStringLiteral("road")));
        NoProjectInformation(msgs);
        main->SaveDriveFile1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(CurrentFileName, path);
    EXPECT_EQ(ReopenHistory[1], path);
    EXPECT_EQ(EventLog().last(), "Save File: " + path);

    // ---- A change in program memory, as a group window commits it, then write all.
    ParamRec &c = find(changedCode);
    const float savedValue = c.ModeValues[0];
    const float newValue = c.Max - 1;
    ASSERT_NE(newValue, savedValue);
    c.ModeValues[0] = newValue;
    ProgramModified = true;
    sim.ClearLog();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Overwrite drive settings!"), MsgResult::Yes);
        main->Writesettingstodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(DriveWord(c), Word(ToRegisterUnits(newValue, c.Scale)));
    EXPECT_GT(WritesSent(), 50);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    EXPECT_EQ(EventLog().last(), "Write settings to drive, address: 1");

    // ---- Compare: the one register changed at the drive since is the one difference.
    ParamRec &later = find(laterCode);
    sim.SetRegister(1, later.Tag, Word(ToRegisterUnits(OtherValue(later) + 1, later.Scale)));
    {
        ScriptedMessages msgs;
        main->Programsettingstodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    const QStringList lines = OverviewLines();
    EXPECT_EQ(LinesWith(lines, " [PRG] "), 1);
    EXPECT_EQ(LinesWith(lines, " [DRV] "), 2) << "the pair and the key line";
    EXPECT_EQ(LinesWith(lines, laterCode + "  [PRG] "), 1);
    EXPECT_EQ(LinesWith(lines, laterCode + "  [DRV] "), 1);
    EXPECT_TRUE(EventLog().contains("Compare settings to drive, address: 1"));
    EXPECT_FLOAT_EQ(find(changedCode).ModeValues[0], newValue) << "compare leaves program memory alone";
    OverviewWindow()->hide();

    // ---- Offline: no question; the link closes.
    {
        ScriptedMessages msgs;
        main->OLN->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_FALSE(CommOnline);
    EXPECT_FALSE(main->OLN->isChecked());
    EXPECT_EQ(main->OLN->text(), "OFFLINE");
    EXPECT_EQ(main->StatusPanel1->text(), " OFFLINE, SINGLE");
    EXPECT_EQ(EventLog().last(), "Communication OFFLINE");

    // ---- New: the unsaved change is let go; the project information, then the Drive Selection.
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
        msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Accepted, [](QDialog &d) {
            auto &u = static_cast<TUserInformation &>(d);
            EXPECT_TRUE(u.ProjectName->text().isEmpty());
            EXPECT_TRUE(u.F3OK->isVisibleTo(&u));
            u.ProjectName->setText(QStringLiteral("Second line"));
            u.F3OK->click();
        });
        CancelDriveSelection(msgs);
        main->New1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_FALSE(ProgramModified);
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_EQ(ProjectName, "Second line");
    EXPECT_FLOAT_EQ(find(changedCode).ModeValues[0], find(changedCode).ActiveDefault);

    // ---- Open the file again: its values are back.
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        main->LoadDrivefile1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(CurrentFileName, path);
    EXPECT_FLOAT_EQ(find(changedCode).ModeValues[0], savedValue);
    EXPECT_FLOAT_EQ(find(atDriveCode).ModeValues[0], driveValue);
    EXPECT_EQ(main->windowTitle(), "K7 Link Software: road.K7T");
    EXPECT_EQ(EventLog().last(), "Open File: " + path);
    EXPECT_EQ(ReopenHistory[1], path);
    EXPECT_EQ(ReopenHistory[2], QString()) << "the same file once in the menu";
    EXPECT_TRUE(main->HIS[1]->isVisible());
    EXPECT_EQ(main->HIS[1]->text(), path);
    EXPECT_FALSE(main->HIS[2]->isVisible());
}
