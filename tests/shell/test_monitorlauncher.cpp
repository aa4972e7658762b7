// The main window's Monitor launcher: the Startup entry, its button, and Go! on a drive's
// ": Monitors" entry of the network tree.
#include "link/netscan.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "platform/treecombo.h"
#include "tests/shell/mainroad_fixture.h"

#include <QComboBox>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {
// ExpectPanel scripts the "Moni" dialog. It checks the caption for the online state and the window
// modality, that PanelOffline is the inverse of online, that Start is enabled only online, and
// that the keypad is OPERATOR. It then runs any extra checks and closes the panel.
class MonitorLauncher : public MainRoadTest {
protected:
    // The panel as it comes up: caption, modality, the offline flag, the keypad beside it.
    static void ExpectPanel(ScriptedMessages &msgs, bool online, std::function<void(TMoni &)> more = {}) {
        msgs.ExpectDialog(QStringLiteral("Moni"), 0, [online, more](QDialog &d) {
            auto &w = static_cast<TMoni &>(d);
            d.show();
            EXPECT_EQ(d.windowTitle(), online ? QStringLiteral("K7 Monitor Panel : ONLINE")
                                              : QStringLiteral("K7 Monitor Panel : OFFLINE"));
            EXPECT_EQ(d.windowModality(), Qt::WindowModal) << "modal over the main window only";
            EXPECT_EQ(PanelOffline, !online);
            EXPECT_EQ(w.StartB->isEnabled(), online);
            EXPECT_EQ(w.Keypad.data(), OPERATOR);
            if (more)
                more(w);
            d.close();
        });
    }
};
} // namespace

TEST_F(MonitorLauncher, EntryAndButtonOpenThePanelWithTheOfflineFlag) {
    // The Monitor action must be enabled and must have a button on the Parameters toolbar.
    EXPECT_TRUE(main->MonitorPanel->isEnabled());
    EXPECT_NE(main->ParametersBar->widgetForAction(main->MonitorPanel), nullptr);
    {
        ScriptedMessages msgs;
        ExpectPanel(msgs, false);
        main->MonitorPanel->trigger();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(EventLog().contains("Monitor Panel: ACTIVATED"));
        TransferBusy = true;
        // Only one panel was scripted in this block, so a panel opened while TransferBusy is set
        // would show up as unscripted.
        main->MonitorPanel->trigger(); // nothing while a transfer runs
        TransferBusy = false;
    }

    GoOnline();
    ScriptedMessages online;
    ExpectPanel(online, true);
    main->MonitorPanel->trigger();
    EXPECT_TRUE(online.AllShown());
    // Opening the panel online does not start monitoring.
    EXPECT_FALSE(MonitorRunning);
}

// Nodes 3 and 12 are marked present, and the tree gets one drive, 012, with five entries. Picking
// entry 1 (": Monitors") and pressing Go must move StationAddress from 3 to 12 and point all five
// node combos at "Node 012".
TEST_F(MonitorLauncher, GoOnADrivesMonitorsEntryOpensThePanelOnThatDrive) {
    ConnectionType = 2;
    OpenPort();
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    NetworkNodes[12].Present = true;
    // Reset is a callable member. The assert keeps the call below from running on an empty one.
    ASSERT_TRUE(MainNetworkTree.Reset);
    MainNetworkTree.Reset();
    MainNetworkTree.AddDrive(QStringLiteral("012 K7: 200V: 0.5HP/ 0.4 kW"),
                             {QStringLiteral("012: Parameters"), QStringLiteral("012: Monitors"),
                              QStringLiteral("012: Trend Recorder"), QStringLiteral("012: Diagnostics"),
                              QStringLiteral("012: Firmware Rev.#1.29")});
    QTreeWidgetItem *drive = main->NetworkRoot()->child(0);
    StationAddress = 3;
    main->NETWORK->Pick(drive->child(1));
    ScriptedMessages msgs;
    ExpectPanel(msgs, true, [](TMoni &w) {
        // Every node combo starts on the drive of the entry.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(w.Node[size_t(n)]->currentText(), QStringLiteral("Node 012")) << n;
    });
    main->GoNetwork->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 12);
    EXPECT_EQ(sim.RequestCount(), 0) << "the panel reads nothing until Start";
    // The two nodes are set back to default records, so later tests do not find them present.
    NetworkNodes[3] = NodeRec();
    NetworkNodes[12] = NodeRec();
}

TEST_F(MonitorLauncher, ThePanelKeepsItsSignalsWhileTheFirmwareIsUnchanged) {
    const auto open = [&](std::function<void(TMoni &)> act) {
        ScriptedMessages msgs;
        ExpectPanel(msgs, false, std::move(act));
        main->MonitorPanel->trigger();
        EXPECT_TRUE(msgs.AllShown());
    };
    // Exactly one panel exists as a direct child of the main window before any open, and its
    // controls are built only at the first show.
    const QList<TMoni *> panels = main->findChildren<TMoni *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 1) << "made at start-up";
    EXPECT_FALSE(panels.front()->Built()) << "its controls wait for the first show";
    open([](TMoni &w) {
        // Monitors 1 and 3 get non-default signals, while monitor 2 stays at 0 as a control.
        w.MonSig[1]->setCurrentIndex(2);
        w.MonSig[3]->setCurrentIndex(5);
    });
    EXPECT_TRUE(panels.front()->Built());
    // Opened again with the same firmware: the signals are the ones picked.
    open([&](TMoni &w) {
        EXPECT_EQ(&w, panels.front());
        EXPECT_EQ(w.MonSig[1]->currentIndex(), 2);
        EXPECT_EQ(w.MonSig[2]->currentIndex(), 0);
        EXPECT_EQ(w.MonSig[3]->currentIndex(), 5);
    });
    // Another firmware: its list, and every monitor back on its first signal.
    const Word firmware = FirmwareNo;
    // Any other firmware number will do. It makes the panel rebuild its signal lists, and the
    // number is restored at the end.
    FirmwareNo = Word(firmware + 1);
    open([](TMoni &w) {
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(w.MonSig[size_t(n)]->currentIndex(), 0) << n;
    });
    FirmwareNo = firmware;
}
