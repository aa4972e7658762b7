// Replies that come late, after their request was given up or sent again: a read reply names no
// register, so none may ever be taken for the next request's. The receive-all against a drive that
// answers late, or through an adapter that answers every request late and in turn, compared
// register by register with what the drive holds.
#include "tests/link/transfer_fixture.h"

#include <cmath>
#include <map>
#include <random>

using drivesim::Faults;

namespace {
// The first rows of the table, B000..B008: lists and numbers, each given a value of its own so that
// one taken for its neighbour shows.
constexpr int Rows = 9;
const Word DriveValues[Rows] = {2, 1, 0, 1, 5, 6123, 1017, 345, 678};

// How a receive-all of those rows ended, row by row.
struct Received {
    int read = 0, ignored = 0;
};

class LateReplies : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        if (HasFatalFailure())
            return;
        ParamCount = Rows; // a short table keeps the runs against a slow drive short
        OptIgnoreCommErrors = true;
        for (int i = 1; i <= Rows; ++i) {
            ParamRec &r = *ParamList[i];
            sim.SetRegister(1, r.Tag, DriveValues[i - 1]);
            // What program memory holds: never what the drive holds.
            r.ModeValues[0] = r.EditType == 1 ? 99.0f : float(DriveValues[i - 1] + 11) / r.Scale;
        }
    }
    void TearDown() override {
        sim.SetRequestHook(nullptr);
        OptIgnoreCommErrors = false;
        TransferTest::TearDown();
    }

    // Runs the receive-all; every value it took must be the drive's own, and every one it could not
    // read must be in the log and keep program memory.
    Received ReceiveAndCompare() {
        Received result;
        ScriptedMessages msgs; // nothing may be shown: a value taken for another may be unknown
        bool received = false;
        received = ReceiveAllParameters(ParamList, 0);
        EXPECT_TRUE(received);
        for (int i = 1; i <= Rows; ++i) {
            const ParamRec &r = *ParamList[i];
            const QString line =
                QStringLiteral("Parameter receive error NO#: ") + TransferCode(r) + QLatin1Char(' ') + r.Name;
            if (Log.contains(line + QStringLiteral(" IGNORED!"))) {
                ++result.ignored;
                EXPECT_EQ(r.TransferValue, r.ModeValues[0]) << TransferCode(r).toStdString();
                continue;
            }
            ++result.read;
            EXPECT_EQ(std::lround(r.TransferValue * r.Scale), DriveValues[i - 1])
                << TransferCode(r).toStdString() << " took " << r.TransferValue;
        }
        EXPECT_EQ(Logged(QStringLiteral("Parameter receive error NO#: ")), result.ignored);
        return result;
    }
};

struct LateCase {
    const char *name;
    int lateMs;
    int count; // late replies before the drive answers in time again; -1: all of them
};

class LateDrive : public LateReplies, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateDrive, NoReplyIsTakenForAnotherRequest) {
    const LateCase &c = GetParam();
    // The reply time-out at a response delay of 10 ms is 90 to 100 ms.
    sim.SetFaults(Faults{.lateMs = c.lateMs, .count = c.count});
    const Received r = ReceiveAndCompare();
    // How many come in time depends on the load of the machine; what was taken never does.
    EXPECT_EQ(r.read + r.ignored, Rows);
}

