// The keypad's commands on the roads around its own pass: sent between two requests of another
// command that holds the line, dropped when they cannot go or their station went, the node list
// after a scan, the displays after a node pick, the caption after a lost link and the close.
#include "keypad_fixture.h"
#include "platform/digital.h"
#include "platform/knobs.h"
#include "tests/support/link_probe.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// Whether display `d` (1: the main one) still looks as the keypad's displays look now, read live.
std::function<bool(int)> LooksAsNow(const TOPERATOR &keypad) {
    // Both colours are sampled once, when the function is built, so it has to be built while every
    // display looks read; the callers do this only after a full round of passes. Later calls
    // compare the live colours with these samples.
    const QColor segments = keypad.DISPLAY1->SegmentColour();
    // SIG[1] is the label of display 2. The check assumes that every label has the same text
    // colour when it has been read, so this one sample serves displays 2 to 5.
    const QColor text = keypad.SIG[1]->palette().color(QPalette::WindowText);
    // The keypad is captured by reference and the two colours by value. The function reads live
    // widget state on every call, so it must not be called after the keypad window is destroyed.
    return [&keypad, segments, text](int d) {
        if (d == 1)
            return keypad.DISPLAY1->SegmentColour() == segments;
        // Display d maps to the label SIG[d - 1]: display 2 is SIG[1] and display 5 is SIG[4].
        return keypad.SIG[size_t(d - 1)]->palette().color(QPalette::WindowText) == text;
    };
}

using W = KeypadTest::Wire;

// A read carries no value. The -1 keeps the value field fixed, so comparing a Wire with a logged
// read depends only on its kind and register.
W Read(int reg) {
    return {false, reg, -1};
}
// A write records the register and the value sent, so the expected wire lists can give exact
// payloads, such as Write(258, 5500).
W Write(int reg, int value) {
    return {true, reg, value};
}

// ---- The waiting command, sent on request

TEST_F(KeypadTest, WaitingCommandGoesOutAloneBetweenTwoRequestsOfAnotherCommand) {
    // Each case gives how the command is asked for, the requests it alone puts on the wire, and
    // the one log line that it must produce.
    struct Case {
        const char *name;
        std::function<void(TOPERATOR &)> press;
        std::vector<W> wire;
        const char *log;
    };
    // STOP and direction read register 257 before they write it, while RESET and the reference
    // write straight away. The reference typed as 12.5 is sent as 1250, in hundredths, which the
    // log shows as 12.50 Hz.
    const std::vector<Case> cases = {
        {"STOP by its key",
         [](TOPERATOR &k) { QTest::mouseClick(k.STOP1, Qt::LeftButton); },
         {Read(257), Write(257, 0)},
         "Keypad STOP command, address: 1"},
        {"RESET",
         [](TOPERATOR &k) { k.ReqReset = true; },
         {Write(257, 8)},
         "Keypad RESET command, address: 1"},
        {"direction",
         [](TOPERATOR &k) { k.ReqDirection = true; },
         {Read(257), Write(257, 3)},
         "Keypad REVERSE command, address: 1"},
        {"reference",
         [](TOPERATOR &k) {
             // The text is set before the flag, so the waiting command takes the new value when it
             // goes out.
             k.REF1->setText(QStringLiteral("12.5"));
             k.ReqReference = true;
         },
         {Write(258, 1250)},
         "Keypad: Set reference to 12.50 Hz, address: 1"},
    };
    // With confirmation off, the STOP key queues its command without asking. The option is set
    // back at the end so that later tests see the usual default.
    OptConfirmStop = false;
    SerialControlOnInDrive();
    Open();
    // With the timer stopped, only the passes and turns that the test runs itself reach the
    // simulated drive, so the request log can be compared exactly.
    sched.StopKeypadTimer(); // only what the test sends
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Registers 257 and 288 at 1 make the next pass see a running drive, which the assert on
        // KeypadMotorRunning checks. Every case sets them again because STOP and direction change
        // 257.
        sim.SetRegister(1, 257, 1);
        sim.SetRegister(1, 288, 1);
        Pass();
        ASSERT_TRUE(keypad->KeypadMotorRunning);
        Log.clear();
        sim.ClearLog();
        // Another command's two requests, the key pressed between them: the line hands it over.
        Turn([&](LineTurn &t) {
            Word w = 0;
            ASSERT_TRUE(t.ForNode(1).ReadRegisterQuiet(291, w));
            c.press(*keypad);
            ASSERT_TRUE(keypad->CommandWaiting());
            ASSERT_TRUE(t.ForNode(1).ReadRegisterQuiet(5, w));
        });
        // The expected wire is the two reads with the command's requests between them. For RESET
        // this gives Read(291), Write(257, 8), Read(5).
        std::vector<W> expected{Read(291)};
        expected.insert(expected.end(), c.wire.begin(), c.wire.end());
        expected.push_back(Read(5));
        EXPECT_EQ(Requests(), expected) << "the command alone: no status, no display read";
        EXPECT_EQ(Logged(QLatin1String(c.log)), 1) << Log.join('|').toStdString();
        EXPECT_FALSE(keypad->CommandWaiting());
        sim.ClearLog();
        // A second request with nothing waiting must send only itself. This shows the command was
        // taken off the queue once and not kept.
        AnotherCommandsRequest(5);
        EXPECT_EQ(Requests(), std::vector<W>{Read(5)}) << "nothing waits any more";
    }
    // The option is set back because it is shared by every test that runs after this one.
    OptConfirmStop = true;
}

