// The auto tuning window against the simulated drive: its start command, the running light, the
// two signal displays, failures on the wire and its share of the link beside a keypad.
#include "link/linkport.h"
#include "link/registers.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/autotune.h"
#include "platform/digital.h"
#include "platform/system.h"
#include "tests/link/link_fixture.h"
#include "tests/panels/keypad_fixture.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Register from frame bytes 2 and 3, high byte first; -1 when the frame is too short.
int RegisterOf(const drivesim::Request &r) {
    return r.frame.size() >= 4 ? (quint8(r.frame[2]) << 8) | quint8(r.frame[3]) : -1;
}
// Function code from byte 1; these tests treat 3 as a read and 6 as a write.
int FunctionOf(const drivesim::Request &r) {
    return r.frame.size() >= 2 ? quint8(r.frame[1]) : -1;
}

// The signal record of the built-in list with this name.
ParamRec *Signal(const QString &name) {
    // The list starts at index 1 and may hold empty entries, which are skipped. The result is
    // nullptr when no name matches.
    for (int i = 1; i <= MonitorCount; ++i)
        if (MonitorList[size_t(i)] && MonitorList[size_t(i)]->Name == name)
            return MonitorList[size_t(i)].get();
    return nullptr;
}

// Screenshots are saved only when K7_GRAB_DIR is set. An empty path tells the caller to skip, and
// the directory is created on demand.
QString GrabPath(const char *name) {
    const QString dir = qEnvironmentVariable("K7_GRAB_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Worked cases: 65036 with minimum -100 gives 65036 - 65536 = -500, so -500 / 10 = -50.0 with one
// decimal, while with minimum 0 it stays 6503.6. Kind 4 gives the size of a signed word: 65436
// becomes -100, shown as 1.00, always with two decimals. Kind 7 gives 4096 / 8192 of the rated
// current 16, which is 8.0. Otherwise the decimals follow the scale: 1 gives 0 and 1000 gives 3.
TEST(AutoTuneDecode, KindsScalesAndSigns) {
    InitControlTables();
    DriveRatedCurrent = 16;
    struct Case {
        Byte kind;
        float scale, min;
        Word raw;
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {0, 10, -100, 65036, -50.0, 1, "-50.0"}, // a signed word of a signal that goes below 0
        {0, 10, 0, 65036, 6503.6, 1, "6503.6"},  // the same word of one that does not
        {3, 100, 0, 1234, 12.34, 2, "12.34"},    {6, 1, 0, 460, 460, 0, "460"},
        {8, 1000, 0, 1500, 1.5, 3, "1.500"},     {0, 10000, 0, 12345, 1.2345, 4, "1.2345"},
        {4, 100, -400, 65436, 1.0, 2, "1.00"}, // frequency: the size of a reverse value
        {4, 1, 0, 6000, 60.0, 2, "60.00"},     // always hundredths, whatever the scale
        {7, 10, 0, 4096, 8.0, 1, "8.0"},       // half the drive's rated current
    };
    for (const Case &c : cases) {
        ParamRec rec;
        rec.EditType = c.kind;
        rec.Scale = c.scale;
        rec.Min = c.min;
        const auto v = DecodeTuningMonitor(rec, c.raw);
        ASSERT_TRUE(v) << "kind " << int(c.kind) << " raw " << c.raw;
        EXPECT_NEAR(v->Value, c.value, 1e-6) << "kind " << int(c.kind) << " raw " << c.raw;
        EXPECT_EQ(v->Decimals, c.decimals) << "kind " << int(c.kind) << " raw " << c.raw;
        EXPECT_EQ(v->Text, QLatin1String(c.text));
        // The decoded value is also stored in the record's ModeValues slot for ControlMode & 3.
        EXPECT_NEAR(rec.ModeValues[size_t(ControlMode & 3)], c.value, 1e-3);
    }
    ParamRec rated;
    rated.EditType = 7;
    rated.Scale = 10;
    // With rated current 0 there is no value. InitDriveVariables then restores the globals, as
    // this plain TEST has no fixture.
    DriveRatedCurrent = 0;
    EXPECT_FALSE(DecodeTuningMonitor(rated, 4096)) << "no division by a rated current of 0";
    InitDriveVariables();
}

class AutoTuneWindow : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        InitControlTables();
        ComEchoBack = false;
        ResponseDelayMs = 10;
        CommOnline = true;
        PanelOffline = false;
        ConnectionType = 0;
        StationAddress = 1;
        SetMessages(&messages);
        // Message boxes go to the scripted list and beeps are counted. TearDown removes both hooks
        // before the base teardown.
        SetBeepHook([this] { ++beeps; });
    }
    void TearDown() override {
        SetBeepHook(nullptr);
        SetMessages(nullptr);
        LinkTest::TearDown();
    }
    // Register of every logged request with this function code, in log order.
    std::vector<int> Registers(int function) const {
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            if (FunctionOf(r) == function)
                regs.push_back(RegisterOf(r));
        return regs;
    }
    static bool Has(const std::vector<int> &v, int reg) {
        return std::find(v.begin(), v.end(), reg) != v.end();
    }

    LinkScheduler &sched = OwnLine;
    ScriptedMessages messages;
    int beeps = 0;
};

