/*
 * Checks the drive-type lookups and the rating table. Each listed type must map to a
 * four-character model code and back, and must have a text. Unknown types and malformed codes must
 * give fixed fallbacks. SetDriveRatings must fill the global rating variables from DriveType and
 * OptClass50Hz. Every ratings test calls InitDriveVariables first, then sets the globals, then
 * calls SetDriveRatings, because the results live in shared globals that would otherwise carry
 * over from an earlier test.
 */
#include "model/drivesize.h"
#include "model/ratings.h"
#include "model/vardrive.h"

#include "tests/support/fake_services.h"

#include <gtest/gtest.h>

namespace {
// Every drive type the round-trip test walks: each needs a code of exactly four characters that
// maps back to the same type, and a text other than UNKNOWN.
const int kTypes[] = {1205, 201, 202, 203, 205, 208, 210, 215, 220, 225, 230, 240, 401,
                      402,  403, 405, 408, 410, 415, 420, 425, 430, 440, 450, 460, 475};
}

TEST(DriveTypeCodes, EveryTypeRoundTripsThroughItsModelCode) {
    for (int t : kTypes) {
        const QString code = DriveTypeToModelCode(t);
        EXPECT_EQ(code.size(), 4) << t;
        EXPECT_EQ(ModelCodeToDriveType(code), t) << code.toStdString();
        EXPECT_NE(DriveTypeToText(t), QStringLiteral("UNKNOWN")) << t;
    }
}

TEST(DriveTypeCodes, TextsAndCodesAsShown) {
    const struct {
        int type;
        const char *text, *code;
    } cases[] = {
        {1205, "200V: 0.5HP/ 0.4 kW", "20P4"},  {201, "200V: 1 HP/ 0.75 kW", "20P7"},
        {208, "200V: 7.5 HP / 5.5 kW", "25P5"}, {215, "200V: 15 HP / 11 kW", "2011"},
        {225, "200V: 25 HP / 18 kW", "2018"},   {415, "400V: 15 HP / 11 kW", "4011"},
        {425, "400V: 25 HP / 18.5 kW", "4018"}, {475, "400V: 75 HP / 55 kW", "4055"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DriveTypeToText(c.type), QString::fromLatin1(c.text));
        EXPECT_EQ(DriveTypeToModelCode(c.type), QString::fromLatin1(c.code));
    }
}

