// The transfer progress window: its bar, its Abort and the question when it loses the focus.
#include "link/errform.h"
#include "link/serial.h"
#include "link/statuswin.h"
#include "model/vardrive.h"
#include "platform/system.h"
#include "tests/support/scripted_messages.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TransferAborted = false;
        TransferProgressMax = 0;
        SetBeepHook([this] { ++beeps; });
    }
    void TearDown() override {
        HideTransferStatus();
        SetBeepHook(nullptr);
        TransferAborted = false;
    }
    TStatusWin win;
    int beeps = 0;
};
} // namespace

TEST_F(ProgressWindow, BarFollowsThePositionOnceThereIsAMaximum) {
    win.ProgressBar1->setValue(30);
    win.SetBar(5, QStringLiteral("1.0 A"), QStringLiteral("Motor Rated Current"));
    EXPECT_EQ(win.ProgressBar1->value(), 30); // no maximum yet
    EXPECT_TRUE(win.PINF->text().isEmpty());
    win.SetStatusMinMax(7, 8);
    EXPECT_EQ(TransferProgressMax, 8);
    win.SetBar(3, QStringLiteral("1.0 A"), QStringLiteral("Motor Rated Current"));
    EXPECT_EQ(win.ProgressBar1->value(), 38); // 37.5 rounded
    EXPECT_EQ(win.PINF->text(), QStringLiteral("Motor Rated Current"));
    EXPECT_EQ(win.PV->text(), QStringLiteral("1.0 A"));
    EXPECT_FALSE(win.PINF->isVisible());
    win.SetInfo(QStringLiteral("Receiving Data from the K7"));
    EXPECT_EQ(win.Transfer_Label->text(), QStringLiteral("Receiving Data from the K7"));
}

TEST_F(ProgressWindow, AbortButtonStopsTheTransfer) {
    ShowTransferStatus();
    EXPECT_TRUE(win.isVisible());
    EXPECT_FALSE(TransferWindowHidden);
    QTest::mouseClick(win.Cancel, Qt::LeftButton);
    EXPECT_TRUE(TransferAborted);
    EXPECT_EQ(win.Cancel->text(), QStringLiteral("&Abort"));
    EXPECT_EQ(win.Cancel->toolTip(), QStringLiteral("Abort transmission!"));
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Data Transfer"));
    EXPECT_TRUE(win.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(win.windowFlags() & Qt::WindowCloseButtonHint);
    if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty()) {
        win.SetInfo(QStringLiteral("Transferring Data to the K7"));
        win.SetStatusMinMax(0, 4);
        win.SetBar(3, QString(), QString());
        win.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/statuswin.png"));
    }
}

TEST_F(ProgressWindow, LosingTheFocusAsksWhetherToAbort) {
    ShowTransferStatus();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), MsgResult::No);
        win.FormDeactivate();
    }
    EXPECT_FALSE(TransferAborted);
    EXPECT_TRUE(win.isVisible());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), MsgResult::Yes);
        win.FormDeactivate();
    }
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(win.isVisible());
    EXPECT_FALSE(TransferWindowHidden);

    // Hidden by the program: nothing to ask.
    TransferAborted = false;
    ShowTransferStatus();
    HideTransferStatus();
    EXPECT_TRUE(TransferWindowHidden);
    ScriptedMessages msgs;
    win.FormDeactivate();
    EXPECT_FALSE(TransferAborted);
}

// Closed by other means: the transfer stops, and says so once it has, not inside its wait for
// a reply, where the box would hold the line until answered.
TEST_F(ProgressWindow, ClosedByOtherMeansAborts) {
    ShowTransferStatus();
    ScriptedMessages msgs;
    QTest::keyClick(&win, Qt::Key_Escape);
    EXPECT_TRUE(TransferAborted);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    // The transfer sees the abort before its next register and ends.
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Data Transfer Aborted"));
    HideTransferStatus();
    EXPECT_TRUE(msgs.AllShown());
    HideTransferStatus();
    EXPECT_EQ(msgs.Shown.size(), 1) << "told once";
}

