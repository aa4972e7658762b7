#include "model/drivetimers.h"

#include "model/vardrive.h"

#include <vector>

namespace {
// The timer sets alive, newest last: the newest one serves the waits, and when it goes the one
// before it takes over again, the 1 ms timer included.
std::vector<TDriveTimers *> g_instances;

void ServeFineWaits(TDriveTimers *timers) {
    if (!timers) {
        FineTimerDemandHook = nullptr;
        return;
    }
    FineTimerDemandHook = [timers](bool on) {
        if (on && !timers->DelayTimer2.isActive())
            timers->DelayTimer2.start();
    };
}
} // namespace

TDriveTimers *TDriveTimers::Instance() {
    return g_instances.empty() ? nullptr : g_instances.back();
}

TDriveTimers::TDriveTimers(QObject *parent) : QObject(parent) {
    for (QTimer *t : {&WatchdogTimer, &Delay, &DelayTimer2})
        t->setTimerType(Qt::PreciseTimer);
    WatchdogTimer.setInterval(ResponseDelayMs > 0 ? ResponseDelayMs : 10);
    Delay.setInterval(25);
    DelayTimer2.setInterval(1);
    connect(&WatchdogTimer, &QTimer::timeout, this, &TDriveTimers::WatchdogTimerTimer);
    connect(&Delay, &QTimer::timeout, this, &TDriveTimers::DelayTimerTimer);
    connect(&DelayTimer2, &QTimer::timeout, this, &TDriveTimers::DelayTimer2Timer);
    WatchdogTimer.start();
    Delay.start();
    g_instances.push_back(this);
    ServeFineWaits(this);
}

TDriveTimers::~TDriveTimers() {
    const bool serving = Instance() == this;
    std::erase(g_instances, this);
    if (serving)
        ServeFineWaits(Instance());
}

void TDriveTimers::SetResponseDelay(int ms) {
    WatchdogTimer.setInterval(ms > 0 ? ms : 10);
}

void TDriveTimers::WatchdogTimerTimer() {
    if (ReplyTimedOut || Instance() != this)
        return;
    ++ReplyTimeoutTicks;
    if (ReplyTimeoutTicks > 9) {
        ReplyTimedOut = true;
        ReplyTimeoutTicks = 0;
    }
}

void TDriveTimers::DelayTimerTimer() {
    if (DelayElapsed || Instance() != this)
        return;
    ++DelayTickCount;
    if (DelayTickCount >= DelayTickLimit) {
        DelayElapsed = true;
        DelayTickCount = 0;
    }
}

void TDriveTimers::DelayTimer2Timer() {
    if (DelayFineElapsed || Instance() != this) {
        DelayTimer2.stop(); // nobody waits on it
        return;
    }
    ++DelayFineTickCount;
    if (DelayFineTickCount >= DelayFineTickLimit) {
        DelayFineElapsed = true;
        DelayFineTickCount = 0;
    }
}
