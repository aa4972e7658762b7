// The monitor panel against the simulated drive: the reads of Start and of the loop's passes, one
// drive and a network, failures, the PID tuner and the meter settings.
#include "link/linkport.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/lostlinksign.h"
#include "panels/monitor.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tests/link/link_fixture.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// The warning shown after Start's reads fail and the user chooses Abort in the error window.
const QString kCommFailed =
    QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry.");

// The register is taken from bytes 2 and 3 of the frame, high byte first. For example, 0x01 0x24
// gives 292. A frame shorter than four bytes gives -1.
int RegisterOf(const drivesim::Request &r) {
    return r.frame.size() >= 4 ? (quint8(r.frame[2]) << 8) | quint8(r.frame[3]) : -1;
}

// An empty path tells the caller to skip the screenshot. The directory is created only when the
// variable is set.
QString GrabPath(const char *name) {
    const QString dir = qEnvironmentVariable("K7_GRAB_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// A keypad that reads one register per pass.
class FakeKeypad : public LinkPoller {
public:
    // Each pass reads register 288 of node 1 once and counts itself. Its passes show in the
    // request log as 288 and in passes.
    void LinkStep(LineTurn &turn) override {
        Word v = 0;
        turn.ForNode(1).ReadRegisterQuiet(288, v);
        ++passes;
    }
    int passes = 0;
};

class MonitorPanel : public LinkTest {
protected:
    // The settings file is set before the base SetUp, so nothing is read from or written to a real
    // settings file. Register 109 at 0 gives PID mode 0. Register 103 at 6000 gives 60.0 Hz,
    // register 1 at 4600 gives 460 V, register 2 at 50 gives 5.0 A, and register 292 at 3000 reads
    // as "30.00".
    void SetUp() override {
        settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        SettingsStore::SetFile(settingsFile);
        LinkTest::SetUp();
        InitControlTables();
        CommOnline = true;
        PanelOffline = false;
        StartupComplete = true;
        LinkToken = 1;
        sim.SetRegister(1, 109, 0);
        sim.SetRegister(1, 103, 6000);
        sim.SetRegister(1, 1, 4600);
        sim.SetRegister(1, 2, 50);
        sim.SetRegister(1, 292, 3000);
    }
    // These globals outlive the fixture, so each one is set back before the next test.
    void TearDown() override {
        StartupComplete = false;
        LinkToken = 1;
        ConnectionType = 0;
        NetworkScanned = false;
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
        LinkTest::TearDown();
    }
    // The combo item of the signal with list number `row`.
    static int ItemOf(const TMoni &w, int row) {
        // MonitorSignalRows is 1-based, so combo item i lists row MonitorSignalRows[i + 1]. The
        // result is -1 when the row is not offered.
        for (int i = 0; i < w.MonitorSignalCount; ++i)
            if (MonitorSignalRows[size_t(i + 1)] == row)
                return i;
        return -1;
    }
    // Output frequency is row 3. Its register, 292, reads 3000 as "30.00".
    static constexpr int RowOutputFrequency = 3;
    // The register of every logged request, in the order sent. A short frame gives -1.
    std::vector<int> Registers() const {
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            regs.push_back(RegisterOf(r));
        return regs;
    }
    // Function code 6 is the Modbus write of a single register, so this counts writes to reg.
    int Writes(int reg) const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += r.frame.size() >= 2 && r.frame[1] == 6 && RegisterOf(r) == reg;
        return n;
    }
    // Drives 1 and 7 on a scanned network; the program's station is 1.
    void TwoNodes() {
        // Station 7 is added next to the fixture's station 1, and both are marked present, so each
        // node combo offers Node 001 and Node 007.
        sim.AddStation(7);
        ConnectionType = 1;
        NetworkScanned = true;
        NetworkNodes[1].Present = true;
        NetworkNodes[7].Present = true;
        StationAddress = 1;
    }
    // This counts every request since the log was last cleared, not only reads of a given
    // register.
    bool WaitReads(int count, int ms = 10000) {
        return QTest::qWaitFor([&] { return sim.RequestCount() >= count; }, ms);
    }

    // The tests reach the line's scheduler through this name, for reader roles, the keypad timer
    // and queued jobs.
    LinkScheduler &scheduler = OwnLine;
    QTemporaryDir dir;
    QString settingsFile;
};

} // namespace

TEST_F(MonitorPanel, SingleDriveReadsReferencesOnceThenOnlyTheUsedSlot) {
    TMoni w{TestLine()};
    {
        ScriptedMessages shown;
        w.show();
        // Showing the panel must raise no message at all.
        EXPECT_TRUE(shown.Shown.isEmpty()) << shown.Shown.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Monitor Panel : ONLINE"));
    // Fourteen items: "NOT USED" first, then the thirteen signals, ending with Pulse Frequency.
    ASSERT_EQ(w.MonSig[1]->count(), 14);
    EXPECT_EQ(w.MonSig[1]->itemText(0), QStringLiteral("NOT USED"));
    EXPECT_EQ(w.MonSig[1]->itemText(13), QStringLiteral("Pulse Frequency"));
    // Only slot 2 is used, so after Start's reads only its register may be polled.
    w.MonSig[2]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    sim.ClearLog();
    w.StartB->trigger();
    // While running, Start and the slot combos are disabled, so the signal set cannot change
    // mid-run.
    EXPECT_TRUE(MonitorRunning);
    EXPECT_FALSE(w.StartB->isEnabled());
    EXPECT_FALSE(w.MonSig[2]->isEnabled());
    // The first eight requests are the PID mode (109), then the maximum frequency, motor voltage
    // and motor current (103, 1, 2) once, then only 292 for slot 2, once per pass.
    ASSERT_TRUE(WaitReads(8));
    const std::vector<int> regs = Registers();
    EXPECT_EQ(std::vector<int>(regs.begin(), regs.begin() + 8),
              (std::vector<int>{109, 103, 1, 2, 292, 292, 292, 292}));
    EXPECT_GE(w.Pass, 1);
    EXPECT_EQ(w.Meters[2].V->Text(), QStringLiteral("30.00"));
    EXPECT_EQ(w.EXTLABEL[2]->text(), QStringLiteral("Hz"));
    // With one drive, the single read of 103 fills all six slots with 60.0 Hz.
    for (int k = 1; k <= 6; ++k)
        EXPECT_FLOAT_EQ(SlotMaxFrequency[size_t(k)], 60.0f) << k;
    EXPECT_FLOAT_EQ(SlotMotorVoltage[3], 460.0f);
    EXPECT_FLOAT_EQ(SlotMotorCurrent[3], 5.0f);
    // With PID mode 0 the PID switch stays disabled.
    EXPECT_FALSE(w.PID_ON->isEnabled()) << "PID mode 0";

    // The drive falls silent: the meters freeze, no message, the loop goes on.
    {
        ScriptedMessages msgs;
        // While the drive is silent for six more requests, no message is shown, the loop keeps
        // running and the meter keeps 30.00.
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        const int before = sim.RequestCount();
        ASSERT_TRUE(WaitReads(before + 6, 20000));
        EXPECT_TRUE(msgs.Shown.isEmpty());
        EXPECT_TRUE(w.LoopRunning());
        EXPECT_EQ(w.Meters[2].V->Text(), QStringLiteral("30.00"));
        sim.SetFaults(drivesim::Faults());
    }
    if (const QString path = GrabPath("monitor_running.png"); !path.isEmpty())
        w.grab().save(path);

    // Escape stops the loop first and closes the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(MonitorRunning);
    const int count = sim.RequestCount();
    QTest::qWait(100);
    EXPECT_LE(sim.RequestCount(), count + 1);
    // The monitor's reader role must have ended in the scheduler, not only the panel's flag.
    EXPECT_FALSE(scheduler.ReaderRunning(ReaderRole::Monitor));
}

TEST_F(MonitorPanel, EveryReadIsChartedAndStopShowsTheLastOne) {
    // The meters are drawn a few times a second; the chart still gets each read and Stop leaves the
    // last value read on the meters, not one drawn earlier.
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    sim.ClearLog();
    w.StartB->trigger();
    ASSERT_TRUE(WaitReads(8));
    int changes = 0;
    // Each read of 292 raises the register for the next one: 3010, 3020 and so on. At changes %
    // 100 == 0 it drops back to 3000.
    sim.SetRequestHook([&](const drivesim::Request &r) {
        // Each read of the signal changes it for the next one.
        if (RegisterOf(r) == 292)
            sim.SetRegister(1, 292, quint16(3000 + 10 * (++changes % 100)));
    });
    ASSERT_TRUE(WaitReads(sim.RequestCount() + 40));
    w.StopB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning(); }, 10000));
    const std::vector<int> regs = Registers();
    // The chart must have one point for each read of 292, even though the meters are drawn only a
    // few times a second.
    const int reads = int(std::count(regs.begin(), regs.end(), 292));
    // The hook is cleared before the test's own read, so that read does not change the register.
    sim.SetRequestHook({});
    Word last = 0;
    // This read gives the value the register holds after the loop's last read.
    ASSERT_TRUE(ReadRegisterQuiet(1, 292, last));
    EXPECT_EQ(w.Meters[1].CHART->PointCount(), reads);
    // The value of the last loop read is the one set before this read's change.
    const int shown = int(std::lround(w.Meters[1].V->Text().toDouble() * 100));
    EXPECT_TRUE(shown == int(last) - 10 || (int(last) == 3000 && shown == 3990))
        << w.Meters[1].V->Text().toStdString() << " drive " << last;
}

