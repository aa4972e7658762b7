// The parameter report: its rows on a small parameter set, its value texts, and print, preview,
// printer setup and export as a user runs them from the overview window.
#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "params/report.h"
#include "platform/memoview.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/winv2.h"
#include "tests/support/fake_services.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {
using Rows = std::vector<std::array<QString, 3>>;

// Builds the description cell the report is expected to hold: four spaces, the code, one space,
// then the name passed through PadRight with width 55. The report's description lines are compared
// with this for equality, so their layout must match it exactly.
QString Desc(const char *code, const char *name) {
    return QStringLiteral("    ") + QLatin1String(code) + QLatin1Char(' ') +
           PadRight(55, QLatin1String(name));
}

// Every term of the text (split at "+") occurs in the line, letters in any case.
bool Match(const QString &text, const QString &line) {
    // A line matches only if every "+"-separated term occurs in it, ignoring case. For example,
    // "time+s" matches the row holding "Acceleration time" and "-0.0 s" because both terms are
    // found. An empty text yields one empty term, which every line contains.
    for (const QString &term : text.split(QLatin1Char('+')))
        if (!line.contains(term, Qt::CaseInsensitive))
            return false;
    return true;
}

// Rebuilds the shared global state for each test: the control tables, a beep counter, a printer
// query driven by the printer flag, an eight-record parameter set, and a PDF printer that writes
// into the temporary folder.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before Make, which overwrites records 1 to 8 of ParamList in place. TearDown calls
        // it again so those records do not reach other tests.
        InitControlTables();
        // Counts beeps so tests can check how many warnings beeped.
        SetBeepHook([this] { ++beeps; });
        // Tests set printer to false to stand for a machine with no printer of its own.
        SetPrinterQuery([this] { return printer; });
        OverviewReportOpen = false;
        ProjectInformationTextHook = nullptr;
        // A small parameter set: two basic parameters, four advanced ones, two of groups S and s.
        ParamCount = 8;
        // Scale 100 gives two decimals, so 12.5 is reported as "12.50 Hz".
        Make(1, 'B', 1, "Frequency reference", 0, 100, "Hz", 12.5f);
        // Edit type 1 is a list. Value 1 selects the second choice, "01-Terminal", as the list
        // report expects.
        ParamRec &list = Make(2, 'B', 2, "Run source", 1, 1, "", 1);
        AddChoice(list, QStringLiteral("00-Keypad"), true, true, true, true);
        AddChoice(list, QStringLiteral("01-Terminal"), true, true, true, true);
        // The first mode flag is false, so value 2 is forbidden in control mode 0. The
        // disabled-setting test and the comparison drive value rely on this.
        AddChoice(list, QStringLiteral("02-Serial communication"), false, true, true, true);
        // A negative zero checks that the sign of zero survives formatting ("-0.0 s").
        Make(3, 'A', 5, "Acceleration time", 0, 10, "s", -0.0f);
        // Edit type 2 shows a parameter reference. The value 102 names register 101, which is the
        // Tag of record 1, so it reads "B0001".
        Make(4, 'A', 150, "Monitor reference", 2, 1, "", 102); // refers to record 1 (register 101)
        // Hidden records stay out of the list even when advanced parameters are on.
        Make(5, 'A', 6, "Hidden one", 0, 1, "", 1).Hidden = true;
        // AdvancedLevel 1 appears only once OptAdvancedParameters is set.
        Make(6, 'A', 7, "Advanced one", 0, 1, "V", 2).AdvancedLevel = 1;
        // Groups S and s have no title, so each is listed under a "[]" heading row.
        Make(7, 'S', 10, "Service counter", 0, 1, "h", 100);
        Make(8, 's', 11, "Service flag", 0, 1, "", 0);
        DriveType = 1205;
        // FirmwareNo 0 is reported as "Firmware Version: Standard"; 129 reads "1.29".
        FirmwareNo = 0;
        ProjectName.clear();
        CurrentFileName.clear();
        for (QString &line : ProjectInfoLines)
            line.clear();
        // Printing goes to a PDF file in the temporary folder, so print tests can read
        // printed.pdf.
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    }
    // Clears the hooks and the advanced option, then rebuilds the control tables that Make
    // overwrote.
    void TearDown() override {
        SetBeepHook(nullptr);
        SetPrinterQuery(nullptr);
        OptAdvancedParameters = false;
        InitControlTables();
    }

    // Resets record i to a default ParamRec before filling it, so no field carries over from an
    // earlier test. Tag is 100 + i, the register that reference values look up one below: value
    // 102 finds record 1 with Tag 101. The same value goes to all four modes, the default and the
    // transfer value. The modified report therefore lists nothing until a test changes
    // ModeValues[0], and the comparison finds no difference until a test changes TransferValue.
    // The reference is returned so callers can set Hidden or AdvancedLevel on it.
    static ParamRec &Make(int i, char group, int number, const char *name, int edit, float scale,
                          const char *unit, float value) {
        ParamRec &r = *ParamList[size_t(i)];
        r = ParamRec();
        r.ListNo = Word(i);
        r.Group = group;
        r.SubGroup = '0';
        r.Number = Word(number);
        r.Tag = Word(100 + i);
        r.Name = QLatin1String(name);
        r.Unit = QLatin1String(unit);
        r.EditType = Byte(edit);
        r.Scale = scale;
        r.ModePresent = {true, true, true, true};
        r.FirmwareSet = AllFirmware();
        r.ModeValues = {value, value, value, value};
        r.ActiveDefault = value;
        r.TransferValue = value;
        return r;
    }
    static ParamRec &P(int i) { return *ParamList[size_t(i)]; }

    // Zips the three column lists into rows. value(i) yields an empty string past the end, so a
    // length mismatch is reported by the EXPECTs rather than crashing the loop.
    static Rows RowsOf(const TOVRV &f) {
        Rows rows;
        EXPECT_EQ(f.ReportSettingLines.size(), f.ReportDescriptionLines.size());
        EXPECT_EQ(f.ReportDriveLines.size(), f.ReportDescriptionLines.size());
        for (qsizetype i = 0; i < f.ReportDescriptionLines.size(); ++i)
            rows.push_back(
                {f.ReportDescriptionLines[i], f.ReportSettingLines.value(i), f.ReportDriveLines.value(i)});
        return rows;
    }

    QString Path(const QString &name) const { return dir.filePath(name); }
    // Returns an empty array when the file cannot be opened, so a missing file simply compares
    // unequal to the expected content.
    static QByteArray Bytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs pdftotext with -layout and output "-" so the text arrives on standard output, waiting
    // up to 30 seconds. It returns empty text if the tool is missing or writes nothing, which
    // callers assert with a hint.
    static QString PdfText(const QString &file) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // QTemporaryDir removes the folder and every file written into it when the fixture is
    // destroyed.
    QTemporaryDir dir;
    int beeps = 0;
    bool printer = true;
    LogServices logServices_; // the event log goes to the shell's services
    // Declared after logServices_, so the reference binds to an already constructed member;
    // members are initialized in declaration order.
    QStringList &log = logServices_.EventLog;
};