// In each case a RUN is queued while the line works, then the line is spoiled before the RUN can
// go. The keypad must show and log the drop exactly once and must not send the RUN later.
TEST_F(KeypadTest, WaitingCommandThatCannotGoOutIsShownAndLogged) {
    struct Case {
        const char *name;
        std::function<void()> spoil;
        std::function<void()> send;
        const char *shown; // on the keypad and in the log
    };
    // A silent fault makes the simulated drive answer no request at all.
    auto silent = [this] {
        drivesim::Faults f;
        f.silent = true;
        sim.SetFaults(f);
    };
    auto ask = [this] { AnotherCommandsRequest(); };
    // Each case has its own expected text. A RUN tried between two requests on a silent drive logs
    // "failed". A RUN that cannot go, whether the port is offline or the pass's own read got no
    // answer, logs "not sent".
    const std::vector<Case> cases = {
        {"the port has gone, asked between two requests", [] { CommOnline = false; }, ask,
         "Keypad RUN command not sent, address: 1"},
        {"the drive does not answer, asked between two requests", silent, ask,
         "Keypad RUN command failed, address: 1"},
        {"the drive does not answer the pass", silent, [this] { Pass(); },
         "Keypad RUN command not sent, address: 1"},
    };
    SerialControlOnInDrive();
    Open();
    sched.StopKeypadTimer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts online and without faults, so the pass before the RUN is a good one
        // whatever the case before it left.
        CommOnline = true;
        sim.SetFaults(drivesim::Faults());
        // Register 257 is 0 before the RUN. The last pass of the case checks that it is still 0,
        // so the RUN never reached the drive, even after the line is healthy again.
        sim.SetRegister(1, 257, 0);
        Pass();
        // Setting ReqRun directly queues the command. Because the timer is stopped, it waits until
        // c.send gives it a chance to go.
        keypad->ReqRun = true;
        Log.clear();
        // The line is spoiled only after the command is queued. This separates dropping a queued
        // command from refusing a new one.
        c.spoil();
        sim.ClearLog();
        c.send();
        EXPECT_EQ(Logged(QLatin1String(c.shown)), 1) << Log.join('|').toStdString();
        // isVisibleTo is taken relative to the keypad, so this checks the label is shown within
        // the window whether or not the window is on screen.
        EXPECT_TRUE(keypad->CMDLABEL->isVisibleTo(keypad.get()));
        EXPECT_TRUE(keypad->CMDLABEL->text().contains(QLatin1String(c.shown)));
        EXPECT_TRUE(Writes().empty()) << "nothing written after a failed read";
        // The queue must be empty after the drop. Otherwise the RUN would go out on the next
        // healthy pass below.
        EXPECT_FALSE(keypad->CommandWaiting()) << "it does not go out later by surprise";
        sim.SetFaults(drivesim::Faults());
        CommOnline = true;
        // This healthy pass is the one that would carry a RUN still waiting. The check on register
        // 257 then shows it did not go.
        Pass();
        EXPECT_EQ(sim.Register(1, 257), 0);
    }
}

// ---- After a scan

