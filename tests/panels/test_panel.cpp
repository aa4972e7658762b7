// The keypad against the simulated drive: what one update pass reads, the commands and their
// failures, the reference, the lights, serial control, Exit, the node list and its modality.
#include "keypad_fixture.h"
#include "platform/digital.h"
#include "platform/knobs.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>

namespace {

using W = KeypadTest::Wire;

// What the window system sends when the title bar's close box is clicked.
void ClickCloseBox(QWidget *w) {
    QCloseEvent close;
    // Marked spontaneous, the close event looks like one from the window system; a plain close()
    // call is not spontaneous, and the tests below show the keypad asks its question only for the
    // former.
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(w, &close);
}

// A read has no value, so -1 fills the value field.
W Read(int reg) {
    return {false, reg, -1};
}
W Write(int reg, int value) {
    return {true, reg, value};
}

TEST_F(KeypadTest, PassReadsStatusThenCommandThenRefreshRegistersInOrder) {
    // Each case seeds the drive on top of the baseline set in the loop and lists the registers one
    // pass must read, in order.
    struct Case {
        const char *name;
        std::function<void(drivesim::DriveSim &)> seed;
        std::vector<int> reads;
    };
    // From the baseline 288, 0, 5, 9, 15, 291: control mode 2 in register 0 swaps 5 for 103;
    // sources 2 and 4 in 9 and 15 add 257; status 8 adds 289 for the fault code.
    const std::vector<Case> cases = {
        {"serial control off, V/f", [](drivesim::DriveSim &) {}, {288, 0, 5, 9, 15, 291}},
        {"control mode above 1 takes the maximum from 103",
         [](drivesim::DriveSim &d) { d.SetRegister(1, 0, 2); },
         {288, 0, 103, 9, 15, 291}},
        {"serial control on reads the direction from 257",
         [](drivesim::DriveSim &d) {
             d.SetRegister(1, 9, 2);
             d.SetRegister(1, 15, 4);
         },
         {288, 0, 5, 9, 15, 257, 291}},
        {"a fault bit reads the active fault",
         [](drivesim::DriveSim &d) {
             d.SetRegister(1, 288, 8);
             d.SetRegister(1, 289, 21);
         },
         {288, 0, 5, 9, 15, 289, 291}},
    };
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Tables and flags are reset for each case so one case's seed does not carry into the
        // next.
        InitControlTables();
        CommOnline = true;
        // Baseline: control mode 0, sources 1 and 3 (serial control off), status 0.
        sim.SetRegister(1, 0, 0);
        sim.SetRegister(1, 9, 1);
        sim.SetRegister(1, 15, 3);
        sim.SetRegister(1, 288, 0);
        c.seed(sim);
        // Reset so every case's pass starts from the same display turn and ends on 291.
        keypad->KeypadDisplayTurn = 0;
        sim.ClearLog();
        Pass();
        EXPECT_EQ(ReadRegisters(), c.reads);
        // With nothing requested, a pass only reads.
        EXPECT_TRUE(Writes().empty());
    }
}

TEST_F(KeypadTest, LostStatusBlinksTheWarningAndEndsThePass) {
    Open();
    // A fault first, so the test can see the lost link clear the fault display.
    sim.SetRegister(1, 288, 8);
    sim.SetRegister(1, 289, 21);
    Pass();
    ASSERT_TRUE(keypad->FAULTDISPLAY->isVisibleTo(keypad.get()));
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    sim.ClearLog();
    Pass();
    // The failed status read may be retried, but no other register follows it.
    for (int reg : ReadRegisters())
        EXPECT_EQ(reg, 288) << "nothing after the failed status read";
    EXPECT_TRUE(keypad->CommLostTimer->isActive());
    // The lost-link sign blinks every 500 ms.
    EXPECT_EQ(keypad->CommLostTimer->interval(), 500);
    EXPECT_TRUE(keypad->COMMLOSTLABEL->isVisibleTo(keypad.get()));
    // The fault light, the fault display and the fault code are cleared rather than left from the
    // last good status.
    EXPECT_FALSE(keypad->FAULTLED->Active());
    EXPECT_FALSE(keypad->FAULTDISPLAY->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->FLT0L->text().isEmpty());
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);

    // With answers back, one pass stops the blink and hides the sign.
    sim.SetFaults(drivesim::Faults());
    Pass();
    EXPECT_FALSE(keypad->CommLostTimer->isActive());
    EXPECT_FALSE(keypad->COMMLOSTLABEL->isVisibleTo(keypad.get()));
}

TEST_F(KeypadTest, DriveCommandsReadModifyWriteTheCommandWordAndLog) {
    struct Case {
        // request is the flag the test raises; before is register 257 ahead of the pass; wire
        // lists the requests expected right after the status read; blink is RunLedBlink
        // afterwards.
        const char *name;
        bool TOPERATOR::*request;
        Word before;
        std::vector<W> wire; // after the status read
        const char *log;
        bool blink;
    };
    // STOP from 3 writes 2 (bit 0 cleared); direction from 1 writes 3 and from 3 writes 1 (bit 1
    // toggled); RESET writes 8 with no read before it.
    const std::vector<Case> cases = {
        {"RUN sets bit 0",
         &TOPERATOR::ReqRun,
         0,
         {Read(257), Write(257, 1)},
         "Keypad RUN command, address: 1",
         false},
        {"STOP clears bit 0",
         &TOPERATOR::ReqStop,
         3,
         {Read(257), Write(257, 2)},
         "Keypad STOP command, address: 1",
         true},
        {"RESET writes 8",
         &TOPERATOR::ReqReset,
         1,
         {Write(257, 8)},
         "Keypad RESET command, address: 1",
         true},
        {"direction from forward",
         &TOPERATOR::ReqDirection,
         1,
         {Read(257), Write(257, 3)},
         "Keypad REVERSE command, address: 1",
         false},
        {"direction from reverse",
         &TOPERATOR::ReqDirection,
         3,
         {Read(257), Write(257, 1)},
         "Keypad FORWARD command, address: 1",
         false},
    };
    SerialControlOnInDrive();
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetRegister(1, 257, c.before);
        // The direction leaves the blink as it was; the others set it.
        keypad->RunLedBlink = c.request == &TOPERATOR::ReqDirection ? c.blink : !c.blink;
        (*keypad).*c.request = true;
        // Both logs are cleared so only this pass's lines are searched.
        Log.clear();
        sim.ClearLog();
        Pass();
        const std::vector<W> wire = Requests();
        // The pass goes on after the command, so there are more requests than the case lists.
        ASSERT_GT(wire.size(), c.wire.size());
        EXPECT_EQ(wire[0], Read(288));
        // The requests right after the status read, compared as a slice.
        EXPECT_EQ(std::vector<W>(wire.begin() + 1, wire.begin() + 1 + long(c.wire.size())), c.wire);
        // Every case ends in a write, and the pass makes only that one.
        EXPECT_EQ(Writes().size(), c.wire.back().write ? 1u : 0u) << "one command a pass";
        EXPECT_TRUE(Log.contains(QLatin1String(c.log))) << Log.join('|').toStdString();
        EXPECT_EQ(keypad->RunLedBlink, c.blink);
        EXPECT_FALSE((*keypad).*c.request) << "consumed";
        // The keys are enabled again once the command has gone.
        EXPECT_TRUE(keypad->STOP1->isEnabled() && keypad->REV1->isEnabled() && keypad->RESET1->isEnabled());
    }
}

TEST_F(KeypadTest, RunKeyWithSerialControlOnRunsTheDrive) {
    SerialControlOnInDrive();
    // The confirmation is on, so the RUN key asks before it queues anything.
    OptConfirmRun = true;
    Open();
    Pass();
    ASSERT_TRUE(keypad->CSEQ->Active());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("This will send a RUN Command to the drive!, Continue?"),
                MsgResult::Yes);
    // With the motor stopped, the STOP1 key issues RUN.
    QTest::mouseClick(keypad->STOP1, Qt::LeftButton);
    ASSERT_TRUE(keypad->ReqRun);
    Pass();
    EXPECT_EQ(sim.Register(1, 257), 1);
    Pass(); // the status of the next pass shows it
    EXPECT_TRUE(keypad->RUNLED->Active());
    EXPECT_TRUE(keypad->KeypadMotorRunning);
    EXPECT_EQ(Logged(QStringLiteral("Keypad RUN command, address: 1")), 1);
}

