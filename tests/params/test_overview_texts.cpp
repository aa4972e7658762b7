// The texts of one overview line: value formatting, codes, the column layout, parameter
// references, and the search terms.
#include "params/search.h"
#include "tests/params/overview_fixture.h"

#include <cmath>

namespace {

// One row of the table: the scale given to FormatScaledValue, the value, and the exact text
// expected back.
struct ScaledCase {
    float scale;
    float value;
    const char *text;
};

// The scale sets the decimals: 1 gives none, 10 one, 100 two, 1000 three and 10000 four; any other
// scale, 0 included, gives two. Halves round away from zero, and negative zero loses its sign. The
// text is cut to ten characters, so 123456.7891 at scale 10000 ("123456.7891", eleven characters)
// keeps "123456.789", and -1234567 at scale 100 goes from "-1234567.00" to "-1234567.0".
TEST(FormatScaledValue, DecimalsFollowTheScale) {
    const ScaledCase cases[] = {
        {1, 3, "3"},
        {1, 0, "0"},
        {1, 65535, "65535"},
        {1, 2.5f, "3"}, // half away from zero
        {10, 12.5f, "12.5"},
        {10, -0.0f, "0.0"}, // negative zero without its sign
        {1, -0.0f, "0"},
        {100, 12.5f, "12.50"},
        {100, 60, "60.00"},
        {100, -3.25f, "-3.25"},
        {100, 0.01f, "0.01"},
        {1000, 1.5f, "1.500"},
        {10000, 0.1234f, "0.1234"},
        {5, 2, "2.00"},        // any other scale: two decimals
        {3, 1.0f / 3, "0.33"}, // an odd scale
        {0, 7, "7.00"},
        {10000, 123456.7891f, "123456.789"}, // cut to ten characters
        {100, -1234567.0f, "-1234567.0"},
    };
    // The scale and value are streamed so that a failing row can be told apart from the others.
    for (const auto &c : cases)
        EXPECT_EQ(FormatScaledValue(c.scale, c.value), QString::fromLatin1(c.text))
            << "scale " << c.scale << " value " << c.value;
}

class OverviewTexts : public OverviewTest {};

// The table is emptied first. OverviewCode pads the number to three digits and ends with one
// blank, so 5 becomes "A005 " and 150 stays "A150 ".
TEST_F(OverviewTexts, CodesHaveThreeDigitsAndABlank) {
    ClearTable();
    EXPECT_EQ(OverviewCode(Add('A', 5, QStringLiteral("x"))), QStringLiteral("A005 "));
    EXPECT_EQ(OverviewCode(Add('A', 15, QStringLiteral("x"))), QStringLiteral("A015 "));
    EXPECT_EQ(OverviewCode(Add('A', 150, QStringLiteral("x"))), QStringLiteral("A150 "));
    EXPECT_EQ(OverviewCode(Add('B', 16, QStringLiteral("x"))), QStringLiteral("B016 "));
}

// Names are padded so that each value starts at column 60. "B001 " plus fifty N is 55 characters,
// then five blanks; "B002 Short" is 10 characters, then fifty blanks; an empty name gives
// fifty-five blanks. An empty unit still leaves the blank after the value.
TEST_F(OverviewTexts, ValuesStartInOneColumnWhateverTheNameLength) {
    ClearTable();
    const QString fifty(50, QLatin1Char('N'));
    Add('B', 1, fifty, 1, 1, QStringLiteral("Hz"));
    Add('B', 2, QStringLiteral("Short"), 2.5f, 10, QStringLiteral("sec."));
    Add('B', 3, QString(), 7, 1, QString());
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("B001 ") + fifty + QStringLiteral("     1 Hz"));
    EXPECT_EQ(lines[2],
              QStringLiteral("B002 Short") + QString(50, QLatin1Char(' ')) + QStringLiteral("2.5 sec."));
    EXPECT_EQ(lines[3], QStringLiteral("B003 ") + QString(55, QLatin1Char(' ')) + QStringLiteral("7 "));
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(lines[i].at(60), QLatin1Char(' ')) << "value of line " << i << " in column 60";
}

