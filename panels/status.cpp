/*
 * Builds and runs the status and fault diagnosis dialog: four tab pages of LEDs and value labels,
 * a menu bar and a tool bar that share one set of actions, and a node combo. Every control is
 * painted from one value, `Shown`, by ShowDisplay. A finished cycle arrives through
 * ShowStatusData, which always stores it in lastRead_ for the report but copies it into `Shown`
 * only while the combo still names the station that was read. Commands that open prompts wait for
 * the scheduler to be idle, and network scans run inside a scheduler turn. Every way of closing
 * goes through reject and FormClose, which stop the loop, close the keypad and the preview, and
 * save the bar layout.
 */
#include "panels/status.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/liveframe.h"
#include "panels/lostlinksign.h"
#include "panels/paper.h"
#include "platform/barlayout.h"
#include "platform/digital.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/plaintext.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The window before any reading: no value and no light, the relay's rest contact included.
StatusDisplay NotRead() {
    StatusDisplay d = EmptyStatusDisplay();
    // Set off explicitly after EmptyStatusDisplay, so this result does not depend on what that
    // function puts in R1B.
    d.R1B = false;
    return d;
}

// RestoreBarLayout and SaveBarLayout both use these three strings to find the saved tool bar
// layout; if the two calls used different values, a saved layout would never be found again.
const QString kBarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\STAT");
const QString kBarSection = QStringLiteral("MENU");
const QString kBarItem = QStringLiteral("LAYOUT");
// This text is the combo's placeholder item, and PassStation parses it through NodeItemAddress
// like any other item; the header gives 0 for it, so a pass reads no station.
const QString kNoNetwork = QStringLiteral("No Network");
const QString kDigitalInput = QStringLiteral("Multi-functional input\n"
                                             "Use SW1 to switch select NPN/PNP\n"
                                             "NPN - use COM. and for PNP use +24V Terminal");
const QString kRelayRating = QStringLiteral("Contact rated capacity: 250VAC/1A or 30VDC/1A");

// Starts at "-" so an unread value is visibly empty. The object name lets findChild and tests
// locate the label. The fault labels later override the right alignment with left alignment.
QLabel *ValueLabel(const QString &name, QWidget *parent) {
    auto *l = PlainLabel(new QLabel(QStringLiteral("-"), parent)); // fault and signal texts
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(80);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The fixed 18x18 size keeps every light the same width in its grid column; `colour` is the colour
// shown when the LED is active.
Led *MakeLed(const QString &name, const QColor &colour, QWidget *parent) {
    auto *led = new Led(parent);
    led->setObjectName(name);
    led->SetActiveColour(colour);
    led->setFixedSize(18, 18);
    return led;
}

// The terminal strip of the inputs tab: screw terminals with a switch to common each, as drawn on
// the drive's terminal cover.
class TerminalPicture : public QWidget {
public:
    explicit TerminalPicture(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("InputTerminalPicture"));
        setMinimumSize(300, 110);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QStringList names = {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"),
                                   QStringLiteral("S4"), QStringLiteral("S5"), QStringLiteral("S6"),
                                   QStringLiteral("S7"), QStringLiteral("COM")};
        // Eight terminals share the width, with each pitch capped at 40. Width 300: (300-20)/8 =
        // 35, so pitch is 35 and left = (300-280)/2 = 10. Width 400: 380/8 = 47.5, capped to 40,
        // so left = (400-320)/2 = 40.
        const double pitch = std::min(40.0, (width() - 20.0) / names.size());
        const double left = (width() - pitch * names.size()) / 2;
        const double top = 10, block = 34;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(60, 110, 60));
        p.drawRect(QRectF(left, top, pitch * names.size(), block));
        // The common line sits 50 below the block: 10 + 34 + 50 = 94 from the top.
        const double busY = top + block + 50;
        for (int i = 0; i < names.size(); ++i) {
            const double cx = left + pitch * (i + 0.5);
            p.setBrush(QColor(200, 200, 200));
            p.drawEllipse(QPointF(cx, top + 11), 7, 7);
            p.drawLine(QPointF(cx - 4, top + 15), QPointF(cx + 4, top + 7));
            // The pen turns white only for the terminal name, then back to black, so the wires and
            // switches stay black.
            p.setPen(Qt::white);
            p.drawText(QRectF(cx - pitch / 2, top + 18, pitch, 16), Qt::AlignCenter, names.at(i));
            p.setPen(QPen(Qt::black, 1));
            // COM is the last terminal. It gets a straight wire to the common line and no switch,
            // and the break skips the switch drawing.
            if (i == names.size() - 1) {
                p.drawLine(QPointF(cx, top + block), QPointF(cx, busY));
                break;
            }
            // A switch: the wire down, the open contact, the wire on to the common line.
            p.drawLine(QPointF(cx, top + block), QPointF(cx, top + block + 14));
            p.drawLine(QPointF(cx, top + block + 14), QPointF(cx + 8, top + block + 30));
            p.drawLine(QPointF(cx, top + block + 32), QPointF(cx, busY));
        }
        // The common line runs from the centre of the first terminal to the centre of COM.
        p.drawLine(QPointF(left + pitch / 2, busY), QPointF(left + pitch * (names.size() - 0.5), busY));
    }
};
} // namespace