TEST_F(KeypadTest, KeysRefuseWithoutSerialControlOrOffline) {
    Open();
    Pass();
    struct Case {
        bool online;
        bool running; // the last status said running (the key would STOP)
        bool reverse; // the direction shown is reverse
        QPushButton *TOPERATOR::*key;
        const char *text;
    };
    // Online, a refusal names the command the key would send, picked by run state and direction;
    // offline, each key names its command pair.
    const std::vector<Case> cases = {
        {true, false, false, &TOPERATOR::STOP1, "Turn Control to ON before issuing a RUN command!"},
        {true, true, false, &TOPERATOR::STOP1, "Turn Control to ON before issuing a STOP command!"},
        {true, false, false, &TOPERATOR::REV1, "Turn Control to ON before issuing a FORWARD command!"},
        {true, false, true, &TOPERATOR::REV1, "Turn Control to ON before issuing a REVERSE command!"},
        {true, false, false, &TOPERATOR::RESET1, "Turn Control to ON before issuing a RESET command!"},
        {false, false, false, &TOPERATOR::STOP1, "RUN/STOP Command is only available ONLINE!"},
        {false, true, false, &TOPERATOR::STOP1, "RUN/STOP Command is only available ONLINE!"},
        {false, false, false, &TOPERATOR::REV1, "FWD/REV Command is only available ONLINE!"},
        {false, false, false, &TOPERATOR::RESET1, "RESET Command is only available ONLINE!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The state is set directly where a pass would set it, so no pass runs between cases.
        CommOnline = c.online;
        keypad->KeypadMotorRunning = c.running;
        keypad->KeypadReverse = c.reverse;
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information, QLatin1String(c.text));
        QTest::mouseClick(keypad.get()->*c.key, Qt::LeftButton);
        EXPECT_TRUE(msgs.AllShown());
        // A refused key leaves no command waiting.
        EXPECT_FALSE(keypad->CommandWaiting());
    }
}

TEST_F(KeypadTest, ConfirmationsSendOnYesAndNothingOnAbort) {
    // option is the confirmation flag turned on for the case; act is the user action; sent lists
    // the writes expected after Yes.
    struct Case {
        const char *name;
        bool *option;
        Word command; // register 257 before
        std::function<void(TOPERATOR &)> act;
        const char *question;
        std::vector<W> sent; // the writes that follow a Yes
    };
    // Builds an action that clicks the given key on the keypad it is handed.
    auto click = [](QPushButton *TOPERATOR::*key) {
        return [key](TOPERATOR &k) { QTest::mouseClick(k.*key, Qt::LeftButton); };
    };
    // STOP from 1 writes 0; REVERSE from 0 writes 2; FORWARD from 2 writes 0; a typed 25 Hz
    // reference writes 2500, the value in hundredths.
    const std::vector<Case> cases = {
        {"STOP",
         &OptConfirmStop,
         1,
         click(&TOPERATOR::STOP1),
         "This will send a STOP Command to the drive!, Continue?",
         {Write(257, 0)}},
        {"RUN",
         &OptConfirmRun,
         0,
         click(&TOPERATOR::STOP1),
         "This will send a RUN Command to the drive!, Continue?",
         {Write(257, 1)}},
        {"REVERSE",
         &OptConfirmDirection,
         0,
         click(&TOPERATOR::REV1),
         "This will send a REVERSE Command to the drive!, Continue?",
         {Write(257, 2)}},
        {"FORWARD",
         &OptConfirmDirection,
         2,
         click(&TOPERATOR::REV1),
         "This will send a FORWARD Command to the drive!, Continue?",
         {Write(257, 0)}},
        {"RESET",
         &OptConfirmReset,
         0,
         click(&TOPERATOR::RESET1),
         "This will send a RESET Command to the drive!, Continue?",
         {Write(257, 8)}},
        {"reference typed",
         &OptConfirmReference,
         0,
         [](TOPERATOR &k) {
             k.REF1->setFocus();
             k.REF1->selectAll();
             QTest::keyClicks(k.REF1, QStringLiteral("25"));
             QTest::keyClick(k.REF1, Qt::Key_Return);
         },
         "This will send a change of REFERENCE command to the drive!, Continue?",
         {Write(258, 2500)}},
    };
    SerialControlOnInDrive();
    Open();
    for (const Case &c : cases) {
        // Abort runs before Yes in each case; Abort writes nothing, so both rounds start from the
        // same drive state.
        for (MsgResult answer : {MsgResult::Abort, MsgResult::Yes}) {
            SCOPED_TRACE(std::string(c.name) + (answer == MsgResult::Yes ? " Yes" : " Abort"));
            // Only the option under test is on, so exactly one question appears.
            OptConfirmRun = OptConfirmStop = OptConfirmReset = OptConfirmDirection = OptConfirmReference =
                false;
            *c.option = true;
            sim.SetRegister(1, 257, c.command);
            // The status run bit follows the command word's run bit, so the keypad sees the drive
            // running exactly when the command says run.
            sim.SetRegister(1, 288, c.command & 1);
            Pass(); // the lights, the run state and the direction as the drive has them
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning, QLatin1String(c.question), answer);
            c.act(*keypad);
            EXPECT_TRUE(msgs.AllShown());
            // Yes queues the command for the next pass; Abort queues nothing.
            EXPECT_EQ(keypad->CommandWaiting(), answer == MsgResult::Yes);
            sim.ClearLog();
            Pass();
            EXPECT_EQ(Writes(), answer == MsgResult::Yes ? c.sent : std::vector<W>{});
        }
    }
    // Restored so later tests do not inherit confirmation options.
    OptConfirmRun = OptConfirmStop = OptConfirmReset = OptConfirmDirection = OptConfirmReference = false;
}

// Makes the drive ignore the requests that follow the first request of register `reg`.
void SilenceAfter(drivesim::DriveSim &sim, int reg, int count, bool writeOnly = false) {
    // Shared so the flag lives on inside the hook after this function returns; once it is false
    // the hook ignores every later request.
    auto armed = std::make_shared<std::atomic<bool>>(true);
    sim.SetRequestHook([&sim, reg, count, writeOnly, armed](const drivesim::Request &r) {
        // Only 8-byte frames are examined.
        if (!armed->load() || r.frame.size() != 8)
            return;
        // The register address sits big-endian in bytes 2 and 3: bytes 0x01 and 0x20 give 288.
        const int at = Byte(r.frame[2]) << 8 | Byte(r.frame[3]);
        // With writeOnly set, a request of the register arms the silence only if its second byte
        // is 3.
        if (at == reg && (!writeOnly || Byte(r.frame[1]) == 3)) {
            // Disarmed before the faults are set, so only the first matching request triggers
            // them.
            armed->store(false);
            drivesim::Faults f;
            f.silent = true;
            // count is handed to the faults as given.
            f.count = count;
            sim.SetFaults(f);
        }
    });
}

