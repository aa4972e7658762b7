#pragma once
// Acts while a request is on the link and its reply not yet in: what a user's click meets when
// it comes in the middle of another window's read.
#include "link/serial.h"
#include "tests/support/test_turns.h"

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

// Whether `frame` (a request, or its first six bytes) is the read of two registers that brings a
// station back in step: no other request of the program gets a reply of its shape.
inline bool IsResyncRead(const QByteArray &frame) {
    return frame.size() >= 6 && frame[1] == char(3) && frame[4] == 0 && frame[5] == char(2);
}