TEST_F(AutoTuneWindow, ShowFillsTheListsAndPollsTheLightAndBothSignals) {
    // Filling the keypad's rows with 7 lets the test see that the window leaves them alone.
    KeypadSignalRows.fill(7);
    sim.SetRegister(1, 293, 2305); // output voltage 230.5 V
    sim.SetRegister(1, 295, 125);  // output current 12.5 A
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Auto Tuning : ONLINE"));
    EXPECT_TRUE(Log.contains(QStringLiteral("Auto Tuning: ACTIVATED")));
    const QStringList expected = {"NOT USED",
                                  "Frequency reference",
                                  "Output Frequency",
                                  "Output Voltage",
                                  "DC Bus Voltage",
                                  "Output Current",
                                  "Output Torque",
                                  "PID Feedback",
                                  "Analog AIN Input (B004=2)",
                                  "Analog AI2/S6 Input",
                                  "Keypad Frequency",
                                  "Pulse Frequency"};
    QStringList items;
    for (int i = 0; i < w.MONITOR->count(); ++i)
        items << w.MONITOR->itemText(i);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(w.MONITOR1->count(), expected.size());
    EXPECT_EQ(w.MONITOR->currentText(), QStringLiteral("Output Voltage"));
    EXPECT_EQ(w.MONITOR1->currentText(), QStringLiteral("Output Current"));
    for (int i = 1; i <= w.SignalCount; ++i)
        EXPECT_EQ(KeypadSignalRows[size_t(i)], 7) << "the keypad's rows are its own";

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() > 0 && w.DISPLAY2->Value() > 0; }, 5000));
    EXPECT_NEAR(w.DISPLAY1->Value(), 230.5, 1e-6);
    EXPECT_EQ(w.DISPLAY1->Precision(), 1);
    EXPECT_NEAR(w.DISPLAY2->Value(), 12.5, 1e-6);
    // Every tick reads the status, then one signal, the two signals in turn.
    const std::vector<int> regs = Registers(3);
    ASSERT_GE(regs.size(), 4u);
    // The log may hold one request before the window's first status read. After it, reads
    // alternate: status 288, signal 293, status 288, signal 295.
    const size_t first = regs[0] == 288 ? 0 : 1;
    ASSERT_EQ(regs[first], 288);
    EXPECT_EQ(regs[first + 1], 293);
    EXPECT_EQ(regs[first + 2], 288);
    EXPECT_EQ(regs[first + 3], 295);
    EXPECT_TRUE(Registers(6).empty()) << "nothing is written before Start";

    // "NOT USED" shows 0 without reading; the torque word FE0C shows -50.0.
    sim.SetRegister(1, 297, 65036);
    // Index 0, "NOT USED", shows 0 with no decimals and is never read. Register 297 holds the
    // torque word 65036, and 65036 - 65536 = -500, so -500 / 10 = -50.0.
    w.MONITOR->setCurrentIndex(0);
    w.MONITOR1->setCurrentText(QStringLiteral("Output Torque"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() == 0 && w.DISPLAY2->Value() < 0; }, 5000));
    EXPECT_EQ(w.DISPLAY1->Precision(), 0);
    EXPECT_NEAR(w.DISPLAY2->Value(), -50.0, 1e-6);
    EXPECT_EQ(w.DISPLAY2->Text().trimmed(), QStringLiteral("-50.0"));
    if (const QString path = GrabPath("autotune.png"); !path.isEmpty())
        w.grab().save(path);
    w.SpeedButton1->click();
    EXPECT_FALSE(w.isVisible());
    // No two requests may have been on the wire at once.
    EXPECT_EQ(sim.OverlapCount(), 0);
}

