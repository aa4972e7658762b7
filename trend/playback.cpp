/*
 * Drives trend-file playback inside the oscilloscope window: a transport toolbar, a position
 * slider, and a timer that also refreshes the clock, the chart's tool tip and the LEDs.
 * PlaybackClick asks for the source and reads the file's header. SelectDriveForTrendFile switches
 * to the file's drive model. LoadTrendPlayback restores the channel signals, and PlaybackTrendFile
 * with LoadTrendFileData turns the samples the reader kept into time-stamped points in the
 * window's buffer. After that, the transport actions and automatic mode only move the chart's X
 * range between TrendXAxisMin and TrendFileEndTime. State is shared through globals such as
 * TrendFileSampleCount, TrendAutoPlayback and SignalFileValues, and through the window's session.
 */
#include "trend/playback.h"

#include "link/ctrlsel.h"
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/stripchart.h"
#include "trend/oscil.h"
#include "trend/osctransfer.h"
#include "trend/trendload.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Time stamps are kept in days, so a line at 3600000 ms lands 3600000 / 86400000 ≈ 0.0417 day
// after the base date.
constexpr double DayMs = 86400000.0;
// The spacing of a file whose lines carry no milliseconds.
constexpr double ShortLineSpacing = 0.000001;
// Timer period in ms outside automatic playback; it also sets how often the clock and LEDs
// refresh.
constexpr int IdleInterval = 250;
// While loading, events are processed at most once per this many ms unless a call forces it.
constexpr int EventSliceMs = 50;

// Uses the C locale so the date in the title reads MM/dd/yyyy whatever the user's locale is.
QString FileDate(const QString &path) {
    return QLocale::c().toString(QFileInfo(path).lastModified().date(), QStringLiteral("MM/dd/yyyy"));
}

// The last list entry that matches wins, as in every look-up of a file's model.
int LastFirmwarePosition(int number) {
    int found = -1;
    // The lists are 1-based and the result is 0-based: if entries 2 and 5 both match, the result
    // is 4. It is -1 when nothing matches.
    for (int i = 1; i <= FirmwareCount; ++i)
        if (FirmwareList[size_t(i)] && FirmwareList[size_t(i)]->FirmwareNo == number)
            found = i - 1;
    return found;
}

// Same look-up as the firmware one: 1-based list, 0-based result, -1 when no drive type matches.
int LastDriveSizePosition(int type) {
    int found = -1;
    for (int i = 1; i <= DriveSizeCount; ++i)
        if (DriveSizeList[size_t(i)] && DriveSizeList[size_t(i)]->DriveType == type)
            found = i - 1;
    return found;
}

// Resets the references that PlaybackRange uses for the current and frequency edit types. The
// drive selection calls it again after each rebuild and activation, so the values in force at the
// end are these.
void SetPlaybackReferences() {
    SignalRefCurrent = DriveRatedCurrent;
    SignalRefVoltage = MotorRatedVoltage;
    SignalRefFrequency = 60;
}
} // namespace

