// A line out of step: one reply very late, through an adapter that holds whatever comes meanwhile
// and answers it in turn behind the late one. Long after the master has given its request up, every
// reply that follows would pass for the request after its own; no read may ever take another
// register's value, and once the late replies have come the line is in step again.
#include "tests/link/link_fixture.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"

#include <QElapsedTimer>

#include <vector>

using drivesim::Faults;

namespace {
struct OneLateCase {
    const char *name;
    int timeouts; // how late, in reply time-outs of 100 ms
    bool echo;
    int baud = 0; // the wire time emulated: the replies held behind the late one come one by one
    bool resyncRefused = false; // a drive that serves no two-register read there answers with a refusal
    int exception = 0;          // the late reply is a refusal with this code
};

class OneReplyVeryLate : public LinkTest, public ::testing::WithParamInterface<OneLateCase> {};

TEST_P(OneReplyVeryLate, NoReadEverGivesAnotherRegistersValue) {
    const OneLateCase &c = GetParam();
    if (c.echo) {
        ComEchoBack = true;
        Reopen();
        sim.SetFaults(Faults{.echo = true});
    }
    // Parameter registers, each with a value of its own.
    const std::vector<int> regs{1, 2, 3, 4, 5, 6};
    const auto own = [](int reg) { return Word(1000 + 111 * reg); };
    for (const int reg : regs)
        sim.SetRegister(1, reg, own(reg));
    const int lateMs = c.timeouts * 100;
    sim.SetWireTime(c.baud, 10);
    if (c.resyncRefused)
        sim.SetRegisterBounds(0, 100);
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = lateMs, .lateException = c.exception});

    // Reads round the registers until well after the late reply and all behind it came.
    QElapsedTimer clock;
    clock.start();
    int failed = 0, good = 0;
    size_t k = 0;
    while (clock.elapsed() < lateMs + 1500) {
        const int reg = regs[k++ % regs.size()];
        Word v = 0;
        if (ReadRegisterQuiet(1, Word(reg), v)) {
            ++good;
            EXPECT_EQ(v, own(reg)) << "register " << reg << " at " << clock.elapsed() << " ms";
        } else {
            ++failed;
            EXPECT_EQ(v, 0) << "register " << reg;
        }
    }
    EXPECT_GE(failed, 1) << "the read whose reply was late";
    // In step again: every read is good and the register's own.
    for (int round = 0; round < 2; ++round) {
        for (const int reg : regs) {
            Word v = 0;
            EXPECT_TRUE(ReadRegisterQuiet(1, Word(reg), v)) << "register " << reg;
            EXPECT_EQ(v, own(reg)) << "register " << reg;
        }
    }
    EXPECT_TRUE(port.Owed.InStep());
    EXPECT_EQ(sim.OverlapCount(), 0) << "a request for another register while a reply was owed";
}

