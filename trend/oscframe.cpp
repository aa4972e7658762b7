// The trend window's frame: the bar manager with its menus and tool bars, the status panel's clock,
// lamps and playback bars, creation, Exit and the window's close, help, the network nodes, Save and
// the demo.
#include "link/linkhooks.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "model/vardrive.h"
#include "panels/liveframe.h"
#include "platform/barlayout.h"
#include "platform/digital.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString BarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC");
const QString BarSection = QStringLiteral("MENU");
const QString BarItem = QStringLiteral("LAYOUT");
const QString CreatedCaption = QStringLiteral("Trend Recorder ORVI K7 Link Software : ");
constexpr int DemoTop = 60;
constexpr int DemoIntervalMs = 50;
// While a link step waits for its reply, a close is looked at again after this long.
constexpr int CloseRetryMs = 20;

// The tool bars' symbols of the trend commands, drawn here.
enum class TrendGlyph {
    RecordOn,
    RecordOff,
    Clear,
    Colours,
    LineWidth,
    Grid,
    Legend,
    RealValues,
    YRange,
    Normal,
    Cursor,
    Zoom,
    Scroll,
    Demo,
    Exit
};

QIcon TrendIcon(TrendGlyph kind) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.4));
    switch (kind) {
    case TrendGlyph::RecordOn:
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(4, 4, 12, 12));
        break;
    case TrendGlyph::RecordOff:
        p.setBrush(QColor(150, 150, 150));
        p.drawEllipse(QRectF(4, 4, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 8, 4, 4));
        break;
    case TrendGlyph::Clear:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 14, 14));
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
        break;
    case TrendGlyph::Colours:
        p.setBrush(QColor(0, 0, 255));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(QRectF(10, 2, 8, 8));
        p.setBrush(QColor(0, 200, 0));
        p.drawEllipse(QRectF(6, 10, 8, 8));
        break;
    case TrendGlyph::LineWidth:
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(ink, 1 + 1.5 * i));
            p.drawLine(QPointF(3, 5 + 5 * i), QPointF(17, 5 + 5 * i));
        }
        break;
    case TrendGlyph::Grid:
        p.setPen(QPen(ink, 1, Qt::DotLine));
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(3 + 4.5 * i, 3), QPointF(3 + 4.5 * i, 17));
            p.drawLine(QPointF(3, 3 + 4.5 * i), QPointF(17, 3 + 4.5 * i));
        }
        break;
    case TrendGlyph::Legend:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 14, 14));
        p.setPen(QPen(QColor(0, 0, 255), 2));
        p.drawLine(QPointF(6, 7), QPointF(14, 7));
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawLine(QPointF(6, 13), QPointF(14, 13));
        break;
    case TrendGlyph::RealValues: {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("1.0"));
        break;
    }
    case TrendGlyph::YRange:
        p.drawLine(QPointF(10, 2), QPointF(10, 18));
        p.drawLine(QPointF(10, 2), QPointF(6, 6));
        p.drawLine(QPointF(10, 2), QPointF(14, 6));
        p.drawLine(QPointF(10, 18), QPointF(6, 14));
        p.drawLine(QPointF(10, 18), QPointF(14, 14));
        break;
    case TrendGlyph::Normal: {
        QPainterPath wave;
        wave.moveTo(2, 14);
        wave.cubicTo(6, 0, 10, 20, 18, 6);
        p.setPen(QPen(QColor(0, 0, 255), 1.8));
        p.drawPath(wave);
        break;
    }
    case TrendGlyph::Cursor:
        p.drawLine(QPointF(10, 2), QPointF(10, 18));
        p.setPen(QPen(QColor(0, 0, 255), 1.4));
        p.drawLine(QPointF(2, 12), QPointF(18, 8));
        break;
    case TrendGlyph::Zoom:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setPen(QPen(ink, 2.5));
        p.drawLine(QPointF(12, 12), QPointF(17, 17));
        break;
    case TrendGlyph::Scroll:
        p.drawLine(QPointF(2, 10), QPointF(18, 10));
        p.drawLine(QPointF(2, 10), QPointF(6, 6));
        p.drawLine(QPointF(2, 10), QPointF(6, 14));
        p.drawLine(QPointF(18, 10), QPointF(14, 6));
        p.drawLine(QPointF(18, 10), QPointF(14, 14));
        break;
    case TrendGlyph::Demo: {
        p.setPen(QPen(QColor(0, 140, 0), 1.8));
        const QPointF tri[] = {{2, 16}, {7, 4}, {12, 16}, {17, 4}};
        p.drawPolyline(tri, 4);
        break;
    }
    case TrendGlyph::Exit:
        p.setPen(QPen(QColor(180, 0, 0), 2.2));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    }
    return QIcon(pm);
}
} // namespace

