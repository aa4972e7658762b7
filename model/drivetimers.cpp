#include "model/drivetimers.h"

#include "model/vardrive.h"

namespace {
TDriveTimers *g_instance = nullptr;
}

TDriveTimers *TDriveTimers::Instance() {
    return g_instance;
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
    g_instance = this;
    FineTimerDemandHook = [this](bool on) {
        if (on && !DelayTimer2.isActive())
            DelayTimer2.start();
    };
}

TDriveTimers::~TDriveTimers() {
    if (g_instance == this) {
        g_instance = nullptr;
        FineTimerDemandHook = nullptr;
    }
}

void TDriveTimers::SetResponseDelay(int ms) {
    WatchdogTimer.setInterval(ms > 0 ? ms : 10);
}

void TDriveTimers::WatchdogTimerTimer() {
    if (ReplyTimedOut)
        return;
    ++ReplyTimeoutTicks;
    if (ReplyTimeoutTicks > 9) {
        ReplyTimedOut = true;
        ReplyTimeoutTicks = 0;
    }
}

void TDriveTimers::DelayTimerTimer() {
    if (DelayElapsed)
        return;
    ++DelayTickCount;
    if (DelayTickCount >= DelayTickLimit) {
        DelayElapsed = true;
        DelayTickCount = 0;
    }
}

void TDriveTimers::DelayTimer2Timer() {
    if (DelayFineElapsed) {
        DelayTimer2.stop(); // nobody waits on it
        return;
    }
    ++DelayFineTickCount;
    if (DelayFineTickCount >= DelayFineTickLimit) {
        DelayFineElapsed = true;
        DelayFineTickCount = 0;
    }
}