TEST_F(KeypadTest, FailedCommandIsShownAndLoggedAndAFailedReadWritesNothing) {
    SerialControlOnInDrive();
    Open();
    Pass();
    // The status read is answered; the read of 257 is not.
    SilenceAfter(sim, 288, 5);
    sim.SetRegister(1, 257, 0);
    keypad->ReqRun = true;
    sim.ClearLog();
    Pass();
    // The command word is written only after it was read, so a lost read sends nothing.
    EXPECT_TRUE(Writes().empty()) << "no write after the failed read";
    EXPECT_EQ(Logged(QStringLiteral("Keypad RUN command failed, address: 1")), 1);
    // The command label shows the failure and names the command.
    EXPECT_TRUE(keypad->CMDLABEL->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->CMDLABEL->text().contains(QStringLiteral("RUN")));

    // A STOP whose write is lost.
    sim.SetRequestHook({});
    sim.SetRegister(1, 257, 1);
    SilenceAfter(sim, 257, 5, true);
    keypad->ReqStop = true;
    Pass();
    EXPECT_EQ(Logged(QStringLiteral("Keypad STOP command failed, address: 1")), 1);
    EXPECT_EQ(Logged(QStringLiteral("Keypad STOP command, address")), 0);
    EXPECT_TRUE(keypad->CMDLABEL->text().contains(QStringLiteral("STOP")));
    // A failed STOP leaves the run light not blinking.
    EXPECT_FALSE(keypad->RunLedBlink);
    sim.SetRequestHook({});

    // The next command that goes through clears the failure.
    keypad->ReqStop = true;
    Pass();
    EXPECT_FALSE(keypad->CMDLABEL->isVisibleTo(keypad.get()));
}

TEST_F(KeypadTest, ReferenceIsClampedAndNothingWrongReachesTheRegister) {
    struct Case {
        // typed is keyed into the edit, shown is its text after the pass, and written is the value
        // sent to 258 in hundredths of Hz.
        const char *typed;
        const char *shown;
        int written;
    };
    // With a 60 Hz maximum: 75 is clamped to 60.00 and writes 6000; 12.5 writes 1250; "1.2." is no
    // number and gives 0; the filter drops the minus of "-5", leaving 5.00; "abc" and an empty
    // edit give 0.
    const std::vector<Case> cases = {
        {"75", "60.00", 6000}, {"12.5", "12.50", 1250}, {"1.2.", "0.00", 0},
        {"-5", "5.00", 500},   {"abc", "0.00", 0},      {"", "0.00", 0},
    };
    SerialControlOnInDrive();
    Open();
    Pass();
    ASSERT_DOUBLE_EQ(keypad->KeypadMaxFrequency, 60.0);
    ASSERT_TRUE(keypad->CREF->Active());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        keypad->REF1->setFocus();
        // Emptied by the keyboard, as a user does: Enter sends only what was keyed.
        keypad->REF1->selectAll();
        QTest::keyClick(keypad->REF1, Qt::Key_Delete);
        QTest::keyClicks(keypad->REF1, QLatin1String(c.typed));
        // Only these two inputs hold characters the filter removes as they are typed.
        if (QLatin1String(c.typed) == QLatin1String("-5") || QLatin1String(c.typed) == QLatin1String("abc")) {
            EXPECT_EQ(keypad->REF1->text(), KeypadReferenceFilter(QLatin1String(c.typed)))
                << "typed keys filtered";
        }
        QTest::keyClick(keypad->REF1, Qt::Key_Return);
        // Enter in the edit queues the reference.
        ASSERT_TRUE(keypad->ReqReference);
        sim.ClearLog();
        Pass();
        EXPECT_EQ(keypad->REF1->text(), QLatin1String(c.shown));
        ASSERT_EQ(Writes().size(), 1u);
        EXPECT_EQ(Writes()[0], Write(258, c.written));
        // The log shows the value as it was displayed after the pass.
        EXPECT_TRUE(Log.contains(
            QStringLiteral("Keypad: Set reference to %1 Hz, address: 1").arg(QLatin1String(c.shown))));
    }

    // Pasted text gets what typing gets.
    keypad->REF1->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("-4x5"));
    keypad->REF1->paste();
    // The minus and the letter are dropped, as they are when typed.
    EXPECT_EQ(keypad->REF1->text(), QStringLiteral("45"));

    // A flash firmware's serial range: the register takes step x value within its limits.
    FirmwareIndex = int(LastStandardFirmware) + 1;
    SerialRefRangeSet = true;
    SerialRefStep = 10;
    SerialRefMin = 0;
    SerialRefMax = 400;
    // 50 times the step of 10 is 500, above the maximum of 400, so 400 is written.
    keypad->REF1->setText(QStringLiteral("50"));
    keypad->ReqReference = true;
    sim.ClearLog();
    Pass();
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0], Write(258, 400));
}

TEST_F(KeypadTest, KnobFollowsTheMaximumAndAMaximumOfZeroNeverDivides) {
    SerialControlOnInDrive();
    Open();
    Pass();
    // Half the knob of a 60 Hz maximum gives 30.00.
    keypad->FKNOB->SetPosition(50);
    EXPECT_EQ(keypad->REF1->text(), QStringLiteral("30.00"));
    // A maximum of zero in register 5.
    sim.SetRegister(1, 5, 0);
    Pass();
    EXPECT_DOUBLE_EQ(keypad->KeypadMaxFrequency, 0.0);
    EXPECT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("0.0"));
    // Every knob position of a zero maximum is 0.00.
    keypad->FKNOB->SetPosition(80);
    EXPECT_EQ(keypad->REF1->text(), QStringLiteral("0.00"));
    keypad->REF1->setText(QStringLiteral("10"));
    // The edit's exit handler is called directly, as when the focus leaves it.
    keypad->REF1Exit();
    keypad->ReqReference = true;
    sim.ClearLog();
    Pass();
    ASSERT_EQ(Writes().size(), 1u);
    // A typed 10 with a maximum of 0 writes 0.
    EXPECT_EQ(Writes()[0], Write(258, 0));
}

TEST_F(KeypadTest, FaultBlinksWithItsCodeAndStateCodesLeaveThePanel) {
    Open();
    // Status 0x0009 has bit 0 (run) and bit 3 (fault) set; fault code 21 is the motor overload.
    sim.SetRegister(1, 288, 0x0009);
    sim.SetRegister(1, 289, 21);
    Pass();
    EXPECT_TRUE(keypad->FAULTLED->Active());
    EXPECT_TRUE(keypad->FAULTLED->Blinking());
    const bool phase = keypad->FAULTLED->Phase();
    // The run bit is ignored while the fault bit is set.
    EXPECT_FALSE(keypad->RUNLED->Active()) << "a fault is no run";
    EXPECT_FALSE(keypad->KeypadMotorRunning);
    EXPECT_TRUE(keypad->FAULTDISPLAY->isVisibleTo(keypad.get()));
    EXPECT_EQ(keypad->FLT0L->text(), QStringLiteral("OL1 "));
    EXPECT_EQ(keypad->FLT0F->text(), QStringLiteral("Motor over load"));
    Pass();
    // The fault light's phase flips once per pass, so it blinks at the poll rate.
    EXPECT_NE(keypad->FAULTLED->Phase(), phase) << "one phase change a pass";

    // Code 40 leaves the display on the last fault shown.
    sim.SetRegister(1, 289, 40);
    Pass();
    EXPECT_EQ(keypad->FLT0L->text(), QStringLiteral("OL1 ")) << "fault 40 leaves the panel as it was";

    // A clear status hides the fault and empties the code.
    sim.SetRegister(1, 288, 0);
    Pass();
    EXPECT_FALSE(keypad->FAULTLED->Active());
    EXPECT_FALSE(keypad->FAULTDISPLAY->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->FLT0L->text().isEmpty());
}

TEST_F(KeypadTest, LightsFollowStatusAndSources) {
    Open();
    Pass();
    // With sources 1 and 3 the serial lights are dark, their alternative labels show, and only ON
    // can be pressed.
    EXPECT_FALSE(keypad->CSEQ->Active());
    EXPECT_TRUE(keypad->CSEQ2->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->CREF2->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->ON1->isEnabled());
    EXPECT_FALSE(keypad->OFF1->isEnabled());
    sim.SetRegister(1, 288, 3); // running in reverse, sources local
    Pass();
    EXPECT_TRUE(keypad->RUNLED->Active());
    EXPECT_TRUE(keypad->REVLED->Active());
    EXPECT_FALSE(keypad->FWDLED->Active());
    // Reverse comes from the status while the sources are local.
    EXPECT_TRUE(keypad->KeypadReverse);

    SerialControlOnInDrive();
    sim.SetRegister(1, 257, 1); // serial: the direction comes from the command word
    Pass();
    EXPECT_TRUE(keypad->CSEQ->Active());
    EXPECT_FALSE(keypad->CSEQ2->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->FWDLED->Active());
    EXPECT_FALSE(keypad->REVLED->Active());
    // With serial control on, ON is disabled and OFF enabled.
    EXPECT_FALSE(keypad->ON1->isEnabled());
    EXPECT_TRUE(keypad->OFF1->isEnabled());
}

