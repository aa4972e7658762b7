// The scheduler of the live windows: who steps when, by the link token, with fake pollers that
// record their turns, and with pollers that make real transactions against the simulated drive.
#include "link/scheduler.h"
#include "link_fixture.h"

#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest-spi.h>

#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Appends its mark to the shared trace on every step, so a test reads the order of turns as a
// string such as "KMKM". `step` lets a test act inside the turn, and `current` exposes that turn
// only while the step runs.
struct FakePoller : LinkPoller {
    FakePoller(std::string &trace, char mark) : trace_(trace), mark_(mark) {}
    void LinkStep(LineTurn &turn) override {
        current = &turn;
        trace_ += mark_;
        if (step)
            step();
        current = nullptr;
    }
    std::function<void()> step;
    LineTurn *current = nullptr; // the turn of the step under way

private:
    std::string &trace_;
    char mark_;
};

// The scheduler's state is checked through shared globals such as `LinkToken`, `KeypadOpen` and
// the running flags. `InitDriveVariables` is therefore called on both sides of each test.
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
    // Declared before the pollers, which are constructed with a reference to it.
    std::string trace;
    LinkScheduler sched;
    FakePoller keypad{trace, 'K'}, monitor{trace, 'M'}, status{trace, 'S'}, trend{trace, 'T'};
};

