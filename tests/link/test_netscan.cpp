// The network scan and the Network Tree window against several simulated stations on one line.
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "tests/support/fake_services.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QApplication>
#include <QDialog>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

namespace {
// Tests the network scan and the Network Tree window against stations simulated by a DriveSim on
// the fixture's own line. The NetworkScan fixture opens the link port on the simulator's device
// and routes the main tree hooks into a TreeRecorder. Each test runs the scan window's Timer1Timer
// inside a line turn, then checks the global NetworkNodes table, the scan flags, the event log,
// the recorded tree lines and the per-station request counts from the simulator's log. The
// NetworkTree fixture shows a TNWT window over a preset node table and presses its items with real
// mouse events to check SelectedNode. Prompts are scripted, except the windows that LiveMessages
// is told to run for real.
const QString OfflineText =
    QStringLiteral("Communication status: OFFLINE, please select communication setup!");

// Runs the named windows for real, as the user would see them; every other prompt is scripted.
class LiveMessages : public ScriptedMessages {
public:
    explicit LiveMessages(QStringList live) : live_(std::move(live)) {}
    // Dialogs not named in live_ fall through to the scripted answer. Live ones are recorded in
    // the inherited Shown list as "name: text", for example "NETWSCAN: Drive Network", then run
    // modally.
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        if (!live_.contains(name))
            return ScriptedMessages::RunDialog(dialog, name, text);
        Shown << name + QStringLiteral(": ") + text;
        // exec() blocks in its own event loop until the dialog closes, so timers such as the
        // cancel test's watcher can fire and act on the open window meanwhile.
        return dialog.exec();
    }

private:
    QStringList live_;
};

// What the scan put into the main window's tree: one line per entry, children indented.
struct TreeRecorder {
    QStringList lines;
    int resets = 0;
    int expands = 0;
    // The hooks capture this, so the recorder must outlive them; the fixture's TearDown puts
    // default hooks back into MainNetworkTree.
    void Install() {
        // Each reset drops everything recorded before it and leaves only the root line. The lines
        // therefore show the last rebuilt tree, and resets == 0 shows the scan never rebuilt it.
        MainNetworkTree.Reset = [this] {
            ++resets;
            lines = QStringList{NetworkRootText};
        };
        // A drive line is indented by two spaces and each child line by four, giving for example "
        // 003 K7: ..." followed by "    003: Parameters".
        MainNetworkTree.AddDrive = [this](const QString &drive, const QStringList &children) {
            lines << QStringLiteral("  ") + drive;
            for (const QString &c : children)
                lines << QStringLiteral("    ") + c;
        };
        MainNetworkTree.ExpandRoot = [this] { ++expands; };
    }
};

class NetworkScan : public ::testing::Test, public OwnTestLine {
protected:
    void SetUp() override {
        InitControlTables();
        InitSerialModule();
        ComEchoBack = false;
        // The line is opened only in StartLine, after the test has added its stations and
        // registers to the simulator.
        timers.SetResponseDelay(2); // short time-outs: most addresses do not answer
        tree.Install();
    }
    // The port is closed before the simulator stops, and the tree hooks that point into this
    // fixture are cleared before it is destroyed.
    void TearDown() override {
        port.CloseLinkPort();
        sim.Stop();
        MainNetworkTree = NetworkTreeHooks();
        InitControlTables();
    }
    // An ASSERT inside this helper only returns from the helper, so the calling test goes on even
    // if the line failed to open.
    void StartLine() {
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
    }
    // The stations the drive saw requests for, in order of first request.
    std::vector<int> Probed() const {
        // The first byte of each logged request is the station address, and an empty frame counts
        // as -1. The set keeps only first sightings, so a log to 1,1,2,2,3,3,3 gives {1,2,3}.
        std::vector<int> order;
        std::set<int> seen;
        for (const drivesim::Request &r : sim.Log()) {
            const int a = r.frame.isEmpty() ? -1 : Byte(r.frame.at(0));
            if (seen.insert(a).second)
                order.push_back(a);
        }
        return order;
    }
    // Only non-empty frames whose first byte equals station are counted. A station asked twice
    // without answering gives 2.
    int RequestsTo(int station) const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += !r.frame.isEmpty() && Byte(r.frame.at(0)) == station ? 1 : 0;
        return n;
    }

    // Reads of two registers: what the master sends to bring a station back in step.
    int ResyncReads() const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += IsResyncRead(r.frame) ? 1 : 0;
        return n;
    }

    int IdentifyNode(int address) {
        // Starts at -2, a value IdentifyNetworkNode is not expected to return, so a turn that
        // never ran the lambda cannot pass for -1 or a station.
        int answer = -2;
        Turn([&](LineTurn &turn) { answer = IdentifyNetworkNode(turn, address); });
        return answer;
    }

    TDriveTimers timers;
    drivesim::DriveSim sim;
    // Base classes are built before members, so OwnLine already exists when this reference is
    // bound.
    LinkPort &port = OwnLine.Port(); // the fixture line's
    TERRFORM errform;
    TreeRecorder tree;
    LogServices logServices_; // the event log goes to the shell's services
    // Declared after logServices_, so member order binds it to an already constructed EventLog.
    QStringList &Log = logServices_.EventLog;
};

