// Every command of the keypad, the monitor panel, the status window and the trend window that
// reaches the line, clicked while another command has it: while a transfer runs (Read all), while a
// held command waits for a reply (a network scan probing a station that does not answer) and while
// the keypad's closing send waits (for a status register that does not answer). The click is
// answered at once and never runs again from inside its own call: it returns while the other
// command still has the line, nothing waits to run after it, and once that command is over the
// window opens nothing and sends nothing the click asked for. A keypad command is the one that
// goes out meanwhile, or is said not to.
#include "link/netwtree.h"
#include "link/registers.h"
#include "link/statuswin.h"
#include "panels/autotune.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "panels/scl.h"
#include "panels/status.h"
#include "params/grp_a.h"
#include "params/grp_b.h"
#include "params/grpwindow.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "platform/pagecontrol.h"
#include "platform/reportpreview.h"
#include "platform/system.h"
#include "platform/treecombo.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"
#include "trend/oscdialogs.h"
#include "trend/oscil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include <map>
#include <set>
#include <string>

namespace {

// A table's rows, each by its address, for a parameterised suite; a row is named by its `name`.
template <class Row> std::vector<const Row *> RowsOf(const std::vector<Row> &table) {
    std::vector<const Row *> rows;
    for (const Row &r : table)
        rows.push_back(&r);
    return rows;
}
constexpr auto RowName = [](const auto &info) { return std::string(info.param->name); };

constexpr int StationA = 1, StationB = 3; // station 2 does not answer
constexpr int SettleMs = 60000;           // generous: nothing here measures time

enum class Win { Keypad, Monitor, Status, Trend, AutoTune };
enum class Busy { Transfer, HeldCommand, KeypadClosing };

const char *WinName(Win w) {
    switch (w) {
    case Win::Keypad:
        return "Keypad";
    case Win::Monitor:
        return "Monitor";
    case Win::Status:
        return "Status";
    case Win::AutoTune:
        return "AutoTune";
    default:
        return "Trend";
    }
}

const char *BusyName(Busy b) {
    switch (b) {
    case Busy::Transfer:
        return "DuringATransfer";
    case Busy::HeldCommand:
        return "WhileAHeldCommandWaits";
    default:
        return "WhileTheKeypadSendsBeforeClosing";
    }
}

// ---- Real clicks
// A command's button on one of the window's tool bars; a command that is in a menu only is
// triggered as its menu entry would.
void ClickAction(QWidget &window, QAction *a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QToolBar *bar : window.findChildren<QToolBar *>())
        if (QWidget *b = bar->widgetForAction(a); b && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    a->trigger();
}

void ClickButton(QAbstractButton *b) {
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// The next node of a list, picked with the keyboard.
void PickNextNode(QComboBox *combo) {
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
    ASSERT_GE(combo->count(), 2);
    combo->setFocus();
    QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
}

// What a click opens, by the command that has the line meanwhile.
using Script = std::function<void(ScriptedMessages &, Busy)>;

Script Nothing() {
    return [](ScriptedMessages &, Busy) {};
}
// Show Network only shows the tree: it needs no line.
Script NetworkTree() {
    return [](ScriptedMessages &m, Busy) {
        m.ExpectDialog(QStringLiteral("NWT"), 0, [](QDialog &) {
            // Opened inside a request's wait, it would keep that request on the line while it is up.
            EXPECT_FALSE(AnyTransactionPending(MainForm->Line()))
                << "the tree opened inside the wait of a request";
        });
    };
}

// What a click is and what it opens while the line is taken.
struct Command {
    const char *name;
    Win window;
    const char *control; // the object name of what is clicked
    std::function<void(QWidget &)> click;
    Script opens = Nothing();
    // Where the command cannot be clicked (disabled, or the state it needs is not there).
    std::set<Busy> notIn = {};
    bool closesWindow = false;
    bool keypadCommand = false; // goes out between two requests of the other command
    bool reading = false;       // clicked while the window reads (held meanwhile)
    // Opens a window: clicked inside the other command's request, it waits for that request alone.
    bool prompt = false;
    // The drive's state it needs, other than under serial control.
    std::function<void(drivesim::DriveSim &)> drive = {};
};

TOPERATOR &Keypad(QWidget &w) {
    return static_cast<TOPERATOR &>(w);
}
TMoni &Monitor(QWidget &w) {
    return static_cast<TMoni &>(w);
}
TStatFault &Status(QWidget &w) {
    return static_cast<TStatFault &>(w);
}
TOscilloscope &Trend(QWidget &w) {
    return static_cast<TOscilloscope &>(w);
}

const std::vector<Command> &Commands() {
    static const std::vector<Command> all = {
        // ---- The keypad, the drive under serial control and running. Its commands go out
        // between two requests of the command that has the line.
        // Serial OFF is refused by the running drive, which says so.
        {.name = "OFF",
         .window = Win::Keypad,
         .control = "OFF1",
         .click = [](QWidget &w) { ClickAction(w, Keypad(w).OFF1); },
         .opens =
             [](ScriptedMessages &m, Busy b) {
                 // Pressed during the closing send, it is not sent with the STOP that waits.
                 if (b != Busy::KeypadClosing)
                     m.Expect(MsgKind::Warning, QStringLiteral("STOP DRIVE FIRST!"));
             },
         .keypadCommand = true},
        // Serial ON, offered while the drive is not under serial control; the running drive refuses it.
        {.name = "ON",
         .window = Win::Keypad,
         .control = "ON1",
         .click = [](QWidget &w) { ClickAction(w, Keypad(w).ON1); },
         .opens = [](ScriptedMessages &m,
                     Busy) { m.Expect(MsgKind::Warning, QStringLiteral("STOP DRIVE FIRST!")); },
         .notIn = {Busy::KeypadClosing},
         .keypadCommand = true,
         .drive =
             [](drivesim::DriveSim &sim) {
                 sim.SetRegister(StationA, 9, 1);
                 sim.SetRegister(StationA, 15, 3);
             }},
        {.name = "RunStop",
         .window = Win::Keypad,
         .control = "STOP1",
         .click = [](QWidget &w) { ClickButton(Keypad(w).STOP1); },
         .opens = Nothing(),
         .keypadCommand = true},
        {.name = "Direction",
         .window = Win::Keypad,
         .control = "REV1",
         .click = [](QWidget &w) { ClickButton(Keypad(w).REV1); },
         .opens = Nothing(),
         .keypadCommand = true},
        {.name = "Reset",
         .window = Win::Keypad,
         .control = "RESET1",
         .click = [](QWidget &w) { ClickButton(Keypad(w).RESET1); },
         .opens = Nothing(),
         .keypadCommand = true},
        {.name = "Reference",
         .window = Win::Keypad,
         .control = "REF1",
         .click =
             [](QWidget &w) {
                 QLineEdit *ref = Keypad(w).REF1;
                 ASSERT_TRUE(ref->isEnabled());
                 ref->setFocus();
                 ref->selectAll();
                 QTest::keyClicks(ref, QStringLiteral("25.00"));
                 QTest::keyClick(ref, Qt::Key_Return);
             },
         .opens = Nothing(),
         .keypadCommand = true},
        {.name = "Node",
         .window = Win::Keypad,
         .control = "NODE1",
         .click = [](QWidget &w) { PickNextNode(Keypad(w).NODE1); }},
        {.name = "ScanNetwork",
         .window = Win::Keypad,
         .control = "ScanNetwork1",
         .click = [](QWidget &w) { ClickAction(w, Keypad(w).ScanNetwork1); }},
        {.name = "ShowNetwork",
         .window = Win::Keypad,
         .control = "ShowNetwork1",
         .click = [](QWidget &w) { ClickAction(w, Keypad(w).ShowNetwork1); },
         .opens = NetworkTree(),
         .prompt = true},
        // The keypad's own Exit while it sends before closing is that send's road itself.
        {.name = "Exit",
         .window = Win::Keypad,
         .control = "Exit1",
         .click = [](QWidget &w) { ClickAction(w, Keypad(w).Exit1); },
         .notIn = {Busy::KeypadClosing},
         .closesWindow = true},

        // ---- The monitor panel, at rest with the output frequency on its first monitor
        {.name = "Start",
         .window = Win::Monitor,
         .control = "StartB",
         .click = [](QWidget &w) { ClickAction(w, Monitor(w).StartB); }},
        {.name = "Stop",
         .window = Win::Monitor,
         .control = "StopB",
         .click = [](QWidget &w) { ClickAction(w, Monitor(w).StopB); },
         .notIn = {Busy::KeypadClosing},
         .reading = true},
        {.name = "Node",
         .window = Win::Monitor,
         .control = "Node1",
         .click = [](QWidget &w) { PickNextNode(Monitor(w).Node[1]); }},
        {.name = "ScanNetwork",
         .window = Win::Monitor,
         .control = "ScanNetw",
         .click = [](QWidget &w) { ClickAction(w, Monitor(w).ScanNetw); }},
        {.name = "ShowNetwork",
         .window = Win::Monitor,
         .control = "SHOWNW",
         .click = [](QWidget &w) { ClickAction(w, Monitor(w).SHOWNW); },
         .opens = NetworkTree(),
         .prompt = true},
        {.name = "Exit",
         .window = Win::Monitor,
         .control = "ExitButton",
         .click = [](QWidget &w) { ClickAction(w, Monitor(w).ExitButton); },
         .closesWindow = true},

        // ---- The status window, at rest
        {.name = "Start",
         .window = Win::Status,
         .control = "StartStat",
         .click = [](QWidget &w) { ClickAction(w, Status(w).StartStat); }},
        {.name = "Stop",
         .window = Win::Status,
         .control = "STOPB",
         .click = [](QWidget &w) { ClickAction(w, Status(w).STOPB); },
         .notIn = {Busy::KeypadClosing},
         .reading = true},
        {.name = "Node",
         .window = Win::Status,
         .control = "NODE1",
         .click = [](QWidget &w) { PickNextNode(Status(w).NODE1); }},
        {.name = "ScanNetwork",
         .window = Win::Status,
         .control = "ScanNetw",
         .click = [](QWidget &w) { ClickAction(w, Status(w).ScanNetw); }},
        {.name = "ShowNetwork",
         .window = Win::Status,
         .control = "SHOWNW",
         .click = [](QWidget &w) { ClickAction(w, Status(w).SHOWNW); },
         .opens = NetworkTree(),
         .prompt = true},
        {.name = "Exit",
         .window = Win::Status,
         .control = "CloseB",
         .click = [](QWidget &w) { ClickAction(w, Status(w).CloseB); },
         .closesWindow = true},

        // ---- The trend window, at rest with the output frequency of station 1 on its first channel
        {.name = "Start",
         .window = Win::Trend,
         .control = "Start1",
         .click = [](QWidget &w) { ClickAction(w, Trend(w).Start1); }},
        {.name = "Stop",
         .window = Win::Trend,
         .control = "Stop1",
         .click = [](QWidget &w) { ClickAction(w, Trend(w).Stop1); },
         .notIn = {Busy::KeypadClosing},
         .reading = true},
        {.name = "Node",
         .window = Win::Trend,
         .control = "NODE1",
         .click = [](QWidget &w) { PickNextNode(Trend(w).NODE[1]); }},
        {.name = "ScanNetwork",
         .window = Win::Trend,
         .control = "ScanNetw",
         .click = [](QWidget &w) { ClickAction(w, Trend(w).ScanNetw); }},
        {.name = "ShowNetwork",
         .window = Win::Trend,
         .control = "SHOWNW",
         .click = [](QWidget &w) { ClickAction(w, Trend(w).SHOWNW); },
         .opens = NetworkTree(),
         .prompt = true},
        {.name = "Exit",
         .window = Win::Trend,
         .control = "CloseB",
         .click = [](QWidget &w) { ClickAction(w, Trend(w).CloseB); },
         .closesWindow = true},
    };
    return all;
}

// The windows' commands that have no row above, and why.
struct Untabled {
    Win window;
    std::vector<const char *> controls;
    const char *why;
};
const std::vector<Untabled> &NoRow() {
    static const std::vector<Untabled> all = {
        {Win::Keypad, {"UPKEY1", "DOWNKEY1", "Help1"}, "the display's signal and the help: no line"},
        {Win::Monitor,
         {"DigitalOperator1"},
         "works while the panel reads: the closing rows open the keypad by it"},
        {Win::Monitor,
         {"OpenFileButton", "SaveFileButton", "PrintButton", "SetupPrinter1", "PrintPID", "MeterTypeMonitor1",
          "MeterTypeMonitor2", "MeterTypeMonitor3", "HELP"},
         "files, printing, the meters' setup and the help: no line"},
        {Win::Monitor, {"DemoMode"}, "offline only"},
        {Win::Status,
         {"DigitalOperator1"},
         "works while the window reads: the closing rows open the keypad by it"},
        {Win::Status, {"PrintB", "dxBarButton38", "HELP"}, "printing and the help: no line"},
        {Win::Status, {"DemoMode"}, "offline only"},
        {Win::Trend, {"Keypad1"}, "works while the window records: the closing rows open the keypad by it"},
        {Win::Trend,
         {"NormalModeOn1", "CursorModeOn1", "ScrollModeOn1", "ZoomModeOn1", "ShowRealValues", "ClearB",
          "Legend", "GridStyle", "Trigger1", "SignalScaling", "LineWidth", "YAxisRange", "CustomSampleRate",
          "SelectColors"},
         "the chart's settings: no line"},
        {Win::Trend,
         {"PrintBtn", "METAFILE", "BITMAP", "JPEG", "SetupPrinter1", "Recording1", "Recording_off1",
          "SaveRecord1", "CopytoClipboard1", "Playback1", "FastReverse1", "Reverse1", "HomeStartPoint1",
          "Forward1", "FastForward1", "AutomaticPlayback1", "HELP"},
         "printing, exports, the recorder's file, playback and the help: no line"},
        {Win::Trend, {"DemoMode"}, "offline only"},
        {Win::Trend, {"EscapeExit"}, "Escape: the Exit row"},
    };
    return all;
}

struct Row {
    const Command *command;
    Busy busy;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const Command &c : Commands())
        for (Busy b : {Busy::Transfer, Busy::HeldCommand, Busy::KeypadClosing})
            if (!c.notIn.count(b))
                rows.push_back({&c, b});
    return rows;
}

// Two drives on a scanned network, online, the drives under serial control and running.
class HeldLineTest : public MainRoadTest {
protected:
    // The drive a command is for, station 1, picked in the network tree of its prelude.
    static void PickStationAInThePrelude(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("NWT"), QDialog::Accepted, [](QDialog &d) {
            auto &n = static_cast<TNWT &>(d);
            n.show();
            const QList<QTreeWidgetItem *> found =
                n.NETWORK->findItems(QStringLiteral("%1 K7").arg(StationA, 3, 10, QLatin1Char('0')),
                                     Qt::MatchStartsWith | Qt::MatchRecursive);
            ASSERT_FALSE(found.isEmpty());
            n.NETWORK->scrollToItem(found.first());
            QTest::mouseClick(n.NETWORK->viewport(), Qt::LeftButton, {},
                              n.NETWORK->visualItemRect(found.first()).center());
            n.SelectDrive->click();
        });
    }
    void AddStations() override {
        for (int s : {StationA, StationB}) {
            sim.AddStation(s, SimDriveType(), SimFirmware());
            // The drive under serial control and running: every key of the keypad is live.
            sim.SetRegister(s, 9, 2);
            sim.SetRegister(s, 15, 4);
            sim.SetRegister(s, RegCommand, CommandRun);
            sim.SetRegister(s, RegStatus, StatusRunning);
        }
    }
    void Configure() override {
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
        link.Flush();
        SetSetting(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("3"));
    }
    void SetUp() override {
        MainRoadTest::SetUp();
        OnlineAndScan();
        OptOperatorWarning = false;
        OptConfirmOperatorClose = false;
        OptConfirmStop = false;
    }
    void TearDown() override {
        if (OPERATOR && OPERATOR->isVisible()) {
            sim.AimFaults(StationA, RegStatus, {.count = 0});
            OPERATOR->close();
        }
        for (int a = 1; a <= 3; ++a)
            NetworkNodes[size_t(a)] = NodeRec();
        NetworkScanned = false;
        MainRoadTest::TearDown();
    }

