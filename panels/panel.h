#pragma once
// The keypad: the drive's operator panel on the PC. It switches the drive to serial control,
// sends RUN, STOP, RESET, direction and the frequency reference, and shows the drive's state and
// five monitor values. It never sends by itself: the link scheduler runs its update pass, by the
// token it shares with the readers of the other live windows.
#include "link/scheduler.h"
#include "model/records.h"
#include "panels/panelmonitor.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class Knob;
class Led;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolBar;
class SevenSegmentDisplay;

class TOPERATOR : public QDialog, public LinkPoller {
    Q_OBJECT
public:
    explicit TOPERATOR(LinkScheduler &scheduler);
    ~TOPERATOR() override;

    // ---- Controls, by their names
    QMenuBar *Bar = nullptr;
    QToolBar *ToolBar = nullptr;
    QAction *ON1 = nullptr, *OFF1 = nullptr, *Exit1 = nullptr;
    QAction *ScanNetwork1 = nullptr, *ShowNetwork1 = nullptr, *Help1 = nullptr;
    QComboBox *NODE1 = nullptr;
    QLabel *COMMLOSTLABEL = nullptr;
    QLabel *CMDLABEL = nullptr; // a command that failed, or the wait for the drive to stop
    QLineEdit *REF1 = nullptr;
    QLabel *REFUNIT = nullptr;
    std::array<QComboBox *, 6> Monitor{}; // Monitor1..Monitor5
    std::array<QLabel *, 5> SIG{};        // SIG1..SIG4
    Led *CSEQ = nullptr, *CSEQ2 = nullptr, *CREF = nullptr, *CREF2 = nullptr;
    SevenSegmentDisplay *DISPLAY1 = nullptr;
    QPushButton *STOP1 = nullptr, *REV1 = nullptr, *RESET1 = nullptr, *UPKEY1 = nullptr, *DOWNKEY1 = nullptr;
    Led *FWDLED = nullptr, *REVLED = nullptr, *RUNLED = nullptr, *FAULTLED = nullptr;
    Knob *FKNOB = nullptr;
    QLabel *MaxFreqLabel = nullptr, *Ext1 = nullptr;
    QFrame *FAULTDISPLAY = nullptr;
    QLabel *FLT0L = nullptr, *FLT0F = nullptr, *FLT0X = nullptr;
    QTimer *CommLostTimer = nullptr;

    // ---- Routines
    void LinkStep(LineTurn &turn) override { Update_status(turn); }
    void Update_status(LineTurn &turn);
    void InitKeypadRegisters();
    void KeypadLedOn(int Index);
    void KeypadLedOff(int Index);
    void FormShow();
    // No light, fault or motor state of the drive shown before.
    void ForgetLights();
    bool BuildKeypadMonitorLists(char Group, const QString &SubGroups);
    void ShowBeside(); // the readers' Keypad command
    // Shows the keypad beside the live window `owner` that opened it, offline (no polling) or
    // with communication as that window is. While `owner` is shown, the keypad stays above the
    // main window and beside it.
    void ShowBeside(QWidget *owner, bool offline);
    // The offline state the next show takes; without one, the show takes PanelOffline.
    void SetOpenOffline(bool offline) { openOffline_ = offline; }
    bool OpenedOffline() const { return openedOffline_; }
    QWidget *Owner() const { return owner_; }
    bool KeptAbove() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    // ---- Control handlers
    void STOP1Click();
    void REV1Click();
    void RESET1Click();
    void REF1Exit();
    void FKNOBChange(double position);
    void FKNOBRelease();
    void ON1Click() { ReqSerialOn = true; }
    void OFF1Click() { ReqSerialOff = true; }
    void Exit1Click();
    void NODE1Change(int index);
    void ScanNetwork1Click();
    void ShowNetwork1Click();
    void Help1Click();
    void UPKEY1Click();
    void DOWNKEY1Click();

    // ---- Keypad state (requests are consumed by the next pass)
    bool ReqSerialOn = false, ReqSerialOff = false, ReqStop = false, ReqRun = false, ReqReset = false,
         ReqDirection = false, ReqReference = false;
    bool KeypadClosing = false;
    bool KeypadMotorRunning = false;
    bool KeypadReverse = false;
    bool RunLedBlink = false;
    double KeypadMaxFrequency = 60.0;
    Word KeypadRefScale = 100;
    int KeypadNodeIndex = 0;
    int KeypadDisplayTurn = 0;
    int KeypadListMode = 9;
    KeypadSignalTable Signals;
    // After "go back to REMOTE" was answered Yes, serial OFF waits for the drive to stop.
    bool WaitingForStop() const { return stopWait_.isValid(); }
    // Whether serial ON kept the sources of a station in this session.
    bool SourcesKept(int station) const;
    // A command the user pressed that has not gone out. A serial OFF that waits for the drive to
    // stop is not: it goes out from a pass, once the status word says stopped.
    bool CommandWaiting() const override {
        return ReqStop || ReqRun || ReqReset || ReqDirection || ReqReference || ReqSerialOn ||
               (ReqSerialOff && !WaitingForStop());
    }
    // Sends the first waiting command now, with no display read: another command that holds the
    // line calls it between two of its own requests. A command that cannot go out (the port gone,
    // or the station no longer the one the keypad shows) is dropped and shown and logged as not
    // sent; one the drive does not take is shown and logged as failed.
    void SendWaitingCommand(LineTurn &turn) override;
    // The station the waiting commands were pressed for: the one the node list showed.
    int CommandStation() const { return commandStation_; }
    // The window is closing and sends the commands still waiting first.
    bool SendingBeforeClose() const { return closeSending_; }
    // The last pass found the link lost: the lights and values shown are the last pass's.
    bool ShowsStale() const { return stale_; }

