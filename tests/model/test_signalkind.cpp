/*
 * Checks how a raw 16-bit drive word becomes a signal value by the record's kind, scale and
 * minimum and by the references handed in. It also checks which kinds each signal display offers,
 * how a slot's references are gathered and which terminal bit each terminal kind reads. SignalRec
 * and Refs build the inputs, and the table tests report the failing case by name. The fixtures
 * reset the drive variables or control tables on both sides, because some tests change those
 * globals.
 */
#include "model/ctltable.h"
#include "model/signalkind.h"
#include "model/vardrive.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Builds a group 'U' record with Max fixed at 100. Only kind, scale and minimum vary; for most
// kinds a negative minimum is what lets a word read as signed.
ParamRec SignalRec(Byte kind, float scale, float min = 0) {
    ParamRec r;
    r.Group = 'U';
    r.EditType = kind;
    r.Scale = scale;
    r.Min = min;
    r.Max = 100;
    return r;
}

// The defaults are a maximum frequency of 50, a rated current of 4 and a frequency divisor of 100.
// A zero or negative argument is how the no-value test reaches each division.
SignalRefs Refs(double maxFrequency = 50, double ratedCurrent = 4, double divisor = 100) {
    SignalRefs r;
    r.FreqDivisor = divisor;
    r.MaxFrequency = maxFrequency;
    r.RatedCurrent = ratedCurrent;
    return r;
}

class SignalKindTest : public ::testing::Test {
protected:
    void SetUp() override { InitDriveVariables(); }
    void TearDown() override { InitDriveVariables(); }
};

TEST_F(SignalKindTest, RawWordsBecomeValuesByKind) {
    struct Case {
        const char *what;
        Byte kind;
        float scale, min;
        Word w;
        double value;
    };
    // Worked cases: with minimum -100, 65526 reads as 65526 - 65536 = -10, and -10 / 10 = -1.0.
    // With minimum 0 the same word stays unsigned, giving 6552.6. Kind 7 gives 8192 counts as the
    // whole rated current of 4. Kind 9 stays unsigned despite the negative minimum, and 1300
    // matches 65000 / 50. Kind 10 gives 4096 * 100 / 8192 = 50. Kinds 20, 26, 30 and 31 yield bit
    // 0, 6, 10 and 11 as 0 or 1.
    const Case cases[] = {
        {"plain", 0, 10, 0, 1234, 123.4},
        {"plain, top bit but range not below 0", 0, 10, 0, 65526, 6552.6},
        {"plain, signed", 0, 10, -100, 65526, -1.0},
        {"NOT USED divides by -1", 0, -1, 0, 3, -3},
        {"raw count", 1, 10, -100, 65535, 65535},
        {"current", 3, 10, 0, 31, 3.1},
        {"frequency", 4, 100, 0, 6000, 60},
        {"frequency, signed gives the magnitude", 4, 100, -650, 65536 - 1500, 15},
        {"flash plain", 5, 100, 0, 250, 2.5},
        {"voltage", 6, 10, 0, 2300, 230},
        {"8192 counts of the rated current", 7, 10, 0, 8192, 4},
        {"rated-current counts, signed, by scale", 7, 10, -100, 65526, -1},
        {"kind 8", 8, 10, -100, 65516, -2},
        {"share of the 100 % frequency", 9, 10, -100, 65000, 1300},
        {"percentage of 8192", 10, 10, -100, 4096, 50},
        {"diagnostic word", 12, 1, 0, 0xBEEF, 0xBEEF},
        {"S1 on", 20, 1, 0, 0x0001, 1},
        {"S1 off", 20, 1, 0, 0xFFFE, 0},
        {"AIN", 26, 1, 0, 0x0040, 1},
        {"R1", 30, 1, 0, 0x0400, 1},
        {"R2", 31, 1, 0, 0x0400, 0},
        {"R2 on", 31, 1, 0, 0x0800, 1},
    };
    for (const Case &c : cases) {
        const ParamRec r = SignalRec(c.kind, c.scale, c.min);
        const auto v = SignalValueFromRaw(r, c.w, Refs());
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_NEAR(*v, c.value, 1e-9) << c.what;
    }
}

