/*
 * Builds and runs the trend recorder window: a strip chart above tab pages for signals, scaling,
 * display and axis, a status panel and the actions. It then keeps the chart, the channel labels
 * and the scaling edits in step with the session's per-channel state. Channels count from 1 in the
 * control and session arrays and from 0 on the chart, so handlers convert with n - 1. Plot_array
 * hands each value to the session and stores the range it was given in plottedRange_, which the
 * cursor readout uses to turn chart percentages back into signal values. A real show runs
 * FormShow, sets TrendWindowReady and then FormActivate, which fills the signal lists; several
 * display handlers do nothing before TrendWindowReady.
 */
#include "trend/oscil.h"

#include "model/filedrive.h"
#include "model/signalkind.h"
#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "platform/digital.h"
#include "platform/instruments.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/plaintext.h"
#include "platform/safesave.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "trend/acquisition.h"
#include "trend/oscdialogs.h"
#include "trend/playback.h"
#include "trend/trendload.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Global pointer to the trend window; the destructor clears it only while it still points at the
// instance being destroyed.
TOscilloscope *Oscilloscope = nullptr;

namespace {
// Blue, purple, aqua, red, black and lime, as the settings store colours.
constexpr std::array<std::uint32_t, 7> DefaultColours{0, 16711680, 8388736, 16776960, 255, 0, 65280};
// The chart starts with this design-time format, converted by DesignToQtDateTimeFormat; the AMPM
// box later switches between the two formats below.
const char *const DesignXFormat = "hh:nn:ss.zzzz";
const char *const AmPmXFormat = "hh:nn:ss.zzz ampm";
const char *const PlainXFormat = "hh:nn:ss.zzz";

// Always two decimals in fixed form, so 5 shows as "5.00" and -0.125 as "-0.13"; the edits and the
// stored levels are written with this.
QString Level(double v) {
    return QString::number(v, 'f', 2);
}

// A level holds what a trend file's 8-character field holds, so that every level of a file can
// be shown, kept and written again.
double ClampLevel(double v) {
    // A level outside the file field's range is moved to the nearer end rather than refused; the
    // edits use this after their own ordering check.
    return std::clamp(v, TrendFileValueMin, TrendFileValueMax);
}
// The refusing counterpart of ClampLevel: ReadTrendFileHeader uses it to reject a file's levels
// outright instead of bending them.
bool LevelFits(double v) {
    return v >= TrendFileValueMin && v <= TrendFileValueMax;
}
} // namespace

// ---------------------------------------------------------------- colour circle

TColorCircle::TColorCircle(QWidget *parent) : QWidget(parent) {
    // A pointing hand shows the circle can be clicked; pressing it emits pressed, which the window
    // turns into a colour dialog.
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(16, 16);
}

// Repaints only when the colour really changes; setting the same colour again costs nothing.
void TColorCircle::SetColour(const QColor &c) {
    if (c != colour_) {
        colour_ = c;
        update();
    }
}

void TColorCircle::SetOutline(bool on) {
    if (on != outline_) {
        outline_ = on;
        update();
    }
}

// The circle's diameter is the shorter side less 2, centred: a 16 by 16 widget gets a 14 pixel
// circle at (1, 1), leaving room for the one-pixel outline in the palette's text colour when
// outline_ is set.
void TColorCircle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = std::min(width(), height()) - 2;
    if (outline_)
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}

// Only the left button emits pressed; every press is still passed on to QWidget.
void TColorCircle::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- creation

TOscilloscope::TOscilloscope(LinkScheduler &line, QWidget *parent) : QDialog(parent), line_(line) {
    // The chart is created and designed first because MakeSignalsPage reads each channel's colour
    // from it for the colour circles.
    setObjectName(QStringLiteral("Oscilloscope"));
    setWindowTitle(QStringLiteral("Trendrecorder"));
    resize(1016, 680);
    OSC1 = new StripChart(this);
    OSC1->setObjectName(QStringLiteral("OSC1"));
    // The chart draws the session's buffer, the same buffer Buffer() clears and the cursor readout
    // reads.
    OSC1->SetData(session_->Buffer());
    // The axis and the recorded points keep one time.
    OSC1->SetNowSource([this] { return session_->Now(); });
    SetChartDesign();

    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(MakeSignalsPage(), QStringLiteral("Signals"));
    PageControl1->addTab(MakeScalingPage(), QStringLiteral("Scaling"));
    // The triggering and tracing controls come with acquisition and playback.
    auto *triggering = new QWidget;
    triggering->setObjectName(QStringLiteral("Triggering"));
    PageControl1->addTab(triggering, QStringLiteral("Triggering"));
    PageControl1->addTab(MakeDisplayPage(), QStringLiteral("Display"));
    PageControl1->addTab(MakeAxisPage(), QStringLiteral("Axis"));
    auto *tracing = new QWidget;
    tracing->setObjectName(QStringLiteral("Tracing"));
    PageControl1->addTab(tracing, QStringLiteral("Tracing"));
    PageControl1->setCurrentIndex(SignalsPage);

    // MakeFrame returns the main-window body; the chart takes all spare height (stretch 1) and the
    // pages, status panel and status line stack below it in that order.
    auto *layout = new QVBoxLayout(MakeFrame());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(OSC1, 1);
    layout->addWidget(PageControl1);
    layout->addWidget(MakeStatusPanel());
    layout->addWidget(MakeStatusLine());
    MakeActions();
    // The playback is built after the actions and before FormCreate, whose MakeBars puts the
    // playback's transport actions in a submenu and inserts the tool bars in front of its bar.
    TrendPlayer = new TTrendPlayback(*this);

    connect(OSC1, &StripChart::cursorChanged, this, [this] { OSC1CursorChange(); });
    connect(OSC1, &StripChart::mousePressed, this, [this](Qt::MouseButton b) { OSC1MouseDown(b); });
    // TIMEBASEChange here sets TrendTimeSpan and its label; it moves the axis only if
    // TrendWindowReady is already set.
    NormalModeOn1Click();
    TIMEBASEChange();
    MakeAcquisitionControls();
    // FormCreate must stay last so that MakeBars finds every action, including those made by
    // MakeAcquisitionControls.
    FormCreate();
}

TOscilloscope::~TOscilloscope() {
    // The playback reaches into the window's members; it goes while they are all still there.
    delete TrendPlayer;
    TrendPlayer = nullptr;
    acquisition_.reset();
    if (Oscilloscope == this)
        Oscilloscope = nullptr;
}