TEST_F(KeypadTest, AfterAScanTheNodeListFollowsTheTableAndACommandForAStationGoneIsNotSent) {
    // Each case gives the node table the scan leaves behind and what must follow from it: the list
    // shown, whether the waiting serial ON reaches station 3, and the one station the next pass
    // reads.
    struct Case {
        const char *name;
        std::vector<int> table; // what the scan found
        std::vector<QString> list;
        bool sent;  // the serial ON pressed for station 3 before the scan
        int polled; // the station the next pass reads, 0: none
    };
    // "No Network" stands for an empty table. A station left out of the table must get no command
    // and no poll. A table that keeps station 3 lets the queued ON go to it.
    const std::vector<Case> cases = {
        {"the scan found nobody", {}, {QStringLiteral("No Network")}, false, 0},
        {"station 3 has gone", {7}, {QStringLiteral("Node 007")}, false, 7},
        {"station 3 is still there",
         {3, 7, 12},
         {QStringLiteral("Node 003"), QStringLiteral("Node 007"), QStringLiteral("Node 012")},
         true,
         3},
    };
    // With a network connection and NetworkScanned set, the keypad builds its node list from
    // NetworkNodes. All three simulated stations hold the same registers, so only the table
    // decides what is read.
    ConnectionType = 1;
    NetworkScanned = true;
    for (int a : {3, 7, 12}) {
        sim.AddStation(a);
        sim.SetRegister(a, 5, 600);
        // Register 9 starts at 1. A serial ON that reaches a station leaves 2 there, which is how
        // the test tells whether it was sent.
        sim.SetRegister(a, 9, 1);
        sim.SetRegister(a, 15, 3);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Before each case only stations 3 and 7 are present, so the keypad opens with two nodes
        // and shows Node 003, as the asserts below require.
        for (int a = 1; a <= MaxNodes; ++a)
            NetworkNodes[size_t(a)].Present = a == 3 || a == 7;
        StationAddress = 3;
        Open();
        sched.StopKeypadTimer();
        ASSERT_EQ(keypad->NODE1->count(), 2);
        ASSERT_EQ(keypad->NODE1->currentText(), QStringLiteral("Node 003"));
        Pass();
        // A pass first, then ON1: the serial ON for station 3 is queued but not sent, because the
        // keypad timer is stopped.
        keypad->ON1->trigger();
        ASSERT_TRUE(keypad->CommandWaiting());
        // The scan takes the table's place at its end, as the scan window does.
        for (int a = 1; a <= MaxNodes; ++a)
            NetworkNodes[size_t(a)].Present = std::find(c.table.begin(), c.table.end(), a) != c.table.end();
        // The log and the request record are cleared here so that the counts below cover only what
        // follows the table change.
        Log.clear();
        sim.ClearLog();
        // If station 3 is still in the table, the waiting ON goes out inside this request, so more
        // than one request is counted. If station 3 has gone, the request goes out alone.
        AnotherCommandsRequest(); // the scan's own requests would still run around this
        EXPECT_EQ(sim.RequestCount() > 1, c.sent);
        sim.ClearLog();
        // This pass rebuilds the list from the new table. With nobody present it shows "No
        // Network" and reads no station.
        Pass();
        std::vector<QString> list;
        for (int i = 0; i < keypad->NODE1->count(); ++i)
            list.push_back(keypad->NODE1->itemText(i));
        EXPECT_EQ(list, c.list);
        // Station 3's register 9 becomes 2 only when the ON was sent. Stations 7 and 12 must keep
        // 1 in every case.
        EXPECT_EQ(sim.Register(3, 9), c.sent ? 2 : 1);
        for (int a : {7, 12})
            EXPECT_EQ(sim.Register(a, 9), 1) << "never to another station";
        EXPECT_EQ(Logged(QStringLiteral("Keypad Serial control ON command not sent, address: 3")),
                  c.sent ? 0 : 1);
        // A dropped ON must also show "not sent" on the command label, not only in the log.
        if (!c.sent) {
            EXPECT_TRUE(keypad->CMDLABEL->text().contains(QStringLiteral("not sent")));
        }
        // Every request of the pass must go to c.polled. When c.polled is 0, the list must be
        // empty, so that case sends nothing at all.
        const std::vector<int> stations = Stations();
        for (int st : stations)
            EXPECT_EQ(st, c.polled) << "a pass reads only the station shown";
        EXPECT_EQ(stations.empty(), c.polled == 0);
        // Station 3's registers 9 and 15 are set back so that the next case starts again from an
        // ON that was not sent.
        keypad->close();
        sim.SetRegister(3, 9, 1);
        sim.SetRegister(3, 15, 3);
    }
    // NetworkNodes is global, so it is cleared for the tests that follow.
    for (int a = 1; a <= MaxNodes; ++a)
        NetworkNodes[size_t(a)].Present = false;
}

// ---- A node picked

TEST_F(KeypadTest, AfterANodePickTheDisplaysWaitForTheNewStation) {
    // A network with stations 3 and 7, both present, and station 3 chosen. The keypad opens on
    // Node 003.
    ConnectionType = 1;
    NetworkScanned = true;
    for (int a : {3, 7}) {
        sim.AddStation(a);
        sim.SetRegister(a, 5, 600);
        NetworkNodes[size_t(a)].Present = true;
    }
    StationAddress = 3;
    Open();
    sched.StopKeypadTimer();
    // More than five signals let each of the five displays have its own monitor entry, and so its
    // own register.
    ASSERT_GT(keypad->Signals.Count, 5);
    // Station 3 answers every display with one value, station 7 with another.
    std::vector<int> tags;
    // A display's register is found through its combo index. The index plus one selects a
    // Signals.Rows entry, that row selects a MonitorList entry, and the entry's Tag is the
    // register read.
    for (int i = 1; i <= 5; ++i) {
        const int entry = keypad->Monitor[size_t(i)]->currentIndex();
        tags.push_back(MonitorList[size_t(keypad->Signals.Rows[size_t(entry + 1)])]->Tag);
    }
    // Both stations hold the same registers with different values, 1111 and 2222. Any label that
    // kept station 3's text would then fail the inequality check at the end.
    for (int tag : tags) {
        sim.SetRegister(3, tag, 1111);
        sim.SetRegister(7, tag, 2222);
    }
    // There is one display per pass, so five passes read every display from station 3.
    for (int i = 0; i < 5; ++i)
        Pass();
    // This is the segment colour of a main display that has just been read. It is the reference
    // for whether the main display looks read.
    const QColor live = keypad->DISPLAY1->SegmentColour();
    std::vector<QString> fromThree;
    for (int i = 1; i <= 4; ++i) {
        fromThree.push_back(keypad->SIG[size_t(i)]->text());
        ASSERT_FALSE(fromThree.back().isEmpty());
    }
    ASSERT_NE(keypad->DISPLAY1->Value(), 0);

    // Key Down on the focused combo selects the next item, Node 007. The pick must change
    // StationAddress at once, before any pass runs.
    keypad->NODE1->setFocus();
    QTest::keyClick(keypad->NODE1, Qt::Key_Down); // the user picks Node 007
    ASSERT_EQ(StationAddress, 7);
    // Right after the pick, and before any pass, station 3's readings are cleared: the labels are
    // empty, the main display is zero and it is no longer in the read colour.
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(keypad->SIG[size_t(i)]->text().isEmpty()) << "label " << i << " of station 3 gone";
    EXPECT_EQ(keypad->DISPLAY1->Value(), 0);
    EXPECT_NE(keypad->DISPLAY1->SegmentColour(), live) << "the main display does not look read";

    // One pass reads only the main display, which gets its read colour back. Each label waits for
    // its own turn, so all four are still empty.
    Pass(); // reads the main display from station 7
    EXPECT_EQ(keypad->DISPLAY1->SegmentColour(), live);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(keypad->SIG[size_t(i)]->text().isEmpty()) << "label " << i << " not read yet";
    // Four more passes reach the four labels. After them, each label holds station 7's value,
    // which differs from station 3's text.
    for (int i = 0; i < 4; ++i)
        Pass();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(keypad->SIG[size_t(i)]->text().isEmpty());
        EXPECT_NE(keypad->SIG[size_t(i)]->text(), fromThree[size_t(i - 1)]) << "read from station 7";
    }
    // The two entries are set back so that later tests start from an empty table.
    for (int a : {3, 7})
        NetworkNodes[size_t(a)].Present = false;
}