// ---------------------------------------------------------------- the frame

QWidget *TOscilloscope::MakeFrame() {
    MenuBars = MakeLiveWindowBars(*this);
    auto *body = new QWidget(MenuBars);
    body->setObjectName(QStringLiteral("Body"));
    MenuBars->setCentralWidget(body);
    return body;
}

QWidget *TOscilloscope::MakeStatusLine() {
    auto *line = StatusLine = new QWidget(this);
    line->setObjectName(QStringLiteral("StatusLine"));
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    auto readout = [&](const char *name, const QString &caption, const QString &text, const QString &widest) {
        auto *label = new QLabel(text, line);
        label->setObjectName(QLatin1String(name));
        label->setFrameShape(QFrame::StyledPanel);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
        h->addWidget(new QLabel(caption, line));
        h->addWidget(label);
        h->addSpacing(4);
        return label;
    };
    Timedisplay =
        readout("Timedisplay", QStringLiteral("Time:"), QStringLiteral("-"), QStringLiteral("00:00:00 pm"));
    Timelabel = readout("Timelabel", QStringLiteral("Elapsed:"), QStringLiteral("00:00.00"),
                        QStringLiteral("000:00.00"));
    Datedisplay =
        readout("Datedisplay", QStringLiteral("Date:"), QStringLiteral("-"), QStringLiteral("00/00/0000"));
    auto lamp = [&](const char *name, const QString &caption, const QColor &colour) {
        auto *led = new Led(line);
        led->setObjectName(QLatin1String(name));
        led->SetActiveColour(colour);
        led->setFixedSize(16, 16);
        h->addWidget(new QLabel(caption, line));
        h->addWidget(led);
        h->addSpacing(4);
        return led;
    };
    TRGLED = lamp("TRGLED", QStringLiteral("Triggering"), QColor(255, 200, 0));
    RECORDLED = lamp("RECORDLED", QStringLiteral("Recording"), QColor(230, 0, 0));
    auto bar = [&](const char *name, const QString &caption, int width) {
        auto *slider = new QSlider(Qt::Horizontal, line);
        slider->setObjectName(QLatin1String(name));
        slider->setMinimumWidth(width);
        h->addWidget(new QLabel(caption, line));
        h->addWidget(slider, 1);
        return slider;
    };
    Speedbar = bar("Speedbar", QStringLiteral("Playback speed:"), 60);
    Speedbar->setRange(1, 20);
    Speedbar->setValue(10);
    h->addSpacing(4);
    PLAYBACKBAR = bar("PLAYBACKBAR", QStringLiteral("Playback tracking:"), 80);
    PLAYBACKBAR->setToolTip(QStringLiteral("Playback slide bar"));
    PLAYBACKBAR->setRange(0, 0);
    // Playback moves them; until a file is shown there is nothing to move.
    Speedbar->setEnabled(false);
    PLAYBACKBAR->setEnabled(false);
    return line;
}

