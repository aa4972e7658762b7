#pragma once
// A test talks to the drive as a command does: it asks the scheduler for a turn of the line and
// makes its requests in it. There is no other way to the register services.
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "tests/support/test_line.h"

#include <QTest>

#include <functional>
#include <type_traits>
#include <utility>

// Runs `job` in a turn of `scheduler`'s line: at once when the line is free, else as soon as it
// is. False when the turn did not come within `timeoutMs`.
inline bool InTurn(LinkScheduler &scheduler, const std::function<void(LineTurn &)> &job,
                   int timeoutMs = 20000) {
    bool ran = false;
    scheduler.RunOwed(&scheduler, [&ran, job](LineTurn &turn) {
        job(turn);
        ran = true;
    });
    return ran || QTest::qWaitFor([&ran] { return ran; }, timeoutMs);
}

// The register services, each call one turn of its own, for tests that talk to the drive between
// the steps of the windows they drive.
class LineForTests {
public:
    explicit LineForTests(LinkScheduler &scheduler) : scheduler_(scheduler) {}

    LinkScheduler &Scheduler() const { return scheduler_; }
    bool Turn(const std::function<void(LineTurn &)> &job) { return InTurn(scheduler_, job); }

    bool WriteRegister(Word station, Word reg, Word value) {
        return Do([&](LineTurn &t) { return t.WriteRegister(station, reg, value); });
    }
    bool WriteRegisterQuiet(Word station, Word reg, Word value) {
        return Do([&](LineTurn &t) { return t.WriteRegisterQuiet(station, reg, value); });
    }
    bool ReadRegister(Word station, Word reg, Word &value) {
        return Do([&](LineTurn &t) { return t.ReadRegister(station, reg, value); });
    }
    bool ReadRegisterIgnorable(Word station, Word reg, Word &value, bool &ignored) {
        return Do([&](LineTurn &t) { return t.ReadRegisterIgnorable(station, reg, value, ignored); });
    }
    bool ReadRegisterQuiet(Word station, Word reg, Word &value) {
        return Do([&](LineTurn &t) { return t.ReadRegisterQuiet(station, reg, value); });
    }
    bool ReadRegisterQuiet2(Word station, Word reg, Word &value) {
        return Do([&](LineTurn &t) { return t.ReadRegisterQuiet2(station, reg, value); });
    }
    bool ReadRegisterQuick(Word station, Word reg, Word &value) {
        return Do([&](LineTurn &t) { return t.ReadRegisterQuick(station, reg, value); });
    }
    bool ReadDriveStatusQuiet(Word &status) {
        return Do([&](LineTurn &t) { return t.ReadDriveStatusQuiet(status); });
    }
    bool ReadDriveRunning(bool &running) {
        return Do([&](LineTurn &t) { return t.ReadDriveRunning(running); });
    }
    bool CheckDriveStopped() {
        return Do([&](LineTurn &t) { return t.CheckDriveStopped(); });
    }
    bool CheckDriveStoppedQuiet(bool *lost = nullptr) {
        return Do([&](LineTurn &t) { return t.CheckDriveStoppedQuiet(lost); });
    }
    bool ReadNoLoadCurrent(Word &value) {
        return Do([&](LineTurn &t) { return t.ReadNoLoadCurrent(value); });
    }
    void RestoreDriveDefaults(int kind) {
        Turn([&](LineTurn &t) { t.RestoreDriveDefaults(kind); });
    }
    // What `f` returns, run in a turn of its own.
    template <class F> auto With(F &&f) -> decltype(f(std::declval<LineTurn &>())) {
        using R = decltype(f(std::declval<LineTurn &>()));
        if constexpr (std::is_void_v<R>) {
            Turn([&](LineTurn &t) { f(t); });
        } else {
            R result{};
            Turn([&](LineTurn &t) { result = f(t); });
            return result;
        }
    }
    bool TransactionPending() const { return scheduler_.TransactionPending(); }
    bool LineParked() const { return scheduler_.LineParked(); }
    int RefusedTransactions() const { return scheduler_.RefusedTransactions(); }
    Word RetryCount() const { return scheduler_.Line().RetryCount(); }

private:
    bool Do(const std::function<bool(LineTurn &)> &request) {
        bool ok = false;
        Turn([&](LineTurn &t) { ok = request(t); });
        return ok;
    }

    LinkScheduler &scheduler_;
};

// Whether a transaction waits for its reply on `line`'s port.
inline bool AnyTransactionPending(const LinkScheduler &line = TestLine()) {
    return line.Port().InTransaction();
}

// A fixture's own scheduler and the register services in its turns, for a fixture to inherit, so
// that its tests call ReadRegister and the rest as a command does in its turn.
struct TestsOwnLine {
    LinkScheduler OwnLine;
};
class OwnTestLine : protected TestsOwnLine, public LineForTests {
public:
    OwnTestLine() : LineForTests(OwnLine), outer_(std::exchange(FixtureScheduler(), &OwnLine)) {}
    ~OwnTestLine() { FixtureScheduler() = outer_; }
    OwnTestLine(const OwnTestLine &) = delete;
    OwnTestLine &operator=(const OwnTestLine &) = delete;

private:
    LinkScheduler *outer_;
};