TEST_F(KeypadTest, SerialOnKeepsTheSourcesAndOffWritesThemBack) {
    Open();
    keypad->ReqSerialOn = true;
    Pass();
    // ON writes the serial sources, 2 and 4, to 9 and 15.
    EXPECT_EQ(Writes(), (std::vector<W>{Write(9, 2), Write(15, 4)}));
    EXPECT_EQ(Logged(QStringLiteral("Keypad: Serial control turned ON, address: 1")), 1);
    // The sources found before ON are kept per station address.
    EXPECT_EQ(SavedRunSource[1], 1);
    EXPECT_EQ(SavedRefSource[1], 3);
    sim.ClearLog();
    keypad->ReqSerialOff = true;
    Pass();
    // OFF writes back the saved 1 and 3.
    EXPECT_EQ(Writes(), (std::vector<W>{Write(9, 1), Write(15, 3)}));
    EXPECT_EQ(Logged(QStringLiteral("Keypad: Serial control turned OFF, address: 1")), 1);

    // A station never switched on in this session, and one that was serial already, go to 0.
    sim.AddStation(2);
    // Station 2 already has serial sources and has never been switched on here.
    StationAddress = 2;
    sim.SetRegister(2, 9, 2);
    sim.SetRegister(2, 15, 4);
    sim.SetRegister(2, 288, 0);
    sim.ClearLog();
    keypad->ReqSerialOff = true;
    Pass();
    // With no saved sources, OFF writes 0 to both.
    EXPECT_EQ(Writes(), (std::vector<W>{Write(9, 0), Write(15, 0)}));
    // ON finds the station already serial, and OFF afterwards still writes 0.
    keypad->ReqSerialOn = true;
    Pass();
    sim.ClearLog();
    keypad->ReqSerialOff = true;
    Pass();
    EXPECT_EQ(Writes(), (std::vector<W>{Write(9, 0), Write(15, 0)}));
}

TEST_F(KeypadTest, SerialOnWhileRunningSaysStopFirstAndWritesNothing) {
    Open();
    // The status says running, so serial ON is refused.
    sim.SetRegister(1, 288, 1);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("STOP DRIVE FIRST!"));
    keypad->ReqSerialOn = true;
    sim.ClearLog();
    Pass();
    EXPECT_TRUE(Writes().empty());
    // The request is dropped rather than kept for a later pass.
    EXPECT_FALSE(keypad->ReqSerialOn);
    EXPECT_EQ(ReadRegisters(), (std::vector<int>{288, 288})) << "the pass ends without the refresh";
}

// Compared verbatim; the split literals join into one string with \r separators.
QString RemoteQuestion() {
    return QStringLiteral(
        "The keypad is currently in LOCAL mode would you like to go back to REMOTE control before closing "
        "the "
        "operator?\r\rYes: After the operator switches to REMOTE mode press the EXIT button.\rNo: Operator "
        "window "
        "automatically closes with LOCAL mode active.\r\rNOTE: This question can be enabled/disabled in the "
        "program setup (Keypad).");
}

TEST_F(KeypadTest, ExitWithYesStopsWaitsForTheDriveAndTurnsSerialOff) {
    drivesim::Motion motion;
    motion.decelerationMs = 2000; // from the maximum down to 0
    sim.SetMotion(motion);
    sim.SetRegister(1, 103, 6000);
    Open();
    // Serial on, a 60 Hz reference, then RUN, one pass each.
    keypad->ReqSerialOn = true;
    Pass();
    keypad->REF1->setText(QStringLiteral("60"));
    keypad->ReqReference = true;
    Pass();
    keypad->ReqRun = true;
    Pass();
    // The drive's status reports running.
    ASSERT_EQ(sim.Register(1, 288) & 1, 1);
    ASSERT_TRUE(keypad->CSEQ->Active());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::Yes);
    keypad->Exit1->trigger();
    EXPECT_TRUE(keypad->isVisible()) << "Yes leaves the window open";
    // Yes queues both STOP and serial OFF for the coming passes.
    EXPECT_TRUE(keypad->ReqStop && keypad->ReqSerialOff);
    // The token is 2 here and goes back to 1 once the keypad has closed.
    EXPECT_EQ(LinkToken, 2);
    // The STOP goes out, and the drive runs down while serial OFF waits pass by pass.
    (void)QTest::qWaitFor(
        [&] { return keypad->WaitingForStop() && keypad->CMDLABEL->isVisibleTo(keypad.get()); }, 3000);
    EXPECT_EQ(sim.Register(1, 257) & 1, 0);
    // The command word's run bit is clear while the status still shows the drive running down.
    EXPECT_EQ(sim.Register(1, 288) & 1, 1) << "still running down";
    EXPECT_TRUE(keypad->CMDLABEL->text().startsWith(QStringLiteral("Waiting for the drive to stop")));
    // The serial sources stay in place; OFF waits for the drive to stop.
    EXPECT_EQ(sim.Register(1, 9), 2);
    (void)QTest::qWaitFor([&] { return !keypad->ReqSerialOff; }, 8000);
    EXPECT_EQ(sim.Register(1, 288) & 1, 0);
    EXPECT_EQ(sim.Register(1, 9), 1) << "the sources serial ON found";
    EXPECT_EQ(sim.Register(1, 15), 3);
    EXPECT_EQ(Logged(QStringLiteral("Keypad: Serial control turned OFF, address: 1")), 1);
    EXPECT_TRUE(msgs.AllShown()) << "no STOP DRIVE FIRST! while the drive runs down";

    // With the lights dark, Exit closes without asking.
    (void)QTest::qWaitFor([&] { return !keypad->CSEQ->Active(); }, 2000);
    keypad->Exit1->trigger();
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(KeypadOpen);
    EXPECT_EQ(LinkToken, 1);
    EXPECT_EQ(RetryCount(), 3);
}

TEST_F(KeypadTest, ExitAnswersAndEscapeGoThroughTheCloseRoutine) {
    SerialControlOnInDrive();
    Open();
    Pass();
    // Abort keeps the window as it is.
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::Abort);
        keypad->Exit1->trigger();
        EXPECT_TRUE(keypad->isVisible());
        EXPECT_FALSE(keypad->ReqStop || keypad->ReqSerialOff);
        EXPECT_TRUE(KeypadOpen);
    }
    // A reader whose steps do nothing.
    struct Idle : LinkPoller {
        void LinkStep(LineTurn &) override {}
    } reader;
    sched.StartReader(ReaderRole::Monitor, reader); // a reader waiting for the token to come back
    // With the reader started, the token is 2.
    ASSERT_EQ(LinkToken, 2);
    // Escape and the close box ask what Exit asks.
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::Abort);
        // Escape and the close box ask the same question, and Abort keeps the window.
        QTest::keyClick(keypad.get(), Qt::Key_Escape);
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(keypad->isVisible());
        msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::Abort);
        ClickCloseBox(keypad.get());
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(keypad->isVisible());
        // No closes the keypad in local mode.
        msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::No);
        QTest::keyClick(keypad.get(), Qt::Key_Escape);
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(KeypadOpen);
    EXPECT_TRUE(keypad->KeypadClosing);
    EXPECT_EQ(LinkToken, 1);

    // Another window closing the keypad does not ask.
    keypad->show();
    Pass();
    ASSERT_TRUE(keypad->CSEQ->Active());
    // A close() from code is not spontaneous and closes without the question.
    keypad->close();
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(KeypadOpen);
    sched.StopReader(ReaderRole::Monitor);
}

