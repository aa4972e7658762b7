/*
 * A keypad dialog that draws a drive operator's panel: a menu and tool bar, a reference field,
 * five monitor lists, serial-control lights, a seven-segment display, a fault box, keys and a
 * frequency knob. The constructor builds the controls and registers callbacks with the
 * LinkScheduler so the scheduler can show the keypad beside an owner window. Refresh runs once per
 * line turn with the drive's status word. It reads the maximum frequency, the run and frequency
 * sources, the command word and the active fault, sets the lights, ON/OFF and fault box to match,
 * and then updates the monitor display. The key and knob handlers never touch the line themselves:
 * they check the online state and the serial-control lights, ask for optional confirmation, and
 * set ReqRun, ReqStop, ReqDirection, ReqReset or ReqReference. OPERATOR points at the live
 * instance.
 */
#include "panels/panel.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/registers.h"
#include "link/serial.h"
#include "link/statuswin.h"
#include "model/vardrive.h"
#include "panels/faultcodes.h"
#include "panels/keypadparts.h"
#include "platform/digital.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

// Set at the end of the constructor; the destructor clears it only while it still points at that
// instance.
TOPERATOR *OPERATOR = nullptr;
const QString TOPERATOR::BarLayoutKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OPR\\MENU");

namespace {

// True for codes 0, 30, 31, 37 and 40 to 46. For such a code, Refresh lights the fault LED but
// leaves the fault box as it was; for example, 42 gives true while 47 gives false.
bool FaultLeavesPanel(Word code) {
    return code == 0 || code == 30 || code == 31 || code == 37 || (code >= 40 && code <= 46);
}

// True only for Yes; Abort or dismissing the box gives false, and the caller then sends nothing.
bool Ask(const QString &text) {
    return MessageDlg(text, MsgKind::Warning, MsgButtons::YesAbort) == MsgResult::Yes;
}

void Inform(const QString &text) {
    MessageDlg(text, MsgKind::Information, MsgButtons::OK);
}

// The width is the larger of 64 px and the bold text width plus 20. For example, text 80 px wide
// gives 100. The height starts at 34 px.
QPushButton *PanelKey(const QString &text, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    QFont bold = b->font();
    bold.setBold(true);
    // The text is measured in bold because the style sheet draws the key bold.
    b->setMinimumSize(std::max(64, QFontMetrics(bold).horizontalAdvance(text) + 20), 34);
    b->setFocusPolicy(Qt::StrongFocus);
    // Enter never presses a key the keyboard is not on: no key becomes the window's default.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: #d9d9d4; color: #202020; border: 2px solid #111; border-radius: 6px;"
        " font-weight: bold; padding: 2px 6px; }"
        "QPushButton:pressed { background: #b0b0aa; }"
        "QPushButton:disabled { color: #808080; }"
        "QPushButton:focus { border-color: #f0c000; }"));
    return b;
}

Led *PanelLed(const QString &name, const QColor &colour, QWidget *parent) {
    auto *led = new Led(parent);
    led->setObjectName(name);
    led->SetActiveColour(colour);
    led->setProperty("liveColour", colour);
    led->SetBlinkInterval(0); // the passes set the pace
    return led;
}

// A sign that comes and goes keeps its room, so nothing moves under the pointer.
void KeepRoom(QWidget *w) {
    // The hidden widget keeps its place in the layout, so neighbours do not shift when it appears.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

QLabel *PanelCaption(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #f0f0f0; font-weight: bold;"));
    return l;
}
} // namespace

using keypadparts::Address;

// Keeps only ASCII digits and '.', so minus signs, commas, letters and non-ASCII digits are
// dropped. For example, "12a.5-" becomes "12.5". Several dots survive, as in "1.2.3", which
// ReferenceNumber then reads as 0.
QString KeypadReferenceFilter(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char('.'))
            out += c;
    return out;
}

// The scheduler pointer is kept so the destructor can unregister from it.
TOPERATOR::TOPERATOR(LinkScheduler &scheduler) : QDialog(nullptr), scheduler_(&scheduler) {
    setObjectName(QStringLiteral("OPERATOR"));
    setWindowTitle(QStringLiteral("Keypad"));
    // A window of its own beside the window-modal live windows, with its own title bar buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    // Its commands go out during a transfer too: the transfer window leaves it in reach.
    setProperty(TakesInputDuringTransferProperty, true);
    CreateControls();
    resize(620, 430);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    // Starts false, so the RUN light lights steadily until this is set.
    RunLedBlink = false;
    // Two callbacks: one shows the keypad beside its usual place, the other beside a given owner
    // with an offline flag.
    scheduler.SetKeypad(this, [this] { ShowBeside(); });
    scheduler.SetKeypadShow([this](QWidget *owner, bool offline) { ShowBeside(owner, offline); });
    // The global is set only after the controls exist and the scheduler knows the dialog.
    OPERATOR = this;
}

