// Every command of the main window's menus and toolbars, offline and while a transfer runs: what it
// shows, and that nothing reaches the wire.
#include "link/netscan.h"
#include "link/serial.h"
#include "panels/panel.h"
#include "platform/treecombo.h"
#include "shell/drivecmds.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/link_probe.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

namespace {
using Script = std::function<void(ScriptedMessages &)>;

// The Exit entry's confirmation; the table answers it Cancel in both states, so the program keeps
// running for the entries after it.
const QString EndQuestion = QStringLiteral("End K7 Link Software?");
// The error that Go! on a drive's Parameters entry shows before the port is opened; the network
// case below expects it ahead of the serial setup window.
const QString PortClosed =
    QStringLiteral("Communication status: OFFLINE, please select communication setup!");

// Adds no expectation, for entries that must return at once without showing anything.
Script Nothing() {
    return [](ScriptedMessages &) {};
}
// Expects the dialog of that object name and closes it Rejected; the lambda keeps only the
// pointer, and every caller passes a string literal.
Script Window(const char *name) {
    return [name](ScriptedMessages &m) { m.ExpectDialog(QLatin1String(name), QDialog::Rejected); };
}
// Captures kind, text and answer by value, so the script can outlive its arguments.
Script Question(MsgKind kind, const QString &text, MsgResult answer) {
    return [=](ScriptedMessages &m) { m.Expect(kind, text, answer); };
}
// Queues a's expectations before b's on the same ScriptedMessages; for example, Drive_Selection
// offline expects the go-online question answered No and then the CTRLMETH window.
Script Then(Script a, Script b) {
    return [=](ScriptedMessages &m) {
        a(m);
        b(m);
    };
}
// A file dialog answered with an empty path; `save` chooses between the Save and the Open dialog.
Script Cancelled(bool save) {
    return [save](ScriptedMessages &m) {
        if (save)
            m.ExpectSaveFile(QString());
        else
            m.ExpectOpenFile(QString());
    };
}

// What one entry is to show: `offline` is used by RunAll(false), `busy` by RunAll(true).
struct Expected {
    Script offline;
    Script busy;
};

class EveryCommand : public MainRoadTest {
protected:
    // The entries of the menus, the toolbars and the popups, each once, in the order shown. The help
    // entries never use the link and open the desktop, the web or the update server; their own tests
    // cover them.
    std::vector<QAction *> Entries() const {
        // Collected in insertion order, so the entries run in the order the menus and toolbars
        // list them.
        std::vector<QAction *> all;
        // Skips separators, submenu heads and hidden actions; an action placed in both a menu and
        // a toolbar is kept once, at its first place.
        const auto add = [&all](const QList<QAction *> &actions) {
            for (QAction *a : actions)
                if (!a->isSeparator() && !a->menu() && a->isVisible() &&
                    std::find(all.begin(), all.end(), a) == all.end())
                    all.push_back(a);
        };
        // The menus come before the toolbars, so a toolbar button that repeats a menu entry is
        // already in the list and is skipped.
        for (QMenu *m : {main->FileMenu, main->DriveMenu, main->StartupMenu, main->ParametersPopup})
            add(m->actions());
        for (QToolBar *b : {main->MainBar, main->ParametersBar})
            add(b->actions());
        // Passed alone through `add`, so it is skipped if one of the containers above already
        // holds it.
        add({main->dxBarLargeButton9});
        // The Help entries are removed after collection with erase-remove, whichever container
        // they were found in.
        for (QAction *help : main->HelpMenu->actions())
            all.erase(std::remove(all.begin(), all.end(), help), all.end());
        return all;
    }