TEST_F(KeypadTest, OpenedOfflineShowsItsControlsWithoutPolling) {
    CommOnline = false;
    PanelOffline = true;
    keypad->show();
    // Offline, the keypad does not count as open, so nothing polls it.
    EXPECT_FALSE(KeypadOpen);
    EXPECT_EQ(keypad->windowTitle(), QStringLiteral("K7 Keypad : OFFLINE"));
    // Offline, the maximum label shows 60.0 without any read.
    EXPECT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("60.0"));
    EXPECT_FALSE(keypad->ON1->isEnabled());
    EXPECT_FALSE(keypad->OFF1->isEnabled());
    EXPECT_TRUE(keypad->Monitor[1]->isEnabled());
    // Time for any poll to have gone out.
    QTest::qWait(300);
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(Log.contains(QStringLiteral("Keypad: ACTIVATED")));
}

TEST_F(KeypadTest, NodeListOffersTheScannedStationsAndIgnoresEntriesWithoutAddress) {
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[3].Present = true;
    NetworkNodes[12].Present = true;
    StationAddress = 12;
    Open();
    // Only the two present nodes are listed; the current entry is the station in use.
    ASSERT_EQ(keypad->NODE1->count(), 2);
    EXPECT_EQ(keypad->NODE1->itemText(0), QStringLiteral("Node 003"));
    EXPECT_EQ(keypad->NODE1->currentText(), QStringLiteral("Node 012"));
    EXPECT_TRUE(keypad->ScanNetwork1->isEnabled() && keypad->ShowNetwork1->isEnabled());
    // Picking an entry switches the station and keeps the keypad open.
    keypad->NODE1Change(0);
    EXPECT_EQ(StationAddress, 3);
    EXPECT_TRUE(KeypadOpen);
    // Two entries whose text gives no address in 1 to 254.
    keypad->NODE1->addItem(QStringLiteral("Node 999"));
    keypad->NODE1->addItem(QStringLiteral("No Network"));
    keypad->NODE1Change(2);
    EXPECT_EQ(StationAddress, 3) << "no address 1..254: nothing changes";
    // The refused entry shows a message on the command label.
    EXPECT_TRUE(keypad->CMDLABEL->isVisibleTo(keypad.get()));
    keypad->NODE1Change(3);
    EXPECT_EQ(StationAddress, 3);
    // Cleared because the node table is global and outlives the test.
    NetworkNodes[3].Present = NetworkNodes[12].Present = false;
}

TEST_F(KeypadTest, UnscannedNetworkAsksAndTheKeypadStaysSilent) {
    ConnectionType = 1;
    NetworkScanned = false;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Network has not been scanned !, would you like to scan it now ?"),
                MsgResult::No);
    // Answering No leaves the list on "No Network", and nothing is polled.
    Open();
    EXPECT_EQ(keypad->NODE1->currentText(), QStringLiteral("No Network"));
    QTest::qWait(400);
    EXPECT_EQ(sim.RequestCount(), 0);
}

TEST_F(KeypadTest, PollsThroughTheSchedulerAndClicksNeverOverlapRequests) {
    // Replies come 30 ms late and the response delay is 20 ms, so each request lasts longer than
    // the gap between clicks.
    drivesim::Faults late;
    late.lateMs = 30;
    sim.SetFaults(late);
    ResponseDelayMs = 20;
    SerialControlOnInDrive();
    // A 10 ms poll interval makes passes and clicks interleave.
    sched.SetKeypadInterval(10);
    Open();
    ASSERT_TRUE(sched.KeypadTimerActive());
    for (int i = 0; i < 6; ++i) {
        // Six bursts 15 ms apart, each raising RUN and a 10 Hz reference and clicking the up key
        // while a request may be on the wire.
        QTimer::singleShot(15 * i, keypad.get(), [this] {
            keypad->ReqRun = true;
            keypad->ReqReference = true;
            keypad->REF1->setText(QStringLiteral("10"));
            QTest::mouseClick(keypad->UPKEY1, Qt::LeftButton);
        });
    }
    (void)QTest::qWaitFor([&] { return sim.Register(1, 258) == 1000 && sim.Register(1, 257) == 1; }, 8000);
    EXPECT_EQ(sim.Register(1, 258), 1000);
    EXPECT_GT(sim.RequestCount(), 8);
    EXPECT_EQ(sim.OverlapCount(), 0) << "never two requests on the wire";
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
}

TEST_F(KeypadTest, KeypadBesideAWindowModalDialogTakesClicks) {
    QWidget host;
    host.resize(300, 200);
    host.show();
    QDialog modal(&host);
    modal.setWindowModality(Qt::WindowModal);
    CommOnline = false;
    PanelOffline = true;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("RUN/STOP Command is only available ONLINE!"));
    bool clicked = false;
    // The single shot runs inside the dialog's event loop, once exec has started.
    QTimer::singleShot(0, &modal, [&] {
        keypad->show(); // as a live window's Keypad command shows it
        (void)QTest::qWaitForWindowExposed(keypad.get());
        EXPECT_EQ(keypad->Owner(), &modal) << "the window that runs";
        // Beside a running modal dialog, the keypad is owned by it and kept above it.
        EXPECT_TRUE(keypad->KeptAbove());
        QTest::mouseClick(keypad->STOP1, Qt::LeftButton);
        clicked = msgs.AllShown();
        // Ends exec so the test goes on.
        modal.done(0);
    });
    modal.exec();
    EXPECT_TRUE(clicked) << "the click reached the keypad while the dialog ran";
}

TEST_F(KeypadTest, ShortcutsAreNotAmbiguous) {
    // Static because the handler is a captureless lambda, the kind qInstallMessageHandler takes as
    // a function pointer, and it can reach only statics.
    static QStringList warnings;
    static QtMessageHandler old = nullptr;
    warnings.clear();
    // Handed on: the checks of the test main and Qt's own output still see every message.
    old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &m) {
        warnings << m;
        if (old)
            old(type, context, m);
    });
    ConnectionType = 1;
    NetworkScanned = true;
    Open();
    keypad->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
    // Alt+S, F6, F7 and Alt+X; a key bound to more than one shortcut makes Qt print an "Ambiguous"
    // warning instead of running either.
    for (QKeyCombination k : {QKeyCombination(Qt::ALT, Qt::Key_S), QKeyCombination(Qt::Key_F6),
                              QKeyCombination(Qt::Key_F7), QKeyCombination(Qt::ALT, Qt::Key_X)})
        QTest::keyClick(keypad.get(), k.key(), k.keyboardModifiers());
    // Restored before the checks so later output goes where it did.
    qInstallMessageHandler(old);
    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Ambiguous"))) << w.toStdString();
    EXPECT_FALSE(keypad->isVisible()) << "Alt+X ran Exit";
}

// ---- Closing with a command waiting

TEST_F(KeypadTest, ClosingSendsTheCommandStillWaitingFirst) {
    struct Case {
        const char *name;
        // close is one of the four ways the window can go.
        std::function<void(TOPERATOR &)> close;
    };
    const std::vector<Case> cases = {
        {"Exit", [](TOPERATOR &k) { k.Exit1->trigger(); }},
        {"Escape", [](TOPERATOR &k) { QTest::keyClick(&k, Qt::Key_Escape); }},
        {"close box", [](TOPERATOR &k) { ClickCloseBox(&k); }},
        {"another window closes it", [](TOPERATOR &k) { k.close(); }},
    };
    // No question on closing, so each way closes at once.
    OptConfirmOperatorClose = false;
    SerialControlOnInDrive();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetRegister(1, 257, 1);
        sim.SetRegister(1, 288, 1);
        Open();
        Pass();
        ASSERT_TRUE(keypad->KeypadMotorRunning);
        // With the motor running, the key queues STOP for the next pass.
        QTest::mouseClick(keypad->STOP1, Qt::LeftButton);
        ASSERT_TRUE(keypad->ReqStop) << "waits for the next pass";
        Log.clear();
        c.close(*keypad);
        // The close sends the waiting STOP first; the window goes only after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }, 3000));
        EXPECT_EQ(sim.Register(1, 257) & 1, 0) << "the STOP reached the drive before the window went";
        EXPECT_EQ(Logged(QStringLiteral("Keypad STOP command, address: 1")), 1);
        EXPECT_FALSE(KeypadOpen);
        EXPECT_EQ(LinkToken, 1);
    }
    OptConfirmOperatorClose = true;
}

