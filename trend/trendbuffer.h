#pragma once
// One recording of the trend recorder in memory: time points (days since 30 December 1899, the
// local wall clock) and six channels of values that may be unset. Acquisition and the trend
// file reader write it; the file writer, playback and export read it; the trend window's chart
// draws it. Channels are numbered 1..6 here, as the trend window numbers them.
#include "platform/chartdata.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

constexpr int TrendChannels = 6;
// A full recording: the recorder writes at most this many data lines.
constexpr int TrendBufferPoints = 100000;

class TrendBuffer : public ChartData {
public:
    TrendBuffer();

    // Values of one sweep; NaN leaves a channel unset.
    using Sweep = std::array<double, TrendChannels>;
    static constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

    // A time point at `time` with the sweep's values; its index, or -1 when `time` lies before
    // the last point.
    int AddSweep(double time, const Sweep &values);
    void SetChannelValue(int channel, int index, double value) { SetValue(channel - 1, index, value); }
    std::optional<double> ChannelValue(int channel, int index) const { return Value(channel - 1, index); }
    // The six values of a time point, NaN where unset.
    Sweep SweepAt(int index) const;
};