INSTANTIATE_TEST_SUITE_P(
    Link, OneReplyVeryLate,
    ::testing::Values(OneLateCase{"By7TimeOuts", 7, false}, OneLateCase{"By10TimeOuts", 10, false},
                      OneLateCase{"By30TimeOuts", 30, false}, OneLateCase{"By100TimeOuts", 100, false},
                      OneLateCase{"By10TimeOutsEchoed", 10, true},
                      OneLateCase{"By30TimeOutsAt9600", 30, false, 9600},
                      OneLateCase{"By30TimeOutsResyncRefused", 30, false, 0, true},
                      // A refusal can answer any request: alone it proves nothing.
                      OneLateCase{"By10TimeOutsARefusal", 10, false, 9600, false, 2},
                      OneLateCase{"By30TimeOutsARefusal", 30, false, 38400, false, 4},
                      OneLateCase{"By30TimeOutsARefusalEchoed", 30, true, 9600, false, 2},
                      OneLateCase{"By30TimeOutsARefusalResyncRefused", 30, false, 9600, true, 2}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace {
class BackInStep : public LinkTest {
protected:
    static Word Own(int station, int reg) { return Word(1000 * station + 111 * reg); }
    void Seed(int station, const std::vector<int> &regs) {
        for (const int reg : regs)
            sim.SetRegister(station, reg, Own(station, reg));
    }
    // Reads round `regs` of `station` for `ms`, every value checked; how many reads failed.
    int ReadRound(int station, const std::vector<int> &regs, int ms) {
        QElapsedTimer clock;
        clock.start();
        int failed = 0;
        for (size_t k = 0; clock.elapsed() < ms; ++k) {
            const int reg = regs[k % regs.size()];
            Word v = 0;
            if (ReadRegisterQuiet(Word(station), Word(reg), v))
                EXPECT_EQ(v, Own(station, reg)) << "station " << station << " register " << reg;
            else
                ++failed;
        }
        return failed;
    }
    int ResyncReads() const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += IsResyncRead(r.frame) ? 1 : 0;
        return n;
    }
};
} // namespace

// The first late reply is found out by the resync; its lateness, counted from the request it
// answered, is then waited for while the station stays that late, so the replies as late that follow
// need no resync at all. Once the station answers in time again the lateness is forgotten: the next
// late reply is found out by a resync again.
TEST_F(BackInStep, ALatenessIsWaitedForWhileTheStationStaysLate) {
    const std::vector<int> regs{1, 2, 3, 4, 5, 6};
    Seed(1, regs);
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 1000, .lateReplyEvery = 1});
    EXPECT_GE(ReadRound(1, regs, 3000), 1);
    EXPECT_GE(ResyncReads(), 1) << "the first time the lateness is not known";

    sim.ClearLog();
    EXPECT_GE(ReadRound(1, regs, 3000), 1);
    EXPECT_EQ(ResyncReads(), 0) << "while every reply is as late";
    EXPECT_EQ(sim.OverlapCount(), 0);

    sim.SetSlowAdapter({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.HoldsReplies(); }, 10000));
    EXPECT_GE(ReadRound(1, regs, 2500), 0);
    EXPECT_EQ(ReadRound(1, regs, 300), 0) << "in time again";
    sim.ClearLog();
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 1000});
    EXPECT_GE(ReadRound(1, regs, 2500), 1);
    EXPECT_GE(ResyncReads(), 1) << "the lateness was forgotten";
    EXPECT_TRUE(port.Owed.InStep());
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// Behind an adapter that answers in turn, one station's late replies come before the next
// station's: they are no answer to its request and cost it no attempt.
TEST_F(BackInStep, AnotherStationsLateReplyIsNoAnswerAndCostsNoAttempt) {
    sim.AddStation(2);
    Seed(1, {7});
    Seed(2, {8});
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 250});
    Word v = 0;
    EXPECT_FALSE(ReadRegisterQuick(1, 7, v));
    sim.ClearLog();
    ASSERT_TRUE(ReadRegisterQuick(2, 8, v));
    EXPECT_EQ(v, Own(2, 8));
    EXPECT_EQ(sim.RequestCount(), 1);
    EXPECT_TRUE(port.Owed.InStep(2));
    // Station 1 owed two replies, both came: it is in step and gets no resync.
    sim.ClearLog();
    ASSERT_TRUE(ReadRegisterQuick(1, 7, v));
    EXPECT_EQ(v, Own(1, 7));
    EXPECT_EQ(ResyncReads(), 0);
}

// One station owes a late reply, the other answers at once: only the one that owes is out of step
// and gets a resync, and neither ever reads the other's value or another register's.
TEST_F(BackInStep, OnlyTheStationThatOwesALateReplyIsOutOfStep) {
    sim.AddStation(2);
    const std::vector<int> regs{1, 2, 3, 4};
    Seed(1, regs);
    Seed(2, regs);
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 1500, .station = 1});
    QElapsedTimer clock;
    clock.start();
    int failed1 = 0, failed2 = 0;
    for (size_t k = 0; clock.elapsed() < 3000; ++k) {
        const int reg = regs[k % regs.size()];
        for (const int station : {1, 2}) {
            Word v = 0;
            if (ReadRegisterQuiet(Word(station), Word(reg), v))
                EXPECT_EQ(v, Own(station, reg)) << "station " << station << " register " << reg;
            else
                ++(station == 1 ? failed1 : failed2);
        }
    }
    EXPECT_GE(failed1, 1);
    EXPECT_EQ(failed2, 0);
    int resyncs1 = 0, resyncs2 = 0;
    for (const drivesim::Request &r : sim.Log())
        if (IsResyncRead(r.frame))
            ++(r.frame[0] == char(1) ? resyncs1 : resyncs2);
    EXPECT_GE(resyncs1, 1);
    EXPECT_EQ(resyncs2, 0);
    EXPECT_TRUE(port.Owed.InStep());
    EXPECT_EQ(sim.OverlapCount(), 0);
}

namespace {
// Answers the communication error window with Retry while nothing came, with Abort otherwise.
class RetryWhileSilent : public ScriptedMessages {
public:
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        if (name != QStringLiteral("TERRFORM"))
            return ScriptedMessages::RunDialog(dialog, name, text);
        Texts << text;
        return text == QStringLiteral("No message received!") ? TERRFORM::ResultRetry : TERRFORM::ResultAbort;
    }
    QStringList Texts;
};
} // namespace

// A refusal held back comes in one go with the replies held behind it: it is still the refusal
// the user is told of, not a reply with a wrong function.
TEST_F(BackInStep, ALateRefusalWithRepliesBehindItIsTheRefusal) {
    Seed(1, {5});
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 650, .lateException = 2});
    RetryWhileSilent msgs;
    Word v = 0;
    EXPECT_FALSE(ReadRegister(1, 5, v));
    ASSERT_FALSE(msgs.Texts.isEmpty());
    EXPECT_TRUE(msgs.Texts.last().contains(QStringLiteral("Register No. Error Reported by the K7")))
        << msgs.Texts.join('|').toStdString();
    EXPECT_FALSE(msgs.Texts.contains(QStringLiteral("Function No. returned does not match!")));
}