TEST_F(KeypadTest, ClosingWhileAReaderAwaitsItsReplySendsTheCommandAfterIt) {
    struct Reader : LinkPoller {
        void LinkStep(LineTurn &turn) override {
            // Each step reads 291 without logging a failure and counts the answers.
            Word w = 0;
            ok += turn.ForNode(1).ReadRegisterQuiet(291, w) ? 1 : 0;
        }
        int ok = 0;
    } reader;
    drivesim::Faults late;
    // Late replies keep a transaction pending long enough for the probe to catch one.
    late.lateMs = 40;
    sim.SetFaults(late);
    ResponseDelayMs = 30;
    OptConfirmOperatorClose = false;
    SerialControlOnInDrive();
    sim.SetRegister(1, 257, 1);
    sim.SetRegister(1, 288, 1);
    Open();
    Pass();
    sched.StartReader(ReaderRole::Monitor, reader);
    // Two answered reads show the reader is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.ok >= 2; }, 5000));
    // STOP pressed and the window closed by another one while the reader waits for its reply.
    bool closed = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Fires once, at a moment when a reader's request is on the wire inside a scheduler step
        // while the token is 1.
        if (!closed && AnyTransactionPending() && sched.InStep() && LinkToken == 1) {
            closed = true;
            keypad->ReqStop = true;
            keypad->close();
        }
    });
    probe.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    // The keypad is still sending its STOP when the close is asked for.
    ASSERT_TRUE(keypad->SendingBeforeClose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }, 5000));
    EXPECT_EQ(sim.Register(1, 257) & 1, 0);
    EXPECT_EQ(Logged(QStringLiteral("Keypad STOP command, address: 1")), 1);
    // The STOP waited for the reader's reply instead of reporting busy.
    EXPECT_EQ(Logged(QStringLiteral("Communication busy")), 0);
    EXPECT_EQ(sim.OverlapCount(), 0);
    sched.StopReader(ReaderRole::Monitor);
    OptConfirmOperatorClose = true;
}

TEST_F(KeypadTest, ACommandThatCannotGoAtCloseIsShownAndLoggedAsNotSent) {
    OptConfirmOperatorClose = false;
    SerialControlOnInDrive();
    sim.SetRegister(1, 257, 1);
    sim.SetRegister(1, 288, 1);
    Open();
    Pass();
    // Two commands wait at close.
    keypad->ReqStop = true;
    keypad->ReqReference = true;
    drivesim::Faults silent;
    silent.silent = true;
    // With no answers, neither can go out.
    sim.SetFaults(silent);
    keypad->Exit1->trigger();
    EXPECT_TRUE(keypad->isVisible()) << "the window stays with what did not go out";
    EXPECT_EQ(Logged(QStringLiteral("Keypad STOP command not sent, address: 1")), 1);
    EXPECT_EQ(Logged(QStringLiteral("Keypad REFERENCE command not sent, address: 1")), 1);
    EXPECT_TRUE(keypad->CMDLABEL->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->CMDLABEL->text().contains(QStringLiteral("STOP command not sent")));
    // Both are dropped as not sent rather than kept waiting.
    EXPECT_FALSE(keypad->CommandWaiting());
    sched.StopKeypadTimer(); // what a closing live window does after closing the keypad
    // The keypad restarts its own poll timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sched.KeypadTimerActive(); }, 2000));
    EXPECT_TRUE(KeypadOpen) << "it polls on, so STOP can be pressed again";
    // The next close has nothing waiting and closes.
    keypad->Exit1->trigger();
    EXPECT_FALSE(keypad->isVisible());
    OptConfirmOperatorClose = true;
}

TEST_F(KeypadTest, NoAfterAnEarlierYesDropsTheWaitingSerialOffAndSaysSo) {
    drivesim::Motion motion;
    // A 4 s run-down keeps the drive stopping while the next question is asked.
    motion.decelerationMs = 4000;
    sim.SetMotion(motion);
    SerialControlOnInDrive();
    // 258 at 6000 is a 60 Hz reference.
    sim.SetRegister(1, 258, 6000);
    sim.SetRegister(1, 257, 1);
    Open();
    Pass();
    keypad->ReqRun = true;
    Pass();
    Pass();
    ASSERT_TRUE(keypad->KeypadMotorRunning);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::Yes);
    keypad->Exit1->trigger();
    Pass(); // the STOP
    Pass(); // serial OFF waits for the drive
    ASSERT_TRUE(keypad->WaitingForStop());
    msgs.Expect(MsgKind::Confirmation, RemoteQuestion(), MsgResult::No);
    // The second close, by the close box, is answered No.
    ClickCloseBox(keypad.get());
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_EQ(sim.Register(1, 9), 2) << "No keeps LOCAL mode";
    // The dropped serial OFF is logged as not sent.
    EXPECT_EQ(Logged(QStringLiteral("Keypad Serial control OFF command not sent, address: 1")), 1);
}

// ---- Nodes

TEST_F(KeypadTest, NodeListShowsTheStationItSendsTo) {
    ConnectionType = 1;
    NetworkScanned = true;
    for (int a : {3, 7, 12})
        sim.AddStation(a);
    for (int a : {3, 7, 12}) {
        sim.SetRegister(a, 5, 600);
        sim.SetRegister(a, 288, 0);
    }
    NetworkNodes[3].Present = true;
    NetworkNodes[12].Present = true;
    StationAddress = 1; // not among the nodes
    Open();
    EXPECT_EQ(keypad->NODE1->currentText(), QStringLiteral("Node 003"));
    EXPECT_EQ(StationAddress, 3) << "the first entry is shown and applied";
    sim.ClearLog();
    Pass();
    for (int st : Stations())
        EXPECT_EQ(st, 3);

    // elsewhere changes global state as another window would; shown and station are what the next
    // pass must leave.
    struct Step {
        const char *name;
        std::function<void()> elsewhere; // what another window does
        const char *shown;
        int station;
    };
    const std::vector<Step> steps = {
        {"another window picks station 12", [] { StationAddress = 12; }, "Node 012", 12},
        {"a scan elsewhere finds station 7 and picks it",
         [] {
             NetworkNodes[7].Present = true;
             StationAddress = 7;
         },
         "Node 007", 7},
        {"station picked elsewhere is not in the list", [] { StationAddress = 40; }, "Node 003", 3},
        {"the node shown leaves the network",
         [] {
             NetworkNodes[3].Present = false;
             StationAddress = 3;
         },
         "Node 007", 7},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.elsewhere();
        sim.ClearLog();
        Pass();
        EXPECT_EQ(keypad->NODE1->currentText(), QLatin1String(s.shown));
        EXPECT_EQ(StationAddress, s.station);
        ASSERT_FALSE(Stations().empty());
        for (int st : Stations())
            EXPECT_EQ(st, s.station) << "every request of the pass goes to the node shown";
    }
    // Cleared because the node table is global.
    for (int a : {3, 7, 12})
        NetworkNodes[size_t(a)].Present = false;
}

// ---- Offline state from the window that opens the keypad

