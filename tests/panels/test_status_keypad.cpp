// The status window beside the real keypad: its Keypad command opens the keypad between two reads,
// reads and keypad passes then share the link, and the keypad outlives the window. The live
// windows that open the keypad close it with them, whatever it could not send.
#include "link/errform.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/status.h"
#include "platform/messages.h"
#include "tests/panels/keypad_fixture.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {
using StatusBesideKeypad = KeypadTest;

// Keypad passes seen so far: each refresh reads the control mode (register 0); the status cycle never does.
int KeypadPasses(const std::vector<int> &regs) {
    return int(std::count(regs.begin(), regs.end(), 0));
}
} // namespace

TEST_F(StatusBesideKeypad, KeypadCommandOpensItBetweenReadsAndTheKeypadOutlivesTheWindow) {
    auto w = std::make_unique<TStatFault>(TestLine());
    w->Keypad = keypad.get();
    w->show();
    EXPECT_FALSE(w->DigitalOperator1->isEnabled()) << "only while the read-out runs";
    w->Repeat1->setChecked(true);
    w->StartStat->trigger();
    ASSERT_TRUE(w->DigitalOperator1->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 5; }, 5000));
    EXPECT_FALSE(KeypadOpen);
    w->DigitalOperator1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadOpen; }, 5000)) << "shown between two reads";
    EXPECT_TRUE(keypad->isVisible());
    const int before = KeypadPasses(ReadRegisters());
    const std::vector<int> sofar = ReadRegisters();
    const int statusBefore = int(std::count(sofar.begin(), sofar.end(), 291));
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadPasses(ReadRegisters()) >= before + 3; }, 10000));
    EXPECT_TRUE(w->LoopRunning()) << "the read-out goes on beside the keypad";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<int> regs = ReadRegisters();
            return std::count(regs.begin(), regs.end(), 291) > statusBefore;
        },
        20000))
        << "status cycles still complete";

    // Freed with the keypad still open: the keypad keeps polling on its own.
    w.reset();
    EXPECT_FALSE(StatusScanRunning);
    EXPECT_TRUE(KeypadOpen);
    const int passes = KeypadPasses(ReadRegisters());
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadPasses(ReadRegisters()) >= passes + 2; }, 5000));
    keypad->close();
}

namespace {
// The user answers the error window at once and reads the warning after it for a second, while
// the keypad beside goes on.
class ReadingUser : public IMessages {
public:
    explicit ReadingUser(std::function<int()> passes) : passes_(std::move(passes)) { SetMessages(this); }
    ~ReadingUser() override { SetMessages(nullptr); }
    MsgResult Show(MsgKind, const QString &text, MsgButtons) override {
        shown << text;
        const int before = passes_();
        QTest::qWait(1000);
        passesWhileShown = passes_() - before;
        return MsgResult::OK;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &name, const QString &) override {
        return name == QLatin1String("TERRFORM") ? TERRFORM::ResultAbort : 0;
    }
    QStringList shown;
    int passesWhileShown = -1;

private:
    std::function<int()> passes_;
};
} // namespace

TEST_F(StatusBesideKeypad, TheKeypadGoesOnWhileTheWindowsOwnWarningWaitsForTheUser) {
    auto w = std::make_unique<TStatFault>(TestLine());
    w->Keypad = keypad.get();
    w->show();
    w->Repeat1->setChecked(true);
    w->StartStat->trigger();
    w->DigitalOperator1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeypadOpen; }, 5000));
    ReadingUser user([this] { return KeypadPasses(ReadRegisters()); });
    // The status window's own read goes unanswered; the keypad's reads are answered.
    drivesim::Faults silent;
    silent.silent = true;
    sim.AimFaults(1, 291, silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !user.shown.isEmpty(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.passesWhileShown >= 0; }, 5000));
    EXPECT_EQ(user.shown.front(), QStringLiteral("Communication failed no Status Report Available"));
    EXPECT_GE(user.passesWhileShown, 4) << "keypad passes while the warning waited";
    EXPECT_EQ(sim.OverlapCount(), 0);
    sim.AimFaults(1, 291, drivesim::Faults());
    w.reset();
    keypad->close();
}

