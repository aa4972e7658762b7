#include "panels/panel.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/faultcodes.h"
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

TOPERATOR *OPERATOR = nullptr;
const QString TOPERATOR::BarLayoutKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OPR\\MENU");

namespace {

QString Address() {
    return QString::number(StationAddress);
}

// Fault numbers the panel does not show: no fault, and codes that are states rather than faults.
bool FaultLeavesPanel(Word code) {
    return code == 0 || code == 30 || code == 31 || code == 37 || (code >= 40 && code <= 46);
}

bool Ask(const QString &text) {
    return MessageDlg(text, MsgKind::Warning, MsgButtons::YesAbort) == MsgResult::Yes;
}

void Inform(const QString &text) {
    MessageDlg(text, MsgKind::Information, MsgButtons::OK);
}

QPushButton *PanelKey(const QString &text, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    QFont bold = b->font();
    bold.setBold(true);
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
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

// A key stays disabled while its command runs. Qt hands the keyboard of a control it disables to
// the next one (a Space meant for FWD/REV would then reset the drive), so the keyboard waits on a
// control that takes no keys, and comes back to the key afterwards unless the user moved it.
class KeyBusy {
public:
    KeyBusy(QWidget *key, QWidget *sink) : key_(key), sink_(sink) {
        held_ = key->window()->focusWidget() == key;
        if (held_)
            sink->setFocus(Qt::OtherFocusReason);
        key->setEnabled(false);
    }
    ~KeyBusy() {
        key_->setEnabled(true);
        if (held_ && key_->window()->focusWidget() == sink_)
            key_->setFocus(Qt::OtherFocusReason);
    }
    KeyBusy(const KeyBusy &) = delete;
    KeyBusy &operator=(const KeyBusy &) = delete;

private:
    QWidget *key_;
    QWidget *sink_;
    bool held_ = false;
};

bool KnobKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

QColor Dimmed(const QColor &c) {
    // Most of the way to grey: still readable, plainly not live.
    return QColor((c.red() + 3 * 110) / 4, (c.green() + 3 * 110) / 4, (c.blue() + 3 * 110) / 4);
}

QLabel *PanelCaption(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #f0f0f0; font-weight: bold;"));
    return l;
}
} // namespace

QString KeypadReferenceFilter(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char('.'))
            out += c;
    return out;
}

TOPERATOR::TOPERATOR(LinkScheduler &scheduler) : QDialog(nullptr), scheduler_(&scheduler) {
    setObjectName(QStringLiteral("OPERATOR"));
    setWindowTitle(QStringLiteral("Keypad"));
    // A window of its own beside the window-modal live windows, with its own title bar buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    CreateControls();
    resize(620, 430);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted !"));
    RunLedBlink = false;
    scheduler.SetKeypad(this, [this] { ShowBeside(); });
    scheduler.SetKeypadShow([this](QWidget *owner, bool offline) { ShowBeside(owner, offline); });
    OPERATOR = this;
}

