// Open by name and Save as, as start-up and quitting use them.
#include "model/filedrive.h"
#include "shell/filecmds.h"
#include "shell/menu2.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_line.h"

#include <QFileInfo>

namespace {
// The question asked before unsaved changes would be lost; Abort keeps everything, No lets the
// changes go.
const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
// Shown when a Save as name carries an extension spelled differently from the program's; the saved
// name then ends in .K7T.
const QString ExtensionWarning =
    QStringLiteral("The Extension specified does not match the program's file extension, the program will "
                   "automatically update the specified extension to the correct extension.");

class FileCommands : public ShellTest {
protected:
    // Each test gets its own main window on the test line; both overview options are off, so a
    // load or read opens no extra window that the scripts would have to expect.
    void SetUp() override {
        ShellTest::SetUp();
        form = std::make_unique<TMainForm>(TestLine());
        form->ProgramEnded = true;
        OptOverviewAfterLoad = false;
        OptOverviewAfterRead = false;
    }
    void TearDown() override {
        form.reset();
        ShellTest::TearDown();
    }
    // Writes the current ParamList as a drive file into the temporary folder, fails the test if
    // the write fails, and returns the full path.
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
    // A missing file leaves CurrentFileName empty, as it was before.
    OpenDriveFileByName(dir.filePath(QStringLiteral("gone.K7T")));
    EXPECT_TRUE(CurrentFileName.isEmpty());
}

TEST_F(FileCommands, OpenByNameOffersToSaveUnsavedChangesFirst) {
    const QString path = Saved(QStringLiteral("a.K7T"));
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        // Abort returns before the file is read: the mark and the empty file name both remain.
        msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
        OpenDriveFileByName(path);
        EXPECT_TRUE(ProgramModified);
        EXPECT_TRUE(CurrentFileName.isEmpty());
    }
    ScriptedMessages msgs;
    // No discards the changes and loads: the mark is cleared, and the name, the log and the
    // caption all take the path.
    msgs.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    OpenDriveFileByName(path);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(CurrentFileName, path);
    ASSERT_FALSE(form->EventLogLines().isEmpty());
    EXPECT_TRUE(form->EventLogLines().last().endsWith(" > Open File: " + path));
    // The caption shows only the file name, not the folder.
    EXPECT_EQ(form->windowTitle(), "K7 Link Software: a.K7T");
}

TEST_F(FileCommands, SaveAsForcesTheExtensionAndAsksBeforeReplacing) {
    ProjectName = QStringLiteral("Conveyor");
    ScriptedMessages msgs;
    // A lowercase .k7t raises the extension warning, and the file is written as plant.K7T.
    msgs.ExpectSaveFile(dir.filePath(QStringLiteral("plant.k7t")));
    msgs.Expect(MsgKind::Warning, ExtensionWarning);
    ProgramModified = true;
    EXPECT_TRUE(form->SaveDriveFile1Click());
    // With no current file, the Save dialog starts at the project name.
    EXPECT_EQ(msgs.LastDialogDir, "Conveyor");
    const QString written = dir.filePath(QStringLiteral("plant.K7T"));
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_FALSE(ProgramModified);
    // The saved file becomes the newest entry of the reopen history.
    EXPECT_EQ(ReopenHistory[1], written);

    // The same name again: No writes nothing.
    ProgramModified = true;
    // "plant" has no extension, so .K7T is added; that names the existing file and raises the
    // replace question.
    msgs.ExpectSaveFile(dir.filePath(QStringLiteral("plant")));
    msgs.Expect(MsgKind::Warning, written + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::No);
    EXPECT_FALSE(form->SaveDriveFile1Click());
    // Now the dialog starts at the current file.
    EXPECT_EQ(msgs.LastDialogDir, written);
    EXPECT_TRUE(ProgramModified);
    // No at the replace question writes nothing and leaves the history as it was, with no second
    // entry.
    EXPECT_EQ(ReopenHistory[2], QString());
}

