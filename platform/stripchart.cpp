/*
 * Draws a time chart of the channels of a shared ChartData, keeps its view ranges and look, and
 * answers the mouse and keys. Setters and the data's change notices through DataChanged mark what
 * they touch and call Changed, which repaints at once or, between BeginUpdate and EndUpdate, once
 * at the last EndUpdate. PaintChart makes a picture: EnsureAutoScale settles the y range, Layout
 * places title, labels, legend and plot, and PaintWhole draws ground, traces, cursor and border in
 * that order. Render reuses that path for images, SVG, the clipboard and printers. Traces are
 * drawn per pixel column from the data's per-block summaries, as filled bars on the raster engine
 * and as lines elsewhere.
 */
#include "platform/stripchart.h"
#include "platform/stripchartscreen.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Points are grouped in runs of Block for the per-block summaries bset, bmin and bmax that
// auto-scaling and trace drawing read instead of every point.
constexpr int Block = ChartData::Block;
constexpr double DayZero = 25569.0; // 1 January 1970 in days since 30 December 1899
constexpr double MsPerDay = 86400000.0;

// Rounds a positive step up to 1, 2, 5 or 10 times a power of ten: 0.37 gives p = 0.1 and m = 3.7,
// so 0.5; 1.5 gives 2. Zero, negative, NaN or infinite input gives 1.
double NiceStep(double raw) {
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
}

// Maps the chart's grid style onto a Qt pen style; any style not listed, the solid one among them,
// draws solid.
Qt::PenStyle PenOf(StripChart::GridLine g) {
    switch (g) {
    case StripChart::GridLine::Dash:
        return Qt::DashLine;
    case StripChart::GridLine::Dot:
        return Qt::DotLine;
    case StripChart::GridLine::DashDot:
        return Qt::DashDotLine;
    case StripChart::GridLine::DashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// Fixed-point text for a y value; a value that rounds to nought loses its sign, so -0.001 with 2
// decimals shows "0.00", not "-0.00".
QString FormatY(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0)
        s.remove(0, 1);
    return s;
}
} // namespace

// The zone offset is added, so the result counts the local wall-clock time: a time whose wall
// clock reads 1 January 1970 00:00 gives exactly 25569.0 in any zone.
double DateTimeToDays(const QDateTime &t) {
    const qint64 ms = t.toMSecsSinceEpoch() + qint64(t.offsetFromUtc()) * 1000;
    return DayZero + double(ms) / MsPerDay;
}

// Inverse of DateTimeToDays as far as the wall clock goes: the days become whole milliseconds
// (nearest) and a UTC time, so formatting it shows the wall-clock time the days were made from.
QDateTime DaysToDateTime(double days) {
    const qint64 ms = qint64(std::llround((days - DayZero) * MsPerDay));
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

StripChart::StripChart(QWidget *parent) : QWidget(parent), screen_(std::make_unique<Screen>()) {
    // With no data given SetData makes its own ChartData, so data_ is never null once constructed;
    // Detach in the destructor relies on that.
    SetData(nullptr);
    // Every paint fills the whole widget: what lies behind it need not be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    // The initial view is three seconds from now; times are in days, so the width is 3 *
    // SecondInDays.
    xMin_ = Now();
    xMax_ = xMin_ + 3 * SecondInDays;
}

StripChart::~StripChart() {
    // Stops the shared data from notifying a widget that is going away; other charts may keep the
    // data alive.
    data_->Detach(this);
}

void StripChart::SetData(std::shared_ptr<ChartData> data) {
    // A null argument is replaced by a fresh ChartData made with (1, 100000), so the chart always
    // has data to attach to.
    if (!data)
        data = std::make_shared<ChartData>(1, 100000);
    // Passing the data already shown changes nothing: the cursor, look and caches are kept.
    if (data == data_)
        return;
    if (data_)
        data_->Detach(this);
    data_ = std::move(data);
    data_->Attach(this);
    // Anything drawn from the old data is dropped, and the per-channel look is resized to the new
    // channel count; new channels take Channel's defaults, extra ones are cut off.
    ForgetTraceLayer();
    look_.channels.resize(size_t(data_->ChannelCount()));
    if (look_.cursorChannel >= ChannelCount())
        look_.cursorChannel = 0;
    // The cursor's point index means nothing in other data, so it is cleared, which also emits
    // cursorChanged(-1).
    if (cursor_ >= 0)
        SetCursorInternal(-1);
    // The auto-scaled y range depends on the data, so it is marked for recomputation before the
    // repaint.
    autoDirty_ = true;
    Changed();
}

// Called by the attached ChartData for each change; `n` is the count of changed or dropped points
// where the kind has one. Every kind re-marks the auto-scale and repaints.
void StripChart::DataChanged(Change what, int n) {
    switch (what) {
    case Change::Values:
        screen_->ValuesChanged(n);
        break;
    case Change::PointAdded: {
        // Added points are appended, so the newest time is Times().back().
        screen_->PointAdded(data_->PointCount());
        const double x = data_->Times().back();
        // With tracking on in the Plot tool, a point beyond the right edge scrolls the view with
        // its width kept: view 10..13, new point at 14 gives 11..14.
        if (tracking_ && tool_ == Tool::Plot && x > xMax_) {
            const double span = xMax_ - xMin_;
            xMax_ = x;
            xMin_ = x - span;
        }
        break;
    }
    case Change::Dropped:
        // Indices move down by n when points are dropped; the cursor follows its point and stops
        // at 0 if its point went: cursor 3 with 5 dropped becomes 0.
        screen_->PointsDropped(n, data_->PointCount());
        if (cursor_ >= 0)
            SetCursorInternal(std::max(0, cursor_ - n));
        break;
    // After a clear no point is left for the cursor, so it is cleared.
    case Change::Cleared:
        ForgetTraceLayer();
        if (cursor_ >= 0)
            SetCursorInternal(-1);
        break;
    // The channel count changed: look entries are resized and a cursor channel that no longer
    // exists falls back to channel 0.
    case Change::Channels:
        ForgetTraceLayer();
        look_.channels.resize(size_t(data_->ChannelCount()));
        if (look_.cursorChannel >= ChannelCount())
            look_.cursorChannel = 0;
        break;
    }
    autoDirty_ = true;
    Changed();
}

// ---------------------------------------------------------------- appearance

void StripChart::SetAppearance(const Appearance &look) {
    // Works on a copy so that the comparison below sees the clamped values; a look equal to the
    // current one after clamping does not repaint.
    Appearance a = look;
    // The channel count belongs to the data, not the look: extra channels in `look` are dropped
    // and missing ones take defaults.
    a.channels.resize(look_.channels.size());
    for (Channel &c : a.channels)
        c.width = std::clamp(c.width, 1, 20);
    a.xTicks = std::clamp(a.xTicks, 2, 50);
    a.yTicks = std::clamp(a.yTicks, 2, 50);
    a.yPrecision = std::clamp(a.yPrecision, 0, 6);
    a.legendWidth = std::clamp(a.legendWidth, 20, 1000);
    if (a.cursorChannel < 0 || a.cursorChannel >= ChannelCount())
        a.cursorChannel = 0;
    if (a == look_)
        return;
    look_ = std::move(a);
    autoDirty_ = true;
    Changed();
}

// ---------------------------------------------------------------- channels

void StripChart::SetChannelCount(int count) {
    data_->SetChannelCount(count);
}

void StripChart::SetChannelColour(int ch, const QColor &c) {
    if (ch < 0 || ch >= ChannelCount() || look_.channels[ch].colour == c)
        return;
    look_.channels[ch].colour = c;
    Changed();
}

QColor StripChart::ChannelColour(int ch) const {
    return ch >= 0 && ch < ChannelCount() ? look_.channels[ch].colour : QColor();
}

void StripChart::SetChannelWidth(int ch, int pixels) {
    pixels = std::clamp(pixels, 1, 20);
    if (ch < 0 || ch >= ChannelCount() || look_.channels[ch].width == pixels)
        return;
    look_.channels[ch].width = pixels;
    Changed();
}

int StripChart::ChannelWidth(int ch) const {
    return ch >= 0 && ch < ChannelCount() ? look_.channels[ch].width : 0;
}

void StripChart::SetChannelVisible(int ch, bool on) {
    if (ch < 0 || ch >= ChannelCount() || look_.channels[ch].visible == on)
        return;
    look_.channels[ch].visible = on;
    // Only visible channels enter auto-scaling, so showing or hiding one can change the y range.
    autoDirty_ = true;
    Changed();
}

bool StripChart::ChannelVisible(int ch) const {
    return ch >= 0 && ch < ChannelCount() && look_.channels[ch].visible;
}

void StripChart::SetChannelTitle(int ch, const QString &title) {
    if (ch < 0 || ch >= ChannelCount() || look_.channels[ch].title == title)
        return;
    look_.channels[ch].title = title;
    // Titles are drawn only in the legend, so without it nothing on screen changes.
    if (look_.legend)
        Changed();
}

QString StripChart::ChannelTitle(int ch) const {
    return ch >= 0 && ch < ChannelCount() ? look_.channels[ch].title : QString();
}

// ---------------------------------------------------------------- data

void StripChart::SetCapacity(int points) {
    data_->SetCapacity(points);
}

// Times are days since 30 December 1899; a source set with SetNowSource takes over from the clock
// when present.
double StripChart::Now() const {
    if (now_)
        return now_();
    return DayZero + double(clock_.MSecsSinceEpoch()) / MsPerDay;
}

void StripChart::SetNowSource(std::function<double()> now) {
    now_ = std::move(now);
}

int StripChart::AddTimePoint(double x) {
    return data_->AddTimePoint(x);
}

// Adds a point at the current time as Now() gives it; the returned index comes from ChartData.
int StripChart::AddTimePointNow() {
    return data_->AddTimePointAtOrAfter(Now());
}

void StripChart::SetValue(int ch, int index, double value) {
    data_->SetValue(ch, index, value);
}

void StripChart::ClearValue(int ch, int index) {
    data_->ClearValue(ch, index);
}

std::optional<double> StripChart::Value(int ch, int index) const {
    return data_->Value(ch, index);
}

double StripChart::PointTime(int index) const {
    return data_->PointTime(index);
}

void StripChart::ClearData() {
    data_->Clear();
}

// Calls nest: repaints requested through Changed wait until the count returns to zero.
void StripChart::BeginUpdate() {
    ++updating_;
}

// An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
void StripChart::EndUpdate() {
    if (updating_ == 0)
        return;
    // Begin, Begin, three setters, End, End: the first End leaves the count at 1 and paints
    // nothing; the second repaints once.
    if (--updating_ == 0 && pending_) {
        pending_ = false;
        update();
    }
}

// Every setter ends here; during an update only a flag is set, so many changes cost a single
// repaint.
void StripChart::Changed() {
    if (updating_ > 0)
        pending_ = true;
    else
        update();
}

// ---------------------------------------------------------------- axes

void StripChart::SetXRange(double min, double max) {
    // The range must be finite with max strictly above min; anything else is ignored and the view
    // stays as it was.
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min))
        return;
    if (min == xMin_ && max == xMax_)
        return;
    xMin_ = min;
    xMax_ = max;
    Changed();
}

