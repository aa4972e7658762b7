/*
 * Covers the reading of flash files, text files named after a firmware number that redefine drive
 * parameters, drop-down lists, monitor signals and the serial reference. Each test writes a file
 * into the fixture's program or user folder. It then drives LoadFlashFile (apply 0 only checks, 1
 * also changes the records), the start-up ScanFlashFiles, or the selection steps
 * ApplySelectedFlashFile and RebuildDriveTablesForSelection. Results are read back from shared
 * globals such as ParamList records, FirmwareList, FirmwareCount and the Serial* values. Expected
 * messages are queued on a ScriptedMessages object, and SetMessages(&msgs) hands reporting back to
 * the fixture's sink after loops that used local ones.
 */
#include "model/groupbind.h"
#include "tests/model/files_fixture.h"

#include <QElapsedTimer>
#include <cmath>
#include <sys/stat.h>

namespace {
// A definition line: code, name, unit, register, the four defaults, minimum, maximum, scale,
// present in every mode, type, changeable in run, and the unused last field.
QString Def(const QString &code, const QString &name, const QString &unit, int reg, const QString &def,
            const QString &min, const QString &max, const QString &scale, int type) {
    // Builds an 18-field line ended by ';'. The default fills all four mode fields, all four modes
    // are marked V, run change is R and the last field is 0. For kFrequency this gives
    // "A0-05,Motor Frequency,Hz,5,60,60,60,60,0,650,10,V,V,V,V,0,R,0;". The multi-string arg fills
    // %1 to %9 in one pass, so field text is not substituted again.
    return QStringLiteral("%1,%2,%3,%4,%5,%5,%5,%5,%6,%7,%8,V,V,V,V,%9,R,0;")
        .arg(code, name, unit, QString::number(reg), def, min, max, scale, QString::number(type));
}

QStringList Head(const QString &firmware = QStringLiteral("131")) {
    return {QStringLiteral("[FLASH FILE INFORMATION]"),
            QStringLiteral("anything at all"),
            QStringLiteral("[FLASH NAME]"),
            QStringLiteral("Special software file"),
            QStringLiteral("[FLASH NO.]"),
            firmware,
            QStringLiteral("[FLASH PARAMETERS]")};
}

// A definition of the built-in A0-05 that passes every check: default 60 within 0 to 650 at scale
// 10, type 0 for a plain number.
const QString kFrequency = Def("A0-05", "Motor Frequency", "Hz", 5, "60", "0", "650", "10", 0);
} // namespace

class FlashFile : public FilesTest {
protected:
    // Writes into the program folder, the first place the loader and the scan look.
    void WriteFlash(const QString &name, const QStringList &lines) { WriteLines(InProgramDir(name), lines); }
};

