/*
 * Tests the settings store against QSettings's INI format and against other processes that use the
 * same file. The fixture points SettingsStore at a file in a fresh temporary folder before each
 * test and restores the previous file afterwards. The tests cover how values are read and
 * converted, and byte-for-byte agreement with what QSettings writes and reads. They check that
 * entries the store never writes are left as they were, that anything other than a regular,
 * bounded text file is refused with a message, and that the file stays whole when a write fails or
 * is killed. They also cover forked processes that flush at once or hold the file's lock.
 */
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// SettingsStore::File() is process-wide state set through a static SetFile, so each test that
// changes it relies on TearDown to put the previous file back.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can restore whatever file the rest of the test program was using.
        previous_ = SettingsStore::File();
        // Each test gets its own empty folder from dir_, so no test sees a file left by another.
        SettingsStore::SetFile(dir_.path() + QStringLiteral("/k7.ini"));
    }
    void TearDown() override { SettingsStore::SetFile(previous_); }
    // Programs that each store `writes` numbered changes of an item of their own, flushing each; a
    // program whose flush fails ends with 1.
    static std::vector<pid_t> StartWriters(std::initializer_list<const char *> items, int writes) {
        std::vector<pid_t> started;
        for (const char *item : items) {
            // Each child is a copy of this process and writes to the file the fixture chose. On a
            // failed fork the loop stops, and the caller sees fewer pids than items.
            const pid_t child = fork();
            if (child < 0)
                break;
            if (child == 0) {
                for (int n = 1; n <= writes; ++n) {
                    // A new store for each write, so every change is a separate open, change and
                    // flush of the shared file. With writes = 150, the item ends at 150 only if no
                    // other child's flush wrote an older state over it.
                    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
                    s.WriteInteger(QStringLiteral("RACE"), QString::fromLatin1(item), n);
                    // _exit rather than exit keeps the child from running atexit handlers and
                    // static destructors it inherited from the parent test program.
                    if (!s.Flush())
                        _exit(1);
                }
                // Ends the child so that it never returns into the parent's loop or test runner.
                _exit(0);
            }
            started.push_back(child);
        }
        return started;
    }
    // Removed with its contents when the fixture is destroyed, which happens after TearDown.
    QTemporaryDir dir_;
    QString previous_;
};
} // namespace

// ReadBoolean is true only when the stored text starts with the character 1. So '10' and '1yes'
// count as true, while ' 1', '01', 'true', '2' and '' do not.
TEST_F(SettingsTest, FlagIsTrueExactlyWhenTextBeginsWithOne) {
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    const struct {
        const char *text;
        bool expected;
    } cases[] = {{"1", true},   {"1yes", true},  {"10", true}, {"0", false}, {"", false},
                 {" 1", false}, {"true", false}, {"2", false}, {"01", false}};
    // The default passed is the opposite of the expected result, so a case that wrongly fell back
    // to the default fails instead of passing by chance.
    for (const auto &c : cases) {
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QString::fromLatin1(c.text));
        EXPECT_EQ(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), !c.expected), c.expected)
            << c.text;
    }
    // A missing entry gives back whichever default is passed.
    EXPECT_TRUE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), true));
    EXPECT_FALSE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), false));
}

// ReadInteger takes the whole text as an integer or not at all. '12x' and '2.5' give the default
// 7, as does a missing entry, while the negative number written by WriteInteger reads back as -42.
TEST_F(SettingsTest, NumbersFallBackToDefaultWhenNotWhole) {
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
    s.WriteString(QStringLiteral("SETUP"), QStringLiteral("A"), QStringLiteral("12x"));
    s.WriteString(QStringLiteral("SETUP"), QStringLiteral("B"), QStringLiteral("2.5"));
    s.WriteInteger(QStringLiteral("SETUP"), QStringLiteral("C"), -42);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("A"), 7), 7);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("B"), 7), 7);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("C"), 7), -42);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("NONE"), 7), 7);
}