void TOscilloscope::SetChartDesign() {
    StripChart &c = *OSC1;
    // The Y axis runs 0 to 120 percent with 7 major ticks; ApplyYRange later switches it to
    // -120..120 when the Display page asks for negative values.
    c.SetChannelCount(TrendChannels);
    c.SetYRange(0, 120);
    c.SetYTitle(QStringLiteral("Amplitude (%)"));
    c.SetYMajorTicks(7);
    c.SetYPrecision(2);
    c.SetXFormat(DesignToQtDateTimeFormat(QLatin1String(DesignXFormat)));
    c.SetXTitle(QStringLiteral("Time"));
    c.SetXMajorTicks(6);
    c.SetBackground(Qt::white);
    c.SetGridColour(WinColor(0x808080));
    c.SetGridVisible(true);
    c.SetLegendVisible(false);
    c.SetLegendWidth(150);
    c.SetAutoScale(false);
    // The adjustment follows its two boxes, which start checked.
    c.SetAutoScaleAdjust(true, true);
    c.SetCursorColour(Qt::black);
    c.SetCursorChannel(0);
    // The channel labels below the chart read the cursor; a second box on the chart would only
    // hide the traces.
    c.SetCursorReadout(false);
    // Chart channel n - 1 gets width 2 and its default colour; the Display page's width choice
    // later overrides the width.
    for (int n = 1; n <= TrendChannels; ++n) {
        c.SetChannelTitle(n - 1, QStringLiteral("-"));
        c.SetChannelWidth(n - 1, 2);
        c.SetChannelColour(n - 1, WinColor(DefaultColours[size_t(n)]));
        c.SetChannelVisible(n - 1, false); // until its signal is chosen
    }
}

// One row per channel holds the colour circle, the enable box, the signal combo, the value label
// and the scale label, with the node combo added in column 5; each control is stored 1-based so
// handlers can look it up by channel number.
QWidget *TOscilloscope::MakeSignalsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SignalsPage"));
    auto *g = new QGridLayout(page);
    g->setContentsMargins(6, 6, 6, 6);
    g->setVerticalSpacing(2);
    for (int n = 1; n <= TrendChannels; ++n) {
        const int row = n - 1;
        auto *circle = new TColorCircle(page);
        circle->setObjectName(QStringLiteral("SIGCOLOR%1").arg(n));
        circle->SetColour(OSC1->ChannelColour(n - 1));
        circle->setToolTip(QStringLiteral("Signal color"));
        SIGCOLOR[size_t(n)] = circle;
        connect(circle, &TColorCircle::pressed, this, [this, n] { SIGCOLORMouseDown(n); });

        auto *check = new QCheckBox(QString::number(n), page);
        check->setObjectName(QStringLiteral("S%1CC").arg(n));
        check->setToolTip(QStringLiteral("Check box to enable signal %1").arg(n));
        // The enable box stays disabled until SignalChange sees a real signal picked in the row's
        // combo.
        check->setEnabled(false);
        SCC[size_t(n)] = check;
        connect(check, &QCheckBox::toggled, this, [this, n] { SCCClick(n); });

        auto *combo = new QComboBox(page);
        combo->setObjectName(QStringLiteral("Signal%1").arg(n));
        combo->setToolTip(QStringLiteral("Signal %1").arg(n));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(28);
        Signal[size_t(n)] = combo;
        // Fires for programmatic index changes too, except inside the QSignalBlocker sections of
        // BuildTrendSignalList.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, n] { SignalChange(n); });

        auto *value = PlainLabel(new QLabel(QStringLiteral("-"), page)); // signal names from flash files
        value->setObjectName(QStringLiteral("S%1C").arg(n));
        value->setMinimumWidth(180);
        value->setEnabled(false);
        SC[size_t(n)] = value;

        auto *scale = PlainLabel(new QLabel(QStringLiteral("-"), page));
        scale->setObjectName(QStringLiteral("SIG%1SCALE").arg(n));
        scale->setMinimumWidth(160);
        SIGSCALE[size_t(n)] = scale;

        g->addWidget(circle, row, 0);
        g->addWidget(check, row, 1);
        g->addWidget(combo, row, 2);
        g->addWidget(value, row, 3);
        g->addWidget(scale, row, 4);
    }
    // Columns 3 and 4, the value and scale labels, take the spare width.
    MakeNodeCombos(g, 5);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(4, 1);
    return page;
}

// Row 0 carries the column headings, so channel n sits on grid row n.
QWidget *TOscilloscope::MakeScalingPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ScalingPage"));
    auto *g = new QGridLayout(page);
    g->setContentsMargins(6, 6, 6, 6);
    g->setVerticalSpacing(2);
    g->addWidget(new QLabel(QStringLiteral("Minimum"), page), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Maximum"), page), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Unit"), page), 0, 3);
    for (int n = 1; n <= TrendChannels; ++n) {
        auto *cb = new QCheckBox(QStringLiteral("Signal %1").arg(n), page);
        cb->setObjectName(QStringLiteral("CB%1").arg(n));
        cb->setToolTip(QStringLiteral("Activate scaling"));
        CB[size_t(n)] = cb;
        // The box drives the session's own-levels flag directly; ShowPlottedRange and
        // PercentToSignalValue read the flag or the box to decide whether the typed levels replace
        // the plotted range.
        connect(cb, &QCheckBox::toggled, this,
                [this, n](bool on) { session_->TrendOwnLevels[size_t(n)] = on; });
        auto edit = [&](const QString &name, const QString &text, int length) {
            auto *e = new QLineEdit(text, page);
            e->setObjectName(name);
            // Eight characters match the trend file's field width for levels; unit edits are
            // limited to three.
            e->setMaxLength(length);
            e->setMaximumWidth(90);
            // The window's eventFilter receives focus-out events from these edits and commits the
            // level through MINLExit or MAXLExit.
            e->installEventFilter(this);
            return e;
        };
        // The edits start with the session's current levels formatted by Level.
        MINL[size_t(n)] =
            edit(QStringLiteral("MINL%1").arg(n), Level(session_->TrendChannelMin[size_t(n)]), 8);
        MAXL[size_t(n)] =
            edit(QStringLiteral("MAXL%1").arg(n), Level(session_->TrendChannelMax[size_t(n)]), 8);
        SIGUNIT[size_t(n)] = edit(QStringLiteral("SIG%1UNIT").arg(n), QString(), 3);
        SIGUNIT[size_t(n)]->setMaximumWidth(50);
        g->addWidget(cb, n, 0);
        g->addWidget(MINL[size_t(n)], n, 1);
        g->addWidget(MAXL[size_t(n)], n, 2);
        g->addWidget(SIGUNIT[size_t(n)], n, 3);
    }
    g->setColumnStretch(4, 1);
    return page;
}

