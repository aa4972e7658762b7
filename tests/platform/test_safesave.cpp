// Replacing a file: when the file system has no room left for the new one, when a save is killed,
// and with the permissions and failures of the file it replaces.
#include "platform/safesave.h"
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(SafeSaveTest, NoRoomLeavesTheOldFileAndFails) {
    // Sizes inside the write buffer, just past it, and far past it; a disk with no page left and
    // one with two pages, where a small file fits and of a larger one the first part fits and the
    // rest does not.
    for (const qint64 leave : {qint64(0), qint64(8192)})
        for (const int size : {10, 4096, 16384, 17000, 100000}) {
            const bool fits = size <= leave;
            FullDisk disk;
            SKIP_WITHOUT_FULL_DISK(disk);
            const QString target = disk.Path(QStringLiteral("file"));
            ASSERT_TRUE(disk.Place(QStringLiteral("file"), "old"));
            ASSERT_TRUE(disk.Fill(leave));
            QString error;
            EXPECT_EQ(SaveFileSafely(target, QByteArray(size, 'x'), &error), fits)
                << size << " leave " << leave;
            // A write that the file system takes only in part says why, as one it refuses does.
            EXPECT_EQ(error.toStdString(), fits ? "" : "No space left on device")
                << size << " leave " << leave;
            EXPECT_EQ(ReadAll(target), fits ? QByteArray(size, 'x') : QByteArray("old"))
                << size << " leave " << leave;
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("file")});
            if (fits)
                continue;

            // The same through a device that a writer streams into in small pieces.
            SafeSave stream(target);
            ASSERT_TRUE(stream.Open());
            for (int i = 0; i < size; i += 100)
                stream.Device().write(QByteArray(std::min(100, size - i), 'y'));
            EXPECT_FALSE(stream.Commit()) << size << " leave " << leave;
            EXPECT_EQ(stream.ErrorString().toStdString(), "No space left on device")
                << size << " leave " << leave;
            EXPECT_EQ(ReadAll(target), "old");
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("file")});
        }
}

TEST(SafeSaveTest, CompleteWriteReplacesAndCancelKeeps) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(SaveFileSafely(target, "first"));
    EXPECT_EQ(ReadAll(target), "first");
    {
        SafeSave save(target);
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(save.Write("second"));
        save.Cancel();
        EXPECT_FALSE(save.Commit());
    }
    {
        SafeSave dropped(target);
        ASSERT_TRUE(dropped.Open());
        dropped.Write("third"); // never committed
    }
    EXPECT_EQ(ReadAll(target), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}

// ---- copies left by killed saves, permissions, failures

namespace {

QStringList Entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

std::string Join(const QStringList &names) {
    return names.join(QStringLiteral(" | ")).toStdString();
}

// Sets every entry's modification time a minute back, past the age a live save could have.
void AgeAll(const QString &dir) {
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    for (const QString &name : Entries(dir))
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir + QLatin1Char('/') + name).constData(), old,
                              AT_SYMLINK_NOFOLLOW),
                  0)
            << name.toStdString();
}