// Moves the view by `days` with its width kept; zero or a non-finite shift is ignored.
void StripChart::ShiftX(double days) {
    if (!std::isfinite(days) || days == 0)
        return;
    xMin_ += days;
    xMax_ += days;
    Changed();
}

void StripChart::SetXTitle(const QString &title) {
    if (title != look_.xTitle) {
        look_.xTitle = title;
        Changed();
    }
}

void StripChart::SetXLabelsVisible(bool on) {
    if (on != look_.xLabels) {
        look_.xLabels = on;
        Changed();
    }
}

void StripChart::SetXFormat(const QString &qtFormat) {
    if (qtFormat != look_.xFormat) {
        look_.xFormat = qtFormat;
        Changed();
    }
}

void StripChart::SetXMajorTicks(int count) {
    count = std::clamp(count, 2, 50);
    if (count != look_.xTicks) {
        look_.xTicks = count;
        Changed();
    }
}

// Unlike SetXRange, a reversed range is swapped and an empty one widened: SetYRange(5, 5) gives
// 5..6, SetYRange(3, 1) gives 1..3.
void StripChart::SetYRange(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (min > max)
        std::swap(min, max);
    if (min == max)
        max = min + 1;
    if (min == yMinSet_ && max == yMaxSet_)
        return;
    yMinSet_ = min;
    yMaxSet_ = max;
    yMin_ = min;
    yMax_ = max;
    // The set range is the base auto-scaling widens from, so it has to be recomputed against the
    // new one.
    autoDirty_ = true;
    Changed();
}

// The range read here may be wider than the one set when auto-scaling is on; it is settled first.
double StripChart::YMin() const {
    EnsureAutoScale();
    return yMin_;
}

double StripChart::YMax() const {
    EnsureAutoScale();
    return yMax_;
}

// Computes the shown y range only when something it depends on changed. It starts from the set
// range and, with auto-scaling on, widens it outward to cover every set block of every visible
// channel, each end only if its adjustment is on. Set range 0..10, 6 ticks, data -3..12: span 15,
// step NiceStep(15 / 5 / 2) = 2, max ceil(12 / 2) * 2 = 12, min floor(-3 / 2) * 2 = -4, giving
// -4..12.
void StripChart::EnsureAutoScale() const {
    if (!autoDirty_)
        return;
    autoDirty_ = false;
    // The range is rebuilt from the set values each time, so it shrinks back when the data that
    // widened it is gone.
    yMin_ = yMinSet_;
    yMax_ = yMaxSet_;
    // With auto-scale on but neither end allowed to move, the set range stands.
    if (!look_.autoScale || (!look_.autoMin && !look_.autoMax))
        return;
    // Extremes come from the per-block summaries only, never from single points, so the cost goes
    // with the number of blocks.
    float mn = std::numeric_limits<float>::infinity(), mx = -mn;
    for (int ch = 0; ch < ChannelCount(); ++ch) {
        if (!look_.channels[size_t(ch)].visible)
            continue;
        const ChartData::Series &c = data_->SeriesOf(ch);
        for (size_t b = 0; b < c.bset.size(); ++b)
            if (c.bset[b]) {
                mn = std::min(mn, c.bmin[b]);
                mx = std::max(mx, c.bmax[b]);
            }
    }
    // No visible channel has a set block: mn is still +inf and mx -inf, the test fails and the set
    // range stays.
    if (!(mn <= mx))
        return;
    // The step is taken from the larger of the data's span and the set range's, so a narrow burst
    // of data within a wide set range gets coarse rounding.
    const double span = std::max(double(mx) - double(mn), yMaxSet_ - yMinSet_);
    const double step = NiceStep(span / std::max(1, look_.yTicks - 1) / 2);
    // An end moves only outward: data inside the set range never narrows it.
    if (look_.autoMax && mx > yMax_)
        yMax_ = std::ceil(mx / step) * step;
    if (look_.autoMin && mn < yMin_)
        yMin_ = std::floor(mn / step) * step;
}

void StripChart::SetYTitle(const QString &title) {
    if (title != look_.yTitle) {
        look_.yTitle = title;
        Changed();
    }
}

void StripChart::SetYMajorTicks(int count) {
    count = std::clamp(count, 2, 50);
    if (count != look_.yTicks) {
        look_.yTicks = count;
        Changed();
    }
}

void StripChart::SetYPrecision(int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    if (decimals != look_.yPrecision) {
        look_.yPrecision = decimals;
        Changed();
    }
}

void StripChart::SetYLabelsVisible(bool on) {
    if (on != look_.yLabels) {
        look_.yLabels = on;
        Changed();
    }
}

void StripChart::SetAutoScale(bool on) {
    if (on != look_.autoScale) {
        look_.autoScale = on;
        autoDirty_ = true;
        Changed();
    }
}

void StripChart::SetAutoScaleAdjust(bool minimum, bool maximum) {
    if (minimum != look_.autoMin || maximum != look_.autoMax) {
        look_.autoMin = minimum;
        look_.autoMax = maximum;
        autoDirty_ = true;
        Changed();
    }
}

// ---------------------------------------------------------------- frame

void StripChart::SetTitle(const QString &title) {
    if (title != look_.title) {
        look_.title = title;
        Changed();
    }
}

void StripChart::SetLegendVisible(bool on) {
    if (on != look_.legend) {
        look_.legend = on;
        Changed();
    }
}