// Clock is a member callable, and this code reads the current time only through it, in the file's
// fallback base date and in the timer.
TTrendPlayback::TTrendPlayback(TOscilloscope &window)
    : QObject(&window), Clock([] { return QDateTime::currentDateTime(); }), w_(window) {
    setObjectName(QStringLiteral("TrendPlayback"));
    // Each action is also added to the window, so its shortcut works while the window has focus,
    // and its trigger calls the given member.
    auto action = [this](const char *name, const QString &text, QStyle::StandardPixmap icon,
                         void (TTrendPlayback::*handler)()) {
        auto *a = new QAction(text, &w_);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        a->setIcon(StandardIcon(icon));
        w_.addAction(a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    FastReverse1 = action("FastReverse1", QStringLiteral("Fast reverse <<"), QStyle::SP_MediaSeekBackward,
                          &TTrendPlayback::FASTREVERSE);
    Reverse1 =
        action("Reverse1", QStringLiteral("Reverse <"), QStyle::SP_ArrowLeft, &TTrendPlayback::REVNORMAL);
    HomeStartPoint1 = action("HomeStartPoint1", QStringLiteral("Home/Start point"),
                             QStyle::SP_MediaSkipBackward, &TTrendPlayback::HOME);
    Forward1 =
        action("Forward1", QStringLiteral("Forward >"), QStyle::SP_ArrowRight, &TTrendPlayback::FWDNORMAL);
    FastForward1 = action("FastForward1", QStringLiteral("Fast forward >>"), QStyle::SP_MediaSeekForward,
                          &TTrendPlayback::FASTFORWARD);
    AutomaticPlayback1 = action("AutomaticPlayback1", QStringLiteral("Automatic playback"),
                                QStyle::SP_MediaPlay, &TTrendPlayback::AUTOMATIC);

    // Before the frame restores the bars' places, so that this one is placed with them.
    PlaybackBar = new QToolBar(QStringLiteral("Playback"), w_.MenuBars);
    PlaybackBar->setObjectName(QStringLiteral("PlaybackBar"));
    PlaybackBar->setIconSize(QSize(20, 20));
    PlaybackBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    PlaybackBar->addActions(
        {FastReverse1, Reverse1, HomeStartPoint1, Forward1, FastForward1, AutomaticPlayback1});
    w_.MenuBars->addToolBar(Qt::TopToolBarArea, PlaybackBar);
    // Every place that sets the slider in code blocks its signals, so this handler runs only on
    // moves made by the user.
    connect(w_.PLAYBACKBAR, &QSlider::valueChanged, this, [this] { PLAYBACKBARChange(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(IdleInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The timer ticks only while the window shows.
    w_.installEventFilter(this);

    // The window calls this hook to stop automatic playback. The destructor clears it so the
    // window never calls into a destroyed object.
    w_.StopAutoPlayback = [this] {
        if (TrendAutoPlayback)
            HOME();
    };
}

TTrendPlayback::~TTrendPlayback() {
    w_.StopAutoPlayback = nullptr;
}

bool TTrendPlayback::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &w_) {
        if (event->type() == QEvent::Show && !Timer1->isActive())
            Timer1->start();
        else if (event->type() == QEvent::Hide)
            Timer1->stop();
    }
    // The filter only watches Show and Hide and never consumes them, so the window still gets
    // every event.
    return QObject::eventFilter(watched, event);
}

int TTrendPlayback::AutoInterval() const {
    // Each step of the speed bar shortens the interval by 25 ms; a value of 4 gives 525 − 100 =
    // 425 ms.
    return 525 - 25 * w_.Speedbar->value();
}

// ---------------------------------------------------------------- Open

void TTrendPlayback::PlaybackClick() {
    // Automatic playback is ended first through HOME, which puts the transport and speed bar back
    // before the commands below are switched off.
    if (TrendAutoPlayback)
        HOME();
    TrendFileHasMilliseconds = false;
    TrendAutoPlayback = false;
    w_.Speedbar->setEnabled(false);
    // These commands stay off while the dialog and the load run; the code after the switch turns
    // them back on along every path.
    for (QAction *a : {w_.Playback1, w_.PrintBtn, w_.Trigger1, w_.SampleRate, w_.CustomSampleRate,
                       w_.SaveRecord1, w_.Export1, w_.NormalModeOn1, w_.CursorModeOn1, w_.ScrollModeOn1,
                       w_.ZoomModeOn1, w_.ShowRealValues, w_.CopytoClipboard1})
        a->setEnabled(false);
    for (int n = 1; n <= TrendChannels; ++n)
        w_.SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));

    // The first pass keeps what it checked, so the plotting never parses the text again.
    w_.FileReader.KeepSamples = true;
    // Shared tail of both sources. The title is set before the model check, and a model that is
    // not supported returns without loading; the cleanup after the switch still runs.
    auto load = [this](const QString &path, const QString &shownName, const QString &logLine) {
        w_.setWindowTitle(QStringLiteral("Trend Recorder ORVI K7 Link Software : ") + shownName +
                          QStringLiteral(" : ") + FileDate(path));
        TrendFileHasMilliseconds = w_.FileReader.TrendFileHasMilliseconds;
        if (!SelectDriveForTrendFile())
            return;
        ShowTrendLoadWindow(&w_);
        w_.TrendPlaybackShown = true;
        Services().AddToEventLog(logLine);
        LoadTrendPlayback(path);
    };
    switch (ShowTrendFileDialog()) {
    case TOSCTRANSFER::LastRecording: {
        // The last recording is the session's record file. An open record file is closed and the
        // recorder is marked off before the header is read.
        const QString path = w_.Session().RecordFile.Path();
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            MessageDlg(QStringLiteral("Data File does not exist"), MsgKind::Information, MsgButtons::OK);
            break;
        }
        if (w_.Session().RecordFile.TrendRecordFileOpen)
            w_.CloseTrendFile();
        w_.Session().TrendRecorderOn = false;
        w_.Recording1->setEnabled(true);
        w_.Recording_off1->setEnabled(false);
        w_.Session().TrendStopRequested = false;
        ShowTrendLoadWindow(&w_);
        // On a failed header read nothing more is shown here; the load window is hidden after the
        // switch.
        if (!w_.ReadTrendFileHeader(path, 0, TrendFileSampleCount))
            break;
        if (TrendFileSampleCount < 1) {
            MessageDlg(QStringLiteral("File contains no data!"), MsgKind::Information, MsgButtons::OK);
            break;
        }
        load(path, TrendRecordFileName(), QStringLiteral("Trend Recorder: Load temporary playback file"));
        break;
    }
    case TOSCTRANSFER::FromDisk: {
        const QString path =
            Messages().OpenFileName(QStringLiteral("Open K7 Trend Recorder Files"), QStringLiteral("*.K7O"),
                                    QStringLiteral("K7 Trend Recorder Files (*.K7O)"));
        if (path.isEmpty())
            break;
        w_.Session().TrendStopRequested = false;
        ShowTrendLoadWindow(&w_);
        // A failed header read and an empty file give the same message.
        if (!w_.ReadTrendFileHeader(path, 0, TrendFileSampleCount) || TrendFileSampleCount < 1) {
            HideTrendLoadWindow();
            MessageDlg(QStringLiteral("File contains no data!"), MsgKind::Information, MsgButtons::OK);
            break;
        }
        load(path, QFileInfo(path).fileName(), QStringLiteral("Trend Recorder: Load playback file, ") + path);
        break;
    }
    default:
        break;
    }
    // Runs after every case, cancel included. Swapping with an empty vector frees the kept
    // samples' memory, where clear would keep the capacity.
    HideTrendLoadWindow();
    w_.FileReader.KeepSamples = false;
    std::vector<TrendFileSample>().swap(w_.FileReader.Kept);

    for (QAction *a : {w_.PrintBtn, w_.Playback1, w_.Export1, w_.CopytoClipboard1, w_.ShowRealValues,
                       w_.NormalModeOn1, w_.CursorModeOn1, w_.ScrollModeOn1, w_.ZoomModeOn1})
        a->setEnabled(true);
    // While TrendOffline is set, the trigger and sample-rate commands stay disabled.
    if (!TrendOffline)
        for (QAction *a : {w_.Trigger1, w_.SampleRate, w_.CustomSampleRate})
            a->setEnabled(true);
    if (w_.Session().TrendRecorderOn) {
        w_.Recording1->setEnabled(false);
        w_.Recording_off1->setEnabled(true);
    } else {
        for (QAction *a : {w_.Recording1, w_.SaveRecord1, w_.Export1, w_.CopytoClipboard1})
            a->setEnabled(true);
        w_.Recording_off1->setEnabled(false);
    }
}

// ---------------------------------------------------------------- the file's drive model

bool TTrendPlayback::SelectDriveForTrendFile() {
    // References and channel labels are reset even when the file's model already matches the
    // current one.
    SetPlaybackReferences();
    for (int n = 1; n <= TrendChannels; ++n) {
        w_.SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));
        w_.SC[size_t(n)]->setText(QStringLiteral("%1:").arg(n));
    }
    if (FileFirmwareNo == FirmwareNo && FileDriveType == DriveType)
        return true;
    const int firmware = LastFirmwarePosition(FileFirmwareNo);
    if (firmware < 0) {
        ShowWarning(QStringLiteral("FLASH NUMBER NOT SUPPORTED by PROGRAM!"));
        return false;
    }
    const int size = LastDriveSizePosition(FileDriveType);
    if (size < 0) {
        ShowWarning(QStringLiteral("INVERTER NUMBER NOT SUPPORTED by PROGRAM!"));
        return false;
    }
    // The rebuild replaces program memory: unsaved changes are offered for saving first.
    if (ProgramModified && !Services().OfferToSaveChanges())
        return false;

    // Snapshot of the selection, so it can be restored if the file's flash tables fail to load.
    const Word oldFirmwareNo = FirmwareNo, oldListFirmware = w_.TrendListFirmware;
    const int oldFirmwareIndex = FirmwareIndex, oldSizeIndex = DriveSizeIndex, oldType = DriveType;
    const int oldScannedFirmware = ScannedFirmwareIndex, oldScannedSize = ScannedDriveSizeIndex;
    // Rebuilds the signal list and, only when the build reports success, sets every channel's
    // combo back to its first entry.
    auto catalogue = [this] {
        if (w_.BuildTrendSignalList('U', "01"))
            for (int n = 1; n <= TrendChannels; ++n)
                w_.Signal[size_t(n)]->setCurrentIndex(0);
    };

    FirmwareNo = FileFirmwareNo;
    FirmwareIndex = ScannedFirmwareIndex = firmware;
    DriveSizeIndex = ScannedDriveSizeIndex = size;
    DriveType = FileDriveType;
    w_.TrendListFirmware = Word(firmware);
    // Program memory is about to be replaced, and unsaved changes were already offered for saving,
    // so the modified flag is cleared.
    ProgramModified = false;
    RebuildDriveTables(true);
    SetPlaybackReferences();
    catalogue();

    if (!ApplySelectedFlashFile()) {
        // Never leave a selection that names a firmware whose tables did not load.
        FirmwareNo = oldFirmwareNo;
        FirmwareIndex = oldFirmwareIndex;
        DriveSizeIndex = oldSizeIndex;
        DriveType = oldType;
        ScannedFirmwareIndex = oldScannedFirmware;
        ScannedDriveSizeIndex = oldScannedSize;
        ProgramModified = false;
        RebuildDriveTablesForSelection();
        SetPlaybackReferences();
        // If the rebuild left the old firmware index in place, the old list value comes back;
        // otherwise the list follows the new index, for example 5.
        w_.TrendListFirmware = FirmwareIndex == oldFirmwareIndex ? oldListFirmware : Word(FirmwareIndex);
        catalogue();
        Services().UpdateStatusBar();
        w_.FormActivate();
        SetPlaybackReferences();
        return false;
    }
    // For a firmware past the standard ones, the signal list is built again now that its flash
    // file has been applied.
    if (firmware > int(LastStandardFirmware))
        catalogue();
    Services().UpdateStatusBar();
    // Another model: the window's activation work (presets, the recorder off) as at a show.
    w_.FormActivate();
    // Set once more as the final step, so these references hold while the file plays.
    SetPlaybackReferences();
    return true;
}