// Every case must fail in both the check and the apply pass, show exactly its listed messages and
// leave A0-05's firmware set as it was.
TEST_F(FlashFile, MalformedFilesShowTheirMessage) {
    struct Case {
        const char *name;
        QStringList lines;
        // The expected text is appended to the file name, so most entries begin with a space.
        QStringList messages; // each after the file name
    };
    // A list for A0-50 that accepts 0 to 255, so only the item count can fail it.
    QStringList manyItems = Head() << Def("A0-50", "Inputs", "", 53, "0", "0", "255", "1", 1)
                                   << "[LIST START]";
    // i runs 0 to 70, giving 71 two-digit hexadecimal items, from "00-Item" up to "46-Item".
    for (int i = 0; i <= 70; ++i)
        manyItems << QStringLiteral("%1-Item,V,V,V,V;").arg(i, 2, 16, QLatin1Char('0'));
    manyItems << "[LIST END]";
    // A drop-down list for A0-50 with default 1 and items allowed from 0 to 29; the list cases
    // below build on it.
    const QString list = Def("A0-50", "Inputs", "", 53, "1", "0", "29", "1", 1);

    // Worked cases. "nineteen fields" drops kFrequency's ';' and adds ",0;". "empty last field"
    // ends in ",;", which counts as too few. "items not rising" repeats value 01, with ':'
    // accepted as a separator like '-'. "item out of range" uses 1E, which is 30 and above the
    // maximum of 29.
    const std::vector<Case> cases = {
        {"firmware line too long",
         {"[FLASH NO.]", "1 234 567"},
         {" FLASH NO. line Error, flash file not loaded!"}},
        {"firmware line that is no number",
         {"[FLASH NO.]", "1.2.3"},
         {" FLASH NO. line Error, flash file not loaded!"}},
        {"parameters before the firmware",
         {"[FLASH NAME]", "x", "[FLASH PARAMETERS]"},
         {" Firmware Version Information must be set before parameter section!, flash file not loaded!"}},
        {"parameters before the name",
         {"[FLASH NO.]", "131", "[FLASH PARAMETERS]"},
         {" FLASH NAME Information must be set before parameter section!, flash file not loaded!"}},
        {"parameters before both",
         {"[FLASH PARAMETERS]"},
         {" Firmware Version Information must be set before parameter section!, flash file not loaded!",
          " FLASH NAME Information must be set before parameter section!, flash file not loaded!"}},
        {"nineteen fields",
         Head() << kFrequency.chopped(1) + ",0;",
         {" To many variables in Parameter line 8 Error, flash file not loaded!"}},
        {"seventeen fields",
         Head() << "A0-05,Motor Frequency,Hz,5,60,60,60,60,0,650,10,V,V,V,V,0,R;",
         {" To few variables in Parameter line 8 Error, flash file not loaded!"}},
        {"empty last field",
         Head() << "A0-05,Motor Frequency,Hz,5,60,60,60,60,0,650,10,V,V,V,V,0,R,;",
         {" To few variables in Parameter line 8 Error, flash file not loaded!"}},
        {"minimum above maximum",
         Head() << Def("A0-05", "F", "Hz", 5, "60", "700", "650", "10", 0),
         {" Range check Error in line : 8, flash file not loaded!"}},
        {"scale not allowed",
         Head() << Def("A0-05", "F", "Hz", 5, "60", "0", "650", "5", 0),
         {" Default value not in range in Line : 8, flash file not loaded!"}},
        {"scale symbol",
         Head() << Def("A0-05", "F", "Hz", 5, "60", "0", "650", "INVRSTEP", 0),
         {" Default value not in range in Line : 8, flash file not loaded!"}},
        {"default out of range",
         Head() << Def("A0-05", "F", "Hz", 5, "660", "0", "650", "10", 0),
         {" Default value not in range in Line : 8, flash file not loaded!"}},
        {"list made a number",
         Head() << Def("A0-00", "Control Mode", "", 0, "2", "0", "3", "1", 0),
         {" Parameter is a Drop Down List in line : 8, flash file not loaded!"}},
        {"number made a list",
         Head() << Def("A0-05", "F", "Hz", 5, "60", "0", "650", "10", 1),
         {" Parameter is not a Drop Down List in line : 8, flash file not loaded!"}},
        {"no definition",
         Head() << "this is no definition",
         {" Unknown Parameter line : 8, flash file not loaded!"}},
        {"a field that is no number",
         Head() << Def("A0-05", "F", "Hz", 5, "sixty", "0", "650", "10", 0),
         {" Unknown Parameter line : 8, flash file not loaded!"}},
        {"symbol in lower case",
         Head() << Def("A0-01", "Voltage", "Vac", 1, "maxinpv08", "MININPV", "MAXINPV", "10", 0),
         {" Unknown Parameter line : 8, flash file not loaded!"}},
        {"lower-case header after a case-kept section",
         Head() << "[flash monitor]",
         {" Unknown Parameter line : 8, flash file not loaded!"}},
        {"type not allowed",
         Head() << Def("A0-05", "F", "Hz", 5, "60", "0", "650", "10", 2),
         {" Unknown Type specified in Line : 8, flash file not loaded!"}},
        {"signal kind not allowed",
         Head() << "[FLASH MONITOR]" << Def("U1-05", "Current", "A", 295, "0", "0", "10", "10", 9),
         {" Unknown Type specified in Line : 9, flash file not loaded!"}},
        {"no such parameter",
         Head() << Def("C0-01", "F", "Hz", 5, "60", "0", "650", "10", 0),
         {" UNKNOWN PARAMETER : LIST C0-01! flash file not loaded!"}},
        {"no such signal",
         Head() << "[FLASH MONITOR]" << Def("U1-40", "S", "A", 295, "0", "0", "10", "10", 3),
         {" UNKNOWN MONITOR PARAMETER : LIST U1-40! flash file not loaded!"}},
        {"no signal definition",
         Head() << "[FLASH MONITOR]"
                << "U1-45,x",
         {" Unknown Parameter line : 9, flash file not loaded!"}},
        {"end right after a list definition",
         Head() << list,
         {" Unexpected end of flash file! flash file not loaded"}},
        {"no list header",
         Head() << list << "00-Forward,V,V,V,V;",
         {" LIST HEADER DOES NOT MATCH : LIST A0-50 flash file not loaded!"}},
        {"item shorter than 3",
         Head() << list << "[LIST START]"
                << "0",
         {" LIST ITEM ERROR : LIST A0-50! Flash file not loaded!"}},
        {"item value not hexadecimal",
         Head() << list << "[LIST START]"
                << "0G-Forward,V,V,V,V;",
         {" LIST ITEM IDENTIFICATION ERROR : LIST A0-50! flash file not loaded!"}},
        {"item without separator",
         Head() << list << "[LIST START]"
                << "01 Forward,V,V,V,V;",
         {" LIST ITEM IDENTIFICATION ERROR : LIST A0-50! flash file not loaded!"}},
        {"items not rising",
         Head() << list << "[LIST START]"
                << "01-A,V,V,V,V;"
                << "01:B,V,V,V,V;",
         {" LIST ERROR, NOT IN ASCENDING ORDER! : LIST A0-50! Flash file not loaded!"}},
        {"item out of range",
         Head() << list << "[LIST START]"
                << "1E-Thirty,V,V,V,V;",
         {" LIST ERROR, LIST ITEM NOT IN SPECIFIED RANGE! : LIST A0-50! Flash file not loaded!"}},
        {"seventy-one items",
         manyItems,
         {" MAX. NUMBER OF ITEMS EXCEEDED : LIST A0-50! flash file not loaded!"}},
        {"item not ended by ';'",
         Head() << list << "[LIST START]"
                << "01-A,V,V,V,V",
         {" LIST ITEM ERROR : LIST A0-50!"}},
        {"item with four fields",
         Head() << list << "[LIST START]"
                << "01-A,V,V,V;",
         {" LIST ITEM ERROR : LIST A0-50!"}},
        {"end inside a list",
         Head() << list << "[LIST START]"
                << "01-A,V,V,V,V;",
         {" Unexpected end of flash file! flash file not loaded!"}},
        {"empty list",
         Head() << list << "[LIST START]"
                << "[LIST END]",
         {" LIST CONTAINS NO ITEMS : LIST A0-50 flash file not loaded!"}},
        {"default not among the allowed items",
         Head() << list << "[LIST START]"
                << "00-A,V,V,V,V;"
                << "01-B,-,-,-,-;"
                << "[LIST END]",
         {" DEFAULT VALUE NOT IN LIST : LIST A0-50!"}},
        {"default line out of range",
         Head() << "[DEFAULT PARAMETERS]"
                << "A0-05,60,60,60,999;",
         {" Default value not in range in Line : 9, flash file not loaded!"}},
        {"default line with too few fields",
         Head() << "[DEFAULT PARAMETERS]"
                << "A0-05,60,60,60;",
         {" To few variables in Parameter line 9 Error, flash file not loaded!"}},
        {"no flash name",
         {"[FLASH NO.]", "131"},
         {" FLASH NAME INFORMATION MISSING! flash file not loaded!"}},
        {"no firmware", {"[FLASH NAME]", "x"}, {" Firmware Version MISSING! flash file not loaded!"}},
        {"serial max below min",
         Head() << "[SERIAL ADDRESS]"
                << "H100"
                << "L200",
         {"Serial max < Serial min! flash file not loaded!"}},
        {"serial step 0",
         Head() << "[SERIAL ADDRESS]"
                << "H100"
                << "P0",
         {"Serial ref. step = 0! flash file not loaded!"}},
        {"serial step wrong",
         Head() << "[SERIAL ADDRESS]"
                << "h100"
                << "p50",
         {"Serial ref. step wrong 1,10,100,1000,10000! flash file not loaded!"}},
    };
    // Taken once, before any case, so a case that marked A0-05 for this firmware would show at the
    // check after it.
    const FirmwareBits before = Param('A', 5).FirmwareSet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same name, so each write replaces the file of the case before.
        WriteFlash(QStringLiteral("0131.K7F"), c.lines);
        for (int apply = 0; apply <= 1; ++apply) {
            // A fresh message list for each pass, so a message shown in the check pass cannot
            // satisfy the apply pass.
            ScriptedMessages local;
            for (const QString &m : c.messages)
                local.Expect(MsgKind::Error, QStringLiteral("0131.K7F") + m);
            EXPECT_FALSE(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, apply));
            EXPECT_TRUE(local.AllShown());
        }
        // Checked after the apply pass too, so a failing file must not leave A0-05 marked for its
        // firmware.
        EXPECT_EQ(Param('A', 5).FirmwareSet, before);
    }
    SetMessages(&msgs);
}