void TOscilloscope::MakeNodeCombos(QGridLayout *grid, int column) {
    for (int n = 1; n <= TrendChannels; ++n) {
        auto *combo = new QComboBox(grid->parentWidget());
        combo->setObjectName(QStringLiteral("NODE%1").arg(n));
        combo->setToolTip(QStringLiteral("Network node of signal %1").arg(n));
        combo->addItem(QStringLiteral("No Network"));
        combo->setEnabled(false);
        NODE[size_t(n)] = combo;
        // The channel's value and scale are the node's before until the node picked is read.
        connect(combo, &QComboBox::activated, this, [this, n] {
            SC[size_t(n)]->setText(QStringLiteral("%1:").arg(n));
            SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));
        });
        grid->addWidget(combo, n - 1, column);
    }
}

void TOscilloscope::MakeBars() {
    auto action = [this](QAction *&a, const char *name, const QString &text, const QKeySequence &key,
                         void (TOscilloscope::*handler)()) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
    };
    action(DemoMode, "DemoMode", QStringLiteral("Demo mode"), {}, &TOscilloscope::DemoModeClick);
    action(CloseB, "CloseB", QStringLiteral("Exit"), QKeySequence(Qt::ALT | Qt::Key_X),
           &TOscilloscope::CloseBClick);
    action(ScanNetw, "ScanNetw", QStringLiteral("Scan network "), QKeySequence(Qt::ALT | Qt::Key_N),
           &TOscilloscope::ScanNetwClick);
    action(SHOWNW, "SHOWNW", QStringLiteral("Show network"), QKeySequence(Qt::ALT | Qt::Key_S),
           &TOscilloscope::SHOWNWClick);
    // Clicked while a read waits for its reply, Show Network runs once that read is over (Scan
    // Network asks for the line itself).
    disconnect(SHOWNW, &QAction::triggered, this, nullptr);
    connect(SHOWNW, &QAction::triggered, this,
            [this] { Line().RunWhenIdle(this, [this] { SHOWNWClick(); }); });
    action(HELP, "HELP", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), &TOscilloscope::HELPClick);
    // Escape reaches Exit wherever the keyboard is, also before the focus first moved: the chart
    // and the bars would otherwise take the key for themselves.
    auto *escape = new QAction(this);
    escape->setObjectName(QStringLiteral("EscapeExit"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, this, &TOscilloscope::reject);
    addAction(escape);
    DemoTimer = new QTimer(this);
    DemoTimer->setObjectName(QStringLiteral("DemoTimer"));
    DemoTimer->setInterval(DemoIntervalMs);
    connect(DemoTimer, &QTimer::timeout, this, &TOscilloscope::DemoTimerTimer);

    Start1->setIcon(GlyphIcon(Glyph::Online));
    Stop1->setIcon(GlyphIcon(Glyph::Offline));
    Playback1->setIcon(GlyphIcon(Glyph::OpenFile));
    SaveRecord1->setIcon(GlyphIcon(Glyph::SaveFile));
    Recording1->setIcon(TrendIcon(TrendGlyph::RecordOn));
    Recording_off1->setIcon(TrendIcon(TrendGlyph::RecordOff));
    ClearB->setIcon(TrendIcon(TrendGlyph::Clear));
    LineWidth->setIcon(TrendIcon(TrendGlyph::LineWidth));
    SelectColors->setIcon(TrendIcon(TrendGlyph::Colours));
    GridStyle->setIcon(TrendIcon(TrendGlyph::Grid));
    Legend->setIcon(TrendIcon(TrendGlyph::Legend));
    ShowRealValues->setIcon(TrendIcon(TrendGlyph::RealValues));
    YAxisRange->setIcon(TrendIcon(TrendGlyph::YRange));
    NormalModeOn1->setIcon(TrendIcon(TrendGlyph::Normal));
    CursorModeOn1->setIcon(TrendIcon(TrendGlyph::Cursor));
    ZoomModeOn1->setIcon(TrendIcon(TrendGlyph::Zoom));
    ScrollModeOn1->setIcon(TrendIcon(TrendGlyph::Scroll));
    ScanNetw->setIcon(GlyphIcon(Glyph::Scan));
    SHOWNW->setIcon(GlyphIcon(Glyph::Network));
    HELP->setIcon(GlyphIcon(Glyph::Help));
    DemoMode->setIcon(TrendIcon(TrendGlyph::Demo));
    CloseB->setIcon(TrendIcon(TrendGlyph::Exit));
    Keypad1->setIcon(GlyphIcon(Glyph::Keypad));
    // Tool bar buttons tell what they do.
    for (QAction *a : actions())
        if (a->toolTip() == a->text() && !a->shortcut().isEmpty())
            a->setToolTip(a->text() + QStringLiteral(" (") +
                          a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));

    // A command's Alt shortcut holds over a menu title's access key on the same letter: Print
    // (P), Change colors (C), Show network (S), Show real values (R) and Scan network (N) take
    // theirs from the titles of Playback, Control, Signals, Recorder and Network.
    QMenuBar *bar = MenuBars->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto menu = [bar](const char *name, const QString &title) {
        QMenu *m = bar->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    QMenu *trending = menu("TrendingMenu", QStringLiteral("&Trending"));
    trending->addActions({Start1, Stop1});
    trending->addSeparator();
    trending->addActions({Trigger1, ClearB});
    trending->addSeparator();
    trending->addActions({Export1, CopytoClipboard1});
    trending->addSeparator();
    trending->addActions({PrintBtn, SetupPrinter1});
    trending->addSeparator();
    trending->addAction(DemoMode);
    trending->addSeparator();
    trending->addAction(CloseB);
    QMenu *recorder = menu("RecorderMenu", QStringLiteral("Recorder"));
    recorder->addActions({Recording1, Recording_off1});
    recorder->addSeparator();
    recorder->addAction(SaveRecord1);
    recorder->addSeparator();
    recorder->addActions({SampleRate, CustomSampleRate});
    QMenu *playback = menu("PlaybackMenu", QStringLiteral("Playback"));
    playback->addAction(Playback1);
    QMenu *transport = playback->addMenu(QStringLiteral("Playback functions"));
    transport->setObjectName(QStringLiteral("PlaybackFunctions"));
    const TTrendPlayback &p = *TrendPlayer;
    transport->addActions(
        {p.AutomaticPlayback1, p.Forward1, p.FastForward1, p.HomeStartPoint1, p.FastReverse1, p.Reverse1});
    playback->addSeparator();
    playback->addActions({NormalModeOn1, CursorModeOn1, ZoomModeOn1, ScrollModeOn1});
    QMenu *signalsMenu = menu("SignalsMenu", QStringLiteral("Signals"));
    signalsMenu->addActions({SelectColors, LineWidth, SignalScaling});
    QMenu *control = menu("ControlMenu", QStringLiteral("Control"));
    control->addAction(Keypad1);
    QMenu *view = menu("ViewMenu", QStringLiteral("&View"));
    view->addActions({GridStyle, Legend, ShowRealValues, YAxisRange});
    QMenu *network = menu("NetworkMenu", QStringLiteral("Network"));
    network->addActions({ScanNetw, SHOWNW});
    QMenu *help = menu("HelpMenu", QStringLiteral("&Help"));
    help->addAction(HELP);

    auto toolbar = [this](const char *name, const QString &title) {
        auto *t = new QToolBar(title, MenuBars);
        t->setObjectName(QLatin1String(name));
        t->setIconSize(QSize(20, 20));
        t->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The playback's transport group follows them.
        MenuBars->insertToolBar(TrendPlayer->PlaybackBar, t);
        return t;
    };
    OscilloscopeBar = toolbar("OscilloscopeBar", QStringLiteral("Oscilloscope"));
    OscilloscopeBar->addActions({Start1, Stop1});
    OscilloscopeBar->addSeparator();
    OscilloscopeBar->addActions({Playback1, SaveRecord1});
    OscilloscopeBar->addSeparator();
    OscilloscopeBar->addActions({Recording1, Recording_off1});
    SignalsBar = toolbar("SignalsBar", QStringLiteral("Signals"));
    SignalsBar->addAction(ClearB);
    SignalsBar->addSeparator();
    SignalsBar->addActions({SelectColors, LineWidth, GridStyle, Legend, ShowRealValues, YAxisRange});
    SignalsBar->addSeparator();
    SignalsBar->addActions({NormalModeOn1, CursorModeOn1, ZoomModeOn1, ScrollModeOn1});
    SignalsBar->addSeparator();
    SignalsBar->addActions({ScanNetw, SHOWNW});

    RestoreBarLayout(*MenuBars, BarKey, BarSection, BarItem);
}