// Booleans and integers are stored as text ('1', '16'). A key path written with slashes and a
// trailing slash names the same place as one written with backslashes.
TEST_F(SettingsTest, ValuesAreStringsUnderTheKeyPathAndSurviveReopening) {
    {
        // No Flush is called in this block, yet the store opened after it still sees all three
        // values.
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), true);
        s.WriteInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), 16);
        s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("motor current"));
    }
    // Slashes and a trailing slash here name the same key path as the backslashes above.
    SettingsStore again(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QString()), QStringLiteral("1"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("NSC"), QString()),
              QStringLiteral("16"));
    EXPECT_EQ(again.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("motor current"));
    // In the raw file the key is the key path, section and name joined by '/'.
    QSettings raw(SettingsStore::File(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L1")).toString(), QStringLiteral("1"));
}

// ---- the file: QSettings's format, written whole or not at all

namespace {
// Keys and texts that the format has to escape, quote or keep as they are.
const std::vector<std::pair<QString, QString>> &Awkward() {
    // Each pair is a full slash-separated key and its text. The cases cover commas, ';' and '=' in
    // text, spaces at both ends, quotes and backslashes, control characters, non-ASCII text, text
    // starting with '@' like QSettings's typed values, an empty string, a null character, a key
    // with spaces and non-ASCII letters, a section named General, and a key with no section.
    static const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L1"), QStringLiteral("1")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/SF"), QStringLiteral("motor current, rated; =x")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H1"), QStringLiteral("/home/u/plant 1.K7P")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H2"), QStringLiteral("  spaces at both ends  ")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H3"), QStringLiteral("quote \" and back\\slash\\")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H4"), QStringLiteral("line\nbreak\ttab\r\x01\x1f"
                                                                          "f")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H5"),
         QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                           "e \xe2\x82\xac \xf0\x9f\x98\x80")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H6"), QStringLiteral("@ByteArray(not bytes)")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H7"), QStringLiteral("@@two")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H8"), QString()},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H9"), QStringLiteral("ends in a backslash\\")},
        {QStringLiteral("SOFTWARE/ORVI/K7/SETUP/FHIS/H10"), QString(QChar(0)) + QStringLiteral("0a")},
        {QStringLiteral("SOFTWARE/ORVI/K7/BAR/MAIN"), QStringLiteral("AAAA/+bnk=\n==")},
        {QStringLiteral("SOFTWARE/ORVI/K7/key with space/\xe9t\xe9 %41"), QStringLiteral("x")},
        {QStringLiteral("General/word"), QStringLiteral("in a section named General")},
        {QStringLiteral("top"), QStringLiteral("no section")},
    };
    return cases;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, so such a file can still be compared.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString &dir) {
    // Hidden and system entries are listed too, so no leftover of a write goes unseen. The list is
    // sorted by name so it can be compared directly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// A fresh file name for each QSettings, which keeps what it read of a file for the process.
QString Copy(const QString &from, const QString &dir, int n) {
    const QString to = dir + QStringLiteral("/copy%1.ini").arg(n);
    // A failed copy leaves the returned name pointing at no file, and a QSettings reading it finds
    // no values.
    QFile::copy(from, to);
    return to;
}
} // namespace

