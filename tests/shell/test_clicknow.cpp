// Commands clicked while a real transfer has the line: each meets its busy answer at once, and
// nothing the user clicked then reaches the drive, or opens, after the transfer.
#include "link/scheduler.h"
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
    bool clicked = false, busyAtClick = false;
    int queuedAfterClicks = -1;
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
    EXPECT_EQ(queuedAfterClicks, 0) << "nothing waits to run after the transfer";
    QTest::qWait(300);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(WritesSent(), 0);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList()) << "the read-all itself went through";
    EXPECT_FALSE(TransferBusy);
}
} // namespace