// Each call puts a zero under a division. It is scale 0 for kinds 0 and 3, divisor 0 for
// frequency, scale 0 for signed rated-current counts, a zero or negative maximum frequency for
// kind 9 and rated current 0 for kind 7. The kinds in the loop have no rule at all.
TEST_F(SignalKindTest, NoValueWhereItWouldDivideByNothing) {
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(0, 0), 5, Refs()));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(3, 0), 5, Refs()));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(4, 100), 5, Refs(50, 4, 0)));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(7, 0, -100), 65530, Refs()));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(9, 10), 5, Refs(0)));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(9, 10), 5, Refs(-5)));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(7, 10), 5, Refs(50, 0)));
    for (Byte kind : {2, 11, 13, 19, 27, 29, 32, 35})
        EXPECT_FALSE(SignalValueFromRaw(SignalRec(kind, 10), 5, Refs())) << int(kind);
    // The rule reads only what it is handed, never the drive's globals.
    SignalRefFrequency = 60;
    DriveRatedCurrent = 8;
    // The globals set just above hold usable values, yet the zero refs still leave no value.
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(9, 10), 5, Refs(0, 0)));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(7, 10), 5, Refs(0, 0)));
}

// Built-in monitor signals by list number.
constexpr int RowFrequencyRef = 2, RowDcBus = 5, RowOutputCurrent = 6, RowTorque = 7, RowPidInput = 9,
              RowAin8192 = 11, RowTerminalS1 = 15, RowRelayR1 = 22;

class BuiltInSignals : public ::testing::Test {
protected:
    void SetUp() override { InitControlTables(); }
    void TearDown() override { InitControlTables(); }
};

// Every one of the 65536 raw words goes through each built-in row and is compared with the row's
// formula. A missing value counts as a mismatch. Only the first three mismatches per row are
// reported, and the final count fails the case.
TEST_F(BuiltInSignals, EveryRawWordBecomesItsValue) {
    const SignalRefs refs = Refs(60, 4);
    struct Case {
        const char *what;
        int row;
        std::function<double(int)> expected; // of the raw word 0..65535
    };
    const Case cases[] = {
        {"frequency by 100, unsigned range", RowFrequencyRef, [](int w) { return w / 100.0; }},
        {"DC bus, scale 1", RowDcBus, [](int w) { return double(w); }},
        {"current by 10", RowOutputCurrent, [](int w) { return w / 10.0; }},
        {"torque by 10, signed", RowTorque, [](int w) { return (w < 32768 ? w : w - 65536) / 10.0; }},
        {"PID input, share of the 100 % frequency, never signed", RowPidInput,
         [](int w) { return w / 60.0; }},
        {"AIN, 8192 is 100 %", RowAin8192, [](int w) { return w * 100.0 / 8192.0; }},
        {"terminal S1, bit 0", RowTerminalS1, [](int w) { return double(w % 2); }},
        {"relay R1, bit 10", RowRelayR1, [](int w) { return double((w / 1024) % 2); }},
    };
    for (const Case &c : cases) {
        const ParamRec &rec = *MonitorList[size_t(c.row)];
        int wrong = 0;
        for (int w = 0; w <= 65535; ++w) {
            const auto v = SignalValueFromRaw(rec, Word(w), refs);
            if (!v || std::fabs(*v - c.expected(w)) > 1e-9) {
                if (++wrong <= 3)
                    ADD_FAILURE() << c.what << ": raw " << w << " gives " << (v ? *v : NAN);
            }
        }
        EXPECT_EQ(wrong, 0) << c.what;
    }
    // The same at a few words, written out.
    const auto at = [&](int row, Word w) { return *SignalValueFromRaw(*MonitorList[size_t(row)], w, refs); };
    // Worked values: 65535 / 100 = 655.35. For torque, 32768 - 65536 = -32768, giving -3276.8, and
    // 65000 - 65536 = -536, giving -53.6. PID gives 3000 / 60 = 50 and AIN gives 32768 * 100 /
    // 8192 = 400. Relay R1 reads bit 10, which is set in 32767 and clear in 4096.
    EXPECT_NEAR(at(RowFrequencyRef, 65535), 655.35, 1e-9);
    EXPECT_NEAR(at(RowTorque, 32768), -3276.8, 1e-9);
    EXPECT_NEAR(at(RowTorque, 65000), -53.6, 1e-9);
    EXPECT_NEAR(at(RowTorque, 65535), -0.1, 1e-9);
    EXPECT_NEAR(at(RowPidInput, 3000), 50, 1e-9);
    EXPECT_NEAR(at(RowAin8192, 32768), 400, 1e-9);
    EXPECT_EQ(at(RowRelayR1, 32767), 1);
    EXPECT_EQ(at(RowRelayR1, 4096), 0);
}