void StripChart::SetLegendWidth(int pixels) {
    pixels = std::clamp(pixels, 20, 1000);
    if (pixels != look_.legendWidth) {
        look_.legendWidth = pixels;
        if (look_.legend)
            Changed();
    }
}

void StripChart::SetGridVisible(bool on) {
    if (on != look_.grid) {
        look_.grid = on;
        Changed();
    }
}

void StripChart::SetGridLine(GridLine style) {
    if (style != look_.gridLine) {
        look_.gridLine = style;
        Changed();
    }
}

void StripChart::SetGridColour(const QColor &c) {
    if (c != look_.gridColour) {
        look_.gridColour = c;
        Changed();
    }
}

void StripChart::SetBackground(const QColor &c) {
    if (c != look_.background) {
        look_.background = c;
        Changed();
    }
}

// ---------------------------------------------------------------- cursor and tools

void StripChart::SetTool(Tool tool) {
    // Choosing the tool in force does nothing; a change ends any drag that was running.
    if (tool == tool_)
        return;
    tool_ = tool;
    drag_ = Drag::None;
    // Entering the cursor tool puts the cursor on the point nearest the last press in the plot if
    // that point lies in view, else on the point nearest the middle of the view.
    if (tool_ == Tool::Cursor) {
        int at = -1;
        if (lastPressX_)
            at = NearestPoint(*lastPressX_);
        if (at < 0 || PointTime(at) < xMin_ || PointTime(at) > xMax_)
            at = NearestPoint((xMin_ + xMax_) / 2);
        SetCursorInternal(at);
    }
    Changed();
}

void StripChart::SetCursorChannel(int ch) {
    // Out-of-range channels are ignored; only the cursor's readout and markers use it, so other
    // tools need no repaint.
    if (ch >= 0 && ch < ChannelCount() && ch != look_.cursorChannel) {
        look_.cursorChannel = ch;
        if (tool_ == Tool::Cursor)
            Changed();
    }
}

void StripChart::SetCursorColour(const QColor &c) {
    if (c != look_.cursorColour) {
        look_.cursorColour = c;
        if (tool_ == Tool::Cursor)
            Changed();
    }
}

void StripChart::SetCursorReadout(bool on) {
    if (on != look_.readout) {
        look_.readout = on;
        if (tool_ == Tool::Cursor)
            Changed();
    }
}

// -1 clears the cursor; any index outside -1..PointCount()-1 is ignored.
void StripChart::SetCursorPoint(int index) {
    if (index < -1 || index >= PointCount())
        return;
    SetCursorInternal(index);
}

// Every real change emits cursorChanged, in any tool; only the cursor tool draws the cursor, so
// only it repaints.
void StripChart::SetCursorInternal(int index) {
    if (index == cursor_)
        return;
    cursor_ = index;
    if (tool_ == Tool::Cursor)
        Changed();
    emit cursorChanged(cursor_);
}

// One entry per channel; all entries are empty when there is no cursor, and a channel whose value
// at the cursor is unset has an empty entry too.
std::vector<std::optional<double>> StripChart::CursorValues() const {
    std::vector<std::optional<double>> out(look_.channels.size());
    if (cursor_ >= 0)
        for (int ch = 0; ch < ChannelCount(); ++ch)
            out[size_t(ch)] = Value(ch, cursor_);
    return out;
}

// ---------------------------------------------------------------- geometry

StripChart::Frame StripChart::Layout(const QSize &size) const {
    // Places everything around the plot for a widget of `size`: the title on top, x labels and
    // title below, y title and y labels to the left, the legend on the right. The plot takes what
    // remains but never less than 10 by 10 pixels.
    Frame f;
    const QFontMetricsF fm(font());
    double top = 6, bottom = 6, left = 6, right = 10;
    if (!look_.title.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        const double h = QFontMetricsF(bold).height();
        f.title = QRectF(0, top, size.width(), h);
        top += h + 4;
    } else {
        // Without a title the top y label, centred on the plot's top edge, still needs half a line
        // above it.
        top += fm.height() / 2; // room for the top label
    }
    if (look_.xLabels)
        bottom += fm.height() + 4;
    if (!look_.xTitle.isEmpty())
        bottom += fm.height() + 2;
    // Likewise the bottom y label needs half a line below when nothing else is there.
    if (!look_.xLabels && look_.xTitle.isEmpty())
        bottom += fm.height() / 2;
    if (!look_.yTitle.isEmpty())
        left += fm.height() + 4;
    // The widths of the labels are cached, since measuring each label on every repaint would cost;
    // a new font voids this cache, the laid-out texts and the turned title image together, as each
    // depends on the font.
    LabelWidths &cache = labelWidths_;
    if (cache.font != font()) {
        cache = LabelWidths();
        cache.font = font();
        texts_ = LaidOutTexts();
        turnedTitle_ = TurnedTitle();
    }
    // The y label width is measured again only when the range, tick count or precision changes; it
    // is the widest of the tick labels FormatY would draw.
    if (look_.yLabels) {
        const double lo = YMin(), hi = YMax();
        if (lo != cache.lo || hi != cache.hi || look_.yTicks != cache.ticks ||
            look_.yPrecision != cache.precision) {
            cache.lo = lo;
            cache.hi = hi;
            cache.ticks = look_.yTicks;
            cache.precision = look_.yPrecision;
            cache.y = 0;
            for (int i = 0; i < look_.yTicks; ++i)
                cache.y = std::max(cache.y, fm.horizontalAdvance(FormatY(
                                                lo + (hi - lo) * i / (look_.yTicks - 1), look_.yPrecision)));
        }
        f.yLabelWidth = cache.y;
        left += f.yLabelWidth + 6;
    }
    if (look_.xLabels) {
        // Measured with every digit a nought, so the plot keeps its place as the time runs on.
        QString text = DaysToDateTime(xMax_).toString(look_.xFormat);
        for (QChar &c : text)
            if (c.isDigit())
                c = QLatin1Char('0');
        if (text != cache.xText) {
            cache.xText = text;
            cache.x = fm.horizontalAdvance(text);
        }
        // The first and last x labels are centred on the plot's edges, so half a label's width
        // must fit beside each edge.
        const double half = cache.x / 2 + 2;
        left = std::max(left, half);
        right = std::max(right, half);
    }
    if (look_.legend) {
        // The legend takes at most half of the widget's width; its space is taken from the right
        // margin.
        const double w = std::min<double>(look_.legendWidth, size.width() / 2.0);
        f.legend = QRectF(size.width() - right - w, top, w, std::max(0.0, size.height() - top - bottom));
        right += w + 8;
    }
    // The plot keeps at least 10 pixels either way, even where the margins leave less, so the
    // mappings below never divide by zero.
    f.plot = QRectF(left, top, std::max(10.0, size.width() - left - right),
                    std::max(10.0, size.height() - top - bottom));
    return f;
}

QRectF StripChart::PlotRectFor(const QSize &size) const {
    return Layout(size).plot;
}

// Linear map from time to pixel across the plot: view 0..10 on a plot 200 wide starting at 50 puts
// x = 5 at pixel 150.
double StripChart::XToPixel(double x) const {
    const QRectF r = PlotRect();
    return r.left() + (x - xMin_) / (xMax_ - xMin_) * r.width();
}

// Pixel rows grow downward, so values are measured up from the plot's bottom.
double StripChart::YToPixel(double y) const {
    const QRectF r = PlotRect();
    const double lo = YMin(), hi = YMax();
    return r.bottom() - (y - lo) / (hi - lo) * r.height();
}

double StripChart::PixelToX(double px) const {
    const QRectF r = PlotRect();
    return xMin_ + (px - r.left()) / r.width() * (xMax_ - xMin_);
}

double StripChart::PixelToY(double py) const {
    const QRectF r = PlotRect();
    const double lo = YMin(), hi = YMax();
    return lo + (r.bottom() - py) / r.height() * (hi - lo);
}

// ---------------------------------------------------------------- painting