TEST_F(SchedulerTest, TokenRulesGiveTheTurnsInOrder) {
    struct Case {
        const char *name;
        bool keypadOpen;
        // Pointers to members let each case name one of the fixture's pollers without copying it.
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
    // All cases share one scheduler. Each clears the trace first, then stops its readers and
    // closes the keypad. Afterwards the token must be back at 1 with every flag cleared, or the
    // next case would start from leftover state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        sched.SetKeypad(&keypad);
        if (c.keypadOpen) {
            // Opening the keypad is not enough for it to pass: its timer must also be started, as
            // a later test shows.
            sched.OpenKeypad();
            sched.StartKeypadTimer();
        }
        for (const auto &[role, poller] : c.readers)
            sched.StartReader(role, this->*poller);
        RunTurns(c.expected.size());
        // Only the first turns are compared, because the scheduler keeps stepping while `RunTurns`
        // waits.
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
    // Token 2 marks the keypad's turn; 1 is the reader's.
    EXPECT_EQ(LinkToken, 2) << "the open keypad gets the next turn";
    sched.CloseKeypad();
    EXPECT_EQ(LinkToken, 1) << "closing the keypad gives the reader the link back at once";
    sched.OpenKeypad();
    // With the keypad open beside the reader, showing the status window must leave the token with
    // the reader.
    sched.StatusWindowShown();
    EXPECT_EQ(LinkToken, 1);
    sched.StopReader(ReaderRole::Monitor);
    EXPECT_FALSE(MonitorRunning);
}

TEST_F(SchedulerTest, ReaderOwnKeypadCommandShowsTheKeypadAfterItsStep) {
    int shown = 0;
    // The show callback runs where a window would appear. The test checks it comes after the
    // reader's step with the token at 2, and it opens the keypad and starts its timer as the
    // window would.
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
    // The request is cleared once served, so the keypad is shown only once.
    EXPECT_FALSE(sched.KeypadRequested(ReaderRole::Monitor));
    EXPECT_EQ(trace.substr(0, 5), "MKMKM");
    sched.CloseKeypad();
}

// A reader whose turn is three steps (a sweep over three channels).
struct SweepPoller : FakePoller {
    using FakePoller::FakePoller;
    // A turn ends only on every third step, so the token stays with the reader for three steps in
    // a row.
    bool TurnEnded() const override { return steps % 3 == 0; }
    void LinkStep(LineTurn &turn) override {
        // Counting before the base step lets `TurnEnded` see this step. After the third step
        // `steps` is 3, 3 % 3 == 0, and the turn ends.
        ++steps;
        FakePoller::LinkStep(turn);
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
    // The request comes after at least two trace entries, possibly in the middle of a sweep. The
    // callback checks that the keypad is still shown only at a turn's end.
    sched.RequestKeypad(ReaderRole::Trend);
    (void)QTest::qWaitFor(
        [&] {
            const size_t k = trace.find('K');
            return k != std::string::npos && trace.size() >= k + 12;
        },
        5000);
    // From the first keypad pass on, each K must be followed by a whole three-step sweep.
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
    // Online on connection type 1 with the network not yet scanned, no poller may step at all.
    ConnectionType = 1;
    CommOnline = true;
    NetworkScanned = false;
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Monitor, monitor);
    QTest::qWait(300);
    EXPECT_EQ(trace, "");
    // Marking the network scanned releases the turns, starting with the open keypad.
    NetworkScanned = true;
    RunTurns(2);
    EXPECT_EQ(trace.substr(0, 2), "KM");
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, PausedWhileTransferOrHoldAndSteppingAfter) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    // A busy transfer holds every poller until it is cleared.
    TransferBusy = true;
    QTest::qWait(100);
    EXPECT_EQ(trace, "");
    TransferBusy = false;
    RunTurns(1);
    EXPECT_EQ(trace.substr(0, 1), "K");
    // The command runs at once on the free line. It clears the trace and waits 100 ms, and no pass
    // may appear during that wait.
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) {
        trace.clear();
        QTest::qWait(100);
        EXPECT_EQ(trace, "");
    });
    RunTurns(1);
    EXPECT_EQ(trace.substr(0, 1), "K");
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, StoppedKeypadTimerMakesNoPassesAndIdleCostsNoTicks) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    // The keypad was opened but its timer not started, so no pass happens.
    QTest::qWait(50);
    EXPECT_EQ(trace, "") << "the keypad's timer was never started";
    sched.StartKeypadTimer();
    RunTurns(2);
    sched.StopKeypadTimer();
    const size_t n = trace.size();
    QTest::qWait(50);
    // After the timer stops, the trace must not grow.
    EXPECT_EQ(trace.size(), n);
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, ReaderWithNothingToReadGivesItsTurnsToTheKeypad) {
    // A reader that finds nothing to read rests at every step; the keypad beside it must keep its
    // own pace instead of waiting for a hand-over that never comes.
    bool nothing = true;
    // While `nothing` is true, the reader rests at each step. The keypad must then pass at its own
    // pace, which shows up as runs like "KKKK".
    monitor.step = [&] {
        if (nothing)
            sched.Rest(ReaderRole::Monitor);
    };
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Monitor, monitor);
    (void)QTest::qWaitFor([&] { return std::count(trace.begin(), trace.end(), 'K') >= 12; }, 5000);
    EXPECT_NE(trace.find("KKKK"), std::string::npos) << trace;
    // A resting reader still counts as running, both in the scheduler and in `MonitorRunning`.
    EXPECT_TRUE(sched.ReaderRunning(ReaderRole::Monitor)) << "resting is still running";
    EXPECT_TRUE(MonitorRunning);
    EXPECT_TRUE(sched.Resting(ReaderRole::Monitor));

    // Something to read again: the next look wakes it and the strict alternation comes back.
    nothing = false;
    (void)QTest::qWaitFor([&] { return trace.size() >= 2 && trace.rfind("MKMKMK") != std::string::npos; },
                          5000);
    EXPECT_NE(trace.rfind("MKMKMK"), std::string::npos) << trace;
    EXPECT_FALSE(sched.Resting(ReaderRole::Monitor));
    sched.StopReader(ReaderRole::Monitor);
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, CommandsRunWhenTheLineIsFreeWithThePollersHeld) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    // Free line: the command runs at once, and no poller steps while it runs.
    std::string during;
    bool ran = false;
    // On a free line the command runs inside this call, so `ran` is already true when it returns.
    // `Paused` is true only while it runs.
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) {
        ran = true;
        const size_t before = trace.size();
        QTest::qWait(30);
        during = trace.substr(before);
        EXPECT_TRUE(sched.Paused());
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(during, "");
    EXPECT_FALSE(sched.Paused());

    // Asked from inside a step (a click handled while the step waits): it runs after the step.
    std::string order;
    bool ask = true;
    keypad.step = [&] {
        // `std::exchange` makes only the first step after this assignment make the request.
        if (!std::exchange(ask, false))
            return;
        sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) { order += "job"; });
        order += "step;";
    };
    (void)QTest::qWaitFor([&] { return order.find("job") != std::string::npos; }, 5000);
    // "step;job" shows the job waited until the step that asked for it had finished.
    EXPECT_EQ(order, "step;job");

    // A command whose window went before its turn is dropped.
    auto context = std::make_unique<QObject>();
    bool dropped = true;
    ask = true;
    keypad.step = [&] {
        if (!std::exchange(ask, false))
            return;
        sched.RunWhenFree(context.get(), StationAddress, [&](LineTurn &) { dropped = false; });
        // Destroying the context before the job's turn must drop the job, so `dropped` stays true.
        context.reset();
    };
    (void)QTest::qWaitFor([&] { return !ask && sched.QueuedJobs() == 0; }, 5000);
    QTest::qWait(30);
    EXPECT_TRUE(dropped);
    keypad.step = nullptr;
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, TransferBusyIsTheTransferMarkOfATurn) {
    EXPECT_FALSE(TransferBusy);
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &turn) {
        // The transfer mark nests. `TransferBusy` stays set until the outermost Transfer goes, and
        // it is cleared when the job ends.
        const LineTurn::Transfer outer(turn);
        EXPECT_TRUE(TransferBusy);
        {
            const LineTurn::Transfer inner(turn);
            EXPECT_TRUE(TransferBusy);
        }
        EXPECT_TRUE(TransferBusy) << "the outer transfer still runs";
        EXPECT_TRUE(sched.Paused());
    });
    EXPECT_FALSE(TransferBusy);
    EXPECT_FALSE(sched.Paused());
}