    // Keyed by each action's objectName; an entry of Entries() that has no key here fails in
    // RunAll rather than passing unchecked.
    std::map<QString, Expected> Table() const {
        const QString readOffline = QStringLiteral(
            "You are currently OFFLINE, please go ONLINE to read all parameters from the drive.");
        const QString writeOffline = QStringLiteral(
            "You are currently OFFLINE, please go ONLINE to write the parameters to the drive.");
        // Offline, several commands first ask whether to go online; No leaves the program offline,
        // which RunAll checks after each entry.
        const Script goOnlineNo = Question(MsgKind::Confirmation, GoOnlineQuestion, MsgResult::No);
        const Script restore =
            Question(MsgKind::Confirmation,
                     QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                     MsgResult::No);
        // Cancel at the exit question, so triggering Exit in both runs leaves the main window
        // alive for the entries that follow.
        const Script end = Question(MsgKind::Confirmation, EndQuestion, MsgResult::Cancel);
        return {
            // The project information left with Cancel: no Drive Selection after it.
            {"New1", {Window("UserInformation"), Nothing()}},
            {"LoadDrivefile1", {Cancelled(false), Nothing()}},
            {"LoadBackupfile1", {Cancelled(false), Nothing()}},
            {"SaveFile", {Cancelled(true), Nothing()}},
            {"SaveDriveFile1", {Cancelled(true), Nothing()}},
            {"UserInformation1", {Window("UserInformation"), Nothing()}},
            // Program setup and the visual setup have no busy check: they only edit.
            {"Programsetup1", {Window("PSetup"), Window("PSetup")}},
            {"ExitProgram", {end, end}},
            {"GoOnline1", {Window("Serialsetup"), Nothing()}},
            {"OLN", {Window("Serialsetup"), Nothing()}},
            {"Drive_Selection", {Then(goOnlineNo, Window("CTRLMETH")), Nothing()}},
            {"SerialSetup1", {Window("Serialsetup"), Nothing()}},
            {"Readsettingsfromdrive1",
             {Question(MsgKind::Information, readOffline, MsgResult::OK), Nothing()}},
            {"Writesettingstodrive1",
             {Question(MsgKind::Information, writeOffline, MsgResult::OK), Nothing()}},
            {"RestoreDefault", {restore, Nothing()}},
            {"InitializeDrive", {goOnlineNo, Nothing()}},
            {"GroupBasic", {Window("GroupB0"), Nothing()}},
            {"GroupAdvanced", {Window("GroupA0"), Nothing()}},
            {"dxBarLargeButton9", {Nothing(), Nothing()}},
            {"Memory1", {Window("PRMVIEW1"), Nothing()}},
            {"DriveSettings1", {goOnlineNo, Nothing()}},
            {"ModifiedParameters",
             {Question(MsgKind::Information, QStringLiteral("There are no modified parameters."),
                       MsgResult::OK),
              Nothing()}},
            {"search", {Window("SearchIt"), Window("SearchIt")}},
            {"Programsettingstodrive1",
             {Question(MsgKind::Information, OfflineCompareMessage, MsgResult::OK), Nothing()}},
            {"CompareFiletodrive1", {Cancelled(false), Nothing()}},
            {"Quick", {Window("QSetupSelection"), Nothing()}},
            {"Visualprogramming1", {Window("Visu"), Window("Visu")}},
            // The live windows offline: no safety warning, nothing polled.
            {"Keypad", {Window("OPERATOR"), Nothing()}},
            {"MonitorPanel", {Window("Moni"), Nothing()}},
            {"Diagnostics", {Window("StatFault"), Nothing()}},
            {"TrendRecorder", {Window("Oscilloscope"), Nothing()}},
            {"Autotuning", {Window("AutoT"), Nothing()}},
        };
    }

    // For each entry: load its script, trigger it, check that everything was shown, then check
    // that the link state is unchanged and that the simulated drive received no request.
    void RunAll(bool busy) {
        const std::map<QString, Expected> table = Table();
        for (QAction *a : Entries()) {
            const QString name = a->objectName();
            // Puts the entry's name on every failure inside this iteration.
            SCOPED_TRACE(name.toStdString());
            const auto it = table.find(name);
            // An unknown entry is reported and skipped, so one missing case does not hide the
            // results of the rest.
            if (it == table.end()) {
                ADD_FAILURE() << "no case for this entry";
                continue;
            }
            // An ASSERT here returns from RunAll, so a disabled entry stops the remaining entries.
            ASSERT_TRUE(a->isEnabled());
            {
                // The block limits this ScriptedMessages to a single trigger, so each entry starts
                // with a fresh script.
                ScriptedMessages msgs;
                (busy ? it->second.busy : it->second.offline)(msgs);
                a->trigger();
                // On failure it prints the messages that were shown, joined with '|'.
                EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
            }
            // Hides the parameters popup after each entry so that it does not stay open while the
            // next entry runs.
            main->ParametersPopup->hide();
            // Counted on the simulator across the whole loop: no entry may reach the drive,
            // offline or busy.
            EXPECT_EQ(sim.RequestCount(), 0);
            // Offline stays offline, because every go-online offer is refused; the busy run stays
            // online.
            EXPECT_EQ(CommOnline, busy);
            // The busy flag is neither cleared nor set by any command.
            EXPECT_EQ(TransferBusy, busy);
        }
    }
};

} // namespace

