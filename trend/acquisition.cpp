#include "trend/acquisition.h"

#include "link/netscan.h"
#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/panel.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/stripchart.h"
#include "trend/oscdialogs.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {
// Sample rate items and the sweeps per recorded line; the last item takes the custom divisor.
struct SampleItem {
    const char *text;
    Word divisor;
};
constexpr std::array<SampleItem, 6> SampleItems{
    {{"Ultra Fast", 1}, {"Fast", 5}, {"Medium", 10}, {"Slow", 15}, {"Ultra Slow", 20}, {"Custom", 0}}};
constexpr int CustomItem = TrendCustomRateItem;

QString TwoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Keeps the trigger level edit to the keys of a number, and takes its value on Enter and on leaving.
class LevelKeys : public QObject {
public:
    explicit LevelKeys(TOscilloscope &w) : QObject(&w), w_(w) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                w_.TRIGGERLEVExit();
                return true;
            }
            const QString text = key->text();
            if (text.isEmpty() || !text[0].isPrint())
                return false; // Backspace, cursor keys and the like
            const QChar c = text[0];
            return !(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.'));
        }
        if (event->type() == QEvent::FocusOut)
            w_.TRIGGERLEVExit();
        return QObject::eventFilter(watched, event);
    }

private:
    TOscilloscope &w_;
};
} // namespace

// ---------------------------------------------------------------- the controls

