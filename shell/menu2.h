#pragma once
// The main window. It owns the timers that give the whole program its time base, the menus and
// toolbars of every command, the picture, the event log and the status bar.
#include "link/scheduler.h"
#include "model/drivetimers.h"
#include "shell/eventlog.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class MainWindowServices;
class ShellServices;
class TDrivePicture;
class TStatusPanel;
class TTreeCombo;
class TUpdateCheck;
enum class ModelSource;

// The program's version as the update check and the settings know it.
extern const QString ProgramVersion; // "1.21.00"

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // `line` outlives the window and every window made after it.
    explicit TMainForm(LinkScheduler &line, QWidget *parent = nullptr);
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
    QTimer Timer1;                 // one-shot start-up questions
    QTimer WelcomeTimer;           // one-shot welcome window
    QTimer CheckUpdateStartTimer;  // one-shot silent update check
    QTimer FlashTimer;             // blinks the update panel
    QLabel *URL = nullptr;         // the web-site link at the top right
    QLabel *UpdatePanel = nullptr; // status bar: update check
    QString WebSiteAddress;
    QString SupportMailAddress;
    bool FirstShowDone = false;
    bool ProgramEnded = false; // FormClose ran: the program ends

    // ---- Menus and toolbars (shell/mainmenus.cpp). One action per command; a toolbar button runs
    // the action of its menu entry and shows the action's short caption.
    QMenu *FileMenu = nullptr;
    QMenu *DriveMenu = nullptr;   // "K7 Drive "
    QMenu *StartupMenu = nullptr; // "&Startup"
    QToolBar *MainBar = nullptr;  // "Main"
    QToolBar *ParametersBar = nullptr;
    QAction *New1 = nullptr;
    QAction *LoadDrivefile1 = nullptr;
    QAction *LoadBackupfile1 = nullptr;
    QAction *SaveFile = nullptr;
    QAction *SaveDriveFile1 = nullptr;
    QAction *UserInformation1 = nullptr;
    QAction *Programsetup1 = nullptr;
    std::array<QAction *, 5> HIS{}; // reopen entries 1..4
    QAction *ExitProgram = nullptr;
    QAction *GoOnline1 = nullptr; // the menu's "Go Online/Offline"
    QAction *OLN = nullptr;       // the large check-style button
    QAction *Drive_Selection = nullptr;
    QAction *SerialSetup1 = nullptr;
    QAction *Readsettingsfromdrive1 = nullptr;
    QAction *Writesettingstodrive1 = nullptr;
    QAction *RestoreDefault = nullptr;
    QAction *InitializeDrive = nullptr;
    QAction *GroupBasic = nullptr;
    QAction *GroupAdvanced = nullptr;
    QAction *dxBarLargeButton9 = nullptr; // "Parameters": pops up Basic / Advanced
    QMenu *ParametersPopup = nullptr;
    QAction *Memory1 = nullptr;
    QAction *DriveSettings1 = nullptr;
    QAction *ModifiedParameters = nullptr;
    QAction *search = nullptr;
    QAction *Programsettingstodrive1 = nullptr;
    QAction *CompareFiletodrive1 = nullptr;
    QAction *Quick = nullptr;
    QAction *Visualprogramming1 = nullptr;
    QAction *Keypad = nullptr;
    QAction *MonitorPanel = nullptr;
    QAction *Diagnostics = nullptr;
    QAction *TrendRecorder = nullptr;
    QAction *Autotuning = nullptr;
    TDrivePicture *Image1 = nullptr;

    // The action behind a command handler ("OLNClick", "NewClick" ...); nullptr for an unknown name.
    QAction *CommandAction(const QString &handler) const;
    // Enables the entries whose windows or hooks are there now.
    void UpdateHookedEntries();

    // ---- Status bar (shell/drivecmds.cpp)
    TStatusPanel *StatusPanel1 = nullptr;     // link
    TStatusPanel *StatusPanel2 = nullptr;     // drive type
    TStatusPanel *StatusPanelClass = nullptr; // default voltage class
    QToolButton *SpeedButton6 = nullptr;      // search
    void UpdateStatusBar();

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
    // The proxy and update settings, read by the first show once it has read the addresses.
    void LoadProxySettings();

    // Windows and checks of other parts of the program; each may stay empty and is then skipped.
    std::function<void()> StartupQuestionsHook; // Timer1
    std::function<void()> WelcomeHook;          // WelcomeTimer; it starts the update check itself
    std::function<void()> CheckUpdateHook;      // CheckUpdateStartTimer
    // The whole quick setup command; its entry is disabled while this is empty.
    std::function<void()> QuickSetupHook;
    // Shows the visual setup window modally; its entry is disabled while this is empty.
    std::function<void()> VisualSetupHook;
    // The visual setup's network toolbar follows the main window's.
    std::function<void(bool visible)> VisualNetworkBarHook;

    // ---- Start-up and quitting (shell/startup.cpp)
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
    void Programsetup1Click();

    // ---- File commands (shell/filecmds.cpp)
    void NewClick();
    void LoadDrivefile1Click();
    void LoadBackupfile1Click();
    void SaveFileClick();
    // Save as...: true when program memory was written to a file.
    bool SaveDriveFile1Click();
    void CompareFiletodrive1Click(LineTurn &turn);
    // Reopen file n (1..4).
    void HISClick(int n);
    void HIS1Click() { HISClick(1); }
    void HIS2Click() { HISClick(2); }
    void HIS3Click() { HISClick(3); }
    void HIS4Click() { HISClick(4); }
    void RefreshReopenMenu();
    void ShowReopenItem(int Slot, const QString &Path);
    // The project information dialog, then the overview, as the options ask after a file load.
    void AfterLoadWindows();
    // The file dialog, then the question about unsaved changes; empty when either was answered no.
    QString ChooseFileToLoad(const QString &title, const QString &filter);
    // What Open, Open backup and Compare to file share: header pass, model switch, the whole file
    // (`fullMode` 1 or 2) into program memory, log, project data, caption and status bar. Any failure
    // puts everything back; false: the command stops.
    bool LoadFileIntoMemory(const QString &path, ModelSource source, int fullMode);

    // ---- Drive commands (shell/drivecmds.cpp)
    // The drive to talk to in network mode; false: the command stops. A scan it makes runs in
    // `turn`, the turn of the command that asks, or (null) in one of its own.
    bool NetworkPrelude(LineTurn *turn);
    bool NetworkPrelude(LineTurn *turn, const QString &Question);
    // What a command checks before it talks to the drive: no transfer running, the link online (else
    // `offline` runs, or the information `offlineMessage` is shown) and, in network mode, the drive
    // picked. False: the command stops.
    bool DriveCommandReady(LineTurn &turn, const std::function<void()> &offline);
    bool DriveCommandReady(LineTurn &turn, const QString &offlineMessage);
    // Identifies the drive, takes over its model where it differs and receives all its parameters.
    bool ReceiveFromIdentifiedDrive(LineTurn &turn, ModelSource Source);
    // The commands that talk to the drive run in a turn of the line from start to end.
    void Readsettingsfromdrive1Click(LineTurn &turn);
    void DriveSettings1Click(LineTurn &turn);
    void Writesettingstodrive1Click(LineTurn &turn);
    void WriteAllToDrive(LineTurn &turn);
    // The drive's firmware F against the program's: equal, or a newer one the user accepts. Otherwise
    // the warning and, where it helps, the Drive Selection; false: the command stops.
    bool FirmwareAccepted(LineTurn &turn, int F);
    void Programsettingstodrive1Click(LineTurn &turn);
    void CompareDriveToMemory(LineTurn &turn);
    void RestoreDefaultClick(LineTurn &turn);
    void InitializeDriveClick(LineTurn &turn);
    void Memory1Click();
    void MemorySettings1Click();
    void ModifiedParametersClick();
    // Shows the Drive Selection window modally; its Scan Drive works in `turn` when one is given.
    void ShowDriveSelection(LineTurn *turn = nullptr);

    // ---- Launchers (shell/mainmenus.cpp)
    void UserInformation1Click();
    void GroupBasicClick();
    void GroupAdvancedClick();
    void dxBarLargeButton9Click();
    void searchClick();
    void SpeedButton6Click() { searchClick(); }
    void QuickClick();
    void Visualprogramming1Click();
    void MonitorPanelClick();
    // The status window, made for this use and freed after.
    void DiagnosticsClick();
    void AutotuningClick();

    // ---- Going online (shell/online.cpp)
    void OLNClick(LineTurn &turn);
    // Communications Setup; its Test and the scans after it work in `turn` when one is given.
    void SerialSetup1Click(LineTurn *turn = nullptr);
    void Drive_Selection_Click(LineTurn &turn);
    // The start-up questions that Timer1 runs once.
    void StartupQuestions();
    // Reads the drive into program memory and saves it as a recovery backup. `askToSave`: unsaved
    // changes are offered for saving first (the caller has not asked yet).
    void BackupDriveToFile(LineTurn &turn, bool askToSave = true);
    // The online button shows the link's state.
    void SyncOnlineButton();

    // ---- Network
    QToolBar *NetworkBar = nullptr; // "Networking Menu"
    TTreeCombo *NETWORK = nullptr;
    QAction *GoNetwork = nullptr;
    QAction *ScanNetwork = nullptr;
    QTreeWidgetItem *NetworkRoot() const;
    void ScanNetworkClick(LineTurn &turn);
    void GoNetworkClick();

    // ---- Live-window launchers (shell/launchers.cpp)
    void KeypadClick();
    // The trend recorder window, made at start-up; the status bar is refreshed after it.
    void TrendRecorderClick();
    // Shows the network toolbars in network mode and hides them for a single drive.
    void ShowNetworkBars();
    void SetNetworkBarsVisible(bool visible);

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

    // The program's one owner of the serial line: every command that talks to a drive runs
    // through it. Made at program start, before this window, and handed to it.
    LinkScheduler &Line() const { return line_; }
    // `job` in `turn` when the caller has one, else in a turn of its own (at once when the line is free).
    void InTurn(LineTurn *turn, const std::function<void(LineTurn &)> &job);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateEventLogPanel();
    void CreateStartupControls();
    void CreateMenus();
    // After the Help menu: the Main bar's help button, the command table and the status bar.
    void CompleteBarsAndStatus();
    void CreateHelpMenu();
    void CreateNetworkBar();
    void InstallCommandHooks();
    void RemoveCommandHooks();
    void RestoreBarLayout();
    bool SaveBarLayout(); // false when it could not be stored
    // The connected prompt answered Yes: identify the drive and take it over, with the backup.
    void TakeOverConnectedDrive(LineTurn &turn);
    // The question of the network prelude when the network has not been scanned.
    void OfferNetworkScan(LineTurn *turn, const QString &Question);
    void RunVisualSetup();

    QHash<QString, QAction *> commands_;
    LinkScheduler &line_;
    std::unique_ptr<MainWindowServices> services_; // installed while this is the main window
    ShellServices *previousServices_ = nullptr;    // put back when it goes
};

extern TMainForm *MainForm;