// ---------------------------------------------------------------- loading

bool TTrendPlayback::RestoreTrendSignals() {
    for (int n = 1; n <= TrendChannels; ++n) {
        // Channel n's signal is stored at SignalFileValues[5 + n] as a combo index and rounded, so
        // 2.4 selects entry 2.
        const double v = SignalFileValues[size_t(5 + n)];
        const int item = int(std::lround(v));
        QComboBox *combo = w_.Signal[size_t(n)];
        // Every channel is checked before any combo changes, so a single bad value leaves all the
        // selections as they were.
        if (!std::isfinite(v) || item < 0 || item >= combo->count()) {
            HideTrendLoadWindow();
            // Cancel also aborts the load through FileLoadAborted; OK only fails this restore.
            if (MessageDlg(QStringLiteral("Error Trend Recorder signal data , line : %1!")
                               .arg(w_.FileReader.SignalLineNumber),
                           MsgKind::Confirmation, MsgButtons::OKCancel) == MsgResult::Cancel)
                FileLoadAborted = true;
            return false;
        }
    }
    for (int n = 1; n <= TrendChannels; ++n) {
        const int item = int(std::lround(SignalFileValues[size_t(5 + n)]));
        w_.Signal[size_t(n)]->setCurrentIndex(item);
        // The session keeps the signal 1-based, so combo entry 3 is stored as 4.
        w_.Session().TrendChannelSignal[size_t(n)] = item + 1;
    }
    return true;
}

