#pragma once
// The status and fault diagnosis window: reads sixteen status registers of one drive, one per
// step, and shows its run state, live values, terminals, analog inputs, active fault and fault
// log, once or continuously; shares the link with the keypad; demo mode; the fault status report.
#include "link/scheduler.h"
#include "panels/liveframe.h"
#include "panels/statusdata.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class LostLinkSign;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QToolBar;
class Led;
class LedBar;
class TPageControl;
class TReportPreview;

// The read-out runs as the status reader of the link scheduler: one register read per step.
class TStatFault : public QDialog, private LinkPoller {
    Q_OBJECT
public:
    explicit TStatFault(LinkScheduler &scheduler, QWidget *parent = nullptr);
    ~TStatFault() override;

    // ---- Controls, by the names the program knows them by
    QMainWindow *MenuBars = nullptr;
    QToolBar *StatusBar = nullptr; // the "Status Menu" tool bar
    QAction *StartStat = nullptr, *STOPB = nullptr, *PrintB = nullptr, *dxBarButton38 = nullptr,
            *DemoMode = nullptr, *CloseB = nullptr, *DigitalOperator1 = nullptr, *ScanNetw = nullptr,
            *SHOWNW = nullptr, *HELP = nullptr;
    QComboBox *NODE1 = nullptr;
    QCheckBox *Repeat1 = nullptr;
    LedBar *Gauge1 = nullptr;
    LostLinkSign *COMMLOSTLABEL = nullptr;
    TPageControl *PageControl1 = nullptr;
    Led *READY = nullptr, *FAULT = nullptr, *STOP = nullptr, *RUN = nullptr, *REV = nullptr;
    std::array<QLabel *, 8> U{};     // U01..U07 at 1..7
    std::array<QLabel *, 8> UUnit{}; // their unit labels
    std::array<QLabel *, 8> UCaption{};
    Led *ERRLED = nullptr;
    QLabel *FLTCODE = nullptr, *FLTDES = nullptr;
    std::array<QLabel *, 4> FLT{}; // FLT1..FLT3 at 1..3
    QPushButton *BitBtn3 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    std::array<Led *, 8> S{}; // S1..S7 at 1..7
    Led *R1A = nullptr, *R1B = nullptr, *R2A = nullptr;
    QLabel *AIN_PCT = nullptr, *AIN_V = nullptr, *AIN_MA = nullptr;
    QLabel *AIN2_PCT = nullptr, *AIN2_V = nullptr, *AIN2_MA = nullptr;

    // ---- The keypad beside the window (no parent of ours); the Keypad command stays off without it.
    QPointer<QWidget> Keypad;

    // ---- State of the read-out
    bool StatusStopRequested = false;
    bool StatusKeypadRequested = false;
    int StatusStep = 0;
    StatusReading StatusData; // the cycle being read
    int StatusNodeIndex = 0;
    bool StatusPreviewOpen = false;
    // What the window shows: the last complete cycle (or demo pass).
    StatusDisplay Shown;

    // The demo's numbers, 0..254 each; tests put their own.
    std::function<int()> Random;

    // ---- Handlers
    void FormShow();
    void FormActivate();
    void StartStatClick();
    void STOPBClick();
    void CloseBClick();
    void FormClose();
    void DemoModeClick();
    void DigitalOperator1Click();
    void ScanNetwClick();
    void SHOWNWClick();
    void Node1Change();
    void dxBarButton38Click();
    void HELPClick();
    void PrintBClick();
    void Setbar(Word Position);

    // One read of the cycle (the step in StatusStep); in demo mode every step gets a number.
    // `turn` may be null where nothing is read from the drive (the demo).
    bool ReadStatusStep(LineTurn *turn, Word Step, Word Register, Word &Value);
    bool ReadStatusPass(LineTurn *turn);
    void ShowStatusData();
    void DisableStatusNodeSelect();
    void EnableStatusNodeSelect();

    // One step of the read-out: the next register of the cycle.
    void LinkStep(LineTurn &turn) override;
    // A cycle reads one station: the one the window showed as the cycle began.
    Word StepStation() const override;
    bool LoopRunning() const;
    // The program's scheduler, or the window's own when the program runs none.
    LinkScheduler &Scheduler();
    // The preview of the last report, while it is open.
    TReportPreview *Preview() const;

    // The station a pass reads: the node combo's number in network mode (0 for "No Network"),
    // else StationAddress; 0 when that is no address 1..254.
    Word PassStation() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override; // Esc and the close box: Exit
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    QWidget *BuildDriveStatusPage();
    QWidget *BuildInputsPage();
    QWidget *BuildOutputsPage();
    QWidget *BuildAnalogPage();
    void BuildBars();
    void FillNodeList();
    void ShowDisplay(); // puts Shown on the controls
    void EndLoop();
    void SaveBarLayout();
    // Whether read-out `run` (a Start) has ended since: stopped, closed, or followed by another
    // Start. A read that waited through its end shows nothing.
    bool RunEnded(quint64 run) const { return run != run_ || StatusStopRequested || !LoopRunning(); }
    // A window shown again shows no reading of before until its first read.
    void ClearReadings();
    // A reading of a node other than the one the list names now goes: the window shows "not
    // read" until that node's first cycle.
    void ForgetOtherNodesReading();

    LinkScheduler &scheduler_;
    QPointer<TReportPreview> preview_;
    bool noStationSaid_ = false;
    Word cycleStation_ = 0; // the station the cycle under way reads
    // The last cycle shown, which the report prints, and the node it was read from as the list
    // names it; the window itself shows it only while its list names that node.
    StatusDisplay lastRead_;
    QString shownNode_;
    Word shownStation_ = 0; // the station whose reading the window shows; 0: none, or the demo's
    bool closing_ = false;
    quint64 run_ = 0; // counts the Starts
    LiveCaption caption_{*this, QStringLiteral("Status and Fault Diagnoses")};
};

// The main window's Diagnostics command: the window made for this use, shown modally over
// `parent` and freed after. `keypad` is the keypad it may show beside itself.
void RunStatusWindow(LinkScheduler &scheduler, QWidget *parent, QWidget *keypad = nullptr);