// Lines that no file of ours holds, over 64 KiB or ended by a lone CR, are refused at their line,
// never as an I/O error or a file without its name; a line of exactly 64 KiB still reads.
TEST_F(FlashFile, LineEndsAndLongLinesNameTheirLine) {
    // Encodes each line as Windows-1252 and puts eol after every line, the last one included.
    const auto join = [](const QStringList &lines, const QByteArray &eol) {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += EncodeWindows1252(line) + eol;
        return bytes;
    };
    const QString list = Def("A0-50", "Inputs", "", 53, "1", "0", "29", "1", 1);
    // Layout by file line: 1 to 7 header, 8 frequency, 9 list definition, 10 [LIST START], 11
    // "00-Off", 12 "01-On", 13 [LIST END]. The bad line numbers in the cases rely on this.
    const QStringList good = Head() << kFrequency << list << "[LIST START]"
                                    << "00-Off,V,V,V,V;"
                                    << "01-On,V,V,V,V;"
                                    << "[LIST END]";
    // The good file with line `n` (from 1) made `text`.
    const auto withLine = [&good](int n, const QString &text) {
        // n counts from 1 like the loader's messages, hence the n - 1 index.
        QStringList l = good;
        l[n - 1] = text;
        return l;
    };
    // Exactly MaxTextLineBytes long, which must still read; tooLong is one byte over.
    const QString longest(int(MaxTextLineBytes), QLatin1Char('x'));
    const QString tooLong = longest + QLatin1Char('x');
    // A file that ends in its free-text section, where any line that reads is taken.
    const QByteArray endsInInfo = join(good, "\r\n") + "[FLASH FILE INFORMATION]\r\n";
    struct Case {
        const char *name;
        QByteArray bytes;
        // Nonzero is the file line the error must name. "CR-only line ends" expects 1 because the
        // first line already fails to end.
        int badLine; // 0: the file is valid
    };
    const std::vector<Case> cases = {
        {"CR LF", join(good, "\r\n"), 0},
        {"LF", join(good, "\n"), 0},
        {"a line of 64 KiB, CR LF", join(withLine(2, longest), "\r\n"), 0},
        {"a line of 64 KiB, LF", join(withLine(2, longest), "\n"), 0},
        {"a line of 64 KiB last, without a line end", endsInInfo + longest.toLatin1(), 0},
        {"a line over 64 KiB, CR LF", join(withLine(2, tooLong), "\r\n"), 2},
        {"a line over 64 KiB, LF", join(withLine(2, tooLong), "\n"), 2},
        {"a line over 64 KiB last, without a line end", endsInInfo + tooLong.toLatin1(), 15},
        {"a line over 64 KiB inside a list", join(withLine(11, tooLong), "\r\n"), 11},
        {"CR-only line ends", join(good, "\r"), 1},
        {"the name ended by a lone CR", join(good.mid(0, 3), "\r\n") + join(good.mid(3), "\r"), 4},
        {"a CR inside a list item", join(withLine(12, QStringLiteral("01-On,V,V,\rV,V;")), "\r\n"), 12},
    };
    // Guards the layout above, since the bad-line numbers would point at the wrong line after any
    // change to good.
    ASSERT_EQ(good[10], QStringLiteral("00-Off,V,V,V,V;"));
    // The built-in tables again, in the same folders.
    const auto fresh = [this] {
        // Rebuilds the built-in tables for each pass. The folders are set after it, so loads still
        // look in this test's folders.
        InitControlTables();
        ProgramDir = programDir.path();
        UserDataDir = userDir.path();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(InProgramDir(QStringLiteral("0131.K7F")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        for (int apply = 0; apply <= 1; ++apply) {
            fresh();
            // Read after the reset, so the check pass can be shown to leave the built-in item
            // count untouched.
            const int builtInItems = Param('A', 50).ChoiceCount;
            ScriptedMessages local;
            if (c.badLine)
                local.Expect(MsgKind::Error,
                             QStringLiteral("0131.K7F Unknown Parameter line : %1, flash file not loaded!")
                                 .arg(c.badLine));
            EXPECT_EQ(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, apply), c.badLine == 0);
            EXPECT_TRUE(local.AllShown());
            if (c.badLine == 0) {
                EXPECT_EQ(FileFirmwareNo, 131);
                EXPECT_EQ(FlashName, QStringLiteral("Special software file"));
                // Applying replaces the list with the file's two items, 00-Off and 01-On; checking
                // keeps the built-in count.
                EXPECT_EQ(Param('A', 50).ChoiceCount, apply == 1 ? 2 : builtInItems);
            }
        }
    }
    // Hands messages back to the fixture's sink, which the scan below expects on.
    SetMessages(&msgs);

    // At start-up the scan names the line of a bad file and still finds the good one beside it.
    fresh();
    const int entries = FirmwareCount;
    WriteFlash(QStringLiteral("0131.K7F"), Head(QStringLiteral("131")));
    {
        QFile f(InProgramDir(QStringLiteral("0132.K7F")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(join(Head(QStringLiteral("132")), "\r"));
    }
    msgs.Expect(MsgKind::Error,
                QStringLiteral("0132.K7F Unknown Parameter line : 1, flash file not loaded!"));
    // One entry is added for 0131.K7F even though 0132.K7F beside it fails.
    EXPECT_EQ(ScanFlashFiles(), 1);
    EXPECT_TRUE(msgs.AllShown());
    ASSERT_EQ(FirmwareCount, entries + 1);
    // FirmwareList[FirmwareCount] is the newest entry, here the one for 131.
    EXPECT_EQ(FirmwareList[FirmwareCount]->FirmwareNo, 131);
}

TEST_F(FlashFile, ValidFileRedefinesParametersListsAndSignalsAtTheFlashStep) {
    // The file tests leniency. Section headers may be lower case. Firmware " 1 31 " still reads as
    // 131. Blank lines around the name are skipped. Text after a definition's ';' is ignored.
    // Codes such as "a0-05" and "u1-05" may be lower case. Serial letters may be either case:
    // H6000, l10, P10, R5 and s6 give max 6000, min 10, step 10, reference register 5 and sequence
    // register 6.
    WriteFlash(
        QStringLiteral("0131.K7F"),
        QStringList{
            "[FLASH FILE INFORMATION]",
            "[CASE TITLE]",
            "title one",
            "title two",
            "[flash no.]",
            " 1 31 ",
            "[serial address]",
            "AUTO INIT MODE",
            "EFreq.Hz",
            "H6000",
            "l10",
            "P10",
            "R5",
            "s6",
            "[FLASH NAME]",
            "",
            "Conveyor",
            "",
            "[DEFAULT PARAMETERS]",
            "A0-04,1500,1500,1500,1500;",
            "[FLASH PARAMETERS]",
            "MOTOR 2 SELECT",
            "1040 SOFTWARE",
            Def("a0-05", "Belt Frequency", "Hz", 205, "50", "0", "400", "100", 0),
            "A0-02,Belt Current,A,2,INVRC10,INVRC10,INVRCI4+5,INVRC09,INVRC01,INVRC20,10,V,-,v,x,0,-,0;",
            Def("A0-50", "Belt Input", "", 53, "10", "0", "31", "1", 1) + " anything after",
            "[LIST START]",
            "00-Forward,V,V,V,V;",
            "0A:Ten,v,-,V,-;",
            "1F-Thirty-one,V,V,V,V;",
            "[LIST END]",
            "[FLASH MONITOR]",
            Def("u1-05", "Belt Current", "A", 295, "0", "0", "INVRC10", "10", 3),
            Def("U1-03", "Raw", "", 293, "0", "0", "10", "10", 1)});

    // One new entry after the built-in ones, which leaves FirmwareCount at 8.
    EXPECT_EQ(ScanFlashFiles(), 1);
    ASSERT_EQ(FirmwareCount, 8);
    EXPECT_EQ(FirmwareList[8]->FirmwareNo, 131);
    // The entry name shows firmware 131 as 1.31, followed by the name from [FLASH NAME].
    EXPECT_EQ(FirmwareList[8]->Name, QStringLiteral("1.31 Conveyor"));
    // The check changed no record, but the serial reference is the file's (its unit set back).
    EXPECT_EQ(Param('A', 5).Name, QStringLiteral("Motor Frequency"));
    EXPECT_EQ(SerialRefMax, 6000);
    EXPECT_EQ(SerialRefMin, 10);
    EXPECT_EQ(SerialRefStep, 10);
    EXPECT_TRUE(SerialAutoInit);
    EXPECT_EQ(SerialRefUnit, QStringLiteral("Hz"));

    // Selects the file's firmware and rebuilds, so this time the records are redefined.
    FirmwareIndex = 7;
    FirmwareNo = 131;
    ProgramModified = true;
    ASSERT_TRUE(RebuildDriveTablesForSelection());
    EXPECT_TRUE(ProgramModified) << "only the fallback clears it";
    EXPECT_EQ(SerialRefUnit, QStringLiteral("Freq."));
    EXPECT_TRUE(SerialRefRangeSet);
    EXPECT_TRUE(SerialRegistersSet);
    EXPECT_EQ(SerialRefRegister, 5);
    EXPECT_EQ(SerialSeqRegister, 6);

    // Values from the "a0-05" line: register 205, scale 100, maximum 400 and default 50 in all
    // four modes.
    const ParamRec &f = Param('A', 5);
    EXPECT_EQ(f.Name, QStringLiteral("Belt Frequency"));
    EXPECT_EQ(f.Tag, 205);
    EXPECT_EQ(f.Scale, 100);
    EXPECT_EQ(f.Max, 400);
    EXPECT_EQ(f.ModeValues, (std::array<float, 4>{50, 50, 50, 50}));
    EXPECT_EQ(f.ActiveDefault, 50);
    EXPECT_TRUE(f.ChangeableInRun);
    EXPECT_TRUE(RecordPresent(f)) << "a redefinition exists for the flash firmware that made it";
    // The record is marked for the firmware this file made and for 255, but not for 6.
    EXPECT_FALSE(f.FirmwareSet.test(6));
    EXPECT_TRUE(f.FirmwareSet.test(7) && f.FirmwareSet.test(255));

    // Placeholders are resolved as soon as the file is in.
    const ParamRec &current = Param('A', 2);
    // The A0-02 defaults, minimum and maximum are symbols. They are already numbers here, worked
    // out from DriveRatedCurrent.
    EXPECT_FLOAT_EQ(current.ModeValues[0], DriveRatedCurrent);
    // Defaults from the ratings are held at the record's scale, as the drive's word reads back.
    const auto held = [&](float v) {
        // Rounds to the nearest multiple of 1 / Scale. With Scale 10 and a rated current of 7.4,
        // 0.9 * 7.4 = 6.66, times 10 gives 66.6, which rounds to 67, so 6.7.
        return float(std::nearbyint(double(v) * current.Scale)) / current.Scale;
    };
    EXPECT_EQ(current.ModeValues[2], held(0.5f * DriveRatedCurrent));
    EXPECT_EQ(current.ModeValues[3], held(0.9f * DriveRatedCurrent));
    EXPECT_FLOAT_EQ(current.Min, 0.1f * DriveRatedCurrent);
    EXPECT_FLOAT_EQ(current.Max, 2.0f * DriveRatedCurrent);
    EXPECT_FLOAT_EQ(current.ActiveDefault, DriveRatedCurrent);
    // From the presence fields V,-,v,x: lower-case v counts as present, while '-' and x do not.
    EXPECT_EQ(current.ModePresent, (std::array<bool, 4>{true, false, true, false}));

    const ParamRec &inputs = Param('A', 50);
    // Three items from the list 00, 0A and 1F, counted from 1 by ChoiceValue: item 2 is 0A = 10
    // and item 3 is 1F = 31.
    ASSERT_EQ(inputs.ChoiceCount, 3);
    EXPECT_TRUE(inputs.ChoiceHex);
    EXPECT_EQ(ChoiceValue(inputs, 2), 10);
    EXPECT_EQ(ChoiceValue(inputs, 3), 31);
    EXPECT_EQ(inputs.ChoiceModes[2], (ChoiceModeFlags{true, false, true, false}));
    // Default 10 is accepted because item 0A holds it.
    EXPECT_EQ(inputs.ModeValues[0], 10);
    // Set by the [DEFAULT PARAMETERS] line, whose four fields fill the four modes.
    EXPECT_EQ(Param('A', 4).ModeValues[0], 1500);

    const ParamRec &signal = Signal('1', 5);
    EXPECT_EQ(signal.Name, QStringLiteral("Belt Current"));
    EXPECT_TRUE(signal.ChangeableInRun);
    EXPECT_FLOAT_EQ(signal.Max, DriveRatedCurrent);
    EXPECT_TRUE(signal.FirmwareSet.test(5) && !signal.FirmwareSet.test(4));
    EXPECT_EQ(Signal('1', 3).Name, QStringLiteral("Output Voltage")) << "a raw-count signal is ignored";

    // A save takes the list's text by its hexadecimal value.
    Param('A', 50).ModeValues[0] = 31;
    const QString path = InProgramDir(QStringLiteral("flash.K7T"));
    ASSERT_TRUE(WriteDriveFile(ParamList, path));
    const QStringList lines = Lines(path);
    EXPECT_TRUE(lines.contains(QStringLiteral("131")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        // The saved value is written as "A050=31;", and the line ends with the item text " -
        // 1F-Thirty-one".
        return l.startsWith(QLatin1String("A050=31;")) && l.endsWith(QLatin1String(" - 1F-Thirty-one"));
    }));

    // A rebuild puts the built-in set back.
    RebuildDriveTables(true);
    EXPECT_EQ(Param('A', 5).Name, QStringLiteral("Motor Frequency"));
    EXPECT_FALSE(Param('A', 50).ChoiceHex);
    EXPECT_EQ(Param('A', 50).ChoiceCount, 25);
}

TEST_F(FlashFile, CheckingChangesNoRecord) {
    WriteFlash(QStringLiteral("0131.K7F"),
               Head() << Def("A0-05", "Belt", "Hz", 205, "50", "0", "400", "100", 0));
    const ParamRec before = Param('A', 5);
    // Apply 0 still sets FileFirmwareNo and FlashName, but no record may change.
    ASSERT_TRUE(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 0));
    EXPECT_EQ(FileFirmwareNo, 131);
    EXPECT_EQ(FlashName, QStringLiteral("Special software file"));
    EXPECT_EQ(Param('A', 5).Name, before.Name);
    EXPECT_EQ(Param('A', 5).FirmwareSet, before.FirmwareSet);
    EXPECT_EQ(Param('A', 5).ModeValues, before.ModeValues);
}

TEST_F(FlashFile, SymbolsPassTheRangeChecksOnTheirCodes) {
    WriteFlash(QStringLiteral("0131.K7F"),
               Head() << Def("A0-01", "Voltage", "Vac", 1, "MAXINPV08", "MININPV", "MAXINPV", "10", 0)
                      << Def("A0-07", "Bus", "V", 7, "DCBUSLVN", "MINDCBUS", "MAXDCBUS", "1", 0));
    // Applied, so the records hold the numbers the symbols stand for once the range checks have
    // passed on the symbol codes. The lower-case symbol in the malformed cases fails instead.
    ASSERT_TRUE(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 1));
    const ParamRec &v = Param('A', 1);
    EXPECT_FLOAT_EQ(v.ModeValues[0], 0.8f * RatedVoltageMax);
    EXPECT_FLOAT_EQ(v.Min, RatedVoltageMin);
    EXPECT_FLOAT_EQ(v.Max, RatedVoltageMax);
    const ParamRec &bus = Param('A', 7);
    EXPECT_EQ(bus.ModeValues[0], 0);
    EXPECT_EQ(bus.Min, DCBusMinimum);
    EXPECT_EQ(bus.Max, DCBusMaximum);
}