// The store's file must hold exactly the bytes QSettings would write for the same keys, and every
// value must come back unchanged in both directions.
TEST_F(SettingsTest, TheFileIsQSettingsTextBothWays) {
    // Written by the store, read by QSettings, and the very text QSettings writes for them.
    {
        // An empty key path puts the store at the top of the file, so the sections passed below
        // are whole paths.
        SettingsStore s(QString{});
        for (const auto &[key, value] : Awkward())
            s.WriteString(key.section(u'/', 0, -2), key.section(u'/', -1), value);
        ASSERT_TRUE(s.Flush());
    }
    const QString written = SettingsStore::File();
    {
        // Read through a copy so that this QSettings cannot reuse anything another QSettings in
        // the process already read under the same name.
        QSettings qt(Copy(written, dir_.path(), 1), QSettings::IniFormat);
        for (const auto &[key, value] : Awkward()) {
            const QVariant v = qt.value(key);
            // Every value must come back as a QString, even the ones that start with '@', and not
            // as a byte array or another type.
            EXPECT_EQ(v.typeId(), QMetaType::QString) << key.toStdString();
            EXPECT_EQ(v.toString(), value) << key.toStdString();
        }
    }
    const QString byQt = dir_.filePath(QStringLiteral("qt.ini"));
    {
        // QSettings writes its file when this object is destroyed at the end of the block, so the
        // comparison below sees the finished file.
        QSettings qt(byQt, QSettings::IniFormat);
        for (const auto &[key, value] : Awkward())
            qt.setValue(key, value);
    }
    // Compared as std::string so that a failure prints both texts.
    EXPECT_EQ(ReadAll(written).toStdString(), ReadAll(byQt).toStdString());

    // Written by QSettings, read by the store.
    SettingsStore::SetFile(byQt);
    // From here on the store reads the file QSettings wrote. Any value the store could not find
    // would come back as 'none' and fail.
    const SettingsStore s(QString{});
    for (const auto &[key, value] : Awkward())
        EXPECT_EQ(s.ReadString(key.section(u'/', 0, -2), key.section(u'/', -1), QStringLiteral("none")),
                  value)
            << key.toStdString();
}

// Entries the program never writes, including QSettings's typed values and hand-edited lines, must
// keep their meaning through a flush by the store.
TEST_F(SettingsTest, WhatTheProgramDoesNotWriteStaysAsItWas) {
    const QString file = SettingsStore::File();
    {
        QSettings qt(file, QSettings::IniFormat);
        // The string list, rectangle and bytes are stored in QSettings's own typed notation, which
        // the store has to carry through untouched.
        qt.setValue(QStringLiteral("OTHER/list"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
        qt.setValue(QStringLiteral("OTHER/rect"), QRect(1, 2, 3, 4));
        qt.setValue(QStringLiteral("OTHER/bytes"), QByteArray("\x01\xff"));
        qt.setValue(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L2"), QStringLiteral("1"));
    }
    // Hand-edited lines: a comment, spaces around "=", a section written in parts, CR LF ends.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The section holds only the first part of the path and the key the rest, with spaces
        // around '=', a trailing ';' comment and CR LF ends. The store must still join them and
        // read L3 as 1.
        f.write("; a comment\r\n[SOFTWARE\\ORVI]\r\nK7\\SETUP\\PRG\\L3 = 1   ; why\r\n");
    }
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    EXPECT_TRUE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), false));
    EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L3"), QString()), QStringLiteral("1"));
    // Only L2 changes. The reads below go through QSettings to show that nothing else was altered.
    s.WriteString(QStringLiteral("PRG"), QStringLiteral("L2"), QStringLiteral("0"));
    ASSERT_TRUE(s.Flush());

    // A fresh copy again, because a QSettings for this file name already read it in an earlier
    // test step.
    QSettings qt(Copy(file, dir_.path(), 2), QSettings::IniFormat);
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/list")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b, c")}));
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/rect")).toRect(), QRect(1, 2, 3, 4));
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/bytes")).toByteArray(), QByteArray("\x01\xff"));
    EXPECT_EQ(qt.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L2")).toString(), QStringLiteral("0"));
    EXPECT_EQ(qt.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L3")).toString(), QStringLiteral("1"));
}

// Two stores on different parts of the path flush in turn, and neither may wipe out the other's
// entries. A store on the parent path then sees both.
TEST_F(SettingsTest, StoresOpenAtOnceKeepEachOthersChangesAndRemoveTakesWhatIsUnder) {
    SettingsStore a(QStringLiteral("SOFTWARE\\ORVI\\K7\\PROXY"));
    SettingsStore b(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    a.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("ADDR"), QStringLiteral("proxy"));
    a.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("PW"), QStringLiteral("secret"));
    b.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("0"));
    ASSERT_TRUE(a.Flush());
    ASSERT_TRUE(b.Flush());
    // Remove with a name drops just that one entry, and Exists reflects this even before the
    // flush.
    a.Remove(QStringLiteral("SETTINGS"), QStringLiteral("PW"));
    EXPECT_FALSE(a.Exists(QStringLiteral("SETTINGS"), QStringLiteral("PW")));
    ASSERT_TRUE(a.Flush());
    // A store one level up reaches the same entries through sections that carry the rest of the
    // path, such as 'PROXY/SETTINGS'.
    SettingsStore whole(QStringLiteral("SOFTWARE\\ORVI\\K7"));
    EXPECT_EQ(whole.ReadString(QStringLiteral("PROXY/SETTINGS"), QStringLiteral("ADDR"), QString()),
              QStringLiteral("proxy"));
    EXPECT_FALSE(whole.Exists(QStringLiteral("PROXY/SETTINGS"), QStringLiteral("PW")));
    EXPECT_EQ(whole.ReadString(QStringLiteral("SETUP/PRG"), QStringLiteral("L4"), QString()),
              QStringLiteral("0"));
    // An empty name removes the whole section with everything under it, while the sibling SETUP
    // entries stay.
    whole.Remove(QStringLiteral("PROXY"), QString());
    ASSERT_TRUE(whole.Flush());
    EXPECT_FALSE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\PROXY"))
                     .Exists(QStringLiteral("SETTINGS"), QStringLiteral("ADDR")));
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L4"), QString()),
              QStringLiteral("0"));
}

