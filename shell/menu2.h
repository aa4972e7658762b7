#pragma once
// The main window. It owns the timers that give the whole program its time base.
#include "model/drivetimers.h"
#include "shell/eventlog.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

class QDockWidget;
class QPlainTextEdit;
class QToolButton;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    TDriveTimers Timers;
    QTimer &WatchdogTimer = Timers.WatchdogTimer;
    QTimer &Delay = Timers.Delay;
    QTimer &DelayTimer2 = Timers.DelayTimer2;

    // ---- Event log (shell/eventlog.cpp)
    QDockWidget *InfoC = nullptr;         // the panel across the bottom
    QPlainTextEdit *InfoCenter = nullptr; // its memo: one line per event
    QToolButton *SpeedButton1 = nullptr;  // open
    QToolButton *SpeedButton2 = nullptr;  // copy
    QToolButton *SpeedButton3 = nullptr;  // print
    QToolButton *SpeedButton4 = nullptr;  // save
    QToolButton *SpeedButton5 = nullptr;  // clear
    QToolButton *ShowEventLog = nullptr;  // status bar

    void AddToEventLog(const QString &text);
    QStringList EventLogLines() const;
    void PrinterSetup1Click();
    void SpeedButton2Click();
    void OpenEventLogClick();
    void SaveEventLogClick();
    void ClearInfoClick();
    void ShowEventLogClick();
    // Shows or hides the panel as OptShowEventLog says.
    void ApplyEventLogVisibility();

private:
    void CreateEventLogPanel();
};

extern TMainForm *MainForm;