// Both ends are included and from > to gives an empty vector. Range(1, 16) holds the sixteen
// values 1 to 16.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}
} // namespace

TEST_F(NetworkScan, FindsTheDrivesAt3And12Of16) {
    sim.AddStation(3, 430, 129);
    sim.AddStation(12, 1205, 126);
    sim.SetRegister(12, drivesim::RegStatus, drivesim::StatusRunning);
    StartLine();
    ScanNodeCount = 16;
    // A stale flag at an address that does not answer; the loop below expects the scan to clear
    // it.
    NetworkNodes[5].Present = true; // left from an earlier scan

    ScriptedMessages msgs;
    int bar = -1, barMax = -1, node = -1, result = -1;
    Turn([&](LineTurn &turn) {
        TNETWSCAN window(turn);
        // Timer1Timer runs the whole scan before returning, so the widgets read next show its
        // final state.
        window.Timer1Timer();
        bar = window.ProgressBar1->value();
        barMax = window.ProgressBar1->maximum();
        node = window.NodeDisplay->intValue();
        result = window.result();
    });

    // The loop runs to MaxNodes, not to 16, so addresses beyond the scanned range must also be
    // absent.
    for (int a = 1; a <= MaxNodes; ++a)
        EXPECT_EQ(NetworkNodes[size_t(a)].Present, a == 3 || a == 12) << a;
    EXPECT_EQ(NetworkNodes[3].Name, DriveTypeToText(430));
    EXPECT_EQ(NetworkNodes[3].FirmwareNo, 129);
    EXPECT_EQ(NetworkNodes[3].Status, 0);
    EXPECT_EQ(NetworkNodes[12].Name, DriveTypeToText(1205));
    EXPECT_EQ(NetworkNodes[12].FirmwareNo, 126);
    EXPECT_EQ(NetworkNodes[12].Status, drivesim::StatusRunning);
    EXPECT_TRUE(NetworkScanned);
    EXPECT_TRUE(NodeListChanged);

    const QString n3 = DriveTypeToText(430), n12 = DriveTypeToText(1205);
    // Each found drive gets five children, and firmware number 129 is shown as "Rev.#1.29".
    EXPECT_EQ(tree.lines, (QStringList{
                              NetworkRootText,
                              "  003 K7: " + n3,
                              "    003: Parameters",
                              "    003: Monitors",
                              "    003: Trend Recorder",
                              "    003: Diagnostics",
                              "    003: Firmware Rev.#1.29",
                              "  012 K7: " + n12,
                              "    012: Parameters",
                              "    012: Monitors",
                              "    012: Trend Recorder",
                              "    012: Diagnostics",
                              "    012: Firmware Rev.#1.26",
                          }));
    EXPECT_EQ(tree.resets, 1);
    EXPECT_GE(tree.expands, 1);
    EXPECT_EQ(Log.first(), "Network scan activated");
    EXPECT_EQ(Log.last(), "Network scan succesful");
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(barMax, 16);
    EXPECT_EQ(node, 16);
    EXPECT_EQ(result, QDialog::Accepted);

    // Every address once, in order, never the broadcast; silent ones get the two quick attempts.
    EXPECT_EQ(Probed(), Range(1, 16));
    EXPECT_EQ(RequestsTo(0), 0);
    // A silent address costs exactly two requests.
    EXPECT_EQ(RequestsTo(1), 2);
    // Type, status, firmware: the silence of 1 and 2 puts only them out of step.
    EXPECT_EQ(RequestsTo(3), 3);
    EXPECT_EQ(ResyncReads(), 0);
    EXPECT_TRUE(Log.filter("Communication").isEmpty()) << Log.join('\n').toStdString();

    // Scan after scan, a silent address still costs its two probes and nothing more.
    sim.ClearLog();
    Turn([&](LineTurn &turn) {
        TNETWSCAN window(turn);
        window.Timer1Timer();
    });
    EXPECT_EQ(Probed(), Range(1, 16));
    for (const int silent : {1, 2, 4, 11, 13, 16})
        EXPECT_EQ(RequestsTo(silent), 2) << "station " << silent;
    EXPECT_EQ(RequestsTo(3), 3);
    EXPECT_EQ(RequestsTo(12), 3);
    EXPECT_EQ(ResyncReads(), 0);
    EXPECT_TRUE(NetworkNodes[3].Present && NetworkNodes[12].Present);
}

