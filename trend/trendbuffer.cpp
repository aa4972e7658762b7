/*
 * Fills and reads the in-memory recording one sweep at a time, mapping a sweep's array positions
 * 0..5 to channels 1..6.
 */
#include "trend/trendbuffer.h"

TrendBuffer::TrendBuffer() : ChartData(TrendChannels, TrendBufferPoints) {}

int TrendBuffer::AddSweep(double time, const Sweep &values) {
    const int index = AddTimePoint(time);
    if (index >= 0)
        for (int n = 1; n <= TrendChannels; ++n)
            SetChannelValue(n, index, values[size_t(n - 1)]);
    return index;
}

TrendBuffer::Sweep TrendBuffer::SweepAt(int index) const {
    Sweep s;
    for (int n = 1; n <= TrendChannels; ++n)
        s[size_t(n - 1)] = ChannelValue(n, index).value_or(NoValue);
    return s;
}
