#pragma once
// The trend recorder window: its chart of six channels drawn from the recording buffer, the
// signal combos and their labels, the channel scaling, the display options, the visible time
// span and the cursor readout. The window's menus, toolbars and the rest of its status panel
// take these controls and actions into their places.
#include "trend/trendbuffer.h"
#include "trend/trendfile.h"
#include "trend/trendsession.h"
#include "trend/trendsignals.h"

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

class LinkScheduler;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QMainWindow;
class QSlider;
class QTimer;
class QToolBar;
class Led;
class TrendAcquisition;
class SevenSegmentDisplay;
class StripChart;
class TPageControl;
class TTrendPlayback;
class TReportPreview;

// A filled circle that shows a colour and opens a colour choice when pressed.
class TColorCircle : public QWidget {
    Q_OBJECT
public:
    explicit TColorCircle(QWidget *parent = nullptr);
    void SetColour(const QColor &c);
    QColor Colour() const { return colour_; }
    // The outline blinks while the trigger waits on this circle's channel.
    void SetOutline(bool on);
    bool Outline() const { return outline_; }
    QSize sizeHint() const override { return {18, 18}; }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor colour_ = Qt::black;
    bool outline_ = true;
};

class TOscilloscope : public QDialog {
    Q_OBJECT
    // The run this window shows: its channels, trigger, counts, recording and stop request.
    std::unique_ptr<TrendSession> session_ = std::make_unique<TrendSession>();

public:
    explicit TOscilloscope(LinkScheduler &line, QWidget *parent = nullptr);
    ~TOscilloscope() override;
    // The owner of the serial line, by which every read of this window goes.
    LinkScheduler &Line() const { return line_; }
    // The recorder's state apart from the widgets.
    TrendSession &Session() const { return *session_; }

    // ---- the recording and its chart
    const std::shared_ptr<TrendBuffer> &Buffer() const { return session_->Buffer(); }
    StripChart *OSC1 = nullptr;
    TPageControl *PageControl1 = nullptr;
    enum Page { SignalsPage, ScalingPage, TriggeringPage, DisplayPage, AxisPage, TracingPage };

    // ---- per channel, index 1..6 (0 unused)
    std::array<QComboBox *, 7> Signal{};
    std::array<QCheckBox *, 7> SCC{};
    std::array<QLabel *, 7> SC{};
    std::array<QLabel *, 7> SIGSCALE{};
    std::array<TColorCircle *, 7> SIGCOLOR{};
    std::array<QCheckBox *, 7> CB{};
    std::array<QLineEdit *, 7> MINL{}, MAXL{}, SIGUNIT{};
    std::array<QComboBox *, 7> W{};

    // ---- display, axis and cursor controls
    QComboBox *TimeSelect = nullptr;
    TColorCircle *CSRCLR = nullptr;
    QComboBox *GridSelect = nullptr;
    QCheckBox *Showlegend1 = nullptr;
    QCheckBox *AMPM = nullptr;
    QComboBox *YAXISRANGING = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Signal colors"
    QCheckBox *RealVal = nullptr;
    QCheckBox *AutoScaleCheckBox = nullptr, *MinScaleAdjust = nullptr, *MaxScaleAdjust = nullptr;
    QSlider *PKNOB = nullptr;
    QComboBox *TimeBase = nullptr;
    QLabel *Timebase_label = nullptr;
    SevenSegmentDisplay *POSREADOUT = nullptr; // "Recorder Sample#"

    // ---- commands. Those that this window carries out are live here; the others (acquisition,
    // keypad, printing, recording) are switched by the activation and wait for their handlers.
    QAction *NormalModeOn1 = nullptr, *CursorModeOn1 = nullptr, *ScrollModeOn1 = nullptr,
            *ZoomModeOn1 = nullptr;
    QAction *ShowRealValues = nullptr, *ClearB = nullptr, *Legend = nullptr, *GridStyle = nullptr;
    QAction *Trigger1 = nullptr, *SignalScaling = nullptr, *LineWidth = nullptr, *YAxisRange = nullptr;
    QAction *Keypad1 = nullptr, *SampleRate = nullptr, *CustomSampleRate = nullptr, *Start1 = nullptr,
            *Stop1 = nullptr, *PrintBtn = nullptr, *Recording1 = nullptr, *Recording_off1 = nullptr;
    QAction *SaveRecord1 = nullptr, *Export1 = nullptr, *CopytoClipboard1 = nullptr, *Playback1 = nullptr;
    QAction *SelectColors = nullptr;

