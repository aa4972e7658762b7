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
#include "panels/monitor.h"
#include "panels/panel.h"
#include "panels/status.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"
#include "trend/oscil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <set>
#include <string>

namespace {

constexpr int StationA = 1, StationB = 3; // station 2 does not answer
constexpr int SettleMs = 60000;           // generous: nothing here measures time

enum class Win { Keypad, Monitor, Status, Trend };
enum class Busy { Transfer, HeldCommand, KeypadClosing };

const char *WinName(Win w) {
    switch (w) {
    case Win::Keypad:
        return "Keypad";
    case Win::Monitor:
        return "Monitor";
    case Win::Status:
        return "Status";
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
    return [](ScriptedMessages &m, Busy) { m.ExpectDialog(QStringLiteral("NWT"), 0); };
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
         .opens = NetworkTree()},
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
         .opens = NetworkTree()},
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
         .opens = NetworkTree()},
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
         .opens = NetworkTree()},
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

class ClickBusy : public MainRoadTest, public ::testing::WithParamInterface<Row> {
protected:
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
        if (win == Win::Keypad)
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
    EXPECT_EQ(out.queuedAfterClick, 0) << "the click waits to run after the other command";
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