// A reference sent after a node pick keeps within the maximum of the drive it goes to, not of the
// node shown before, however it was set and whenever the pick came.
TEST_F(KeypadTest, ReferenceAfterANodePickKeepsWithinTheMaximumOfTheDriveItGoesTo) {
    // Set says how the reference is entered: typed, typed then Tab, or with the knob. Pick says
    // when Node 007 is chosen, if at all.
    enum class Set { Typed, TypedThenTab, Knob };
    enum class Pick { BetweenPasses, WhileNodeOnesMaximumIsRead, None };
    struct Case {
        const char *name;
        // The maxima are in 0.1 Hz, so 500 is 50.0 Hz and 600 is 60.0 Hz.
        int max1, max7; // 0.1 Hz
        Pick pick;
        Set set;
        bool maxRefused;     // drive 7 refuses the read of its control mode
        std::vector<W> wire; // the sending pass on its station, up to the reference
        int sent;            // what the station picked holds, -1: nothing written anywhere
    };
    // "55" typed is 5500 in hundredths: under a 60.0 Hz maximum it goes as typed, and under 50.0
    // Hz it is held to 5000. Nine PageUp steps put the knob at 90 % of node 1's 60 Hz, which is 54
    // Hz, and sent to drive 7 this is also held to 5000. After a pick, the pass reads 288, 0 and 5
    // before it writes. Without a pick it reads only 288 first.
    const std::vector<Case> cases = {
        {"typed, a higher maximum",
         500,
         600,
         Pick::BetweenPasses,
         Set::Typed,
         false,
         {Read(288), Read(0), Read(5), Write(258, 5500)},
         5500},
        {"typed, a lower maximum",
         600,
         500,
         Pick::BetweenPasses,
         Set::Typed,
         false,
         {Read(288), Read(0), Read(5), Write(258, 5000)},
         5000},
        {"the knob turned on the last node's scale",
         600,
         500,
         Pick::BetweenPasses,
         Set::Knob,
         false,
         {Read(288), Read(0), Read(5), Write(258, 5000)},
         5000},
        {"picked while node 1's maximum is read",
         500,
         600,
         Pick::WhileNodeOnesMaximumIsRead,
         Set::Typed,
         false,
         {Read(288), Read(0), Read(5), Write(258, 5500)},
         5500},
        {"picked while node 1's maximum is read, the keyboard moved on",
         500,
         600,
         Pick::WhileNodeOnesMaximumIsRead,
         Set::TypedThenTab,
         false,
         {Read(288), Read(0), Read(5), Write(258, 5500)},
         5500},
        {"the maximum cannot be read", 600, 500, Pick::BetweenPasses, Set::Typed, true, {}, -1},
        {"no pick: no read more than the pass's own",
         600,
         500,
         Pick::None,
         Set::Typed,
         false,
         {Read(288), Write(258, 5500)},
         5500},
    };
    // With confirmation off, a reference that is set goes to the drive without a question.
    OptConfirmReference = false;
    ConnectionType = 1;
    NetworkScanned = true;
    sim.AddStation(7);
    // Both drives have the same registers apart from the maxima, so a wrong target shows only in
    // the clamping and in the station of each request.
    for (int a : {1, 7}) {
        sim.SetRegister(a, 0, 0);
        sim.SetRegister(a, 2, 0);
        sim.SetRegister(a, 9, 2); // serial control on in both drives
        sim.SetRegister(a, 15, 4);
        sim.SetRegister(a, 257, 0);
        sim.SetRegister(a, 288, 0);
        NetworkNodes[size_t(a)].Present = true;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The maxima are set per case. Register 258 is set to 0 on both drives so that the check
        // at the end can see that the other drive got nothing.
        sim.SetRegister(1, 5, Word(c.max1));
        sim.SetRegister(7, 5, Word(c.max7));
        for (int a : {1, 7})
            sim.SetRegister(a, 258, 0);
        StationAddress = 1;
        Open();
        sched.StopKeypadTimer(); // only the passes below
        ASSERT_EQ(keypad->NODE1->currentText(), QStringLiteral("Node 001"));
        // The first pass reads node 1. CREF must be lit after it, a state every case starts from.
        Pass();
        ASSERT_TRUE(keypad->CREF->Active());
        // The reference must go to station 7 after a pick, and otherwise to station 1.
        const int target = c.pick == Pick::None ? 1 : 7;
        const auto pickAndSet = [&] {
            if (c.pick != Pick::None) {
                Focus(keypad->NODE1);
                QTest::keyClick(keypad->NODE1, Qt::Key_Down);
                ASSERT_EQ(StationAddress, 7);
            }
            if (c.set != Set::Knob) {
                // selectAll makes the typed "55" replace the old text, and Return gives the entry.
                Focus(keypad->REF1);
                keypad->REF1->selectAll();
                QTest::keyClicks(keypad->REF1, QStringLiteral("55"));
                QTest::keyClick(keypad->REF1, Qt::Key_Return);
                // Tab moves focus off the edit. This case checks that the entry still counts when
                // the edit is no longer focused.
                if (c.set == Set::TypedThenTab) {
                    QTest::keyClick(keypad->REF1, Qt::Key_Tab);
                    ASSERT_FALSE(keypad->REF1->hasFocus());
                }
            } else {
                // Each PageUp moves the knob one step, and nine steps reach 90 % of the scale it
                // shows.
                Focus(keypad->FKNOB);
                for (int i = 0; i < 9; ++i)
                    QTest::keyClick(keypad->FKNOB, Qt::Key_PageUp); // 90 % of the scale shown
            }
            // Either way of setting the reference must leave ReqReference set. The command then
            // waits for the next pass.
            ASSERT_TRUE(keypad->ReqReference);
        };
        // Pass is posted to run from the event loop. While its read of node 1's register 5 is held
        // late, pickAndSet picks the node and sets the reference. The test then waits until no
        // transaction is left before it runs the pass that sends.
        if (c.pick == Pick::WhileNodeOnesMaximumIsRead) {
            // The pass on node 1 reads its maximum; the user picks and types while the reply waits.
            QTimer::singleShot(0, [&] { Pass(); });
            ASSERT_TRUE(ActWhileALateReplyIsAwaited(sim, 1, 5, pickAndSet));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending(sched); }, 3000));
        } else {
            pickAndSet();
        }
        // After a pick, the maximum label shows "-". Node 1's maximum must not stand under Node
        // 007 before node 7's own has been read.
        if (c.pick != Pick::None) {
            EXPECT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("-")) << "node 1's maximum under Node 007";
        }
        // Exception code 2 is aimed only at station 7's register 0, and only in the refused case.
        drivesim::Faults refused;
        refused.exceptionCode = 2;
        if (c.maxRefused)
            sim.AimFaults(7, 0, refused);
        Log.clear();
        sim.ClearLog();
        Pass();
        std::vector<W> wire;
        const std::vector<W> requests = Requests();
        const std::vector<int> stations = Stations();
        // Requests are collected up to and including the first write, and each one must go to the
        // target. For a pick that gives Read(288), Read(0), Read(5), Write(258, 5500).
        for (size_t i = 0; i < requests.size() && !(wire.size() && wire.back().write); ++i) {
            EXPECT_EQ(stations[i], target) << requests[i];
            wire.push_back(requests[i]);
        }
        // Worked check for the lower-maximum case: Write(258, 5000) gives the log text "50.00 Hz",
        // REF1 shows "50.00" and the maximum label shows "50.0". The knob sits at 5000 / (500 *
        // 10) * 100 = 100 %. For the higher maximum it sits at 5500 / 6000 * 100, about 91.7 %.
        if (c.sent >= 0) {
            EXPECT_EQ(wire, c.wire);
            EXPECT_EQ(sim.Register(target, 258), c.sent);
            EXPECT_EQ(Logged(QStringLiteral("Keypad: Set reference to %1 Hz, address: %2")
                                 .arg(c.sent / 100.0, 0, 'f', 2)
                                 .arg(target)),
                      1)
                << Log.join('|').toStdString();
            EXPECT_EQ(keypad->REF1->text(), QString::number(c.sent / 100.0, 'f', 2));
            EXPECT_EQ(keypad->MaxFreqLabel->text(),
                      QString::number((target == 1 ? c.max1 : c.max7) / 10.0, 'f', 1));
            const int max = target == 1 ? c.max1 : c.max7;
            EXPECT_NEAR(keypad->FKNOB->Position(), c.sent / (max * 10.0) * 100.0, 0.5)
                << "the knob shows the reference on the scale of the drive it went to";
        } else {
            // Without the drive's maximum, nothing is written. The reference is reported as failed
            // in the log and on the label, and the maximum stays "-".
            EXPECT_TRUE(Writes().empty()) << "no reference without the drive's maximum";
            EXPECT_EQ(Logged(QStringLiteral("Keypad REFERENCE command failed, address: 7")), 1)
                << Log.join('|').toStdString();
            EXPECT_TRUE(keypad->CMDLABEL->text().contains(QStringLiteral("REFERENCE command failed")));
            EXPECT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("-"));
        }
        // A screenshot is saved only when K7_GRAB_DIR is set. The file is named by the case's
        // index, taken from its distance to the start of the array.
        if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty())
            keypad->grab().save(QString::fromLocal8Bit(dir) +
                                QStringLiteral("/keypad_reference_%1.png").arg(&c - cases.data()));
        // The drive that was not the target must still hold the 0 set at the start of the case.
        EXPECT_EQ(sim.Register(target == 1 ? 7 : 1, 258), 0) << "nothing to the other drive";
        EXPECT_FALSE(keypad->CommandWaiting());
        // A Faults with count 0 is aimed at station 7's register 0 after every case.
        drivesim::Faults none;
        none.count = 0;
        sim.AimFaults(7, 0, none);
        keypad->close();
    }
    OptConfirmReference = true;
    for (int a : {1, 7})
        NetworkNodes[size_t(a)].Present = false;
}

