// The trend recorder's acquisition on the real master against the simulated drive: Start's
// refusals and references, the passes, the trigger, the sample divisor, failed sweeps, the keypad
// beside a run, network nodes and the ends of a run.
#include "link/errform.h"
#include "link/linkport.h"
#include "link/netscan.h"
#include "link/registers.h"
#include "link/serial.h"
#include "platform/digital.h"
#include "platform/pagecontrol.h"
#include "platform/stripchart.h"
#include "tests/support/fake_services.h"
#include "tests/support/link_probe.h"
#include "tests/support/test_line.h"
#include "tests/trend/trend_fixture.h"
#include "trend/acquisition.h"
#include "trend/oscdialogs.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// Combo items (0-based) of the catalogue and the registers behind them.
constexpr int ItemFrequency = 2, ItemDcBus = 4, ItemCurrent = 5, ItemPidFeedback = 7, ItemPulses = 13;
// Register numbers the tests aim faults, ramps and values at; each is matched against the register
// field of the read requests that Reads() pulls out of the simulator's log.
constexpr int RegDcBusVoltage = 294, RegOutputCurrentReg = 295, RegPidFeedbackReg = 298, RegPulses = 304;

// The warning the window shows when a run stops because the drive no longer answers. The tests
// expect it word for word, so a change to the window's text must also be made here.
const QString CommFailed =
    QStringLiteral("Communication failed, Trendrecorder stopped!, Press Start to Retry.");

// Fixture for the acquisition tests: TrendWindowTest provides the window `w`, the simulated drive
// `sim`, the scripted prompts `msgs` and the log, and this class adds readers for the requests
// sent and the record file written.
class Acquisition : public TrendWindowTest {
protected:
    void SetUp() override {
        TrendWindowTest::SetUp();
        // Start stays disabled until the window's show has run, so without this line StartBClick
        // would do nothing in the tests.
        w->Start1->setEnabled(true); // the window's show does this once it is built
    }
    void RecorderOn() {
        // The recorder must be on before a run for DataLines() to find a file. The ASSERT stops
        // the calling test only if the Recording action left the session's flag off.
        w->Recording1->trigger();
        ASSERT_TRUE(w->Session().TrendRecorderOn);
    }
    // Reads of the drive in order, as (station, register).
    std::vector<std::pair<int, int>> Reads() const {
        std::vector<std::pair<int, int>> out;
        // A request counts as a read only when it is an 8-byte frame with function code 3. The
        // station is byte 0 and the register is bytes 2 and 3, high byte first, so bytes 01 03 01
        // 24 give (1, 292).
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8 && Byte(r.frame[1]) == 3)
                out.emplace_back(Byte(r.frame[0]), Byte(r.frame[2]) << 8 | Byte(r.frame[3]));
        return out;
    }
    // Keypad passes among the reads from `from` on: each begins with the status word.
    int KeypadPassesSince(size_t from) const {
        // `from` is an index into the same list that Reads() returns, normally its size taken when
        // the keypad opened. Only RegStatus reads are counted, because each keypad pass starts
        // with one.
        const auto reads = Reads();
        int n = 0;
        for (size_t k = from; k < reads.size(); ++k)
            n += reads[k].second == RegStatus ? 1 : 0;
        return n;
    }
    QStringList DataLines() const {
        // An empty list means the record file could not be opened, which a test sees as no data
        // lines. Only lines that contain ";TM=" are kept, which drops everything in the file that
        // is not a sample.
        QFile f(w->Session().RecordFile.Path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.contains(";TM="))
                lines << QString::fromLatin1(l);
        return lines;
    }
    // Fields are fixed columns: field n is the 8 characters that start at column 3 + 12·(n−1).
    // Field 1 is therefore characters 3 to 10 and field 2 characters 15 to 22. Text that does not
    // parse as a number gives 0.
    static double Field(const QString &line, int n) { return line.mid((n - 1) * 12 + 3, 8).toDouble(); }

    bool TrendAutoPlayback() const { return w->TrendPlayer->TrendAutoPlayback; }
    // The number a value label shows.
    static double LabelNumber(const QLabel *l) {
        // Matches labels of the form "digit: number", for example "3: 0.0 A" gives 0.0. A label
        // with no number, such as "2: ", gives −1e9, which no drive value can equal.
        const auto m = QRegularExpression(QStringLiteral("^\\d: *(-?[0-9.]+)")).match(l->text());
        return m.hasMatch() ? m.captured(1).toDouble() : -1e9;
    }
};

} // namespace

// With no signal chosen, F6 must show only the information prompt. The drive gets no request and
// every control keeps its idle state.
TEST_F(Acquisition, NoSignalSelectedSendsNothing) {
    msgs.Expect(MsgKind::Information, QStringLiteral("No signal(s) selected!"));
    w->activateWindow();
    // The key click reaches the window's shortcut only once the window is active, which is why the
    // test waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_F6); // Start Trending
    QTest::qWait(50);
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_FALSE(w->Acquiring());
    EXPECT_FALSE(TrendRunning);
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_FALSE(w->Stop1->isEnabled());
    EXPECT_TRUE(w->Signal[1]->isEnabled());
    EXPECT_TRUE(w->Trigger1->isEnabled());
}

// Each refusal is checked before anything is sent. First, network mode without a scan. Then, with
// a serial connection, the playback-only state. Each refusal has its own expected prompt.
TEST_F(Acquisition, RefusalsBeforeTheWire) {
    ConnectionType = 1;
    NetworkScanned = false;
    msgs.Expect(MsgKind::Information, QStringLiteral("Please scan network first!"));
    w->StartBClick();
    ConnectionType = 0;
    TrendOffline = true;
    msgs.Expect(MsgKind::Information, QStringLiteral("Option not active, playback mode only!"));
    w->StartBClick();
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_FALSE(w->Acquiring());
}

// A rated current of 0 leaves the current channel without a 100 % value. The chart then has no
// point for that channel, but its label still shows the value.
TEST_F(Acquisition, ReferencesThenTheChannelsInOrder) {
    sim.SetRegister(1, RegMotorRatedCurrent, 0); // a rated current of 0: the current shows "-"
    Choose(1, ItemFrequency);
    Choose(3, ItemCurrent);
    w->StartBClick();
    ASSERT_TRUE(w->Acquiring());
    EXPECT_TRUE(TrendRunning);
    ASSERT_TRUE(WaitSweeps(3));
    w->StopBClick();
    const auto reads = Reads();
    ASSERT_GE(reads.size(), 9u);
    // The three reference reads of station 1 come first. After them the channels are read in their
    // slot order, three sweeps of two reads each. The slots without a signal are never read.
    const std::vector<int> head{103, 2, 1, 292, 295, 292, 295, 292, 295};
    for (size_t k = 0; k < head.size(); ++k)
        EXPECT_EQ(reads[k].second, head[k]) << k;
    // A reference read is stored in every slot that uses the station, so slot 6 holds 60 even
    // though only slots 1 and 3 were chosen.
    EXPECT_FLOAT_EQ(SlotMaxFrequency[6], 60.0f);
    EXPECT_FLOAT_EQ(SlotMotorVoltage[4], 230.0f);
    EXPECT_FLOAT_EQ(SlotMotorCurrent[1], 0.0f);
    // No 100 % to divide by: the value shows, the chart has no point for it.
    EXPECT_EQ(w->SC[3]->text(), QStringLiteral("3: 0.0 A"));
    const int last = w->Buffer()->PointCount() - 1;
    EXPECT_FALSE(w->Buffer()->ChannelValue(3, last).has_value());
    EXPECT_TRUE(w->Buffer()->ChannelValue(1, last).has_value());
    EXPECT_TRUE(w->SC[1]->text().startsWith(QStringLiteral("1: "))) << w->SC[1]->text().toStdString();
    EXPECT_EQ(w->SC[2]->text(), QStringLiteral("2: "));
    EXPECT_EQ(sim.OverlapCount(), 0);
    // "Trens" is how the window writes the log line when the recorder is off. The test matches
    // that exact text.
    EXPECT_TRUE(Log.contains(QStringLiteral("Start Trens Recorder: Recording OFF")));
    EXPECT_TRUE(Log.contains(QStringLiteral("Stop Trend Recorder")));
}

