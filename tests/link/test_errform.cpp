/*
 * Tests ShowCommError, which logs each communication failure and turns the window's answer and the
 * caller's mode into a check result. The window is answered in two ways: ScriptedMessages supplies
 * the result of a window named TERRFORM, and RunReal drives the fixture's own TERRFORM through its
 * buttons, keys and close box. The tests cover several global settings. OptIgnoreCommErrors skips
 * the window wherever Ignore is offered, CommErrorRetry holds the last Retry choice, and a
 * CommErrorOwner scope makes a failure for a window that is not shown become Abort without any
 * window. Each failure is logged as one line in the shell's event log, whichever way it ends.
 */
#include "link/errform.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Each test starts and ends with InitDriveVariables, because the tests change globals such as
// OptIgnoreCommErrors and CommErrorRetry.
class ErrorWindow : public ::testing::Test {
protected:
    void SetUp() override { InitDriveVariables(); }
    void TearDown() override { InitDriveVariables(); }
    TERRFORM form;
    LogServices logServices_; // the event log goes to the shell's services
    // Log is a reference into logServices_, so it must be declared after logServices_ to bind to a
    // constructed object.
    QStringList &Log = logServices_.EventLog;
};

struct ChoiceCase {
    int mode;
    int windowResult;
    int expected;
};
} // namespace

TEST_F(ErrorWindow, ChoiceBecomesTheCheckResult) {
    // Retry always gives CheckResultGiveUpOrRetry. Ignore gives Done in mode 1 and IgnoredRead in
    // mode 5, but in mode 0 it is not offered and counts as Abort, as does any other result.
    const ChoiceCase cases[] = {
        {0, TERRFORM::ResultRetry, CheckResultGiveUpOrRetry},
        {0, TERRFORM::ResultAbort, CheckResultAbort},
        {0, TERRFORM::ResultIgnore, CheckResultAbort}, // Ignore is not offered in mode 0
        {1, TERRFORM::ResultIgnore, CheckResultDone},
        {1, TERRFORM::ResultRetry, CheckResultGiveUpOrRetry},
        {1, TERRFORM::ResultAbort, CheckResultAbort},
        {5, TERRFORM::ResultIgnore, CheckResultIgnoredRead},
        {5, TERRFORM::ResultRetry, CheckResultGiveUpOrRetry},
        {5, TERRFORM::ResultAbort, CheckResultAbort},
        {5, 42, CheckResultAbort}, // any other way out is Abort
    };
    for (const ChoiceCase &c : cases) {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), c.windowResult);
        EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), c.mode), c.expected)
            << "mode " << c.mode << " window " << c.windowResult;
        // ShowCommError works with the fixture's form: Ignore is enabled there in every mode
        // except 0.
        EXPECT_EQ(form.Ignore->isEnabled(), c.mode != 0);
    }
}

TEST_F(ErrorWindow, MessageKeepsItsLineBreakInTheWindowOnly) {
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    // The \r is kept in the text given to the window and becomes \n in the ErrMes2 label. In the
    // log it becomes a space, hence the two spaces there.
    ShowCommError(QStringLiteral("A0-02 Acceleration Time 1\r Write-in Upper/lower Limit Error"), 1);
    EXPECT_EQ(msgs.Shown.value(0),
              QStringLiteral("TERRFORM: A0-02 Acceleration Time 1\r Write-in Upper/lower Limit Error"));
    EXPECT_EQ(form.ErrMes2->text(),
              QStringLiteral("A0-02 Acceleration Time 1\n Write-in Upper/lower Limit Error"));
    EXPECT_EQ(Log, QStringList{QStringLiteral(
                       "Communication Error: A0-02 Acceleration Time 1  Write-in Upper/lower Limit Error")});
    Log.clear();
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    // Each control character becomes a space in the log, so \b and \n become one space each and
    // \r\n becomes two: "a b c  d".
    ShowCommError(QStringLiteral("a\bb\nc\r\nd"), 0);
    EXPECT_EQ(Log, QStringList{QStringLiteral("Communication Error: a b c  d")});
}

TEST_F(ErrorWindow, OptionReplacesTheWindowWhereIgnoreIsOffered) {
    // With the option on, modes 1 and 5 return their Ignore result without a window, while mode 0
    // still asks. All three calls are logged.
    OptIgnoreCommErrors = true;
    {
        ScriptedMessages msgs; // no window
        EXPECT_EQ(ShowCommError(QStringLiteral("x"), 1), CheckResultDone);
        EXPECT_EQ(ShowCommError(QStringLiteral("y"), 5), CheckResultIgnoredRead);
    }
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry);
    EXPECT_EQ(ShowCommError(QStringLiteral("z"), 0), CheckResultGiveUpOrRetry);
    EXPECT_EQ(Log,
              (QStringList{QStringLiteral("Communication Error: x"), QStringLiteral("Communication Error: y"),
                           QStringLiteral("Communication Error: z")}));
}

