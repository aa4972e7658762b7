/*
 * Checks how a monitor row's raw word becomes a value: RawToSignalValue must match
 * SignalValueFromRaw under per-channel references, each signal kind has its edge rules, and a zero
 * scale ends the program. It also checks that the catalogue drops rows by kind, firmware, mode and
 * sub-group, and tests the chart helpers for percent, labels, decimals, time spans and date
 * formats. The fixture reloads the tables around each test, and Custom rewrites row 1 into a
 * signal of any kind.
 */
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "tests/support/fatal_catcher.h"
#include "trend/trendsignals.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Built-in monitor signals by list number.
constexpr int RowNotUsed = 1, RowFrequencyRef = 2, RowDcBus = 5, RowOutputCurrent = 6, RowTorque = 7,
              RowPidInput = 9, RowAin8192 = 11, RowTerminalS1 = 15, RowRelayR1 = 22;

class TrendSignals : public ::testing::Test {
protected:
    // The drive globals are given nonzero values so a test can show that changing them leaves the
    // conversion alone.
    void SetUp() override {
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        SignalRefFrequency = 60;
        DriveRatedCurrent = 4;
    }
    void TearDown() override { InitControlTables(); }
    // Turns row 1 into a signal of our own.
    static int Custom(Byte kind, float scale, float min) {
        ParamRec &r = *MonitorList[1];
        r.EditType = kind;
        r.Scale = scale;
        r.Min = min;
        return 1;
    }
};

// Raw words at zero, one, 4096, either side of 32767/32768, near the top and at 65535.
const Word Raws[] = {0, 1, 4096, 32767, 32768, 65000, 65535};

} // namespace

// For every listed row and raw word, the row-number entry point must equal SignalValueFromRaw on
// the row's record with the same references. With SignalRefFrequency zeroed, PID input 3000 still
// reads 60.
TEST_F(TrendSignals, ChannelsConvertByTheSignalRuleWithTheirReferences) {
    SignalRefs refs;
    refs.MaxFrequency = 50;
    refs.RatedCurrent = 4;
    for (int row : {RowFrequencyRef, RowDcBus, RowOutputCurrent, RowTorque, RowPidInput, RowAin8192,
                    RowTerminalS1, RowRelayR1})
        for (Word w : Raws)
            EXPECT_EQ(RawToSignalValue(row, w, refs), *SignalValueFromRaw(*MonitorList[size_t(row)], w, refs))
                << "row " << row << " raw " << w;
    EXPECT_NEAR(RawToSignalValue(RowPidInput, 3000, refs), 60, 1e-9) << "the channel's 100 % frequency";
    SignalRefFrequency = 0; // the drive's globals play no part
    EXPECT_NEAR(RawToSignalValue(RowPidInput, 3000, refs), 60, 1e-9);
}

// Worked edges: kind 0 with a negative minimum reads 65535 as -1 and divides by scale 10 to get
// -0.1, while minimum 0 gives 6553.5. Kind 4 shows reverse frequency 65000 as 5.36 at divisor 10 0
// and gives NaN at divisor 0. Kind 20 takes bit 0 of 5 and kind 21 bit 1 of 7, both 1. Kind 32 has
// no bit and gives NaN.
TEST_F(TrendSignals, KindRulesAtTheirEdges) {
    struct Case {
        const char *what;
        Byte kind;
        float scale, min;
        Word raw, divisor;
        double expected; // NaN: no value
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"signed, minimum below 0", 0, 10, -100, 65535, 100, -0.1},
        {"top bit is no sign with minimum 0", 0, 10, 0, 65535, 100, 6553.5},
        {"reverse frequency shows its magnitude", 4, 100, -650, 65000, 100, 5.36},
        {"frequency by 10", 4, 100, 0, 455, 10, 45.5},
        {"reverse frequency, divisor 0", 4, 100, -650, 65000, 0, none},
        {"rated-current counts", 7, 10, 0, 4096, 100, 2},
        {"rated-current counts, signed by scale", 7, 10, -100, 65526, 100, -1},
        {"kind 5 divides by its scale", 5, 10, 0, 123, 100, 12.3},
        {"terminal bit of the register word, whatever the scale", 20, 2, 0, 5, 100, 1},
        {"terminal bit 1", 21, 2, 0, 7, 100, 1},
        {"kind 32 is offered but has no bit", 32, 1, 0, 4096, 100, none},
    };
    for (const Case &c : cases) {
        const int row = Custom(c.kind, c.scale, c.min);
        SignalRefs refs;
        refs.FreqDivisor = c.divisor;
        refs.MaxFrequency = 60;
        refs.RatedCurrent = 4;
        const double v = RawToSignalValue(row, c.raw, refs);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v)) << c.what;
        else
            EXPECT_NEAR(v, c.expected, 1e-9) << c.what;
    }
    // A reference of 0 never divides.
    const int row = Custom(7, 10, 0);
    SignalRefs none0;
    none0.MaxFrequency = 0;
    none0.RatedCurrent = 0;
    EXPECT_TRUE(std::isnan(RawToSignalValue(row, 4096, none0)));
    EXPECT_TRUE(std::isnan(RawToSignalValue(RowPidInput, 4096, none0)));
}