void TOscilloscope::SaveBarLayout() {
    ::SaveBarLayout(*MenuBars, BarKey, BarSection, BarItem);
}

// ---------------------------------------------------------------- creation

// Runs last in the constructor, so that the bars take every command the window has.
void TOscilloscope::FormCreate() {
    MakeBars();
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    // Modal over the main window only: the keypad, a window of its own, takes input beside it.
    setWindowModality(Qt::WindowModal);
    setMouseTracking(true);
    PageControl1->setCurrentIndex(SignalsPage);
    TimeSelect->setCurrentIndex(0);
    TimeBase->setCurrentIndex(1);
    PKNOB->setValue(50);
    OSC1->SetCursorChannel(0);
    setWindowTitle(CreatedCaption);
    Speedbar->setToolTip(QStringLiteral("Playback Speed"));
    TrendDemoActive = false;
    DemoTimer->stop();
    ScanNetw->setEnabled(false);
    SHOWNW->setEnabled(false);
    DemoMode->setEnabled(false);
}

void TOscilloscope::mouseMoveEvent(QMouseEvent *event) {
    FormMouseMove();
    QDialog::mouseMoveEvent(event);
}

void TOscilloscope::FormMouseMove() {
    unsetCursor();
}

// ---------------------------------------------------------------- Exit and the window's close