QWidget *TOscilloscope::MakeDisplayPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DisplayPage"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(6, 6, 6, 6);

    auto *widths = new QGroupBox(QStringLiteral("Line width"), page);
    auto *wg = new QGridLayout(widths);
    wg->setVerticalSpacing(2);
    for (int n = 1; n <= TrendChannels; ++n) {
        auto *w = new QComboBox(widths);
        w->setObjectName(QStringLiteral("W%1").arg(n));
        w->addItems({QStringLiteral("Single (1X)"), QStringLiteral("Double (2X)"),
                     QStringLiteral("Triple (3X)"), QStringLiteral("Quadruple (4X)")});
        W[size_t(n)] = w;
        connect(w, &QComboBox::currentIndexChanged, this, [this, n] { WChange(n); });
        // The width combos fill three rows, then move two columns right: channel 4 goes to row 0,
        // columns 2 and 3, and channel 6 to row 2, columns 2 and 3.
        const int row = (n - 1) % 3, col = (n - 1) / 3 * 2;
        wg->addWidget(new QLabel(QStringLiteral("Signal %1").arg(n), widths), row, col);
        wg->addWidget(w, row, col + 1);
    }
    outer->addWidget(widths);

    auto *view = new QGroupBox(QStringLiteral("Grid and legend"), page);
    auto *vg = new QGridLayout(view);
    vg->setVerticalSpacing(2);
    GridSelect = new QComboBox(view);
    GridSelect->setObjectName(QStringLiteral("GridSelect"));
    // The first five entries map to StripChart::GridLine(0..4) in GridSelectChange; "None", entry
    // 5, hides the grid.
    GridSelect->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dots"),
                          QStringLiteral("Dot Dash Dot"), QStringLiteral("Dash Dot Dot"),
                          QStringLiteral("None")});
    connect(GridSelect, &QComboBox::currentIndexChanged, this, [this] { GridSelectChange(); });
    vg->addWidget(new QLabel(QStringLiteral("Grid"), view), 0, 0);
    vg->addWidget(GridSelect, 0, 1);
    Showlegend1 = new QCheckBox(QStringLiteral("Show legend"), view);
    Showlegend1->setObjectName(QStringLiteral("Showlegend1"));
    connect(Showlegend1, &QCheckBox::clicked, this, [this] { Showlegend1Click(); });
    vg->addWidget(Showlegend1, 1, 0, 1, 2);
    AMPM = new QCheckBox(QStringLiteral("12 Hr am/pm X-axis"), view);
    AMPM->setObjectName(QStringLiteral("AMPM"));
    connect(AMPM, &QCheckBox::clicked, this, [this] { AMPMClick(); });
    vg->addWidget(AMPM, 2, 0, 1, 2);
    auto *note =
        new QLabel(QStringLiteral("Note: Grid can only be changed when the trend recorder is not running, "
                                  "changes will show at next start."),
                   view);
    note->setWordWrap(true);
    vg->addWidget(note, 3, 0, 1, 2);
    YAXISRANGING = new QComboBox(view);
    YAXISRANGING->setObjectName(QStringLiteral("YAXISRANGING"));
    // Entry 0 gives 0..120 and entry 1 -120..120 in ApplyYRange.
    YAXISRANGING->addItems(
        {QStringLiteral("Positive only (0 - 120%)"), QStringLiteral("Pos/Neg (-120% to 120%)")});
    connect(YAXISRANGING, &QComboBox::currentIndexChanged, this, [this] { YAXISRANGINGChange(); });
    vg->addWidget(new QLabel(QStringLiteral("Y-axis range"), view), 4, 0);
    vg->addWidget(YAXISRANGING, 4, 1);

    outer->addWidget(view, 1);

    auto *cursor = new QGroupBox(QStringLiteral("Cursor"), page);
    auto *cg = new QGridLayout(cursor);
    cg->setVerticalSpacing(2);
    TimeSelect = new QComboBox(cursor);
    TimeSelect->setObjectName(QStringLiteral("TimeSelect"));
    // Entry k names channel k + 1 and selects chart channel k as the cursor channel.
    for (int n = 1; n <= TrendChannels; ++n)
        TimeSelect->addItem(QString::number(n));
    connect(TimeSelect, &QComboBox::currentIndexChanged, this, [this] { TimeSelectChange(); });
    cg->addWidget(new QLabel(QStringLiteral("Cursor channel"), cursor), 0, 0);
    cg->addWidget(TimeSelect, 0, 1);
    CSRCLR = new TColorCircle(cursor);
    CSRCLR->setObjectName(QStringLiteral("CSRCLR"));
    CSRCLR->setToolTip(QStringLiteral("Cursor color"));
    CSRCLR->SetColour(Qt::black);
    connect(CSRCLR, &TColorCircle::pressed, this, [this] { CSRCLRMouseDown(); });
    cg->addWidget(new QLabel(QStringLiteral("Cursor color"), cursor), 1, 0);
    cg->addWidget(CSRCLR, 1, 1, Qt::AlignLeft);
    BitBtn1 = new QPushButton(QStringLiteral("Signal colors"), cursor);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    cg->addWidget(BitBtn1, 2, 0, 1, 2);
    outer->addWidget(cursor);
    return page;
}

QWidget *TOscilloscope::MakeAxisPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AxisPage"));
    auto *g = new QGridLayout(page);
    g->setContentsMargins(6, 6, 6, 6);
    g->setVerticalSpacing(2);
    RealVal = new QCheckBox(QStringLiteral("Show real values"), page);
    RealVal->setObjectName(QStringLiteral("RealVal"));
    // The toggled connection keeps the session flag in step with every change of the box,
    // programmatic ones included; the clicked connection runs the confirming handler only for a
    // user click.
    connect(RealVal, &QCheckBox::toggled, this, [this](bool on) { session_->TrendRealValues = on; });
    connect(RealVal, &QCheckBox::clicked, this, [this] { REALVALClick(); });
    g->addWidget(RealVal, 0, 0, 1, 2);
    AutoScaleCheckBox = new QCheckBox(QStringLiteral("Automatic Scaling"), page);
    AutoScaleCheckBox->setObjectName(QStringLiteral("AutoScaleCheckBox"));
    connect(AutoScaleCheckBox, &QCheckBox::clicked, this, [this] { AutoScaleCheckBoxClick(); });
    g->addWidget(AutoScaleCheckBox, 1, 0, 1, 2);
    MinScaleAdjust = new QCheckBox(QStringLiteral("Minimum Adjust Enabled"), page);
    MinScaleAdjust->setObjectName(QStringLiteral("MinScaleAdjust"));
    // Both adjust boxes start checked to match SetAutoScaleAdjust(true, true) in SetChartDesign.
    MinScaleAdjust->setChecked(true);
    connect(MinScaleAdjust, &QCheckBox::clicked, this, [this] { MinScaleAdjustClick(); });
    g->addWidget(MinScaleAdjust, 2, 0, 1, 2);
    MaxScaleAdjust = new QCheckBox(QStringLiteral("Maximum Adjust Enabled"), page);
    MaxScaleAdjust->setObjectName(QStringLiteral("MaxScaleAdjust"));
    MaxScaleAdjust->setChecked(true);
    connect(MaxScaleAdjust, &QCheckBox::clicked, this, [this] { MaxScaleAdjustClick(); });
    g->addWidget(MaxScaleAdjust, 3, 0, 1, 2);
    g->setColumnStretch(2, 1);
    g->setRowStretch(4, 1);
    return page;
}