// A flush that fails must return false, leave the file's bytes as they were, and drop the store's
// unsaved changes instead of writing them later.
TEST_F(SettingsTest, AWriteThatFailsLeavesTheFileAndTheStoreShowsIt) {
    // A full disk, and a folder that can never exist.
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    // Two cases are tried: a file on a disk that is then filled, and a path under /dev/null, which
    // is not a folder, so the file's folder cannot exist.
    for (const QString &file : {disk.Path(QStringLiteral("k7.ini")), QStringLiteral("/dev/null/k7.ini")}) {
        SettingsStore::SetFile(file);
        // Only in the disk case is there an earlier stored value to expect back after the failure.
        const bool onDisk = file.startsWith(disk.Path(QString()));
        if (onDisk) {
            SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
            s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("1"));
            ASSERT_TRUE(s.Flush());
            // L1 = 1 was stored while there was still room. After the fill, the next write has
            // none.
            ASSERT_TRUE(disk.Fill(0));
        }
        const QByteArray before = ReadAll(file);
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("0"));
        // 5000 characters make the new file larger than the old one, so writing it needs space the
        // filled disk does not have.
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("NSC"), QString(5000, u'9'));
        // Before the flush, the unsaved change reads back from the store itself.
        EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QString()), QStringLiteral("0"));
        EXPECT_FALSE(s.Flush()) << file.toStdString();
        EXPECT_EQ(ReadAll(file), before);
        // What was not stored is not read as stored, and not written later behind the user's back.
        EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("none")),
                  onDisk ? QStringLiteral("1") : QStringLiteral("none"));
        // The failed write's new entry is gone from the store as well.
        EXPECT_FALSE(s.Exists(QStringLiteral("PRG"), QStringLiteral("NSC")));
        // With nothing left to write, this flush succeeds. This shows the failed changes were
        // dropped rather than kept for a retry.
        EXPECT_TRUE(s.Flush());
        if (onDisk) {
            // The failed write left no other file beside k7.ini on the disk.
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("k7.ini")});
        }
    }
}