// ---- The window

TStatFault::TStatFault(LinkScheduler &scheduler, QWidget *parent) : QDialog(parent), scheduler_(scheduler) {
    setObjectName(QStringLiteral("StatFault"));
    setWindowTitle(QStringLiteral("K7 Status and Fault Diagnoses : OFFLINE"));
    setWindowModality(Qt::WindowModal);
    resize(960, 560);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    // bounded(255) excludes 255, so the default demo numbers run from 0 to 254.
    Random = [] { return int(QRandomGenerator::global()->bounded(255)); };
    // Nothing lit and no value before the first reading.
    Shown = NotRead();
    // lastRead_ also starts as "not read", so a report printed before any cycle prints an empty
    // reading, not garbage.
    lastRead_ = Shown;
    // BuildWindow must come before ShowDisplay, because ShowDisplay dereferences every LED and
    // label pointer it creates.
    BuildWindow();
    ShowDisplay();
}

TStatFault::~TStatFault() {
    delete preview_.data(); // before the window's parts go: its close clears our flag
    // An open keypad has the link to itself.
    Scheduler().StopReader(ReaderRole::Status);
}

LinkScheduler &TStatFault::Scheduler() {
    return scheduler_;
}

// Asks the scheduler whether the Status reader role is active, rather than keeping a local flag.
// The answer stays right even when the scheduler stops the reader itself.
bool TStatFault::LoopRunning() const {
    return scheduler_.ReaderRunning(ReaderRole::Status);
}

