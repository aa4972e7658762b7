/*
 * Drives the oscilloscope window's trend recorder through its menu actions, with every message box
 * and save dialog scripted in order by ScriptedMessages, so each expected question or warning and
 * the answer given to it is checked. The Recorder fixture points TMPDIR at a private temporary
 * folder, resets the global control and trend state, and shows the window with one signal
 * selected. Its helpers write samples through WriteTrendSample as acquisition would, and back-date
 * a stopped recording so that saves can be checked for keeping its time. OtherCopy forks a second
 * recorder process, steered over two pipes, to check that copies running at once keep separate
 * files and that a killed copy's recording passes to the next window. The full-disk and
 * file-size-limit cases check that a failed write leaves old files, the recording and its unsaved
 * mark as they were.
 */
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/system.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscil.h"
#include "trend/trendload.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// SavePrevious is asked on Recorder On while unsaved lines exist; SaveError is the warning both
// for a save that fails and for one that cannot be written.
const QString SavePrevious = QStringLiteral("Save previous recording?");
const QString SaveError = QStringLiteral("Error saving Trend Recorder file!");

// The trend window with a private temporary folder of the case's own.
class Recorder : public ::testing::Test {
protected:
    // TMPDIR is saved first so that TearDown can restore it, and it is set before the window is
    // shown, so that each case's recordings fall under its own folder.
    void SetUp() override {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        DriveType = 201;
        FirmwareNo = 129;
        TrendOffline = false;
        TrendRunning = false;
        CurrentFileName.clear();
        ProjectName.clear();
        // CommOnline is a global shared with later cases, so its value is kept and put back in
        // TearDown.
        oldOnline = CommOnline;
        CommOnline = true; // a window opened online
        w.show();
        // Index 2 selects a signal on channel 1, which Recorder On requires; index 0 means none,
        // as the refusal test shows, and the header records it as "S1= 2".
        w.Signal[1]->setCurrentIndex(2);
    }
    void TearDown() override {
        // The record file is closed here, while dir still exists; dir is removed only when the
        // fixture is destroyed.
        w.Session().RecordFile.Close();
        InitControlTables();
        CommOnline = oldOnline;
        qputenv("TMPDIR", oldTmp);
    }
    static QByteArray Read(const QString &path) {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a comparison against it fails and Lines
        // gives 0.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts newline characters: a fresh recording with no samples gives 42, and each written
    // sample adds one.
    static int Lines(const QString &path) { return int(Read(path).count('\n')); }
    // Recorder On with `samples` lines written, as acquisition would.
    void Record(int samples) {
        // An ASSERT inside this void helper ends only the helper, not the test, so the calling
        // test goes on after it fails.
        w.Recording1->trigger();
        ASSERT_TRUE(w.Session().TrendRecorderOn);
        for (int i = 0; i < samples; ++i)
            w.WriteTrendSample(i, 1, 2, 3, 4, 5);
    }
    // A recording made and stopped, its file dated in the past.
    void RecordAndStop(int samples) {
        Record(samples);
        // Off closes the file. It is then opened in append mode only so that its modification time
        // can be set without changing a byte, and the save test compares against that fixed past
        // time.
        w.Recording_off1->trigger();
        QFile f(w.Session().RecordFile.Path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(
            f.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15)), QFileDevice::FileModificationTime));
    }
    QString Target(const QString &name) const { return dir.filePath(name); }

    // Declared before w, so the window is destroyed before the folder it records into is removed.
    QTemporaryDir dir;
    QByteArray oldTmp;
    bool oldOnline = false;
    // Answers are consumed in the order Expect queues them; AllShown reports whether each one was
    // used.
    ScriptedMessages msgs;
    // Built with the fixture, before SetUp runs, so TMPDIR is not yet redirected while it is
    // constructed.
    TOscilloscope w{TestLine()};
};