// An adapter that answers every request late, beyond the reply time-out, and in turn: Start's
// references and every point of the meters are the register's own, each register holding a value
// no other has.
TEST_F(MonitorPanel, ASlowAdapterNeverShowsAnotherRegistersValue) {
    // Register 294 holds 537, shown as 537 V, so slot 2's values can never pass for slot 1's.
    constexpr int RowDcBus = 5; // register 294, 1 V a count
    sim.SetRegister(1, 292, 3000);
    sim.SetRegister(1, 294, 537);
    // Every reply comes 250 ms late, beyond the reply time-out, and replies come in turn.
    sim.SetSlowAdapter({.lagMs = 250});
    ScriptedMessages msgs; // nothing may be shown
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.MonSig[2]->setCurrentIndex(ItemOf(w, RowDcBus));
    w.StartB->trigger();
    // Three points on each chart show that both slots are read in turn despite the late replies.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.Meters[1].CHART->PointCount() >= 3 && w.Meters[2].CHART->PointCount() >= 3; }, 30000));
    w.StopB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning(); }, 10000));
    // Start's references under late replies must be the registers' own: 60.0 Hz, 460 V and 5.0 A
    // in slots 1 to 4.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FLOAT_EQ(SlotMaxFrequency[size_t(k)], 60.0f) << k;
        EXPECT_FLOAT_EQ(SlotMotorVoltage[size_t(k)], 460.0f) << k;
        EXPECT_FLOAT_EQ(SlotMotorCurrent[size_t(k)], 5.0f) << k;
    }
    EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("30.00"));
    // All points on a chart must hold the first point's value. A point from another register, such
    // as 537 on slot 1, would differ.
    for (int n = 1; n <= 2; ++n) {
        const StripChart &chart = *w.Meters[size_t(n)].CHART;
        const std::optional<double> first = chart.Value(0, 0);
        ASSERT_TRUE(first.has_value()) << n;
        for (int i = 1; i < chart.PointCount(); ++i)
            EXPECT_EQ(chart.Value(0, i), first) << "slot " << n << " point " << i;
    }
    // OverlapCount counts requests sent while another reply was still owed, and it must be zero.
    EXPECT_EQ(sim.OverlapCount(), 0) << "no request for another register while a reply was owed";
}

// One reply very late (in reply time-outs of 100 ms), the requests sent meanwhile answered in turn
// behind it: the meters never show another register's value, the lost-link sign is up while the
// line is out of step, and the right values come back after.
namespace {
// How late the one reply is, in reply time-outs of 100 ms; it may be a refusal, which can answer
// any request.
struct LateCase {
    // How late the one reply is, in 100 ms reply time-outs.
    int timeouts;
    // A nonzero value makes the late reply an exception with this code instead of data.
    int refusal = 0;
};
// The MonitorPanel fixture, run once for each LateCase listed below.
class MonitorOneLateReply : public MonitorPanel, public ::testing::WithParamInterface<LateCase> {};
} // namespace

TEST_P(MonitorOneLateReply, NeverShowsAnotherRegistersValue) {
    constexpr int RowDcBus = 5; // register 294, 1 V a count
    sim.SetRegister(1, 292, 3000);
    sim.SetRegister(1, 294, 537);
    const QString frequency = QStringLiteral("30.00"), bus = QStringLiteral("537");
    ScriptedMessages msgs; // nothing may be shown
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.MonSig[2]->setCurrentIndex(ItemOf(w, RowDcBus));
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[2].V->Text() == bus; }, 10000))
        << w.Meters[2].V->Text().toStdString();
    ASSERT_EQ(w.Meters[1].V->Text(), frequency);
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());

    // What the meters show, looked at all along.
    std::set<QString> shown1, shown2;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &w, [&] {
        shown1.insert(w.Meters[1].V->Text());
        shown2.insert(w.Meters[2].V->Text());
    });
    look.start(5);
    // The replies held behind the late one come one after another, each in its wire time, as a
    // slave that answers in turn sends them.
    sim.SetWireTime(9600, 10);
    // For example, 30 time-outs make the reply 3000 ms late.
    const int lateMs = GetParam().timeouts * 100;
    // Only the first reply is late. The requests that follow are answered in turn behind it.
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = lateMs, .lateException = GetParam().refusal});
    // While the line is out of step, the lost-link sign must come up within the lateness plus five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.COMMLOSTLABEL->isVisible(); }, lateMs + 5000))
        << "the lost-link sign while out of step";
    // Back in step: the sign goes, and the meters read on.
    int points1 = 0, points2 = 0;
    // While the sign is up, the point counts are recorded. Once it has gone, each chart must gain
    // three points beyond those counts, so the reads resume.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (w.COMMLOSTLABEL->isVisible()) {
                points1 = w.Meters[1].CHART->PointCount();
                points2 = w.Meters[2].CHART->PointCount();
                return false;
            }
            return w.Meters[1].CHART->PointCount() >= points1 + 3 &&
                   w.Meters[2].CHART->PointCount() >= points2 + 3;
        },
        lateMs + 15000));
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
    look.stop();
    w.StopB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning(); }, 10000));
    // Every text sampled every 5 ms, from before the late reply until after the recovery, must be
    // the register's own value. No other register's value and no blank text may ever be shown.
    EXPECT_EQ(shown1, std::set<QString>{frequency});
    EXPECT_EQ(shown2, std::set<QString>{bus});
    for (int n = 1; n <= 2; ++n) {
        const StripChart &chart = *w.Meters[size_t(n)].CHART;
        const std::optional<double> first = chart.Value(0, 0);
        ASSERT_TRUE(first.has_value()) << n;
        for (int i = 1; i < chart.PointCount(); ++i)
            EXPECT_EQ(chart.Value(0, i), first) << "slot " << n << " point " << i;
    }
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
}

// The suite names read like By30TimeOuts, or By30TimeOutsARefusal for a refusal case.
INSTANTIATE_TEST_SUITE_P(Monitor, MonitorOneLateReply,
                         ::testing::Values(LateCase{7}, LateCase{10}, LateCase{30}, LateCase{100},
                                           LateCase{10, 2}, LateCase{30, 4}),
                         [](const auto &info) {
                             return "By" + std::to_string(info.param.timeouts) + "TimeOuts" +
                                    (info.param.refusal ? "ARefusal" : "");
                         });

// The maximum frequency read is made silent, so Start's first reference read fails. The error
// window is answered with Abort, and the warning then follows.
TEST_F(MonitorPanel, AbortOnTheFirstReferenceReadStopsWithDefaults) {
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    drivesim::Faults silent;
    silent.silent = true;
    sim.AimFaults(1, 103, silent);
    // 12.5 is put in every slot first, so the check below can see Abort put 60.0 back.
    SlotMaxFrequency.fill(12.5f);
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    msgs.Expect(MsgKind::Warning, kCommFailed);
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning(); }, 30000));
    EXPECT_TRUE(msgs.AllShown());
    for (int k = 1; k <= 6; ++k)
        EXPECT_FLOAT_EQ(SlotMaxFrequency[size_t(k)], 60.0f) << k;
    // After Abort the panel is left as Stop leaves it: Start and the slot combos are enabled and
    // Stop is disabled.
    EXPECT_TRUE(w.StartB->isEnabled());
    EXPECT_FALSE(w.StopB->isEnabled());
    EXPECT_TRUE(w.MonSig[1]->isEnabled());
    EXPECT_FALSE(MonitorRunning);
}

// No slot is used and PID mode is 0. Start reads only the PID mode, tells the user what is needed
// and stops.
TEST_F(MonitorPanel, NothingUsedAndPidOffSaysSoAndStays) {
    TMoni w{TestLine()};
    w.show();
    ScriptedMessages msgs;
    msgs.Expect(
        MsgKind::Information,
        QStringLiteral("Please select any of the monitor signals located below the meters or enable the "
                       "PID control inside the drive."));
    sim.ClearLog();
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning(); }, 10000));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(Registers(), std::vector<int>{109});
    EXPECT_TRUE(w.StartB->isEnabled());
}