void Touch(const QString &path, const QByteArray &bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool IsCopyOf(const QString &name, const QString &target) {
    const QString prefix = QLatin1Char('.') + target + QStringLiteral(".k7save-");
    return name.startsWith(prefix) && name.size() == prefix.size() + 6;
}

mode_t Mode(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Can a file without a name be made in `dir`? Where not, a save's copy has a name from the start.
bool NamelessFiles(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

} // namespace

TEST(SafeSaveTest, AKilledSaveLeavesAWholeFileAndTheNextSaveNoCopy) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("plant.K7P");
    const QString target = dir.filePath(name);
    const QByteArray a(300000, 'a'), b(300000, 'b');
    ASSERT_TRUE(SaveFileSafely(target, "old"));
    std::mt19937 random(45);
    for (int round = 0; round < 100; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool first = true;; first = !first)
                SaveFileSafely(target, first ? a : b);
        }
        usleep(useconds_t(random() % 3000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const QByteArray bytes = ReadAll(target);
        ASSERT_TRUE(bytes == "old" || bytes == a || bytes == b) << "round " << round << ": " << bytes.size();
        for (const QString &entry : Entries(dir.path()))
            ASSERT_TRUE(entry == name || IsCopyOf(entry, name))
                << "round " << round << ": " << entry.toStdString();
    }
    AgeAll(dir.path());
    ASSERT_TRUE(SaveFileSafely(target, "last"));
    EXPECT_EQ(ReadAll(target), "last");
    EXPECT_EQ(Join(Entries(dir.path())), name.toStdString());
}

TEST(SafeSaveTest, ASaveThatDiesBeforeCommitLeavesNoCopyAfterTheNextSave) {
    // A name as long as a file name can be: the copy's name cannot carry it whole.
    for (const QString &name : {QStringLiteral("plant.K7P"), QString(255 - 4, QLatin1Char('n')) + ".K7P",
                                QString(120, QChar(0x00e9)) + QStringLiteral("ab.K7P")}) {
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        ASSERT_TRUE(SaveFileSafely(target, "old")) << name.size();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeSave save(target);
            _exit(save.Open() && save.Write(QByteArray(5000, 'n')) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name.size();
        EXPECT_EQ(ReadAll(target), "old");
        const QStringList left = Entries(dir.path());
        EXPECT_EQ(left.size(), NamelessFiles(dir.path()) ? 1 : 2) << name.size();
        AgeAll(dir.path());
        ASSERT_TRUE(SaveFileSafely(target, "new"));
        EXPECT_EQ(ReadAll(target), "new");
        EXPECT_EQ(Join(Entries(dir.path())), name.toStdString()) << name.size();
    }
}

TEST(SafeSaveTest, OnlyIdleCopiesOfThatTargetAreRemoved) {
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    const QString target = path + QStringLiteral("plant.K7P");
    ASSERT_TRUE(SaveFileSafely(target, "old"));
    const QString ours = QStringLiteral(".plant.K7P.k7save-");
    // Names and things alike to a copy of ours that are not one, or not one to remove.
    const QStringList kept = {QStringLiteral("plant.K7P.abc123"),
                              ours + QStringLiteral("abc12"),
                              ours + QStringLiteral("abc1234"),
                              ours + QStringLiteral("abc-12"),
                              QStringLiteral(".other.K7P.k7save-abc123"),
                              QStringLiteral(".plant.K7P.k7save-abc123.bak"),
                              QStringLiteral("plant.K7P.k7save-abc123"),
                              QStringLiteral(".Plant.K7P.k7save-abc123"),
                              QStringLiteral(".plant.K7.k7save-abc123"),
                              ours + QStringLiteral("Locked"),
                              ours + QStringLiteral("Folder"),
                              ours + QStringLiteral("Linked"),
                              QStringLiteral(".plant.K7P.k7save-abc12\xe9")};
    for (const QString &name : kept)
        Touch(path + name);
    QFile::remove(path + ours + QStringLiteral("Folder"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(ours + QStringLiteral("Folder")));
    QFile::remove(path + ours + QStringLiteral("Linked"));
    ASSERT_TRUE(
        QFile::link(path + QStringLiteral("plant.K7P.abc123"), path + ours + QStringLiteral("Linked")));
    Touch(path + ours + QStringLiteral("Dead01"));
    Touch(path + ours + QStringLiteral("Fresh1"));
    const int locked =
        ::open(QFile::encodeName(path + ours + QStringLiteral("Locked")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    AgeAll(dir.path());
    Touch(path + ours + QStringLiteral("Fresh1"));

    ASSERT_TRUE(SaveFileSafely(target, "new"));
    QStringList expected = kept;
    expected << QStringLiteral("plant.K7P") << ours + QStringLiteral("Fresh1");
    expected.sort();
    EXPECT_EQ(Join(Entries(dir.path())), Join(expected));
    EXPECT_EQ(ReadAll(path + QStringLiteral("plant.K7P.abc123")), "x") << "the link's target stays";

    // Let go and aged, they go at the next save.
    ::close(locked);
    AgeAll(dir.path());
    ASSERT_TRUE(SaveFileSafely(target, "newer"));
    expected.removeAll(ours + QStringLiteral("Locked"));
    expected.removeAll(ours + QStringLiteral("Fresh1"));
    EXPECT_EQ(Join(Entries(dir.path())), Join(expected));
}

TEST(SafeSaveTest, PermissionsOfANewFileAndOfAnOldOne) {
    QTemporaryDir dir;
    const struct {
        mode_t umask;
        mode_t old; // 0: no file yet
        mode_t expected;
    } cases[] = {{022, 0, 0644},    {077, 0, 0600},  {0, 0, 0666},     {022, 0640, 0640},
                 {077, 0604, 0604}, {0, 0600, 0600}, {022, 0755, 0755}};
    int n = 0;
    for (const auto &c : cases) {
        const QString target = dir.filePath(QString::number(++n));
        if (c.old) {
            Touch(target, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
        }
        Umask mask(c.umask);
        ASSERT_TRUE(SaveFileSafely(target, "new")) << n;
        EXPECT_EQ(Mode(target), c.expected) << n;
        EXPECT_EQ(ReadAll(target), "new") << n;
    }
}

TEST(SafeSaveTest, ALinkStaysALinkAndItsFileIsReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/plant.K7P"));
    const QString link = dir.filePath(QStringLiteral("link.K7P"));
    Touch(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(SaveFileSafely(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(Join(Entries(dir.filePath(QStringLiteral("real")))), "plant.K7P");
}

TEST(SafeSaveTest, FailuresLeaveTheOldFileAndNoCopy) {
    QTemporaryDir dir;
    // A folder in place of the file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QString error;
    EXPECT_FALSE(SaveFileSafely(dir.filePath(QStringLiteral("folder")), "new", &error));
    EXPECT_EQ(error, QStringLiteral("Filename refers to a directory"));
    // No such folder.
    EXPECT_FALSE(SaveFileSafely(dir.filePath(QStringLiteral("none/file")), "new", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    // A folder that takes the file's place while it is written: the rename fails.
    {
        const QString target = dir.filePath(QStringLiteral("late"));
        SafeSave save(target);
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(save.Write("new"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("late")));
        EXPECT_FALSE(save.Commit());
        EXPECT_FALSE(save.ErrorString().isEmpty());
        EXPECT_TRUE(QFileInfo(target).isDir());
    }
    EXPECT_EQ(Join(Entries(dir.path())), "folder | late");

    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    // A file the user may not write, and a folder the user may not write in.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    Touch(locked, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    EXPECT_FALSE(SaveFileSafely(locked, "new", &error));
    EXPECT_EQ(error, QStringLiteral("Existing file %1 is not writable").arg(locked));
    EXPECT_EQ(ReadAll(locked), "old");
    const QString shut = dir.filePath(QStringLiteral("shut"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shut")));
    Touch(shut + QStringLiteral("/file"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 0555), 0);
    EXPECT_FALSE(SaveFileSafely(shut + QStringLiteral("/file"), "new", &error));
    EXPECT_EQ(error, QStringLiteral("Permission denied"));
    EXPECT_EQ(ReadAll(shut + QStringLiteral("/file")), "old");
    ::chmod(QFile::encodeName(shut).constData(), 0755);
}

TEST(SafeSaveTest, ACopyWithAnotherLinkToItStays) {
    // A hard link under a copy's name that holds an old version, and another that holds a file of
    // the user's; beside them a leftover of its own that goes.
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    const QString target = path + QStringLiteral("plant.K7P");
    const QString ours = QStringLiteral(".plant.K7P.k7save-");
    ASSERT_TRUE(SaveFileSafely(target, "version 1"));
    ASSERT_EQ(
        ::link(QFile::encodeName(target).constData(), QFile::encodeName(path + ours + "Kept01").constData()),
        0);
    Touch(path + QStringLiteral("notes.txt"), "notes");
    ASSERT_EQ(::link(QFile::encodeName(path + QStringLiteral("notes.txt")).constData(),
                     QFile::encodeName(path + ours + "Kept02").constData()),
              0);
    Touch(path + ours + QStringLiteral("Dead01"));
    AgeAll(dir.path());

    ASSERT_TRUE(SaveFileSafely(target, "version 2"));
    EXPECT_EQ(ReadAll(target), "version 2");
    EXPECT_EQ(ReadAll(path + ours + QStringLiteral("Kept01")), "version 1");
    EXPECT_EQ(ReadAll(path + ours + QStringLiteral("Kept02")), "notes");
    EXPECT_EQ(Join(Entries(dir.path())),
              Join({ours + QStringLiteral("Kept01"), ours + QStringLiteral("Kept02"),
                    QStringLiteral("notes.txt"), QStringLiteral("plant.K7P")}));
}

// Where the file system has no nameless files the copy has a name from its creation on, and where
// its times are coarse (FAT: 2 s) a copy made a moment ago can look older than a second. Another
// program's save that cleans up at that moment must leave it, and the save must not lose it.
TEST(SafeSaveTest, ACopyMetBeforeItsLockIsNotTakenForALeftover) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("plant.K7P"));
    ASSERT_TRUE(SaveFileSafely(target, "old"));
    const QByteArray data(100000, 'n');

    // Another running copy of this program saves the same file then, its clean-up first.
    {
        SafeSave save(target);
        int met = 0;
        save.TestNamedCopy([&](const QByteArray &copy) {
            if (met++)
                return;
            AgeAll(dir.path());
            EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(copy)));
            EXPECT_TRUE(SaveFileSafely(target, "theirs"));
            EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(copy))) << "the other's clean-up removed it";
        });
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(save.Write(data));
        EXPECT_TRUE(save.Commit()) << save.ErrorString().toStdString();
        EXPECT_EQ(met, 1);
    }
    EXPECT_EQ(ReadAll(target), data);
    EXPECT_EQ(Join(Entries(dir.path())), "plant.K7P");

    // A program that takes no folder lock gets the copy's lock first: it removes the copy and lets
    // go, removes it and holds on, or holds on to it only. The save takes another name each time.
    enum class Other { RemovesAndLetsGo, RemovesAndHolds, Holds };
    for (const Other other : {Other::RemovesAndLetsGo, Other::RemovesAndHolds, Other::Holds}) {
        int held = -1;
        QByteArray first;
        {
            SafeSave save(target);
            int met = 0;
            save.TestNamedCopy([&](const QByteArray &copy) {
                if (met++)
                    return;
                first = copy;
                held = ::open(copy.constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(held, 0);
                ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
                if (other != Other::Holds) {
                    ASSERT_EQ(::unlink(copy.constData()), 0);
                }
                if (other == Other::RemovesAndLetsGo) {
                    ::close(held);
                    held = -1;
                }
            });
            ASSERT_TRUE(save.Open());
            ASSERT_TRUE(save.Write(data));
            EXPECT_TRUE(save.Commit()) << int(other) << ": " << save.ErrorString().toStdString();
            EXPECT_EQ(met, 2) << int(other);
        }
        EXPECT_EQ(ReadAll(target), data) << int(other);
        if (held >= 0)
            ::close(held);
        const QStringList left = Entries(dir.path());
        // What the other held is an empty copy that is no one's now: a later save removes it.
        const QStringList expected =
            other == Other::Holds ? QStringList{QFile::decodeName(first.mid(first.lastIndexOf('/') + 1)),
                                                QStringLiteral("plant.K7P")}
                                  : QStringList{QStringLiteral("plant.K7P")};
        EXPECT_EQ(Join(left), Join(expected)) << int(other);
        AgeAll(dir.path());
        ASSERT_TRUE(SaveFileSafely(target, "again"));
        EXPECT_EQ(Join(Entries(dir.path())), "plant.K7P");
        ASSERT_TRUE(SaveFileSafely(target, "old"));
    }
}

TEST(SafeSaveTest, ProgramsSavingOneFileWithNamedCopiesAndCoarseTimesNeverFail) {
    // Three programs save one file over and over with named copies, while a fourth sets every copy
    // a minute back all the time, as a coarse clock would make it look: no save may fail.
    QTemporaryDir dir;
    const QString name = QStringLiteral("plant.K7P");
    const QString target = dir.filePath(name);
    ASSERT_TRUE(SaveFileSafely(target, "old"));
    const pid_t ager = fork();
    ASSERT_GE(ager, 0);
    if (ager == 0) {
        const QByteArray folder = QFile::encodeName(dir.path());
        const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        for (;;) {
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
            for (const QString &entry : Entries(dir.path()))
                if (IsCopyOf(entry, name))
                    ::utimensat(fd, QFile::encodeName(entry).constData(), old, AT_SYMLINK_NOFOLLOW);
            ::close(fd);
        }
    }
    std::vector<pid_t> savers;
    for (char letter : {'a', 'b', 'c'}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const QByteArray bytes(20000, letter);
            int failed = 0;
            for (int n = 0; n < 300; ++n) {
                SafeSave save(target);
                save.TestNamedCopy();
                if (!(save.Open() && save.Write(bytes) && save.Commit()))
                    ++failed;
            }
            _exit(failed == 0 ? 0 : 1);
        }
        savers.push_back(child);
    }
    for (const pid_t child : savers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    ASSERT_EQ(kill(ager, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(ager, &status, 0), ager);
    const QByteArray bytes = ReadAll(target);
    EXPECT_TRUE(bytes == QByteArray(20000, 'a') || bytes == QByteArray(20000, 'b') ||
                bytes == QByteArray(20000, 'c'));
    AgeAll(dir.path());
    ASSERT_TRUE(SaveFileSafely(target, "last"));
    EXPECT_EQ(Join(Entries(dir.path())), name.toStdString());
}

TEST(SafeSaveTest, ACopyUnderAnotherProgramsRecordLockStays) {
    // Another program that locks with fcntl, which flock takes no notice of: a lock of its own
    // for writing, or for reading, keeps an old copy from the clean-up while it holds it.
    for (const short kind : {short(F_WRLCK), short(F_RDLCK)}) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("plant.K7P"));
        ASSERT_TRUE(SaveFileSafely(target, "old"));
        const QString copy = dir.filePath(QStringLiteral(".plant.K7P.k7save-Rec0rd"));
        Touch(copy, "being written by another program");
        AgeAll(dir.path());
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const int fd = ::open(QFile::encodeName(copy).constData(), O_RDWR);
            struct flock record {};
            record.l_type = kind;
            record.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &record) == 0;
            ::write(ready[1], locked ? "y" : "n", 1);
            ::pause();
            _exit(0);
        }
        char locked = 0;
        ASSERT_EQ(::read(ready[0], &locked, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(locked, 'y');
        EXPECT_TRUE(SaveFileSafely(target, "new"));
        EXPECT_TRUE(QFileInfo::exists(copy)) << (kind == F_WRLCK ? "write lock" : "read lock");
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        // Let go of, it is a leftover like any other.
        EXPECT_TRUE(SaveFileSafely(target, "again"));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(ReadAll(target), "again");
    }
}