void TTrendPlayback::LoadTrendPlayback(const QString &FileName) {
    w_.NormalModeOn1Click();
    w_.ClearB->setEnabled(false);
    if (!RestoreTrendSignals()) {
        // Nothing of the file is shown: the chart stays empty and the transport has nothing to move.
        w_.TrendPlaybackShown = false;
        w_.OSC1->BeginUpdate();
        w_.Buffer()->Clear();
        w_.OSC1->EndUpdate();
        w_.Enable_control();
        return;
    }
    for (int n = 1; n <= TrendChannels; ++n) {
        const size_t i = size_t(n);
        // A channel is ticked when any signal but the first entry is chosen. It is drawn and its
        // controls are enabled only when it has a record with a non-negative Scale.
        w_.SCC[i]->setChecked(w_.Signal[i]->currentIndex() > 0);
        const ParamRec *rec = w_.ChannelRecord(n);
        const bool shown = rec && rec->Scale >= 0;
        w_.OSC1->SetChannelVisible(n - 1, shown);
        w_.OSC1->SetChannelTitle(n - 1, shown ? rec->Name : QStringLiteral("-"));
        w_.SC[i]->setEnabled(shown);
        w_.SCC[i]->setEnabled(shown);
    }
    w_.Disable_control();
    {
        // The blocker keeps the range and value changes from running PLAYBACKBARChange during the
        // load. The range is clamped, so a count of 0 still gives a range of 1..1.
        const QSignalBlocker block(w_.PLAYBACKBAR);
        w_.PLAYBACKBAR->setEnabled(true);
        w_.PLAYBACKBAR->setRange(1, std::clamp(TrendFileSampleCount, 1, TrendFileMaxSamples));
        w_.PLAYBACKBAR->setValue(1);
    }
    w_.POSREADOUT->SetValue(std::min(TrendFileSampleCount, TrendFileMaxSamples));
    PlaybackTrendFile(FileName);
    w_.Enable_control();
    w_.PLAYBACKBAR->setEnabled(true);
    if (!TrendOffline)
        for (QAction *a : {w_.ClearB, w_.SampleRate, w_.CustomSampleRate})
            a->setEnabled(true);
    // After loading, the view goes back to the file's start window. Y starts at −120 when ranging
    // entry 1 is chosen, otherwise at 0.
    w_.OSC1->SetXRange(w_.TrendXAxisMin, w_.TrendXAxisMax);
    w_.OSC1->SetYRange(w_.YAXISRANGING->currentIndex() == 1 ? -120 : 0, w_.OSC1->YMax());
}