// A second copy of the program run by the same user: its recorder in a process of its own, told
// over a pipe to make each new recording (Recorder On with the old one not kept, the lines, Off).
class OtherCopy {
public:
    explicit OtherCopy(const TrendFileHeader &header) {
        std::signal(SIGPIPE, SIG_IGN); // a copy that is gone is seen in the answer
        int down[2], up[2];
        // If either pipe fails, no child is forked and pid_ stays -1, so every Record call returns
        // an empty path.
        if (::pipe(down) != 0 || ::pipe(up) != 0)
            return;
        // The child works on a copy of the parent's state. It leaves through _exit so that none of
        // the copied destructors or exit handlers run in it.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            TrendRecordFile record;
            int lines = 0;
            // Each command is one int holding a line count. The loop ends when the parent closes
            // its end and read returns 0.
            while (::read(down[0], &lines, sizeof lines) == sizeof lines) {
                // MayGo lets the child replace its own earlier recording, which is why the test
                // sees the same path twice.
                bool ok = record.WriteHeader(header, TrendRecordFileName(), TrendRecordFile::OldFile::MayGo);
                for (int i = 0; ok && i < lines; ++i)
                    ok = record.WriteSample({77, 77, 77, 77, 77, 77}) == TrendRecordFile::Written::Line;
                // Close runs even after a failed write, and its result is combined with the
                // earlier one.
                ok = record.Close() && ok;
                const QByteArray path = ok ? QFile::encodeName(record.Path()) : QByteArray();
                // Reply format: an int size, then that many path bytes. A size of 0 stands for a
                // failed recording.
                const int size = int(path.size());
                if (::write(up[1], &size, sizeof size) != sizeof size ||
                    ::write(up[1], path.constData(), size_t(size)) != size)
                    break;
            }
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        // The parent keeps only the write end of the command pipe and the read end of the reply
        // pipe.
        down_ = down[1];
        up_ = up[0];
    }
    ~OtherCopy() { Kill(); }
    // Copying is deleted because one object owns the child and both descriptors; a copy would kill
    // or close them twice.
    OtherCopy(const OtherCopy &) = delete;
    OtherCopy &operator=(const OtherCopy &) = delete;

    // A new recording of `lines` lines; the path of its file, empty when it failed.
    QString Record(int lines) {
        // A write failure, such as a child that has died with SIGPIPE ignored, or a size of 0 or
        // less all give an empty result.
        int size = 0;
        if (pid_ <= 0 || ::write(down_, &lines, sizeof lines) != sizeof lines ||
            !ReadAll(reinterpret_cast<char *>(&size), sizeof size) || size <= 0)
            return QString();
        QByteArray path(size, '\0');
        return ReadAll(path.data(), size_t(size)) ? QFile::decodeName(path) : QString();
    }
    // The copy ends as a killed program does: nothing of its own is done on the way out.
    void Kill() {
        // waitpid reaps the killed child so that no zombie is left behind. Resetting pid_ makes a
        // later Kill, such as the destructor's, do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        // std::exchange sets each descriptor to -1 before it is closed, so a repeated Kill closes
        // nothing twice.
        for (int *fd : {&down_, &up_})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }

private:
    // A pipe read may return fewer bytes than asked, so this loops until n bytes have arrived.
    bool ReadAll(char *to, size_t n) {
        while (n > 0) {
            const ssize_t got = ::read(up_, to, n);
            // 0 means the child closed its end; a negative value is an error. Either fails the
            // whole read.
            if (got <= 0)
                return false;
            to += got;
            n -= size_t(got);
        }
        return true;
    }
    // pid_ is -1 when there is no child; down_ and up_ are -1 once closed.
    pid_t pid_ = -1;
    int down_ = -1, up_ = -1;
};

} // namespace

// Offline (playback only) and a window with no signal selected are refused with their own
// messages, and neither creates a recording file.
TEST_F(Recorder, OnIsRefusedOfflineAndWithoutSignals) {
    TrendOffline = true;
    msgs.Expect(MsgKind::Information, QStringLiteral("Option not active, playback mode only!"));
    w.RecordingClick();
    // TrendOffline is cleared again so that the second click reaches the signal check.
    TrendOffline = false;
    w.Signal[1]->setCurrentIndex(0);
    msgs.Expect(MsgKind::Information, QStringLiteral("No signal(s) selected!"));
    w.RecordingClick();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_FALSE(QFileInfo::exists(w.Session().RecordFile.Path()));
}