    void OnlineAndScan() {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::Yes);
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted, [](QDialog &d) {
            d.show(); // the scan starts a moment after the window shows
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, SettleMs));
        });
        main->OLN->trigger();
        ASSERT_TRUE(msgs.AllShown());
        ASSERT_TRUE(CommOnline);
        ASSERT_TRUE(NetworkScanned);
        ASSERT_TRUE(NetworkNodes[StationA].Present && NetworkNodes[StationB].Present);
        StationAddress = StationA;
    }
};

// The four live windows opened by the main window's commands, the keypad beside them.
class TwoDrives : public HeldLineTest {
protected:
    // ---- The window under test, opened by the main window's command
    void InWindow(Win win, ScriptedMessages &msgs, const std::function<void(QDialog &)> &body) {
        const auto run = [&](const char *name, QAction *launcher,
                             const std::function<void(QDialog &)> &ready) {
            msgs.ExpectDialog(QLatin1String(name), 0, [&, ready](QDialog &d) {
                d.show();
                ready(d);
                if (!HasFatalFailure())
                    body(d);
                CloseKeypad();
                if (d.isVisible())
                    d.reject();
                EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, SettleMs));
            });
            launcher->trigger();
        };
        switch (win) {
        case Win::Keypad:
            run("OPERATOR", main->Keypad, [](QDialog &) { AwaitKeypadPasses(); });
            break;
        case Win::Monitor:
            run("Moni", main->MonitorPanel, [](QDialog &d) {
                auto &m = static_cast<TMoni &>(d);
                m.MonSig[1]->setCurrentIndex(
                    m.MonSig[1]->findText(QStringLiteral("Output Frequency"), Qt::MatchContains));
            });
            break;
        case Win::Status:
            run("StatFault", main->Diagnostics, [](QDialog &) {});
            break;
        case Win::Trend:
            run("Oscilloscope", main->TrendRecorder, [](QDialog &d) {
                auto &o = static_cast<TOscilloscope &>(d);
                o.Signal[1]->setCurrentIndex(
                    o.Signal[1]->findText(QStringLiteral("Output Freq"), Qt::MatchContains));
            });
            break;
        case Win::AutoTune:
            run("AutoT", main->Autotuning, [](QDialog &) {});
            break;
        }
    }
    static void AwaitKeypadPasses() {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return OPERATOR->isVisible() && OPERATOR->KeypadMotorRunning && OPERATOR->STOP1->isEnabled();
            },
            SettleMs))
            << "the keypad makes no passes";
    }
    static bool Reads(Win win, QDialog &d) {
        switch (win) {
        case Win::Monitor:
            return Monitor(d).LoopRunning();
        case Win::Status:
            return Status(d).LoopRunning();
        case Win::Trend:
            return Trend(d).Acquiring();
        default:
            return false;
        }
    }
    // A live window's Start, the status window's read-out continuous.
    static void StartReading(Win win, QDialog &d) {
        switch (win) {
        case Win::Keypad:
        case Win::AutoTune:
            return;
        case Win::Monitor:
            ClickAction(d, Monitor(d).StartB);
            break;
        case Win::Status:
            QTest::mouseClick(Status(d).Repeat1, Qt::LeftButton, {},
                              QPoint(4, Status(d).Repeat1->height() / 2));
            ASSERT_TRUE(Status(d).Repeat1->isChecked());
            ClickAction(d, Status(d).StartStat);
            break;
        case Win::Trend:
            ClickAction(d, Trend(d).Start1);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([win, &d] { return Reads(win, d); }, SettleMs))
            << "the window does not read";
    }
    // A live window reading with the keypad beside it, opened by the window's own Keypad command
    // (which works while the window reads).
    static void StartWithTheKeypadBeside(Win win, QDialog &d) {
        if (win == Win::Keypad || win == Win::AutoTune)
            return;
        ASSERT_NO_FATAL_FAILURE(StartReading(win, d));
        ClickAction(d, win == Win::Monitor  ? Monitor(d).DigitalOperator1
                       : win == Win::Status ? Status(d).DigitalOperator1
                                            : Trend(d).Keypad1);
        AwaitKeypadPasses();
    }
    // The keypad closed by its owner: the keypad's Exit, or the live window's Stop, which closes the
    // keypad beside it (the status window's Stop leaves it open: its Exit closes it).
    void CloseTheKeypadFromItsOwner(Win win, QDialog &d) {
        switch (win) {
        case Win::Keypad:
            OPERATOR->Exit1->trigger();
            break;
        case Win::Monitor:
            ClickAction(d, Monitor(d).StopB);
            break;
        case Win::Status:
            ClickAction(d, Status(d).STOPB);
            OPERATOR->Exit1->trigger();
            break;
        case Win::Trend:
            ClickAction(d, Trend(d).Stop1);
            break;
        case Win::AutoTune: // no keypad beside it
            break;
        }
    }
    void CloseKeypad() {
        for (int i = 0; i < 2 && OPERATOR->isVisible(); ++i) {
            // A command that could not go out keeps it open once, to say so.
            sim.AimFaults(StationA, RegStatus, {.count = 0});
            OPERATOR->Exit1->trigger();
            (void)QTest::qWaitFor([] { return !OPERATOR->isVisible() || !OPERATOR->SendingBeforeClose(); },
                                  SettleMs);
        }
        EXPECT_FALSE(OPERATOR->isVisible()) << "the keypad does not close";
    }

    // ---- The command that has the line, and the click into its wait
    struct Outcome {
        bool clicked = false;
        bool lineTakenAfterClick = false; // the click returned while the other command still had the line
        int queuedAfterClick = -1;
    };

    // Calls `click` once `taken` holds while a reply is awaited, from inside that wait.
    static std::unique_ptr<QTimer> ClickInto(const std::function<bool()> &taken,
                                             const std::function<void()> &click, Outcome &out,
                                             LinkScheduler &line) {
        auto probe = std::make_unique<QTimer>();
        probe->setInterval(1);
        QObject::connect(probe.get(), &QTimer::timeout, [&out, taken, click, &line] {
            if (out.clicked || !AnyTransactionPending(line) || !taken())
                return;
            out.clicked = true;
            click();
            out.lineTakenAfterClick = taken();
            out.queuedAfterClick = line.QueuedJobs();
        });
        probe->start();
        return probe;
    }

    // Read all of station 1, the click while it reads.
    void DuringATransfer(ScriptedMessages &msgs, const std::function<void()> &click, Outcome &out) {
        PickStationAInThePrelude(msgs);
        transferFrom = sim.RequestCount();
        const auto probe =
            ClickInto([this] { return TransferBusy && sim.RequestCount() > transferFrom + 10; }, click, out,
                      main->Line());
        main->Readsettingsfromdrive1->trigger();
        EXPECT_FALSE(TransferBusy);
        // The read-all keeps the station it started on, whatever was picked meanwhile.
        std::set<int> parameterRegisters;
        for (int i = 1; i <= ParamCount; ++i)
            parameterRegisters.insert(ParamList[i]->Tag + MasterBaseAddress);
        const std::vector<drivesim::Request> log = sim.Log();
        int elsewhere = 0;
        for (size_t i = size_t(transferFrom); i < log.size(); ++i) {
            const QByteArray &f = log[i].frame;
            elsewhere += f.size() == 8 && f[1] == char(3) && Byte(f[0]) != StationA &&
                                 parameterRegisters.count(Byte(f[2]) << 8 | Byte(f[3]))
                             ? 1
                             : 0;
        }
        EXPECT_EQ(elsewhere, 0) << "parameter reads of the read-all went to another station";
    }

    // A scan of the network, the click while it waits for station 2, which does not answer.
    void WhileAHeldCommandWaits(ScriptedMessages &msgs, const std::function<void()> &click, Outcome &out) {
        bool scanning = false;
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted, [&scanning](QDialog &d) {
            scanning = true;
            d.show();
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, SettleMs));
            scanning = false;
        });
        const auto probe = ClickInto(
            [this, &scanning] {
                const std::vector<drivesim::Request> log = sim.Log();
                return scanning && !log.empty() && !log.back().frame.isEmpty() &&
                       Byte(log.back().frame[0]) == 2;
            },
            click, out, main->Line());
        main->ScanNetwork->trigger();
        EXPECT_TRUE(NetworkNodes[StationA].Present && NetworkNodes[StationB].Present);
    }

    // STOP pressed on the keypad, then the keypad closed, while the drive's status register does not
    // answer: the keypad sends its STOP before it closes, and waits for that register; the click
    // while it waits.
    void WhileTheKeypadSendsBeforeClosing(Win win, QDialog &d, ScriptedMessages &msgs,
                                          const std::function<void()> &click, Outcome &out) {
        // Closed by its owner, the keypad goes and tells in a message the STOP it could not send.
        msgs.Allow(MsgKind::Warning, QStringLiteral("Keypad STOP command not sent, address: 1"),
                   MsgResult::OK);
        TOPERATOR &k = *OPERATOR;
        ASSERT_TRUE(k.isVisible());
        sim.AimFaults(StationA, RegStatus, {.silent = true});
        ClickButton(k.STOP1);
        ASSERT_TRUE(k.CommandWaiting());
        const auto probe = ClickInto([&k] { return k.SendingBeforeClose(); }, click, out, main->Line());
        CloseTheKeypadFromItsOwner(win, d);
        EXPECT_TRUE(QTest::qWaitFor([&k] { return !k.SendingBeforeClose(); }, SettleMs));
        sim.AimFaults(StationA, RegStatus, {.count = 0});
    }

    int transferFrom = 0;
};