void TOscilloscope::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    session_->TrendStopRequested = true;
    CloseBClick();
}

void TOscilloscope::CloseBClick() {
    // A link step waiting for its reply runs the event loop under us: the run is told to stop
    // and the close comes back once that step has returned, so no question opens inside it.
    if (Line().InStep()) {
        session_->TrendStopRequested = true;
        if (!closePending_) {
            closePending_ = true;
            QTimer::singleShot(CloseRetryMs, this, [this] {
                closePending_ = false;
                if (isVisible())
                    CloseBClick();
            });
        }
        return;
    }
    if (TrendPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the trend recorder window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    TrendPlayer->HOME();
    // A run or the demo ends as Stop ends it, before any question: the window shown again starts
    // with the controls of a stopped window.
    if (Acquiring() || DemoTimer->isActive())
        StopBClick();
    TrendPlayer->Timer1->setInterval(250);
    session_->TrendStopRequested = true;
    if (session_->TrendRecorderOn) {
        if (MessageDlg(QStringLiteral("Save recorder data?"), MsgKind::Information, MsgButtons::YesNo) ==
            MsgResult::Yes) {
            CloseTrendFile();
            if (session_->RecordFile.TrendDataRecorded)
                SaveScopeFile1();
            else
                MessageDlg(QStringLiteral("No data recorded!"), MsgKind::Information, MsgButtons::OK);
        } else {
            CloseTrendFile();
        }
    }
    session_->TrendRecorderOn = false;
    for (int n = 1; n <= TrendChannels; ++n)
        SCC[size_t(n)]->setEnabled(true);
    FormClose();
    closing_ = true;
    QDialog::reject();
    closing_ = false;
}

void TOscilloscope::HELPClick() {
    GetHelp(QStringLiteral("TrendRecorder"));
}

// ---------------------------------------------------------------- network nodes

void TOscilloscope::DisableTrendNodeSelect() {
    for (int n = 1; n <= TrendChannels; ++n)
        NODE[size_t(n)]->setEnabled(false);
}

void TOscilloscope::EnableTrendNodeSelect() {
    for (int n = 1; n <= TrendChannels; ++n)
        NODE[size_t(n)]->setEnabled(true);
}

void TOscilloscope::FillTrendNodeLists() {
    for (int n = 1; n <= TrendChannels; ++n) {
        QComboBox *combo = NODE[size_t(n)];
        const int before = combo->currentIndex();
        combo->clear();
        combo->setEnabled(true);
        int station = -1;
        for (int a = 1; a <= MaxNodes; ++a)
            if (NetworkNodes[size_t(a)].Present) {
                if (a == StationAddress)
                    station = combo->count();
                combo->addItem(QStringLiteral("Node %1").arg(a, 3, 10, QLatin1Char('0')));
            }
        combo->setCurrentIndex(station >= 0 ? station : before >= 0 && before < combo->count() ? before : 0);
    }
}

void TOscilloscope::ScanNetwClick() {
    // The scan may change the stations under the channels: a run ends first, as Stop ends it.
    if (Acquiring())
        StopBClick();
    Line().RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
        TrendPlayer->Timer1->stop();
        DisableTrendNodeSelect();
        Services().ScanNetwork(turn);
        if (NetworkScanned)
            FillTrendNodeLists();
        EnableTrendNodeSelect();
        TrendPlayer->Timer1->start();
    });
}

