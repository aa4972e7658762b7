// The trend window's frame: creation, Exit and the window's close, the network nodes, the demo and
// the menu shortcuts.
#include "link/scheduler.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/pagecontrol.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for the trend frame: each test gets a fresh TOscilloscope over TestLine(), built after
// SetUp has pointed TMPDIR and the settings file into a temporary directory and set the globals
// the window reads (offline trend, single drive, no scan, every network node cleared, station 1).
// FakeServices and ScriptedMessages are members declared before the window, so they are in place
// for the window's whole life.
class TrendFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The old TMPDIR is kept so TearDown can put it back; the temporary directory is a member
        // and lasts for the whole test.
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        CommOnline = false;
        TrendOffline = true;
        TrendRunning = false;
        ConnectionType = 0;
        NetworkScanned = false;
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
        StationAddress = 1;
        // Constructed only after every global above is set, so each test starts from the same
        // state whatever an earlier test left behind.
        w = std::make_unique<TOscilloscope>(TestLine());
    }
    void TearDown() override {
        // The window is destroyed first, then the printer query and the globals go back to their
        // defaults; TMPDIR is restored last.
        w.reset();
        SetPrinterQuery(nullptr);
        InitControlTables();
        CommOnline = false;
        TrendOffline = false;
        TrendRunning = false;
        ConnectionType = 0;
        NetworkScanned = false;
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
        qputenv("TMPDIR", oldTmp);
    }
    // Online in network mode with these stations found by an earlier scan.
    static void Network(std::initializer_list<int> found, bool scanned = true) {
        CommOnline = true;
        TrendOffline = false;
        ConnectionType = 1;
        NetworkScanned = scanned;
        // Nodes are indexed by station address, so {3, 12} marks entries 3 and 12; every address a
        // test passes, 200 included, must lie inside NetworkNodes.
        for (int a : found)
            NetworkNodes[size_t(a)].Present = true;
    }
    // Returns the item texts of node combo n (1..6) in list order, e.g. {"Node 003", "Node 012"}
    // after Network({3, 12}).
    QStringList Items(int n) const {
        QStringList items;
        for (int i = 0; i < w->NODE[size_t(n)]->count(); ++i)
            items << w->NODE[size_t(n)]->itemText(i);
        return items;
    }

    QTemporaryDir dir;
    QByteArray oldTmp;
    FakeServices services;
    ScriptedMessages msgs;
    std::unique_ptr<TOscilloscope> w;
};

