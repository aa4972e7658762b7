#pragma once
// The points a strip chart draws: time points (X values in days) and, per channel, one value
// slot per time point that may stay unset. The data lives apart from the chart, so one owner
// (a recording, a live panel) can write it while any number of charts draw it; a chart that
// shows it is told of every change and repaints.
//
// Per block of points each channel keeps the extremes of its set values, so that a chart can
// take the minimum and maximum of a pixel column without reading every point.
#include <optional>
#include <vector>

class ChartData;

// What a chart hears from the data it draws.
class ChartDataView {
public:
    enum class Change { Values, PointAdded, Dropped, Cleared, Channels };
    // `n`: the points dropped for Dropped, the point whose value changed for Values; otherwise 0.
    virtual void DataChanged(Change what, int n) = 0;

protected:
    ~ChartDataView() = default;
};

class ChartData {
public:
    static constexpr int Block = 16; // points summarised together

    explicit ChartData(int channels = 1, int capacity = 100000);
    virtual ~ChartData();
    ChartData(const ChartData &) = delete;
    ChartData &operator=(const ChartData &) = delete;

    void SetChannelCount(int count); // 1..16; the points stay, new channels start unset
    int ChannelCount() const { return int(series_.size()); }

    // The most time points kept; the oldest go, a block at a time, when a new one would pass it.
    void SetCapacity(int points);
    int Capacity() const { return capacity_; }

    // Adds a time point and returns its index, or -1 when `x` lies before the last point or is
    // no number.
    int AddTimePoint(double x);
    // The same, a time before the last point taking the last point's time.
    int AddTimePointAtOrAfter(double x);
    // Many time points at once, the views told once: `xs` ascending from the last point on, and per
    // channel one value for each (NaN: unset; a channel without a vector stays unset). Returns
    // the index of the first point added, -1 (nothing added) when the times do not ascend or
    // would not fit.
    int AppendPoints(const std::vector<double> &xs, const std::vector<std::vector<float>> &values);
    // A point or channel that does not exist is ignored; a value that is no number unsets.
    void SetValue(int ch, int index, double value);
    void ClearValue(int ch, int index);
    std::optional<double> Value(int ch, int index) const;
    int PointCount() const { return int(xs_.size()); }
    double PointTime(int index) const;
    void Clear();

    // The index of the time point nearest to `x`, -1 when there are none.
    int NearestPoint(double x) const;

    // ---- for drawing
    struct Series {
        std::vector<float> y; // NaN where unset
        // Per block: the extremes of its set values, how many are set, and whether the extremes
        // must be worked out again (a set value was overwritten or cleared).
        std::vector<float> bmin, bmax;
        std::vector<unsigned char> bset, bdirty;
        bool anyDirty = false;
    };
    const std::vector<double> &Times() const { return xs_; }
    // The series of channel `ch` with its block extremes brought up to date.
    const Series &SeriesOf(int ch) const;

    void Attach(ChartDataView *view);
    void Detach(ChartDataView *view);

private:
    void Drop(int points);
    void Notify(ChartDataView::Change what, int n = 0);

    std::vector<double> xs_;
    mutable std::vector<Series> series_;
    int capacity_;
    std::vector<ChartDataView *> views_;
};