TEST_F(FileCommands, ReopenHistoryShiftsAndIsStored) {
    // Five names into four slots, newest first: the history ends as e, d, c, b, and a is dropped.
    for (const char *p : {"/a.K7T", "/b.K7T", "/c.K7T", "/d.K7T", "/e.K7T"})
        AddToReopenHistory(QString::fromLatin1(p));
    EXPECT_EQ(ReopenHistory[1], "/e.K7T");
    EXPECT_EQ(ReopenHistory[4], "/b.K7T");
    // Each slot is also stored under FHIS as H1 to H4.
    EXPECT_EQ(Setting("FHIS", "H1"), "/e.K7T");
    EXPECT_EQ(Setting("FHIS", "H4"), "/b.K7T");
}

// ---- The File menu of the whole program

#include "model/flashfile.h"
#include "shell/online.h"
#include "tests/shell/mainroad_fixture.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QString DownloadBackupQuestion =
    QStringLiteral("Would you like to download the backup parameters to the drive?");

class FileMenu : public MainRoadTest {
protected:
    // The first numeric parameter, used as a mark: MarkMemory gives mode 0 another value, and
    // MemoryMarked checks that this value is still there, so any load or reset that went through
    // clears it.
    static ParamRec &Marked() { return *ParamList[NumberRows().front()]; }
    static void MarkMemory() { Marked().ModeValues[0] = OtherValue(Marked()); }
    static bool MemoryMarked() { return Marked().ModeValues[0] == OtherValue(Marked()); }

    // A drive program file of model (firmware position, size position), written without questions;
    // the program's own model and memory are put back afterwards.
    QString FileOfModel(const QString &name, int firmwarePos, int sizePos, const QString &project = {}) {
        // The program's model and project name are saved, then restored after the write, in
        // reverse order.
        const int f = FirmwareIndex, s = DriveSizeIndex;
        const Word fn = FirmwareNo;
        const int t = DriveType;
        const QString projectBefore = ProjectName;
        // The project-information hook is moved out while writing, so WriteDriveFile raises no
        // project dialog.
        auto hook = std::move(ProjectInfoDialogHook);
        ProjectInfoDialogHook = nullptr;
        FirmwareIndex = firmwarePos;
        // The lists are read at position + 1; for example, firmwarePos 6 takes FirmwareList[7].
        FirmwareNo = Word(FirmwareList[size_t(firmwarePos + 1)]->FirmwareNo);
        DriveSizeIndex = sizePos;
        DriveType = DriveSizeList[size_t(sizePos + 1)]->DriveType;
        // The tables are rebuilt so that ParamList has the chosen model's parameters before it is
        // written.
        RebuildDriveTables(true);
        ProjectName = project;
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteDriveFile(ParamList, path));
        ProjectInfoDialogHook = std::move(hook);
        ProjectName = projectBefore;
        FirmwareIndex = f;
        FirmwareNo = fn;
        DriveSizeIndex = s;
        DriveType = t;
        // A second rebuild gives ParamList the program's own model again; the file keeps the other
        // model's parameters.
        RebuildDriveTables(true);
        return path;
    }
    static void WriteBytes(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray Bytes(const QString &path) {
        QFile f(path);
        // An unreadable or missing file gives an empty array, which a comparison with earlier
        // contents then catches.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Open... answered with `path`; unsaved changes are let go.
    static void ExpectOpen(const QString &path, ScriptedMessages &msgs) {
        msgs.ExpectOpenFile(path);
        // The save question is expected only when there are unsaved changes, and it is answered
        // No.
        if (ProgramModified)
            msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"),
                        MsgResult::No);
    }
};

// Writes beyond this many bytes of any file fail, as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, the hard limit is kept; SIGXFSZ is ignored, so a write past
    // the limit returns an error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and the signal handler are restored when the object goes out of scope, so only
    // writes inside that block are capped.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};
} // namespace