const std::array<QString, 3> Empty = {QString(), QString(), QString()};
std::array<QString, 3> Row(const QString &a, const QString &b = QString(), const QString &c = QString()) {
    return {a, b, c};
}
} // namespace

// The scale picks the number of decimals: 10000 gives four, 1000 three, 100 two, 10 one, and 1
// none. Other scales such as 5 or 0 give two. A negative zero keeps its minus sign. 123456 at
// scale 10000 would be eleven characters ("123456.0000"), so the text is cut to ten: "123456.000".
TEST(ReportValues, FormatReportValueByScaleKeepingTheSignOfZero) {
    struct Case {
        float scale, value;
        const char *text;
    } cases[] = {
        {10000, 1.23456f, "1.2346"},
        {1000, 2.5f, "2.500"},
        {100, 12.5f, "12.50"},
        {10, 3, "3.0"},
        {1, 3, "3"},
        {5, 1, "1.00"},
        {0, 7, "7.00"},
        {10, -0.0f, "-0.0"},
        {1, -0.0f, "-0"},
        {100, -1.5f, "-1.50"},
        {10, 0, "0.0"},
        {10000, 123456.0f, "123456.000"}, // cut to ten characters
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatReportValue(c.scale, c.value), QLatin1String(c.text)) << c.scale << " " << c.value;
}

// The value minus one is the register to find among the records' Tags. 102 gives 101, which is
// record 1 (group B, number 1) and reads "B0001". 104 gives 103, which is record 3 (group A,
// number 5) and reads "A0005". 101 gives 100, which no record has, so it reads "None".
TEST_F(ReportTest, ParameterReferenceNamesTheRecordWhoseRegisterIsOneLess) {
    EXPECT_EQ(FormatReportParameterRef(102), QStringLiteral("B0001"));
    EXPECT_EQ(FormatReportParameterRef(101), QStringLiteral("None")) << "no record has register 100";
    EXPECT_EQ(FormatReportParameterRef(104), QStringLiteral("A0005"))
        << "parameter 5 of group A, sub-group 0";
    // 105.4 rounds to 105, giving register 104, which is record 4 with number 150. The expected
    // text is "A150 " with a trailing space.
    EXPECT_EQ(FormatReportParameterRef(105.4f), QStringLiteral("A150 ")) << "rounded; number 150";
    EXPECT_EQ(FormatReportParameterRef(999), QStringLiteral("None"));
    // The screen names the same records, each in its own form.
    for (const float v : {102.0f, 104.0f, 105.0f, 101.0f})
        EXPECT_EQ(FormatParameterRef(v).trimmed().remove(QLatin1Char('0')),
                  FormatReportParameterRef(v).trimmed().remove(QLatin1Char('0')))
            << v;
    // A record absent in control mode 0 is no longer a match, so its register gives "None".
    P(3).ModePresent[0] = false;
    EXPECT_EQ(FormatReportParameterRef(104), QStringLiteral("None")) << "absent in the control mode";
    // Giving record 2 the same Tag as record 4 makes two records match register 104. The later
    // one, record 4, is the one named.
    P(2).Tag = 104;
    EXPECT_EQ(FormatReportParameterRef(105), QStringLiteral("A150 ")) << "the last match wins";
}

// Kind 0 reports the program memory, the ModeValues[0] column. The header is drive type, firmware
// and two empty rows. Only groups with shown records get a heading. Record 5 (hidden) and record 6
// (advanced) are left out, and empty units leave a trailing space, as in "0 ".
TEST_F(ReportTest, ListReportOfProgramMemory) {
    TOVRV f;
    f.VIEWPARAMETERTABLE(ParamList, 0, 0, 1205);
    const Rows expected = {
        Row(QStringLiteral("Drive Type: ") + DriveTypeToText(1205)),
        Row(QStringLiteral("Firmware Version: Standard")),
        Empty,
        Empty,
        Row(QStringLiteral("[Basic Parameters]")),
        Row(Desc("B001", "Frequency reference"), QStringLiteral("12.50 Hz")),
        Row(Desc("B002", "Run source"), QStringLiteral("01-Terminal")),
        Row(QStringLiteral("[Advanced Parameters]")),
        Row(Desc("A005", "Acceleration time"), QStringLiteral("-0.0 s")),
        Row(Desc("A150", "Monitor reference"), QStringLiteral("B0001")),
        Row(QStringLiteral("[]")), // groups without a title keep their heading row
        Row(Desc("S010", "Service counter"), QStringLiteral("100 h")),
        Row(QStringLiteral("[]")),
        Row(Desc("s011", "Service flag"), QStringLiteral("0 ")),
    };
    EXPECT_EQ(RowsOf(f), expected);
    EXPECT_EQ(beeps, 0);

    // With the advanced option on, record 6 joins the list while hidden record 5 still stays out.
    // Firmware 129 reads "1.29".
    OptAdvancedParameters = true;
    FirmwareNo = 129;
    f.VIEWPARAMETERTABLE(ParamList, 0, 0, 1205);
    EXPECT_EQ(f.ReportDescriptionLines[1], QStringLiteral("Firmware Version: 1.29"));
    EXPECT_TRUE(f.ReportDescriptionLines.contains(Desc("A007", "Advanced one")));
    EXPECT_FALSE(f.ReportDescriptionLines.contains(Desc("A006", "Hidden one")));
}