TEST_F(AutoTuneWindow, StartWritesOnceAndTheLightFollowsTheTuningToItsEnd) {
    // The simulated tuning lasts 600 ms after the start write, so the light has time to come on
    // and go off.
    sim.SetAutoTuneMs(600);
    TAutoT w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 2; }, 5000));
    EXPECT_FALSE(w.AUTOTUNE_LED->Active());
    // Clearing the log after the first polls makes log[0] the first request after the click. It
    // must be the write of 1 to RegAutoTune; frame bytes 4 and 5 hold the value.
    sim.ClearLog();
    w.SpeedButton2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.AUTOTUNE_LED->Active(); }, 5000)) << "running while tuning";
    const std::vector<drivesim::Request> log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(FunctionOf(log[0]), 6) << "the start goes first at the next tick";
    EXPECT_EQ(RegisterOf(log[0]), int(RegAutoTune));
    EXPECT_EQ(log[0].frame.mid(4, 2), QByteArray::fromHex("0001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.AUTOTUNE_LED->Active(); }, 10000)) << "off at the end";
    const std::vector<int> writes = Registers(6);
    // One press gives exactly one write across the whole tuning, and no failure note.
    EXPECT_EQ(writes, std::vector<int>{int(RegAutoTune)});
    EXPECT_TRUE(w.CommandState->text().isEmpty());
    EXPECT_EQ(sim.OverlapCount(), 0);
}

TEST_F(AutoTuneWindow, AFailedStartIsShownLoggedAndNotTriedAgain) {
    // Exception code 4 on writes to RegAutoTune. After the failure StartRequest is cleared, so
    // only a second press writes again, while the status and signal reads go on.
    drivesim::Faults refuse;
    refuse.exceptionCode = 4;
    sim.AimFaults(1, RegAutoTune, refuse);
    TAutoT w{TestLine()};
    w.show();
    w.SpeedButton2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.CommandState->text().isEmpty(); }, 10000));
    EXPECT_EQ(w.CommandState->text(), QStringLiteral("Auto Tuning Start Command failed!"));
    EXPECT_TRUE(Log.contains(QStringLiteral("Auto Tuning: Start Command failed")));
    EXPECT_FALSE(w.StartRequest);
    const size_t written = Registers(6).size();
    QTest::qWait(400);
    EXPECT_EQ(Registers(6).size(), written) << "no second start without a second press";
    EXPECT_TRUE(w.Timer1Enabled()) << "polling goes on";
    EXPECT_GT(Registers(3).size(), 2u);

    // Pressed again once the drive takes it: the note goes.
    sim.AimFaults(1, RegAutoTune, drivesim::Faults{});
    // With the fault gone, a second press reaches the drive and the note disappears.
    w.SpeedButton2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.CommandState->text().isEmpty(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.AUTOTUNE_LED->Active(); }, 5000));
}