TEST_F(FileMenu, AFileThatDoesNotReadIsReportedOnceAndChangesNothing) {
    // Loaded first, so that "before" is the state every failed load below must leave untouched.
    const QString before = FileOfModel(QStringLiteral("before.K7T"), 6, 0, QStringLiteral("Before"));
    {
        ScriptedMessages msgs;
        ExpectOpen(before, msgs);
        main->LoadDrivefile1->trigger();
        ASSERT_TRUE(msgs.AllShown());
    }
    ASSERT_EQ(ProjectName, "Before");

    // A file of another model whose values stop the whole read after the model switch.
    const QString other = FileOfModel(QStringLiteral("other.K7T"), 6, 21, QStringLiteral("Other"));
    QString otherText = QString::fromLatin1(Bytes(other));
    const QString code = TransferCode(Marked());
    otherText.replace(QRegularExpression(code + QStringLiteral("=[^;]*;")),
                      code + QStringLiteral("=9999999;"));
    const QString outOfRange = dir.filePath(QStringLiteral("range.K7T"));
    WriteBytes(outOfRange, otherText.toLatin1());
    // A bad line.
    QStringList lines = QString::fromLatin1(Bytes(before)).split(QStringLiteral("\r\n"));
    const int header = int(lines.indexOf(QStringLiteral("[PARAMETERS K7]")));
    ASSERT_GT(header, 0);
    lines.insert(header + 1, QStringLiteral("A001=1q;"));
    const QString badLine = dir.filePath(QStringLiteral("badline.K7T"));
    WriteBytes(badLine, lines.join(QStringLiteral("\r\n")).toLatin1());
    const QString text = dir.filePath(QStringLiteral("notes.K7T"));
    // Text with no drive type section at all.
    WriteBytes(text, "Motor notes\r\nnothing else\r\n");
    const QString binary = dir.filePath(QStringLiteral("binary.K7T"));
    // 200000 bytes with no line break, so the first line is longer than any line of a drive file.
    WriteBytes(binary, QByteArray(200000, char(0xff)));

    struct Case {
        QString path;
        MsgKind kind;
        QString message;
        MsgResult answer;
    };
    std::vector<Case> cases = {
        {text, MsgKind::Error, "DRIVE TYPE INFORMATION MISSING!", MsgResult::OK},
        // No line break in its first 64 KiB: a line longer than any of a drive file, named.
        {binary, MsgKind::Confirmation, QStringLiteral("Error in line : 1!"), MsgResult::OK},
        {badLine, MsgKind::Confirmation, QStringLiteral("Error in line : %1!").arg(header + 2),
         MsgResult::Cancel},
        {outOfRange, MsgKind::Warning,
         "Parameter " + code + " out of range!, value will be set to minimum value!", MsgResult::Cancel},
    };
    // The locked file gets only the owner's write permission, so opening it for reading fails; the
    // superuser is skipped because it could still read it.
    if (geteuid() != 0) { // the superuser reads any file
        const QString locked = dir.filePath(QStringLiteral("locked.K7T"));
        QFile::copy(before, locked);
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        cases.push_back({locked, MsgKind::Warning, "FILE ERROR!", MsgResult::OK});
    }
    // The mark, the caption, the status text and the log length are taken before the loop; every
    // case must leave all of them as they are.
    MarkMemory();
    ProgramModified = true;
    const QString caption = main->windowTitle();
    const QString status = main->StatusPanel2->text();
    const int logged = int(EventLog().size());
    for (const auto &c : cases) {
        ScriptedMessages msgs;
        ExpectOpen(c.path, msgs);
        msgs.Expect(c.kind, c.message, c.answer);
        main->LoadDrivefile1->trigger();
        EXPECT_TRUE(msgs.AllShown()) << c.path.toStdString();
        // Exactly three messages: a failed read reports once and raises no second message.
        EXPECT_EQ(msgs.Shown.size(), 3) << "the file dialog, the save question, one message";
        EXPECT_EQ(CurrentFileName, before);
        EXPECT_EQ(main->windowTitle(), caption);
        EXPECT_EQ(ReopenHistory[1], before);
        EXPECT_EQ(ProjectName, "Before");
        // The drive type of before.K7T remains, so the out-of-range file's model switch is undone.
        EXPECT_EQ(DriveType, 1205);
        EXPECT_EQ(main->StatusPanel2->text(), status);
        EXPECT_TRUE(MemoryMarked()) << c.path.toStdString();
        EXPECT_TRUE(ProgramModified);
        // A failed load writes no log line.
        EXPECT_EQ(int(EventLog().size()), logged);
    }

    // A folder, or a path that is gone, by name.
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("gone.K7T"))}) {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information, QStringLiteral("The file you are trying to load does not exist!"));
        OpenDriveFileByName(path);
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(CurrentFileName, before);
        EXPECT_TRUE(MemoryMarked());
    }
}

