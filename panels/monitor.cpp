/*
 * Builds and runs a monitor panel dialog. It holds four meter slots, of which the fourth is built
 * but hidden; each slot has a node combo, a signal combo, a Scaling button and a reset. A PID
 * group adds three knobs, a three-channel strip chart and its own node combo, and the window gets
 * a menu bar and a tool bar. Building can wait until EnsureBuilt, which setVisible calls. SlotRow,
 * SlotUsed and SlotStation turn a slot's combo choices into a monitor record row and a drive
 * address. RunMonitorPanel reuses a direct child named Moni, or makes a panel for one run.
 */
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

// The settings path under which MonitorSetup writes a slot's meter choices.
const QString TMoni::SettingsKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\MON\\SETTINGS");

namespace {
// The key, section and item under which the layout of the menu bar and tool bar is saved and
// restored.
const QString kBarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\MON");
const QString kSection = QStringLiteral("MENU");
const QString kBarItem = QStringLiteral("LAYOUT");
const QString kNoNetwork = QStringLiteral("No Network");
const QString kCursorHint = QStringLiteral("Click here to activate cursor");

// `base` with the number `n` in its lower right corner.
QIcon NumberedIcon(const QIcon &base, int n) {
    // Draws the number at four sizes, so each size the tool bar asks for has its own pixmap. The
    // box starts 45% across and 40% down, and the digits are five eighths of the size high.
    // Example: at 24 pixels the box runs from (10.8, 9.6) and is 13.2 by 14.4, with a 15-pixel
    // font.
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
        // The painter must be ended before the pixmap is copied into the icon.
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
        // Consumes the left-button release, so the meter itself does not also handle it; other
        // buttons and events pass through.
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
    // RunMonitorPanel finds a kept panel by this object name.
    setObjectName(QStringLiteral("Moni"));
    setWindowTitle(QStringLiteral("K7 Monitor Panel : OFFLINE"));
    // Blocks input to the parent window while the panel is shown.
    setWindowModality(Qt::WindowModal);
    resize(1000, 700);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    // With Build::Now the widgets exist at once. Otherwise they wait for EnsureBuilt, called by
    // setVisible(true) or by RunMonitorPanel.
    if (build == Build::Now)
        EnsureBuilt();
    // The meter selection dialog is made on first use and then kept. MeterDialogSlot tells it
    // which monitor it edits, and MonitorSetup calls this only while MonitorShowMeterDialog is
    // set.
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
    // The flag is set before building, so a call made while BuildWindow runs does not build a
    // second time.
    built_ = true;
    BuildWindow();
    // The max pointers can be reset only once BuildWindow has made the meters. The hidden fourth
    // slot is included.
    for (int n = 1; n <= 4; ++n)
        ResetMonitorMaxPointers(Meters[size_t(n)]);
}

void TMoni::setVisible(bool visible) {
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

TMoni::~TMoni() {
    // Stops the monitor reader if it still runs, so the scheduler's reader does not outlive the
    // window.
    if (scheduler_.ReaderRunning(ReaderRole::Monitor))
        scheduler_.StopReader(ReaderRole::Monitor);
}

LinkScheduler &TMoni::Scheduler() {
    return scheduler_;
}

void TMoni::BuildWindow() {
    // MenuBars must exist before the central widget is parented to it, and before BuildBars adds
    // the menus and tool bar.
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
    // Collects the no-address notes of NoStation; it stays hidden until the first one.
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
    // Readings are registered only after BuildPidPanel, since the PID widgets are made there.
    // Monitor n is display n, so a failed read of one monitor dims only its own meters and value.
    for (int n = 1; n <= 4; ++n) {
        COMMLOSTLABEL->AddReading(Meters[size_t(n)].L->parentWidget(), n); // the meters of the slot
        COMMLOSTLABEL->AddReading(Meters[size_t(n)].V, n);
    }
    for (QWidget *w : {static_cast<QWidget *>(PFBV), static_cast<QWidget *>(PINV),
                       static_cast<QWidget *>(POTV), static_cast<QWidget *>(PIDCHART)})
        COMMLOSTLABEL->AddReading(w, PidDisplay);
    MenuBars->setCentralWidget(central);
    BuildBars();
}

void TMoni::BuildMonitor(int n, QWidget *box) {
    MonitorMeterSlot &m = Meters[size_t(n)];
    // CreateMonitorMeterSlot makes the slot's widgets; the loops below reparent them into this
    // box.
    m = CreateMonitorMeterSlot(n, box);
    auto *g = new QGridLayout(box);
    auto *meters = new QWidget(box);
    meters->setMinimumSize(235, 200);
    auto *stack = new QVBoxLayout(meters);
    stack->setContentsMargins(0, 0, 0, 0);
    // Each of these five views is stacked in the meters widget. A click on any of them opens this
    // slot's meter setup once the program is idle.
    for (QWidget *w : {static_cast<QWidget *>(m.L), static_cast<QWidget *>(m.LN),
                       static_cast<QWidget *>(m.LS), m.DIGP, static_cast<QWidget *>(m.CHART)}) {
        w->setParent(meters);
        stack->addWidget(w, 1);
        w->installEventFilter(new ClickFilter([this, n] { WhenIdle([this, n] { MonitorSetup(n); }); }, w));
    }
    // DIG and DIGB get only the click handler here; they are not added to the stack.
    for (QWidget *w : {static_cast<QWidget *>(m.DIG), static_cast<QWidget *>(m.DIGB)})
        w->installEventFilter(new ClickFilter([this, n] { WhenIdle([this, n] { MonitorSetup(n); }); }, w));
    g->addWidget(meters, 0, 0, 1, 3);
    Node[size_t(n)] = new QComboBox(box);
    Node[size_t(n)]->setObjectName(QStringLiteral("Node%1").arg(n));
    Node[size_t(n)]->setToolTip(QStringLiteral("Select network node"));
    Node[size_t(n)]->addItem(kNoNetwork);
    // activated fires only on a user's choice, not on setCurrentIndex, so FillNodeList forgets the
    // readings itself.
    connect(Node[size_t(n)], &QComboBox::activated, this, [this] { ForgetOtherNodesReadings(); });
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
    connect(Scale[size_t(n)], &QPushButton::clicked, this,
            [this, n] { WhenIdle([this, n] { ScaleClick(n); }); });
    g->addWidget(Scale[size_t(n)], 4, 0);
    m.RESET->setParent(box);
    m.RESET->setAutoDefault(false);
    g->addWidget(m.RESET, 4, 1, 1, 2);
    g->setRowStretch(0, 1);
    // Every slot starts with the angular meter; ApplySettings later shows the saved type.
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
    // Turning the switch on zeroes emptyPasses_; turning it off changes nothing here.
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
    connect(Node[5], &QComboBox::activated, this, [this] { ForgetOtherNodesReadings(); });
    nodeLabel->setBuddy(Node[5]);
    nodeRow->addStretch();
    nodeRow->addWidget(nodeLabel);
    nodeRow->addWidget(Node[5]);
    left->addLayout(nodeRow, 0, 1, 1, 2);
    // Builds one knob column: a caption, a knob over 0..max, a sunken label showing position /
    // divisor, and minus, Set and plus buttons. Set only raises *request and stores, for this
    // column, the station chosen in Node[5] at the moment of the click.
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
            // A fractional position is snapped to a whole one and not shown; the label is set only
            // for a whole position. Example: P-Gain at 24 with divisor 10 and one decimal shows
            // "2.4", and D-Time at 37 with divisor 100 shows "0.37".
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
        // Plus and minus step from the rounded position, so a fractional position moves to the
        // next whole step.
        connect(plus, &QPushButton::clicked, this, [kk] { kk->SetPosition(std::round(kk->Position()) + 1); });
        connect(minus, &QPushButton::clicked, this,
                [kk] { kk->SetPosition(std::round(kk->Position()) - 1); });
        set = new QPushButton(QString::fromLatin1(setText), panel);
        set->setObjectName(QString::fromLatin1(setName));
        set->setAutoDefault(false);
        connect(set, &QPushButton::clicked, this, [this, request, column] {
            *request = true;
            // pidSetStation_ is indexed by column: 0 for P, 1 for I, 2 for D.
            pidSetStation_[size_t(column)] = SlotStation(5);
        });
        buttons->addWidget(minus);
        buttons->addWidget(set, 1);
        buttons->addWidget(plus);
        left->addLayout(buttons, 4, column);
    };
    // P-Gain spans 0..100 tenths, I-Time 0..3600 tenths of a second, and D-Time 0..1000 hundredths
    // of a second.
    knob(0, PKNOB, "PKNOB", "P-Gain", PGAIN_LBL, "PGAIN_LBL", GainP, "GainP", GainM, "GainM", PGB, "PGB",
         "Set P-Gain", 100, "0.0", "10.0", 10, 1, &PidSetPRequested);
    knob(1, IKNOB, "IKNOB", "I-Time (s)", ITIME_LBL, "ITIME_LBL", IPlus, "IPlus", IMinus, "IMinus", ITB,
         "ITB", "Set I-Time", 3600, "0.00", "360.0", 10, 1, &PidSetIRequested);
    knob(2, DKNOB, "DKNOB", "D-Time (s)", DTIME_LBL, "DTIME_LBL", DPlus, "DPlus", DMinus, "DMinus", DTB,
         "DTB", "Set D-Time", 1000, "0.00", "10.0", 100, 2, &PidSetDRequested);
    // P-Gain is then narrowed to 1..100 (0.1 to 10.0) and starts at 10. The three labels are set
    // by hand to match these starting positions.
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
    // Only a left press asks for the cursor tool; PIDCHARTClick then decides whether it is
    // allowed.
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
    // Starts at index 4; ApplySettings replaces it with the saved span.
    TIMEBASE->setCurrentIndex(4);
    TIMEBASE->setMaxVisibleItems(14);
    spanLabel->setBuddy(TIMEBASE);
    // activated fires only on a user's choice, so ApplySettings calls TIMEBASEChange itself after
    // setting the index.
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
           [this] { WhenIdle([this] { print1Click(); }); });
    action(SetupPrinter1, "SetupPrinter1", QStringLiteral("Printer setup"), QKeySequence(), [this] {
        WhenIdle([] { PrintDialogFor(ApplicationPrinter(), QStringLiteral("Monitor Readout Report")); });
    });
    action(DemoMode, "DemoMode", QStringLiteral("Demo mode"), QKeySequence(), [this] { DemoModeClick(); });
    action(ExitButton, "ExitButton", QStringLiteral("Exit "), QKeySequence(Qt::ALT | Qt::Key_X),
           [this] { ExitButtonClick(); });
    // Actions exist only for monitors 1 to 3; the hidden fourth slot has no meter command.
    for (int n = 1; n <= 3; ++n)
        action(MeterTypeMonitor[size_t(n)],
               QStringLiteral("MeterTypeMonitor%1").arg(n).toLatin1().constData(),
               QStringLiteral("Meter Type Monitor %1").arg(n), QKeySequence(),
               [this, n] { WhenIdle([this, n] { MonitorSetup(n); }); });
    action(DigitalOperator1, "DigitalOperator1", QStringLiteral("Keypad"), QKeySequence(Qt::ALT | Qt::Key_K),
           [this] { DigitalOperator1Click(); });
    action(PrintPID, "PrintPID", QStringLiteral("Print PID Graph"),
           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [this] { WhenIdle([this] { PrintPIDClick(); }); });
    // Clicked while a read waits for its reply, they run once that read is over.
    action(ScanNetw, "ScanNetw", QStringLiteral("Scan Network"), QKeySequence(Qt::ALT | Qt::Key_N),
           [this] { ScanNetwClick(); });
    action(SHOWNW, "SHOWNW", QStringLiteral("Show Network"), QKeySequence(Qt::ALT | Qt::Key_S),
           [this] { WhenIdle([this] { SHOWNWClick(); }); });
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

