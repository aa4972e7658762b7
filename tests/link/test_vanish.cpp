// A serial device that goes away under the program, as an adapter pulled out does: the simulated
// drive's pseudo-terminal is closed while the port has it open.
#include "link/errform.h"
#include "link/linkhooks.h"
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString GoneText(const QString &device) {
    return QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                          "Communication is OFFLINE. Connect the device again and go ONLINE.")
        .arg(device);
}

// Socket notifications the program receives: a port that keeps trying a dead device gets one
// after another.
class SocketEvents : public QObject {
public:
    SocketEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~SocketEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::SockAct ? 1 : 0;
        return false;
    }
    int count = 0;
};

// Notes whether a transaction was waiting when each message was shown.
class PromptsWhilePending : public ScriptedMessages {
public:
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override {
        pendingAtShow.push_back(AnyTransactionPending());
        return ScriptedMessages::Show(kind, text, buttons);
    }
    std::vector<bool> pendingAtShow;
};

std::unique_ptr<drivesim::DriveSim> StartedDrive() {
    auto sim = std::make_unique<drivesim::DriveSim>();
    sim->AddStation(1);
    sim->SetRegister(1, RegStatus, 5);
    sim->Start();
    return sim;
}

class VanishingDevice : public ::testing::Test, public OwnTestLine {
protected:
    void SetUp() override {
        InitDriveVariables();
        InitSerialModule();
        ResponseDelayMs = 10;
        OnlineButtonHook = [this](const QString &caption, const QString &, bool) { Buttons << caption; };
        sim = StartedDrive();
        ASSERT_TRUE(sim->IsOpen());
        device = sim->DevicePath();
        port.OpenCommPort(0, device);
        ASSERT_TRUE(port.PortOpen() && CommOnline);
        QObject::connect(&port, &LinkPort::FrameWritten, &port, [this] {
            ++written;
            writtenAfterLoss += port.DeviceLost() ? 1 : 0;
        });
    }
    void TearDown() override {
        port.CloseLinkPort();
        OnlineButtonHook = nullptr;
        InitDriveVariables();
    }
    // The device goes at the first turn of the event loop after the next frame went out: while
    // that frame's reply is awaited.
    void PullOutWhileAReplyIsAwaited() {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&port, &LinkPort::FrameWritten, &port, [this, once] {
            QObject::disconnect(*once);
            QTimer::singleShot(0, &port, [this] { sim.reset(); });
        });
    }

    TDriveTimers timers;
    TERRFORM errform;
    std::unique_ptr<drivesim::DriveSim> sim;
    QString device;
    LinkPort &port = OwnLine.Port(); // the fixture line's
    LogServices logServices_;        // the event log goes to the shell's services
    QStringList &Log = logServices_.EventLog;
    QStringList Buttons;
    int written = 0, writtenAfterLoss = 0;
};

} // namespace

TEST_F(VanishingDevice, PulledDuringAReadClosesShowsOfflineAndSaysSoOnceAfterTheRead) {
    Word value = 0;
    ASSERT_TRUE(ReadRegister(1, RegStatus, value));
    PromptsWhilePending msgs;
    msgs.Expect(MsgKind::Error, GoneText(device));
    drivesim::Faults silent;
    silent.silent = true;
    sim->SetFaults(silent);
    PullOutWhileAReplyIsAwaited();
    // The read with the communication error window: it gives up without the window, without
    // sending again and without the offline prompt of a closed port.
    EXPECT_FALSE(ReadRegister(1, RegStatus, value));
    EXPECT_EQ(sim, nullptr);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(port.LostDevice(), device);
    ASSERT_FALSE(Buttons.isEmpty());
    EXPECT_EQ(Buttons.last(), "OFFLINE");
    EXPECT_TRUE(Log.contains("Communication OFFLINE"));
    EXPECT_TRUE(Log.contains("Communication lost: serial device " + device + " is gone"));
    EXPECT_FALSE(Log.join('|').contains("Communication Error")) << Log.join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 5000));
    ASSERT_EQ(msgs.pendingAtShow.size(), 1u);
    EXPECT_FALSE(msgs.pendingAtShow[0]) << "shown once no transaction waits";

    // Nothing more goes to the device, and nothing is said again: a read now fails at once.
    EXPECT_FALSE(ReadRegisterQuiet(1, RegStatus, value));
    EXPECT_FALSE(ReadRegister(1, RegStatus, value));
    SocketEvents events;
    QTest::qWait(300);
    EXPECT_LT(events.count, 10) << "the closed port is quiet";
    EXPECT_EQ(writtenAfterLoss, 0);
    EXPECT_FALSE(port.Device().isOpen());
    EXPECT_EQ(msgs.Shown.size(), 1);
}

TEST_F(VanishingDevice, PulledWhileIdleIsSeenAtOnce) {
    PromptsWhilePending msgs;
    msgs.Expect(MsgKind::Error, GoneText(device));
    const int before = written;
    sim.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 5000));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(Buttons.last(), "OFFLINE");
    EXPECT_EQ(written, before);
}

TEST_F(VanishingDevice, OnlineAgainOnceTheDeviceIsBackSendsOnlyWhatIsAsked) {
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, GoneText(device));
        drivesim::Faults silent;
        silent.silent = true;
        sim->SetFaults(silent);
        PullOutWhileAReplyIsAwaited();
        Word value = 0;
        EXPECT_FALSE(ReadRegisterQuiet(1, RegStatus, value));
        ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 5000));
    }
    // Another device (the adapter back, under a new name) and ONLINE.
    std::unique_ptr<drivesim::DriveSim> back = StartedDrive();
    port.OpenCommPort(0, back->DevicePath());
    EXPECT_TRUE(port.PortOpen() && CommOnline);
    EXPECT_FALSE(port.DeviceLost());
    EXPECT_EQ(Buttons.last(), "ONLINE");
    Word value = 0;
    ASSERT_TRUE(ReadRegister(1, RegStatus, value));
    EXPECT_EQ(value, 5);
    const std::vector<drivesim::Request> log = back->Log();
    ASSERT_EQ(log.size(), 1u) << "nothing left over from the device that went away";
    EXPECT_EQ(log[0].frame, ReadRequestFrame(1, RegStatus));

    // The same device coming back behaves the same: closed once more and opened on its path.
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error, GoneText(back->DevicePath()));
    back.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 5000));
    EXPECT_FALSE(port.PortOpen());
}