// A writer killed at a random moment must leave either the first state or a complete later one.
// The next flush must then clear any old leftovers of killed writes.
TEST_F(SettingsTest, AKilledWriteLeavesAWholeFileAndTheNextWriteNoCopy) {
    const QString file = SettingsStore::File();
    {
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("first"));
        ASSERT_TRUE(s.Flush());
    }
    // A 20000-character value makes each write long enough to be killed part way through.
    const QString big(20000, u'b');
    // A fixed seed gives the same kill times on every run.
    std::mt19937 random(49);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child flushes without end until it is killed. SF and BIG change together in every
        // flush.
        if (child == 0) {
            for (int n = 0;; ++n) {
                SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
                s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString::number(n));
                s.WriteString(QStringLiteral("FHIS"), QStringLiteral("BIG"), big);
                s.Flush();
            }
        }
        // random() % 20000 microseconds waits just under 20 ms at most before the kill.
        usleep(useconds_t(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        const QString sf = s.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
        const QString b = s.ReadString(QStringLiteral("FHIS"), QStringLiteral("BIG"), QString());
        // SF can only still be 'first' if no flush of the child ever completed, and then BIG must
        // be absent. Any other SF comes from a completed flush, so BIG must be whole.
        ASSERT_TRUE(sf == QStringLiteral("first") ? b.isEmpty() : b == big) << "round " << round;
    }
    // Copies left a minute back, past the age a live write could have.
    for (const QString &name : Entries(dir_.path())) {
        // UTIME_OMIT in the first entry keeps the access time, and only the modification time
        // moves back. AT_SYMLINK_NOFOLLOW changes a link itself, not what it points at.
        const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(dir_.filePath(name)).constData(), old, AT_SYMLINK_NOFOLLOW);
    }
    // This flush is what must remove the aged leftovers, after which the folder holds k7.ini
    // alone.
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("last"));
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(Entries(dir_.path()), QStringList{QStringLiteral("k7.ini")});
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("last"));
}

// Three processes each flush 150 changes to their own entry. Each entry must end at 150, so no
// flush may write an older state over another process's entry.
TEST_F(SettingsTest, TwoProgramsWritingAtOnceLoseNoneOfTheirChanges) {
    constexpr int Writes = 150;
    const std::vector<pid_t> children = StartWriters({"A", "B", "C"}, Writes);
    // Fewer than three pids means a fork failed, and the counts below would not be meaningful.
    ASSERT_EQ(children.size(), 3u);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A nonzero exit means one of that child's flushes returned false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    for (const char *item : {"A", "B", "C"})
        EXPECT_EQ(s.ReadInteger(QStringLiteral("RACE"), QString::fromLatin1(item), 0), Writes) << item;
}

// ---- hand-written text read as QSettings reads it