TEST_F(FileMenu, ASaveThatFailsKeepsTheMarkAndTheOldFile) {
    const QString path = FileOfModel(QStringLiteral("plant.K7T"), 6, 0);
    {
        ScriptedMessages msgs;
        ExpectOpen(path, msgs);
        main->LoadDrivefile1->trigger();
    }
    const QByteArray old = Bytes(path);
    MarkMemory();
    ProgramModified = true;
    const int logged = int(EventLog().size());
    {
        // Save over the file on a full disk.
        ScriptedMessages msgs;
        // NoProjectInformation adds expectations to msgs before the save; this test relies only on
        // what follows.
        NoProjectInformation(msgs);
        msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        // 1024 bytes caps every write while `full` is in scope, so the save stops midway.
        FileSizeLimit full(1024);
        main->SaveFile->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    // The file on disk keeps its old bytes after the failed save.
    EXPECT_EQ(Bytes(path), old);
    EXPECT_TRUE(ProgramModified);
    {
        // Save as into a folder that is not there.
        ScriptedMessages msgs;
        // The folder "missing" does not exist, so the write fails before any file is made.
        msgs.ExpectSaveFile(dir.filePath(QStringLiteral("missing/plant2")));
        NoProjectInformation(msgs);
        msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        main->SaveDriveFile1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(ProgramModified);
    EXPECT_EQ(CurrentFileName, path);
    EXPECT_EQ(ReopenHistory[1], path);
    // Neither failed save added a log line, moved the history or changed the current file name.
    EXPECT_EQ(int(EventLog().size()), logged) << "nothing saved, nothing logged";

    // Save that works: the file name stays, the mark goes.
    ScriptedMessages msgs;
    NoProjectInformation(msgs);
    main->SaveFile->trigger();
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(EventLog().last(), "File Saved: " + path);
    // The saved file differs from the old one because it now holds the marked value.
    EXPECT_NE(Bytes(path), old);
}

TEST_F(FileMenu, NewAnsweredAbortOrWithSaveAsCancelledChangesNothing) {
    ProjectName = QStringLiteral("Kept");
    MarkMemory();
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        // Abort, then Yes with the Save as dialog cancelled: both go into one script, in trigger
        // order, and neither may start a new project.
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"),
                    MsgResult::Abort);
        main->New1->trigger();
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"),
                    MsgResult::Yes);
        msgs.ExpectSaveFile(QString());
        main->New1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(MemoryMarked());
    EXPECT_TRUE(ProgramModified);
    EXPECT_EQ(ProjectName, "Kept");

    // Yes, saved: then the new project, whose information dialog may be cancelled.
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"), MsgResult::Yes);
    // "kept" without extension is saved as kept.K7T.
    msgs.ExpectSaveFile(dir.filePath(QStringLiteral("kept")));
    NoProjectInformation(msgs);
    // Cancel in the project information of the new project; no Drive Selection may follow it.
    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Rejected,
                      [](QDialog &d) { static_cast<TUserInformation &>(d).ESCCANCEL->click(); });
    main->New1->trigger();
    EXPECT_TRUE(msgs.AllShown()) << "no Drive Selection after a cancelled project information";
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("kept.K7T"))).isFile());
    EXPECT_FALSE(MemoryMarked());
    EXPECT_FALSE(ProgramModified);
    // The new project still starts despite the cancelled information: memory and the name are
    // cleared, and no file is current.
    EXPECT_TRUE(ProjectName.isEmpty());
    EXPECT_TRUE(CurrentFileName.isEmpty());
}

