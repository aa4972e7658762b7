/*
 * Keeps up to 16 channels of float samples on one shared time axis that never goes down. NaN marks
 * a sample that has no value. Each channel keeps, per Block of points, a minimum, a maximum, a
 * count of set values and a dirty flag. Writes update these summaries cheaply where they can and
 * otherwise mark the block dirty; SeriesOf recomputes dirty blocks when the data is read. Points
 * are removed only from the front, and only in whole blocks, so block boundaries stay at multiples
 * of Block. Attached views hear of every change.
 */
#include "platform/chartdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const float Unset = std::numeric_limits<float>::quiet_NaN();
}

// The capacity is never below four blocks, and the channel count is held to 1..16.
ChartData::ChartData(int channels, int capacity) : capacity_(std::max(capacity, 4 * Block)) {
    series_.resize(size_t(std::clamp(channels, 1, 16)));
}

ChartData::~ChartData() = default;

void ChartData::Attach(ChartDataView *view) {
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
        views_.push_back(view);
}

void ChartData::Detach(ChartDataView *view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void ChartData::Notify(ChartDataView::Change what, int n) {
    for (ChartDataView *v : views_)
        v->DataChanged(what, n);
}

void ChartData::SetChannelCount(int count) {
    count = std::clamp(count, 1, 16);
    if (count == ChannelCount())
        return;
    const size_t n = xs_.size();
    const size_t blocks = (n + Block - 1) / Block;
    series_.resize(size_t(count));
    // Channels that already exist keep their data; only new ones, whose size is still zero, are
    // filled with unset values and empty summaries.
    for (Series &c : series_)
        if (c.y.size() != n) {
            c.y.assign(n, Unset);
            c.bmin.assign(blocks, Unset);
            c.bmax.assign(blocks, Unset);
            c.bset.assign(blocks, 0);
            c.bdirty.assign(blocks, 0);
        }
    Notify(ChartDataView::Change::Channels);
}

void ChartData::SetCapacity(int points) {
    capacity_ = std::max(points, 4 * Block);
    if (PointCount() > capacity_) {
        const int over = PointCount() - capacity_;
        // The excess is rounded up to whole blocks. Being one point over the capacity drops one
        // full Block.
        Drop((over + Block - 1) / Block * Block);
    }
}

void ChartData::Drop(int points) {
    points = std::min(points, PointCount());
    // Whole blocks go, so the summaries of the rest stay aligned.
    const int blocks = points / Block;
    points = blocks * Block;
    if (points <= 0)
        return;
    xs_.erase(xs_.begin(), xs_.begin() + points);
    for (Series &c : series_) {
        c.y.erase(c.y.begin(), c.y.begin() + points);
        c.bmin.erase(c.bmin.begin(), c.bmin.begin() + blocks);
        c.bmax.erase(c.bmax.begin(), c.bmax.begin() + blocks);
        c.bset.erase(c.bset.begin(), c.bset.begin() + blocks);
        c.bdirty.erase(c.bdirty.begin(), c.bdirty.begin() + blocks);
    }
    Notify(ChartDataView::Change::Dropped, points);
}

int ChartData::AddTimePoint(double x) {
    // An equal time is allowed; a non-finite or earlier time is refused with -1.
    if (!std::isfinite(x) || (!xs_.empty() && x < xs_.back()))
        return -1;
    // A full buffer sheds about a twentieth of its capacity, in whole blocks and at least one. A
    // capacity of 40 Blocks drops 2 Blocks.
    if (PointCount() >= capacity_)
        Drop(std::max(Block, capacity_ / 20 / Block * Block));
    // Because the front is cut in whole blocks, a size that is a multiple of Block always means
    // this point starts a new block.
    const bool newBlock = xs_.size() % Block == 0;
    xs_.push_back(x);
    for (Series &c : series_) {
        c.y.push_back(Unset);
        if (newBlock) {
            c.bmin.push_back(Unset);
            c.bmax.push_back(Unset);
            c.bset.push_back(0);
            c.bdirty.push_back(0);
        }
    }
    Notify(ChartDataView::Change::PointAdded);
    return PointCount() - 1;
}

int ChartData::AppendPoints(const std::vector<double> &xs, const std::vector<std::vector<float>> &values) {
    const size_t n = xs.size();
    const size_t first = xs_.size();
    // Unlike AddTimePoint, a batch never drops old points. If it would pass the capacity, or any
    // of its times is refused, nothing is added.
    if (n == 0 || first + n > size_t(capacity_))
        return -1;
    double last = first ? xs_.back() : -std::numeric_limits<double>::infinity();
    for (double x : xs) {
        if (!std::isfinite(x) || x < last)
            return -1;
        last = x;
    }
    xs_.insert(xs_.end(), xs.begin(), xs.end());
    const size_t blocks = (xs_.size() + Block - 1) / Block;
    for (size_t ch = 0; ch < series_.size(); ++ch) {
        Series &c = series_[ch];
        // A channel with no values of exactly the batch's length gets unset samples for the new
        // points.
        if (ch < values.size() && values[ch].size() == n)
            c.y.insert(c.y.end(), values[ch].begin(), values[ch].end());
        else
            c.y.resize(xs_.size(), Unset);
        c.bmin.resize(blocks, Unset);
        c.bmax.resize(blocks, Unset);
        c.bset.resize(blocks, 0);
        c.bdirty.resize(blocks, 0);
        // The extremes of the blocks touched are worked out when they are drawn.
        for (size_t b = first / Block; b < blocks; ++b)
            c.bdirty[b] = 1;
        c.anyDirty = true;
    }
    Notify(ChartDataView::Change::PointAdded);
    return int(first);
}

int ChartData::AddTimePointAtOrAfter(double x) {
    // Written as !(x >= last), this also replaces a NaN time with the last time. A NaN into an
    // empty chart is still refused.
    if (!xs_.empty() && !(x >= xs_.back()))
        x = xs_.back();
    return AddTimePoint(x);
}

void ChartData::SetValue(int ch, int index, double value) {
    if (ch < 0 || ch >= ChannelCount() || index < 0 || index >= PointCount())
        return;
    if (!std::isfinite(value)) {
        ClearValue(ch, index);
        return;
    }
    Series &c = series_[size_t(ch)];
    const float v = float(value);
    float &slot = c.y[size_t(index)];
    const size_t b = size_t(index) / Block;
    // The first value set in a block opens its extremes. Later ones widen them unless the block
    // will be recomputed anyway.
    if (std::isnan(slot)) {
        if (c.bset[b]++ == 0) {
            c.bmin[b] = c.bmax[b] = v;
        } else if (!c.bdirty[b]) {
            c.bmin[b] = std::min(c.bmin[b], v);
            c.bmax[b] = std::max(c.bmax[b], v);
        }
    } else if (slot == v) {
        return;
    } else if (!c.bdirty[b]) {
        // Replacing an extreme might shrink the range, so the block is recomputed later. With min
        // 2 and max 9, changing 5 to 12 raises max to 12, but changing 9 to 3 marks the block
        // dirty.
        if (slot == c.bmin[b] || slot == c.bmax[b]) {
            c.bdirty[b] = 1;
            c.anyDirty = true;
        } else {
            c.bmin[b] = std::min(c.bmin[b], v);
            c.bmax[b] = std::max(c.bmax[b], v);
        }
    }
    slot = v;
    Notify(ChartDataView::Change::Values, index);
}

void ChartData::ClearValue(int ch, int index) {
    if (ch < 0 || ch >= ChannelCount() || index < 0 || index >= PointCount())
        return;
    Series &c = series_[size_t(ch)];
    float &slot = c.y[size_t(index)];
    if (std::isnan(slot))
        return;
    const size_t b = size_t(index) / Block;
    --c.bset[b];
    // Removing an extreme forces a recompute. A block whose last value goes becomes dirty that way
    // too and ends with unset extremes.
    if (slot == c.bmin[b] || slot == c.bmax[b]) {
        c.bdirty[b] = 1;
        c.anyDirty = true;
    }
    slot = Unset;
    Notify(ChartDataView::Change::Values, index);
}

std::optional<double> ChartData::Value(int ch, int index) const {
    if (ch < 0 || ch >= ChannelCount() || index < 0 || index >= PointCount())
        return std::nullopt;
    const float v = series_[size_t(ch)].y[size_t(index)];
    if (std::isnan(v))
        return std::nullopt;
    return double(v);
}

double ChartData::PointTime(int index) const {
    return index >= 0 && index < PointCount() ? xs_[size_t(index)] : 0.0;
}

void ChartData::Clear() {
    xs_.clear();
    for (Series &c : series_) {
        c.y.clear();
        c.bmin.clear();
        c.bmax.clear();
        c.bset.clear();
        c.bdirty.clear();
        c.anyDirty = false;
    }
    Notify(ChartDataView::Change::Cleared);
}

int ChartData::NearestPoint(double x) const {
    if (xs_.empty())
        return -1;
    // Ties go to the earlier point: with times 1 and 3, x = 2 gives index 0. An x past the end
    // gives the last point.
    const auto it = std::lower_bound(xs_.begin(), xs_.end(), x);
    if (it == xs_.end())
        return PointCount() - 1;
    const int i = int(it - xs_.begin());
    if (i > 0 && x - xs_[size_t(i - 1)] <= *it - x)
        return i - 1;
    return i;
}

const ChartData::Series &ChartData::SeriesOf(int ch) const {
    // Out-of-range channels are clamped to the nearest valid channel, and only dirty blocks are
    // rescanned. The last block may be partly filled, hence the end bound.
    Series &c = series_[size_t(std::clamp(ch, 0, ChannelCount() - 1))];
    if (!c.anyDirty)
        return c;
    const size_t blocks = c.bset.size();
    for (size_t b = 0; b < blocks; ++b) {
        if (!c.bdirty[b])
            continue;
        c.bdirty[b] = 0;
        float mn = std::numeric_limits<float>::infinity(), mx = -mn;
        int set = 0;
        const size_t end = std::min(c.y.size(), (b + 1) * Block);
        for (size_t i = b * Block; i < end; ++i)
            if (!std::isnan(c.y[i])) {
                mn = std::min(mn, c.y[i]);
                mx = std::max(mx, c.y[i]);
                ++set;
            }
        c.bmin[b] = set ? mn : Unset;
        c.bmax[b] = set ? mx : Unset;
        c.bset[b] = static_cast<unsigned char>(set);
    }
    c.anyDirty = false;
    return c;
}