TEST_F(SchedulerTest, AQueuedClickIsDroppedOnceItsWindowHidOrAPromptOpened) {
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    QWidget window;
    window.show();
    struct Case {
        const char *what;
        // `owed` selects `RunOwed`, whose job still runs after its window hides. `RunWhenFree`'s
        // job is dropped when its window hides or a prompt opens.
        bool owed;
        std::function<void()> meanwhile;
        bool runs;
    } cases[] = {
        {"nothing happens meanwhile", false, [] {}, true},
        {"its window hides", false, [&] { window.hide(); }, false},
        {"a prompt opens and is answered", false,
         [] {
             ScriptedMessages msgs;
             msgs.Expect(MsgKind::Information, QStringLiteral("Note"));
             MessageDlg(QStringLiteral("Note"), MsgKind::Information, MsgButtons::OK);
         },
         false},
        {"owed by the program, its window hides", true, [&] { window.hide(); }, true},
    };
    for (const Case &c : cases) {
        window.show();
        bool ran = false, asked = false;
        keypad.step = [&] {
            // The request is made only in the first step after the case starts.
            if (std::exchange(asked, true))
                return;
            // A click handled while the step waits: it is queued behind the step.
            if (c.owed)
                sched.RunOwed(&window, StationAddress, [&](LineTurn &) { ran = true; });
            else
                sched.RunWhenFree(&window, StationAddress, [&](LineTurn &) { ran = true; });
            // The change happens while still inside the step, after the job was queued and before
            // it could run.
            c.meanwhile();
        };
        (void)QTest::qWaitFor([&] { return asked && sched.QueuedJobs() == 0; }, 5000);
        // The extra 20 ms lets a job that was not dropped finish before `ran` is checked.
        QTest::qWait(20);
        EXPECT_EQ(ran, c.runs) << c.what;
        keypad.step = nullptr;
    }
    sched.CloseKeypad();
}

TEST_F(SchedulerTest, AClickWhileAnotherCommandHoldsTheLineMeetsTheBusyGuardAtOnce) {
    bool ran = false, busyAnswered = false, busyInside = false;
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) {
        // Clicks handled while the held command waits between its requests: neither runs, now or
        // after the command; the one with a busy answer gives it at once, with the busy mark set.
        sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) { ran = true; });
        // The second callback is the busy answer. It runs at once, with `TransferBusy` set while
        // it runs.
        sched.RunWhenFree(
            &sched, StationAddress, [&](LineTurn &) { ran = true; },
            [&] {
                busyAnswered = true;
                busyInside = TransferBusy;
            });
        // After the busy answer, the held command's own `TransferBusy` state is back as it was.
        EXPECT_FALSE(TransferBusy) << "the held command's own state is restored";
        bool idleRan = false;
        // `RunWhenIdle` meets the same busy guard: its callback runs at once and sees
        // `TransferBusy` set.
        sched.RunWhenIdle(&sched, [&] { idleRan = TransferBusy; });
        EXPECT_TRUE(idleRan) << "a launcher clicked meanwhile meets the busy guard too";
    });
    EXPECT_TRUE(busyAnswered);
    EXPECT_TRUE(busyInside);
    QTest::qWait(30);
    EXPECT_FALSE(ran);
    // Neither click left a job queued.
    EXPECT_EQ(sched.QueuedJobs(), 0);
    // A transfer marked busy: the same.
    TransferBusy = true;
    // With `TransferBusy` set, a request is refused at once rather than queued.
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) { ran = true; });
    EXPECT_EQ(sched.QueuedJobs(), 0);
    TransferBusy = false;
    QTest::qWait(30);
    EXPECT_FALSE(ran);
}