TEST_F(NetworkScan, AnUnknownDriveTypeIsListedAsUnknown) {
    sim.AddStation(7);
    // 999 is set as a type that the name lookup is expected to report as "UNKNOWN".
    sim.SetRegister(7, drivesim::RegDriveType, 999);
    StartLine();
    ScanNodeCount = 8;
    ScriptedMessages msgs;
    Turn([](LineTurn &turn) {
        TNETWSCAN window(turn);
        window.Timer1Timer();
    });
    EXPECT_TRUE(NetworkNodes[7].Present);
    EXPECT_EQ(NetworkNodes[7].Name, "UNKNOWN");
    ASSERT_GE(tree.lines.size(), 2);
    EXPECT_EQ(tree.lines[1], "  007 K7: UNKNOWN");
}

TEST_F(NetworkScan, NodeCountBoundsTheScanAndAddressZeroIsNeverSent) {
    sim.AddStation(3);
    StartLine();
    // Only addresses 1 and 2 are scanned, so station 3 stays unfound.
    ScanNodeCount = 2;
    ScriptedMessages msgs;
    Turn([](LineTurn &turn) {
        TNETWSCAN window(turn);
        window.Timer1Timer();
    });
    EXPECT_EQ(Probed(), Range(1, 2));
    EXPECT_FALSE(NetworkNodes[3].Present);
    // A scan that finds nothing leaves the scanned mark as it was.
    EXPECT_FALSE(NetworkScanned);
    EXPECT_EQ(Log.last(), "Network scan succesful");

    sim.ClearLog();
    // Addresses 0, 255 and -1 are refused with -1 before anything is sent, as RequestCount() == 0
    // checks.
    EXPECT_EQ(IdentifyNode(0), -1);
    EXPECT_EQ(IdentifyNode(255), -1);
    EXPECT_EQ(IdentifyNode(-1), -1);
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_EQ(IdentifyNode(3), 3);
    // The expected name is that of type 1205, the type the simulator gives station 3 when no type
    // is set.
    EXPECT_EQ(ScanNodeName, DriveTypeToText(1205));
}

TEST_F(NetworkScan, CancelStopsAtTheNextAddress) {
    sim.AddStation(2);
    StartLine();
    ScanNodeCount = 16;
    NetworkScanAbort = true; // left from an earlier cancel: a new scan starts all the same
    // Only the scan window runs for real, so its modal loop is live while the watcher polls it.
    LiveMessages msgs({QStringLiteral("NETWSCAN")});
    QTimer watcher;
    watcher.setInterval(5);
    // Every 5 ms the watcher checks the active modal widget. Once the node display reaches 5, it
    // checks the window's texts, clicks Cancel once and stops.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TNETWSCAN *>(QApplication::activeModalWidget());
        if (w && w->NodeDisplay->intValue() >= 5) {
            EXPECT_EQ(w->windowTitle(), "Drive Network");
            EXPECT_EQ(w->MaxNode->text(), "16");
            EXPECT_EQ(w->ESCCANCEL->toolTip(), "Cancel operation");
            w->ESCCANCEL->click();
            watcher.stop();
        }
    });
    watcher.start();
    Turn([](LineTurn &turn) { ShowNetworkScan(turn); });

    EXPECT_TRUE(NetworkScanAbort);
    EXPECT_TRUE(NetworkNodes[2].Present);
    EXPECT_TRUE(NetworkScanned);
    const std::vector<int> probed = Probed();
    ASSERT_FALSE(probed.empty());
    EXPECT_EQ(probed.back(), 5); // the probe under way ends, the next one is not started
    EXPECT_EQ(Log.first(), "Network scan activated");
    EXPECT_FALSE(Log.contains("Network scan succesful"));
    // Seven lines: the root, station 2's drive line and its five children.
    EXPECT_EQ(tree.lines.size(), 7); // root and the drive found so far
}

