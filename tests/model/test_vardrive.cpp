/*
 * Tests the drive-wide string helpers, the reset of the global drive variables and the
 * tick-counting waits that run on the drive timers. InitDriveVariables must return every global to
 * its start value. The WaitTest fixture counts ticks of the coarse Delay timer and the fine
 * DelayTimer2. DelayTicks, DelayFineTicks and WaitUntil keep the event loop running until their
 * flags are set. The tests cover nesting, CPU use, which timer set serves a wait, and that the
 * timers run only during a wait.
 */
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/system.h"
#include "tests/support/scripted_messages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>

// Pads with blanks on the right up to the width and never cuts a longer string.
TEST(Utilities, PadRight) {
    EXPECT_EQ(PadRight(7, QStringLiteral("Hz")), QStringLiteral("Hz     "));
    EXPECT_EQ(PadRight(3, QStringLiteral("rpm")), QStringLiteral("rpm"));
    EXPECT_EQ(PadRight(2, QStringLiteral("longer")), QStringLiteral("longer"));
    EXPECT_EQ(PadRight(0, QString()), QString());
}

// The value takes the given decimals and a ';' and is then padded to the width. "5.00;" is 5
// characters, so width 15 adds 10 blanks. 0.00005 at 4 decimals rounds to 0.0001.
TEST(Utilities, FormatFileValue) {
    const struct {
        int decimals, width;
        double value;
        const char *expected;
    } cases[] = {
        {2, 15, 5, "5.00;          "}, {0, 3, 60, "60;"}, // already as long as the width: no blank
        {1, 2, 123.4, "123.4;"},                          // longer than the width: unchanged
        {3, 10, -1.5, "-1.500;   "},   {4, 12, 0.00005, "0.0001;     "},
        {0, 6, 1710, "1710; "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFileValue(c.decimals, c.width, c.value), QString::fromLatin1(c.expected))
            << c.decimals << " " << c.value;
}

// Only upper-case 'A' and 'B' have titles; 'U' and lower case give an empty string. Hex output is
// upper case and zero-padded to 2 or 4 digits.
TEST(Utilities, GroupTitleAndHex) {
    EXPECT_EQ(GroupTitle('A'), QStringLiteral("Advanced Parameters"));
    EXPECT_EQ(GroupTitle('B'), QStringLiteral("Basic Parameters"));
    EXPECT_EQ(GroupTitle('U'), QString());
    EXPECT_EQ(GroupTitle('a'), QString());
    EXPECT_EQ(ByteToHex(0), QStringLiteral("00"));
    EXPECT_EQ(ByteToHex(0xAB), QStringLiteral("AB"));
    EXPECT_EQ(ByteToHex(0x0F), QStringLiteral("0F"));
    EXPECT_EQ(WordToHex(0), QStringLiteral("0000"));
    EXPECT_EQ(WordToHex(0x1A2B), QStringLiteral("1A2B"));
    EXPECT_EQ(WordToHex(0xFFFF), QStringLiteral("FFFF"));
}

// Only blanks are trimmed; an all-blank string becomes empty, and a tab stays.
TEST(Utilities, Trims) {
    EXPECT_EQ(TrimRightSpaces(QStringLiteral("  A005   ")), QStringLiteral("  A005"));
    EXPECT_EQ(TrimLeftSpaces(QStringLiteral("  A005   ")), QStringLiteral("A005   "));
    EXPECT_EQ(TrimRightSpaces(QStringLiteral("   ")), QString());
    EXPECT_EQ(TrimLeftSpaces(QStringLiteral("\tx")), QStringLiteral("\tx")); // blanks only
}

// ScriptedMessages fails on a message it was not told to expect. So result 0 must show nothing,
// and 5 must show exactly the one warning.
TEST(Utilities, CheckIOResultWarnsOnlyOnFailure) {
    ScriptedMessages msgs;
    EXPECT_FALSE(CheckIOResult(0));
    msgs.Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"));
    EXPECT_TRUE(CheckIOResult(5));
}

// Each global is first moved off its start value, so the checks prove InitDriveVariables resets
// them. The directories come without a trailing slash.
TEST(DriveVariables, InitGivesStartValues) {
    DriveType = 430;
    StationAddress = 7;
    OptAdvancedParameters = true;
    ProjectInfoLines[3] = QStringLiteral("left over");
    NetworkNodes[12].Present = true;
    NetworkNodes[12].FirmwareNo = 129;
    ResponseDelayMs = 50;
    InitDriveVariables();
    EXPECT_EQ(DriveType, 1205);
    EXPECT_EQ(StationAddress, 1);
    EXPECT_EQ(ComBaudIndex, 3);
    EXPECT_EQ(ComPortIndex, 1);
    EXPECT_TRUE(ComEchoBack);
    EXPECT_EQ(ResponseDelayMs, 10);
    EXPECT_TRUE(ReplyTimedOut);
    EXPECT_TRUE(DelayElapsed);
    EXPECT_EQ(LinkToken, 1);
    EXPECT_EQ(CommandRegister, 257);
    EXPECT_EQ(ReferenceRegister, 258);
    EXPECT_EQ(SerialRefMax, 400);
    EXPECT_EQ(SerialRefUnit, QStringLiteral("Hz"));
    EXPECT_FLOAT_EQ(SignalRefKind8, 11.0f);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_FALSE(OptAdvancedParameters);
    EXPECT_TRUE(OptShowWelcome);
    EXPECT_EQ(ScanNodeCount, 16);
    EXPECT_EQ(TrendCustomDivisor, 10);
    EXPECT_TRUE(FirstRun);
    EXPECT_TRUE(ProjectInfoLines[3].isEmpty());
    EXPECT_FALSE(NetworkNodes[12].Present);
    EXPECT_EQ(NetworkNodes[12].FirmwareNo, 0);
    EXPECT_FALSE(ProgramDir.isEmpty());
    EXPECT_FALSE(ProgramDir.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(TempDir.endsWith(QLatin1Char('/')));
}

namespace {
// Process CPU time, compared with the monotonic wall clock below to tell a spinning wait from one
// that sleeps.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

class WaitTest : public ::testing::Test {
protected:
    // The counters connect before any wait starts, so every timeout of either timer is counted.
    void SetUp() override {
        InitDriveVariables();
        QObject::connect(&timers_.Delay, &QTimer::timeout, [this] { ++ticks_; });
        QObject::connect(&timers_.DelayTimer2, &QTimer::timeout, [this] { ++fineTicks_; });
    }
    TDriveTimers timers_;
    int ticks_ = 0;
    int fineTicks_ = 0;
};
} // namespace

// A count of zero still waits for one tick, then leaves DelayElapsed set and DelayTickCount at 0.
TEST_F(WaitTest, ZeroTicksEndsAtTheNextTickNotAtOnce) {
    DelayTicks(0);
    EXPECT_GE(ticks_, 1);
    EXPECT_TRUE(DelayElapsed);
    EXPECT_EQ(DelayTickCount, 0);
    DelayFineTicks(0);
    EXPECT_GE(fineTicks_, 1);
}

TEST_F(WaitTest, CountsTheTicksItWaitsFor) {
    DelayTicks(4);
    EXPECT_GE(ticks_, 4);
    DelayFineTicks(20);
    EXPECT_GE(fineTicks_, 20);
}

// The single-shot handler runs inside the outer 40-tick wait and starts a 2-tick wait. Both must
// return on the inner wait's last tick, so ticks_ is the same at the inner end as when the outer
// wait returns.
TEST_F(WaitTest, NestedWaitTakesOverTheLimitAndBothEndTogether) {
    bool innerDone = false;
    int ticksAtInnerEnd = -1;
    QTimer::singleShot(0, [&] {
        DelayTicks(2); // started by a handler while the long wait runs
        innerDone = true;
        ticksAtInnerEnd = ticks_;
    });
    DelayTicks(40);
    EXPECT_TRUE(innerDone);
    // The outer wait ended with the inner one, long before its own 40 ticks.
    EXPECT_LT(ticks_, 40);
    EXPECT_EQ(ticks_, ticksAtInnerEnd);
}

// 8 coarse ticks take at least 0.17 s. A busy-polling wait would burn most of that as CPU, so CPU
// must stay under 20 % of wall time, or 30 % for 200 fine ticks.
TEST_F(WaitTest, AWaitDoesNotSpin) {
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    DelayTicks(8); // about 200 ms
    const double cpu = CpuSeconds() - cpu0, wall = WallSeconds() - wall0;
    EXPECT_GE(wall, 0.17);
    EXPECT_LT(cpu, wall * 0.2) << "cpu " << cpu << " s over " << wall << " s";

    const double fcpu0 = CpuSeconds(), fwall0 = WallSeconds();
    DelayFineTicks(200);
    const double fcpu = CpuSeconds() - fcpu0, fwall = WallSeconds() - fwall0;
    EXPECT_LT(fcpu, fwall * 0.3) << "cpu " << fcpu << " s over " << fwall << " s";
}

// Instance() points at the newest set, and the earlier set serves again once that set is
// destroyed. The 2 s guard would end the fine wait by setting DelayFineElapsed. It is still
// running afterwards, so the wait ended on real ticks of the first set's timer.
TEST_F(WaitTest, SecondTimerSetGoneLeavesTheFirstServing) {
    {
        TDriveTimers second;
        EXPECT_EQ(TDriveTimers::Instance(), &second);
        DelayFineTicks(2);
    }
    EXPECT_EQ(TDriveTimers::Instance(), &timers_);
    timers_.DelayTimer2.stop(); // as between two waits
    fineTicks_ = 0;
    QTimer guard; // ends the wait should nothing start the 1 ms timer again
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { DelayFineElapsed = true; });
    guard.start(2000);
    DelayFineTicks(5);
    EXPECT_TRUE(guard.isActive()) << "the wait ran on the first set's 1 ms timer";
    EXPECT_GE(fineTicks_, 5);
}

// With response delay 5, the watchdog ticks at least 10 times before ReplyTimedOut is set, and
// ReplyTimeoutTicks is back at 0 afterwards.
TEST_F(WaitTest, WatchdogDeclaresTimeoutAfterTenTicks) {
    timers_.SetResponseDelay(5);
    int watchdogTicks = 0;
    QObject::connect(&timers_.WatchdogTimer, &QTimer::timeout, [&] { ++watchdogTicks; });
    ReplyTimeoutTicks = 0;
    ReplyTimedOut = false;
    WaitUntil([] { return ReplyTimedOut; });
    EXPECT_GE(watchdogTicks, 10);
    EXPECT_EQ(ReplyTimeoutTicks, 0);
}

// Idle, the program is never woken by its timers: each runs while a wait counts its ticks.
TEST_F(WaitTest, TimersRunOnlyWhileAWaitCountsTheirTicks) {
    int watchdogTicks = 0;
    QObject::connect(&timers_.WatchdogTimer, &QTimer::timeout, [&] { ++watchdogTicks; });
    auto anyRunning = [this] {
        return timers_.WatchdogTimer.isActive() || timers_.Delay.isActive() || timers_.DelayTimer2.isActive();
    };
    auto idle = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    EXPECT_FALSE(anyRunning());
    idle(120);
    // An idle event loop is no wait, so no timer may tick during it.
    EXPECT_EQ(ticks_ + fineTicks_ + watchdogTicks, 0);

    DelayTicks(3);
    EXPECT_GE(ticks_, 3);
    DelayFineTicks(5);
    EXPECT_GE(fineTicks_, 5);
    timers_.SetResponseDelay(5);
    ReplyTimeoutTicks = 0;
    ReplyTimedOut = false;
    // After SetResponseDelay and the cleared time-out state, the watchdog runs.
    EXPECT_TRUE(timers_.WatchdogTimer.isActive());
    WaitUntil([] { return ReplyTimedOut; });
    // Exactly 10 ticks: the watchdog stops on the tick that times the reply out.
    EXPECT_EQ(watchdogTicks, 10);
    EXPECT_FALSE(anyRunning()) << "every wait is over";
    const int before = ticks_ + fineTicks_ + watchdogTicks;
    idle(120);
    EXPECT_EQ(ticks_ + fineTicks_ + watchdogTicks, before);
}

// A timer started for a wait ticks on the beat it kept since it was set up, as one that ran all
// along: a reply time-out falls nine to ten intervals after its reset, not always ten.
TEST_F(WaitTest, AWaitStartedBetweenTwoBeatsGetsItsFirstTickOnTheNextBeat) {
    const int interval = 200;
    timers_.SetResponseDelay(interval);
    QElapsedTimer sinceSetUp;
    sinceSetUp.start();
    QThread::msleep(130);
    // lead is the time left to the next beat, counted from just after SetResponseDelay. With 130
    // ms slept out of 200 it is about 70 ms. The first tick must come then, not a full interval
    // after the wait began.
    const qint64 lead = interval - sinceSetUp.elapsed() % interval;
    ReplyTimeoutTicks = 0;
    ReplyTimedOut = false;
    QElapsedTimer sinceWaitBegan;
    sinceWaitBegan.start();
    qint64 firstTick = -1;
    QObject::connect(&timers_.WatchdogTimer, &QTimer::timeout, [&] {
        if (firstTick < 0)
            firstTick = sinceWaitBegan.elapsed();
    });
    ASSERT_TRUE(timers_.WatchdogTimer.isActive());
    WaitUntil([&] { return firstTick >= 0; });
    // About 70 ms; a loaded machine may deliver it late, but not a whole interval late.
    EXPECT_GE(firstTick, lead - 2);
    EXPECT_LT(firstTick, interval - 50) << "due after " << lead << " ms";
    ReplyTimedOut = true;
}

// Setting the wait flags while a second set exists starts only that set's timers. When the second
// set goes, the first takes over both running waits, the 50 delay ticks and the reply time-out,
// finishes them and then stops both timers.
TEST_F(WaitTest, TheSetBeforeTakesOverAWaitWhenTheNewestGoes) {
    {
        TDriveTimers second;
        ReplyTimeoutTicks = 0;
        ReplyTimedOut = false;
        DelayTickLimit = 50;
        DelayElapsed = false;
        EXPECT_TRUE(second.WatchdogTimer.isActive());
        EXPECT_TRUE(second.Delay.isActive());
        EXPECT_FALSE(timers_.WatchdogTimer.isActive());
        EXPECT_FALSE(timers_.Delay.isActive());
    }
    EXPECT_TRUE(timers_.WatchdogTimer.isActive());
    EXPECT_TRUE(timers_.Delay.isActive());
    WaitUntil([] { return ReplyTimedOut && DelayElapsed; });
    EXPECT_GE(ticks_, 50);
    EXPECT_FALSE(timers_.WatchdogTimer.isActive());
    EXPECT_FALSE(timers_.Delay.isActive());
}