void TTrendPlayback::PlaybackTrendFile(const QString &FileName) {
    StripChart &chart = *w_.OSC1;
    // Closes any update still open, so the BeginUpdate below is matched by the single EndUpdate at
    // the end.
    while (chart.Updating())
        chart.EndUpdate();
    w_.Buffer()->Clear();
    // The count is capped at the buffer's limit, and the time counter and point index start again
    // from zero.
    TrendFileSampleCount = std::min(TrendFileSampleCount, TrendFileMaxSamples);
    TrendTimeCounter = 0;
    w_.Session().TrendPointIndex = 0;
    if (TrendFileSampleCount < 1) {
        ShowWarning(QStringLiteral("DATA FILE CONTAINS NO INFORMATION!"));
        return;
    }
    chart.BeginUpdate();
    w_.Buffer()->Clear();
    if (w_.RealVal->isChecked() && chart.YMin() < 0.1)
        chart.SetYRange(chart.YMin(), 0.1);
    // All samples load in one call; on failure, any part already appended is cleared, so the chart
    // is left empty.
    const bool ok = LoadTrendFileData(FileName, 1, TrendFileSampleCount, 1);
    if (!ok)
        w_.Buffer()->Clear();
    chart.EndUpdate();
}

bool TTrendPlayback::PlaybackRange(int Channel, double &max, double &min, bool &whole) const {
    const ParamRec *rec = w_.ChannelRecord(Channel);
    if (!rec)
        return false;
    // min stays 0 except for the edit types that take the record's Min; types 20 to 35 plot as
    // 0..1 and are rounded to whole values.
    whole = false;
    min = 0;
    switch (rec->EditType) {
    case 0:
    case 1:
    case 2:
    case 9:
    case 10:
        max = rec->Max;
        min = rec->Min;
        return true;
    case 3:
        max = SignalRefCurrent;
        return true;
    case 4:
        max = SignalRefFrequency;
        return true;
    case 5:
        max = rec->Max;
        return true;
    case 6:
        max = MotorRatedVoltage;
        return true;
    case 7:
        max = DriveRatedCurrent;
        return true;
    case 8:
        max = SignalRefKind8;
        return true;
    default:
        if (rec->EditType >= 20 && rec->EditType <= 35) {
            max = 1;
            whole = true;
            return true;
        }
        return false;
    }
}

void TTrendPlayback::PlotPlaybackSample(int Channel, double Value) {
    double max = 0, min = 0;
    bool whole = false;
    if (!PlaybackRange(Channel, max, min, whole))
        return;
    // The reader writes the point into the session's buffer itself; the window shows its range.
    w_.Session().PlotValue(Channel, whole ? std::round(Value) : Value, max, min);
    w_.ShowPlottedRange(Channel, max, min);
}

void TTrendPlayback::ProcessEvents(int n, int count, bool force) {
    // Events in slices: the meter and Abort stay live, and a look at the queue for every sample
    // would cost more than the plotting.
    if (!force && events_.isValid() && events_.elapsed() < EventSliceMs)
        return;
    // Progress is a percentage of count, which is kept at least 1 so it never divides by zero: n
    // 250 of 1000 shows 25.
    events_.start();
    if (LoadTrendWindow)
        LoadTrendWindow->SetProgress(int(std::lround(double(n) / std::max(1, count) * 100)));
    QCoreApplication::processEvents();
}