TEST_F(NetworkScan, ClosedPortShowsTheSetupOnceAndStops) {
    TSerialsetup setup{OwnLine};
    sim.AddStation(3);
    StartLine();
    // The port closes after a successful open, so the scan meets a closed port rather than a
    // missing device.
    port.CloseLinkPort();
    ScanNodeCount = 16;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error, OfflineText);
    msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Rejected);
    msgs.Expect(MsgKind::Plain, QStringLiteral("Click on scan network to restart scan."));
    // Starts true so that the false expected later must come from the turn.
    bool setupShown = true;
    Turn([&](LineTurn &turn) {
        TNETWSCAN window(turn);
        window.Timer1Timer();
        setupShown = turn.SetupShownDuringScan();
    });
    EXPECT_TRUE(NetworkScanAbort);
    EXPECT_FALSE(setupShown);
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_FALSE(Log.contains("Network scan succesful"));
}

// ---- Network Tree window

class NetworkTree : public ::testing::Test {
protected:
    void SetUp() override {
        InitDriveVariables();
        NetworkNodes[3] = NodeRec{true, 0, 129, QStringLiteral("460V 30HP")};
        NetworkNodes[12] = NodeRec{true, 0, 129, QStringLiteral("230V 0.5HP")};
        // The window must be exposed before tests run, so that item rectangles and mouse clicks
        // use real geometry.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { InitDriveVariables(); }
    // The match is exact and searches children too; the first match wins, and no match gives
    // nullptr.
    QTreeWidgetItem *Item(const QString &text) const {
        const QList<QTreeWidgetItem *> found =
            window.NETWORK->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void Press(QTreeWidgetItem *item) {
        ASSERT_NE(item, nullptr);
        // The item is scrolled into view first, otherwise its rectangle may lie outside the
        // viewport and the click would miss it.
        window.NETWORK->scrollToItem(item);
        QTest::mousePress(window.NETWORK->viewport(), Qt::LeftButton, {},
                          window.NETWORK->visualItemRect(item).center());
        QTest::mouseRelease(window.NETWORK->viewport(), Qt::LeftButton, {},
                            window.NETWORK->visualItemRect(item).center());
    }
    void ShowInSelectMode() {
        // NodeSelectMode is set before FormShow, which is where the window reads it.
        NodeSelectMode = true;
        window.FormShow();
    }

    TNWT window;
};

TEST_F(NetworkTree, ListsTheFoundDrivesWithTheirFirmware) {
    NodeSelectMode = false;
    window.FormShow();
    EXPECT_EQ(window.windowTitle(), "Network Tree");
    EXPECT_FALSE(window.SelectDrive->isVisible());
    ASSERT_EQ(window.NETWORK->topLevelItemCount(), 1);
    QTreeWidgetItem *root = window.NETWORK->topLevelItem(0);
    EXPECT_EQ(root->text(0), "DRIVE MASTER NETWORK");
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "003 K7: 460V 30HP");
    EXPECT_EQ(root->child(1)->text(0), "012 K7: 230V 0.5HP");
    ASSERT_EQ(root->child(1)->childCount(), 1);
    EXPECT_EQ(root->child(1)->child(0)->text(0), "012: Firmware Rev.#1.29");
    // Viewing picks nothing.
    Press(root->child(1));
    EXPECT_EQ(SelectedNode, -1);
}

TEST_F(NetworkTree, PressingADriveOrItsFirmwareLinePicksIt) {
    ShowInSelectMode();
    EXPECT_TRUE(window.SelectDrive->isVisible());
    // Pressing a firmware child picks its parent drive, 12.
    Press(Item("012: Firmware Rev.#1.29"));
    EXPECT_EQ(SelectedNode, 12);
    Press(Item("003 K7: 460V 30HP"));
    EXPECT_EQ(SelectedNode, 3);
    window.SelectDriveClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(NetworkTree, TheRootPicksNothingAndSelectAsksForANode) {
    ShowInSelectMode();
    Press(Item("012 K7: 230V 0.5HP"));
    // Pressing the root clears the earlier pick of station 12 back to -1.
    Press(Item("DRIVE MASTER NETWORK"));
    EXPECT_EQ(SelectedNode, -1);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("Please select Network node first!"));
    window.SelectDrive->click();
    // Asking for a node keeps the window open.
    EXPECT_TRUE(window.isVisible());
    // Esc presses Select node.
    msgs.Expect(MsgKind::Information, QStringLiteral("Please select Network node first!"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    // Close keeps what the last press picked.
    Press(Item("003 K7: 460V 30HP"));
    window.CloseButton->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(SelectedNode, 3);
}

TEST_F(NetworkTree, SelectNetworkNodeReturnsThePick) {
    // The fixture's shown window is hidden; SelectNetworkNode goes through the scripted "NWT"
    // dialog instead.
    window.hide();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("NWT"), QDialog::Rejected);
    // A pick left from before; a rejected dialog still makes the call return -1.
    SelectedNode = 7;
    EXPECT_EQ(SelectNetworkNode(), -1);
    EXPECT_TRUE(NodeSelectMode);
    EXPECT_EQ(msgs.Shown.last(), "NWT: Select Network Node");
    msgs.ExpectDialog(QStringLiteral("NWT"), QDialog::Rejected);
    ShowNetworkTree();
    EXPECT_FALSE(NodeSelectMode);
}

TEST_F(NetworkScan, TheScanCommandWaitsForATransferAndFreesTheLinkAfterwards) {
    sim.AddStation(1);
    StartLine();
    ScanNodeCount = 1;
    LiveMessages msgs({QStringLiteral("NETWSCAN")});
    // Pressed while a transfer runs: nothing, and the transfer keeps its guard.
    TransferBusy = true;
    // Any effect of this call is checked through TransferBusy, the shown windows and the
    // simulator's request count.
    ScanNetworkCommand(OwnLine, nullptr);
    EXPECT_TRUE(TransferBusy);
    EXPECT_TRUE(msgs.Shown.isEmpty());
    EXPECT_EQ(sim.RequestCount(), 0);

    TransferBusy = false;
    ScanNetworkCommand(OwnLine, nullptr);
    // After the scan the guard is released again.
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(NetworkNodes[1].Present);
    EXPECT_EQ(msgs.Shown, QStringList{"NETWSCAN: Drive Network"});
}

TEST_F(NetworkScan, AProbeRefusedForAnotherRequestKeepsTheNetworkTable) {
    // A scan run inside another request's wait has its probes refused: that says nothing of the
    // drives, so the table, the flags and the tree stay as the last complete scan left them.
    sim.AddStation(3);
    // One reply is delivered 80 ms late, so the quiet read below stays waiting while the scan is
    // started from inside its wait.
    drivesim::Faults late;
    late.lateMs = 80;
    late.count = 1;
    sim.SetFaults(late);
    StartLine();
    ScanNodeCount = 8;
    NetworkNodes[3].Present = true;
    NetworkNodes[3].Name = QStringLiteral("kept");
    NetworkScanned = true;
    timers.SetResponseDelay(40);
    ScriptedMessages msgs;
    // A read of the same line is on the wire while the scan probes, from a handler run in its wait.
    int result = -1;
    Turn([&](LineTurn &turn) {
        TNETWSCAN window(turn);
        Word v = 0;
        bool acted = false;
        // The zero-delay timer fires only once the read's wait runs the event loop, so the scan
        // runs while a reply is awaited.
        QTimer::singleShot(0, [&] { acted = ActWhileAReplyIsAwaited([&] { window.Timer1Timer(); }); });
        (void)turn.ReadRegisterQuiet(3, 290, v);
        (void)QTest::qWaitFor([&] { return acted; }, 5000);
        ASSERT_TRUE(acted);
        result = window.result();
    });
    EXPECT_TRUE(NetworkNodes[3].Present);
    EXPECT_EQ(NetworkNodes[3].Name, "kept");
    EXPECT_TRUE(NetworkScanned);
    EXPECT_EQ(tree.resets, 0);
    EXPECT_FALSE(Log.contains("Network scan succesful"));
    EXPECT_TRUE(Log.contains("Network scan not completed, the network table is kept as it was"))
        << Log.join('\n').toStdString();
    EXPECT_EQ(result, QDialog::Rejected);
}
