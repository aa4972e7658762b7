// The recorder's session on its own, without a window or a link: the trigger's gate over a run of
// values, which sweeps make a recorded line, the points a raw word makes, the buffer's clock and the
// lines the recording takes.
#include "trend/trendsession.h"

#include "model/ctltable.h"
#include "model/vardrive.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One row of the gate table. The values are fed in one per sweep, and the expected gate string and
// final arm state are checked after the last sweep.
struct GateCase {
    const char *name;
    bool falling, singleShot;
    double level;
    std::vector<double> values; // the trigger channel's value before each sweep
    std::string gates;          // '+' the sweep passes, '.' it is held back
    bool armedAfter;
};

class TrendSessionGate : public testing::TestWithParam<GateCase> {};

// Arms channel 3 at the case's level. While TriggerWaits, each sweep judges with its value;
// otherwise it judges with no value at all. The returned gate must always agree with
// TrendGateOpen, which the session keeps as state.
TEST_P(TrendSessionGate, GatesSweepsByEdgeLevelAndShot) {
    const GateCase &c = GetParam();
    TrendSession s;
    s.TrendTriggerFalling = c.falling;
    s.TrendSingleShot = c.singleShot;
    ASSERT_TRUE(s.ArmTrigger(3, c.level, true));
    std::string gates;
    for (double v : c.values) {
        // A disarmed trigger no longer needs its channel: the sweep goes without it.
        const bool open = s.TriggerWaits() ? s.JudgeGate(v) : s.JudgeGate(std::nullopt);
        EXPECT_EQ(open, s.TrendGateOpen);
        gates += open ? '+' : '.';
    }
    EXPECT_EQ(gates, c.gates);
    EXPECT_EQ(s.TrendTriggerArmed, c.armedAfter);
}

// Worked example for RiseRepeated at level 30: 10 and 29.99 are held, 30 reaches the level and
// passes, 50 passes, 20 is held again, and 31 passes. Reaching the level exactly counts on both
// edges, while 29.99 or 30.01 do not. In single shot the first pass disarms the trigger, so later
// values such as 5 and 0 still pass. RiseNeverReached stays armed because no value got to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrendSessionGate,
    testing::Values(GateCase{"RiseRepeated", false, false, 30, {10, 29.99, 30, 50, 20, 31}, "..++.+", true},
                    GateCase{"FallRepeated", true, false, 30, {50, 30.01, 30, 10, 40, 29}, "..++.+", true},
                    GateCase{"RiseSingleShot", false, true, 30, {10, 20, 30, 5, 0}, "..+++", false},
                    GateCase{"FallSingleShot", true, true, 30, {50, 10, 60, 90}, ".+++", false},
                    GateCase{"RiseNegativeLevel", false, false, -5, {-10, -5.01, -5, 0}, "..++", true},
                    GateCase{"FallNegativeLevel", true, false, -5, {0, -4.99, -5, -10}, "..++", true},
                    GateCase{"RiseNeverReached", false, true, 100, {10, 99.99, 50}, "...", true}),
    [](const testing::TestParamInfo<GateCase> &i) { return std::string(i.param.name); });

// Channel 0 and a channel that is not read both refuse to arm. The refused arm still stores
// channel 2 and level 10, but TriggerWaits stays false, so a sweep with no value passes.
TEST(TrendSession, ArmingNeedsAChannelThatReads) {
    TrendSession s;
    EXPECT_FALSE(s.ArmTrigger(0, 10, true)) << "Auto";
    EXPECT_TRUE(s.JudgeGate(std::nullopt));
    EXPECT_FALSE(s.ArmTrigger(2, 10, false)) << "a channel on NOT USED";
    EXPECT_FALSE(s.TriggerWaits());
    EXPECT_EQ(s.TrendTriggerChannel, 2);
    EXPECT_DOUBLE_EQ(s.TrendTriggerLevel, 10);
    EXPECT_TRUE(s.ArmTrigger(2, 10, true));
    EXPECT_TRUE(s.TriggerWaits());
}