bool TTrendPlayback::LoadTrendFileData(const QString &FileName, int First, int Last, int Channel) {
    Q_UNUSED(Channel);
    // Index 0 is unused and channels use indexes 1 to TrendChannels. If no channel has a signal,
    // there is nothing to plot and the load fails.
    std::array<int, 7> fileSignal{};
    bool any = false;
    for (int n = 1; n <= TrendChannels; ++n) {
        fileSignal[size_t(n)] = int(std::lround(SignalFileValues[size_t(5 + n)]));
        any = any || fileSignal[size_t(n)] != 0;
    }
    if (!any)
        return false;

    const QDateTime modified = QFileInfo(FileName).lastModified();
    // The base is midnight of the file's modification date, in days. If that date is not valid,
    // the clock's current time is used instead.
    const double base = modified.isValid() ? DateTimeToDays(QDateTime(modified.date(), QTime(0, 0)))
                                           : DateTimeToDays(Clock());
    const std::vector<TrendFileSample> &kept = w_.FileReader.Kept;
    // The samples come only from the reader's kept copy; without it the data are reported as an
    // error.
    if (kept.empty()) {
        ShowWarning(QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
        return false;
    }
    // The requested range is clamped to the kept samples: Last 1000 with 800 kept stops at 800,
    // and First never goes below 1.
    const int last = std::min<int>(Last, int(kept.size()));
    const int first = std::max(1, First);

    // The channels plotted and the range each is plotted with, as one sample would have them.
    StripChart &chart = *w_.OSC1;
    const bool real = w_.RealVal->isChecked();
    struct Plotted {
        int n;
        double max, min;
        bool whole;
    };
    std::vector<Plotted> plotted;
    for (int n = 1; n <= TrendChannels; ++n) {
        Plotted p{n, 0, 0, false};
        if (fileSignal[size_t(n)] > 0 && PlaybackRange(n, p.max, p.min, p.whole)) {
            // In percent mode, a channel whose CB box is ticked is scaled by the session's own max
            // and min instead of its record's range.
            if (!real && w_.CB[size_t(n)]->isChecked()) {
                p.max = w_.Session().TrendChannelMax[size_t(n)];
                p.min = w_.Session().TrendChannelMin[size_t(n)];
            }
            plotted.push_back(p);
        }
    }

    const int count = last - first + 1;
    std::vector<double> xs;
    xs.reserve(size_t(std::max(0, count)));
    // One column per channel; channels that are not plotted keep an empty column.
    std::vector<std::vector<float>> ys(TrendChannels);
    for (const Plotted &p : plotted)
        ys[size_t(p.n - 1)].reserve(xs.capacity());
    double t1 = 0, previous = -std::numeric_limits<double>::infinity(), days = 0;
    double largest = -std::numeric_limits<double>::infinity();
    events_.invalidate();
    for (int n = first; n <= last; ++n) {
        ProcessEvents(n, TrendFileSampleCount, false);
        if (FileLoadAborted)
            return false;
        const TrendFileSample &k = kept[size_t(n - 1)];
        double t;
        if (TrendFileHasMilliseconds) {
            if (k.TimeMs < 0)
                return false;
            // With milliseconds, a line at 3600000 ms on day 0 gives base + 0.041667.
            t = base + days + k.TimeMs / DayMs;
        } else {
            if (n == first && k.ShortTime) {
                if (k.TimeMs < 0)
                    return false;
                t1 = k.TimeMs / DayMs;
            }
            t = base + t1 + (n - 1) * ShortLineSpacing;
        }
        // A step back of more than half a day is midnight passing; a smaller one a clock set
        // back, which keeps the time before it: the time axis never runs backwards.
        if (t < previous) {
            // For example, previous at base + 0.99 and t at base + 0.01 differ by 0.98, so a day
            // is added and t becomes base + 1.01.
            if (previous - t > 0.5) {
                days += 1;
                t += 1;
            } else {
                t = previous;
            }
        }
        previous = t;
        // The first sample opens a window of TrendTimeSpan, and those bounds are kept as the home
        // range used by HOME and the reverse limits.
        if (n == first) {
            chart.SetXRange(t, t + w_.TrendTimeSpan);
            w_.TrendXAxisMin = chart.XMin();
            w_.TrendXAxisMax = chart.XMax();
        }
        if (n == last)
            TrendFileEndTime = t;
        xs.push_back(t);
        TrendTimeCounter += 0.1;
        for (const Plotted &p : plotted) {
            double v = k.Values[size_t(p.n - 1)];
            if (p.whole)
                v = std::round(v);
            largest = std::max(largest, v);
            // In percent mode each value is converted through TrendPercent with the channel's
            // range; in real mode the raw value is stored.
            ys[size_t(p.n - 1)].push_back(float(real ? v : TrendPercent(v, p.max, p.min)));
        }
    }
    // Only columns with exactly one value per time stamp reach the buffer; any other column is
    // emptied.
    for (std::vector<float> &y : ys)
        if (y.size() != xs.size())
            y.clear();
    const int start = w_.Buffer()->AppendPoints(xs, ys);
    if (start < 0)
        return false;
    // The index points at the last appended point, so start 0 with 500 points gives 499. Past the
    // buffer's limit it wraps to 0.
    w_.Session().TrendPointIndex = start + int(xs.size()) - 1;
    if (w_.Session().TrendPointIndex > TrendFileMaxSamples - 1)
        w_.Session().TrendPointIndex = 0;
    // The labels take what the last sample gave them.
    const TrendFileSample &lastSample = kept[size_t(last - 1)];
    for (const Plotted &p : plotted)
        PlotPlaybackSample(p.n, lastSample.Values[size_t(p.n - 1)]);
    // In real mode, a value above a fixed Y maximum ticks auto scale and both scale adjustments
    // and runs their handlers, so the whole file fits.
    if (real && !chart.AutoScale() && largest > chart.YMax()) {
        for (QCheckBox *box : {w_.AutoScaleCheckBox, w_.MaxScaleAdjust, w_.MinScaleAdjust})
            box->setChecked(true);
        w_.AutoScaleCheckBoxClick();
        w_.MaxScaleAdjustClick();
        w_.MinScaleAdjustClick();
    }
    // A forced final update, so progress reaches its last value and a pending Abort is seen before
    // returning.
    ProcessEvents(last, TrendFileSampleCount, true);
    return !FileLoadAborted;
}

// ---------------------------------------------------------------- transport

void TTrendPlayback::FASTREVERSE() {
    // Steps back one second while the view's left edge is still after the home start; Reverse does
    // the same in 0.1-second steps.
    if (w_.TrendPlaybackShown && w_.OSC1->XMin() > w_.TrendXAxisMin)
        w_.OSC1->ShiftX(-SecondInDays);
}

void TTrendPlayback::REVNORMAL() {
    if (w_.TrendPlaybackShown && w_.OSC1->XMin() > w_.TrendXAxisMin)
        w_.OSC1->ShiftX(-0.1 * SecondInDays);
}

void TTrendPlayback::FASTFORWARD() {
    // Steps forward until the view's right edge passes the file's end; with a negative end time
    // there is no limit.
    if (w_.TrendPlaybackShown && !(TrendFileEndTime >= 0 && w_.OSC1->XMax() > TrendFileEndTime))
        w_.OSC1->ShiftX(SecondInDays);
}

void TTrendPlayback::FWDNORMAL() {
    if (w_.TrendPlaybackShown && !(TrendFileEndTime >= 0 && w_.OSC1->XMax() > TrendFileEndTime))
        w_.OSC1->ShiftX(0.1 * SecondInDays);
}

void TTrendPlayback::SetTransportEnabled(bool on) {
    w_.PLAYBACKBAR->setEnabled(on);
    for (QAction *a : {Forward1, FastForward1, FastReverse1, Reverse1})
        a->setEnabled(on);
}

// Each channel's controls come back only for channels with a signal chosen, and all the transport
// controls are enabled again.
void TTrendPlayback::EndAutomatic() {
    TrendAutoPlayback = false;
    for (int n = 1; n <= TrendChannels; ++n) {
        const bool used = w_.Signal[size_t(n)]->currentIndex() > 0;
        w_.SC[size_t(n)]->setEnabled(used);
        w_.SCC[size_t(n)]->setEnabled(used);
    }
    Timer1->setInterval(AutoInterval());
    w_.Speedbar->setEnabled(false);
    SetTransportEnabled(true);
    HomeStartPoint1->setEnabled(true);
    AutomaticPlayback1->setEnabled(true);
}

void TTrendPlayback::HOME() {
    // During automatic playback, Home only ends it and leaves the view where it is; otherwise it
    // returns the view to the home range.
    if (TrendAutoPlayback) {
        EndAutomatic();
        return;
    }
    if (w_.TrendPlaybackShown)
        w_.OSC1->SetXRange(w_.TrendXAxisMin, w_.TrendXAxisMax);
}

void TTrendPlayback::AUTOMATIC() {
    // The same action toggles: a second trigger ends automatic playback. While it runs, only Home
    // can stop it from the toolbar.
    if (TrendAutoPlayback) {
        EndAutomatic();
        return;
    }
    TrendAutoPlayback = true;
    for (int n = 1; n <= TrendChannels; ++n) {
        w_.SC[size_t(n)]->setEnabled(false);
        w_.SCC[size_t(n)]->setEnabled(false);
    }
    Timer1->setInterval(AutoInterval());
    w_.Speedbar->setEnabled(true);
    SetTransportEnabled(false);
    HomeStartPoint1->setEnabled(true);
    AutomaticPlayback1->setEnabled(false);
}

void TTrendPlayback::PLAYBACKBARChange() {
    // Without samples, the slider is set to 0 with its signals blocked and the view does not move.
    if (TrendFileSampleCount < 1) {
        const QSignalBlocker block(w_.PLAYBACKBAR);
        w_.PLAYBACKBAR->setValue(0);
        return;
    }
    const int p = w_.PLAYBACKBAR->value();
    w_.POSREADOUT->SetValue(p);
    // The slider maps linearly onto the file's time: with home 0, end 0.01 and 100 samples,
    // position 50 starts the view at 0.005.
    const double from = w_.TrendXAxisMin + (TrendFileEndTime - w_.TrendXAxisMin) / TrendFileSampleCount * p;
    w_.OSC1->SetXRange(from, from + w_.TrendTimeSpan);
}

// ---------------------------------------------------------------- window timer

void TTrendPlayback::Timer1Timer() {
    const QDateTime now = Clock();
    const QLocale c = QLocale::c();
    // The clock is formatted in the C locale, in 12-hour form when AMPM is ticked.
    w_.Timedisplay->setText(c.toString(now.time(), w_.AMPM->isChecked() ? QStringLiteral("hh:mm:ss ap")
                                                                        : QStringLiteral("hh:mm:ss")));
    w_.Datedisplay->setText(c.toString(now.date(), QStringLiteral("MM/dd/yyyy")));

    switch (w_.OSC1->CurrentTool()) {
    case StripChart::Tool::Plot:
        w_.OSC1->setToolTip(QStringLiteral("DRAW MODE: Click here to activate the measurement cursor"));
        break;
    case StripChart::Tool::ZoomBox:
        w_.OSC1->setToolTip(QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box"));
        break;
    case StripChart::Tool::Cursor:
        w_.OSC1->setToolTip(QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
        break;
    case StripChart::Tool::Scroll:
        w_.OSC1->setToolTip(QStringLiteral("Hold left mouse button down to scroll"));
        break;
    }

    int shown = 0;
    for (int n = 1; n <= TrendChannels; ++n)
        if (w_.Signal[size_t(n)]->currentIndex() > 0 && w_.SCC[size_t(n)]->isChecked())
            ++shown;
    // The interval is recomputed on every tick, so a change of the speed bar takes effect from the
    // next tick.
    Timer1->setInterval(TrendAutoPlayback ? AutoInterval() : IdleInterval);

    if (TrendAutoPlayback && shown == 0) {
        // The timer is paused while the warning is shown, so no further ticks arrive behind it,
        // and restarted only if it was running.
        const bool running = Timer1->isActive();
        Timer1->stop();
        ShowWarning(QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
        if (running)
            Timer1->start();
        EndAutomatic();
        Timer1->setInterval(IdleInterval);
    } else if (TrendAutoPlayback) {
        // Once the view has passed the end of the file, HOME is called, which here ends automatic
        // playback rather than rewinding.
        if (TrendFileEndTime >= 0 && TrendFileEndTime < w_.OSC1->XMax())
            HOME();
        else
            w_.OSC1->ShiftX(0.1 * SecondInDays);
    }

    // Each tick flips the LED while a trigger is armed, so it blinks; it stays off when nothing is
    // armed.
    w_.TRGLED->SetActive(w_.Session().TrendTriggerArmed && !w_.TRGLED->Active());
    // The trigger channel's outline is dropped on the ticks when the LED is off, so it blinks in
    // step with it; every other channel keeps its outline.
    for (int n = 1; n <= TrendChannels; ++n)
        w_.SIGCOLOR[size_t(n)]->SetOutline(!w_.Session().TrendTriggerArmed ||
                                           n != w_.Session().TrendTriggerChannel || w_.TRGLED->Active());
    w_.RECORDLED->SetActive(w_.Session().TrendRecorderOn && !w_.RECORDLED->Active());
}