// Row 5 follows the four header rows and the heading. Kind 1 reads TransferValue, the value
// received from the drive, while kind 0 reads the program value.
TEST_F(ReportTest, DriveValuesAreTheReceivedOnes) {
    P(1).TransferValue = 50;
    TOVRV f;
    f.VIEWPARAMETERTABLE(ParamList, 0, 1, 1205);
    EXPECT_EQ(f.ReportSettingLines[5], QStringLiteral("50.00 Hz"));
    f.VIEWPARAMETERTABLE(ParamList, 0, 0, 1205);
    EXPECT_EQ(f.ReportSettingLines[5], QStringLiteral("12.50 Hz"));
}

// Kind 9 filters rows through source.SearchMatch with source.SearchText. "time+s" keeps only A005,
// which gives the four header rows, the Advanced heading and one row. A group without any match
// loses its heading too.
TEST_F(ReportTest, SearchReportKeepsMatchingRowsOnly) {
    OverviewReportSource source;
    source.Kind = 9;
    source.SearchMatch = Match;
    source.SearchText = QStringLiteral("time+s");
    TOVRV f;
    f.VIEWPARAMETERTABLE(ParamList, 0, 9, 1205, source);
    Rows rows = RowsOf(f);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4], Row(QStringLiteral("[Advanced Parameters]")));
    EXPECT_EQ(rows[5][0], Desc("A005", "Acceleration time"));

    // The setting is part of the searched line.
    source.SearchText = QStringLiteral("terminal");
    f.VIEWPARAMETERTABLE(ParamList, 0, 9, 1205, source);
    ASSERT_EQ(f.ReportDescriptionLines.size(), 6);
    EXPECT_EQ(f.ReportDescriptionLines[5], Desc("B002", "Run source"));

    // With no match at all, only the header rows remain and no headings.
    source.SearchText = QStringLiteral("nothing like this");
    f.VIEWPARAMETERTABLE(ParamList, 0, 9, 1205, source);
    EXPECT_EQ(f.ReportDescriptionLines.size(), 4) << "drive type, firmware and two empty rows";
}

// VIEWPARAMETERTABLE_DEFAULT keeps the records whose program value differs from ActiveDefault,
// here records 1 and 8. Its header has a single empty row, so the first heading is row 3.
TEST_F(ReportTest, ModifiedParametersReport) {
    P(1).ModeValues[0] = 30;
    P(8).ModeValues[0] = 1;
    TOVRV f;
    f.VIEWPARAMETERTABLE_DEFAULT(ParamList, 0, 0, 1205);
    const Rows expected = {
        Row(QStringLiteral("Drive Type: ") + DriveTypeToText(1205)),
        Row(QStringLiteral("Firmware Version: Standard")),
        Empty,
        Row(QStringLiteral("[Basic Parameters]")),
        Row(Desc("B001", "Frequency reference"), QStringLiteral("30.00 Hz")),
        Row(QStringLiteral("[]")),
        Row(Desc("s011", "Service flag"), QStringLiteral("1 ")),
    };
    EXPECT_EQ(RowsOf(f), expected);
}

// All drive values are first set equal to the program values, then records 1, 2, 4, 7 and 8 are
// changed. Record 3 stays equal and is missing from the expected rows. The arguments are program
// drive type 1205, drive firmware 129 and drive type 430; the program firmware comes from
// FirmwareNo (126). Each setting column is formatted by its own value: drive value 104 names
// register 103, "A0005", and drive value 0 is "00-Keypad".
TEST_F(ReportTest, ComparisonListsGroupsSAndsWithBothSettings) {
    for (int i = 1; i <= ParamCount; ++i)
        P(i).TransferValue = P(i).ModeValues[0];
    P(1).TransferValue = 60;
    P(2).TransferValue = 0;
    P(4).TransferValue = 104;
    P(7).TransferValue = 101;
    P(8).TransferValue = 1;
    FirmwareNo = 126;
    TOVRV f;
    f.COMPARE_TABLE(ParamList, 0, 1205, 129, 430);
    const Rows expected = {
        Row(QStringLiteral("Program Drive Type: ") + DriveTypeToText(1205)),
        Row(QStringLiteral("Firmware Version: 1.26")),
        Empty,
        Row(QStringLiteral("Drive Type: ") + DriveTypeToText(430)),
        Row(QStringLiteral("Firmware Version: 1.29")),
        Empty,
        Row(QStringLiteral("[Basic Parameters]")),
        Row(Desc("B001", "Frequency reference"), QStringLiteral("12.50 Hz"), QStringLiteral("60.00 Hz")),
        Row(Desc("B002", "Run source"), QStringLiteral("01-Terminal"), QStringLiteral("00-Keypad")),
        Row(QStringLiteral("[Advanced Parameters]")),
        Row(Desc("A150", "Monitor reference"), QStringLiteral("B0001"), QStringLiteral("A0005")),
        Row(QStringLiteral("[]")),
        Row(Desc("S010", "Service counter"), QStringLiteral("100 h"), QStringLiteral("101 h")),
        Row(QStringLiteral("[]")),
        Row(Desc("s011", "Service flag"), QStringLiteral("0 "), QStringLiteral("1 ")),
    };
    EXPECT_EQ(RowsOf(f), expected);

    // A drive value that the mode does not allow still shows its text.
    P(2).TransferValue = 2;
    f.COMPARE_TABLE(ParamList, 0, 1205, 129, 430);
    EXPECT_EQ(f.ReportDriveLines[8], QStringLiteral("02-Serial communication"));
    EXPECT_EQ(beeps, 0);
}