class ClickBusy : public TwoDrives, public ::testing::WithParamInterface<Row> {};

TEST_P(ClickBusy, TheClickIsAnsweredAtOnceAndNothingRunsAfter) {
    const Command &c = *GetParam().command;
    const Busy busy = GetParam().busy;
    if (c.drive)
        c.drive(sim);
    sim.SetWireTime(19200, 10); // a read-all long enough to click into
    Outcome out;
    bool windowShown = true, loopRunning = false;
    int requestsAfter = -1;
    ScriptedMessages msgs;
    InWindow(c.window, msgs, [&](QDialog &d) {
        if (busy == Busy::KeypadClosing) {
            ASSERT_NO_FATAL_FAILURE(StartWithTheKeypadBeside(c.window, d));
        } else if (c.reading) {
            ASSERT_NO_FATAL_FAILURE(StartReading(c.window, d));
        }
        const auto click = [&] {
            c.opens(msgs, busy);
            c.click(d);
        };
        switch (busy) {
        case Busy::Transfer:
            DuringATransfer(msgs, click, out);
            break;
        case Busy::HeldCommand:
            WhileAHeldCommandWaits(msgs, click, out);
            break;
        case Busy::KeypadClosing:
            WhileTheKeypadSendsBeforeClosing(c.window, d, msgs, click, out);
            break;
        }
        ASSERT_TRUE(out.clicked) << "the other command was over before the click";
        EXPECT_TRUE(QTest::qWaitFor([this] { return main->Line().QueuedJobs() == 0; }, SettleMs));
        windowShown = d.isVisible();
        if (c.window == Win::Keypad) {
            if (c.keypadCommand) {
                EXPECT_TRUE(QTest::qWaitFor([] { return !OPERATOR->CommandWaiting(); }, SettleMs))
                    << "the keypad's command neither went out nor was said not to";
            }
            return;
        }
        // The keypad does what its own commands ask; the window under test asked nothing of the line.
        CloseKeypad();
        loopRunning = Reads(c.window, d);
        const int before = sim.RequestCount();
        QTest::qWait(300);
        requestsAfter = sim.RequestCount() - before;
    });
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(out.clicked);
    EXPECT_TRUE(out.lineTakenAfterClick) << "the click ran until the other command was over";
    EXPECT_EQ(out.queuedAfterClick, c.prompt ? 1 : 0) << "the click waits to run after the other command";
    EXPECT_EQ(windowShown, !c.closesWindow);
    if (c.window != Win::Keypad) {
        EXPECT_FALSE(loopRunning) << "the window's loop runs after the other command";
        EXPECT_EQ(requestsAfter, 0) << "the window reads after the other command";
    }
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
    EXPECT_FALSE(TransferBusy);
}

INSTANTIATE_TEST_SUITE_P(Table, ClickBusy, ::testing::ValuesIn(Rows()), [](const auto &info) {
    return std::string(WinName(info.param.command->window)) + info.param.command->name +
           BusyName(info.param.busy);
});

} // namespace

// A drive command keeps the station it was picked for: another node picked on the keypad while its
// transfer runs changes neither where its requests go nor the drive its event log line names.
TEST_F(TwoDrives, ADriveCommandsLogNamesTheDriveItWorkedOnWhateverWasPickedMeanwhile) {
    struct Case {
        const char *name;
        QAction *TMainForm::*command;
        QString logged;
        std::function<void(ScriptedMessages &)> asks; // after the drive is picked
    };
    const Case cases[] = {
        {"Read all", &TMainForm::Readsettingsfromdrive1,
         QStringLiteral("Read settings from drive, address: "), [](ScriptedMessages &) {}},
        {"Write all", &TMainForm::Writesettingstodrive1, QStringLiteral("Write settings to drive, address: "),
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Confirmation, QStringLiteral("Overwrite drive settings!"), MsgResult::Yes);
         }},
        {"Compare", &TMainForm::Programsettingstodrive1,
         QStringLiteral("Compare settings to drive, address: "),
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Information, QStringLiteral("There are no differences between Drive parameter "
                                                           "settings and the program parameter settings."));
         }},
        {"View all", &TMainForm::DriveSettings1, QStringLiteral("View drive settings, address: "),
         [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("PRMVIEW1"), 0); }},
    };
    sim.SetWireTime(19200, 10); // a transfer long enough to pick a node during it
    ScriptedMessages outer;
    InWindow(Win::Keypad, outer, [&](QDialog &) {
        for (int station : {StationA, StationB}) { // stopped: a write-all sends every parameter
            sim.SetRegister(station, RegCommand, 0);
            sim.SetRegister(station, RegStatus, 0);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ScriptedMessages msgs;
            PickStationAInThePrelude(msgs);
            c.asks(msgs);
            const int from = sim.RequestCount();
            Outcome out;
            const auto probe =
                ClickInto([this, from] { return TransferBusy && sim.RequestCount() > from + 10; },
                          [] {
                              // Node 003 picked, whatever the list showed last.
                              QComboBox *list = OPERATOR->NODE1;
                              list->setFocus();
                              if (list->currentIndex() > 0)
                                  QTest::keyClick(list, Qt::Key_Up);
                              QTest::keyClick(list, Qt::Key_Down);
                          },
                          out, main->Line());
            (main.get()->*c.command)->trigger();
            ASSERT_TRUE(out.clicked) << "the transfer was over before the pick";
            EXPECT_EQ(StationAddress, StationB) << "the keypad's pick is the program's station";
            EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
            const QStringList lines = EventLog().filter(c.logged);
            ASSERT_FALSE(lines.isEmpty()) << EventLog().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(lines.last().endsWith(c.logged + QString::number(StationA)))
                << lines.last().toStdString();
        }
    });
    EXPECT_TRUE(outer.AllShown());
}

// Every command of the four windows (their menu and tool bar commands, and the keypad's keys) has a
// row above or is named as one without.
class ClickBusyTable : public MainRoadTest {};

TEST_F(ClickBusyTable, EveryCommandOfTheFourWindowsHasARowOrSaysWhyNot) {
    const struct {
        Win window;
        const char *name;
        QAction *launcher;
    } windows[] = {{Win::Keypad, "OPERATOR", main->Keypad},
                   {Win::Monitor, "Moni", main->MonitorPanel},
                   {Win::Status, "StatFault", main->Diagnostics},
                   {Win::Trend, "Oscilloscope", main->TrendRecorder}};
    for (const auto &w : windows) {
        SCOPED_TRACE(WinName(w.window));
        std::set<QString> known;
        for (const Command &c : Commands())
            if (c.window == w.window)
                known.insert(QLatin1String(c.control));
        for (const Untabled &u : NoRow())
            if (u.window == w.window)
                for (const char *control : u.controls)
                    known.insert(QLatin1String(control));
        std::set<QString> commands;
        ScriptedMessages msgs;
        msgs.ExpectDialog(QLatin1String(w.name), 0, [&](QDialog &d) {
            for (const QAction *a : d.findChildren<QAction *>())
                if (!a->isSeparator() && !a->menu() && !a->objectName().isEmpty())
                    commands.insert(a->objectName());
            if (w.window == Win::Keypad)
                for (const QPushButton *b : d.findChildren<QPushButton *>())
                    commands.insert(b->objectName());
        });
        w.launcher->trigger();
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_GE(commands.size(), 6u);
        for (const QString &c : commands)
            EXPECT_TRUE(known.count(c)) << "no row for " << c.toStdString();
        // Node lists and the reference edit are not commands of a menu or a key.
        for (const QString &k : known)
            EXPECT_TRUE(commands.count(k) || k.contains(QLatin1String("Node"), Qt::CaseInsensitive) ||
                        k == QLatin1String("REF1"))
                << "a row for a command the window no longer has: " << k.toStdString();
    }
}

// ---- Windows shown inside a held command: they work in its turn
namespace {

// The command that has the line while it shows the overview: Go! on a drive's Parameters entry, or a
// Read all with the overview after the read.
enum class Holder { Go, ReadAll };

// A transmit of a group window opened from that overview, after one field was typed into.
struct GroupClick {
    const char *name;
    char group;
    int number;
    const char *typed;
    int raw; // what the drive then holds
    std::function<void(TGroupWindow &)> click;
    const char *control; // the object name of what is clicked
    // How the overview opens the group window on the caret's line: its GO button by default.
    std::function<void(TPRMVIEW1 &)> open = {};
    // The drive's state the transmit needs.
    std::function<void(drivesim::DriveSim &, int station)> drive = {};
    // A further register the transmit writes first, and what it then holds.
    int alsoRegister = -1, alsoRaw = 0;
};

void ClickTransmitOf(TGroupWindow &w, int number) {
    QTest::mouseClick(w.ControlsOf(number)->transmit, Qt::LeftButton);
}

// `click` made during a request of the keypad's, which passes while the command waits for its
// user under the window clicked in.
void ClickDuringAKeypadRequest(const LinkScheduler &line, const std::function<void()> &click) {
    bool clicked = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (clicked || !AnyTransactionPending(line))
            return;
        clicked = true;
        click();
    });
    probe.start();
    ASSERT_TRUE(QTest::qWaitFor([&clicked] { return clicked; }, SettleMs))
        << "the keypad made no pass under the window";
}

// A double-click on the overview's line that has the caret.
void DoubleClickCaretLine(TPRMVIEW1 &o) {
    TMemoView &list = *o.ViewTable2;
    list.ensureCursorVisible();
    const QRect line = list.cursorRect();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(line.left() + 20, line.center().y()));
}

const std::vector<GroupClick> &GroupClicks() {
    static const std::vector<GroupClick> all = {
        {"SingleTransmit", 'B', 7, "25", 250, [](TGroupWindow &w) { ClickTransmitOf(w, 7); }, "TR"},
        {"SingleTransmitOfGroupA", 'A', 25, "12.5", 125, [](TGroupWindow &w) { ClickTransmitOf(w, 25); },
         "TR"},
        {"TransmitGroup", 'B', 7, "25", 250,
         [](TGroupWindow &w) { QTest::mouseClick(w.Transmit, Qt::LeftButton); }, "Transmit"},
        {"TransmitGroupOfGroupA", 'A', 25, "12.5", 125,
         [](TGroupWindow &w) { QTest::mouseClick(w.Transmit, Qt::LeftButton); }, "Transmit"},
        {"TransmitPage", 'A', 25, "12.5", 125,
         [](TGroupWindow &w) { QTest::mouseClick(static_cast<TGroupA0 &>(w).BitBtn63, Qt::LeftButton); },
         "BitBtn63"},
        // The rated current reads the drive's no-load current first and, as that one stands above
        // the new rated current, lowers it on the same drive before it writes the rated current.
        {"RatedCurrentTransmit",
         'A',
         2,
         "2.5",
         25,
         [](TGroupWindow &w) { ClickTransmitOf(w, 2); },
         "A002TR",
         {},
         [](drivesim::DriveSim &sim, int station) { sim.SetRegister(station, RegMotorNoLoadCurrent, 30); },
         RegMotorNoLoadCurrent,
         24},
        // The overview's Edit parameter entry opens the same window as its GO button.
        {"TransmitGroupByEditParameter", 'B', 7, "25", 250,
         [](TGroupWindow &w) { QTest::mouseClick(w.Transmit, Qt::LeftButton); }, "Transmit",
         [](TPRMVIEW1 &o) { ClickAction(*o.Bars, o.EditParameter1); }},
        // So does a double-click on a line of the list.
        {"SingleTransmitByDoubleClick", 'A', 25, "12.5", 125, [](TGroupWindow &w) { ClickTransmitOf(w, 25); },
         "TR", DoubleClickCaretLine},
    };
    return all;
}