QWidget *TOscilloscope::MakeStatusPanel() {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("StatusPanel"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("Time Span"), panel);
    PKNOB = new QSlider(Qt::Horizontal, panel);
    PKNOB->setObjectName(QStringLiteral("PKNOB"));
    // The knob runs 1 to 100 and, with the TimeBase entry, gives the span through
    // TrendTimeSpanDays.
    PKNOB->setRange(1, 100);
    PKNOB->setValue(50);
    PKNOB->setMinimumWidth(150);
    caption->setBuddy(PKNOB);
    TimeBase = new QComboBox(panel);
    TimeBase->setObjectName(QStringLiteral("TimeBase"));
    // Each TrendTimeSpans item becomes one entry; its index is what TrendTimeSpanDays and
    // TrendTimeSpanLabel receive.
    for (const TrendTimeSpanItem &t : TrendTimeSpans)
        TimeBase->addItem(QLatin1String(t.text));
    TimeBase->setCurrentIndex(1);
    // The filter swallows printable keys on this combo, so typing cannot jump to another time
    // span.
    TimeBase->installEventFilter(this);
    Timebase_label = new QLabel(panel);
    Timebase_label->setObjectName(QStringLiteral("Timebase_label"));
    Timebase_label->setMinimumWidth(70);
    connect(PKNOB, &QSlider::valueChanged, this, [this] { TIMEBASEChange(); });
    connect(TimeBase, &QComboBox::currentIndexChanged, this, [this] { TIMEBASEChange(); });
    h->addWidget(caption);
    h->addWidget(PKNOB);
    h->addWidget(TimeBase);
    h->addWidget(Timebase_label);
    h->addStretch(1);
    auto *samples = new QLabel(QStringLiteral("Recorder Sample#"), panel);
    POSREADOUT = new SevenSegmentDisplay(panel);
    POSREADOUT->setObjectName(QStringLiteral("POSREADOUT"));
    // Six whole-number digits for the sample count.
    POSREADOUT->SetDigits(6);
    POSREADOUT->SetPrecision(0);
    POSREADOUT->SetValue(0);
    POSREADOUT->setToolTip(QStringLiteral("Samples recorded, Active sample"));
    h->addWidget(samples);
    h->addWidget(POSREADOUT);
    return panel;
}

void TOscilloscope::MakeActions() {
    // Each action is created, named and given its shortcut; only a live one is added to the window
    // and connected to its handler here, while the others are only created here, with no handler
    // connected.
    auto make = [this](const char *name, const QString &text, const QKeySequence &key, bool live,
                       void (TOscilloscope::*handler)() = nullptr) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        if (live) {
            // Shortcuts work while the window shows; the menus take the same actions.
            addAction(a);
            if (handler)
                connect(a, &QAction::triggered, this, handler);
        }
        return a;
    };
    NormalModeOn1 =
        make("NormalModeOn1", QStringLiteral("Normal mode"), {}, true, &TOscilloscope::NormalModeOn1Click);
    CursorModeOn1 =
        make("CursorModeOn1", QStringLiteral("Cursor mode"), {}, true, &TOscilloscope::CursorModeOn1Click);
    ScrollModeOn1 =
        make("ScrollModeOn1", QStringLiteral("Scroll mode"), {}, true, &TOscilloscope::ScrollModeOn1Click);
    ZoomModeOn1 =
        make("ZoomModeOn1", QStringLiteral("Zoom mode"), {}, true, &TOscilloscope::ZoomModeOn1Click);
    ShowRealValues = make("ShowRealValues", QStringLiteral("Show real values"),
                          QKeySequence(Qt::ALT | Qt::Key_R), true, &TOscilloscope::ShowRealValuesClick);
    ClearB = make("ClearB", QStringLiteral("Clear trend"), QKeySequence(Qt::Key_F4), true,
                  &TOscilloscope::ClearBClick);
    Legend = make("Legend", QStringLiteral("Legend On/Off"), QKeySequence(Qt::ALT | Qt::Key_L), true,
                  &TOscilloscope::LegendClick);
    GridStyle = make("GridStyle", QStringLiteral("Change grid style"), QKeySequence(Qt::ALT | Qt::Key_G),
                     true, &TOscilloscope::GridStyleClick);
    Trigger1 = make("Trigger1", QStringLiteral("Triggering"), QKeySequence(Qt::CTRL | Qt::Key_T), true,
                    &TOscilloscope::Trigger1Click);
    SignalScaling = make("SignalScaling", QStringLiteral("Set scaling"), QKeySequence(Qt::ALT | Qt::Key_A),
                         true, &TOscilloscope::SignalScalingClick);
    LineWidth = make("LineWidth", QStringLiteral("Change line width"), QKeySequence(Qt::ALT | Qt::Key_W),
                     true, &TOscilloscope::LineWidthClick);
    YAxisRange = make("YAxisRange", QStringLiteral("Set Y-Axis range"), QKeySequence(Qt::ALT | Qt::Key_Y),
                      true, &TOscilloscope::YAxisRangeClick);
    Keypad1 = make("Keypad1", QStringLiteral("Keypad"), QKeySequence(Qt::ALT | Qt::Key_K), false);
    SampleRate = make("SampleRate", QStringLiteral("Sample Rate"), {}, false);
    CustomSampleRate = make("CustomSampleRate", QStringLiteral("Custom sample rate"), {}, true,
                            &TOscilloscope::CustRateClick);
    Start1 = make("Start1", QStringLiteral("Start Trending"), QKeySequence(Qt::Key_F6), false);
    Stop1 = make("Stop1", QStringLiteral("Stop Trending"), QKeySequence(Qt::Key_F7), false);
    PrintBtn = make("PrintBtn", QStringLiteral("Print"), QKeySequence(Qt::ALT | Qt::Key_P), false);
    Recording1 = make("Recording1", QStringLiteral("Recorder On"), QKeySequence(Qt::Key_F8), true,
                      &TOscilloscope::RecordingClick);
    Recording_off1 = make("Recording_off1", QStringLiteral("Recorder Off"), QKeySequence(Qt::Key_F9), true,
                          &TOscilloscope::Turn_record_off);
    SaveRecord1 = make("SaveRecord1", QStringLiteral("Save"), {}, true, &TOscilloscope::SaveRecordClick);
    Export1 = make("Export1", QStringLiteral("Export trend"), {}, false);
    CopytoClipboard1 = make("CopytoClipboard1", QStringLiteral("Copy to clipboard"),
                            QKeySequence(Qt::CTRL | Qt::Key_C), false);
    Playback1 = make("Playback1", QStringLiteral("Open"), QKeySequence(Qt::Key_F3), true,
                     &TOscilloscope::PlaybackClick);
    SelectColors = make("SelectColors", QStringLiteral("Change colors"), QKeySequence(Qt::ALT | Qt::Key_C),
                        true, &TOscilloscope::SelectColorsClick);
    // These actions start disabled; FormActivate enables those that the link's online state
    // allows.
    for (QAction *a : {Keypad1, SampleRate, CustomSampleRate, Start1, Stop1, PrintBtn, Recording1,
                       Recording_off1, Export1, CopytoClipboard1})
        a->setEnabled(false);
    // A disabled QActionGroup disables its actions whatever their own state, so Recording1 is
    // usable only while both its own flag and this group are enabled; ExclusionPolicy None keeps
    // the group from acting as a radio set.
    recorderOnGate_ = new QActionGroup(this);
    recorderOnGate_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    recorderOnGate_->addAction(Recording1);
    MakeExportActions();
}