// In mode 2, torque 250 reads 25 and is stored only in ModeValues[2], leaving mode 0 at 0. A kind
// 1 row returns its stored mode value, 7.5, without converting the raw word.
TEST_F(TrendSignals, ValueIsKeptInTheActiveModeAndKindOneIsNotConverted) {
    ControlMode = 2;
    EXPECT_DOUBLE_EQ(RawToSignalValue(RowTorque, 250, SignalRefs{}), 25);
    EXPECT_FLOAT_EQ(MonitorList[RowTorque]->ModeValues[2], 25);
    EXPECT_FLOAT_EQ(MonitorList[RowTorque]->ModeValues[0], 0);
    const int row = Custom(1, 0, 0);
    MonitorList[1]->ModeValues[2] = 7.5;
    EXPECT_DOUBLE_EQ(RawToSignalValue(row, 1234, SignalRefs{}), 7.5); // its scale of 0 is never reached
}

// Kinds 0 and 20 with scale 0 both end in the same fatal text naming row 1. FatalTextOf catches
// that text.
TEST_F(TrendSignals, ScaleZeroEndsTheProgram) {
    const int row = Custom(0, 0, 0);
    EXPECT_EQ(FatalTextOf([&] { RawToSignalValue(row, 10, SignalRefs{}); }),
              QStringLiteral("Parameter table entry error!, NO. 1"));
    Custom(20, 0, 0);
    EXPECT_EQ(FatalTextOf([&] { RawToSignalValue(row, 10, SignalRefs{}); }),
              QStringLiteral("Parameter table entry error!, NO. 1"));
}

// With 'U' and "01", every built-in signal is listed, and item 0 is NOT USED. Five rows are then
// made unfit in different ways and must all be dropped. Sub-group "0" leaves the 9 terminals,
// group 'P' leaves none, and firmware index 256 leaves none.
TEST_F(TrendSignals, CatalogueOffersTheDrawableKindsOfTheSelection) {
    TrendSignalCatalogue cat;
    cat.Build('U', "01");
    ASSERT_EQ(cat.Count, MonitorCount); // every built-in signal
    EXPECT_EQ(cat.Rows[1], RowNotUsed);
    EXPECT_EQ(cat.RecordOfItem(0)->Name, QStringLiteral("NOT USED"));

    // A flash firmware's diagnostic word and flash kind, a signal absent from the firmware and
    // one absent from the control mode are left out; so is a sub-group not asked for.
    MonitorList[3]->EditType = 5;
    MonitorList[4]->EditType = 12;
    MonitorList[5]->FirmwareSet.reset(size_t(FirmwareIndex));
    MonitorList[6]->ModePresent[0] = false;
    MonitorList[8]->EditType = 1;
    cat.Build('U', "01");
    EXPECT_EQ(cat.Count, MonitorCount - 5);
    for (int i = 1; i <= cat.Count; ++i)
        EXPECT_TRUE(cat.Rows[size_t(i)] != 3 && cat.Rows[size_t(i)] != 4 && cat.Rows[size_t(i)] != 5 &&
                    cat.Rows[size_t(i)] != 6 && cat.Rows[size_t(i)] != 8)
            << cat.Rows[size_t(i)];
    cat.Build('U', "0");
    EXPECT_EQ(cat.Count, 9); // the terminals
    cat.Build('P', "01");
    EXPECT_EQ(cat.Count, 0);
    FirmwareIndex = 256;
    cat.Build('U', "01");
    EXPECT_EQ(cat.Count, 0);
}