// A drive that is silent from the first reference read on. The error window is answered with
// Abort, then the warning follows. The run ends without ever going past the first register.
TEST_F(Acquisition, SilentDriveAtStartStopsWithTheErrorWindow) {
    Choose(1, ItemFrequency);
    drivesim::Faults f;
    f.silent = true;
    sim.SetFaults(f);
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    msgs.Expect(MsgKind::Warning, CommFailed);
    w->StartBClick();
    // StartBClick only starts the run. The reads happen afterwards in the reader, so the test then
    // waits for the run to end.
    EXPECT_TRUE(w->Acquiring()) << "the click returns; its reads are the reader's";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring(); }, 10000));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(w->Session().TrendStopRequested);
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_FALSE(w->Stop1->isEnabled());
    EXPECT_FALSE(w->Keypad1->isEnabled());
    // The signals stay locked until Stop.
    EXPECT_FALSE(w->Signal[1]->isEnabled());
    EXPECT_FLOAT_EQ(SlotMaxFrequency[1], 60.0f);
    EXPECT_FLOAT_EQ(SlotMaxFrequency[6], 60.0f);
    for (const auto &r : Reads())
        EXPECT_EQ(r.second, 103) << "no later register is read";
    w->StopBClick();
    EXPECT_TRUE(w->Signal[1]->isEnabled());
}

// The reply to one reference read is held back by 60 ms. Stop fires after 25 ms, while that reply
// is still owed, so the run must end before any channel is read.
TEST_F(Acquisition, StopDuringTheReferencesStartsNoRun) {
    Choose(1, ItemFrequency);
    drivesim::Faults late;
    late.lateMs = 60; // within the reply time-out
    sim.AimFaults(1, RegMotorRatedCurrent, late);
    QTimer::singleShot(25, w.get(), [&] { w->Stop1->trigger(); });
    w->StartBClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring(); }, 5000));
    EXPECT_FALSE(TrendRunning);
    QTest::qWait(100);
    for (const auto &r : Reads())
        EXPECT_NE(r.second, 292) << "no channel is read";
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_TRUE(w->Signal[1]->isEnabled());
}

// The table lists each action's expected enabled state while a run is going and again after Stop.
// Recording-off is disabled in both states here because the recorder was never turned on.
TEST_F(Acquisition, ControlStatesWhileRunningAndAfterStop) {
    Choose(1, ItemFrequency);
    w->StartBClick();
    ASSERT_TRUE(w->Acquiring());
    struct State {
        const char *name;
        QAction *action;
        bool running, idle;
    };
    const std::vector<State> states{
        {"Start", w->Start1, false, true},
        {"Stop", w->Stop1, true, false},
        {"SampleRate", w->SampleRate, false, true},
        {"Clear", w->ClearB, false, true},
        {"Open", w->Playback1, false, true},
        {"Triggering", w->Trigger1, false, true},
        {"RealValues", w->ShowRealValues, false, true},
        {"Cursor", w->CursorModeOn1, false, true},
        {"Print", w->PrintBtn, false, true},
        {"Export", w->Export1, false, true},
        {"Save", w->SaveRecord1, false, true},
        {"RecorderOn", w->Recording1, false, true},
        {"RecorderOff", w->Recording_off1, false, false},
        {"Keypad", w->Keypad1, true, false},
    };
    for (const State &s : states)
        EXPECT_EQ(s.action->isEnabled(), s.running) << s.name << " running";
    EXPECT_FALSE(w->Signal[1]->isEnabled());
    EXPECT_FALSE(w->SampleBox->isEnabled());
    EXPECT_FALSE(w->PageControl1->widget(TOscilloscope::ScalingPage)->isEnabled());
    // Edge, level and channel of the trigger act during a run; only the command is off.
    EXPECT_TRUE(w->PageControl1->widget(TOscilloscope::TriggeringPage)->isEnabled());
    for (QWidget *c :
         std::initializer_list<QWidget *>{w->Edge, w->TRIGGERLEV, w->Triggerchannel, w->Singleshot})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    TTrendPlayback &p = *w->TrendPlayer;
    const std::initializer_list<QAction *> transport{p.AutomaticPlayback1, p.Forward1,     p.FastForward1,
                                                     p.HomeStartPoint1,    p.FastReverse1, p.Reverse1};
    for (QAction *a : transport)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString() << " running";
    EXPECT_TRUE(w->OSC1->toolTip().isEmpty());
    w->Stop1->trigger();
    EXPECT_FALSE(w->Acquiring());
    EXPECT_FALSE(TrendRunning);
    for (const State &s : states)
        EXPECT_EQ(s.action->isEnabled(), s.idle) << s.name << " idle";
    EXPECT_TRUE(w->Signal[1]->isEnabled());
    EXPECT_TRUE(w->SampleBox->isEnabled());
    EXPECT_TRUE(w->PageControl1->widget(TOscilloscope::TriggeringPage)->isEnabled());
    for (QAction *a : transport)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString() << " idle";
    EXPECT_FALSE(TrendAutoPlayback());
    EXPECT_FALSE(w->OSC1->toolTip().isEmpty());
    // After Stop the test allows one request at most. That is the read already sent before Stop
    // was handled. Any more would mean the reader kept running.
    const int sent = sim.RequestCount();
    QTest::qWait(100);
    EXPECT_LE(sim.RequestCount(), sent + 1) << "at most the read that was on its way";
}