// ---- A lost link

TEST_F(KeypadTest, CaptionSaysOfflineOnceTheDeviceHasGone) {
    // A drive of its own on the port, so that its device can go away under the keypad.
    auto adapter = std::make_unique<drivesim::DriveSim>();
    // A drive of its own with station 1 and a maximum. Destroying this object takes its device
    // away, while the fixture's drive is left untouched.
    adapter->AddStation(1);
    adapter->SetRegister(1, 5, 600);
    adapter->Start();
    const QString device = adapter->DevicePath();
    // The port is opened on the adapter's device instead of the fixture's one, so that the keypad
    // polls a device that can disappear.
    ASSERT_TRUE(port.OpenLinkPort(device));
    CommOnline = true;
    Open();
    ASSERT_EQ(keypad->windowTitle(), QStringLiteral("K7 Keypad : ONLINE"));
    // More than three requests show that the keypad is polling before the device goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->RequestCount() > 3; }, 3000)) << "it polls";
    // The loss of the device raises this error message, naming the device. It is allowed here and
    // answered with OK.
    ScriptedMessages msgs;
    msgs.Allow(MsgKind::Error,
               QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                              "Communication is OFFLINE. Connect the device again and go ONLINE.")
                   .arg(device),
               MsgResult::OK);
    // Destroying the simulated drive removes its device while the keypad is still polling it.
    adapter.reset(); // pulled out
    // CommOnline has to fall first. The caption then follows it to OFFLINE within three seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return !CommOnline; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return keypad->windowTitle() == QStringLiteral("K7 Keypad : OFFLINE"); }, 3000))
        << keypad->windowTitle().toStdString();
    keypad->close();
}