    // ---- state
    TrendSignalCatalogue Catalogue;
    double TrendTimeSpan = TrendNoTimeSpanDays;
    double TrendXAxisMin = 0, TrendXAxisMax = 0;
    Word TrendListFirmware = 9999;
    bool TrendWindowReady = false;
    bool TrendPlaybackShown = false;
    // The reader of trend files.
    TrendFileReader FileReader;

    // ---- routines
    bool BuildTrendSignalList(char group, std::string_view subGroups);
    void FormActivate();
    // Channel n's value v into the session's buffer at its point, its range shown.
    void Plot_array(int n, double v, double max, double min, bool labelUpdate);
    // What the window shows of the range channel n's points are plotted with: the "100% = "
    // label, the Y range, and the range the cursor readout turns points back with.
    void ShowPlottedRange(int n, double max, double min);
    // Channel n's value label.
    void ShowChannelValue(int n, double v);
    // The record of channel n's signal, or nullptr.
    ParamRec *ChannelRecord(int n) const;
    double CursorSignalValue(int n, double chartValue);
    double PercentToSignalValue(int n, double p, double max, double min);

    // ---- handlers
    void SignalChange(int n);
    void TIMEBASEChange();
    void SCCClick(int n);
    void MINLExit(int n);
    void MAXLExit(int n);
    void REALVALClick();
    void ShowRealValuesClick();
    void ClearBClick();
    void OSC1CursorChange();
    void TimeSelectChange();
    void CSRCLRMouseDown();
    void OSC1MouseDown(Qt::MouseButton button);
    void NormalModeOn1Click();
    void CursorModeOn1Click();
    void ScrollModeOn1Click();
    void ZoomModeOn1Click();
    void Showlegend1Click();
    void LegendClick();
    void AMPMClick();
    void WChange(int n);
    void GridSelectChange();
    void GridStyleClick();
    void SIGCOLORMouseDown(int n);
    void YAXISRANGINGChange();
    void AutoScaleCheckBoxClick();
    void MinScaleAdjustClick();
    void MaxScaleAdjustClick();
    void Trigger1Click();
    void SignalScalingClick();
    void LineWidthClick();
    void YAxisRangeClick();
    void SelectColorsClick();
    void BitBtn1Click();
    void CustRateClick();

    // ---- the trend file and the recorder
    // The header of a recording made now: the chosen signals and the stored levels.
    TrendFileHeader CurrentTrendFileHeader() const;
    void WriteTrendFileHeader();
    void WriteTrendSample(double V1, double V2, double V3, double V4, double V5, double V6);
    void WriteTrendSample(const TrendBuffer::Sweep &values);
    // What the window shows of a line the session wrote.
    void ShowWrittenSample(TrendRecordFile::Written written);
    void CloseTrendFile();
    // The first pass over a trend file; on success the file's levels, units and scale flags go
    // into the scaling page.
    bool ReadTrendFileHeader(const QString &FileName, int Mode, int &SampleCount);
    void Enable_control();
    void RecordingClick();
    void Turn_record_off();
    // True when the recording was saved.
    bool SaveScopeFile1();
    void SaveRecordClick();

    // Stops a running automatic playback; the playback installs it.
    std::function<void()> StopAutoPlayback;

    // ---- the frame: bar manager, status panel, network nodes, demo, settings (trend/oscframe.cpp,
    // trend/oscsettings.cpp)
    static const QString SettingsKey; // the window's settings store
    QMainWindow *MenuBars = nullptr;
    QToolBar *OscilloscopeBar = nullptr, *SignalsBar = nullptr;
    QAction *DemoMode = nullptr, *CloseB = nullptr, *ScanNetw = nullptr, *SHOWNW = nullptr, *HELP = nullptr;
    // The status panel's second line: the clock, the elapsed time, the lamps and the playback bars.
    QWidget *StatusLine = nullptr;
    QLabel *Timedisplay = nullptr, *Timelabel = nullptr, *Datedisplay = nullptr;
    Led *TRGLED = nullptr, *RECORDLED = nullptr;
    QSlider *Speedbar = nullptr, *PLAYBACKBAR = nullptr;
    std::array<QComboBox *, 7> NODE{};
    QTimer *DemoTimer = nullptr;
    bool TrendDemoActive = false;
    double TrendDemoValue = 0;
    bool TrendDemoFalling = false;
    bool TrendPreviewOpen = false;

