/*
 * Checks the trend recorder's file writer and the trend file reader against each other and against
 * exact bytes. Each case points TMPDIR at its own temporary folder, so every folder and file a
 * TrendRecordFile makes lands there, and the recorder stamps lines from the fixture's clock.
 * Writer cases compare the bytes on disk with GoldenHeader and with 90-byte data lines. Reader
 * cases build files by hand, queue in ScriptedMessages the messages a read must show, then check
 * the count, the globals the reader fills and that every message appeared. Forked children, killed
 * at random moments while re-arming, check that a recording is left with a whole header and only
 * whole lines.
 */
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/system.h"
#include "tests/support/scripted_messages.h"
#include "trend/trendfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// Builds the header whose written form is GoldenHeader: slot 0 of the per-signal arrays stays
// unset, slots 1 to 6 each get a name, an item and a 0 to 100 range, and signal 3 alone gets -50
// to 50, units and active scaling.
TrendFileHeader SampleHeader() {
    TrendFileHeader h;
    h.Date = QStringLiteral("12/16/26");
    h.DriveType = 201;
    h.FirmwareNo = 129;
    const char *names[] = {"",         "Output Frequency", "NOT USED", "Output Torque",
                           "NOT USED", "NOT USED",         "NOT USED"};
    // Items for slots 1 to 6, written as the S1 to S6 fields of the signals section in two
    // characters, so 2 becomes " 2" and 12 stays "12".
    const int items[] = {0, 2, 0, 12, 0, 0, 0};
    for (int n = 1; n <= 6; ++n) {
        h.SignalNames[size_t(n)] = QString::fromLatin1(names[n]);
        h.SignalItems[size_t(n)] = items[n];
        h.Min[size_t(n)] = 0;
        h.Max[size_t(n)] = 100;
    }
    h.Min[3] = -50;
    h.Max[3] = 50;
    // Only slots 1 and 3 get units; the others are written as empty U fields.
    h.Units[1] = QStringLiteral("Hz");
    h.Units[3] = QStringLiteral("N;m"); // a ';' would end the field early
    h.ScaleActive[3] = true;
    return h;
}

// The exact bytes WriteHeader must give for SampleHeader: 42 lines, each ended by CR LF, the last
// being the data heading. The drive type is the file's 15th line, the flash number its 19th, the
// signals its 24th, and minimums, maximums, units and scale flags its 28th, 32nd, 36th and 40th,
// the numbers the reader's messages name below. The ';' of "N;m" is dropped, giving U3=Nm.
const char *const GoldenHeader = "[FILE INFO]\r\n"
                                 "\r\n"
                                 "FILE TYPE  : ORVI K7 FILE 1.21.00\r\n"
                                 "DATE       : 12/16/26\r\n"
                                 "\r\n"
                                 "Signal 1 : Output Frequency\r\n"
                                 "Signal 2 : NOT USED\r\n"
                                 "Signal 3 : Output Torque\r\n"
                                 "Signal 4 : NOT USED\r\n"
                                 "Signal 5 : NOT USED\r\n"
                                 "Signal 6 : NOT USED\r\n"
                                 "\r\n"
                                 "[DRIVE TYPE]\r\n"
                                 "\r\n"
                                 "20P7\r\n"
                                 "\r\n"
                                 "[FLASH NO.]\r\n"
                                 "\r\n"
                                 "129\r\n"
                                 "\r\n"
                                 "\r\n"
                                 "[TREND RECORDER SIGNALS 5100QR]\r\n"
                                 "\r\n"
                                 "S1= 2;S2= 0;S3=12;S4= 0;S5= 0;S6= 0;\r\n"
                                 "\r\n"
                                 "[TREND RECORDER MIN VALUES]\r\n"
                                 "\r\n"
                                 "M1=0.00;M2=0.00;M3=-50.00;M4=0.00;M5=0.00;M6=0.00;\r\n"
                                 "\r\n"
                                 "[TREND RECORDER MAX VALUES]\r\n"
                                 "\r\n"
                                 "A1=100.00;A2=100.00;A3=50.00;A4=100.00;A5=100.00;A6=100.00;\r\n"
                                 "\r\n"
                                 "[TREND RECORDER UNITS]\r\n"
                                 "\r\n"
                                 "U1=Hz;U2=;U3=Nm;U4=;U5=;U6=;\r\n"
                                 "\r\n"
                                 "[TREND RECORDER SCALE ACTIVE]\r\n"
                                 "\r\n"
                                 "C1=0;C2=0;C3=1;C4=0;C5=0;C6=0;\r\n"
                                 "\r\n"
                                 "[TREND RECORDER DATA]\r\n";

