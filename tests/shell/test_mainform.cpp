/*
 * Checks that the main form starts with its Delay and watchdog timers idle at their set intervals,
 * and that applying drive ratings resets a changed caption to the plain program name.
 */
#include "model/ratings.h"
#include "model/vardrive.h"
#include "shell/menu2.h"
#include "tests/support/test_line.h"

#include <gtest/gtest.h>

TEST(MainForm, OwnsTheTimersAndTakesTheCaptionFromTheRatings) {
    InitDriveVariables();
    TMainForm form{TestLine()};
    EXPECT_EQ(form.windowTitle(), QStringLiteral("K7 Link Software"));
    // Asleep until a wait needs them.
    EXPECT_FALSE(form.WatchdogTimer.isActive());
    EXPECT_FALSE(form.Delay.isActive());
    EXPECT_EQ(form.Delay.interval(), 25);
    EXPECT_EQ(form.WatchdogTimer.interval(), 10);
    EXPECT_EQ(form.Delay.timerType(), Qt::PreciseTimer);
    // A caption carrying a file name is replaced once SetDriveRatings runs for drive type 430.
    form.setWindowTitle(QStringLiteral("K7 Link Software: x.K7T"));
    DriveType = 430;
    SetDriveRatings();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("K7 Link Software"));
    DelayTicks(1); // the form's own timers end the wait
    EXPECT_TRUE(DelayElapsed);
}