TEST_F(SettingsTest, HandWrittenValuesAreReadAsQSettingsReadsThem) {
    // Each value in a file of its own, as the last line with no line end, and once more followed by
    // another line: QSettings's reading is the measure, text or no text.
    const char *values[] = {
        "ends in a backslash\\",
        "blanks before a backslash  \\",
        "\"quoted, then a backslash\\",
        "x\xff\xfey",
        "unfinished \xc3",
        "\xc3\"\"\xb6",
        "\"\xe2\x82\"\xac and more",
        "\xc3\\n\xb6",
        "@Rect(1 2 3)",
        "@Rect()",
        "@Rect(1 2 3 4 5)",
        "@Rect(1 2 3 4",
        "@Rect(1 2 3 4)",
        "@Rect(a b c d)",
        "@Size(1)",
        "@Size(1 2)",
        "@Point(x y)",
        "@Point(1)",
        "@Invalid()",
        "@Invalid(x)",
        "@Foo(x)",
        "@@Rect(1 2 3 4)",
        "@String(a b)",
        "  blanks around \\t ",
        "\\x41\\101\\q\\x",
    };
    // n numbers the files so that each QSettings reads a name not seen before in this process.
    int n = 0;
    for (const char *value : values) {
        for (const char *after : {"", "\nnext=1\n"}) {
            const QString file = dir_.filePath(QStringLiteral("hand%1.ini").arg(++n));
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The value follows 'v=' in section S byte for byte. It is either the last line
                // with no line end or followed by another line.
                f.write(QByteArray("[S]\nv=") + value + after);
            }
            // A temporary QSettings reads the file, and its result is what the store must match.
            const QVariant qt = QSettings(file, QSettings::IniFormat).value(QStringLiteral("S/v"));
            SettingsStore::SetFile(file);
            const SettingsStore store(QStringLiteral("S"));
            // When QSettings reads the value as something other than a string, the store must
            // report the entry as absent.
            const bool text = qt.typeId() == QMetaType::QString;
            EXPECT_EQ(store.Exists(QString(), QStringLiteral("v")), text) << value;
            if (text) {
                // Compared as UTF-16 strings, so that a difference in any single code unit fails.
                EXPECT_EQ(
                    store.ReadString(QString(), QStringLiteral("v"), QStringLiteral("none")).toStdU16String(),
                    qt.toString().toStdU16String())
                    << value << " then " << (*after ? "a line" : "the end");
            }
        }
    }
}

// ---- the file: its owner's alone, a regular file within bounds

TEST_F(SettingsTest, TheFileIsItsOwnersAloneWhetherNewOrOld) {
    // With umask 022 a new file would get 0644. The store must end with 0600 both for a new file
    // and for an existing file opened up to 0644.
    const mode_t previous = ::umask(022);
    const QByteArray file = QFile::encodeName(SettingsStore::File());
    struct stat st {};
    for (const bool existed : {false, true}) {
        if (existed) {
            // The second round starts from a file widened to 0644 by hand.
            ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        }
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"),
                      existed ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_TRUE(s.Flush());
        ASSERT_EQ(::stat(file.constData(), &st), 0);
        // Only the permission bits are compared, not the file type.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << (existed ? "an old file of 0644" : "a new file");
    }
    ::umask(previous);
}

