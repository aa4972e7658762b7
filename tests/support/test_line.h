#pragma once
// The owner of the serial line that a window under test is given: the scheduler the test made,
// or one that lives for the whole test program when it made none.
#include "link/scheduler.h"

inline LinkScheduler &TestLine() {
    if (LinkScheduler *current = LinkScheduler::Current())
        return *current;
    static LinkScheduler *const own = new LinkScheduler;
    return *own;
}
