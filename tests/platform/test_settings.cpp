#include "platform/settings.h"
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SettingsStore::File();
        SettingsStore::SetFile(dir_.path() + QStringLiteral("/k7.ini"));
    }
    void TearDown() override { SettingsStore::SetFile(previous_); }
    QTemporaryDir dir_;
    QString previous_;
};
} // namespace

TEST_F(SettingsTest, FlagIsTrueExactlyWhenTextBeginsWithOne) {
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    const struct {
        const char *text;
        bool expected;
    } cases[] = {{"1", true},   {"1yes", true},  {"10", true}, {"0", false}, {"", false},
                 {" 1", false}, {"true", false}, {"2", false}, {"01", false}};
    for (const auto &c : cases) {
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QString::fromLatin1(c.text));
        EXPECT_EQ(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), !c.expected), c.expected)
            << c.text;
    }
    EXPECT_TRUE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), true));
    EXPECT_FALSE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), false));
}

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

TEST_F(SettingsTest, ValuesAreStringsUnderTheKeyPathAndSurviveReopening) {
    {
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), true);
        s.WriteInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), 16);
        s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("motor current"));
    }
    SettingsStore again(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QString()), QStringLiteral("1"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("NSC"), QString()),
              QStringLiteral("16"));
    EXPECT_EQ(again.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("motor current"));
    QSettings raw(SettingsStore::File(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L1")).toString(), QStringLiteral("1"));
}

// ---- the file: QSettings's format, written whole or not at all

namespace {
// Keys and texts that the format has to escape, quote or keep as they are.
const std::vector<std::pair<QString, QString>> &Awkward() {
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// A fresh file name for each QSettings, which keeps what it read of a file for the process.
QString Copy(const QString &from, const QString &dir, int n) {
    const QString to = dir + QStringLiteral("/copy%1.ini").arg(n);
    QFile::copy(from, to);
    return to;
}
} // namespace

TEST_F(SettingsTest, TheFileIsQSettingsTextBothWays) {
    // Written by the store, read by QSettings, and the very text QSettings writes for them.
    {
        SettingsStore s(QString{});
        for (const auto &[key, value] : Awkward())
            s.WriteString(key.section(u'/', 0, -2), key.section(u'/', -1), value);
        ASSERT_TRUE(s.Flush());
    }
    const QString written = SettingsStore::File();
    {
        QSettings qt(Copy(written, dir_.path(), 1), QSettings::IniFormat);
        for (const auto &[key, value] : Awkward()) {
            const QVariant v = qt.value(key);
            EXPECT_EQ(v.typeId(), QMetaType::QString) << key.toStdString();
            EXPECT_EQ(v.toString(), value) << key.toStdString();
        }
    }
    const QString byQt = dir_.filePath(QStringLiteral("qt.ini"));
    {
        QSettings qt(byQt, QSettings::IniFormat);
        for (const auto &[key, value] : Awkward())
            qt.setValue(key, value);
    }
    EXPECT_EQ(ReadAll(written).toStdString(), ReadAll(byQt).toStdString());

    // Written by QSettings, read by the store.
    SettingsStore::SetFile(byQt);
    const SettingsStore s(QString{});
    for (const auto &[key, value] : Awkward())
        EXPECT_EQ(s.ReadString(key.section(u'/', 0, -2), key.section(u'/', -1), QStringLiteral("none")),
                  value)
            << key.toStdString();
}

TEST_F(SettingsTest, WhatTheProgramDoesNotWriteStaysAsItWas) {
    const QString file = SettingsStore::File();
    {
        QSettings qt(file, QSettings::IniFormat);
        qt.setValue(QStringLiteral("OTHER/list"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
        qt.setValue(QStringLiteral("OTHER/rect"), QRect(1, 2, 3, 4));
        qt.setValue(QStringLiteral("OTHER/bytes"), QByteArray("\x01\xff"));
        qt.setValue(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L2"), QStringLiteral("1"));
    }
    // Hand-edited lines: a comment, spaces around "=", a section written in parts, CR LF ends.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("; a comment\r\n[SOFTWARE\\ORVI]\r\nK7\\SETUP\\PRG\\L3 = 1   ; why\r\n");
    }
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    EXPECT_TRUE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), false));
    EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L3"), QString()), QStringLiteral("1"));
    s.WriteString(QStringLiteral("PRG"), QStringLiteral("L2"), QStringLiteral("0"));
    ASSERT_TRUE(s.Flush());

    QSettings qt(Copy(file, dir_.path(), 2), QSettings::IniFormat);
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/list")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b, c")}));
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/rect")).toRect(), QRect(1, 2, 3, 4));
    EXPECT_EQ(qt.value(QStringLiteral("OTHER/bytes")).toByteArray(), QByteArray("\x01\xff"));
    EXPECT_EQ(qt.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L2")).toString(), QStringLiteral("0"));
    EXPECT_EQ(qt.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L3")).toString(), QStringLiteral("1"));
}

TEST_F(SettingsTest, StoresOpenAtOnceKeepEachOthersChangesAndRemoveTakesWhatIsUnder) {
    SettingsStore a(QStringLiteral("SOFTWARE\\ORVI\\K7\\PROXY"));
    SettingsStore b(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    a.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("ADDR"), QStringLiteral("proxy"));
    a.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("PW"), QStringLiteral("secret"));
    b.WriteString(QStringLiteral("PRG"), QStringLiteral("L4"), QStringLiteral("0"));
    ASSERT_TRUE(a.Flush());
    ASSERT_TRUE(b.Flush());
    a.Remove(QStringLiteral("SETTINGS"), QStringLiteral("PW"));
    EXPECT_FALSE(a.Exists(QStringLiteral("SETTINGS"), QStringLiteral("PW")));
    ASSERT_TRUE(a.Flush());
    SettingsStore whole(QStringLiteral("SOFTWARE\\ORVI\\K7"));
    EXPECT_EQ(whole.ReadString(QStringLiteral("PROXY/SETTINGS"), QStringLiteral("ADDR"), QString()),
              QStringLiteral("proxy"));
    EXPECT_FALSE(whole.Exists(QStringLiteral("PROXY/SETTINGS"), QStringLiteral("PW")));
    EXPECT_EQ(whole.ReadString(QStringLiteral("SETUP/PRG"), QStringLiteral("L4"), QString()),
              QStringLiteral("0"));
    whole.Remove(QStringLiteral("PROXY"), QString());
    ASSERT_TRUE(whole.Flush());
    EXPECT_FALSE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\PROXY"))
                     .Exists(QStringLiteral("SETTINGS"), QStringLiteral("ADDR")));
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L4"), QString()),
              QStringLiteral("0"));
}