TEST_F(MonitorPanel, NetworkSlotsReadTheirOwnNodesAndNeverStationZero) {
    sim.AddStation(3);
    sim.AddStation(7);
    // Station 3 reads 50.0 Hz, 230 V and 25.00. Station 7 reads 120.0 Hz, 400 V and 60.00. So each
    // slot's values show which node it read.
    sim.SetRegister(3, 103, 5000);
    sim.SetRegister(7, 103, 12000);
    sim.SetRegister(3, 1, 2300);
    sim.SetRegister(7, 1, 4000);
    sim.SetRegister(3, 292, 2500);
    sim.SetRegister(7, 292, 6000);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    NetworkNodes[7].Present = true;
    StationAddress = 3;
    TMoni w{TestLine()};
    w.show();
    // The node combos list the present nodes, and the PID slot (5) starts on the program's
    // station, Node 003.
    ASSERT_EQ(w.Node[1]->count(), 2);
    EXPECT_EQ(w.Node[1]->itemText(1), QStringLiteral("Node 007"));
    EXPECT_EQ(w.Node[5]->currentText(), QStringLiteral("Node 003"));
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.MonSig[2]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.MonSig[3]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    // Slot 2 is set to Node 007. Slot 3 is given index -1, no node, and must do nothing.
    w.Node[2]->setCurrentIndex(1);
    w.Node[3]->setCurrentIndex(-1); // no node: the slot does nothing
    sim.ClearLog();
    w.StartB->trigger();
    // Waiting for slot 2's 60.00 means station 7 has been read with its own references.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[2].V->Text() == QStringLiteral("60.00"); }, 10000));
    EXPECT_FLOAT_EQ(SlotMaxFrequency[1], 50.0f);
    EXPECT_FLOAT_EQ(SlotMaxFrequency[2], 120.0f);
    EXPECT_FLOAT_EQ(SlotMotorVoltage[1], 230.0f);
    EXPECT_FLOAT_EQ(SlotMotorVoltage[2], 400.0f);
    EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("25.00"));
    // The slot with no node is named in a note on the panel and in the log.
    EXPECT_TRUE(w.NodeNote->isVisible());
    EXPECT_TRUE(w.NodeNote->text().contains(QStringLiteral("Monitor 3")));
    // The log lines are counted now and checked after six more requests. A line repeated on every
    // pass would then show as more than one.
    const int said = int(std::count_if(Log.begin(), Log.end(), [](const QString &l) {
        return l.contains(QStringLiteral("Monitor 3 has no drive address"));
    }));
    ASSERT_TRUE(WaitReads(sim.RequestCount() + 6));
    EXPECT_EQ(said, 1) << "said once";
    // No request may go to station 0, the broadcast address.
    for (const drivesim::Request &r : sim.Log())
        EXPECT_NE(quint8(r.frame[0]), 0) << "no broadcast";
    // Each slot read its own drive.
    int toSeven = 0;
    for (const drivesim::Request &r : sim.Log())
        toSeven += quint8(r.frame[0]) == 7;
    EXPECT_GE(toSeven, 4);
    w.StopB->trigger();
    EXPECT_FALSE(MonitorRunning);
}

TEST_F(MonitorPanel, PidTunerWritesOneGainPerPassAndShowsOutputPercent) {
    // PID mode 3 with gains 10 and 20, shown as 1.0 and 2.0. Register 298 at 500 is shown as 50.00
    // %.
    sim.SetRegister(1, 109, 3);
    sim.SetRegister(1, 111, 10);
    sim.SetRegister(1, 112, 20);
    sim.SetRegister(1, 113, 0);
    sim.SetRegister(1, 298, 500);
    TMoni w{TestLine()};
    w.show();
    sim.ClearLog();
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
    ASSERT_TRUE(WaitReads(7));
    // Start reads the PID mode, then the three gains, then the references.
    EXPECT_EQ(Registers(), (std::vector<int>{109, 111, 112, 113, 103, 1, 2}));
    EXPECT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.0"));
    EXPECT_EQ(w.ITIME_LBL->text(), QStringLiteral("2.0"));
    // Nothing to read until the switch goes on: the loop rests.
    QTest::qWait(100);
    EXPECT_EQ(sim.RequestCount(), 7);
    EXPECT_TRUE(MonitorRunning);

    // The plus button raises the label to 1.1. PGB and ITB set the pending writes, and the switch
    // starts the PID passes.
    w.GainP->click();
    EXPECT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.1"));
    w.PGB->click();
    w.IPlus->click();
    w.ITB->click();
    w.PID_ON->SetOn(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Writes(112) == 1; }, 10000));
    EXPECT_EQ(sim.Register(1, 111), 11);
    EXPECT_EQ(sim.Register(1, 112), 21);
    const std::vector<int> regs = Registers();
    const std::vector<int> tail(regs.begin() + 7, regs.begin() + 15);
    // Each PID pass writes at most one pending gain before it reads 298, 299 and 292: P-Gain in
    // the first pass and I-Time in the second.
    EXPECT_EQ(tail, (std::vector<int>{111, 298, 299, 292, 112, 298, 299, 292})) << "one write per PID pass";
    // Register 298 at 500 gives 50.00 %, for output and feedback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.POTV->text() == QStringLiteral("50.00 %"); }, 5000));
    EXPECT_EQ(w.PFBV->text(), QStringLiteral("50.00 %"));

    // A refused write is shown and logged.
    drivesim::Faults refuse;
    // The write of 113, the D-Time, is refused with code 3. It must show in the PID note and the
    // log, and leave the register at 0.
    refuse.exceptionCode = 3;
    sim.AimFaults(1, 113, refuse);
    w.DPlus->click();
    w.DTB->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PidNote->text().isEmpty(); }, 10000));
    EXPECT_TRUE(w.PidNote->text().contains(QStringLiteral("D-Time")));
    EXPECT_TRUE(std::any_of(Log.begin(), Log.end(),
                            [](const QString &l) { return l.contains(QStringLiteral("D-Time")); }));
    EXPECT_EQ(sim.Register(1, 113), 0);

    // The close box stops the loop first; the window goes.
    EXPECT_TRUE(MonitorRunning);
    // close must report success and stop the loop before the window goes.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(MonitorRunning);
    EXPECT_FALSE(scheduler.ReaderRunning(ReaderRole::Monitor));
    // Closing also switches the PID control off.
    EXPECT_FALSE(w.PID_ON->IsOn());
    w.StopB->trigger();
}

TEST_F(MonitorPanel, PidModeZeroKeepsTheTunerOffAndAModeAboveEightCountsAsOff) {
    // Mode 9 is out of range and must count as PID off, just as 0 does.
    for (const Word mode : {Word(0), Word(9)}) {
        sim.SetRegister(1, 109, mode);
        TMoni w{TestLine()};
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        sim.ClearLog();
        w.StartB->trigger();
        ASSERT_TRUE(WaitReads(10)) << mode;
        EXPECT_FALSE(w.PID_ON->isEnabled()) << mode;
        // Switching on anyway must add no PID reads (298, 299) and no gain read (111).
        w.PID_ON->SetOn(true);
        ASSERT_TRUE(WaitReads(sim.RequestCount() + 5)) << mode;
        for (int r : Registers())
            EXPECT_TRUE(r != 298 && r != 299 && r != 111) << mode << " read " << r;
        w.StopB->trigger();
    }
}

TEST_F(MonitorPanel, LoopAndAnOpenKeypadTakeTurns) {
    FakeKeypad keypad;
    scheduler.SetKeypad(&keypad);
    // A 5 ms keypad interval lets keypad passes come as often as the token allows.
    scheduler.SetKeypadInterval(5);
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    scheduler.OpenKeypad();
    scheduler.StartKeypadTimer();
    sim.ClearLog();
    w.StartB->trigger();
    ASSERT_TRUE(WaitReads(30, 20000));
    w.StopB->trigger();
    scheduler.CloseKeypad();
    std::vector<int> regs = Registers();
    // After Start's reads every loop read (292) waits for a keypad pass (288); the passes that
    // read nothing hand the token over too.
    auto first = std::find(regs.begin(), regs.end(), 292);
    ASSERT_NE(first, regs.end());
    for (auto it = first; it + 1 < regs.end() && it + 1 < first + 16; ++it)
        EXPECT_FALSE(*it == 292 && *(it + 1) == 292) << "two reads in a row at " << (it - regs.begin());
    EXPECT_EQ(sim.OverlapCount(), 0);
    // More than five keypad passes show that the keypad was not starved.
    EXPECT_GT(keypad.passes, 5);
}

TEST_F(MonitorPanel, MeterSettingsAreClampedAndWrittenBack) {
    {
        SettingsStore s(TMoni::SettingsKey);
        // Stored settings out of range or not numbers. Reading them gives time-span 2 for -3 and
        // 26 for 40, colour 0 for 4, and meter type 0 for 7 and for "x". An unset time-span reads
        // as 4.
        s.WriteString(QStringLiteral("MENU"), QStringLiteral("MONITORTB1"), QStringLiteral("-3"));
        s.WriteString(QStringLiteral("MENU"), QStringLiteral("MONITORTB2"), QStringLiteral("40"));
        s.WriteString(QStringLiteral("MENU"), QStringLiteral("MONITORLEDC1"), QStringLiteral("4"));
        s.WriteString(QStringLiteral("MENU"), QStringLiteral("MONITORMTR1"), QStringLiteral("7"));
        s.WriteString(QStringLiteral("MENU"), QStringLiteral("MONITORMTR2"), QStringLiteral("x"));
        s.Flush();
    }
    const MonitorMeterSettings m = ReadMonitorMeterSettings(TMoni::SettingsKey);
    EXPECT_EQ(m.TimeSpanIndex[1], 2);
    EXPECT_EQ(m.TimeSpanIndex[2], 26);
    EXPECT_EQ(m.LedColour[1], 0); // no colour of the list: lime
    EXPECT_EQ(m.MeterType[1], 0);
    EXPECT_EQ(m.MeterType[2], 0);
    EXPECT_EQ(m.TimeSpanIndex[5], 4);
    // The corrected values are written back, so the file now holds "0" and "26".
    SettingsStore s(TMoni::SettingsKey);
    EXPECT_EQ(s.ReadString(QStringLiteral("MENU"), QStringLiteral("MONITORMTR1"), {}), QStringLiteral("0"));
    EXPECT_EQ(s.ReadString(QStringLiteral("MENU"), QStringLiteral("MONITORTB2"), {}), QStringLiteral("26"));

    // A meter setup stores the monitor's four values.
    TMoni w{TestLine()};
    w.show();
    // The meter dialog is replaced by a lambda that sets trending, colour 1 and time-span 10
    // without showing anything.
    w.MeterDialog = [&](int n) {
        w.Settings.MeterType[size_t(n)] = MeterTrending;
        w.Settings.ChartColour[size_t(n)] = 1;
        w.Settings.TimeSpanIndex[size_t(n)] = 10;
    };
    // The setup for meter 2 writes its values: trending is stored as 4.
    w.MeterTypeMonitor[2]->trigger();
    SettingsStore after(TMoni::SettingsKey);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("MENU"), QStringLiteral("MONITORMTR2"), -1), 4);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("MENU"), QStringLiteral("MONITORSIGC2"), -1), 1);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("MENU"), QStringLiteral("MONITORTB2"), -1), 10);
    // A trending meter shows its chart.
    EXPECT_FALSE(w.Meters[2].CHART->isHidden());
}