namespace {
// Runs `job` in a child process that may not hang or eat memory: it is stopped after 20 s and
// may take 1 GB at most. True when the child ended with 0.
bool InBoundedChild(const std::function<bool()> &job) {
    // If fork fails, child is negative and the function returns false without waiting.
    const pid_t child = fork();
    if (child == 0) {
        ::alarm(20);
        // A 1 << 30 byte address-space limit makes an endless read, such as from /dev/zero, fail
        // instead of exhausting memory. The 20 s alarm ends a child that blocks, as on a FIFO, and
        // that ending counts as failure because WIFEXITED is false.
        const rlimit memory{1L << 30, 1L << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        // _exit keeps the child from running the parent's atexit handlers. The exit status is 0
        // only when job returned true.
        _exit(job() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

// Each case puts something other than a regular, bounded text file at the settings path. The store
// must use the defaults, show the warning exactly once, refuse to flush, and leave what is there
// untouched.
TEST_F(SettingsTest, WhatIsNoSettingsFileGivesTheDefaultsAMessageAndIsNotWrittenOver) {
    const QString file = SettingsStore::File();
    const QByteArray native = QFile::encodeName(file);
    const QString message =
        QStringLiteral(
            "%1 is no settings file. The program goes on with the default settings; settings cannot "
            "be stored while it is there.")
            .arg(file);
    const struct {
        const char *what;
        std::function<bool()> place;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(native.constData(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", native.constData()) == 0; }},
        {"a folder", [&] { return QDir().mkdir(file); }},
        {"a file past the cap",
         [&] {
             QFile f(file);
             // The file is one byte past MaxTextFileBytes. Its valid L4 = 0 line is followed by
             // zeros from resize, and the store must not read that line.
             return f.open(QIODevice::WriteOnly) && f.write("[SOFTWARE]\nORVI\\K7\\SETUP\\PRG\\L4=0\n") > 0 &&
                    f.resize(MaxTextFileBytes + 1);
         }},
        {"a file with null characters",
         [&] {
             QFile f(file);
             return f.open(QIODevice::WriteOnly) &&
                    f.write(QByteArray("[SOFTWARE]\nORVI\\K7\\SETUP\\PRG\\L4=0\n\0\0\0", 38)) == 38;
         }},
    };
    for (const auto &c : cases) {
        // Clears whatever the previous case left. Whichever of the two calls does not match the
        // entry's kind simply fails.
        QFile::remove(file);
        QDir().rmdir(file);
        ASSERT_TRUE(c.place()) << c.what;
        struct stat before {};
        // lstat examines the entry itself, not a link's target, so comparing inode and size shows
        // whether the store replaced or wrote to it.
        ASSERT_EQ(::lstat(native.constData(), &before), 0);
        // Run in a bounded child, so a store that blocks on the FIFO or reads /dev/zero without
        // end fails this case instead of hanging the test run.
        EXPECT_TRUE(InBoundedChild([&] {
            ScriptedMessages msgs;
            msgs.Allow(MsgKind::Warning, message, MsgResult::OK);
            SettingsStore::SetFile(file);
            SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
            // The text holds L4 = 0 in some cases, so true here means the store used the default
            // instead of reading the refused file.
            const bool defaults = s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true);
            // A second store in the same process must not show the message again, as Shown below
            // holds only one line.
            SettingsStore again(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
            s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("1"));
            const bool refused = !s.Flush();
            return defaults && refused && msgs.Shown == QStringList{QStringLiteral("warning: ") + message};
        })) << c.what;
        struct stat after {};
        ASSERT_EQ(::lstat(native.constData(), &after), 0);
        // The same inode and size mean the entry was neither replaced nor written to.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
    }
    QFile::remove(file);
    QDir().rmdir(file);
}

// ---- running programs taking turns

namespace {
// A second program that holds the file's lock from when it has it until `seconds` have passed.
pid_t HoldTheLock(const QString &file, int seconds) {
    // The pipe lets the parent wait until the child really holds the lock.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        // The flock lock belongs to this open descriptor, so it lasts until the child exits or is
        // killed and its descriptor closes.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        ::write(ready[1], "x", 1);
        ::sleep(unsigned(seconds));
        _exit(0);
    }
    // Blocks until the child writes its byte, which happens only after flock returns.
    char c = 0;
    ::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}
} // namespace

TEST_F(SettingsTest, AProgramThatHoldsTheLockStopsNeitherTheStartNorAFlushThatSaysSo) {
    {
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("0"));
        ASSERT_TRUE(s.Flush());
    }
    const QString file = SettingsStore::File();
    const QByteArray before = ReadAll(file);
    // Held far longer than any wait of the store: what it does, it does at the end of its wait.
    const pid_t holder = HoldTheLock(file, 3 * SettingsLockWaitMs / 1000 + 3);
    ASSERT_GT(holder, 0);
    const QString held =
        QStringLiteral(
            "The settings file %1 is held by another program. The program goes on with the settings "
            "as they are, but settings cannot be stored.")
            .arg(file);
    {
        ScriptedMessages msgs;
        // The warning about the held file and the error for the failed save are the two messages
        // this block must show.
        msgs.Expect(MsgKind::Warning, held);
        msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save program setup to disk!"));
        // Read as it stands; told once, however many stores open meanwhile.
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        EXPECT_FALSE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true));
        SettingsStore other(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        EXPECT_FALSE(other.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("1"));
        // FlushSettings fails here, and the error it reports names 'program setup'.
        EXPECT_FALSE(FlushSettings(s, QStringLiteral("program setup")));
        // The refused change is dropped, so L4 still reads as 0, as it is in the file.
        EXPECT_FALSE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true));
    }
    // A flush of its own waits the whole time again, and fails; the file is as it was.
    SettingsStore::SetFile(file);
    {
        // After SetFile the store opens the file afresh, so the held-file warning may appear
        // again, and Allow accepts it.
        ScriptedMessages msgs;
        msgs.Allow(MsgKind::Warning, held, MsgResult::OK);
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("1"));
        EXPECT_FALSE(s.Flush());
    }
    EXPECT_EQ(ReadAll(file), before);
    // The holder is killed rather than waited out, and its lock goes away with it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // Once the other program lets go, the next flush stores.
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    s.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("1"));
    EXPECT_TRUE(s.Flush());
    EXPECT_TRUE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                    .ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), false));
}