TEST(TrendChartValues, PercentOfTheRange) {
    struct Case {
        double v, max, min, expected;
    };
    const Case cases[] = {
        {25, 50, -50, 50}, {-25, 50, -50, -50}, {25, 60, -40, 25},     {5, 0, 0, 0},
        {5, 10, 10, 0},    {0.125, 1, -1, 12},  {-0.125, 1, -1, -12},  {0.375, 1, -1, 38},
        {30, 60, 0, 50},   {1, 1, 0, 100},      {33.3, 100, -100, 33},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TrendPercent(c.v, c.max, c.min), c.expected)
            << c.v << " in " << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(TrendPercentToValue(50, 50, -50), 25);
    EXPECT_DOUBLE_EQ(TrendPercentToValue(25, 60, -40), 25);
    EXPECT_DOUBLE_EQ(TrendPercentToValue(25, 0, 0), 0);
    EXPECT_DOUBLE_EQ(TrendPercentToValue(25, 10, 10), 0);
}

// Terminal kinds 20 and 31 show Closed or Open in place of digits. 12.345 at two decimals shows
// 12.35, a value of nine integer digits drops its decimals, and NaN shows "-". Cursor decimals
// rise with scale: 0 up to 5 and for -1, 1 at 10, and 2 from 15.
TEST(TrendChartValues, LabelTextsAndDecimals) {
    EXPECT_EQ(TrendValueText(1, 20, 0, 10), QStringLiteral("Closed"));
    EXPECT_EQ(TrendValueText(0, 31, 0, 10), QStringLiteral("Open"));
    EXPECT_EQ(TrendValueText(12.345, 0, 2, 10), QStringLiteral("12.35"));
    EXPECT_EQ(TrendValueText(-123456789.5, 0, 2, 10), QStringLiteral("-123456789"));
    EXPECT_EQ(TrendValueText(std::nan(""), 0, 2, 10), QStringLiteral("-"));
    const std::pair<double, int> cursor[] = {{1, 0},  {5, 0},   {10, 1}, {15, 2},
                                             {25, 2}, {100, 2}, {-1, 0}, {1000, 2}};
    for (auto [scale, decimals] : cursor)
        EXPECT_EQ(TrendCursorDecimals(scale), decimals) << scale;
}

// Span 2 at 50 is 0.00017361 days, which is the 15.0 s of its label. Index -1 still gives days but
// an empty label.
TEST(TrendChartValues, TimeSpans) {
    EXPECT_NEAR(TrendTimeSpanDays(2, 50), 0.00017361, 1e-12);
    EXPECT_EQ(TrendTimeSpanLabel(2, 50), QStringLiteral("15.0 s"));
    EXPECT_EQ(TrendTimeSpanLabel(13, 100), QStringLiteral("1.0 hr"));
    EXPECT_EQ(TrendTimeSpanLabel(14, 25), QStringLiteral("0.5 hr"));
    EXPECT_EQ(TrendTimeSpanLabel(5, 1), QStringLiteral("0.0 min"));
    EXPECT_NEAR(TrendTimeSpanDays(19, 100), 0.9999936, 1e-12);
    EXPECT_NEAR(TrendTimeSpanDays(-1, 100), 0.000034722, 1e-15);
    EXPECT_EQ(TrendTimeSpanLabel(-1, 100), QString());
}

// nn becomes mm, zzzz shrinks to zzz and ampm becomes AP.
TEST(TrendChartValues, DesignFormatsBecomeQtFormats) {
    EXPECT_EQ(DesignToQtDateTimeFormat(QStringLiteral("hh:nn:ss.zzzz")), QStringLiteral("hh:mm:ss.zzz"));
    EXPECT_EQ(DesignToQtDateTimeFormat(QStringLiteral("hh:nn:ss.zzz ampm")),
              QStringLiteral("hh:mm:ss.zzz AP"));
}
