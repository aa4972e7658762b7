/*
 * Tests the drive parameter file and the text-file object under it. WriteDriveFile saves ParamList
 * as a header, parameter lines and optional project sections. ReadDriveFile parses such a file
 * back into each record's TransferValue and into the File* and Project* globals, with prompts
 * answered through scripted messages. FilesTest provides Param, Lines, Bytes, WriteLines,
 * InProgramDir and the msgs script. Each case sets globals, writes or reads, then compares lines,
 * bytes or globals. The DataTextFile tests check that a write reaches its target only through a
 * successful Close, that text is Windows-1252 with CR LF, and that reads bound line length and
 * refuse anything but sane regular files.
 */
#include "tests/model/files_fixture.h"
#include "tests/support/full_disk.h"

#include <QElapsedTimer>

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// The confirmation a save shows before writing when a project-information hook is installed; tests
// script Yes or No to it.
const QString kQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

QStringList Header(const QString &model = QStringLiteral("20P4"),
                   const QString &firmware = QStringLiteral("0")) {
    return {QStringLiteral("[FILE INFO]"),
            QString(),
            QStringLiteral("FILE TYPE  : ORVI K7 FILE 1.21.00"),
            QString(),
            QStringLiteral("[DRIVE TYPE]"),
            QString(),
            model,
            QString(),
            QStringLiteral("[FLASH NO.]"),
            QString(),
            firmware,
            QString(),
            QStringLiteral("[PARAMETERS K7]"),
            QString()};
}

double RoundTo(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// A value of the record that is not its default: a list value that has a text, or a number
// between the bounds.
float OtherValue(const ParamRec &r) {
    // A list record walks its choices from the last one down and returns the first that lies
    // within Min..Max and differs from the current value; if none qualifies, the current value is
    // returned unchanged.
    if (r.EditType == 1) {
        for (int i = r.ChoiceCount; i >= 1; --i) {
            const int v = ChoiceValue(r, i);
            if (v >= r.Min && v <= r.Max && v != r.ModeValues[0])
                return static_cast<float>(v);
        }
        return r.ModeValues[0];
    }
    // A number record takes 0.3712 of the way between its bounds. For example, Min 0 and Max 400
    // give 148.48, which is then rounded by the record's scale on writing.
    return r.Min + (r.Max - r.Min) * 0.3712f;
}
} // namespace

class DriveFile : public FilesTest {};

TEST_F(DriveFile, WrittenFileReadsBackWithValuesRoundedToTheirScale) {
    DriveType = 430;
    DriveSizeIndex = 21;
    FirmwareIndex = 5;
    FirmwareNo = 126;
    // Loads the default tables for drive 430 and the firmware set just above, so ParamList matches
    // that drive before the values are changed.
    RebuildDriveTables(true);
    std::vector<double> written(ParamCount + 1);
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec &r = *ParamList[i];
        r.ModeValues[0] = OtherValue(r);
        // Choice values are written whole. Numeric values are expected back rounded to the
        // decimals their Scale gives, not exactly as set.
        written[i] = r.EditType == 1 ? r.ModeValues[0] : RoundTo(r.ModeValues[0], ScaleDecimals(r.Scale));
    }
    QStringList info;
    for (int i = 1; i <= 20; ++i)
        info << (i == 3 ? QString() : QStringLiteral("  Line %1 with € and ä").arg(i));
    // The save calls this hook after Yes to the question. A filled optional is taken as Accept,
    // with the name, user and lines it holds.
    ProjectInfoDialogHook = [&] {
        return std::optional<ProjectSections>(
            ProjectSections{QStringLiteral("Pump station 4"), QStringLiteral("J. Operator"), info});
    };
    // Yes is what makes the writer open the hook; the script fails the test if the question is not
    // shown.
    msgs.Expect(MsgKind::Confirmation, kQuestion, MsgResult::Yes);
    const QString path = InProgramDir(QStringLiteral("set.K7T"));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    EXPECT_FALSE(UserInfoCancelled);

    // Program memory goes back to the defaults; the file must bring every value back.
    RebuildDriveTables(true);
    // A sentinel in TransferValue marks which records the reader never touched.
    for (int i = 1; i <= ParamCount; ++i)
        ParamList[i]->TransferValue = -12345;
    ProjectName.clear();
    FileDriveType = 0;
    ASSERT_TRUE(ReadDriveFile(path, ParamList, 1));
    EXPECT_EQ(FileDriveType, 430);
    EXPECT_EQ(FileFirmwareNo, 126);
    // The written header has no control-mode section, and the reader reports a file without one as
    // 99.
    EXPECT_EQ(FileControlMode, 99);
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        // Labels each failure with the group letter and number, for example A005.
        SCOPED_TRACE(QStringLiteral("%1%2").arg(QLatin1Char(r.Group)).arg(r.Number).toStdString());
        if (!RecordPresent(r))
            EXPECT_EQ(r.TransferValue, -12345) << "a record of no firmware is not written";
        else
            EXPECT_NEAR(r.TransferValue, written[i], 1e-4);
    }
    EXPECT_EQ(ProjectName, QStringLiteral("Pump station 4"));
    EXPECT_EQ(ProjectUserName, QStringLiteral("J. Operator"));
    EXPECT_EQ(InfoLineCount, 20);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(ProjectInfoLines[i], info[i - 1]);
}