void TOscilloscope::MakeAcquisitionControls() {
    acquisition_ = std::make_unique<TrendAcquisition>(*this);

    QWidget *page = PageControl1->widget(TriggeringPage);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(6, 6, 6, 6);
    auto *trigger = new QGroupBox(QStringLiteral("Trigger"), page);
    auto *g = new QGridLayout(trigger);
    g->setVerticalSpacing(4);
    Triggerchannel = new QComboBox(trigger);
    Triggerchannel->setObjectName(QStringLiteral("Triggerchannel"));
    Triggerchannel->addItem(QStringLiteral("Auto"));
    for (int n = 1; n <= TrendChannels; ++n)
        Triggerchannel->addItem(QStringLiteral("Sig %1").arg(n));
    Triggerchannel->setToolTip(QStringLiteral("Trigger channel"));
    Edge = new QComboBox(trigger);
    Edge->setObjectName(QStringLiteral("Edge"));
    Edge->addItems({QStringLiteral("Rise"), QStringLiteral("Fall")});
    Edge->setToolTip(QStringLiteral("Trigger edge"));
    TRIGGERLEV = new QLineEdit(QStringLiteral("0.00"), trigger);
    TRIGGERLEV->setObjectName(QStringLiteral("TRIGGERLEV"));
    TRIGGERLEV->setMaxLength(8);
    TRIGGERLEV->setMaximumWidth(90);
    TRIGGERLEV->setToolTip(QStringLiteral("Trigger level"));
    TRIGGERLEV->installEventFilter(new LevelKeys(*this));
    Singleshot = new QCheckBox(QStringLiteral("Single shot"), trigger);
    Singleshot->setObjectName(QStringLiteral("Singleshot"));
    auto label = [trigger](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, trigger);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label(QStringLiteral("Channel"), Triggerchannel), 0, 0);
    g->addWidget(Triggerchannel, 0, 1);
    g->addWidget(label(QStringLiteral("Edge"), Edge), 1, 0);
    g->addWidget(Edge, 1, 1);
    g->addWidget(label(QStringLiteral("Level"), TRIGGERLEV), 2, 0);
    g->addWidget(TRIGGERLEV, 2, 1);
    g->addWidget(Singleshot, 3, 0, 1, 2);
    row->addWidget(trigger);

    auto *rate = new QGroupBox(QStringLiteral("Sample Rate"), page);
    auto *rg = new QGridLayout(rate);
    rg->setVerticalSpacing(4);
    SampleBox = new QComboBox(rate);
    SampleBox->setObjectName(QStringLiteral("SampleBox"));
    for (const SampleItem &item : SampleItems)
        SampleBox->addItem(QLatin1String(item.text));
    SampleBox->setToolTip(QStringLiteral("Sample Rate"));
    auto *custom = new QToolButton(rate);
    custom->setObjectName(QStringLiteral("CustRate"));
    custom->setDefaultAction(CustomSampleRate);
    rg->addWidget(SampleBox, 0, 0);
    rg->addWidget(custom, 1, 0);
    rg->setRowStretch(2, 1);
    row->addWidget(rate);
    row->addStretch(1);
    setTabOrder(Triggerchannel, Edge);
    setTabOrder(Edge, TRIGGERLEV);
    setTabOrder(TRIGGERLEV, Singleshot);
    setTabOrder(Singleshot, SampleBox);

    // The sign of a lost link lies over the chart's top corner, in no layout: showing it moves and
    // widens nothing. The elapsed clock goes to the status panel, before the sample count.
    COMMLOSTLABEL = new QLabel(QStringLiteral("Warning Communication Lost"), OSC1);
    COMMLOSTLABEL->setObjectName(QStringLiteral("COMMLOSTLABEL"));
    COMMLOSTLABEL->setStyleSheet(
        QStringLiteral("color: #d00000; font-weight: bold; background: white; padding: 1px 4px;"));
    COMMLOSTLABEL->adjustSize();
    COMMLOSTLABEL->move(4, 4);
    COMMLOSTLABEL->hide();
    auto *line = findChild<QWidget *>(QStringLiteral("StatusLine"));
    if (!(line && Timelabel)) {
        auto *elapsed = new QLabel(QStringLiteral("Elapsed:"), this);
        Timelabel = new QLabel(QStringLiteral("00:00.00"), this);
        Timelabel->setObjectName(QStringLiteral("Timelabel"));
        Timelabel->setMinimumWidth(Timelabel->fontMetrics().horizontalAdvance(QStringLiteral("000:00.00")));
        auto *panel = findChild<QWidget *>(QStringLiteral("StatusPanel"));
        auto *h = panel ? qobject_cast<QHBoxLayout *>(panel->layout()) : nullptr;
        if (h) {
            const int at = std::max(0, h->indexOf(static_cast<QWidget *>(POSREADOUT)) - 1);
            h->insertWidget(at, elapsed);
            h->insertWidget(at + 1, Timelabel);
        } else if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(elapsed);
            row->addWidget(Timelabel);
            box->addLayout(row);
        }
    }

    Elapsedtime = new QTimer(this);
    Elapsedtime->setObjectName(QStringLiteral("Elapsedtime"));
    Elapsedtime->setInterval(1000);
    connect(Elapsedtime, &QTimer::timeout, this, [this] { ElapsedtimeTimer(); });

    for (QAction *a : {Start1, Stop1, Keypad1, CustomSampleRate})
        addAction(a);
    connect(Start1, &QAction::triggered, this, [this] { StartBClick(); });
    connect(Stop1, &QAction::triggered, this, [this] { StopBClick(); });
    connect(Keypad1, &QAction::triggered, this, [this] { DigitalOperator1Click(); });
    connect(SampleBox, &QComboBox::currentIndexChanged, this, [this] { SampleboxChange(); });
    // The menus' "Sample Rate" offers the box's items.
    auto *rates = new QMenu(this);
    rates->setObjectName(QStringLiteral("SampleRateMenu"));
    auto *group = new QActionGroup(rates);
    for (int i = 0; i < int(SampleItems.size()); ++i) {
        QAction *item = rates->addAction(QLatin1String(SampleItems[size_t(i)].text));
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { SampleBox->setCurrentIndex(i); });
    }
    SampleRate->setMenu(rates);
    connect(SampleBox, &QComboBox::currentIndexChanged, rates, [rates](int i) {
        const QList<QAction *> items = rates->actions();
        for (int k = 0; k < int(items.size()); ++k)
            items[k]->setChecked(k == i);
    });
    rates->actions().first()->setChecked(true);
    connect(Triggerchannel, &QComboBox::currentIndexChanged, this, [this] { TriggerchannelChange(); });
    connect(Edge, &QComboBox::currentIndexChanged, this, [this] { EdgeChange(); });
    connect(Singleshot, &QCheckBox::toggled, this, [this](bool on) { session_->TrendSingleShot = on; });
    SampleboxChange();
}

