/*
 * An Auto Tuning dialog that can send a start command to the drive at the station address and,
 * while it is shown, polls that drive through the link scheduler. Each poll turn lights the
 * progress light from the status register and reads one of the two chosen monitor signals, taking
 * the two in turn, into its seven-segment display. The widgets are built lazily, on first show or
 * at construction with Build::Now. FormShow fills both lists from the monitor records and
 * registers the self-paced timer, whose turns reach UPDATE_STATUS through Timer1Timer. Start only
 * sets StartRequest, and the write happens on the next turn. shown_ grows on every show and close,
 * and a pass checks its captured value with Polls after each read.
 */
#include "panels/autotune.h"

#include "link/linkhooks.h"
#include "link/registers.h"
#include "link/serial.h"
#include "model/signalkind.h"
#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Frequency raws are divided by 100 here: a raw 5000 shows as 50.00.
constexpr double TuningFreqDivisor = 100;
const QString kStartFailed = QStringLiteral("Auto Tuning Start Command failed!");

} // namespace

// Only the frequency divisor and the rated current are given. MaxFrequency stays 0, so a kind
// related to the 100 % frequency gives empty, as does a rated-current kind while DriveRatedCurrent
// is 0 or less.
std::optional<TuningValue> DecodeTuningMonitor(ParamRec &rec, Word raw) {
    SignalRefs refs;
    refs.FreqDivisor = TuningFreqDivisor;
    refs.RatedCurrent = DriveRatedCurrent;
    const std::optional<double> value = SignalValueFromRaw(rec, raw, refs);
    if (!value)
        return std::nullopt;
    TuningValue v;
    v.Value = *value;
    v.Decimals = rec.EditType == SignalFrequency ? 2 : DecimalsOfScale(rec.Scale);
    v.Text = QString::number(v.Value, 'f', v.Decimals);
    // The record is changed as well: the decoded value is stored for the current control mode.
    rec.ModeValues[size_t(ControlMode & 3)] = float(v.Value);
    return v;
}

TAutoT::TAutoT(LinkScheduler &scheduler, QWidget *parent, Build build)
    : QDialog(parent), scheduler_(&scheduler) {
    setObjectName(QStringLiteral("AutoT"));
    setWindowTitle(QStringLiteral(" Auto Tuning"));
    // A dialog border without system buttons; Escape still closes through Close.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    resize(433, 358);
    ScaleForm(this, 96);
    // With any other build, no widgets exist until EnsureBuilt or setVisible(true) runs.
    if (build == Build::Now)
        EnsureBuilt();
}

void TAutoT::EnsureBuilt() {
    // Idempotent: BuildWindow runs at most once per window.
    if (built_)
        return;
    built_ = true;
    BuildWindow();
}

