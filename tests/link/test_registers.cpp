/*
 * Checks the register services of the link against the simulated drive and the fixture's message
 * log. A transaction started inside another's wait must be refused without reaching the line, and
 * the refusal is logged once per outer transaction. Refusals must leave the outer read's retries
 * untouched. Ignorable reads return zero with a mark, either through the TERRFORM window or
 * through the ignore option. The drive status, no-load current and restore-defaults helpers all
 * talk to the selected station. Each test sets registers and faults on `sim`, calls a service,
 * then checks values, request counts and logged lines.
 */
#include "platform/system.h"
#include "tests/link/link_fixture.h"
#include "tests/support/scripted_messages.h"

#include <QTimer>

using drivesim::Faults;

namespace {
// The refusal tests count this line in the log. They expect one entry per outer transaction,
// however many inner calls were refused during it.
const QString Refusal = QStringLiteral("Communication busy, request refused");
}

// ---- One transaction at a time

TEST_F(LinkTest, TransactionStartedInsideAWaitIsRefusedAndLoggedOnce) {
    sim.SetRegister(1, 300, 4321);
    sim.SetRegister(1, 301, 1234);
    // With replies 40 ms late and the timer firing every 5 ms, the handler runs several times
    // inside the one outer read. The check that `calls` is at least 2 relies on that.
    sim.SetFaults(Faults{.lateMs = 40}); // the outer read waits long enough for the timer
    int calls = 0;
    bool innerOk = true, innerWriteOk = true;
    Word innerValue = 99;
    // A handler that runs inside the read's wait and has the turn of the command that waits.
    LineTurn *outer = nullptr;
    QTimer keypad;
    keypad.setInterval(5);
    QObject::connect(&keypad, &QTimer::timeout, [&] {
        // `outer` is set only for the span of the outer read, so ticks before or after it do
        // nothing.
        if (!outer)
            return;
        ++calls;
        // Both inner calls use the outer command's own turn while it waits. Each must fail, and
        // the failed read must clear `innerValue` from 99 to 0.
        innerOk = outer->ForNode(1).ReadRegisterQuiet(301, innerValue);
        innerWriteOk = outer->ForNode(1).WriteRegisterQuiet(302, 5);
    });
    Word value = 0;
    bool ok = false;
    Turn([&](LineTurn &turn) {
        outer = &turn;
        keypad.start();
        ok = turn.ForNode(1).ReadRegister(300, value);
        keypad.stop();
        outer = nullptr;
    });

    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 4321);
    // At least two refused ticks happened, yet the log check below expects a single refusal line
    // for them all.
    EXPECT_GE(calls, 2);
    EXPECT_FALSE(innerOk);
    EXPECT_EQ(innerValue, 0);
    EXPECT_FALSE(innerWriteOk);
    EXPECT_EQ(sim.RequestCount(), 1); // nothing refused reached the line
    EXPECT_EQ(Logged(Refusal), 1);
    EXPECT_FALSE(AnyTransactionPending());

    // Afterwards the link is free again, and the next outer transaction logs its own refusal.
    EXPECT_TRUE(ReadRegisterQuiet(1, 301, value));
    EXPECT_EQ(value, 1234);
    bool again = false;
    // A second outer transaction, this time a quiet read, must log its own refusal, which brings
    // the count to 2.
    Turn([&](LineTurn &turn) {
        outer = &turn;
        keypad.start();
        again = turn.ForNode(1).ReadRegisterQuiet(300, value);
        keypad.stop();
        outer = nullptr;
    });
    EXPECT_TRUE(again);
    EXPECT_EQ(Logged(Refusal), 2);
}

TEST_F(LinkTest, RefusalLeavesThePendingRetryCountAlone) {
    // The outer read fails four times silently and succeeds on its fifth attempt; refused calls
    // in between must not reset its attempts or its buffer.
    sim.SetRegister(1, 300, 77);
    // Four bad-CRC replies, each 20 ms late, then a good one: five requests in all. A count of
    // exactly 5 shows that no refused quick read went out and that none restarted the attempts.
    sim.SetFaults(Faults{.lateMs = 20, .badCrc = true, .count = 4});
    LineTurn *outer = nullptr;
    QTimer other;
    // At 3 ms the timer fires several times inside each 20 ms wait, so quick reads are attempted
    // between every pair of attempts.
    other.setInterval(3);
    Word ignored = 0;
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (outer)
            outer->ForNode(1).ReadRegisterQuick(300, ignored);
    });
    ScriptedMessages msgs; // no window: the fifth attempt is good
    Word value = 0;
    bool ok = false;
    Turn([&](LineTurn &turn) {
        outer = &turn;
        other.start();
        ok = turn.ForNode(1).ReadRegister(300, value);
        other.stop();
        outer = nullptr;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(sim.RequestCount(), 5);
    EXPECT_EQ(Logged(Refusal), 1);
}

// ---- Ignorable reads

TEST_F(LinkTest, IgnoredReadReturnsZeroWithTheMark) {
    sim.SetRegister(1, 300, 12);
    // A silent drive makes every attempt fail, so the read ends in the TERRFORM window.
    sim.SetFaults(Faults{.silent = true});
    Word value = 5;
    bool ignored = false;
    {
        ScriptedMessages msgs;
        // Answering Ignore turns the failure into success. `value` goes from 5 to 0 and `ignored`
        // is set.
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
        EXPECT_TRUE(ReadRegisterIgnorable(1, 300, value, ignored));
    }
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ignored);
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
        // Abort makes the read fail and clears `ignored` again.
        EXPECT_FALSE(ReadRegisterIgnorable(1, 300, value, ignored));
    }
    EXPECT_FALSE(ignored);
    sim.SetFaults(Faults{});
    // With the faults cleared, the real register value comes back and nothing is marked ignored.
    EXPECT_TRUE(ReadRegisterIgnorable(1, 300, value, ignored));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(ignored);
}