// While the drive is silent, at least 12 requests fail. The light, display, window and CommOnline
// keep their state, and no message appears. When answers return, 1000 reads as 100.0 V and the
// light goes dark.
TEST_F(AutoTuneWindow, ADriveThatStopsAnsweringChangesNothingAndIsReadAgainWhenBack) {
    sim.SetRegister(1, 288, StatusRunning);
    sim.SetRegister(1, 293, 2305);
    TAutoT w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.AUTOTUNE_LED->Active() && w.DISPLAY1->Value() > 0; }, 5000));
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    sim.SetRegister(1, 288, 0);
    sim.SetRegister(1, 293, 1000);
    const int before = sim.RequestCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= before + 12; }, 20000));
    EXPECT_TRUE(w.AUTOTUNE_LED->Active()) << "a failed read leaves the light";
    EXPECT_NEAR(w.DISPLAY1->Value(), 230.5, 1e-6) << "and the display";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(CommOnline) << "quiet reads leave the link state";
    sim.SetFaults(drivesim::Faults{});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.AUTOTUNE_LED->Active() && w.DISPLAY1->Value() < 200; }, 10000));
    EXPECT_NEAR(w.DISPLAY1->Value(), 100.0, 1e-6);
    // Messages would have failed the scripted seam: none was shown.
}

// Offline there is no polling timer. Start shows only the scripted information, and no request
// reaches the drive.
TEST_F(AutoTuneWindow, OfflineSendsNothingAndStartTellsWhy) {
    CommOnline = false;
    PanelOffline = true;
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Auto Tuning : OFFLINE"));
    EXPECT_FALSE(w.Timer1Enabled());
    messages.Expect(MsgKind::Information,
                    QStringLiteral("Auto Tuning Start Command is only available ONLINE!"), MsgResult::OK);
    w.SpeedButton2->click();
    EXPECT_FALSE(w.StartRequest);
    QTest::qWait(300);
    EXPECT_EQ(sim.RequestCount(), 0);
}

// On a network connection that is not yet scanned nothing is polled. Setting NetworkScanned later
// starts polling without reopening the window.
TEST_F(AutoTuneWindow, AnUnscannedNetworkIsNotPolledUntilScanned) {
    ConnectionType = 1;
    NetworkScanned = false;
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Auto Tuning : ONLINE"));
    QTest::qWait(400);
    EXPECT_EQ(sim.RequestCount(), 0);
    NetworkScanned = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 2; }, 5000));
}

// The station shows with three digits, and frame byte 0 carries it. A new StationAddress moves the
// label to Node 007 by the time a request after the change is logged.
TEST_F(AutoTuneWindow, TheWindowNamesTheStationItReadsAndStarts) {
    ConnectionType = 1;
    NetworkScanned = true;
    sim.AddStation(5);
    StationAddress = 5;
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(w.StationLabel->text(), QStringLiteral("Drive: Node 005"));
    EXPECT_FALSE(w.StationLabel->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 2; }, 5000));
    w.SpeedButton2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registers(6).empty(); }, 5000));
    for (const drivesim::Request &r : sim.Log())
        EXPECT_EQ(quint8(r.frame[0]), 5) << "every read and the start go to the station shown";
    // Another command picks another drive: the label follows before anything goes to it.
    sim.AddStation(7);
    StationAddress = 7;
    sim.ClearLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 1; }, 5000));
    EXPECT_EQ(w.StationLabel->text(), QStringLiteral("Drive: Node 007"));
    w.SpeedButton1->click();
}

