#pragma once
// One run of the trend recorder apart from its window: the trigger that gates the sweeps, the
// sweep counts that decide when a line is recorded, the channels with their signals and values,
// the recording buffer the chart draws, its time points from the session's own clock, and the
// recording file with the lines the sweeps make.
// Acquisition and playback write it; the window shows it and hands it the user's commands. No
// widget is read here.
#include "model/records.h"
#include "model/signalkind.h"
#include "platform/system.h"
#include "trend/trendbuffer.h"
#include "trend/trendfile.h"
#include "trend/trendsignals.h"

#include <array>
#include <functional>
#include <memory>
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
    // The end of a sweep whose gate was open; a line is due only with the recorder on.
    SweepEnd EndSweep(bool failed);
    // A run starts, or the recording restarts: the divisor counts from nothing.
    void ResetSweeps();
    int GoodSweeps() const { return goodSweeps_; }
    int FailedSweeps() const { return failedSweeps_; }

    // ---- the channels, index 1..6 (0 unused)
    std::array<int, 7> TrendChannelSignal{};   // signal combo item + 1
    std::array<double, 7> TrendChannelValue{}; // last value; 0 for a channel not used
    // The channels' own levels, used in place of the signal's range where switched on.
    std::array<double, 7> TrendChannelMin{}, TrendChannelMax{};
    std::array<bool, 7> TrendOwnLevels{};
    // The chart shows real values, not percent of a range.
    bool TrendRealValues = false;

    // A value read for a channel and the range it is plotted in by its signal's kind.
    struct Reading {
        double value = 0, max = 0, min = 0;
        // The range's 100 % is a reference read from the drive.
        bool fromReference = false;
    };
    // `raw` of the record at catalogue row `row`, with the references it is read with.
    static Reading ChannelReading(const ParamRec &rec, int row, Word raw, const SignalRefs &refs);
    // What the buffer holds for channel n's value `v` in the range max..min: the value itself for
    // real values, else percent of the channel's own levels where switched on, else of the range.
    double PlottedValue(int n, double v, double max, double min) const;
    // Channel n's point at TrendPointIndex in the buffer: v plotted against max and min as above.
    void PlotValue(int n, double v, double max, double min);
    // As PlottedValue, but no point (NaN) where the percent needs a reference that is 0 or less.
    double PointValue(int n, const Reading &r) const;

    // ---- the recording buffer and its clock
    const std::shared_ptr<TrendBuffer> &Buffer() const { return buffer_; }
    int TrendPointIndex = 0; // the time point values are plotted at
    // The time now in the chart's unit (days since 30 December 1899, local); tests set their own.
    std::function<double()> Clock;
    double Now() const;
    // A new sweep's time point, at now or just after the last point: a full buffer starts again
    // with it and the divisor counts from nothing.
    int AddSweepPoint();

    // ---- the loop's last read and the run's time
    bool TrendKeypadRequested = false; // the keypad is shown after the pass that runs now
    Word TrendRawValue = 0;
    SmallInt TrendReadAddress = 0;
    Word TrendFreqDivisor = TrendRecorderFreqDivisor;
    std::array<Word, 3> TrendElapsedTime{}; // hours, minutes, seconds
    // One second more of the run.
    void TickElapsed();

    // ---- the recording
    TrendRecordFile RecordFile;
    bool TrendRecorderOn = false;
    // The run is to end at its next pass: Stop, a full recorder or a failed write.
    bool TrendStopRequested = false;
    // A new recording: a file with just the header of `header`. False on an error: the recorder is
    // then off, as it is after Recorder Off.
    bool StartRecording(const TrendFileHeader &header,
                        TrendRecordFile::OldFile old = TrendRecordFile::OldFile::Keep);
    // One data line of `values`. A full file ends the run; a failed write ends it too, switches the
    // recorder off and closes the file, keeping the lines written so far.
    TrendRecordFile::Written RecordSweep(const TrendBuffer::Sweep &values);
    // The line of the sweep just ended: the channels' last values.
    TrendRecordFile::Written RecordLastValues();

    TrendSession();

private:
    int goodSweeps_ = 0, failedSweeps_ = 0;
    std::shared_ptr<TrendBuffer> buffer_ = std::make_shared<TrendBuffer>();
    LocalClock clock_;
};