TOPERATOR::~TOPERATOR() {
    destroying_ = true;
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
    NODE1 = new QComboBox(ToolBar);
    NODE1->setObjectName(QStringLiteral("NODE1"));
    NODE1->setToolTip(QStringLiteral("Network Node"));
    NODE1->setMinimumContentsLength(10);
    NODE1->addItem(QStringLiteral("No Network"));
    NODE1->setEnabled(false);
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
    REF1->installEventFilter(this);
    connect(REF1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString filtered = KeypadReferenceFilter(text);
        if (filtered != text) {
            const int pos = std::min<int>(REF1->cursorPosition(), int(filtered.size()));
            REF1->setText(filtered);
            REF1->setCursorPosition(pos);
        }
    });
    // Leaving the edit after typing sends; a window that closes or goes away sends nothing.
    connect(REF1, &QLineEdit::editingFinished, this, [this] {
        if (REF1->isModified() && !KeypadClosing && !destroying_ && isVisible()) {
            REF1->setModified(false);
            REF1Exit();
        }
    });
    refRow->addWidget(REF1, 1);
    REFUNIT = new QLabel(SerialRefUnit, this);
    REFUNIT->setObjectName(QStringLiteral("REFUNIT"));
    REFUNIT->setMinimumWidth(30);
    refRow->addWidget(REFUNIT);
    left->addLayout(refRow, row++, 1);

    const char *hints[] = {"", "Main LED Monitor", "Monitor 1", "Monitor 2", "Monitor 3", "Monitor 4"};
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
    FKNOB->SetRange(0, 100);
    FKNOB->SetStep(1);
    FKNOB->SetScaleLabels(QStringLiteral("0"), QStringLiteral("100%"));
    FKNOB->setMinimumSize(90, 90);
    knobBox->addWidget(FKNOB, 1);
    auto *maxRow = new QHBoxLayout;
    maxRow->addStretch(1);
    maxRow->addWidget(PanelCaption(QStringLiteral("Max"), panel));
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
    connect(FKNOB, &Knob::pressed, this, [this] { knobPressed_ = true; });
    connect(FKNOB, &Knob::released, this, &TOPERATOR::FKNOBRelease);
    FKNOB->installEventFilter(this);

    focusSink_ = new QWidget(this);
    focusSink_->setObjectName(QStringLiteral("FocusSink"));
    focusSink_->setFocusPolicy(Qt::NoFocus);
    focusSink_->setFixedSize(0, 0);

    CommLostTimer = new QTimer(this);
    CommLostTimer->setObjectName(QStringLiteral("CommLostTimer"));
    CommLostTimer->setInterval(500);
    connect(CommLostTimer, &QTimer::timeout, this,
            [this] { COMMLOSTLABEL->setVisible(!COMMLOSTLABEL->isVisible()); });

    // Reading order for the keyboard.
    setTabOrder(REF1, Monitor[1]);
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
    switch (Index) {
    case 2:
        FWDLED->SetActive(true);
        break;
    case 3:
        REVLED->SetActive(true);
        break;
    case 4:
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

// ---- Update pass

void TOPERATOR::InitKeypadRegisters() {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    KeypadRefScale = 100;
}

void TOPERATOR::Update_status() {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    SyncNodeList();
    Word status = 0;
    if (!ReadDriveStatusQuiet(status)) {
        if (!CommLostTimer->isActive()) {
            COMMLOSTLABEL->show();
            CommLostTimer->start();
        }
        KeypadLedOff(4);
        FAULTDISPLAY->hide();
        FLT0L->clear();
        FLT0F->clear();
        FLT0X->clear();
        SetStale(true);
        return;
    }
    CommLostTimer->stop();
    COMMLOSTLABEL->hide();
    SetStale(false);
    if (!RunPendingCommand(status))
        return;
    if (KeypadClosing)
        return;
    Refresh(status);
}

void TOPERATOR::CommandFailed(const QString &command) {
    const QString text = QStringLiteral("Keypad %1 command failed, address: %2").arg(command, Address());
    AddToEventLog(text);
    CMDLABEL->setText(text);
    CMDLABEL->show();
}

void TOPERATOR::CommandDone() {
    commandSent_ = true;
    CMDLABEL->hide();
    CMDLABEL->clear();
}

void TOPERATOR::SetStale(bool stale) {
    if (stale == stale_)
        return;
    stale_ = stale;
    // What the last pass showed stays, greyed, until a status read succeeds again.
    for (Led *led : {FWDLED, REVLED, RUNLED, CSEQ, CSEQ2, CREF, CREF2}) {
        const QColor live = led->property("liveColour").value<QColor>();
        led->SetActiveColour(stale ? Dimmed(live) : live);
    }
    DISPLAY1->SetSegmentColour(stale ? Dimmed(QColor(255, 40, 40)) : QColor(255, 40, 40));
    const QString grey = stale ? QStringLiteral("color: #8a8a8a;") : QString();
    for (int i = 1; i <= 4; ++i)
        SIG[size_t(i)]->setStyleSheet(grey);
    MaxFreqLabel->setStyleSheet(stale ? QStringLiteral("color: #8a8a8a; font-weight: bold;")
                                      : QStringLiteral("color: #f0f0f0; font-weight: bold;"));
}

bool TOPERATOR::RunPendingCommand(Word status) {
    const Word addr = StationAddress;
    commandSent_ = false;
    // One command a pass; each consumes its request and keeps its key disabled while it runs.
    auto readModifyWrite = [&](QPushButton *key, const QString &name, auto change, auto onSuccess) {
        const KeyBusy busy(key, focusSink_);
        Word word = 0;
        // A word that could not be read is not written back: its other bits are unknown.
        if (!ReadRegisterQuiet(addr, Word(CommandRegister), word))
            CommandFailed(name);
        else if (!WriteRegisterQuiet(addr, Word(CommandRegister), change(word)))
            CommandFailed(name);
        else
            onSuccess(word);
    };
    if (ReqStop) {
        ReqStop = false;
        readModifyWrite(
            STOP1, QStringLiteral("STOP"), [](Word w) { return Word(w & ~CommandRun); },
            [&](Word) {
                RunLedBlink = true;
                CommandDone();
                AddToEventLog(QStringLiteral("Keypad STOP command, address: ") + Address());
            });
        return true;
    }
    if (ReqRun) {
        ReqRun = false;
        readModifyWrite(
            STOP1, QStringLiteral("RUN"), [](Word w) { return Word(w | CommandRun); },
            [&](Word) {
                RunLedBlink = false;
                CommandDone();
                AddToEventLog(QStringLiteral("Keypad RUN command, address: ") + Address());
            });
        return true;
    }
    if (ReqReset) {
        ReqReset = false;
        const KeyBusy busy(RESET1, focusSink_);
        if (WriteRegisterQuiet(addr, Word(CommandRegister), CommandFaultReset)) {
            RunLedBlink = true;
            CommandDone();
            AddToEventLog(QStringLiteral("Keypad RESET command, address: ") + Address());
        } else {
            CommandFailed(QStringLiteral("RESET"));
        }
        return true;
    }
    if (ReqDirection) {
        ReqDirection = false;
        readModifyWrite(
            REV1, QStringLiteral("FWD/REV"), [](Word w) { return Word(w ^ CommandReverse); },
            [&](Word old) {
                CommandDone();
                AddToEventLog((old & CommandReverse)
                                  ? QStringLiteral("Keypad FORWARD command, address: ") + Address()
                                  : QStringLiteral("Keypad REVERSE command, address: ") + Address());
            });
        return true;
    }
    if (ReqReference) {
        ReqReference = false;
        const KeyBusy busy(REF1, focusSink_);
        double number = std::clamp(ReferenceNumber(), 0.0, std::max(0.0, KeypadMaxFrequency));
        REF1->setText(QString::number(number, 'f', 2));
        number = REF1->text().toDouble();
        double raw = number * 100.0;
        if (FirmwareIndex > int(LastStandardFirmware) && SerialRefRangeSet) {
            raw = double(SerialRefStep) * number;
            raw = std::clamp(raw, double(SerialRefMin), double(std::max(SerialRefMin, SerialRefMax)));
        }
        const Word value = Word(std::clamp(std::lround(raw), 0L, 65535L));
        if (WriteRegisterQuiet(addr, Word(ReferenceRegister), value)) {
            CommandDone();
            AddToEventLog(QStringLiteral("Keypad: Set reference to ") + REF1->text() +
                          QStringLiteral(" Hz, address: ") + Address());
        } else {
            CommandFailed(QStringLiteral("REFERENCE"));
        }
        return true;
    }
    if (ReqSerialOn) {
        ReqSerialOn = false;
        return SerialOn();
    }
    if (ReqSerialOff)
        return SerialOff(status);
    return true;
}

bool TOPERATOR::SerialOn() {
    const Word addr = StationAddress;
    bool lost = false;
    if (!CheckDriveStoppedQuiet(&lost)) {
        if (lost)
            CommandFailed(QStringLiteral("Serial control ON"));
        return false;
    }
    Word run = 0, ref = 0;
    if (!ReadRegisterQuiet(addr, RegRunSource, run) || !ReadRegisterQuiet(addr, RegFrequencySource, ref)) {
        CommandFailed(QStringLiteral("Serial control ON"));
        return false;
    }
    if (addr >= 1 && addr <= MaxNodes) {
        SavedRunSource[addr] = SmallInt(run);
        SavedRefSource[addr] = SmallInt(ref);
        kept_[addr] = true;
    }
    if (!WriteRegisterQuiet(addr, RegRunSource, RunSourceSerial) ||
        !WriteRegisterQuiet(addr, RegFrequencySource, FrequencySourceSerial)) {
        CommandFailed(QStringLiteral("Serial control ON"));
        return false;
    }
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: Serial control turned ON, address: ") + Address());
    return true;
}

bool TOPERATOR::SerialOff(Word status) {
    const Word addr = StationAddress;
    if (WaitingForStop()) {
        if (status & StatusRunning) {
            if (stopWait_.elapsed() < StopWaitMs) {
                // The drive runs down after our own STOP: ask again at the next pass.
                CMDLABEL->setText(QStringLiteral("Waiting for the drive to stop before serial control is "
                                                 "turned OFF, address: ") +
                                  Address());
                CMDLABEL->show();
                return true;
            }
            stopWait_.invalidate();
            ReqSerialOff = false;
            CommandFailed(QStringLiteral("Serial control OFF"));
            return false;
        }
        stopWait_.invalidate();
    }
    ReqSerialOff = false;
    bool lost = false;
    if (!CheckDriveStoppedQuiet(&lost)) {
        if (lost)
            CommandFailed(QStringLiteral("Serial control OFF"));
        return false;
    }
    // Sources kept by serial ON go back unless they were serial already; else local sources.
    const bool kept = SourcesKept(addr);
    const SmallInt savedRun = kept ? SavedRunSource[addr] : SmallInt(0);
    const SmallInt savedRef = kept ? SavedRefSource[addr] : SmallInt(0);
    const Word run = (savedRun > 0 && Word(savedRun) != RunSourceSerial) ? Word(savedRun) : Word(0);
    const Word ref = (savedRef > 0 && Word(savedRef) != FrequencySourceSerial) ? Word(savedRef) : Word(0);
    if (!WriteRegisterQuiet(addr, RegRunSource, run) || !WriteRegisterQuiet(addr, RegFrequencySource, ref)) {
        CommandFailed(QStringLiteral("Serial control OFF"));
        return false;
    }
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: Serial control turned OFF, address: ") + Address());
    return true;
}

bool TOPERATOR::SourcesKept(int station) const {
    return station >= 1 && station <= MaxNodes && kept_[size_t(station)];
}

void TOPERATOR::Refresh(Word status) {
    const Word addr = StationAddress;
    KeypadRefScale = 100;
    Word mode = 0, max = 0;
    if (!ReadRegisterQuiet(addr, RegControlMode, mode))
        return;
    if (mode > 1) {
        if (!ReadRegisterQuiet(addr, RegMaxFrequency, max))
            return;
        KeypadMaxFrequency = max / 100.0;
    } else {
        if (!ReadRegisterQuiet(addr, RegMotorFrequency, max))
            return;
        KeypadMaxFrequency = max / 10.0;
    }
    Ext1->setText(QStringLiteral("Hz"));
    MaxFreqLabel->setText(QString::number(KeypadMaxFrequency, 'f', 1));
    if (!REF1->hasFocus() && ReferenceNumber() > KeypadMaxFrequency)
        REF1->setText(QString::number(KeypadMaxFrequency, 'f', 1));

    Word source = 0;
    if (ReadRegisterQuiet(addr, RegRunSource, source))
        source == RunSourceSerial ? KeypadLedOn(7) : KeypadLedOff(7);
    if (ReadRegisterQuiet(addr, RegFrequencySource, source))
        source == FrequencySourceSerial ? KeypadLedOn(8) : KeypadLedOff(8);
    const bool seqLit = CSEQ->Active();

    if (seqLit) {
        Word word = 0;
        if (ReadRegisterQuiet(addr, Word(CommandRegister), word)) {
            KeypadReverse = (word & 2) != 0;
            KeypadLedOn(KeypadReverse ? 3 : 2);
            KeypadLedOff(KeypadReverse ? 2 : 3);
        }
    }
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

    if (status & StatusFault) {
        KeypadLedOn(4);
        KeypadLedOff(6);
        KeypadMotorRunning = false;
        Word code = 0;
        if (ReadRegisterQuiet(addr, RegActiveFault, code) && !FaultLeavesPanel(code)) {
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

    const bool both = CSEQ->Active() && CREF->Active();
    ON1->setEnabled(!both);
    OFF1->setEnabled(both);

    RefreshMonitorDisplay();
}

// ---- Monitor displays

bool TOPERATOR::BuildKeypadMonitorLists(char Group, const QString &SubGroups) {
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

bool TOPERATOR::SignalRowsCurrent() const {
    return KeypadListMode == ControlMode && listFirmware_ == FirmwareIndex && listBuild_ == ListBuildCounter;
}

void TOPERATOR::RefreshMonitorDisplay() {
    if (Signals.Count <= 0)
        return;
    KeypadDisplayTurn = KeypadDisplayTurn >= 5 ? 1 : KeypadDisplayTurn + 1;
    const int turn = KeypadDisplayTurn;
    QComboBox *list = Monitor[size_t(turn)];
    const int entry = list->currentIndex();
    if (entry <= 0 || entry >= Signals.Count) {
        if (turn == 1) {
            DISPLAY1->SetPrecision(0);
            DISPLAY1->SetValue(0);
        } else {
            SIG[size_t(turn - 1)]->clear();
        }
        return;
    }
    const int row = Signals.Rows[size_t(entry + 1)];
    const ParamRec *rec = row >= 1 && row <= MonitorCount ? MonitorList[size_t(row)].get() : nullptr;
    if (!rec || !(rec->Scale > 0))
        return;
    Word raw = 0;
    if (!ReadRegisterQuiet(StationAddress, rec->Tag, raw))
        return;
    const KeypadMonitorValue v = FormatKeypadMonitorValue(row, raw, KeypadMaxFrequency, KeypadRefScale);
    if (turn == 1) {
        DISPLAY1->SetPrecision(v.Value >= 100 ? 1 : v.Decimals);
        DISPLAY1->SetValue(v.Text == QStringLiteral("-") ? 0 : v.Value);
    } else {
        SIG[size_t(turn - 1)]->setText((v.Text + QLatin1Char(' ') + rec->Unit).left(31));
    }
}

void TOPERATOR::UPKEY1Click() {
    QComboBox *list = Monitor[1];
    if (Signals.Count <= 1)
        return;
    const int i = list->currentIndex();
    list->setCurrentIndex(i >= Signals.Count - 1 ? 1 : i + 1);
}

void TOPERATOR::DOWNKEY1Click() {
    QComboBox *list = Monitor[1];
    if (Signals.Count <= 1)
        return;
    const int i = list->currentIndex();
    list->setCurrentIndex(i <= 1 ? Signals.Count - 1 : i - 1);
}

// ---- Show and close

void TOPERATOR::showEvent(QShowEvent *event) {
    if (!event->spontaneous()) {
        // Shown beside a live window that runs, not as the main window's modal keypad: the
        // window that runs is its owner. Set before the window maps, so nothing jumps.
        QWidget *modal = QApplication::activeModalWidget();
        if (!owner_ && !testAttribute(Qt::WA_ShowModal) && modal && modal != this)
            SetOwner(modal);
        KeepAbove(owner_ && owner_->isVisible());
        PlaceBesideOwner();
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TOPERATOR::FormShow() {
    CommLostTimer->stop();
    COMMLOSTLABEL->hide();
    SetStale(false);
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: ACTIVATED"));
    ReqSerialOn = ReqSerialOff = ReqStop = ReqRun = ReqReset = ReqDirection = ReqReference = false;
    stopWait_.invalidate();
    closeSending_ = false;
    NODE1->clear();
    NODE1->addItem(QStringLiteral("No Network"));
    KeypadClosing = false;
    FAULTDISPLAY->hide();
    KeypadDisplayTurn = 0;
    // The window that opened the keypad says whether it has a link; a stale flag of another
    // window never decides it.
    const bool offline = openOffline_.value_or(PanelOffline);
    openOffline_.reset();
    if (!scheduler_ || !scheduler_->KeypadIsOpen()) {
        openedOffline_ = offline;
        if (scheduler_)
            scheduler_->OpenKeypad();
        setWindowTitle(CommOnline && !offline ? QStringLiteral("K7 Keypad : ONLINE")
                                              : QStringLiteral("K7 Keypad : OFFLINE"));
        if (ConnectionType != 0 && CommOnline && !offline) {
            ScanNetwork1->setEnabled(true);
            ShowNetwork1->setEnabled(true);
            NODE1->setEnabled(true);
            if (NetworkScanned) {
                FillNodeList();
            } else if (MessageDlg(
                           QStringLiteral("Network has not been scanned !, would you like to scan it now ?"),
                           MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
                Services().ScanNetwork();
                if (NetworkScanned)
                    FillNodeList();
            }
        } else {
            NODE1->setEnabled(false);
            ScanNetwork1->setEnabled(false);
            ShowNetwork1->setEnabled(false);
        }
        REFUNIT->setText(SerialRefUnit);
        DISPLAY1->SetPrecision(0);
        DISPLAY1->SetValue(0);
        for (int i = 1; i <= 5; ++i)
            Monitor[size_t(i)]->setEnabled(false);
        if (offline) {
            KeypadMaxFrequency = 60.0;
            KeypadRefScale = 100;
            if (scheduler_)
                scheduler_->CloseKeypad();
            for (int i = 1; i <= 5; ++i)
                Monitor[size_t(i)]->setEnabled(true);
            MaxFreqLabel->setText(QStringLiteral("60.0"));
            ON1->setEnabled(false);
            OFF1->setEnabled(false);
        } else {
            InitKeypadRegisters();
            DISPLAY1->SetPrecision(1);
            for (QWidget *w : {static_cast<QWidget *>(STOP1), static_cast<QWidget *>(REV1),
                               static_cast<QWidget *>(RESET1), static_cast<QWidget *>(REF1)})
                w->setEnabled(true);
            for (int i = 1; i <= 5; ++i)
                Monitor[size_t(i)]->setEnabled(true);
            if (scheduler_)
                scheduler_->StartKeypadTimer();
            ON1->setEnabled(true);
            OFF1->setEnabled(true);
        }
        if (!SignalRowsCurrent()) {
            if (BuildKeypadMonitorLists('U', QStringLiteral("1"))) {
                for (int i = 1; i <= 5; ++i)
                    Monitor[size_t(i)]->setCurrentIndex(std::min(i, Signals.Count - 1));
                KeypadListMode = ControlMode;
            } else {
                Beep();
                MessageDlg(QStringLiteral("No Monitor signals available !"), MsgKind::Warning,
                           MsgButtons::OK);
                for (int i = 1; i <= 5; ++i)
                    Monitor[size_t(i)]->setEnabled(false);
            }
        }
    }
    Help1->setEnabled(HelpAvailable());
    REF1->setText(QStringLiteral("0.00"));
    // The knob shows the reference the edit shows.
    const QSignalBlocker block(FKNOB);
    FKNOB->SetPosition(0);
}

void TOPERATOR::ShowBeside() {
    show();
    raise();
    activateWindow();
}

void TOPERATOR::ShowBeside(QWidget *owner, bool offline) {
    if (!isVisible()) {
        openOffline_ = offline;
        SetOwner(owner);
    }
    ShowBeside();
}

void TOPERATOR::SetOwner(QWidget *owner) {
    if (owner_ == owner)
        return;
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = owner && owner != this ? owner->window() : nullptr;
    if (owner_)
        owner_->installEventFilter(this);
}

void TOPERATOR::KeepAbove(bool above) {
    // A live window and the dialogs it opens take the main window above every other window of
    // the program; the keypad beside it stays above them while it runs. The prompts opened then
    // go above the keypad: they are placed over any window kept on top.
    if (KeptAbove() == above)
        return;
    // Qt would hide a shown window and show it again to change its flags (and a new show clears
    // the requests): the window system takes the hint on the window as it is.
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, above));
    if (QWindow *h = windowHandle())
        h->setFlags(windowFlags());
}

void TOPERATOR::PlaceBesideOwner() {
    if (!owner_ || !owner_->isVisible())
        return;
    const QRect live = owner_->frameGeometry();
    const QRect area = owner_->screen() ? owner_->screen()->availableGeometry() : QRect();
    const QSize size = frameGeometry().size();
    QPoint at(live.right() + 1, live.top());
    if (area.isValid() && at.x() + size.width() > area.right() + 1)
        at.setX(live.left() - size.width());
    if (area.isValid()) {
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    move(at);
}

void TOPERATOR::CloseQuery() {
    KeypadClosing = true;
    stopWait_.invalidate();
    CommLostTimer->stop();
    if (scheduler_)
        scheduler_->CloseKeypad();
}

void TOPERATOR::done(int result) {
    if (!finishing_ && (closeSending_ || CommandWaiting()) && isVisible() && !destroying_) {
        // Whoever closes the window, a command still waiting goes out first.
        CloseWindow();
        return;
    }
    CloseQuery();
    SetOwner(nullptr);
    QDialog::done(result);
    KeepAbove(false);
}

void TOPERATOR::reject() {
    // Escape and the close box are Exit, its question included; another window's close is not.
    if (programmaticClose_ || finishing_)
        CloseWindow();
    else
        Exit1Click();
}

void TOPERATOR::closeEvent(QCloseEvent *event) {
    programmaticClose_ = !event->spontaneous();
    QDialog::closeEvent(event);
    programmaticClose_ = false;
}

void TOPERATOR::Exit1Click() {
    if (closeSending_)
        return;
    if ((CSEQ->Active() || CREF->Active()) && CommOnline && OptConfirmOperatorClose) {
        const QString text =
            QStringLiteral(
                "The keypad is currently in LOCAL mode would you like to go back to REMOTE control "
                "before closing the operator?") +
            QStringLiteral("\r\r") +
            QStringLiteral("Yes: After the operator switches to REMOTE mode press the EXIT button.") +
            QStringLiteral("\r") +
            QStringLiteral("No: Operator window automatically closes with LOCAL mode active.") +
            QStringLiteral("\r\r") +
            QStringLiteral("NOTE: This question can be enabled/disabled in the program setup (Keypad).");
        const MsgResult answer = MessageDlg(text, MsgKind::Confirmation, MsgButtons::YesNoAbort);
        if (answer == MsgResult::Abort || answer == MsgResult::None || answer == MsgResult::Cancel)
            return;
        if (answer == MsgResult::Yes) {
            ReqStop = true;
            ReqSerialOff = true;
            stopWait_.start();
            if (scheduler_)
                scheduler_->HandToKeypad();
            return;
        }
        if (WaitingForStop()) {
            // No keeps LOCAL mode: the serial OFF of an earlier Yes is dropped, and said so.
            ReqSerialOff = false;
            stopWait_.invalidate();
            const QString dropped =
                QStringLiteral("Keypad Serial control OFF command not sent, address: ") + Address();
            AddToEventLog(dropped);
        }
    }
    CloseWindow();
}

void TOPERATOR::CloseWindow() {
    if (closeSending_)
        return;
    KeypadClosing = true;
    RetryCount = 3; // a transaction still waiting gives up after at most two more attempts
    if (scheduler_)
        scheduler_->StopKeypadTimer();
    if (CommandWaiting() && isVisible()) {
        SendBeforeClose();
        return;
    }
    FinishClose();
}

void TOPERATOR::FinishClose() {
    finishing_ = true;
    done(QDialog::Rejected);
    finishing_ = false;
}

void TOPERATOR::SendBeforeClose() {
    closeSending_ = true;
    // The readers have the link again at once; only the waiting commands still go out.
    if (scheduler_)
        scheduler_->CloseKeypad();
    if (!scheduler_ || !CommOnline || openedOffline_ || LinkScheduler::UnscannedNetwork()) {
        NotSent();
        return;
    }
    CMDLABEL->setText(QStringLiteral("Sending the waiting command before the keypad closes, address: ") +
                      Address());
    CMDLABEL->show();
    WhenLinkFree([this] { SendWaitingCommands(); });
}

void TOPERATOR::SendWaitingCommands() {
    bool allSent = true;
    Word status = 0;
    if (!ReadDriveStatusQuiet(status)) {
        NotSent();
        return;
    }
    // The window is going: a serial OFF cannot wait for a running drive to stop any more.
    stopWait_.invalidate();
    const bool offHeld = ReqSerialOff && (status & StatusRunning);
    if (offHeld)
        ReqSerialOff = false;
    while (CommandWaiting() && allSent) {
        RunPendingCommand(status);
        allSent = commandSent_;
    }
    if (offHeld) {
        ReqSerialOff = true;
        allSent = false;
    }
    if (!allSent) {
        // The failed one is shown and logged; what waited behind it is not sent either.
        NotSent();
        return;
    }
    closeSending_ = false;
    FinishClose();
}

void TOPERATOR::NotSent() {
    const std::pair<bool TOPERATOR::*, const char *> commands[] = {
        {&TOPERATOR::ReqStop, "STOP"},
        {&TOPERATOR::ReqRun, "RUN"},
        {&TOPERATOR::ReqReset, "RESET"},
        {&TOPERATOR::ReqDirection, "FWD/REV"},
        {&TOPERATOR::ReqReference, "REFERENCE"},
        {&TOPERATOR::ReqSerialOn, "Serial control ON"},
        {&TOPERATOR::ReqSerialOff, "Serial control OFF"},
    };
    QStringList shown;
    if (CMDLABEL->isVisibleTo(this) && CMDLABEL->text().contains(QStringLiteral("failed")))
        shown << CMDLABEL->text();
    for (const auto &[request, name] : commands) {
        if (!(this->*request))
            continue;
        this->*request = false;
        const QString text =
            QStringLiteral("Keypad %1 command not sent, address: %2").arg(QLatin1String(name), Address());
        AddToEventLog(text);
        shown << text;
    }
    stopWait_.invalidate();
    // The keypad stays open with what did not go out, so nobody takes it for sent; the next
    // close closes it.
    closeSending_ = false;
    KeypadClosing = false;
    CMDLABEL->setText(shown.join(QLatin1Char('\n')));
    CMDLABEL->show();
    // Polling resumes after the closer's own clean-up (it may stop the keypad's timer).
    QTimer::singleShot(0, this, [this] {
        if (scheduler_ && !openedOffline_ && isVisible() && !KeypadClosing) {
            scheduler_->OpenKeypad();
            scheduler_->StartKeypadTimer();
        }
    });
}

void TOPERATOR::WhenLinkFree(std::function<void()> job) {
    if (!job)
        return;
    // Runs once the transaction in progress has ended, with the pollers held.
    if (scheduler_)
        scheduler_->RunOwed(this, std::move(job));
    else
        job();
}

// ---- Controls

void TOPERATOR::STOP1Click() {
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

double TOPERATOR::ReferenceNumber() const {
    bool ok = false;
    const double v = REF1->text().toDouble(&ok);
    // Text that is no number counts as 0 Hz; a number never goes below 0.
    return ok && std::isfinite(v) && v > 0 ? v : 0.0;
}

bool TOPERATOR::ConfirmReference() {
    return !OptConfirmReference ||
           Ask(QStringLiteral("This will send a change of REFERENCE command to the drive!, Continue?"));
}

void TOPERATOR::REF1Exit() {
    if (!CommOnline)
        return;
    if (!CREF->Active()) {
        Inform(QStringLiteral("Turn Control to ON before changing the Frequency reference!"));
        return;
    }
    if (!ConfirmReference())
        return;
    ReqReference = true;
    if (KeypadMaxFrequency > 0) {
        const QSignalBlocker block(FKNOB);
        FKNOB->SetPosition(std::min(ReferenceNumber(), KeypadMaxFrequency) / KeypadMaxFrequency * 100.0);
    }
}

void TOPERATOR::FKNOBChange(double position) {
    const double max = std::max(0.0, KeypadMaxFrequency);
    REF1->setText(QString::number(std::min(position / 100.0 * max, max), 'f', 2));
}

void TOPERATOR::FKNOBRelease() {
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
    if (!ConfirmReference())
        return;
    ReqReference = true;
}

bool TOPERATOR::eventFilter(QObject *watched, QEvent *event) {
    if (watched == owner_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        KeepAbove(false);
        return QDialog::eventFilter(watched, event);
    }
    if (watched == owner_ && event->type() == QEvent::Show) {
        KeepAbove(isVisible());
        return QDialog::eventFilter(watched, event);
    }
    if (watched == FKNOB) {
        // The knob's keys end as its release does: the reference they show is confirmed and sent,
        // or refused and the knob goes back. The wheel has no end, so it does nothing here.
        if (event->type() == QEvent::Wheel)
            return true;
        if (event->type() == QEvent::KeyPress && KnobKey(static_cast<QKeyEvent *>(event)->key()))
            knobKeyed_ = true;
        if (event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (KnobKey(key->key()) && !key->isAutoRepeat() && knobKeyed_) {
                knobKeyed_ = false;
                knobPressed_ = true;
                FKNOBRelease();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == REF1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left ||
                             key->key() == Qt::Key_Right || key->key() == Qt::Key_Home ||
                             key->key() == Qt::Key_End || key->key() == Qt::Key_Delete ||
                             key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                             key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                             key->key() == Qt::Key_Escape || key->matches(QKeySequence::Paste) ||
                             key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter acts as leaving the edit, and never presses a button of the window.
            REF1->setModified(false);
            REF1Exit();
            return true;
        }
        if (!editing && !text.isEmpty() && KeypadReferenceFilter(text) != text)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Network

void TOPERATOR::FillNodeList() {
    NODE1->clear();
    int chosen = -1;
    for (int a = 1; a <= MaxNodes; ++a) {
        if (!NetworkNodes[size_t(a)].Present)
            continue;
        if (a == StationAddress)
            chosen = NODE1->count();
        NODE1->addItem(QStringLiteral("Node %1").arg(a, 3, 10, QLatin1Char('0')));
    }
    if (NODE1->count() == 0) {
        NODE1->addItem(QStringLiteral("No Network"));
        return;
    }
    // A station address that is not among the nodes gives way to the first node: the keypad
    // sends only to the station its list shows.
    if (chosen < 0)
        chosen = 0;
    NODE1->setCurrentIndex(chosen);
    KeypadNodeIndex = chosen;
    ApplyNodeText(NODE1->currentText());
}

void TOPERATOR::SyncNodeList() {
    if (!NODE1->isEnabled() || ConnectionType == 0 || !NetworkScanned)
        return;
    // Another window may have scanned the network or chosen a node meanwhile.
    int listed = 0;
    bool same = true;
    for (int a = 1; a <= MaxNodes && same; ++a) {
        if (!NetworkNodes[size_t(a)].Present)
            continue;
        same = listed < NODE1->count() && NodeItemAddress(NODE1->itemText(listed)) == a;
        ++listed;
    }
    if (!same || (listed > 0 && listed != NODE1->count())) {
        FillNodeList();
        return;
    }
    if (listed == 0)
        return;
    for (int i = 0; i < NODE1->count(); ++i) {
        if (NodeItemAddress(NODE1->itemText(i)) == StationAddress) {
            if (NODE1->currentIndex() != i)
                NODE1->setCurrentIndex(i);
            KeypadNodeIndex = i;
            return;
        }
    }
    NODE1->setCurrentIndex(0);
    KeypadNodeIndex = 0;
    ApplyNodeText(NODE1->itemText(0));
}

void TOPERATOR::ApplyNodeText(const QString &text) {
    const int address = NodeItemAddress(text);
    if (address == 0) {
        CMDLABEL->setText(QStringLiteral("\"%1\" holds no network node address (1..254).").arg(text));
        CMDLABEL->show();
        return;
    }
    StationAddress = Word(address);
}

void TOPERATOR::NODE1Change(int index) {
    if (index < 0)
        return;
    const bool timer = scheduler_ && scheduler_->KeypadTimerActive();
    if (scheduler_)
        scheduler_->StopKeypadTimer();
    KeypadNodeIndex = index;
    ApplyNodeText(NODE1->itemText(index));
    if (timer && scheduler_)
        scheduler_->StartKeypadTimer();
}

void TOPERATOR::ScanNetwork1Click() {
    // Clicked while a read waits for its reply, the scan runs once that read is over.
    if (scheduler_ && (TransactionPending() || scheduler_->InStep())) {
        scheduler_->RunWhenFree(this, [this] { ScanNetwork1Click(); });
        return;
    }
    if (scheduler_)
        scheduler_->StopKeypadTimer();
    Services().ScanNetwork();
    if (NetworkScanned)
        FillNodeList();
    if (scheduler_ && scheduler_->KeypadIsOpen())
        scheduler_->StartKeypadTimer();
}

void TOPERATOR::ShowNetwork1Click() {
    ShowNetworkTree();
}

void TOPERATOR::Help1Click() {
    GetHelp(QStringLiteral("Keypad"));
}
