#pragma once
// One run of the trend recorder apart from its window: the trigger that gates the sweeps and the
// sweep counts that decide when a line is recorded. Acquisition and playback write it; the window
// shows it and hands it the user's commands. No widget is read here.
#include "model/records.h"

#include <optional>

class TrendSession {
public:
    // ---- the trigger
    Word TrendTriggerChannel = 0; // 0: Auto, no trigger
    double TrendTriggerLevel = 0;
    bool TrendTriggerFalling = false;
    bool TrendTriggerArmed = false;
    bool TrendSingleShot = false;
    // This sweep may read, plot and record.
    bool TrendGateOpen = false;

    // Arms the trigger on `channel` for a run that starts now; a channel of 0 or one that reads
    // nothing leaves it off. True when armed.
    bool ArmTrigger(Word channel, double level, bool channelUsed);
    void DisarmTrigger() { TrendTriggerArmed = false; }
    // Whether the sweep about to begin waits for the trigger channel's value.
    bool TriggerWaits() const { return TrendTriggerArmed; }
    // The gate of the sweep about to begin. Without an armed trigger it is open; an armed one
    // judges the trigger channel's value, and keeps the gate shut when that could not be read. A
    // single shot disarms once it lets a sweep through: from then on every sweep passes.
    bool JudgeGate(std::optional<double> triggerValue);

    // ---- sweeps and the lines they make
    Word TrendSweepCount = 0;    // good sweeps since the last recorded line
    Word TrendSampleDivisor = 1; // a line every this many good sweeps
    enum class SweepEnd {
        Failed,  // a read failed: old values, neither recorded nor counted
        Counted, // good, no line due
        LineDue, // good, and the recorder takes a line of it
    };
    // The end of a sweep whose gate was open.
    SweepEnd EndSweep(bool failed, bool recorderOn);
    // A run starts, or the recording restarts: the divisor counts from nothing.
    void ResetSweeps();
    int GoodSweeps() const { return goodSweeps_; }
    int FailedSweeps() const { return failedSweeps_; }

private:
    int goodSweeps_ = 0, failedSweeps_ = 0;
};