void TStatFault::BuildWindow() {
    // The QMainWindow returned here is the container for the menu bar, the tool bar and the
    // central widget; BuildBars needs it, so it comes first.
    MenuBars = MakeLiveWindowBars(*this);

    auto *central = new QWidget(MenuBars);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(8, 6, 8, 8);
    auto *strip = new QHBoxLayout;
    Repeat1 = new QCheckBox(QStringLiteral("Continuous scan"), central);
    Repeat1->setObjectName(QStringLiteral("Repeat1"));
    Repeat1->setToolTip(QStringLiteral("Check for continuous status readout"));
    Gauge1 = new LedBar(central);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // Sixteen segments over 0..16: one per status register of a cycle, which Setbar advances.
    Gauge1->SetRange(0, 16);
    Gauge1->SetSegments(16);
    Gauge1->SetSections({{16, QColor(0, 200, 0)}});
    Gauge1->setFixedHeight(16);
    COMMLOSTLABEL = new LostLinkSign(central);
    strip->addWidget(Repeat1);
    strip->addSpacing(12);
    strip->addWidget(COMMLOSTLABEL);
    strip->addSpacing(12);
    strip->addWidget(Gauge1, 1);
    col->addLayout(strip);

    PageControl1 = new TPageControl(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(BuildDriveStatusPage(), QStringLiteral("Drive Status"));
    PageControl1->addTab(BuildInputsPage(), QStringLiteral("Digital Inputs"));
    PageControl1->addTab(BuildOutputsPage(), QStringLiteral("Digital Outputs"));
    PageControl1->addTab(BuildAnalogPage(), QStringLiteral(" Analog Inputs"));
    col->addWidget(PageControl1, 1);
    // These names must match the setObjectName calls in the page builders. findChild returns null
    // for a name it does not find, and it can only search after the tabs are added to
    // PageControl1.
    for (const char *name : {"MainDriveStatus", "MainDriveSignals", "DriveErrorContent", "DigitalInputsPage",
                             "DigitalOutputsPage", "AnalogInputsPage"})
        COMMLOSTLABEL->AddReading(PageControl1->findChild<QWidget *>(QString::fromLatin1(name)));
    MenuBars->setCentralWidget(central);
    // Runs last because the bars attach to MenuBars and Node1Change relies on the pages already
    // built.
    BuildBars();
}

QWidget *TStatFault::BuildDriveStatusPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DriveStatusPage"));
    auto *grid = new QGridLayout(page);

    auto *status = new QGroupBox(QStringLiteral("Main Drive Status"), page);
    status->setObjectName(QStringLiteral("MainDriveStatus"));
    auto *sl = new QGridLayout(status);
    const QColor green(0, 210, 0), red(230, 0, 0);
    READY = MakeLed(QStringLiteral("READY"), green, status);
    FAULT = MakeLed(QStringLiteral("FAULT"), red, status);
    STOP = MakeLed(QStringLiteral("STOP"), red, status);
    RUN = MakeLed(QStringLiteral("RUN"), green, status);
    REV = MakeLed(QStringLiteral("REV"), green, status);
    // Each pair is one row: LED in column 0, caption in column 1, in this order from the top.
    const std::array<std::pair<Led *, const char *>, 5> lights = {
        {{READY, "Ready"}, {FAULT, "Fault"}, {STOP, "Stop"}, {RUN, "Run Forward"}, {REV, "Run Reverse"}}};
    for (int i = 0; i < int(lights.size()); ++i) {
        sl->addWidget(lights[size_t(i)].first, i, 0);
        sl->addWidget(new QLabel(QString::fromLatin1(lights[size_t(i)].second), status), i, 1);
    }
    // The empty row below the lights takes the spare height, so the lights stay packed at the top.
    sl->setRowStretch(int(lights.size()), 1);
    sl->setColumnStretch(1, 1);
    grid->addWidget(status, 0, 0);

    auto *signalsBox = new QGroupBox(QStringLiteral("Main Drive Signals"), page);
    signalsBox->setObjectName(QStringLiteral("MainDriveSignals"));
    auto *gl = new QGridLayout(signalsBox);
    const StatusDisplay empty = EmptyStatusDisplay();
    // U, UUnit and UCaption are indexed 1..7 and map to Signals[0..6]; index 0 is unused. Example:
    // i = 3 gives object name "U03" and shows Signals[2].
    for (int i = 1; i <= 7; ++i) {
        const QString code = QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0'));
        // Captions come from EmptyStatusDisplay once; ShowDisplay later rewrites only values and
        // units, never captions.
        UCaption[size_t(i)] = PlainLabel(new QLabel(empty.Signals[size_t(i - 1)].Caption, signalsBox));
        U[size_t(i)] = ValueLabel(code, signalsBox);
        UUnit[size_t(i)] = PlainLabel(new QLabel(empty.Signals[size_t(i - 1)].Unit, signalsBox));
        UUnit[size_t(i)]->setObjectName(code + QStringLiteral("Unit"));
        gl->addWidget(UCaption[size_t(i)], i - 1, 0);
        gl->addWidget(U[size_t(i)], i - 1, 1);
        gl->addWidget(UUnit[size_t(i)], i - 1, 2);
    }
    gl->setColumnStretch(1, 1);
    grid->addWidget(signalsBox, 0, 1);

    auto *errors = new QGroupBox(QStringLiteral("Drive Error Content"), page);
    errors->setObjectName(QStringLiteral("DriveErrorContent"));
    auto *el = new QGridLayout(errors);
    auto *heading = new QLabel(QStringLiteral("Active Fault / Fault Log"), errors);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // The heading spans all four columns of the fault grid.
    el->addWidget(heading, 0, 0, 1, 4);
    el->addWidget(new QLabel(QStringLiteral("Active Fault:"), errors), 1, 0);
    ERRLED = MakeLed(QStringLiteral("ERRLED"), red, errors);
    el->addWidget(ERRLED, 1, 1);
    FLTCODE = ValueLabel(QStringLiteral("FLTCODE"), errors);
    // The fault code and description are text, so they are left-aligned, overriding ValueLabel's
    // right alignment.
    FLTCODE->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLTDES = ValueLabel(QStringLiteral("FLTDES"), errors);
    FLTDES->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLTDES->setMinimumWidth(260);
    el->addWidget(FLTCODE, 1, 2);
    el->addWidget(FLTDES, 1, 3);
    // FLT[1..3] go in rows 2..4 under the active fault row; FLT[0] is unused.
    for (int i = 1; i <= 3; ++i) {
        el->addWidget(new QLabel(QStringLiteral("Fault Reg %1:").arg(i), errors), i + 1, 0);
        FLT[size_t(i)] = ValueLabel(QStringLiteral("FLT%1").arg(i), errors);
        FLT[size_t(i)]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        el->addWidget(FLT[size_t(i)], i + 1, 2);
    }
    el->setColumnStretch(3, 1);
    grid->addWidget(errors, 1, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    // The tab indices passed below must match the addTab order in BuildWindow (0 status, 1 inputs,
    // 2 outputs, 3 analog). Reordering the tabs without changing them sends a button to the wrong
    // page.
    auto tabButton = [&](QPushButton *&b, const char *name, const char *caption, int tab) {
        b = new QPushButton(QString::fromLatin1(caption), page);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QStringLiteral("Go to Drive Maintenance Page"));
        // A QPushButton in a QDialog is an auto-default button; without this, Enter in the dialog
        // could click a tab button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, tab] { PageControl1->setCurrentIndex(tab); });
        buttons->addWidget(b);
    };
    tabButton(BitBtn3, "BitBtn3", "Digital Inputs", 1);
    tabButton(BitBtn1, "BitBtn1", "Digital Outputs", 2);
    tabButton(BitBtn2, "BitBtn2", "Analog Inputs", 3);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *TStatFault::BuildInputsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DigitalInputsPage"));
    auto *col = new QVBoxLayout(page);
    auto *row = new QGridLayout;
    for (int i = 1; i <= 7; ++i) {
        // Only seven LEDs, S1..S7, at indices 1..7. The picture's COM terminal has no light.
        S[size_t(i)] = MakeLed(QStringLiteral("S%1").arg(i), QColor(0, 210, 0), page);
        S[size_t(i)]->setToolTip(QStringLiteral("Active when lit"));
        row->addWidget(S[size_t(i)], 0, i - 1, Qt::AlignHCenter);
        row->addWidget(new QLabel(QStringLiteral("S%1").arg(i), page), 1, i - 1, Qt::AlignHCenter);
    }
    col->addLayout(row);
    col->addWidget(new TerminalPicture(page));
    auto *spec = new QLabel(kDigitalInput, page);
    spec->setObjectName(QStringLiteral("InputRatings"));
    spec->setWordWrap(true);
    col->addWidget(spec);
    col->addStretch();
    return page;
}