// For kinds 0 to 40, each display must offer exactly its listed kinds. Keypad drops kind 10 from
// Monitor's list, AutoTuning also drops 9, and the trend recorder adds the terminal kinds 20 to
// 32.
TEST(SignalDisplays, KindsEachDisplayOffers) {
    struct Case {
        SignalDisplay display;
        std::vector<int> kinds;
    };
    std::vector<int> trend = {0, 3, 4, 6, 7, 8, 9, 10};
    for (int k = 20; k <= 32; ++k)
        trend.push_back(k);
    const Case cases[] = {
        {SignalDisplay::Monitor, {0, 3, 4, 6, 7, 8, 9, 10}},
        {SignalDisplay::Keypad, {0, 3, 4, 6, 7, 8, 9}},
        {SignalDisplay::AutoTuning, {0, 3, 4, 6, 7, 8}},
        {SignalDisplay::TrendRecorder, trend},
    };
    for (const Case &c : cases)
        for (int kind = 0; kind <= 40; ++kind) {
            const bool offered = std::find(c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end();
            EXPECT_EQ(SignalDisplayOffers(c.display, Byte(kind)), offered)
                << "display " << int(c.display) << " kind " << kind;
        }
}

// Slot 3 supplies the divisor, maximum frequency, motor voltage and motor current, while the rated
// current is the drive-wide DriveRatedCurrent. InitDriveVariables runs on both ends because this
// plain TEST has no fixture.
TEST(SignalDisplays, SlotReferences) {
    InitDriveVariables();
    SlotFreqDivisor[3] = 10;
    SlotMaxFrequency[3] = 50;
    SlotMotorVoltage[3] = 230;
    SlotMotorCurrent[3] = 7.5;
    DriveRatedCurrent = 12;
    const SignalRefs r = SlotSignalRefs(3);
    EXPECT_EQ(r.FreqDivisor, 10);
    EXPECT_EQ(r.MaxFrequency, 50);
    EXPECT_EQ(r.MotorVoltage, 230);
    EXPECT_EQ(r.MotorCurrent, 7.5);
    EXPECT_EQ(r.RatedCurrent, 12);
    InitDriveVariables();
}

// Only terminal kinds map to a bit; kind 27 and the plain kind give -1.
TEST_F(SignalKindTest, TerminalBits) {
    EXPECT_EQ(SignalTerminalBit(SignalInputS1), 0);
    EXPECT_EQ(SignalTerminalBit(SignalInputAIN), 6);
    EXPECT_EQ(SignalTerminalBit(SignalRelayR1), 10);
    EXPECT_EQ(SignalTerminalBit(SignalRelayR2), 11);
    EXPECT_EQ(SignalTerminalBit(27), -1);
    EXPECT_EQ(SignalTerminalBit(SignalPlain), -1);
}

} // namespace