TEST_F(FlashFile, HeaderOnlyFileOfTheDriveSelectionBecomesAnEntry) {
    // Copies a header-only file from the test data folder; its entry name falls back to "Special
    // software file".
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(K7_TEST_DATA "/0135.K7F"), InProgramDir(QStringLiteral("0135.K7F"))));
    EXPECT_EQ(ScanFlashFiles(), 1);
    ASSERT_EQ(FirmwareCount, 8);
    EXPECT_EQ(FirmwareList[8]->FirmwareNo, 135);
    EXPECT_EQ(FirmwareList[8]->Name, QStringLiteral("1.35 Special software file"));
    FirmwareIndex = 7;
    FirmwareNo = 135;
    EXPECT_TRUE(RebuildDriveTablesForSelection()) << "a file without definitions applies as well";
}

TEST_F(FlashFile, ScanFindsNamesInAnyCaseInBothFoldersAndSkipsTheRest) {
    // Only 0131.k7f and user 0140.K7F add entries. An extension in any case is accepted. The file
    // name must be the four-digit form of the number inside it. Built-in numbers and other
    // extensions are skipped. The user folder's 0131.K7F repeats a number already found.
    WriteFlash(QStringLiteral("0131.k7f"), Head(QStringLiteral("131")));
    WriteFlash(QStringLiteral("131.K7F"), Head(QStringLiteral("131")));  // not its own four-digit name
    WriteFlash(QStringLiteral("0126.K7F"), Head(QStringLiteral("126"))); // a built-in number
    WriteFlash(QStringLiteral("0127.txt"), Head(QStringLiteral("127"))); // not a flash file
    WriteFlash(QStringLiteral("0132.K7F"), Head(QStringLiteral("133"))); // named after another number
    WriteLines(userDir.filePath(QStringLiteral("0140.K7F")), Head(QStringLiteral("140")));
    WriteLines(userDir.filePath(QStringLiteral("0131.K7F")), Head(QStringLiteral("131"))); // already found
    EXPECT_EQ(ScanFlashFiles(), 2);
    ASSERT_EQ(FirmwareCount, 9);
    EXPECT_EQ(FirmwareList[8]->FirmwareNo, 131);
    EXPECT_EQ(FirmwareList[9]->FirmwareNo, 140);

    // The step finds the lower-case file by its upper-case name.
    FirmwareIndex = 7;
    FirmwareNo = 131;
    // The upper-case name built from the number still finds the lower-case file.
    EXPECT_TRUE(ApplySelectedFlashFile());
}