TEST_F(MonitorPanel, MaximumFrequencyOfZeroShowsADashInsteadOfDividing) {
    // A maximum frequency of 0 and PID mode 3. Every value that is a share of the maximum must
    // show "-" instead of dividing by zero.
    sim.SetRegister(1, 103, 0);
    sim.SetRegister(1, 109, 3);
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    // Slot 1 is made an LED meter, so its bar position is checked against a zero maximum.
    w.Settings.MeterType[1] = MeterLed;
    ShowMonitorMeterType(w.Meters[1], MeterLed, false);
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
    w.PID_ON->SetOn(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.POTV->text() == QStringLiteral("-"); }, 10000));
    EXPECT_FLOAT_EQ(SlotMaxFrequency[5], 0.0f);
    // The PID input is a share of the maximum frequency too: "-", and neither it nor the output
    // is plotted, while the feedback is.
    EXPECT_EQ(w.PINV->text(), QStringLiteral("-"));
    EXPECT_NE(w.PFBV->text(), QStringLiteral("-"));
    const ChartData &pid = *w.PIDCHART->Data();
    ASSERT_GT(pid.PointCount(), 0);
    // Channel 0, the feedback, is plotted at every point. Channels 1 and 2, both shares of the
    // maximum, have no value.
    for (int i = 0; i < pid.PointCount(); ++i) {
        EXPECT_TRUE(pid.Value(0, i).has_value()) << i;
        EXPECT_FALSE(pid.Value(1, i).has_value()) << i;
        EXPECT_FALSE(pid.Value(2, i).has_value()) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 10000));
    // With no maximum the bar stays at 0, while the number still shows 30.00.
    EXPECT_DOUBLE_EQ(w.Meters[1].DIGB->Position(), 0) << "no maximum to measure the bar by";
    EXPECT_TRUE(w.LoopRunning());
    w.StopB->trigger();
}

TEST_F(MonitorPanel, PrintPidStaysAvailableWithoutAnyMonitorSignal) {
    // Clearing FirmwareSet on every monitor leaves no signal available.
    for (int i = 1; i <= MonitorCount; ++i)
        MonitorList[size_t(i)]->FirmwareSet.reset();
    TMoni w{TestLine()};
    // PrintPID must be enabled before the warning and after it, while Start is disabled.
    EXPECT_TRUE(w.PrintPID->isEnabled());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, QStringLiteral("No Monitor signals Available !"));
        w.show();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_FALSE(w.StartB->isEnabled());
    EXPECT_TRUE(w.PrintPID->isEnabled());
    w.close();
}

TEST_F(MonitorPanel, AMonitorsNumberKeepsUpWithItsChartWhileAnotherSlotFails) {
    sim.AddStation(3);
    sim.AddStation(7);
    for (int station : {3, 7}) {
        sim.SetRegister(station, 103, 6000);
        sim.SetRegister(station, 1, 4600);
    }
    sim.SetRegister(3, 292, 3000);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    NetworkNodes[7].Present = true;
    StationAddress = 3;
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.MonSig[2]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    // Slot 1 is on Node 003 (item 0) and slot 2 on Node 007 (item 1).
    w.Node[1]->setCurrentIndex(0);
    w.Node[2]->setCurrentIndex(1);
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].CHART->PointCount() >= 1; }, 10000));
    // From now on node 7 never answers, and each read of monitor 1 gets a new value.
    drivesim::Faults silent;
    silent.silent = true;
    // Node 7's 292 goes silent. Each read of node 3's 292 raises it by 10 and wraps after 50
    // changes.
    sim.AimFaults(7, 292, silent);
    int changes = 0;
    sim.SetRequestHook([&](const drivesim::Request &r) {
        if (quint8(r.frame[0]) == 3 && RegisterOf(r) == 292)
            sim.SetRegister(3, 292, quint16(3000 + 10 * (++changes % 50)));
    });
    const ChartData &chart = *w.Meters[1].CHART->Data();
    // On each of three new points, the number must show the chart's last point with two decimals.
    // For example, 3010 gives "30.10", while slot 2 keeps failing.
    for (int k = 0; k < 3; ++k) {
        const int points = chart.PointCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chart.PointCount() > points; }, 20000));
        const double last = chart.Value(0, chart.PointCount() - 1).value_or(-1);
        EXPECT_EQ(w.Meters[1].V->Text(), QString::number(last, 'f', 2)) << "point " << chart.PointCount();
    }
    sim.SetRequestHook({});
    w.StopB->trigger();
}

TEST_F(MonitorPanel, ARestingPanelLeavesTheKeypadItsPaceAndResumesWhenANodeIsPicked) {
    // PID inside the drive but its switch off, the only used monitor without a node: nothing to
    // read. The keypad beside the panel must keep passing, and a node picked later is read.
    sim.AddStation(3);
    // PID is on in the drive with its switch off, and slot 1 has no node, so there is nothing to
    // read.
    sim.SetRegister(3, 109, 3);
    sim.SetRegister(3, 103, 5000);
    sim.SetRegister(3, 292, 2500);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    StationAddress = 3;
    FakeKeypad keypad;
    scheduler.SetKeypad(&keypad);
    scheduler.SetKeypadInterval(5);
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.Node[1]->setCurrentIndex(-1);
    scheduler.OpenKeypad();
    scheduler.StartKeypadTimer();
    w.StartB->trigger();
    // Resting reports that the monitor reader has nothing to send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.Resting(ReaderRole::Monitor); }, 10000));
    EXPECT_TRUE(MonitorRunning);
    const int before = keypad.passes;
    // Ten keypad passes within five seconds show that a resting panel does not hold the token.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keypad.passes >= before + 10; }, 5000))
        << "the keypad made " << keypad.passes - before << " passes beside the resting panel";

    sim.ClearLog();
    // Picking Node 003 must wake the panel. Station 3's 2500 shows as 25.00.
    w.Node[1]->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("25.00"); }, 10000))
        << "the resting panel reads the node picked";
    EXPECT_FALSE(scheduler.Resting(ReaderRole::Monitor));
    w.StopB->trigger();
    scheduler.SetKeypad(nullptr);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

TEST_F(MonitorPanel, ClosedDuringStartsReadsItReadsAndShowsNothingMore) {
    drivesim::Faults late;
    // Each reply comes 40 ms late, under a 60 ms response delay.
    late.lateMs = 40;
    sim.SetFaults(late);
    ResponseDelayMs = 60;
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    ScriptedMessages msgs; // no message and no error window may come
    sim.ClearLog();
    w.StartB->trigger();
    // The first reference read is on the wire: the user closes the panel.
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w.close(); }));
    // The test waits until the pending read has ended and MonitorRunning has fallen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !MonitorRunning; }, 5000));
    const int reads = sim.RequestCount();
    QTest::qWait(200);
    EXPECT_EQ(sim.RequestCount(), reads) << "nothing sent after the close";
    // At most two requests went out in all: the read on the wire and the one before it.
    EXPECT_LE(reads, 2);
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(MonitorPanel, StopAndTheCloseCloseTheKeypadBesideThePanel) {
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Stop");
        QDialog keypadWindow;
        FakeKeypad keypad;
        // The callback shows the dialog, so triggering DigitalOperator1 opens the keypad window.
        scheduler.SetKeypad(&keypad, [&] { keypadWindow.show(); });
        TMoni w{TestLine()};
        w.Keypad = &keypadWindow;
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        w.StartB->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() > 6; }, 10000));
        w.DigitalOperator1->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return keypadWindow.isVisible(); }, 5000));
        if (byClose)
            w.close();
        else
            w.StopB->trigger();
        // Stop and close must both hide the keypad window and stop its timer.
        EXPECT_FALSE(keypadWindow.isVisible());
        EXPECT_FALSE(scheduler.KeypadTimerActive());
        scheduler.SetKeypad(nullptr);
    }
}