// Row 6 is B002: the four header rows, the Basic heading and B001 come before it. The program
// value 2 is forbidden in mode 0, so two warnings in the "B2" form are shown, one beep each, and
// the row gets NotFoundInListText(2). The report still runs to the last record.
TEST_F(ReportTest, AListValueWithoutTextIsMarkedAndTheReportGoesOn) {
    // A value the mode forbids: told as disabled, then as not found; the row is marked.
    P(2).ModeValues[0] = 2;
    {
        ScriptedMessages script;
        script.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : B2"))
            .Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B2"));
        TOVRV f;
        f.VIEWPARAMETERTABLE(ParamList, 0, 0, 1205);
        EXPECT_EQ(f.ReportSettingLines[6], NotFoundInListText(2));
        EXPECT_EQ(f.ReportDescriptionLines.last(), Desc("s011", "Service flag")) << "later rows follow";
        EXPECT_EQ(beeps, 2);
    }
    // A value the list does not hold, in the modified and the comparison reports.
    P(2).ModeValues[0] = 9;
    {
        ScriptedMessages script;
        script.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B NO. 2"));
        TOVRV f;
        f.VIEWPARAMETERTABLE_DEFAULT(ParamList, 0, 0, 1205);
        EXPECT_EQ(f.ReportSettingLines[4], NotFoundInListText(9));
        script.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B NO. 2"));
        // Makes S010 differ from its drive value so it closes the comparison. Row 7 is B002: the
        // comparison header takes six rows and the Basic heading one. The drive column keeps its
        // own text, "01-Terminal", because TransferValue is still 1.
        P(7).TransferValue = 5;
        f.COMPARE_TABLE(ParamList, 0, 1205, 0, 1205);
        const Rows rows = RowsOf(f);
        ASSERT_GE(rows.size(), 8u);
        EXPECT_EQ(rows[7],
                  Row(Desc("B002", "Run source"), NotFoundInListText(9), QStringLiteral("01-Terminal")));
        EXPECT_EQ(rows.back()[0], Desc("S010", "Service counter"));
    }
    // The drive's value without a text: beeped and told as the screen's differences list does, the
    // row marked, the report goes on.
    P(2).ModeValues[0] = 1;
    P(2).TransferValue = 9;
    beeps = 0;
    {
        ScriptedMessages script;
        script.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B NO. 2"));
        TOVRV f;
        f.COMPARE_TABLE(ParamList, 0, 1205, 0, 1205);
        EXPECT_TRUE(script.AllShown());
        EXPECT_EQ(beeps, 1);
        const Rows rows = RowsOf(f);
        ASSERT_GE(rows.size(), 8u);
        EXPECT_EQ(rows[7],
                  Row(Desc("B002", "Run source"), QStringLiteral("01-Terminal"), NotFoundInListText(9)));
        EXPECT_EQ(rows.back()[0], Desc("S010", "Service counter"));
    }
}

// With ParamCount 0, a warning is shown and the report holds the single row "No Parameters
// available!".
TEST_F(ReportTest, EmptyParameterTable) {
    ParamCount = 0;
    ScriptedMessages script;
    script.Expect(MsgKind::Warning, QStringLiteral("Parameter List not present!"));
    TOVRV f;
    f.VIEWPARAMETERTABLE(ParamList, 0, 0, 1205);
    EXPECT_EQ(RowsOf(f), Rows{Row(QStringLiteral("No Parameters available!"))});
}

TEST_F(ReportTest, NeedDataHandsRowsInOrderWithProgress) {
    TOVRV f;
    f.ReportDescriptionLines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral("d")};
    f.ReportSettingLines = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4")};
    f.ReportDriveLines = {QString(), QString(), QString(), QStringLiteral("x")};
    // A stale index of 3 checks that REP1BeforePrint rewinds to row 0; otherwise the first rows
    // would be skipped.
    f.ReportRowIndex = 3;
    f.REP1BeforePrint();
    EXPECT_EQ(f.ReportRowIndex, 0);
    std::vector<int> progress;
    QString seen;
    // Each call hands the current row's description, setting and drive cells through QRLabel1,
    // QRLabel2 and QRLabel5. Progress is taken before the row moves on, so four rows give 0, 25,
    // 50 and 75, and it reads 100 once REP1NeedData returns false.
    while (f.REP1NeedData()) {
        progress.push_back(f.Progress);
        seen += f.QRLabel1 + f.QRLabel2 + f.QRLabel5;
    }
    EXPECT_EQ(seen, QStringLiteral("a1b2c3d4x"));
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));
    EXPECT_EQ(f.Progress, 100);
    EXPECT_EQ(f.ReportRowIndex, 5);
}

// For each list kind, Build sets the title, the column labels and the event-log line. Building
// with a file path gives the export log line with that path appended. Kinds 0 and 4 produce the
// same texts, and only the comparison has a second value column.
TEST_F(ReportTest, TitlesHeadingsAndLogLinesPerListKind) {
    struct Case {
        int kind;
        const char *title, *label, *label2, *printLine, *exportLine;
    } cases[] = {
        {0, "Parameter Settings Overview", "Parameter Setting", "",
         "Overview parameter settings print preview", "Parameter overview exported to "},
        {4, "Parameter Settings Overview", "Parameter Setting", "",
         "Overview parameter settings print preview", "Parameter overview exported to "},
        {1, "Drive Settings Overview", "Parameter Setting", "", "Overview drive settings print preview",
         "Drive parameter overview exported to "},
        {2, "Parameter Settings Comparison", "Program Setting", "Drive Setting",
         "Overview parameter settings comparison print preview",
         "Parameter comparison overview exported to "},
        {5, "Modified Parameters", "Program Setting", "",
         "Overview modified parameter settings print preview",
         "Overview modified parameter settings export to "},
        {9, "Parameter Search Overview", "Parameter Setting", "", "Overview parameter search print preview",
         "Overview parameter search export to "},
    };
    for (const Case &c : cases) {
        OverviewReportSource source;
        source.Kind = c.kind;
        TOVRV print, exported;
        ASSERT_TRUE(print.Build(source)) << c.kind;
        ASSERT_TRUE(exported.Build(source, QStringLiteral("/x/r.TXT")));
        EXPECT_EQ(print.Title, QLatin1String(c.title)) << c.kind;
        EXPECT_EQ(print.ValueLabel, QLatin1String(c.label)) << c.kind;
        EXPECT_EQ(print.ValueLabel2, QLatin1String(c.label2)) << c.kind;
        EXPECT_EQ(print.EventLogLine, QLatin1String(c.printLine)) << c.kind;
        EXPECT_EQ(exported.EventLogLine, QLatin1String(c.exportLine) + QStringLiteral("/x/r.TXT")) << c.kind;
        EXPECT_FALSE(print.ReportDescriptionLines.isEmpty()) << c.kind;
    }
    // Kind 3 has no report: Build returns false and leaves the rows empty.
    TOVRV other;
    OverviewReportSource source;
    source.Kind = 3;
    EXPECT_FALSE(other.Build(source));
    EXPECT_TRUE(other.ReportDescriptionLines.isEmpty());
}