TEST_F(Recorder, OnWritesTheHeaderAndOffClosesTheFile) {
    // The header carries the levels in force, not an edit's refused text.
    w.MAXL[1]->setText(QStringLiteral("-5"));
    msgs.Expect(MsgKind::Warning, QStringLiteral("Minimum level exceeds maximum level!"));
    // The focus-out event is sent directly, so the edit's level check runs without a real change
    // of focus. The refused "-5" leaves A1 at 100.00 in the header.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.MAXL[1], &out);

    Record(3);
    const QString path = w.Session().RecordFile.Path();
    // 42 header lines plus one line for each of the 3 samples.
    EXPECT_EQ(Lines(path), 42 + 3);
    EXPECT_TRUE(Read(path).contains("A1=100.00;A2=100.00;"));
    // S2= 0 records that channel 2 has no signal selected.
    EXPECT_TRUE(Read(path).contains("S1= 2;S2= 0;"));
    // The position readout counts the samples written, here 3.
    EXPECT_EQ(w.POSREADOUT->Value(), 3);
    EXPECT_FALSE(w.Recording1->isEnabled());
    EXPECT_TRUE(w.Recording_off1->isEnabled());
    EXPECT_FALSE(w.SaveRecord1->isEnabled());
    EXPECT_FALSE(w.Signal[1]->isEnabled());
    // This flag is the unsaved mark. Off keeps it, and later tests show that only a good save
    // clears it.
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);

    w.Recording_off1->trigger();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_FALSE(w.Session().RecordFile.TrendRecordFileOpen);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_off1->isEnabled());
    EXPECT_TRUE(w.SaveRecord1->isEnabled());
    EXPECT_TRUE(w.Signal[1]->isEnabled());

    // Unsaved lines: the question; No starts a new recording over them.
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::No);
    w.Recording1->trigger();
    EXPECT_TRUE(w.Session().TrendRecorderOn);
    // Answering No rewrites the same path with a header only, so the 3 earlier lines are gone.
    EXPECT_EQ(Lines(path), 42);
    // Off and on again before any line: no question, the header is written again.
    w.Recording_off1->trigger();
    w.Recording1->trigger();
    EXPECT_TRUE(w.Session().TrendRecorderOn);
    EXPECT_EQ(Lines(path), 42);
    // Checks that every scripted message was actually shown, none left over.
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(Recorder, CancelAtTheQuestionKeepsTheRecorderOff) {
    RecordAndStop(2);
    // The bytes are read first so the test can show that Cancel leaves the file untouched.
    const QByteArray before = Read(w.Session().RecordFile.Path());
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Cancel);
    w.Recording1->trigger();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_off1->isEnabled());
    EXPECT_TRUE(w.Signal[1]->isEnabled());
    EXPECT_EQ(Read(w.Session().RecordFile.Path()), before);
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);
}