TOPERATOR::~TOPERATOR() {
    destroying_ = true;
    // The scheduler is handed nullptr in place of this dialog before it is destroyed.
    if (scheduler_)
        scheduler_->SetKeypad(nullptr);
    if (OPERATOR == this)
        OPERATOR = nullptr;
}

void TOPERATOR::CreateControls() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->setSpacing(4);

    // ---- Menus and tool bar
    Bar = new QMenuBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    root->setMenuBar(Bar);
    // Each action's shortcut works anywhere in this window, and addAction on the dialog keeps it
    // live without the menu open. An empty hint falls back to the trimmed text, so "Exit " gets
    // the tooltip "Exit".
    auto action = [this](const char *name, const QString &text, const QKeySequence &key, const QString &hint,
                         void (TOPERATOR::*handler)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setToolTip(hint.isEmpty() ? text.trimmed() : hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
        return a;
    };
    ON1 = action("ON1", QStringLiteral("ON"), QKeySequence(Qt::Key_F6), QStringLiteral("Local control"),
                 &TOPERATOR::ON1Click);
    OFF1 = action("OFF1", QStringLiteral("OFF"), QKeySequence(Qt::Key_F7), QStringLiteral("Drive Control"),
                  &TOPERATOR::OFF1Click);
    Exit1 = action("Exit1", QStringLiteral("Exit "), QKeySequence(Qt::ALT | Qt::Key_X), QString(),
                   &TOPERATOR::Exit1Click);
    ScanNetwork1 = action("ScanNetwork1", QStringLiteral("Scan Network"), QKeySequence(Qt::ALT | Qt::Key_N),
                          QString(), &TOPERATOR::ScanNetwork1Click);
    ShowNetwork1 = action("ShowNetwork1", QStringLiteral("Show Network"), QKeySequence(Qt::ALT | Qt::Key_S),
                          QString(), &TOPERATOR::ShowNetwork1Click);
    Help1 =
        action("Help1", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), QString(), &TOPERATOR::Help1Click);

    QMenu *control = Bar->addMenu(QStringLiteral("&Control"));
    control->setObjectName(QStringLiteral("ControlMenu"));
    control->addAction(ON1);
    control->addAction(OFF1);
    control->addSeparator();
    control->addAction(Exit1);
    // Alt+N belongs to Scan Network, so the menu title gives up its access key.
    QMenu *network = Bar->addMenu(QStringLiteral("Network"));
    network->setObjectName(QStringLiteral("NetworkMenu"));
    network->addAction(ScanNetwork1);
    network->addAction(ShowNetwork1);
    QMenu *help = Bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(Help1);

    ToolBar = new QToolBar(QStringLiteral("Keypad"), this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->addAction(ON1);
    ToolBar->addAction(OFF1);
    ToolBar->addSeparator();
    ToolBar->addAction(ScanNetwork1);
    ToolBar->addAction(ShowNetwork1);
    // The node list starts disabled, holding only the placeholder.
    NODE1 = new QComboBox(ToolBar);
    NODE1->setObjectName(QStringLiteral("NODE1"));
    NODE1->setToolTip(QStringLiteral("Network Node"));
    NODE1->setMinimumContentsLength(10);
    NODE1->addItem(QStringLiteral("No Network"));
    NODE1->setEnabled(false);
    // activated fires only on a user pick, not on setCurrentIndex from code, so refilling the list
    // does not trigger NODE1Change.
    connect(NODE1, &QComboBox::activated, this, &TOPERATOR::NODE1Change);
    ToolBar->addWidget(NODE1);
    ToolBar->addSeparator();
    ToolBar->addAction(Help1);
    ToolBar->addAction(Exit1);
    root->addWidget(ToolBar);

    COMMLOSTLABEL = new QLabel(QStringLiteral("Warning Communication Lost"), this);
    COMMLOSTLABEL->setObjectName(QStringLiteral("COMMLOSTLABEL"));
    COMMLOSTLABEL->setAlignment(Qt::AlignCenter);
    COMMLOSTLABEL->setStyleSheet(QStringLiteral("color: #d00000; font-weight: bold; font-size: 12pt;"));
    COMMLOSTLABEL->hide();
    KeepRoom(COMMLOSTLABEL);
    // The two signs share one row that keeps its height whether they show or not.
    auto *signs = new QHBoxLayout;
    signs->setContentsMargins(8, 0, 8, 0);
    signs->addWidget(COMMLOSTLABEL);
    CMDLABEL = new QLabel(this);
    CMDLABEL->setObjectName(QStringLiteral("CMDLABEL"));
    CMDLABEL->setAlignment(Qt::AlignCenter);
    CMDLABEL->setWordWrap(true);
    CMDLABEL->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // A fixed two-line minimum stops wrapped command text from growing the row.
    CMDLABEL->setMinimumHeight(2 * QFontMetrics(CMDLABEL->font()).lineSpacing());
    CMDLABEL->hide();
    KeepRoom(CMDLABEL);
    signs->addWidget(CMDLABEL, 1);
    root->addLayout(signs);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->setSpacing(10);
    root->addLayout(body, 1);

    // ---- Left: reference, monitor selections, serial control lights
    auto *left = new QGridLayout;
    left->setVerticalSpacing(4);
    body->addLayout(left, 1);
    int row = 0;
    left->addWidget(new QLabel(QStringLiteral("Reference"), this), row, 0);
    auto *refRow = new QHBoxLayout;
    REF1 = new QLineEdit(QStringLiteral("0.00"), this);
    REF1->setObjectName(QStringLiteral("REF1"));
    REF1->setMaxLength(10);
    REF1->setAlignment(Qt::AlignRight);
    // REF1 and FKNOB events also pass through this dialog's eventFilter.
    REF1->installEventFilter(this);
    // textEdited fires only for user edits, so setText here and in FKNOBChange or Refresh does not
    // loop back. The cursor is capped at the new length. For example, with "1a" and the cursor at
    // 2, the text becomes "1" with the cursor at 1.
    connect(REF1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString filtered = KeypadReferenceFilter(text);
        if (filtered != text) {
            const int pos = std::min<int>(REF1->cursorPosition(), int(filtered.size()));
            REF1->setText(filtered);
            REF1->setCursorPosition(pos);
        }
    });
    refRow->addWidget(REF1, 1);
    REFUNIT = new QLabel(SerialRefUnit, this);
    REFUNIT->setObjectName(QStringLiteral("REFUNIT"));
    REFUNIT->setMinimumWidth(30);
    refRow->addWidget(REFUNIT);
    left->addLayout(refRow, row++, 1);

    // Index 0 is empty so the hints line up with the 1-based Monitor array.
    const char *hints[] = {"", "Main LED Monitor", "Monitor 1", "Monitor 2", "Monitor 3", "Monitor 4"};
    // Monitor[1] is the main list. Monitor[2] to [5] are monitors 1 to 4, and each is followed by
    // a SIG label stored at i-1, so SIG runs from 1 to 4.
    for (int i = 1; i <= 5; ++i) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("Monitor%1").arg(i));
        combo->setToolTip(QLatin1String(hints[i]));
        combo->setMinimumContentsLength(18);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setEnabled(false);
        Monitor[size_t(i)] = combo;
        left->addWidget(new QLabel(i == 1 ? QStringLiteral("Main") : QStringLiteral("%1:").arg(i - 1), this),
                        row, 0);
        left->addWidget(combo, row++, 1);
        if (i >= 2) {
            auto *sig = new QLabel(this);
            sig->setObjectName(QStringLiteral("SIG%1").arg(i - 1));
            sig->setFrameShape(QFrame::StyledPanel);
            sig->setMinimumHeight(20);
            sig->setTextInteractionFlags(Qt::NoTextInteraction);
            SIG[size_t(i - 1)] = sig;
            left->addWidget(sig, row++, 1);
        }
    }
    // Each line gets a green 'on' light, hidden at first, and a lit red 'off' light; KeypadLedOn
    // and KeypadLedOff swap which one shows.
    auto light = [this, left, &row](Led *&on, Led *&off, const char *name, const QString &caption) {
        auto *box = new QHBoxLayout;
        on = PanelLed(QLatin1String(name), QColor(0, 200, 0), this);
        off = PanelLed(QLatin1String(name) + QLatin1Char('2'), QColor(220, 0, 0), this);
        off->SetActive(true);
        on->hide();
        box->addWidget(on);
        box->addWidget(off);
        box->addWidget(new QLabel(caption, this), 1);
        left->addLayout(box, row++, 0, 1, 2);
    };
    light(CSEQ, CSEQ2, "CSEQ", QStringLiteral("COMM. SEQ (B000)"));
    light(CREF, CREF2, "CREF", QStringLiteral("COMM. REF (B004)"));
    left->setRowStretch(row, 1);

    // ---- Right: the drive's panel
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("DrivePanel"));
    panel->setStyleSheet(QStringLiteral("#DrivePanel { background: #3b4046; border: 2px solid #1d1f22;"
                                        " border-radius: 10px; }"));
    body->addWidget(panel, 1);
    auto *p = new QGridLayout(panel);
    p->setContentsMargins(12, 12, 12, 12);
    p->setSpacing(6);

    DISPLAY1 = new SevenSegmentDisplay(panel);
    DISPLAY1->setObjectName(QStringLiteral("DISPLAY1"));
    DISPLAY1->SetDigits(6);
    DISPLAY1->SetPrecision(1);
    DISPLAY1->SetSegmentColour(QColor(255, 40, 40));
    DISPLAY1->setMinimumHeight(54);
    p->addWidget(DISPLAY1, 0, 0, 1, 4);

    FAULTDISPLAY = new QFrame(panel);
    FAULTDISPLAY->setObjectName(QStringLiteral("FAULTDISPLAY"));
    FAULTDISPLAY->setStyleSheet(
        QStringLiteral("#FAULTDISPLAY { background: #101010; border: 1px solid #d00000; }"
                       " QLabel { color: #ff4040; font-weight: bold; }"));
    auto *fl = new QVBoxLayout(FAULTDISPLAY);
    fl->setContentsMargins(6, 2, 6, 2);
    fl->setSpacing(0);
    FLT0L = new QLabel(FAULTDISPLAY);
    FLT0L->setObjectName(QStringLiteral("FLT0L"));
    FLT0F = new QLabel(FAULTDISPLAY);
    FLT0F->setObjectName(QStringLiteral("FLT0F"));
    FLT0F->setWordWrap(true);
    FLT0X = new QLabel(FAULTDISPLAY);
    FLT0X->setObjectName(QStringLiteral("FLT0X"));
    fl->addWidget(FLT0L);
    fl->addWidget(FLT0F);
    fl->addWidget(FLT0X);
    FAULTDISPLAY->hide();
    p->addWidget(FAULTDISPLAY, 1, 0, 1, 4);

    // Places a light with its caption in row 2 of the panel grid, at the given column.
    auto ledCell = [&](Led *&led, const char *name, const QString &caption, const QColor &colour, int col) {
        auto *box = new QVBoxLayout;
        box->setSpacing(1);
        led = PanelLed(QLatin1String(name), colour, panel);
        box->addWidget(led, 0, Qt::AlignHCenter);
        auto *c = PanelCaption(caption, panel);
        c->setAlignment(Qt::AlignHCenter);
        box->addWidget(c);
        p->addLayout(box, 2, col);
    };
    ledCell(FWDLED, "FWDLED", QStringLiteral("FWD"), QColor(0, 220, 0), 0);
    ledCell(REVLED, "REVLED", QStringLiteral("REV"), QColor(0, 220, 0), 1);
    ledCell(RUNLED, "RUNLED", QStringLiteral("RUN"), QColor(0, 220, 0), 2);
    ledCell(FAULTLED, "FAULTLED", QStringLiteral("FAULT"), QColor(255, 40, 40), 3);

    UPKEY1 = PanelKey(QStringLiteral("\u25B2"), QStringLiteral("UPKEY1"), panel);
    UPKEY1->setToolTip(QStringLiteral("Main Monitor Up"));
    DOWNKEY1 = PanelKey(QStringLiteral("\u25BC"), QStringLiteral("DOWNKEY1"), panel);
    DOWNKEY1->setToolTip(QStringLiteral("Main Monitor Down"));
    REV1 = PanelKey(QStringLiteral("FWD/REV"), QStringLiteral("REV1"), panel);
    RESET1 = PanelKey(QStringLiteral("RESET"), QStringLiteral("RESET1"), panel);
    STOP1 = PanelKey(QStringLiteral("RUN/STOP"), QStringLiteral("STOP1"), panel);
    STOP1->setMinimumHeight(44);
    p->addWidget(UPKEY1, 3, 0);
    p->addWidget(DOWNKEY1, 3, 1);
    p->addWidget(REV1, 3, 2);
    p->addWidget(RESET1, 3, 3);
    p->addWidget(STOP1, 4, 0, 1, 2);

    auto *knobBox = new QVBoxLayout;
    FKNOB = new Knob(panel);
    FKNOB->setObjectName(QStringLiteral("FKNOB"));
    // The knob works in percent of the maximum frequency, not in Hz.
    FKNOB->SetRange(0, 100);
    FKNOB->SetStep(1);
    FKNOB->SetScaleLabels(QStringLiteral("0"), QStringLiteral("100%"));
    FKNOB->setMinimumSize(90, 90);
    knobBox->addWidget(FKNOB, 1);
    auto *maxRow = new QHBoxLayout;
    maxRow->addStretch(1);
    maxRow->addWidget(PanelCaption(QStringLiteral("Max"), panel));
    // Shows "60.0" until ReadMaxFrequency reads a value for the shown node.
    MaxFreqLabel = PanelCaption(QStringLiteral("60.0"), panel);
    MaxFreqLabel->setObjectName(QStringLiteral("MaxFreqLabel"));
    maxRow->addWidget(MaxFreqLabel);
    Ext1 = PanelCaption(QStringLiteral("Hz"), panel);
    Ext1->setObjectName(QStringLiteral("Ext1"));
    maxRow->addWidget(Ext1);
    maxRow->addStretch(1);
    knobBox->addLayout(maxRow);
    p->addLayout(knobBox, 4, 2, 2, 2);
    p->setRowStretch(5, 1);

    connect(STOP1, &QPushButton::clicked, this, &TOPERATOR::STOP1Click);
    connect(REV1, &QPushButton::clicked, this, &TOPERATOR::REV1Click);
    connect(RESET1, &QPushButton::clicked, this, &TOPERATOR::RESET1Click);
    connect(UPKEY1, &QPushButton::clicked, this, &TOPERATOR::UPKEY1Click);
    connect(DOWNKEY1, &QPushButton::clicked, this, &TOPERATOR::DOWNKEY1Click);
    connect(FKNOB, &Knob::positionChanged, this, &TOPERATOR::FKNOBChange);
    // The flag lets FKNOBRelease act only after a press, not after a position set from code.
    connect(FKNOB, &Knob::pressed, this, [this] { knobPressed_ = true; });
    connect(FKNOB, &Knob::released, this, &TOPERATOR::FKNOBRelease);
    FKNOB->installEventFilter(this);

    // A zero-sized widget that never takes focus from tabbing or clicking.
    focusSink_ = new QWidget(this);
    focusSink_->setObjectName(QStringLiteral("FocusSink"));
    focusSink_->setFocusPolicy(Qt::NoFocus);
    focusSink_->setFixedSize(0, 0);

    // Each 500 ms tick flips the sign's visibility, so one blink takes 1 s, and the caption is
    // updated on each tick.
    CommLostTimer = new QTimer(this);
    CommLostTimer->setObjectName(QStringLiteral("CommLostTimer"));
    CommLostTimer->setInterval(500);
    connect(CommLostTimer, &QTimer::timeout, this, [this] {
        COMMLOSTLABEL->setVisible(!COMMLOSTLABEL->isVisible());
        UpdateCaption();
    });

    // Readings that the line has not let the keypad renew dim while they wait.
    ageTimer_ = new QTimer(this);
    ageTimer_->setInterval(100);
    connect(ageTimer_, &QTimer::timeout, this, [this] { CheckDisplayAges(); });

    // Reading order for the keyboard.
    setTabOrder(REF1, Monitor[1]);
    // The tab order runs REF1, then Monitor 1 to 5, then the keys in panel order, ending at the
    // knob.
    for (int i = 1; i < 5; ++i)
        setTabOrder(Monitor[size_t(i)], Monitor[size_t(i + 1)]);
    setTabOrder(Monitor[5], UPKEY1);
    setTabOrder(UPKEY1, DOWNKEY1);
    setTabOrder(DOWNKEY1, REV1);
    setTabOrder(REV1, RESET1);
    setTabOrder(RESET1, STOP1);
    setTabOrder(STOP1, FKNOB);
}