QWidget *TStatFault::BuildOutputsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DigitalOutputsPage"));
    auto *col = new QVBoxLayout(page);
    auto *row = new QGridLayout;
    // Holds the addresses of the member pointers, so the loop below assigns R1A, R1B and R2A
    // themselves.
    const std::array<std::pair<Led **, const char *>, 3> relays = {
        {{&R1A, "R1A"}, {&R1B, "R1B"}, {&R2A, "R2A"}}};
    for (int i = 0; i < 3; ++i) {
        Led *led = MakeLed(QString::fromLatin1(relays[size_t(i)].second), QColor(0, 210, 0), page);
        led->setToolTip(QStringLiteral("Active when lit"));
        *relays[size_t(i)].first = led;
        row->addWidget(led, 0, i, Qt::AlignHCenter);
        row->addWidget(new QLabel(QString::fromLatin1(relays[size_t(i)].second), page), 1, i,
                       Qt::AlignHCenter);
    }
    col->addLayout(row);
    auto *spec = new QLabel(kRelayRating, page);
    spec->setObjectName(QStringLiteral("RelayRatings"));
    spec->setWordWrap(true);
    col->addWidget(spec);
    col->addStretch();
    return page;
}

QWidget *TStatFault::BuildAnalogPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AnalogInputsPage"));
    auto *grid = new QGridLayout(page);
    // Each row has a caption, then value and unit pairs for %, V and mA. The object names are the
    // base plus _PCT, _V and _MA, for example AIN2_MA.
    auto row = [&](int r, const char *caption, QLabel *&pct, QLabel *&v, QLabel *&ma, const char *name) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), page), r, 0);
        const QString base = QString::fromLatin1(name);
        pct = ValueLabel(base + QStringLiteral("_PCT"), page);
        v = ValueLabel(base + QStringLiteral("_V"), page);
        ma = ValueLabel(base + QStringLiteral("_MA"), page);
        grid->addWidget(pct, r, 1);
        grid->addWidget(new QLabel(QStringLiteral("%"), page), r, 2);
        grid->addWidget(v, r, 3);
        grid->addWidget(new QLabel(QStringLiteral("V"), page), r, 4);
        grid->addWidget(ma, r, 5);
        grid->addWidget(new QLabel(QStringLiteral("mA"), page), r, 6);
    };
    row(0, "Terminal VIN/AIN:", AIN_PCT, AIN_V, AIN_MA, "AIN");
    row(1, "Terminal AIN2/S6:", AIN2_PCT, AIN2_V, AIN2_MA, "AIN2");
    grid->setRowStretch(2, 1);
    // The empty column 7 takes the spare width, so the value columns stay at their minimum on the
    // left.
    grid->setColumnStretch(7, 1);
    return page;
}

