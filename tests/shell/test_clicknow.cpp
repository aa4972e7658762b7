// Commands clicked while a real transfer has the line: each meets its busy answer at once, and
// nothing the user clicked then reaches the drive, or opens, after the transfer.
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/statuswin.h"
#include "link/winv.h"
#include "panels/panel.h"
#include "platform/treecombo.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"

#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace {
class ClickNow : public MainRoadTest {
protected:
    // Online, serial control on in the drive and the drive running, STOP asked no question.
    void DriveRunningUnderSerialControl() {
        GoOnline();
        OptConfirmStop = false;
        sim.SetRegister(1, 9, 2);
        sim.SetRegister(1, 15, 4);
        sim.SetRegister(1, 288, 1);
        sim.SetRegister(1, 257, 1);
    }
    // The same with a keypad left open beside the main window: STOP is what the keypad offers.
    bool KeypadOfferingStop() {
        DriveRunningUnderSerialControl();
        OPERATOR->show();
        return QTest::qWaitFor([] { return OPERATOR->KeypadMotorRunning && OPERATOR->STOP1->isEnabled(); },
                               5000);
    }
};

TEST_F(ClickNow, CommandsClickedDuringAReadAllAreAnsweredAtOnceAndNeverRunAfterIt) {
    OpenPort();
    sim.SetWireTime(19200, 10); // a read-all that lasts long enough to click into
    // The script expects nothing: no monitor panel, no "Overwrite drive settings!" question.
    ScriptedMessages msgs;
    bool clicked = false, busyAtClick = false, answeredDuringTransfer = false;
    int queuedAfterClicks = -1;
    // Clicked inside the wait of one of its requests, a launcher waits for that request alone.
    QTimer answered;
    answered.setInterval(1);
    QObject::connect(&answered, &QTimer::timeout, [&] {
        if (clicked && !answeredDuringTransfer && main->Line().QueuedJobs() == 0)
            answeredDuringTransfer = TransferBusy;
    });
    answered.start();
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [&] {
        busyAtClick = TransferBusy;
        main->MonitorPanel->trigger();
        main->Writesettingstodrive1->trigger();
        main->MonitorPanel->trigger();
        main->Keypad->trigger();
        queuedAfterClicks = main->Line().QueuedJobs();
        clicked = true;
    });
    click.start(300);
    main->Readsettingsfromdrive1->trigger();
    ASSERT_TRUE(clicked) << "the read-all was over before the clicks";
    EXPECT_TRUE(busyAtClick);
    EXPECT_LE(queuedAfterClicks, 3) << "the launchers wait for the request on the wire alone";
    EXPECT_TRUE(answeredDuringTransfer) << "a click waits to run after the transfer";
    QTest::qWait(300);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(WritesSent(), 0);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all itself went through";
    EXPECT_FALSE(TransferBusy);
}