TEST_F(AutoTuneWindow, NoSignalInTheFirmwareBeepsWarnsAndDisablesTheLists) {
    // With every FirmwareSet cleared there is no signal for the current firmware. The window gives
    // one beep and one warning, disables both lists and sets SignalCount to 0, and it reads only
    // status register 288.
    for (int i = 1; i <= MonitorCount; ++i)
        MonitorList[size_t(i)]->FirmwareSet.reset();
    messages.Expect(MsgKind::Warning, QStringLiteral("No Monitor signals available!"), MsgResult::OK);
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(w.MONITOR->isEnabled());
    EXPECT_FALSE(w.MONITOR1->isEnabled());
    EXPECT_EQ(w.SignalCount, 0);
    // The light is still polled; no signal is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 3; }, 5000));
    for (int reg : Registers(3))
        EXPECT_EQ(reg, 288);
}

TEST_F(AutoTuneWindow, AnotherFirmwareRebuildsTheWindowsOwnRows) {
    TAutoT w{TestLine()};
    w.show();
    ASSERT_EQ(w.SignalCount, 12);
    ParamRec *pulse = Signal(QStringLiteral("Pulse Frequency"));
    ASSERT_TRUE(pulse);
    // Pulse Frequency leaves the other firmware's set, and that firmware becomes current. The open
    // window then rebuilds to 11 rows and keeps Output Voltage selected.
    const int other = FirmwareIndex == 1 ? 2 : 1;
    pulse->FirmwareSet.reset(size_t(other));
    FirmwareIndex = other;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SignalCount == 11; }, 5000));
    EXPECT_EQ(w.MONITOR->count(), 11);
    EXPECT_EQ(w.MONITOR->findText(QStringLiteral("Pulse Frequency")), -1);
    EXPECT_EQ(w.MONITOR->currentText(), QStringLiteral("Output Voltage")) << "selection kept";
}

TEST_F(AutoTuneWindow, EscapeAndTheCloseBoxStopThePollingBeforeTheWindowGoes) {
    // Both ways of closing stop Timer1 as the window hides. 50 ms lets a request in flight finish,
    // and then 300 ms must pass with no new request.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        TAutoT w{TestLine()};
        w.show();
        const int shown = sim.RequestCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= shown + 2; }, 5000));
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close(); // what the window manager's close does
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.Timer1Enabled());
        QTest::qWait(50);
        const int count = sim.RequestCount();
        QTest::qWait(300);
        EXPECT_EQ(sim.RequestCount(), count);
    }
}