TEST_F(KeypadTest, ShowBesideTakesTheOpenersOfflineStateNotAStaleFlag) {
    QWidget live;
    live.resize(300, 200);
    live.show();
    struct Case {
        // stalePanelOffline is the global flag an earlier window left; offline is what the opener
        // passes.
        bool stalePanelOffline;
        bool offline;
        const char *caption;
        bool polls;
    };
    const std::vector<Case> cases = {
        {true, false, "K7 Keypad : ONLINE", true},
        {false, true, "K7 Keypad : OFFLINE", false},
    };
    sched.SetKeypadInterval(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        // The global flag contradicts the argument each time; the title and the polling follow the
        // argument.
        PanelOffline = c.stalePanelOffline;
        keypad->ShowBeside(&live, c.offline);
        EXPECT_EQ(keypad->windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(keypad->OpenedOffline(), c.offline);
        EXPECT_EQ(KeypadOpen, c.polls);
        sim.ClearLog();
        // Time for several 10 ms polls.
        QTest::qWait(150);
        EXPECT_EQ(sim.RequestCount() > 0, c.polls);
        keypad->close();
    }
}

// ---- The keyboard

TEST_F(KeypadTest, KeyboardStaysOnTheKeyUsedAfterEveryCommand) {
    // control is the key under test, request the flag it raises, nextByTab the widget Tab reaches
    // from it.
    struct Case {
        const char *name;
        QWidget *TOPERATOR::*control;
        bool TOPERATOR::*request;
        QWidget *TOPERATOR::*nextByTab;
    };
    using QW = QWidget *TOPERATOR::*;
    auto w = [](auto member) { return reinterpret_cast<QW>(member); };
    const std::vector<Case> cases = {
        {"RUN/STOP", w(&TOPERATOR::STOP1), &TOPERATOR::ReqRun, w(&TOPERATOR::FKNOB)},
        {"FWD/REV", w(&TOPERATOR::REV1), &TOPERATOR::ReqDirection, w(&TOPERATOR::RESET1)},
        {"RESET", w(&TOPERATOR::RESET1), &TOPERATOR::ReqReset, w(&TOPERATOR::STOP1)},
    };
    SerialControlOnInDrive();
    Open();
    Pass();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *key = keypad.get()->*c.control;
        Focus(key);
        // The status is set to stopped before each case, so the RUN/STOP key means RUN.
        sim.SetRegister(1, 288, 0);
        Pass();
        // Space presses the focused key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE((*keypad).*c.request);
        Pass(); // the command: its key is disabled while it runs
        EXPECT_FALSE(keypad->CommandWaiting());
        EXPECT_EQ(QApplication::focusWidget(), key) << "the keyboard stays where the user put it";
        // Space and Enter go to that key again, or nowhere: never to another command.
        sim.SetRegister(1, 288, 0);
        Pass();
        // Enter presses no key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(keypad->CommandWaiting()) << "Enter presses no key";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE((*keypad).*c.request);
        // Space raised no command of another key.
        EXPECT_FALSE(keypad->ReqRun && c.request != &TOPERATOR::ReqRun);
        EXPECT_FALSE(keypad->ReqReset && c.request != &TOPERATOR::ReqReset);
        Pass();
        // The tab order goes on from each key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), keypad.get()->*c.nextByTab) << "Tab goes on from the key";
    }

    // Enter in the reference sends it and the keyboard stays in the edit: Down changes nothing.
    Focus(keypad->REF1);
    keypad->REF1->selectAll();
    QTest::keyClicks(keypad->REF1, QStringLiteral("12"));
    QTest::keyClick(keypad->REF1, Qt::Key_Return);
    ASSERT_TRUE(keypad->ReqReference);
    // The Main display's signal before the pass.
    const int main = keypad->Monitor[1]->currentIndex();
    Pass();
    // 12 Hz is 1200.
    EXPECT_EQ(sim.Register(1, 258), 1200);
    EXPECT_EQ(QApplication::focusWidget(), keypad->REF1);
    // Down in the edit does not reach the Main display's combo.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(keypad->Monitor[1]->currentIndex(), main) << "the Main display keeps its signal";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), keypad->Monitor[1]);

    // Enter on a control that is no key presses none, even after a key had the keyboard.
    Focus(keypad->STOP1);
    Focus(keypad->FKNOB);
    QTest::keyClick(keypad->FKNOB, Qt::Key_Return);
    EXPECT_FALSE(keypad->CommandWaiting());
}

TEST_F(KeypadTest, KnobKeysEndAsItsReleaseDoes) {
    struct Case {
        // knobAfter is the knob's position after the turn; sends is whether a reference is queued.
        const char *name;
        bool online;
        bool serialRef;
        std::function<void(Knob *)> turn;
        const char *message; // a refusal, or the confirmation
        MsgResult answer;
        bool sends;
        double knobAfter;
    };
    // One PageUp.
    auto arrow = [](Knob *k) { QTest::keyClick(k, Qt::Key_PageUp); };
    // Press and release half a radius right of the centre.
    auto mouse = [](Knob *k) {
        const QPoint c = k->Centre().toPoint();
        QTest::mousePress(k, Qt::LeftButton, {}, c + QPoint(int(k->Radius() / 2), 0));
        QTest::mouseRelease(k, Qt::LeftButton, {}, c + QPoint(int(k->Radius() / 2), 0));
    };
    // A confirmed PageUp leaves the knob at 10, and 10 % of 60 Hz is 6.00, written as 600. Abort
    // leaves the knob at 10 but sends nothing; a refusal puts it back to 0.
    const std::vector<Case> cases = {
        {"arrows, confirmed", true, true, arrow,
         "This will send a change of REFERENCE command to the drive!, Continue?", MsgResult::Yes, true, 10},
        {"arrows, aborted", true, true, arrow,
         "This will send a change of REFERENCE command to the drive!, Continue?", MsgResult::Abort, false,
         10},
        {"arrows offline", false, true, arrow, "The Frequency reference can only be changed ONLINE!",
         MsgResult::OK, false, 0},
        {"arrows, COMM. REF dark", true, false, arrow,
         "Turn Control to ON before changing the Frequency reference!", MsgResult::OK, false, 0},
        {"mouse offline", false, true, mouse, "The Frequency reference can only be changed ONLINE!",
         MsgResult::OK, false, 0},
        {"mouse, COMM. REF dark", true, false, mouse,
         "Turn Control to ON before changing the Frequency reference!", MsgResult::OK, false, 0},
    };
    OptConfirmReference = true;
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommOnline = true;
        // Sources 2 and 4 light COMM. REF; 1 and 3 leave it dark.
        sim.SetRegister(1, 9, c.serialRef ? 2 : 1);
        sim.SetRegister(1, 15, c.serialRef ? 4 : 3);
        Pass();
        {
            // Blocked so resetting the knob does not count as a user turn.
            const QSignalBlocker block(keypad->FKNOB);
            keypad->FKNOB->SetPosition(0);
        }
        keypad->REF1->setText(QStringLiteral("0.00"));
        // Online is changed after the pass, so the pass itself always ran online.
        CommOnline = c.online;
        Focus(keypad->FKNOB);
        ScriptedMessages msgs;
        // The confirmation comes as a warning, the refusals as information.
        msgs.Expect(c.online && c.serialRef ? MsgKind::Warning : MsgKind::Information,
                    QLatin1String(c.message), c.answer);
        c.turn(keypad->FKNOB);
        EXPECT_TRUE(msgs.AllShown()) << "one end for the turn, after its last key";
        EXPECT_EQ(keypad->ReqReference, c.sends);
        EXPECT_DOUBLE_EQ(keypad->FKNOB->Position(), c.knobAfter);
        if (c.sends) {
            EXPECT_EQ(keypad->REF1->text(), QStringLiteral("6.00"));
            CommOnline = true;
            sim.ClearLog();
            Pass();
            EXPECT_EQ(Writes(), (std::vector<W>{Write(258, 600)}));
        }
        keypad->ReqReference = false;
    }
    // The wheel turns nothing it would not send.
    CommOnline = true;
    const double before = keypad->FKNOB->Position();
    // One wheel notch upward, 120 eighths of a degree.
    QWheelEvent wheel(QPointF(10, 10), keypad->FKNOB->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(keypad->FKNOB, &wheel);
    EXPECT_DOUBLE_EQ(keypad->FKNOB->Position(), before);
    OptConfirmReference = false;
}