TEST_F(FileMenu, ReopenMenuShowsEachExistingFileOnce) {
    // An & in the file name checks that menu texts escape it.
    const QString a = FileOfModel(QStringLiteral("R&D a.K7T"), 6, 0);
    const QString b = FileOfModel(QStringLiteral("b.K7T"), 6, 0);
    const QString gone = dir.filePath(QStringLiteral("gone.K7T"));
    // Added in the order gone, a, b, a, so the history holds a, b, a, gone: a repeated name is
    // kept twice in the history.
    AddToReopenHistory(gone);
    AddToReopenHistory(a);
    AddToReopenHistory(b);
    AddToReopenHistory(a);
    // a, b, a, gone: the registry keeps what was written.
    EXPECT_EQ(Setting("FHIS", "H1"), a);
    EXPECT_EQ(Setting("FHIS", "H3"), a);
    EXPECT_EQ(Setting("FHIS", "H4"), gone);
    QStringList shown;
    // Only existing files are shown, and each once: the second a and gone stay hidden, leaving [a,
    // b].
    for (int n = 1; n <= 4; ++n)
        if (main->HIS[size_t(n)]->isVisible())
            shown << main->HIS[size_t(n)]->text();
    QString shownA = a;
    // Qt reads a single & in an action text as an access key, so it is doubled to show the path as
    // written.
    EXPECT_EQ(shown, (QStringList{shownA.replace("&", "&&"), b})) << "an & in a path is no access key";

    // A file deleted after the refresh: its entry says so.
    ASSERT_TRUE(QFile::remove(b));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, QStringLiteral("File does not exist!"));
        // HIS[2] is b's entry, made visible before b was deleted; triggering it reports the
        // missing file.
        main->HIS[2]->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    // After a refresh, the deleted file's entry is hidden.
    main->RefreshReopenMenu();
    EXPECT_FALSE(main->HIS[2]->isVisible());

    // The entry of an existing file opens it, and the history stays as it was.
    ScriptedMessages msgs;
    main->HIS[1]->trigger();
    EXPECT_EQ(CurrentFileName, a);
    // The caption shows the & as a single character, without escaping.
    EXPECT_EQ(main->windowTitle(), "K7 Link Software: R&D a.K7T");
    EXPECT_EQ(Setting("FHIS", "H1"), a);
    EXPECT_EQ(Setting("FHIS", "H2"), b);
}

TEST_F(FileMenu, OpenBackupLeavesNoFileNameAndOffersTheDownload) {
    // A backup of another drive size than before.K7T, whose drive type is expected after loading
    // it.
    const QString backup = FileOfModel(QStringLiteral("drive.K7B"), 6, 21);
    const QString before = FileOfModel(QStringLiteral("before.K7T"), 6, 0);
    {
        ScriptedMessages msgs;
        ExpectOpen(before, msgs);
        main->LoadDrivefile1->trigger();
    }
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(backup);
        msgs.Expect(MsgKind::Confirmation, DownloadBackupQuestion, MsgResult::No);
        main->LoadBackupfile1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(DriveType, 430);
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_EQ(main->windowTitle(), "K7 Link Software: drive.K7B");
    // The backup takes the model and the caption, but it leaves no file name and adds no history
    // entry.
    EXPECT_EQ(ReopenHistory[1], before) << "a backup is not put into the history";
    EXPECT_EQ(EventLog().last(), "Open File: " + backup);

    // Save behaves as Save as; the download question offline goes online first.
    {
        ScriptedMessages msgs;
        // With no current file, Save opens the Save as dialog, which is cancelled here.
        msgs.ExpectSaveFile(QString());
        main->SaveFile->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(backup);
    msgs.Expect(MsgKind::Confirmation, DownloadBackupQuestion, MsgResult::Yes);
    // Yes at the download while offline: the serial setup is accepted, the link goes online, and
    // then the overwrite question is aborted.
    AcceptSerialSetup(msgs);
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Overwrite drive settings!"), MsgResult::Abort);
    main->LoadBackupfile1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(CommOnline);
}

TEST_F(FileMenu, CompareToFileLoadsTheFileThenComparesWhenOnline) {
    const QString path = FileOfModel(QStringLiteral("ref.K7T"), 6, 0);
    MarkMemory();
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(path);
        // The file replaces memory, after one save question; offline, the comparison itself is
        // refused with the offline message.
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"),
                    MsgResult::No);
        msgs.Expect(MsgKind::Information, OfflineCompareMessage);
        main->CompareFiletodrive1->trigger();
        EXPECT_TRUE(msgs.AllShown()) << "asked once, before the file is read";
    }
    EXPECT_FALSE(MemoryMarked());
    EXPECT_FALSE(ProgramModified);
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_EQ(ReopenHistory[1], path);
    EXPECT_EQ(main->windowTitle(), "K7 Link Software: ref.K7T");

    // Every transferable parameter's register gets the file's value, encoded as the program sends
    // it, so the drive equals the loaded file.
    OpenPort();
    for (int i = 1; i <= ParamCount; ++i)
        if (TransferAvailable(*ParamList[i], 0))
            sim.SetRegister(1, ParamList[i]->Tag, EncodeParameterValue(i, 0));
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(path);
    // Online, the same command loads again and finds no differences; here there is no save
    // question, since nothing is modified.
    msgs.Expect(MsgKind::Information, QStringLiteral("There are no differences between Drive parameter "
                                                     "settings and the program parameter settings."));
    main->CompareFiletodrive1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(EventLog().last(), "Compare settings to drive, address: 1");
}