TEST_F(SchedulerTest, OnlyTheSchedulerMakesTurnsOfTheLine) {
    // Code without a turn cannot reach the register services: nothing but the scheduler makes one.
    static_assert(!std::is_default_constructible_v<LineTurn>);
    static_assert(!std::is_constructible_v<LineTurn, SerialLine &>);
    static_assert(!std::is_copy_constructible_v<LineTurn>);
    static_assert(!std::is_move_constructible_v<LineTurn>);
    LineTurn *job = nullptr;
    sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &turn) {
        job = &turn;
        EXPECT_TRUE(sched.Paused()) << "the pollers are held for the whole command";
    });
    EXPECT_NE(job, nullptr);
    LineTurn *step = nullptr;
    // `current` is read during the step, the only time it is not null.
    monitor.step = [&] { step = monitor.current; };
    sched.StartReader(ReaderRole::Monitor, monitor);
    (void)QTest::qWaitFor([&] { return step != nullptr; }, 5000);
    sched.StopReader(ReaderRole::Monitor);
    EXPECT_NE(step, nullptr);
    EXPECT_FALSE(sched.Paused());
}

// What a program could try to reach the device with: the port's write, its device, a port of the
// program's own.
template <class Port>
concept WritesFrames = requires(Port &port, const QByteArray &frame) {
    // Holds only if the port has a public `WriteFrame` taking a frame. The test asserts the
    // negation.
    port.WriteFrame(frame);
};
template <class Port>
concept HandsOutItsDevice = requires(Port &port) {
    // Holds only if the device member `COMM1` is reachable on the port.
    port.COMM1;
};
template <class Port>
concept IsAProgramsPort = requires {
    Port::Instance();
};

TEST_F(SchedulerTest, OnlyALineHasAPortAndOnlyTheLineWritesToIt) {
    // No port without a line, no write but the line's, no device to write to past it.
    static_assert(!std::is_default_constructible_v<LinkPort>);
    static_assert(!std::is_copy_constructible_v<LinkPort>);
    // Each negated concept stops compiling if `LinkPort` gains the member it names.
    static_assert(!WritesFrames<LinkPort>);
    static_assert(!HandsOutItsDevice<LinkPort>);
    static_assert(!IsAProgramsPort<LinkPort>);
    // `Device()` may only hand out a const reference, so nothing can write through it.
    static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<LinkPort &>().Device())>>);
    // Each scheduler's line has a port of its own.
    LinkScheduler other;
    // Two schedulers have separate ports, and a new one starts closed with no echo active.
    EXPECT_NE(&sched.Port(), &other.Port());
    EXPECT_FALSE(sched.PortOpen());
    EXPECT_FALSE(other.EchoActive());
}

// ---- With the real master and the simulated drive

// A second line cannot take the device that a first one has open, so it never sends beside it:
// its request finds its own port closed, and the first line's requests go on.
TEST_F(LinkTest, ASecondLineCannotOpenTheDeviceOfTheFirstNorSendOnIt) {
    LinkScheduler other;
    // The device is already open on the fixture's line, so a second open must fail.
    EXPECT_FALSE(other.Port().OpenLinkPort(sim.DevicePath()));
    EXPECT_FALSE(other.PortOpen());
    CommOnline = true; // the first line is still online
    const int before = sim.RequestCount();
    ScriptedMessages msgs;
    // The closed port makes the second line answer with the offline error rather than send.
    msgs.Expect(MsgKind::Error,
                QStringLiteral("Communication status: OFFLINE, please select communication setup!"),
                MsgResult::OK);
    Word value = 0;
    EXPECT_FALSE(LineForTests(other).ReadRegisterQuiet(1, RegStatus, value));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(sim.RequestCount(), before) << "nothing went out on the second line";
    // The first line is unaffected: one more request reaches the simulator.
    EXPECT_TRUE(ReadRegisterQuiet(1, RegStatus, value));
    EXPECT_EQ(sim.RequestCount(), before + 1);
}

class SchedulerLinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        sched.SetKeypadInterval(5);
    }
    // Takes registers from 8-byte frames only, as bytes 2 and 3 big-endian. Bytes 0x01 and 0x20
    // give 288.
    std::vector<int> LoggedRegisters() const {
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8)
                regs.push_back(Byte(r.frame[2]) << 8 | Byte(r.frame[3]));
        return regs;
    }
    // Aliases the fixture's own line so requests reach the simulated drive.
    LinkScheduler &sched = OwnLine; // the line the fixture's port is on
};

struct ReadingPoller : LinkPoller {
    explicit ReadingPoller(Word reg) : reg_(reg) {}
    void LinkStep(LineTurn &turn) override {
        Word v = 0;
        // `ok` counts successful reads and `steps` counts all steps, so equal counts mean no read
        // failed.
        ok += turn.ReadRegisterQuiet(reg_, v) ? 1 : 0;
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
    // Even-numbered requests are the keypad's reads of 288, odd ones the monitor's reads of 291.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(regs[i], i % 2 == 0 ? 288 : 291) << "request " << i;

    // Closed keypad: the reader's reads follow each other without a keypad read between them.
    sim.ClearLog();
    // The keypad was closed above, so only the monitor's register may appear.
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
    // Over a whole second the simulator must receive nothing.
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
    // Another master's transaction on the port: its wait runs the event loop, where the keypad's
    // ticks fall.
    Word v = 0;
    EXPECT_TRUE(ReadRegisterQuiet(1, 290, v));
    // Keypad ticks that fall inside another master's wait are skipped: no pass, no refusal line,
    // token unchanged.
    EXPECT_EQ(keypad.steps, 0) << "no pass inside the other transaction";
    EXPECT_GT(sched.SkippedTicks(), 0);
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0) << "skipped, not refused";
    EXPECT_EQ(LinkToken, tokenBefore);
    (void)QTest::qWaitFor([&] { return keypad.steps >= 2; }, 5000);
    EXPECT_EQ(keypad.ok, keypad.steps);
    sched.CloseKeypad();
    const std::vector<int> regs = LoggedRegisters();
    ASSERT_FALSE(regs.empty());
    // The other master's read of 290 was the first request on the wire.
    EXPECT_EQ(regs.front(), 290);
}

TEST_F(SchedulerLinkTest, CommandClickedWhileAReplyIsAwaitedRunsAfterItUnrefused) {
    drivesim::Faults late;
    late.lateMs = 60;
    sim.SetFaults(late);
    ResponseDelayMs = 40;
    ReadingPoller keypad(288);
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    int commandOk = 0;
    bool pendingAtRun = true;
    // The click happens while a reply is awaited. The command must wait for that reply, then run
    // with nothing pending and nothing refused.
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] {
        sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &turn) {
            pendingAtRun = AnyTransactionPending();
            Word v = 0;
            for (Word reg : {290, 291, 292})
                commandOk += turn.ForNode(1).ReadRegisterQuiet(reg, v) ? 1 : 0;
        });
    }));
    (void)QTest::qWaitFor([&] { return commandOk == 3; }, 5000);
    sched.CloseKeypad();
    EXPECT_FALSE(pendingAtRun);
    EXPECT_EQ(commandOk, 3);
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
    // The command's three reads follow each other: no keypad pass between them.
    const std::vector<int> regs = LoggedRegisters();
    // The command's reads of 290, 291 and 292 must sit next to each other in the wire log.
    const auto first = std::find(regs.begin(), regs.end(), 290);
    ASSERT_NE(first, regs.end());
    ASSERT_LE(std::distance(first, regs.end()), std::ptrdiff_t(regs.size()));
    ASSERT_GE(regs.end() - first, 3);
    EXPECT_EQ(*(first + 1), 291);
    EXPECT_EQ(*(first + 2), 292);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