// The value is rounded, taken as 16 bits and lowered by one, and the record with that Tag is
// named. 25 finds Tag 24 (B005), and 24.6 rounds to 25 first. 31 and 32 find Tags 30 and 31, whose
// records are left out. 41 finds Tag 40 on both A009 and A010, and the one added last wins.
// 65536+25 keeps only 25, and 0 matches nothing.
TEST_F(OverviewTexts, ParameterReferenceNamesThePresentRecordWhoseRegisterIsOneLess) {
    ClearTable();
    ParamRec &first = Add('B', 5, QStringLiteral("Upper"));
    first.Tag = 24;
    ParamRec &absentMode = Add('A', 7, QStringLiteral("Absent in the mode"));
    absentMode.Tag = 30;
    absentMode.ModePresent = {false, true, true, true};
    ParamRec &absentFw = Add('A', 8, QStringLiteral("Absent in the firmware"));
    absentFw.Tag = 31;
    // The second way a record can be absent: it is in no firmware at all.
    absentFw.FirmwareSet = NoFirmware();
    ParamRec &later = Add('A', 9, QStringLiteral("Same register, later"));
    later.Tag = 40;
    ParamRec &laterStill = Add('A', 10, QStringLiteral("Same register, last"));
    laterStill.Tag = 40;

    EXPECT_EQ(FormatParameterRef(25), QStringLiteral("B005 "));
    EXPECT_EQ(FormatParameterRef(24.6f), QStringLiteral("B005 "));      // rounded
    EXPECT_EQ(FormatParameterRef(31), QStringLiteral("None"));          // its record is not in the mode
    EXPECT_EQ(FormatParameterRef(32), QStringLiteral("None"));          // nor in the firmware
    EXPECT_EQ(FormatParameterRef(41), QStringLiteral("A010 "));         // the last match wins
    EXPECT_EQ(FormatParameterRef(65536 + 25), QStringLiteral("B005 ")); // compared as 16 bits
    EXPECT_EQ(FormatParameterRef(0), QStringLiteral("None"));
}

// 0 reads "Standard"; any other number is divided by 100 and shown with two decimals, so 129 gives
// "1.29".
TEST(FirmwareText, StandardOrTwoDecimals) {
    EXPECT_EQ(FirmwareText(0), QStringLiteral("Standard"));
    EXPECT_EQ(FirmwareText(129), QStringLiteral("1.29"));
    EXPECT_EQ(FirmwareText(100), QStringLiteral("1.00"));
}

// ---- Search terms

struct TermsCase {
    // The search text, which is split into terms at each '+'.
    const char *search;
    const char *line;
    bool match;
};

// Every term must appear somewhere in the line, in any order and without regard to case. Blanks
// inside a term are kept, so "motor +current" needs "Motor " followed by a blank. Empty terms from
// "", "+", "+motor" or "++" always match, and a trailing "+" adds no term. " " finds a single
// blank, but the line has no two blanks in a row for "  ".
TEST(MatchSearchTerms, TermsInOrderBlanksKept) {
    const char *line = "A105 Motor Rated Current 1.5 A";
    const TermsCase cases[] = {
        {"", line, true},
        {"motor", line, true},
        {"a105", line, true},
        {"hz+limit", "B005 Frequency Upper Limit   60.00 Hz", true},
        {"limit+hz", "B005 Frequency Upper Limit   60.00 Hz", true},
        {"hz+limit", "B007 Acceleration Time   10.0 sec.", false},
        {"motor +current", line, true},                     // "Motor " with its blank, then "current"
        {"motor +current", "A010 Current of Motor", false}, // no blank after "Motor"
        {"rated+amps", line, false},                        // every term must be there
        {"+", line, true},                                  // one empty term
        {"++", line, true},
        {"+motor", line, true}, // an empty term, then "motor"
        {"motor+", line, true}, // a trailing plus adds no term
        {"motor++current", line, true},
        {"motor++volts", line, false},
        {" ", line, true},
        {"  ", line, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchSearchTerms(QString::fromLatin1(c.search), QString::fromLatin1(c.line)), c.match)
            << '"' << c.search << "\" in " << c.line;
}

// Terms past the tenth are never looked at, so "absent" and "gone" in places eleven and twelve
// leave the match true.
TEST(MatchSearchTerms, AtMostTenTermsAreTested) {
    const QString line = QStringLiteral("t1 t2 t3 t4 t5 t6 t7 t8 t9 t10");
    const QString ten = QStringLiteral("t1+t2+t3+t4+t5+t6+t7+t8+t9+t10");
    EXPECT_TRUE(MatchSearchTerms(ten, line));
    EXPECT_TRUE(MatchSearchTerms(ten + QStringLiteral("+absent"), line));
    EXPECT_TRUE(MatchSearchTerms(ten + QStringLiteral("+absent+gone"), line)); // twelve terms
    // Here "absent" is the tenth term, inside the limit, so the line fails even though t10 would
    // have matched.
    EXPECT_FALSE(MatchSearchTerms(QStringLiteral("t1+t2+t3+t4+t5+t6+t7+t8+t9+absent+t10"), line));
    EXPECT_FALSE(MatchSearchTerms(QStringLiteral("absent+t2"), line));
}

} // namespace