void TStatFault::BuildBars() {
    // Each action is also added to the dialog. Its WindowShortcut then works anywhere in this
    // window, whether or not the action's menu or tool bar is visible.
    auto action = [this](QAction *&a, const char *name, const QString &text, const QKeySequence &key,
                         void (TStatFault::*handler)()) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
    };
    // A command that opens a prompt, clicked while a read waits for its reply, runs once that read
    // is over: a prompt opened inside the read's wait would keep the line taken while it is up.
    auto whenIdle = [this](QAction *a, void (TStatFault::*handler)()) {
        // Removes the direct connection made by `action` first. Without it, a click would run the
        // handler at once and again later through RunWhenIdle.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this,
                [this, handler] { scheduler_.RunWhenIdle(this, [this, handler] { (this->*handler)(); }); });
    };
    // F6 starts and F7 stops the read-out.
    action(StartStat, "StartStat", QStringLiteral("Start"), QKeySequence(Qt::Key_F6),
           &TStatFault::StartStatClick);
    action(STOPB, "STOPB", QStringLiteral("Stop"), QKeySequence(Qt::Key_F7), &TStatFault::STOPBClick);
    action(PrintB, "PrintB", QStringLiteral("Print report"), QKeySequence(Qt::ALT | Qt::Key_P),
           &TStatFault::PrintBClick);
    action(dxBarButton38, "dxBarButton38", QStringLiteral("Printer setup"), QKeySequence(),
           &TStatFault::dxBarButton38Click);
    action(DemoMode, "DemoMode", QStringLiteral("Demo mode"), QKeySequence(), &TStatFault::DemoModeClick);
    action(CloseB, "CloseB", QStringLiteral("Exit "), QKeySequence(Qt::ALT | Qt::Key_X),
           &TStatFault::CloseBClick);
    action(DigitalOperator1, "DigitalOperator1", QStringLiteral("Keypad"), QKeySequence(Qt::ALT | Qt::Key_K),
           &TStatFault::DigitalOperator1Click);
    action(ScanNetw, "ScanNetw", QStringLiteral("Scan Network"), QKeySequence(Qt::CTRL | Qt::Key_N),
           &TStatFault::ScanNetwClick);
    action(SHOWNW, "SHOWNW", QStringLiteral("Show Network"), QKeySequence(Qt::CTRL | Qt::Key_S),
           &TStatFault::SHOWNWClick);
    action(HELP, "HELP", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), &TStatFault::HELPClick);
    // Show Network only shows the tree and the others a prompt: they hold nothing while it is up,
    // so a keypad beside the window goes on meanwhile. Scan Network asks for the line itself.
    whenIdle(SHOWNW, &TStatFault::SHOWNWClick);
    whenIdle(PrintB, &TStatFault::PrintBClick);
    whenIdle(dxBarButton38, &TStatFault::dxBarButton38Click);
    StartStat->setIcon(GlyphIcon(Glyph::Online));
    STOPB->setIcon(GlyphIcon(Glyph::Offline));
    DemoMode->setIcon(GlyphIcon(Glyph::Diagnostics));
    DigitalOperator1->setIcon(GlyphIcon(Glyph::Keypad));
    ScanNetw->setIcon(GlyphIcon(Glyph::Scan));
    SHOWNW->setIcon(GlyphIcon(Glyph::Network));
    HELP->setIcon(GlyphIcon(Glyph::Help));
    // Help stays disabled when HelpAvailable says no help exists.
    HELP->setEnabled(HelpAvailable());

    // The menus and the tool bar hold the same QAction objects, so enabling or disabling an action
    // changes both places.
    QMenuBar *bar = MenuBars->menuBar();
    QMenu *diag = bar->addMenu(QStringLiteral("&Diagnostics"));
    diag->setObjectName(QStringLiteral("DiagnosticsMenu"));
    diag->addActions({StartStat, STOPB});
    diag->addSeparator();
    diag->addActions({PrintB, dxBarButton38});
    diag->addSeparator();
    diag->addAction(DemoMode);
    diag->addSeparator();
    diag->addAction(CloseB);
    QMenu *control = bar->addMenu(QStringLiteral("&Control"));
    control->setObjectName(QStringLiteral("ControlMenu"));
    control->addAction(DigitalOperator1);
    QMenu *network = bar->addMenu(QStringLiteral("&Network"));
    network->setObjectName(QStringLiteral("NetworkMenu"));
    network->addActions({ScanNetw, SHOWNW});
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(HELP);

    StatusBar = new QToolBar(QStringLiteral("Status Menu"), MenuBars);
    StatusBar->setObjectName(QStringLiteral("StatusMenu"));
    StatusBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    StatusBar->setIconSize(QSize(20, 20));
    StatusBar->addActions({StartStat, STOPB});
    StatusBar->addSeparator();
    StatusBar->addAction(PrintB);
    StatusBar->addAction(DemoMode);
    StatusBar->addAction(DigitalOperator1);
    StatusBar->addSeparator();
    StatusBar->addActions({ScanNetw, SHOWNW});
    NODE1 = new QComboBox(StatusBar);
    NODE1->setObjectName(QStringLiteral("NODE1"));
    NODE1->setToolTip(QStringLiteral("Network Node"));
    NODE1->setMinimumContentsLength(10);
    NODE1->addItem(kNoNetwork);
    // Lets eventFilter swallow Backspace in the combo.
    NODE1->installEventFilter(this);
    StatusBar->addWidget(NODE1);
    StatusBar->addSeparator();
    StatusBar->addAction(HELP);
    MenuBars->addToolBar(Qt::TopToolBarArea, StatusBar);
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex. That is why
    // FillNodeList's selection does not trigger Node1Change, and FormShow and the scan call
    // Node1Change themselves.
    connect(NODE1, &QComboBox::activated, this, [this] { Node1Change(); });

    // Restored only after every tool bar exists, so the saved layout can place them.
    RestoreBarLayout(*MenuBars, kBarKey, kBarSection, kBarItem);
}

