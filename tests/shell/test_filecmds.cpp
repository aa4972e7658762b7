// Open by name and Save as, as start-up and quitting use them.
#include "model/filedrive.h"
#include "shell/filecmds.h"
#include "shell/menu2.h"
#include "tests/shell/shell_fixture.h"

#include <QFileInfo>

namespace {
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
const QString ExtensionWarning =
    QStringLiteral("The Extension specified does not match the program's file extension, the program will "
                   "automatically update the specified extension to the correct extension.");

class FileCommands : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        form = std::make_unique<TMainForm>();
        form->ProgramEnded = true;
        OptOverviewAfterLoad = false;
        OptOverviewAfterRead = false;
    }
    void TearDown() override {
        form.reset();
        ShellTest::TearDown();
    }
    QString Saved(const QString &name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteDriveFile(ParamList, path));
        return path;
    }
    std::unique_ptr<TMainForm> form;
};
} // namespace

TEST_F(FileCommands, OpenByNameOfAMissingFileSaysSo) {
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("The file you are trying to load does not exist!"));
    OpenDriveFileByName(dir.filePath(QStringLiteral("gone.K7T")));
    EXPECT_TRUE(CurrentFileName.isEmpty());
}

TEST_F(FileCommands, OpenByNameOffersToSaveUnsavedChangesFirst) {
    const QString path = Saved(QStringLiteral("a.K7T"));
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
        OpenDriveFileByName(path);
        EXPECT_TRUE(ProgramModified);
        EXPECT_TRUE(CurrentFileName.isEmpty());
    }
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    OpenDriveFileByName(path);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(CurrentFileName, path);
    ASSERT_FALSE(form->EventLogLines().isEmpty());
    EXPECT_TRUE(form->EventLogLines().last().endsWith(" > Open File: " + path));
    EXPECT_EQ(form->windowTitle(), "K7 Link Software: a.K7T");
}

TEST_F(FileCommands, SaveAsForcesTheExtensionAndAsksBeforeReplacing) {
    ProjectName = QStringLiteral("Conveyor");
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(dir.filePath(QStringLiteral("plant.k7t")));
    msgs.Expect(MsgKind::Warning, ExtensionWarning);
    ProgramModified = true;
    EXPECT_TRUE(form->SaveDriveFile1Click());
    EXPECT_EQ(msgs.LastDialogDir, "Conveyor");
    const QString written = dir.filePath(QStringLiteral("plant.K7T"));
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(ReopenHistory[1], written);

    // The same name again: No writes nothing.
    ProgramModified = true;
    msgs.ExpectSaveFile(dir.filePath(QStringLiteral("plant")));
    msgs.Expect(MsgKind::Warning, written + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::No);
    EXPECT_FALSE(form->SaveDriveFile1Click());
    EXPECT_EQ(msgs.LastDialogDir, written);
    EXPECT_TRUE(ProgramModified);
    EXPECT_EQ(ReopenHistory[2], QString());
}

TEST_F(FileCommands, ReopenHistoryShiftsAndIsStored) {
    for (const char *p : {"/a.K7T", "/b.K7T", "/c.K7T", "/d.K7T", "/e.K7T"})
        AddToReopenHistory(QString::fromLatin1(p));
    EXPECT_EQ(ReopenHistory[1], "/e.K7T");
    EXPECT_EQ(ReopenHistory[4], "/b.K7T");
    EXPECT_EQ(Setting("FHIS", "H1"), "/e.K7T");
    EXPECT_EQ(Setting("FHIS", "H4"), "/b.K7T");
}