// Checks the window as constructed: the title, the 1016×680 size with a minimum size hint that
// fits inside it, window-modal, the time base at "20 s", the playback speed slider at 10 on 1..20,
// the demo off with its 50 ms timer stopped, and the named status widgets reachable by object
// name.
TEST_F(TrendFrame, CreationGivesTheDesignedWindow) {
    TOscilloscope &o = *w;
    EXPECT_EQ(o.windowTitle(), QStringLiteral("Trend Recorder ORVI K7 Link Software : "));
    EXPECT_EQ(o.size(), QSize(1016, 680));
    EXPECT_LE(o.minimumSizeHint().width(), 1016) << "nothing clips at the window's own size";
    EXPECT_LE(o.minimumSizeHint().height(), 680);
    EXPECT_EQ(o.windowModality(), Qt::WindowModal) << "modal over the main window only";
    EXPECT_EQ(o.TimeBase->currentIndex(), 1);
    EXPECT_EQ(o.TimeBase->currentText(), QStringLiteral("20 s"));
    EXPECT_EQ(o.PKNOB->value(), 50);
    EXPECT_EQ(o.PageControl1->currentIndex(), TOscilloscope::SignalsPage);
    EXPECT_EQ(o.Speedbar->minimum(), 1);
    EXPECT_EQ(o.Speedbar->maximum(), 20);
    EXPECT_EQ(o.Speedbar->value(), 10);
    EXPECT_EQ(o.Speedbar->toolTip(), QStringLiteral("Playback Speed"));
    EXPECT_FALSE(o.TrendDemoActive);
    EXPECT_EQ(o.DemoTimer->interval(), 50);
    EXPECT_FALSE(o.DemoTimer->isActive());
    for (const char *name : {"Timedisplay", "Timelabel", "Datedisplay", "TRGLED", "RECORDLED", "Speedbar",
                             "PLAYBACKBAR", "POSREADOUT", "NODE6"})
        EXPECT_NE(o.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // A command's Alt shortcut takes the letter from the title with the same access key.
    QStringList titles;
    for (QAction *m : o.MenuBars->menuBar()->actions())
        titles << m->text();
    EXPECT_EQ(titles, (QStringList{"&Trending", "Recorder", "Playback", "Signals", "Control", "&View",
                                   "Network", "&Help"}));
    EXPECT_EQ(o.OscilloscopeBar->windowTitle(), QStringLiteral("Oscilloscope"));
    EXPECT_EQ(o.SignalsBar->windowTitle(), QStringLiteral("Signals"));
    // The clock, lamps and playback bars in the status panel's second line, in reading order.
    const QWidget *parts[] = {o.Timedisplay, o.Timelabel, o.Datedisplay, o.TRGLED,
                              o.RECORDLED,   o.Speedbar,  o.PLAYBACKBAR};
    for (const QWidget *part : parts)
        EXPECT_EQ(part->parentWidget(), o.StatusLine) << part->objectName().toStdString();
    EXPECT_EQ(o.MenuBars->findChildren<QToolBar *>().size(), 3) << "and the playback's transport group";
    auto *transport = o.findChild<QMenu *>(QStringLiteral("PlaybackFunctions"));
    ASSERT_NE(transport, nullptr);
    QStringList steps;
    for (QAction *a : transport->actions())
        steps << a->text();
    EXPECT_EQ(steps, (QStringList{"Automatic playback", "Forward >", "Fast forward >>", "Home/Start point",
                                  "Fast reverse <<", "Reverse <"}));
    // The sample-rate command carries a menu with one action per SampleBox item; triggering its
    // last action must select the box's last item, so both work on one list.
    ASSERT_NE(o.SampleRate->menu(), nullptr);
    EXPECT_EQ(o.SampleRate->menu()->actions().size(), o.SampleBox->count());
    o.SampleRate->menu()->actions().last()->trigger();
    EXPECT_EQ(o.SampleBox->currentIndex(), o.SampleBox->count() - 1) << "the menu's box is the page's box";
    QList<QAction *> buttons;
    // Separators are dropped so that only the command buttons are compared, in toolbar order.
    for (QAction *a : o.OscilloscopeBar->actions())
        if (!a->isSeparator())
            buttons << a;
    EXPECT_EQ(buttons, (QList<QAction *>{o.Start1, o.Stop1, o.Playback1, o.SaveRecord1, o.Recording1,
                                         o.Recording_off1}));
}

// Exit and the title bar's close: the same questions, the same saving.
TEST_F(TrendFrame, ExitWithTheRecorderOnAsksToSave) {
    // Each case turns the recorder on with or without recorded data, answers "Save recorder data?"
    // with Yes or No, scripts what comes next (the no-data notice or an empty save-file answer),
    // then closes the window one of three ways: the Exit command, close() as the title bar does,
    // or Escape.
    const struct Case {
        const char *what;
        bool recorded;
        MsgResult answer;
        std::function<void(ScriptedMessages &)> then;
        std::function<void(TOscilloscope &)> close;
    } cases[] = {
        {"Exit, Yes, nothing recorded", false, MsgResult::Yes,
         [](ScriptedMessages &m) { m.Expect(MsgKind::Information, QStringLiteral("No data recorded!")); },
         [](TOscilloscope &o) { o.CloseB->trigger(); }},
        {"title bar, Yes, nothing recorded", false, MsgResult::Yes,
         [](ScriptedMessages &m) { m.Expect(MsgKind::Information, QStringLiteral("No data recorded!")); },
         [](TOscilloscope &o) { o.close(); }},
        {"Escape, No", true, MsgResult::No, [](ScriptedMessages &) {},
         [](TOscilloscope &o) { QTest::keyClick(&o, Qt::Key_Escape); }},
        {"Exit, Yes, recorded: the save dialog", true, MsgResult::Yes,
         [](ScriptedMessages &m) { m.ExpectSaveFile(QString()); },
         [](TOscilloscope &o) { o.CloseB->trigger(); }},
    };
    // The window is shown again for each case; after every close path the recorder must be off, a
    // stop requested and channel 1's checkbox enabled.
    for (const Case &c : cases) {
        w->show();
        ASSERT_TRUE(w->isVisible());
        w->Session().TrendRecorderOn = true;
        w->Session().RecordFile.TrendDataRecorded = c.recorded;
        msgs.Expect(MsgKind::Information, QStringLiteral("Save recorder data?"), c.answer);
        c.then(msgs);
        c.close(*w);
        EXPECT_TRUE(msgs.AllShown()) << c.what;
        EXPECT_FALSE(w->isVisible()) << c.what;
        EXPECT_FALSE(w->Session().TrendRecorderOn) << c.what;
        EXPECT_TRUE(w->Session().TrendStopRequested) << c.what;
        EXPECT_TRUE(w->SCC[1]->isEnabled()) << c.what;
    }
    // Recorder off: no question at all.
    w->show();
    // The recorder is off after the last case, so close() hides the window with no message
    // scripted.
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// While TrendPreviewOpen is set, close() shows the preview notice and the window stays visible;
// once the flag is cleared the same close() hides it.
TEST_F(TrendFrame, APrintPreviewOpenKeepsTheWindow) {
    w->show();
    w->TrendPreviewOpen = true;
    msgs.Expect(
        MsgKind::Information,
        QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                       "moving the trend recorder window."));
    w->close();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(w->isVisible());
    w->TrendPreviewOpen = false;
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// A close that comes while a link step waits for its reply (the step runs the event loop): the
// run is told to stop at once, the questions come only after the step has returned.
TEST_F(TrendFrame, TheTitleBarCloseMidRunStopsTheRunAndAsksAfterTheStep) {
    // A link poller whose first LinkStep presses the close box from inside the step, then records
    // whether the stop was already requested and how many messages had been shown by that moment.
    struct ClosingStep : LinkPoller {
        TOscilloscope *window = nullptr;
        int steps = 0;
        bool stopSeenInStep = false;
        int promptsInStep = -1;
        ScriptedMessages *msgs = nullptr;
        void LinkStep(LineTurn &) override {
            // Only the first call acts; the later ones return at once until StopReader ends the
            // calls.
            if (++steps != 1)
                return;
            window->close(); // the close box, pressed while the reply is awaited
            stopSeenInStep = window->Session().TrendStopRequested;
            promptsInStep = int(msgs->Shown.size());
        }
    } step;
    LinkScheduler &scheduler = w->Line();
    w->show();
    TrendRunning = true;
    w->Session().TrendRecorderOn = true;
    w->Session().TrendStopRequested = false;
    step.window = w.get();
    step.msgs = &msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("Save recorder data?"), MsgResult::No);
    // The reader runs the step; QTRY_VERIFY_WITH_TIMEOUT keeps the event loop turning for up to
    // 5000 ms until the window hides, which can happen only after the save question, answered No,
    // has come after the step.
    scheduler.StartReader(ReaderRole::Trend, step);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    scheduler.StopReader(ReaderRole::Trend);
    EXPECT_TRUE(step.stopSeenInStep);
    EXPECT_EQ(step.promptsInStep, 0) << "no question inside the step";
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(TrendRunning);
    EXPECT_FALSE(w->Session().TrendRecorderOn);
}

// Offline, DemoMode starts a simulated triangle on channel 1 that DemoTimer feeds; the command
// greys out while the demo runs and comes back after Stop Trending.
TEST_F(TrendFrame, TheDemoDrawsATriangleOfferedOfflineOnly) {
    w->show();
    ASSERT_TRUE(w->DemoMode->isEnabled());
    w->DemoMode->trigger();
    EXPECT_FALSE(w->DemoMode->isEnabled());
    EXPECT_TRUE(w->TrendDemoActive);
    EXPECT_TRUE(w->DemoTimer->isActive());
    EXPECT_EQ(w->DemoTimer->interval(), 50) << "60 points in 3 s";
    EXPECT_TRUE(w->Stop1->isEnabled());
    // The combo shows item 2 while the session stores signal 3: a combo index is one less than its
    // signal number.
    EXPECT_EQ(w->Signal[1]->currentIndex(), 2);
    EXPECT_EQ(w->Session().TrendChannelSignal[1], 3);
    EXPECT_EQ(w->OSC1->ChannelTitle(0), QStringLiteral("Output Freq. (Simulation)"));
    EXPECT_TRUE(w->OSC1->ChannelVisible(0));
    EXPECT_FALSE(w->OSC1->ChannelVisible(1));
    EXPECT_TRUE(w->SCC[1]->isChecked());
    // Starting plots one point at once, before the timer fires for the first time.
    EXPECT_EQ(w->OSC1->PointCount(), 1);

    // The ticks themselves, without waiting for the clock.
    w->DemoTimer->stop();
    // Sixty direct ticks give points 1..60 rising in equal steps: point p holds 100·p/60, so point
    // 30 holds 50 and point 60 holds 100.
    for (int i = 0; i < 60; ++i)
        w->DemoTimerTimer();
    EXPECT_TRUE(TrendRunning);
    ASSERT_EQ(w->OSC1->PointCount(), 61);
    for (int p = 1; p <= 60; ++p)
        EXPECT_NEAR(*w->OSC1->Value(0, p), 100.0 * p / 60, 1e-4) << p;
    for (int i = 0; i < 70; ++i)
        w->DemoTimerTimer();
    // After 70 more ticks point 62 is already down at 59/60 of 100 and point 121 at 0, so the fall
    // takes 59 steps from 62 to 121; point 123 is one step up again.
    EXPECT_NEAR(*w->OSC1->Value(0, 62), 100.0 * 59 / 60, 1e-4) << "turns at 60";
    EXPECT_NEAR(*w->OSC1->Value(0, 121), 0, 1e-4) << "down to 0";
    EXPECT_NEAR(*w->OSC1->Value(0, 123), 100.0 / 60, 1e-4) << "and up again";
    // The channel label shows the simulated value behind the "n: " prefix.
    EXPECT_TRUE(w->SC[1]->text().startsWith(QStringLiteral("1: ")));

    // Its clock adds points by itself.
    w->DemoTimer->start();
    const int before = w->OSC1->PointCount();
    // Waits, with the event loop running, until the timer alone has added at least three points.
    QTRY_VERIFY_WITH_TIMEOUT(w->OSC1->PointCount() > before + 2, 5000);

    // Stop Trending ends it and offers it again.
    w->Stop1->trigger();
    EXPECT_FALSE(w->DemoTimer->isActive());
    EXPECT_FALSE(TrendRunning);
    EXPECT_TRUE(w->DemoMode->isEnabled());
    w->close();

    // Online: nothing happens, and nothing is offered.
    CommOnline = true;
    TrendOffline = false;
    w->show();
    EXPECT_FALSE(w->DemoMode->isEnabled());
    // The handler is called directly, so its own check is tested and not only the disabled
    // command.
    w->DemoModeClick();
    EXPECT_FALSE(w->DemoTimer->isActive());
    EXPECT_EQ(w->OSC1->PointCount(), 0);
    w->close();

    // Nor over a played-back file.
    CommOnline = false;
    TrendOffline = true;
    w->show();
    w->TrendPlaybackShown = true;
    // Offline but with a playback shown, the direct call starts no timer either.
    w->DemoModeClick();
    EXPECT_FALSE(w->DemoTimer->isActive());
}

// Node combos 1..6 list every present node as "Node " plus a three-digit address, select the
// StationAddress item, and each ScanNetw run fills them again.
TEST_F(TrendFrame, NodeCombosFollowTheScan) {
    Network({3, 12});
    StationAddress = 12;
    w->show();
    EXPECT_TRUE(w->ScanNetw->isEnabled());
    EXPECT_TRUE(w->SHOWNW->isEnabled());
    EXPECT_FALSE(w->DemoMode->isEnabled());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(Items(n), (QStringList{"Node 003", "Node 012"})) << n;
        EXPECT_EQ(w->NODE[size_t(n)]->currentText(), QStringLiteral("Node 012")) << "the station's item";
        EXPECT_TRUE(w->NODE[size_t(n)]->isEnabled());
    }

    // A scan finds 3, 12 and 200: the combos are locked while it runs, then refilled.
    bool lockedDuringScan = false;
    // The fake scan runs inside the command: it records whether combos 1 and 6 were disabled at
    // that moment, then adds node 200 to the nodes already present.
    services.Scan = [&](LineTurn &) {
        lockedDuringScan = !w->NODE[1]->isEnabled() && !w->NODE[6]->isEnabled();
        NetworkNodes[200].Present = true;
    };
    // Changed before the scan, so the refill selects station 3's item instead of the earlier 12.
    StationAddress = 3;
    w->ScanNetw->trigger();
    EXPECT_TRUE(lockedDuringScan);
    EXPECT_EQ(services.Count(QStringLiteral("ScanNetwork")), 1);
    EXPECT_EQ(Items(4), (QStringList{"Node 003", "Node 012", "Node 200"}));
    EXPECT_EQ(w->NODE[4]->currentText(), QStringLiteral("Node 003"));
    EXPECT_TRUE(w->NODE[4]->isEnabled());

    // A scan that finds no drive: the combos stay empty.
    services.Scan = [](LineTurn &) {
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
    };
    w->ScanNetw->trigger();
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(w->NODE[size_t(n)]->count(), 0) << n;
}