    void FormShow();
    void FormClose();
    void CloseBClick();
    void HELPClick();
    void ScanNetwClick();
    void SHOWNWClick();
    void DemoModeClick();
    void DemoTimerTimer();
    void DisableTrendNodeSelect();
    void EnableTrendNodeSelect();
    void FormMouseMove();
    // ---- acquisition (trend/acquisition.cpp)
    QComboBox *Triggerchannel = nullptr, *Edge = nullptr, *SampleBox = nullptr;
    QLineEdit *TRIGGERLEV = nullptr;
    QCheckBox *Singleshot = nullptr;
    QLabel *COMMLOSTLABEL = nullptr; // shown from a sweep whose reads failed to the next good one
    QTimer *Elapsedtime = nullptr;
    // Takes the place of the Sample Rate dialog: the divisor chosen, or nothing when cancelled.
    std::function<std::optional<int>()> CustomRateDialog;
    void StartBClick();
    void StopBClick();
    // What Start does once the reader has read its references, and when one of them failed.
    void ReferencesRead();
    void ReferencesFailed();
    void ResetTrendControlsAfterStop();
    // Follows the port: the caption says OFFLINE while the program is (a played-back file keeps
    // its own caption), and a live window's Recorder On is off until the program is online again.
    void FollowPort();
    void Disable_control();
    void SampleboxChange();
    void TriggerchannelChange();
    void EdgeChange();
    void TRIGGERLEVExit();
    void DigitalOperator1Click();
    void ElapsedtimeTimer();
    // True from a started run to its end.
    bool Acquiring() const;
    TrendAcquisition &Acquisition() { return *acquisition_; }
    // ---- playback of a recording
    TTrendPlayback *TrendPlayer = nullptr;
    void PlaybackClick();
    // ---- export, copy and print of the chart
    // "Export trend"'s formats, and "Printer configuration".
    QAction *METAFILE = nullptr, *BITMAP = nullptr, *JPEG = nullptr, *SetupPrinter1 = nullptr;
    void METAFILEClick();
    void BITMAPClick();
    void JPEGClick();
    void CopytoClipboard1Click();
    void PrintBtnClick();
    void SetupPrinter1Click();
    // The print preview while it is open.
    TReportPreview *TrendPreview() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override; // Esc and the title bar's close go where Exit goes
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QWidget *MakeSignalsPage();
    QWidget *MakeScalingPage();
    QWidget *MakeDisplayPage();
    QWidget *MakeAxisPage();
    QWidget *MakeStatusPanel();
    void MakeActions();
    // The bar manager around the window's body; returns the body to lay out.
    QWidget *MakeFrame();
    // The status panel's clock, lamps and playback bars.
    QWidget *MakeStatusLine();
    void MakeNodeCombos(QGridLayout *grid, int column);
    void MakeBars();
    void SaveBarLayout();
    void FormCreate();
    void StopDemo();
    void FillTrendNodeLists();
    void ReadSettings();
    void WriteSettings();
    void MakeExportActions();
    void SetChartDesign();
    void ApplyYRange();
    void ClearChart();
    std::optional<QColor> ChooseColour(const QColor &initial);
    // The value of a level edit, or empty when its text is no number.
    std::optional<double> LevelOf(const QLineEdit &edit) const;

    void MakeAcquisitionControls();
    // The controls of a recorder switched off.
    void RecorderOffControls();
    // Holds Recorder On off while the program is offline; each command sets the button's own
    // state as ever, and it comes back when the gate opens.
    QActionGroup *recorderOnGate_ = nullptr;

    LinkScheduler &line_;
    // What each channel's "100% = " label was made from: formatting it costs more than the rest
    // of a plotted value, and it changes only with the signal or its scaling.
    struct ScaleShown {
        double max = 0;
        int decimals = -1;
        QString unit, text;
    };
    std::array<ScaleShown, 7> scaleShown_{};
    // The 100 % value and minimum each channel's points were last plotted with.
    std::array<std::optional<std::pair<double, double>>, 7> plottedRange_{};
    bool closing_ = false;      // Exit has decided: the close goes through
    bool closePending_ = false; // a close waits for the link step in progress to return
    std::unique_ptr<TrendAcquisition> acquisition_;
    QPointer<QDialog> trendPreview_; // a TReportPreview
};

// The trend window made at start-up.
extern TOscilloscope *Oscilloscope;