    // The buttons first take icon-only style; the switch to text beside icon below applies to the
    // whole bar, and the meter buttons are set back to icon only further down.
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
        // The icon text is what a text-beside-icon button shows. The tooltip keeps the full menu
        // text.
        a->setIconText(QString::fromLatin1(text));
        a->setToolTip(a->text());
    }
    // The meter commands show only their numbered gauge, named by their hint.
    for (int n = 1; n <= 3; ++n) {
        QAction *a = MeterTypeMonitor[size_t(n)];
        a->setIcon(NumberedIcon(GlyphIcon(Glyph::Monitor), n));
        a->setToolTip(a->text());
        // widgetForAction gives the button the tool bar made for this action; the cast skips it if
        // there is none.
        if (auto *b = qobject_cast<QToolButton *>(MonitorMenu->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    MenuBars->addToolBar(Qt::TopToolBarArea, MonitorMenu);
    // Restored only after the tool bar is in place, so the saved layout has a bar to apply to.
    RestoreBarLayout(*MenuBars, kBarKey, kSection, kBarItem);
}

bool TMoni::SaveBarLayout() {
    // Returns whether the shared helper saved the layout.
    return ::SaveBarLayout(*MenuBars, kBarKey, kSection, kBarItem);
}

void TMoni::ApplySettings() {
    // Shows each slot's saved meter type, LED colour and chart colour, including the hidden fourth
    // slot, then the PID time span.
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
    // Clears all four signal combos first, so a failed fill leaves them empty.
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->clear();
    MonitorSignalCount = 0;
    QStringList names;
    // MonitorList is read 1-based up to MonitorCount. Element 0 of MonitorSignalRows is never
    // filled, so at most size - 1 signals are listed.
    for (int i = 1; i <= MonitorCount && MonitorSignalCount < int(MonitorSignalRows.size()) - 1; ++i) {
        const ParamRec *r = MonitorList[size_t(i)].get();
        // A record is kept only if its Group matches, its SubGroup letter is one of the characters
        // of SubGroups, and RecordPresent accepts it.
        if (!r || r->Group != Group || !SubGroups.contains(QLatin1Char(r->SubGroup)) || !RecordPresent(*r))
            continue;
        // Only edit types 0, 3, 4 and 6 to 10 are offered; all others are skipped.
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
        // The kept row is stored 1-based, so combo index i maps to MonitorSignalRows[i + 1] in
        // SlotRow.
        MonitorSignalRows[size_t(MonitorSignalCount)] = Word(i);
        names << r->Name;
    }
    if (MonitorSignalCount == 0) {
        Beep();
        MessageDlg(QStringLiteral("No Monitor signals Available !"), MsgKind::Warning, MsgButtons::OK);
        return false;
    }
    // The same names go into all four combos, so an index means the same record row in each of
    // them.
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->addItems(names);
    return true;
}

void TMoni::FillNodeList() {
    // All five combos are emptied and enabled before the present nodes are added.
    for (int n = 1; n <= 5; ++n) {
        Node[size_t(n)]->clear();
        Node[size_t(n)]->setEnabled(true);
    }
    for (int a = 1; a <= MaxNodes; ++a)
        if (NetworkNodes[size_t(a)].Present) {
            // Three digits, zero padded. Example: nodes 3, 7 and 12 give "Node 003", "Node 007"
            // and "Node 012".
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
    // setCurrentIndex does not emit activated, so the readings of other nodes are forgotten here.
    ForgetOtherNodesReadings();
}

// ---- Slots

int TMoni::SlotRow(int n) const {
    // An index beyond the filled count, no selection, a row outside 1..MonitorCount, or a row with
    // no record all give 0, meaning no signal. Example: index 2 reads MonitorSignalRows[3].
    const int i = MonSig[size_t(n)]->currentIndex();
    if (i < 0 || i >= MonitorSignalCount)
        return 0;
    const int row = MonitorSignalRows[size_t(i + 1)];
    return row >= 1 && row <= MonitorCount && MonitorList[size_t(row)] ? row : 0;
}

bool TMoni::SlotUsed(int n) const {
    const int row = SlotRow(n);
    // SlotRow returns nonzero only for a row with a record, so that record exists here. A slot
    // counts as used only when its Scale is positive.
    return row != 0 && MonitorList[size_t(row)]->Scale > 0;
}

Word TMoni::SlotStation(int n) const {
    // On a network, the station is read from the slot's node combo text. Otherwise every slot uses
    // StationAddress, or 0 when it lies outside 1..MaxNodes.
    if (ConnectionType != 0)
        return Word(NodeItemAddress(Node[size_t(n)]->currentText()));
    return StationAddress >= 1 && StationAddress <= MaxNodes ? StationAddress : Word(0);
}

void TMoni::NoStation(int n) {
    // Each slot is reported once. Notes of several slots are joined in the one NodeNote with a
    // space, and slot 5 stands for the PID panel.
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

void TMoni::DigitalOperator1Click() {
    // Nothing happens without a keypad, which RunMonitorPanel passes in. The keypad is shown for
    // the monitor reader role with PanelOffline as set at launch.
    if (!Keypad)
        return;
    Scheduler().ShowKeypadFor(ReaderRole::Monitor, PanelOffline, this);
}

void TMoni::ScanNetwClick() {
    // Runs once the scheduler's line is free, with node selection disabled for the length of the
    // scan. The lists are refilled only when the scan left NetworkScanned set.
    Scheduler().RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
        DisableMonitorNodeSelect();
        ScanNetworkCommand(turn, this);
        if (NetworkScanned)
            FillNodeList();
        // Panel1 and all five node combos are enabled again whether or not the scan succeeded.
        EnableMonitorNodeSelect();
    });
}

void TMoni::SHOWNWClick() {
    ShowNetworkTree();
}

void TMoni::HELPClick() {
    GetHelp(QStringLiteral("MonitorPanel"));
}

void TMoni::ScaleClick(int n) {
    // Set before the dialog is made, so the scaling dialog can read which monitor it edits.
    ScaleDialogSlot = n;
    TSCALE dialog(this);
    Messages().RunDialog(dialog, QStringLiteral("TSCALE"), dialog.windowTitle());
}

void TMoni::DisableMonitorNodeSelect() {
    // Panel1 contains the PID node combo, knobs and Set buttons, so all of them are disabled
    // together.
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
    // With or without the dialog, the slot's current Settings are written under SettingsKey and
    // then shown.
    WriteMonitorMeterSlot(SettingsKey, Settings, n);
    MonitorMeterSlot &m = Meters[size_t(n)];
    m.DIG->SetSegmentColour(MonitorLedColour(Settings.LedColour[size_t(n)]));
    m.CHART->SetChannelColour(0, MonitorChartColour(Settings.ChartColour[size_t(n)]));
    // All four meter charts are restarted, not only slot n's, each with its own time span.
    for (int k = 1; k <= 4; ++k)
        RestartMonitorChart(*Meters[size_t(k)].CHART, Settings.TimeSpanIndex[size_t(k)]);
    ShowMonitorMeterType(m, Settings.MeterType[size_t(n)], false);
}

// ---- The PID chart

void TMoni::TIMEBASEChange() {
    // Clamped so that having no selection (-1) gives span 0, and an index past the list gives the
    // last span.
    const int i = std::clamp(TIMEBASE->currentIndex(), 0, TimeSpanCount - 1);
    Settings.TimeSpanIndex[5] = i;
    RestartMonitorChart(*PIDCHART, i);
}

void TMoni::ClearGraphClick() {
    // Clearing also turns X tracking back on and restarts the chart at the current span.
    PIDCHART->ClearData();
    PIDCHART->SetXTracking(true);
    TIMEBASEChange();
}

void TMoni::CopyGraphClick() {
    PIDCHART->CopyToClipboard();
}

void TMoni::PIDCHARTClick() {
    // The cursor tool is offered only while neither the monitor loop nor demo mode is running.
    if (!LoopRunning() && !DemoRunning())
        PIDCHART->SetTool(StripChart::Tool::Cursor);
}

void TMoni::PIDCHARTCursorChange() {
    // Labels follow only the cursor tool. A channel without a value at the cursor keeps its old
    // label.
    if (PIDCHART->CurrentTool() != StripChart::Tool::Cursor)
        return;
    const std::vector<std::optional<double>> v = PIDCHART->CursorValues();
    QLabel *const labels[] = {PFBV, PINV, POTV};
    for (size_t ch = 0; ch < 3; ++ch)
        if (ch < v.size() && v[ch])
            labels[ch]->setText(FormatFixed(*v[ch], 2).left(5) + QStringLiteral(" %"));
}

void TMoni::SigColorMouseDown(int channel) {
    // Colours cannot be changed while the loop runs.
    if (LoopRunning())
        return;
    // Channel 0 maps to Sig1Color, 1 to Sig2Color and any other value to Sig3Color.
    ColourShape *shape = channel == 0 ? Sig1Color : channel == 1 ? Sig2Color : Sig3Color;
    QColorDialog dialog(shape->Colour(), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // A cancelled dialog or an invalid colour leaves both the chart and the swatch as they were.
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
    // PanelOffline is taken from CommOnline at each launch; DigitalOperator1Click passes it on to
    // the keypad.
    PanelOffline = !CommOnline;
    // The panel made at start-up keeps its choices from one opening to the next; without one, a
    // panel is made for this use.
    TMoni *kept =
        parent ? parent->findChild<TMoni *>(QStringLiteral("Moni"), Qt::FindDirectChildrenOnly) : nullptr;
    // own holds only a panel made here, and it is destroyed when the function returns after
    // RunDialog. A kept panel lives on with its parent.
    std::unique_ptr<TMoni> own;
    if (!kept) {
        own = std::make_unique<TMoni>(scheduler, parent);
        kept = own.get();
    }
    // A kept panel may not have been built yet, so it is built before its keypad is set and it is
    // run.
    kept->EnsureBuilt();
    // Set at each launch, so a kept panel uses this launch's keypad.
    kept->Keypad = keypad;
    Messages().RunDialog(*kept, QStringLiteral("Moni"), kept->windowTitle());
}