TEST_F(Recorder, AGoodSaveMakesTheTargetTheRecordingsTwin) {
    RecordAndStop(5);
    const QString recording = w.Session().RecordFile.Path();
    const QByteArray bytes = Read(recording);
    const QDateTime recorded = QFileInfo(recording).lastModified();

    // "a.txt" is saved as a.K7O after the warning.
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    // The dialog answers with this path; the recorder replaces its extension, warns, and saves as
    // a.K7O.
    msgs.ExpectSaveFile(Target(QStringLiteral("a.txt")));
    msgs.Expect(MsgKind::Warning,
                QStringLiteral(
                    "The Extension specified does not match the trend recorder's file extension, the "
                    "program will automatically update the specified extension to the correct extension."));
    w.Recording1->trigger();
    EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("K7PROJECT.K7O"));
    // The recording lies in a subfolder under TMPDIR, so a.K7O is the only plain file in dir
    // counted below.
    const QString saved = Target(QStringLiteral("a.K7O"));
    EXPECT_FALSE(QFileInfo::exists(Target(QStringLiteral("a.txt"))));
    EXPECT_EQ(Read(saved), bytes);
    // The copy keeps the recording's past modification time, so a save that stamped the current
    // time would fail here.
    EXPECT_EQ(QFileInfo(saved).lastModified(), recorded);
    // The recorder went on with a fresh recording.
    EXPECT_TRUE(w.Session().TrendRecorderOn);
    EXPECT_EQ(Lines(recording), 42);
    // After the save and the fresh recording, the mark is clear, so the next Recorder On asks
    // nothing.
    EXPECT_FALSE(w.Session().RecordFile.TrendDataRecorded);
    // Nothing else stands beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(Recorder, SaveAfterOffLeavesTheRecordingAsItWas) {
    RecordAndStop(4);
    const QString recording = w.Session().RecordFile.Path();
    const QByteArray bytes = Read(recording);
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recording?"), MsgResult::Yes);
    msgs.ExpectSaveFile(Target(QStringLiteral("b")));
    w.SaveRecord1->trigger();
    EXPECT_EQ(Read(Target(QStringLiteral("b.K7O"))), bytes);
    EXPECT_EQ(Read(recording), bytes); // kept for "Last recording"
    // A good save from the Save action clears the mark even though the recording file stays in
    // place.
    EXPECT_FALSE(w.Session().RecordFile.TrendDataRecorded);
    // Saved: the next Recorder On overwrites it without asking.
    w.Recording1->trigger();
    EXPECT_TRUE(w.Session().TrendRecorderOn);
    w.Recording_off1->trigger();
    // After an empty recording, the Save action only reports that nothing is there to save.
    msgs.Expect(MsgKind::Information, QStringLiteral("No recording to save!"), MsgResult::Yes);
    w.SaveRecord1->trigger();
}

TEST_F(Recorder, AReplaceAnsweredNoKeepsTheUnsavedMark) {
    RecordAndStop(2);
    const QString target = Target(QStringLiteral("old.K7O"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recording?"), MsgResult::Yes);
    msgs.ExpectSaveFile(target);
    // The question joins its two parts with a carriage return.
    msgs.Expect(MsgKind::Warning, target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::No);
    w.SaveRecord1->trigger();
    EXPECT_EQ(Read(target), QByteArray("old"));
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);
    // Still unsaved: Recorder On asks again; this time the old file is replaced.
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    msgs.ExpectSaveFile(target);
    msgs.Expect(MsgKind::Warning, target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::Yes);
    // Read before Recorder On, which rewrites the recording down to its header once the save is
    // done.
    const QByteArray bytes = Read(w.Session().RecordFile.Path());
    w.Recording1->trigger();
    EXPECT_EQ(Read(target), bytes);
    EXPECT_TRUE(w.Session().TrendRecorderOn);
}

TEST_F(Recorder, ACancelledOrFailedSaveKeepsTheRecordingAndStopsRecorderOn) {
    RecordAndStop(3);
    const QString recording = w.Session().RecordFile.Path();
    const QByteArray bytes = Read(recording);
    // Yes to the question, then the dialog cancelled.
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    msgs.ExpectSaveFile(QString());
    w.Recording1->trigger();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_EQ(Read(recording), bytes);
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);

    // A folder that takes no file (read-only; for root, which writes anywhere, one that is missing).
    QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Mode 0500 gives the owner read and search but no write, so no file can be created inside.
    chmod(QFile::encodeName(folder).constData(), 0500);
    // root ignores the mode bits, so a folder that does not exist is used instead to make the save
    // fail.
    if (geteuid() == 0)
        folder = dir.filePath(QStringLiteral("missing"));
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    msgs.ExpectSaveFile(folder + QStringLiteral("/x.K7O"));
    msgs.Expect(MsgKind::Warning, SaveError);
    w.Recording1->trigger();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_EQ(Read(recording), bytes);
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/x.K7O")));
    // Write permission is given back so that the temporary folder can be removed.
    chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0700);
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(Recorder, ASaveOnAFullDiskKeepsTheOldFileAndTheRecording) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    RecordAndStop(3);
    const QByteArray bytes = Read(w.Session().RecordFile.Path());
    const QString target = disk.Path(QStringLiteral("x.K7O"));
    // The old target is placed before the disk is filled, so the replace question comes up and
    // only the new content lacks room.
    ASSERT_TRUE(disk.Place(QStringLiteral("x.K7O"), "old recording"));
    ASSERT_TRUE(disk.Fill());
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    msgs.ExpectSaveFile(target);
    msgs.Expect(MsgKind::Warning, target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::Yes);
    msgs.Expect(MsgKind::Warning, SaveError);
    w.Recording1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(Read(target), "old recording");
    // No partial or leftover file stands next to the target after the failed replace.
    EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("x.K7O")});
    EXPECT_EQ(Read(w.Session().RecordFile.Path()), bytes);
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded) << "still unsaved";
}

