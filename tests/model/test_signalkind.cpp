#include "model/signalkind.h"
#include "model/vardrive.h"

#include <gtest/gtest.h>

namespace {

ParamRec SignalRec(Byte kind, float scale, float min = 0) {
    ParamRec r;
    r.Group = 'U';
    r.EditType = kind;
    r.Scale = scale;
    r.Min = min;
    r.Max = 100;
    return r;
}

class SignalKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDriveVariables();
        DriveRatedCurrent = 4;
        SignalRefFrequency = 50;
    }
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
        const auto v = SignalValueFromRaw(r, c.w);
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_NEAR(*v, c.value, 1e-9) << c.what;
    }
}

TEST_F(SignalKindTest, NoValueWhereItWouldDivideByNothing) {
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(0, 0), 5));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(3, 0), 5));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(4, 100), 5, 0));
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(7, 0, -100), 65530));
    SignalRefFrequency = 0;
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(9, 10), 5));
    DriveRatedCurrent = 0;
    EXPECT_FALSE(SignalValueFromRaw(SignalRec(7, 10), 5));
    for (Byte kind : {2, 11, 13, 19, 27, 29, 32, 35})
        EXPECT_FALSE(SignalValueFromRaw(SignalRec(kind, 10), 5)) << int(kind);
}

TEST_F(SignalKindTest, TerminalBits) {
    EXPECT_EQ(SignalTerminalBit(SignalInputS1), 0);
    EXPECT_EQ(SignalTerminalBit(SignalInputAIN), 6);
    EXPECT_EQ(SignalTerminalBit(SignalRelayR1), 10);
    EXPECT_EQ(SignalTerminalBit(SignalRelayR2), 11);
    EXPECT_EQ(SignalTerminalBit(27), -1);
    EXPECT_EQ(SignalTerminalBit(SignalPlain), -1);
}

} // namespace