// Each of the five displays looks current only after a good read of its own: one whose read fails
// keeps its reading, dimmed, and after a lost link each waits for its own next reading.
TEST_F(KeypadTest, EachDisplayLooksCurrentOnlyAfterItsOwnGoodRead) {
    Open();
    sched.StopKeypadTimer(); // only the passes below
    ASSERT_GT(keypad->Signals.Count, 5);
    // Index 0 holds a placeholder, so tags[d] is display d's register.
    std::vector<int> tags{0};
    for (int d = 1; d <= 5; ++d) {
        const int entry = keypad->Monitor[size_t(d)]->currentIndex();
        tags.push_back(MonitorList[size_t(keypad->Signals.Rows[size_t(entry + 1)])]->Tag);
        // Each display gets its own value, 1100 to 1500, so a reading could not pass for another
        // display's.
        sim.SetRegister(1, tags.back(), Word(1000 + 100 * d));
    }
    // Five passes read each display once and leave KeypadDisplayTurn at 5.
    for (int d = 1; d <= 5; ++d)
        Pass();
    ASSERT_EQ(keypad->KeypadDisplayTurn, 5);
    // The colours are sampled now, when every display has just been read.
    const auto current = LooksAsNow(*keypad);
    const auto shown = [&](int d) {
        return d == 1 ? QString::number(keypad->DISPLAY1->Value()) : keypad->SIG[size_t(d - 1)]->text();
    };
    // readings[d] is what display d showed after its good read, and index 0 is unused.
    std::vector<QString> readings{QString()};
    for (int d = 1; d <= 5; ++d) {
        ASSERT_TRUE(current(d)) << "display " << d;
        readings.push_back(shown(d));
        ASSERT_FALSE(readings.back().isEmpty());
    }
    // passTo runs at least one pass and stops when display d has had its turn. From turn 5,
    // passTo(1) runs one pass.
    const auto passTo = [&](int d) {
        do
            Pass();
        while (keypad->KeypadDisplayTurn != d);
    };

    // Display 1 is the main display and display 4 is a label, so both kinds are covered.
    for (const int failing : {1, 4}) {
        SCOPED_TRACE(failing);
        drivesim::Faults silent;
        silent.silent = true;
        // Only this display's register is made silent. The status word is still answered, which is
        // why ShowsStale must stay false.
        sim.AimFaults(1, tags[size_t(failing)], silent);
        passTo(failing);
        EXPECT_FALSE(keypad->ShowsStale()) << "the status word still comes";
        EXPECT_FALSE(current(failing)) << "a failed read leaves no current look";
        EXPECT_EQ(shown(failing), readings[size_t(failing)]) << "but the reading stays";
        for (int d = 1; d <= 5; ++d)
            EXPECT_TRUE(d == failing || current(d)) << "display " << d;
        drivesim::Faults none;
        none.count = 0;
        sim.AimFaults(1, tags[size_t(failing)], none);
        // The next four passes read the other displays. The failed one must stay dim, because only
        // its own read can make it look current again.
        for (int k = 0; k < 4; ++k) {
            Pass();
            EXPECT_FALSE(current(failing)) << "until its own next read";
        }
        // The fifth pass comes back to the failed display's turn, and its now good read restores
        // its look.
        Pass();
        EXPECT_EQ(keypad->KeypadDisplayTurn, failing);
        EXPECT_TRUE(current(failing));
    }

    // The link lost after a full round of the displays, and back.
    passTo(5);
    // Every request is silent now, so the next pass fails on its status read. All five displays go
    // dim but keep their readings.
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    Pass();
    ASSERT_TRUE(keypad->ShowsStale());
    for (int d = 1; d <= 5; ++d) {
        EXPECT_FALSE(current(d)) << "display " << d;
        EXPECT_EQ(shown(d), readings[size_t(d)]);
    }
    // With the link back, each pass reads the next display from 1 on. After read passes, displays
    // 1 to read look current and the rest do not. For example, after 2 passes only displays 1 and
    // 2 look current.
    sim.SetFaults(drivesim::Faults());
    for (int read = 1; read <= 5; ++read) {
        Pass();
        ASSERT_FALSE(keypad->ShowsStale());
        for (int d = 1; d <= 5; ++d)
            EXPECT_EQ(current(d), d <= read) << "after " << read << " reads, display " << d;
    }
}