// ---- Export

TEST_F(ReportTest, ExportForcesTheFormatsExtension) {
    // The text export always writes ".TXT". A matching extension in any case is replaced silently,
    // a missing one is added silently, and a different one is replaced after a warning. Only the
    // last suffix counts: "my.project.rtf" becomes "my.project.TXT".
    struct Case {
        const char *typed, *written;
        bool warned;
    } cases[] = {
        {"report.txt", "report.TXT", false},        {"report.TXT", "report.TXT", false},
        {"report.doc", "report.TXT", true},         {"report", "report.TXT", false},
        {"my.project.rtf", "my.project.TXT", true},
    };
    for (const Case &c : cases) {
        // Removing the expected file first means an existence check can only pass through this
        // run's export.
        QFile::remove(Path(QLatin1String(c.written)));
        ScriptedMessages script;
        script.ExpectSaveFile(Path(QLatin1String(c.typed)));
        if (c.warned)
            script.Expect(
                MsgKind::Warning,
                QStringLiteral("The Extension specified does not match the export file extension, the "
                               "program will automatically update the specified extension to the "
                               "correct export extension."));
        log.clear();
        ExportOverview(ReportFormat::Text, OverviewReportSource{});
        EXPECT_TRUE(QFileInfo::exists(Path(QLatin1String(c.written)))) << c.typed;
        EXPECT_EQ(log, QStringList{QStringLiteral("Parameter overview exported to ") +
                                   Path(QLatin1String(c.written))});
        // With no project name set, LastDialogDir holds "K7PROJECT.txt".
        EXPECT_EQ(script.LastDialogDir, QStringLiteral("K7PROJECT.txt"));
    }
    // The typed ".doc" name is never created; only the corrected ".TXT" file is written.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("report.doc"))));
}

