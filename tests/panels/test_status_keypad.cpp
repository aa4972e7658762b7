// The status window beside the real keypad: its Keypad command opens the keypad between two reads,
// reads and keypad passes then share the link, and the keypad outlives the window.
#include "link/errform.h"
#include "panels/status.h"
#include "platform/messages.h"
#include "tests/panels/keypad_fixture.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QTest>

#include <algorithm>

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
