#pragma once
// The main window. It owns the timers that give the whole program its time base.
#include "model/drivetimers.h"

#include <QMainWindow>

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    TDriveTimers Timers;
    QTimer &WatchdogTimer = Timers.WatchdogTimer;
    QTimer &Delay = Timers.Delay;
    QTimer &DelayTimer2 = Timers.DelayTimer2;
};

extern TMainForm *MainForm;
