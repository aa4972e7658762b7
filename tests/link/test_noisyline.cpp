// A line as a live RS485 network has it: broken copies of replies, stray bytes, resyncs answered
// late, a drive off the line for a while, drives that stop answering, two drives behind one adapter
// that answers in turn. Only a whole reply of the station answers its request; no read ever takes
// another register's value, and what one station does costs the others nothing.
#include "tests/link/link_fixture.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"

#include <QElapsedTimer>

#include <memory>
#include <random>
#include <vector>

using drivesim::Faults;
using drivesim::SlowAdapter;

namespace {
Word Own(int station, int reg) {
    return Word(1000 * station + 111 * reg);
}

class NoisyLineBase : public LinkTest {
protected:
    void Seed(int station, const std::vector<int> &regs) {
        for (const int reg : regs)
            sim.SetRegister(station, reg, Own(station, reg));
    }
    // Reads round `regs` of `station` for `ms`, every value checked; how many reads were good.
    int ReadRound(int station, const std::vector<int> &regs, int ms) {
        QElapsedTimer clock;
        clock.start();
        int good = 0;
        for (size_t k = 0; clock.elapsed() < ms; ++k) {
            const int reg = regs[k % regs.size()];
            Word v = 0;
            if (ReadRegisterQuiet(Word(station), Word(reg), v)) {
                ++good;
                EXPECT_EQ(v, Own(station, reg))
                    << "station " << station << " register " << reg << " at " << clock.elapsed() << " ms";
            } else {
                EXPECT_EQ(v, 0);
            }
        }
        return good;
    }
    // Requests to `station` in the drive's log, in order.
    std::vector<drivesim::Request> RequestsTo(int station) const {
        std::vector<drivesim::Request> out;
        for (const drivesim::Request &r : sim.Log())
            if (!r.frame.isEmpty() && r.frame[0] == char(station))
                out.push_back(r);
        return out;
    }
    static int RegisterOf(const drivesim::Request &r) {
        return r.frame.size() >= 4 ? (quint8(r.frame[2]) << 8 | quint8(r.frame[3])) : -1;
    }
};

// ---- Whatever the line brings, no read takes another register's value

struct NoiseCase {
    const char *name;
    // Sets the line up on the drive; `seed` for what it draws.
    void (*arm)(drivesim::DriveSim &sim, unsigned seed);
    int ms; // reads go on this long
};

class NoisyLine : public NoisyLineBase, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoisyLine, NoReadEverGivesAnotherRegistersValue) {
    const NoiseCase &c = GetParam();
    const std::vector<int> regs{1, 2, 3, 4, 5, 6};
    Seed(1, regs);
    c.arm(sim, 7);
    ReadRound(1, regs, c.ms);
    // The line quiet again: in step, every read good and the register's own.
    sim.SetFaults({});
    sim.SetRequestHook(nullptr);
    sim.SetSlowAdapter({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.HoldsReplies(); }, 10000));
    QTest::qWait(300);
    for (int round = 0; round < 2; ++round)
        for (const int reg : regs) {
            Word v = 0;
            EXPECT_TRUE(ReadRegisterQuiet(1, Word(reg), v)) << "register " << reg;
            EXPECT_EQ(v, Own(1, reg)) << "register " << reg;
        }
}

// Each request draws its own faults from `make`, seeded.
void DrawPerRequest(drivesim::DriveSim &sim, unsigned seed, Faults (*make)(std::mt19937 &)) {
    auto drawn = std::make_shared<std::mt19937>(seed);
    sim.SetFaults(make(*drawn));
    drivesim::DriveSim *drive = &sim;
    sim.SetRequestHook([drive, drawn, make](const drivesim::Request &) { drive->SetFaults(make(*drawn)); });
}

