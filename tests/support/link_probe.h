#pragma once
// Acts while a request is on the link and its reply not yet in: what a user's click meets when
// it comes in the middle of another window's read.
#include "link/serial.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QTest>
#include <QTimer>

#include <functional>

// Polls every millisecond until a transaction is pending on `line`, then calls `act` once. False
// when no transaction began within `timeoutMs`.
inline bool ActWhileAReplyIsAwaited(const std::function<void()> &act, int timeoutMs = 5000,
                                    const LinkScheduler &line = TestLine()) {
    bool acted = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!acted && AnyTransactionPending(line)) {
            acted = true;
            act();
        }
    });
    probe.start();
    return QTest::qWaitFor([&] { return acted; }, timeoutMs);
}

// Whether `frame` (a request, or its first six bytes) is a read of several registers that brings a
// station back in step: no other request of the program gets a reply of its shape.
inline bool IsResyncRead(const QByteArray &frame) {
    return frame.size() >= 6 && frame[1] == char(3) && frame[4] == 0 && frame[5] >= char(2) &&
           frame[5] <= char(9);
}

// For ActWhileARequestForWaits: a resync read, whatever its register count.
constexpr int ResyncRequest = -1;

// Calls `act` once a request for `reg` (or a resync read, ResyncRequest) went out to `sim` and its
// reply is awaited: from a timer, since a window's reads wait in event loops of their own.
inline bool ActWhileARequestForWaits(const drivesim::DriveSim &sim, int reg,
                                     const std::function<void()> &act) {
    const auto requested = [&sim, reg] {
        for (const drivesim::Request &r : sim.Log())
            if (reg == ResyncRequest
                    ? IsResyncRead(r.frame)
                    : r.frame.size() >= 4 && ((quint8(r.frame[2]) << 8) | quint8(r.frame[3])) == reg)
                return true;
        return false;
    };
    bool acted = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!acted && AnyTransactionPending() && requested()) {
            acted = true;
            act();
        }
    });
    probe.start();
    return QTest::qWaitFor([&] { return acted; }, 10000);
}

// Makes the next reply of `station` to a request for `reg` come late, clears `sim`'s log, and calls
// `act` once that request is on the wire: a user's pick that lands while a read of it waits.
inline bool ActWhileALateReplyIsAwaited(drivesim::DriveSim &sim, int station, int reg,
                                        const std::function<void()> &act) {
    drivesim::Faults late;
    late.lateMs = 40;
    late.count = 1;
    sim.AimFaults(station, reg, late);
    sim.ClearLog();
    return ActWhileARequestForWaits(sim, reg, act);
}
