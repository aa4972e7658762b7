#pragma once
// The owner of the serial line that a window under test is given: the scheduler of the test's
// fixture, or one that lives for the whole test program when the fixture has none.
#include "link/scheduler.h"

// The fixture's scheduler while one is made (see OwnTestLine).
inline LinkScheduler *&FixtureScheduler() {
    static LinkScheduler *scheduler = nullptr;
    return scheduler;
}

inline LinkScheduler &TestLine() {
    if (LinkScheduler *fixture = FixtureScheduler())
        return *fixture;
    static LinkScheduler *const own = new LinkScheduler;
    return *own;
}