// Online in network mode with NetworkScanned false, showing the window asks to scan: No runs no
// scan and leaves every combo with the single "No Network" item; Yes runs the scan and lists node
// 5.
TEST_F(TrendFrame, AnUnscannedNetworkAsksToScan) {
    const QString question = QStringLiteral("Network has not been scanned!, would you like to scan it now?");
    Network({5}, false);
    msgs.Expect(MsgKind::Confirmation, question, MsgResult::No);
    w->show();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(services.Count(QStringLiteral("ScanNetwork")), 0);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Items(n), QStringList{"No Network"}) << n;
    w->close();

    // Yes: the scan, and the drives it found.
    services.Scan = [](LineTurn &) { NetworkScanned = true; };
    msgs.Expect(MsgKind::Confirmation, question, MsgResult::Yes);
    w->show();
    EXPECT_EQ(services.Count(QStringLiteral("ScanNetwork")), 1);
    EXPECT_EQ(Items(2), QStringList{"Node 005"});
    w->close();

    // A single drive: no network, no scan.
    ConnectionType = 0;
    w->show();
    EXPECT_FALSE(w->ScanNetw->isEnabled());
    EXPECT_FALSE(w->SHOWNW->isEnabled());
    EXPECT_EQ(Items(3), QStringList{"No Network"});
    EXPECT_FALSE(w->NODE[3]->isEnabled());
}