// The private temporary folder of each case lies in a folder of its own.
class TrendFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves TMPDIR so TearDown can put it back, then points it at this case's folder; the
        // recorder's folder is made under it, which is why paths are checked to start with
        // dir.path().
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        InitControlTables();
        // The recorder asks this lambda for each line's time; it captures this, so assigning clock
        // later changes the stamp of the lines that follow.
        record.Clock = [this] { return clock; };
    }
    void TearDown() override {
        record.Close();
        qputenv("TMPDIR", oldTmp);
    }
    // A missing or unopenable file reads as empty bytes, so a comparison fails without stopping
    // the case.
    static QByteArray Read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes bytes under name in the case's folder, replacing any file of that name, and returns
    // its path; a failed open is marked, but the path is still returned.
    QString Write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The header the recorder writes, then `data`, each line ended by CR LF.
    QString FileWith(const QStringList &data,
                     const QStringList &header = TrendFileHeaderLines(SampleHeader())) {
        // Every call writes the same name, so each case of a table replaces the file of the one
        // before.
        QByteArray bytes;
        for (const QString &l : header + data)
            bytes += l.toLatin1() + "\r\n";
        return Write(QStringLiteral("hand.K7O"), bytes);
    }
    // A well-formed 88-character data line: six 12-character fields, each "Sn=" with a value
    // right-aligned in 8 characters and ';' (72 in all), then "TM=", a 12-character time and ';'.
    static QString DataLine(const char *time = "10:00:00:000") {
        return QStringLiteral(
                   "S1=    1.00;S2=    2.00;S3=    3.00;S4=    4.00;S5=    5.00;S6=    6.00;TM=%1;")
            .arg(QLatin1String(time));
    }
    // Mode 0 counts the data lines into count; mode 1, tried below, leaves it at 0.
    bool ReadBack(const QString &path, int &count) { return reader.ReadTrendFileHeader(path, 0, count); }

    QTemporaryDir dir;
    QByteArray oldTmp;
    // The time of every recorded line unless a case changes it, written as TM=13:04:05:067.
    QTime clock{13, 4, 5, 67};
    TrendRecordFile record;
    TrendFileReader reader;
    // Receives the messages the reader shows; cases queue the ones expected, with their answers,
    // through Expect and check AllShown or Shown afterwards.
    ScriptedMessages msgs;
};

} // namespace

TEST_F(TrendFile, HeaderAndDataLinesByteForByte) {
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    EXPECT_TRUE(record.TrendRecordFileOpen);
    EXPECT_TRUE(record.TrendRecordFileExists);
    // Opening with a header marks the file open and existing, but nothing counts as recorded until
    // a sample is written.
    EXPECT_FALSE(record.TrendDataRecorded);
    // The recording lies in a folder below this case's temporary folder.
    const QString path = record.Path();
    ASSERT_TRUE(path.startsWith(dir.path() + QLatin1Char('/')));
    EXPECT_EQ(Read(path), QByteArray(GoldenHeader));

    // Values beyond a field are kept at its ends, so that the line reads back; no value is 0.
    EXPECT_EQ(record.WriteSample({1.5, -0.1, 100000.0, -12345, std::nan(""), 12.346}),
              TrendRecordFile::Written::Line);
    // Only the stamp of the next line changes: the last millisecond of the day, written in full as
    // 23:59:59:999.
    clock = QTime(23, 59, 59, 999);
    EXPECT_EQ(record.WriteSample({0, 0, 0, 0, 0, 0}), TrendRecordFile::Written::Line);
    EXPECT_TRUE(record.TrendDataRecorded);
    EXPECT_EQ(record.TrendRecordedSamples, 2);
    // Trace of the first sample: 1.5 gives "    1.50", -0.1 "   -0.10", 100000 is kept at
    // "99999.99" and -12345 at "-9999.99", NaN is written as "    0.00", and 12.346 rounds to "
    // 12.35".
    const QByteArray line1 =
        "S1=    1.50;S2=   -0.10;S3=99999.99;S4=-9999.99;S5=    0.00;S6=   12.35;TM=13:04:05:067;";
    const QByteArray line2 =
        "S1=    0.00;S2=    0.00;S3=    0.00;S4=    0.00;S5=    0.00;S6=    0.00;TM=23:59:59:999;";
    // 88 characters plus CR LF make the 90 bytes per line that later cases count on.
    EXPECT_EQ(line1.size(), 88);
    // Each line is in the file as soon as it is written, before any close.
    EXPECT_EQ(Read(path), QByteArray(GoldenHeader) + line1 + "\r\n" + line2 + "\r\n");

    // A new header empties the file and clears the unsaved mark.
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    EXPECT_EQ(record.TrendRecordedSamples, 0);
    EXPECT_FALSE(record.TrendDataRecorded);
    EXPECT_EQ(Read(path), QByteArray(GoldenHeader));
    EXPECT_TRUE(record.Close());
    EXPECT_FALSE(record.TrendRecordFileOpen);
    // After Close no sample is written, not even an empty one.
    EXPECT_EQ(record.WriteSample({}), TrendRecordFile::Written::Failed);
}