TEST_F(SchedulerLinkTest, KeypadKeepsPassingWhileAReadersErrorWindowWaits) {
    // The reader's drive is silent and its read opens the communication error window; the keypad
    // beside it talks to another station and must still be served until the user answers.
    sim.AddStation(2);
    drivesim::Faults silent;
    silent.silent = true;
    // Only station 1's register 291 is silent, so the keypad's reads of station 2 keep succeeding.
    sim.AimFaults(1, 291, silent);
    ScriptedMessages msgs;
    int passesDuringWindow = -1;
    // Runs while the window is up and counts requests during 150 ms. More than 3 shows the keypad
    // kept passing.
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort, [&](QDialog &) {
        const int before = sim.RequestCount();
        QTest::qWait(150);
        passesDuringWindow = sim.RequestCount() - before;
    });
    struct KeypadPoller : LinkPoller {
        void LinkStep(LineTurn &turn) override {
            Word v = 0;
            ok += turn.ForNode(2).ReadRegisterQuiet(288, v) ? 1 : 0;
        }
        int ok = 0;
    } keypad;
    struct WindowReader : LinkPoller {
        void LinkStep(LineTurn &turn) override {
            Word v = 0;
            (void)turn.ForNode(1).ReadRegister(291, v);
            ++steps;
        }
        int steps = 0;
    } reader;
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    sched.StartReader(ReaderRole::Status, reader);
    (void)QTest::qWaitFor([&] { return reader.steps >= 1; }, 10000);
    sched.StopReader(ReaderRole::Status);
    sched.CloseKeypad();
    EXPECT_GT(passesDuringWindow, 3) << "keypad passes while the window waited";
    EXPECT_GT(keypad.ok, 3);
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// A keypad whose command waits to go out: the held command lets it through between two of its
// own requests.
struct CommandKeypad : LinkPoller {
    void LinkStep(LineTurn &turn) override {
        Word v = 0;
        (void)turn.ForNode(1).ReadRegisterQuiet(288, v);
        ++passes;
    }
    bool CommandWaiting() const override { return waiting; }
    // The flag is cleared before the write, so the command goes out once.
    void SendWaitingCommand(LineTurn &turn) override {
        waiting = false;
        sentOk = turn.ForNode(1).WriteRegisterQuiet(257, 0);
    }
    bool waiting = false, sentOk = false;
    int passes = 0;
};

TEST_F(SchedulerLinkTest, AKeypadCommandGoesOutBetweenTwoRequestsOfAHeldCommand) {
    ResponseDelayMs = 20;
    CommandKeypad keypad;
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    // Runs once as a plain held command and once under a Transfer, which must behave the same
    // here.
    for (const bool transfer : {false, true}) {
        sim.ClearLog();
        keypad.sentOk = false;
        int reads = 0, readsBeforePress = -1;
        sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &turn) {
            std::optional<LineTurn::Transfer> busy;
            if (transfer)
                busy.emplace(turn);
            drivesim::Faults late;
            // Each read's reply comes 15 ms late, long enough for the 1 ms press timer to act
            // while it is awaited.
            late.lateMs = 15;
            sim.SetFaults(late);
            QTimer press;
            press.setInterval(1);
            QObject::connect(&press, &QTimer::timeout, [&] {
                // The press happens once, when three reads have succeeded and the fourth is
                // awaiting its reply.
                if (reads == 3 && AnyTransactionPending() && readsBeforePress < 0) {
                    readsBeforePress = reads;
                    keypad.waiting = true; // STOP pressed while the fourth read awaits its reply
                }
            });
            press.start();
            Word v = 0;
            for (Word reg = 291; reg < 301; ++reg)
                reads += turn.ForNode(1).ReadRegisterQuiet(reg, v) ? 1 : 0;
            // Faults are cleared inside the job so later keypad passes and the next case get
            // prompt replies.
            sim.SetFaults({});
        });
        EXPECT_EQ(reads, 10) << "the held command goes on";
        EXPECT_TRUE(keypad.sentOk) << (transfer ? "transfer" : "held command");
        const std::vector<int> regs = LoggedRegisters();
        const auto write = std::find(regs.begin(), regs.end(), 257);
        ASSERT_NE(write, regs.end());
        // Reads 291 to 294 sit at indexes 0 to 3, with the fourth still on the line at the press.
        // The write must then land at index 4.
        EXPECT_EQ(write - regs.begin(), 4) << "right after the request that was on the line";
        EXPECT_EQ(sim.OverlapCount(), 0);
    }
    sched.CloseKeypad();
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
}

