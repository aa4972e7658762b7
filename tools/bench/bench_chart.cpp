// Strip chart benchmark: the cost of a repaint at 800 pixels width with 100000 time points of
// six channels against the same chart with 1000, and the cost of one sweep (a time point, six
// values, a repaint) at 100000 points, which the trend recorder pays up to 22 times a second.
// Then the trend window's own chart over a full recording in its buffer: a pan and a zoom, each
// with its repaint.
#include "link/scheduler.h"
#include "platform/stripchart.h"
#include "tools/bench/bench.h"
#include "trend/oscil.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr double T0 = 45000.0; // a day in 2023

const QColor Colours[6] = {Qt::blue, QColor(128, 0, 128), QColor(0, 255, 255),
                           Qt::red,  Qt::black,           QColor(0, 255, 0)};

// The same picture at any number of points: a few slow waves across the chart with a little
// noise on every point, as drive signals look.
double Sample(int ch, int i, int points) {
    const double phase = 2 * 3.14159265358979 * (ch + 1) * double(i) / points;
    return 50 + 35 * std::sin(phase) + ((i * 7919 + ch * 31) % 13 - 6) * 0.4;
}

// A chart the way the trend recorder sets it up, with `points` sweeps of 0.05 s shown whole.
std::unique_ptr<StripChart> MakeChart(int points) {
    auto c = std::make_unique<StripChart>();
    c->resize(800, 400);
    c->SetChannelCount(6);
    c->SetCapacity(110000);
    for (int ch = 0; ch < 6; ++ch) {
        c->SetChannelColour(ch, Colours[ch]);
        c->SetChannelWidth(ch, 4);
    }
    c->SetYRange(0, 120);
    c->SetYMajorTicks(7);
    c->SetYPrecision(2);
    c->SetYTitle(QStringLiteral("Amplitude (%)"));
    c->SetXTitle(QStringLiteral("Time"));
    c->SetXFormat(QStringLiteral("hh:mm:ss.zzz"));
    c->SetXMajorTicks(6);
    c->BeginUpdate();
    for (int i = 0; i < points; ++i) {
        const int idx = c->AddTimePoint(T0 + i * 0.05 * SecondInDays);
        for (int ch = 0; ch < 6; ++ch)
            c->SetValue(ch, idx, Sample(ch, i, points));
    }
    c->SetXRange(T0, T0 + (points - 1) * 0.05 * SecondInDays);
    c->EndUpdate();
    return c;
}

// Median milliseconds of a repaint into an image of the chart's size, drawn whole: the Y axis
// changes by a hair before each, so the traces kept from the picture before cannot serve.
class Repaints {
public:
    explicit Repaints(StripChart &c) : chart_(c), img_(c.size(), QImage::Format_RGB32) {
        chart_.render(&img_);
    }
    void Once() {
        QElapsedTimer t;
        t.start();
        chart_.SetYRange(0, (++runs_ % 2) ? 120.000001 : 120);
        chart_.render(&img_);
        ms_.push_back(t.nsecsElapsed() / 1e6);
    }
    double Median() {
        std::sort(ms_.begin(), ms_.end());
        return ms_[ms_.size() / 2];
    }

private:
    StripChart &chart_;
    QImage img_;
    int runs_ = 0;
    std::vector<double> ms_;
};

bool RunChart(const BenchOptions &) {
    auto small = MakeChart(1000);
    auto large = MakeChart(100000);
    // The two charts take turns, so that the load of the machine falls on both alike.
    Repaints smallRuns(*small), largeRuns(*large);
    for (int r = 0; r < 150; ++r) {
        smallRuns.Once();
        largeRuns.Once();
    }
    const double smallMs = smallRuns.Median();
    const double largeMs = largeRuns.Median();
    PrintFigure(QStringLiteral("chart_repaint_ms_1k"), smallMs);
    PrintFigure(QStringLiteral("chart_repaint_ms_100k"), largeMs);
    PrintFigure(QStringLiteral("chart_repaint_ratio_100k"), largeMs / smallMs);

    // A live trend's view: a few hundred points a few pixels apart, joined by lines of four
    // pixels rather than filled columns.
    auto sparse = MakeChart(300);
    Repaints sparseRuns(*sparse);
    for (int r = 0; r < 150; ++r)
        sparseRuns.Once();
    PrintFigure(QStringLiteral("chart_repaint_ms_sparse"), sparseRuns.Median());

    // One sweep after another at 100000 points: add, set six values, repaint; the view spans
    // every point and moves along with the newest. The repaint moves what the one before drew.
    QImage img(large->size(), QImage::Format_RGB32);
    const int sweeps = 200;
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < sweeps; ++s) {
        const int i = 100000 + s;
        large->BeginUpdate();
        const int idx = large->AddTimePoint(T0 + i * 0.05 * SecondInDays);
        for (int ch = 0; ch < 6; ++ch)
            large->SetValue(ch, idx, Sample(ch, i, 100000));
        large->EndUpdate();
        large->render(&img);
    }
    PrintFigure(QStringLiteral("chart_append_ms"), t.nsecsElapsed() / 1e6 / sweeps);

    // The trend window's chart draws its recording buffer of 100000 sweeps of six channels.
    LinkScheduler scheduler;
    TOscilloscope window(scheduler);
    window.resize(1016, 680);
    StripChart &trend = *window.OSC1;
    trend.resize(800, 400);
    TrendBuffer &buffer = *window.Buffer();
    for (int i = 0; i < 100000; ++i) {
        TrendBuffer::Sweep v;
        for (int ch = 0; ch < 6; ++ch)
            v[size_t(ch)] = Sample(ch, i, 100000);
        buffer.AddSweep(T0 + i * 0.05 * SecondInDays, v);
    }
    for (int ch = 0; ch < 6; ++ch) {
        trend.SetChannelVisible(ch, true);
        trend.SetChannelWidth(ch, 4);
    }
    const double whole = 99999 * 0.05 * SecondInDays;
    trend.SetXRange(T0, T0 + whole);
    QImage trendImg(trend.size(), QImage::Format_RGB32);
    std::vector<double> pan, zoom;
    for (int r = 0; r < 100; ++r) {
        t.restart();
        trend.ShiftX((r % 2 ? -1 : 1) * whole / 10);
        trend.render(&trendImg);
        pan.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const double centre = T0 + whole / 2, half = (r % 2 ? whole : whole / 8) / 2;
        trend.SetXRange(centre - half, centre + half);
        trend.render(&trendImg);
        zoom.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(pan.begin(), pan.end());
    std::sort(zoom.begin(), zoom.end());
    PrintFigure(QStringLiteral("chart_trend_pan_ms"), pan[pan.size() / 2]);
    PrintFigure(QStringLiteral("chart_trend_zoom_ms"), zoom[zoom.size() / 2]);
    return large->PointCount() == 100000 + sweeps && buffer.PointCount() == 100000;
}

BenchRegistrar registrar{"chart", RunChart};
} // namespace