struct InsideRow {
    Holder holder;
    const GroupClick *click;
    // The keypad open beside the main window, passing under the overview: the transmit is clicked
    // during one of its requests.
    bool keypadBeside = false;
};

std::vector<InsideRow> InsideRows() {
    std::vector<InsideRow> rows;
    for (Holder h : {Holder::Go, Holder::ReadAll})
        for (const GroupClick &c : GroupClicks())
            rows.push_back({h, &c});
    for (const GroupClick &c : GroupClicks())
        if (c.name == std::string("SingleTransmit") || c.name == std::string("TransmitGroup"))
            rows.push_back({Holder::Go, &c, true});
    return rows;
}

const ParamRec &Parameter(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamList[i]->Group == group && ParamList[i]->Number == number)
            return *ParamList[i];
    throw std::runtime_error("no such parameter");
}

// Keys as the user types them into a field, which is then left for the next control.
void TypeInto(QLineEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// Go! or a Read all, each ending with the overview.
class OverviewInsideHeld : public HeldLineTest {
protected:
    void SetUp() override {
        HeldLineTest::SetUp();
        // Stopped drives take every parameter.
        for (int s : {StationA, StationB}) {
            sim.SetRegister(s, RegCommand, 0);
            sim.SetRegister(s, RegStatus, 0);
        }
        OptOverviewAfterRead = true;
    }
    // What the command asks before it reads: the drive, in network mode.
    void Prelude(Holder holder, ScriptedMessages &msgs) {
        if (holder == Holder::ReadAll)
            PickStationAInThePrelude(msgs);
    }
    // The overview shown, the caret on B007's line, as the user puts it there before GO.
    static void ShowOnB007(TPRMVIEW1 &o) {
        o.show();
        const QStringList lines = o.ViewTable2->Lines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("B007")))
                o.ViewTable2->SetCaretLine(i);
    }
    void Start(Holder holder) {
        if (holder == Holder::ReadAll) {
            main->Readsettingsfromdrive1->trigger();
            return;
        }
        QTreeWidgetItem *entry = nullptr;
        for (QTreeWidgetItem *item : main->NETWORK->Tree()->findItems(QStringLiteral(": Parameters"),
                                                                      Qt::MatchContains | Qt::MatchRecursive))
            if (item->text(0).startsWith(QStringLiteral("%1").arg(StationA, 3, 10, QLatin1Char('0'))))
                entry = item;
        ASSERT_NE(entry, nullptr);
        main->NETWORK->Pick(entry);
        main->GoNetwork->trigger();
    }
};

class ClickInsideHeld : public OverviewInsideHeld, public ::testing::WithParamInterface<InsideRow> {};

// The overview that ends the command is shown inside its hold; a group window opened from it writes
// to the drive the command read, in that command's turn, and says what it sent.
TEST_P(ClickInsideHeld, AGroupWindowOpenedFromTheOverviewTransmitsInTheCommandsTurn) {
    const GroupClick &c = *GetParam().click;
    const ParamRec &p = Parameter(c.group, c.number);
    if (c.drive)
        for (int s : {StationA, StationB})
            c.drive(sim, s);
    ASSERT_NE(sim.Register(StationA, p.Tag), c.raw);
    const int stationBHeld = sim.Register(StationB, p.Tag);
    const int stationBAlsoHeld = c.alsoRegister < 0 ? 0 : sim.Register(StationB, c.alsoRegister);
    int overviews = 0, groupWindows = 0;
    if (GetParam().keypadBeside) {
        OPERATOR->show();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return OPERATOR->isVisible() && OPERATOR->STOP1->isEnabled(); }, SettleMs));
    }
    ScriptedMessages msgs;
    Prelude(GetParam().holder, msgs);
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [&](QDialog &d) {
        ++overviews;
        auto &o = static_cast<TPRMVIEW1 &>(d);
        o.show();
        const QString head =
            QStringLiteral("%1%2").arg(QLatin1Char(c.group)).arg(c.number, 3, 10, QLatin1Char('0'));
        const QStringList lines = o.ViewTable2->Lines();
        int line = -1;
        for (int i = 0; i < lines.size() && line < 0; ++i)
            if (lines[i].startsWith(head))
                line = i;
        ASSERT_GE(line, 0) << "no line for " << head.toStdString();
        o.ViewTable2->SetCaretLine(line);
        msgs.ExpectDialog(QLatin1String(c.group == 'A' ? "GroupA0" : "GroupB0"), 0, [&](QDialog &g) {
            ++groupWindows;
            auto &w = static_cast<TGroupWindow &>(g);
            w.show();
            TypeInto(qobject_cast<QLineEdit *>(w.ControlsOf(c.number)->data), QLatin1String(c.typed));
            if (GetParam().keypadBeside) {
                ClickDuringAKeypadRequest(main->Line(), [&] { c.click(w); });
                // It goes out once the keypad's request is over.
                (void)QTest::qWaitFor([&] { return sim.Register(StationA, p.Tag) == c.raw && !TransferBusy; },
                                      5000);
            } else {
                c.click(w);
            }
            EXPECT_EQ(sim.Register(StationA, p.Tag), c.raw) << "the transmit wrote nothing";
            static_cast<QDialog &>(w).reject();
        });
        if (c.open)
            c.open(o);
        else
            QTest::mouseClick(o.GO, Qt::LeftButton);
        static_cast<QDialog &>(o).reject();
    });
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().holder));
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(overviews, 1);
    EXPECT_EQ(groupWindows, 1);
    EXPECT_EQ(sim.Register(StationA, p.Tag), c.raw);
    EXPECT_EQ(sim.Register(StationB, p.Tag), stationBHeld) << "written to the other drive";
    if (c.alsoRegister >= 0) {
        EXPECT_EQ(sim.Register(StationA, c.alsoRegister), c.alsoRaw);
        EXPECT_EQ(sim.Register(StationB, c.alsoRegister), stationBAlsoHeld) << "written to the other drive";
    }
    EXPECT_FALSE(TransferBusy);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ClickInsideHeld, ::testing::ValuesIn(InsideRows()), [](const auto &info) {
    return std::string(info.param.holder == Holder::Go ? "Go" : "ReadAll") + info.param.click->name +
           (info.param.keypadBeside ? "TheKeypadPassingBeside" : "");
});

// The windows that can be shown inside a held command, and what of theirs has no row there.
enum class Inside { Overview, GroupA, GroupB, DriveSelection, CommunicationsSetup };

struct InsideUntabled {
    Inside window;
    std::vector<const char *> controls;
    const char *why;
};

const std::vector<InsideUntabled> &InsideNoRow() {
    static const std::vector<InsideUntabled> all = {
        {Inside::Overview,
         {"Print1", "QuickPrint1", "PrintPreview", "Printersetup1", "PrintPreviewB", "ExportB", "TextFormat1",
          "RichTextFormatRTF1", "HtmlFormat1", "XHTMLDocumenthtm1", "Excel1", "PortableDocumentFilePDF1",
          "BitmapFilebmp1", "GIFImageFilegif1", "JPEGImageFilejpg1", "WindowsMetaFileWMF1",
          "EnhancedMetaFileEMF1"},
         "printing and exports of the list: no line"},
        {Inside::Overview, {"Copy1", "CopyB", "Exit1", "HelpContents1"}, "the clipboard, closing, the help"},
        {Inside::GroupA,
         {"F3OK", "ESCCANCEL", "Print_Button", "Help_Button", "PagePrint", "PageHelp", "Prev_Page",
          "Next_Page"},
         "program memory, the pages, printing and the help: no line"},
        {Inside::GroupB,
         {"F3OK", "ESCCANCEL", "Print_Button", "Help_Button", "PagePrint", "PageHelp", "Prev_Page",
          "Next_Page"},
         "program memory, the pages, printing and the help: no line"},
        {Inside::DriveSelection, {"CtrlOK", "Cancel", "Help"}, "the program's drive model and the help"},
        {Inside::CommunicationsSetup, {"OkBtn", "CANCEL", "HELP"}, "the link's settings and the help"},
    };
    return all;
}

// What has a row: the group windows' transmits and the overview's ways to open them above; Scan
// Drive in SelectionShownByACommand and ShownInsideHeld below, Test in ShownInsideHeld and
// SetupShownByACommand.
std::set<QString> InsideRowControls(Inside w) {
    std::set<QString> rows;
    switch (w) {
    case Inside::Overview:
        // The list's double-click opens the window as GO does.
        rows = {QStringLiteral("GO"), QStringLiteral("EditParameter1"), QStringLiteral("ViewTable2")};
        break;
    case Inside::GroupA:
    case Inside::GroupB:
        for (const GroupClick &c : GroupClicks())
            if (c.group == (w == Inside::GroupA ? 'A' : 'B'))
                rows.insert(QLatin1String(c.control));
        break;
    case Inside::DriveSelection:
        rows = {QStringLiteral("ScanDrive")};
        break;
    case Inside::CommunicationsSetup:
        rows = {QStringLiteral("TestCom")};
        break;
    }
    return rows;
}

class InsideHeldTable : public MainRoadTest {};

// Every command of the windows shown inside a held command (their menu entries, tool bar buttons and
// buttons) has a row above or is named as one without; a parameter's transmit button is the rated
// current's row or the single transmit's.
TEST_F(InsideHeldTable, EveryCommandOfAWindowShownInsideAHeldCommandHasARowOrSaysWhyNot) {
    GroupA0->MakeControls();
    GroupB0->MakeControls();
    const struct {
        Inside window;
        const char *name;
        QWidget *widget;
    } windows[] = {{Inside::Overview, "overview", OverviewWindow()},
                   {Inside::GroupA, "group A", GroupA0},
                   {Inside::GroupB, "group B", GroupB0},
                   {Inside::DriveSelection, "Drive Selection", CTRLMETH},
                   {Inside::CommunicationsSetup, "Communications Setup", Serialsetup}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.widget, nullptr);
        const std::set<QString> rows = InsideRowControls(w.window);
        std::set<QString> known = rows;
        for (const InsideUntabled &u : InsideNoRow())
            if (u.window == w.window)
                for (const char *control : u.controls)
                    known.insert(QLatin1String(control));
        std::set<QString> commands;
        for (const QAction *a : w.widget->findChildren<QAction *>())
            if (!a->isSeparator() && !a->menu() && !a->objectName().isEmpty() &&
                !qobject_cast<const QWidgetAction *>(a))
                commands.insert(a->objectName());
        for (const QAbstractButton *b : w.widget->findChildren<QAbstractButton *>())
            // Qt's own buttons (a bar's extension, a tab bar's scroll) are no commands.
            if ((qobject_cast<const QPushButton *>(b) || qobject_cast<const QToolButton *>(b)) &&
                !b->objectName().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")) &&
                !qobject_cast<const QTabBar *>(b->parentWidget()))
                commands.insert(b->objectName());
        EXPECT_GE(commands.size(), 3u);
        int transmits = 0;
        for (const QString &c : commands) {
            if (c.endsWith(QLatin1String("TR")) &&
                (w.window == Inside::GroupA || w.window == Inside::GroupB)) {
                ++transmits;
                EXPECT_TRUE(rows.count(c) || rows.count(QStringLiteral("TR")))
                    << "no row for " << c.toStdString();
                continue;
            }
            EXPECT_TRUE(known.count(c)) << "no row for " << c.toStdString();
        }
        if (w.window == Inside::GroupA || w.window == Inside::GroupB) {
            EXPECT_GT(transmits, 10);
        }
        // A list that is double-clicked is no menu entry or button.
        for (const QString &k : known)
            EXPECT_TRUE(commands.count(k) || k == QLatin1String("TR") || w.widget->findChild<TMemoView *>(k))
                << "a row for a command the window no longer has: " << k.toStdString();
    }
}

class KeypadUnderOverview : public OverviewInsideHeld {
protected:
    // Keypad passes logged so far: each ends with its read of register 292.
    int Passes() const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += r.frame.size() == 8 && r.frame[1] == char(3) &&
                         (Byte(r.frame[2]) << 8 | Byte(r.frame[3])) == 292
                     ? 1
                     : 0;
        return n;
    }
};