TEST_F(ClickNow, AKeypadStopPressedDuringAReadAllGoesOutBetweenTwoOfItsRequests) {
    ASSERT_TRUE(KeypadOfferingStop());
    sim.SetWireTime(19200, 10);
    ScriptedMessages msgs;
    int requestsAtPress = -1;
    bool busyAtPress = false;
    QTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        busyAtPress = TransferBusy;
        requestsAtPress = sim.RequestCount();
        QTest::mouseClick(OPERATOR->STOP1, Qt::LeftButton);
    });
    press.start(400);
    sim.ClearLog();
    main->Readsettingsfromdrive1->trigger();
    ASSERT_TRUE(busyAtPress) << "the read-all was over before the press";
    std::vector<int> writes; // request indexes of the writes to the command word
    const auto log = sim.Log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].frame.size() == 8 && log[i].frame[1] == char(6) &&
            (Byte(log[i].frame[2]) << 8 | Byte(log[i].frame[3])) == 257)
            writes.push_back(int(i));
    ASSERT_EQ(writes.size(), 1u) << "the STOP went out once";
    // The read on the line at the press, then the keypad's read of the command word, then its write.
    EXPECT_LE(writes.front(), requestsAtPress + 2);
    EXPECT_LT(writes.front() + 10, int(log.size())) << "long before the read-all ended";
    EXPECT_EQ(sim.Register(1, 257) & 1, 0) << "the drive was told to stop";
    EXPECT_TRUE(EventLog().contains(QStringLiteral("Keypad STOP command, address: 1")));
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all itself went through";
    EXPECT_EQ(sim.OverlapCount(), 0);
    OPERATOR->hide();
}
// Where the window manager centres the keypad, the transfer window would lie over its STOP: it
// keeps clear of the keypad, and the keypad taking the keyboard for the press asks nothing. Turning
// to the main window still asks whether to abort.
TEST_F(ClickNow, AKeypadOverTheTransferWindowsPlaceIsInReachAndAsksNothingDuringAReadAll) {
    DriveRunningUnderSerialControl();
    OPERATOR->show();
    OPERATOR->move(main->frameGeometry().center() - OPERATOR->rect().center());
    ASSERT_TRUE(
        QTest::qWaitFor([] { return OPERATOR->KeypadMotorRunning && OPERATOR->STOP1->isEnabled(); }, 5000));
    ASSERT_NE(StatusWin, nullptr);
    sim.SetWireTime(19200, 10);
    ScriptedMessages msgs; // no "Abort Data Transfer?" for the keypad
    bool pressed = false, covered = true, asked = false;
    int requestsAtPress = -1, requestsAtTurn = -1;
    QTimer press, turn;
    press.setSingleShot(true);
    turn.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!TransferBusy || !StatusWin->isVisible())
            return;
        const QRect stop(OPERATOR->STOP1->mapToGlobal(QPoint(0, 0)), OPERATOR->STOP1->size());
        covered = StatusWin->frameGeometry().intersects(OPERATOR->frameGeometry()) ||
                  StatusWin->frameGeometry().intersects(stop);
        // The window manager hands the keyboard to the window clicked.
        OPERATOR->activateWindow();
        if (!QTest::qWaitForWindowActive(OPERATOR))
            return;
        requestsAtPress = sim.RequestCount();
        QTest::mouseClick(OPERATOR->STOP1, Qt::LeftButton);
        pressed = true;
        turn.start(300);
    });
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (!TransferBusy)
            return;
        asked = msgs.Shown.contains(QStringLiteral("confirmation: Abort Data Transfer?"));
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), MsgResult::No);
        requestsAtTurn = sim.RequestCount();
        // The user clicks the main window, and the window manager hands it the keyboard.
        main->activateWindow();
        QTest::mouseClick(main->statusBar(), Qt::LeftButton);
    });
    press.start(400);
    sim.ClearLog();
    main->Readsettingsfromdrive1->trigger();
    ASSERT_TRUE(pressed) << "the read-all was over before the press";
    EXPECT_FALSE(covered) << "the transfer window lay over the keypad";
    EXPECT_FALSE(asked) << "the keypad's activation asked whether to abort";
    ASSERT_GE(requestsAtTurn, 0) << "the read-all was over before the turn to the main window";
    EXPECT_TRUE(msgs.AllShown()) << "turning to the main window asks: " << msgs.Shown.join('|').toStdString();
    int stopAt = -1;
    const auto log = sim.Log();
    for (size_t i = 0; i < log.size(); ++i)
        if (stopAt < 0 && log[i].frame.size() == 8 && log[i].frame[1] == char(6) &&
            (Byte(log[i].frame[2]) << 8 | Byte(log[i].frame[3])) == 257)
            stopAt = int(i);
    ASSERT_GE(stopAt, 0) << "the STOP went out";
    EXPECT_LE(stopAt, requestsAtPress + 2) << "between two requests of the read-all";
    EXPECT_EQ(sim.Register(1, 257) & 1, 0);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all went on after No";
    OPERATOR->hide();
}

// A user who reads a prompt for a while: each message is answered only after `onShown` has run,
// with the event loop turning meanwhile.
class ReadingUser : public IMessages {
public:
    explicit ReadingUser(std::function<void(const QString &)> onShown) : onShown_(std::move(onShown)) {
        SetMessages(this);
    }
    ~ReadingUser() override { SetMessages(nullptr); }
    MsgResult Show(MsgKind, const QString &text, MsgButtons) override {
        shown << text;
        onShown_(text);
        return text == QLatin1String("Abort Data Transfer?") ? MsgResult::No : MsgResult::OK;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &name, const QString &) override {
        shown << name;
        return 0;
    }
    QStringList shown;

private:
    std::function<void(const QString &)> onShown_;
};