// ---------------------------------------------------------------- catalogue and activation

ParamRec *TOscilloscope::ChannelRecord(int n) const {
    // Returns null for a channel outside 1..TrendChannels. TrendChannelSignal holds the 1-based
    // item number, so combo index 2 is stored as signal 3 and looks up catalogue item 2.
    if (n < 1 || n > TrendChannels)
        return nullptr;
    return Catalogue.RecordOfItem(session_->TrendChannelSignal[size_t(n)] - 1);
}

bool TOscilloscope::BuildTrendSignalList(char group, std::string_view subGroups) {
    for (int n = 1; n <= TrendChannels; ++n) {
        // Blocked so clearing the combos does not run SignalChange and overwrite the session's
        // channel signals.
        const QSignalBlocker block(Signal[size_t(n)]);
        Signal[size_t(n)]->clear();
    }
    Catalogue.Build(group, subGroups);
    // An empty catalogue warns and returns false, leaving every combo empty.
    if (Catalogue.Count == 0) {
        MessageDlg(QStringLiteral("No Trend Recorder signals Available!"), MsgKind::Warning, MsgButtons::OK);
        return false;
    }
    QStringList names;
    // Catalogue rows are read from 1 to Count, each naming an entry of MonitorList.
    for (int i = 1; i <= Catalogue.Count; ++i)
        names << MonitorList[Catalogue.Rows[size_t(i)]]->Name;
    for (int n = 1; n <= TrendChannels; ++n) {
        const QSignalBlocker block(Signal[size_t(n)]);
        Signal[size_t(n)]->addItems(names);
        // Index -1 leaves no entry chosen; the caller picks one afterwards.
        Signal[size_t(n)]->setCurrentIndex(-1);
    }
    return true;
}

void TOscilloscope::FormActivate() {
    // A running trend, live or demo, is left exactly as it is.
    if (TrendRunning)
        return;
    const bool online = !TrendOffline;
    Keypad1->setEnabled(false);
    SampleRate->setEnabled(online);
    // Only the box on "Custom" has a custom rate to set.
    CustomSampleRate->setEnabled(online && SampleBox->currentText() == QLatin1String("Custom"));
    Trigger1->setEnabled(online);
    // Only an online window takes the recorder's frequency divisor into the session.
    if (online)
        session_->TrendFreqDivisor = TrendRecorderFreqDivisor;

    // Standard references and registers are set first; the flash firmware case below overrides
    // only the two registers.
    SignalRefFrequency = 60.0f;
    SignalRefVoltage = 460.0f;
    CommandRegister = 1;
    ReferenceRegister = 2;
    // A flash firmware's own serial registers are taken as the flash file gives them.
    if ((FirmwareIndex < 0 || FirmwareIndex > int(LastStandardFirmware)) && SerialRegistersSet) {
        CommandRegister = SerialSeqRegister;
        ReferenceRegister = SerialRefRegister;
    }

    // The signal lists are rebuilt only when the firmware differs from the one they were last
    // built for; TrendListFirmware records it, and the rows' labels and enable boxes are reset
    // with the rebuild.
    if (FirmwareIndex != int(TrendListFirmware)) {
        TrendListFirmware = Word(FirmwareIndex);
        for (int n = 1; n <= TrendChannels; ++n) {
            SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));
            SC[size_t(n)]->setText(QStringLiteral("-"));
            SCC[size_t(n)]->setChecked(false);
        }
        // If the catalogue is empty, the chart commands and signal combos are disabled and the
        // method returns before the enabling below.
        if (!BuildTrendSignalList('U', "01")) {
            for (QAction *a : {Start1, Stop1, PrintBtn, ClearB})
                a->setEnabled(false);
            for (int n = 1; n <= TrendChannels; ++n)
                Signal[size_t(n)]->setEnabled(false);
            return;
        }
        // Selecting entry 0 runs SignalChange for each channel; entry 0 counts as no signal there,
        // so every enable box ends unchecked.
        for (int n = 1; n <= TrendChannels; ++n)
            Signal[size_t(n)]->setCurrentIndex(0);
    }

    // Stop is disabled and Print enabled either way; offline disables Start, online enables Clear.
    Stop1->setEnabled(false);
    PrintBtn->setEnabled(true);
    if (!online)
        Start1->setEnabled(false);
    else
        ClearB->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n)
        Signal[size_t(n)]->setEnabled(online);

    // Activation always leaves the recorder off: Recorder On is enabled only online and Recorder
    // Off is disabled.
    session_->TrendRecorderOn = false;
    if (online)
        Recording1->setEnabled(true);
    Recording_off1->setEnabled(false);
}

void TOscilloscope::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a real show does the activation work: the focus coming back from one of the window's
    // own message boxes must not switch a recorder off.
    if (!event->spontaneous()) {
        FormShow();
        TrendWindowReady = true;
        FormActivate();
    }
}

void TOscilloscope::SignalChange(int n) {
    QComboBox *combo = Signal[size_t(n)];
    // Combo index i is stored as signal i + 1: index 0 becomes signal 1 and index 2 signal 3.
    session_->TrendChannelSignal[size_t(n)] = combo->currentIndex() + 1;
    // Only an index above 0 counts as a chosen signal, so the first catalogue entry leaves the
    // channel off.
    const bool used = combo->currentIndex() > 0;
    SC[size_t(n)]->setEnabled(used);
    // Checking or unchecking the enable box fires its toggled signal, which shows or hides the
    // chart channel through SCCClick.
    SCC[size_t(n)]->setChecked(used);
    SCC[size_t(n)]->setEnabled(used);
}

// ---------------------------------------------------------------- plotting

void TOscilloscope::ApplyYRange() {
    // Entry 0 of YAXISRANGING gives 0..120, any other entry -120..120.
    OSC1->SetYRange(YAXISRANGING->currentIndex() == 0 ? 0 : -120, 120);
}

// Channels outside 1..TrendChannels are ignored. The session plots the value first; the label and
// the stored value change only when labelUpdate is set, and the scale label is refreshed on every
// call.
void TOscilloscope::Plot_array(int n, double v, double max, double min, bool labelUpdate) {
    if (n < 1 || n > TrendChannels)
        return;
    session_->PlotValue(n, v, max, min);
    if (labelUpdate) {
        ShowChannelValue(n, v);
        session_->TrendChannelValue[size_t(n)] = v;
    }
    ShowPlottedRange(n, max, min);
}