// Edge and level are read at each JudgeGate rather than fixed at arming. Rising to 50 holds 10.
// Switched to falling, 10 is at or under 50 and passes. With the level lowered to 5, 10 is above
// it and is held again.
TEST(TrendSession, EdgeChangedDuringARunActsAtTheNextSweep) {
    TrendSession s;
    ASSERT_TRUE(s.ArmTrigger(1, 50, true));
    EXPECT_FALSE(s.JudgeGate(10));
    s.TrendTriggerFalling = true;
    EXPECT_TRUE(s.JudgeGate(10));
    s.TrendTriggerLevel = 5; // a level taken from the edit during the run
    EXPECT_FALSE(s.JudgeGate(10));
}

// Even in single shot, a sweep whose trigger read failed shuts the gate without using up the arm.
// Only DisarmTrigger lets unread sweeps through.
TEST(TrendSession, UnreadTriggerShutsTheGateAndStaysArmed) {
    TrendSession s;
    s.TrendSingleShot = true;
    ASSERT_TRUE(s.ArmTrigger(1, 0, true));
    EXPECT_FALSE(s.JudgeGate(std::nullopt)) << "a lost read is no value at the level";
    EXPECT_TRUE(s.TrendTriggerArmed);
    s.DisarmTrigger();
    EXPECT_TRUE(s.JudgeGate(std::nullopt)) << "disarmed: every sweep passes";
}

// One row of the sweep table: the divisor, whether the recorder is on, the sweeps in order and the
// result each EndSweep is expected to return.
struct SweepCase {
    const char *name;
    Word divisor;
    bool recorderOn;
    std::string sweeps; // 'g' a good sweep, 'x' one with a failed read
    std::string ends;   // 'L' a line is due, 'c' counted only, 'F' failed
};

class TrendSessionSweeps : public testing::TestWithParam<SweepCase> {};

// Each sweep ends through EndSweep, with a flag saying whether a read failed. Good and failed
// sweeps are tallied apart and compared with the session's own counts. ResetSweeps must then clear
// both tallies and the divisor count.
TEST_P(TrendSessionSweeps, LinesComeEveryDivisorGoodSweeps) {
    const SweepCase &c = GetParam();
    TrendSession s;
    s.TrendSampleDivisor = c.divisor;
    s.TrendRecorderOn = c.recorderOn;
    std::string ends;
    int good = 0, failed = 0;
    for (char sweep : c.sweeps) {
        switch (s.EndSweep(sweep == 'x')) {
        case TrendSession::SweepEnd::LineDue:
            ends += 'L';
            break;
        case TrendSession::SweepEnd::Counted:
            ends += 'c';
            break;
        case TrendSession::SweepEnd::Failed:
            ends += 'F';
            break;
        }
        (sweep == 'x' ? failed : good)++;
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(s.GoodSweeps(), good);
    EXPECT_EQ(s.FailedSweeps(), failed);
    s.ResetSweeps();
    EXPECT_EQ(s.TrendSweepCount, 0);
    EXPECT_EQ(s.GoodSweeps() + s.FailedSweeps(), 0);
}

// FailedSweepsNotCounted with divisor 3 runs: g→1 c, g→2 c, x→F with the count unchanged, g→3 L
// and back to 0, x F, x F, g c, g c. With the recorder off, good sweeps are only counted and never
// make a line. At divisor 65535, two sweeps stay counted.
INSTANTIATE_TEST_SUITE_P(Cases, TrendSessionSweeps,
                         testing::Values(SweepCase{"EverySweep", 1, true, "ggg", "LLL"},
                                         SweepCase{"EveryFifth", 5, true, "gggggggggggg", "ccccLccccLcc"},
                                         SweepCase{"FailedSweepsNotCounted", 3, true, "ggxgxxgg", "ccFLFFcc"},
                                         SweepCase{"AllFailed", 1, true, "xxx", "FFF"},
                                         SweepCase{"RecorderOff", 1, false, "ggxg", "ccFc"},
                                         SweepCase{"LargestDivisor", 65535, true, "gg", "cc"}),
                         [](const testing::TestParamInfo<SweepCase> &i) {
                             return std::string(i.param.name);
                         });

// The largest divisor takes 65534 counted sweeps. The 65535th makes the line and returns the sweep
// count to 0.
TEST(TrendSession, LargestDivisorCountsToItsLine) {
    TrendSession s;
    s.TrendSampleDivisor = 65535;
    s.TrendRecorderOn = true;
    for (int k = 1; k < 65535; ++k)
        ASSERT_EQ(s.EndSweep(false), TrendSession::SweepEnd::Counted) << k;
    EXPECT_EQ(s.EndSweep(false), TrendSession::SweepEnd::LineDue);
    EXPECT_EQ(s.TrendSweepCount, 0);
}

} // namespace