void StripChart::PaintGround(QPainter &p, const Frame &f, const QSize &size) const {
    // Draws everything behind the traces: margins, plot background, title, grid, ticks, labels and
    // both axis titles.
    const QRectF plot = f.plot;
    const QColor ink = palette().color(QPalette::WindowText);
    const QFontMetricsF fm(font());
    p.setFont(font());
    // The margins around the plot, then the plot: each pixel filled once.
    const QColor window = palette().color(QPalette::Window);
    // The margins are four bands around the plot: full-width strips above and below, and strips at
    // the plot's height to its left and right.
    const QRectF all(QPointF(0, 0), QSizeF(size));
    p.fillRect(QRectF(all.left(), all.top(), all.width(), plot.top()), window);
    p.fillRect(QRectF(all.left(), plot.bottom(), all.width(), all.bottom() - plot.bottom()), window);
    p.fillRect(QRectF(all.left(), plot.top(), plot.left(), plot.height()), window);
    p.fillRect(QRectF(plot.right(), plot.top(), all.right() - plot.right(), plot.height()), window);
    p.fillRect(plot, look_.background);

    if (!look_.title.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(ink);
        p.drawText(f.title, Qt::AlignCenter, look_.title);
        p.setFont(font());
    }

    // Grid and labels: the grid lines and the ticks each in one go, a pen change being much of
    // a short line's cost.
    const double lo = yMin_, hi = yMax_;
    // yTicks and xTicks are clamped to at least 2, so dividing by ticks - 1 is safe; tick 0 is the
    // plot's bottom or left edge.
    std::vector<QLineF> ticks;
    for (int i = 0; i < look_.yTicks; ++i) {
        const double y = plot.bottom() - plot.height() * i / (look_.yTicks - 1);
        ticks.emplace_back(plot.left() - 4, y, plot.left(), y);
    }
    for (int i = 0; i < look_.xTicks; ++i) {
        const double x = plot.left() + plot.width() * i / (look_.xTicks - 1);
        ticks.emplace_back(x, plot.bottom(), x, plot.bottom() + 4);
    }
    PaintGrid(p, plot);
    p.setPen(ink);
    p.drawLines(ticks.data(), int(ticks.size()));
    if (look_.yLabels)
        for (int i = 0; i < look_.yTicks; ++i) {
            // Labels go from lo at the bottom to hi at the top, in step with the tick positions
            // above.
            const double v = lo + (hi - lo) * i / (look_.yTicks - 1);
            const double y = plot.bottom() - plot.height() * i / (look_.yTicks - 1);
            DrawLabel(p,
                      QRectF(plot.left() - 6 - f.yLabelWidth - 2, y - fm.height() / 2, f.yLabelWidth + 2,
                             fm.height()),
                      Qt::AlignRight | Qt::AlignVCenter, FormatY(v, look_.yPrecision));
        }
    if (look_.xLabels)
        for (int i = 0; i < look_.xTicks; ++i) {
            const double x = plot.left() + plot.width() * i / (look_.xTicks - 1);
            // Each x label is the time at its tick, formatted with the chart's Qt format string.
            const QString t =
                DaysToDateTime(xMin_ + (xMax_ - xMin_) * i / (look_.xTicks - 1)).toString(look_.xFormat);
            // A laid-out label is centred on x whatever the box; drawn text needs its own width.
            const double w = UsesLaidOutTexts(p) ? 0 : fm.horizontalAdvance(t) + 4;
            DrawLabel(p, QRectF(x - w / 2, plot.bottom() + 5, w, fm.height()), Qt::AlignCenter, t);
        }
    if (!look_.xTitle.isEmpty()) {
        const double y = plot.bottom() + 5 + (look_.xLabels ? fm.height() + 2 : 0);
        DrawLabel(p, QRectF(plot.left(), y, plot.width(), fm.height()), Qt::AlignCenter, look_.xTitle);
    }
    if (!look_.yTitle.isEmpty()) {
        const QPointF centre(6 + fm.height() / 2, plot.center().y());
        if (UsesLaidOutTexts(p)) {
            // Turned text is drawn glyph by glyph as outlines: on screen it is drawn once into
            // an image, turned, and the image is what each picture shows.
            TurnedTitle &t = turnedTitle_;
            // The cached image is tied to the device pixel ratio, so moving to a screen of another
            // density draws it anew.
            const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            // The image is drawn again when the text, the ink colour, the pixel ratio changes, or
            // when the font changed, since Layout clears it then.
            if (t.image.isNull() || t.text != look_.yTitle || t.colour != ink || t.dpr != dpr) {
                t.text = look_.yTitle;
                t.colour = ink;
                t.dpr = dpr;
                const QSizeF box(std::ceil(fm.horizontalAdvance(look_.yTitle)) + 2, std::ceil(fm.height()));
                QImage flat((box * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                flat.setDevicePixelRatio(dpr);
                flat.fill(Qt::transparent);
                QPainter fp(&flat);
                fp.setFont(font());
                fp.setPen(ink);
                fp.drawText(QRectF(QPointF(0, 0), box), Qt::AlignCenter, look_.yTitle);
                fp.end();
                t.image = flat.transformed(QTransform().rotate(-90));
                t.image.setDevicePixelRatio(dpr);
            }
            // The image's position is rounded to whole pixels so that it is copied, not resampled.
            const QSizeF shown = t.image.deviceIndependentSize();
            p.drawImage(QPointF(std::round(centre.x() - shown.width() / 2),
                                std::round(centre.y() - shown.height() / 2)),
                        t.image);
        } else {
            // On printers and vector pictures the title is drawn as text in a turned painter,
            // centred on the plot's height.
            p.save();
            p.translate(centre);
            p.rotate(-90);
            p.drawText(QRectF(-plot.height() / 2, -fm.height() / 2, plot.height(), fm.height()),
                       Qt::AlignCenter, look_.yTitle);
            p.restore();
        }
    }
}

// Only the inner lines are drawn: the outermost ticks fall on the border, which PaintBorder draws.
// With 2 ticks either way there is no line and no pen change.
void StripChart::PaintGrid(QPainter &p, const QRectF &plot) const {
    if (!look_.grid)
        return;
    std::vector<QLineF> lines;
    for (int i = 1; i + 1 < look_.yTicks; ++i) {
        const double y = plot.bottom() - plot.height() * i / (look_.yTicks - 1);
        lines.emplace_back(plot.left(), y, plot.right(), y);
    }
    for (int i = 1; i + 1 < look_.xTicks; ++i) {
        const double x = plot.left() + plot.width() * i / (look_.xTicks - 1);
        lines.emplace_back(x, plot.top(), x, plot.bottom());
    }
    if (!lines.empty()) {
        p.setPen(QPen(look_.gridColour, 1, PenOf(look_.gridLine)));
        p.drawLines(lines.data(), int(lines.size()));
    }
}

// Drawn after the traces so that the border and legend lie on top of them; the zoom box shows only
// while a right-button drag in the zoom tool is running.
void StripChart::PaintBorder(QPainter &p, const Frame &f, bool zoomBox) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(f.plot);
    if (zoomBox && drag_ == Drag::Zoom) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashLine));
        p.drawRect(QRectF(pressPos_, dragPos_).normalized());
    }
    if (look_.legend)
        PaintLegend(p, f.legend);
}

// EnsureAutoScale has to come first: the painting below reads yMin_ and yMax_ directly rather than
// through YMin and YMax.
void StripChart::PaintChart(QPainter &p, const QSize &size) const {
    EnsureAutoScale();
    PaintWhole(p, Layout(size), size);
}

// The order is the stacking order: ground, traces, cursor, then border and legend over them.
void StripChart::PaintWhole(QPainter &p, const Frame &f, const QSize &size) const {
    PaintGround(p, f, size);
    PaintTraces(p, f.plot);
    if (tool_ == Tool::Cursor)
        PaintCursor(p, f.plot);
    PaintBorder(p, f, true);
    // Labels used in this picture move to the previous generation; DrawLabel takes them from there
    // in the next picture, so any label not drawn in two pictures running is dropped.
    texts_.before = std::move(texts_.now);
    texts_.now.clear();
}

// A laid-out text is prepared for the widget's font and an untransformed raster painter; anywhere
// else plain drawText is used.
bool StripChart::UsesLaidOutTexts(const QPainter &p) const {
    // Printers, pictures and turned or scaled painters lay the text out themselves.
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
           p.worldTransform().type() <= QTransform::TxTranslate && p.font() == font();
}