// ---- Lights

void TOPERATOR::KeypadLedOn(int Index) {
    // Index 2 is FWD, 3 is REV, 4 is FAULT, 6 is RUN, 7 is serial sequence and 8 is serial
    // reference. Any other index does nothing.
    switch (Index) {
    case 2:
        FWDLED->SetActive(true);
        break;
    case 3:
        REVLED->SetActive(true);
        break;
    case 4:
        // The fault light always blinks and moves one phase per lit call, so its pace follows the
        // Refresh passes.
        FAULTLED->SetBlinking(true);
        FAULTLED->AdvancePhase();
        FAULTLED->SetActive(true);
        break;
    case 6:
        RUNLED->SetBlinking(RunLedBlink);
        if (RunLedBlink)
            RUNLED->AdvancePhase();
        RUNLED->SetActive(true);
        break;
    case 7:
        CSEQ->SetActive(true);
        CSEQ->show();
        CSEQ2->hide();
        break;
    case 8:
        CREF->SetActive(true);
        CREF->show();
        CREF2->hide();
        break;
    default:
        break;
    }
}

// Switching FAULT or RUN off only deactivates them; their blinking setting stays until the next
// KeypadLedOn.
void TOPERATOR::KeypadLedOff(int Index) {
    switch (Index) {
    case 2:
        FWDLED->SetActive(false);
        break;
    case 3:
        REVLED->SetActive(false);
        break;
    case 4:
        FAULTLED->SetActive(false);
        break;
    case 6:
        RUNLED->SetActive(false);
        break;
    case 7:
        CSEQ->SetActive(false);
        CSEQ->hide();
        CSEQ2->show();
        break;
    case 8:
        CREF->SetActive(false);
        CREF->hide();
        CREF2->show();
        break;
    default:
        break;
    }
}