TEST(DriveTypeCodes, UnknownInputs) {
    EXPECT_EQ(DriveTypeToText(1000), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(DriveTypeToModelCode(1000), QStringLiteral("????"));
    EXPECT_EQ(DriveTypeToText(0), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(DriveTypeToModelCode(-1), QStringLiteral("????"));
    for (const char *code : {"20p4", "????", "", "20P4 ", " 20P4", "20P", "4055x"})
        EXPECT_EQ(ModelCodeToDriveType(QString::fromLatin1(code)), 1000) << code;
}

namespace {
// One expected row: the type and frequency class that go in, then every rating SetDriveRatings
// must produce, in the order the test compares them.
struct RatingCase {
    int type;
    bool class50;
    float vmin, vmax, input, inputMin, motorV, base, mid, pattern, driveI, motorI, noLoad, power, speed;
};

class RatingsTest : public ::testing::TestWithParam<RatingCase> {};
} // namespace

TEST_P(RatingsTest, FromTheTable) {
    const RatingCase c = GetParam();
    // Resets every drive global, so a value left by an earlier parameter row cannot make a check
    // pass by accident.
    InitDriveVariables();
    LogServices services;
    DriveType = c.type;
    OptClass50Hz = c.class50;
    SetDriveRatings();
    // Exactly one caption is expected to be recorded through the services while the ratings are
    // set.
    EXPECT_EQ(services.Captions, QStringList{QStringLiteral("K7 Link Software")});
    EXPECT_FLOAT_EQ(RatedVoltageMin, c.vmin);
    EXPECT_FLOAT_EQ(RatedVoltageMax, c.vmax);
    EXPECT_FLOAT_EQ(InputVoltageDefault, c.input);
    EXPECT_FLOAT_EQ(InputVoltageMin, c.inputMin);
    EXPECT_FLOAT_EQ(MotorRatedVoltage, c.motorV);
    EXPECT_FLOAT_EQ(BaseFrequency, c.base);
    EXPECT_FLOAT_EQ(MidFrequency, c.mid);
    EXPECT_FLOAT_EQ(VFPatternDefault, c.pattern);
    EXPECT_FLOAT_EQ(DriveRatedCurrent, c.driveI);
    EXPECT_FLOAT_EQ(MotorRatedCurrent, c.motorI);
    // An absolute tolerance is used here because in these rows the value is the motor current
    // minus 0.1 (1.8 - 0.1 = 1.7, 73 - 0.1 = 72.9), which float arithmetic does not hit exactly.
    EXPECT_NEAR(NoLoadCurrentMax, c.noLoad, 1e-5);
    EXPECT_FLOAT_EQ(MotorRatedPower, c.power);
    EXPECT_FLOAT_EQ(MotorRatedSpeed, c.speed);
}

// In these rows the 50 Hz class gives motor voltage 220 or 440, base 50, mid 25 and pattern 0,
// while the 60 Hz class gives 230 or 460, base 60, mid 30 and pattern 9; the input voltage and the
// limits follow only the voltage class.
INSTANTIATE_TEST_SUITE_P(
    Types, RatingsTest,
    ::testing::Values(
        // the 200 V start type at 60 Hz and at 50 Hz
        RatingCase{1205, false, 198, 264, 230, 170, 230, 60, 30, 9, 3.1f, 1.8f, 1.7f, 0.4f, 1710},
        RatingCase{1205, true, 198, 264, 230, 170, 220, 50, 25, 0, 3.1f, 1.8f, 1.7f, 0.4f, 1710},
        // one row of each voltage class and both frequency classes
        RatingCase{230, false, 198, 264, 230, 170, 230, 60, 30, 9, 96, 73, 72.9f, 22, 1750},
        RatingCase{430, true, 396, 528, 460, 340, 440, 50, 25, 0, 48, 36.5f, 36.4f, 22, 1760},
        RatingCase{475, false, 396, 528, 460, 340, 460, 60, 30, 9, 128, 108, 107.9f, 55, 1760}),
    [](const ::testing::TestParamInfo<RatingCase> &info) {
        // Names each instance by type and frequency class, for example 430_50Hz, so a failing row
        // can be told apart from the others.
        return std::to_string(info.param.type) + (info.param.class50 ? "_50Hz" : "_60Hz");
    });

// Pins the motor-model columns for two rows of different voltage class. Rotor, stator and
// magnetizing values come from row 402; rotor, inductance, magnetizing and ferrite-loss values
// come from row 220.
TEST(Ratings, MotorModelColumnsAndTheOddRotorValue) {
    InitDriveVariables();
    DriveType = 402;
    SetDriveRatings();
    EXPECT_FLOAT_EQ(RotorResistance, 2800);
    EXPECT_FLOAT_EQ(StatorResistance, 300);
    EXPECT_FLOAT_EQ(MagnetizingCurrent, 7200);
    DriveType = 220;
    SetDriveRatings();
    EXPECT_FLOAT_EQ(RotorResistance, 130);
    EXPECT_FLOAT_EQ(EquivalentInductance, 800);
    EXPECT_FLOAT_EQ(MagnetizingCurrent, 4100);
    EXPECT_FLOAT_EQ(FerriteLossConductance, 205);
}

// A type missing from the table still sets the voltage class: the minimum stays 396 V. Power
// becomes 0, motor current 1.9 and no-load current 1.8 (1.9 - 0.1). The drive current of 48 and
// the speed of 1760 stay as row 430 left them.
TEST(Ratings, UnknownTypeKeepsPreviousDriveValues) {
    InitDriveVariables();
    DriveType = 430;
    SetDriveRatings();
    DriveType = 999; // not of the table: 400 V class, power 0, current 1.9
    SetDriveRatings();
    EXPECT_FLOAT_EQ(RatedVoltageMin, 396);
    EXPECT_FLOAT_EQ(MotorRatedPower, 0);
    EXPECT_FLOAT_EQ(MotorRatedCurrent, 1.9f);
    EXPECT_NEAR(NoLoadCurrentMax, 1.8f, 1e-5);
    EXPECT_FLOAT_EQ(DriveRatedCurrent, 48);
    EXPECT_FLOAT_EQ(MotorRatedSpeed, 1760);
}