TEST_F(Acquisition, RisingRampWithSingleShotRecordsFromTheFirstValueAtTheLevel) {
    // DC bus voltage, 1 V per count, rising from 0 to 100 V in 1.5 s.
    sim.AddRamp({RegDcBusVoltage, 0, 100, 1500});
    w->RealVal->setChecked(true);
    Choose(1, ItemDcBus);
    Choose(2, ItemFrequency);
    w->Triggerchannel->setCurrentIndex(1);
    w->TRIGGERLEV->setText(QStringLiteral("30"));
    w->Singleshot->setChecked(true);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(w->Session().TrendTriggerArmed);
    ASSERT_TRUE(WaitSweeps(10));
    EXPECT_FALSE(w->Session().TrendTriggerArmed) << "single shot";
    w->StopBClick();
    const QStringList lines = DataLines();
    ASSERT_FALSE(lines.isEmpty());
    // Field 1 of the first data line is the bus voltage when the trigger fired, so it must be at
    // least the 30 V level.
    EXPECT_GE(Field(lines.first(), 1), 30.0) << lines.first().toStdString();
    // Nothing was plotted before the trigger either: the chart's first point is the first line's.
    ASSERT_GE(w->Buffer()->PointCount(), 1);
    EXPECT_GE(w->Buffer()->ChannelValue(1, 0).value_or(0), 30.0);
    // The trigger waited: reads of the level channel came before the first sweep.
    const auto reads = Reads();
    const auto firstFrequency =
        std::find_if(reads.begin(), reads.end(), [](auto r) { return r.second == 292; });
    // The first three reads are references, so counting starts at reads.begin()+3. More than one
    // bus-voltage read before the first frequency read shows that the trigger polled while it
    // waited.
    EXPECT_GT(std::count_if(reads.begin() + 3, firstFrequency, [](auto r) { return r.second == 294; }), 1);
}

// Trigger channel 4 has no signal, so Start says so and the run goes on untriggered, with the
// trigger disarmed.
TEST_F(Acquisition, TriggerChannelNotUsedRunsUntriggered) {
    Choose(1, ItemFrequency);
    w->Triggerchannel->setCurrentIndex(4);
    msgs.Expect(MsgKind::Information, QStringLiteral("Trigger channel selected is not activated!"));
    w->StartBClick();
    EXPECT_FALSE(w->Session().TrendTriggerArmed);
    ASSERT_TRUE(WaitSweeps(2));
}

// With divisor 5, only every fifth sweep writes a line. After 23 sweeps, for example, there are 4
// lines and the sweep count left over is 3. The test uses GoodSweeps() itself because the run may
// go past 23 before Stop takes effect.
TEST_F(Acquisition, DivisorFiveWritesALineEveryFifthSweep) {
    Choose(1, ItemFrequency);
    Choose(2, ItemPulses);
    w->SampleBox->setCurrentIndex(1); // "Fast"
    ASSERT_EQ(w->Session().TrendSampleDivisor, 5);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(23));
    w->StopBClick();
    const int sweeps = w->Acquisition().GoodSweeps();
    EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, sweeps / 5);
    EXPECT_EQ(DataLines().size(), sweeps / 5);
    EXPECT_EQ(w->POSREADOUT->Value(), sweeps / 5); // the readout, drawn now and then, ends exact
    EXPECT_EQ(w->Session().TrendSweepCount, sweeps % 5);
    EXPECT_TRUE(Log.contains(QStringLiteral("Start Trend Recorder: Recording ON, Rate:Fast")));
}

TEST_F(Acquisition, StartLogsTheRecorderAndItsRate) {
    struct Case {
        bool recorder;
        int item;
        QString line;
    };
    // TrendCustomDivisor is global, so the test sets it back to 10 at the end. Otherwise the next
    // test would start with 7.
    TrendCustomDivisor = 7;
    Choose(1, ItemFrequency);
    const std::vector<Case> cases{
        {false, 0, QStringLiteral("Start Trens Recorder: Recording OFF")},
        {true, 2, QStringLiteral("Start Trend Recorder: Recording ON, Rate:Medium")},
        {true, 5, QStringLiteral("Start Trend Recorder: Recording ON, Custom Rate: 7")},
    };
    // From the second case on, Start with the recorder on asks whether to keep the previous
    // recording. Allow answers No each time without the test having to expect it.
    msgs.Allow(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::No);
    for (const Case &c : cases) {
        if (c.recorder && !w->Session().TrendRecorderOn)
            RecorderOn();
        w->SampleBox->setCurrentIndex(c.item);
        Log.clear();
        w->StartBClick();
        ASSERT_TRUE(WaitSweeps(1));
        w->StopBClick();
        EXPECT_TRUE(Log.contains(c.line)) << Log.join(QLatin1Char('\n')).toStdString();
    }
    TrendCustomDivisor = 10;
}

TEST_F(Acquisition, FullRecorderEndsTheRunAsStopDoes) {
    Choose(1, ItemFrequency);
    RecorderOn();
    // Two samples short of the file's limit, so two sweeps fill it. The warning then ends the run
    // the way Stop does, and the count lands exactly on the maximum.
    w->Session().RecordFile.TrendRecordedSamples = TrendFileMaxSamples - 2;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Trend Recorder is full!"));
    Log.clear();
    w->StartBClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring(); }, 5000));
    EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, TrendFileMaxSamples);
    EXPECT_TRUE(Log.contains(QStringLiteral("Stop Trend Recorder")));
    EXPECT_FALSE(TrendRunning);
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_FALSE(w->Keypad1->isEnabled());
    EXPECT_TRUE(w->DemoMode->isEnabled()) << "every end of a run offers the demo again";
}

// A bus at 10 V never reaches the 500 V level, so the armed trigger keeps the gate shut. Switching
// the trigger channel to 0 during the run must disarm it and let sweeps through.
TEST_F(Acquisition, AutoWhileRunningDisarmsAWaitingTrigger) {
    Choose(1, ItemDcBus);
    Choose(2, ItemFrequency);
    sim.SetRegister(1, RegDcBusVoltage, 10);
    w->Triggerchannel->setCurrentIndex(1);
    w->TRIGGERLEV->setText(QStringLiteral("500"));
    w->StartBClick();
    ASSERT_TRUE(w->Session().TrendTriggerArmed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() > 10; }, 5000));
    EXPECT_EQ(w->Acquisition().GoodSweeps(), 0) << "the gate stays shut below the level";
    EXPECT_EQ(w->Buffer()->PointCount(), 0);
    w->Triggerchannel->setCurrentIndex(0);
    EXPECT_FALSE(w->Session().TrendTriggerArmed);
    ASSERT_TRUE(WaitSweeps(3));
}

TEST_F(Acquisition, SampleRateItems) {
    struct Case {
        int item;
        Word divisor;
    };
    TrendCustomDivisor = 7;
    // Combo item to divisor: 0 gives 1, 1 gives 5, 2 gives 10, 3 gives 15, 4 gives 20, 5 gives the
    // custom divisor (7 here). No selection (−1) gives 10.
    for (const Case &c :
         {Case{0, 1}, Case{1, 5}, Case{2, 10}, Case{3, 15}, Case{4, 20}, Case{5, 7}, Case{-1, 10}}) {
        w->SampleBox->setCurrentIndex(c.item);
        EXPECT_EQ(w->Session().TrendSampleDivisor, c.divisor) << c.item;
    }
    // On the Custom item "Custom sample rate" is on, and the value its dialog gives is taken.
    w->SampleBox->setCurrentIndex(5);
    EXPECT_TRUE(w->CustomSampleRate->isEnabled());
    // A stub in place of the custom-rate dialog, returning 12. Triggering the action must store 12
    // both globally and in the session.
    w->CustomRateDialog = [] { return std::optional<int>(12); };
    w->CustomSampleRate->trigger();
    EXPECT_EQ(TrendCustomDivisor, 12);
    EXPECT_EQ(w->Session().TrendSampleDivisor, 12);
    // The menus' Sample Rate offers the same items.
    QMenu *rates = w->SampleRate->menu();
    ASSERT_NE(rates, nullptr);
    // The menu has the combo's six items, with Custom checked because item 5 is selected. Choosing
    // item 3 from the menu moves the combo too, and sets the divisor to 15.
    ASSERT_EQ(rates->actions().size(), 6);
    EXPECT_TRUE(rates->actions()[5]->isChecked());
    rates->actions()[3]->trigger();
    EXPECT_EQ(w->SampleBox->currentIndex(), 3);
    EXPECT_EQ(w->Session().TrendSampleDivisor, 15);
    w->SampleBox->setCurrentIndex(0);
    EXPECT_FALSE(w->CustomSampleRate->isEnabled());
    TrendCustomDivisor = 10;
}