TEST_F(SettingsTest, AWriteThatFailsLeavesTheFileAndTheStoreShowsIt) {
    // A full disk, and a folder that can never exist.
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    for (const QString &file : {disk.Path(QStringLiteral("k7.ini")), QStringLiteral("/dev/null/k7.ini")}) {
        SettingsStore::SetFile(file);
        const bool onDisk = file.startsWith(disk.Path(QString()));
        if (onDisk) {
            SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
            s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("1"));
            ASSERT_TRUE(s.Flush());
            ASSERT_TRUE(disk.Fill(0));
        }
        const QByteArray before = ReadAll(file);
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("0"));
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("NSC"), QString(5000, u'9'));
        EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QString()), QStringLiteral("0"));
        EXPECT_FALSE(s.Flush()) << file.toStdString();
        EXPECT_EQ(ReadAll(file), before);
        // What was not stored is not read as stored, and not written later behind the user's back.
        EXPECT_EQ(s.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QStringLiteral("none")),
                  onDisk ? QStringLiteral("1") : QStringLiteral("none"));
        EXPECT_FALSE(s.Exists(QStringLiteral("PRG"), QStringLiteral("NSC")));
        EXPECT_TRUE(s.Flush());
        if (onDisk) {
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("k7.ini")});
        }
    }
}

TEST_F(SettingsTest, AKilledWriteLeavesAWholeFileAndTheNextWriteNoCopy) {
    const QString file = SettingsStore::File();
    {
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("first"));
        ASSERT_TRUE(s.Flush());
    }
    const QString big(20000, u'b');
    std::mt19937 random(49);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0;; ++n) {
                SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
                s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString::number(n));
                s.WriteString(QStringLiteral("FHIS"), QStringLiteral("BIG"), big);
                s.Flush();
            }
        }
        usleep(useconds_t(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        const QString sf = s.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
        const QString b = s.ReadString(QStringLiteral("FHIS"), QStringLiteral("BIG"), QString());
        ASSERT_TRUE(sf == QStringLiteral("first") ? b.isEmpty() : b == big) << "round " << round;
    }
    // Copies left a minute back, past the age a live write could have.
    for (const QString &name : Entries(dir_.path())) {
        const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(dir_.filePath(name)).constData(), old, AT_SYMLINK_NOFOLLOW);
    }
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("last"));
    ASSERT_TRUE(s.Flush());
    EXPECT_EQ(Entries(dir_.path()), QStringList{QStringLiteral("k7.ini")});
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("last"));
}

TEST_F(SettingsTest, TwoProgramsWritingAtOnceLoseNoneOfTheirChanges) {
    constexpr int Writes = 150;
    std::vector<pid_t> children;
    for (const char *item : {"A", "B", "C"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 1; n <= Writes; ++n) {
                SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
                s.WriteInteger(QStringLiteral("RACE"), QString::fromLatin1(item), n);
                if (!s.Flush())
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    for (const char *item : {"A", "B", "C"})
        EXPECT_EQ(s.ReadInteger(QStringLiteral("RACE"), QString::fromLatin1(item), 0), Writes) << item;
}