// ---- The close

TEST_F(KeypadTest, ClosingWithTheDriveLeftRunningUnderSerialControlIsLogged) {
    // Each case gives the drive's control source and run state, and whether the close must log
    // that the drive was left running.
    struct Case {
        const char *name;
        bool serial;
        bool running;
        bool stopFirst; // STOP pressed just before the close: it goes out first
        bool logged;
    };
    const std::vector<Case> cases = {
        {"running under serial control", true, true, false, true},
        {"stopped", true, false, false, false},
        {"running from the terminals", false, true, false, false},
        {"STOP sent by the close", true, true, true, false},
    };
    // With confirmation off, the Exit action closes the keypad without a question.
    OptConfirmOperatorClose = false;
    const QString line = QStringLiteral("Keypad closed, drive left running under serial control, address: 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The serial case puts 2 in register 9 and 4 in register 15, and the terminal case puts 1
        // and 3. Running puts 1 in registers 257 and 288.
        sim.SetRegister(1, 9, c.serial ? 2 : 1);
        sim.SetRegister(1, 15, c.serial ? 4 : 3);
        sim.SetRegister(1, 257, c.running ? 1 : 0);
        sim.SetRegister(1, 288, c.running ? 1 : 0);
        Open();
        Pass();
        // The STOP is queued just before the close and goes out first. The drive is then no longer
        // left running, so nothing is logged.
        if (c.stopFirst)
            keypad->ReqStop = true;
        Log.clear();
        keypad->Exit1->trigger();
        // The close runs through the event loop, so the test waits until the window is hidden
        // before it counts the log line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }, 3000));
        EXPECT_EQ(Logged(line), c.logged ? 1 : 0) << Log.join('|').toStdString();
    }
    OptConfirmOperatorClose = true;
}

} // namespace