// A control mode above 1 reads RegMaxFrequency in hundredths; otherwise RegMotorFrequency is read
// in tenths. For example, mode 2 with 6000 gives 60.00, and mode 0 with 600 gives 60.0. If either
// read fails, it returns false and KeypadMaxFrequency is left unchanged.
bool TOPERATOR::ReadMaxFrequency(LineTurn &turn) {
    Word mode = 0, max = 0;
    if (!turn.ReadRegisterQuiet(RegControlMode, mode))
        return false;
    const bool vector = mode > 1;
    if (!turn.ReadRegisterQuiet(vector ? RegMaxFrequency : RegMotorFrequency, max))
        return false;
    KeypadMaxFrequency = vector ? max / 100.0 : max / 10.0;
    // Records which node the value came from, which Refresh also checks before clamping REF1.
    maxStation_ = turn.Station();
    Ext1->setText(QStringLiteral("Hz"));
    // Read for a node no longer shown (picked away while the read waited), it is not shown.
    if (maxStation_ == StationAddress)
        MaxFreqLabel->setText(QString::number(KeypadMaxFrequency, 'f', 1));
    return true;
}

// If the maximum-frequency read fails, the whole pass stops there, and the lights, fault box and
// monitor keep their earlier state.
void TOPERATOR::Refresh(LineTurn &turn, Word status) {
    KeypadRefScale = 100;
    if (!ReadMaxFrequency(turn))
        return;
    // The reference is clamped only for the shown node and while the user is not typing. For
    // example, with REF1 at 75 and a maximum of 60, REF1 becomes "60.0".
    if (maxStation_ == StationAddress && !REF1->hasFocus() && ReferenceNumber() > KeypadMaxFrequency)
        REF1->setText(QString::number(KeypadMaxFrequency, 'f', 1));

    Word source = 0;
    // If a source read fails, that light keeps its previous state.
    if (turn.ReadRegisterQuiet(RegRunSource, source))
        source == RunSourceSerial ? KeypadLedOn(7) : KeypadLedOff(7);
    if (turn.ReadRegisterQuiet(RegFrequencySource, source))
        source == FrequencySourceSerial ? KeypadLedOn(8) : KeypadLedOff(8);
    // When the serial-sequence light is lit, direction comes from bit value 2 of the command word
    // instead of from the status.
    const bool seqLit = CSEQ->Active();

    if (seqLit) {
        Word word = 0;
        if (turn.ReadRegisterQuiet(Word(CommandRegister), word)) {
            KeypadReverse = (word & 2) != 0;
            KeypadLedOn(KeypadReverse ? 3 : 2);
            KeypadLedOff(KeypadReverse ? 2 : 3);
        }
    }
    // Without serial sequence, direction follows the status reverse bit while running, and both
    // direction lights go off when stopped. With serial sequence, the command-word direction stays
    // lit even when stopped.
    if (status & StatusRunning) {
        const bool reverse = (status & StatusReverse) != 0;
        KeypadLedOn(6);
        KeypadMotorRunning = true;
        if (!seqLit) {
            KeypadReverse = reverse;
            KeypadLedOn(reverse ? 3 : 2);
            KeypadLedOff(reverse ? 2 : 3);
        }
    } else {
        if (!seqLit) {
            KeypadLedOff(2);
            KeypadLedOff(3);
        }
        KeypadLedOff(6);
        KeypadMotorRunning = false;
    }

    // A fault overrides the running state: RUN goes off and KeypadMotorRunning is cleared even if
    // both were set just above. The box is filled only for a readable code outside
    // FaultLeavesPanel; otherwise it keeps its earlier contents.
    if (status & StatusFault) {
        KeypadLedOn(4);
        KeypadLedOff(6);
        KeypadMotorRunning = false;
        Word code = 0;
        if (turn.ReadRegisterQuiet(RegActiveFault, code) && !FaultLeavesPanel(code)) {
            DecodeActiveFault(code);
            FLT0L->setText(FaultCodeText);
            FLT0F->setText(FaultDescriptionText);
            FLT0X->clear();
            FAULTDISPLAY->show();
        }
    } else {
        KeypadLedOff(4);
        FAULTDISPLAY->hide();
        FLT0L->clear();
        FLT0F->clear();
        FLT0X->clear();
    }

    // ON is enabled unless both serial lights are lit, and OFF only when both are, read after this
    // pass's updates.
    const bool both = CSEQ->Active() && CREF->Active();
    ON1->setEnabled(!both);
    OFF1->setEnabled(both);

    RefreshMonitorDisplay(turn);
}

