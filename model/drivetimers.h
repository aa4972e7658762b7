#pragma once
// The main window's three timers: the reply time-out watchdog (interval `ResponseDelayMs`),
// the 25 ms `Delay` and the 1 ms `DelayTimer2`. The main window owns one; tests make their own.
// Of several sets alive the newest counts the ticks; when it goes, the one before takes over.
//
// Each timer runs only while a wait counts its ticks and stops itself when none does, so an
// idle program sleeps. Started for a wait, its ticks fall where they would have fallen had it
// run all along since it was set up: a wait ends after as many ticks, as long after, as before.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TTickTimer : public QTimer {
public:
    using QTimer::QTimer;
    // Ticks fall on this moment and every interval after it, from now on.
    void RestartClock();
    // Starts the timer, its first tick on the next moment of its clock; running, it goes on.
    void StartOnClock();
    bool Running() const { return isActive() || firstTick_ != 0; }
    void Halt();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QElapsedTimer clock_;
    int firstTick_ = 0; // the one-off timer up to the first tick, 0 when none waits
};

class TDriveTimers : public QObject {
    Q_OBJECT
public:
    explicit TDriveTimers(QObject *parent = nullptr);
    ~TDriveTimers() override;

    TTickTimer WatchdogTimer;
    TTickTimer Delay;
    TTickTimer DelayTimer2;

    // The Communications Setup changes the watchdog interval when it applies settings.
    void SetResponseDelay(int ms);

    void WatchdogTimerTimer();
    void DelayTimerTimer();
    void DelayTimer2Timer();

    static TDriveTimers *Instance();

private:
    // Runs the timers of the waits open now, and runs each again when a wait opens.
    void Serve();
};