// The overview that ends Go! waits for its user inside Go!'s hold: the keypad left open beside the
// main window keeps passing under it, also after a group window did a transmit in Go!'s turn.
TEST_F(KeypadUnderOverview, TheKeypadKeepsPassingUnderTheOverviewAfterATransmitInItsTurn) {
    OPERATOR->show();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return OPERATOR->isVisible() && OPERATOR->STOP1->isEnabled(); }, SettleMs));
    const ParamRec &p = Parameter('B', 7);
    int passesUnder = -1;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [&](QDialog &d) {
        auto &o = static_cast<TPRMVIEW1 &>(d);
        ShowOnB007(o);
        msgs.ExpectDialog(QStringLiteral("GroupB0"), 0, [&](QDialog &g) {
            auto &w = static_cast<TGroupWindow &>(g);
            w.show();
            TypeInto(qobject_cast<QLineEdit *>(w.ControlsOf(7)->data), QStringLiteral("25"));
            QTest::mouseClick(w.ControlsOf(7)->transmit, Qt::LeftButton);
            static_cast<QDialog &>(w).reject();
        });
        QTest::mouseClick(o.GO, Qt::LeftButton);
        const int before = Passes();
        (void)QTest::qWaitFor([&] { return Passes() >= before + 3; }, 5000);
        passesUnder = Passes() - before;
        static_cast<QDialog &>(o).reject();
    });
    ASSERT_NO_FATAL_FAILURE(Start(Holder::Go));
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim.Register(StationA, p.Tag), 250) << "the transmit wrote nothing";
    EXPECT_GE(passesUnder, 3) << "the keypad stood still under the overview";
}

// A second transmit of the group window, clicked while its Transmit Group runs in the held turn:
// during the group's writes the transfer window asks whether to abort them; before them (the drive
// check), a beep. The second click sends nothing, now or later.
struct SecondTransmit {
    const char *name;
    Holder holder;
    std::function<void(TGroupWindow &)> click;
    bool duringWrites; // else before the group's first write
    MsgResult abort = MsgResult::No;
};

const std::vector<SecondTransmit> &SecondTransmits() {
    const auto single = [](TGroupWindow &w) { ClickTransmitOf(w, 8); };
    const auto group = [](TGroupWindow &w) { QTest::mouseClick(w.Transmit, Qt::LeftButton); };
    static const std::vector<SecondTransmit> all = {
        {"SingleTransmitDuringTheWrites", Holder::Go, single, true},
        {"SingleTransmitDuringTheWritesOfReadAll", Holder::ReadAll, single, true},
        {"TransmitGroupAgainDuringTheWrites", Holder::Go, group, true},
        {"SingleTransmitDuringTheWritesAbortsThem", Holder::Go, single, true, MsgResult::Yes},
        {"SingleTransmitBeforeTheWrites", Holder::Go, single, false},
        {"TransmitGroupAgainBeforeTheWrites", Holder::ReadAll, group, false},
    };
    return all;
}

class SecondTransmitInsideHeld : public OverviewInsideHeld,
                                 public ::testing::WithParamInterface<const SecondTransmit *> {
protected:
    void TearDown() override {
        SetBeepHook(nullptr);
        OverviewInsideHeld::TearDown();
    }
    // Writes to `station` since `from`, by register.
    std::map<int, int> WritesTo(int station, int from) const {
        std::map<int, int> writes;
        const std::vector<drivesim::Request> log = sim.Log();
        for (size_t i = size_t(from); i < log.size(); ++i) {
            const QByteArray &f = log[i].frame;
            if (f.size() == 8 && f[1] == char(6) && Byte(f[0]) == station)
                ++writes[Byte(f[2]) << 8 | Byte(f[3])];
        }
        return writes;
    }
};

TEST_P(SecondTransmitInsideHeld, ItMeetsTheTransfersAnswerAndSendsNothing) {
    const SecondTransmit &c = *GetParam();
    sim.SetWireTime(19200, 10); // writes long enough to click into
    const ParamRec &typed = Parameter('B', 7);
    int beeps = 0;
    SetBeepHook([&beeps] { ++beeps; });
    bool clicked = false;
    int from = -1, beepsAtClick = -1;
    ScriptedMessages msgs;
    Prelude(c.holder, msgs);
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [&](QDialog &d) {
        auto &o = static_cast<TPRMVIEW1 &>(d);
        ShowOnB007(o);
        msgs.ExpectDialog(QStringLiteral("GroupB0"), 0, [&](QDialog &g) {
            auto &w = static_cast<TGroupWindow &>(g);
            w.show();
            TypeInto(qobject_cast<QLineEdit *>(w.ControlsOf(7)->data), QStringLiteral("25"));
            from = sim.RequestCount();
            QTimer probe;
            probe.setInterval(1);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                if (clicked || !AnyTransactionPending(main->Line()) || !TransferBusy)
                    return;
                const bool writing = StatusWin && StatusWin->isVisible();
                const int written = int(WritesTo(StationA, from).size());
                if (c.duringWrites ? !writing || written < 3 : writing || written > 0)
                    return;
                clicked = true;
                beepsAtClick = beeps;
                if (c.duringWrites)
                    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Abort Data Transfer?"), c.abort);
                c.click(w);
                beepsAtClick = beeps - beepsAtClick;
            });
            probe.start();
            QTest::mouseClick(w.Transmit, Qt::LeftButton);
            probe.stop();
            static_cast<QDialog &>(w).reject();
        });
        QTest::mouseClick(o.GO, Qt::LeftButton);
        static_cast<QDialog &>(o).reject();
    });
    ASSERT_NO_FATAL_FAILURE(Start(c.holder));
    ASSERT_TRUE(clicked) << "the group's transmit was over before the second click";
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(beepsAtClick, c.duringWrites ? 0 : 1) << "the click before the writes was not answered";
    const std::map<int, int> writes = WritesTo(StationA, from);
    for (const auto &[reg, n] : writes)
        EXPECT_EQ(n, 1) << "register " << reg << " written more than once";
    EXPECT_TRUE(WritesTo(StationB, from).empty()) << "written to the other drive";
    const bool stopped = !EventLog().filter(QStringLiteral("Transmission to K7 stopped")).isEmpty();
    EXPECT_EQ(stopped, c.abort == MsgResult::Yes);
    if (c.abort == MsgResult::No) {
        EXPECT_EQ(sim.Register(StationA, typed.Tag), 250) << "the group's transmit did not go through";
    }
    EXPECT_FALSE(TransferBusy);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
    // Nothing of the second click runs once the transmit is over.
    const int after = sim.RequestCount();
    QTest::qWait(200);
    EXPECT_TRUE(WritesTo(StationA, after).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SecondTransmitInsideHeld, ::testing::ValuesIn(RowsOf(SecondTransmits())),
                         RowName);

} // namespace

namespace {

class ShownInsideHeld : public HeldLineTest {};

// Drive Selection shown inside a drive command that has the line: by the firmware check of Write
// all or Compare, which finds the drive on an older firmware than the program's, and by Drive
// Setup online. Its Scan Drive identifies the drive that command is for, in its turn.
struct SelectionShownBy {
    const char *name;
    QAction *TMainForm::*command;
    std::function<void(ScriptedMessages &)> asks; // after the drive is picked, before the window
};

const std::vector<SelectionShownBy> &SelectionShownByRows() {
    static const std::vector<SelectionShownBy> all = {
        {"WriteAllsFirmwareCheck", &TMainForm::Writesettingstodrive1,
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Confirmation, QStringLiteral("Overwrite drive settings!"), MsgResult::Yes);
             m.Expect(MsgKind::Warning, FirmwareUseDriveSetupWarning);
         }},
        {"ComparesFirmwareCheck", &TMainForm::Programsettingstodrive1,
         [](ScriptedMessages &m) { m.Expect(MsgKind::Warning, FirmwareUseDriveSetupWarning); }},
        {"DriveSetup", &TMainForm::Drive_Selection, [](ScriptedMessages &) {}},
    };
    return all;
}

struct SelectionRow {
    const SelectionShownBy *by;
    // The keypad open beside the main window, passing while the command waits for its user: Scan
    // Drive is clicked during one of its requests.
    bool keypadBeside;
};

class SelectionShownByACommand : public HeldLineTest, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(SelectionShownByACommand, ItsScanDriveIdentifiesTheCommandsDriveInItsTurn) {
    const SelectionShownBy &by = *GetParam().by;
    // The program on the newest standard firmware, the drive on an older one.
    FirmwareIndex = FirmwareCount - 1;
    FirmwareNo = Word(FirmwareList[size_t(FirmwareCount)]->FirmwareNo);
    RebuildDriveTables(true);
    constexpr int Older = 120;
    sim.SetRegister(StationA, RegFirmware, Older);
    ASSERT_GT(int(FirmwareNo), Older);
    if (GetParam().keypadBeside) {
        OPERATOR->show();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return OPERATOR->isVisible() && OPERATOR->STOP1->isEnabled(); }, SettleMs));
    }
    int identified = -1, elsewhere = -1;
    QString found;
    ScriptedMessages msgs;
    PickStationAInThePrelude(msgs);
    by.asks(msgs);
    msgs.ExpectDialog(QStringLiteral("CTRLMETH"), QDialog::Rejected, [&](QDialog &d) {
        auto &w = static_cast<TCTRLMETH &>(d);
        w.show();
        const int before = sim.RequestCount();
        if (GetParam().keypadBeside)
            ClickDuringAKeypadRequest(main->Line(), [&w] { QTest::mouseClick(w.ScanDrive, Qt::LeftButton); });
        else
            QTest::mouseClick(w.ScanDrive, Qt::LeftButton);
        // What was found shows in the lists once the identification is over.
        (void)QTest::qWaitFor([&w] { return w.FLASHNO->currentText().startsWith(QStringLiteral("01.20")); },
                              5000);
        found = w.FLASHNO->currentText();
        const std::vector<drivesim::Request> log = sim.Log();
        identified = elsewhere = 0;
        for (size_t i = size_t(before); i < log.size(); ++i) {
            const QByteArray &f = log[i].frame;
            if (f.isEmpty())
                continue;
            elsewhere += Byte(f[0]) == StationA ? 0 : 1;
            identified +=
                f.size() == 8 && f[1] == char(3) && (Byte(f[2]) << 8 | Byte(f[3])) == RegFirmware ? 1 : 0;
        }
        QTest::mouseClick(w.Cancel, Qt::LeftButton);
    });
    const int writesBefore = WritesSent();
    (main.get()->*by.command)->trigger();
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(identified, 1) << "Scan Drive did not read the drive's firmware once";
    EXPECT_EQ(elsewhere, 0) << "Scan Drive read another drive";
    EXPECT_TRUE(found.startsWith(QStringLiteral("01.20")))
        << "the lists do not show the drive found: " << found.toStdString();
    EXPECT_TRUE(EventLog().filter(QStringLiteral("Communication busy")).isEmpty())
        << EventLog().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(WritesSent(), writesBefore);
    EXPECT_FALSE(TransferBusy);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionShownByACommand, ::testing::ValuesIn([] {
                             std::vector<SelectionRow> rows;
                             for (const SelectionShownBy &r : SelectionShownByRows())
                                 for (bool keypad : {false, true})
                                     rows.push_back({&r, keypad});
                             return rows;
                         }()),
                         [](const auto &info) {
                             return std::string(info.param.by->name) +
                                    (info.param.keypadBeside ? "TheKeypadPassingBeside" : "");
                         });

// Drive Selection shown by its command while offline: Scan Drive asks to go ONLINE and shows
// Communications Setup inside that command; its Test reads the drive in the command's turn.
TEST_F(ShownInsideHeld, CommunicationsSetupShownByDriveSelectionsScanTestsInTheCommandsTurn) {
    {
        ScriptedMessages none;
        main->OLN->trigger();
        ASSERT_FALSE(CommOnline);
    }
    int tested = -1;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, GoOnlineQuestion, MsgResult::No);
    msgs.ExpectDialog(QStringLiteral("CTRLMETH"), QDialog::Rejected, [&](QDialog &d) {
        auto &w = static_cast<TCTRLMETH &>(d);
        w.FormShow();
        w.show();
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                    MsgResult::Yes);
        msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Accepted, [&](QDialog &s) {
            auto &setup = static_cast<TSerialsetup &>(s);
            setup.FormShow();
            setup.show();
            const int before = sim.RequestCount();
            QTest::mouseClick(setup.TestCom, Qt::LeftButton);
            tested = sim.RequestCount() - before;
            QTest::mouseClick(setup.OkBtn, Qt::LeftButton);
        });
        QTest::mouseClick(w.ScanDrive, Qt::LeftButton);
        w.Cancel->click();
    });
    main->Drive_Selection->trigger();
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tested, 10) << "the Test read nothing";
    EXPECT_FALSE(TransferBusy);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
}