namespace {

// Built-in monitor signals by list number.
constexpr int RowFrequencyRef = 2, RowOutputVoltage = 4, RowDcBus = 5, RowOutputCurrent = 6, RowTorque = 7;

// Carries one raw word through ChannelReading and then PointValue, comparing both the real value
// and the percent point.
struct PointCase {
    const char *name;
    int row;
    Word raw;
    double motorCurrent;          // the channel's reference read at Start
    std::optional<double> ownMax; // own levels 0..ownMax switched on
    double real;                  // the value the raw word stands for
    double percent;               // the point without real values; NaN: no point
};

class TrendSessionPoints : public testing::TestWithParam<PointCase> {
protected:
    // Reloads the tables and fixes mode 0 and firmware index 1, so each row converts the same way
    // in every case. TearDown reloads the tables again.
    void SetUp() override {
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
    }
    void TearDown() override { InitControlTables(); }
};

// The references are fixed: divisor 100, maximum frequency 60, motor voltage 230. Only the motor
// current varies per case. Channel 2 gets own levels 0..ownMax when the case sets them. The same
// reading must give the percent point first and, once TrendRealValues is set, the real value.
TEST_P(TrendSessionPoints, RealValueAndPercentComeFromTheSameRawWord) {
    const PointCase &c = GetParam();
    SignalRefs refs;
    refs.FreqDivisor = 100;
    refs.MaxFrequency = 60;
    refs.MotorCurrent = c.motorCurrent;
    refs.MotorVoltage = 230;
    refs.RatedCurrent = 4;
    TrendSession s;
    const int n = 2;
    if (c.ownMax) {
        s.TrendOwnLevels[n] = true;
        s.TrendChannelMin[n] = 0;
        s.TrendChannelMax[n] = *c.ownMax;
    }
    const TrendSession::Reading r =
        TrendSession::ChannelReading(*MonitorList[size_t(c.row)], c.row, c.raw, refs);
    EXPECT_NEAR(r.value, c.real, 1e-9);
    const double percent = s.PointValue(n, r);
    if (std::isnan(c.percent))
        EXPECT_TRUE(std::isnan(percent)) << percent;
    else
        EXPECT_NEAR(percent, c.percent, 1e-9);
    s.TrendRealValues = true;
    EXPECT_NEAR(s.PointValue(n, r), c.real, 1e-9) << "real values need no 100 %";
}

// Traces: current 21 reads 2.1, half of its 4.2 reference, so 50. Frequency 3000 over divisor 100
// reads 30 of maximum 60, so 50. Voltage 1150 reads 115 of 230, so 50. Torque 65036 reads as -50.
// A zero reference gives NaN, which is no point. Own levels 0..10 make 2.1 into 21 without any
// reference, and 400 over own levels 0..400 makes 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrendSessionPoints,
    testing::Values(PointCase{"CurrentOfItsReference", RowOutputCurrent, 21, 4.2, {}, 2.1, 50},
                    PointCase{"FrequencyOfItsMaximum", RowFrequencyRef, 3000, 4.2, {}, 30, 50},
                    PointCase{"VoltageOfTheMotorsRated", RowOutputVoltage, 1150, 4.2, {}, 115, 50},
                    PointCase{"PlainSignalOfItsRange", RowDcBus, 400, 4.2, {}, 400, 50},
                    PointCase{"SignedSignalOfItsRange", RowTorque, 65036, 4.2, {}, -50, -50},
                    PointCase{
                        "ReferenceOfZeroMakesNoPercent", RowOutputCurrent, 21, 0, {}, 2.1, std::nan("")},
                    PointCase{"OwnLevelsNeedNoReference", RowOutputCurrent, 21, 0, 10.0, 2.1, 21},
                    PointCase{"OwnLevelsOverTheRange", RowDcBus, 400, 4.2, 400.0, 400, 100}),
    [](const testing::TestParamInfo<PointCase> &i) { return std::string(i.param.name); });