int CommandWrites(const std::vector<drivesim::Request> &log) {
    int n = 0;
    for (const drivesim::Request &r : log)
        n +=
            r.frame.size() == 8 && r.frame[1] == char(6) && (Byte(r.frame[2]) << 8 | Byte(r.frame[3])) == 257;
    return n;
}

// Escape on the transfer window during a Read all: the transfer stops and says "Data Transfer
// Aborted" once it has, and while the user reads that, a STOP pressed on the keypad goes out.
TEST_F(ClickNow, AKeypadStopGoesOutWhileDataTransferAbortedIsRead) {
    ASSERT_TRUE(KeypadOfferingStop());
    sim.SetWireTime(19200, 10);
    bool stopWhileShown = false, pendingAtShow = true;
    ReadingUser user([&](const QString &text) {
        if (text != QLatin1String("Data Transfer Aborted"))
            return;
        pendingAtShow = AnyTransactionPending(main->Line());
        QTest::mouseClick(OPERATOR->STOP1, Qt::LeftButton);
        stopWhileShown = QTest::qWaitFor([&] { return CommandWrites(sim.Log()) > 0; }, 1500);
    });
    bool escaped = false;
    QTimer escape;
    escape.setSingleShot(true);
    QObject::connect(&escape, &QTimer::timeout, [&] {
        if (!TransferBusy || !StatusWin->isVisible())
            return;
        QTest::keyClick(StatusWin, Qt::Key_Escape);
        escaped = true;
    });
    escape.start(400);
    sim.ClearLog();
    main->Readsettingsfromdrive1->trigger();
    ASSERT_TRUE(escaped) << "the read-all was over before the Escape";
    EXPECT_TRUE(TransferAborted);
    EXPECT_EQ(user.shown.count(QStringLiteral("Data Transfer Aborted")), 1)
        << user.shown.join('|').toStdString();
    EXPECT_FALSE(pendingAtShow) << "told inside the wait for a reply";
    EXPECT_TRUE(stopWhileShown) << "the STOP waited behind the message";
    EXPECT_EQ(sim.Register(1, 257) & 1, 0) << "the drive was told to stop";
    EXPECT_EQ(sim.OverlapCount(), 0);
    OPERATOR->hide();
}

// A click on the main window during a Read all asks "Abort Data Transfer?" while a request of the
// read waits for its reply: while the user reads it, a STOP pressed on the keypad goes out, and the
// read goes on after No.
TEST_F(ClickNow, AKeypadStopGoesOutWhileAbortDataTransferIsAsked) {
    ASSERT_TRUE(KeypadOfferingStop());
    sim.SetWireTime(19200, 10);
    bool stopWhileAsked = false;
    ReadingUser user([&](const QString &text) {
        if (text != QLatin1String("Abort Data Transfer?"))
            return;
        QTest::mouseClick(OPERATOR->STOP1, Qt::LeftButton);
        stopWhileAsked = QTest::qWaitFor([&] { return CommandWrites(sim.Log()) > 0; }, 1500);
    });
    bool turned = false;
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (turned || !TransferBusy || !StatusWin->isVisible() || !AnyTransactionPending(main->Line()) ||
            sim.RequestCount() < 20)
            return;
        turned = true;
        main->activateWindow();
        QTest::mouseClick(main->statusBar(), Qt::LeftButton);
    });
    turn.start();
    sim.ClearLog();
    main->Readsettingsfromdrive1->trigger();
    turn.stop();
    ASSERT_TRUE(turned) << "the read-all was over before the click";
    EXPECT_EQ(user.shown.count(QStringLiteral("Abort Data Transfer?")), 1)
        << user.shown.join('|').toStdString();
    EXPECT_TRUE(stopWhileAsked) << "the STOP waited behind the question";
    EXPECT_EQ(sim.Register(1, 257) & 1, 0) << "the drive was told to stop";
    EXPECT_FALSE(TransferAborted);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all went on after No";
    EXPECT_EQ(sim.OverlapCount(), 0);
    OPERATOR->hide();
}