// The line stalled for three seconds (another command holds it): no keypad pass renews the
// displays meanwhile. Each display
// not read for twice its time looks as a failed one does, its reading kept, though no read failed.
TEST_F(KeypadTest, DisplaysThatTheStalledLineDoesNotRenewLookStale) {
    // One stall is listed, and each entry gives its name and how it holds the line.
    const struct {
        const char *stall;
        std::function<void()> run;
    } stalls[] = {
        {"another command holds the line",
         [this] {
             // Turn(1, ...) keeps the line for three seconds by reading register 291 again and
             // again. No keypad pass can use the line in that time.
             Turn(1, [](LineTurn &t) {
                 QElapsedTimer held;
                 held.start();
                 while (held.elapsed() < 3000) {
                     Word v = 0;
                     t.ReadRegisterQuiet(291, v);
                 }
             });
         }},
    };
    // The keypad timer is left running here, so the passes come at their own pace, unlike in the
    // other display tests.
    Open();
    ASSERT_GT(keypad->Signals.Count, 5);
    for (int d = 1; d <= 5; ++d) {
        const int entry = keypad->Monitor[size_t(d)]->currentIndex();
        // Each display's register gets its own value, 1100 to 1500.
        sim.SetRegister(1, MonitorList[size_t(keypad->Signals.Rows[size_t(entry + 1)])]->Tag,
                        Word(1000 + 100 * d));
    }
    // Each refresh reads register 0 once, so the count of register 0 reads in the log is a count
    // of passes.
    const auto passes = [this] {
        const std::vector<int> regs = ReadRegisters();
        return int(std::count(regs.begin(), regs.end(), 0)); // each refresh reads the control mode
    };
    // Five passes give each display one read before anything is sampled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes() >= 5; }, 10000));
    const auto current = LooksAsNow(*keypad);
    for (const auto &s : stalls) {
        SCOPED_TRACE(s.stall);
        const int before = passes();
        // Fifteen more passes read each display three times, so every display looks current before
        // the stall.
        ASSERT_TRUE(QTest::qWaitFor([&] { return passes() >= before + 15; }, 20000))
            << "each display read thrice";
        for (int d = 1; d <= 5; ++d)
            ASSERT_TRUE(current(d)) << "display " << d;
        // The reading of display 3 is kept, so the test can show it survives the stall unchanged.
        const QString reading = keypad->SIG[2]->text();
        // Index 0 is unused, and entries 1 to 5 record whether that display ever looked stale
        // during the stall.
        std::array<bool, 6> staleMeanwhile{};
        QTimer look;
        // The look is sampled every 20 ms while the stall runs. Samples taken while ShowsStale is
        // set are skipped, because that state comes from a failed read, not from a stall.
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (keypad->ShowsStale())
                return; // a failed read: that is another road
            for (int d = 1; d <= 5; ++d)
                staleMeanwhile[size_t(d)] = staleMeanwhile[size_t(d)] || !current(d);
            if (const QByteArray dir = qgetenv("K7_GRAB_DIR"); !dir.isEmpty() && !current(3))
                keypad->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/keypad_stalled.png"));
        });
        look.start(20);
        s.run();
        look.stop();
        for (int d = 1; d <= 5; ++d)
            EXPECT_TRUE(staleMeanwhile[size_t(d)]) << "display " << d << " looked current all along";
        EXPECT_EQ(keypad->SIG[2]->text(), reading) << "the reading stays";
        // The passes come round again: each display is current after its own read.
        const int after = passes();
        // Six more passes after the stall give every display a fresh read, so all must look
        // current again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return passes() >= after + 6; }, 20000));
        for (int d = 1; d <= 5; ++d)
            EXPECT_TRUE(current(d)) << "display " << d << " after the stall";
    }
    keypad->close();
}

namespace {

// Node 001 running under serial control, Node 007 stopped and local: picked, Node 007 shows no light of
// Node 001 and no key is judged on Node 001's state, also when its pass cannot read past the status.
TEST_F(KeypadTest, ANodePickedShowsNoLightOfTheNodeBeforeUntilItsOwnAreRead) {
    // Node 001 runs under serial control and Node 007 is stopped and local, so every light of node
    // 1 would be wrong under node 7.
    ConnectionType = 1;
    NetworkScanned = true;
    sim.AddStation(7);
    for (int a : {1, 7})
        NetworkNodes[size_t(a)].Present = true;
    sim.SetRegister(1, 288, 1); // running
    sim.SetRegister(7, 288, 0);
    sim.SetRegister(1, 9, 2); // serial run and reference sources
    sim.SetRegister(1, 15, 4);
    sim.SetRegister(1, 257, 1);
    sim.SetRegister(7, 9, 0);
    sim.SetRegister(7, 15, 0);
    sim.SetRegister(7, 257, 0);
    StationAddress = 1;
    Open();
    sched.StopKeypadTimer(); // only the passes below
    // In the first round node 7's register 0 is refused, so its pass cannot read past the status.
    // In the second round node 7 answers.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "Node 007's maximum cannot be read" : "Node 007 answers");
        // Before the second round, Key Up goes back to Node 001, so both rounds start from node 1.
        if (StationAddress != 1) {
            Focus(keypad->NODE1);
            QTest::keyClick(keypad->NODE1, Qt::Key_Up);
        }
        ASSERT_EQ(StationAddress, 1);
        // The pass on node 1 must light serial control and RUN, and must see the motor running,
        // before the pick.
        Pass();
        ASSERT_TRUE(keypad->CSEQ->Active() && keypad->RUNLED->Active() && keypad->KeypadMotorRunning);
        drivesim::Faults refusal;
        refusal.exceptionCode = 2;
        // An empty Faults leaves node 7 answering normally in the second round.
        sim.AimFaults(7, 0, refused ? refusal : drivesim::Faults{});
        Focus(keypad->NODE1);
        QTest::keyClick(keypad->NODE1, Qt::Key_Down);
        ASSERT_EQ(StationAddress, 7);
        // One pass on node 7, whether or not it gets past the status, must clear node 1's serial
        // control, reference, RUN and running state.
        Pass();
        EXPECT_FALSE(keypad->CSEQ->Active()) << "Node 001's serial control under Node 007";
        EXPECT_FALSE(keypad->CREF->Active());
        EXPECT_FALSE(keypad->RUNLED->Active()) << "Node 001's RUN under Node 007";
        EXPECT_FALSE(keypad->KeypadMotorRunning);
        // Clearing the aimed fault here lets the next round, and later tests, read node 7
        // normally.
        sim.AimFaults(7, 0, {});
    }
}

} // namespace