void TAutoT::setVisible(bool visible) {
    // Widgets must exist before the show event, because FormShow uses the lists, the light and the
    // displays.
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

TAutoT::~TAutoT() {
    // This stops the scheduler's self-paced calls if they are on; when the timer is already off,
    // the call does nothing.
    SetTimer1(false);
}

void TAutoT::BuildWindow() {
    auto *outer = new QVBoxLayout(this);

    auto *operation = new QGroupBox(QStringLiteral("Operation:"), this);
    auto *opCol = new QVBoxLayout(operation);
    auto *text = new QLabel(
        QStringLiteral("When Start is pressed the drive will start the Auto Tuning procedure."), operation);
    text->setWordWrap(true);
    auto *note =
        new QLabel(QStringLiteral("Note: Auto tune function can only be used in Vector Mode"), operation);
    note->setWordWrap(true);
    opCol->addWidget(text);
    opCol->addWidget(note);
    auto *ledRow = new QHBoxLayout;
    AUTOTUNE_LED = new Led(operation);
    AUTOTUNE_LED->setObjectName(QStringLiteral("AUTOTUNE_LED"));
    AUTOTUNE_LED->SetShape(Led::Shape::Rectangle);
    AUTOTUNE_LED->setFixedSize(28, 16);
    ledRow->addWidget(AUTOTUNE_LED);
    ledRow->addWidget(new QLabel(QStringLiteral("Auto Tune in Progress"), operation));
    ledRow->addStretch(1);
    opCol->addLayout(ledRow);
    // The drive the window reads and would start: the one its station address names.
    StationLabel = new QLabel(operation);
    StationLabel->setObjectName(QStringLiteral("StationLabel"));
    opCol->addWidget(StationLabel);
    CommandState = new QLabel(operation);
    CommandState->setObjectName(QStringLiteral("CommandState"));
    CommandState->setStyleSheet(QStringLiteral("color: #b00000;"));
    opCol->addWidget(CommandState);
    outer->addWidget(operation);

    auto *monitors = new QGridLayout;
    // The lambda writes the new combo box and display into the member pointers passed by
    // reference. Each display starts with 6 digits, 0 decimals and the value 0.
    auto addMonitor = [&](int column, const QString &caption, const QString &listName, const QString &hint,
                          const QString &displayName, QComboBox *&list, SevenSegmentDisplay *&display) {
        auto *label = new QLabel(caption, this);
        list = new QComboBox(this);
        list->setObjectName(listName);
        list->setToolTip(hint);
        list->setMaxVisibleItems(12);
        label->setBuddy(list);
        display = new SevenSegmentDisplay(this);
        display->setObjectName(displayName);
        display->SetDigits(6);
        display->SetPrecision(0);
        display->SetValue(0);
        display->setMinimumHeight(48);
        monitors->addWidget(label, 0, column);
        monitors->addWidget(list, 1, column);
        monitors->addWidget(display, 2, column);
    };
    addMonitor(0, QStringLiteral("Tuning Monitor 1"), QStringLiteral("MONITOR"), QStringLiteral("Signal 1"),
               QStringLiteral("DISPLAY1"), MONITOR, DISPLAY1);
    addMonitor(1, QStringLiteral("Tuning Monitor 2"), QStringLiteral("MONITOR1"), QStringLiteral("Signal 2"),
               QStringLiteral("DISPLAY2"), MONITOR1, DISPLAY2);
    monitors->setRowStretch(2, 1);
    outer->addLayout(monitors, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Not auto-default, so focusing a button does not make it the one that Enter presses.
        b->setAutoDefault(false);
        return b;
    };
    SpeedButton2 = button("SpeedButton2", QStringLiteral("&Start Auto Tuning"),
                          QStringLiteral("Start Auto Tuning Procedure"));
    HELP = button("HELP", QStringLiteral("&Help"), QStringLiteral("Get Help!"));
    SpeedButton1 = button("SpeedButton1", QStringLiteral("&Close"), QStringLiteral("Close window"));
    buttons->addWidget(SpeedButton2);
    buttons->addStretch(1);
    buttons->addWidget(HELP);
    buttons->addWidget(SpeedButton1);
    outer->addLayout(buttons);
    connect(SpeedButton2, &QPushButton::clicked, this, &TAutoT::SpeedButton2Click);
    connect(HELP, &QPushButton::clicked, this, &TAutoT::HELPClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TAutoT::SpeedButton1Click);
    HELP->setEnabled(HelpAvailable());

    setTabOrder(MONITOR, MONITOR1);
    setTabOrder(MONITOR1, SpeedButton2);
    setTabOrder(SpeedButton2, HELP);
    setTabOrder(HELP, SpeedButton1);
}

void TAutoT::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only shows the program asks for run FormShow; a spontaneous show from the window system,
    // such as a restore, keeps the running state.
    if (!event->spontaneous())
        FormShow();
}

void TAutoT::FormShow() {
    ++shown_;
    // While Ready is false, Timer1Timer ignores turns, so no pass runs against half-filled lists.
    Ready = false;
    StartRequest = false;
    CommandState->clear();
    // Nothing of an earlier show: the light and the displays wait for this show's reads.
    ClearReadings();
    // Starting at 2 makes the first pass flip to 1, so monitor 1 is read first.
    Alternation = 2;
    AddToEventLog(QStringLiteral("Auto Tuning: ACTIVATED"));
    caption_.Update();
    caption_.Follow(scheduler_);
    ShowStation(StationAddress);
    if (FillTuningMonitorLists('U', QStringLiteral("1"))) {
        MONITOR->setEnabled(true);
        MONITOR1->setEnabled(true);
        // The default picks, 3 and 5, are clipped to the last item: with 4 signals both lists
        // select index 3.
        MONITOR->setCurrentIndex(std::min(3, MONITOR->count() - 1));
        MONITOR1->setCurrentIndex(std::min(5, MONITOR1->count() - 1));
    } else {
        Beep();
        MessageDlg(QStringLiteral("No Monitor signals available!"), MsgKind::Warning, MsgButtons::OK);
        MONITOR->setEnabled(false);
        MONITOR1->setEnabled(false);
    }
    // While the panel is offline, no polling starts; Start can still turn it on later.
    if (!PanelOffline)
        SetTimer1(true);
    Ready = true;
}