// ---- Monitor displays

bool TOPERATOR::BuildKeypadMonitorLists(char Group, const QString &SubGroups) {
    // All five lists are cleared before collecting. The firmware and build counter are recorded
    // even when nothing is found, and then the lists stay empty and the call returns false after a
    // beep and a warning.
    for (int i = 1; i <= 5; ++i)
        Monitor[size_t(i)]->clear();
    Signals = CollectKeypadSignals(Group, SubGroups);
    listFirmware_ = FirmwareIndex;
    listBuild_ = ListBuildCounter;
    if (Signals.Count == 0) {
        Beep();
        MessageDlg(QStringLiteral("No Monitor signals Available !"), MsgKind::Warning, MsgButtons::OK);
        return false;
    }
    for (int i = 1; i <= 5; ++i)
        Monitor[size_t(i)]->addItems(Signals.Entries);
    return true;
}

// The lists count as current only while the list mode, firmware index and build counter all match
// what was recorded at build time.
bool TOPERATOR::SignalRowsCurrent() const {
    return KeypadListMode == ControlMode && listFirmware_ == FirmwareIndex && listBuild_ == ListBuildCounter;
}

void TOPERATOR::UPKEY1Click() {
    QComboBox *list = Monitor[1];
    // With one signal or none, the keys do nothing.
    if (Signals.Count <= 1)
        return;
    const int i = list->currentIndex();
    // Up wraps from the last entry to index 1, never to 0. For example, with 5 signals, index 4
    // goes to 1.
    list->setCurrentIndex(i >= Signals.Count - 1 ? 1 : i + 1);
}