void TStatFault::SaveBarLayout() {
    ::SaveBarLayout(*MenuBars, kBarKey, kBarSection, kBarItem);
}

bool TStatFault::eventFilter(QObject *watched, QEvent *event) {
    // Backspace in the node combo does nothing.
    if (watched == NODE1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace)
        return true;
    // Returning true above consumes the Backspace key; every other event takes the default path.
    return QDialog::eventFilter(watched, event);
}

void TStatFault::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only programmatic shows rerun FormShow. Spontaneous shows from the window system, such as a
    // restore, leave the window's state alone.
    if (!event->spontaneous())
        FormShow();
}

void TStatFault::changeEvent(QEvent *event) {
    // Runs FormActivate only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QDialog::changeEvent(event);
}

void TStatFault::FormActivate() {
    Gauge1->SetRange(0, 16);
}

void TStatFault::FormShow() {
    // A window shown again starts with no preview recorded and no close in progress, since reject
    // uses closing_ to return early.
    StatusPreviewOpen = false;
    closing_ = false;
    Services().AddToEventLog(QStringLiteral("Status and Fault Diagnoses: ACTIVATED"));
    NODE1->clear();
    NODE1->addItem(kNoNetwork);
    StatusNodeIndex = 0;
    DigitalOperator1->setEnabled(false);
    Setbar(0);
    Scheduler().StatusWindowShown();
    caption_.Update();
    caption_.Follow(&Scheduler());
    // Readings survive a reshow only while the Status reader still runs; otherwise the window
    // shows "not read".
    if (!LoopRunning())
        ClearReadings();
    // Offline, only demo mode is available. Online, Start is enabled, Stop waits for a Start, and
    // demo mode is off.
    if (PanelOffline) {
        StartStat->setEnabled(false);
        STOPB->setEnabled(false);
        NODE1->setCurrentIndex(0);
        NODE1->setEnabled(false);
        ScanNetw->setEnabled(false);
        SHOWNW->setEnabled(false);
        DemoMode->setEnabled(true);
    } else {
        StartStat->setEnabled(true);
        STOPB->setEnabled(false);
        DemoMode->setEnabled(false);
    }
    // With ConnectionType 0 or the link down, the node list and both network commands stay off.
    // The early return skips Node1Change.
    if (ConnectionType == 0 || !CommOnline) {
        NODE1->setEnabled(false);
        NODE1->setCurrentIndex(0);
        ScanNetw->setEnabled(false);
        SHOWNW->setEnabled(false);
        return;
    }
    ScanNetw->setEnabled(true);
    SHOWNW->setEnabled(true);
    NODE1->setEnabled(true);
    if (NetworkScanned) {
        FillNodeList();
    } else if (MessageDlg(QStringLiteral("Network has not been scanned !, would you like to scan it now ?"),
                          MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
        // The scan may run later, when the line is free, so the list is refilled and Node1Change
        // called inside the callback as well as at the end of FormShow.
        scheduler_.RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
            Services().ScanNetwork(turn);
            if (NetworkScanned)
                FillNodeList();
            Node1Change();
        });
    }
    Node1Change();
}

void TStatFault::ClearReadings() {
    // Clears the lost-link sign and blanks both the display and the report's reading, along with
    // the node they came from.
    COMMLOSTLABEL->SetLost(false);
    Shown = NotRead();
    lastRead_ = Shown;
    shownNode_.clear();
    shownStation_ = 0;
    ShowDisplay();
}

void TStatFault::ForgetOtherNodesReading() {
    // Returns when nothing is shown (0) or the shown station is still the selected one. Example:
    // station 5 shown, list switched to "Node 007", PassStation gives 7, so the display is
    // blanked.
    if (shownStation_ == 0 || shownStation_ == PassStation())
        return;
    // Blanked rather than dimmed: a dimmed value still reads as this node's last one. The report
    // keeps the reading with the name of the node it came from.
    Shown = NotRead();
    shownStation_ = 0;
    ShowDisplay();
}