// The status word stops answering and the user closes the window during its attempts: nothing
// more is read (no resync, no signal), nothing of that read is shown, and the window opened again
// starts with a dark light and empty displays until its own reads.
TEST_F(AutoTuneWindow, ClosedDuringASilentReadItReadsNoMoreAndOpensAgainClean) {
    // A 1 ms probe closes the window while a read of the silenced status register is pending.
    // After that only retries of 288 may appear, and the displays keep their old values. A new
    // show() clears the light and displays until fresh reads give 100.0 V and 5.0 A.
    sim.SetRegister(1, 288, StatusRunning);
    sim.SetRegister(1, 293, 2305);
    sim.SetRegister(1, 295, 125);
    TAutoT w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.AUTOTUNE_LED->Active() && w.DISPLAY1->Value() > 0 && w.DISPLAY2->Value() > 0; },
        5000));
    drivesim::Faults silent;
    silent.silent = true;
    sim.AimFaults(1, 288, silent);
    sim.SetRegister(1, 293, 1000);
    sim.SetRegister(1, 295, 50);
    const int mark = sim.RequestCount();
    int atClose = -1;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (atClose < 0 && AnyTransactionPending() && sim.RequestCount() > mark &&
            RegisterOf(sim.Log().back()) == 288) {
            atClose = sim.RequestCount();
            QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
        }
    });
    probe.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return atClose >= 0; }, 10000));
    probe.stop();
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !sched.InStep(); }, 10000));
    QTest::qWait(200);
    const std::vector<drivesim::Request> log = sim.Log();
    for (size_t i = size_t(atClose); i < log.size(); ++i)
        EXPECT_EQ(RegisterOf(log[i]), 288) << "request " << i << ": only the attempts of the read in hand";
    EXPECT_TRUE(w.AUTOTUNE_LED->Active());
    EXPECT_NEAR(w.DISPLAY1->Value(), 230.5, 1e-6) << "nothing shown on the closed window";
    EXPECT_NEAR(w.DISPLAY2->Value(), 12.5, 1e-6);

    sim.AimFaults(1, 288, drivesim::Faults());
    sim.SetRegister(1, 288, 0);
    w.show();
    EXPECT_FALSE(w.AUTOTUNE_LED->Active()) << "shown again: nothing of before";
    EXPECT_EQ(w.DISPLAY1->Value(), 0);
    EXPECT_EQ(w.DISPLAY2->Value(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() > 0 && w.DISPLAY2->Value() > 0; }, 5000));
    EXPECT_NEAR(w.DISPLAY1->Value(), 100.0, 1e-6);
    EXPECT_NEAR(w.DISPLAY2->Value(), 5.0, 1e-6);
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// The device pulled out while the window polls: the caption says OFFLINE as the other live
// windows' do, and Start says it needs the link. Online again, the window opens ONLINE.
TEST_F(AutoTuneWindow, TheCaptionFollowsThePortAfterALostLink) {
    // A second simulated drive on its own device is opened as the port, then destroyed so the
    // device vanishes. The error message, the OFFLINE caption and the refused Start must follow.
    // Reopening the port on the main simulator gives ONLINE on the next show.
    auto gone = std::make_unique<drivesim::DriveSim>();
    gone->AddStation(1);
    gone->SetRegister(1, 293, 2305);
    gone->Start();
    const QString device = gone->DevicePath();
    port.OpenCommPort(0, device);
    ASSERT_TRUE(port.PortOpen());
    TAutoT w{TestLine()};
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Auto Tuning : ONLINE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() > 0; }, 5000));
    messages.Expect(
        MsgKind::Error,
        QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                       "Communication is OFFLINE. Connect the device again and go ONLINE.")
            .arg(device));
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.PortOpen() && messages.AllShown(); }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.windowTitle() == QStringLiteral("K7 Auto Tuning : OFFLINE"); }, 5000))
        << w.windowTitle().toStdString();
    EXPECT_FALSE(CommOnline);
    messages.Expect(MsgKind::Information,
                    QStringLiteral("Auto Tuning Start Command is only available ONLINE!"));
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(messages.AllShown());
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);

    port.OpenCommPort(0, sim.DevicePath());
    ASSERT_TRUE(port.PortOpen() && CommOnline);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Auto Tuning : ONLINE"));
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
}

namespace {
// Keypad poller whose every step reads register 299 quietly and counts the answers.
struct KeypadReads : LinkPoller {
    void LinkStep(LineTurn &turn) override {
        Word v = 0;
        ok += turn.ReadRegisterQuiet(299, v) ? 1 : 0;
    }
    int ok = 0;
};
} // namespace

TEST_F(AutoTuneWindow, BesideAnOpenKeypadNothingOverlapsOnTheWire) {
    sim.SetWireTime(9600, 10);
    KeypadReads keypad;
    sched.SetKeypad(&keypad);
    sched.OpenKeypad();
    sched.StartKeypadTimer();
    {
        TAutoT w{TestLine()};
        w.show();
        w.SpeedButton2->click();
        // Runs until the keypad has 5 good reads and the tuning light is on, so both shared the
        // line. After the window closes, the keypad must keep reading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keypad.ok >= 5 && w.AUTOTUNE_LED->Active(); }, 10000));
        w.SpeedButton1->click();
    }
    const int before = keypad.ok;
    ASSERT_TRUE(QTest::qWaitFor([&] { return keypad.ok >= before + 3; }, 5000)) << "the keypad goes on";
    sched.CloseKeypad();
    EXPECT_EQ(sim.OverlapCount(), 0);
    EXPECT_TRUE(Has(Registers(6), RegAutoTune));
}