// Communications Setup shown by a command of the main window or of a group window while offline:
// its Test reads the drive in that command's turn, at the setup's address, and nothing of the
// other drive.
struct SetupShownBy {
    const char *name;
    // Shows the setup (scripted in `setup`) by its command.
    std::function<void(TMainForm &, ScriptedMessages &, const std::function<void(QDialog &)> &setup)> show;
    // The command picks its drive in the network tree first, from the network scanned before.
    bool picksADrive = false;
};

const std::vector<SetupShownBy> &SetupShownByRows() {
    static const std::vector<SetupShownBy> all = {
        {"GoOnline",
         [](TMainForm &main, ScriptedMessages &msgs, const std::function<void(QDialog &)> &setup) {
             msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Accepted, setup);
             main.OLN->trigger();
         }},
        // A parameter's transmit while offline asks to go ONLINE and shows the setup in its turn.
        {"GroupWindowsTransmit",
         [](TMainForm &main, ScriptedMessages &msgs, const std::function<void(QDialog &)> &setup) {
             msgs.ExpectDialog(QStringLiteral("GroupB0"), 0, [&msgs, setup](QDialog &g) {
                 auto &w = static_cast<TGroupWindow &>(g);
                 w.show();
                 msgs.Expect(MsgKind::Confirmation,
                             QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                             MsgResult::Yes);
                 msgs.ExpectDialog(QStringLiteral("Serialsetup"), QDialog::Accepted, setup);
                 // The program's firmware is not the drive's: the transmit stops at its check.
                 msgs.Expect(MsgKind::Warning, FirmwareUseDriveSetupWarning);
                 QTest::mouseClick(w.ControlsOf(7)->transmit, Qt::LeftButton);
                 static_cast<QDialog &>(w).reject();
             });
             main.GroupBasic->trigger();
         },
         true},
    };
    return all;
}

class SetupShownByACommand : public TwoDrives, public ::testing::WithParamInterface<const SetupShownBy *> {};

TEST_P(SetupShownByACommand, ItsTestReadsTheDriveInThatCommandsTurn) {
    {
        ScriptedMessages none;
        main->OLN->trigger();
        ASSERT_FALSE(CommOnline);
    }
    int tested = -1, elsewhere = -1;
    ScriptedMessages msgs;
    // Offline, the network is no longer taken as scanned; the scan is not what is tried here.
    for (const char *question :
         {"Network has not been scanned!, would you like to scan the Drive Network now?",
          "Network has not been scanned !, would you like to scan the Drive Network now ?"})
        msgs.Allow(MsgKind::Information,
                   QLatin1String(question) +
                       QStringLiteral("\rNOTE: It is not possible to use this feature when the "
                                      "Drive Network has not been scanned."),
                   MsgResult::No);
    if (GetParam()->picksADrive) {
        NetworkScanned = true;
        PickStationAInThePrelude(msgs);
    }
    GetParam()->show(*main, msgs, [&](QDialog &s) {
        auto &setup = static_cast<TSerialsetup &>(s);
        setup.FormShow();
        setup.show();
        ASSERT_EQ(setup.Address->text(), QString::number(StationA));
        const int before = sim.RequestCount();
        QTest::mouseClick(setup.TestCom, Qt::LeftButton);
        const std::vector<drivesim::Request> log = sim.Log();
        tested = elsewhere = 0;
        for (size_t i = size_t(before); i < log.size(); ++i) {
            const bool here = !log[i].frame.isEmpty() && Byte(log[i].frame[0]) == StationA;
            tested += here ? 1 : 0;
            elsewhere += here ? 0 : 1;
        }
        QTest::mouseClick(setup.OkBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tested, 10) << "the Test read nothing";
    EXPECT_EQ(elsewhere, 0) << "the Test read another drive";
    EXPECT_TRUE(CommOnline);
    EXPECT_FALSE(TransferBusy);
    EXPECT_EQ(main->Line().QueuedJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SetupShownByACommand, ::testing::ValuesIn(RowsOf(SetupShownByRows())),
                         RowName);

} // namespace

namespace {

class KeypadBesideStart : public TwoDrives {
protected:
    static int Register(const drivesim::Request &r) {
        return r.frame.size() >= 4 ? (Byte(r.frame[2]) << 8 | Byte(r.frame[3])) - MasterBaseAddress : -1;
    }
    static constexpr int KeypadPassLast = 292; // the last read of a keypad pass
};

// STOP pressed on the keypad as the monitor's Start reads begin: it goes out between two of them,
// not after all of them.
TEST_F(KeypadBesideStart, AStopPressedAsTheMonitorsStartReadsBeginGoesOutBetweenTwoOfThem) {
    sim.SetWireTime(9600, 10);
    int startedAt = -1, pressedAt = -1;
    bool pressed = false;
    ScriptedMessages msgs;
    InWindow(Win::Monitor, msgs, [&](QDialog &d) {
        auto &m = Monitor(d);
        msgs.ExpectDialog(QStringLiteral("OPERATOR"), 0, [&](QDialog &k) {
            k.show();
            AwaitKeypadPasses();
            ASSERT_FALSE(HasFatalFailure());
            QTimer probe;
            probe.setInterval(1);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                // Started, the window hands the keypad a pass first; its reads follow that pass.
                if (pressed || startedAt < 0 || !AnyTransactionPending(main->Line()))
                    return;
                const std::vector<drivesim::Request> log = sim.Log();
                int passEnd = -1;
                for (size_t i = size_t(startedAt); i < log.size(); ++i)
                    if (Register(log[i]) == KeypadPassLast)
                        passEnd = int(i);
                if (passEnd < 0 || int(log.size()) < passEnd + 2)
                    return;
                pressed = true;
                pressedAt = sim.RequestCount();
                QTest::mouseClick(OPERATOR->STOP1, Qt::LeftButton);
            });
            ASSERT_TRUE(QTest::qWaitFor([this] { return !AnyTransactionPending(main->Line()); }, SettleMs));
            startedAt = sim.RequestCount();
            probe.start();
            ClickAction(m, m.StartB);
            ASSERT_TRUE(QTest::qWaitFor([&] { return pressed && !OPERATOR->CommandWaiting(); }, SettleMs));
            probe.stop();
            ClickAction(m, m.StopB);
        });
        main->Keypad->trigger();
    });
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(pressed);
    const std::vector<drivesim::Request> log = sim.Log();
    int stopAt = -1;
    for (size_t i = size_t(pressedAt); i < log.size() && stopAt < 0; ++i)
        if (log[i].frame.size() == 8 && log[i].frame[1] == char(6) && Register(log[i]) == RegCommand)
            stopAt = int(i);
    ASSERT_GE(stopAt, 0) << "the STOP never went out";
    // The request on the wire at the press, then the keypad's read of the command word.
    EXPECT_LE(stopAt - pressedAt, 2) << "the STOP waited behind the Start reads";
}

} // namespace

