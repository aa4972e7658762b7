// The scheduler of the live windows: who steps when, by the link token, with fake pollers that
// record their turns, and with pollers that make real transactions against the simulated drive.
#include "link/scheduler.h"
#include "link_fixture.h"

#include <QTest>

#include <functional>
#include <string>

namespace {

struct FakePoller : LinkPoller {
    FakePoller(std::string &trace, char mark) : trace_(trace), mark_(mark) {}
    void LinkStep() override {
        trace_ += mark_;
        if (step)
            step();
    }
    std::function<void()> step;

private:
    std::string &trace_;
    char mark_;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDriveVariables();
        sched.SetKeypadInterval(2);
    }
    void TearDown() override { InitDriveVariables(); }
    // Lets the scheduler run until the trace holds `n` turns (or a generous time has passed).
    void RunTurns(size_t n) {
        (void)QTest::qWaitFor([&] { return trace.size() >= n; }, 5000);
    }

public:
    std::string trace;
    LinkScheduler sched;
    FakePoller keypad{trace, 'K'}, monitor{trace, 'M'}, status{trace, 'S'}, trend{trace, 'T'};
};

TEST_F(SchedulerTest, TokenRulesGiveTheTurnsInOrder) {
    struct Case {
        const char *name;
        bool keypadOpen;
        std::vector<std::pair<ReaderRole, FakePoller SchedulerTest::*>> readers;
        std::string expected; // the first turns
    };
    const std::vector<Case> cases = {
        {"keypad alone passes at every tick", true, {}, "KKKK"},
        {"a reader starting beside the open keypad lets the keypad go first",
         true,
         {{ReaderRole::Monitor, &SchedulerTest::monitor}},
         "KMKMKM"},
        {"readers run back to back while the keypad is closed",
         false,
         {{ReaderRole::Monitor, &SchedulerTest::monitor}},
         "MMMMMM"},
        {"two readers take turns",
         false,
         {{ReaderRole::Status, &SchedulerTest::status}, {ReaderRole::Trend, &SchedulerTest::trend}},
         "STSTST"},
        {"two readers and the keypad: every reader step is followed by a keypad pass",
         true,
         {{ReaderRole::Status, &SchedulerTest::status}, {ReaderRole::Trend, &SchedulerTest::trend}},
         "KSKTKSKT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        sched.SetKeypad(&keypad);
        if (c.keypadOpen) {
            sched.OpenKeypad();
            sched.StartKeypadTimer();
        }
        for (const auto &[role, poller] : c.readers)
            sched.StartReader(role, this->*poller);
        RunTurns(c.expected.size());
        EXPECT_EQ(trace.substr(0, c.expected.size()), c.expected);
        for (const auto &[role, poller] : c.readers)
            sched.StopReader(role);
        sched.CloseKeypad();
        EXPECT_EQ(LinkToken, 1);
        EXPECT_FALSE(KeypadOpen || MonitorRunning || StatusScanRunning || TrendRunning);
    }
}

TEST_F(SchedulerTest, SharedFlagsFollowTheScheduler) {
    sched.SetKeypad(&keypad);
    sched.StartReader(ReaderRole::Monitor, monitor);
    EXPECT_TRUE(MonitorRunning);
    EXPECT_FALSE(StatusScanRunning);
    EXPECT_EQ(LinkToken, 1);
    sched.OpenKeypad();
    EXPECT_TRUE(KeypadOpen);
    EXPECT_EQ(LinkToken, 2) << "the open keypad gets the next turn";
    sched.CloseKeypad();
    EXPECT_EQ(LinkToken, 1) << "closing the keypad gives the reader the link back at once";
    sched.OpenKeypad();
    sched.StatusWindowShown();
    EXPECT_EQ(LinkToken, 1);
    sched.StopReader(ReaderRole::Monitor);
    EXPECT_FALSE(MonitorRunning);
}

TEST_F(SchedulerTest, ReaderOwnKeypadCommandShowsTheKeypadAfterItsStep) {
    int shown = 0;
    sched.SetKeypad(&keypad, [&] {
        ++shown;
        EXPECT_EQ(trace, "M") << "shown after the reader's step";
        EXPECT_EQ(LinkToken, 2);
        sched.OpenKeypad();
        sched.StartKeypadTimer();
    });
    sched.StartReader(ReaderRole::Monitor, monitor);
    sched.RequestKeypad(ReaderRole::Monitor);
    RunTurns(5);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(sched.KeypadRequested(ReaderRole::Monitor));
    EXPECT_EQ(trace.substr(0, 5), "MKMKM");
    sched.CloseKeypad();
}

// A reader whose turn is three steps (a sweep over three channels).
struct SweepPoller : FakePoller {
    using FakePoller::FakePoller;
    bool TurnEnded() const override { return steps % 3 == 0; }
    void LinkStep() override {
        ++steps;
        FakePoller::LinkStep();
    }
    int steps = 0;
};

TEST_F(SchedulerTest, ReaderTurnOfSeveralStepsKeepsTheTokenUntilItsLast) {
    SweepPoller sweeps(trace, 'T');
    sched.SetKeypad(&keypad, [&] {
        EXPECT_EQ(sweeps.steps % 3, 0) << "the keypad is shown at the end of a turn";
        sched.OpenKeypad();
        sched.StartKeypadTimer();
    });
    sched.StartReader(ReaderRole::Trend, sweeps);
    RunTurns(2);
    sched.RequestKeypad(ReaderRole::Trend);
    (void)QTest::qWaitFor(
        [&] {
            const size_t k = trace.find('K');
            return k != std::string::npos && trace.size() >= k + 12;
        },
        5000);
    const std::string turns = trace.substr(trace.find('K'));
    EXPECT_EQ(turns.substr(0, 12), "KTTTKTTTKTTT");
    sched.StopReader(ReaderRole::Trend);
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, KeypadThatDoesNotOpenLeavesTheReaderItsTurns) {
    // Shown without communication, the keypad does not poll: the reader must not wait for it.
    sched.SetKeypad(&keypad, [] {});
    sched.StartReader(ReaderRole::Trend, trend);
    sched.RequestKeypad(ReaderRole::Trend);
    RunTurns(4);
    EXPECT_EQ(trace.substr(0, 4), "TTTT");
    EXPECT_EQ(LinkToken, 1);
}

TEST_F(SchedulerTest, NothingStepsOnAnUnscannedNetworkWhileOnline) {
    ConnectionType = 1;
    CommOnline = true;
    NetworkScanned = false;
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Monitor, monitor);
    QTest::qWait(300);
    EXPECT_EQ(trace, "");
    NetworkScanned = true;
    RunTurns(2);
    EXPECT_EQ(trace.substr(0, 2), "KM");
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, PausedWhileTransferOrHoldAndSteppingAfter) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    TransferBusy = true;
    QTest::qWait(100);
    EXPECT_EQ(trace, "");
    TransferBusy = false;
    RunTurns(1);
    EXPECT_EQ(trace.substr(0, 1), "K");
    {
        LinkScheduler::Hold hold;
        trace.clear();
        QTest::qWait(100);
        EXPECT_EQ(trace, "");
    }
    RunTurns(1);
    EXPECT_EQ(trace.substr(0, 1), "K");
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, StoppedKeypadTimerMakesNoPassesAndIdleCostsNoTicks) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    QTest::qWait(50);
    EXPECT_EQ(trace, "") << "the keypad's timer was never started";
    sched.StartKeypadTimer();
    RunTurns(2);
    sched.StopKeypadTimer();
    const size_t n = trace.size();
    QTest::qWait(50);
    EXPECT_EQ(trace.size(), n);
    sched.CloseKeypad();
}

