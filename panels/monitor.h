#pragma once
// The monitor panel: up to four drive signals live on meters of the user's choice, of one drive or
// of several on a network, and the PID tuner below them. Its loop is a reader of the link
// scheduler: the first step reads the references the meters need, every later step is one pass
// over monitor slots 1..4 and the PID slot 5 in turn.
#include "link/scheduler.h"
#include "model/records.h"
#include "panels/liveframe.h"
#include "panels/monitormeters.h"
#include "panels/setmoni.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <array>

class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;
class QToolBar;
class TReportPreview;
class Knob;
class LostLinkSign;
class StripChart;
class ToggleSwitch;

class TMoni : public QDialog, public LinkPoller {
    Q_OBJECT
public:
    // A panel made at start-up builds its controls when it is first shown, so that start-up does
    // not wait for them; one made for a use builds them at once.
    enum class Build { Now, AtFirstShow };
    explicit TMoni(LinkScheduler &scheduler, QWidget *parent = nullptr, Build build = Build::Now);
    ~TMoni() override;
    void EnsureBuilt();
    bool Built() const { return built_; }
    void setVisible(bool visible) override;

    static const QString SettingsKey; // the panel's registry store

    // ---- Controls, by the names the program knows them by
    QMainWindow *MenuBars = nullptr;
    QToolBar *MonitorMenu = nullptr;
    QAction *StartB = nullptr, *StopB = nullptr, *OpenFileButton = nullptr, *SaveFileButton = nullptr,
            *PrintButton = nullptr, *SetupPrinter1 = nullptr, *DemoMode = nullptr, *ExitButton = nullptr,
            *DigitalOperator1 = nullptr, *PrintPID = nullptr, *ScanNetw = nullptr, *SHOWNW = nullptr,
            *HELP = nullptr;
    std::array<QAction *, 4> MeterTypeMonitor{}; // the Setup menu's commands of monitors 1..3 at 1..3
    std::array<QComboBox *, 5> MonSig{};         // MonSig1..MonSig4 at 1..4
    std::array<QComboBox *, 6> Node{};           // Node1..Node4 at 1..4, NODE5 at 5
    std::array<MonitorMeterSlot, 5> Meters{};    // the meters of monitors 1..4
    std::array<QLabel *, 5> EXTLABEL{};
    std::array<QPushButton *, 5> Scale{}; // Scale01..Scale04
    QLabel *NodeNote = nullptr;           // says once that a slot has no drive address
    LostLinkSign *COMMLOSTLABEL = nullptr;
    // The keypad beside the window (no parent of ours); the Keypad command stays off without it.
    QPointer<QWidget> Keypad;

    // The PID panel
    QWidget *Panel1 = nullptr;
    ToggleSwitch *PID_ON = nullptr;
    Knob *PKNOB = nullptr, *IKNOB = nullptr, *DKNOB = nullptr;
    QLabel *PGAIN_LBL = nullptr, *ITIME_LBL = nullptr, *DTIME_LBL = nullptr;
    QPushButton *GainP = nullptr, *GainM = nullptr, *IPlus = nullptr, *IMinus = nullptr, *DPlus = nullptr,
                *DMinus = nullptr, *PGB = nullptr, *ITB = nullptr, *DTB = nullptr, *ClearGraph = nullptr,
                *CopyGraph = nullptr;
    StripChart *PIDCHART = nullptr;
    QLabel *PFBV = nullptr, *PINV = nullptr, *POTV = nullptr, *PidNote = nullptr;
    QComboBox *TIMEBASE = nullptr;
    ColourShape *Sig1Color = nullptr, *Sig2Color = nullptr, *Sig3Color = nullptr;

    // ---- State of the panel
    bool MonitorStopRequested = false;
    Word MonitorListFirmware = 1000;
    int MonitorSignalCount = 0;
    std::array<int, 6> MonitorNodeIndex{};
    bool PidAvailable = false;
    Word PidMode = 0, PidGain = 0, PidIntegralTime = 0, PidDerivativeTime = 0;
    bool PidSetPRequested = false, PidSetIRequested = false, PidSetDRequested = false;
    bool MonitorPreviewOpen = false;
    MonitorMeterSettings Settings;
    Word MonitorFreqDivisor = 100; // divisor of frequency signals
    int MonitorPointIndex = 0;     // the chart point the last update added
    int Pass = 0;                  // the pass position 1..5 of the last pass

    // ---- Handlers
    void FormShow();
    void StartBClick();
    void STOPBClick();
    void ExitButtonClick();
    void FormClose();
    void DigitalOperator1Click();
    void ScanNetwClick();
    void SHOWNWClick();
    void HELPClick();
    void ScaleClick(int n);
    void MonitorSetup(int n);
    bool FillMonitorSignalLists(char Group, const QString &SubGroups);
    void ResetMonitorControls();
    void DisableMonitorNodeSelect();
    void EnableMonitorNodeSelect();
    void FillNodeList();
    void ApplySettings();
    void TIMEBASEChange();
    void ClearGraphClick();
    void CopyGraphClick();
    void PIDCHARTClick();
    void PIDCHARTCursorChange();
    void SigColorMouseDown(int channel); // 0..2: Sig1Color..Sig3Color