void TOscilloscope::ShowPlottedRange(int n, double max, double min) {
    if (n < 1 || n > TrendChannels)
        return;
    const size_t i = size_t(n);
    // The range is recorded as given, before own levels replace it below, so the cursor readout
    // converts points with the range they were plotted with.
    plottedRange_[i] = {max, min};
    if (!session_->TrendRealValues) {
        // Own levels replace max and min for the scale label only, and only in percent mode.
        if (session_->TrendOwnLevels[i]) {
            max = session_->TrendChannelMax[i];
            min = session_->TrendChannelMin[i];
        }
        ApplyYRange();
    }
    const ParamRec *rec = ChannelRecord(n);
    // Decimals come from the record's scale, or 2 when the channel has no record.
    const int decimals = rec ? DecimalsOfScale(rec->Scale) : 2;
    const QString unit = CB[i]->isChecked() ? SIGUNIT[i]->text() : rec ? rec->Unit : QString();
    ScaleShown &shown = scaleShown_[i];
    // The label text is rebuilt only when decimals, max or unit change: max 60, 2 decimals and
    // unit "Hz" give "100% = 60.00 Hz".
    if (shown.decimals != decimals || shown.max != max || shown.unit != unit) {
        shown = {max, decimals, unit,
                 QStringLiteral("100% = %1 %2").arg(QString::number(max, 'f', decimals), unit)};
    }
    // Others write "-" into the label; it shows the scale again at the next value.
    if (SIGSCALE[i]->text() != shown.text)
        SIGSCALE[i]->setText(shown.text);
}

void TOscilloscope::ShowChannelValue(int n, double v) {
    if (n < 1 || n > TrendChannels)
        return;
    const size_t i = size_t(n);
    const ParamRec *rec = ChannelRecord(n);
    const int decimals = rec ? DecimalsOfScale(rec->Scale) : 2;
    const Byte kind = rec ? rec->EditType : 0;
    const QString unit = CB[i]->isChecked() ? SIGUNIT[i]->text() : rec ? rec->Unit : QString();
    // Reads "n: value unit", the value formatted by TrendValueText with width 10; with scaling
    // checked the unit comes from the channel's unit edit instead of the record.
    SC[i]->setText(QStringLiteral("%1: %2 %3").arg(n).arg(TrendValueText(v, kind, decimals, 10), unit));
}

// ---------------------------------------------------------------- time span

void TOscilloscope::TIMEBASEChange() {
    // The span and its label are always updated; before TrendWindowReady nothing else happens.
    const int item = TimeBase->currentIndex();
    TrendTimeSpan = TrendTimeSpanDays(item, PKNOB->value());
    Timebase_label->setText(TrendTimeSpanLabel(item, PKNOB->value()));
    if (!TrendWindowReady)
        return;
    // A shown playback keeps its left edge at TrendXAxisMin; a live chart starts at now. The
    // stored ends are read back from the chart after SetXRange.
    const double from = TrendPlaybackShown ? TrendXAxisMin : OSC1->Now();
    OSC1->SetXRange(from, from + TrendTimeSpan);
    TrendXAxisMin = OSC1->XMin();
    TrendXAxisMax = OSC1->XMax();
}