// The keypad and the auto tuning window each offer the signals in their own order: a keypad used
// before and after the window still reads the signal it shows.
class AutoTuneBesideKeypad : public KeypadTest {};

// The keypad's first monitor shows U08 PID Input. readsPidInput runs 5 passes on a cleared log and
// checks that register 299 was read. After the window opens and closes, both the selection and the
// read must remain.
TEST_F(AutoTuneBesideKeypad, TheKeypadKeepsItsSignalAcrossAnAutoTuning) {
    sim.SetRegister(1, 299, 1234);
    sim.SetRegister(1, 293, 2305); // the window's first signal, Output Voltage
    Open();
    QComboBox *main = keypad->Monitor[1];
    main->setCurrentIndex(main->findText(QStringLiteral("U08 PID Input")));
    ASSERT_GE(main->currentIndex(), 0);
    const auto readsPidInput = [&] {
        sim.ClearLog();
        for (int pass = 0; pass < 5; ++pass)
            Pass();
        const std::vector<int> regs = ReadRegisters();
        return std::count(regs.begin(), regs.end(), 299) > 0;
    };
    ASSERT_TRUE(readsPidInput());
    {
        TAutoT w{TestLine()};
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() > 0; }, 5000));
        w.SpeedButton1->click();
    }
    EXPECT_EQ(main->currentText(), QStringLiteral("U08 PID Input"));
    EXPECT_TRUE(readsPidInput()) << "U08 still reads register 299";
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// ---- A node picked on the keypad while a pass reads

namespace {
class PickedDuringAPass : public KeypadTest {
protected:
    // Stations 1 and 7 on a scanned network, told apart by register 293: 2305 shows as 230.5 V and
    // 1111 as 111.1 V.
    void SetUp() override {
        KeypadTest::SetUp();
        ConnectionType = 1;
        NetworkScanned = true;
        sim.AddStation(7);
        for (int station : {1, 7}) {
            NetworkNodes[size_t(station)].Present = true;
            sim.SetRegister(station, 0, 0);
            sim.SetRegister(station, 5, 600);
        }
        sim.SetRegister(1, 293, 2305);
        sim.SetRegister(7, 293, 1111);
        StationAddress = 1;
        Open();
        ASSERT_EQ(keypad->NODE1->currentText(), QStringLiteral("Node 001"));
    }
    void TearDown() override {
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
        KeypadTest::TearDown();
    }
    // Node 007 picked in the keypad's list with the keyboard, while a request to station 1 for
    // `reg` waits for its late reply.
    void PickNode7While(int reg) {
        // One reply from station 1 for reg comes 40 ms late, and the Down key in the node list
        // picks Node 007 during that wait. The test then waits for an idle line before clearing
        // the fault.
        drivesim::Faults late;
        late.lateMs = 40;
        late.count = 1;
        sim.AimFaults(1, reg, late);
        ASSERT_TRUE(ActWhileARequestForWaits(sim, reg, [this] {
            keypad->NODE1->setFocus();
            QTest::keyClick(keypad->NODE1, Qt::Key_Down);
        }));
        ASSERT_EQ(StationAddress, 7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !sched.InStep(); }, 5000));
        sim.AimFaults(1, reg, drivesim::Faults());
    }
    // The requests that followed the first one for `reg`, station and register each.
    std::vector<std::pair<int, int>> After(int reg) const {
        std::vector<std::pair<int, int>> out;
        // seen becomes true only after the first request for reg, so that request itself is left
        // out.
        bool seen = false;
        for (const drivesim::Request &r : sim.Log()) {
            const int at = RegisterOf(r);
            if (seen)
                out.emplace_back(quint8(r.frame[0]), at);
            seen = seen || at == reg;
        }
        return out;
    }
};
} // namespace