bool TOscilloscope::Acquiring() const {
    return acquisition_ && acquisition_->Running();
}

// ---------------------------------------------------------------- sample rate and trigger

void TOscilloscope::SampleboxChange() {
    CustomSampleRate->setEnabled(false);
    const int i = SampleBox->currentIndex();
    if (i < 0 || i >= int(SampleItems.size()))
        session_->TrendSampleDivisor = 10;
    else if (i == CustomItem) {
        session_->TrendSampleDivisor = TrendCustomDivisor;
        CustomSampleRate->setEnabled(SampleBox->isEnabled());
    } else
        session_->TrendSampleDivisor = SampleItems[size_t(i)].divisor;
}

void TOscilloscope::CustRateClick() {
    std::optional<int> v;
    if (CustomRateDialog) {
        v = CustomRateDialog();
    } else {
        TSMP dialog(this);
        dialog.FormShow();
        Messages().RunDialog(dialog, QStringLiteral("TSMP"), dialog.windowTitle());
        v = int(TSMP::SampleDialogValue);
    }
    if (!v)
        return;
    TrendCustomDivisor = Word(std::clamp(*v, 1, 65535));
    if (SampleBox->currentIndex() == CustomItem)
        session_->TrendSampleDivisor = TrendCustomDivisor;
}

void TOscilloscope::TriggerchannelChange() {
    const int i = Triggerchannel->currentIndex();
    if (i == 0) {
        if (Acquiring())
            session_->DisarmTrigger();
        else
            session_->TrendTriggerChannel = 0;
    } else if (i >= 1 && i <= TrendChannels && Signal[size_t(i)]->currentIndex() == 0) {
        session_->DisarmTrigger();
    }
}

void TOscilloscope::EdgeChange() {
    session_->TrendTriggerFalling = Edge->currentIndex() == 1;
}

void TOscilloscope::TRIGGERLEVExit() {
    session_->TrendTriggerLevel = TrendLevelValue(TRIGGERLEV->text());
    TRIGGERLEV->setText(QString::number(session_->TrendTriggerLevel, 'f', 2));
}

// ---------------------------------------------------------------- elapsed time

void TOscilloscope::ElapsedtimeTimer() {
    FollowPort();
    // A run's time counts from its first pass, not from its reference reads.
    if (!TrendRunning || (Acquiring() && acquisition_->ReadingReferences()))
        return;
    session_->TickElapsed();
    const Word h = session_->TrendElapsedTime[0], m = session_->TrendElapsedTime[1],
               s = session_->TrendElapsedTime[2];
    Timelabel->setText(TwoDigits(h) + QLatin1Char(':') + TwoDigits(m) + QLatin1Char('.') + TwoDigits(s));
}

void TOscilloscope::DigitalOperator1Click() {
    if (!OPERATOR)
        return;
    LinkScheduler &scheduler = acquisition_->Scheduler();
    // Shown by the scheduler after the pass that runs now, offline as this window is.
    session_->TrendKeypadRequested = !scheduler.KeypadIsOpen() && Acquiring();
    scheduler.ShowKeypadFor(ReaderRole::Trend, TrendOffline, this);
}

// ---------------------------------------------------------------- the passes