// On a raster painter a label is drawn from a prepared QStaticText, found in this picture's set,
// then the previous picture's, else laid out anew.
void StripChart::DrawLabel(QPainter &p, const QRectF &r, int flags, const QString &text) const {
    if (!UsesLaidOutTexts(p)) {
        p.drawText(r, flags, text);
        return;
    }
    // A label text drawn twice in one picture, such as two equal x labels, is laid out once.
    auto it = texts_.now.find(text);
    if (it == texts_.now.end()) {
        const auto old = texts_.before.find(text);
        if (old != texts_.before.end()) {
            it = texts_.now.insert(text, *old);
        } else {
            QStaticText laid(text);
            laid.setTextFormat(Qt::PlainText);
            laid.setPerformanceHint(QStaticText::AggressiveCaching);
            laid.prepare(QTransform(), font());
            it = texts_.now.insert(text, laid);
        }
    }
    // The box only positions the text by the alignment flags; a laid-out text is never wrapped or
    // clipped to it.
    const QSizeF size = it->size();
    const double x = flags & Qt::AlignRight     ? r.right() - size.width()
                     : flags & Qt::AlignHCenter ? r.center().x() - size.width() / 2
                                                : r.left();
    const double y = flags & Qt::AlignBottom    ? r.bottom() - size.height()
                     : flags & Qt::AlignVCenter ? r.center().y() - size.height() / 2
                                                : r.top();
    // Drawn again only in a band of the picture, most labels lie outside it.
    if (p.hasClipping() &&
        !p.clipBoundingRect().intersects(QRectF(x - 2, y - 2, size.width() + 4, size.height() + 4)))
        return;
    p.drawStaticText(QPointF(x, y), *it);
}

// Column of time x in the lattice, counted from its left column: x below Start(c + 1) and at or
// above Start(c).
long long StripChart::Lattice::ColumnOf(double x) const {
    // Beyond the bound a column is held there; a picture with a point so far off is drawn whole.
    constexpr long long Far = 1LL << 40;
    // Far-off times, and NaN through the failing comparison, are pinned to plus or minus 2 to the
    // 40th column rather than overflowing the integer.
    const double q = std::floor(x / perColumn) - double(left);
    if (!(std::abs(q) < double(Far)))
        return q < 0 ? -Far : Far;
    // The quotient may round across an edge; the edges themselves decide.
    long long c = (long long)q;
    // The floor may put x one column off where x / perColumn rounds across an integer; stepping
    // against Start's edges settles it.
    while (x < Start(c))
        --c;
    while (x >= Start(c + 1))
        ++c;
    return c;
}

// Index of the first point of the column holding the last point before column `from`, so drawing
// starts with the group that joins into `from`; 0 when no point lies before it.
int StripChart::Lattice::FirstDrawn(const std::vector<double> &xs, long long from) const {
    // Relies on Times() being in ascending order, as every search here does.
    const auto before = std::lower_bound(xs.begin(), xs.end(), Start(from));
    if (before == xs.begin())
        return 0;
    return int(std::lower_bound(xs.begin(), before, Start(ColumnOf(*(before - 1)))) - xs.begin());
}

// How far in columns a trace's pen can reach beyond its point: the widest visible pen plus 2, and
// at least 2.
int StripChart::TraceReach() const {
    int reach = 2;
    for (const Channel &c : look_.channels)
        if (c.visible)
            reach = std::max(reach, c.width + 2);
    return reach;
}

