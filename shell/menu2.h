#pragma once
// The main window. It owns the timers that give the whole program its time base.
#include "model/drivetimers.h"
#include "shell/eventlog.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TTreeCombo;
class TUpdateCheck;

// The program's version as the update check and the settings know it.
extern const QString ProgramVersion; // "1.21.00"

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

    // ---- Start-up and quitting
    QTimer Timer1;                // one-shot start-up questions
    QTimer WelcomeTimer;          // one-shot welcome window
    QTimer CheckUpdateStartTimer; // one-shot silent update check
    QTimer FlashTimer;            // blinks the update panel
    QMenu *FileMenu = nullptr;
    QAction *Programsetup1 = nullptr;
    QAction *ExitProgram = nullptr;
    QLabel *URL = nullptr;         // the web-site link at the top right
    QLabel *UpdatePanel = nullptr; // status bar: update check
    QString WebSiteAddress;
    QString SupportMailAddress;
    bool FirstShowDone = false;
    bool ProgramEnded = false; // FormClose ran: the program ends

    // ---- Help, manual, web site, update check and about box
    QMenu *HelpMenu = nullptr;
    QAction *Contents1 = nullptr;       // Help Contents (F1)
    QAction *UserManual1 = nullptr;     // User manual (PDF)
    QAction *btnHomePage = nullptr;     // Visit us on the web
    QAction *CheckforUpdates = nullptr; // Check for updates
    QAction *About1 = nullptr;          // About
    TUpdateCheck *AutoUpdate = nullptr; // the update component with the update panel
    void GetHelp(const QString &Topic);
    void Contents1Click();
    void MANUAL1();
    void btnHomePageClick();
    void STATUSPANEL4Click();
    void About1Click();
    // The web-site link works once the first show has read an https address.
    void UpdateWebSiteLink();

    // Windows and checks that come later; each may stay empty and is then skipped.
    std::function<void()> StartupQuestionsHook; // Timer1
    std::function<void()> WelcomeHook;          // WelcomeTimer; it starts the update check itself
    std::function<void()> CheckUpdateHook;      // CheckUpdateStartTimer
    std::function<void()> FlashTimerHook;
    std::function<void()> LoadProxySettingsHook;
    std::function<void()> RefreshReopenMenuHook;
    std::function<void()> DriveSelectionHook; // the drive selection command

    void FormCreate();
    void FormShow();
    // The quit questions; false keeps the program running.
    bool FormCloseQuery();
    void FormClose();
    void ExitProgramClick();
    void Timer1Timer();
    void WelcomeTimerTimer();
    void CheckUpdateStartTimerTimer();
    void FlashTimerTimer();
    // Starts the silent update check when the option asks for it, else hides the update panel.
    void StartUpdateCheck();
    void UpdateStatusBar();
    void Programsetup1Click();
    // Save as...: true when program memory was written to a file.
    bool SaveDriveFile1Click();

    // ---- Network
    QToolBar *NetworkBar = nullptr; // "Networking Menu"
    TTreeCombo *NETWORK = nullptr;
    QAction *GoNetwork = nullptr;
    QAction *ScanNetwork = nullptr;
    QTreeWidgetItem *NetworkRoot() const;
    void ScanNetworkClick();
    // Shows the network toolbar in network mode and hides it for a single drive.
    void ShowNetworkBars();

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

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateEventLogPanel();
    void CreateStartupControls();
    void CreateHelpMenu();
    void CreateNetworkBar();
};

extern TMainForm *MainForm;