// Keeps the records of group Group whose subgroup is listed in SubGroups, whose kind the
// auto-tuning display offers and that are present for the selection. SignalRows[k] holds the
// monitor-list index of combo item k-1. False when none match, leaving both lists empty.
bool TAutoT::FillTuningMonitorLists(char Group, const QString &SubGroups) {
    MONITOR->clear();
    MONITOR1->clear();
    SignalCount = 0;
    SignalRows.fill(0);
    // The firmware and mode the rows were built for, which RefreshRowsIfStale compares against.
    rowsFirmware_ = FirmwareIndex;
    rowsMode_ = ControlMode;
    QStringList names;
    for (int i = 1; i <= MonitorCount && i <= MaxMonitorSignals; ++i) {
        const ParamRec *rec = MonitorList[size_t(i)].get();
        if (!rec || rec->Group != Group || !SubGroups.contains(QLatin1Char(rec->SubGroup)) ||
            !SignalDisplayOffers(SignalDisplay::AutoTuning, rec->EditType) || !RecordPresent(*rec))
            continue;
        // Index 0 is unused, so at most size minus 1 rows are filled and the rest are dropped.
        if (SignalCount + 1 >= int(SignalRows.size()))
            break;
        ++SignalCount;
        SignalRows[size_t(SignalCount)] = Word(i);
        names << rec->Name;
    }
    if (SignalCount == 0)
        return false;
    MONITOR->addItems(names);
    MONITOR1->addItems(names);
    return true;
}

// Rebuilds the lists only when the firmware or control mode changed since the last fill. Each old
// position is kept, clipped to the new length; with empty lists the index becomes -1, meaning no
// selection.
void TAutoT::RefreshRowsIfStale() {
    if (rowsFirmware_ == FirmwareIndex && rowsMode_ == ControlMode)
        return;
    const int first = MONITOR->currentIndex(), second = MONITOR1->currentIndex();
    const bool any = FillTuningMonitorLists('U', QStringLiteral("1"));
    MONITOR->setEnabled(any);
    MONITOR1->setEnabled(any);
    MONITOR->setCurrentIndex(std::min(first, MONITOR->count() - 1));
    MONITOR1->setCurrentIndex(std::min(second, MONITOR1->count() - 1));
}

void TAutoT::SetTimer1(bool on) {
    // Acts only on a change, so repeated calls never register the window twice.
    if (on == timer1_)
        return;
    timer1_ = on;
    if (on)
        scheduler_->StartSelfPaced(*this, Timer1Interval);
    else
        scheduler_->StopSelfPaced(*this);
}

void TAutoT::SpeedButton2Click() {
    caption_.Update();
    if (CommOnline) {
        // The timer is turned on here too, since a show while the panel was offline left it off.
        SetTimer1(true);
        StartRequest = true;
    } else {
        MessageDlg(QStringLiteral("Auto Tuning Start Command is only available ONLINE!"),
                   MsgKind::Information, MsgButtons::OK);
    }
}

void TAutoT::Timer1Timer(LineTurn &turn) {
    // A turn that arrives before FormShow finishes, or after the timer was switched off, does
    // nothing.
    if (!Ready || !timer1_)
        return;
    if (ConnectionType == 0 || !CommOnline || NetworkScanned)
        UPDATE_STATUS(turn);
}

void TAutoT::ShowStation(Word station) {
    // A different drive clears the light and the displays, so values read from the previous drive
    // are not shown as this one's.
    if (station != shownStation_)
        ClearReadings();
    shownStation_ = station;
    StationLabel->setText(StationText(station));
}

void TAutoT::ClearReadings() {
    AUTOTUNE_LED->SetActive(false);
    for (SevenSegmentDisplay *display : {DISPLAY1, DISPLAY2}) {
        display->SetPrecision(0);
        display->SetValue(0);
    }
}

// Three digits, zero-padded: station 5 gives "Drive: Node 005".
QString TAutoT::StationText(Word station) {
    return QStringLiteral("Drive: Node %1").arg(station, 3, 10, QLatin1Char('0'));
}