// A STOP pressed on the keypad while the drive no longer answers its status word, then the window
// that opened the keypad closed, at once or while the keypad's own Exit still tries to send. The
// keypad closes with the window, never staying on its own, and says in a message what it could
// not send; the log has it too.
TEST_F(StatusBesideKeypad, TheKeypadClosesWithTheWindowThatOpenedItAndTellsWhatWasNotSent) {
    struct Owner {
        const char *name;
        // The window shown with the keypad open beside it, served by the line.
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog &)> exit;
    };
    const Owner owners[] = {
        {"status window",
         [this]() -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<TStatFault>(TestLine());
             w->Keypad = keypad.get();
             w->show();
             w->StartStat->trigger();
             w->DigitalOperator1->trigger();
             return w;
         },
         [](QDialog &w) { static_cast<TStatFault &>(w).CloseB->trigger(); }},
        {"monitor panel",
         [this]() -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<TMoni>(TestLine());
             w->Keypad = keypad.get();
             w->show();
             for (int i = 0; i < w->MonitorSignalCount; ++i)
                 if (MonitorSignalRows[size_t(i + 1)] == 3) // Output Frequency
                     w->MonSig[1]->setCurrentIndex(i);
             w->StartB->trigger();
             EXPECT_TRUE(QTest::qWaitFor([&] { return MonitorRunning; }, 5000));
             w->DigitalOperator1->trigger();
             return w;
         },
         [](QDialog &w) { static_cast<TMoni &>(w).ExitButton->trigger(); }},
    };
    // What the monitor panel reads at its Start: PID off, the references.
    sim.SetRegister(1, 109, 0);
    sim.SetRegister(1, 103, 6000);
    sim.SetRegister(1, 1, 4600);
    sim.SetRegister(1, 2, 50);
    sim.SetRegister(1, 292, 3000);
    StartupComplete = true; // the panel offers its signals
    OptConfirmStop = false;
    OptConfirmOperatorClose = false;
    const QString notSent = QStringLiteral("Keypad STOP command not sent, address: 1");
    // When the window closes: at once, while the keypad's own Exit still tries to send, or while
    // the keypad's own pass waits for the status word the drive no longer gives.
    enum class When { AtOnce, KeypadExitFirst, KeypadPassInFlight };
    const std::pair<When, const char *> whens[] = {
        {When::AtOnce, ""},
        {When::KeypadExitFirst, ", the keypad's Exit first"},
        {When::KeypadPassInFlight, ", the keypad's pass in flight"}};
    for (const Owner &owner : owners) {
        for (const auto &[when, whenName] : whens) {
            SCOPED_TRACE(std::string(owner.name) + whenName);
            sim.AimFaults(1, 288, drivesim::Faults());
            SerialControlOnInDrive();
            sim.SetRegister(1, 257, 1);
            sim.SetRegister(1, 288, 1);
            Log.clear();
            ScriptedMessages msgs;
            const int passes = KeypadPasses(ReadRegisters());
            std::unique_ptr<QDialog> w = owner.open();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return KeypadPasses(ReadRegisters()) > passes && keypad->KeypadMotorRunning; }, 10000));
            ASSERT_TRUE(KeypadOpen);
            ASSERT_TRUE(keypad->isVisible());
            drivesim::Faults silent;
            silent.silent = true;
            sim.AimFaults(1, 288, silent);
            msgs.Expect(MsgKind::Warning, notSent);
            QTest::mouseClick(keypad->STOP1, Qt::LeftButton);
            ASSERT_TRUE(keypad->CommandWaiting());
            if (when == When::KeypadPassInFlight) {
                // The keypad's next pass, its status read on the line: the window closes then.
                bool closed = false;
                const int before = sim.RequestCount();
                QTimer probe;
                probe.setInterval(1);
                QObject::connect(&probe, &QTimer::timeout, [&] {
                    const std::vector<int> regs = ReadRegisters();
                    if (!closed && sim.RequestCount() > before && !regs.empty() && regs.back() == 288 &&
                        AnyTransactionPending()) {
                        closed = true;
                        owner.exit(*w);
                    }
                });
                probe.start();
                ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
            } else if (when == When::KeypadExitFirst) {
                bool closed = false;
                QTimer probe;
                probe.setInterval(1);
                QObject::connect(&probe, &QTimer::timeout, [&] {
                    if (!closed && keypad->SendingBeforeClose() && AnyTransactionPending()) {
                        closed = true;
                        owner.exit(*w);
                    }
                });
                probe.start();
                keypad->Exit1->trigger();
                ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
            } else {
                owner.exit(*w);
            }
            EXPECT_FALSE(w->isVisible());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !keypad->isVisible(); }, 10000))
                << "the keypad stays on its own";
            ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 5000));
            EXPECT_EQ(msgs.Shown.size(), 1) << msgs.Shown.join('|').toStdString();
            EXPECT_EQ(Logged(notSent), 1) << Log.join('|').toStdString();
            EXPECT_FALSE(KeypadOpen);
            EXPECT_FALSE(sched.KeypadTimerActive());
            EXPECT_EQ(sim.Register(1, 257) & 1, 1) << "nothing reached the drive";
            QTest::qWait(50);
            const int after = sim.RequestCount();
            QTest::qWait(200);
            EXPECT_EQ(sim.RequestCount(), after) << "nobody polls any more";
            EXPECT_EQ(sim.OverlapCount(), 0);
        }
    }
    sim.AimFaults(1, 288, drivesim::Faults());
    OptConfirmStop = true;
    OptConfirmOperatorClose = true;
    StartupComplete = false;
}