void TStatFault::FillNodeList() {
    NODE1->clear();
    int selected = -1;
    // NetworkNodes is indexed by address 1..MaxNodes. Items read like "Node 005" (three digits,
    // zero-padded).
    for (int a = 1; a <= MaxNodes; ++a)
        if (NetworkNodes[size_t(a)].Present) {
            if (a == StationAddress)
                selected = NODE1->count();
            NODE1->addItem(QStringLiteral("Node %1").arg(a, 3, 10, QLatin1Char('0')));
        }
    if (NODE1->count() == 0)
        NODE1->addItem(kNoNetwork);
    // Falls back to the first item when StationAddress is not among the nodes present.
    StatusNodeIndex = selected >= 0 ? selected : 0;
    NODE1->setCurrentIndex(StatusNodeIndex);
}

// The node chosen here is the one this window reads; the other windows keep theirs.
void TStatFault::Node1Change() {
    // Runs first and even offline, so a reading of another node is never left under the new name.
    ForgetOtherNodesReading();
    if (ConnectionType == 0 || !CommOnline)
        return;
    // currentIndex is -1 for an empty combo; it is clamped to 0.
    StatusNodeIndex = std::max(0, NODE1->currentIndex());
}

void TStatFault::DisableStatusNodeSelect() {
    NODE1->setEnabled(false);
}

void TStatFault::EnableStatusNodeSelect() {
    NODE1->setEnabled(true);
}

void TStatFault::Setbar(Word Position) {
    Gauge1->SetPosition(Position);
}

Word TStatFault::PassStation() const {
    // In a network the window reads the node it shows; "No Network" shows none, so none is read.
    if (ConnectionType != 0)
        return Word(NodeItemAddress(NODE1->currentText()));
    // In direct mode StationAddress is used only within 1..MaxNodes; any other value gives 0, so
    // no station is read.
    return StationAddress >= 1 && StationAddress <= MaxNodes ? StationAddress : Word(0);
}

void TStatFault::ShowStatusData() {
    // Every completed cycle updates the report's reading, even when the display does not take it
    // below.
    lastRead_ = DecodeStatusReading(StatusData);
    // Empty for direct mode and for the demo (cycleStation_ 0); PrintBClick then falls back to the
    // combo text.
    shownNode_ = ConnectionType != 0 && cycleStation_ != 0
                     ? QStringLiteral("Node %1").arg(cycleStation_, 3, 10, QLatin1Char('0'))
                     : QString();
    // A cycle of the node the list named before another was picked shows nothing under the new
    // name; the next cycle reads the node picked.
    if (cycleStation_ != 0 && cycleStation_ != PassStation())
        return;
    Shown = lastRead_;
    shownStation_ = cycleStation_;
    ShowDisplay();
}

void TStatFault::ShowDisplay() {
    READY->SetActive(Shown.Ready);
    FAULT->SetActive(Shown.Fault);
    STOP->SetActive(Shown.Stop);
    RUN->SetActive(Shown.Run);
    REV->SetActive(Shown.Rev);
    // The zero-based arrays of Shown map onto the 1-based widget arrays. Units are rewritten too,
    // since a reading can change them.
    for (int i = 1; i <= 7; ++i) {
        U[size_t(i)]->setText(Shown.Signals[size_t(i - 1)].Value);
        UUnit[size_t(i)]->setText(Shown.Signals[size_t(i - 1)].Unit);
    }
    for (int i = 1; i <= 7; ++i)
        S[size_t(i)]->SetActive(Shown.Inputs[size_t(i - 1)]);
    R1A->SetActive(Shown.R1A);
    R1B->SetActive(Shown.R1B);
    R2A->SetActive(Shown.R2A);
    AIN_PCT->setText(Shown.AinPercent);
    AIN_V->setText(Shown.AinVolts);
    AIN_MA->setText(Shown.AinMilliamps);
    AIN2_PCT->setText(Shown.Ain2Percent);
    AIN2_V->setText(Shown.Ain2Volts);
    AIN2_MA->setText(Shown.Ain2Milliamps);
    ERRLED->SetActive(Shown.ActiveFault);
    FLTCODE->setText(Shown.FaultCode);
    FLTDES->setText(Shown.FaultDescription);
    for (int i = 1; i <= 3; ++i)
        FLT[size_t(i)]->setText(Shown.FaultLog[size_t(i - 1)]);
}

void TStatFault::CloseBClick() {
    // The flags are set before reject, so a read-out step that checks RunEnded sees the stop.
    StatusStopRequested = true;
    StatusKeypadRequested = false;
    reject();
}

// Exit, Esc and the close box all end here, so no loop goes on behind a hidden window.
void TStatFault::reject() {
    // Exit, Esc and the close box can all reach here; closing_ makes the shutdown run once until
    // FormShow resets it.
    if (closing_)
        return;
    closing_ = true;
    StatusStopRequested = true;
    StatusKeypadRequested = false;
    // FormClose runs before QDialog::reject, so the loop, keypad and preview are dealt with while
    // the window still exists.
    FormClose();
    QDialog::reject();
}