// When the file is absent and three processes create it at once, no process's entry may be lost in
// any of the 40 rounds.
TEST_F(SettingsTest, ProgramsWritingAnAbsentFileAtOnceLoseNoneOfTheirChanges) {
    const QString file = SettingsStore::File();
    constexpr int Rounds = 40;
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(file);
        int go[2];
        // The pipe is a starting gate: the children block on its read end until every write end is
        // closed, then all of them see end-of-file together.
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (const char *item : {"A", "B", "C"}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // Each child closes its own copy of the write end first, or its read would never see
            // end-of-file.
            if (child == 0) {
                ::close(go[1]);
                char c = 0;
                ::read(go[0], &c, 1); // all start when the pipe closes
                SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
                s.WriteString(QStringLiteral("RACE"), QString::fromLatin1(item), QStringLiteral("1"));
                _exit(s.Flush() ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // SetFile makes the parent's store read the file as the children left it, not anything
        // kept from an earlier round.
        SettingsStore::SetFile(file);
        const SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        for (const char *item : {"A", "B", "C"})
            lost += s.Exists(QStringLiteral("RACE"), QString::fromLatin1(item)) ? 0 : 1;
    }
    EXPECT_EQ(lost, 0);
}

// Two processes flush 400 changes each to a file holding another program's entry, while this
// process keeps opening fresh stores. No opening may find that entry missing, and at the end the
// entry and both writers' last values must all be there.
TEST_F(SettingsTest, ProgramsFlushingAtOnceKeepWhatOthersStoredAndNoOneReadsAnEmptyFile) {
    const QString file = SettingsStore::File();
    {
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("Other/entry"), QStringLiteral("of another program"));
    }
    constexpr int Writes = 400;
    const std::vector<pid_t> writers = StartWriters({"A", "B"}, Writes);
    ASSERT_EQ(writers.size(), 2u);
    // A third program starting again and again meanwhile: every store it opens finds the file whole.
    int empty = 0;
    int opened = 0;
    for (bool running = true; running;) {
        SettingsStore::SetFile(file); // nothing kept from the last opening
        const SettingsStore s(QString{});
        ++opened;
        // A missing entry means this opening found the file empty or only partly written.
        empty += s.Exists(QStringLiteral("Other"), QStringLiteral("entry")) ? 0 : 1;
        // The loop keeps going while any writer is alive. With WNOHANG, waitpid returns 0 for a
        // live child without waiting.
        running = false;
        for (const pid_t child : writers)
            running = running || waitpid(child, nullptr, WNOHANG) == 0;
    }
    // Reaps any writer not yet reaped. For a child already reaped, waitpid returns at once.
    for (const pid_t child : writers)
        waitpid(child, nullptr, 0);
    EXPECT_EQ(empty, 0) << "of " << opened;
    // An empty key path, so the section passed below is the whole path down to RACE.
    const SettingsStore s(QString{});
    EXPECT_EQ(s.ReadString(QStringLiteral("Other"), QStringLiteral("entry"), QString()),
              QStringLiteral("of another program"));
    for (const char *item : {"A", "B"})
        EXPECT_EQ(s.ReadInteger(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/RACE"), QString::fromLatin1(item), 0),
                  Writes)
            << item;
}