// Pins the exact header and three parameter lines, including where the unit and description
// columns start, and the list text appended after a choice value.
TEST_F(DriveFile, ParameterLinesKeepTheirColumns) {
    Param('A', 5).ModeValues[0] = 60;
    // Scale 100 makes the writer print two decimals, so 60 is written as 60.00.
    Param('A', 5).Scale = 100;
    Param('A', 14).ModeValues[0] = -0.5f;
    Param('B', 4).ModeValues[0] = 2;
    // With the advanced option set, the header's MODE line must read Advanced Parameter Set.
    OptAdvancedParameters = true;
    const QString path = InProgramDir(QStringLiteral("golden.K7T"));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));

    const QByteArray bytes = Bytes(path);
    // Every LF byte must belong to a CR LF pair, so the count of pairs equals the count of LF
    // bytes.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends with CR LF";
    const QStringList lines = Lines(path);
    ASSERT_GT(lines.size(), 16);
    const QStringList expected{QStringLiteral("[FILE INFO]"),
                               QString(),
                               QStringLiteral("FILE TYPE  : ORVI K7 FILE 1.21.00"),
                               lines[3],
                               QStringLiteral("MODE       : Advanced Parameter Set"),
                               QString(),
                               QStringLiteral("[DRIVE TYPE]"),
                               QString(),
                               QStringLiteral("20P4"),
                               QString(),
                               QStringLiteral("[FLASH NO.]"),
                               QString(),
                               QStringLiteral("0"),
                               QString(),
                               QStringLiteral("[PARAMETERS K7]"),
                               QString()};
    EXPECT_EQ(lines.mid(0, 16), expected);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("DATE       : ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("A005=60.00;         Hz     Motor Frequency")));
    EXPECT_TRUE(lines.contains(QStringLiteral("A014=-0.5;          sec.   Power Loss Ride-Thru Time")));
    EXPECT_TRUE(lines.contains(QStringLiteral("B004=2;                    Frequency Source               - "
                                              "02-Analog Signal or Remote Potentiometer")));
    // With no dialog hook installed and no project set, the writer adds no project sections at
    // all.
    EXPECT_FALSE(lines.contains(QStringLiteral("[PROJECT NAME]"))) << "no dialog, no project sections";
}

TEST_F(DriveFile, WriterLeavesOutRecordsAbsentFromTheSelection) {
    ParamRec &advanced = Param('A', 44);
    // AdvancedLevel 1 keeps A044 out of the file unless OptAdvancedParameters is set, as the last
    // write shows.
    advanced.AdvancedLevel = 1;
    // Clearing ModePresent[0] makes A043 absent in control mode 0, and the writer skips it.
    Param('A', 43).ModePresent[0] = false;
    const QString path = InProgramDir(QStringLiteral("absent.K7T"));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    QStringList lines = Lines(path);
    EXPECT_TRUE(lines.contains(QStringLiteral("MODE       : Basic Parameter Set")));
    const auto hasCode = [&](const char *code) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &l) { return l.startsWith(QLatin1String(code)); });
    };
    EXPECT_FALSE(hasCode("A044=")) << "advanced level without the option";
    EXPECT_FALSE(hasCode("A043=")) << "absent in the control mode";
    EXPECT_FALSE(hasCode("A006=")) << "in no firmware";
    FirmwareIndex = 256;
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    // Sixteen lines is exactly the header written in basic mode, so no parameter line was written.
    EXPECT_EQ(Lines(path).size(), 16) << "a firmware index beyond 255 has no parameters";
    FirmwareIndex = 0;
    OptAdvancedParameters = true;
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    lines = Lines(path);
    EXPECT_TRUE(hasCode("A044="));
}