    // The signal record (list number in MonitorList) of slot n, 0 when its combo has no selection.
    int SlotRow(int n) const;
    bool SlotUsed(int n) const;
    // The station slot n (1..5) reads: the node combo's number in network mode, else
    // StationAddress; 0 when that is no address 1..254.
    Word SlotStation(int n) const;

    bool LoopRunning() const;

    // ---- The setup file, the demo and the readout report
    void Savesetup1Click();
    void Loadsetup1Click();
    QTimer *DemoTimer = nullptr; // made at the first demo
    int MonitorDemoStep = 1;
    // The demo's random fractions, 0 <= f < 1; empty: the system's generator.
    std::function<double()> DemoRandom;
    void DemoModeClick();
    void DemoTimerTimer();
    bool DemoRunning() const;
    void print1Click();
    void PrintPIDClick();
    // The preview of the last readout report, while it is open.
    TReportPreview *Preview() const;
    // The window that a meter setup shows (the Meter Selection); tests put their own in its place.
    std::function<void(int slot)> MeterDialog;
    TSETMONI *SETMONI = nullptr;        // made at the first meter setup, then reused
    bool MonitorShowMeterDialog = true; // false while a setup file's types are applied

    // The meters and charts of a running loop are drawn at most once in this many milliseconds.
    static constexpr int RefreshMs = 40;

    void LinkStep(LineTurn &turn) override;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the close box
    void closeEvent(QCloseEvent *event) override;

private:
    // The lost-link sign's display of the PID pass (the slots are 1 to 4).
    static constexpr int PidDisplay = 5;
    // A click that opens a prompt runs once the read on the line is over, never inside its wait.
    void WhenIdle(std::function<void()> job) { scheduler_.RunWhenIdle(this, std::move(job)); }
    void BuildWindow();
    void BuildMonitor(int n, QWidget *parent);
    QWidget *BuildPidPanel(QWidget *parent);
    void BuildBars();
    // False, and told, when it could not be stored.
    bool SaveBarLayout();
    bool StartReads(LineTurn &turn); // the first step: references, PID mode and gains
    void SlotPass(LineTurn &turn, int n);
    void PidPass(LineTurn &turn);
    // After a gain write of `value` from `knob`: a write the drive did not take is logged, shown
    // while the panel is, and the knob goes back to `drives`, the gain the drive is known to hold.
    void WrittenGain(bool written, Word value, Knob *knob, Word &drives, const char *what);
    void EndLoop();
    void CloseKeypad();
    // The meters, the value labels and the charts are drawn at most once in RefreshMs, just before
    // a request goes out so that they paint while it is on the wire; every read still adds its
    // chart point at once.
    void RefreshIfDue();
    void Refresh();
    void NoStation(int n);
    // Whether run `run` (a Start) has ended since: stopped, closed, or followed by another Start.
    // A read that waited through its end shows nothing.
    bool RunEnded(quint64 run) const { return run != run_ || !started_ || MonitorStopRequested; }
    // A panel shown again shows no reading of before until its first read.
    void ClearReadings();
    // A slot (1..4, or the PID display 5) showing a reading of a node its combo no longer names
    // shows "not read" again, until the node named has been read.
    void ForgetOtherNodesReadings();
    void ClearSlotReading(int n);
    void ClearPidReading();
    // The three references of slot n from `station`, which the slot reads from now on.
    bool ReadSlotReferences(LineTurn &turn, int n, Word station);
    void ApplyKnobRanges();
    void SetKnobRange(Knob *knob, Word reg, double divisor, int decimals);
    LinkScheduler &Scheduler();

    LinkScheduler &scheduler_;
    bool built_ = false;
    bool started_ = false;   // the reader runs and has done its reads of Start
    bool readsDone_ = false; // Start's reads are over
    quint64 run_ = 0;        // counts the Starts
    LiveCaption caption_{*this, QStringLiteral("Monitor Panel")};
    // Whether any slot or the PID pass has a signal and a station to read.
    bool SomethingToRead() const;
    int emptyPasses_ = 0;
    bool closing_ = false;
    std::array<bool, 6> noStationSaid_{};
    std::array<bool, 5> chartHeld_{};     // the slot's chart collects points until the next refresh
    std::array<QString, 3> pidTexts_;     // feedback, input and output, not yet shown
    std::array<Word, 3> pidSetStation_{}; // the node each Set (P, I, D) was pressed for
    std::array<Word, 6> shownStation_{};  // the node whose reading each slot shows; 0: none
    std::array<Word, 6> refsStation_{};   // the node each slot's references were read from
    bool pidDue_ = false;
    bool pidChartHeld_ = false;
    QElapsedTimer sinceRefresh_;
    QPointer<TReportPreview> preview_;
};

// The main window's Monitor command: PanelOffline := not CommOnline, the panel made at start-up
// beside `parent` (without one, a panel made for this use) shown modally, with `keypad` beside it.
void RunMonitorPanel(LinkScheduler &scheduler, QWidget *parent, QWidget *keypad = nullptr);
