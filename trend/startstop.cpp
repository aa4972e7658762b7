// Start and Stop of the trend recorder and the control states of a run. Start checks and
// prepares in the click; its reference reads are the first steps of the acquisition's reader.
#include "link/errform.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/panel.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/stripchart.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

namespace {
const QString CommFailed =
    QStringLiteral("Communication failed, Trendrecorder stopped!, Press Start to Retry.");
const QString StartOffline = QStringLiteral("Trend Recorder Start Command is only available ONLINE!\r\r"
                                            "Connect the drive and go ONLINE from the main window.");
} // namespace

// ---------------------------------------------------------------- control states

namespace {
void Enable(std::initializer_list<QAction *> actions, bool on) {
    for (QAction *a : actions)
        a->setEnabled(on);
}
} // namespace

void TOscilloscope::Disable_control() {
    Playback1->setEnabled(false);
    Start1->setEnabled(false);
    Stop1->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n)
        Signal[size_t(n)]->setEnabled(false);
    Recording1->setEnabled(false);
    PageControl1->widget(ScalingPage)->setEnabled(false);
}

namespace {
// The chart's hint while a run hides it.
const char *const HintProperty = "k7IdleHint";
} // namespace

// The six playback buttons: a playback has no place in a live chart.
static void TransportControls(TOscilloscope &w, bool on) {
    if (!w.TrendPlayer)
        return;
    TTrendPlayback &p = *w.TrendPlayer;
    if (on && p.TrendAutoPlayback)
        return; // automatic playback keeps its own set
    Enable({p.AutomaticPlayback1, p.Forward1, p.FastForward1, p.HomeStartPoint1, p.FastReverse1, p.Reverse1},
           on);
}

static void RunningControls(TOscilloscope &w) {
    w.Start1->setEnabled(false);
    w.Stop1->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n)
        w.Signal[size_t(n)]->setEnabled(false);
    w.PageControl1->widget(TOscilloscope::ScalingPage)->setEnabled(false);
    // The trigger's edge, level and channel act during a run; only the command is off.
    w.SampleBox->setEnabled(false);
    TransportControls(w, false);
    Enable({w.SampleRate, w.CustomSampleRate, w.ClearB, w.Playback1, w.Trigger1, w.ShowRealValues,
            w.NormalModeOn1, w.CursorModeOn1, w.ZoomModeOn1, w.ScrollModeOn1, w.PrintBtn, w.Export1,
            w.CopytoClipboard1, w.SaveRecord1, w.Recording1, w.Recording_off1},
           false);
    // The Axis page's box asks the same question as the command: it would clear the live chart.
    w.RealVal->setEnabled(false);
    for (const char *name : {"PLAYBACKBAR", "Speedbar"})
        if (auto *bar = w.findChild<QWidget *>(QLatin1String(name)))
            bar->setEnabled(false);
    w.OSC1->setProperty(HintProperty, w.OSC1->toolTip());
    w.OSC1->setToolTip(QString());
    w.Keypad1->setEnabled(true);
}

// What the controls share after a run, however it ended.
static void IdleControls(TOscilloscope &w) {
    w.PageControl1->widget(TOscilloscope::ScalingPage)->setEnabled(true);
    w.SampleBox->setEnabled(true);
    w.RealVal->setEnabled(true);
    TransportControls(w, true);
    for (const char *name : {"PLAYBACKBAR", "Speedbar"})
        if (auto *bar = w.findChild<QWidget *>(QLatin1String(name)))
            bar->setEnabled(true);
    const QVariant hint = w.OSC1->property(HintProperty);
    if (hint.isValid()) {
        w.OSC1->setToolTip(hint.toString());
        w.OSC1->setProperty(HintProperty, QVariant());
    }
    w.Keypad1->setEnabled(false);
}

void TOscilloscope::ResetTrendControlsAfterStop() {
    session_->TrendKeypadRequested = false;
    session_->DisarmTrigger();
    const bool online = !TrendOffline;
    Enable({Start1, PrintBtn, ShowRealValues, NormalModeOn1, CursorModeOn1, ZoomModeOn1, ScrollModeOn1},
           true);
    IdleControls(*this);
    // The signal combos, Open and Triggering stay locked until Stop.
    Trigger1->setEnabled(false);
    Enable({ClearB, SampleRate}, online);
    SampleBox->setEnabled(online);
    SampleboxChange();
    Stop1->setEnabled(false);
    Keypad1->setEnabled(false);
    Recording_off1->setEnabled(session_->TrendRecorderOn);
    Recording1->setEnabled(!session_->TrendRecorderOn);
    Enable({SaveRecord1, Export1, CopytoClipboard1}, !session_->TrendRecorderOn);
}