// The project sections a save writes: the dialog's fields when accepted, else the project's own,
// so that re-saving an opened project never drops them.
TEST_F(DriveFile, SavingKeepsTheProjectInformation) {
    // How the save's question is answered. NoHook means no question is asked; YesCancelled returns
    // an empty optional from the hook.
    enum class Answer { NoHook, No, YesCancelled, YesAccepted };
    struct Case {
        const char *what;
        Answer answer;
        ProjectSections accepted; // what the dialog returns on Accept
        bool projectSet;          // the project in hand has a name, user and information
        QStringList expected;     // the file's lines from "[PROJECT NAME]" on; empty: no sections
    };
    const QStringList kept{QStringLiteral("[PROJECT NAME]"),
                           QStringLiteral("Plant 7"),
                           QStringLiteral("[USER NAME]"),
                           QStringLiteral("M. Service"),
                           QString(),
                           QStringLiteral("[INFO]"),
                           QStringLiteral("line one"),
                           QString(),
                           QStringLiteral("line three")};
    const Case cases[] = {
        {"no dialog installed", Answer::NoHook, {}, true, kept},
        {"No to the question", Answer::No, {}, true, kept},
        {"dialog left without Accept", Answer::YesCancelled, {}, true, kept},
        {"Accept with new fields",
         Answer::YesAccepted,
         {QStringLiteral("New name"), QString(), {QStringLiteral("only line")}},
         true,
         {QStringLiteral("[PROJECT NAME]"), QStringLiteral("New name"), QStringLiteral("[USER NAME]"),
          QString(), QString(), QStringLiteral("[INFO]"), QStringLiteral("only line")}},
        {"Accept with empty fields", Answer::YesAccepted, {}, true, {}},
        {"No without project information", Answer::No, {}, false, {}},
    };
    const QString path = InProgramDir(QStringLiteral("p.K7T"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resets drive and control tables every round, so one case's project cannot leak into the
        // next.
        InitDriveVariables();
        InitControlTables();
        if (c.projectSet) {
            ProjectName = QStringLiteral("Plant 7");
            ProjectUserName = QStringLiteral("M. Service");
            ProjectInfoLines[1] = QStringLiteral("line one");
            ProjectInfoLines[3] = QStringLiteral("line three");
        }
        // Cleared every round, so a hook from the previous case cannot answer this one.
        ProjectInfoDialogHook = nullptr;
        if (c.answer != Answer::NoHook) {
            const std::optional<ProjectSections> result =
                c.answer == Answer::YesAccepted ? std::optional<ProjectSections>(c.accepted) : std::nullopt;
            // Captures result by value, since the hook outlives this loop iteration.
            ProjectInfoDialogHook = [result] { return result; };
            msgs.Expect(MsgKind::Confirmation, kQuestion,
                        c.answer == Answer::No ? MsgResult::No : MsgResult::Yes);
        }
        ASSERT_TRUE(WriteDriveFile(ParamList, path));
        const QStringList lines = Lines(path);
        const qsizetype at = lines.indexOf(QStringLiteral("[PROJECT NAME]"));
        // Compares everything from the first [PROJECT NAME] line to the end; a file without that
        // line compares as an empty list.
        EXPECT_EQ(at < 0 ? QStringList() : lines.mid(at), c.expected);
        if (c.answer == Answer::YesCancelled) {
            EXPECT_TRUE(UserInfoCancelled);
        }
    }
    // Opened and saved again, the project is still there.
    InitDriveVariables();
    ProjectName = QStringLiteral("Plant 7");
    ProjectInfoLines[1] = QStringLiteral("kept");
    ProjectInfoDialogHook = nullptr;
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    ProjectName.clear();
    ProjectInfoLines[1].clear();
    ASSERT_TRUE(ReadDriveFile(path, ParamList, 1));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    ProjectName.clear();
    ASSERT_TRUE(ReadDriveFile(path, ParamList, 0));
    EXPECT_EQ(ProjectName, QStringLiteral("Plant 7"));
    EXPECT_EQ(ProjectInfoLines[1], QStringLiteral("kept"));
}

TEST_F(DriveFile, SaveStoppedAtAMissingTextLeavesTheOldFileByteForByte) {
    const QString path = InProgramDir(QStringLiteral("keep.K7T"));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    const QByteArray before = Bytes(path);
    ASSERT_FALSE(before.isEmpty());

    ParamRec &source = Param('B', 4);
    source.ModeValues[0] = 9; // no text stands for 9
    // The writer warns once, naming the record's ListNo, and returns false without replacing the
    // file.
    msgs.Expect(
        MsgKind::Warning,
        QStringLiteral("PARAMETER SETTING NOT FOUND LIST NO %1 OPERTATION ABORTED!").arg(source.ListNo));
    EXPECT_FALSE(WriteDriveFile(ParamList, path));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.K7T")})
        << "no half-written file is left beside it";
    // Exactly one beep is expected with the aborted save.
    EXPECT_EQ(beeps, 1);

    // A matching text that the control mode does not allow is named, then the save stops as well.
    source.ModeValues[0] = 2;
    // Clearing ChoiceModes[3][0] makes the matching text disallowed in mode 0. The writer names it
    // as disabled, then aborts as if no text had matched.
    source.ChoiceModes[3][0] = false;
    msgs.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : B0 NO. %1").arg(source.ListNo))
        .Expect(
            MsgKind::Warning,
            QStringLiteral("PARAMETER SETTING NOT FOUND LIST NO %1 OPERTATION ABORTED!").arg(source.ListNo));
    EXPECT_FALSE(WriteDriveFile(ParamList, path));
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(DriveFile, SaveIntoAFolderThatDoesNotExistFails) {
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    // A target folder that does not exist makes the save fail with the file-error warning.
    EXPECT_FALSE(WriteDriveFile(ParamList, InProgramDir(QStringLiteral("no/such/folder/x.K7T"))));
}

TEST_F(DriveFile, SaveOnAFullDiskFailsAndKeepsTheOldFile) {
    FullDisk disk;
    // Skipped where no full disk can be prepared. On one, the failed save keeps the old content
    // and leaves no extra entry.
    SKIP_WITHOUT_FULL_DISK(disk);
    const QString path = disk.Path(QStringLiteral("plant.K7T"));
    ASSERT_TRUE(disk.Place(QStringLiteral("plant.K7T"), "old project\r\n"));
    ASSERT_TRUE(disk.Fill());
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    EXPECT_FALSE(WriteDriveFile(ParamList, path));
    EXPECT_EQ(Bytes(path), "old project\r\n");
    EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("plant.K7T")});
}