    static constexpr int StopWaitMs = 60000;
    static const QString BarLayoutKey;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void CreateControls();
    bool RunPendingCommand(LineTurn &turn, Word status);
    bool SerialOn(LineTurn &turn);
    bool SerialOff(LineTurn &turn, Word status);
    void Refresh(LineTurn &turn, Word status);
    // Reads the maximum frequency of the turn's station into KeypadMaxFrequency; false: not read.
    bool ReadMaxFrequency(LineTurn &turn);
    void RefreshMonitorDisplay(LineTurn &turn);
    void CommandFailed(const QString &command, Word station);
    void CommandDone();
    void CloseQuery();
    void CloseWindow();
    void SendBeforeClose();
    void SendWaitingCommands(LineTurn &turn);
    bool AnyRequest() const {
        return ReqStop || ReqRun || ReqReset || ReqDirection || ReqReference || ReqSerialOn || ReqSerialOff;
    }
    // Every waiting command shown and logged as not sent to `station`; the texts shown.
    QStringList DropWaiting(int station, bool keepStopWait = false);
    void ShowNotSent(int station, bool keepStopWait = false);
    // Whether the waiting commands may still go to StationAddress: in a network, only while it is
    // the station the node list showed when they were pressed and the network table lists it.
    bool CommandTargetHolds() const;
    void UpdateCaption();
    void FocusReference();
    // What the closing send could not get out (`failed`: the command the drive did not take) is
    // dropped, logged and told: on the keypad, which polls on, or, when its owner closed it, in a
    // message once it has closed.
    void NotSent(const QString &failed = {});
    void FinishClose();
    void WhenLinkFree(std::function<void(LineTurn &)> job);
    void SetStale(bool stale);
    // The station the keypad shows is now `address` (0: none): commands pressed for another one
    // are not sent, and the displays wait for their first reading from it.
    void ShowStation(int address);
    void ClearDisplays();
    void PaintDisplays();
    void DisplayReadFailed(int turn);
    void DisplayRead(int turn);
    void CheckDisplayAges();
    void SetOwner(QWidget *owner);
    void KeepAbove(bool above);
    void PlaceBesideOwner();
    void FillNodeList();
    void SyncNodeList();
    bool ConfirmReference();
    void ApplyNodeText(const QString &text);
    double ReferenceNumber() const;
    bool SignalRowsCurrent() const;

    QPointer<LinkScheduler> scheduler_;
    QWidget *focusSink_ = nullptr; // holds the keyboard while the key in use is disabled
    QPointer<QWidget> owner_;
    std::optional<bool> openOffline_;
    bool openedOffline_ = false;
    bool programmaticClose_ = false;
    bool finishing_ = false;
    bool closeSending_ = false;
    bool closeWithOwner_ = false; // another window closes the keypad: it goes, sent or not
    bool commandSent_ = false;
    bool stale_ = false;
    bool knobKeyed_ = false;
    bool aboveAllowed_ = true; // the place found covers none of the owner's controls
    bool refKeyed_ = false;    // a key typed in the reference edit in this activation
    std::array<bool, 255> kept_{};
    QElapsedTimer stopWait_;
    bool knobPressed_ = false;
    int listFirmware_ = -1;
    Word listBuild_ = 0;
    bool destroying_ = false;
    bool inCommand_ = false;
    int commandPromptBase_ = 0; // the prompts open when the running command began
    int commandStation_ = 0;
    int maxStation_ = 0;    // the station KeypadMaxFrequency was read from; 0: none
    int lightsStation_ = 0; // the station the lights and the motor state were read from; 0: none
    // Each display's last reading is current: read from the station shown, and no read of it and
    // no status read failed since.
    std::array<bool, 6> displayRead_{};
    // When each display was last read, how long its reads lately take to come round, and whether
    // its reading has gone unrenewed for twice that (the line stalled by a late reply).
    std::array<QElapsedTimer, 6> displayReadAt_{};
    std::array<qint64, 6> displayGap_{};
    std::array<bool, 6> displayAged_{};
    QTimer *ageTimer_ = nullptr;
};

extern TOPERATOR *OPERATOR;

// Keys for the reference edit: digits, "." and the keys that edit without typing.
QString KeypadReferenceFilter(const QString &text);