TEST_F(TrendFile, RecordingReadsBackWhole) {
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    // Sample i holds i*0.5, -i*0.25 and 100000, which the writer keeps at 99999.99; the last, i =
    // 249, gives 124.5.
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(record.WriteSample({i * 0.5, -i * 0.25, 100000, 0, 0, 0}), TrendRecordFile::Written::Line);
    record.Close();
    int count = -1;
    ASSERT_TRUE(ReadBack(record.Path(), count));
    EXPECT_EQ(count, 250);
    EXPECT_TRUE(reader.MinComplete() && reader.MaxComplete() && reader.UnitsComplete() &&
                reader.ScaleComplete());
    EXPECT_TRUE(reader.TrendFileHasMilliseconds);
    EXPECT_EQ(FileDriveType, 201);
    EXPECT_EQ(FileFirmwareNo, 129);
    // As these checks show, SignalFileValues 6 and 8 hold the items of S1 and S3, 14 and 20 the
    // minimum and maximum of signal 3, and 0 and 2 values of the last data line read.
    EXPECT_EQ(SignalFileValues[6], 2);
    EXPECT_EQ(SignalFileValues[8], 12);
    EXPECT_EQ(SignalFileValues[14], -50);
    EXPECT_EQ(SignalFileValues[20], 50);
    EXPECT_EQ(SignalFileUnits[1], QStringLiteral("Hz"));
    EXPECT_EQ(SignalFileUnits[2], QString());
    EXPECT_EQ(SignalFileUnits[3], QStringLiteral("Nm"));
    EXPECT_TRUE(SignalFileScaleActive[3]);
    EXPECT_FALSE(SignalFileScaleActive[1]);
    // The last line read.
    EXPECT_DOUBLE_EQ(SignalFileValues[0], 124.5);
    EXPECT_DOUBLE_EQ(SignalFileValues[2], 99999.99);
    // The last line's time, kept as its text with milliseconds.
    EXPECT_EQ(SignalFileText, QStringLiteral("13:04:05:067"));
    // Mode 1 counts nothing.
    ASSERT_TRUE(reader.ReadTrendFileHeader(record.Path(), 1, count));
    EXPECT_EQ(count, 0);
    // Reading a file the recorder wrote shows no message at all.
    EXPECT_TRUE(msgs.Shown.isEmpty());
}

TEST_F(TrendFile, TheRecorderStopsAtItsLastLine) {
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    // Each of the first TrendFileMaxSamples samples is accepted as a line.
    for (int i = 0; i < TrendFileMaxSamples; ++i)
        ASSERT_EQ(record.WriteSample({1, 2, 3, 4, 5, 6}), TrendRecordFile::Written::Line) << i;
    // One more is refused as Full, and neither written nor counted.
    EXPECT_EQ(record.WriteSample({1, 2, 3, 4, 5, 6}), TrendRecordFile::Written::Full);
    EXPECT_EQ(record.TrendRecordedSamples, TrendFileMaxSamples);
    record.Close();
    const QByteArray bytes = Read(record.Path());
    // 42 header lines plus one per accepted sample, so the refused one left no bytes.
    EXPECT_EQ(bytes.count('\n'), 42 + TrendFileMaxSamples);
    int count = 0;
    ASSERT_TRUE(ReadBack(record.Path(), count));
    EXPECT_EQ(count, TrendFileMaxSamples);
}

TEST_F(TrendFile, AFullDiskKeepsTheLinesWrittenSoFar) {
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    ASSERT_EQ(record.WriteSample({1, 2, 3, 4, 5, 6}), TrendRecordFile::Written::Line);
    const QString path = record.Path();
    // Size after the header and one line; the limit below lets only 40 more bytes in, less than
    // the 90 a line takes.
    const qint64 size = QFileInfo(path).size();
    // A file size limit stands in for the full disk: the next line fits only in part.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(size + 40);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = record.WriteSample({1, 2, 3, 4, 5, 6});
    // The limit is restored before any check, so a failing check cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, TrendRecordFile::Written::Failed);
    // The failed sample is not counted.
    EXPECT_EQ(record.TrendRecordedSamples, 1);
    EXPECT_EQ(QFileInfo(path).size(), size); // no part of a line stays
    record.Close();
    int count = 0;
    ASSERT_TRUE(ReadBack(path, count));
    EXPECT_EQ(count, 1);
}