TEST_F(DriveFile, ReaderVariantsAndErrorLines) {
    struct Prompt {
        MsgKind kind;
        QString text;
        MsgResult answer;
    };
    struct Case {
        const char *name;
        QStringList lines;
        bool result;
        std::vector<Prompt> prompts;
        // Runs after the read to check the values it set; an empty check means only the result and
        // the prompts are checked.
        std::function<void()> check = {};
        // Joins the case's lines and ends the last one; it is switched to LF or CR alone to test
        // line ends.
        QByteArray eol = "\r\n";
    };
    // Builds an error prompt; it is always answered OK.
    const auto error = [](const char *text) {
        return Prompt{MsgKind::Error, QString::fromLatin1(text), MsgResult::OK};
    };
    // Builds the prompt that names line n and lets the case answer it. OK continues past the line;
    // Cancel stops the read.
    const auto lineError = [](int n, MsgResult answer) {
        return Prompt{MsgKind::Confirmation, QStringLiteral("Error in line : %1!").arg(n), answer};
    };
    // a005 builds a check on A005's TransferValue. An expected value of -1 means the reader never
    // set it, because every TransferValue is set to -1 before each case.
    ParamRec &motorFrequency = Param('A', 5);
    const auto a005 = [&](float v) {
        return [&motorFrequency, v] { EXPECT_FLOAT_EQ(motorFrequency.TransferValue, v); };
    };
    QStringList info{QStringLiteral("[INFO]")};
    for (int i = 1; i <= 21; ++i)
        info << QStringLiteral("info %1").arg(i);

    const std::vector<Case> cases = {
        {"lower case with ':' separator",
         {"[file info]", "[drive type]", "20p4", "[flash no.]", "0", "[parameters k7]",
          "a005:55.5; Hz Motor"},
         true,
         {},
         a005(55.5f)},
        {"',' separator", Header() << "A005,42.0;", true, {}, a005(42)},
        {"blanks around lines",
         {"  [DRIVE TYPE]  ", "   20P4 ", " [FLASH NO.]", "  1 29  ", "[PARAMETERS K7]   ",
          "    A005=33.3;   "},
         true,
         {},
         [&] {
             // The firmware line "  1 29  " gives 129, so blanks inside the number are dropped as
             // well as around it.
             EXPECT_FLOAT_EQ(motorFrequency.TransferValue, 33.3f);
             // The 129 read from that line lands in FileFirmwareNo.
             EXPECT_EQ(FileFirmwareNo, 129);
         }},
        {"LF line ends", Header() << "A005=12.0;", true, {}, a005(12), "\n"},
        // Lines that no file of ours holds name their line, not a missing drive type or an I/O
        // error; nothing after them is taken.
        {"CR-only line ends", Header() << "A005=12.0;", false, {lineError(1, MsgResult::OK)}, a005(-1), "\r"},
        {"a line over 64 KiB",
         Header() << QString(70000, QLatin1Char('x')) << "A005=12.0;",
         false,
         {lineError(int(Header().size()) + 1, MsgResult::OK)},
         a005(-1)},
        {"other text in FILE INFO and short lines in the parameter section",
         Header() << "A00"
                  << "X005=1;"
                  << "A0x5=1;"
                  << "A005=44.0;",
         true,
         {},
         a005(44)},
        {"V/F CONTROL",
         QStringList{"[CONTROL MODE]", "V/F CONTROL"} + Header(),
         true,
         {},
         [] { EXPECT_EQ(FileControlMode, 0); }},
        {"vector control",
         QStringList{"[control mode]", "vector control"} + Header(),
         true,
         {},
         [] { EXPECT_EQ(FileControlMode, 1); }},
        {"bad control mode",
         {"[CONTROL MODE]", "SENSORLESS"},
         false,
         {error("CONTROL MODE line Error, file transfer aborted!")}},
        {"blank before the separator, answered OK",
         Header() << "A005 =50.0;"
                  << "A005=51.0;",
         true,
         {lineError(15, MsgResult::OK)},
         a005(51)},
        {"blank before the separator, answered Cancel",
         Header() << "A005 =50.0;"
                  << "A005=51.0;",
         false,
         {lineError(15, MsgResult::Cancel)},
         a005(-1)},
        {"';' beyond position 20",
         Header() << "A005=50.000000000000;",
         false,
         {lineError(15, MsgResult::Cancel)}},
        {"';' at position 20", Header() << "A005=50.00000000000;", true, {}, a005(50)},
        {"value that is no number", Header() << "A005=5-0;", false, {lineError(15, MsgResult::Cancel)}},
        {"firmware section after the parameter section",
         {"[DRIVE TYPE]", "20P4", "[PARAMETERS K7]", "A005=50.0;", "[FLASH NO.]", "0"},
         false,
         {error(
             "Firmware Version Information must be set before parameter section!, file transfer aborted!")},
         a005(-1)},
        {"parameter section first",
         {"[PARAMETERS K7]"},
         false,
         {error("Firmware Version Information must be set before parameter section!, file transfer aborted!"),
          error("Drive Type Information must be set before parameter section!, file transfer aborted!")}},
        {"firmware line too long",
         {"[FLASH NO.]", "1234567"},
         false,
         {error("Firmware Version NO. line Error, file transfer aborted!")}},
        {"firmware line that is no number",
         {"[FLASH NO.]", "1.2.3"},
         false,
         {error("Firmware Version NO. line Error, file transfer aborted!")}},
        {"unknown model code",
         {"[DRIVE TYPE]", "20P5"},
         false,
         {error("DRIVE TYPE line Error, file transfer aborted!")}},
        {"no drive type", {"[FLASH NO.]", "0"}, false, {error("DRIVE TYPE INFORMATION MISSING!")}},
        {"no firmware", {"[DRIVE TYPE]", "20P4"}, false, {error(" Firmware Version MISSING!")}},
        {"twenty-one information lines",
         Header() + info,
         true,
         {},
         [] {
             // Only 20 information lines are kept; the 21st is dropped without any prompt.
             EXPECT_EQ(InfoLineCount, 20);
             EXPECT_EQ(ProjectInfoLines[20], QStringLiteral("info 20"));
         }},
        {"project name and user as read",
         Header() << "[PROJECT NAME]"
                  << ""
                  << "  Mixed Case  "
                  << "[USER NAME]" << QString(70, QLatin1Char('u')),
         true,
         {},
         [] {
             // The project name keeps its leading and trailing blanks and its case, and the empty
             // line before it is skipped.
             EXPECT_EQ(ProjectName, QStringLiteral("  Mixed Case  "));
             // The 70-character user name is cut to its first 60 characters.
             EXPECT_EQ(ProjectUserName, QString(60, QLatin1Char('u')));
         }},
        {"value out of range becomes the minimum",
         Header() << "A005=999.0;",
         true,
         {{MsgKind::Warning, "Parameter A005 out of range!, value will be set to minimum value!",
           MsgResult::OK}},
         [&] { EXPECT_EQ(motorFrequency.TransferValue, motorFrequency.Min); }},
        {"value out of range, Cancel",
         Header() << "A005=999.0;"
                  << "B004=1;",
         false,
         {{MsgKind::Warning, "Parameter A005 out of range!, value will be set to minimum value!",
           MsgResult::Cancel}},
         [] { EXPECT_FLOAT_EQ(Param('B', 4).TransferValue, -1); }},
        {"no such parameter",
         Header() << "A008=1;"
                  << "A105=1;",
         true,
         {{MsgKind::Error, "Parameter A008 does not match!", MsgResult::OK}},
         [] { EXPECT_FLOAT_EQ(Param('A', 105).TransferValue, 1); }},
    };

    const QString path = InProgramDir(QStringLiteral("case.K7T"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets every TransferValue to -1, so a case sees only what its own read set.
        for (int i = 1; i <= ParamCount; ++i)
            ParamList[i]->TransferValue = -1;
        WriteLines(path, c.lines, c.eol);
        {
            // A local script takes the read's prompts and must be used up, as AllShown checks; it
            // ends with the block, before the next case.
            ScriptedMessages local;
            for (const Prompt &p : c.prompts)
                local.Expect(p.kind, p.text, p.answer);
            EXPECT_EQ(ReadDriveFile(path, ParamList, 1), c.result);
            EXPECT_TRUE(local.AllShown());
        }
        if (c.check)
            c.check();
    }
    // Makes the fixture's msgs the message target again after the local scripts.
    SetMessages(&msgs);
}

TEST_F(DriveFile, ModeZeroReadsTheHeaderAndProjectButNoValue) {
    const QString path = InProgramDir(QStringLiteral("m0.K7T"));
    // Model code 4022 and firmware 123, followed by parameter lines (one of them unknown) and all
    // three project sections.
    WriteLines(path, Header(QStringLiteral("4022"), QStringLiteral("123")) << "A005=12.0;"
                                                                           << "B004=1;"
                                                                           << "A008=1;"
                                                                           << "[PROJECT NAME]"
                                                                           << "Name"
                                                                           << "[USER NAME]"
                                                                           << "User"
                                                                           << "[INFO]"
                                                                           << "one"
                                                                           << ""
                                                                           << "three");
    // Each TransferValue is set to its own index, so any write by a mode-0 read would show.
    for (int i = 1; i <= ParamCount; ++i)
        ParamList[i]->TransferValue = static_cast<float>(i);
    ASSERT_TRUE(ReadDriveFile(path, ParamList, 0));
    for (int i = 1; i <= ParamCount; ++i)
        EXPECT_EQ(ParamList[i]->TransferValue, static_cast<float>(i));
    // Mode 0 still reads the drive type from the model code: 4022 gives 430.
    EXPECT_EQ(FileDriveType, 430);
    EXPECT_EQ(FileFirmwareNo, 123);
    EXPECT_EQ(ProjectName, QStringLiteral("Name"));
    EXPECT_EQ(ProjectUserName, QStringLiteral("User"));
    EXPECT_EQ(InfoLineCount, 3);
    EXPECT_EQ(ProjectInfoLines[2], QString());
    EXPECT_EQ(ProjectInfoLines[3], QStringLiteral("three"));
}

TEST_F(DriveFile, AMissingFileIsAFileError) {
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    // A path with no file behind it gives the file-error warning and a false result.
    EXPECT_FALSE(ReadDriveFile(InProgramDir(QStringLiteral("none.K7T")), ParamList, 1));
}

// A read that fails or stops leaves the project in hand as it was, in either mode.
TEST_F(DriveFile, FailedReadKeepsTheProjectInformation) {
    const QString bad = InProgramDir(QStringLiteral("bad.K7T"));
    // The project sections come before the bad model line, so a read takes them before failing and
    // must still not keep them.
    WriteLines(bad, QStringList{QStringLiteral("[PROJECT NAME]"), QStringLiteral("Other"),
                                QStringLiteral("[INFO]"), QStringLiteral("other line"),
                                QStringLiteral("[DRIVE TYPE]"), QStringLiteral("NO SUCH MODEL")});
    const QString stopped = InProgramDir(QStringLiteral("stopped.K7T"));
    WriteLines(stopped, Header() << QStringLiteral("A005=1 ;") << QStringLiteral("[PROJECT NAME]")
                                 << QStringLiteral("Other"));
    struct Case {
        const char *what;
        QString path;
        int mode;
        const char *message; // then answered Cancel where it asks
    };
    const Case cases[] = {
        {"missing file, mode 0", InProgramDir(QStringLiteral("none.K7T")), 0, "FILE ERROR!"},
        {"missing file, mode 1", InProgramDir(QStringLiteral("none.K7T")), 1, "FILE ERROR!"},
        {"bad model, mode 0", bad, 0, "DRIVE TYPE line Error, file transfer aborted!"},
        {"bad model, mode 1", bad, 1, "DRIVE TYPE line Error, file transfer aborted!"},
        {"stopped at an error line", stopped, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectName = QStringLiteral("Mine");
        ProjectUserName = QStringLiteral("Me");
        ProjectInfoLines.fill(QString());
        ProjectInfoLines[2] = QStringLiteral("my line");
        InfoLineCount = 2;
        // A null message means the line-error confirmation, answered Cancel. FILE ERROR! is
        // scripted as a warning, and every other message as an error.
        if (c.message == nullptr)
            msgs.Expect(MsgKind::Confirmation, QStringLiteral("Error in line : 15!"), MsgResult::Cancel);
        else if (QByteArray(c.message) == "FILE ERROR!")
            msgs.Expect(MsgKind::Warning, QString::fromLatin1(c.message));
        else
            msgs.Expect(MsgKind::Error, QString::fromLatin1(c.message));
        EXPECT_FALSE(ReadDriveFile(c.path, ParamList, c.mode));
        EXPECT_EQ(ProjectName, QStringLiteral("Mine"));
        EXPECT_EQ(ProjectUserName, QStringLiteral("Me"));
        EXPECT_EQ(ProjectInfoLines[1], QString());
        EXPECT_EQ(ProjectInfoLines[2], QStringLiteral("my line"));
        EXPECT_EQ(InfoLineCount, 2);
    }
}

TEST_F(DriveFile, ListValueIsTheWholeNumberTheRangeCheckTook) {
    const QString path = InProgramDir(QStringLiteral("frac.K7T"));
    // List records B000 and B004 get fractional values, and the scaled record A005 gets three
    // decimals.
    WriteLines(path, Header() << QStringLiteral("B000=0.5;") << QStringLiteral("B004=1.4;")
                              << QStringLiteral("A005=60.004;"));
    ASSERT_TRUE(ReadDriveFile(path, ParamList, 1));
    // B000=0.5 and B004=1.4 are both expected to come back as 1.
    EXPECT_EQ(Param('B', 0).TransferValue, 1.0f);
    EXPECT_EQ(Param('B', 4).TransferValue, 1.0f);
    EXPECT_FLOAT_EQ(Param('A', 5).TransferValue, 60.0f); // scale 10: one decimal
}

// Whatever stands at the path, a reader never blocks on it and never takes more than a bounded
// amount of memory or time: anything but a regular file of sane size is a file error at once.
TEST_F(DriveFile, SpecialAndHugeFilesAreRefusedAtOnce) {
    const QString fifo = InProgramDir(QStringLiteral("fifo.K7T"));
    // A named pipe: opening it for reading blocks while no writer exists, so the reader must
    // refuse it before opening.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = InProgramDir(QStringLiteral("link.K7T"));
    // A symbolic link to the pipe must be refused as well.
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString folder = InProgramDir(QStringLiteral("folder.K7T"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = InProgramDir(QStringLiteral("huge.K7T"));
    {
        QFile f(huge); // a gigabyte without one line break, sparse on disk
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Extending the file creates one gigabyte of zero bytes with no line break.
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    const QString longLine = InProgramDir(QStringLiteral("longline.K7T"));
    {
        QFile f(longLine); // within the size bound, but one line of 8 MB
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeWindows1252(Header().join(QStringLiteral("\r\n"))) + "\r\n");
        // 8 MiB of one character and no line end after the header: this file opens, and its long
        // line is reported.
        f.write(QByteArray(8 << 20, 'A'));
    }
    // A pipe, a link to it, a folder, a character device, a huge file and a file with an overlong
    // line; each must fail within one second.
    for (const QString &path : {fifo, linkToFifo, folder, QStringLiteral("/dev/null"), huge, longLine}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        // A file that opens but holds a line longer than any of ours: that line is named.
        if (path == longLine)
            msgs.Expect(MsgKind::Confirmation,
                        QStringLiteral("Error in line : %1!").arg(Header().size() + 1));
        else
            msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
        EXPECT_FALSE(ReadDriveFile(path, ParamList, 1));
        EXPECT_LT(clock.elapsed(), 1000);
    }
    // Reset refuses the pipe and leaves no file open afterwards.
    EXPECT_FALSE(DataTextFile.Reset(fifo));
    EXPECT_FALSE(DataTextFile.IsOpen());
}

// A read that starts while a write is open (inside one of the writer's message waits) drops the
// write: the half-written file never replaces the old one.
TEST(DataTextFileTest, OpeningAnotherFileDropsAnOpenWrite) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.K7T"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
        QFile o(other);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("x\r\n");
    }
    // Both ways of opening another file, reading with Reset and writing with Rewrite, must drop
    // the write that is still open.
    for (bool rewrite : {false, true}) {
        ASSERT_TRUE(DataTextFile.Rewrite(target));
        DataTextFile.WriteLine(QStringLiteral("half"));
        // The other file is opened, used and closed inside the writer's wait.
        if (rewrite) {
            ASSERT_TRUE(DataTextFile.Rewrite(other));
            DataTextFile.WriteLine(QStringLiteral("y"));
        } else {
            ASSERT_TRUE(DataTextFile.Reset(other));
        }
        // This Close closes the other file and succeeds.
        EXPECT_TRUE(DataTextFile.Close());
        // Back in the writer: its write is gone, and it is told so.
        EXPECT_FALSE(DataTextFile.WriteLine(QStringLiteral("rest")));
        EXPECT_FALSE(DataTextFile.Close()) << (rewrite ? "Rewrite" : "Reset");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old\r\n")) << (rewrite ? "Rewrite" : "Reset");
        // Only target and other remain in the folder; no partial file is left.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "nothing left beside it";
    }
}

// The last buffered bytes of a write only reach the disk when it closes: a disk that is full then
// fails the write, and the old file stays as it was.
TEST(DataTextFileTest, AWriteThatDoesNotReachTheDiskLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.K7T"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    ASSERT_TRUE(DataTextFile.Rewrite(target));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(DataTextFile.WriteLine(QStringLiteral("A%1=12.5;").arg(i, 3, 10, QLatin1Char('0'))));
    // RLIMIT_FSIZE at 100 bytes makes the flush at Close fail. SIGXFSZ is ignored, so the write
    // returns an error instead of the process being killed.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = old;
    full.rlim_cur = 100; // fewer bytes than were written
    setrlimit(RLIMIT_FSIZE, &full);
    const bool closed = DataTextFile.Close();
    // Restores the file-size limit and the signal handler before any check can return early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(closed);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "nothing left beside it";
}

TEST(DataTextFileTest, Windows1252WithCrLfWrittenAndLfRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    ASSERT_TRUE(DataTextFile.Rewrite(path));
    DataTextFile.WriteLine(QStringLiteral("€uro äöü"));
    DataTextFile.WriteLine(QStringLiteral("日本"));
    ASSERT_TRUE(DataTextFile.Close());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The euro sign becomes 0x80 and each umlaut one byte; the two characters Windows-1252 lacks
    // each become '?'. Every line ends with CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("\x80uro \xE4\xF6\xFC\r\n??\r\n"));
    f.close();

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // LF alone, CR LF, an empty line, and a last line without any end.
    f.write("one\ntwo\r\n\r\nlast without end");
    f.close();
    ASSERT_TRUE(DataTextFile.Reset(path));
    QStringList lines;
    QString line;
    // Eof is checked before each ReadLine; the last line without an end is still returned, and the
    // CR of a CR LF pair is dropped.
    while (!DataTextFile.Eof() && DataTextFile.ReadLine(line))
        lines << line;
    DataTextFile.Close();
    EXPECT_EQ(lines, (QStringList{"one", "two", "", "last without end"}));
}

// The longest line is the same whatever ends it: CR LF, LF, or the end of the file.
TEST(DataTextFileTest, TheLongestLineIsTheSameForEveryLineEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    // MaxTextLineBytes is the longest line accepted; one byte over it must fail the same way
    // whatever ends the line.
    const QByteArray longest(int(MaxTextLineBytes), 'x');
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray()}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE((eol.isEmpty() ? std::string("end of file") : eol.toHex().toStdString()) +
                         (over ? ", one byte over" : ", longest"));
            const QByteArray text = over ? longest + 'x' : longest;
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // A short first line comes first, so the long line is always the second one read.
                f.write("first\r\n" + text + eol);
            }
            ASSERT_TRUE(DataTextFile.Reset(path));
            QByteArrayView line;
            ASSERT_TRUE(DataTextFile.ReadLineBytes(line));
            EXPECT_FALSE(DataTextFile.LineMalformed());
            // A line at the limit is read and equals the text. One byte over, ReadLineBytes
            // returns false and LineMalformed is set.
            EXPECT_EQ(DataTextFile.ReadLineBytes(line), !over);
            EXPECT_EQ(DataTextFile.LineMalformed(), over);
            if (!over) {
                EXPECT_EQ(line, text);
            }
            DataTextFile.Close();
        }
    }
}

TEST(DataTextFileTest, EveryByteDecodesAndEncodesBack) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // All 256 byte values must survive decoding and encoding back, including the range 0x80 to
    // 0x9F.
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
    EXPECT_EQ(DecodeWindows1252(QByteArray("\x80\x9F")), QStringLiteral("€Ÿ"));
}