TEST_F(ErrorWindow, WindowLooksAsDesigned) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Error Detected"));
    EXPECT_EQ(form.RetryB->text(), QStringLiteral("&Retry"));
    EXPECT_EQ(form.RetryB->toolTip(), QStringLiteral("Send command again"));
    EXPECT_EQ(form.Ignore->text(), QStringLiteral("&Ignore"));
    EXPECT_EQ(form.Ignore->toolTip(), QStringLiteral("Ignore error and continue"));
    EXPECT_EQ(form.AbortB->text(), QStringLiteral("&Abort"));
    EXPECT_EQ(form.AbortB->toolTip(), QStringLiteral("Abort transmission"));
    const QLabel *band = form.findChild<QLabel *>(QStringLiteral("TitleBand"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->text(), QStringLiteral("Communication Error"));
}

// The real window, answered through its own buttons and keys.
namespace {
// The answer is queued with a zero timer, so it runs once ShowCommError's window is processing
// events. After 5 s the guard ends the window with 99, which, like any result other than the
// window's buttons, counts as Abort.
int RunReal(TERRFORM &form, int mode, const std::function<void()> &answer) {
    QTimer::singleShot(0, &form, answer);
    QTimer guard; // a window that stays open fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &form, [&form] { form.done(99); });
    guard.start(5000);
    return ShowCommError(QStringLiteral("No message received!"), mode);
}
} // namespace

TEST_F(ErrorWindow, RealWindowButtonsAndKeys) {
    EXPECT_EQ(RunReal(form, 0, [this] { form.RetryB->click(); }), CheckResultGiveUpOrRetry);
    // Choosing Retry sets CommErrorRetry, and the Esc below clears it again.
    EXPECT_TRUE(CommErrorRetry);
    // Esc and the title bar's close box are Abort, whatever was chosen last time.
    EXPECT_EQ(RunReal(form, 0,
                      [this] {
                          QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                          QApplication::sendEvent(&form, &esc);
                      }),
              CheckResultAbort);
    EXPECT_FALSE(CommErrorRetry);
    CommErrorRetry = true;
    EXPECT_EQ(RunReal(form, 5, [this] { form.close(); }), CheckResultAbort);
    EXPECT_EQ(RunReal(form, 5, [this] { form.Ignore->click(); }), CheckResultIgnoredRead);
    EXPECT_EQ(RunReal(form, 1, [this] { form.Ignore->click(); }), CheckResultDone);
    EXPECT_EQ(RunReal(form, 1, [this] { form.AbortB->click(); }), CheckResultAbort);
    // Six windows were answered, and each left one log line.
    EXPECT_EQ(Log.size(), 6);
}

// A read made for a window that was closed while it waited: its failure is Abort, unseen, but
// still logged; for a window still shown, and inside it for another one, the window asks.
TEST_F(ErrorWindow, AFailureForAWindowClosedMeanwhileIsAbortWithoutTheWindow) {
    // shown is visible, and closed is never shown, so it stands for a window closed while a read
    // waited for it.
    QWidget shown, closed;
    shown.show();
    {
        // While this owner is in scope, every failure returns Abort without a window and clears
        // CommErrorRetry, even in mode 5.
        const CommErrorOwner owner(closed);
        ScriptedMessages msgs; // nothing is shown
        CommErrorRetry = true;
        EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 0), CheckResultAbort);
        EXPECT_FALSE(CommErrorRetry);
        EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 5), CheckResultAbort)
            << "not even an ignorable read";
        EXPECT_TRUE(msgs.Shown.isEmpty());
        {
            // An inner owner that is shown takes over, so the window asks again.
            const CommErrorOwner inner(shown);
            ScriptedMessages asks;
            asks.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry);
            EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 0), CheckResultGiveUpOrRetry);
        }
    }
    {
        auto gone = std::make_unique<QWidget>();
        gone->show();
        const CommErrorOwner owner(*gone);
        // The owner now refers to a widget that has been destroyed, and the failure is still Abort
        // without a window.
        gone.reset();
        ScriptedMessages msgs;
        EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 0), CheckResultAbort);
    }
    // Four failures were logged: two under closed, one under shown and one for the destroyed
    // widget.
    EXPECT_EQ(Log.filter(QStringLiteral("Communication Error: No message received!")).size(), 4);
    // Outside any owner the window asks as before.
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_EQ(ShowCommError(QStringLiteral("No message received!"), 0), CheckResultAbort);
    EXPECT_TRUE(msgs.AllShown());
}