// The project name becomes the proposed file name, but the exported text carries neither the name
// nor the information lines. Those appear only in the printout, as PrintShowsProjectAndInformation
// checks.
TEST_F(ReportTest, ExportedReportHasNoProjectNameOrInformation) {
    ProjectName = QStringLiteral("Cabinet 4");
    ProjectInfoLines[1] = QStringLiteral("Information that only a printout shows");
    ScriptedMessages script;
    script.ExpectSaveFile(Path(QStringLiteral("r")));
    ExportOverview(ReportFormat::Text, OverviewReportSource{});
    EXPECT_EQ(script.LastDialogDir, QStringLiteral("Cabinet 4")) << "the project name is the proposed name";
    const QStringList lines =
        DecodeWindows1252(Bytes(Path(QStringLiteral("r.TXT")))).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Parameter Settings Overview"));
    EXPECT_EQ(lines[2], QStringLiteral("User Information"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Project:"));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Parameter Description")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Information that only")));
    // The progress window came and went.
    EXPECT_EQ(WinV2().Label1->text(), QStringLiteral("Export to Text File in progress..."));
    EXPECT_FALSE(WinV2().isVisible());
    EXPECT_EQ(WinV2().windowTitle(), QStringLiteral("ORVI, K7 Link Software"));
}

// The typed "r.pdf" is turned into "r.PDF", which already exists, so the replace question names
// that file.
TEST_F(ReportTest, ReplaceQuestionAnsweredNoWritesNothing) {
    const QString file = Path(QStringLiteral("r.PDF"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        ScriptedMessages script;
        script.ExpectSaveFile(Path(QStringLiteral("r.pdf")))
            .Expect(MsgKind::Warning, file + QStringLiteral(" already exists!\rDo you want to replace it?"),
                    MsgResult::No);
        ExportOverview(ReportFormat::Pdf, OverviewReportSource{});
    }
    // Answering No leaves the old bytes, logs nothing and leaves the progress window hidden.
    // Answering Yes below writes a real PDF and logs one line.
    EXPECT_EQ(Bytes(file), "old");
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(WinV2().isVisible());
    {
        ScriptedMessages script;
        script.ExpectSaveFile(Path(QStringLiteral("r.pdf")))
            .Expect(MsgKind::Warning, file + QStringLiteral(" already exists!\rDo you want to replace it?"),
                    MsgResult::Yes);
        ExportOverview(ReportFormat::Pdf, OverviewReportSource{});
    }
    EXPECT_TRUE(Bytes(file).startsWith("%PDF"));
    EXPECT_EQ(log.size(), 1);
}

TEST_F(ReportTest, CancelledDialogExportsNothing) {
    ScriptedMessages script;
    // An empty path stands for a cancelled save dialog.
    script.ExpectSaveFile(QString());
    ExportOverview(ReportFormat::Xls, OverviewReportSource{});
    EXPECT_TRUE(log.isEmpty());
    // Nothing at all is written into the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The chosen folder does not exist. The export shows an error, logs nothing and does not create
// the folder.
TEST_F(ReportTest, AFailedExportLeavesNoFileAndLogsNothing) {
    const QString folder = Path(QStringLiteral("gone"));
    ScriptedMessages script;
    script.ExpectSaveFile(folder + QStringLiteral("/r.xls"))
        .Expect(MsgKind::Error, QStringLiteral("An error occurred exporting the overview!"));
    ExportOverview(ReportFormat::Xls, OverviewReportSource{});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(WinV2().isVisible());
}

// For five formats, each old file is filled in on a full disk and the user agrees to replace it.
// The export must then show its error, keep the old bytes, leave no other file in the folder and
// log nothing.
TEST_F(ReportTest, AnExportOnAFullDiskKeepsTheOldFileAndSaysSo) {
    for (const ReportFormat format :
         {ReportFormat::Text, ReportFormat::Xhtml, ReportFormat::Xls, ReportFormat::Pdf, ReportFormat::Emf}) {
        // Looks up the format's table entry to get the extension its file is written with.
        const OverviewExportFormat *f = nullptr;
        for (const OverviewExportFormat &e : OverviewExportFormats())
            if (e.Format == format)
                f = &e;
        ASSERT_NE(f, nullptr);
        FullDisk disk;
        SKIP_WITHOUT_FULL_DISK(disk);
        const QString name = QStringLiteral("r") + QString::fromLatin1(f->Extension);
        ASSERT_TRUE(disk.Place(name, "old export"));
        ASSERT_TRUE(disk.Fill());
        ScriptedMessages script;
        script.ExpectSaveFile(disk.Path(name))
            .Expect(MsgKind::Warning,
                    disk.Path(name) + QStringLiteral(" already exists!\rDo you want to replace it?"),
                    MsgResult::Yes)
            .Expect(MsgKind::Error, QStringLiteral("An error occurred exporting the overview!"));
        ExportOverview(format, OverviewReportSource{});
        EXPECT_TRUE(script.AllShown()) << name.toStdString();
        EXPECT_EQ(Bytes(disk.Path(name)), "old export") << name.toStdString();
        EXPECT_EQ(disk.Entries(), QStringList{name});
        EXPECT_TRUE(log.isEmpty());
    }
}

// Each drive value is one above the program value, so every shown record differs. Record 2 gets 0
// so its drive value has a list text, and record 8 gets 1.
TEST_F(ReportTest, EveryFormatExportsTheComparison) {
    for (int i = 1; i <= ParamCount; ++i)
        P(i).TransferValue = P(i).ModeValues[0] + 1;
    P(2).TransferValue = 0;
    P(8).TransferValue = 1;
    OverviewReportSource source;
    source.Kind = 2;
    source.DriveDriveType = 430;
    source.DriveFirmwareNo = 129;
    // The export table holds 11 formats, and each must write a file of more than 100 bytes under
    // name + Extension. The first message shown is the save dialog titled with that format's
    // DialogTitle.
    ASSERT_EQ(OverviewExportFormats().size(), 11u);
    for (const OverviewExportFormat &f : OverviewExportFormats()) {
        const QString name = Path(QStringLiteral("all_%1").arg(int(f.Format)));
        ScriptedMessages script;
        script.ExpectSaveFile(name);
        log.clear();
        ExportOverview(f.Format, source);
        const QString written = name + QLatin1String(f.Extension);
        EXPECT_GT(QFileInfo(written).size(), 100) << f.MenuItem;
        EXPECT_EQ(log, QStringList{QStringLiteral("Parameter comparison overview exported to ") + written});
        EXPECT_EQ(script.Shown.first(), QStringLiteral("save file: ") + QLatin1String(f.DialogTitle));
    }
}

// ---- Print, preview, printer setup

TEST_F(ReportTest, PrintWithoutPrinterAsksForThePdfFileAndCancelPrintsNothing) {
    // Without a printer of the machine's own, printing opens the print dialog on a PDF file named
    // after the report title. Cancelling it writes neither that file nor printed.pdf, and clears
    // OverviewReportOpen.
    printer = false;
    ScriptedMessages script;
    script.ExpectPrintDialog(false);
    PrintOverview(1, OverviewReportSource{});
    EXPECT_EQ(script.PrintDialogOpenedOn,
              QStringList{QStringLiteral("PDF ") + Path(QStringLiteral("Parameter Settings Overview.pdf"))});
    EXPECT_FALSE(OverviewReportOpen);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Parameter Settings Overview.pdf"))));
}

// PrintOverview(1) prints straight to the configured printer. The log line is the one Build gives
// for kind 0, and the printout carries the project name, the information lines, the values and a
// page footer.
TEST_F(ReportTest, PrintShowsProjectAndInformation) {
    ProjectName = QStringLiteral("Cabinet 4");
    ProjectInfoLines[1] = QStringLiteral("Pump station north");
    ProjectInfoLines[3] = QStringLiteral("Commissioned by the night shift");
    PrintOverview(1, OverviewReportSource{});
    EXPECT_EQ(log, QStringList{QStringLiteral("Overview parameter settings print preview")});
    EXPECT_FALSE(OverviewReportOpen);
    const QString text = PdfText(Path(QStringLiteral("printed.pdf")));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    EXPECT_TRUE(text.contains(QStringLiteral("Parameter Settings Overview")));
    EXPECT_TRUE(text.contains(QStringLiteral("Project: Cabinet 4")));
    EXPECT_TRUE(text.contains(QStringLiteral("Pump station north")));
    EXPECT_TRUE(text.contains(QStringLiteral("Commissioned by the night shift")));
    EXPECT_TRUE(text.contains(QStringLiteral("12.50 Hz")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page: 1")));
}

// Mode 2 is printer setup only: even an accepted dialog prints nothing.
TEST_F(ReportTest, PrinterSetupOnlyChoosesThePrinter) {
    ScriptedMessages script;
    script.ExpectPrintDialog(true);
    PrintOverview(2, OverviewReportSource{});
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
    EXPECT_FALSE(OverviewReportOpen);
}

// Mode 0 opens the ReportPreview dialog. The callback runs while the preview stands open, which is
// when OverviewReportOpen must be true.
TEST_F(ReportTest, PreviewRefusesASecondRunAndChecksThePrinterOnPrint) {
    OverviewReportSource source;
    source.Kind = 1;
    ScriptedMessages script;
    const QString closeFirst = QStringLiteral("Close print preview window first!\r\rIf the preview window is "
                                              "not visible try moving the overview window.");
    int pages = 0;
    script.ExpectDialog(QStringLiteral("ReportPreview"), 1, [&](QDialog &preview) {
        EXPECT_TRUE(OverviewReportOpen);
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Drive Settings Overview"));
        // Counts the '1' characters in the page label, so a positive count means the label shows
        // page 1.
        pages = preview.findChild<QLabel *>(QStringLiteral("PageLabel"))->text().count(QLatin1Char('1'));
        // A second run while the preview stands open.
        script.Expect(MsgKind::Information, closeFirst);
        // A second run while the preview is open is refused with the information message instead
        // of opening another preview.
        PrintOverview(0, source);
        // Print with no printer of the machine's own, the PDF file's dialog cancelled; then with one.
        auto *print = preview.findChild<QToolButton *>(QStringLiteral("PrintB"));
        ASSERT_NE(print, nullptr);
        // The printer query is asked again on each Print click. Without a printer the PDF dialog
        // appears; when it is cancelled nothing is written. With a printer the click prints to
        // printed.pdf.
        printer = false;
        script.ExpectPrintDialog(false);
        print->click();
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Drive Settings Overview.pdf"))));
        printer = true;
        print->click();
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
    });
    PrintOverview(0, source);
    EXPECT_FALSE(OverviewReportOpen);
    EXPECT_GT(pages, 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("Overview drive settings print preview")});
    EXPECT_TRUE(
        PdfText(Path(QStringLiteral("printed.pdf"))).contains(QStringLiteral("Drive Settings Overview")));
}

// Uses the full control tables rather than the eight-record set. Every drive value is one above
// the program value, so each shown record appears in the comparison. This spans several pages, and
// the test checks that the title is on page 1 only, while the column headings and "Page: n" are on
// every page.
TEST_F(ReportTest, FullBuiltInComparisonSpansPagesWithTitleOnTheFirstOnly) {
    InitControlTables();
    for (int i = 1; i <= ParamCount; ++i)
        ParamList[size_t(i)]->TransferValue = ParamList[size_t(i)]->ModeValues[0] + 1;
    OverviewReportSource source;
    source.Kind = 2;
    source.DriveDriveType = 1205;
    TOVRV f;
    // Beeps are not counted here. The warnings are allowed rather than expected because it cannot
    // be known which raised values lack a list text.
    SetBeepHook(nullptr);
    ScriptedMessages script;
    for (int i = 1; i <= ParamCount; ++i) // list values one above the program's may have no text
        script.Allow(MsgKind::Warning,
                     QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : %1 NO. %2")
                         .arg(QLatin1Char(ParamList[size_t(i)]->Group))
                         .arg(ParamList[size_t(i)]->Number),
                     MsgResult::OK);
    script.ExpectSaveFile(Path(QStringLiteral("full.pdf")));
    ExportOverview(ReportFormat::Pdf, source);
    const QString file = Path(QStringLiteral("full.PDF"));
    ASSERT_TRUE(QFileInfo::exists(file));
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const int pagesAt = int(info.indexOf(QStringLiteral("Pages:")));
    ASSERT_GE(pagesAt, 0);
    // Reads the number after "Pages:" in pdfinfo's output: up to 12 characters after the
    // 6-character label, trimmed, cut at the first line break, then converted to an integer.
    const int pages = info.mid(pagesAt + 6, 12).trimmed().split(QLatin1Char('\n')).first().toInt();
    ASSERT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        QProcess t;
        t.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                 file, QStringLiteral("-")});
        t.waitForFinished(30000);
        const QString text = QString::fromUtf8(t.readAllStandardOutput());
        EXPECT_EQ(text.contains(QStringLiteral("Parameter Settings Comparison")), page == 1) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Parameter Description"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Drive Setting"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Page: %1").arg(page))) << page;
    }
}

// ---- From the overview window

namespace {
// Installs the hooks through which the overview window's print and export entries run the report.
// TearDown destroys the window and clears those hooks before the base teardown resets the rest.
class ReportFromOverviewTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        InstallOverviewReportHooks();
    }
    void TearDown() override {
        DestroyOverviewWindow();
        OverviewPrintHook = nullptr;
        OverviewExportHook = nullptr;
        OverviewReportOpen = false;
        ReportTest::TearDown();
    }
    // Triggers the first export action and reads name + ".TXT", so it relies on that action
    // writing the text format into the chosen file.
    QStringList ExportedText(TPRMVIEW1 &w, const QString &name) {
        ScriptedMessages script;
        script.ExpectSaveFile(Path(name));
        w.ExportActions[0]->trigger();
        return DecodeWindows1252(Bytes(Path(name + QStringLiteral(".TXT")))).split(QStringLiteral("\r\n"));
    }
};
} // namespace