// ---------------------------------------------------------------- Start and Stop

void TOscilloscope::StartBClick() {
    if (Acquiring())
        return;
    // A window opened online whose link was lost since: nothing can be read, and reading would
    // only report a failed communication.
    if (!TrendOffline && !CommOnline) {
        FollowPort();
        MessageDlg(StartOffline, MsgKind::Information, MsgButtons::OK);
        return;
    }
    // While another command has the line (the keypad's last send before it closes), Start meets
    // its busy answer: it does nothing, now or later.
    if (Line().LineHeld())
        return;
    // Pressed while another window's request waits for its reply (that wait runs this handler),
    // closing the keypad would come inside that wait: Start runs as soon as the line is free.
    if (Line().TransactionPending() || Line().InStep()) {
        Line().RunWhenIdle(this, [this] {
            if (isVisible())
                StartBClick();
        });
        return;
    }
    if (ConnectionType != 0 && CommOnline && !NetworkScanned) {
        MessageDlg(QStringLiteral("Please scan network first!"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    if (StopAutoPlayback)
        StopAutoPlayback();
    LinkScheduler &scheduler = acquisition_->Scheduler();
    if (scheduler.KeypadIsOpen() && OPERATOR)
        OPERATOR->close();
    scheduler.StopKeypadTimer();
    Start1->setEnabled(false);
    session_->TrendSweepCount = 0;
    if (TrendOffline) {
        MessageDlg(QStringLiteral("Option not active, playback mode only!"), MsgKind::Information,
                   MsgButtons::OK);
        return;
    }
    for (int n = 1; n <= TrendChannels; ++n) {
        SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));
        SC[size_t(n)]->setText(QStringLiteral("%1: ").arg(n));
    }
    const Word triggerChannel = Word(std::max(0, Triggerchannel->currentIndex()));
    const double triggerLevel = TrendLevelValue(TRIGGERLEV->text());
    RunningControls(*this);
    session_->TrendStopRequested = false;
    for (int n = 1; n <= TrendChannels; ++n)
        session_->TrendChannelSignal[size_t(n)] = Signal[size_t(n)]->currentIndex() + 1;
    auto used = [this](int n) {
        const ParamRec *rec = ChannelRecord(n);
        return rec && rec->Scale >= 0;
    };
    if (!session_->ArmTrigger(triggerChannel, triggerLevel, used(triggerChannel)) && triggerChannel != 0)
        MessageDlg(QStringLiteral("Trigger channel selected is not activated!"), MsgKind::Information,
                   MsgButtons::OK);
    Trigger1->setEnabled(false);
    session_->TrendElapsedTime = {};
    Timelabel->setText(QStringLiteral("00:00.00"));
    OSC1->BeginUpdate();
    Buffer()->Clear();
    session_->TrendPointIndex = 0;

    // Refused before anything goes on the wire: the run would read nothing, or a broadcast.
    auto refuse = [this](const QString &text) {
        MessageDlg(text, MsgKind::Information, MsgButtons::OK);
        session_->TrendStopRequested = true;
        session_->DisarmTrigger();
        OSC1->EndUpdate();
        Enable_control();
        IdleControls(*this);
        Trigger1->setEnabled(true);
    };
    bool any = false;
    for (int n = 1; n <= TrendChannels; ++n)
        any = any || used(n);
    if (!any) {
        refuse(QStringLiteral("No signal(s) selected!"));
        return;
    }
    if (ConnectionType != 0)
        for (int n = 1; n <= TrendChannels; ++n)
            if (used(n) && acquisition_->ChannelStation(n) == 0) {
                refuse(QStringLiteral("Signal %1 has no network node selected!").arg(n));
                return;
            }

    Keypad1->setEnabled(true);
    for (int n = 1; n <= TrendChannels; ++n) {
        const size_t i = size_t(n);
        const bool on = used(n);
        OSC1->SetChannelVisible(n - 1, on);
        OSC1->SetChannelTitle(n - 1, on ? ChannelRecord(n)->Name : QStringLiteral("-"));
        SC[i]->setEnabled(on);
        SCC[i]->setEnabled(on);
    }
    OSC1->SetTool(StripChart::Tool::Plot);
    const double now = OSC1->Now();
    OSC1->SetXRange(now, now + TrendTimeSpan);
    TrendXAxisMin = OSC1->XMin();
    TrendXAxisMax = OSC1->XMax();
    OSC1->EndUpdate();

    if (session_->TrendRecorderOn)
        AddToEventLog(SampleBox->currentIndex() == TrendCustomRateItem
                          ? QStringLiteral("Start Trend Recorder: Recording ON, Custom Rate: ") +
                                QString::number(TrendCustomDivisor)
                          : QStringLiteral("Start Trend Recorder: Recording ON, Rate:") +
                                SampleBox->currentText());
    else
        AddToEventLog(QStringLiteral("Start Trens Recorder: Recording OFF"));

    // The references, read by the reader's first steps as every read of a live window is: single
    // drive once for all six slots, network for each used channel from its own node.
    struct Kind {
        Word reg;
        float divisor;
        float fallback;
        std::array<float, 7> *target;
    };
    const std::array<Kind, 3> kinds{{{RegMaxFrequency, 100, 60.0f, &SlotMaxFrequency},
                                     {RegMotorRatedCurrent, 10, 100.0f, &SlotMotorCurrent},
                                     {RegMotorRatedVoltage, 10, 460.0f, &SlotMotorVoltage}}};
    std::vector<TrendAcquisition::Reference> references;
    auto add = [&](Word station, int first, int last) {
        for (const Kind &k : kinds)
            references.push_back({station, k.reg, k.divisor, k.fallback, k.target, first, last});
    };
    if (ConnectionType == 0)
        add(StationAddress, 1, TrendChannels);
    else
        for (int n = 1; n <= TrendChannels; ++n)
            if (used(n))
                add(acquisition_->ChannelStation(n), n, n);
    acquisition_->Begin(std::move(references));
}

void TOscilloscope::ReferencesRead() {
    session_->TrendFreqDivisor = TrendRecorderFreqDivisor;
    for (int n = 1; n <= TrendChannels; ++n)
        SlotFreqDivisor[size_t(n)] = 100;
    Keypad1->setEnabled(true);
    TrendPlaybackShown = false;
    if (!Elapsedtime->isActive())
        Elapsedtime->start();
}

void TOscilloscope::ReferencesFailed() {
    session_->TrendStopRequested = true;
    ResetTrendControlsAfterStop();
    // A port that went away has said so itself.
    if (Line().PortOpen())
        MessageDlg(CommFailed, MsgKind::Warning, MsgButtons::OK);
    FollowPort();
}

void TOscilloscope::StopBClick() {
    // Every end of a run offers the demo again, and a demo ends here as a run does.
    if (TrendDemoActive || DemoTimer->isActive())
        StopDemo();
    DemoMode->setEnabled(true);
    AddToEventLog(QStringLiteral("Stop Trend Recorder"));
    session_->TrendStopRequested = true;
    acquisition_->End();
    session_->TrendKeypadRequested = false;
    session_->DisarmTrigger();
    // Offline (a playback) Clear trend and the recorder buttons stay as they are.
    const std::array<QAction *, 6> recorder{ClearB,      Recording1, Recording_off1,
                                            SaveRecord1, Export1,    CopytoClipboard1};
    std::array<bool, 6> was{};
    for (size_t k = 0; k < recorder.size(); ++k)
        was[k] = recorder[k]->isEnabled();
    Enable_control();
    PrintBtn->setEnabled(true);
    Playback1->setEnabled(true);
    if (TrendOffline)
        for (size_t k = 0; k < recorder.size(); ++k)
            recorder[k]->setEnabled(was[k]);
    IdleControls(*this);
    SampleboxChange();
    LinkScheduler &scheduler = acquisition_->Scheduler();
    if (scheduler.KeypadIsOpen() && OPERATOR)
        OPERATOR->close();
    scheduler.StopKeypadTimer();
    FollowPort();
}

// ---------------------------------------------------------------- the references

void TrendAcquisition::ReadReference(LineTurn &turn) {
    const Reference r = references_[nextReference_];
    Word raw = 0;
    bool ok = false;
    {
        // Stopped or closed while the read waited: its error window is answered Abort unseen.
        const CommErrorOwner unseen([this] { return !running_ || ShouldEnd(); });
        ok = r.station != 0 && turn.ForNode(r.station).ReadRegister(r.reg, raw);
    }
    if (!running_)
        return; // Stop came while the read waited
    if (ShouldEnd()) {
        Finish();
        return;
    }
    const float v = ok ? float(raw) / r.divisor : r.fallback;
    for (int k = r.first; k <= r.last; ++k)
        (*r.target)[size_t(k)] = v;
    if (ok && r.first == r.last)
        refsStation_[size_t(r.first)] = r.station;
    if (!ok) {
        // The first failure ends the start: no later register is read.
        running_ = false;
        turnEnded_ = true;
        references_.clear();
        nextReference_ = 0;
        Scheduler().StopReader(ReaderRole::Trend);
        w_.ReferencesFailed();
        return;
    }
    if (++nextReference_ < references_.size())
        return; // a start's references are one turn
    turnEnded_ = true;
    w_.ReferencesRead();
    BeginPasses();
}