namespace {

// A prompt of a live window, clicked while that window's read waits for its reply, with the keypad
// beside the window: STOP pressed while the prompt is up goes out while it is up.
struct PromptCase {
    const char *name;
    Win window; // the live window whose read the click comes into
    // What is clicked, by its object name; empty for what is no command of its own (a meter, a
    // button of a window the reading window opened).
    const char *control;
    std::function<void(QWidget &)> click;
    std::function<void(ScriptedMessages &)> expect;
    // The window the control is in, by its object name, when it is not the reading window.
    const char *in = nullptr;
    // The state the prompt needs, set up as a user would before the window reads.
    std::function<void(QDialog &, ScriptedMessages &)> before = {};
    // A prompt of a window that the click opens first (by its name for the script): `inner` is
    // clicked in that window while the reading window's next read waits, and opens the prompt.
    const char *opensFirst = nullptr;
    std::function<void(QDialog &)> inner = {};
};

// Clicked in the middle of a control, as the user clicks a meter or a colour circle.
void ClickWidget(QWidget *w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The page of the trend window that holds `w`, brought up by a click on its tab.
void ShowTrendPageOf(TOscilloscope &o, QWidget *w) {
    TPageControl *pages = o.PageControl1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(w)) {
            const QPoint at = pages->tabRect(i).center();
            QWidget *tab = pages->childAt(at);
            ASSERT_NE(tab, nullptr);
            QTest::mouseClick(tab, Qt::LeftButton, {}, tab->mapFrom(pages, at));
            ASSERT_EQ(pages->currentIndex(), i);
            return;
        }
    FAIL() << "no page holds " << w->objectName().toStdString();
}

// The report printed once, its preview left open beside the window: the next Print asks to close it.
void OpenTheReportPreview(QAction *print, QDialog &d, ScriptedMessages &m, const QString &question) {
    m.Expect(MsgKind::Confirmation, question, MsgResult::No);
    ClickAction(d, print);
    ASSERT_TRUE(QTest::qWaitFor([&m] { return m.AllShown(); }, SettleMs));
}

// The keypad's question of `option`, asked while the owner reads.
std::function<void(QDialog &, ScriptedMessages &)> Asking(bool &option) {
    return [&option](QDialog &, ScriptedMessages &) { option = true; };
}

// The windows other than the reading window whose controls have rows.
constexpr const char *InKeypad = "OPERATOR", *InPreview = "ReportPreview", *InSignalColors = "SIGCOLOR",
                     *InScaling = "SCALE";

const std::vector<PromptCase> &PromptCases() {
    const auto tree = [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("NWT"), 0); };
    const auto printer = [](ScriptedMessages &m) { m.ExpectPrintDialog(false); };
    const auto saveFile = [](ScriptedMessages &m) { m.ExpectSaveFile(QString()); };
    const auto colour = [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("ColorDialog"), 0); };
    const auto meters = [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("SETMONI"), 0); };
    const auto scaling = [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("TSCALE"), 0); };
    // The help without its files says so; with them it shows its own window beside, no prompt.
    const auto help = [](ScriptedMessages &m) {
        m.Expect(MsgKind::Error, QStringLiteral("Help file not found!"));
    };
    const auto question = [](const char *text) {
        return [text](ScriptedMessages &m) {
            m.Expect(MsgKind::Warning, QLatin1String(text), MsgResult::Abort);
        };
    };
    // The monitor's report preview left open beside the panel, and what the panel says of it.
    const auto closePreviewFirst = [](ScriptedMessages &m) {
        m.Expect(MsgKind::Information,
                 QStringLiteral("Close print preview window first!\r\rIf the preview window is "
                                "not visible try moving the monitor window."));
    };
    const auto monitorPreviewOpen = [](QDialog &d, ScriptedMessages &m) {
        OpenTheReportPreview(Monitor(d).PrintButton, d, m,
                             QStringLiteral("Would you like to add additional information to the report?"));
    };
    static const std::vector<PromptCase> all = {
        // ---- The trend window, recording station 1's output frequency
        {"TrendSelectColors", Win::Trend, "SelectColors",
         [](QWidget &w) { ClickAction(w, Trend(w).SelectColors); },
         [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("TSIGCOLOR"), 0); }},
        {"TrendSignalColors", Win::Trend, "BitBtn1", [](QWidget &w) { ClickButton(Trend(w).BitBtn1); },
         [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("TSIGCOLOR"), 0); }},
        {"TrendPrinterSetup", Win::Trend, "SetupPrinter1",
         [](QWidget &w) { ClickAction(w, Trend(w).SetupPrinter1); }, printer},
        {"TrendExportMetafile", Win::Trend, "METAFILE", [](QWidget &w) { ClickAction(w, Trend(w).METAFILE); },
         saveFile},
        {"TrendExportBitmap", Win::Trend, "BITMAP", [](QWidget &w) { ClickAction(w, Trend(w).BITMAP); },
         saveFile},
        {"TrendExportJpeg", Win::Trend, "JPEG", [](QWidget &w) { ClickAction(w, Trend(w).JPEG); }, saveFile},
        {"TrendShowNetwork", Win::Trend, "SHOWNW", [](QWidget &w) { ClickAction(w, Trend(w).SHOWNW); }, tree},
        {"TrendChannelColour", Win::Trend, "SIGCOLOR1", [](QWidget &w) { ClickWidget(Trend(w).SIGCOLOR[1]); },
         colour},
        {"TrendCursorColour", Win::Trend, "CSRCLR", [](QWidget &w) { ClickWidget(Trend(w).CSRCLR); }, colour,
         nullptr, [](QDialog &d, ScriptedMessages &) { ShowTrendPageOf(Trend(d), Trend(d).CSRCLR); }},
        {"TrendHelpWithoutItsFiles", Win::Trend, "HELP", [](QWidget &w) { ClickAction(w, Trend(w).HELP); },
         help},
        // The print-out's preview, left open beside the window while it records again.
        {"TrendPreviewSave", Win::Trend, "SaveB", [](QWidget &w) { ClickButton(Trend(w).TrendPreview()->SaveB); },
         saveFile, InPreview,
         [](QDialog &d, ScriptedMessages &m) {
             OpenTheReportPreview(
                 Trend(d).PrintBtn, d, m,
                 QStringLiteral("Would you like to add additional information to the print-out?"));
         }},
        // A channel's Change in the Signal Colors window.
        {"TrendSelectColorsChange",
         Win::Trend,
         "BitBtn1",
         [](QWidget &w) { ClickAction(w, Trend(w).SelectColors); },
         colour,
         InSignalColors,
         {},
         "TSIGCOLOR",
         [](QDialog &d) { ClickButton(static_cast<TSIGCOLOR &>(d).BitBtn[1]); }},

        // ---- The monitor panel, reading the output frequency on its first monitor
        {"MonitorPrinterSetup", Win::Monitor, "SetupPrinter1",
         [](QWidget &w) { ClickAction(w, Monitor(w).SetupPrinter1); }, printer},
        {"MonitorShowNetwork", Win::Monitor, "SHOWNW", [](QWidget &w) { ClickAction(w, Monitor(w).SHOWNW); },
         tree},
        {"MonitorMeterType1", Win::Monitor, "MeterTypeMonitor1",
         [](QWidget &w) { ClickAction(w, Monitor(w).MeterTypeMonitor[1]); }, meters},
        {"MonitorMeterType2", Win::Monitor, "MeterTypeMonitor2",
         [](QWidget &w) { ClickAction(w, Monitor(w).MeterTypeMonitor[2]); }, meters},
        {"MonitorMeterType3", Win::Monitor, "MeterTypeMonitor3",
         [](QWidget &w) { ClickAction(w, Monitor(w).MeterTypeMonitor[3]); }, meters},
        // A click on a meter opens the same Meter Selection.
        {"MonitorMeterClicked", Win::Monitor, "", [](QWidget &w) { ClickWidget(Monitor(w).Meters[1].L); },
         meters},
        {"MonitorScaling1", Win::Monitor, "Scale01", [](QWidget &w) { ClickButton(Monitor(w).Scale[1]); },
         scaling},
        {"MonitorScaling2", Win::Monitor, "Scale02", [](QWidget &w) { ClickButton(Monitor(w).Scale[2]); },
         scaling},
        {"MonitorScaling3", Win::Monitor, "Scale03", [](QWidget &w) { ClickButton(Monitor(w).Scale[3]); },
         scaling},
        // Accepted while the settings cannot be stored, which it says.
        {"MonitorScalingAcceptedWithTheSettingsUnwritable",
         Win::Monitor,
         "OKBTN",
         [](QWidget &w) { ClickButton(Monitor(w).Scale[1]); },
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Error, QStringLiteral("Not possible to save scale setup to disk!"));
         },
         InScaling,
         {},
         "TSCALE",
         [](QDialog &d) {
             const QString settings = SettingsStore::File();
             SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that cannot exist
             ClickButton(static_cast<TSCALE &>(d).OKBTN);
             SettingsStore::SetFile(settings);
         }},
        // Without a printer of the system's, the PID graph asks where to print.
        {"MonitorPrintPidGraph", Win::Monitor, "PrintPID",
         [](QWidget &w) { ClickAction(w, Monitor(w).PrintPID); }, printer, nullptr,
         [](QDialog &, ScriptedMessages &) { SetPrinterQuery([] { return false; }); }},
        {"MonitorPrintWhileItsPreviewIsOpen", Win::Monitor, "PrintButton",
         [](QWidget &w) { ClickAction(w, Monitor(w).PrintButton); },
         closePreviewFirst, nullptr, monitorPreviewOpen},
        {"MonitorExitWhileItsPreviewIsOpen", Win::Monitor, "ExitButton",
         [](QWidget &w) { ClickAction(w, Monitor(w).ExitButton); },
         closePreviewFirst, nullptr, monitorPreviewOpen},
        {"MonitorHelpWithoutItsFiles", Win::Monitor, "HELP",
         [](QWidget &w) { ClickAction(w, Monitor(w).HELP); }, help},
        // The report's preview, left open beside the panel while it reads again.
        {"MonitorPreviewSave", Win::Monitor, "SaveB",
         [](QWidget &w) { ClickButton(Monitor(w).Preview()->SaveB); },
         [](ScriptedMessages &m) { m.ExpectSaveFile(QString()); }, InPreview,
         [](QDialog &d, ScriptedMessages &m) {
             OpenTheReportPreview(
                 Monitor(d).PrintButton, d, m,
                 QStringLiteral("Would you like to add additional information to the report?"));
         }},
        {"MonitorPreviewPrint", Win::Monitor, "PrintB",
         [](QWidget &w) { ClickButton(Monitor(w).Preview()->PrintB); }, printer, InPreview,
         [](QDialog &d, ScriptedMessages &m) {
             SetPrinterQuery([] { return false; });
             OpenTheReportPreview(
                 Monitor(d).PrintButton, d, m,
                 QStringLiteral("Would you like to add additional information to the report?"));
         }},

        // ---- The status window, reading continuously
        {"StatusPrinterSetup", Win::Status, "dxBarButton38",
         [](QWidget &w) { ClickAction(w, Status(w).dxBarButton38); }, printer},
        {"StatusShowNetwork", Win::Status, "SHOWNW", [](QWidget &w) { ClickAction(w, Status(w).SHOWNW); },
         tree},
        // Its Stop leaves the keypad beside it open.
        {"StatusPrintReport", Win::Status, "PrintB", [](QWidget &w) { ClickAction(w, Status(w).PrintB); },
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Confirmation,
                      QStringLiteral("Add user information to status read-out report?"), MsgResult::No);
         }},
        {"StatusPrintWhileItsPreviewIsOpen", Win::Status, "PrintB",
         [](QWidget &w) { ClickAction(w, Status(w).PrintB); },
         [](ScriptedMessages &m) {
             m.Expect(MsgKind::Information,
                      QStringLiteral("Close print preview window first!\r\rIf the preview window is not "
                                     "visible try moving the status window."));
         },
         nullptr,
         [](QDialog &d, ScriptedMessages &m) {
             OpenTheReportPreview(Status(d).PrintB, d, m,
                                  QStringLiteral("Add user information to status read-out report?"));
         }},
        {"StatusHelpWithoutItsFiles", Win::Status, "HELP", [](QWidget &w) { ClickAction(w, Status(w).HELP); },
         help},
        {"StatusPreviewSave", Win::Status, "SaveB",
         [](QWidget &w) { ClickButton(Status(w).Preview()->SaveB); },
         [](ScriptedMessages &m) { m.ExpectSaveFile(QString()); }, InPreview,
         [](QDialog &d, ScriptedMessages &m) {
             OpenTheReportPreview(Status(d).PrintB, d, m,
                                  QStringLiteral("Add user information to status read-out report?"));
         }},

        // ---- The keypad's own, clicked while its owner's read waits
        {"KeypadShowNetwork", Win::Monitor, "ShowNetwork1",
         [](QWidget &) { ClickAction(*OPERATOR, OPERATOR->ShowNetwork1); }, tree, InKeypad},
        {"KeypadDirectionQuestion", Win::Monitor, "REV1", [](QWidget &) { ClickButton(OPERATOR->REV1); },
         question("This will send a REVERSE Command to the drive!, Continue?"), InKeypad,
         Asking(OptConfirmDirection)},
        {"KeypadResetQuestion", Win::Monitor, "RESET1", [](QWidget &) { ClickButton(OPERATOR->RESET1); },
         question("This will send a RESET Command to the drive!, Continue?"), InKeypad,
         Asking(OptConfirmReset)},
        {"KeypadReferenceQuestion", Win::Status, "REF1",
         [](QWidget &) {
             QLineEdit *ref = OPERATOR->REF1;
             ref->setFocus();
             ref->selectAll();
             QTest::keyClicks(ref, QStringLiteral("25.00"));
             QTest::keyClick(ref, Qt::Key_Return);
         },
         question("This will send a change of REFERENCE command to the drive!, Continue?"), InKeypad,
         Asking(OptConfirmReference)},
        {"KeypadExitQuestion", Win::Trend, "Exit1",
         [](QWidget &) { ClickAction(*OPERATOR, OPERATOR->Exit1); },
         [](ScriptedMessages &m) {
             m.Expect(
                 MsgKind::Confirmation,
                 QStringLiteral("The keypad is currently in LOCAL mode would you like to go back to "
                                "REMOTE control before closing the operator?\r\rYes: After the operator "
                                "switches to REMOTE mode press the EXIT button.\rNo: Operator window "
                                "automatically closes with LOCAL mode active.\r\rNOTE: This question can "
                                "be enabled/disabled in the program setup (Keypad)."),
                 MsgResult::Abort);
         },
         InKeypad, Asking(OptConfirmOperatorClose)},
        // Serial OFF refused by the running drive: the warning the user answers with STOP.
        {"KeypadSerialOffRefused", Win::Monitor, "OFF1",
         [](QWidget &) { ClickAction(*OPERATOR, OPERATOR->OFF1); },
         [](ScriptedMessages &m) { m.Expect(MsgKind::Warning, QStringLiteral("STOP DRIVE FIRST!")); },
         InKeypad},
        {"KeypadHelpWithoutItsFiles", Win::Monitor, "Help1",
         [](QWidget &) { ClickAction(*OPERATOR, OPERATOR->Help1); }, help, InKeypad},
    };
    return all;
}

class PromptTable : public TwoDrives, public ::testing::WithParamInterface<const PromptCase *> {
protected:
    void TearDown() override {
        OptConfirmDirection = OptConfirmReset = OptConfirmReference = OptConfirmOperatorClose = false;
        SetPrinterQuery(nullptr);
        TwoDrives::TearDown();
    }
};

TEST_P(PromptTable, AStopPressedWhileThePromptIsUpGoesOut) {
    const PromptCase &c = *GetParam();
    bool clicked = false, up = false, stopOut = false;
    int pressedAt = -1, stopsWhileUp = 0;
    ScriptedMessages msgs;
    InWindow(c.window, msgs, [&](QDialog &d) {
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before(d, msgs));
        }
        ASSERT_NO_FATAL_FAILURE(StartWithTheKeypadBeside(c.window, d));
        const auto pressStop = [&] {
            up = true;
            EXPECT_TRUE(OPERATOR->isVisible()) << "the keypad closed before the prompt opened";
            pressedAt = sim.RequestCount();
            ClickButton(OPERATOR->STOP1);
            stopOut = QTest::qWaitFor([] { return !OPERATOR->CommandWaiting(); }, 3000);
            const std::vector<drivesim::Request> log = sim.Log();
            for (size_t i = size_t(pressedAt); i < log.size(); ++i)
                stopsWhileUp += log[i].frame.size() == 8 && log[i].frame[1] == char(6) &&
                                        (Byte(log[i].frame[2]) << 8 | Byte(log[i].frame[3])) ==
                                            RegCommand + MasterBaseAddress
                                    ? 1
                                    : 0;
        };
        // Calls `click` once, inside the wait of the window's own read, not one of the keypad's
        // passes, and waits for what it opens.
        const auto intoTheRead = [&](bool &done, const std::function<void()> &click) {
            QTimer probe;
            probe.setInterval(1);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                if (done || !AnyTransactionPending(main->Line()) || main->Line().Token() > 1 ||
                    !Reads(c.window, d))
                    return;
                done = true;
                click();
            });
            probe.start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return done && msgs.AllShown(); }, SettleMs));
        };
        bool innerClicked = false;
        if (c.opensFirst) {
            msgs.ExpectDialog(QLatin1String(c.opensFirst), 0, [&](QDialog &first) {
                first.show();
                c.expect(msgs);
                msgs.WhileNextPromptUp = pressStop;
                intoTheRead(innerClicked, [&] { c.inner(first); });
            });
        } else {
            c.expect(msgs);
            msgs.WhileNextPromptUp = pressStop;
        }
        intoTheRead(clicked, [&] { c.click(d); });
        ASSERT_TRUE(!c.opensFirst || innerClicked) << "the window never read while the one it opened was up";
        // The keypad closes without its questions, the window without its preview's.
        OptConfirmOperatorClose = false;
        for (TReportPreview *preview : d.findChildren<TReportPreview *>())
            preview->reject();
    });
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(up) << "the prompt never opened";
    EXPECT_TRUE(stopOut) << "the keypad's STOP did not go out while the prompt was up";
    EXPECT_GE(stopsWhileUp, 1) << "no STOP reached the drive while the prompt was up";
}