namespace {
// Where every widget of the window is: a sign that comes and goes must move nothing.
std::map<QString, QRect> Layout(const QWidget &w) {
    // A map from each visible child to its place on the window. The lost-link sign is left out,
    // since it is the one thing that may come and go.
    std::map<QString, QRect> places;
    int k = 0;
    // Keys join the object name with a running index, so unnamed widgets do not collide. The index
    // follows findChildren order, so the same widget tree gives the same keys.
    for (const QWidget *c : w.findChildren<QWidget *>())
        if (c->isVisibleTo(&w) && c->objectName() != QLatin1String("COMMLOSTLABEL"))
            places[c->objectName() + QLatin1Char('#') + QString::number(k++)] =
                QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
    return places;
}

// The error text expected when the device goes.
QString GoneText(const QString &device) {
    return QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                          "Communication is OFFLINE. Connect the device again and go ONLINE.")
        .arg(device);
}
} // namespace

TEST_F(MonitorPanel, ASilentDriveShowsTheLinkLostWithTheLastValuesDimmedUntilAReadSucceeds) {
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.StartB->trigger();
    ASSERT_TRUE(WaitReads(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 5000));
    ASSERT_NE(w.COMMLOSTLABEL, nullptr);
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
    EXPECT_FALSE(LostLinkSign::Dimmed(w.Meters[1].V));
    // The layout before the link is lost, to compare with the layouts taken later.
    const auto places = Layout(w);
    if (const QString path = GrabPath("monitor_link_good.png"); !path.isEmpty())
        w.grab().save(path);

    ScriptedMessages msgs; // nothing is asked
    drivesim::Faults silent;
    silent.silent = true;
    // All requests are silent. The sign comes up, the last value stays but is dimmed, and so is
    // the meter's frame. The PID display, which read nothing, stays bright.
    sim.SetFaults(silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.COMMLOSTLABEL->isVisible(); }, 10000));
    EXPECT_EQ(w.COMMLOSTLABEL->text(), QStringLiteral("Warning Communication Lost"));
    EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("30.00")) << "the last value stays";
    EXPECT_TRUE(LostLinkSign::Dimmed(w.Meters[1].V)) << "and does not look current";
    EXPECT_TRUE(LostLinkSign::Dimmed(w.Meters[1].L->parentWidget()));
    EXPECT_FALSE(LostLinkSign::Dimmed(w.PFBV)) << "the PID pass, off, read nothing that failed";
    EXPECT_TRUE(w.LoopRunning()) << "the run goes on";
    EXPECT_TRUE(w.StopB->isEnabled());
    // Showing the sign must not move any other widget.
    EXPECT_EQ(Layout(w), places) << "the sign moved something";
    // Still up after further failed reads.
    const int failing = sim.RequestCount();
    // The sign is still up after ten more failed requests.
    ASSERT_TRUE(WaitReads(failing + 10, 20000));
    EXPECT_TRUE(w.COMMLOSTLABEL->isVisible());
    if (const QString path = GrabPath("monitor_link_lost.png"); !path.isEmpty())
        w.grab().save(path);

    // The value changes before the link comes back, so 25.00 proves a fresh read.
    sim.SetRegister(1, 292, 2500);
    sim.SetFaults(drivesim::Faults());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.COMMLOSTLABEL->isVisible(); }, 10000));
    EXPECT_FALSE(LostLinkSign::Dimmed(w.Meters[1].V));
    EXPECT_FALSE(LostLinkSign::Dimmed(w.PFBV));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("25.00"); }, 5000));
    EXPECT_EQ(Layout(w), places);
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    w.StopB->trigger();
}

// The sign and the dimming come with a pass's first attempt that fails, long before its read gives
// up; a read that comes through at a later attempt takes them back.
TEST_F(MonitorPanel, TheSignComesWithThePassesFirstFailedAttempt) {
    // Each case says which read fails and for how many attempts.
    struct Case {
        const char *name;
        bool pid;        // the PID pass's reads, else monitor 1's
        // -1 makes every attempt fail. 1 fails only the first, so the second attempt is answered.
        int silentCount; // attempts that get no reply; -1: every one
    };
    const Case cases[] = {
        {"monitor read that gives up", false, -1},
        {"monitor read answered at its second attempt", false, 1},
        {"PID read that gives up", true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetRegister(1, 109, c.pid ? 3 : 0);
        sim.SetRegister(1, 298, 500);
        sim.SetRegister(1, 292, 3000);
        TMoni w{TestLine()};
        w.show();
        QWidget *reading = c.pid ? static_cast<QWidget *>(w.PFBV) : w.Meters[1].V;
        if (c.pid) {
            w.StartB->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
            w.PID_ON->SetOn(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.PFBV->text() == QStringLiteral("50.00 %"); }, 10000));
        } else {
            w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
            w.StartB->trigger();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 10000));
        }
        ASSERT_FALSE(w.COMMLOSTLABEL->isVisible());
        ASSERT_FALSE(LostLinkSign::Dimmed(reading));
        // Looked at while the next attempt waits for its reply.
        std::optional<bool> signAtFirst, dimmedAtFirst;
        // The sign and the dimming are recorded at the first ReplyFailed only. Later signals
        // return at the first check.
        const QMetaObject::Connection seen = QObject::connect(
            &port, &LinkPort::ReplyFailed, &w,
            [&] {
                if (signAtFirst)
                    return;
                signAtFirst = w.COMMLOSTLABEL->isVisible();
                dimmedAtFirst = LostLinkSign::Dimmed(reading);
            },
            Qt::QueuedConnection);
        ScriptedMessages msgs; // nothing is asked
        drivesim::Faults silent;
        silent.silent = true;
        silent.count = c.silentCount;
        // The fault is aimed at 298 for the PID case and at 292 otherwise.
        sim.AimFaults(1, c.pid ? 298 : 292, silent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return signAtFirst.has_value(); }, 10000));
        // At the first failed attempt, the sign must already be up and the value already dimmed,
        // long before the read gives up.
        EXPECT_TRUE(*signAtFirst) << "the sign waited for the read to give up";
        EXPECT_TRUE(*dimmedAtFirst) << "the last value looked current meanwhile";
        QObject::disconnect(seen);
        // With every attempt failing, both stay up through eight more requests. A read answered at
        // its second attempt takes them back.
        if (c.silentCount < 0) {
            const int failing = sim.RequestCount();
            ASSERT_TRUE(WaitReads(failing + 8, 20000));
            EXPECT_TRUE(w.COMMLOSTLABEL->isVisible());
            EXPECT_TRUE(LostLinkSign::Dimmed(reading));
        } else {
            sim.SetRegister(1, 292, 2500);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("25.00"); }, 10000));
            EXPECT_FALSE(w.COMMLOSTLABEL->isVisible()) << "the read came through";
            EXPECT_FALSE(LostLinkSign::Dimmed(reading));
        }
        w.StopB->trigger();
        // The fault is cleared so that the next case's register answers.
        drivesim::Faults none;
        none.count = 0;
        sim.AimFaults(1, c.pid ? 298 : 292, none);
    }
}

TEST_F(MonitorPanel, ADeviceRemovedMidRunEndsTheRunOfflineAndStartWorksOnceItIsBack) {
    // A drive of its own whose pseudo-terminal the test can close.
    auto gone = std::make_unique<drivesim::DriveSim>();
    // A drive of its own, holding 60.0 Hz and 30.00. The test can destroy it to remove its device.
    gone->AddStation(1);
    gone->SetRegister(1, 103, 6000);
    gone->SetRegister(1, 292, 3000);
    gone->Start();
    const QString device = gone->DevicePath();
    port.OpenCommPort(0, device);
    ASSERT_TRUE(port.PortOpen());
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone->RequestCount() >= 8; }, 10000));
    int written = 0;
    // Counts frames written while the port reports its device as lost, which must be none.
    QObject::connect(&port, &LinkPort::FrameWritten, &w, [&] { written += port.DeviceLost() ? 1 : 0; });
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, GoneText(device));
        gone.reset();
        // The error is shown once, and the loop has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.LoopRunning() && msgs.AllShown(); }, 10000));
        QTest::qWait(100);
        EXPECT_EQ(msgs.Shown.size(), 1) << msgs.Shown.join('|').toStdString();
    }
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    EXPECT_FALSE(MonitorRunning);
    // The run ends as Stop ends it, with the sign up and the last value kept.
    EXPECT_TRUE(w.StartB->isEnabled()) << "ended as Stop ends it";
    EXPECT_FALSE(w.StopB->isEnabled());
    EXPECT_TRUE(w.COMMLOSTLABEL->isVisible());
    EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("30.00"));
    EXPECT_EQ(written, 0) << "nothing was written after the device said it was gone";
    EXPECT_TRUE(Log.contains("Communication OFFLINE"));

    // The drive back (the fixture's own) and ONLINE: Start reads again.
    port.OpenCommPort(0, sim.DevicePath());
    ASSERT_TRUE(port.PortOpen());
    CommOnline = true;
    sim.ClearLog();
    ScriptedMessages msgs;
    w.StartB->trigger();
    ASSERT_TRUE(WaitReads(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.COMMLOSTLABEL->isVisible(); }, 5000));
    EXPECT_TRUE(w.LoopRunning());
    EXPECT_TRUE(msgs.Shown.isEmpty());
    w.StopB->trigger();
}

// ---- A panel closed while its read waits, a lost link, a panel shown again