TEST_F(ReportFromOverviewTest, ExportAndPrintEntriesRunTheReport) {
    TPRMVIEW1 &w = *OverviewWindow();
    // After the window lists the program memory, UpdateHookedEntries enables every export action
    // and the preview button.
    w.VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    w.UpdateHookedEntries();
    for (QAction *a : w.ExportActions)
        EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(w.PrintPreview->isEnabled());
    log.clear();
    const QStringList lines = ExportedText(w, QStringLiteral("list"));
    EXPECT_EQ(lines[0], QStringLiteral("Parameter Settings Overview"));
    EXPECT_EQ(log, QStringList{QStringLiteral("Parameter overview exported to ") +
                               Path(QStringLiteral("list.TXT"))});

    // Print and printer setup from the File menu.
    w.Print1->trigger();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
    ScriptedMessages script;
    script.ExpectPrintDialog(false);
    w.Printersetup1->trigger();
}

// No printer of the machine's own: every print entry of the window opens the print dialog on a PDF
// file named after the report, and what it writes there is the report.
TEST_F(ReportFromOverviewTest, WithoutAPrinterEveryPrintEntryReachesAPdfFile) {
    // With no printer, every print entry must open the print dialog on "Parameter Settings
    // Overview.pdf" in the temporary folder. Each resulting file is checked for the title, the
    // project line, a value and the page footer.
    printer = false;
    ProjectName = QStringLiteral("Cabinet 4");
    TPRMVIEW1 &w = *OverviewWindow();
    w.VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    w.UpdateHookedEntries();
    w.show();
    const QString report = Path(QStringLiteral("Parameter Settings Overview.pdf"));
    const auto expectReport = [&](const QString &pdf) {
        const QString text = PdfText(pdf);
        ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
        for (const char *s : {"Parameter Settings Overview", "Project: Cabinet 4", "12.50 Hz", "Page: 1"})
            EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    };
    ScriptedMessages script;

    // The full printout, printed as the dialog proposes.
    script.ExpectPrintDialog(true);
    w.Print1->trigger();
    EXPECT_EQ(script.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + report});
    expectReport(report);
    // The file is removed so the next steps can show whether they write it again.
    ASSERT_TRUE(QFile::remove(report));

    // From the preview, to a file of the user's choice.
    const QString chosen = Path(QStringLiteral("from preview.pdf"));
    script.ExpectDialog(QStringLiteral("ReportPreview"), 1, [&](QDialog &preview) {
        // The print dialog is answered with another file name, so the preview's printout lands in
        // chosen while the dialog still opened on the report's name.
        script.ExpectPrintDialog(true, chosen);
        QTest::mouseClick(preview.findChild<QToolButton *>(QStringLiteral("PrintB")), Qt::LeftButton);
    });
    w.PrintPreviewB->click();
    EXPECT_EQ(script.PrintDialogOpenedOn.last(), QStringLiteral("PDF ") + report);
    expectReport(chosen);

    // Printer setup opens on the PDF file too, and prints nothing.
    script.ExpectPrintDialog(true);
    // Setup opens on the same PDF file but must not create it.
    w.Printersetup1->trigger();
    EXPECT_EQ(script.PrintDialogOpenedOn.last(), QStringLiteral("PDF ") + report);
    EXPECT_FALSE(QFileInfo::exists(report));

    // The quick print of the list as the window shows it.
    const QString quick = Path(QStringLiteral("quick.pdf"));
    script.ExpectPrintDialog(true, quick);
    // The quick print proposes a file under the home folder instead and prints the list as the
    // window shows it. No message is shown along the way, and printed.pdf stays absent.
    w.QuickPrint1->trigger();
    EXPECT_TRUE(script.PrintDialogOpenedOn.last().startsWith(QStringLiteral("PDF ") + QDir::homePath()));
    EXPECT_TRUE(PdfText(quick).contains(QStringLiteral("Frequency reference")));
    EXPECT_TRUE(script.AllShown());
    EXPECT_EQ(script.Shown.filter(QStringLiteral("message:")), QStringList()) << "no printer message";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("printed.pdf"))));
}