// Draws each visible channel's trace clipped to the plot. Without a lattice the columns are the
// view's own; with one they are fixed in time, and `only`, when given, limits drawing to that band
// of columns and those the pens reach from it.
void StripChart::PaintTraces(QPainter &p, const QRectF &plot, const Lattice *lattice,
                             std::optional<std::pair<int, int>> only) const {
    const int n = PointCount();
    // No points, or an empty x or y range, would divide by zero below; nothing is drawn.
    if (n == 0 || !(xMax_ > xMin_) || !(yMax_ > yMin_))
        return;
    // Time per pixel column and the time range covered; with a lattice the range starts at its
    // left column, not at xMin_.
    const double perColumn = lattice ? lattice->perColumn : (xMax_ - xMin_) / plot.width();
    const double xa = lattice ? double(lattice->left) * perColumn : xMin_;
    const double xb = lattice ? xa + plot.width() * perColumn : xMax_;
    // At least one column, so a plot under a pixel wide still gets one.
    const int columns = std::max(1, int(std::ceil(plot.width())));

    // Indices into these times are also indices into each series' values.
    const std::vector<double> &xs_ = data_->Times();
    // Groups of points that share a pixel column: [start, end) index ranges.
    struct Group {
        int a, b;
        double px; // the column's centre; NaN for a single point, which uses its own x
    };
    constexpr double Single = std::numeric_limits<double>::quiet_NaN();
    std::vector<Group> groups;
    groups.reserve(size_t(columns) + 2);
    // The first point at or after `edge` from `start` on: galloping, since the next edge is near
    // and the search stays in memory just read.
    auto until = [&](int start, int stop, double edge) {
        // Gallops from start with steps 1, 2, 4 ... until a time at or past edge, then
        // binary-searches the last step. Edge first reached at index 105 from 100: probes 100,
        // 101, 103, 107, then searches 104..106 and gives 105. Gives stop when no time reaches the
        // edge.
        int lo = start, hi = start, step = 1;
        while (hi < stop && xs_[size_t(hi)] < edge) {
            lo = hi + 1;
            hi += step;
            step *= 2;
        }
        // The search is bounded by stop so that the probe never reads past the range given.
        return int(std::lower_bound(xs_.begin() + lo, xs_.begin() + std::min(hi, stop), edge) - xs_.begin());
    };
    // Each lattice group holds exactly one column's points, with its centre fixed by the column
    // number, so drawing the same column in any view gives the same pixels.
    if (lattice) {
        // Every group is one column of the lattice and is drawn as in any view that shows it,
        // so that a picture moved along by whole columns is the one drawn anew: from the last
        // group whose pen cannot reach the columns drawn, which gives the join into the next, to
        // the first one beyond them on the other side.
        const int reach = TraceReach();
        // The band of columns to draw, widened by the pen's reach on both sides so that nothing a
        // pen in it reaches is cut.
        const long long from = (only ? only->first : 0) - reach;
        const long long to = (only ? only->second : columns - 1) + reach;
        // c is the column of the group's first point; FirstDrawn has put that at the start of a
        // column.
        int start = lattice->FirstDrawn(xs_, from);
        long long c = start < n ? lattice->ColumnOf(xs_[size_t(start)]) : 0;
        while (start < n) {
            const double edge = lattice->Start(c + 1);
            // A group always takes at least one point, so the walk never stalls.
            const int end = std::max(start + 1, until(start, n, edge));
            // The centre is clamped so that far columns stay within the range the pixel conversion
            // below handles.
            groups.push_back({start, end, std::clamp(plot.left() + double(c) + 0.5, -1e6, 1e6)});
            start = end;
            // The loop stops after the first group past the band, which gives the join out of the
            // last drawn column.
            if (c > to || start >= n)
                break;
            // Most often the next column; only a gap needs the division.
            const double x = xs_[size_t(start)];
            c = x >= edge && x < lattice->Start(c + 2) ? c + 1 : lattice->ColumnOf(x);
        }
    } else {
        // The points inside the axis, and one beyond each end so the trace runs to the border.
        const int i0 = int(std::lower_bound(xs_.begin(), xs_.end(), xa) - xs_.begin());
        // i0 is the first point at or after the view's left time, i1 the first past its right
        // time.
        const int i1 = int(std::upper_bound(xs_.begin(), xs_.end(), xb) - xs_.begin());
        // The point just outside each end is a single group of its own, drawn at its real x, so a
        // trace runs on to the border rather than stopping at the last point in view.
        if (i0 > 0)
            groups.push_back({i0 - 1, i0, Single});
        int start = i0;
        for (int c = 0; c < columns && start < i1; ++c) {
            // The last column takes every remaining point up to i1, so points that rounding puts
            // past the last edge are not lost.
            const int end = c + 1 < columns ? until(start, i1, xa + (c + 1) * perColumn) : i1;
            if (end > start) {
                groups.push_back({start, end, plot.left() + c + 0.5});
                start = end;
            }
        }
        // A group can end at i1 only if points remain, so i1 + 1 stays within range.
        if (i1 < n)
            groups.push_back({i1, i1 + 1, Single});
    }

    // Pixels per y unit; the range is known to be non-empty from the check above.
    const double yScale = plot.height() / (yMax_ - yMin_);
    // Clamped to plus or minus a million pixels so that values far off the scale still convert
    // through edge below.
    auto ypix = [&](float v) { return std::clamp(plot.bottom() - (double(v) - yMin_) * yScale, -1e6, 1e6); };
    // With a lattice a point's x comes straight from its column count, so it lands on the same
    // pixel in every view of that lattice.
    auto xpix = [&](int i) {
        const double x = lattice ? xs_[size_t(i)] / perColumn - double(lattice->left)
                                 : (xs_[size_t(i)] - xa) / (xb - xa) * plot.width();
        return std::clamp(plot.left() + x, -1e6, 1e6);
    };

    // The state is restored at the end, so the clip and render hint set here end with the traces.
    p.save();
    // A whole-pixel clip keeps the raster engine on its fast path for the bars.
    p.setClipRect(plot.toAlignedRect().adjusted(1, 1, -1, -1), Qt::IntersectClip);
    // Bars and lines are laid on whole pixels; antialiasing would blur their edges and slow the
    // fills.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Points in neighbouring columns are joined by filling each column from the previous
    // column's last value through its own extremes: a bar of the trace's width. Points further
    // apart are joined by lines. Bars cost next to nothing however the trace zigzags.
    std::vector<QRect> bars;
    std::vector<QLineF> lines;
    // On the raster engine bars are filled as rectangles; elsewhere they become stroked lines, as
    // at the end of this method.
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    bars.reserve(groups.size());
    // Each channel is drawn in full, bars and lines in one call each, before the next; later
    // channels lie over earlier ones.
    for (int ch = 0; ch < ChannelCount(); ++ch) {
        const Channel &style = look_.channels[size_t(ch)];
        if (!style.visible)
            continue;
        const ChartData::Series &c = data_->SeriesOf(ch);
        bars.clear();
        lines.clear();
        // The pen width, clamped to 1..20 by every setter, sets the bar thickness and the pad
        // beyond each extreme.
        const int w = style.width;
        // The nearest pixel edge; the coordinates are clamped well inside the offset, which
        // makes the conversion a plain truncation.
        auto edge = [](double v) {
            // Any clamped coordinate plus 2 to the 22nd is positive, so truncation equals floor(v
            // + 0.5): v = 3.5 gives 4, v = -2.5 gives -2.
            constexpr double offset = 1 << 22;
            return int(v + (offset + 0.5)) - int(offset);
        };
        // A bar of `wide` pixels centred on px, over [y0, y1] and `pad` beyond. Kept out of the
        // column loop: inlined there, it costs a whole picture a tenth more.
        auto span = [&](double px, double y0, double y1, int wide, double pad) __attribute__((noinline)) {
            // y0 and y1 may come in either order; the bar always runs from the smaller, widened by
            // pad on each side and at least one pixel high.
            if (y0 > y1)
                std::swap(y0, y1);
            // A bar of width `wide` centred on px: its left edge is the nearest pixel edge to px -
            // wide / 2.
            const int top = edge(y0 - pad / 2), left = edge(px - wide / 2.0);
            const int height = std::max(1, edge(y1 + pad / 2) - top);
            // On screen a level stretch is one bar however many columns it spans.
            if (raster && !bars.empty()) {
                QRect &last = bars.back();
                // A bar at the same rows that touches or overlaps the last one widens it: last at
                // 10 with width 2, new at 12 with width 2, gives one bar at 10 with width 4.
                if (last.top() == top && last.height() == height && left <= last.left() + last.width() &&
                    left + wide >= last.left()) {
                    const int right = std::max(last.left() + last.width(), left + wide);
                    last.setLeft(std::min(last.left(), left));
                    last.setWidth(right - last.left());
                    return;
                }
            }
            bars.emplace_back(left, top, wide, height);
        };
        // A group's bar over its extremes, padded by w so that its ends are as thick as the pen.
        auto bar = [&](double px, double y0, double y1) { span(px, y0, y1, w, w); };
        // A lone point of a thick trace: a cross of two bars, near enough a round dot.
        const int k = int(std::lround(w * 0.7));
        // A lone point drawn as a bar would be a w-by-w square; a cross of a w-by-k and a k-by-w
        // bar is rounder. w = 6 gives k = 4.
        auto dot = [&](double px, double py) {
            // Thin pens get a plain bar, a cross would be no rounder.
            if (w < 4)
                return bar(px, py, py);
            // k and w swap between the two calls: one bar wide and low, the other narrow and tall.
            span(px, py, py, w, k);
            span(px, py, py, k, w);
        };
        // On screen a line between points further apart is a bar per pixel column too, each
        // spanning the line's height over its column: a small pen swept along the line, shaped
        // so the trace is as thick across as a stroked line, at a small part of its cost.
        auto sweep = [&](double xa, double ya, double xb, double yb) {
            // Called only for points more than 1.5 pixels apart, so dx and len are never zero.
            const double dx = xb - xa, dy = std::abs(yb - ya), len = std::sqrt(dx * dx + dy * dy);
            const double cosine = dx / len, sine = dy / len;
            // across * sine + pad * cosine is the trace's thickness.
            const int across = cosine >= sine ? 1 : std::max(1, int(std::lround((w - cosine) / sine)));
            // Shallow lines get 1-pixel-wide bars padded vertically, steep ones wider bars padded
            // by one pixel; either way across * sine + pad * cosine equals w. A level line of
            // width 3 has pad 3; dx 3, dy 4, width 3 gives across 3, pad 1.
            const double pad = cosine >= sine ? std::max(1.0, (w - sine) / cosine) : 1.0;
            // Columns 1..n-1 between the two ends; the end columns are the groups' own bars.
            const int n = int(std::ceil(dx));
            const double slope = (yb - ya) / dx;
            auto yAt = [&](double x) { return ya + (std::clamp(x, xa, xb) - xa) * slope; };
            // Only the columns in view: zoomed in, the two points may lie far outside it.
            const int from = std::max(1, int(std::floor(plot.left() - w - xa)));
            const int to = std::min(n - 1, int(std::ceil(plot.right() + w - xa)));
            // Each bar spans the line's height across its column; the first and last stop at the
            // points' own heights, not half a column beyond.
            for (int i = from; i <= to; ++i) {
                const double cx = xa + i;
                span(cx, yAt(i == 1 ? xa : cx - 0.5), yAt(i == n - 1 ? xb : cx + 0.5), across, pad);
            }
        };
        // Unset values are NaN in this array.
        const float *y = c.y.data();
        bool have = false;
        double prevPx = 0, prevLast = 0;
        // prevPx and prevLast are the previous group's pixel column and its last set value's row,
        // which the next group joins from.
        for (size_t k = 0; k < groups.size(); ++k) {
            const Group &g = groups[k];
            // The ends of a later column, read ahead: the column's own reads then find them
            // in the cache.
            if (k + 4 < groups.size()) {
                __builtin_prefetch(y + groups[k + 4].a);
                __builtin_prefetch(y + groups[k + 4].b - 1);
            }
            // First and last set value of the group, skipping blocks with nothing set.
            int f = g.a;
            // A scan that stands at the start of a block with nothing set skips the whole block;
            // the loop condition stops it past the group's end.
            while (f < g.b && std::isnan(y[f])) {
                if (f % Block == 0 && c.bset[size_t(f / Block)] == 0)
                    f += Block;
                else
                    ++f;
            }
            // A group with no set value breaks the trace: the next group is not joined to the one
            // before.
            if (f >= g.b) {
                have = false;
                continue;
            }
            // A set value exists in the group, so this backward scan stops at f at the latest.
            int l = g.b - 1;
            // A scan standing at the last point of an empty block skips the whole block.
            while (std::isnan(y[l])) {
                if ((l + 1) % Block == 0 && c.bset[size_t(l / Block)] == 0)
                    l -= Block;
                else
                    --l;
            }
            // Extremes over [f, l]: whole blocks by their summaries, the ends point by point.
            // An unset point is NaN, which std::min and std::max pass over as their second
            // argument, as they do an empty block's NaN summary.
            float mn = y[f], mx = y[f];
            // Were Block 4, f = 2 and l = 13: point 3 alone, blocks 4..7 and 8..11 by their
            // summaries, then points 12 and 13.
            const int stop = l + 1;
            int i = f + 1;
            // The head runs to the first block boundary after f, or to stop if that comes first.
            const int headEnd = std::min(stop, (i + Block - 1) / Block * Block);
            for (; i < headEnd; ++i) {
                mn = std::min(mn, y[i]);
                mx = std::max(mx, y[i]);
            }
            // Only blocks lying wholly inside [f, l] are read by summary; a partial block's
            // summary could hold values outside the range.
            for (; i + Block <= stop; i += Block) {
                mn = std::min(mn, c.bmin[size_t(i / Block)]);
                mx = std::max(mx, c.bmax[size_t(i / Block)]);
            }
            for (; i < stop; ++i) {
                mn = std::min(mn, y[i]);
                mx = std::max(mx, y[i]);
            }
            // A single-point group, and a group with only one set value, is drawn at that point's
            // own x, not the column centre.
            const double px = std::isnan(g.px) || f == l ? xpix(f) : g.px;
            // Rows grow downward, so the maximum gives the top pixel and the minimum the bottom.
            const double top = ypix(mx), bottom = ypix(mn), first = ypix(y[f]);
            // Joined to the trace so far only when no unset point lies between.
            const bool joined = have && f == g.a && !std::isnan(y[g.a - 1]);
            // Neighbouring columns: one bar from the previous column's last value through this
            // column's extremes draws both the join and the column.
            if (joined && px - prevPx <= 1.5) {
                bar(px, std::min(top, prevLast), std::max(bottom, prevLast));
            } else {
                // Farther apart, the previous last value is joined to this group's first value by
                // a line, swept into bars on the raster engine, before the group's own bar or dot.
                if (joined) {
                    if (raster)
                        sweep(prevPx, prevLast, px, first);
                    else
                        lines.emplace_back(prevPx, prevLast, px, first);
                }
                // The dot is a raster-only shape; elsewhere a single value is a bar like any
                // other.
                if (f == l && raster)
                    dot(px, first);
                else
                    bar(px, top, bottom);
            }
            have = true;
            prevPx = px;
            // The next join starts from this group's last set value, not its extremes.
            prevLast = ypix(y[l]);
        }
        // Lines are collected only off the raster engine; on it sweep turns them into bars.
        if (!lines.empty()) {
            // Round ends cost a curve each, many times a repaint's other work; at two pixels a
            // square end looks the same.
            const Qt::PenCapStyle cap = w > 2 ? Qt::RoundCap : w > 1 ? Qt::SquareCap : Qt::FlatCap;
            // Round caps and joins hide the seams of thick segments; thin ones use square or flat
            // caps.
            p.setPen(QPen(style.colour, w, Qt::SolidLine, cap, w > 2 ? Qt::RoundJoin : Qt::MiterJoin));
            p.drawLines(lines.data(), int(lines.size()));
        }
        // On the raster engine all bars of the channel go in one fill call with no outline.
        if (raster) {
            p.setPen(Qt::NoPen);
            p.setBrush(style.colour);
            p.drawRects(bars.data(), int(bars.size()));
        } else {
            // Printers, vector pictures and metafiles get each bar as a line of the trace's
            // width, which every one of them keeps.
            lines.clear();
            // Off the raster engine only bar() adds bars and none are merged, so each is w wide.
            for (const QRect &r : bars) {
                // The square cap adds w / 2 beyond each end, so a line from top + w / 2 to bottom
                // - w / 2 covers the bar: top 10, height 6, w 2 strokes 11..15 and fills 10..16.
                const double x = r.left() + w / 2.0;
                const double y0 = r.top() + w / 2.0;
                // Bars lower than the pen collapse to a point, which the cap still widens to w by
                // w.
                lines.emplace_back(x, y0, x, std::max(y0, r.top() + r.height() - w / 2.0));
            }
            p.setPen(QPen(style.colour, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawLines(lines.data(), int(lines.size()));
        }
    }
    p.restore();
}

// Draws the cursor line, a marker at each visible channel's value, and the readout box; nothing
// when there is no cursor or its point is outside the view.
void StripChart::PaintCursor(QPainter &p, const QRectF &plot) const {
    if (cursor_ < 0 || cursor_ >= PointCount())
        return;
    const double x = plot.left() + (PointTime(cursor_) - xMin_) / (xMax_ - xMin_) * plot.width();
    // Half a pixel of slack keeps a cursor on the very edge of the view.
    if (x < plot.left() - 0.5 || x > plot.right() + 0.5)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(look_.cursorColour, 1));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

    // The readout: the time and the value of every shown channel, in the channel's colour;
    // the cursor channel's line comes first.
    const QFontMetricsF fm(font());
    // The first readout line is the point's time with milliseconds, in the cursor's colour; the
    // lists of lines and colours stay in step by index.
    QStringList lines{DaysToDateTime(PointTime(cursor_)).toString(QStringLiteral("hh:mm:ss.zzz"))};
    std::vector<QColor> colours{look_.cursorColour};
    std::vector<int> order;
    // The cursor channel leads when visible; the other visible channels follow in order.
    if (ChannelVisible(look_.cursorChannel))
        order.push_back(look_.cursorChannel);
    for (int ch = 0; ch < ChannelCount(); ++ch)
        if (ch != look_.cursorChannel && look_.channels[ch].visible)
            order.push_back(ch);
    const double lo = yMin_, hi = yMax_;
    // The readout shows one decimal more than the axis, but 1 to 4: precision 0 gives 1, precision
    // 5 gives 4.
    const int decimals = std::clamp(look_.yPrecision + 1, 1, 4);
    for (int ch : order) {
        const auto v = Value(ch, cursor_);
        lines << QStringLiteral("%1: %2").arg(ch + 1).arg(v ? FormatY(*v, decimals) : QStringLiteral("-"));
        colours.push_back(look_.channels[ch].colour);
        if (v) {
            // A marker is drawn only for a value whose row lies inside the plot; unset values get
            // "-" in the readout and no marker.
            const double y = plot.bottom() - (*v - lo) / (hi - lo) * plot.height();
            if (y >= plot.top() && y <= plot.bottom()) {
                p.setPen(QPen(look_.channels[ch].colour, 1));
                p.setBrush(look_.background);
                p.drawRect(QRectF(x - 3, y - 3, 6, 6));
            }
        }
    }
    // With the readout off only the line and markers are drawn.
    if (!look_.readout) {
        p.restore();
        return;
    }
    double w = 0;
    for (const QString &s : lines)
        w = std::max(w, fm.horizontalAdvance(s));
    // Room for the widest line, the swatch before it, and padding.
    w += 10 + fm.height() * 0.6 + 4;
    const double h = fm.height() * lines.size() + 6;
    QRectF box(x + 6, plot.top() + 4, w, h);
    // The box sits right of the cursor; when it would cross the plot's right edge it moves to the
    // left side.
    if (box.right() > plot.right() - 2)
        box.moveRight(x - 6);
    QColor fill = look_.background;
    // A slightly translucent fill lets the traces show through the box.
    fill.setAlpha(225);
    p.setPen(QPen(look_.cursorColour, 1));
    p.setBrush(fill);
    p.drawRect(box);
    // Each channel's line behind a swatch of its colour; the text stays dark to read on white.
    const double sw = fm.height() * 0.6;
    for (int i = 0; i < lines.size(); ++i) {
        const double y = box.top() + 3 + i * fm.height();
        double tx = box.left() + 5;
        if (i > 0) {
            p.fillRect(QRectF(tx, y + (fm.height() - sw) / 2, sw, sw), colours[size_t(i)]);
            tx += sw + 4;
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(tx, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    p.restore();
}

// The legend box shrinks to fit the visible channels; channels that do not fit in `area` are left
// out.
void StripChart::PaintLegend(QPainter &p, const QRectF &area) const {
    const QFontMetricsF fm(font());
    const QColor ink = palette().color(QPalette::WindowText);
    int shown = 0;
    for (const Channel &c : look_.channels)
        shown += c.visible ? 1 : 0;
    // Each entry takes a line plus 4 pixels, with 8 pixels of padding for the box.
    const double h = std::min(area.height(), shown * (fm.height() + 4) + 8);
    const QRectF box(area.left(), area.top(), area.width(), h);
    p.setPen(QPen(ink, 1));
    p.setBrush(look_.background);
    p.drawRect(box);
    double y = box.top() + 4;
    for (const Channel &c : look_.channels) {
        if (!c.visible)
            continue;
        // An entry that would cross the box's bottom ends the list.
        if (y + fm.height() > box.bottom())
            break;
        // The sample line keeps at most 4 pixels of the trace's width so that it fits in its line.
        p.setPen(QPen(c.colour, std::min(c.width, 4)));
        p.drawLine(QPointF(box.left() + 6, y + fm.height() / 2),
                   QPointF(box.left() + 26, y + fm.height() / 2));
        p.setPen(ink);
        p.drawText(QRectF(box.left() + 32, y, box.width() - 36, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(c.title, Qt::ElideRight, box.width() - 36));
        y += fm.height() + 4;
    }
}

// ---------------------------------------------------------------- output

void StripChart::Render(QPainter &p, const QRectF &target) const {
    // The chart is laid out at the widget's size, or sizeHint when the widget has none yet, and
    // scaled to fill target, so every output keeps the screen's proportions of text to plot.
    const QSize logical = size().isEmpty() ? sizeHint() : size();
    p.save();
    p.translate(target.topLeft());
    // The scale may differ in x and y when target's shape is not the widget's.
    p.scale(target.width() / logical.width(), target.height() / logical.height());
    // The clip is in the scaled coordinates, so it matches target.
    p.setClipRect(QRect(QPoint(0, 0), logical));
    PaintChart(p, logical);
    p.restore();
}

QImage StripChart::ToImage() const {
    return ToImage(size().isEmpty() ? sizeHint() : size());
}

QImage StripChart::ToImage(const QSize &sz) const {
    // RGB32 has no alpha; the white fill gives a defined ground wherever the chart leaves pixels
    // untouched.
    QImage img(sz, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Render(p, QRectF(QPointF(0, 0), QSizeF(sz)));
    return img;
}

// The SVG keeps the widget's logical size and a view box of the same size.
QByteArray StripChart::ToSvg() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    const QSize sz = size().isEmpty() ? sizeHint() : size();
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(sz);
    svg.setViewBox(QRect(QPoint(0, 0), sz));
    {
        // The painter ends with this scope, which completes the SVG in the buffer before the bytes
        // are returned.
        QPainter p(&svg);
        Render(p, QRectF(QPointF(0, 0), QSizeF(sz)));
    }
    return bytes;
}

void StripChart::CopyToClipboard() const {
    // The clipboard takes ownership of the mime data once set, so it is not deleted here.
    auto *mime = new QMimeData;
    mime->setImageData(ToImage());
    mime->setData(QStringLiteral("image/svg+xml"), ToSvg());
    // Both a bitmap and an SVG are offered; the receiving program takes the kind it reads.
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Prints the chart on one page with a half-inch margin, scaled to fit with its proportions kept;
// false when painting could not begin or end.
bool StripChart::Print(QPrinter &printer) const {
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // resolution() is in dots per inch, so half of it is half an inch in device pixels.
    const double margin = 0.5 * printer.resolution();
    QRectF area = page.adjusted(margin, margin, -margin, -margin);
    // The area is placed half an inch from the painter's origin rather than at the page
    // rectangle's own position.
    area.moveTopLeft(QPointF(margin, margin));
    const QSize logical = size().isEmpty() ? sizeHint() : size();
    // The smaller ratio keeps the shape: 800 by 400 into 3900 by 5400 scales by 4.875, giving 3900
    // by 1950.
    const double scale = std::min(area.width() / logical.width(), area.height() / logical.height());
    // Drawn straight onto the printer, the texts would take the printer's resolution on top of the
    // scale; drawn as the clipboard's picture they keep the proportions the screen shows.
    QSvgRenderer picture(ToSvg());
    // Rendering the SVG bytes from ToSvg goes through the same path the clipboard's picture takes.
    picture.render(&p, QRectF(area.topLeft(), QSizeF(logical) * scale));
    return p.end();
}

// ---------------------------------------------------------------- mouse and keys

void StripChart::mousePressEvent(QMouseEvent *event) {
    // Press and drag positions start equal; a press outside the plot leaves no time for SetTool to
    // place the cursor by.
    pressPos_ = dragPos_ = event->position();
    pressed_ = true;
    moved_ = false;
    // The time under a press in the plot is kept for SetTool, which places the cursor there when
    // the cursor tool is chosen later.
    if (PlotRect().contains(event->position()))
        lastPressX_ = PixelToX(event->position().x());
    else
        lastPressX_.reset();
    // Emitted before the tool acts, so a handler can switch tools for this very press.
    emit mousePressed(event->button());
    // The handler may have changed the tool; act by the tool now in force.
    if (tool_ == Tool::Cursor && event->button() == Qt::LeftButton) {
        drag_ = Drag::Cursor;
        SetCursorInternal(NearestPoint(PixelToX(event->position().x())));
    } else if (tool_ == Tool::Scroll && event->button() == Qt::LeftButton) {
        // Panning works from the ranges at the press, so each move computes the offset afresh and
        // rounding never accumulates.
        drag_ = Drag::Pan;
        pressXMin_ = xMin_;
        pressXMax_ = xMax_;
        pressYMin_ = YMin();
        pressYMax_ = YMax();
    } else if (tool_ == Tool::ZoomBox && event->button() == Qt::RightButton) {
        // Zooming uses the right button; the box is drawn by PaintBorder while the drag lasts.
        drag_ = Drag::Zoom;
    }
    QWidget::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent *event) {
    const QPointF pos = event->position();
    // A movement of more than 3 pixels from the press turns the gesture from a click into a drag.
    if ((pos - pressPos_).manhattanLength() > 3)
        moved_ = true;
    dragPos_ = pos;
    const QRectF plot = PlotRect();
    switch (drag_) {
    case Drag::Cursor:
        SetCursorInternal(NearestPoint(PixelToX(pos.x())));
        break;
    case Drag::Pan: {
        // The view follows the mouse: dragging right shows earlier times, dragging down shows
        // higher values. On a plot 200 pixels wide showing 10 seconds, 20 pixels right moves both
        // ends back 1 second.
        const double dx = (pos.x() - pressPos_.x()) / plot.width() * (pressXMax_ - pressXMin_);
        const double dy = (pos.y() - pressPos_.y()) / plot.height() * (pressYMax_ - pressYMin_);
        xMin_ = pressXMin_ - dx;
        xMax_ = pressXMax_ - dx;
        // The pan sets the y range as the set range too, so auto-scaling starts from the panned
        // range afterwards.
        yMinSet_ = yMin_ = pressYMin_ + dy;
        yMaxSet_ = yMax_ = pressYMax_ + dy;
        Changed();
        break;
    }
    // Only the dragged box changed; a repaint shows it.
    case Drag::Zoom:
        Changed();
        break;
    default:
        break;
    }
    QWidget::mouseMoveEvent(event);
}

void StripChart::mouseReleaseEvent(QMouseEvent *event) {
    // The drag ends before anything else, so the repaint below no longer draws the zoom box.
    const Drag drag = drag_;
    drag_ = Drag::None;
    if (drag == Drag::Zoom) {
        // The box is cut to the plot, so the new ranges stay inside the old ones.
        const QRectF box = QRectF(pressPos_, event->position()).normalized().intersected(PlotRect());
        // A box under 4 pixels either way zooms nothing, but the repaint still removes its
        // outline.
        if (box.width() >= 4 && box.height() >= 4) {
            const double x0 = PixelToX(box.left()), x1 = PixelToX(box.right());
            // The box's bottom is the lower value, since rows grow downward.
            const double y0 = PixelToY(box.bottom()), y1 = PixelToY(box.top());
            xMin_ = x0;
            xMax_ = x1;
            yMinSet_ = yMin_ = y0;
            yMaxSet_ = yMax_ = y1;
        }
        Changed();
    }
    const bool click =
        pressed_ && !moved_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
    // A click needs a left-button press that moved at most 3 pixels and a release inside the
    // widget.
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    // Emitted after the base handler, as the last step of the release.
    if (click)
        emit clicked();
}

void StripChart::keyPressEvent(QKeyEvent *event) {
    // In the cursor tool with a cursor set, Left and Right step it one point, stopping at the
    // first and last; those keys are consumed there.
    if (tool_ == Tool::Cursor && cursor_ >= 0) {
        switch (event->key()) {
        case Qt::Key_Left:
            SetCursorInternal(std::max(0, cursor_ - 1));
            return;
        case Qt::Key_Right:
            SetCursorInternal(std::min(PointCount() - 1, cursor_ + 1));
            return;
        default:
            break;
        }
    }
    // Every other key, and every key outside the cursor tool, goes to the base handler.
    QWidget::keyPressEvent(event);
}