void TOscilloscope::SHOWNWClick() {
    ShowNetworkTree();
}

// ---------------------------------------------------------------- demo

void TOscilloscope::DemoModeClick() {
    if (CommOnline || TrendPlaybackShown || DemoTimer->isActive())
        return;
    DemoMode->setEnabled(false);
    TrendDemoActive = true;
    TrendDemoValue = 0;
    TrendDemoFalling = false;
    if (Signal[1]->count() > 2)
        Signal[1]->setCurrentIndex(2);
    session_->TrendChannelSignal[1] = 3;

    ClearChart();
    session_->TrendPointIndex = 0;
    NormalModeOn1Click();
    const double now = OSC1->Now();
    OSC1->SetXRange(now, now + TrendTimeSpan);
    OSC1->SetXTracking(true);
    TrendXAxisMin = OSC1->XMin();
    TrendXAxisMax = OSC1->XMax();
    Stop1->setEnabled(true);
    OSC1->SetChannelTitle(0, QStringLiteral("Output Freq. (Simulation)"));
    OSC1->SetChannelVisible(0, true);
    for (int ch = 1; ch < TrendChannels; ++ch)
        OSC1->SetChannelVisible(ch, false);
    session_->TrendChannelMax[1] = 100;
    SCC[1]->setChecked(true);
    CB[1]->setChecked(false);

    session_->TrendPointIndex = OSC1->AddTimePointNow();
    DemoTimer->start();
}

void TOscilloscope::DemoTimerTimer() {
    TrendRunning = true;
    OSC1->BeginUpdate();
    session_->TrendPointIndex = OSC1->AddTimePointNow();
    if (!TrendDemoFalling) {
        if (TrendDemoValue < DemoTop)
            TrendDemoValue += 1;
        else
            TrendDemoFalling = true;
    } else {
        if (TrendDemoValue > 0)
            TrendDemoValue -= 1;
        else
            TrendDemoFalling = false;
    }
    Plot_array(1, TrendDemoValue, DemoTop, 0, true);
    OSC1->EndUpdate();
}

void TOscilloscope::StopDemo() {
    DemoTimer->stop();
    TrendRunning = false;
    Stop1->setEnabled(false);
}