// Every menu shortcut fires its command, the five that meet a menu title's letter included.
TEST_F(TrendFrame, EveryShortcutFiresItsCommand) {
    // Static because qInstallMessageHandler takes a plain function pointer, so the lambda below
    // can't capture; warnings collects every Qt message while the handler is installed.
    static QStringList warnings;
    static QtMessageHandler old = nullptr;
    warnings.clear();
    // Handed on: the checks of the test main and Qt's own output still see every message.
    old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &m) {
        warnings << m;
        if (old)
            old(type, context, m);
    });
    // Help goes to the fake services, which record the topic in HelpTopics; the printer query
    // answers false.
    services.Help = true;
    SetPrinterQuery([] { return false; });
    ConnectionType = 1;
    NetworkScanned = true;
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    SetPrinterQuery([] { return false; });
    // What the commands ask, answered so that the window stays as it is.
    msgs.Allow(MsgKind::Information, QStringLiteral("Option not active, playback mode only!"), MsgResult::OK);
    msgs.Allow(MsgKind::Warning,
               QStringLiteral("Switching the Y-axis readout will clear the current Trend Recorder picture!, "
                              "Proceed?"),
               MsgResult::No);
    const struct Key {
        QKeyCombination key;
        const char *action;
        std::function<void(ScriptedMessages &)> expect = {};
    } keys[] = {
        {Qt::Key_F6, "Start1"},
        {Qt::Key_F7, "Stop1"},
        {Qt::CTRL | Qt::Key_T, "Trigger1"},
        {Qt::Key_F4, "ClearB"},
        {Qt::CTRL | Qt::Key_C, "CopytoClipboard1"},
        {Qt::ALT | Qt::Key_P, "PrintBtn",
         [this](ScriptedMessages &m) {
             // A preview standing open keeps the command to its message.
             w->TrendPreviewOpen = true;
             m.Expect(MsgKind::Information,
                      QStringLiteral("Close print preview window first!\r\rIf the preview window is not "
                                     "visible try moving the Trend Recorder window."));
         }},
        {Qt::Key_F8, "Recording1"},
        {Qt::Key_F9, "Recording_off1"},
        {Qt::Key_F3, "Playback1",
         [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("OSCTRANSFER"), 0); }},
        {Qt::ALT | Qt::Key_C, "SelectColors",
         [](ScriptedMessages &m) { m.ExpectDialog(QStringLiteral("TSIGCOLOR"), 0); }},
        {Qt::ALT | Qt::Key_W, "LineWidth"},
        {Qt::ALT | Qt::Key_A, "SignalScaling"},
        {Qt::ALT | Qt::Key_K, "Keypad1"},
        {Qt::ALT | Qt::Key_G, "GridStyle"},
        {Qt::ALT | Qt::Key_L, "Legend"},
        {Qt::ALT | Qt::Key_R, "ShowRealValues"},
        {Qt::ALT | Qt::Key_Y, "YAxisRange"},
        {Qt::ALT | Qt::Key_N, "ScanNetw"},
        {Qt::ALT | Qt::Key_S, "SHOWNW"},
        {Qt::Key_F1, "HELP"},
    };
    // For each key: its action's shortcut must equal the key, the action is enabled so a greyed
    // command still fires, a counter is connected for this one key press only, and afterwards
    // exactly one trigger and every scripted message must have happened.
    for (const Key &k : keys) {
        auto *a = w->findChild<QAction *>(QLatin1String(k.action));
        ASSERT_NE(a, nullptr) << k.action;
        EXPECT_EQ(a->shortcut(), QKeySequence(k.key)) << k.action;
        a->setEnabled(true);
        int fired = 0;
        const QMetaObject::Connection c =
            QObject::connect(a, &QAction::triggered, w.get(), [&fired] { ++fired; });
        if (k.expect)
            k.expect(msgs);
        QTest::keyClick(w.get(), k.key.key(), k.key.keyboardModifiers());
        QObject::disconnect(c);
        EXPECT_EQ(fired, 1) << k.action;
        EXPECT_TRUE(msgs.AllShown()) << k.action;
        // A command that opens a dialog can leave another window active; the window is activated
        // again so the next key press reaches it.
        if (!w->isActiveWindow()) {
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w.get());
        }
    }
    EXPECT_EQ(services.HelpTopics, QStringList{"TrendRecorder"});
    // Cleared so that Alt+X, Exit, is not held up by the preview notice that the Alt+P case set
    // up.
    w->TrendPreviewOpen = false;
    QTest::keyClick(w.get(), Qt::Key_X, Qt::AltModifier);
    // The earlier handler comes back before the checks; Qt warns of an "Ambiguous shortcut
    // overload" when two enabled actions share a key, and the loop below fails on any such
    // warning.
    qInstallMessageHandler(old);
    SetPrinterQuery(nullptr);
    EXPECT_FALSE(w->isVisible()) << "Alt+X is Exit";
    for (const QString &m : warnings)
        EXPECT_FALSE(m.contains(QStringLiteral("Ambiguous"))) << m.toStdString();
}

} // namespace

// Escape sent to whichever widget has focus on a freshly shown window must still go through Exit
// and hide it; on failure the message names that widget's class.
TEST_F(TrendFrame, EscapeOnAFreshWindowGoesThroughExit) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Where the keyboard is on a window just opened, nothing moved yet.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << "focus on " << target->metaObject()->className();
}
