#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "panels/scl.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/stripchart.h"
#include "tests/support/fatal_catcher.h"

#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Built-in monitor signals by list number.
constexpr int RowFrequencyRef = 2, RowOutputFrequency = 3, RowOutputVoltage = 4, RowDcBus = 5,
              RowOutputCurrent = 6, RowTorque = 7, RowPidInput = 9, RowAin8192 = 11, RowTerminalS1 = 15;

class MonitorValues : public ::testing::Test {
protected:
    void SetUp() override {
        InitControlTables();
        InitSignalScaling();
        refs.MaxFrequency = 60;
        refs.MotorVoltage = 460;
        refs.RatedCurrent = 4;
    }
    void TearDown() override {
        InitControlTables();
        InitSignalScaling();
    }
    // Turns row 1 into a signal of our own.
    static int Custom(Byte kind, float scale, float min, float max) {
        ParamRec &r = *MonitorList[1];
        r.EditType = kind;
        r.Scale = scale;
        r.Min = min;
        r.Max = max;
        return 1;
    }
    SignalRefs refs; // a slot's references, divisor 100
};

} // namespace

TEST_F(MonitorValues, EveryKindScalesByItsRule) {
    struct Case {
        const char *what;
        int row; // 0: the custom record below
        Byte kind;
        float scale, min, max;
        Word raw;
        Word freqDivisor;
        float refFrequency, ratedCurrent;
        const char *text;
        int decimals;
        double rangeMin, rangeMax;
    };
    const Case cases[] = {
        {"output frequency", RowOutputFrequency, 0, 0, 0, 0, 3000, 100, 60, 4, "30.00", 2, 0, 60},
        {"frequency range is the slot's maximum", RowFrequencyRef, 0, 0, 0, 0, 6000, 100, 50, 4, "60.00", 2,
         0, 50},
        {"reverse frequency shows its magnitude", 0, 4, 100, -650, 650, 65436, 100, 60, 4, "1.00", 2, -650,
         60},
        {"frequency by 10 keeps two decimals", 0, 4, 100, 0, 650, 455, 10, 60, 4, "45.50", 2, 0, 60},
        {"frequency, divisor unknown", 0, 4, 100, 0, 650, 300, 1, 60, 4, "", 0, 0, 0},
        {"reverse frequency, divisor 0", 0, 4, 100, -650, 650, 65436, 0, 60, 4, "", 0, 0, 0},
        {"output voltage, range the motor voltage", RowOutputVoltage, 0, 0, 0, 0, 2300, 100, 60, 4, "230.0",
         1, 0, 460},
        {"DC bus, scale 1", RowDcBus, 0, 0, 0, 0, 650, 100, 60, 4, "650", 0, 0, 800},
        {"output current, range the record's", RowOutputCurrent, 0, 0, 0, 0, 57, 100, 60, 4, "5.7", 1, 0, -1},
        {"torque, signed", RowTorque, 0, 0, 0, 0, 65526, 100, 60, 4, "-1.0", 1, -100, 100},
        {"torque, top bit clear", RowTorque, 0, 0, 0, 0, 30000, 100, 60, 4, "3000.0", 1, -100, 100},
        {"unsigned range: top bit is no sign", 0, 0, 10, 0, 100, 65526, 100, 60, 4, "6552.6", 1, 0, 100},
        {"current, signed", 0, 3, 10, -50, 50, 65516, 100, 60, 4, "-2.0", 1, -50, 50},
        {"kind 8 by 1000", 0, 8, 1000, 0, 100, 1234, 100, 60, 4, "1.234", 3, 0, 100},
        {"scale 10000", 0, 0, 10000, 0, 10, 12345, 100, 60, 4, "1.2345", 4, 0, 10},
        {"scale above 10000", 0, 0, 100000, 0, 1, 50000, 100, 60, 4, "0.5000", 4, 0, 1},
        {"scale below 1", 0, 0, 0.5f, 0, 100, 21, 100, 60, 4, "42", 0, 0, 100},
        {"text cut to 10 characters", 0, 0, 1.0f / 1048576, 0, 1, 65535, 100, 60, 4, "6871842816", 0, 0, 1},
        {"rated-current counts", 0, 7, 10, 0, 10, 8192, 100, 60, 4, "4.0", 1, 0, 10},
        {"rated-current counts, scale above 10000", 0, 7, 100000, 0, 10, 4096, 100, 60, 4, "2.00", 2, 0, 10},
        {"rated-current counts, signed by scale", 0, 7, 10, -100, 100, 65526, 100, 60, 4, "-1.0", 1, -100,
         100},
        {"rated current 0 shows a dash", 0, 7, 10, 0, 10, 8192, 100, 60, 0, "-", 1, 0, 10},
        {"PID input by the 100 % frequency", RowPidInput, 0, 0, 0, 0, 3000, 100, 60, 4, "50.00", 2, -100,
         100},
        {"PID input with decimals of divisor 10", RowPidInput, 0, 0, 0, 0, 3000, 10, 60, 4, "50.0", 1, -100,
         100},
        {"PID input, reference 0", RowPidInput, 0, 0, 0, 0, 3000, 100, 0, 4, "-", 2, -100, 100},
        {"PID input, reference below 0", RowPidInput, 0, 0, 0, 0, 3000, 100, -5, 4, "-", 2, -100, 100},
        {"percentage of 8192", RowAin8192, 0, 0, 0, 0, 4096, 100, 60, 4, "50.00", 2, 0, 100},
        {"percentage, unsigned", 0, 10, 10, -100, 100, 40960, 100, 60, 4, "500.00", 2, -100, 100},
        {"terminal kind is not scaled here", RowTerminalS1, 0, 0, 0, 0, 1, 100, 60, 4, "", 0, 0, 0},
        {"kind 12 is not scaled here", 0, 12, 1, 0, 100, 1, 100, 60, 4, "", 0, 0, 0},
        {"kind 1 is not scaled here", 0, 1, 1, 0, 100, 1, 100, 60, 4, "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        InitControlTables();
        const int row = c.row ? c.row : Custom(c.kind, c.scale, c.min, c.max);
        refs.MaxFrequency = c.refFrequency;
        refs.RatedCurrent = c.ratedCurrent;
        refs.FreqDivisor = c.freqDivisor;
        MonitorList[size_t(row)]->ModeValues[0] = -12345;
        const MonitorReading r = ScaleMonitorValue(row, c.raw, refs);
        EXPECT_EQ(r.Text, QString::fromLatin1(c.text)) << c.what;
        const bool scaled = r.Shown();
        if (r.Text.isEmpty())
            continue;
        EXPECT_EQ(r.Decimals, c.decimals) << c.what;
        EXPECT_DOUBLE_EQ(r.Min, c.rangeMin) << c.what;
        EXPECT_DOUBLE_EQ(r.Max, c.rangeMax < 0 ? MonitorList[size_t(row)]->Max : c.rangeMax) << c.what;
        if (scaled) {
            if (r.Text.size() < 10) {
                EXPECT_NEAR(r.Value, r.Text.toDouble(), std::pow(10.0, -c.decimals)) << c.what;
            }
            EXPECT_FLOAT_EQ(MonitorList[size_t(row)]->ModeValues[0], float(r.Value)) << c.what;
        } else {
            EXPECT_EQ(r.Value, 0) << c.what;
            EXPECT_EQ(MonitorList[size_t(row)]->ModeValues[0], -12345) << c.what; // nothing to store
        }
    }
}

TEST_F(MonitorValues, ScaleOfZeroIsATableDefect) {
    const int row = Custom(0, 0, 0, 100);
    EXPECT_EQ(FatalTextOf([&] { ScaleMonitorValue(row, 5, refs); }),
              QStringLiteral("Parameter table entry error !, NO. 1"));
    Custom(9, 0, 0, 100); // every kind scaled here, even one that does not divide by it
    EXPECT_EQ(FatalTextOf([&] { ScaleMonitorValue(row, 5, refs); }),
              QStringLiteral("Parameter table entry error !, NO. 1"));
    Custom(20, 0, 0, 1); // a kind not scaled here is no defect of this routine
    EXPECT_EQ(FatalTextOf([&] { ScaleMonitorValue(row, 5, refs); }), QString());
    EXPECT_TRUE(ScaleMonitorValue(0, 5, refs).Text.isEmpty()); // no such row
    EXPECT_TRUE(ScaleMonitorValue(MonitorCount + 1, 5, refs).Text.isEmpty());
}

TEST_F(MonitorValues, TimeSpanTable) {
    ASSERT_EQ(TimeBaseItems().size(), 27);
    EXPECT_EQ(TimeBaseItems().value(0), QStringLiteral("1 sec"));
    EXPECT_EQ(TimeSpanText(10), QStringLiteral("1 min"));
    EXPECT_EQ(TimeSpanText(21), QStringLiteral("2 hrs"));
    EXPECT_EQ(TimeSpanText(26), QStringLiteral("24 hrs"));
    EXPECT_FLOAT_EQ(TimeSpanDays[0], 0.000011574f);
    EXPECT_FLOAT_EQ(TimeSpanDays[2], 0.000034722f);
    EXPECT_FLOAT_EQ(TimeSpanDays[26], 0.999993622f);
    EXPECT_LT(TimeSpanDays[26], 1.0f);

    StripChart chart;
    const double now = 45000.5;
    chart.SetNowSource([&] { return now; });
    const struct { int index, used; } cases[] = {{2, 2}, {10, 10}, {26, 26}, {40, 26}, {-3, 0}};
    for (const auto &c : cases) {
        RestartMonitorChart(chart, c.index);
        EXPECT_DOUBLE_EQ(chart.XMin(), now) << c.index;
        EXPECT_DOUBLE_EQ(chart.XMax(), now + TimeSpanDays[size_t(c.used)]) << c.index;
        EXPECT_EQ(chart.XTitle(), QStringLiteral("Time Span: ") + TimeSpanText(c.used)) << c.index;
    }
}

namespace {
// One monitor slot of its own, as the monitor panel will own four.
class MeterSlot : public MonitorValues {
protected:
    void SetUp() override {
        MonitorValues::SetUp();
        slot = CreateMonitorMeterSlot(1, &window);
        slot.CHART->SetNowSource([this] { return clock; });
    }
    void Show(int row, Word raw) {
        const MonitorReading r = ScaleMonitorValue(row, raw, refs);
        clock += 0.5 / 86400;
        point = UpdateMonitorMeters(slot, 1, r);
    }
    static std::vector<double> Ends(const ScaleSections &sections) {
        std::vector<double> ends;
        for (const ScaleSection &s : sections)
            ends.push_back(std::round(s.end * 1000) / 1000);
        return ends;
    }
    static std::vector<QColor> Colours(const ScaleSections &sections) {
        std::vector<QColor> colours;
        for (const ScaleSection &s : sections)
            colours.push_back(s.colour);
        return colours;
    }
    QWidget window;
    MonitorMeterSlot slot;
    double clock = 45000;
    int point = -1; // the chart point the last update added
    const QColor green = QColor(0, 128, 0), yellow = QColor(255, 255, 0), red = QColor(255, 0, 0);
};
} // namespace

TEST_F(MeterSlot, ControlsCarryTheirNamesAndSettings) {
    for (const char *name : {"L1", "LN1", "LS1", "DIG1P", "DIG1", "DIG1B", "CHART01", "V1", "RESET1"})
        EXPECT_NE(window.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(slot.L->ArcStart(), 225);
    EXPECT_EQ(slot.L->ArcRange(), 270);
    EXPECT_EQ(slot.L->MajorTicks(), 11);
    EXPECT_TRUE(slot.L->MaxPointerVisible());
    EXPECT_EQ(slot.L->MaxPointerColour(), QColor(Qt::red));
    EXPECT_EQ(slot.LN->MajorTicks(), 6);
    EXPECT_EQ(slot.DIG->Digits(), 5);
    EXPECT_EQ(slot.DIG->Precision(), 1);
    EXPECT_EQ(slot.DIG->SegmentColour(), QColor(0, 255, 0));
    EXPECT_EQ(slot.CHART->ChannelCount(), 1);
    EXPECT_FALSE(slot.CHART->LegendVisible());
    EXPECT_EQ(slot.CHART->YMajorTicks(), 5);
    EXPECT_EQ(slot.L->toolTip(), QStringLiteral("Click here to select meter type"));
    EXPECT_EQ(slot.RESET->text(), QStringLiteral("Reset max pointer"));
}

TEST_F(MeterSlot, FrequencyOnEveryMeter) {
    // 45.00 Hz of a 60 Hz maximum.
    Show(RowOutputFrequency, 4500);
    EXPECT_EQ(slot.V->Text(), QStringLiteral("45.00"));
    EXPECT_EQ(slot.DIG->Text(), QStringLiteral(" 45.00"));
    EXPECT_EQ(slot.L->Position(), 45);
    EXPECT_EQ(slot.LN->Position(), 45);
    EXPECT_EQ(slot.LS->Position(), 45);
    EXPECT_EQ(slot.L->Min(), 0);
    EXPECT_EQ(slot.L->Max(), 60);
    EXPECT_EQ(slot.LN->Max(), 60);
    EXPECT_EQ(slot.LS->Span(), 120);
    EXPECT_EQ(slot.L->Precision(), 2);
    EXPECT_EQ(slot.LN->Precision(), 2);
    EXPECT_EQ(slot.V->Precision(), 2);
    EXPECT_EQ(Ends(slot.L->Sections()), (std::vector<double>{48, 54, 60}));
    EXPECT_EQ(Colours(slot.L->Sections()), (std::vector<QColor>{green, yellow, red}));
    EXPECT_EQ(slot.LN->Sections(), slot.L->Sections());
    EXPECT_DOUBLE_EQ(slot.DIGB->Position(), 75);
    // The chart got a time point with the value, and its Y axis the range.
    ASSERT_EQ(slot.CHART->PointCount(), 1);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(slot.CHART->Value(0, 0), 45.0);
    EXPECT_EQ(slot.CHART->YMin(), 0);
    EXPECT_EQ(slot.CHART->YMax(), 60);
    Show(RowOutputFrequency, 3000);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(slot.CHART->Value(0, 1), 30.0);
    EXPECT_EQ(slot.L->MaxPointer(), 45); // the peak stays
}

TEST_F(MeterSlot, SignedRangeGetsFiveSections) {
    Show(RowTorque, 65526);
    EXPECT_EQ(slot.L->Min(), -100);
    EXPECT_EQ(slot.L->Max(), 100);
    EXPECT_EQ(Ends(slot.L->Sections()), (std::vector<double>{-90, -80, 80, 90, 100}));
    EXPECT_EQ(Colours(slot.L->Sections()), (std::vector<QColor>{red, yellow, green, yellow, red}));
    EXPECT_EQ(slot.CHART->YMin(), -100);
    EXPECT_DOUBLE_EQ(slot.DIGB->Position(), 0); // -1 % of the maximum: the bar stays dark
}

TEST_F(MeterSlot, ThreeSectionsAreMeasuredFromZero) {
    const int row = Custom(0, 1, 20, 100);
    Show(row, 50);
    EXPECT_EQ(slot.L->Min(), 20);
    EXPECT_EQ(Ends(slot.L->Sections()), (std::vector<double>{64, 72, 100}));
}

TEST_F(MeterSlot, CustomLevelScalesTheMeters) {
    // DC bus 0..800 at level 50: gauges 0..50, sliding scale span 100, sections of 0..50.
    MonitorScaleActive[1] = true;
    MonitorScaleLevel[1] = 50;
    Show(RowDcBus, 30);
    EXPECT_EQ(slot.L->Min(), 0);
    EXPECT_EQ(slot.L->Max(), 50);
    EXPECT_EQ(slot.LN->Max(), 50);
    EXPECT_EQ(slot.LS->Span(), 100);
    EXPECT_EQ(slot.CHART->YMax(), 50);
    EXPECT_EQ(Ends(slot.L->Sections()), (std::vector<double>{40, 45, 50}));
    EXPECT_DOUBLE_EQ(slot.DIGB->Position(), 60);
    // Another slot's level does not count here.
    MonitorScaleLevel[2] = 10;
    Show(RowDcBus, 30);
    EXPECT_EQ(slot.L->Max(), 50);
}

TEST_F(MeterSlot, ScalingASignedSignal) {
    // Unscaled first: the gauges go below 0, and scaling keeps that side.
    Show(RowTorque, 100);
    EXPECT_EQ(slot.L->Min(), -100);
    MonitorScaleActive[1] = true;
    MonitorScaleLevel[1] = 50;
    Show(RowTorque, 100);
    EXPECT_EQ(slot.L->Min(), -50);
    EXPECT_EQ(slot.L->Max(), 50);
    EXPECT_EQ(slot.LN->Min(), -50);
    EXPECT_EQ(slot.CHART->YMin(), -50);
    EXPECT_EQ(Ends(slot.L->Sections()), (std::vector<double>{-45, -40, 40, 45, 50}));
}

TEST_F(MeterSlot, ScalingFromTheFirstValueKeepsTheMinimumZero) {
    MonitorScaleActive[1] = true;
    MonitorScaleLevel[1] = 50;
    Show(RowTorque, 100);
    EXPECT_EQ(slot.L->Min(), 0);
    EXPECT_EQ(slot.L->Max(), 50);
}

TEST_F(MeterSlot, NoMaximumLeavesTheLedBarDark) {
    const int row = Custom(0, 10, 0, 0);
    Show(row, 57);
    EXPECT_EQ(slot.V->Text(), QStringLiteral("5.7"));
    EXPECT_DOUBLE_EQ(slot.DIGB->Position(), 0);
    EXPECT_EQ(slot.L->Max(), 0);
    EXPECT_FALSE(slot.L->grab().isNull()); // an empty range still draws
}

TEST_F(MeterSlot, ValueThatIsNotScaledDisablesTheMeters) {
    Show(RowOutputFrequency, 4500);
    ASSERT_EQ(slot.CHART->PointCount(), 1);
    Show(RowTerminalS1, 1);
    EXPECT_FALSE(slot.V->isEnabled());
    EXPECT_FALSE(slot.L->isEnabled());
    EXPECT_FALSE(slot.LN->isEnabled());
    EXPECT_FALSE(slot.LS->isEnabled());
    EXPECT_EQ(slot.CHART->PointCount(), 1); // nothing else happens
    EXPECT_EQ(slot.L->Position(), 45);
    Show(RowOutputFrequency, 1500);
    EXPECT_TRUE(slot.V->isEnabled());
    EXPECT_TRUE(slot.L->isEnabled());
}

TEST_F(MeterSlot, NoReferenceShowsADash) {
    refs.MaxFrequency = 0;
    Show(RowPidInput, 3000);
    EXPECT_EQ(slot.V->Text(), QStringLiteral("-"));
    EXPECT_TRUE(slot.V->isEnabled());
    EXPECT_FALSE(slot.L->isEnabled());
    EXPECT_EQ(slot.CHART->PointCount(), 0);
}

TEST_F(MeterSlot, MeterTypesShowTheirControls) {
    struct Case {
        int type;
        bool atShow;
        const char *shown; // L, LN, LS, DIG panel, chart, reset
    };
    const Case cases[] = {
        {0, true, "L R"},  {0, false, "L R"},  {1, true, "LN R"}, {1, false, "LN"},   {2, true, "LS"},
        {3, false, "DIG"}, {4, true, "CHART"}, {7, true, "L R"},  {-1, false, "L R"},
    };
    for (const Case &c : cases) {
        ShowMonitorMeterType(slot, c.type, c.atShow);
        QStringList shown;
        if (!slot.L->isHidden())
            shown << QStringLiteral("L");
        if (!slot.LN->isHidden())
            shown << QStringLiteral("LN");
        if (!slot.LS->isHidden())
            shown << QStringLiteral("LS");
        if (!slot.DIGP->isHidden())
            shown << QStringLiteral("DIG");
        if (!slot.CHART->isHidden())
            shown << QStringLiteral("CHART");
        if (!slot.RESET->isHidden())
            shown << QStringLiteral("R");
        EXPECT_EQ(shown.join(QLatin1Char(' ')), QString::fromLatin1(c.shown)) << c.type << " " << c.atShow;
    }
    EXPECT_FALSE(slot.DIG->isHidden()); // inside its panel
}

TEST_F(MeterSlot, ResetPutsTheMaximumPointerAtTheBottom) {
    Show(RowOutputFrequency, 5000);
    Show(RowOutputFrequency, 3000);
    ASSERT_EQ(slot.L->MaxPointer(), 50);
    ASSERT_EQ(slot.LN->MaxPointer(), 50);
    slot.RESET->click();
    EXPECT_EQ(slot.L->MaxPointer(), 0);
    EXPECT_EQ(slot.LN->MaxPointer(), 0);
    EXPECT_EQ(slot.L->MinPointer(), 30);
    EXPECT_EQ(slot.LN->MinPointer(), 30);
    Show(RowOutputFrequency, 3500);
    EXPECT_EQ(slot.L->MaxPointer(), 35);
}