TEST_F(Acquisition, FailedSweepsAreNotRecordedAndShowTheLinkLost) {
    struct Case {
        const char *name;
        drivesim::Faults fault;
    };
    drivesim::Faults silent;
    silent.silent = true;
    // Five silent replies use up every attempt of one quiet read, so exactly one sweep fails. The
    // exception fault needs only one reply, because a refusal fails the read at once.
    silent.count = 5; // one quiet read's attempts
    drivesim::Faults exception;
    exception.exceptionCode = 2;
    exception.count = 1;
    for (const Case &c : {Case{"silent", silent}, Case{"exception 2", exception}}) {
        SCOPED_TRACE(c.name);
        Choose(1, ItemFrequency);
        Choose(2, ItemCurrent);
        RecorderOn();
        w->StartBClick();
        ASSERT_TRUE(WaitSweeps(2));
        // The fault is aimed at channel 2's register, so channel 1 of the same sweep was already
        // read when the sweep fails.
        sim.AimFaults(1, RegOutputCurrentReg, c.fault);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->Acquisition().FailedSweeps() >= 1; }, 10000));
        EXPECT_TRUE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
        const int good = w->Acquisition().GoodSweeps();
        ASSERT_TRUE(WaitSweeps(good + 2));
        EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get())) << "a good sweep takes the sign away";
        EXPECT_TRUE(w->Acquiring()) << "the run goes on";
        w->StopBClick();
        // A failed sweep writes no line, so the samples recorded must equal the good sweeps.
        EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, w->Acquisition().GoodSweeps());
        w->Recording_off1->trigger();
        // Each case turns the recorder off and back on, and that asks about the previous
        // recording. Allow answers No so the next iteration needs no script of its own.
        msgs.Allow(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::No);
    }
}

// An adapter that answers every request late, beyond the reply time-out, and in turn: the
// references and every recorded field are the register's own, each register holding a value no
// other has.
TEST_F(Acquisition, ASlowAdapterNeverRecordsAnotherRegistersValue) {
    // Every register gets a value no other has: 30.00 Hz, 4321 pulses, 4.2 A and 230.0 V. Any
    // reply matched to the wrong request would show up as a wrong number.
    sim.SetRegister(1, RegOutputFrequency, 3000); // 30.00 Hz
    sim.SetRegister(1, RegPulses, 4321);
    sim.SetRegister(1, RegMotorRatedCurrent, 42);
    sim.SetRegister(1, RegMotorRatedVoltage, 2300);
    // Each reply comes 250 ms late, beyond the reply time-out. The run must then keep requests and
    // late replies paired without sending a new request while a reply is still owed.
    sim.SetSlowAdapter({.lagMs = 250});
    w->RealVal->setChecked(true);
    Choose(1, ItemFrequency);
    Choose(2, ItemPulses);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(w->Acquiring());
    // Late replies make sweeps slow, so the wait for four sweeps is allowed 30 s.
    ASSERT_TRUE(WaitSweeps(4, 30000));
    w->StopBClick();
    for (int k = 1; k <= 6; ++k) {
        EXPECT_FLOAT_EQ(SlotMaxFrequency[size_t(k)], 60.0f) << k;
        EXPECT_FLOAT_EQ(SlotMotorVoltage[size_t(k)], 230.0f) << k;
        EXPECT_FLOAT_EQ(SlotMotorCurrent[size_t(k)], 4.2f) << k;
    }
    const QStringList lines = DataLines();
    ASSERT_GE(lines.size(), 4);
    for (const QString &line : lines) {
        EXPECT_DOUBLE_EQ(Field(line, 1), 30.0) << line.toStdString();
        EXPECT_DOUBLE_EQ(Field(line, 2), 4321.0) << line.toStdString();
    }
    EXPECT_EQ(sim.OverlapCount(), 0) << "no request for another register while a reply was owed";
}

// One reply very late (in reply time-outs of 100 ms), the requests sent meanwhile answered in turn
// behind it: no sweep shows or records another register's value, the lost-link sign is up while the
// line is out of step, and the right values are recorded again after.
namespace {
// How late the one reply is, in reply time-outs of 100 ms; it may be a refusal, which can answer
// any request.
struct LateCase {
    // How late the one reply is, in units of 100 ms: 7 gives 700 ms, 100 gives 10 s.
    int timeouts;
    // When nonzero, the late reply is a refusal with this exception code, passed on to the
    // simulator.
    int refusal = 0;
};
class AcquisitionOneLateReply : public Acquisition, public ::testing::WithParamInterface<LateCase> {};
} // namespace

TEST_P(AcquisitionOneLateReply, NeverRecordsAnotherRegistersValue) {
    sim.SetRegister(1, RegOutputFrequency, 3000); // 30.00 Hz
    sim.SetRegister(1, RegPulses, 4321);
    w->RealVal->setChecked(true);
    Choose(1, ItemFrequency);
    Choose(2, ItemPulses);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(w->Acquiring());
    ASSERT_TRUE(WaitSweeps(2));
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get()));

    // The replies held behind the late one come one after another, each in its wire time, as a
    // slave that answers in turn sends them.
    sim.SetWireTime(9600, 10);
    // lateMs also sets the time limits of the waits below, so longer delays get longer waits.
    const int lateMs = GetParam().timeouts * 100;
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = lateMs, .lateException = GetParam().refusal});
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->COMMLOSTLABEL->isVisibleTo(w.get()); }, lateMs + 5000))
        << "the lost-link sign while out of step";
    // Back in step: the sign goes, and the sweeps are good again.
    int good = 0;
    // Each time the sign is still up, `good` is reset to the current count. The wait ends only
    // after three more good sweeps with the sign down, so the count starts from when the line was
    // back in step.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (w->COMMLOSTLABEL->isVisibleTo(w.get())) {
                good = w->Acquisition().GoodSweeps();
                return false;
            }
            return w->Acquisition().GoodSweeps() >= good + 3;
        },
        lateMs + 15000));
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    w->StopBClick();
    EXPECT_GE(w->Acquisition().FailedSweeps(), 1);

    const TrendBuffer &buffer = *w->Buffer();
    int values = 0;
    // Every value on the chart, whichever sweep it came from, must be that channel's own register
    // value. Points without a value for a channel are skipped, not counted as wrong.
    for (int i = 0; i < buffer.PointCount(); ++i) {
        for (const auto &[ch, expected] : {std::pair{1, 30.0}, std::pair{2, 4321.0}}) {
            if (const std::optional<double> v = buffer.ChannelValue(ch, i)) {
                ++values;
                EXPECT_DOUBLE_EQ(*v, expected) << "channel " << ch << " point " << i;
            }
        }
    }
    // At least five points with both channels, so the check above covered real data.
    EXPECT_GE(values, 2 * 5);
    const QStringList lines = DataLines();
    // Each good sweep must give one line here. No line may come from a sweep that was out of step.
    EXPECT_EQ(lines.size(), w->Acquisition().GoodSweeps());
    for (const QString &line : lines) {
        EXPECT_DOUBLE_EQ(Field(line, 1), 30.0) << line.toStdString();
        EXPECT_DOUBLE_EQ(Field(line, 2), 4321.0) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Trend, AcquisitionOneLateReply,
                         ::testing::Values(LateCase{7}, LateCase{10}, LateCase{30}, LateCase{100},
                                           LateCase{10, 2}, LateCase{30, 4}),
                         [](const auto &info) {
                             // The test name is built from the case. For example, LateCase{30, 4}
                             // becomes "By30TimeOutsARefusal".
                             return "By" + std::to_string(info.param.timeouts) + "TimeOuts" +
                                    (info.param.refusal ? "ARefusal" : "");
                         });

