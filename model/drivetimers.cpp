/*
 * TTickTimer is a QTimer with a phase clock: however often it is stopped and started, its ticks
 * stay on the grid set by RestartClock, using a one-off precise timer for the first tick after a
 * start. TDriveTimers owns three of these and counts their ticks into the global wait flags
 * `ReplyTimedOut`, `DelayElapsed` and `DelayFineElapsed`. It installs OnWait callbacks so that
 * opening a wait starts the matching timer. Sets stack in `g_instances`; only the newest counts
 * ticks and holds the callbacks, and on destruction it hands them back to the one before.
 */
#include "model/drivetimers.h"

#include "model/vardrive.h"

#include <QTimerEvent>

#include <vector>

// ---- TTickTimer

void TTickTimer::RestartClock() {
    // A pending first tick aimed at the old grid is cancelled along with it.
    clock_.start();
    if (firstTick_) {
        QObject::killTimer(firstTick_);
        firstTick_ = 0;
    }
}

void TTickTimer::StartOnClock() {
    if (isActive())
        return;
    if (!clock_.isValid())
        clock_.start();
    const qint64 period = qint64(interval()) * 1000000;
    // With a 25 ms interval and 60 ms on the clock, 60 mod 25 is 10, so the lead is 15 ms. At
    // exactly 50 ms the lead is a full 25 ms.
    const qint64 lead = period - clock_.nsecsElapsed() % period; // up to the next tick, (0, period]
    // Rounded up to whole milliseconds so the first tick never comes early.
    const int ms = int((lead + 999999) / 1000000);
    start();
    // Running as it is from now, the timer would tick a whole interval late; a one-off timer
    // gives the first tick in its place.
    if (ms < interval())
        firstTick_ = QObject::startTimer(ms, Qt::PreciseTimer);
}

void TTickTimer::Halt() {
    stop();
    if (firstTick_) {
        QObject::killTimer(firstTick_);
        firstTick_ = 0;
    }
}

void TTickTimer::timerEvent(QTimerEvent *event) {
    // The first tick, whichever timer brings it: then every interval from there.
    if (firstTick_ && (event->timerId() == firstTick_ || event->timerId() == timerId())) {
        QObject::killTimer(firstTick_);
        firstTick_ = 0;
        if (!isActive())
            return; // stopped meanwhile
        // Restarting puts the following regular ticks a full interval after this one.
        start();
        // The event carries the regular timer's id, which QTimer's handler checks before emitting
        // `timeout`.
        QTimerEvent tick(timerId());
        QTimer::timerEvent(&tick);
        return;
    }
    QTimer::timerEvent(event);
}

// ---- TDriveTimers

namespace {
// The timer sets alive, newest last: the newest one serves the waits, and when it goes the one
// before it takes over again.
std::vector<TDriveTimers *> g_instances;

void ServeNobody() {
    // With no set left, nothing may start a timer of a destroyed set.
    ReplyTimedOut.OnWait = nullptr;
    DelayElapsed.OnWait = nullptr;
    DelayFineElapsed.OnWait = nullptr;
}
} // namespace

TDriveTimers *TDriveTimers::Instance() {
    return g_instances.empty() ? nullptr : g_instances.back();
}

TDriveTimers::TDriveTimers(QObject *parent) : QObject(parent) {
    for (TTickTimer *t : {&WatchdogTimer, &Delay, &DelayTimer2}) {
        t->setTimerType(Qt::PreciseTimer);
        t->RestartClock();
    }
    // Falls back to 10 ms when `ResponseDelayMs` is not positive.
    WatchdogTimer.setInterval(ResponseDelayMs > 0 ? ResponseDelayMs : 10);
    Delay.setInterval(25);
    DelayTimer2.setInterval(1);
    connect(&WatchdogTimer, &QTimer::timeout, this, &TDriveTimers::WatchdogTimerTimer);
    connect(&Delay, &QTimer::timeout, this, &TDriveTimers::DelayTimerTimer);
    connect(&DelayTimer2, &QTimer::timeout, this, &TDriveTimers::DelayTimer2Timer);
    g_instances.push_back(this);
    // The newest set takes over the callbacks at once.
    Serve();
}

TDriveTimers::~TDriveTimers() {
    // Only the serving set hands the callbacks on; an older set going away leaves them alone.
    const bool serving = Instance() == this;
    std::erase(g_instances, this);
    if (!serving)
        return;
    if (TDriveTimers *before = Instance())
        before->Serve();
    else
        ServeNobody();
}

void TDriveTimers::Serve() {
    ReplyTimedOut.OnWait = [this] { WatchdogTimer.StartOnClock(); };
    DelayElapsed.OnWait = [this] { Delay.StartOnClock(); };
    DelayFineElapsed.OnWait = [this] { DelayTimer2.StartOnClock(); };
    // A flag still false means its wait is open, so its timer starts now rather than at the next
    // OnWait.
    if (!ReplyTimedOut)
        WatchdogTimer.StartOnClock();
    if (!DelayElapsed)
        Delay.StartOnClock();
    if (!DelayFineElapsed)
        DelayTimer2.StartOnClock();
}

void TDriveTimers::SetResponseDelay(int ms) {
    WatchdogTimer.setInterval(ms > 0 ? ms : 10);
    // The new interval's ticks are counted from now.
    WatchdogTimer.RestartClock();
}

void TDriveTimers::WatchdogTimerTimer() {
    // Ticks of an older set, or ticks after the wait has ended, are dropped and stop the timer.
    if (ReplyTimedOut || Instance() != this) {
        WatchdogTimer.Halt(); // nobody waits on it
        return;
    }
    ++ReplyTimeoutTicks;
    // The tenth tick sets the time-out: with a 10 ms interval, that is 100 ms.
    if (ReplyTimeoutTicks > 9) {
        ReplyTimedOut = true;
        ReplyTimeoutTicks = 0;
        WatchdogTimer.Halt();
    }
}

void TDriveTimers::DelayTimerTimer() {
    if (DelayElapsed || Instance() != this) {
        Delay.Halt();
        return;
    }
    ++DelayTickCount;
    // With a `DelayTickLimit` of 4 and the 25 ms interval, the wait ends after 100 ms.
    if (DelayTickCount >= DelayTickLimit) {
        DelayElapsed = true;
        DelayTickCount = 0;
        Delay.Halt();
    }
}

void TDriveTimers::DelayTimer2Timer() {
    if (DelayFineElapsed || Instance() != this) {
        DelayTimer2.Halt();
        return;
    }
    ++DelayFineTickCount;
    // Each tick counts 1 ms, so the limit is the wait in milliseconds.
    if (DelayFineTickCount >= DelayFineTickLimit) {
        DelayFineElapsed = true;
        DelayFineTickCount = 0;
        DelayTimer2.Halt();
    }
}
