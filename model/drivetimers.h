#pragma once
// The main window's three timers: the reply time-out watchdog (interval `ResponseDelayMs`),
// the 25 ms `Delay` and the 1 ms `DelayTimer2`. The main window owns one; tests make their own.
// Of several sets alive the newest counts the ticks; when it goes, the one before takes over.
#include <QObject>
#include <QTimer>

class TDriveTimers : public QObject {
    Q_OBJECT
public:
    explicit TDriveTimers(QObject *parent = nullptr);
    ~TDriveTimers() override;

    QTimer WatchdogTimer;
    QTimer Delay;
    QTimer DelayTimer2;

    // The Communications Setup changes the watchdog interval when it applies settings.
    void SetResponseDelay(int ms);

    void WatchdogTimerTimer();
    void DelayTimerTimer();
    void DelayTimer2Timer();

    static TDriveTimers *Instance();
};