// Start-up must never end on a full firmware list: the first file past the bound is refused with
// the list's message once, and the program goes on with the entries it has.
TEST_F(FlashFile, FullFirmwareListSkipsTheRestAndGoesOn) {
    // Three more files than the list can hold, numbered from 1000.
    const int room = MaxFirmware - FirmwareCount;
    for (int n = 0; n < room + 3; ++n)
        WriteFlash(FlashFileName(1000 + n), Head(QString::number(1000 + n)));
    // Queued once: the message must come once, not once per file over the bound.
    msgs.Expect(MsgKind::Error, QStringLiteral("Maximum number of firmware versions exceeded!"));
    EXPECT_EQ(ScanFlashFiles(), room);
    EXPECT_EQ(FirmwareCount, MaxFirmware);
    // The last entry taken is 1000 + room - 1, so files are taken in rising number order until the
    // list is full.
    EXPECT_EQ(FirmwareList[MaxFirmware]->FirmwareNo, 1000 + room - 1);
}

// A flash file, or a link to one, that is a FIFO or a folder would hang the scan at start-up.
TEST_F(FlashFile, SpecialFilesAreFileErrorsWithoutBlocking) {
    // 0131.K7F links to a FIFO and 0132.K7F is a folder. Only 0133.K7F is a real flash file.
    const QString fifo = userDir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, InProgramDir(QStringLiteral("0131.K7F"))));
    ASSERT_TRUE(QDir().mkpath(InProgramDir(QStringLiteral("0132.K7F"))));
    WriteFlash(QStringLiteral("0133.K7F"), Head(QStringLiteral("133")));
    QElapsedTimer clock;
    clock.start();
    // One FILE ERROR warning is expected during the scan, and the good file is still listed.
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    EXPECT_EQ(ScanFlashFiles(), 1);
    EXPECT_EQ(FirmwareList[FirmwareCount]->FirmwareNo, 133);
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    EXPECT_FALSE(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 1));
    // Opening the FIFO with no writer would wait; the whole test must end within a second.
    EXPECT_LT(clock.elapsed(), 1000);
}