// While the preview stands open, both Exit1 and a second preview are refused with the information
// message. The window stays visible, and OverviewReportOpen is cleared once the preview closes.
TEST_F(ReportFromOverviewTest, PreviewOpenKeepsTheOverviewFromClosing) {
    TPRMVIEW1 &w = *OverviewWindow();
    w.VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    const QString closeFirst = QStringLiteral("Close print preview window first!\r\rIf the preview window is "
                                              "not visible try moving the overview window.");
    ScriptedMessages script;
    script.ExpectDialog(QStringLiteral("ReportPreview"), 1, [&](QDialog &) {
        script.Expect(MsgKind::Information, closeFirst);
        w.Exit1->trigger();
        script.Expect(MsgKind::Information, closeFirst);
        w.PrintPreviewB->click();
    });
    w.show();
    w.PrintPreviewB->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(OverviewReportOpen);
}

// The arguments give the compared drive as type 430 with firmware 1.29, and the exported
// comparison shows both. Record 7, from group S, is left out of the screen list but is still in
// the report.
TEST_F(ReportFromOverviewTest, DifferencesListGivesTheComparisonWithTheComparedDrive) {
    for (int i = 1; i <= ParamCount; ++i)
        P(i).TransferValue = P(i).ModeValues[0];
    P(1).TransferValue = 60;
    P(7).TransferValue = 101; // group S: left out of the list on the screen, not out of the report
    FirmwareNo = 0;
    ShowDifferencesOverview(0, 1205, 430, 129);
    TPRMVIEW1 &w = *OverviewWindow();
    ASSERT_EQ(OverviewKind, OverviewDifferences);
    const QString text = ExportedText(w, QStringLiteral("diff")).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Parameter Settings Comparison")));
    EXPECT_TRUE(text.contains(QStringLiteral("Drive Type: ") + DriveTypeToText(430)));
    EXPECT_TRUE(text.contains(QStringLiteral("Firmware Version: 1.29")));
    EXPECT_TRUE(text.contains(QStringLiteral("60.00 Hz")));
    EXPECT_TRUE(text.contains(QStringLiteral("Service counter")));
    EXPECT_FALSE(w.ViewTable2->toPlainText().contains(QStringLiteral("Service counter")));
}

TEST_F(ReportFromOverviewTest, SearchReportListsWhatTheSearchListShows) {
    TPRMVIEW1 &w = *OverviewWindow();
    // The report's search takes OverviewSearchText, so the exported rows are the ones the search
    // list shows.
    OverviewSearchText = QStringLiteral("frequency");
    w.VIEWPARAMETERTABLE(ParamList, 0, OverviewSearch, DriveType);
    const QStringList lines = ExportedText(w, QStringLiteral("search"));
    EXPECT_EQ(lines[0], QStringLiteral("Parameter Search Overview"));
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("B001 Frequency reference")));
    EXPECT_FALSE(text.contains(QStringLiteral("Run source")));
    EXPECT_TRUE(w.ViewTable2->toPlainText().contains(QStringLiteral("Frequency reference")));
    EXPECT_FALSE(w.ViewTable2->toPlainText().contains(QStringLiteral("Run source")));

    // When nothing matches, the window shows a plain message, yet the export still runs.
    OverviewSearchText = QStringLiteral("no such words");
    {
        ScriptedMessages script;
        script.Expect(MsgKind::Plain,
                      QStringLiteral("No parameters were found that match your search criteria!"));
        w.VIEWPARAMETERTABLE(ParamList, 0, OverviewSearch, DriveType);
    }
    const QStringList empty = ExportedText(w, QStringLiteral("none"));
    // Below the column headings come an empty row, drive type, firmware and two empty rows. The
    // footer starting with "Date: " follows at heading + 7.
    const qsizetype heading = empty.indexOf(QRegularExpression(QStringLiteral("Parameter Description.*")));
    ASSERT_GT(heading, 0);
    // Only drive type and firmware (and their two empty rows) under the headings, then the footer.
    EXPECT_TRUE(empty[heading + 2].startsWith(QStringLiteral("Drive Type:")));
    EXPECT_TRUE(empty[heading + 3].startsWith(QStringLiteral("Firmware Version:")));
    EXPECT_TRUE(empty[heading + 7].startsWith(QStringLiteral("Date: ")));
}