// A link lost during a transfer: the error window comes up over this window, which is kept on top.
TEST_F(ProgressWindow, ErrorWindowComesUpOverIt) {
    TERRFORM form;
    ShowTransferStatus();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort, [this](QDialog &d) {
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_NE(d.windowHandle(), nullptr);
        EXPECT_EQ(d.windowHandle()->transientParent(), win.windowHandle());
    });
    EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 5), CheckResultAbort);
    HideTransferStatus();
    // The error window is not kept on top for the next time, when no transfer may be shown.
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The keypad works while a transfer runs: the transfer window keeps clear of it, and turning to it
// is no reason to ask. Turning to any other window still asks, from the keypad too.
TEST_F(ProgressWindow, AWindowThatTakesInputDuringATransferIsNeitherCoveredNorAsked) {
    const QRect area = win.screen()->availableGeometry();
    QWidget keypad;
    keypad.setProperty(TakesInputDuringTransferProperty, true);
    keypad.resize(420, 300);
    QComboBox *list = new QComboBox(&keypad);
    list->addItems({QStringLiteral("Node 001"), QStringLiteral("Node 002")});
    // Where the window manager centres a window: just where the transfer window goes.
    keypad.move(area.center() - QPoint(210, 150));
    keypad.show();
    QWidget other;
    other.setGeometry(area.left(), area.top(), 120, 80);
    other.show();
    // Both up before the transfer starts: a window manager that maps one late gives it the focus,
    // which away from the transfer window is a turn to another window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keypad));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ShowTransferStatus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    // A window manager frames both after they are shown: the place is the one once it has.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !win.frameGeometry().intersects(keypad.frameGeometry()); }, 2000));
    EXPECT_TRUE(area.contains(win.frameGeometry()));

    ScriptedMessages msgs; // nothing is asked for the keypad
    keypad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&keypad));
    QTest::qWait(20);
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    // Its own lists open and close without a question either.
    list->showPopup();
    QTest::qWait(20);
    list->hidePopup();
    QTest::qWait(20);
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
    EXPECT_FALSE(TransferAborted);

    // Dragged over the transfer window, the keypad pushes it aside.
    keypad.move(win.frameGeometry().topLeft());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !win.frameGeometry().intersects(keypad.frameGeometry()); }, 2000));
    EXPECT_TRUE(area.contains(win.frameGeometry()));

    // From the keypad to another window, and from the transfer window to another one: the question.
    for (const bool fromKeypad : {true, false}) {
        SCOPED_TRACE(fromKeypad ? "from the keypad" : "from the transfer window");
        if (fromKeypad) {
            keypad.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&keypad));
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
        }
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), MsgResult::No);
        // The user clicks the other window: the window manager hands it the keyboard.
        other.activateWindow();
        QTest::mouseClick(&other, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 2000));
        EXPECT_FALSE(TransferAborted);
        EXPECT_TRUE(win.isVisible());
    }
}

// The window manager hands the keyboard to another window by itself (a box of that window closed
// just before the transfer started): no question, and the keyboard comes back to the transfer
// window. The user's own click or key in another window asks.
TEST_F(ProgressWindow, AsksOnlyWhenTheUserTurnsToAnotherWindow) {
    const QRect area = win.screen()->availableGeometry();
    QWidget main;
    main.setGeometry(area.left(), area.top(), 200, 120);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    struct Case {
        const char *road;
        std::function<void()> turn;
        bool asks;
    };
    const Case cases[] = {
        {"the keyboard handed over", [&] { main.activateWindow(); }, false},
        {"a click",
         [&] {
             main.activateWindow();
             QTest::mouseClick(&main, Qt::LeftButton);
         },
         true},
        {"a click, the window manager's activation after it",
         [&] {
             QTest::mouseClick(&main, Qt::LeftButton);
             main.activateWindow();
         },
         true},
        {"the keyboard handed over, then a key typed there",
         [&] {
             main.activateWindow();
             QTest::keyClick(&main, Qt::Key_A);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        ShowTransferStatus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
        ScriptedMessages msgs;
        if (c.asks)
            msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), MsgResult::No);
        c.turn();
        QTest::qWait(50);
        EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
        if (!c.asks) {
            EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return win.isActiveWindow(); }, 2000))
                << "the keyboard came back to the transfer window";
        }
        EXPECT_FALSE(TransferAborted);
        EXPECT_TRUE(win.isVisible());
        HideTransferStatus();
    }
}