// ---- With the real master and the simulated drive

class SchedulerLinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        sched.SetKeypadInterval(5);
    }
    std::vector<int> LoggedRegisters() const {
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8)
                regs.push_back(Byte(r.frame[2]) << 8 | Byte(r.frame[3]));
        return regs;
    }
    LinkScheduler sched;
};

struct ReadingPoller : LinkPoller {
    explicit ReadingPoller(Word reg) : reg_(reg) {}
    void LinkStep() override {
        Word v = 0;
        ok += ReadRegisterQuiet(StationAddress, reg_, v) ? 1 : 0;
        ++steps;
    }
    int ok = 0, steps = 0;

private:
    Word reg_;
};

TEST_F(SchedulerLinkTest, KeypadPassesAndReaderStepsAlternateOnTheWire) {
    ReadingPoller keypad(288), monitor(291);
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Monitor, monitor);
    (void)QTest::qWaitFor([&] { return monitor.steps >= 4; }, 5000);
    sched.StopReader(ReaderRole::Monitor);
    sched.CloseKeypad();
    const std::vector<int> regs = LoggedRegisters();
    ASSERT_GE(regs.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(regs[i], i % 2 == 0 ? 288 : 291) << "request " << i;

    // Closed keypad: the reader's reads follow each other without a keypad read between them.
    sim.ClearLog();
    sched.StartReader(ReaderRole::Monitor, monitor);
    (void)QTest::qWaitFor([&] { return sim.RequestCount() >= 6; }, 5000);
    sched.StopReader(ReaderRole::Monitor);
    for (int reg : LoggedRegisters())
        EXPECT_EQ(reg, 291);
}

TEST_F(SchedulerLinkTest, UnscannedNetworkPutsNothingOnTheWireForASecond) {
    ConnectionType = 1;
    CommOnline = true;
    NetworkScanned = false;
    ReadingPoller keypad(288), monitor(291);
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Monitor, monitor);
    QTest::qWait(1000);
    EXPECT_EQ(sim.RequestCount(), 0);
    sched.StopReader(ReaderRole::Monitor);
    sched.CloseKeypad();
}

TEST_F(SchedulerLinkTest, TickDuringAnotherTransactionIsSkippedNotRefused) {
    drivesim::Faults late;
    late.lateMs = 150;
    late.count = 1;
    sim.SetFaults(late);
    ResponseDelayMs = 50; // the reply wait outlasts the late answer
    ReadingPoller keypad(288);
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    const int tokenBefore = LinkToken;
    // Another window's transaction: its wait runs the event loop, where the keypad's ticks fall.
    Word v = 0;
    EXPECT_TRUE(ReadRegisterQuiet(1, 290, v));
    EXPECT_EQ(keypad.steps, 0) << "no pass inside the other transaction";
    EXPECT_GT(sched.SkippedTicks(), 0);
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0) << "skipped, not refused";
    EXPECT_EQ(LinkToken, tokenBefore);
    (void)QTest::qWaitFor([&] { return keypad.steps >= 2; }, 5000);
    EXPECT_EQ(keypad.ok, keypad.steps);
    sched.CloseKeypad();
    const std::vector<int> regs = LoggedRegisters();
    ASSERT_FALSE(regs.empty());
    EXPECT_EQ(regs.front(), 290);
}

} // namespace