// The recognition box on, as for a new user: it shows after the drive identification of a Read
// all. Closing it, the window manager hands the keyboard back to the main window while the transfer
// window is shown: that is no turning away, so nothing asks and the read goes through.
class RecognitionBoxRoad : public MainRoadTest {
protected:
    void Configure() override {
        SetSetting(QStringLiteral("PRG"), QStringLiteral("L12"), QStringLiteral("1"));
    }
    // The box shown for real, and closed with Enter on its Close button.
    static void ExpectBoxClosedWithEnter(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("WinV"), QDialog::Accepted, [](QDialog &d) {
            QTimer::singleShot(300, &d, [&d] {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == &d ? focus : static_cast<TWinV &>(d).CloseB,
                                Qt::Key_Return);
            });
            d.exec();
        });
    }
};

TEST_F(RecognitionBoxRoad, ClosingTheRecognitionBoxBeforeATransferAsksNothing) {
    ASSERT_TRUE(OptScanInfoDialog);
    {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        AnswerConnected(msgs, true);
        msgs.ExpectDialog(QStringLiteral("WinV"), QDialog::Accepted,
                          [](QDialog &d) { static_cast<TWinV &>(d).CloseB->click(); });
        main->OLN->trigger();
        ASSERT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
        ASSERT_TRUE(CommOnline);
    }
    sim.SetWireTime(19200, 10);
    ScriptedMessages msgs;
    ExpectBoxClosedWithEnter(msgs);
    bool handedBack = false, cameBack = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!TransferBusy || !StatusWin->isVisible())
            return;
        if (!handedBack && StatusWin->isActiveWindow()) {
            // The box has closed: the window manager gives the main window the keyboard.
            handedBack = true;
            main->activateWindow();
        } else if (handedBack && StatusWin->isActiveWindow()) {
            cameBack = true;
        }
    });
    watch.start();
    main->Readsettingsfromdrive1->trigger();
    watch.stop();
    ASSERT_TRUE(handedBack) << "the read-all was over before the transfer window was shown";
    EXPECT_TRUE(cameBack) << "the keyboard stayed on the main window";
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
    EXPECT_FALSE(TransferAborted);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all went through";
    EXPECT_EQ(EventLog().last(), QStringLiteral("Read settings from drive, address: 1"));
}

} // namespace

namespace {
// Go! in a network of two drives, the recognition box on: the box of Go!'s identification closes
// before its read-out, and the keyboard's way back is no turning away either.
class RecognitionBoxGo : public RecognitionBoxRoad {
protected:
    void AddStations() override {
        sim.AddStation(3, SimDriveType(), SimFirmware());
        sim.AddStation(7, SimDriveType(), SimFirmware());
    }
    void Configure() override {
        RecognitionBoxRoad::Configure();
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
        link.Flush();
        SetSetting(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("8"));
    }
    void TearDown() override {
        for (int a : {3, 7})
            NetworkNodes[size_t(a)] = NodeRec();
        NetworkScanned = false;
        RecognitionBoxRoad::TearDown();
    }
};

TEST_F(RecognitionBoxGo, GoAfterTheRecognitionBoxAsksNothing) {
    {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::Yes);
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted, [](QDialog &d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 60000));
        });
        main->OLN->trigger();
        ASSERT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
        ASSERT_TRUE(NetworkScanned);
    }
    sim.SetWireTime(19200, 10);
    ScriptedMessages msgs;
    ExpectBoxClosedWithEnter(msgs);
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0); // the overview that ends Go!
    bool handedBack = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!handedBack && TransferBusy && StatusWin->isVisible() && StatusWin->isActiveWindow()) {
            handedBack = true;
            main->activateWindow();
        }
    });
    watch.start();
    const QList<QTreeWidgetItem *> found = main->NETWORK->Tree()->findItems(
        QStringLiteral("003: Parameters"), Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    main->NETWORK->Pick(found.first());
    main->GoNetwork->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedBack && !TransferBusy; }, 30000));
    watch.stop();
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
    EXPECT_FALSE(TransferAborted);
    EXPECT_EQ(StationAddress, 3);
}
} // namespace