// Answers every prompt after a while, as a user does, and counts the keypad's requests meanwhile.
class SlowUser : public IMessages {
public:
    // Installs itself as the message handler for its lifetime and removes itself when destroyed.
    explicit SlowUser(drivesim::DriveSim &sim) : sim_(sim) { SetMessages(this); }
    ~SlowUser() override { SetMessages(nullptr); }
    MsgResult Show(MsgKind, const QString &, MsgButtons) override {
        Wait();
        return MsgResult::OK;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override {
        Wait();
        return false;
    }
    int RunDialog(QDialog &, const QString &, const QString &) override {
        Wait();
        return 0;
    }
    int requestsWhileShown = 0;

private:
    // Every prompt lasts 200 ms, and the requests the simulator gets meanwhile are added up.
    void Wait() {
        const int before = sim_.RequestCount();
        QTest::qWait(200);
        requestsWhileShown += sim_.RequestCount() - before;
    }
    drivesim::DriveSim &sim_;
};

TEST_F(SchedulerLinkTest, TheKeypadPassesWhileAReaderOrAHeldCommandWaitsForItsUser) {
    ReadingPoller keypad(288);
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    QDialog tree, scan;
    // Marked as working the line, this dialog must hold the keypad: the case expects no requests
    // while it is shown.
    scan.setProperty(WorksTheLineProperty, true);
    struct Case {
        const char *what;
        bool inReader;
        std::function<void()> prompt;
        bool passes;
    } cases[] = {
        {"a reader's message", true, [] { ShowMessage(QStringLiteral("Please select")); }, true},
        {"a reader's dialog", true, [&] { Messages().RunDialog(tree, QStringLiteral("MeterSel"), {}); },
         true},
        {"a reader's print dialog", true,
         [] {
             QPrinter printer;
             Messages().PrintDialog(printer);
         },
         true},
        {"a held command's dialog", false,
         [&] { Messages().RunDialog(tree, QStringLiteral("NetWTree"), {}); }, true},
        {"a held command's window that talks to the drive", false,
         [&] { Messages().RunDialog(scan, QStringLiteral("NETWSCAN"), {}); }, false},
    };
    for (const Case &c : cases) {
        SlowUser user(sim);
        bool done = false;
        struct PromptingReader : LinkPoller {
            std::function<void(LineTurn &)> step;
            void LinkStep(LineTurn &turn) override { step(turn); }
        } reader;
        reader.step = [&](LineTurn &turn) {
            Word v = 0;
            (void)turn.ForNode(1).ReadRegisterQuiet(291, v);
            c.prompt();
            done = true;
            // Resting after the prompt keeps the reader from stepping and prompting again.
            sched.Rest(ReaderRole::Status);
        };
        if (c.inReader) {
            sched.StartReader(ReaderRole::Status, reader);
            (void)QTest::qWaitFor([&] { return done; }, 5000);
            sched.StopReader(ReaderRole::Status);
        } else {
            // The held command runs inside `RunWhenFree`, so the prompt is shown and answered
            // before this returns.
            sched.RunWhenFree(&sched, StationAddress, [&](LineTurn &) { c.prompt(); });
        }
        if (c.passes)
            EXPECT_GE(user.requestsWhileShown, 3) << c.what;
        else
            EXPECT_EQ(user.requestsWhileShown, 0) << c.what;
    }
    sched.CloseKeypad();
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

} // namespace

namespace {

// A prompt opened while a request waits for its reply, by whatever opened it: the request is let
// finish and put aside, the keypad makes its passes and its command goes out while the prompt is
// up, and once the prompt closes each request has its own register's value or none.
class PromptAboveARead : public SchedulerLinkTest {
protected:
    // Distinct values in the two registers let any reply taken by the wrong read be spotted.
    static constexpr quint16 KeypadValue = 1111, ReaderValue = 2222;
    static constexpr Word KeypadRegister = 110, ReaderRegister = 111;
    // The keypad on the reader's own station: a late reply of the reader's would pass for its own.
    struct Keypad : LinkPoller {
        // As the keypad's own pass does: its waiting command, then its read.
        void LinkStep(LineTurn &turn) override {
            // `inPass` brackets the whole pass so the probe can open the prompt above the keypad's
            // own read.
            inPass = true;
            SendWaitingCommand(turn);
            Word v = 0;
            if (turn.ForNode(1).ReadRegisterQuiet(KeypadRegister, v))
                values.push_back(v);
            inPass = false;
        }
        bool CommandWaiting() const override { return waiting; }
        void SendWaitingCommand(LineTurn &turn) override {
            // Sends only when STOP was pressed, and once per press.
            if (!std::exchange(waiting, false))
                return;
            sentOk = turn.ForNode(1).WriteRegisterQuiet(RegCommand, 0);
        }
        bool waiting = false, sentOk = false, inPass = false;
        std::vector<Word> values;
    };
    struct Reader : LinkPoller {
        void LinkStep(LineTurn &turn) override {
            // `inStep` brackets the read so the probe can open the prompt while it waits. `done`
            // is set only after the value is stored.
            inStep = true;
            Word v = 0;
            ok = turn.ForNode(1).ReadRegisterQuiet(ReaderRegister, v);
            value = v;
            inStep = false;
            done = true;
        }
        bool inStep = false, done = false, ok = false;
        Word value = 0;
    };
};

TEST_F(PromptAboveARead, TheKeypadPassesAndEachReadKeepsItsOwnValue) {
    struct Case {
        const char *what;
        drivesim::Faults readerReply; // of the read the prompt opens above
        bool insideKeypadPass;        // the prompt opens above the keypad's own read
    };
    drivesim::Faults inTime, late, silent;
    inTime.lateMs = 40;
    late.lateMs = 300; // past its check's time-out: it comes while the prompt is up
    late.count = 1;
    silent.silent = true;
    silent.count = 1;
    const Case cases[] = {
        {"a reply that comes in time", inTime, false},
        {"a reply that comes after its time-out", late, false},
        {"no reply", silent, false},
        {"the keypad's own read", inTime, true},
    };
    sim.SetRegister(1, KeypadRegister, KeypadValue);
    sim.SetRegister(1, ReaderRegister, ReaderValue);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearLog();
        Keypad keypad;
        Reader reader;
        sched.SetKeypad(&keypad);
        sched.OpenKeypad();
        sched.StartKeypadTimer();
        // Faults are aimed at the register of the read the prompt opens above: the keypad's own in
        // the last case, the reader's otherwise.
        sim.AimFaults(1, c.insideKeypadPass ? KeypadRegister : ReaderRegister, c.readerReply);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Plain, QStringLiteral("Please select"));
        size_t passesBefore = 0;
        bool sentWhileUp = false, opened = false;
        // While the prompt is up, STOP is pressed and 600 ms pass. The command must have gone out
        // by then, and the pass count is noted for the check below.
        msgs.WhileNextPromptUp = [&] {
            passesBefore = keypad.values.size();
            keypad.waiting = true; // STOP pressed while the prompt is up
            QTest::qWait(600);
            sentWhileUp = keypad.sentOk;
        };
        QTimer probe;
        probe.setInterval(1);
        // Opens the prompt once, at the first tick when the chosen poller is inside its step and a
        // transaction is pending.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const bool above = c.insideKeypadPass ? keypad.inPass : reader.inStep;
            if (opened || !above || !sched.TransactionPending())
                return;
            opened = true;
            probe.stop();
            ShowMessage(QStringLiteral("Please select"));
        });
        probe.start();
        sched.StartReader(ReaderRole::Status, reader);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened && msgs.AllShown() && reader.done; }, 20000));
        probe.stop();
        sched.StopReader(ReaderRole::Status);
        (void)QTest::qWaitFor([&] { return !sched.TransactionPending(); }, 5000);
        sched.CloseKeypad();
        // The aimed faults are cleared so the next case starts with normal replies.
        sim.AimFaults(1, c.insideKeypadPass ? KeypadRegister : ReaderRegister, {});

        EXPECT_TRUE(sentWhileUp) << "the keypad's command waited for the prompt";
        if (!c.insideKeypadPass) {
            // Passes during the prompt are checked only when the prompt is not above the keypad's
            // own pass.
            EXPECT_GT(keypad.values.size(), passesBefore + 2) << "no keypad passes while the prompt was up";
        }
        for (const Word v : keypad.values)
            EXPECT_EQ(v, KeypadValue) << "the keypad took another register's value";
        if (reader.ok) {
            EXPECT_EQ(reader.value, ReaderValue) << "the read took another register's value";
        }
        // A reply that came late, while the prompt was up, must still give the reader its value.
        if (c.readerReply.lateMs > 0 && !c.insideKeypadPass) {
            EXPECT_TRUE(reader.ok) << "a read whose reply came meanwhile failed";
        }
        EXPECT_EQ(sim.OverlapCount(), 0);
    }
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
}

} // namespace