void TOPERATOR::DOWNKEY1Click() {
    QComboBox *list = Monitor[1];
    if (Signals.Count <= 1)
        return;
    const int i = list->currentIndex();
    // Down wraps from index 1 or 0 to the last entry. For example, with 5 signals, index 1 goes to
    // 4.
    list->setCurrentIndex(i <= 1 ? Signals.Count - 1 : i - 1);
}

// ---- Controls

void TOPERATOR::STOP1Click() {
    // One key both runs and stops, chosen by KeypadMotorRunning. It checks online first, then the
    // serial-sequence light, then the optional confirmation. Declining leaves both request flags
    // as they were.
    if (!CommOnline) {
        Inform(QStringLiteral("RUN/STOP Command is only available ONLINE!"));
        return;
    }
    if (!CSEQ->Active()) {
        Inform(KeypadMotorRunning ? QStringLiteral("Turn Control to ON before issuing a STOP command!")
                                  : QStringLiteral("Turn Control to ON before issuing a RUN command!"));
        return;
    }
    if (KeypadMotorRunning) {
        if (OptConfirmStop && !Ask(QStringLiteral("This will send a STOP Command to the drive!, Continue?")))
            return;
        ReqStop = true;
    } else {
        if (OptConfirmRun && !Ask(QStringLiteral("This will send a RUN Command to the drive!, Continue?")))
            return;
        ReqRun = true;
    }
}