void TAutoT::UPDATE_STATUS(LineTurn &turn) {
    // The show this pass belongs to. A close or a new show changes shown_, and the checks below
    // then end the pass.
    const quint64 shown = shown_;
    caption_.Update();
    // Another window may have chosen another drive meanwhile; the label names the one this pass
    // works on.
    ShowStation(turn.Station());
    if (StartRequest) {
        StartRequest = false;
        // The start request is consumed before the write, so a failed write is not repeated on
        // later turns.
        if (!turn.WriteRegisterQuiet(RegAutoTune, AutoTuneStart)) {
            // Not tried again: the user presses Start once more when the drive answers.
            CommandState->setText(kStartFailed);
            // A failed start ends the pass without reading status or signals.
            AddToEventLog(QStringLiteral("Auto Tuning: Start Command failed"));
            return;
        }
        CommandState->clear();
    }
    if (!Polls(shown))
        return;
    Word status = 0;
    std::optional<bool> running;
    // running stays empty when the read fails, and the light then keeps its last state.
    if (turn.ReadRegisterQuiet(RegStatus, status))
        running = (status & StatusRunning) != 0;
    if (!Polls(shown))
        return;
    if (running)
        AUTOTUNE_LED->SetActive(*running);
    RefreshRowsIfStale();
    if (SignalCount > 0) {
        // The two monitors take turns: 2 becomes 1 (MONITOR into DISPLAY1), then 1 becomes 2
        // (MONITOR1 into DISPLAY2), so each display is refreshed on every second pass.
        Alternation = Alternation == 1 ? 2 : 1;
        ShowSignal(turn, Alternation, shown);
    }
}

void TAutoT::ShowSignal(LineTurn &turn, int counter, quint64 shown) {
    QComboBox *list = counter == 1 ? MONITOR : MONITOR1;
    SevenSegmentDisplay *display = counter == 1 ? DISPLAY1 : DISPLAY2;
    // No selection (-1) is read as item 0. Rows are numbered from 1, so item k maps to
    // SignalRows[k + 1].
    const int item = std::max(0, list->currentIndex());
    if (item >= SignalCount)
        return;
    ParamRec *rec = MonitorList[size_t(SignalRows[size_t(item + 1)])].get();
    if (!rec)
        return;
    // A record with a Scale of 0 or less, or an item titled "-", shows 0 with no decimals and is
    // not read.
    if (rec->Scale > 0 && list->currentText() != QStringLiteral("-")) {
        Word raw = 0;
        // A failed read or an empty decode leaves the display as it was.
        if (!turn.ReadRegisterQuiet(rec->Tag, raw))
            return;
        if (!Polls(shown))
            return;
        if (const auto v = DecodeTuningMonitor(*rec, raw)) {
            display->SetPrecision(v->Decimals);
            display->SetValue(v->Value);
        }
    } else {
        display->SetPrecision(0);
        display->SetValue(0);
    }
}

void TAutoT::SpeedButton1Click() {
    reject();
}

// Close, Esc and the close box all end here, so no polling goes on behind a hidden window.
void TAutoT::reject() {
    FormClose();
    QDialog::reject();
}

void TAutoT::FormClose() {
    // A pass still waiting on a read sees the changed counter and stops before touching the
    // widgets again.
    ++shown_;
    SetTimer1(false);
    StartRequest = false;
    caption_.Follow(nullptr);
}

void TAutoT::HELPClick() {
    GetHelp(QStringLiteral("AutoTuning"));
}

void RunAutoTuneWindow(LinkScheduler &scheduler, QWidget *parent) {
    // The window made at start-up; without one, a window made for this use.
    TAutoT *kept =
        parent ? parent->findChild<TAutoT *>(QStringLiteral("AutoT"), Qt::FindDirectChildrenOnly) : nullptr;
    // A window made here is owned by this function and destroyed when it returns, after RunDialog.
    std::unique_ptr<TAutoT> own;
    if (!kept) {
        own = std::make_unique<TAutoT>(scheduler, parent);
        kept = own.get();
    }
    // A window found as a child may never have been built, so its widgets are made before the
    // dialog runs.
    kept->EnsureBuilt();
    Messages().RunDialog(*kept, QStringLiteral("AutoT"), kept->windowTitle());
}
