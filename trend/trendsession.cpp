/*
 * Holds one recorder run's state and the rules acting on it. JudgeGate decides whether a sweep
 * runs, and EndSweep counts good sweeps against TrendSampleDivisor. PlotValue writes values at
 * TrendPointIndex, which AddSweepPoint sets, so a sweep's point must be added before its values
 * are plotted. RecordSweep turns a failed write or a full file into a stop request.
 */
#include "trend/trendsession.h"

#include "model/vardrive.h"
#include "trend/trendsignals.h"

#include <cmath>

namespace {
constexpr double DayZero = 25569.0; // 1 January 1970 in days since 30 December 1899
constexpr double MsPerDay = 86400000.0;
} // namespace

TrendSession::TrendSession() {
    // Channels start with own levels 0..100 and the first signal item; index 0 stays unused.
    for (int n = 1; n <= TrendChannels; ++n) {
        TrendChannelMin[size_t(n)] = 0;
        TrendChannelMax[size_t(n)] = 100;
        TrendChannelSignal[size_t(n)] = 1;
    }
}

bool TrendSession::ArmTrigger(Word channel, double level, bool channelUsed) {
    TrendTriggerChannel = channel;
    TrendTriggerLevel = level;
    // Channel 0 (Auto) or an unused channel leaves the trigger off, so JudgeGate opens every gate.
    TrendTriggerArmed = channel != 0 && channelUsed;
    return TrendTriggerArmed;
}

bool TrendSession::JudgeGate(std::optional<double> triggerValue) {
    if (!TrendTriggerArmed)
        return TrendGateOpen = true;
    if (!triggerValue)
        return TrendGateOpen = false;
    const double v = *triggerValue;
    // Falling opens at or below the level, rising at or above it, so a value equal to the level
    // opens either way.
    TrendGateOpen = TrendTriggerFalling ? v <= TrendTriggerLevel : v >= TrendTriggerLevel;
    if (TrendGateOpen && TrendSingleShot)
        TrendTriggerArmed = false;
    return TrendGateOpen;
}

TrendSession::SweepEnd TrendSession::EndSweep(bool failed) {
    if (failed) {
        ++failedSweeps_;
        return SweepEnd::Failed;
    }
    ++goodSweeps_;
    // With the recorder off the count is left alone. With divisor 3 the first two good sweeps
    // return Counted and the third returns LineDue, resetting the count; a divisor of 0 or 1 makes
    // every sweep a line.
    if (!TrendRecorderOn || ++TrendSweepCount < TrendSampleDivisor)
        return SweepEnd::Counted;
    TrendSweepCount = 0;
    return SweepEnd::LineDue;
}

void TrendSession::PlotValue(int n, double v, double max, double min) {
    buffer_->SetChannelValue(n, TrendPointIndex, PlottedValue(n, v, max, min));
}

void TrendSession::ResetSweeps() {
    TrendSweepCount = 0;
    goodSweeps_ = failedSweeps_ = 0;
}

TrendSession::Reading TrendSession::ChannelReading(const ParamRec &rec, int row, Word raw,
                                                   const SignalRefs &refs) {
    Reading r{RawToSignalValue(row, raw, refs), rec.Max, rec.Min, false};
    // Kinds 3, 4, 6 and 8 take 0 up to a drive reference, kind 7 a fixed 0..50 and kinds 20..32
    // 0..1; any other kind keeps the record's Max and Min.
    switch (rec.EditType) {
    case 3:
        r.max = refs.MotorCurrent, r.min = 0, r.fromReference = true;
        break;
    case 4:
        r.max = refs.MaxFrequency, r.min = 0, r.fromReference = true;
        break;
    case 6:
        r.max = refs.MotorVoltage, r.min = 0, r.fromReference = true;
        break;
    case 7:
        r.max = 50, r.min = 0;
        break;
    case 8:
        r.max = SignalRefKind8, r.min = 0, r.fromReference = true;
        break;
    default:
        if (rec.EditType >= 20 && rec.EditType <= 32)
            r.max = 1, r.min = 0;
        break;
    }
    return r;
}

double TrendSession::PlottedValue(int n, double v, double max, double min) const {
    if (TrendRealValues)
        return v;
    if (n >= 1 && n <= TrendChannels && TrendOwnLevels[size_t(n)])
        return TrendPercent(v, TrendChannelMax[size_t(n)], TrendChannelMin[size_t(n)]);
    return TrendPercent(v, max, min);
}

double TrendSession::PointValue(int n, const Reading &r) const {
    const bool ownLevels = n >= 1 && n <= TrendChannels && TrendOwnLevels[size_t(n)];
    // A reference max of 0, below 0 or NaN gives no percent. Real values and own levels do not use
    // that max, so they still plot.
    if (r.fromReference && !(r.max > 0) && !TrendRealValues && !ownLevels)
        return TrendBuffer::NoValue;
    return PlottedValue(n, r.value, r.max, r.min);
}

double TrendSession::Now() const {
    if (Clock)
        return Clock();
    // A set Clock wins; otherwise epoch milliseconds become days, so the epoch itself gives 25569.
    return DayZero + double(clock_.MSecsSinceEpoch()) / MsPerDay;
}

int TrendSession::AddSweepPoint() {
    // A full buffer is emptied and the divisor restarts, so the new point begins a fresh chart.
    if (buffer_->PointCount() >= TrendBufferPoints) {
        buffer_->Clear();
        TrendSweepCount = 0;
    }
    TrendPointIndex = buffer_->AddTimePointAtOrAfter(Now());
    return TrendPointIndex;
}

bool TrendSession::StartRecording(const TrendFileHeader &header, TrendRecordFile::OldFile old) {
    if (RecordFile.WriteHeader(header, TrendRecordFileName(), old))
        return true;
    // With the recorder off, EndSweep no longer reports LineDue.
    TrendRecorderOn = false;
    return false;
}

TrendRecordFile::Written TrendSession::RecordSweep(const TrendBuffer::Sweep &values) {
    const TrendRecordFile::Written w = RecordFile.WriteSample(values);
    switch (w) {
    case TrendRecordFile::Written::Line:
        break;
    case TrendRecordFile::Written::Failed:
        TrendStopRequested = true;
        TrendRecorderOn = false;
        // The file is not written again until a new header.
        RecordFile.Close();
        break;
    case TrendRecordFile::Written::Full:
        // A full file requests a stop but leaves the recorder on and the file open.
        TrendStopRequested = true;
        break;
    }
    return w;
}

TrendRecordFile::Written TrendSession::RecordLastValues() {
    const auto &c = TrendChannelValue;
    return RecordSweep({c[1], c[2], c[3], c[4], c[5], c[6]});
}

void TrendSession::TickElapsed() {
    Word &h = TrendElapsedTime[0], &m = TrendElapsedTime[1], &s = TrendElapsedTime[2];
    // Seconds carry into minutes and minutes into hours: 0:59:59 becomes 1:00:00, and hours have
    // no cap.
    if (++s >= 60) {
        s = 0;
        if (++m >= 60) {
            m = 0;
            ++h;
        }
    }
}
