#include "panels/monitor.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/liveframe.h"
#include "panels/lostlinksign.h"
#include "panels/scl.h"
#include "platform/barlayout.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/glyphs.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/report.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

const QString TMoni::SettingsKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\MON\\SETTINGS");

namespace {
const QString kBarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\MON");
const QString kSection = QStringLiteral("MENU");
const QString kBarItem = QStringLiteral("LAYOUT");
const QString kNoNetwork = QStringLiteral("No Network");
const QString kCommFailed =
    QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry.");
const QString kSelectSignal =
    QStringLiteral("Please select any of the monitor signals located below the meters or "
                   "enable the PID control inside the drive.");
const QString kCursorHint = QStringLiteral("Click here to activate cursor");

// The built-in list numbers of the PID pass's signals.
constexpr int RowPidFeedback = 8, RowPidInput = 9, RowOutputFrequency = 3;

// `base` with the number `n` in its lower right corner.
QIcon NumberedIcon(const QIcon &base, int n) {
    QIcon icon;
    for (int size : {16, 20, 24, 32}) {
        QPixmap pm = base.pixmap(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(size * 5 / 8);
        p.setFont(f);
        const QRectF box(size * 0.45, size * 0.4, size * 0.55, size * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawRoundedRect(box, 2, 2);
        p.setPen(QColor(30, 30, 120));
        p.drawText(box, Qt::AlignCenter, QString::number(n));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void Log(const QString &text) {
    ::AddToEventLog(text);
}

// A meter click opens the meter selection of its monitor.
class ClickFilter : public QObject {
public:
    ClickFilter(std::function<void()> act, QObject *parent) : QObject(parent), act_(std::move(act)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            act_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> act_;
};

} // namespace

// ---- The window

TMoni::TMoni(LinkScheduler &scheduler, QWidget *parent, Build build)
    : QDialog(parent), scheduler_(scheduler) {
    setObjectName(QStringLiteral("Moni"));
    setWindowTitle(QStringLiteral("K7 Monitor Panel : OFFLINE"));
    setWindowModality(Qt::WindowModal);
    resize(1000, 700);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    if (build == Build::Now)
        EnsureBuilt();
    MeterDialog = [this](int n) {
        if (!SETMONI)
            SETMONI = new TSETMONI(Settings, this);
        SETMONI->MeterDialogSlot = n;
        Messages().RunDialog(*SETMONI, QStringLiteral("SETMONI"), SETMONI->windowTitle());
    };
}

void TMoni::EnsureBuilt() {
    if (built_)
        return;
    built_ = true;
    BuildWindow();
    for (int n = 1; n <= 4; ++n)
        ResetMonitorMaxPointers(Meters[size_t(n)]);
}

void TMoni::setVisible(bool visible) {
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

TMoni::~TMoni() {
    if (scheduler_.ReaderRunning(ReaderRole::Monitor))
        scheduler_.StopReader(ReaderRole::Monitor);
}

LinkScheduler &TMoni::Scheduler() {
    return scheduler_;
}

void TMoni::BuildWindow() {
    MenuBars = MakeLiveWindowBars(*this);
    auto *central = new QWidget(MenuBars);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(6, 4, 6, 6);
    auto *row = new QHBoxLayout;
    for (int n = 1; n <= 4; ++n) {
        auto *box = new QGroupBox(QStringLiteral("Monitor %1").arg(n), central);
        box->setObjectName(QStringLiteral("MonitorBox%1").arg(n));
        BuildMonitor(n, box);
        if (n == 4)
            box->hide(); // polled, never seen
        else
            row->addWidget(box, 1);
    }
    col->addLayout(row, 1);
    NodeNote = new QLabel(central);
    NodeNote->setObjectName(QStringLiteral("NodeNote"));
    NodeNote->setStyleSheet(QStringLiteral("color: #b00000"));
    NodeNote->hide();
    COMMLOSTLABEL = new LostLinkSign(central);
    auto *notes = new QHBoxLayout;
    notes->addWidget(COMMLOSTLABEL);
    notes->addSpacing(12);
    notes->addWidget(NodeNote, 1);
    col->addLayout(notes);
    col->addWidget(BuildPidPanel(central), 1);
    for (int n = 1; n <= 4; ++n) {
        COMMLOSTLABEL->AddReading(Meters[size_t(n)].L->parentWidget()); // the meters of the slot
        COMMLOSTLABEL->AddReading(Meters[size_t(n)].V);
    }
    for (QWidget *w : {static_cast<QWidget *>(PFBV), static_cast<QWidget *>(PINV),
                       static_cast<QWidget *>(POTV), static_cast<QWidget *>(PIDCHART)})
        COMMLOSTLABEL->AddReading(w);
    MenuBars->setCentralWidget(central);
    BuildBars();
}

void TMoni::BuildMonitor(int n, QWidget *box) {
    MonitorMeterSlot &m = Meters[size_t(n)];
    m = CreateMonitorMeterSlot(n, box);
    auto *g = new QGridLayout(box);
    auto *meters = new QWidget(box);
    meters->setMinimumSize(235, 200);
    auto *stack = new QVBoxLayout(meters);
    stack->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(m.L), static_cast<QWidget *>(m.LN),
                       static_cast<QWidget *>(m.LS), m.DIGP, static_cast<QWidget *>(m.CHART)}) {
        w->setParent(meters);
        stack->addWidget(w, 1);
        w->installEventFilter(new ClickFilter([this, n] { MonitorSetup(n); }, w));
    }
    for (QWidget *w : {static_cast<QWidget *>(m.DIG), static_cast<QWidget *>(m.DIGB)})
        w->installEventFilter(new ClickFilter([this, n] { MonitorSetup(n); }, w));
    g->addWidget(meters, 0, 0, 1, 3);
    Node[size_t(n)] = new QComboBox(box);
    Node[size_t(n)]->setObjectName(QStringLiteral("Node%1").arg(n));
    Node[size_t(n)]->setToolTip(QStringLiteral("Select network node"));
    Node[size_t(n)]->addItem(kNoNetwork);
    g->addWidget(Node[size_t(n)], 1, 0, 1, 3);
    m.V->setParent(box);
    m.V->setMinimumHeight(28);
    g->addWidget(m.V, 2, 0, 1, 2);
    EXTLABEL[size_t(n)] = new QLabel(box);
    EXTLABEL[size_t(n)]->setObjectName(QStringLiteral("EXTLABEL%1").arg(n));
    EXTLABEL[size_t(n)]->setMinimumWidth(50);
    g->addWidget(EXTLABEL[size_t(n)], 2, 2);
    MonSig[size_t(n)] = new QComboBox(box);
    MonSig[size_t(n)]->setObjectName(QStringLiteral("MonSig%1").arg(n));
    g->addWidget(MonSig[size_t(n)], 3, 0, 1, 3);
    Scale[size_t(n)] = new QPushButton(QStringLiteral("Scaling"), box);
    Scale[size_t(n)]->setObjectName(QStringLiteral("Scale0%1").arg(n));
    Scale[size_t(n)]->setAutoDefault(false);
    connect(Scale[size_t(n)], &QPushButton::clicked, this, [this, n] { ScaleClick(n); });
    g->addWidget(Scale[size_t(n)], 4, 0);
    m.RESET->setParent(box);
    m.RESET->setAutoDefault(false);
    g->addWidget(m.RESET, 4, 1, 1, 2);
    g->setRowStretch(0, 1);
    ShowMonitorMeterType(m, MeterAngular, true);
}

QWidget *TMoni::BuildPidPanel(QWidget *parent) {
    auto *panel = new QGroupBox(QStringLiteral("PID Operation"), parent);
    Panel1 = panel;
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(panel);
    auto *left = new QGridLayout;
    PID_ON = new ToggleSwitch(QStringLiteral("PID Control"), panel);
    PID_ON->setObjectName(QStringLiteral("PID_ON"));
    PID_ON->setToolTip(QStringLiteral("Turn On/Off PID Tuner"));
    PID_ON->setEnabled(false);
    connect(PID_ON, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on)
            emptyPasses_ = 0; // a resting loop reads the PID values at its next look
    });
    left->addWidget(PID_ON, 0, 0);
    // The PID node sits beside the switch, so the chart keeps its width.
    auto *nodeRow = new QHBoxLayout;
    auto *nodeLabel = new QLabel(QStringLiteral("Network Node:"), panel);
    Node[5] = new QComboBox(panel);
    Node[5]->setObjectName(QStringLiteral("NODE5"));
    Node[5]->setToolTip(QStringLiteral("Select network node"));
    Node[5]->addItem(kNoNetwork);
    nodeLabel->setBuddy(Node[5]);
    nodeRow->addStretch();
    nodeRow->addWidget(nodeLabel);
    nodeRow->addWidget(Node[5]);
    left->addLayout(nodeRow, 0, 1, 1, 2);
    auto knob = [&](int column, Knob *&k, const char *name, const char *caption, QLabel *&label,
                    const char *labelName, QPushButton *&plus, const char *plusName, QPushButton *&minus,
                    const char *minusName, QPushButton *&set, const char *setName, const char *setText,
                    double max, const char *minText, const char *maxText, double divisor, int decimals,
                    bool *request) {
        auto *cap = new QLabel(QString::fromLatin1(caption), panel);
        left->addWidget(cap, 1, column, Qt::AlignHCenter);
        k = new Knob(panel);
        k->setObjectName(QString::fromLatin1(name));
        k->SetRange(0, max);
        k->SetStep(1);
        k->SetScaleLabels(QString::fromLatin1(minText), QString::fromLatin1(maxText));
        k->setMinimumSize(96, 96);
        left->addWidget(k, 2, column);
        label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        left->addWidget(label, 3, column);
        QLabel *l = label;
        Knob *kk = k;
        connect(k, &Knob::positionChanged, this, [l, kk, divisor, decimals](double) {
            // Whole steps only, so the label shows what Set writes.
            const double whole = std::round(kk->Position());
            if (whole != kk->Position()) {
                kk->SetPosition(whole);
                return;
            }
            l->setText(FormatFixed(whole / divisor, decimals));
        });
        auto *buttons = new QHBoxLayout;
        plus = new QPushButton(QStringLiteral("+"), panel);
        plus->setObjectName(QString::fromLatin1(plusName));
        minus = new QPushButton(QStringLiteral("-"), panel);
        minus->setObjectName(QString::fromLatin1(minusName));
        for (QPushButton *b : {plus, minus}) {
            b->setAutoDefault(false);
            b->setFixedWidth(28);
        }
        connect(plus, &QPushButton::clicked, this, [kk] { kk->SetPosition(std::round(kk->Position()) + 1); });
        connect(minus, &QPushButton::clicked, this,
                [kk] { kk->SetPosition(std::round(kk->Position()) - 1); });
        set = new QPushButton(QString::fromLatin1(setText), panel);
        set->setObjectName(QString::fromLatin1(setName));
        set->setAutoDefault(false);
        connect(set, &QPushButton::clicked, this, [request] { *request = true; });
        buttons->addWidget(minus);
        buttons->addWidget(set, 1);
        buttons->addWidget(plus);
        left->addLayout(buttons, 4, column);
    };
    knob(0, PKNOB, "PKNOB", "P-Gain", PGAIN_LBL, "PGAIN_LBL", GainP, "GainP", GainM, "GainM", PGB, "PGB",
         "Set P-Gain", 100, "0.0", "10.0", 10, 1, &PidSetPRequested);
    knob(1, IKNOB, "IKNOB", "I-Time (s)", ITIME_LBL, "ITIME_LBL", IPlus, "IPlus", IMinus, "IMinus", ITB,
         "ITB", "Set I-Time", 3600, "0.00", "360.0", 10, 1, &PidSetIRequested);
    knob(2, DKNOB, "DKNOB", "D-Time (s)", DTIME_LBL, "DTIME_LBL", DPlus, "DPlus", DMinus, "DMinus", DTB,
         "DTB", "Set D-Time", 1000, "0.00", "10.0", 100, 2, &PidSetDRequested);
    PKNOB->SetRange(1, 100);
    PKNOB->SetPosition(10);
    PGAIN_LBL->setText(QStringLiteral("1.0"));
    ITIME_LBL->setText(QStringLiteral("0.0"));
    DTIME_LBL->setText(QStringLiteral("0.00"));
    PidNote = new QLabel(panel);
    PidNote->setObjectName(QStringLiteral("PidNote"));
    PidNote->setStyleSheet(QStringLiteral("color: #b00000"));
    left->addWidget(PidNote, 5, 0, 1, 3);
    row->addLayout(left);

    auto *right = new QVBoxLayout;
    PIDCHART = new StripChart(panel);
    PIDCHART->setObjectName(QStringLiteral("PIDCHART"));
    PIDCHART->SetTitle(QStringLiteral("PID Signal Trender"));
    PIDCHART->SetChannelCount(3);
    PIDCHART->SetChannelColour(0, Qt::red);
    PIDCHART->SetChannelColour(1, Qt::black);
    PIDCHART->SetChannelColour(2, Qt::blue);
    PIDCHART->SetYRange(0, 120);
    PIDCHART->SetYTitle(QStringLiteral("%"));
    PIDCHART->SetYMajorTicks(7);
    PIDCHART->SetXLabelsVisible(false);
    PIDCHART->SetXTitle(QStringLiteral("Time"));
    PIDCHART->SetLegendVisible(false);
    // The labels below show the values at the cursor.
    PIDCHART->SetCursorReadout(false);
    PIDCHART->setToolTip(kCursorHint);
    PIDCHART->setMinimumSize(360, 180);
    connect(PIDCHART, &StripChart::mousePressed, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            PIDCHARTClick();
    });
    connect(PIDCHART, &StripChart::cursorChanged, this, [this] { PIDCHARTCursorChange(); });
    right->addWidget(PIDCHART, 1);
    auto *values = new QHBoxLayout;
    auto value = [&](ColourShape *&shape, const char *shapeName, const char *caption, QLabel *&l,
                     const char *name, const QColor &colour, int channel) {
        shape = new ColourShape(panel);
        shape->setObjectName(QString::fromLatin1(shapeName));
        shape->setToolTip(QStringLiteral("Press here to change color"));
        shape->SetColour(colour);
        connect(shape, &ColourShape::clicked, this, [this, channel] { SigColorMouseDown(channel); });
        values->addWidget(shape);
        values->addWidget(new QLabel(QString::fromLatin1(caption), panel));
        l = new QLabel(QStringLiteral("0.0 %"), panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(64);
        values->addWidget(l);
        values->addStretch();
    };
    value(Sig1Color, "Sig1Color", "Feedback:", PFBV, "PFBV", Qt::red, 0);
    value(Sig2Color, "Sig2Color", "Input:", PINV, "PINV", Qt::black, 1);
    value(Sig3Color, "Sig3Color", "Output:", POTV, "POTV", Qt::blue, 2);
    right->addLayout(values);
    auto *controls = new QHBoxLayout;
    auto *spanLabel = new QLabel(QStringLiteral("Time Span:"), panel);
    controls->addWidget(spanLabel);
    TIMEBASE = new QComboBox(panel);
    TIMEBASE->setObjectName(QStringLiteral("TIMEBASE"));
    TIMEBASE->addItems(TimeBaseItems());
    TIMEBASE->setCurrentIndex(4);
    TIMEBASE->setMaxVisibleItems(14);
    spanLabel->setBuddy(TIMEBASE);
    connect(TIMEBASE, &QComboBox::activated, this, [this] { TIMEBASEChange(); });
    controls->addWidget(TIMEBASE);
    controls->addStretch();
    ClearGraph = new QPushButton(QStringLiteral("Clear"), panel);
    ClearGraph->setObjectName(QStringLiteral("ClearGraph"));
    ClearGraph->setToolTip(QStringLiteral("Clear PID graph"));
    CopyGraph = new QPushButton(QStringLiteral("Copy"), panel);
    CopyGraph->setObjectName(QStringLiteral("CopyGraph"));
    CopyGraph->setToolTip(QStringLiteral("Copy graph to clipboard"));
    for (QPushButton *b : {ClearGraph, CopyGraph})
        b->setAutoDefault(false);
    connect(ClearGraph, &QPushButton::clicked, this, [this] { ClearGraphClick(); });
    connect(CopyGraph, &QPushButton::clicked, this, [this] { CopyGraphClick(); });
    controls->addWidget(ClearGraph);
    controls->addWidget(CopyGraph);
    right->addLayout(controls);
    row->addLayout(right, 1);
    return panel;
}

void TMoni::BuildBars() {
    auto action = [this](QAction *&a, const char *name, const QString &text, const QKeySequence &key,
                         std::function<void()> handler) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, std::move(handler));
        addAction(a);
    };
    action(StartB, "StartB", QStringLiteral("Start"), QKeySequence(Qt::Key_F6), [this] { StartBClick(); });
    action(StopB, "StopB", QStringLiteral("Stop"), QKeySequence(Qt::Key_F7), [this] { STOPBClick(); });
    action(OpenFileButton, "OpenFileButton", QStringLiteral("Open setup"), QKeySequence(Qt::Key_F3),
           [this] { Loadsetup1Click(); });
    action(SaveFileButton, "SaveFileButton", QStringLiteral("Save setup"), QKeySequence(Qt::Key_F2),
           [this] { Savesetup1Click(); });
    action(PrintButton, "PrintButton", QStringLiteral("Print report"), QKeySequence(Qt::ALT | Qt::Key_P),
           [this] { print1Click(); });
    action(SetupPrinter1, "SetupPrinter1", QStringLiteral("Printer setup"), QKeySequence(),
           [] { PrintDialogFor(ApplicationPrinter(), QStringLiteral("Monitor Readout Report")); });
    action(DemoMode, "DemoMode", QStringLiteral("Demo mode"), QKeySequence(), [this] { DemoModeClick(); });
    action(ExitButton, "ExitButton", QStringLiteral("Exit "), QKeySequence(Qt::ALT | Qt::Key_X),
           [this] { ExitButtonClick(); });
    for (int n = 1; n <= 3; ++n)
        action(
            MeterTypeMonitor[size_t(n)], QStringLiteral("MeterTypeMonitor%1").arg(n).toLatin1().constData(),
            QStringLiteral("Meter Type Monitor %1").arg(n), QKeySequence(), [this, n] { MonitorSetup(n); });
    action(DigitalOperator1, "DigitalOperator1", QStringLiteral("Keypad"), QKeySequence(Qt::ALT | Qt::Key_K),
           [this] { DigitalOperator1Click(); });
    action(PrintPID, "PrintPID", QStringLiteral("Print PID Graph"),
           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [this] { PrintPIDClick(); });
    // Clicked while a read waits for its reply, they run once that read is over.
    action(ScanNetw, "ScanNetw", QStringLiteral("Scan Network"), QKeySequence(Qt::ALT | Qt::Key_N),
           [this] { scheduler_.RunWhenFree(this, [this] { ScanNetwClick(); }); });
    action(SHOWNW, "SHOWNW", QStringLiteral("Show Network"), QKeySequence(Qt::ALT | Qt::Key_S),
           [this] { scheduler_.RunWhenIdle(this, [this] { SHOWNWClick(); }); });
    action(HELP, "HELP", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), [this] { HELPClick(); });
    for (QAction *a : {OpenFileButton, SaveFileButton, PrintButton, DemoMode})
        a->setEnabled(false);
    StartB->setIcon(GlyphIcon(Glyph::Online));
    StopB->setIcon(GlyphIcon(Glyph::Offline));
    OpenFileButton->setIcon(GlyphIcon(Glyph::OpenFile));
    SaveFileButton->setIcon(GlyphIcon(Glyph::SaveFile));
    DigitalOperator1->setIcon(GlyphIcon(Glyph::Keypad));
    ScanNetw->setIcon(GlyphIcon(Glyph::Scan));
    SHOWNW->setIcon(GlyphIcon(Glyph::Network));
    HELP->setIcon(GlyphIcon(Glyph::Help));
    HELP->setEnabled(HelpAvailable());
    DigitalOperator1->setEnabled(false);

    // Menu titles lose the access key that a command's Alt shortcut takes (M, S, C, P, N, H are
    // free of Alt+P/X/K/N/S: "&Network" and "&Setup" give theirs up).
    QMenuBar *bar = MenuBars->menuBar();
    QMenu *mon = bar->addMenu(QStringLiteral("&Monitor"));
    mon->setObjectName(QStringLiteral("MonitorMenuItems"));
    mon->addActions({StartB, StopB});
    mon->addSeparator();
    mon->addActions({OpenFileButton, SaveFileButton});
    mon->addSeparator();
    mon->addActions({PrintButton, SetupPrinter1});
    mon->addSeparator();
    mon->addAction(DemoMode);
    mon->addSeparator();
    mon->addAction(ExitButton);
    QMenu *setup = bar->addMenu(QStringLiteral("Setup"));
    setup->setObjectName(QStringLiteral("SetupMenu"));
    for (int n = 1; n <= 3; ++n)
        setup->addAction(MeterTypeMonitor[size_t(n)]);
    QMenu *control = bar->addMenu(QStringLiteral("&Control"));
    control->setObjectName(QStringLiteral("ControlMenu"));
    control->addAction(DigitalOperator1);
    QMenu *pid = bar->addMenu(QStringLiteral("PID Operation"));
    pid->setObjectName(QStringLiteral("PidMenu"));
    pid->addAction(PrintPID);
    QMenu *network = bar->addMenu(QStringLiteral("Network"));
    network->setObjectName(QStringLiteral("NetworkMenu"));
    network->addActions({ScanNetw, SHOWNW});
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(HELP);

    MonitorMenu = new QToolBar(QStringLiteral("Monitor Menu"), MenuBars);
    MonitorMenu->setObjectName(QStringLiteral("MonitorMenu"));
    MonitorMenu->setIconSize(QSize(20, 20));
    MonitorMenu->setToolButtonStyle(Qt::ToolButtonIconOnly);
    MonitorMenu->addActions(
        {StartB, StopB, OpenFileButton, SaveFileButton, PrintButton, SetupPrinter1, DigitalOperator1});
    MonitorMenu->addSeparator();
    for (int n = 1; n <= 3; ++n)
        MonitorMenu->addAction(MeterTypeMonitor[size_t(n)]);
    MonitorMenu->addSeparator();
    MonitorMenu->addActions({ScanNetw, SHOWNW, DemoMode, HELP, ExitButton});
    MonitorMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Short captions on the buttons, so the bar fits the window; the menus keep the full ones.
    const std::pair<QAction *, const char *> shortTexts[] = {
        {OpenFileButton, "Open"},   {SaveFileButton, "Save"}, {PrintButton, "Print"},
        {SetupPrinter1, "Printer"}, {ScanNetw, "Scan"},       {SHOWNW, "Network"},
        {DemoMode, "Demo"},
    };
    for (const auto &[a, text] : shortTexts) {
        a->setIconText(QString::fromLatin1(text));
        a->setToolTip(a->text());
    }
    // The meter commands show only their numbered gauge, named by their hint.
    for (int n = 1; n <= 3; ++n) {
        QAction *a = MeterTypeMonitor[size_t(n)];
        a->setIcon(NumberedIcon(GlyphIcon(Glyph::Monitor), n));
        a->setToolTip(a->text());
        if (auto *b = qobject_cast<QToolButton *>(MonitorMenu->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    MenuBars->addToolBar(Qt::TopToolBarArea, MonitorMenu);
    RestoreBarLayout(*MenuBars, kBarKey, kSection, kBarItem);
}

void TMoni::SaveBarLayout() {
    ::SaveBarLayout(*MenuBars, kBarKey, kSection, kBarItem);
}

void TMoni::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// ---- Show

void TMoni::FormShow() {
    closing_ = false;
    TIMEBASEChange();
    PID_ON->setEnabled(false);
    MonitorPreviewOpen = false;
    Log(QStringLiteral("Monitor Panel: ACTIVATED"));
    setWindowTitle(CommOnline ? QStringLiteral("K7 Monitor Panel : ONLINE")
                              : QStringLiteral("K7 Monitor Panel : OFFLINE"));
    PidSetPRequested = PidSetIRequested = PidSetDRequested = false;
    ApplyKnobRanges();
    for (int n = 1; n <= 5; ++n) {
        Node[size_t(n)]->clear();
        Node[size_t(n)]->addItem(kNoNetwork);
        Node[size_t(n)]->setCurrentIndex(0);
    }
    if (ConnectionType != 0 && CommOnline) {
        ScanNetw->setEnabled(true);
        SHOWNW->setEnabled(true);
        if (NetworkScanned) {
            FillNodeList();
        } else if (MessageDlg(
                       QStringLiteral("Network has not been scanned !, would you like to scan it now?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            ScanNetworkCommand(this);
            if (NetworkScanned)
                FillNodeList();
        }
    } else {
        ScanNetw->setEnabled(false);
        SHOWNW->setEnabled(false);
    }
    if (!LoopRunning()) {
        Settings = ReadMonitorMeterSettings(SettingsKey);
        ApplySettings();
        ScaleDialogMode = 0;
        if (StartupComplete) {
            if (FirmwareNo != MonitorListFirmware) {
                if (!FillMonitorSignalLists('U', QStringLiteral("1"))) {
                    StartB->setEnabled(false);
                    StopB->setEnabled(false);
                    for (int n = 1; n <= 4; ++n)
                        MonSig[size_t(n)]->setEnabled(false);
                    return;
                }
                MonitorListFirmware = FirmwareNo;
                for (int n = 1; n <= 4; ++n)
                    MonSig[size_t(n)]->setCurrentIndex(0);
            }
            StartB->setEnabled(true);
            StopB->setEnabled(false);
            for (QAction *a : {OpenFileButton, SaveFileButton, PrintButton})
                a->setEnabled(true);
            for (int n = 1; n <= 4; ++n) {
                MonSig[size_t(n)]->setEnabled(true);
                EXTLABEL[size_t(n)]->clear();
                Meters[size_t(n)].L->SetLabel(QString());
                Meters[size_t(n)].LN->SetLabel(QString());
            }
        }
        if (PanelOffline) {
            PidAvailable = true;
            for (QWidget *w : {static_cast<QWidget *>(DTB), static_cast<QWidget *>(DKNOB),
                               static_cast<QWidget *>(DPlus), static_cast<QWidget *>(DMinus)})
                w->setEnabled(true);
            DemoMode->setEnabled(true);
            for (QAction *a : {StartB, StopB, OpenFileButton, SaveFileButton, PrintButton})
                a->setEnabled(false);
        } else {
            DemoMode->setEnabled(false);
            MonitorFreqDivisor = 100;
            CommandRegister = 0;
            ReferenceRegister = 1;
        }
    }
    for (int n = 1; n <= 4; ++n)
        RestartMonitorChart(*Meters[size_t(n)].CHART, Settings.TimeSpanIndex[size_t(n)]);
    raise();
}

void TMoni::ApplySettings() {
    for (int n = 1; n <= 4; ++n) {
        MonitorMeterSlot &m = Meters[size_t(n)];
        ShowMonitorMeterType(m, Settings.MeterType[size_t(n)], true);
        m.DIG->SetSegmentColour(MonitorLedColour(Settings.LedColour[size_t(n)]));
        m.CHART->SetChannelColour(0, MonitorChartColour(Settings.ChartColour[size_t(n)]));
    }
    TIMEBASE->setCurrentIndex(Settings.TimeSpanIndex[5]);
    TIMEBASEChange();
}

bool TMoni::FillMonitorSignalLists(char Group, const QString &SubGroups) {
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->clear();
    MonitorSignalCount = 0;
    QStringList names;
    for (int i = 1; i <= MonitorCount && MonitorSignalCount < int(MonitorSignalRows.size()) - 1; ++i) {
        const ParamRec *r = MonitorList[size_t(i)].get();
        if (!r || r->Group != Group || !SubGroups.contains(QLatin1Char(r->SubGroup)) || !RecordPresent(*r))
            continue;
        switch (r->EditType) {
        case 0:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            break;
        default:
            continue;
        }
        ++MonitorSignalCount;
        MonitorSignalRows[size_t(MonitorSignalCount)] = Word(i);
        names << r->Name;
    }
    if (MonitorSignalCount == 0) {
        Beep();
        MessageDlg(QStringLiteral("No Monitor signals Available !"), MsgKind::Warning, MsgButtons::OK);
        return false;
    }
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->addItems(names);
    return true;
}

void TMoni::FillNodeList() {
    for (int n = 1; n <= 5; ++n) {
        Node[size_t(n)]->clear();
        Node[size_t(n)]->setEnabled(true);
    }
    for (int a = 1; a <= MaxNodes; ++a)
        if (NetworkNodes[size_t(a)].Present) {
            const QString item = QStringLiteral("Node %1").arg(a, 3, 10, QLatin1Char('0'));
            for (int n = 1; n <= 5; ++n)
                Node[size_t(n)]->addItem(item);
            if (a == StationAddress)
                MonitorNodeIndex.fill(Node[1]->count() - 1);
        }
    // A remembered position beyond the new list leaves the combo without a selection; the slot
    // then reads nothing.
    for (int n = 1; n <= 5; ++n)
        Node[size_t(n)]->setCurrentIndex(
            MonitorNodeIndex[size_t(n)] < Node[size_t(n)]->count() ? MonitorNodeIndex[size_t(n)] : -1);
}

// ---- Slots

int TMoni::SlotRow(int n) const {
    const int i = MonSig[size_t(n)]->currentIndex();
    if (i < 0 || i >= MonitorSignalCount)
        return 0;
    const int row = MonitorSignalRows[size_t(i + 1)];
    return row >= 1 && row <= MonitorCount && MonitorList[size_t(row)] ? row : 0;
}

bool TMoni::SlotUsed(int n) const {
    const int row = SlotRow(n);
    return row != 0 && MonitorList[size_t(row)]->Scale > 0;
}

Word TMoni::SlotStation(int n) const {
    if (ConnectionType != 0)
        return Word(NodeItemAddress(Node[size_t(n)]->currentText()));
    return StationAddress >= 1 && StationAddress <= MaxNodes ? StationAddress : Word(0);
}

void TMoni::NoStation(int n) {
    if (noStationSaid_[size_t(n)])
        return;
    noStationSaid_[size_t(n)] = true;
    const QString text =
        n == 5 ? QStringLiteral("The PID panel has no drive address selected; it is not read.")
               : QStringLiteral("Monitor %1 has no drive address selected; it is not read.").arg(n);
    NodeNote->setText(NodeNote->text().isEmpty() ? text : NodeNote->text() + QLatin1Char(' ') + text);
    NodeNote->show();
    Log(QStringLiteral("Monitor Panel: ") + text);
}

bool TMoni::LoopRunning() const {
    return started_;
}

// ---- Start and the loop

void TMoni::StartBClick() {
    if (started_ || !StartB->isEnabled())
        return;
    if (DemoRunning())
        STOPBClick();
    for (int n = 1; n <= 4; ++n)
        RestartMonitorChart(*Meters[size_t(n)].CHART, Settings.TimeSpanIndex[size_t(n)]);
    MonitorFreqDivisor = 100;
    if (ConnectionType != 0 && CommOnline && !NetworkScanned) {
        MessageDlg(QStringLiteral("Please scan network first !"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    MonitorStopRequested = false;
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->setEnabled(false);
    StartB->setEnabled(false);
    StopB->setEnabled(true);
    DigitalOperator1->setEnabled(!Keypad.isNull());
    ClearGraph->setEnabled(false);
    noStationSaid_.fill(false);
    NodeNote->clear();
    NodeNote->hide();
    PidNote->clear();
    started_ = true;
    readsDone_ = false;
    emptyPasses_ = 0;
    Pass = 0;
    sinceRefresh_.invalidate();
    Scheduler().StartReader(ReaderRole::Monitor, *this);
}

void TMoni::LinkStep() {
    if (!started_)
        return;
    if (MonitorStopRequested) {
        EndLoop();
        return;
    }
    if (!PortOpen) {
        // The port went away under the run (its device removed): nothing more can be read, and
        // the port has said so. The run ends as Stop ends it; the values shown are the last.
        COMMLOSTLABEL->SetLost(true);
        STOPBClick();
        return;
    }
    if (!readsDone_) {
        readsDone_ = true;
        bool ok = false;
        {
            const LostLinkWatch watch(*COMMLOSTLABEL);
            ok = StartReads();
        }
        if (!ok)
            return;
        COMMLOSTLABEL->SetLost(false);
        readInCycle_ = failedInCycle_ = false;
        for (int n = 1; n <= 6; ++n)
            SlotFreqDivisor[size_t(n)] = 100;
        PIDCHART->SetTool(StripChart::Tool::Plot);
        TIMEBASEChange();
        PIDCHART->setToolTip(QStringLiteral("PID Chart"));
        return;
    }
    if (emptyPasses_ >= 5) {
        // Resting: a look whether a node, a signal or the PID switch gives something to read now.
        if (!SomethingToRead()) {
            Scheduler().Rest(ReaderRole::Monitor);
            return;
        }
        emptyPasses_ = 0;
    }
    RefreshIfDue();
    for (int n = 1; n <= 4; ++n) {
        const int row = SlotRow(n);
        const QString unit = row ? MonitorList[size_t(row)]->Unit : QString();
        Meters[size_t(n)].L->SetLabel(unit);
        Meters[size_t(n)].LN->SetLabel(unit);
        EXTLABEL[size_t(n)]->setText(unit);
    }
    Pass = Pass % 5 + 1;
    bool read = false;
    if (Pass <= 4) {
        if (SlotUsed(Pass)) {
            if (SlotStation(Pass) != 0) {
                SlotPass(Pass);
                read = true;
            } else {
                NoStation(Pass);
            }
        }
    } else if (PidAvailable && PID_ON->IsOn()) {
        if (SlotStation(5) != 0) {
            PidPass();
            read = true;
        } else {
            NoStation(5);
        }
    }
    if (Pass == 5) {
        if (readInCycle_ && !failedInCycle_)
            COMMLOSTLABEL->SetLost(false);
        readInCycle_ = failedInCycle_ = false;
    }
    // A cycle of five passes that read nothing: the loop rests, without spinning, until there is
    // something to read.
    emptyPasses_ = read ? 0 : emptyPasses_ + 1;
    if (emptyPasses_ >= 5) {
        Refresh();
        // The keypad beside the panel keeps its pace meanwhile.
        Scheduler().Rest(ReaderRole::Monitor);
    }
}

bool TMoni::SomethingToRead() const {
    for (int n = 1; n <= 4; ++n)
        if (SlotUsed(n) && SlotStation(n) != 0)
            return true;
    return PidAvailable && PID_ON->IsOn() && SlotStation(5) != 0;
}

bool TMoni::StartReads() {
    // Stop or a close during these reads ends them: nothing more is read or shown.
    auto fail = [this] {
        const bool stopped = MonitorStopRequested;
        ResetMonitorControls();
        MonitorStopRequested = true;
        COMMLOSTLABEL->SetLost(!stopped);
        if (!stopped && PortOpen) // a port that went away has said so itself
            MessageDlg(kCommFailed, MsgKind::Warning, MsgButtons::OK);
        return false;
    };
    auto readRef = [this](Word station, Word reg, size_t k, bool all) {
        if (MonitorStopRequested)
            return false;
        Word v = 0;
        const bool ok = station != 0 && ReadRegister(station, reg, v) && !MonitorStopRequested;
        float value = 0;
        if (reg == RegMaxFrequency)
            value = ok ? v / 100.0f : 60.0f;
        else if (reg == RegMotorRatedCurrent)
            value = ok ? v / 10.0f : 100.0f;
        else
            value = ok ? v / 10.0f : 460.0f;
        std::array<float, 7> &ref = reg == RegMaxFrequency        ? SlotMaxFrequency
                                    : reg == RegMotorRatedCurrent ? SlotMotorCurrent
                                                                  : SlotMotorVoltage;
        if (all)
            std::fill(ref.begin() + 1, ref.end(), value);
        else
            ref[k] = value;
        return ok;
    };
    auto pidModeRule = [this](Word mode) {
        PidMode = mode;
        if (mode == 0) {
            PidAvailable = false;
            bool any = false;
            for (int n = 1; n <= 4; ++n)
                any = any || SlotUsed(n);
            if (!any) {
                ResetMonitorControls();
                MonitorStopRequested = true;
                MessageDlg(kSelectSignal, MsgKind::Information, MsgButtons::OK);
                return false;
            }
        } else if (mode <= 8) {
            PidAvailable = true;
            for (QWidget *w : {static_cast<QWidget *>(DTB), static_cast<QWidget *>(DKNOB),
                               static_cast<QWidget *>(DPlus), static_cast<QWidget *>(DMinus)})
                w->setEnabled(true);
        } else {
            // The drive knows modes 0..8: anything else counts as PID off.
            PidAvailable = false;
        }
        return true;
    };
    auto readGains = [this](Word station) {
        PID_ON->setEnabled(PidAvailable);
        if (!PidAvailable)
            return true;
        Word v = 0;
        if (MonitorStopRequested || !ReadRegisterQuiet(station, RegPidGain, v))
            return false;
        PidGain = v;
        if (MonitorStopRequested || !ReadRegisterQuiet(station, RegPidIntegralTime, v))
            return false;
        PidIntegralTime = v;
        if (MonitorStopRequested || !ReadRegisterQuiet(station, RegPidDerivativeTime, v))
            return false;
        PidDerivativeTime = v;
        return true;
    };
    if (ConnectionType != 0) {
        for (int n = 1; n <= 4; ++n) {
            if (!SlotUsed(n))
                continue;
            const Word station = SlotStation(n);
            if (station == 0) {
                NoStation(n);
                continue;
            }
            for (Word reg : {RegMaxFrequency, RegMotorRatedCurrent, RegMotorRatedVoltage})
                if (!readRef(station, reg, size_t(n), false))
                    return fail();
        }
        const Word pid = SlotStation(5);
        Word mode = 0;
        if (MonitorStopRequested)
            return fail();
        if (pid != 0 && ReadRegisterQuiet(pid, RegPidMode, mode)) {
            if (MonitorStopRequested)
                return fail();
            if (!readRef(pid, RegMaxFrequency, 5, false))
                return fail();
            if (!pidModeRule(mode))
                return false;
        } else {
            if (pid == 0)
                NoStation(5);
            PidAvailable = false;
        }
        if (!readGains(pid))
            return fail();
    } else {
        const Word station = SlotStation(1);
        Word mode = 0;
        if (station != 0 && ReadRegisterQuiet(station, RegPidMode, mode)) {
            if (MonitorStopRequested)
                return fail();
            if (!pidModeRule(mode))
                return false;
        } else {
            PidAvailable = false;
        }
        if (!readGains(station))
            return fail();
        for (Word reg : {RegMaxFrequency, RegMotorRatedVoltage, RegMotorRatedCurrent})
            if (!readRef(station, reg, 0, true))
                return fail();
    }
    ApplyKnobRanges();
    PKNOB->SetPosition(PidGain);
    IKNOB->SetPosition(PidIntegralTime);
    DKNOB->SetPosition(PidDerivativeTime);
    return true;
}

// The knobs span the drive's own parameters behind their registers, so every position is a value
// the drive accepts; a knob whose parameter the tables do not hold keeps its built-in span.
void TMoni::ApplyKnobRanges() {
    SetKnobRange(PKNOB, RegPidGain, 10, 1);
    SetKnobRange(IKNOB, RegPidIntegralTime, 10, 1);
    SetKnobRange(DKNOB, RegPidDerivativeTime, 100, 2);
}

void TMoni::SetKnobRange(Knob *knob, Word reg, double divisor, int decimals) {
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[size_t(i)].get();
        if (!r || r->Tag != reg || r->Scale <= 0)
            continue;
        // The register holds a word.
        const double lo = std::clamp(std::ceil(double(r->Min) * r->Scale - 1e-6), 0.0, 65535.0);
        const double hi = std::clamp(std::floor(double(r->Max) * r->Scale + 1e-6), 0.0, 65535.0);
        if (hi < lo)
            return;
        knob->SetRange(lo, hi);
        knob->SetScaleLabels(FormatFixed(lo / divisor, decimals), FormatFixed(hi / divisor, decimals));
        return;
    }
}

void TMoni::SlotPass(int n) {
    const int row = SlotRow(n);
    const SignalRefs refs = SlotSignalRefs(n);
    MonitorFreqDivisor = Word(refs.FreqDivisor);
    Word raw = 0;
    RefreshIfDue();
    if (!ReadRegisterQuiet2(SlotStation(n), MonitorList[size_t(row)]->Tag, raw)) {
        failedInCycle_ = true;
        COMMLOSTLABEL->SetLost(true);
        return; // the meters keep their last values
    }
    readInCycle_ = true;
    const size_t i = size_t(n);
    const MonitorReading r = ScaleMonitorValue(row, raw, refs);
    MonitorMeterSlot &slot = Meters[i];
    if (slot.CHART && r.Shown() && !chartHeld_[i]) {
        slot.CHART->BeginUpdate();
        chartHeld_[i] = true;
    }
    const int point = AddMonitorChartPoint(slot, r);
    if (point >= 0)
        MonitorPointIndex = point;
    // The meters and numbers show each reading as it lands, in step with the chart, however long
    // another slot's failing reads hold up the pass.
    ShowMonitorReading(slot, n, r);
}

void TMoni::RefreshIfDue() {
    if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= RefreshMs)
        Refresh();
}

void TMoni::Refresh() {
    sinceRefresh_.start();
    for (int n = 1; n <= 4; ++n) {
        const size_t i = size_t(n);
        if (chartHeld_[i]) {
            chartHeld_[i] = false;
            Meters[i].CHART->EndUpdate();
        }
    }
    if (pidDue_) {
        pidDue_ = false;
        PFBV->setText(pidTexts_[0]);
        PINV->setText(pidTexts_[1]);
        POTV->setText(pidTexts_[2]);
    }
    if (pidChartHeld_) {
        pidChartHeld_ = false;
        PIDCHART->EndUpdate();
    }
}

void TMoni::PidPass() {
    const Word station = SlotStation(5);
    auto write = [&](bool &request, Word reg, Knob *knob, const char *what) {
        request = false;
        const Word value = Word(std::lround(knob->Position()));
        if (!WriteRegisterQuiet(station, reg, value)) {
            const QString text = QStringLiteral("%1 %2 was not written to the drive.")
                                     .arg(QString::fromLatin1(what), FormatFixed(value, 0));
            PidNote->setText(text);
            Log(QStringLiteral("Monitor Panel: ") + text);
        } else {
            PidNote->clear();
        }
    };
    if (PidSetPRequested)
        write(PidSetPRequested, RegPidGain, PKNOB, "P-Gain");
    else if (PidSetIRequested)
        write(PidSetIRequested, RegPidIntegralTime, IKNOB, "I-Time");
    else if (PidSetDRequested)
        write(PidSetDRequested, RegPidDerivativeTime, DKNOB, "D-Time");
    Word feedback = 0, input = 0, output = 0;
    RefreshIfDue();
    if (!ReadRegisterQuiet2(station, RegPidFeedback, feedback) ||
        !ReadRegisterQuiet2(station, RegPidInput, input) ||
        !ReadRegisterQuiet2(station, RegOutputFrequency, output)) {
        failedInCycle_ = true;
        COMMLOSTLABEL->SetLost(true);
        return;
    }
    readInCycle_ = true;
    if (!pidChartHeld_) {
        PIDCHART->BeginUpdate();
        pidChartHeld_ = true;
    }
    MonitorPointIndex = PIDCHART->AddTimePointNow();
    const SignalRefs refs = SlotSignalRefs(5);
    // A value with no reference to divide by shows "-" and leaves its point on the chart unset.
    const auto show = [&](int channel, const MonitorReading &r, double value) {
        if (!r.Shown()) {
            pidTexts_[size_t(channel)] = QStringLiteral("-");
            return;
        }
        pidTexts_[size_t(channel)] = FormatFixed(value, 2).left(10) + QStringLiteral(" %");
        PIDCHART->SetValue(channel, MonitorPointIndex, value);
    };
    const MonitorReading fb = ScaleMonitorValue(RowPidFeedback, feedback, refs);
    show(0, fb, fb.Value);
    const MonitorReading in = ScaleMonitorValue(RowPidInput, input, refs);
    show(1, in, in.Value);
    MonitorReading out = ScaleMonitorValue(RowOutputFrequency, output, refs);
    if (!(refs.MaxFrequency > 0))
        out.Text = QStringLiteral("-");
    show(2, out, out.Shown() ? out.Value / refs.MaxFrequency * 100 : 0);
    pidDue_ = true;
}

void TMoni::ResetMonitorControls() {
    DigitalOperator1->setEnabled(false);
    ClearGraph->setEnabled(true);
    StartB->setEnabled(true);
    StopB->setEnabled(false);
    for (int n = 1; n <= 4; ++n) {
        Meters[size_t(n)].L->SetPosition(0);
        Meters[size_t(n)].LN->SetPosition(0);
        MonSig[size_t(n)]->setEnabled(true);
    }
    EndLoop();
}

void TMoni::EndLoop() {
    Refresh(); // the last values stay on the meters
    const bool wasStarted = started_;
    started_ = false;
    if (Scheduler().ReaderRunning(ReaderRole::Monitor))
        Scheduler().StopReader(ReaderRole::Monitor);
    if (!wasStarted)
        return;
    DigitalOperator1->setEnabled(false);
    ClearGraph->setEnabled(true);
    StartB->setEnabled(!PanelOffline);
    StopB->setEnabled(false);
    for (int n = 1; n <= 4; ++n) {
        Meters[size_t(n)].L->SetPosition(0);
        MonSig[size_t(n)]->setEnabled(true);
    }
}

void TMoni::STOPBClick() {
    if (DemoRunning()) {
        DemoTimer->stop();
        for (int n = 1; n <= 4; ++n)
            MonSig[size_t(n)]->setEnabled(CommOnline);
        return;
    }
    MonitorStopRequested = true;
    if (started_) {
        PIDCHART->setToolTip(kCursorHint);
        EndLoop();
        for (int n = 1; n <= 4; ++n)
            ResetMonitorMaxPointers(Meters[size_t(n)]);
    }
    CloseKeypad();
}

void TMoni::CloseKeypad() {
    // The keypad opened beside the panel goes with its Stop and its close.
    if (Keypad && Keypad->isVisible())
        Keypad->close();
    Scheduler().StopKeypadTimer();
}

void TMoni::ExitButtonClick() {
    if (MonitorPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the monitor window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    reject();
}

void TMoni::reject() {
    if (!built_) {
        QDialog::reject();
        return;
    }
    if (closing_)
        return;
    closing_ = true;
    MonitorStopRequested = true;
    FormClose();
    QDialog::reject();
}

void TMoni::closeEvent(QCloseEvent *event) {
    // Stops the loop and hides the window, so the dialog's own close finds nothing left to do.
    reject();
    QDialog::closeEvent(event);
}

void TMoni::FormClose() {
    PID_ON->SetOn(false);
    if (DemoTimer)
        DemoTimer->stop();
    MonitorStopRequested = true;
    EndLoop();
    CloseKeypad();
    SaveBarLayout();
    SettingsStore store(SettingsKey);
    store.WriteInteger(kSection, QStringLiteral("MONITORTB5"), Settings.TimeSpanIndex[5]);
    store.Flush();
}

void TMoni::DigitalOperator1Click() {
    if (!Keypad)
        return;
    Scheduler().ShowKeypadFor(ReaderRole::Monitor, PanelOffline, this);
}

void TMoni::ScanNetwClick() {
    DisableMonitorNodeSelect();
    ScanNetworkCommand(this);
    if (NetworkScanned)
        FillNodeList();
    EnableMonitorNodeSelect();
}

void TMoni::SHOWNWClick() {
    ShowNetworkTree();
}

void TMoni::HELPClick() {
    GetHelp(QStringLiteral("MonitorPanel"));
}

void TMoni::ScaleClick(int n) {
    ScaleDialogSlot = n;
    TSCALE dialog(this);
    Messages().RunDialog(dialog, QStringLiteral("TSCALE"), dialog.windowTitle());
}

void TMoni::DisableMonitorNodeSelect() {
    Panel1->setEnabled(false);
    for (int n = 1; n <= 5; ++n)
        Node[size_t(n)]->setEnabled(false);
}

void TMoni::EnableMonitorNodeSelect() {
    Panel1->setEnabled(true);
    for (int n = 1; n <= 5; ++n)
        Node[size_t(n)]->setEnabled(true);
}

void TMoni::MonitorSetup(int n) {
    if (MonitorShowMeterDialog && MeterDialog)
        MeterDialog(n);
    WriteMonitorMeterSlot(SettingsKey, Settings, n);
    MonitorMeterSlot &m = Meters[size_t(n)];
    m.DIG->SetSegmentColour(MonitorLedColour(Settings.LedColour[size_t(n)]));
    m.CHART->SetChannelColour(0, MonitorChartColour(Settings.ChartColour[size_t(n)]));
    for (int k = 1; k <= 4; ++k)
        RestartMonitorChart(*Meters[size_t(k)].CHART, Settings.TimeSpanIndex[size_t(k)]);
    ShowMonitorMeterType(m, Settings.MeterType[size_t(n)], false);
}

// ---- The PID chart

void TMoni::TIMEBASEChange() {
    const int i = std::clamp(TIMEBASE->currentIndex(), 0, TimeSpanCount - 1);
    Settings.TimeSpanIndex[5] = i;
    RestartMonitorChart(*PIDCHART, i);
}

void TMoni::ClearGraphClick() {
    PIDCHART->ClearData();
    PIDCHART->SetXTracking(true);
    TIMEBASEChange();
}

void TMoni::CopyGraphClick() {
    PIDCHART->CopyToClipboard();
}

void TMoni::PIDCHARTClick() {
    if (!LoopRunning() && !DemoRunning())
        PIDCHART->SetTool(StripChart::Tool::Cursor);
}

void TMoni::PIDCHARTCursorChange() {
    if (PIDCHART->CurrentTool() != StripChart::Tool::Cursor)
        return;
    const std::vector<std::optional<double>> v = PIDCHART->CursorValues();
    QLabel *const labels[] = {PFBV, PINV, POTV};
    for (size_t ch = 0; ch < 3; ++ch)
        if (ch < v.size() && v[ch])
            labels[ch]->setText(FormatFixed(*v[ch], 2).left(5) + QStringLiteral(" %"));
}

void TMoni::SigColorMouseDown(int channel) {
    if (LoopRunning())
        return;
    ColourShape *shape = channel == 0 ? Sig1Color : channel == 1 ? Sig2Color : Sig3Color;
    QColorDialog dialog(shape->Colour(), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (Messages().RunDialog(dialog, QStringLiteral("ColorDialog1"), dialog.windowTitle()) !=
        QDialog::Accepted)
        return;
    const QColor c = dialog.currentColor();
    if (!c.isValid())
        return;
    PIDCHART->SetChannelColour(channel, c);
    shape->SetColour(c);
}

// ---- The launcher

void RunMonitorPanel(LinkScheduler &scheduler, QWidget *parent, QWidget *keypad) {
    PanelOffline = !CommOnline;
    // The panel made at start-up keeps its choices from one opening to the next; without one, a
    // panel is made for this use.
    TMoni *kept =
        parent ? parent->findChild<TMoni *>(QStringLiteral("Moni"), Qt::FindDirectChildrenOnly) : nullptr;
    std::unique_ptr<TMoni> own;
    if (!kept) {
        own = std::make_unique<TMoni>(scheduler, parent);
        kept = own.get();
    }
    kept->EnsureBuilt();
    kept->Keypad = keypad;
    Messages().RunDialog(*kept, QStringLiteral("Moni"), kept->windowTitle());
}