void TStatFault::FormClose() {
    StatusStopRequested = true;
    EndLoop();
    // Stops the caption from following the scheduler once the window closes.
    caption_.Follow(nullptr);
    // The keypad opened beside this window goes with it.
    if (Keypad && Keypad->isVisible())
        Keypad->close();
    SaveBarLayout();
    // preview_ is also a QPointer; a preview already closed and deleted is skipped.
    if (preview_)
        preview_->close();
}

void TStatFault::DemoModeClick() {
    // Disabled during the pass so the command cannot be run again inside it. With cycleStation_ 0,
    // ShowStatusData always shows the result and records no node.
    DemoMode->setEnabled(false);
    cycleStation_ = 0; // read from no drive
    ReadStatusPass(nullptr);
    ShowStatusData();
    DemoMode->setEnabled(true);
}

void TStatFault::DigitalOperator1Click() {
    // Without a keypad widget given by RunStatusWindow, the command does nothing.
    if (!Keypad)
        return;
    // True only when no keypad is open yet and the read-out is running.
    StatusKeypadRequested = !KeypadOpen && LoopRunning();
    scheduler_.ShowKeypadFor(ReaderRole::Status, PanelOffline, this);
}

void TStatFault::ScanNetwClick() {
    // Stops the read-out before asking the scheduler for the line for the scan.
    STOPBClick();
    scheduler_.RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
        // The node combo stays disabled for the scan, so no node can be picked while the list is
        // being rebuilt.
        DisableStatusNodeSelect();
        Services().ScanNetwork(turn);
        if (NetworkScanned) {
            FillNodeList();
            Node1Change();
        }
        EnableStatusNodeSelect();
    });
}

void TStatFault::SHOWNWClick() {
    // Stops the read-out before showing the network tree.
    STOPBClick();
    ShowNetworkTree();
}

void TStatFault::dxBarButton38Click() {
    PrintDialogFor(ApplicationPrinter(), TPAP::Caption());
}

void TStatFault::HELPClick() {
    GetHelp(QStringLiteral("StatusandDiagnosticsPanel"));
}

// ---- The fault status report

void TStatFault::PrintBClick() {
    // No report is built when the printer is not ready. The user picks a printer and presses Print
    // again.
    if (!PrinterReady()) {
        ShowMessage(QStringLiteral("The printer you are trying to use is currently not available.\rSelect "
                                   "available printer in the next window and press \"Print\" button again."));
        PrintDialogFor(ApplicationPrinter(), TPAP::Caption());
        return;
    }
    // Only one preview at a time; a second report waits until the first preview closes.
    if (StatusPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the status window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    // Stops the read-out before the prompts, so lastRead_ cannot change while the report is built.
    STOPBClick();
    QStringList information;
    const bool withInformation = MessageDlg(QStringLiteral("Add user information to status read-out report?"),
                                            MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes;
    if (withInformation) {
        Services().ShowReportInformation(false);
        // The information text becomes one report line per '\n'.
        information = Services().ReportInformationText().split(QLatin1Char('\n'));
    }

    TPAP PAP;
    FaultStatusReportData data;
    // The report prints lastRead_, not Shown. A display blanked after a node change still prints
    // the last cycle read, under shownNode_.
    data.Shown = lastRead_;
    data.NetworkMode = ConnectionType != 0;
    // The report names the node that was read, whatever the list shows now.
    data.NodeText = shownNode_.isEmpty() ? NODE1->currentText() : shownNode_;
    FillFaultStatusReport(PAP, data);
    if (withInformation)
        PAP.PAPERINFO = information;
    PAP.SetDateTime(QDateTime::currentDateTime());

    // The preview stays beside the window; the user prints from it.
    StatusPreviewOpen = true;
    auto *preview = new TReportPreview(std::make_unique<FormLayout>(PAP.Layout()), TPAP::Caption(), this);
    preview->resize(755, 544);
    // Kept so FormClose and the destructor can close or delete the preview if it is still open.
    preview_ = preview;
    connect(preview, &QDialog::finished, this, [this] { StatusPreviewOpen = false; });
    connect(preview, &QObject::destroyed, this, [this] { StatusPreviewOpen = false; });
    preview->ShowBesideOwner();
}

TReportPreview *TStatFault::Preview() const {
    return preview_.data();
}

// ---- The launcher

void RunStatusWindow(LinkScheduler &scheduler, QWidget *parent, QWidget *keypad) {
    // The window lives on the stack. When RunDialog returns, it is destroyed, and the destructor
    // stops the Status reader.
    TStatFault window(scheduler, parent);
    // Set before the dialog runs; DigitalOperator1Click returns without it.
    window.Keypad = keypad;
    Messages().RunDialog(window, QStringLiteral("StatFault"), window.windowTitle());
}