// The clock counts in days, so 1.0/86400 is one second. Each point takes its time from Clock.
// After the clock is set back ten seconds, point 2 is still not earlier than point 1.
TEST(TrendSession, SweepPointsTakeTheSessionsClockAndNeverRunBack) {
    TrendSession s;
    double now = 45000.5;
    s.Clock = [&] { return now; };
    EXPECT_EQ(s.AddSweepPoint(), 0);
    now += 1.0 / 86400;
    EXPECT_EQ(s.AddSweepPoint(), 1);
    EXPECT_DOUBLE_EQ(s.Buffer()->PointTime(1), now);
    now -= 10.0 / 86400; // the clock set back
    EXPECT_EQ(s.AddSweepPoint(), 2);
    EXPECT_EQ(s.TrendPointIndex, 2);
    EXPECT_GE(s.Buffer()->PointTime(2), s.Buffer()->PointTime(1));
}

// The clock steps by 1e-6 on each call so that times keep rising. Indices 0 to TrendBufferPoints-1
// all fit. The next sweep restarts at index 0 with one point, drops the old channel values and
// zeroes the sweep count set to 3 beforehand.
TEST(TrendSession, AFullBufferStartsAgainWithTheNextSweep) {
    TrendSession s;
    double now = 45000;
    s.Clock = [&] { return now += 1e-6; };
    for (int k = 0; k < TrendBufferPoints; ++k)
        ASSERT_EQ(s.AddSweepPoint(), k);
    s.Buffer()->SetChannelValue(1, TrendBufferPoints - 1, 42);
    EXPECT_EQ(s.Buffer()->PointCount(), TrendBufferPoints) << "the 100,000th point still fits";
    s.TrendSampleDivisor = 5;
    s.TrendSweepCount = 3;
    EXPECT_EQ(s.AddSweepPoint(), 0);
    EXPECT_EQ(s.Buffer()->PointCount(), 1);
    EXPECT_FALSE(s.Buffer()->ChannelValue(1, 0).has_value()) << "nothing of the old recording";
    EXPECT_EQ(s.TrendSweepCount, 0) << "the divisor counts from the new start";
}

} // namespace

namespace {

// The recording of a session, its file in the private temporary folder of each case.
class TrendSessionRecording : public testing::Test {
protected:
    // TMPDIR is pointed at the case's own folder so the record file is made there. The clock is
    // fixed at 13:04:05.067 so the TM field can be matched. Starting the recording with the header
    // must succeed before any line is written.
    void SetUp() override {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        InitControlTables();
        s.RecordFile.Clock = [] { return QTime(13, 4, 5, 67); };
        TrendFileHeader h;
        h.Date = QStringLiteral("12/17/26");
        h.DriveType = 201;
        h.FirmwareNo = 129;
        ASSERT_TRUE(s.StartRecording(h));
        s.TrendRecorderOn = true;
    }
    // Closes the file before TMPDIR is restored.
    void TearDown() override {
        s.RecordFile.Close();
        qputenv("TMPDIR", oldTmp);
    }
    // Keeps only lines that begin with S1= and contain ;TM=, so header lines and any line cut
    // short are left out. Returns an empty list if the file will not open.
    QStringList DataLines() {
        QFile f(s.RecordFile.Path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.startsWith("S1=") && l.contains(";TM="))
                lines << QString::fromLatin1(l.trimmed());
        return lines;
    }