namespace {
// The message shown when Start is pressed while OFFLINE.
const QString kOfflineStart = QStringLiteral("Monitor Panel Start Command is only available ONLINE!\r\r"
                                             "Connect the drive and go ONLINE from the main window.");

// The ways a user closes the panel.
const std::pair<const char *, std::function<void(TMoni &)>> kCloses[] = {
    {"Exit", [](TMoni &w) { w.ExitButton->trigger(); }},
    {"Escape", [](TMoni &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"close box", [](TMoni &w) { w.close(); }},
};
} // namespace

// The drive is silent: Start's reference read, the one with the communication error window, still
// makes its attempts when the user closes the panel. Nothing of that read comes afterwards, and the
// panel shown again is a stopped one.
TEST_F(MonitorPanel, ClosedWhileStartsReadWaitsOnASilentDriveShowsNothingOfThatRead) {
    TMoni w{TestLine()};
    // The same window is closed each way and shown again for the next one.
    for (const auto &[how, close] : kCloses) {
        SCOPED_TRACE(how);
        ScriptedMessages msgs; // no error window, no message
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        const QString shownBefore = w.Meters[1].V->Text();
        sim.ClearLog();
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        // Start reads the PID mode quietly first. Then the maximum frequency read fails and would
        // ask the user.
        w.StartB->trigger();
        // The PID mode is read quietly first; the maximum frequency read asks when it fails. After
        // the first read gave up the line is out of step: the second read sends the resync read that
        // brings it back, and not its own request, while the drive stays silent.
        ASSERT_TRUE(ActWhileARequestForWaits(sim, ResyncRequest, [&] { close(w); }));
        EXPECT_FALSE(w.isVisible());
        // The test waits until nothing is pending and the scheduler is back in step.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        QTest::qWait(100);
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        EXPECT_FALSE(MonitorRunning);
        EXPECT_EQ(w.Meters[1].V->Text(), shownBefore) << "no value of the read";
        sim.SetFaults(drivesim::Faults());

        // Shown again, the panel is stopped: Start is enabled and there is no sign and no dimming.
        w.show();
        EXPECT_TRUE(w.StartB->isEnabled());
        EXPECT_FALSE(w.StopB->isEnabled());
        EXPECT_TRUE(w.MonSig[1]->isEnabled());
        EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
        EXPECT_FALSE(LostLinkSign::Dimmed(w.Meters[1].V));
        w.ExitButton->trigger();
    }
}

// Scan Network and Show Network clicked while a read waits are queued until it is over: a panel
// closed meanwhile gets neither window afterwards. (The scheduler drops the job of a hidden window.)
TEST_F(MonitorPanel, ScanOrShowNetworkThenExitDuringAPendingReadOpensNothingAfterwards) {
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    StationAddress = 1;
    TNWT tree;
    for (const bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "Scan Network" : "Show Network");
        TMoni w{TestLine()};
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        ASSERT_EQ(w.Node[1]->currentText(), QStringLiteral("Node 001"));
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        ScriptedMessages msgs; // no scan window, no tree, no error window
        w.StartB->trigger();
        // Both clicks come inside one pending reply: the network action first, then Exit.
        ASSERT_TRUE(ActWhileAReplyIsAwaited([&] {
            (scan ? w.ScanNetw : w.SHOWNW)->trigger();
            w.ExitButton->trigger();
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        QTest::qWait(200);
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        // The queued scan or tree job was dropped because the window was hidden, so no window
        // opens afterwards.
        EXPECT_EQ(scheduler.QueuedJobs(), 0);
        sim.SetFaults(drivesim::Faults());
    }
    NetworkNodes[1].Present = false;
}

// The device pulled out, with the panel running or resting: the caption says OFFLINE, and Start
// says at once that it needs the link and how to get it back, sending nothing. ONLINE again, the
// panel opened again shows neither the sign nor the old readings, and Start reads.
TEST_F(MonitorPanel, AfterALostLinkTheCaptionAndStartFollowThePortAndTheNextShowIsClean) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "resting");
        // A drive of its own, destroyed mid-test, under a running panel or a stopped one.
        auto gone = std::make_unique<drivesim::DriveSim>();
        gone->AddStation(1);
        gone->SetRegister(1, 103, 6000);
        gone->SetRegister(1, 292, 3000);
        gone->Start();
        const QString device = gone->DevicePath();
        port.OpenCommPort(0, device);
        ASSERT_TRUE(port.PortOpen());
        TMoni w{TestLine()};
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Monitor Panel : ONLINE"));
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        w.StartB->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 10000));
        if (!running) {
            w.StopB->trigger();
            ASSERT_FALSE(w.LoopRunning());
        }
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Error, GoneText(device));
            gone.reset();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !port.PortOpen() && !w.LoopRunning() && msgs.AllShown(); }, 10000));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return w.windowTitle() == QStringLiteral("K7 Monitor Panel : OFFLINE"); }, 5000))
                << w.windowTitle().toStdString();
        }
        EXPECT_TRUE(w.StartB->isEnabled());
        int written = 0;
        QObject::connect(&port, &LinkPort::FrameWritten, &w, [&] { ++written; });
        // Two clicks while OFFLINE: each shows the message at once and starts nothing.
        for (int click = 0; click < 2; ++click) {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Information, kOfflineStart);
            w.StartB->trigger();
            EXPECT_TRUE(msgs.AllShown()) << "at once, every time";
            EXPECT_FALSE(w.LoopRunning());
            EXPECT_FALSE(MonitorRunning);
            EXPECT_TRUE(w.StartB->isEnabled());
        }
        QTest::qWait(50);
        // No frame may be written by those clicks.
        EXPECT_EQ(written, 0);
        w.ExitButton->trigger();

        // ONLINE again (the fixture's drive), the panel opened again.
        port.OpenCommPort(0, sim.DevicePath());
        ASSERT_TRUE(port.PortOpen() && CommOnline);
        sim.SetRegister(1, 292, 2500);
        ScriptedMessages msgs;
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Monitor Panel : ONLINE"));
        EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
        EXPECT_FALSE(LostLinkSign::Dimmed(w.Meters[1].V));
        // Shown again, the panel holds no earlier reading: 0, an empty chart and 0.0 %.
        EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("0")) << "no reading of before";
        EXPECT_EQ(w.Meters[1].CHART->PointCount(), 0);
        EXPECT_EQ(w.PFBV->text(), QStringLiteral("0.0 %"));
        if (const QString path = GrabPath("monitor_shown_again.png"); !path.isEmpty())
            w.grab().save(path);
        sim.ClearLog();
        w.StartB->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("25.00"); }, 10000));
        EXPECT_TRUE(w.LoopRunning());
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        w.ExitButton->trigger();
    }
}

// The same on a healthy link: a panel closed with the sign up opens again without it or the
// readings it kept.
TEST_F(MonitorPanel, ShownAgainAfterALostLinkItShowsNoSignAndNoOldReadingUntilItReads) {
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 10000));
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    // The loop's reads fail until the sign is up, and the panel is closed with it still showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.COMMLOSTLABEL->isVisible(); }, 10000));
    {
        ScriptedMessages msgs;
        w.ExitButton->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    }
    sim.SetFaults(drivesim::Faults());
    w.show();
    // Shown again, there is no sign, nothing is dimmed and no old reading is shown.
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
    EXPECT_FALSE(LostLinkSign::Dimmed(w.Meters[1].V));
    EXPECT_FALSE(LostLinkSign::Dimmed(w.PFBV));
    EXPECT_EQ(w.Meters[1].V->Text(), QStringLiteral("0"));
    EXPECT_EQ(w.Meters[1].CHART->PointCount(), 0);
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("30.00"); }, 10000));
    w.ExitButton->trigger();
}

// Register 111 stops answering: a P-Gain write makes its attempts while the user presses Stop or
// Exit. What the drive did not take is logged whatever happens and shown while the panel is, and
// the knob goes back to the last gain the drive is known to hold.
TEST_F(MonitorPanel, AGainWriteThatFailsWhileTheRunEndsIsToldAndTheKnobKeepsTheDrivesGain) {
    sim.SetRegister(1, 109, 3);
    sim.SetRegister(1, 112, 20);
    sim.SetRegister(1, 113, 0);
    // The text names 11, the knob's 1.0 plus one step, which the drive never took.
    const QString text = QStringLiteral("P-Gain 11 was not written to the drive.");
    const std::pair<const char *, std::function<void(TMoni &)>> ends[] = {
        {"Stop",
         [](TMoni &w) { QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StopB), Qt::LeftButton); }},
        {"Exit",
         [](TMoni &w) { QTest::mouseClick(w.MonitorMenu->widgetForAction(w.ExitButton), Qt::LeftButton); }},
    };
    for (const auto &[how, end] : ends) {
        SCOPED_TRACE(how);
        const bool stop = std::string(how) == "Stop";
        // Any fault left from the round before is cleared, then 111 is set to 10 again.
        sim.AimFaults(1, 111, drivesim::Faults());
        sim.SetRegister(1, 111, 10);
        TMoni w{TestLine()};
        w.show();
        w.StartB->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
        ASSERT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.0"));
        drivesim::Faults silent;
        silent.silent = true;
        sim.AimFaults(1, 111, silent);
        Log.clear();
        sim.ClearLog();
        ScriptedMessages msgs; // nothing is asked
        // The plus step, PGB and the switch queue the P-Gain write, which the silent register 111
        // holds.
        QTest::mouseClick(w.GainP, Qt::LeftButton);
        ASSERT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.1"));
        QTest::mouseClick(w.PGB, Qt::LeftButton);
        QTest::mouseClick(w.PID_ON, Qt::LeftButton);
        ASSERT_TRUE(w.PID_ON->IsOn());
        // The run ends while the request for 111 is waiting.
        ASSERT_TRUE(ActWhileARequestForWaits(sim, 111, [&] { end(w); }));
        // Stop leaves the panel shown, while Exit hides it.
        EXPECT_EQ(w.isVisible(), stop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        // The drop is logged once with the panel's prefix, whichever way the run ended.
        EXPECT_EQ(Logged(QStringLiteral("Monitor Panel: ") + text), 1) << Log.join('|').toStdString();
        // The knob and the label go back to 10, which is 1.0, the drive's known gain.
        EXPECT_EQ(w.PKNOB->Position(), 10) << "the knob shows no gain the drive did not take";
        EXPECT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.0"));
        if (stop) {
            EXPECT_EQ(w.PidNote->text(), text);
            EXPECT_TRUE(w.PidNote->isVisible());
        }
        // At least one write of 111 was tried.
        EXPECT_GE(Writes(111), 1);
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        if (w.isVisible())
            w.ExitButton->trigger();
    }
    sim.AimFaults(1, 111, drivesim::Faults());
}