INSTANTIATE_TEST_SUITE_P(Link, LateDrive,
                         ::testing::Values(LateCase{"Late50", 50, -1}, LateCase{"Late90", 90, -1},
                                           LateCase{"Late95", 95, -1}, LateCase{"Late100", 100, -1},
                                           LateCase{"Late150", 150, -1}, LateCase{"Late95First3", 95, 3},
                                           LateCase{"Late100First3", 100, 3},
                                           LateCase{"Late150First3", 150, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RandomCase {
    const char *name;
    int responseDelayMs;
    int maxLateMs;
    unsigned seed;
};

class RandomlyLateDrive : public LateReplies, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(RandomlyLateDrive, NoReplyIsTakenForAnotherRequest) {
    const RandomCase &c = GetParam();
    ResponseDelayMs = c.responseDelayMs;
    ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
    // Each reply late by its own amount, some in time and some after their time-out: a late one
    // may come after the attempt that was sent again has had its reply.
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int> late(0, c.maxLateMs);
    sim.SetFaults(Faults{.lateMs = late(random)});
    sim.SetRequestHook([&](const drivesim::Request &) { sim.SetFaults(Faults{.lateMs = late(random)}); });
    const Received r = ReceiveAndCompare();
    sim.SetRequestHook(nullptr);
    EXPECT_EQ(r.read + r.ignored, Rows);
    EXPECT_GT(r.read, 0);
}

// Replies up to twice the reply time-out late: at 10 ms the time-out is 90 to 100 ms, at 25 ms
// 225 to 250 ms.
INSTANTIATE_TEST_SUITE_P(Link, RandomlyLateDrive,
                         ::testing::Values(RandomCase{"UpTo180At10", 10, 180, 1},
                                           RandomCase{"UpTo180At10Again", 10, 180, 7},
                                           RandomCase{"UpTo400At25", 25, 400, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// The first reply to each register far beyond its time-out and the one to the attempt sent again
// late as well: both come after the master has moved on, unless it waits for them.
TEST_F(LateReplies, LateReplyThenLateReplyToTheRetry) {
    std::map<int, int> seen; // requests per register
    for (int i = 1; i <= Rows; ++i)
        sim.AimFaults(1, ParamList[i]->Tag + MasterBaseAddress, Faults{.lateMs = 250, .count = 1});
    sim.SetRequestHook([&](const drivesim::Request &r) {
        const int reg = Byte(r.frame[2]) << 8 | Byte(r.frame[3]);
        if (++seen[reg] == 1)
            sim.AimFaults(1, reg, Faults{.lateMs = 150, .count = 1});
    });
    const Received r = ReceiveAndCompare();
    EXPECT_EQ(r.read + r.ignored, Rows);
    EXPECT_GT(r.read, 0);
}

// 30 % of the replies late by up to 400 ms, each on its own. At a response delay of 15 ms the
// reply time-out is 135 to 150 ms.
class ThirtyPercentLate : public LateReplies, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ThirtyPercentLate, UpTo400) {
    ResponseDelayMs = 15;
    ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
    std::mt19937 random(GetParam());
    const auto next = [&random] {
        const bool late = std::uniform_int_distribution<int>(0, 99)(random) < 30;
        return Faults{.lateMs = late ? std::uniform_int_distribution<int>(0, 400)(random) : 0};
    };
    sim.SetFaults(next());
    sim.SetRequestHook([&](const drivesim::Request &) { sim.SetFaults(next()); });
    const Received r = ReceiveAndCompare();
    EXPECT_EQ(r.read + r.ignored, Rows);
    EXPECT_GT(r.read, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, ThirtyPercentLate, ::testing::Values(3u, 5u, 8u),
                         [](const auto &info) { return "Seed" + std::to_string(info.param); });

struct AdapterCase {
    const char *name;
    drivesim::SlowAdapter adapter;
};

class SlowAdapter : public LateReplies, public ::testing::WithParamInterface<AdapterCase> {};

// Every reply late, beyond the reply time-out of 90 to 100 ms, some later still, and every
// request answered in turn: the master gets each value, late, and only from its own register.
TEST_P(SlowAdapter, EveryValueIsTheRegistersOwn) {
    sim.SetSlowAdapter(GetParam().adapter);
    const Received r = ReceiveAndCompare();
    EXPECT_EQ(r.read, Rows) << "every request is answered";
    if (GetParam().adapter.extraPercent == 0) {
        EXPECT_EQ(sim.OverlapCount(), 0) << "no request for another register while a reply is owed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Link, SlowAdapter,
    ::testing::Values(AdapterCase{"Lag150", {.lagMs = 150}}, AdapterCase{"Lag250", {.lagMs = 250}},
                      AdapterCase{"Lag250Some400",
                                  {.lagMs = 250, .extraMs = 150, .extraPercent = 30, .seed = 5}}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