TEST_F(FileMenu, TheFlashStepFollowsNewAndTheFactoryDefaults) {
    // A flash definition file in the program folder; its one parameter, A0-05, is named Belt
    // Frequency with 50 among its values.
    QFile flash(ProgramDir + QStringLiteral("/0131.K7F"));
    ASSERT_TRUE(flash.open(QIODevice::WriteOnly));
    flash.write("[FLASH FILE INFORMATION]\r\nx\r\n[FLASH NAME]\r\nConveyor\r\n[FLASH NO.]\r\n131\r\n"
                "[FLASH PARAMETERS]\r\n"
                "A0-05,Belt Frequency,Hz,205,50,50,50,50,0,400,100,V,V,V,V,0,R,0;\r\n");
    flash.close();
    ASSERT_EQ(ScanFlashFiles(), 1);
    // Selects the flash firmware found by the scan, with its number 131, so the parameter tables
    // come from the file.
    FirmwareIndex = 7;
    FirmwareNo = 131;
    ASSERT_TRUE(RebuildDriveTablesForSelection());
    ASSERT_EQ(Param('A', 5).Name, "Belt Frequency");
    // 10 departs from the file's value; New and then the factory defaults must both return A0-05
    // to 50.
    Param('A', 5).ModeValues[0] = 10;
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Rejected);
        main->New1->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(Param('A', 5).Name, "Belt Frequency") << "never the built-in definition under a flash firmware";
    EXPECT_EQ(Param('A', 5).ModeValues[0], 50);
    EXPECT_EQ(FirmwareNo, 131);

    Param('A', 5).ModeValues[0] = 10;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                MsgResult::Yes);
    main->RestoreDefault->trigger();
    EXPECT_EQ(Param('A', 5).Name, "Belt Frequency");
    EXPECT_EQ(Param('A', 5).ModeValues[0], 50);
}

TEST_F(FileMenu, AfterALoadTheProjectInformationAndTheOverviewAsTheOptionsAsk) {
    // The hook is off while the file is written with a project name and one information line, so
    // the load finds both.
    auto hook = std::move(ProjectInfoDialogHook);
    ProjectInfoDialogHook = nullptr;
    ProjectInfoLines[1] = QStringLiteral("Hall 3");
    const QString path = FileOfModel(QStringLiteral("info.K7T"), 6, 0, QStringLiteral("Pump"));
    ProjectInfoDialogHook = std::move(hook);
    OptOverviewAfterRead = true;
    OptOverviewAfterLoad = true;
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(path);
    // After a load, the information is shown for viewing only: Accept is hidden, Close is visible
    // and clicked, and the dialog ends Accepted.
    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Accepted, [](QDialog &d) {
        auto &u = static_cast<TUserInformation &>(d);
        EXPECT_EQ(u.ProjectName->text(), "Pump");
        EXPECT_EQ(u.USERBLOCK->toPlainText(), "Hall 3");
        EXPECT_FALSE(u.F3OK->isVisibleTo(&u));
        EXPECT_TRUE(u.CloseB->isVisibleTo(&u));
        u.CloseB->click();
    });
    // With OptOverviewAfterLoad set, the overview follows the project information.
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    main->LoadDrivefile1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(ProjectInfoViewOnly);
    // The file carried one information line.
    EXPECT_EQ(InfoLineCount, 1);

    // The project information command shows Accept and Cancel again.
    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Rejected, [](QDialog &d) {
        auto &u = static_cast<TUserInformation &>(d);
        EXPECT_TRUE(u.F3OK->isVisibleTo(&u));
        u.ESCCANCEL->click();
    });
    main->UserInformation1->trigger();
    EXPECT_TRUE(msgs.AllShown());
}