// What the sign showed as each request left: the outage is seen from its first failed read, not
// from the end of its sweep, and it stays through the next sweep that fails until one is good.
TEST_F(Acquisition, LinkLostSignFromTheFirstFailedReadUntilAGoodSweep) {
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    std::vector<bool> signAtSend;
    sim.ClearLog();
    // Records whether the sign was visible at the moment each frame was written, one entry per
    // request in the simulator's log. The two lists are compared index by index below.
    const auto watch = QObject::connect(&port, &LinkPort::FrameWritten, w.get(), [&] {
        signAtSend.push_back(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    });
    drivesim::Faults silent;
    silent.silent = true;
    // Ten silent replies are five attempts each for two reads of channel 1, so two sweeps in a row
    // fail.
    silent.count = 10; // the attempts of two reads of channel 1: two sweeps in a row fail
    sim.AimFaults(1, RegOutputFrequency, silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Acquisition().FailedSweeps() >= 2; }, 10000));
    const int good = w->Acquisition().GoodSweeps();
    ASSERT_TRUE(WaitSweeps(good + 1));
    QObject::disconnect(watch);
    w->StopBClick();
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get())) << "a good sweep takes the sign away";

    const std::vector<drivesim::Request> log = sim.Log();
    ASSERT_EQ(log.size(), signAtSend.size());
    // Requests as sent: 5 silent attempts at channel 1, channel 2, 5 more at channel 1, channel 2,
    // then the good sweep's two reads (channel 2 of it sent with the sign still up). The link's own
    // reads of two registers, that find the line in step after a silence, are left out.
    std::vector<int> regs;
    std::vector<bool> signs;
    for (size_t i = 0; i < log.size(); ++i) {
        // Two-register reads (count byte 5 equal to 2) are the link's own checks after a silence.
        // They are dropped from both lists so the indexes below count only channel reads.
        if (log[i].frame.size() == 8 && Byte(log[i].frame[1]) == 3 && Byte(log[i].frame[5]) == 2)
            continue;
        regs.push_back(Byte(log[i].frame[2]) << 8 | Byte(log[i].frame[3]));
        signs.push_back(signAtSend[i]);
    }
    signAtSend = signs;
    size_t k = 0;
    // Skips the requests of the sweep already under way when the fault was aimed, so that k is the
    // first read of the faulted channel.
    while (k < regs.size() && regs[k] != RegOutputFrequency)
        ++k; // the end of the sweep that was on its way
    // Fourteen requests from k: 5 attempts, channel 2, 5 attempts, channel 2, then the good
    // sweep's two reads.
    ASSERT_LE(k + 14, regs.size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(regs[k + i], RegOutputFrequency);
    EXPECT_EQ(regs[k + 5], RegOutputCurrentReg);
    EXPECT_FALSE(signAtSend[k]) << "nothing has failed yet";
    EXPECT_TRUE(signAtSend[k + 5]) << "channel 1 failed: the sign is up while channel 2 is read";
    for (size_t i = k + 5; i < k + 14; ++i)
        EXPECT_TRUE(signAtSend[i]) << "request " << i << ": up until a whole sweep is good";
}

// Closing the port during a run gives the link's one OFFLINE error. The run stops at that first
// failure and no second prompt may follow.
TEST_F(Acquisition, PortClosedMidRunStopsWithOneMessage) {
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    // The link says it once; the run stops at that first failure.
    msgs.Expect(MsgKind::Error,
                QStringLiteral("Communication status: OFFLINE, please select communication setup!"));
    port.CloseLinkPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(msgs.Shown.size(), 1);
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_FALSE(TrendRunning);
}

// The adapter pulled out during a recording: the run ends as Stop, the port is closed and shown
// OFFLINE with the device named once, nothing more is written, and a run starts again once a
// device is back and ONLINE.
TEST_F(Acquisition, ADeviceRemovedDuringARecordingEndsTheRunAndStartWorksOnceItIsBack) {
    // A drive of its own whose device can disappear during the run. The fixture's drive `sim` is
    // used again later, once the test reopens the port on it.
    auto gone = std::make_unique<drivesim::DriveSim>();
    gone->AddStation(1);
    gone->SetRegister(1, RegMaxFrequency, 6000);
    gone->Start();
    const QString device = gone->DevicePath();
    port.OpenCommPort(0, device);
    ASSERT_TRUE(port.PortOpen());
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(3));
    int written = 0;
    // Counts frames written after the device was reported lost. There must be none.
    QObject::connect(&port, &LinkPort::FrameWritten, w.get(), [&] { written += port.DeviceLost() ? 1 : 0; });
    msgs.Expect(MsgKind::Error,
                QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                               "Communication is OFFLINE. Connect the device again and go ONLINE.")
                    .arg(device));
    // Destroying the simulator removes the device while the recording is running.
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring() && msgs.AllShown(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(msgs.Shown.size(), 1) << msgs.Shown.join('|').toStdString();
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    EXPECT_FALSE(TrendRunning);
    EXPECT_TRUE(w->Start1->isEnabled()) << "ended as Stop ends it";
    EXPECT_TRUE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    EXPECT_EQ(written, 0);
    // The file ends at the last good sweep. A read cut off by the removal must not leave a line.
    EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, w->Acquisition().GoodSweeps()) << "no stale line";
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" : OFFLINE"))) << w->windowTitle().toStdString();

    port.OpenCommPort(0, sim.DevicePath());
    ASSERT_TRUE(port.PortOpen());
    // Setting CommOnline stands for the user going ONLINE again. Start then has to run a normal
    // run on the reopened port.
    CommOnline = true; // ONLINE again
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    w->StopBClick();
    msgs.Allow(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::No);
}