// A gain set for the PID node goes to that drive, even when another node is picked before the PID
// pass writes it: the knob holds the first drive's gain, not the second's.
TEST_F(MonitorPanel, AGainGoesToTheNodeItWasSetForWhenAnotherIsPickedBeforeThePidPass) {
    struct Case {
        const char *name;
        // Pointers to members give each case its plus button and its set button.
        QPushButton *TMoni::*plus;
        QPushButton *TMoni::*set;
        int reg;
    };
    const Case cases[] = {
        {"P-Gain", &TMoni::GainP, &TMoni::PGB, 111},
        {"I-Time", &TMoni::IPlus, &TMoni::ITB, 112},
        {"D-Time", &TMoni::DPlus, &TMoni::DTB, 113},
    };
    sim.AddStation(7);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    NetworkNodes[7].Present = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int station : {1, 7}) {
            sim.SetRegister(station, 109, 3);
            sim.SetRegister(station, 103, 6000);
        }
        sim.SetRegister(1, 111, 10);
        sim.SetRegister(1, 112, 20);
        sim.SetRegister(1, 113, 30);
        sim.SetRegister(7, 111, 40);
        sim.SetRegister(7, 112, 50);
        sim.SetRegister(7, 113, 60);
        StationAddress = 1;
        TMoni w{TestLine()};
        w.show();
        ASSERT_EQ(w.Node[5]->currentText(), QStringLiteral("Node 001"));
        QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StartB), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
        // The drive 1 value before the step is kept, so the write can be checked as exactly one
        // step up.
        const Word before = sim.Register(1, c.reg);
        QTest::mouseClick(w.*c.plus, Qt::LeftButton);
        QTest::mouseClick(w.*c.set, Qt::LeftButton);
        // Node 007 picked on the keyboard before the PID control is switched on.
        w.Node[5]->setFocus();
        QTest::keyClick(w.Node[5], Qt::Key_Down);
        ASSERT_EQ(w.Node[5]->currentText(), QStringLiteral("Node 007"));
        sim.ClearLog();
        QTest::mouseClick(w.PID_ON, Qt::LeftButton);
        ASSERT_TRUE(w.PID_ON->IsOn());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Writes(c.reg) == 1; }, 10000));
        // Every write frame must go to station 1, the drive whose knob was set.
        for (const drivesim::Request &r : sim.Log()) {
            if (r.frame.size() >= 2 && r.frame[1] == 6) {
                EXPECT_EQ(quint8(r.frame[0]), 1) << "written to the drive whose knob was set";
            }
        }
        // Drive 1 gains one step, and drive 7's gains stay 40, 50 and 60.
        EXPECT_EQ(sim.Register(1, c.reg), before + 1);
        EXPECT_EQ(sim.Register(7, 111), 40);
        EXPECT_EQ(sim.Register(7, 112), 50);
        EXPECT_EQ(sim.Register(7, 113), 60);
        // The PID pass itself reads the node shown now.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<drivesim::Request> log = sim.Log();
                return std::any_of(log.begin(), log.end(), [](const drivesim::Request &r) {
                    return quint8(r.frame[0]) == 7 && RegisterOf(r) == 298;
                });
            },
            10000));
        QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StopB), Qt::LeftButton);
        EXPECT_FALSE(MonitorRunning);
    }
}

// Show Network clicked while a read waits for its reply: the tree opens after that read, and while
// it is up the keypad beside the panel keeps passing and the panel keeps reading.
TEST_F(MonitorPanel, TheTreeOpenedInsideAPendingReadLeavesTheKeypadAndTheReadsGoing) {
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    StationAddress = 1;
    TNWT tree;
    FakeKeypad keypad;
    scheduler.SetKeypad(&keypad);
    scheduler.SetKeypadInterval(5);
    TMoni w{TestLine()};
    w.show();
    w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
    scheduler.OpenKeypad();
    scheduler.StartKeypadTimer();
    w.StartB->trigger();
    ASSERT_TRUE(WaitReads(10));
    int passesUnderTree = -1, readsUnderTree = -1;
    ScriptedMessages msgs;
    // While the tree is up, the test waits 400 ms and counts keypad passes and panel requests.
    msgs.ExpectDialog(QStringLiteral("NWT"), 0, [&](QDialog &) {
        const int passes = keypad.passes, reads = sim.RequestCount();
        QTest::qWait(400);
        passesUnderTree = keypad.passes - passes;
        readsUnderTree = sim.RequestCount() - reads;
    });
    // Show Network is triggered inside a pending reply, so the tree opens after that read.
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w.SHOWNW->trigger(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 10000));
    // The request count includes the keypad's reads. A count above the passes shows the panel read
    // as well.
    EXPECT_GE(passesUnderTree, 3) << "the keypad stood still under the tree";
    EXPECT_GT(readsUnderTree, passesUnderTree) << "the panel stood still under the tree";
    w.StopB->trigger();
    scheduler.SetKeypad(nullptr);
    NetworkNodes[1].Present = false;
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// However a run ends, the panel shown next offers the PID chart's cursor, not a running chart.
TEST_F(MonitorPanel, ThePidChartsHintIsTheCursorsOnceTheRunHasEnded) {
    const QString cursor = QStringLiteral("Click here to activate cursor");
    const struct {
        const char *road;
        std::function<void(TMoni &)> end;
    } roads[] = {
        {"Stop", [](TMoni &w) { w.StopB->trigger(); }},
        {"Exit", [](TMoni &w) { w.ExitButton->trigger(); }},
        {"the close box", [](TMoni &w) { w.close(); }},
    };
    TMoni w{TestLine()};
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        w.show();
        // A stopped panel offers the cursor hint, while a running one says "PID Chart".
        EXPECT_EQ(w.PIDCHART->toolTip(), cursor);
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        w.StartB->trigger();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.PIDCHART->toolTip() == QStringLiteral("PID Chart"); }, 10000));
        r.end(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        // Shown again after each way of ending, the panel offers the cursor hint.
        w.show();
        EXPECT_EQ(w.PIDCHART->toolTip(), cursor);
        w.hide();
    }
}

