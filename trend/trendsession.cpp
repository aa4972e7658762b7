#include "trend/trendsession.h"

bool TrendSession::ArmTrigger(Word channel, double level, bool channelUsed) {
    TrendTriggerChannel = channel;
    TrendTriggerLevel = level;
    TrendTriggerArmed = channel != 0 && channelUsed;
    return TrendTriggerArmed;
}

bool TrendSession::JudgeGate(std::optional<double> triggerValue) {
    if (!TrendTriggerArmed)
        return TrendGateOpen = true;
    if (!triggerValue)
        return TrendGateOpen = false;
    const double v = *triggerValue;
    TrendGateOpen = TrendTriggerFalling ? v <= TrendTriggerLevel : v >= TrendTriggerLevel;
    if (TrendGateOpen && TrendSingleShot)
        TrendTriggerArmed = false;
    return TrendGateOpen;
}

TrendSession::SweepEnd TrendSession::EndSweep(bool failed, bool recorderOn) {
    if (failed) {
        ++failedSweeps_;
        return SweepEnd::Failed;
    }
    ++goodSweeps_;
    if (!recorderOn || ++TrendSweepCount < TrendSampleDivisor)
        return SweepEnd::Counted;
    TrendSweepCount = 0;
    return SweepEnd::LineDue;
}

void TrendSession::ResetSweeps() {
    TrendSweepCount = 0;
    goodSweeps_ = failedSweeps_ = 0;
}
