// The monitor panel's run: Start, its reads of the references and the PID state, the loop's
// passes over the slots and the PID slot, and Stop.
#include "panels/monitor.h"

#include "link/errform.h"
#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/lostlinksign.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/stripchart.h"
#include "platform/system.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {
const QString kCommFailed =
    QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry.");
const QString kSelectSignal =
    QStringLiteral("Please select any of the monitor signals located below the meters or "
                   "enable the PID control inside the drive.");
const QString kCursorHint = QStringLiteral("Click here to activate cursor");

// The built-in list numbers of the PID pass's signals.
constexpr int RowPidFeedback = 8, RowPidInput = 9, RowOutputFrequency = 3;

void Log(const QString &text) {
    ::AddToEventLog(text);
}

// The lost-link sign of one pass's reads comes with the first attempt that fails, not after the
// last, and dims the pass's display. The read's end settles both: given up, the display stays dimmed
// until its own next good read; come through, it is bright and the sign goes. Cut short by Stop or
// the close, what the attempts showed goes again.
class EarlySign {
public:
    EarlySign(LostLinkSign &sign, const LinkScheduler &line, int display)
        : sign_(sign), display_(display), was_(sign.Saved()), watch_(sign, line, display) {}
    ~EarlySign() {
        if (!settled_)
            sign_.Restore(was_);
    }
    EarlySign(const EarlySign &) = delete;
    EarlySign &operator=(const EarlySign &) = delete;
    void GaveUp() {
        settled_ = true;
        sign_.ReadFailed(display_);
    }
    void CameThrough() {
        settled_ = true;
        sign_.ReadSucceeded(display_);
    }

private:
    LostLinkSign &sign_;
    const int display_;
    const LostLinkSign::State was_;
    bool settled_ = false;
    const LostLinkWatch watch_;
};
} // namespace

// ---- Start and the loop

void TMoni::StartBClick() {
    if (started_ || !StartB->isEnabled())
        return;
    if (DemoRunning())
        STOPBClick();
    caption_.Update();
    if (!CommOnline || !Scheduler().PortOpen()) {
        // The link was lost since the panel opened: nothing can be read until the program is
        // online again.
        MessageDlg(caption_.OfflineStartText(), MsgKind::Information, MsgButtons::OK);
        return;
    }
    // While another command has the line (a transfer, a scan, the keypad's last send), Start meets
    // its busy answer: nothing is read, now or once that command is over.
    if (Scheduler().LineHeld())
        return;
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
    refsStation_.fill(0);
    NodeNote->clear();
    NodeNote->hide();
    PidNote->clear();
    started_ = true;
    ++run_;
    readsDone_ = false;
    emptyPasses_ = 0;
    Pass = 0;
    sinceRefresh_.invalidate();
    Scheduler().StartReader(ReaderRole::Monitor, *this);
}

void TMoni::LinkStep(LineTurn &turn) {
    if (!started_)
        return;
    if (MonitorStopRequested) {
        EndLoop();
        return;
    }
    if (!Scheduler().PortOpen()) {
        // The port went away under the run (its device removed): nothing more can be read, and
        // the port has said so. The run ends as Stop ends it; the values shown are the last.
        COMMLOSTLABEL->SetLost(true);
        caption_.Update();
        STOPBClick();
        return;
    }
    const quint64 run = run_;
    if (!readsDone_) {
        readsDone_ = true;
        bool ok = false;
        {
            const LostLinkWatch watch(*COMMLOSTLABEL, Scheduler());
            // A close while these reads wait ends them without the error window.
            const CommErrorOwner owner(*this);
            ok = StartReads(turn);
        }
        if (!ok || RunEnded(run))
            return;
        COMMLOSTLABEL->SetLost(false);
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
                SlotPass(turn, Pass);
                read = true;
            } else {
                NoStation(Pass);
            }
        }
    } else if (PidAvailable && PID_ON->IsOn()) {
        if (SlotStation(5) != 0) {
            PidPass(turn);
            read = true;
        } else {
            NoStation(5);
        }
    }
    if (RunEnded(run))
        return; // stopped or closed while the pass read: it shows nothing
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