double TrendLevelValue(const QString &text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.left(10).trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

TrendAcquisition::TrendAcquisition(TOscilloscope &window) : w_(window) {}

TrendAcquisition::~TrendAcquisition() {
    if (running_)
        Scheduler().StopReader(ReaderRole::Trend);
}

int TrendAcquisition::GoodSweeps() const {
    return w_.Session().GoodSweeps();
}

int TrendAcquisition::FailedSweeps() const {
    return w_.Session().FailedSweeps();
}

LinkScheduler &TrendAcquisition::Scheduler() {
    return w_.Line();
}

QComboBox *TrendAcquisition::NodeCombo(int n) const {
    return w_.findChild<QComboBox *>(QStringLiteral("NODE%1").arg(n));
}

Word TrendAcquisition::ChannelStation(int n) const {
    if (ConnectionType != 0) {
        // Read in every pass, since the user may choose another node during the run.
        const QComboBox *combo = running_ ? nodes_[size_t(n)].data() : NodeCombo(n);
        return combo ? Word(NodeItemAddress(combo->currentText())) : Word(0);
    }
    return StationAddress >= 1 && StationAddress <= MaxNodes ? StationAddress : Word(0);
}

void TrendAcquisition::Begin(std::vector<Reference> references) {
    running_ = true;
    turnEnded_ = true;
    references_ = std::move(references);
    nextReference_ = 0;
    refsStation_.fill(0);
    w_.Session().ResetSweeps();
    ShowLinkLost(false);
    if (references_.empty())
        BeginPasses();
    Scheduler().StartReader(ReaderRole::Trend, *this);
}

void TrendAcquisition::BeginPasses() {
    references_.clear();
    nextReference_ = 0;
    sweepOpen_ = false;
    sweepFailed_ = false;
    channel_ = 6;
    w_.Session().ResetSweeps();
    refreshes_ = 0;
    shownSamples_ = w_.Session().RecordFile.TrendRecordedSamples;
    labelDue_.fill(false);
    refreshDue_ = false;
    noStationSaid_.fill(false);
    for (int n = 1; n <= TrendChannels; ++n)
        nodes_[size_t(n)] = NodeCombo(n);
    // The chart collects the changes of a run and draws them at the refreshes.
    w_.OSC1->BeginUpdate();
    chartBracket_ = true;
    sinceRefresh_.start();
    sinceReadout_.start();
    // The count of the file this run records into, a new one's 0 included.
    w_.POSREADOUT->SetValue(shownSamples_);
}

void TrendAcquisition::End() {
    if (!running_)
        return;
    running_ = false;
    turnEnded_ = true;
    references_.clear();
    nextReference_ = 0;
    if (Scheduler().ReaderRunning(ReaderRole::Trend))
        Scheduler().StopReader(ReaderRole::Trend);
    Refresh(true);
    if (chartBracket_) {
        chartBracket_ = false;
        w_.OSC1->EndUpdate();
    }
}

bool TrendAcquisition::ShouldEnd() const {
    // A read waits in a nested event loop: Stop, Exit or the close box may have come meanwhile.
    return w_.Session().TrendStopRequested || !w_.isVisible();
}

void TrendAcquisition::Finish() {
    // Every end of a run, whoever asked for it, is a Stop.
    if (running_)
        w_.StopBClick();
}

void TrendAcquisition::LinkStep(LineTurn &turn) {
    if (!running_)
        return;
    turnEnded_ = true;
    if (ShouldEnd()) {
        Finish();
        return;
    }
    w_.Session().TrendKeypadRequested = Scheduler().KeypadRequested(ReaderRole::Trend);
    if (Scheduler().Token() > 1)
        return; // not our turn: no read, no step, no line
    turnEnded_ = false;
    if (nextReference_ < references_.size()) {
        ReadReference(turn);
        return;
    }
    if (channel_ == 6) {
        // Once per sweep, before channel 1: the gate holds for the whole sweep.
        if (w_.Session().TriggerWaits()) {
            if (!JudgeTrigger(turn)) {
                turnEnded_ = true;
                return;
            }
        } else {
            w_.Session().JudgeGate(std::nullopt);
        }
        BeginSweep();
    }
    channel_ = channel_ % TrendChannels + 1;
    ReadChannel(turn, channel_);
    if (!running_)
        return;
    if (channel_ == TrendChannels) {
        EndSweep();
        turnEnded_ = true;
    }
}

// A pass of its own: the trigger channel's read and the gate. False when the sweep does not begin.
bool TrendAcquisition::JudgeTrigger(LineTurn &turn) {
    const int t = w_.Session().TrendTriggerChannel;
    const ParamRec *rec = w_.ChannelRecord(t);
    const Word station = ChannelStation(t);
    if (!rec || station == 0) {
        w_.Session().JudgeGate(std::nullopt);
        return false;
    }
    const size_t i = size_t(t);
    const SignalRefs refs = SlotSignalRefs(t);
    w_.Session().TrendFreqDivisor = Word(refs.FreqDivisor);
    Word raw = 0;
    RefreshIfDue();
    const bool ok = turn.ForNode(station).ReadRegisterQuiet(rec->Tag, raw);
    if (!running_)
        return false;
    if (ShouldEnd()) {
        Finish();
        return false;
    }
    if (!ok) {
        w_.Session().JudgeGate(std::nullopt);
        // A gate that stays shut for want of the drive must not look like a waiting trigger.
        ShowLinkLost(true);
        if (!Scheduler().PortOpen())
            Finish(); // the link has said so already, once
        return false;
    }
    ShowLinkLost(false);
    const double v =
        RawToSignalValue(w_.Catalogue.Rows[size_t(w_.Session().TrendChannelSignal[i])], raw, refs);
    const bool pass = w_.Session().JudgeGate(v);
    // A shut gate makes no sweep that could take the sign away: this read was good.
    if (!pass)
        ShowLinkLost(false);
    return pass;
}

void TrendAcquisition::BeginSweep() {
    sweepOpen_ = true;
    sweepFailed_ = false;
    sweepMixed_ = false;
    w_.Session().AddSweepPoint();
    refreshDue_ = true;
}

void TrendAcquisition::ReadChannel(LineTurn &turn, int n) {
    const size_t i = size_t(n);
    const ParamRec *rec = w_.ChannelRecord(n);
    if (!rec || rec->Scale < 0) {
        w_.Session().TrendChannelValue[i] = 0;
        return;
    }
    const Word station = ChannelStation(n);
    if (station == 0) {
        // A node combo that lost its selection during the run: nothing is read for it.
        sweepFailed_ = true;
        if (!noStationSaid_[i]) {
            noStationSaid_[i] = true;
            AddToEventLog(QStringLiteral("Trend Recorder: Signal %1 has no network node selected!").arg(n));
        }
        return;
    }
    w_.Session().TrendReadAddress = SmallInt(station);
    const SignalRefs refs = SlotSignalRefs(n);
    w_.Session().TrendFreqDivisor = Word(refs.FreqDivisor);
    // What is drawn now is drawn while this read is on the wire.
    RefreshIfDue();
    Word raw = 0;
    const bool ok =
        ReadChannelReferences(turn, n, station) && turn.ForNode(station).ReadRegisterQuiet(rec->Tag, raw);
    if (!running_)
        return;
    if (ShouldEnd()) {
        Finish();
        return;
    }
    if (ChannelStation(n) != station) {
        // Another node was picked while the read waited: nothing of the node before is drawn or
        // shown under its name.
        sweepMixed_ = true;
        return;
    }
    if (!ok) {
        sweepFailed_ = true;
        // Shown from this read on, not at the end of the sweep: until a whole sweep is good again.
        ShowLinkLost(true);
        // Nothing more can be read: the link's one message, not one per pass.
        if (!Scheduler().PortOpen())
            Finish();
        return; // the channel keeps its last value
    }
    w_.Session().TrendRawValue = raw;
    // The plotted value and its range by the signal's kind.
    const int row = w_.Catalogue.Rows[size_t(w_.Session().TrendChannelSignal[i])];
    const TrendSession::Reading r = TrendSession::ChannelReading(*rec, row, raw, SlotSignalRefs(n));
    const double v = r.value;
    w_.Plot_array(n, v, r.max, r.min, false);
    // A reference of 0 or less is no 100 %: the value shows, the chart gets no point where the
    // point needs that 100 % (not for real values, nor for the channel's own levels).
    if (r.fromReference && !(r.max > 0) && std::isnan(w_.Session().PointValue(n, r)))
        w_.Buffer()->SetChannelValue(n, w_.Session().TrendPointIndex, TrendBuffer::NoValue);
    w_.Session().TrendChannelValue[i] = v;
    labelDue_[i] = true;
    refreshDue_ = true;
}

bool TrendAcquisition::ReadChannelReferences(LineTurn &turn, int n, Word station) {
    const size_t i = size_t(n);
    // A single drive's references were read at Start for every channel.
    if (ConnectionType == 0 || refsStation_[i] == station)
        return true;
    LineTurn node = turn.ForNode(station);
    Word frequency = 0, current = 0, voltage = 0;
    const auto read = [&](Word reg, Word &value) {
        return node.ReadRegisterQuiet(reg, value) && running_ && !ShouldEnd();
    };
    if (!read(RegMaxFrequency, frequency) || !read(RegMotorRatedCurrent, current) ||
        !read(RegMotorRatedVoltage, voltage))
        return false;
    SlotMaxFrequency[i] = frequency / 100.0f;
    SlotMotorCurrent[i] = current / 10.0f;
    SlotMotorVoltage[i] = voltage / 10.0f;
    refsStation_[i] = station;
    return true;
}

void TrendAcquisition::EndSweep() {
    if (!sweepOpen_)
        return;
    sweepOpen_ = false;
    if (sweepMixed_)
        return; // neither good nor failed: the next sweep reads the node picked
    switch (w_.Session().EndSweep(sweepFailed_)) {
    case TrendSession::SweepEnd::Failed:
        ShowLinkLost(true);
        return;
    case TrendSession::SweepEnd::Counted:
        ShowLinkLost(false);
        break;
    case TrendSession::SweepEnd::LineDue:
        ShowLinkLost(false);
        // The file may have been closed while a read waited.
        if (w_.Session().RecordFile.TrendRecordFileOpen)
            w_.ShowWrittenSample(w_.Session().RecordLastValues());
        break;
    }
    if (w_.Session().TrendStopRequested)
        Finish(); // a full recorder or a write error
}

void TrendAcquisition::ShowLinkLost(bool lost) {
    if (w_.COMMLOSTLABEL && w_.COMMLOSTLABEL->isVisibleTo(&w_) != lost) {
        if (lost) {
            // Inside the plot's top corner: the axis labels beside it stay readable.
            const QPointF corner = w_.OSC1->PlotRect().topLeft();
            w_.COMMLOSTLABEL->move(int(std::ceil(corner.x())) + 4, int(std::ceil(corner.y())) + 4);
        }
        w_.COMMLOSTLABEL->setVisible(lost);
        if (lost)
            w_.COMMLOSTLABEL->raise();
    }
}

void TrendAcquisition::RefreshIfDue() {
    if (refreshDue_ && sinceRefresh_.elapsed() >= RefreshMs)
        Refresh();
}

void TrendAcquisition::Refresh(bool last) {
    refreshDue_ = false;
    sinceRefresh_.restart();
    ++refreshes_;
    for (int n = 1; n <= TrendChannels; ++n)
        if (labelDue_[size_t(n)]) {
            labelDue_[size_t(n)] = false;
            w_.ShowChannelValue(n, w_.Session().TrendChannelValue[size_t(n)]);
        }
    if (w_.Session().RecordFile.TrendRecordedSamples != shownSamples_ &&
        (last || sinceReadout_.elapsed() >= ReadoutMs)) {
        sinceReadout_.restart();
        shownSamples_ = w_.Session().RecordFile.TrendRecordedSamples;
        w_.POSREADOUT->SetValue(shownSamples_);
    }
    if (chartBracket_) {
        w_.OSC1->EndUpdate();
        w_.OSC1->BeginUpdate();
    }
}