TEST_F(KeypadTest, KnobAndReferenceAgreeAtEveryOpening) {
    SerialControlOnInDrive();
    Open();
    Pass();
    // 50 % of the 60 Hz maximum is 30.00.
    keypad->FKNOB->SetPosition(50);
    ASSERT_EQ(keypad->REF1->text(), QStringLiteral("30.00"));
    keypad->close();
    // Reopened, the edit and the knob both start at 0.
    keypad->show();
    EXPECT_EQ(keypad->REF1->text(), QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(keypad->FKNOB->Position(), 0);
}

// ---- The lost link

TEST_F(KeypadTest, LostLinkSignTakesItsRoomFromTheStartAndTheLastValuesLookStale) {
    SerialControlOnInDrive();
    sim.SetRegister(1, 288, 1);
    Open();
    sched.StopKeypadTimer(); // only the passes below
    // A fixed size, so the compared positions can change only because of the sign.
    keypad->resize(620, 430);
    QApplication::processEvents();
    Pass();
    ASSERT_TRUE(keypad->RUNLED->Active());
    const QColor live = keypad->RUNLED->ActiveColour();
    // The positions of six widgets in keypad coordinates.
    auto places = [&] {
        std::vector<QRect> r;
        for (QWidget *w : std::initializer_list<QWidget *>{keypad->REF1, keypad->Monitor[1], keypad->STOP1,
                                                           keypad->RESET1, keypad->FKNOB, keypad->DISPLAY1})
            r.push_back(QRect(w->mapTo(keypad.get(), QPoint(0, 0)), w->size()));
        return r;
    };
    const std::vector<QRect> before = places();
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    Pass();
    ASSERT_TRUE(keypad->COMMLOSTLABEL->isVisibleTo(keypad.get()));
    QApplication::processEvents();
    EXPECT_EQ(places(), before) << "the sign moves nothing";
    // The sign blinks, so it is hidden again within 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->COMMLOSTLABEL->isVisibleTo(keypad.get()); }, 3000))
        << "it blinks";
    QApplication::processEvents();
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(keypad->ShowsStale());
    EXPECT_TRUE(keypad->RUNLED->Active()) << "the last reading stays";
    EXPECT_NE(keypad->RUNLED->ActiveColour(), live) << "but does not look current";

    sim.SetFaults(drivesim::Faults());
    // A good pass ends the stale look and brings back the live colour.
    Pass();
    EXPECT_FALSE(keypad->ShowsStale());
    EXPECT_EQ(keypad->RUNLED->ActiveColour(), live);
}

// ---- Beside the live window

TEST_F(KeypadTest, BesideALiveWindowTheKeypadIsKeptAboveWhileItIsShown) {
    QWidget live;
    live.setGeometry(10, 40, 150, 100); // room beside it on the screen
    live.show();
    CommOnline = false;
    keypad->ShowBeside(&live, true);
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(keypad->Owner(), &live);
    EXPECT_TRUE(keypad->KeptAbove());
    EXPECT_FALSE(keypad->frameGeometry().intersects(live.frameGeometry())) << "beside it, not over it";
    live.hide();
    EXPECT_FALSE(keypad->KeptAbove()) << "only while the live window is shown";
    EXPECT_TRUE(keypad->isVisible()) << "without a new show";
    keypad->close();
    EXPECT_FALSE(keypad->KeptAbove());

    // Opened from the main window, modal, it is an ordinary window.
    keypad->show();
    EXPECT_FALSE(keypad->KeptAbove());
    keypad->close();
}

} // namespace

// Shown again, the keypad shows nothing of its last opening until its first pass has read the
// drive: no light, and no key judged on the motor state it saw then.
TEST_F(KeypadTest, ShownAgainItShowsNoLightOfItsLastOpeningUntilItsFirstPass) {
    // With no confirmation, a key would queue its command at once.
    OptConfirmStop = OptConfirmRun = false;
    SerialControlOnInDrive();
    sim.SetRegister(1, 257, 1);
    sim.SetRegister(1, 288, 1); // running
    Open();
    Pass();
    ASSERT_TRUE(keypad->KeypadMotorRunning);
    for (Led *lit : {keypad->RUNLED, keypad->FWDLED, keypad->CSEQ, keypad->CREF})
        ASSERT_TRUE(lit->Active()) << lit->objectName().toStdString();
    keypad->close();
    // Meanwhile the drive was stopped and taken off serial control from its own panel.
    sim.SetRegister(1, 288, 0);
    sim.SetRegister(1, 257, 0);
    sim.SetRegister(1, 9, 1);
    sim.SetRegister(1, 15, 3);
    ScriptedMessages msgs;
    // Shown again without a pass.
    keypad->show();
    for (Led *led :
         {keypad->RUNLED, keypad->FWDLED, keypad->REVLED, keypad->FAULTLED, keypad->CSEQ, keypad->CREF})
        EXPECT_FALSE(led->Active()) << led->objectName().toStdString();
    // The serial alternative labels show.
    EXPECT_TRUE(keypad->CSEQ2->isVisibleTo(keypad.get()));
    EXPECT_TRUE(keypad->CREF2->isVisibleTo(keypad.get()));
    EXPECT_FALSE(keypad->KeypadMotorRunning);
    // A key pressed before the first pass sends nothing on the old state.
    msgs.Expect(MsgKind::Information, QStringLiteral("Turn Control to ON before issuing a RUN command!"));
    QTest::mouseClick(keypad->STOP1, Qt::LeftButton);
    // The key was judged on the cleared state: not running, control off.
    EXPECT_FALSE(keypad->CommandWaiting());
    sim.ClearLog();
    Pass();
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(msgs.AllShown());
    keypad->close();
    OptConfirmStop = OptConfirmRun = true;
}

// Shown again for another drive, the keypad shows no maximum frequency of its last opening until
// its first pass has read the drive shown now.
TEST_F(KeypadTest, ShownAgainItShowsNoMaximumOfItsLastOpeningUntilItsFirstPass) {
    sim.SetRegister(1, 5, 500); // drive 1: 50.0 Hz
    sim.AddStation(7);
    sim.SetRegister(7, 0, 0);
    sim.SetRegister(7, 5, 600); // drive 7: 60.0 Hz
    sim.SetRegister(7, 9, 1);
    sim.SetRegister(7, 15, 3);
    Open();
    Pass();
    ASSERT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("50.0"));
    keypad->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
    QTest::keyClick(keypad.get(), Qt::Key_X, Qt::AltModifier); // Exit
    ASSERT_FALSE(keypad->isVisible());
    // The program now works with drive 7.
    StationAddress = 7;
    keypad->show();
    // Kept only when K7_GRAB_DIR is set.
    if (const QString dir = qEnvironmentVariable("K7_GRAB_DIR"); !dir.isEmpty())
        keypad->grab().save(dir + QStringLiteral("/keypad_shown_again.png"));
    EXPECT_NE(keypad->MaxFreqLabel->text(), QStringLiteral("50.0")) << "drive 1's maximum under drive 7";
    // The label holds no digit until the first pass.
    EXPECT_FALSE(keypad->MaxFreqLabel->text().contains(QRegularExpression(QStringLiteral("[0-9]"))))
        << keypad->MaxFreqLabel->text().toStdString();
    // The knob turns within no maximum of before either.
    Focus(keypad->FKNOB);
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information,
                    QStringLiteral("Turn Control to ON before changing the Frequency reference!"));
        // Pressed and released separately: the refusal shows only on the release.
        QTest::keyPress(keypad->FKNOB, Qt::Key_PageUp);
        // 5.00 would be one tenth of drive 1's 50 Hz.
        EXPECT_NE(keypad->REF1->text(), QStringLiteral("5.00")) << "a tenth of drive 1's maximum";
        QTest::keyRelease(keypad->FKNOB, Qt::Key_PageUp);
        EXPECT_TRUE(msgs.AllShown());
    }
    sim.ClearLog();
    Pass();
    // Drive 7's 600 is shown as 60.0.
    EXPECT_EQ(keypad->MaxFreqLabel->text(), QStringLiteral("60.0"));
    for (int station : Stations())
        EXPECT_EQ(station, 7);
    keypad->close();
}