TEST_F(EveryCommand, OfflineEachCommandSaysWhyOrOpensItsWindowAndSendsNothing) {
    ASSERT_FALSE(CommOnline);
    const std::vector<QAction *> entries = Entries();
    // Guards against Entries() finding almost nothing, which would let RunAll pass vacuously.
    EXPECT_GE(entries.size(), 30u);
    RunAll(false);
}

TEST_F(EveryCommand, WhileATransferRunsEachCommandReturnsAtOnce) {
    // The busy run needs an open port, so CommOnline is true and the busy checks are reached
    // rather than the offline ones.
    OpenPort();
    ASSERT_TRUE(CommOnline);
    TransferBusy = true;
    ProgramModified = true; // no question about it either
    RunAll(true);
    // Cleared after the run so that the fixture's teardown does not find the link busy.
    TransferBusy = false;
}

// The network row offline and while busy: Go! on every kind of entry and Scan Network.
TEST_F(EveryCommand, NetworkRowOfflineAndWhileBusy) {
    // The assertion message below ties ConnectionType 2 to network mode, where the network bar
    // must be visible even offline.
    ConnectionType = 2;
    main->ShowNetworkBars();
    ASSERT_TRUE(main->NetworkBar->isVisibleTo(main.get())) << "offline too, in network mode";
    // One present drive at node 3, with a keypad entry added to its usual children so that every
    // kind of entry appears once.
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    MainNetworkTree.Reset();
    // Each child's text starts with the node's three-digit address, which Go! takes as
    // StationAddress.
    MainNetworkTree.AddDrive(NodeDriveText(3), NodeChildTexts(3) << QStringLiteral("003: Operator Keypad"));
    QTreeWidgetItem *drive = main->NetworkRoot()->child(0);
    // Returns the first child of that drive whose text ends with the suffix; the cast gives both
    // returns the same type, so the lambda's return type deduces.
    const auto entry = [drive](const QString &suffix) {
        for (int i = 0; i < drive->childCount(); ++i)
            if (drive->child(i)->text(0).endsWith(suffix))
                return drive->child(i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    // Only the offline script varies; while busy, every entry must show nothing at all.
    const struct {
        const char *entry;
        Script offline;
    } cases[] = {
        // Identification needs the port: the link says so and offers its setup.
        {": Parameters", Then(Question(MsgKind::Error, PortClosed, MsgResult::OK), Window("Serialsetup"))},
        {": Monitors", Window("Moni")},
        {": Trend Recorder", Window("Oscilloscope")},
        {": Diagnostics", Window("StatFault")},
        {": Operator Keypad", Window("OPERATOR")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        QTreeWidgetItem *item = entry(QLatin1String(c.entry));
        ASSERT_NE(item, nullptr);
        // Go! acts on the tree's current pick, so each case selects its entry first.
        main->NETWORK->Pick(item);
        // 9 is no address in the tree, so reading 3 afterwards shows that Go! took the address
        // from the picked entry.
        StationAddress = 9;
        {
            ScriptedMessages msgs;
            c.offline(msgs);
            main->GoNetwork->trigger();
            EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(StationAddress, 3) << "the entry's address";
        // The trend recorder sets its own offline flag and the panels another; the Parameters
        // entry stops at the port error and checks neither.
        if (QLatin1String(c.entry) == QLatin1String(": Trend Recorder")) {
            EXPECT_TRUE(TrendOffline);
        } else if (QLatin1String(c.entry) != QLatin1String(": Parameters")) {
            EXPECT_TRUE(PanelOffline);
        }
        // The name `busy` is only a fresh, empty script: while busy, neither command may show
        // anything.
        ScriptedMessages busy;
        TransferBusy = true;
        StationAddress = 9;
        // Both Go! and Scan Network are triggered under the busy flag; StationAddress still being
        // 9 shows that neither acted.
        main->GoNetwork->trigger();
        main->ScanNetwork->trigger();
        TransferBusy = false;
        EXPECT_EQ(StationAddress, 9) << "busy: nothing happens";
    }
    // Entries whose first three characters are no station address are never acted on.
    MainNetworkTree.AddDrive(QStringLiteral("odd entries"),
                             {QStringLiteral("000: Diagnostics"), QStringLiteral("255: Diagnostics"),
                              QStringLiteral("x12: Diagnostics"), QStringLiteral(" 12: Parameters"),
                              QStringLiteral("+12: Diagnostics"), QStringLiteral("-01: Operator Keypad"),
                              QStringLiteral("12: Diagnostics")});
    // The second child of the root is the drive just added.
    QTreeWidgetItem *odd = main->NetworkRoot()->child(1);
    for (int i = 0; i < odd->childCount(); ++i) {
        SCOPED_TRACE(odd->child(i)->text(0).toStdString());
        // An empty script: picking and Go! on an odd entry must show nothing and must leave
        // StationAddress at 9.
        ScriptedMessages none;
        StationAddress = 9;
        main->NETWORK->Pick(odd->child(i));
        main->GoNetwork->trigger();
        EXPECT_EQ(StationAddress, 9);
    }
    {
        ScriptedMessages msgs;
        // Offline and not busy, Scan Network opens the NETWSCAN window, which is closed Rejected.
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Rejected);
        main->ScanNetwork->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    // The simulator saw no request across all the cases, the busy triggers and the scan.
    EXPECT_EQ(sim.RequestCount(), 0);
    // NetworkNodes is shared state, so node 3 is marked absent again for the tests that follow.
    NetworkNodes[3].Present = false;
}

// The long-lived windows are made at start-up, in the program's order, the main window first.
TEST_F(EveryCommand, WindowsAreMadeInTheProgramsOrder) {
    // The expected creation order of the long-lived windows, by class name; the main window itself
    // is not among its own children.
    const QStringList order = {"TOPERATOR",
                               "TOscilloscope",
                               "TCTRLMETH",
                               "TStatusWin",
                               "TMoni",
                               "TPRMVIEW1",
                               "TWinV",
                               "TERRFORM",
                               "TSerialsetup",
                               "TUserInformation",
                               "TVisu",
                               "TDlg1",
                               "TTRG",
                               "TSCALE",
                               "TPSetup",
                               "TSETMONI",
                               "TSIGCOLOR",
                               "TINITMODE",
                               "TLoadTrendWindow",
                               "TSearchIt",
                               "TAINVIEW",
                               "TUserInformation2",
                               "TSMP",
                               "TAutoT",
                               "TGroupA0",
                               "TGroupB0",
                               "TWelc",
                               "TNWT",
                               "TOSCTRANSFER",
                               "TWinV2",
                               "TWarning",
                               "TProxyForm",
                               "TConnectedWindow"};
    QStringList made;
    // children() lists the objects in the order they were given the main window as parent, so
    // `made` follows creation order.
    for (const QObject *o : main->children())
        if (o->isWidgetType() && order.contains(QLatin1String(o->metaObject()->className())))
            made << QLatin1String(o->metaObject()->className());
    // `inOrder` keeps the names of `order` that were made, in the order of `order`; for example,
    // made = [TMoni, TOPERATOR] gives inOrder = [TOPERATOR, TMoni], and the check below fails. A
    // class made twice fails as well, since `inOrder` holds each name once.
    QStringList inOrder;
    for (const QString &c : order)
        if (made.contains(c))
            inOrder << c;
    EXPECT_EQ(made, inOrder);
    // At least 24 of the 33 listed classes must exist, which rules out a pass where only a few
    // windows were made in order.
    EXPECT_GE(made.size(), 24) << made.join(' ').toStdString();
    // The live windows and the two small report windows live from start-up too.
    for (const char *kept : {"TMoni", "TAutoT", "TUserInformation2", "TWinV2"})
        EXPECT_TRUE(made.contains(QLatin1String(kept))) << kept;
}

// Go! on a drive's Parameters entry over unsaved changes: Abort at the question keeps program memory
// and reads nothing beyond the identification.
TEST_F(EveryCommand, GoParametersAbortedAtTheSaveQuestionKeepsProgramMemory) {
    ConnectionType = 2;
    OpenPort();
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    MainNetworkTree.Reset();
    MainNetworkTree.AddDrive(NodeDriveText(1), NodeChildTexts(1));
    // The drive's first child; the next test confirms that this is the Parameters entry.
    main->NETWORK->Pick(main->NetworkRoot()->child(0)->child(0));
    // The first numeric parameter gets a value other than its own, so an unwanted read or reset
    // shows up as a changed value.
    ParamRec &marked = *ParamList[NumberRows().front()];
    marked.ModeValues[0] = OtherValue(marked);
    ProgramModified = true;
    {
        ScriptedMessages msgs;
        // Abort at the save question must stop Go! before the parameters are read.
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"),
                    MsgResult::Abort);
        main->GoNetwork->trigger();
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_TRUE(ProgramModified);
    EXPECT_EQ(marked.ModeValues[0], OtherValue(marked));
    // At most two requests are allowed: the identification may already have run before the save
    // question.
    EXPECT_LE(sim.RequestCount(), 2) << "firmware and type only";
    NetworkNodes[1].Present = false;
}

// A command clicked while the keypad beside waits for a late reply is handled inside that wait; it
// runs once the keypad's request is over, instead of meeting a busy link.
TEST_F(EveryCommand, ACommandClickedWhileTheKeypadWaitsRunsOnceTheLinkIsFree) {
    GoOnline();
    OPERATOR->show(); // beside the main window, as the live windows leave it
    ASSERT_TRUE(KeypadOpen);
    // One reply on the status register of node 1 arrives 300 ms late, which holds the keypad's
    // request open.
    drivesim::Faults late;
    late.lateMs = 300;
    late.count = 1;
    sim.AimFaults(1, drivesim::RegStatus, late);
    ScriptedMessages msgs;
    // Triggers Read settings while a reply on the main window's line is still awaited, within 5000
    // ms; the command must wait for the link instead of failing.
    ASSERT_TRUE(
        ActWhileAReplyIsAwaited([&] { main->Readsettingsfromdrive1->trigger(); }, 5000, main->Line()));
    // The event log line shows that the read ran after the keypad's request, up to 30 s later.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return EventLog().contains(QStringLiteral("Read settings from drive, address: 1")); },
        30000))
        << EventLog().join('|').toStdString();
    // The script is empty: no busy message and no question may appear.
    EXPECT_TRUE(msgs.AllShown());
    // Program memory equals the drive afterwards, so the read covered every parameter.
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    OPERATOR->close();
}

// Go! on a drive's Parameters entry clicked while the keypad beside waits for a late reply: the
// identification and the read-out run once the keypad's request is over, and read every parameter.
TEST_F(EveryCommand, GoParametersClickedWhileTheKeypadWaitsReadsEveryParameter) {
    GoOnline();
    ConnectionType = 2;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    MainNetworkTree.Reset();
    MainNetworkTree.AddDrive(NodeDriveText(1), NodeChildTexts(1));
    main->NETWORK->Pick(main->NetworkRoot()->child(0)->child(0));
    ASSERT_TRUE(main->NETWORK->Selected()->text(0).contains(QStringLiteral(": Parameters")));
    // The drive holds other values than program memory, so that only a read-out makes them equal.
    for (int row : NumberRows()) {
        const ParamRec &r = *ParamList[row];
        sim.SetRegister(1, r.Tag + MasterBaseAddress, Word(ToRegisterUnits(OtherValue(r), r.Scale)));
    }
    // Precondition: memory and drive differ before Go!, so equality at the end can only come from
    // the read-out.
    ASSERT_FALSE(MemoryDiffersFromDrive().isEmpty());
    // With nothing modified, Go! raises no save question that the script would have to answer.
    ProgramModified = false;
    OPERATOR->show();
    ASSERT_TRUE(KeypadOpen);
    drivesim::Faults late;
    late.lateMs = 300;
    late.count = 1;
    // As in the previous test, one reply on node 1's status register is held back 300 ms.
    sim.AimFaults(1, drivesim::RegStatus, late);
    ScriptedMessages msgs;
    // The overview window after a read, closed with result 0; it is the only expected dialog.
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { main->GoNetwork->trigger(); }, 5000, main->Line()));
    // The identification and the whole read-out may take up to 60 s before the overview appears.
    EXPECT_TRUE(QTest::qWaitFor([&msgs] { return msgs.AllShown(); }, 60000))
        << msgs.Shown.join('|').toStdString();
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
    // Clicking Go! inside the keypad's wait must not log the busy-link message.
    EXPECT_FALSE(EventLog().join('\n').contains(QStringLiteral("Communication busy")))
        << EventLog().join('|').toStdString();
    OPERATOR->close();
    NetworkNodes[1].Present = false;
}