TEST_F(Acquisition, KeypadBesideTheRunAlternatesWithWholeSweeps) {
    Choose(1, ItemPidFeedback);
    Choose(2, ItemPulses);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    w->Keypad1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadOpen; }, 5000)) << "shown between two passes";
    const size_t opened = Reads().size();
    // Five keypad passes after opening give room for several sweeps between passes. The check
    // below needs at least three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadPassesSince(opened) >= 5; }, 10000));
    w->StopBClick();
    EXPECT_FALSE(KeypadOpen) << "Stop closes the keypad";
    EXPECT_EQ(sim.OverlapCount(), 0);

    // The channels' reads in order, none skipped; once the keypad is open, whole sweeps between
    // keypad passes.
    const auto reads = Reads();
    std::vector<int> trend;
    for (const auto &r : reads)
        if (r.second == RegPidFeedbackReg || r.second == RegPulses)
            trend.push_back(r.second);
    // The channel reads alternate PID feedback then pulses with nothing skipped, so a keypad pass
    // never cuts a sweep in half.
    for (size_t k = 0; k < trend.size(); ++k)
        EXPECT_EQ(trend[k], k % 2 == 0 ? RegPidFeedbackReg : RegPulses) << k;
    int runs = 0;
    std::vector<int> run;
    bool afterKeypad = false;
    // Groups the channel reads after the keypad opened into runs divided by any other read. Each
    // run after the first status read must be exactly one whole sweep. Runs before that are only
    // cleared.
    for (size_t k = opened; k < reads.size(); ++k) {
        const bool mine = reads[k].second == RegPidFeedbackReg || reads[k].second == RegPulses;
        if (mine) {
            run.push_back(reads[k].second);
            continue;
        }
        if (!run.empty() && afterKeypad) {
            EXPECT_EQ(run, (std::vector<int>{RegPidFeedbackReg, RegPulses})) << "run " << runs;
            ++runs;
        }
        run.clear();
        afterKeypad = afterKeypad || reads[k].second == RegStatus;
    }
    EXPECT_GE(runs, 3);
}

// Start clicked while the keypad beside waits for a late reply: the click is handled inside that
// wait, and the run starts once the keypad's request is over instead of failing as a lost link.
TEST_F(Acquisition, StartWhileTheKeypadWaitsForItsReplyStartsOnceTheLinkIsFree) {
    Choose(1, ItemFrequency);
    // Opens the keypad, which polls the status register. The late reply on RegStatus puts the
    // keypad's request into a wait, and Start is clicked during that wait.
    Open();
    drivesim::Faults late;
    late.lateMs = 300;
    late.count = 1;
    sim.AimFaults(1, RegStatus, late);
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w->StartBClick(); }));
    ASSERT_TRUE(WaitSweeps(2)) << msgs.Shown.join('|').toStdString();
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    EXPECT_FALSE(KeypadOpen) << "Start closes the keypad";
    w->StopBClick();
}

TEST_F(Acquisition, NetworkChannelsReadTheirOwnNodes) {
    // Station 2 has maximum frequency 5000, so slot 2's reference is 50.0 against station 1's
    // 60.0.
    sim.AddStation(2);
    sim.SetRegister(2, RegMaxFrequency, 5000);
    ConnectionType = 1;
    NetworkScanned = true;
    CommOnline = true;
    // The node combos, as the window's network part fills them.
    for (int n = 1; n <= 6; ++n) {
        // Adds any NODE1–NODE6 combo the window does not yet have, as its network part would.
        // NodeCombo(n) then finds them by name.
        if (w->findChild<QComboBox *>(QStringLiteral("NODE%1").arg(n)))
            continue;
        auto *combo = new QComboBox(w.get());
        combo->setObjectName(QStringLiteral("NODE%1").arg(n));
    }
    for (int n = 1; n <= 6; ++n) {
        QComboBox *combo = w->Acquisition().NodeCombo(n);
        combo->clear();
        combo->addItems({QStringLiteral("Node 001"), QStringLiteral("Node 002")});
        // Every channel uses Node 001 except channel 2, which uses Node 002.
        combo->setCurrentIndex(n == 2 ? 1 : 0);
    }
    Choose(1, ItemFrequency);
    Choose(2, ItemFrequency);
    Choose(3, ItemCurrent);
    // Signal 3 is in use but has no node selected, so Start refuses before sending any request.
    w->Acquisition().NodeCombo(3)->setCurrentIndex(-1);
    msgs.Expect(MsgKind::Information, QStringLiteral("Signal 3 has no network node selected!"));
    w->StartBClick();
    EXPECT_FALSE(w->Acquiring());
    EXPECT_EQ(sim.RequestCount(), 0);

    Choose(3, 0); // not used: its node is neither needed nor read
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(3));
    w->StopBClick();
    const auto reads = Reads();
    // References are read per node in node order, then each sweep reads the channels in slot
    // order, each from its own node.
    const std::vector<std::pair<int, int>> head{{1, 103}, {1, 2},   {1, 1},   {2, 103}, {2, 2},
                                                {2, 1},   {1, 292}, {2, 292}, {1, 292}, {2, 292}};
    ASSERT_GE(reads.size(), head.size());
    for (size_t k = 0; k < head.size(); ++k)
        EXPECT_EQ(reads[k], head[k]) << k;
    EXPECT_FLOAT_EQ(SlotMaxFrequency[1], 60.0f);
    EXPECT_FLOAT_EQ(SlotMaxFrequency[2], 50.0f);
}

TEST_F(Acquisition, ClosingTheWindowMidReadEndsTheRunAndLeavesTheFileWhole) {
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(3));
    drivesim::Faults late;
    // 60 ms late, within the time-out, so the read still succeeds. It just keeps the read pending
    // long enough for the close to arrive while it waits.
    late.lateMs = 60; // within the reply time-out
    sim.AimFaults(1, RegOutputCurrentReg, late);
    // The close box while a read waits: the run ends when the read returns, then the window asks.
    const int before = sim.RequestCount();
    // Waits until the faulted register has been requested again before the close is scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() > before + 2; }, 5000));
    // A second ScriptedMessages that installs itself for the rest of the test. The save question
    // is allowed because the close comes from the timer and the test cannot tell exactly when.
    ScriptedMessages msgs;
    msgs.Allow(MsgKind::Information, QStringLiteral("Save recorder data?"), MsgResult::No);
    bool closed = false;
    QTimer::singleShot(40, w.get(), [&] {
        closed = true;
        w->close();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !w->Acquiring() && !w->isVisible(); }, 5000));
    EXPECT_FALSE(TrendRunning);
    EXPECT_FALSE(w->Session().RecordFile.TrendRecordFileOpen);
    const int sent = sim.RequestCount();
    QTest::qWait(300);
    EXPECT_EQ(sim.RequestCount(), sent) << "nothing read behind the closed window";
    const QStringList lines = DataLines();
    EXPECT_EQ(lines.size(), w->Session().RecordFile.TrendRecordedSamples);
    for (const QString &l : lines)
        EXPECT_EQ(l.size(), 89) << l.toStdString(); // 88 characters and the CR
}

TEST_F(Acquisition, FullChartStartsAgainAtTheNextSweep) {
    Choose(1, ItemFrequency);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(1));
    // Fill the chart to its last point, as a long run would.
    while (w->Buffer()->PointCount() < TrendBufferPoints)
        w->Buffer()->AddSweep(w->Buffer()->PointTime(w->Buffer()->PointCount() - 1), TrendBuffer::Sweep{});
    const int sweeps = w->Acquisition().GoodSweeps();
    ASSERT_TRUE(WaitSweeps(sweeps + 2));
    w->StopBClick();
    // The next real sweeps must start the chart over. Two more sweeps leave between 2 and 4
    // points, not a full buffer.
    EXPECT_LE(w->Buffer()->PointCount(), 4);
    EXPECT_GE(w->Buffer()->PointCount(), 2);
}