void TOPERATOR::REV1Click() {
    if (!CommOnline) {
        Inform(QStringLiteral("FWD/REV Command is only available ONLINE!"));
        return;
    }
    if (!CSEQ->Active()) {
        Inform(KeypadReverse ? QStringLiteral("Turn Control to ON before issuing a REVERSE command!")
                             : QStringLiteral("Turn Control to ON before issuing a FORWARD command!"));
        return;
    }
    // The question names the opposite of the current direction. For example, with KeypadReverse
    // true it asks about FORWARD.
    if (OptConfirmDirection &&
        !Ask(KeypadReverse ? QStringLiteral("This will send a FORWARD Command to the drive!, Continue?")
                           : QStringLiteral("This will send a REVERSE Command to the drive!, Continue?")))
        return;
    ReqDirection = true;
}

void TOPERATOR::RESET1Click() {
    if (!CommOnline) {
        Inform(QStringLiteral("RESET Command is only available ONLINE!"));
        return;
    }
    if (!CSEQ->Active()) {
        Inform(QStringLiteral("Turn Control to ON before issuing a RESET command!"));
        return;
    }
    if (OptConfirmReset && !Ask(QStringLiteral("This will send a RESET Command to the drive!, Continue?")))
        return;
    ReqReset = true;
}

// Any text that does not parse, or that is infinite or not above 0, reads as 0.0. For example,
// "1.2.3" gives 0.
double TOPERATOR::ReferenceNumber() const {
    bool ok = false;
    const double v = REF1->text().toDouble(&ok);
    // Text that is no number counts as 0 Hz; a number never goes below 0.
    return ok && std::isfinite(v) && v > 0 ? v : 0.0;
}

