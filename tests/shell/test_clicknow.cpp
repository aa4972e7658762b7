// Commands clicked while a real transfer has the line: each meets its busy answer at once, and
// nothing the user clicked then reaches the drive, or opens, after the transfer.
#include "link/scheduler.h"
#include "link/statuswin.h"
#include "panels/panel.h"
#include "tests/shell/mainroad_fixture.h"

#include <QTest>
#include <QTimer>

namespace {
class ClickNow : public MainRoadTest {};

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
    GoOnline();
    OptConfirmStop = false;
    // Serial control on in the drive, and the drive running: STOP is what the keypad offers.
    sim.SetRegister(1, 9, 2);
    sim.SetRegister(1, 15, 4);
    sim.SetRegister(1, 288, 1);
    sim.SetRegister(1, 257, 1);
    // A keypad left open beside the main window.
    OPERATOR->show();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return OPERATOR->KeypadMotorRunning && OPERATOR->STOP1->isEnabled(); }, 5000));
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
    GoOnline();
    OptConfirmStop = false;
    sim.SetRegister(1, 9, 2);
    sim.SetRegister(1, 15, 4);
    sim.SetRegister(1, 288, 1);
    sim.SetRegister(1, 257, 1);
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
        main->activateWindow();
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

} // namespace