    QTemporaryDir dir;
    QByteArray oldTmp;
    TrendSession s;
};

// TrendChannelValue[0] is not written. Values 1 to 6 become S1 to S6, each right-aligned to width
// 8 with two decimals, as 1.5 becomes "    1.50" and -2.25 becomes "   -2.25". The line then ends
// with TM=hh:mm:ss:zzz.
TEST_F(TrendSessionRecording, ALineHoldsTheValuesOfTheSweep) {
    s.TrendChannelValue = {0, 1.5, -2.25, 0, 400, 0, 60};
    EXPECT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Line);
    s.TrendChannelValue[1] = 3;
    EXPECT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Line);
    const QStringList lines = DataLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("S1=    1.50;S2=   -2.25;S3=    0.00;S4=  400.00;S5=    0.00;"
                                           "S6=   60.00;TM=13:04:05:067;")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("S1=    3.00;"))) << lines[1].toStdString();
    EXPECT_EQ(s.RecordFile.TrendRecordedSamples, 2);
    EXPECT_FALSE(s.TrendStopRequested);
    EXPECT_TRUE(s.TrendRecorderOn);
}

// One line below TrendFileMaxSamples, one more line is still written. The line after that returns
// Full and asks the run to stop, while the recorder and file stay open.
TEST_F(TrendSessionRecording, AFullRecorderEndsTheRunAndStaysOn) {
    s.RecordFile.TrendRecordedSamples = TrendFileMaxSamples - 1; // as after that many lines
    EXPECT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Line);
    EXPECT_FALSE(s.TrendStopRequested);
    EXPECT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Full);
    EXPECT_TRUE(s.TrendStopRequested);
    EXPECT_TRUE(s.TrendRecorderOn);
    EXPECT_TRUE(s.RecordFile.TrendRecordFileOpen);
}

// SIGXFSZ is ignored so that passing the size limit fails the write instead of ending the process.
// The limit allows 40 bytes past the first line. S1 to S6 alone take 72 characters, so the cut
// line never reaches ;TM= and DataLines still finds one line. The limit is restored before
// checking. A later call fails again without writing.
TEST_F(TrendSessionRecording, AFailedWriteEndsTheRunSwitchesTheRecorderOffAndKeepsTheLines) {
    ASSERT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Line);
    const qint64 size = QFileInfo(s.RecordFile.Path()).size();
    // A file size limit stands in for a full disk: the next line fits only in part.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(size + 40);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = s.RecordLastValues();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(written, TrendRecordFile::Written::Failed);
    EXPECT_TRUE(s.TrendStopRequested);
    EXPECT_FALSE(s.TrendRecorderOn);
    EXPECT_FALSE(s.RecordFile.TrendRecordFileOpen) << "not written again until a new header";
    EXPECT_EQ(DataLines().size(), 1);
    EXPECT_EQ(s.RecordLastValues(), TrendRecordFile::Written::Failed);
    EXPECT_EQ(DataLines().size(), 1);
}

} // namespace

// Elapsed time is held as hours, minutes and seconds, and each TickElapsed adds one second. At 59
// the seconds carry into minutes and the minutes into hours. The hours go from 99 to 100 with no
// wrap.
TEST(TrendSession, ElapsedTimeCarriesSecondsIntoMinutesAndMinutesIntoHours) {
    struct Case {
        std::array<Word, 3> from;
        int ticks;
        std::array<Word, 3> to;
    };
    for (const Case &c :
         {Case{{0, 0, 0}, 1, {0, 0, 1}}, Case{{0, 0, 58}, 2, {0, 1, 0}}, Case{{0, 59, 59}, 1, {1, 0, 0}},
          Case{{1, 2, 4}, 1, {1, 2, 5}}, Case{{99, 59, 59}, 1, {100, 0, 0}}}) {
        TrendSession s;
        s.TrendElapsedTime = c.from;
        for (int k = 0; k < c.ticks; ++k)
            s.TickElapsed();
        EXPECT_EQ(s.TrendElapsedTime, c.to) << c.from[0] << ':' << c.from[1] << '.' << c.from[2];
    }
}