// Auto tuning's pass keeps the station it began with: its start write, its status read and its
// signal read go to one drive, and the window names the next pass's drive as that pass begins.
TEST_F(PickedDuringAPass, AutoTuningsPassKeepsItsStation) {
    // The start write to station 1 is held up while Node 007 is picked. The same pass still reads
    // status and a signal from station 1, station 7's RegAutoTune register stays 0, and the label
    // changes for the next pass.
    TAutoT w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.DISPLAY1->Value() > 0 || w.DISPLAY2->Value() > 0; }, 5000));
    EXPECT_EQ(w.StationLabel->text(), QStringLiteral("Drive: Node 001"));
    sim.ClearLog();
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    PickNode7While(RegAutoTune);
    const std::vector<std::pair<int, int>> after = After(RegAutoTune);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], std::pair(1, 288)) << "the pass's status read";
    EXPECT_EQ(after[1].first, 1) << "the pass's signal read, register " << after[1].second;
    EXPECT_EQ(sim.Register(7, RegAutoTune), 0) << "no tuning started on the drive picked meanwhile";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.StationLabel->text() == QStringLiteral("Drive: Node 007"); }, 5000));
    if (const QString path = GrabPath("autotune_node_picked.png"); !path.isEmpty())
        w.grab().save(path);
    w.SpeedButton1->click();
}

// A node picked on the keypad beside auto tuning: from the moment the window names drive 7, its
// light and displays show nothing of drive 1 until drive 7's own reads.
TEST_F(PickedDuringAPass, AutoTuningShowsNothingOfOneDriveUnderAnothersName) {
    sim.SetRegister(1, 288, 1); // drive 1 runs, drive 7 stands still
    TAutoT w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(w.DISPLAY1->Value() - 230.5) < 0.01 && w.AUTOTUNE_LED->Active(); }, 5000));
    // The 1 ms watch flags any moment when the label already says Node 007 while the display or
    // light still shows drive 1's 230.5 V or its running status.
    bool mixed = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mixed = mixed || (w.StationLabel->text() == QStringLiteral("Drive: Node 007") &&
                          (std::abs(w.DISPLAY1->Value() - 230.5) < 0.01 || w.AUTOTUNE_LED->Active()));
    });
    watch.start();
    sim.ClearLog();
    PickNode7While(288);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(w.DISPLAY1->Value() - 111.1) < 0.01; }, 5000))
        << "drive 7's voltage: " << w.DISPLAY1->Value();
    EXPECT_EQ(w.StationLabel->text(), QStringLiteral("Drive: Node 007"));
    EXPECT_FALSE(mixed) << "drive 1's light or voltage under Drive: Node 007";
    w.SpeedButton1->click();
}

// The keypad's pass keeps its station too: once another node is picked while its status read
// waits, nothing more of that pass is read or shown; the next pass starts on the new node.
TEST_F(PickedDuringAPass, TheKeypadsPassKeepsItsStation) {
    // Node 007 is picked while the keypad's status read to station 1 waits. The first request to
    // station 7 must be status 288, and drive 1's 230.5 must never be shown.
    keypad->Monitor[1]->setCurrentIndex(keypad->Monitor[1]->findText(QStringLiteral("U03 Output Voltage")));
    ASSERT_GE(keypad->Monitor[1]->currentIndex(), 0);
    sim.ClearLog();
    PickNode7While(288);
    const std::vector<std::pair<int, int>> after = After(288);
    for (const auto &[station, reg] : after)
        if (station == 7) {
            EXPECT_EQ(reg, 288) << "the first request to the drive picked is a new pass's status read";
            break;
        }
    const auto shown = [&] { return keypad->DISPLAY1->Value(); };
    EXPECT_NE(shown(), 230.5) << "nothing of drive 1 under Node 007";
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(shown() - 111.1) < 0.01; }, 5000))
        << "drive 7's voltage, once its own pass read it: " << shown();
}