bool TOscilloscope::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Printable keys on TimeBase are swallowed, so typing cannot change the span; arrows and
        // other non-printable keys reach the combo.
        if (watched == TimeBase)
            return !text.isEmpty() && text[0].isPrint();
        // For MINL[1], Return or Enter reformats a readable level with Level and is always
        // consumed; digits, minus and point pass, other printable characters are swallowed and
        // non-printable keys such as Backspace go through.
        if (watched == MINL[1]) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (const auto v = LevelOf(*MINL[1]))
                    MINL[1]->setText(Level(*v));
                return true;
            }
            if (text.isEmpty() || !text[0].isPrint())
                return false;
            const QChar c = text[0];
            return !(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.'));
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving any minimum or maximum edit commits it; the event still goes on to QDialog's
        // filter.
        for (int n = 1; n <= TrendChannels; ++n) {
            if (watched == MINL[size_t(n)])
                MINLExit(n);
            else if (watched == MAXL[size_t(n)])
                MAXLExit(n);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- scaling

std::optional<double> TOscilloscope::LevelOf(const QLineEdit &edit) const {
    bool ok = false;
    // The C locale makes '.' the decimal point on every system, so "1,5" is refused; infinities
    // and NaN are refused as well.
    const double v = QLocale::c().toDouble(edit.text().trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Commits a minimum edit. Unreadable text is replaced by the stored minimum.
void TOscilloscope::MINLExit(int n) {
    const size_t i = size_t(n);
    const auto v = LevelOf(*MINL[i]);
    if (!v) {
        MINL[i]->setText(Level(session_->TrendChannelMin[i]));
        return;
    }
    // A minimum above the stored maximum warns and changes nothing: the refused text stays in the
    // edit while the session keeps its old level, which is what the trend file header reads.
    if (*v > session_->TrendChannelMax[i]) {
        MessageDlg(QStringLiteral("Minimum level exceeds maximum level!"), MsgKind::Warning, MsgButtons::OK);
        return;
    }
    // An accepted level is clamped, written back in two decimals and stored: typing "7" stores 7
    // and shows "7.00".
    const double limited = ClampLevel(*v);
    MINL[i]->setText(Level(limited));
    session_->TrendChannelMin[i] = limited;
}

void TOscilloscope::MAXLExit(int n) {
    const size_t i = size_t(n);
    // Mirrors MINLExit: unreadable text is replaced by the stored maximum, and a maximum below the
    // stored minimum warns without storing anything.
    const auto v = LevelOf(*MAXL[i]);
    if (!v) {
        MAXL[i]->setText(Level(session_->TrendChannelMax[i]));
        return;
    }
    if (*v < session_->TrendChannelMin[i]) {
        MessageDlg(QStringLiteral("Minimum level exceeds maximum level!"), MsgKind::Warning, MsgButtons::OK);
        return;
    }
    const double limited = ClampLevel(*v);
    MAXL[i]->setText(Level(limited));
    session_->TrendChannelMax[i] = limited;
}

// ---------------------------------------------------------------- channels, real values, clearing

void TOscilloscope::SCCClick(int n) {
    // Chart channel n - 1 follows the enable box; in cursor mode the labels are read again so a
    // hidden channel shows "-".
    OSC1->SetChannelVisible(n - 1, SCC[size_t(n)]->isChecked());
    if (OSC1->CurrentTool() == StripChart::Tool::Cursor)
        OSC1CursorChange();
}

void TOscilloscope::ClearChart() {
    OSC1->BeginUpdate();
    // Clearing the session buffer inside one update redraws the chart once.
    Buffer()->Clear();
    OSC1->EndUpdate();
}

void TOscilloscope::ClearBClick() {
    // The Y title follows the readout mode; percent mode also restores the Y range from the
    // Display page.
    if (RealVal->isChecked()) {
        OSC1->SetYTitle(QStringLiteral("Amplitude (real value)"));
    } else {
        OSC1->SetYTitle(QStringLiteral("Amplitude (%)"));
        ApplyYRange();
    }
    // StopAutoPlayback is a callable that may be empty; it is called only when set.
    if (StopAutoPlayback)
        StopAutoPlayback();
    ClearChart();
}

void TOscilloscope::REALVALClick() {
    // Before the window is ready the click changes nothing beyond the session flag the toggled
    // connection already set.
    if (!TrendWindowReady)
        return;
    if (MessageDlg(QStringLiteral("Switching the Y-axis readout will clear the current Trend Recorder "
                                  "picture!, Proceed?"),
                   MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes) {
        // The picture stays as it is, so the box must keep telling how it was drawn: new points
        // in the other unit would mix with the old ones.
        const QSignalBlocker block(RealVal);
        // The blocker stops toggled from firing, so the session flag is set here by hand.
        RealVal->setChecked(!RealVal->isChecked());
        session_->TrendRealValues = RealVal->isChecked();
        return;
    }
    // Accepting clears the chart so points in the new unit never share it with the old ones.
    ClearBClick();
    if (!RealVal->isChecked())
        ApplyYRange();
}

void TOscilloscope::ShowRealValuesClick() {
    // setChecked fires toggled, updating the session, but not clicked, so REALVALClick is called
    // here; its No path flips the box back.
    RealVal->setChecked(!RealVal->isChecked());
    REALVALClick();
}

// ---------------------------------------------------------------- cursor

double TOscilloscope::PercentToSignalValue(int n, double p, double max, double min) {
    // In real-value mode the chart already holds signal values, so the point is returned
    // unchanged.
    if (RealVal->isChecked())
        return p;
    if (CB[size_t(n)]->isChecked()) {
        max = session_->TrendChannelMax[size_t(n)];
        min = session_->TrendChannelMin[size_t(n)];
    }
    // Each conversion also reapplies the Display page's Y range to the chart.
    ApplyYRange();
    return TrendPercentToValue(p, max, min);
}

double TOscilloscope::CursorSignalValue(int n, double chartValue) {
    const ParamRec *rec = ChannelRecord(n);
    // A channel without a record shows the raw chart value.
    if (!rec)
        return chartValue;
    // The record's own range stands unless its edit type chooses another below.
    double max = rec->Max, min = rec->Min;
    const Byte kind = rec->EditType;
    if (kind == 4) {
        // A live run plots against its channel's maximum frequency as read at Start.
        const double live = SlotSignalRefs(n).MaxFrequency;
        max = !TrendPlaybackShown && live > 0 ? live : SignalRefFrequency;
        min = 0;
    } else if (kind == 8) {
        max = SignalRefKind8;
        min = 0;
    } else if (kind >= 20 && kind <= 32) {
        max = 1;
        min = 0;
    } else if (kind == 3 || kind == 7) {
        // The 100 % values a played-back file is plotted with.
        max = DriveRatedCurrent;
        min = 0;
    } else if (kind == 6) {
        max = MotorRatedVoltage;
        min = 0;
    }
    // The chart's points were made with the range last given for the channel (a run's references
    // read at its start, a playback's ratings): the readout turns them back with the same.
    if (const auto &plotted = plottedRange_[size_t(n)])
        std::tie(max, min) = *plotted;
    return PercentToSignalValue(n, chartValue, max, min);
}

void TOscilloscope::OSC1CursorChange() {
    // One cursor point is read for every channel.
    const int point = OSC1->CursorPoint();
    for (int n = 1; n <= TrendChannels; ++n) {
        QLabel *label = SC[size_t(n)];
        if (!SCC[size_t(n)]->isChecked()) {
            label->setText(QStringLiteral("%1: -").arg(n));
            continue;
        }
        const ParamRec *rec = ChannelRecord(n);
        // A checked channel without a record keeps its label text unchanged.
        if (!rec)
            continue;
        // With no value at the cursor point the label shows "-"; values are formatted with width
        // 20.
        const auto p = Buffer()->ChannelValue(n, point);
        QString text = QStringLiteral("-");
        if (p) {
            const double v = CursorSignalValue(n, *p);
            text = TrendValueText(v, rec->EditType, TrendCursorDecimals(rec->Scale), 20);
        }
        label->setText(QStringLiteral("%1: %2 %3").arg(n).arg(text, rec->Unit));
    }
}

void TOscilloscope::TimeSelectChange() {
    // An empty selection (-1) falls back to chart channel 0.
    OSC1->SetCursorChannel(std::max(0, TimeSelect->currentIndex()));
}

std::optional<QColor> TOscilloscope::ChooseColour(const QColor &initial) {
    QColorDialog dialog(initial, this);
    // Cancelling returns nullopt, so the caller keeps its colour.
    if (Messages().RunDialog(dialog, QStringLiteral("ColorDialog"), QString()) != QDialog::Accepted)
        return std::nullopt;
    // An invalid selected colour falls back to the dialog's current colour; if that is invalid
    // too, nothing is returned.
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

void TOscilloscope::CSRCLRMouseDown() {
    if (const auto c = ChooseColour(CSRCLR->Colour())) {
        OSC1->SetCursorColour(*c);
        CSRCLR->SetColour(*c);
    }
}

void TOscilloscope::OSC1MouseDown(Qt::MouseButton button) {
    const StripChart::Tool tool = OSC1->CurrentTool();
    // Clicks are ignored while a trend runs and in the scroll and zoom tools, which use the mouse
    // themselves; left turns the cursor on, right returns to normal mode.
    if (TrendRunning || tool == StripChart::Tool::Scroll || tool == StripChart::Tool::ZoomBox)
        return;
    if (button == Qt::LeftButton)
        CursorModeOn1Click();
    else if (button == Qt::RightButton)
        NormalModeOn1Click();
}

// ---------------------------------------------------------------- modes

void TOscilloscope::NormalModeOn1Click() {
    OSC1->SetTool(StripChart::Tool::Plot);
    OSC1->setToolTip(QStringLiteral("Click here to activate cursor, right button to hide cursor"));
}

void TOscilloscope::CursorModeOn1Click() {
    // Switching to the cursor tool refreshes every channel label at once rather than waiting for
    // the cursor to move.
    OSC1->SetTool(StripChart::Tool::Cursor);
    OSC1->setToolTip(QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
    OSC1CursorChange();
}

void TOscilloscope::ScrollModeOn1Click() {
    OSC1->SetTool(StripChart::Tool::Scroll);
    OSC1->setToolTip(QStringLiteral("Hold left mouse button down to scroll"));
}

void TOscilloscope::ZoomModeOn1Click() {
    OSC1->SetTool(StripChart::Tool::ZoomBox);
    OSC1->setToolTip(QStringLiteral("Hold right mouse button down to draw zoom box"));
}

// ---------------------------------------------------------------- display options

void TOscilloscope::Showlegend1Click() {
    // Before the window is ready the box changes without reaching the chart.
    if (TrendWindowReady)
        OSC1->SetLegendVisible(Showlegend1->isChecked());
}

void TOscilloscope::LegendClick() {
    // Flipping the box by code does not emit clicked, so the handler is called directly.
    Showlegend1->setChecked(!Showlegend1->isChecked());
    Showlegend1Click();
}

void TOscilloscope::AMPMClick() {
    // Before the window is ready the box changes without reaching the chart.
    if (TrendWindowReady)
        OSC1->SetXFormat(
            DesignToQtDateTimeFormat(QLatin1String(AMPM->isChecked() ? AmPmXFormat : PlainXFormat)));
}

void TOscilloscope::WChange(int n) {
    // Combo entries 0 to 3 give pen widths 2, 4, 6 and 8; an empty selection gives 2.
    OSC1->SetChannelWidth(n - 1, 2 * (std::max(0, W[size_t(n)]->currentIndex()) + 1));
}

void TOscilloscope::GridSelectChange() {
    const int i = GridSelect->currentIndex();
    // "None" (entry 5) or no selection hides the grid; entries 0 to 4 show it with that line
    // style.
    if (i < 0 || i > 4) {
        OSC1->SetGridVisible(false);
        return;
    }
    OSC1->SetGridVisible(true);
    OSC1->SetGridLine(StripChart::GridLine(i));
}

void TOscilloscope::GridStyleClick() {
    // Steps through all six entries and wraps: from "None" (5) it returns to "Solid" (0).
    GridSelect->setCurrentIndex((GridSelect->currentIndex() + 1) % GridSelect->count());
}

void TOscilloscope::SIGCOLORMouseDown(int n) {
    const auto c = ChooseColour(SIGCOLOR[size_t(n)]->Colour());
    if (!c)
        return;
    OSC1->SetChannelColour(n - 1, *c);
    SIGCOLOR[size_t(n)]->SetColour(*c);
    // The chosen colour is saved as a Windows colour number under COLORS, key COLORSIG followed by
    // the channel number, and flushed at once.
    SettingsStore store(SettingsKey);
    store.WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                      QString::number(ToWinColor(*c)));
    FlushSettings(store, QStringLiteral("trend setup"));
}

void TOscilloscope::YAXISRANGINGChange() {
    if (TrendWindowReady)
        ApplyYRange();
}

void TOscilloscope::AutoScaleCheckBoxClick() {
    OSC1->SetAutoScale(AutoScaleCheckBox->isChecked());
}

void TOscilloscope::MinScaleAdjustClick() {
    OSC1->SetAutoScaleAdjust(MinScaleAdjust->isChecked(), MaxScaleAdjust->isChecked());
}

void TOscilloscope::MaxScaleAdjustClick() {
    OSC1->SetAutoScaleAdjust(MinScaleAdjust->isChecked(), MaxScaleAdjust->isChecked());
}

void TOscilloscope::Trigger1Click() {
    PageControl1->setCurrentIndex(TriggeringPage);
}

void TOscilloscope::SignalScalingClick() {
    PageControl1->setCurrentIndex(ScalingPage);
}

void TOscilloscope::LineWidthClick() {
    PageControl1->setCurrentIndex(DisplayPage);
}

void TOscilloscope::YAxisRangeClick() {
    PageControl1->setCurrentIndex(DisplayPage);
}

void TOscilloscope::SelectColorsClick() {
    // Uses the shared TSIGCOLOR dialog when one exists; otherwise a temporary one owned by the
    // unique_ptr is destroyed when this method returns.
    std::unique_ptr<TSIGCOLOR> own;
    TSIGCOLOR *dialog = ::SIGCOLOR;
    if (!dialog) {
        own = std::make_unique<TSIGCOLOR>(this);
        dialog = own.get();
    }
    dialog->Scope = this;
    dialog->FormShow();
    Messages().RunDialog(*dialog, QStringLiteral("TSIGCOLOR"), dialog->windowTitle());
}

void TOscilloscope::BitBtn1Click() {
    SelectColorsClick();
}

// ---------------------------------------------------------------- the trend file

TrendFileHeader TOscilloscope::CurrentTrendFileHeader() const {
    TrendFileHeader h;
    // The date is written in the system's short format.
    h.Date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    h.DriveType = DriveType;
    h.FirmwareNo = FirmwareNo;
    for (int n = 1; n <= TrendChannels; ++n) {
        const size_t i = size_t(n);
        h.SignalNames[i] = Signal[i]->currentText();
        // A combo with no selection is written as item 0.
        h.SignalItems[i] = std::max(0, Signal[i]->currentIndex());
        // The levels in force, never an edit's text that was refused.
        h.Min[i] = session_->TrendChannelMin[i];
        h.Max[i] = session_->TrendChannelMax[i];
        h.Units[i] = SIGUNIT[i]->text();
        h.ScaleActive[i] = CB[i]->isChecked();
    }
    return h;
}

bool TOscilloscope::ReadTrendFileHeader(const QString &FileName, int Mode, int &SampleCount) {
    // The reader reports progress to the load window when one exists and closes it through
    // HideTrendLoadWindow.
    FileReader.Progress = [](int percent) {
        if (LoadTrendWindow)
            LoadTrendWindow->SetProgress(percent);
    };
    FileReader.CloseLoadWindow = [] { HideTrendLoadWindow(); };
    if (!FileReader.ReadTrendFileHeader(FileName, Mode, SampleCount))
        return false;
    // The file's levels are taken only when both minima and maxima are complete, and then only all
    // together.
    if (FileReader.MinComplete() && FileReader.MaxComplete()) {
        // Levels that do not hold together, or that no edit could show, leave the window its own.
        bool ordered = true;
        for (int k = 0; k < TrendChannels; ++k) {
            // File values 12 onward hold the minima and 18 onward the maxima: channel 1 reads
            // index 12 and 18, channel 2 index 13 and 19.
            const double min = SignalFileValues[size_t(12 + k)], max = SignalFileValues[size_t(18 + k)];
            ordered = ordered && min <= max && LevelFits(min) && LevelFits(max);
        }
        if (ordered)
            for (int n = 1; n <= TrendChannels; ++n) {
                const size_t i = size_t(n);
                session_->TrendChannelMin[i] = SignalFileValues[i + 11];
                session_->TrendChannelMax[i] = SignalFileValues[i + 17];
                MINL[i]->setText(Level(session_->TrendChannelMin[i]));
                MAXL[i]->setText(Level(session_->TrendChannelMax[i]));
            }
    }
    // A complete set of units replaces every unit edit.
    if (FileReader.UnitsComplete())
        for (int n = 1; n <= TrendChannels; ++n)
            SIGUNIT[size_t(n)]->setText(SignalFileUnits[size_t(n)]);
    // Every scaling box is cleared first; the question is asked only if the file marks any
    // channel, and Yes checks exactly the file's channels while No leaves all unchecked.
    if (FileReader.ScaleComplete()) {
        bool any = false;
        for (int n = 1; n <= TrendChannels; ++n) {
            CB[size_t(n)]->setChecked(false);
            any = any || SignalFileScaleActive[size_t(n)];
        }
        if (any &&
            MessageDlg(QStringLiteral("This trend file contains special scaling, would you like to activate "
                                      "the special scaling?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
            for (int n = 1; n <= TrendChannels; ++n)
                CB[size_t(n)]->setChecked(SignalFileScaleActive[size_t(n)]);
    }
    return true;
}