TEST_F(LinkTest, OptionIgnoresFailedReadsWithoutTheWindow) {
    // With this option set, an ignorable read gives up without asking: no window is scripted.
    OptIgnoreCommErrors = true;
    sim.SetFaults(Faults{.silent = true});
    Word value = 5;
    bool ignored = false;
    {
        ScriptedMessages msgs; // nothing shown
        EXPECT_TRUE(ReadRegisterIgnorable(1, 300, value, ignored));
    }
    EXPECT_TRUE(ignored);
    // Five requests go out before the failure is ignored, and only the one error line is logged.
    EXPECT_EQ(sim.RequestCount(), 5);
    EXPECT_EQ(Log, QStringList{QStringLiteral("Communication Error: No message received!")});
    // A plain read cannot be ignored: the window still asks.
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    // The option covers only ignorable reads; a plain read still shows the window and fails on
    // Abort.
    EXPECT_FALSE(ReadRegister(1, 300, value));
}

// ---- Status and initialisation

class DriveStatus : public LinkTest {
protected:
    // Every status helper uses `StationAddress`, so it is set to 5 and a station 5 is added to the
    // simulator. Beeps are counted through the hook.
    void SetUp() override {
        LinkTest::SetUp();
        StationAddress = 5; // they all talk to the selected station
        sim.AddStation(5);
        SetBeepHook([this] { ++beeps; });
    }
    void TearDown() override {
        // The hook lambda captures `this`, so it is removed before the fixture goes.
        SetBeepHook(nullptr);
        LinkTest::TearDown();
    }
    int beeps = 0;
};

TEST_F(DriveStatus, RunningDriveMustBeStoppedFirst) {
    sim.SetRegister(5, 288, 0x0003); // running, reverse
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, QStringLiteral("STOP DRIVE FIRST!"));
        // A running drive gives a warning and exactly one beep, and the check answers false.
        EXPECT_FALSE(CheckDriveStopped());
    }
    EXPECT_EQ(beeps, 1);
    bool running = false;
    EXPECT_TRUE(ReadDriveRunning(running));
    EXPECT_TRUE(running);

    sim.SetRegister(5, 288, 0x0008); // stopped, with a fault
    // Status 0x0008 counts as stopped despite its fault: no warning, and the beep count stays at
    // 1.
    EXPECT_TRUE(CheckDriveStopped());
    EXPECT_TRUE(ReadDriveRunning(running));
    EXPECT_FALSE(running);
    Word status = 0;
    EXPECT_TRUE(ReadDriveStatusQuiet(status));
    EXPECT_EQ(status, 0x0008);
    EXPECT_EQ(beeps, 1);
    // Every request in this test must be a read of register 288 on station 5.
    for (const drivesim::Request &r : sim.Log())
        EXPECT_EQ(r.frame.left(4), Hex("05 03 01 20")) << "station 5, register 288";
}

TEST_F(DriveStatus, FailedStatusReadsAnswerFalse) {
    sim.SetRegister(5, 288, 1);
    sim.SetFaults(Faults{.silent = true});
    {
        ScriptedMessages msgs;
        // Two windows are expected, one for `CheckDriveStopped` and one for `ReadDriveRunning`.
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort)
            .ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
        EXPECT_FALSE(CheckDriveStopped());
        bool running = true;
        EXPECT_FALSE(ReadDriveRunning(running));
        // A failed read also clears `running`, which started as true.
        EXPECT_FALSE(running);
    }
    ScriptedMessages msgs; // the quiet status read asks nothing
    Word status = 9;
    EXPECT_FALSE(ReadDriveStatusQuiet(status));
    // The quiet status read zeroes `status` from 9 on failure and shows no window.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(beeps, 0);
}

TEST_F(DriveStatus, NoLoadCurrentComesFromRegister101) {
    sim.SetRegister(5, 101, 37);
    Word value = 0;
    EXPECT_TRUE(ReadNoLoadCurrent(value));
    EXPECT_EQ(value, 37);
}

TEST_F(DriveStatus, RestoreDefaultsWritesTheMotorFrequencyCode) {
    RestoreDriveDefaults(1);
    RestoreDriveDefaults(0);
    // Only kinds 0 and 1 produce a request and a log line.
    RestoreDriveDefaults(2); // no such kind: nothing sent
    const std::vector<drivesim::Request> log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    // Kind 1 writes 1111 to register 142 and logs the 60Hz line. Kind 0 writes 1110 and logs the
    // 50Hz line.
    EXPECT_EQ(log[0].frame, WriteRequestFrame(5, 142, 1111));
    EXPECT_EQ(log[1].frame, WriteRequestFrame(5, 142, 1110));
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Drive parameters restored to default values (60Hz Motor)"),
                                QStringLiteral("Drive parameters restored to default values (50Hz Motor)")}));
}

TEST_F(DriveStatus, RestoreDefaultsLogsOnlyWhatWasDoneOrIgnored) {
    // A silent drive with Abort answered logs no "restored" line at all.
    sim.SetFaults(Faults{.silent = true});
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
        RestoreDriveDefaults(1);
    }
    EXPECT_EQ(Logged(QStringLiteral("Drive parameters restored")), 0);
    // A reply short by two bytes fails the write, but Ignore still counts as done, so the 60Hz
    // line is logged once.
    sim.SetFaults(Faults{.shortBy = 2});
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
        RestoreDriveDefaults(1);
    }
    EXPECT_EQ(Logged(QStringLiteral("Drive parameters restored to default values (60Hz Motor)")), 1);
}