// Every load starts from the same serial reference state, the range mark included, so that a
// failed load never leaves the mark of the file before it.
TEST_F(FlashFile, EveryLoadResetsTheSerialReferenceMarks) {
    // The serial section comes before the header and is still read; it sets both the range and
    // register marks.
    WriteFlash(QStringLiteral("0131.K7F"), QStringList{"[SERIAL ADDRESS]", "H5000", "L0", "R258"} << Head());
    // Fails at the firmware line, before any serial section, so all it can leave are the reset
    // values.
    WriteFlash(QStringLiteral("0132.K7F"), QStringList{"[FLASH NO.]", "1234567"});
    ASSERT_TRUE(LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 0));
    EXPECT_TRUE(SerialRefRangeSet);
    EXPECT_TRUE(SerialRegistersSet);
    msgs.Expect(MsgKind::Error, QStringLiteral("0132.K7F FLASH NO. line Error, flash file not loaded!"));
    EXPECT_FALSE(LoadFlashFile(QStringLiteral("0132.K7F"), ParamList, 0));
    EXPECT_FALSE(SerialRefRangeSet);
    EXPECT_FALSE(SerialRegistersSet);
    EXPECT_EQ(SerialRefMax, 0);
    // The section state is also back to none after the failed load.
    EXPECT_EQ(CurrentFlashSection, FlashSection::None);
}