INSTANTIATE_TEST_SUITE_P(
    Link, NoisyLine,
    ::testing::Values(
        // Every reply first comes with its CRC broken, then whole 150 ms later.
        NoiseCase{"ABrokenCopyFirst",
                  [](drivesim::DriveSim &sim, unsigned) { sim.SetFaults(Faults{.brokenCopyMs = 150}); },
                  2500},
        // 30 % of the replies up to 400 ms late, in turn, stray bytes after half of the replies.
        NoiseCase{"StrayBytesAfterLateReplies",
                  [](drivesim::DriveSim &sim, unsigned seed) {
                      sim.SetSlowAdapter({.lagMs = 1, .extraMs = 400, .extraPercent = 30, .seed = seed});
                      sim.SetFaults(Faults{.strayBytes = 3, .strayGapMs = 60});
                  },
                  4000},
        // Stray bytes after every reply.
        NoiseCase{"StrayBytesAfterEveryReply",
                  [](drivesim::DriveSim &sim, unsigned) { sim.SetFaults(Faults{.strayBytes = 2}); }, 1500},
        // One reply a second late, and every resync answered 1.5-2 s late, what comes meanwhile
        // held behind it.
        NoiseCase{"ResyncsAnsweredLate",
                  [](drivesim::DriveSim &sim, unsigned seed) {
                      sim.SetSlowAdapter({.seed = seed,
                                          .lateReply = 1,
                                          .lateReplyMs = 1000,
                                          .resyncLateMs = 1500,
                                          .resyncExtraMs = 500,
                                          .inTurn = true});
                  },
                  9000},
        // The drive off the line for 2 s, then answering again what it gets after its return.
        NoiseCase{"AnOutage", [](drivesim::DriveSim &sim, unsigned) { sim.Outage(2000, 0, 300); }, 4000},
        // The drive off the line while one of its replies is held 1 s late.
        NoiseCase{"AnOutageBehindALateReply",
                  [](drivesim::DriveSim &sim, unsigned) {
                      sim.SetSlowAdapter({.lateReply = 3, .lateReplyMs = 1000});
                      sim.Outage(1500, 0, 600);
                  },
                  4500}),
    [](const auto &info) { return std::string(info.param.name); });

class NoisyLineTimes : public NoisyLineBase {};

// A drive back from an outage answers what it got after its return, not the oldest request: its
// first reply tells no lateness, and the next request for another register does not wait one out.
TEST_F(NoisyLineTimes, AnOutageIsNoLateness) {
    Seed(1, {1, 2});
    constexpr int OutageMs = 3000;
    sim.Outage(OutageMs, 1, 0);
    QElapsedTimer clock;
    clock.start();
    Word v = 0;
    // As the keypad asks the status at every pass: the same request over and over.
    bool back = false;
    while (!back && clock.elapsed() < OutageMs + 2000) {
        back = ReadRegisterQuiet(1, 1, v);
        QTest::qWait(50);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(v, Own(1, 1));
    QElapsedTimer next;
    next.start();
    ASSERT_TRUE(ReadRegisterQuiet(1, 2, v));
    EXPECT_EQ(v, Own(1, 2));
    // The silence the owed replies may take, not the outage.
    EXPECT_LT(next.elapsed(), OutageMs / 3) << "the read of another register after the drive's return";
}

// One drive's late reply is that drive's: another drive that goes silent meanwhile costs its own
// attempts, each a reply time-out, not the first one's lateness at every attempt.
TEST_F(NoisyLineTimes, ALatenessIsTheStationsOwn) {
    sim.AddStation(2);
    const std::vector<int> regs{1, 2, 3, 4};
    Seed(1, regs);
    Seed(2, regs);
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 2000, .station = 2});
    ReadRound(2, regs, 4000); // learned
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.HoldsReplies(); }, 5000));
    EXPECT_EQ(ReadRound(1, regs, 300) > 0, true);
    sim.AimFaults(1, -1, Faults{.silent = true});
    sim.ClearLog();
    for (const int reg : regs) {
        Word v = 0;
        EXPECT_FALSE(ReadRegisterQuiet(1, Word(reg), v));
    }
    const std::vector<drivesim::Request> log = RequestsTo(1);
    ASSERT_GE(log.size(), 8u);
    qint64 longest = 0;
    for (size_t i = 1; i < log.size(); ++i)
        longest = std::max(longest, log[i].msecsSinceStart - log[i - 1].msecsSinceStart);
    // Station 2's 2 s are not station 1's: the longest gap is the silence waited once.
    EXPECT_LT(longest, 1000) << "between two requests to the silent station";
}

// A drive that stops answering: the silence once, then each attempt is a reply time-out, with no
// silence waited before every one; a resync its reply could still take is not sent again meanwhile.
TEST_F(NoisyLineTimes, ASilentDriveCostsItsAttemptsAndNoMore) {
    ResponseDelayMs = 30; // time-out 300 ms: the waits stand out of the machine's load
    Reopen();
    const std::vector<int> regs{1, 2, 3, 4};
    Seed(1, regs);
    EXPECT_GT(ReadRound(1, regs, 200), 0);
    sim.AimFaults(1, -1, Faults{.silent = true});
    Word v = 0;
    EXPECT_FALSE(ReadRegisterQuiet(1, 1, v)); // given up: owed
    EXPECT_FALSE(ReadRegisterQuiet(1, 2, v)); // the silence once
    sim.ClearLog();
    for (const int reg : {3, 4, 1}) {
        EXPECT_FALSE(ReadRegisterQuiet(1, Word(reg), v));
        EXPECT_EQ(v, 0);
    }
    const std::vector<drivesim::Request> log = RequestsTo(1);
    ASSERT_GE(log.size(), 2u);
    const qint64 spent = log.back().msecsSinceStart - log.front().msecsSinceStart;
    // Three reads of five attempts of 300 ms: at most 4.5 s from the first request to the last;
    // a silence at every attempt makes it 9.
    EXPECT_LT(spent, 6000) << "three reads of a silent drive";
    for (const drivesim::Request &r : log)
        EXPECT_TRUE(IsResyncRead(r.frame)) << "no request for a register while out of step";
}