bool TMoni::StartReads(LineTurn &turn) {
    // Stop or a close during these reads ends them: nothing more is read or shown.
    const quint64 run = run_;
    auto fail = [this, run] {
        if (run != run_)
            return false; // a later Start owns the controls
        const bool stopped = MonitorStopRequested;
        ResetMonitorControls();
        MonitorStopRequested = true;
        COMMLOSTLABEL->SetLost(!stopped);
        if (!stopped && Scheduler().PortOpen()) // a port that went away has said so itself
            MessageDlg(kCommFailed, MsgKind::Warning, MsgButtons::OK);
        return false;
    };
    auto readRef = [this, run, &turn](Word station, Word reg, size_t k, bool all) {
        if (RunEnded(run))
            return false;
        Word v = 0;
        const bool ok = station != 0 && turn.ForNode(station).ReadRegister(reg, v) && !RunEnded(run);
        if (RunEnded(run))
            return false;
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
    auto readGains = [this, run, &turn](Word station) {
        PID_ON->setEnabled(PidAvailable);
        if (!PidAvailable)
            return true;
        Word gain = 0, integral = 0, derivative = 0;
        LineTurn pid = turn.ForNode(station);
        for (auto [reg, value] : {std::pair{RegPidGain, &gain}, std::pair{RegPidIntegralTime, &integral},
                                  std::pair{RegPidDerivativeTime, &derivative}})
            if (RunEnded(run) || !pid.ReadRegisterQuiet(reg, *value) || RunEnded(run))
                return false;
        PidGain = gain;
        PidIntegralTime = integral;
        PidDerivativeTime = derivative;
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
            refsStation_[size_t(n)] = station;
        }
        const Word pid = SlotStation(5);
        Word mode = 0;
        if (RunEnded(run))
            return fail();
        if (pid != 0 && turn.ForNode(pid).ReadRegisterQuiet(RegPidMode, mode)) {
            if (RunEnded(run))
                return fail();
            if (!readRef(pid, RegMaxFrequency, 5, false))
                return fail();
            refsStation_[PidDisplay] = pid;
            if (!pidModeRule(mode))
                return false;
        } else if (RunEnded(run)) {
            return fail();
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
        if (station != 0 && turn.ForNode(station).ReadRegisterQuiet(RegPidMode, mode)) {
            if (RunEnded(run))
                return fail();
            if (!pidModeRule(mode))
                return false;
        } else if (RunEnded(run)) {
            return fail();
        } else {
            PidAvailable = false;
        }
        if (!readGains(station))
            return fail();
        for (Word reg : {RegMaxFrequency, RegMotorRatedVoltage, RegMotorRatedCurrent})
            if (!readRef(station, reg, 0, true))
                return fail();
    }
    if (RunEnded(run))
        return fail();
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

void TMoni::SlotPass(LineTurn &turn, int n) {
    const int row = SlotRow(n);
    const SignalRefs refs = SlotSignalRefs(n);
    MonitorFreqDivisor = Word(refs.FreqDivisor);
    Word raw = 0;
    RefreshIfDue();
    // Each slot dims on its own failure, until its own next good read.
    EarlySign sign(*COMMLOSTLABEL, turn.Scheduler(), n);
    const quint64 run = run_;
    const Word station = SlotStation(n);
    bool ok = ReadSlotReferences(turn, n, station) && !RunEnded(run) &&
              turn.ForNode(station).ReadRegisterQuiet2(MonitorList[size_t(row)]->Tag, raw);
    if (RunEnded(run))
        return;
    if (!ok) {
        sign.GaveUp();
        return; // the meters keep their last values
    }
    sign.CameThrough();
    // Another node was picked while the read waited: nothing of the node before shows under its name.
    if (SlotStation(n) != station)
        return;
    const size_t i = size_t(n);
    shownStation_[i] = station;
    const MonitorReading r = ScaleMonitorValue(row, raw, SlotSignalRefs(n));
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

bool TMoni::ReadSlotReferences(LineTurn &turn, int n, Word station) {
    const size_t i = size_t(n);
    // A single drive's references were read at Start for every slot.
    if (ConnectionType == 0 || refsStation_[i] == station)
        return true;
    const quint64 run = run_;
    LineTurn node = turn.ForNode(station);
    const auto read = [&](Word reg, Word &value) {
        return node.ReadRegisterQuiet2(reg, value) && !RunEnded(run);
    };
    Word frequency = 0;
    if (!read(RegMaxFrequency, frequency))
        return false;
    if (n == PidDisplay) {
        // The knobs show the gains of the node shown, as Start shows them.
        Word gain = 0, integral = 0, derivative = 0;
        if (!read(RegPidGain, gain) || !read(RegPidIntegralTime, integral) ||
            !read(RegPidDerivativeTime, derivative))
            return false;
        PidGain = gain;
        PidIntegralTime = integral;
        PidDerivativeTime = derivative;
        PKNOB->SetPosition(PidGain);
        IKNOB->SetPosition(PidIntegralTime);
        DKNOB->SetPosition(PidDerivativeTime);
    } else {
        Word current = 0, voltage = 0;
        if (!read(RegMotorRatedCurrent, current) || !read(RegMotorRatedVoltage, voltage))
            return false;
        SlotMotorCurrent[i] = current / 10.0f;
        SlotMotorVoltage[i] = voltage / 10.0f;
    }
    SlotMaxFrequency[i] = frequency / 100.0f;
    refsStation_[i] = station;
    return true;
}

void TMoni::PidPass(LineTurn &turn) {
    const Word pidStation = SlotStation(PidDisplay);
    LineTurn pass = turn.ForNode(pidStation);
    const quint64 run = run_;
    auto write = [&](bool &request, Word reg, Knob *knob, Word &drives, const char *what) {
        request = false;
        const Word value = Word(std::lround(knob->Position()));
        // The gain goes to the node whose knob was set, whichever node the panel shows now.
        const Word station = pidSetStation_[size_t(reg - RegPidGain)];
        const bool ok = station != 0 && turn.ForNode(station).WriteRegisterQuiet(reg, value);
        // Told and undone whether or not the run was stopped or the panel closed meanwhile.
        WrittenGain(ok, value, knob, drives, what);
    };
    if (PidSetPRequested)
        write(PidSetPRequested, RegPidGain, PKNOB, PidGain, "P-Gain");
    else if (PidSetIRequested)
        write(PidSetIRequested, RegPidIntegralTime, IKNOB, PidIntegralTime, "I-Time");
    else if (PidSetDRequested)
        write(PidSetDRequested, RegPidDerivativeTime, DKNOB, PidDerivativeTime, "D-Time");
    Word feedback = 0, input = 0, output = 0;
    RefreshIfDue();
    EarlySign sign(*COMMLOSTLABEL, turn.Scheduler(), PidDisplay);
    const bool ok = !RunEnded(run) && ReadSlotReferences(turn, PidDisplay, pidStation) && !RunEnded(run) &&
                    pass.ReadRegisterQuiet2(RegPidFeedback, feedback) && !RunEnded(run) &&
                    pass.ReadRegisterQuiet2(RegPidInput, input) && !RunEnded(run) &&
                    pass.ReadRegisterQuiet2(RegOutputFrequency, output);
    if (RunEnded(run))
        return;
    if (!ok) {
        sign.GaveUp();
        return;
    }
    sign.CameThrough();
    if (SlotStation(PidDisplay) != pidStation)
        return; // read from the node shown before another was picked meanwhile
    shownStation_[PidDisplay] = pidStation;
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

void TMoni::WrittenGain(bool written, Word value, Knob *knob, Word &drives, const char *what) {
    if (written) {
        drives = value;
        PidNote->clear();
        return;
    }
    const QString text = QStringLiteral("%1 %2 was not written to the drive.")
                             .arg(QString::fromLatin1(what), FormatFixed(value, 0));
    Log(QStringLiteral("Monitor Panel: ") + text);
    knob->SetPosition(drives);
    if (isVisible())
        PidNote->setText(text);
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
    // However the run ended (Stop, Exit, the close box, a failure), the chart is the cursor's again.
    PIDCHART->setToolTip(kCursorHint);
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
        EndLoop();
        for (int n = 1; n <= 4; ++n)
            ResetMonitorMaxPointers(Meters[size_t(n)]);
    }
    CloseKeypad();
}