TEST_F(FlashFile, BuiltInFirmwareNeedsNoFlashFile) {
    // A built-in firmware selection needs no file, so the step succeeds with no queued message.
    FirmwareIndex = LastStandardFirmware;
    FirmwareNo = 129;
    EXPECT_TRUE(ApplySelectedFlashFile()) << "no file is looked for, no message shown";
}

TEST_F(FlashFile, FailedStepFallsBackToTheFirstNumberedStandardFirmware) {
    // The list is replaced before the bad line stops the file.
    WriteFlash(QStringLiteral("0131.K7F"),
               Head() << Def("A0-50", "Belt Input", "", 53, "0", "0", "29", "1", 1) << "[LIST START]"
                      << "00-Only,V,V,V,V;"
                      << "[LIST END]" << Def("A0-05", "F", "Hz", 5, "60", "700", "650", "10", 0));
    FirmwareIndex = 7;
    FirmwareNo = 131;
    ProgramModified = true;
    // The load's error comes first, then the step's warning.
    msgs.Expect(MsgKind::Error,
                QStringLiteral("0131.K7F Range check Error in line : 12, flash file not loaded!"))
        .Expect(MsgKind::Warning, QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!"));
    EXPECT_FALSE(RebuildDriveTablesForSelection());
    // The fallback selects index 1, firmware 100, and clears ProgramModified, unlike a successful
    // rebuild.
    EXPECT_EQ(FirmwareIndex, 1);
    EXPECT_EQ(FirmwareNo, 100);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(Param('A', 50).ChoiceCount, 25) << "the built-in list is back";
    EXPECT_FALSE(Param('A', 50).ChoiceHex);
    EXPECT_EQ(Param('A', 50).Name, QStringLiteral("Multi-Function Input Terminal S1"));
}

TEST_F(FlashFile, MissingFlashFileFailsTheStep) {
    FirmwareIndex = 7;
    // No file 0150.K7F exists in either folder, so the step warns twice and fails.
    FirmwareNo = 150;
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"))
        .Expect(MsgKind::Warning, QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!"));
    EXPECT_FALSE(ApplySelectedFlashFile());
    EXPECT_EQ(FlashFileName(150), QStringLiteral("0150.K7F"));
    // Numbers under four digits are padded with zeros; 1234 is used as it is.
    EXPECT_EQ(FlashFileName(1234), QStringLiteral("1234.K7F"));
}

TEST_F(FlashFile, FieldSplitting) {
    struct Case {
        QString line;
        SplitResult definition;
        SplitResult item;
    };
    // Exactly 18 fields, as a definition line needs.
    const QString d18 = QStringLiteral("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r");
    // A ';' ends the fields and text after it is ignored. chopped(2) drops ",r" and leaves 17
    // fields. chopped(1) drops "r" and leaves an empty last field, which counts as too few, like
    // the blank field before ';' in the last case. An item needs five fields and its ';'.
    const std::vector<Case> cases = {
        {d18, SplitResult::Ok, SplitResult::TooMany},
        {d18 + ";ignored,x,y", SplitResult::Ok, SplitResult::TooMany},
        {d18 + ",s", SplitResult::TooMany, SplitResult::TooMany},
        {d18.chopped(2), SplitResult::TooFew, SplitResult::TooMany},
        {d18.chopped(1), SplitResult::TooFew, SplitResult::TooMany},
        {QStringLiteral("00-A,V,V,V,V;"), SplitResult::TooFew, SplitResult::Ok},
        {QStringLiteral("00-A,V,V,V,V"), SplitResult::TooFew, SplitResult::NoEnd},
        {QStringLiteral("00-A,V,V,V, ;"), SplitResult::TooFew, SplitResult::TooFew},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QStringList f;
        EXPECT_EQ(SplitDefinitionFields(c.line, f), c.definition);
        EXPECT_EQ(SplitListItemFields(c.line, f), c.item);
    }
    QStringList f;
    // A 60-character first field in a default line is still Ok but comes back cut to 50
    // characters.
    ASSERT_EQ(SplitDefaultFields(QString(60, QLatin1Char('x')) + QStringLiteral(",1,2,3,4"), f),
              SplitResult::Ok);
    EXPECT_EQ(f[0].size(), 50);
    ASSERT_EQ(SplitListItemFields(
                  QStringLiteral("00-") + QString(60, QLatin1Char('x')) + QStringLiteral(",V,V,V,V;"), f),
              SplitResult::Ok);
    EXPECT_EQ(f[0].size(), 50) << "an item's text is cut like every other field";
}