// A reply that is no whole frame makes the next attempt go at once: its own check sees to what
// comes, no silence is waited between the attempts.
TEST_F(NoisyLineTimes, BrokenRepliesAreRetriedAtOnce) {
    ResponseDelayMs = 30;
    Reopen();
    Seed(1, {1});
    for (const Faults &f : {Faults{.badCrc = true}, Faults{.wrongFunction = true}}) {
        sim.SetFaults(f);
        sim.ClearLog();
        Word v = 0;
        EXPECT_FALSE(ReadRegisterQuiet(1, 1, v));
        const std::vector<drivesim::Request> log = RequestsTo(1);
        ASSERT_EQ(log.size(), 5u);
        // Five attempts answered at once: a silence of a time-out before each would be 1.2 s.
        EXPECT_LT(log.back().msecsSinceStart - log.front().msecsSinceStart, 600);
        sim.SetFaults({});
        QTest::qWait(1000);
    }
}

// ---- Two drives behind one adapter that answers in turn

class SharedAdapter : public NoisyLineBase {};

// Answers the communication error window with Abort, and keeps its texts.
class AbortErrors : public ScriptedMessages {
public:
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        if (name != QStringLiteral("TERRFORM"))
            return ScriptedMessages::RunDialog(dialog, name, text);
        Texts << text;
        return TERRFORM::ResultAbort;
    }
    QStringList Texts;
};

// Every reply 150-250 ms late, in turn: the replies that one drive still owes come before the
// other's. The other's attempts are not given up while they come: every read answers, with its own
// value, and no error window opens.
TEST_F(SharedAdapter, BothStationsReadTheirOwnValuesWithoutAnErrorWindow) {
    AbortErrors msgs;
    sim.AddStation(3);
    sim.AddStation(7);
    const std::vector<int> regs{1, 2, 3, 4, 5};
    Seed(3, regs);
    Seed(7, regs);
    sim.SetSlowAdapter({.lagMs = 150, .extraMs = 100, .extraPercent = 100, .seed = 3, .inTurn = true});
    int good = 0;
    for (int round = 0; round < 3; ++round)
        for (const int reg : regs)
            for (const int station : {3, 7}) {
                Word v = 0;
                msgs.Texts.clear();
                if (ReadRegister(Word(station), Word(reg), v)) {
                    ++good;
                    EXPECT_EQ(v, Own(station, reg)) << "station " << station << " register " << reg;
                }
                EXPECT_TRUE(msgs.Texts.isEmpty()) << "station " << station << " register " << reg << ": "
                                                  << msgs.Texts.join('|').toStdString();
            }
    EXPECT_EQ(good, 30);
}

// A frame with another station's address answers that station only when it owes a reply of that
// shape: a misaddressing drive's write replies do not answer a read another station owes.
TEST_F(SharedAdapter, AMisaddressedFrameAnswersNothingOwedOfAnotherShape) {
    sim.AddStation(2);
    const std::vector<int> regs{1, 2, 3, 4};
    Seed(1, regs);
    Seed(2, regs);
    // Station 2's next reply 1.5 s late; station 1 answers its writes with station 2's address.
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = 1500, .station = 2});
    Word v = 0;
    EXPECT_FALSE(ReadRegisterQuiet(2, 1, v)); // owed
    sim.AimFaults(1, 50, Faults{.wrongAddress = true});
    EXPECT_FALSE(WriteRegisterQuiet(1, 50, 7));
    sim.AimFaults(1, 50, Faults{.count = 0});
    // Station 2 still owes its late replies: its next reads wait them out and take their own.
    for (const int reg : {2, 3, 4, 2}) {
        if (ReadRegisterQuiet(2, Word(reg), v))
            EXPECT_EQ(v, Own(2, reg)) << "register " << reg;
    }
}
} // namespace