INSTANTIATE_TEST_SUITE_P(Table, PromptTable, ::testing::ValuesIn(RowsOf(PromptCases())), RowName);

} // namespace

namespace {

// The controls of the live windows and of the windows they open that have no prompt row above,
// and why.
struct NoPromptRow {
    const char *window; // by its object name
    std::vector<const char *> controls;
    const char *why;
    bool offWhileReading = false; // checked: disabled while the window reads
};

const std::vector<NoPromptRow> &NoPromptRows() {
    static const std::vector<NoPromptRow> all = {
        {"Moni", {"StartB", "DemoMode", "ClearGraph"}, "off while the panel reads", true},
        {"Moni", {"StopB"}, "stops the reads and closes the keypad beside it: opens no prompt"},
        {"Moni",
         {"OpenFileButton", "SaveFileButton"},
         "stop the panel, which closes the keypad beside it, before the file dialog opens"},
        {"Moni", {"DigitalOperator1"}, "shows the keypad beside the panel, no prompt"},
        {"Moni", {"ScanNetw"}, "the network scan, whose window works the line itself"},
        {"Moni", {"RESET1", "RESET2", "RESET3", "RESET4"}, "a meter's maximum pointer: opens no prompt"},
        {"Moni", {"Scale04"}, "monitor 4 is read, never shown"},
        {"Moni", {"GainP", "GainM", "IPlus", "IMinus", "DPlus", "DMinus"}, "turn a PID knob: open no prompt"},
        {"Moni", {"PGB", "ITB", "DTB"}, "the gain is written in the next PID pass: opens no prompt"},
        {"Moni", {"CopyGraph"}, "the clipboard: opens no prompt"},
        {"Moni", {"PID_ON"}, "the PID pass on or off: opens no prompt"},

        {"Moni",
         {"Sig1Color", "Sig2Color", "Sig3Color"},
         "the PID chart's colours are not chosen while the panel reads"},

        {"StatFault", {"StartStat", "DemoMode"}, "off while the window reads", true},
        {"StatFault", {"STOPB"}, "stops the reads, the keypad stays: opens no prompt"},
        {"StatFault", {"CloseB"}, "closes the window"},
        {"StatFault", {"DigitalOperator1"}, "shows the keypad beside the window, no prompt"},
        {"StatFault", {"ScanNetw"}, "the network scan, whose window works the line itself"},
        {"StatFault", {"Repeat1"}, "one read-out or continuous: opens no prompt"},
        {"StatFault", {"BitBtn1", "BitBtn2", "BitBtn3"}, "turn the window's page: open no prompt"},

        {"Oscilloscope",
         {"NormalModeOn1",
          "CursorModeOn1",
          "ScrollModeOn1",
          "ZoomModeOn1",
          "ShowRealValues",
          "RealVal",
          "ClearB",
          "Trigger1",
          "CustomSampleRate",
          "CustRate",
          "Start1",
          "PrintBtn",
          "Recording1",
          "SaveRecord1",
          "CopytoClipboard1",
          "Playback1",
          "FastReverse1",
          "Reverse1",
          "HomeStartPoint1",
          "Forward1",
          "FastForward1",
          "AutomaticPlayback1",
          "DemoMode",
          "CB1",
          "CB2",
          "CB3",
          "CB4",
          "CB5",
          "CB6"},
         "off while the window records (the scaling page with them)",
         true},
        {"Oscilloscope",
         {"Legend", "GridStyle", "Showlegend1", "AMPM", "AutoScaleCheckBox", "MinScaleAdjust",
          "MaxScaleAdjust", "S1CC", "S2CC", "S3CC", "S4CC", "S5CC", "S6CC", "Singleshot"},
         "the chart's settings: open no prompt"},
        {"Oscilloscope",
         {"SignalScaling", "LineWidth", "YAxisRange"},
         "turn the window's page: open no prompt"},
        {"Oscilloscope",
         {"SIGCOLOR2", "SIGCOLOR3", "SIGCOLOR4", "SIGCOLOR5", "SIGCOLOR6"},
         "the colour dialog of channel 1's row"},
        {"Oscilloscope", {"Recording_off1"}, "the recorder off (on while a recording runs): opens no prompt"},
        {"Oscilloscope", {"Keypad1"}, "shows the keypad beside the window, no prompt"},
        {"Oscilloscope", {"Stop1"}, "stops the recording and closes the keypad beside it: opens no prompt"},
        {"Oscilloscope",
         {"CloseB", "EscapeExit"},
         "stops the recording, which closes the keypad beside it, before anything it asks"},
        {"Oscilloscope", {"ScanNetw"}, "the network scan, whose window works the line itself"},

        {"OPERATOR", {"ON1"}, "off while the drive is under serial control", true},
        {"OPERATOR", {"STOP1"}, "the keypad's STOP itself: its question asks for that STOP"},
        {"OPERATOR", {"UPKEY1", "DOWNKEY1"}, "the display's signal: open no prompt"},
        {"OPERATOR", {"ScanNetwork1"}, "the network scan, whose window works the line itself"},

        {"AutoT", {"SpeedButton1"}, "closes the window"},
        {"AutoT", {"SpeedButton2"}, "the start is written in the window's own pass: opens no prompt"},
        {"SETMONI", {"L1S", "LN1S", "LS1S", "DIG", "Trend"}, "the meter type: opens no prompt"},
        {"SETMONI", {"Sig1Color"}, "shows the chart's colour: opens no prompt"},
        {"SETMONI", {"SpeedButton1", "BitBtn1"}, "Accept and Cancel close the window"},
        {"SCALE", {"CB1"}, "the scaling on or off: opens no prompt"},
        {"SCALE", {"CANCEL"}, "closes the window"},
        {"SIGCOLOR",
         {"BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn6"},
         "the colour dialog of channel 1's row"},
        {"SIGCOLOR",
         {"SIGCOLOR1", "SIGCOLOR2", "SIGCOLOR3", "SIGCOLOR4", "SIGCOLOR5", "SIGCOLOR6"},
         "show a colour: open no prompt"},
        {"SIGCOLOR", {"OKBTN", "CANCEL"}, "close the window"},
        {"ReportPreview",
         {"ZoomFit", "ZoomWidth", "ZoomIn", "ZoomOut", "FirstPage", "PrevPage", "NextPage", "LastPage"},
         "the page shown: opens no prompt"},
        {"ReportPreview", {"CloseB"}, "closes the preview"},
        {"NWT", {"CloseButton"}, "closes the tree"},
        {"NWT",
         {"SelectDrive"},
         "shown only when the tree picks the drive of a command, never by a live window"},
        {"AutoT",
         {"HELP"},
         "no keypad can be beside auto tuning: shown modally by the main window, it has no keypad command"},
    };
    return all;
}

// What a user clicks in `w`: its named menu and tool bar commands, buttons, boxes, switches and
// colour shapes.
// The windows it opens (Meter Selection, a preview) are not its own.
std::set<QString> ClickablesOf(const QWidget &w) {
    const auto own = [&w](const QObject *o) {
        const auto *widget = qobject_cast<const QWidget *>(o);
        return widget && widget->window() == &w;
    };
    std::set<QString> names;
    for (const QAction *a : w.findChildren<QAction *>())
        if (own(a->parent()) && !a->isSeparator() && !a->menu() && !a->objectName().isEmpty() &&
            !qobject_cast<const QWidgetAction *>(a))
            names.insert(a->objectName());
    for (const QAbstractButton *b : w.findChildren<QAbstractButton *>())
        // Qt's own buttons (a bar's extension, a tab bar's scroll) are no commands.
        if (own(b) && !b->objectName().isEmpty() && !b->objectName().startsWith(QLatin1String("qt_")) &&
            !qobject_cast<const QTabBar *>(b->parentWidget()))
            names.insert(b->objectName());
    for (const QWidget *c : w.findChildren<QWidget *>())
        if (own(c) && !c->objectName().isEmpty() &&
            (qobject_cast<const TColorCircle *>(c) || qobject_cast<const ColourShape *>(c) ||
             qobject_cast<const ToggleSwitch *>(c)))
            names.insert(c->objectName());
    return names;
}

bool Enabled(const QObject *o) {
    if (const auto *a = qobject_cast<const QAction *>(o))
        return a->isEnabled();
    if (const auto *w = qobject_cast<const QWidget *>(o))
        return w->isEnabled();
    return true;
}

class PromptTableCoverage : public TwoDrives {
protected:
    // The controls of `w` (the window of object name `whose`) each have a row or a reason.
    static void Check(const QString &whose, QWidget &w, bool reading) {
        SCOPED_TRACE(whose.toStdString());
        std::set<QString> known;
        for (const PromptCase &c : PromptCases())
            if (*c.control && (c.in ? QLatin1String(c.in) : QLatin1String(ObjectName(c.window))) == whose)
                known.insert(QLatin1String(c.control));
        for (const NoPromptRow &r : NoPromptRows())
            if (QLatin1String(r.window) == whose)
                for (const char *control : r.controls) {
                    known.insert(QLatin1String(control));
                    if (reading && r.offWhileReading) {
                        EXPECT_FALSE(Enabled(w.findChild<QObject *>(QLatin1String(control))))
                            << control << " is on while the window reads";
                    }
                }
        const std::set<QString> clickables = ClickablesOf(w);
        EXPECT_GE(clickables.size(), 2u);
        for (const QString &c : clickables)
            EXPECT_TRUE(known.count(c)) << "no prompt row for " << c.toStdString();
        for (const QString &k : known)
            EXPECT_NE(w.findChild<QObject *>(k), nullptr)
                << "a row for a command the window no longer has: " << k.toStdString();
    }
    static const char *ObjectName(Win w) {
        switch (w) {
        case Win::Keypad:
            return "OPERATOR";
        case Win::Monitor:
            return "Moni";
        case Win::Status:
            return "StatFault";
        case Win::Trend:
            return "Oscilloscope";
        case Win::AutoTune:
            return "AutoT";
        }
        return "";
    }
    // `command` opens the window `name` (for the script); its controls are checked while it is up.
    static void CheckOpened(ScriptedMessages &msgs, const char *name, const std::function<void()> &command) {
        bool seen = false;
        msgs.ExpectDialog(QLatin1String(name), 0, [&seen](QDialog &w) {
            seen = true;
            Check(w.objectName(), w, false);
        });
        command();
        EXPECT_TRUE(QTest::qWaitFor([&seen] { return seen; }, SettleMs)) << name << " never opened";
    }
};

// Every command of the live windows, of the keypad beside them and of the windows they open has a
// prompt row above or is named with the reason it has none; those said to be off while the window
// reads are.
TEST_F(PromptTableCoverage, EveryCommandOfALiveWindowHasAPromptRowOrSaysWhyNot) {
    for (Win win : {Win::Monitor, Win::Status, Win::Trend, Win::AutoTune}) {
        ScriptedMessages msgs;
        InWindow(win, msgs, [&](QDialog &d) {
            ASSERT_NO_FATAL_FAILURE(StartWithTheKeypadBeside(win, d));
            ASSERT_EQ(d.objectName(), QLatin1String(ObjectName(win)));
            Check(d.objectName(), d, true);
            switch (win) {
            case Win::Monitor:
                Check(OPERATOR->objectName(), *OPERATOR, true);
                CheckOpened(msgs, "SETMONI", [&d] { ClickAction(d, Monitor(d).MeterTypeMonitor[1]); });
                CheckOpened(msgs, "TSCALE", [&d] { ClickButton(Monitor(d).Scale[1]); });
                CheckOpened(msgs, "NWT", [&d] { ClickAction(d, Monitor(d).SHOWNW); });
                ASSERT_NO_FATAL_FAILURE(OpenTheReportPreview(
                    Monitor(d).PrintButton, d, msgs,
                    QStringLiteral("Would you like to add additional information to the report?")));
                ASSERT_NE(Monitor(d).Preview(), nullptr);
                Check(Monitor(d).Preview()->objectName(), *Monitor(d).Preview(), false);
                break;
            case Win::Trend:
                CheckOpened(msgs, "TSIGCOLOR", [&d] { ClickAction(d, Trend(d).SelectColors); });
                break;
            default:
                break;
            }
        });
        EXPECT_TRUE(msgs.AllShown());
    }
}

} // namespace