TEST_F(Acquisition, TriggerLevelTakesNumberKeysAndBadTextIsZero) {
    QLineEdit *e = w->TRIGGERLEV;
    e->clear();
    e->setFocus();
    // Letters are refused as they are typed: "a1x.5" leaves "1.5". Return formats it to two
    // decimals and stores it in the session.
    QTest::keyClicks(e, QStringLiteral("a1x.5"));
    EXPECT_EQ(e->text(), QStringLiteral("1.5"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text(), QStringLiteral("1.50"));
    EXPECT_DOUBLE_EQ(w->Session().TrendTriggerLevel, 1.5);
    // Text that does not read as a number becomes 0.00 when the field is left.
    e->setText(QStringLiteral("-.-"));
    w->TRIGGERLEVExit();
    EXPECT_EQ(e->text(), QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(w->Session().TrendTriggerLevel, 0.0);
    w->Edge->setCurrentIndex(1);
    EXPECT_TRUE(w->Session().TrendTriggerFalling);
    EXPECT_EQ(e->maxLength(), 8);
}

TEST_F(Acquisition, ElapsedClockCountsOnlyWhileRunning) {
    // Zeroes the elapsed clock. A tick while not running must leave it unchanged.
    w->Session().TrendElapsedTime = {};
    TrendRunning = false;
    w->ElapsedtimeTimer();
    EXPECT_EQ(w->Session().TrendElapsedTime[2], 0);
    TrendRunning = true;
    // 3725 ticks are what make the label read 01:02.05, so each of its three fields is checked
    // with a different nonzero value.
    for (int i = 0; i < 3725; ++i)
        w->ElapsedtimeTimer();
    TrendRunning = false;
    EXPECT_EQ(w->Timelabel->text(), QStringLiteral("01:02.05"));
}

TEST_F(Acquisition, TheKeypadOpenedHereIsOnlineOrOfflineAsThisWindowIs) {
    struct Case {
        bool trendOffline;
        bool staleFlag; // what the keypad's flag held from an earlier window
    };
    // The first case opens the keypad offline with the flag wrongly off from before. The second
    // opens it online with the flag wrongly on. In both, the window's own state must win.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.trendOffline ? "trend offline" : "trend online");
        TrendOffline = c.trendOffline;
        PanelOffline = c.staleFlag;
        w->Keypad1->setEnabled(true);
        w->Keypad1->trigger();
        ASSERT_TRUE(keypad->isVisible());
        EXPECT_EQ(PanelOffline, c.trendOffline);
        // Only an online keypad is registered with the scheduler for polling.
        EXPECT_EQ(sched.KeypadIsOpen(), !c.trendOffline) << "an offline keypad polls nothing";
        keypad->close();
        QTest::qWait(20);
    }
    TrendOffline = false;
}

TEST_F(Acquisition, AScanDuringARunEndsItAsStopDoes) {
    sim.AddStation(3);
    ConnectionType = 1;
    NetworkScanned = true;
    ScanNodeCount = 4;
    // Nodes 1 and 3 are marked present. Hiding and showing the window rebuilds the node lists from
    // them.
    NetworkNodes[1].Present = NetworkNodes[3].Present = true;
    w->hide();
    w->show(); // the node lists take the network
    Choose(1, ItemFrequency);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    // The scan window's act runs its timer handler once, which performs the scan within the
    // scripted dialog.
    msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted,
                      [](QDialog &d) { static_cast<TNETWSCAN &>(d).Timer1Timer(); });
    FakeServices services;
    // With FakeServices in place the scan is run through them, and their own event log gets the
    // "Stop Trend Recorder" line the test counts.
    services.Scan = [](LineTurn &turn) { ScanNetworkCommand(turn); };
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w->ScanNetw->trigger(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 20000));
    EXPECT_FALSE(w->Acquiring()) << "the run ended before the scan";
    EXPECT_FALSE(TrendRunning);
    EXPECT_TRUE(w->Start1->isEnabled());
    EXPECT_TRUE(w->DemoMode->isEnabled()) << "every end of a run offers the demo again";
    EXPECT_TRUE(NetworkNodes[3].Present);
    // With the services in place the event log is theirs.
    EXPECT_EQ(Logged(QStringLiteral("Communication busy"), &services.EventLog), 0);
    EXPECT_EQ(Logged(QStringLiteral("Stop Trend Recorder"), &services.EventLog), 1);
    // Node presence is global, so the nodes set above are cleared for the following tests.
    for (int a : {1, 3})
        NetworkNodes[size_t(a)].Present = false;
}

TEST_F(Acquisition, EdgeActsDuringARunAndAFailedTriggerReadShowsTheLinkLost) {
    sim.SetRegister(1, RegDcBusVoltage, 300);
    Choose(1, ItemDcBus);
    Choose(2, ItemFrequency);
    w->PageControl1->setCurrentIndex(TOscilloscope::TriggeringPage);
    w->Triggerchannel->setCurrentIndex(1);
    // 1000 V is far above the bus's 300 V. On the rising edge the trigger waits, while the reads
    // still go on.
    w->TRIGGERLEV->setText(QStringLiteral("1000"));
    w->StartBClick();
    ASSERT_TRUE(w->Session().TrendTriggerArmed);
    // Waiting for 1000 V on the rising edge: no sweep.
    const size_t before = Reads().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reads().size() >= before + 3; }, 10000));
    EXPECT_EQ(w->Acquisition().GoodSweeps(), 0);
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get())) << "a trigger that waits is no lost link";
    // The user turns the edge to Fall with the keyboard while the run goes on: the gate opens.
    ASSERT_TRUE(w->Edge->isEnabled());
    w->Edge->setFocus();
    // Down moves the Edge combo from Rise to Fall. 300 V is below 1000 V, so a falling trigger
    // opens the gate.
    QTest::keyClick(w->Edge, Qt::Key_Down);
    ASSERT_EQ(w->Edge->currentText(), QStringLiteral("Fall"));
    ASSERT_TRUE(WaitSweeps(2));
    // The drive stops answering the trigger's register: the window says the link is lost.
    drivesim::Faults silent;
    silent.silent = true;
    // A thousand silent replies keep the trigger's register failing for as long as the test waits.
    silent.count = 1000;
    sim.AimFaults(1, RegDcBusVoltage, silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->COMMLOSTLABEL->isVisibleTo(w.get()); }, 15000));
    w->StopBClick();
}

TEST_F(Acquisition, TheCursorOnALivePointReadsWhatTheRunShowed) {
    sim.SetRegister(1, RegOutputCurrentReg, 21);
    sim.SetRegister(1, RegDcBusVoltage, 300);
    Choose(1, ItemCurrent);
    Choose(2, ItemDcBus);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(3));
    w->Stop1->trigger();
    const double current = LabelNumber(w->SC[1]), bus = LabelNumber(w->SC[2]);
    ASSERT_GT(current, 0) << w->SC[1]->text().toStdString();
    ASSERT_GT(bus, 0) << w->SC[2]->text().toStdString();
    w->CursorModeOn1->trigger();
    w->OSC1->SetCursorPoint(w->Buffer()->PointCount() - 1);
    // The cursor on the last live point must give the same numbers the run showed. The tolerance
    // of 0.051 allows for the label's one decimal.
    EXPECT_NEAR(LabelNumber(w->SC[1]), current, 0.051) << w->SC[1]->text().toStdString();
    EXPECT_NEAR(LabelNumber(w->SC[2]), bus, 0.051) << w->SC[2]->text().toStdString();
}