// True without asking when the confirmation option is off.
bool TOPERATOR::ConfirmReference() {
    return !OptConfirmReference ||
           Ask(QStringLiteral("This will send a change of REFERENCE command to the drive!, Continue?"));
}

void TOPERATOR::REF1Exit() {
    // Offline it returns silently, unlike FKNOBRelease, which tells the user.
    if (!CommOnline)
        return;
    if (!CREF->Active()) {
        Inform(QStringLiteral("Turn Control to ON before changing the Frequency reference!"));
        return;
    }
    if (!ConfirmReference())
        return;
    ReqReference = true;
    // The knob follows the new reference as a percent of the maximum, capped at 100. For example,
    // 45 Hz of 60 gives 75. The signal blocker keeps FKNOBChange from rewriting REF1, and a
    // maximum of 0 leaves the knob where it is.
    if (KeypadMaxFrequency > 0) {
        const QSignalBlocker block(FKNOB);
        FKNOB->SetPosition(std::min(ReferenceNumber(), KeypadMaxFrequency) / KeypadMaxFrequency * 100.0);
    }
}

// Converts percent to Hz with two decimals, capped at the maximum, and treats a negative maximum
// as 0. For example, 50% of 60 gives "30.00".
void TOPERATOR::FKNOBChange(double position) {
    const double max = std::max(0.0, KeypadMaxFrequency);
    REF1->setText(QString::number(std::min(position / 100.0 * max, max), 'f', 2));
}

void TOPERATOR::FKNOBRelease() {
    // Acts only after a user press, and clears the flag so one release gives one request.
    if (!knobPressed_)
        return;
    knobPressed_ = false;
    if (!CommOnline) {
        Inform(QStringLiteral("The Frequency reference can only be changed ONLINE!"));
        FKNOB->SetPosition(0);
        return;
    }
    if (!CREF->Active()) {
        Inform(QStringLiteral("Turn Control to ON before changing the Frequency reference!"));
        FKNOB->SetPosition(0);
        return;
    }
    // Declining leaves the knob and REF1 where the drag put them, and no request is set.
    if (!ConfirmReference())
        return;
    ReqReference = true;
}

// Opens the help topic "Keypad".
void TOPERATOR::Help1Click() {
    GetHelp(QStringLiteral("Keypad"));
}