// One slot failing (its node silent, or its register refused) dims that slot alone: the other
// slot's current reading stays bright, and the sign goes as soon as a read succeeds.
TEST_F(MonitorPanel, EachSlotDimsOnItsOwnFailure) {
    const struct {
        const char *name;
        bool network;
        drivesim::Faults fault;
    } cases[] = {
        {"node 7 silent", true,
         [] {
             drivesim::Faults f;
             f.silent = true;
             return f;
         }()},
        {"one register refused", false,
         [] {
             drivesim::Faults f;
             f.exceptionCode = 2;
             return f;
         }()},
    };
    // Row 4 has a register of its own, so refusing it fails only slot 2.
    constexpr int RowOutputCurrent = 4; // a register of its own for the second slot
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // On one drive both slots read station 1, and on the network the good slot reads station
        // 3.
        const int failing = c.network ? 7 : 1, good = c.network ? 3 : 1;
        // On the network, slot 2 fails on node 7's 292. On one drive, it fails on the register of
        // row 4.
        const int failingReg = c.network ? 292 : int(MonitorList[RowOutputCurrent]->Tag);
        if (c.network) {
            for (int station : {3, 7}) {
                sim.AddStation(station);
                sim.SetRegister(station, 103, 6000);
                sim.SetRegister(station, 1, 4600);
                sim.SetRegister(station, 292, 3000);
                NetworkNodes[size_t(station)].Present = true;
            }
            ConnectionType = 1;
            NetworkScanned = true;
            StationAddress = 3;
        }
        TMoni w{TestLine()};
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        w.MonSig[2]->setCurrentIndex(ItemOf(w, c.network ? RowOutputFrequency : RowOutputCurrent));
        if (c.network) {
            w.Node[1]->setCurrentIndex(0);
            w.Node[2]->setCurrentIndex(1);
        }
        w.StartB->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[2].CHART->PointCount() >= 1; }, 10000));
        ScriptedMessages msgs; // nothing is asked
        sim.AimFaults(failing, failingReg, c.fault);
        // The test waits until slot 2 is dimmed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return LostLinkSign::Dimmed(w.Meters[2].V); }, 20000));
        // Looked at as the good slot's next reading lands.
        sim.SetRegister(good, 292, 4000);
        std::optional<bool> signAtGoodRead, goodDimmed, failingDimmed;
        QTimer probe;
        probe.setInterval(1);
        // Checked every millisecond. The first time slot 1 shows 40.00, the sign and both slots'
        // dimming are recorded.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (signAtGoodRead || w.Meters[1].V->Text() != QStringLiteral("40.00"))
                return;
            signAtGoodRead = w.COMMLOSTLABEL->isVisible();
            goodDimmed =
                LostLinkSign::Dimmed(w.Meters[1].V) || LostLinkSign::Dimmed(w.Meters[1].L->parentWidget());
            failingDimmed = LostLinkSign::Dimmed(w.Meters[2].V);
        });
        probe.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return signAtGoodRead.has_value(); }, 20000));
        EXPECT_FALSE(*goodDimmed) << "the good slot's current reading looked stale";
        EXPECT_TRUE(*failingDimmed) << "the failing slot looked current";
        EXPECT_FALSE(*signAtGoodRead) << "the sign stayed after a read succeeded";
        EXPECT_FALSE(LostLinkSign::Dimmed(w.PFBV)) << "the PID display, not read, did not fail";
        if (const QString path = GrabPath(c.network ? "monitor_node7_silent.png" : "monitor_one_refused.png");
            !path.isEmpty())
            w.grab().save(path);
        // The failing slot answers again: it is bright once it has read.
        drivesim::Faults none;
        // Once the fault is cleared, slot 2 must brighten after its own read.
        none.count = 0;
        sim.AimFaults(failing, failingReg, none);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !LostLinkSign::Dimmed(w.Meters[2].V); }, 20000));
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        w.StopB->trigger();
        // These globals are set back here because the next case runs in the same test.
        ConnectionType = 0;
        NetworkScanned = false;
        StationAddress = 1;
    }
}

// A slot's node picked, on a stopped panel or while a read of the node before waits: from the pick
// until the node picked has been read, the slot shows "not read", never drive 1's value, needle or
// trace under "Node 007"; then drive 7's value, scaled by drive 7's own references.
TEST_F(MonitorPanel, NoReadingOfOneNodeShowsUnderAnothersName) {
    TwoNodes();
    // Drive 7 holds 50.0 Hz and 45.00. Its meter must span 50.
    sim.SetRegister(7, 109, 0);
    sim.SetRegister(7, 103, 5000);
    sim.SetRegister(7, 1, 3800);
    sim.SetRegister(7, 2, 70);
    sim.SetRegister(7, 292, 4500);
    // Key Down on slot 1's combo picks Node 007.
    const auto pickNode7 = [](TMoni &w) {
        w.Node[1]->setFocus();
        QTest::keyClick(w.Node[1], Qt::Key_Down);
    };
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a read" : "stopped");
        TMoni w{TestLine()};
        w.show();
        w.MonSig[1]->setCurrentIndex(ItemOf(w, RowOutputFrequency));
        ASSERT_EQ(w.Node[1]->currentText(), QStringLiteral("Node 001"));
        const MonitorMeterSlot &slot = w.Meters[1];
        // Drive 1 would show as 30.00, a needle above 0, or any chart point.
        const auto showsDrive1 = [&] {
            return slot.V->Text() == QStringLiteral("30.00") || slot.L->Position() > 0 ||
                   slot.CHART->PointCount() > 0;
        };
        bool mixed = false;
        QTimer watch;
        watch.setInterval(1);
        // Checked every millisecond. It must never see Node 007 with 30.00 shown.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            mixed = mixed || (w.Node[1]->currentText() == QStringLiteral("Node 007") &&
                              slot.V->Text() == QStringLiteral("30.00"));
        });
        watch.start();
        QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StartB), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return slot.V->Text() == QStringLiteral("30.00"); }, 10000));
        if (!running) {
            QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StopB), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !MonitorRunning && !AnyTransactionPending(); }, 10000));
            ASSERT_TRUE(slot.CHART->PointCount() > 0);
            pickNode7(w);
        } else {
            // When running, the pick comes while drive 1's late 292 reply is waiting.
            ASSERT_TRUE(ActWhileALateReplyIsAwaited(sim, 1, 292, [&] { pickNode7(w); }));
        }
        ASSERT_EQ(w.Node[1]->currentText(), QStringLiteral("Node 007"));
        // Right after the pick, none of drive 1's readings may be shown.
        EXPECT_FALSE(showsDrive1()) << "V " << slot.V->Text().toStdString();
        if (running) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return slot.V->Text() == QStringLiteral("45.00"); }, 10000));
            EXPECT_FALSE(mixed) << "drive 1's reading landed under Node 007";
            // Drive 7's references came before its first reading.
            std::vector<int> station7;
            for (const drivesim::Request &r : sim.Log())
                if (quint8(r.frame[0]) == 7)
                    station7.push_back(RegisterOf(r));
            ASSERT_GE(station7.size(), 4u);
            EXPECT_EQ(std::vector<int>(station7.begin(), station7.begin() + 4),
                      (std::vector<int>{103, 2, 1, 292}));
            EXPECT_DOUBLE_EQ(slot.L->Max(), 50.0) << "the meter spans drive 7's maximum frequency";
            if (const QString path = GrabPath("monitor_node_picked.png"); !path.isEmpty())
                w.grab().save(path);
            QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StopB), Qt::LeftButton);
            // The aimed fault on drive 1's 292 is cleared for the next round.
            sim.AimFaults(1, 292, drivesim::Faults());
        }
        EXPECT_FALSE(mixed);
    }
}

// The PID node picked while a PID read of the node before waits: the PID display and its chart
// show nothing of drive 1 under "Node 007", and the knobs come to drive 7's gains.
TEST_F(MonitorPanel, ThePidDisplayShowsNoReadingOfOneNodeUnderAnothersName) {
    TwoNodes();
    // Each row is station, gain, integral, derivative and feedback. Drive 7's 40, 50 and 60 show
    // as 4.0, 5.0 and 0.60.
    const std::array<std::array<int, 5>, 2> drives = {{{1, 10, 20, 30, 1000}, {7, 40, 50, 60, 2500}}};
    for (const auto &[station, gain, integral, derivative, feedback] : drives) {
        sim.SetRegister(station, 109, 3);
        sim.SetRegister(station, 103, 6000);
        sim.SetRegister(station, 111, gain);
        sim.SetRegister(station, 112, integral);
        sim.SetRegister(station, 113, derivative);
        sim.SetRegister(station, 298, feedback);
    }
    TMoni w{TestLine()};
    w.show();
    ASSERT_EQ(w.Node[5]->currentText(), QStringLiteral("Node 001"));
    QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StartB), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PID_ON->isEnabled(); }, 10000));
    QTest::mouseClick(w.PID_ON, Qt::LeftButton);
    // "0.0 %" is how the PID display shows nothing read.
    const QString notRead = QStringLiteral("0.0 %");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PFBV->text() != notRead; }, 10000));
    const QString drive1 = w.PFBV->text();
    ASSERT_EQ(w.PGAIN_LBL->text(), QStringLiteral("1.0"));
    bool mixed = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mixed = mixed || (w.Node[5]->currentText() == QStringLiteral("Node 007") && w.PFBV->text() == drive1);
    });
    watch.start();
    // The PID node is picked while drive 1's late 298 reply is waiting.
    ASSERT_TRUE(ActWhileALateReplyIsAwaited(sim, 1, 298, [&] {
        w.Node[5]->setFocus();
        QTest::keyClick(w.Node[5], Qt::Key_Down);
    }));
    ASSERT_EQ(w.Node[5]->currentText(), QStringLiteral("Node 007"));
    // Right after the pick, the display shows not read and the chart is empty.
    EXPECT_EQ(w.PFBV->text(), notRead);
    EXPECT_EQ(w.PIDCHART->PointCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.PFBV->text() != notRead; }, 10000));
    EXPECT_NE(w.PFBV->text(), drive1);
    EXPECT_FALSE(mixed) << "drive 1's PID feedback landed under Node 007";
    // The knobs now hold drive 7's gains.
    EXPECT_EQ(w.PGAIN_LBL->text(), QStringLiteral("4.0")) << "the knob kept drive 1's gain";
    EXPECT_EQ(w.ITIME_LBL->text(), QStringLiteral("5.0"));
    EXPECT_EQ(w.DTIME_LBL->text(), QStringLiteral("0.60"));
    QTest::mouseClick(w.MonitorMenu->widgetForAction(w.StopB), Qt::LeftButton);
    sim.AimFaults(1, 298, drivesim::Faults());
    // No write reached either drive: the pick changed the knobs without writing.
    for (const drivesim::Request &r : sim.Log())
        EXPECT_NE(r.frame[1], 6) << "nothing written";
}