TEST_F(TrendFile, ARecordingFolderNotOursAloneIsReplaced) {
    // Someone else's folder (here: one open to all) under the usual name.
    const QString usual = dir.path() + QStringLiteral("/k7link-") + QString::number(getuid());
    // Removes any empty folder of that name so that mkdir makes a fresh one here.
    QDir().rmdir(usual);
    ASSERT_TRUE(QDir().mkdir(usual));
    // 0777 leaves the folder writable by all, which the recorder must refuse.
    ASSERT_EQ(chmod(QFile::encodeName(usual).constData(), 0777), 0);
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    const QString path = record.Path();
    // The recording goes to another folder, still below this case's temporary folder, and nothing
    // is written into the open one.
    EXPECT_FALSE(path.startsWith(usual + QLatin1Char('/')));
    EXPECT_TRUE(path.startsWith(dir.path() + QLatin1Char('/')));
    EXPECT_FALSE(QFileInfo::exists(usual + QStringLiteral("/K7OSC.TMP")));
    EXPECT_EQ(Read(path), QByteArray(GoldenHeader));
}

TEST_F(TrendFile, ReaderRulesAtTheirEdges) {
    const QStringList header = TrendFileHeaderLines(SampleHeader());
    // header.size() + 1: 43, since the header has 42 lines.
    const int firstData = int(header.size()) + 1; // line number of the first data line
    // Shown when the data section is reached with no signal line accepted before it.
    const QString tooEarly = QStringLiteral(" Signal Information must be before osc.data!");
    // Copies the header with one 1-based file line replaced, so a case spoils exactly the line its
    // message names.
    auto replaced = [&](int lineNo, const QString &with) {
        QStringList h = header;
        h[lineNo - 1] = with;
        return h;
    };
    // The messages a case shows: none, one, or several in order.
    struct Shown {
        QStringList list;
        Shown() = default;
        Shown(const QString &one) : list{one} {}
        Shown(std::initializer_list<QString> many) : list(many) {}
    };
    struct Case {
        const char *what;
        QStringList header;
        QStringList data;
        // ok and count are what the read must return; count is checked only when ok is true.
        bool ok;
        int count;
        Shown messages; // errors, or one question answered OK
        // true makes the expected messages questions (Confirmation), false makes them errors
        // (Error).
        bool question;
    };
    // The six fields of a data line without the time: 72 characters.
    const QString base = DataLine().left(72);
    // Traces of the built lines: remove(5, 1) drops a padding space, leaving S1's value field one
    // short; "100000.00" is one character longer than the 8 it replaces; in the lengths case
    // base.left(71) is 71, base 72, base with "TM=10:00:01" 83, DataLine("10:00:02") with 'x' 85,
    // and a full DataLine with 'x' 89, of which four lines count.
    const Case cases[] = {
        {"a field one character short",
         header,
         {DataLine(), DataLine().remove(5, 1)},
         false,
         0,
         QStringLiteral("Error Trend Recorder data , line : %1!").arg(firstData + 1),
         true},
        {"a value of 100000.00",
         header,
         {DataLine().replace(QStringLiteral("    3.00"), QStringLiteral("100000.00"))},
         false,
         0,
         QStringLiteral("Error Trend Recorder data , line : %1!").arg(firstData),
         true},
        {"a NUL in a value",
         header,
         {DataLine().replace(5, 1, QChar(0))},
         false,
         0,
         QStringLiteral("Error Trend Recorder data , line : %1!").arg(firstData),
         true},
        {"lines of 71, 72, 83, 85 and 89 characters",
         header,
         {base.left(71), base, base + QStringLiteral("TM=10:00:01"), DataLine("10:00:02") + QLatin1Char('x'),
          DataLine("10:00:03:000") + QLatin1Char('x')},
         true,
         4,
         {},
         false},
        {"an empty unit",
         replaced(36, QStringLiteral("U1=;U2=;U3=;U4=;U5=;U6=;")),
         {DataLine()},
         true,
         1,
         {},
         false},
        {"a minimum too short for its field",
         replaced(28, QStringLiteral("M1=0.00;M2=0.00;M3=0.00;M4=0.00;M5=0.00;M6=0;")),
         {},
         false,
         0,
         QStringLiteral("Error Trend Recorder Minimum Scaling Value line : 28!"),
         true},
        {"a maximum that is no number",
         replaced(32, QStringLiteral("A1=1.00;A2=x.00;A3=1.00;A4=1.00;A5=1.00;A6=1.00;")),
         {},
         false,
         0,
         QStringLiteral("Error Trend Recorder Maximum Scaling Value line : 32!"),
         true},
        {"five units",
         replaced(36, QStringLiteral("U1=;U2=;U3=;U4=;U5=;")),
         {},
         false,
         0,
         QStringLiteral("Error Trend Recorder Unit Value line : 36!"),
         true},
        {"a scale flag that is no number",
         replaced(40, QStringLiteral("C1=0;C2=0;C3=y;C4=0;C5=0;C6=0;")),
         {},
         false,
         0,
         QStringLiteral("Error Trend Recorder Active Scaling line : 40!"),
         true},
        {"a bad signal line",
         replaced(24, QStringLiteral("S1= 2;S2= 0;X3=12;S4= 0;S5= 0;S6= 0;")),
         {},
         false,
         0,
         QStringLiteral("Error Trend Recorder signal data , line : 24!"),
         true},
        {"a signal line of 35 characters is passed over",
         replaced(24, QStringLiteral("S1= 2;S2= 0;S3=12;S4= 0;S5= 0;S6= 0")),
         {DataLine()},
         false,
         0,
         tooEarly,
         false},
        {"a flash number of 7 characters",
         replaced(19, QStringLiteral("1234567")),
         {},
         false,
         0,
         QStringLiteral("FLASH NO. line Error, file transfer aborted!"),
         false},
        {"an unknown drive type",
         replaced(15, QStringLiteral("99X9")),
         {},
         false,
         0,
         QStringLiteral("DRIVE TYPE line Error, file transfer aborted!"),
         false},
        {"no data section", header.mid(0, 41), {}, true, 0, {}, false},
        {"no signal line",
         header.mid(0, 22),
         {},
         false,
         0,
         QStringLiteral("Signal information missing!"),
         false},
        {"no flash number",
         replaced(19, QString()),
         {},
         false,
         0,
         {QStringLiteral(
              "Flash number Information must be set before parameter section!, file transfer aborted!"),
          tooEarly},
         false},
    };
    // For each case the expected messages are queued first, in order and answered OK, then the
    // file is written and read.
    for (const Case &c : cases) {
        for (const QString &m : c.messages.list)
            msgs.Expect(c.question ? MsgKind::Confirmation : MsgKind::Error, m, MsgResult::OK);
        int count = -1;
        EXPECT_EQ(ReadBack(FileWith(c.data, c.header), count), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.what;
        }
        // Every queued message must have been shown by the end of its case.
        EXPECT_TRUE(msgs.AllShown()) << c.what;
    }
    // A question answered Cancel stops the read all the same, and says so.
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Error Trend Recorder data , line : %1!").arg(firstData), MsgResult::Cancel);
    int count = 0;
    // The short-field line is the first data line here, so the question names line firstData, 43.
    EXPECT_FALSE(ReadBack(FileWith({DataLine().remove(5, 1)}), count));
    // The Cancel answer leaves the global FileLoadAborted set.
    EXPECT_TRUE(FileLoadAborted);
}