TEST_F(Recorder, AFullRecorderAndAWriteErrorStopTheAcquisition) {
    Record(1);
    // Setting the count to the maximum makes the next sample the first one refused.
    w.Session().RecordFile.TrendRecordedSamples = TrendFileMaxSamples;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Trend Recorder is full!"));
    w.WriteTrendSample(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(w.Session().TrendStopRequested);
    // 42 + 1: the single recorded sample stays, and the refused one is not written.
    EXPECT_EQ(Lines(w.Session().RecordFile.Path()), 43);

    w.Session().TrendStopRequested = false;
    w.Session().RecordFile.TrendRecordedSamples = 1;
    // With the file closed, the next write cannot succeed; the error switches the recorder off and
    // asks acquisition to stop.
    w.Session().RecordFile.Close(); // the file is gone from under the recorder
    msgs.Expect(MsgKind::Warning, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    w.WriteTrendSample(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(w.Session().TrendStopRequested);
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_off1->isEnabled());
    EXPECT_EQ(Lines(w.Session().RecordFile.Path()), 43);
}

TEST_F(Recorder, ReadingAFileTakesItsScalingWhenItHoldsTogether) {
    // Starts from the window's own header so that only channel 2's scaling differs.
    TrendFileHeader h = w.CurrentTrendFileHeader();
    h.Min[2] = -25;
    h.Max[2] = 75;
    h.Units[2] = QStringLiteral("bar");
    h.ScaleActive[2] = true;
    // Writes the header lines as Latin-1 text ending in CR LF, with no sample lines.
    auto write = [&](const TrendFileHeader &header) {
        const QString path = dir.filePath(QStringLiteral("in.K7O"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &l : TrendFileHeaderLines(header))
            f.write(l.toLatin1() + "\r\n");
        return path;
    };
    const QString question = QStringLiteral(
        "This trend file contains special scaling, would you like to activate the special scaling?");
    int count = -1;
    msgs.Expect(MsgKind::Confirmation, question, MsgResult::Yes);
    // The count starts at -1 so that the check below shows the read set it to 0 for a file with no
    // samples.
    ASSERT_TRUE(w.ReadTrendFileHeader(write(h), 0, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(w.MINL[2]->text(), QStringLiteral("-25.00"));
    EXPECT_EQ(w.Session().TrendChannelMax[2], 75);
    EXPECT_EQ(w.SIGUNIT[2]->text(), QStringLiteral("bar"));
    EXPECT_TRUE(w.CB[2]->isChecked());
    EXPECT_FALSE(w.CB[1]->isChecked());

    // A channel whose minimum lies above its maximum: every level stays the window's own; No
    // leaves every scaling box off.
    h.Min[4] = 50;
    h.Max[4] = 10;
    h.Min[2] = -30;
    msgs.Expect(MsgKind::Confirmation, question, MsgResult::No);
    ASSERT_TRUE(w.ReadTrendFileHeader(write(h), 0, count));
    EXPECT_EQ(w.MINL[2]->text(), QStringLiteral("-25.00"));
    EXPECT_EQ(w.Session().TrendChannelMin[4], 0);
    EXPECT_FALSE(w.CB[2]->isChecked());
}

TEST_F(Recorder, AbortInTheLoadWindowStopsTheRead) {
    TLoadTrendWindow load;
    // The read reports progress through this global window; it is reset at the end, after the
    // stack object is no longer needed.
    LoadTrendWindow = &load;
    const QString path = dir.filePath(QStringLiteral("long.K7O"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &l : TrendFileHeaderLines(w.CurrentTrendFileHeader()))
            f.write(l.toLatin1() + "\r\n");
        // 2000 sample lines make the read long enough to be cut short.
        for (int i = 0; i < 2000; ++i)
            f.write("S1=    1.00;S2=    2.00;S3=    3.00;S4=    4.00;S5=    5.00;S6=    "
                    "6.00;TM=10:00:00:000;\r\n");
    }
    ShowTrendLoadWindow();
    EXPECT_TRUE(load.isVisible());
    EXPECT_EQ(load.LoadBar->value(), 0);
    // The zero-delay click fires from the event loop that the read itself runs while loading, so
    // Abort lands in the middle of the read.
    QTimer::singleShot(0, load.Abort, &QPushButton::click);
    int count = 0;
    EXPECT_FALSE(w.ReadTrendFileHeader(path, 0, count));
    EXPECT_TRUE(FileLoadAborted);
    EXPECT_FALSE(load.isVisible());
    // Fewer than 2000 samples counted shows that the read stopped early rather than finishing.
    EXPECT_LT(count, 2000);
    LoadTrendWindow = nullptr;
}

TEST_F(Recorder, ASaveOntoAFullDiskKeepsTheOldFileTheRecordingAndItsMark) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    RecordAndStop(20);
    const QByteArray bytes = Read(w.Session().RecordFile.Path());
    ASSERT_TRUE(disk.Place(QStringLiteral("plant.K7O"), "old recording\r\n"));
    ASSERT_TRUE(disk.Fill());
    const QString target = disk.Path(QStringLiteral("plant.K7O"));
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recording?"), MsgResult::Yes);
    msgs.ExpectSaveFile(target);
    msgs.Expect(MsgKind::Warning, target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::Yes);
    msgs.Expect(MsgKind::Warning, SaveError);
    w.SaveRecord1->trigger();
    // Same checks as the Recorder On case, reached through the Save action: the old file, the
    // folder's entries, the recording and its mark are all unchanged.
    EXPECT_EQ(Read(target), QByteArray("old recording\r\n"));
    EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("plant.K7O")});
    EXPECT_EQ(Read(w.Session().RecordFile.Path()), bytes);
    EXPECT_TRUE(w.Session().RecordFile.TrendDataRecorded);
}

TEST_F(Recorder, RecordingOntoAFullDiskSwitchesTheRecorderOffAndKeepsItsLines) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    // TMPDIR is moved onto the full-disk folder after SetUp, and Recorder On places its file
    // there, as the assert below confirms.
    qputenv("TMPDIR", disk.Path(QString()).toLocal8Bit());
    Record(2);
    const QString path = w.Session().RecordFile.Path();
    ASSERT_TRUE(path.startsWith(disk.Path(QString())));
    // Lines go on while there is room; the first that finds none stops the recorder.
    ASSERT_TRUE(disk.Fill());
    msgs.Expect(MsgKind::Warning, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    // The 200 bound ends the loop even if the recorder never switches itself off.
    for (int i = 0; i < 200 && w.Session().TrendRecorderOn; ++i)
        w.WriteTrendSample(i, 1, 2, 3, 4, 5);
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_TRUE(w.Session().TrendStopRequested);
    EXPECT_TRUE(w.Recording1->isEnabled());
    // Every line that was written is whole and reads back.
    TrendFileReader reader;
    int count = 0;
    ASSERT_TRUE(reader.ReadTrendFileHeader(path, 0, count));
    // The lines read back match the recorded count, so no partial line was left when room ran out.
    EXPECT_EQ(count, w.Session().RecordFile.TrendRecordedSamples);
    EXPECT_GE(count, 2);
}

TEST_F(Recorder, AFailedHeaderLeavesTheWindowAsAfterRecorderOffAndTheOldRecordingWhole) {
    RecordAndStop(2);
    const QByteArray before = Read(w.Session().RecordFile.Path());
    // A file size limit stands in for a full disk: not even the header fits.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 100 bytes is below the size of the 42-line header, so the header write fails.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::No);
    msgs.Expect(MsgKind::Warning, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    w.Recording1->trigger();
    // The limit is restored at once, before any check, so later file writes are not cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    // After the failed header, the menu is back in its Recorder Off state: recording, saving,
    // export, clipboard, playback and start are enabled.
    for (QAction *a : {w.Recording1, w.SaveRecord1, w.Export1, w.CopytoClipboard1, w.Playback1, w.Start1})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(w.Recording_off1->isEnabled());
    EXPECT_FALSE(w.Stop1->isEnabled());
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(w.Signal[size_t(n)]->isEnabled()) << n;
    // The previous recording is still whole, so the failed header did not overwrite it.
    EXPECT_EQ(Read(w.Session().RecordFile.Path()), before);
    // Only the recording file itself lies in its folder: the failed attempt left no other file.
    EXPECT_EQ(QDir(QFileInfo(w.Session().RecordFile.Path()).path()).entryList(QDir::Files),
              QStringList{TrendRecordFileName()});
}

// Two copies of the program recording at once: each has a file of its own, so that neither's show,
// Recorder On or Save takes the other's recording, and each saves exactly the lines it recorded. A
// copy that was killed leaves its recording, not saved, to the next copy that starts.
TEST_F(Recorder, TwoCopiesOfTheProgramEachRecordAndSaveTheirOwnLines) {
    // The other copy writes the same header as this window, so the two files differ only in their
    // lines.
    OtherCopy other(w.CurrentTrendFileHeader());
    const QString theirs = other.Record(30);
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_EQ(Lines(theirs), 42 + 30);

    // Shown again, this window has no recording: the other's is not its own to offer.
    w.hide();
    w.show();
    EXPECT_FALSE(w.Session().RecordFile.TrendRecordFileExists);
    EXPECT_FALSE(w.Session().RecordFile.TrendDataRecorded);
    Record(200); // no question: nothing of its own is unsaved
    w.Recording_off1->trigger();
    const QString mine = w.Session().RecordFile.Path();
    // The two copies record to different paths.
    EXPECT_NE(mine, theirs);
    const QByteArray recorded = Read(mine);
    ASSERT_EQ(recorded.count('\n'), 42 + 200);

    // The other copy starts a new recording over its old one; then this one saves its own.
    ASSERT_EQ(other.Record(30), theirs);
    const QByteArray theirBytes = Read(theirs);
    ASSERT_EQ(theirBytes.count('\n'), 42 + 30);
    EXPECT_EQ(Read(mine), recorded);
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recording?"), MsgResult::Yes);
    msgs.ExpectSaveFile(Target(QStringLiteral("first")));
    w.SaveRecord1->trigger();
    EXPECT_EQ(Read(Target(QStringLiteral("first.K7O"))), recorded);
    EXPECT_EQ(Read(mine), recorded);
    // Recorder On again, the old recording saved: a new file of this window's own, none else.
    w.Recording1->trigger();
    // Recorder On rewrites only this window's file, leaving the other copy's 30 lines in place.
    EXPECT_EQ(Lines(mine), 42);
    w.Recording_off1->trigger();
    EXPECT_EQ(Read(theirs), theirBytes);

    // Killed, the other copy leaves its recording unsaved for the next window to find.
    other.Kill();
    TOscilloscope next(TestLine());
    next.show();
    // The new window takes over the killed copy's file and its unsaved mark, not this window's
    // saved one.
    EXPECT_EQ(next.Session().RecordFile.Path(), theirs);
    EXPECT_TRUE(next.Session().RecordFile.TrendDataRecorded);
    // A signal must be selected before Recorder On, just as in SetUp.
    next.Signal[1]->setCurrentIndex(2);
    msgs.Expect(MsgKind::Confirmation, SavePrevious, MsgResult::Yes);
    msgs.ExpectSaveFile(Target(QStringLiteral("second")));
    next.Recording1->trigger();
    EXPECT_EQ(Read(Target(QStringLiteral("second.K7O"))), theirBytes);
    EXPECT_EQ(Read(mine).count('\n'), 42) << "the first copy's recording stays its own";
    EXPECT_TRUE(msgs.AllShown());
    // This window lives only in this test, so its file is closed here rather than in TearDown.
    next.Session().RecordFile.Close();
}
