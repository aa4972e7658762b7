// The quick setup and the visual setup as the program runs them: reached from the real main window,
// and reaching its commands back.
#include "params/setuphooks.h"
#include "params/visual.h"
#include "params/wizard.h"
#include "shell/welcome.h"
#include "tests/shell/mainroad_fixture.h"

#include "platform/pagecontrol.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>

namespace {
const QString ExitQuestion = QStringLiteral("Would you like to exit the Quick Setup Screen?");
} // namespace

TEST_F(MainRoadTest, QuickSetupFromTheMainWindowGoesOnlineAndWritesTheDrive) {
    EXPECT_TRUE(main->Quick->isEnabled());
    EXPECT_TRUE(WelcomeCommandHooks[4]);
    // Starting from 0 means the 5 checked at the end can only come from the write that the quick
    // setup triggers.
    ASSERT_EQ(DriveWord(Param('B', 4)), 0);

    ScriptedMessages msgs;
    // The ONLINE button is clicked inside the selection dialog, so the offline question and the
    // serial setup that follow come from the main window's go-online road.
    msgs.ExpectDialog(QStringLiteral("QSetupSelection"), 0,
                      [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("ONLINE"))->click(); });
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"), MsgResult::Yes);
    AcceptSerialSetup(msgs);
    AnswerConnected(msgs, true);
    msgs.ExpectDialog(QStringLiteral("QuickSetup"), 1, [this](QDialog &d) {
        auto &w = static_cast<TQuickSetup &>(d);
        EXPECT_TRUE(w.GO2->isEnabled()) << "the main window's write all is there";
        EXPECT_TRUE(w.GO3->isEnabled()) << "and its Save as";
        // The button index is 4, but the drive word checked after the trigger is 5: the value
        // written is the list's own value, not the button's position.
        w.REFERENCE[4]->click(); // Pulse follower
        w.WizardPages->setCurrentIndex(5);
        // The simulator log is cleared just before GO2, so the write count read after the trigger
        // covers only the write-all.
        sim.ClearLog();
        w.GO2->click();
    });
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Overwrite drive settings!"), MsgResult::Yes);
    msgs.Expect(MsgKind::Confirmation, ExitQuestion, MsgResult::Yes);
    // Every scripted prompt and dialog above is answered inside this one trigger. The checks below
    // therefore see the finished write and the closed setup.
    main->Quick->trigger();
    EXPECT_TRUE(msgs.AllShown());

    EXPECT_TRUE(CommOnline);
    EXPECT_EQ(DriveWord(Param('B', 4)), 5) << "Pulse follower as its list's own value";
    EXPECT_GT(WritesSent(), 100) << "the whole parameter set went to the drive";
    EXPECT_TRUE(ProgramModified);
    EXPECT_TRUE(EventLog().contains("Quick setup activated"));
    EXPECT_TRUE(EventLog().contains("Write settings to drive, address: 1"));
    // The status text keeps its leading blank.
    EXPECT_EQ(main->StatusPanel1->text(), " ONLINE, SINGLE");
}

TEST_F(MainRoadTest, VisualSetupItemsRunAndFollowTheMainWindowsCommands) {
    ASSERT_NE(Visu, nullptr);
    EXPECT_TRUE(main->Visualprogramming1->isEnabled());
    EXPECT_TRUE(WelcomeCommandHooks[5]);

    // Shown from the main window, as the user opens it; every item follows its command.
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Visu"), 0, [this](QDialog &) {
        // Each handler name is looked up on both sides. The main window must own the action, and
        // the visual setup must hold at least one item bound to it.
        for (const char *handler :
             {"NewClick", "OLNClick", "Readsettingsfromdrive1Click", "CompareFiletodrive1Click", "QuickClick",
              "searchClick", "DiagnosticsClick", "AutotuningClick", "MonitorPanelClick",
              "TrendRecorderClick"}) {
            QAction *target = main->CommandAction(QLatin1String(handler));
            ASSERT_NE(target, nullptr) << handler;
            const std::vector<QAction *> items = Visu->CommandItems(QLatin1String(handler));
            ASSERT_FALSE(items.empty()) << handler;
            for (QAction *item : items)
                EXPECT_TRUE(item->isEnabled()) << handler;
            // Turning the main window's action off and then on again must move every matching item
            // both ways. This shows the items keep following the action's state after the setup is
            // built.
            target->setEnabled(false);
            for (QAction *item : items)
                EXPECT_FALSE(item->isEnabled()) << handler << " off";
            target->setEnabled(true);
            for (QAction *item : items)
                EXPECT_TRUE(item->isEnabled()) << handler << " on again";
        }

        // One command run from the visual setup is the main window's own.
        QSignalSpy ran(main->CommandAction(QStringLiteral("Memory1Click")), &QAction::triggered);
        Visu->CommandItems(QStringLiteral("Memory1Click")).front()->trigger();
        EXPECT_EQ(ran.count(), 1);
        EXPECT_EQ(Visu->OLN->text(), main->OLN->text());
    });
    // After the visual setup closes, the parameter overview is expected as the next dialog.
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    main->Visualprogramming1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(EventLog().contains("Visual setup activated"));
}

TEST_F(MainRoadTest, VisualSetupNetworkRowFollowsTheMainWindows) {
    // With ConnectionType 1 the main window's ShowNetworkBars shows the visual setup's NetworkBar,
    // and with 0 it hides it, so one call drives both windows.
    ConnectionType = 1;
    main->ShowNetworkBars();
    EXPECT_FALSE(Visu->findChild<QToolBar *>(QStringLiteral("NetworkBar"))->isHidden());
    ConnectionType = 0;
    main->ShowNetworkBars();
    EXPECT_TRUE(Visu->findChild<QToolBar *>(QStringLiteral("NetworkBar"))->isHidden());
}

TEST_F(MainRoadTest, SetupHooksGoWithTheMainWindow) {
    EXPECT_TRUE(SetupHooks.WriteAll);
    EXPECT_NE(SetupCommandAction(QStringLiteral("NewClick")), nullptr);
    // ProgramEnded lets the window go without the end question. Once it is destroyed, the setup
    // hooks are cleared and command lookups return null, so setup windows can no longer reach it.
    main->ProgramEnded = true;
    main.reset();
    EXPECT_FALSE(SetupHooks.WriteAll);
    EXPECT_FALSE(SetupHooks.GoOnline);
    EXPECT_EQ(SetupCommandAction(QStringLiteral("NewClick")), nullptr);
}