TEST_F(TrendFile, LineEndsTimesAndSectionOrder) {
    const QStringList header = TrendFileHeaderLines(SampleHeader());
    // Joins lines with the given ending after each, so endings other than CR LF can be tried.
    auto join = [&](const QStringList &lines, const char *end) {
        QByteArray b;
        for (const QString &l : lines)
            b += l.toLatin1() + end;
        return b;
    };
    int count = 0;
    // LF alone reads like CR LF.
    ASSERT_TRUE(
        ReadBack(Write(QStringLiteral("lf.K7O"), join(header + QStringList{DataLine()}, "\n")), count));
    EXPECT_EQ(count, 1);
    // CR alone, or a line over 64 KiB: the line is named, as other bad lines are, whatever the
    // file's size.
    const auto badLine = [](int n) {
        return QStringLiteral("Error Trend Recorder data , line : %1!").arg(n);
    };
    // 1000 data lines of 88 characters plus a CR each come to about 89000 bytes, more than 64 KiB.
    QStringList many = header;
    for (int i = 0; i < 1000; ++i)
        many << DataLine();
    struct Bad {
        const char *name;
        QByteArray bytes;
        int line;
    };
    for (const Bad &b : {Bad{"CR only", join(header + QStringList{DataLine()}, "\r"), 1},
                         Bad{"CR only, over 64 KiB", join(many, "\r"), 1},
                         Bad{"a line over 64 KiB",
                             join(header + QStringList{QString(70000, QLatin1Char('S')), DataLine()}, "\r\n"),
                             int(header.size()) + 1}}) {
        SCOPED_TRACE(b.name);
        msgs.Expect(MsgKind::Confirmation, badLine(b.line));
        EXPECT_FALSE(ReadBack(Write(QStringLiteral("bad.K7O"), b.bytes), count));
    }

    // Old lines without milliseconds, alone and mixed with new ones.
    const QString old = QStringLiteral(
        "S1=    1.00;S2=    2.00;S3=    3.00;S4=    4.00;S5=    5.00;S6=    6.00;TM=10:00:07;");
    // 72 field characters plus "TM=10:00:07;" (12) make 84.
    ASSERT_EQ(old.size(), 84);
    ASSERT_TRUE(ReadBack(FileWith({old, old}), count));
    EXPECT_EQ(count, 2);
    // A file with no line carrying milliseconds leaves the flag cleared, and the time text is kept
    // without them.
    EXPECT_FALSE(reader.TrendFileHasMilliseconds);
    EXPECT_EQ(SignalFileText, QStringLiteral("10:00:07"));
    ASSERT_TRUE(ReadBack(FileWith({old, DataLine("10:00:08:500"), old}), count));
    EXPECT_EQ(count, 3);
    // One line with milliseconds between two without is enough for the flag to be set.
    EXPECT_TRUE(reader.TrendFileHasMilliseconds);

    // Sections in another order read, as long as the signals follow the drive type and flash
    // number, and the data the signals.
    QStringList moved = header.mid(21, 20); // the signal and scaling sections
    // The header's 22nd to 41st lines are the signal section (22 to 25) and the four scaling
    // sections (26 to 41); the scaling sections are put first, then the signal section, then the
    // data heading.
    moved = header.mid(0, 21) + moved.mid(4) + moved.mid(0, 4) + header.mid(41);
    ASSERT_TRUE(ReadBack(FileWith({DataLine()}, moved), count));
    EXPECT_EQ(count, 1);
    // The signal section (the header's 22nd to 25th lines) is moved before the file information,
    // so neither flash number nor drive type has been read when it comes: both are named, the
    // section is refused, and the data then meets no signal line.
    QStringList early = header.mid(21, 4) + header.mid(0, 21) + header.mid(25);
    msgs.Expect(
        MsgKind::Error,
        QStringLiteral(
            "Flash number Information must be set before parameter section!, file transfer aborted!"));
    msgs.Expect(MsgKind::Error,
                QStringLiteral(
                    "Drive Type Information must be set before parameter section!, file transfer aborted!"));
    msgs.Expect(MsgKind::Error, QStringLiteral(" Signal Information must be before osc.data!"));
    EXPECT_FALSE(ReadBack(FileWith({DataLine()}, early), count));

    // The file's own information lines stay the reader's.
    ProjectInfoLines[1] = QStringLiteral("the project's");
    InfoLineCount = 1;
    QStringList info = header;
    // An [INFO] section of one padded line sits inside the file information, which then resumes
    // under its own heading.
    info.insert(2, QStringLiteral("[INFO]"));
    info.insert(3, QStringLiteral("  a line of the file  "));
    info.insert(4, QStringLiteral("[FILE INFO]"));
    ASSERT_TRUE(ReadBack(FileWith({}, info), count));
    // The line is kept with its spaces, in the reader's own list.
    EXPECT_EQ(reader.InfoLines, QStringList{QStringLiteral("  a line of the file  ")});
    EXPECT_EQ(ProjectInfoLines[1], QStringLiteral("the project's"));
    EXPECT_EQ(InfoLineCount, 1);
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(TrendFile, FilesThatAreNoTrendFilesAreRefusedAtOnce) {
    const QString error = QStringLiteral("TREND RECORDER DATA FILE ERROR!");
    int count = 0;
    // Bigger than any trend file.
    const QString big = dir.filePath(QStringLiteral("big.K7O"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize fills the file with zero bytes, so it has no line end and its first line is the
        // whole file, longer than MaxTextFileBytes.
        ASSERT_TRUE(f.resize(MaxTextFileBytes + 1));
    }
    // It opens, and its first line is longer than any line of a trend file.
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Error Trend Recorder data , line : 1!"));
    EXPECT_FALSE(ReadBack(big, count));
    // A FIFO and a link to one: no reader would ever come, so no open may wait for one.
    const QString fifo = dir.filePath(QStringLiteral("fifo.K7O"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    msgs.Expect(MsgKind::Warning, error);
    // The reader shows the same warning it gives a missing file, and the call returns.
    EXPECT_FALSE(ReadBack(fifo, count));
    const QString link = dir.filePath(QStringLiteral("link.K7O"));
    ASSERT_TRUE(QFile::link(fifo, link));
    msgs.Expect(MsgKind::Warning, error);
    EXPECT_FALSE(ReadBack(link, count));
    msgs.Expect(MsgKind::Warning, error);
    // A name with no file behind it gets the same warning.
    EXPECT_FALSE(ReadBack(dir.filePath(QStringLiteral("missing.K7O")), count));
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(TrendFile, AFileThatChangesWhileItIsReadEndsTheReadSoundly) {
    QStringList data;
    for (int i = 0; i < 2000; ++i)
        data << DataLine();
    const QString path = FileWith(data);
    // Offset of the first data line, which is the header's length in bytes.
    const qint64 headerBytes = Read(path).indexOf("S1=");
    // Lines added while the reader is at the first ones are read as well.
    bool changed = false;
    // Acts only once, at the reader's first progress report: std::exchange returns false the first
    // time and leaves true for later calls.
    reader.Progress = [&](int) {
        if (std::exchange(changed, true))
            return;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (int i = 0; i < 5; ++i)
            f.write(DataLine().toLatin1() + "\r\n");
    };
    int count = 0;
    ASSERT_TRUE(ReadBack(path, count));
    // The 2000 lines written plus the 5 appended during the read.
    EXPECT_EQ(count, 2005);
    // Cut short under the reader: it ends with what it found, never past the end.
    FileWith(data);
    // The same 2000 lines are written again and the one-shot flag is cleared for the next
    // callback.
    changed = false;
    reader.Progress = [&](int) {
        if (std::exchange(changed, true))
            return;
        // Cuts the file to the header and 10 lines of 90 bytes each.
        ASSERT_TRUE(QFile::resize(path, headerBytes + 10 * 90));
    };
    ASSERT_TRUE(ReadBack(path, count));
    // At least the 10 lines left, fewer than the 2000 first written, and no message shown.
    EXPECT_GE(count, 10);
    EXPECT_LT(count, 2000);
    EXPECT_TRUE(msgs.Shown.isEmpty());
}

TEST_F(TrendFile, AKillWhileTheRecorderIsReArmedLeavesAWholeRecording) {
    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    ASSERT_EQ(record.WriteSample({1, 2, 3, 4, 5, 6}), TrendRecordFile::Written::Line);
    record.Close();
    const QString path = record.Path();
    const QByteArray header(GoldenHeader);
    // 88 characters plus CR LF per data line.
    const int lineBytes = 90;
    // A seeded generator gives the same kill moments on every run.
    std::mt19937 random(39);
    for (int round = 0; round < 200; ++round) {
        // The child gets a copy of record, already set to this path, and re-arms it until killed;
        // it never returns into the test.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Recorder On over and over, with a few lines in between, until killed.
            TrendRecordFile &again = record;
            again.Clock = [] { return QTime(13, 4, 5, 67); };
            for (;;) {
                again.WriteHeader(SampleHeader());
                for (int i = 0; i < 3; ++i)
                    again.WriteSample({1, 2, 3, 4, 5, 6});
            }
        }
        // Kills after 0 to 3999 microseconds, at any step of the child's loop.
        usleep(useconds_t(random() % 4000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const QByteArray bytes = Read(path);
        // Whatever the moment, the file holds the whole header followed by a whole number of
        // 90-byte lines.
        ASSERT_TRUE(bytes.startsWith(header)) << "round " << round << ": " << bytes.size() << " bytes";
        ASSERT_EQ((bytes.size() - header.size()) % lineBytes, 0) << "round " << round;
    }

    // What the kills left goes when the recorder starts again: every fresh header file no one
    // writes, not one being written, nor a file of another name.
    const QDir folder(record.Folder());
    // Lists plain and hidden files by name, so the expected list below has a set order.
    const auto entries = [&] { return folder.entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    // The recording's name with three suffixes: six letters and digits, one with a hyphen, and a
    // single letter.
    for (const QString &name : {QStringLiteral("K7OSC.TMP.aB3dE9"), QStringLiteral("K7OSC.TMP.my-one"),
                                QStringLiteral("K7OSC.TMP.x")}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Held under an exclusive flock during the first sweep.
    const int written =
        ::open(QFile::encodeName(folder.filePath(QStringLiteral("K7OSC.TMP.Writer"))).constData(),
               O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(written, 0);
    ASSERT_EQ(::flock(written, LOCK_EX), 0);
    // Access time left as it is, modification time set 60 seconds back, for every file in the
    // folder, the recording included.
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    for (const QString &name : entries())
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder.filePath(name)).constData(), old, 0), 0);
    // At least the file with the six-character suffix goes; the kills may have left more.
    EXPECT_GE(record.RemoveLeftovers(), 1);
    // What stays: the recording, the locked file, and the two with other suffix shapes.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("K7OSC.TMP"), QStringLiteral("K7OSC.TMP.Writer"),
                                      QStringLiteral("K7OSC.TMP.my-one"), QStringLiteral("K7OSC.TMP.x")}));
    ::close(written);
    // Once the lock is released the sweep removes K7OSC.TMP.Writer, and only it.
    EXPECT_EQ(record.RemoveLeftovers(), 1) << "the writer has let go";
    EXPECT_EQ(Read(path).left(header.size()), header) << "the recording stays";
}

// Two copies of the program re-arming their recorders at the same time, both killed at any moment:
// each keeps a file of its own, whole, that holds only the lines it recorded.
TEST_F(TrendFile, TwoRecordersKilledWhileReArmingEachKeepOnlyTheirOwnLines) {
    const QByteArray header(GoldenHeader);
    const QTime at(13, 4, 5, 67);
    std::mt19937 random(52);
    for (int round = 0; round < 100; ++round) {
        std::array<pid_t, 2> child{};
        std::array<QString, 2> path;
        for (int k = 0; k < 2; ++k) {
            // The child sends its file's path through this pipe; the parent reads until every
            // write end is closed.
            int up[2];
            ASSERT_EQ(::pipe(up), 0);
            child[size_t(k)] = fork();
            ASSERT_GE(child[size_t(k)], 0);
            if (child[size_t(k)] == 0) {
                ::close(up[0]);
                // Each child records its own value, 1 or 2, in all six fields.
                const double v = k + 1;
                TrendRecordFile mine;
                mine.Clock = [at] { return at; };
                // Its file is named once its first recording is in place.
                if (!mine.WriteHeader(SampleHeader()) ||
                    mine.WriteSample({v, v, v, v, v, v}) != TrendRecordFile::Written::Line)
                    _exit(1);
                const QByteArray named = QFile::encodeName(mine.Path());
                if (::write(up[1], named.constData(), size_t(named.size())) != named.size())
                    _exit(1);
                ::close(up[1]);
                for (;;) {
                    mine.WriteHeader(SampleHeader());
                    for (int i = 0; i < 3; ++i)
                        mine.WriteSample({v, v, v, v, v, v});
                }
            }
            ::close(up[1]);
            // With its own write end closed, the parent sees end of file as soon as the child
            // closes its end after writing the path.
            QByteArray named;
            char buffer[512];
            // Blocks until the child has named its file, so both children are recording before the
            // delay starts.
            for (ssize_t n; (n = ::read(up[0], buffer, sizeof buffer)) > 0;)
                named.append(buffer, n);
            ::close(up[0]);
            path[size_t(k)] = QFile::decodeName(named);
        }
        // One random delay of 0 to 3999 microseconds, then both are killed one after the other.
        usleep(useconds_t(random() % 4000));
        for (pid_t c : child) {
            ASSERT_EQ(kill(c, SIGKILL), 0);
            int status = 0;
            ASSERT_EQ(waitpid(c, &status, 0), c);
        }
        // An empty path means a child exited before naming its file.
        ASSERT_FALSE(path[0].isEmpty() || path[1].isEmpty()) << "round " << round;
        // The two copies must have been given different files.
        ASSERT_NE(path[0], path[1]) << "round " << round;
        for (int k = 0; k < 2; ++k) {
            const double v = k + 1;
            // The one data line this copy can have written, built with the recorder's own
            // formatting at the set time.
            const QByteArray own = TrendFileDataLine({v, v, v, v, v, v}, at).toLatin1() + "\r\n";
            const QByteArray bytes = Read(path[size_t(k)]);
            ASSERT_TRUE(bytes.startsWith(header)) << "round " << round << ", copy " << k;
            const QByteArray data = bytes.mid(header.size());
            // The data part must be whole copies of that line alone: a line of the other copy, or
            // a part of a line, leaves bytes that do not match.
            ASSERT_EQ(data, own.repeated(int(data.size() / own.size())))
                << "round " << round << ", copy " << k;
        }
    }
}

// A recorder takes a folder that is its own alone: none that a living recorder holds, no name
// that holds anything but a private folder of ours, never through a link. A recorder that has
// ended leaves its folder and its recording to the next one.
TEST_F(TrendFile, EachRecorderTakesAFolderOfItsOwn) {
    // Names are appended directly to this folder, which therefore ends in a separator.
    const QString base = GetTempDir();
    QTemporaryDir elsewhere;
    // recorder1 to recorder3 are taken by a link to another folder, a plain file and a folder
    // others may read (0755), so the first name the recorder takes is recorder4.
    ASSERT_TRUE(QFile::link(elsewhere.path(), base + QStringLiteral("recorder1")));
    {
        QFile plain(base + QStringLiteral("recorder2"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkdir(base + QStringLiteral("recorder3")));
    ASSERT_EQ(chmod(QFile::encodeName(base + QStringLiteral("recorder3")).constData(), 0755), 0);

    ASSERT_TRUE(record.WriteHeader(SampleHeader()));
    EXPECT_EQ(record.Folder(), base + QStringLiteral("recorder4/"));
    EXPECT_EQ(record.Path(), base + QStringLiteral("recorder4/K7OSC.TMP"));
    // Nothing was made through the link, nor inside recorder3.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(base + QStringLiteral("recorder3")).isEmpty());

    QString left;
    {
        // A second recorder alive beside the first takes the next name, recorder5.
        TrendRecordFile second;
        second.Clock = [this] { return clock; };
        ASSERT_TRUE(second.WriteHeader(SampleHeader()));
        ASSERT_EQ(second.WriteSample({1, 2, 3, 4, 5, 6}), TrendRecordFile::Written::Line);
        left = second.Path();
        EXPECT_EQ(left, base + QStringLiteral("recorder5/K7OSC.TMP"));
        EXPECT_EQ(Read(record.Path()), QByteArray(GoldenHeader)) << "the first's file is its own";
    }
    // Made after the second has ended, a new recorder reports the second's path before writing any
    // header.
    TrendRecordFile next;
    EXPECT_EQ(next.Path(), left);
    // 42 header lines plus the one sample, left as the second wrote them.
    EXPECT_EQ(Read(left).count('\n'), 43) << "taken over as it was left";
}