TEST_F(Acquisition, RealValuesDrawAPointWhereTheReferenceIsZero) {
    // A drive that reports no rated current: percent of it means nothing, the value itself does.
    sim.SetRegister(1, RegMotorRatedCurrent, 0);
    sim.SetRegister(1, RegOutputCurrentReg, 21);
    Choose(1, ItemCurrent);
    w->RealVal->setChecked(true);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    w->Stop1->trigger();
    ASSERT_GE(w->Buffer()->PointCount(), 1);
    const auto v = w->Buffer()->ChannelValue(1, 0);
    ASSERT_TRUE(v.has_value());
    EXPECT_NEAR(*v, LabelNumber(w->SC[1]), 0.051);
}

TEST_F(Acquisition, StopOffersTheDemoAgainEvenAfterARun) {
    Choose(1, ItemFrequency);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(1));
    w->Stop1->trigger();
    EXPECT_TRUE(w->DemoMode->isEnabled());
}

TEST_F(Acquisition, TheLostLinkSignMovesNothingAndAWindowOpenedAgainStartsClean) {
    // A fixed size, so that any layout shift caused by the lost-link sign would show up in the
    // size and geometry checks below.
    w->resize(1016, 680);
    QCoreApplication::processEvents();
    const QSize size = w->size();
    const QRect chart = w->OSC1->geometry();
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    RecorderOn();
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    w->ElapsedtimeTimer();
    drivesim::Faults silent;
    silent.silent = true;
    silent.count = 1000;
    sim.AimFaults(1, RegOutputCurrentReg, silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->COMMLOSTLABEL->isVisibleTo(w.get()); }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->size(), size);
    EXPECT_EQ(w->OSC1->geometry(), chart);
    EXPECT_LE(w->minimumSizeHint().width(), 1016);
    // Exit, the recording not kept; opened again on a link that answers.
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recorder data?"), MsgResult::No);
    w->CloseB->trigger();
    ASSERT_FALSE(w->isVisible());
    // Clearing the faults lets the reopened window show on a link that answers. The sign, clock
    // and readout must start from zero.
    sim.AimFaults(1, RegOutputCurrentReg, drivesim::Faults{});
    w->show();
    EXPECT_FALSE(w->COMMLOSTLABEL->isVisibleTo(w.get()));
    EXPECT_EQ(w->Timelabel->text(), QStringLiteral("00:00.00"));
    EXPECT_EQ(w->POSREADOUT->Value(), 0);
}

// A channel's node picked, on a stopped window or while a read of the node before waits: from the
// pick until the node picked has been read, the channel's value and scale show nothing of drive 1
// under "Node 007"; then drive 7's value, on the scale of drive 7's own maximum frequency.
TEST_F(Acquisition, NoReadingOfOneNodeShowsUnderAnothersName) {
    sim.AddStation(7);
    sim.SetRegister(1, 292, 3000);
    sim.SetRegister(7, RegMaxFrequency, 5000);
    sim.SetRegister(7, RegMotorRatedCurrent, 80);
    sim.SetRegister(7, RegMotorRatedVoltage, 4000);
    sim.SetRegister(7, 292, 4500);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    NetworkNodes[7].Present = true;
    // Station 1 is the default node. Node 7 has its own references and a 292 value, so the numbers
    // tell which node a reading came from.
    StationAddress = 1;
    // Shown again in network mode: the node lists are built.
    w->hide();
    w->show();
    w->Start1->setEnabled(true);
    QComboBox *node = w->NODE[1];
    QLabel *value = w->SC[1];
    QLabel *scale = w->SIGSCALE[1];
    // Clicks the visible toolbar button of an action, as a user would. An action with no shown
    // button fails the test.
    const auto click = [this](QAction *a) {
        for (QToolBar *bar : w->findChildren<QToolBar *>())
            if (QWidget *b = bar->widgetForAction(a); b && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        FAIL() << "no button for " << a->objectName().toStdString();
    };
    // In the node combo, Down moves from Node 001 to Node 007.
    const auto pickNode7 = [node] {
        node->setFocus();
        QTest::keyClick(node, Qt::Key_Down);
    };
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a read" : "stopped");
        node->setCurrentIndex(0);
        ASSERT_EQ(node->currentText(), QStringLiteral("Node 001"));
        Choose(1, ItemFrequency);
        bool mixed = false;
        QTimer watch;
        watch.setInterval(1);
        // A timer polled every millisecond that records whether the label ever showed station 1's
        // 30.0 or its 60.00 scale while "Node 007" was selected.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            mixed =
                mixed || (node->currentText() == QStringLiteral("Node 007") &&
                          (LabelNumber(value) == 30.0 || scale->text().contains(QStringLiteral("60.00"))));
        });
        watch.start();
        click(w->Start1);
        ASSERT_TRUE(WaitSweeps(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LabelNumber(value) == 30.0; }, 10000))
            << value->text().toStdString();
        if (!running) {
            click(w->Stop1);
            ASSERT_FALSE(w->Acquiring());
            pickNode7();
        } else {
            // In the running case the node is picked while the reply to station 1's read of 292 is
            // still owed.
            ASSERT_TRUE(ActWhileALateReplyIsAwaited(sim, 1, 292, pickNode7));
        }
        ASSERT_EQ(node->currentText(), QStringLiteral("Node 007"));
        // Right after the pick the channel must no longer show station 1's value or scale, even
        // before node 7 has been read.
        EXPECT_NE(LabelNumber(value), 30.0) << value->text().toStdString();
        EXPECT_FALSE(scale->text().contains(QStringLiteral("60.00"))) << scale->text().toStdString();
        if (running) {
            // Node 7's 4500 shows as 45.0 on a 50.00 scale, from its own maximum of 5000.
            ASSERT_TRUE(QTest::qWaitFor([&] { return LabelNumber(value) == 45.0; }, 10000))
                << value->text().toStdString();
            EXPECT_TRUE(scale->text().contains(QStringLiteral("50.00"))) << scale->text().toStdString();
            std::vector<int> station7;
            for (const auto &[station, reg] : Reads())
                if (station == 7)
                    station7.push_back(reg);
            ASSERT_GE(station7.size(), 4u);
            // Node 7's first reads are its references and then the channel, so no channel value is
            // shown before its scale is known.
            EXPECT_EQ(std::vector<int>(station7.begin(), station7.begin() + 4),
                      (std::vector<int>{103, 2, 1, 292}));
            // When K7_GRAB_DIR is set, the window is saved as an image there for inspection.
            if (const QString dir = qEnvironmentVariable("K7_GRAB_DIR"); !dir.isEmpty())
                w->grab().save(dir + QStringLiteral("/trend_node_picked.png"));
            click(w->Stop1);
            // Clears the late-reply fault that ActWhileALateReplyIsAwaited aimed at station 1's
            // register.
            sim.AimFaults(1, 292, drivesim::Faults());
        }
        EXPECT_FALSE(mixed);
    }
}
