/*
 * Four Instrument subclasses, each keeping its state in plain fields and drawing it in
 * PaintDynamic, with PaintFace for the fixed parts where a class has one. Every setter first
 * clamps or rejects its input, then calls Changed only when something that is drawn actually
 * differs, so repeated equal values cause no repaint. SevenSegmentDisplay turns its value into a
 * text of digit cells in Rebuild and paints that text. LedBar turns its position into a count of
 * lit segments. Led blinks on its own QTimer or on calls to AdvancePhase.
 */
#include "platform/digital.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const QColor PanelColour(16, 16, 16);

QColor Dim(const QColor &c) {
    // Each channel is scaled to 18 % and raised by 0.05, so unlit segments stay faintly visible in
    // a shade of the lit colour; pure green (0, 1, 0) becomes (0.05, 0.23, 0.05).
    return QColor::fromRgbF(c.redF() * 0.18 + 0.05, c.greenF() * 0.18 + 0.05, c.blueF() * 0.18 + 0.05);
}

// Segments a..g as bits 0..6.
int SegmentsOf(QChar ch) {
    // The bit order matches the seg array in PaintDynamic; any character not listed, a space
    // included, lights no segment.
    switch (ch.unicode()) {
    case '0':
        return 0b0111111;
    case '1':
        return 0b0000110;
    case '2':
        return 0b1011011;
    case '3':
        return 0b1001111;
    case '4':
        return 0b1100110;
    case '5':
        return 0b1101101;
    case '6':
        return 0b1111101;
    case '7':
        return 0b0000111;
    case '8':
        return 0b1111111;
    case '9':
        return 0b1101111;
    case '-':
        return 0b1000000;
    default:
        return 0;
    }
}
} // namespace

// ---------------------------------------------------------------- SevenSegmentDisplay

SevenSegmentDisplay::SevenSegmentDisplay(QWidget *parent) : Instrument(parent) {
    Rebuild();
}

void SevenSegmentDisplay::Rebuild() {
    QString shown;
    // Tries precision_ decimals first and then fewer, one at a time; the decimal point needs no
    // cell of its own. The first text that fits is padded on the left to digits_ cells, so with 5
    // digits a text of 6 cells at one decimal but 5 cells at none is shown without decimals.
    for (int d = precision_; d >= 0; --d) {
        const QString s = FormatFixed(value_, d);
        const int cells = int(s.size()) - (s.contains(QLatin1Char('.')) ? 1 : 0);
        if (cells <= digits_) {
            shown = QString(digits_ - cells, QLatin1Char(' ')) + s;
            break;
        }
    }
    // Even zero decimals need more cells than there are digits, so every cell shows a dash.
    if (shown.isEmpty())
        shown = QString(digits_, QLatin1Char('-'));
    if (shown != text_) {
        text_ = shown;
        Changed();
    }
}

void SevenSegmentDisplay::SetValue(double value) {
    // NaN and infinities are ignored and the old value stays shown.
    if (!std::isfinite(value) || value == value_)
        return;
    value_ = value;
    Rebuild();
}

void SevenSegmentDisplay::SetDigits(int count) {
    count = std::clamp(count, 1, 12);
    if (count != digits_) {
        digits_ = count;
        // The cell count sets the size hint, so the layout is asked to look again after the text
        // is rebuilt.
        FaceChanged();
        Rebuild();
        updateGeometry();
    }
}

void SevenSegmentDisplay::SetPrecision(int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    if (decimals != precision_) {
        precision_ = decimals;
        Rebuild();
    }
}

void SevenSegmentDisplay::SetSegmentColour(const QColor &c) {
    if (c != on_) {
        on_ = c;
        Changed();
    }
}

QSize SevenSegmentDisplay::sizeHint() const {
    return {digits_ * 24 + 14, 50};
}

QRectF SevenSegmentDisplay::CellRect(int i) const {
    const double pad = 6;
    const double w = width() - 2 * pad, h = height() - 2 * pad;
    // The cell width is limited by the width (pitch 1.35 cell widths) and by the height (cells 1.8
    // widths tall), never under 2. At 134 x 50 with 5 digits: w = 122, h = 38, so cw = min(18.07,
    // 21.1) = 18.07, pitch 24.4, and the row is centred with x0 = 6 + 3.16.
    const double cw = std::max(2.0, std::min(w / (digits_ * 1.35), h / 1.8));
    const double ch = cw * 1.8;
    const double pitch = cw * 1.35;
    const double x0 = (width() - digits_ * pitch) / 2 + (pitch - cw) / 2;
    const double y0 = (height() - ch) / 2;
    return QRectF(x0 + i * pitch, y0, cw, ch);
}

void SevenSegmentDisplay::PaintFace(QPainter &p) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(PanelColour);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void SevenSegmentDisplay::PaintDynamic(QPainter &p) {
    p.setPen(Qt::NoPen);
    const QColor off = Dim(on_);
    int cell = -1;
    // Only non-point characters advance the cell, so a decimal point is drawn after the cell
    // before it, in the gap of 0.35 cell widths between cells; max(0, cell) keeps a leading point
    // on cell 0.
    for (int k = 0; k < text_.size(); ++k) {
        const QChar ch = text_.at(k);
        const bool point = ch == QLatin1Char('.');
        if (!point)
            ++cell;
        const QRectF r = CellRect(std::max(0, cell));
        const double t = r.width() * 0.17; // segment thickness
        const double g = t * 0.12;         // gap at the joints
        if (point) {
            const double s = t * 1.1;
            p.setBrush(on_);
            p.drawEllipse(QRectF(r.right() + (r.width() * 0.35 - s) / 2, r.bottom() - s, s, s));
            continue;
        }
        const int bits = SegmentsOf(ch);
        // Each segment is a hexagon pointed at both ends and shortened by g, so neighbouring
        // segments meet with a small gap at the joints.
        auto horiz = [&](double y) {
            const double l = r.left() + t / 2 + g, rr = r.right() - t / 2 - g;
            return QPolygonF{QPointF(l, y),  QPointF(l + t / 2, y - t / 2),  QPointF(rr - t / 2, y - t / 2),
                             QPointF(rr, y), QPointF(rr - t / 2, y + t / 2), QPointF(l + t / 2, y + t / 2)};
        };
        auto vert = [&](double x, double top, double bottom) {
            const double a = top + g, b = bottom - g;
            return QPolygonF{QPointF(x, a), QPointF(x + t / 2, a + t / 2), QPointF(x + t / 2, b - t / 2),
                             QPointF(x, b), QPointF(x - t / 2, b - t / 2), QPointF(x - t / 2, a + t / 2)};
        };
        const double top = r.top() + t / 2, mid = r.center().y(), bottom = r.bottom() - t / 2;
        const double left = r.left() + t / 2, right = r.right() - t / 2;
        const QPolygonF seg[7] = {horiz(top),    vert(right, top, mid),   vert(right, mid, bottom),
                                  horiz(bottom), vert(left, mid, bottom), vert(left, top, mid),
                                  horiz(mid)};
        for (int s = 0; s < 7; ++s) {
            // Unlit segments are still drawn in the dimmed colour, so every cell shows a faint 8.
            p.setBrush((bits >> s) & 1 ? on_ : off);
            p.drawPolygon(seg[s]);
        }
    }
}

// ---------------------------------------------------------------- LedBar

LedBar::LedBar(QWidget *parent) : Instrument(parent) {}

void LedBar::SetRange(double min, double max) {
    // Non-finite bounds are ignored and reversed bounds are swapped, keeping min_ <= max_.
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (min > max)
        std::swap(min, max);
    if (min == min_ && max == max_)
        return;
    min_ = min;
    max_ = max;
    Changed();
}

void LedBar::SetPosition(double value) {
    if (!std::isfinite(value))
        return;
    // The position is stored pinned to the range, but a repaint follows only when the lit count
    // changes, because nothing else about the position is drawn.
    value = std::clamp(value, min_, max_);
    if (value == position_)
        return;
    const int before = LitSegments();
    position_ = value;
    if (LitSegments() != before)
        Changed();
}

void LedBar::SetSegments(int count) {
    count = std::clamp(count, 1, 100);
    if (count != segments_) {
        segments_ = count;
        Changed();
    }
}

void LedBar::SetSections(const ScaleSections &sections) {
    // While the default colours are in use, the call always takes the sections, even an empty list
    // equal to the stored one, so setting an empty list ends the default colours.
    if (!defaultSections_ && sections == sections_)
        return;
    defaultSections_ = false;
    sections_ = sections;
    Changed();
}

void LedBar::SetOrientation(Qt::Orientation o) {
    if (o != orientation_) {
        orientation_ = o;
        Changed();
        updateGeometry();
    }
}

QSize LedBar::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(150, 20) : QSize(20, 150);
}

int LedBar::LitSegments() const {
    const double span = max_ - min_;
    if (!(span > 0))
        return 0;
    const double step = span / segments_;
    // Rounds to the nearest segment: with range 0..100 and 20 segments the step is 5, so 12.4
    // gives floor(2.98) = 2 lit and 12.5 gives 3. A span that is not positive lights none.
    return std::clamp(int(std::floor((position_ - min_) / step + 0.5)), 0, segments_);
}

QRectF LedBar::SegmentRect(int i) const {
    const double pad = 3, gap = 2;
    if (orientation_ == Qt::Horizontal) {
        // The segments share the length left after the padding and the gaps; vertical bars count
        // from the bottom, so segment 0 sits at the minimum end.
        const double w = (width() - 2 * pad - (segments_ - 1) * gap) / segments_;
        return QRectF(pad + i * (w + gap), pad, std::max(1.0, w), std::max(1.0, height() - 2 * pad));
    }
    const double h = (height() - 2 * pad - (segments_ - 1) * gap) / segments_;
    return QRectF(pad, height() - pad - (i + 1) * h - i * gap, std::max(1.0, width() - 2 * pad),
                  std::max(1.0, h));
}

QColor LedBar::SegmentColour(int i) const {
    const double span = max_ - min_;
    // A segment takes its colour from the value at its middle. By default that is green up to 80 %
    // of the span and yellow up to 90 %; otherwise the first section whose end is at or above that
    // value gives the colour.
    const double mid = min_ + span * (i + 0.5) / segments_;
    if (defaultSections_) {
        if (mid <= min_ + span * 0.8)
            return QColor(0, 200, 0);
        if (mid <= min_ + span * 0.9)
            return QColor(255, 220, 0);
        return QColor(255, 0, 0);
    }
    for (const ScaleSection &s : sections_)
        if (mid <= s.end)
            return s.colour;
    // Past every section end the last section's colour carries on; with no sections at all the
    // segment is green.
    return sections_.isEmpty() ? QColor(0, 200, 0) : sections_.last().colour;
}

void LedBar::PaintDynamic(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect(), PanelColour);
    const int lit = LitSegments();
    for (int i = 0; i < segments_; ++i) {
        const QColor c = SegmentColour(i);
        p.fillRect(SegmentRect(i), i < lit ? c : Dim(c));
    }
}

// ---------------------------------------------------------------- Led

Led::Led(QWidget *parent) : Instrument(parent) {
    // The timer is a child of the widget and goes with it; PreciseTimer keeps the blink pace even.
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &Led::AdvancePhase);
}

void Led::SetActive(bool on) {
    if (on == active_)
        return;
    active_ = on;
    phase_ = true; // a light switched on shows lit first
    UpdateTimer();
    Changed();
}

void Led::SetActiveColour(const QColor &c) {
    if (c != colour_) {
        colour_ = c;
        Changed();
    }
}

void Led::SetShape(Shape s) {
    if (s != shape_) {
        shape_ = s;
        Changed();
    }
}

void Led::SetBlinking(bool on) {
    if (on == blinking_)
        return;
    blinking_ = on;
    // A light that starts or stops blinking begins in its lit phase.
    phase_ = true;
    UpdateTimer();
    Changed();
}

void Led::SetBlinkInterval(int ms) {
    // Zero or a negative interval becomes 0, which hands the pace to the caller; any positive
    // interval is at least 20 ms, so 5 becomes 20.
    ms = ms <= 0 ? 0 : std::max(20, ms);
    if (ms == interval_)
        return;
    interval_ = ms;
    if (interval_ > 0)
        timer_->setInterval(interval_);
    UpdateTimer();
}

void Led::AdvancePhase() {
    phase_ = !phase_;
    // The phase flips even while inactive, but an inactive light shows dark in either phase, so no
    // repaint is needed.
    if (active_)
        Changed();
}

void Led::UpdateTimer() {
    // The timer runs only while blinking, active and with a positive interval; a timer already
    // running is left alone, so its rhythm is not restarted.
    if (blinking_ && active_ && interval_ > 0) {
        if (!timer_->isActive())
            timer_->start(interval_);
    } else {
        timer_->stop();
    }
}

void Led::PaintDynamic(QPainter &p) {
    // A round light is the largest centred square less 2 pixels, at least 4; a rectangular one
    // fills the widget inset by a pixel.
    const double side = std::max(4.0, std::min(width(), height()) - 2.0);
    QRectF r = shape_ == Shape::Round ? QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                                      : QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool lit = Lit();
    // The dark state is the dimmed colour lightened by 30 %; the gradient centre sits up and left
    // of the middle for a highlight.
    const QColor base = lit ? colour_ : Dim(colour_).lighter(130);
    QRadialGradient g(r.center() - QPointF(r.width() * 0.18, r.height() * 0.18),
                      std::max(r.width(), r.height()) * 0.6);
    g.setColorAt(0, lit ? base.lighter(170) : base.lighter(140));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(g);
    if (shape_ == Shape::Round)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 2, 2);
}

// ---------------------------------------------------------------- NumericDisplay

NumericDisplay::NumericDisplay(QWidget *parent) : Instrument(parent) {}

void NumericDisplay::SetValue(double value) {
    if (!std::isfinite(value))
        return;
    // Clearing textShown_ returns the display to numbers, so later precision changes reformat the
    // value again.
    const QString t = FormatFixed(value, precision_);
    value_ = value;
    textShown_ = false;
    if (t != text_) {
        text_ = t;
        Changed();
    }
}

void NumericDisplay::SetPrecision(int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    if (decimals == precision_)
        return;
    precision_ = decimals;
    // While a text from SetText is shown, a new precision does not replace it; it first takes
    // effect at the next SetValue.
    if (!textShown_) {
        text_ = FormatFixed(value_, precision_);
        Changed();
    }
}

void NumericDisplay::SetText(const QString &text) {
    textShown_ = true;
    if (text != text_) {
        text_ = text;
        Changed();
    }
}

QSize NumericDisplay::sizeHint() const {
    QFontMetrics fm(font());
    // Sized to hold the eight characters of "-0000.00" in the widget font, with a margin.
    return {fm.horizontalAdvance(QStringLiteral("-0000.00")) + 16, fm.height() + 10};
}

void NumericDisplay::PaintFace(QPainter &p) {
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(130, 130, 130), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    // A lighter line just inside the bottom edge.
    p.drawLine(QPointF(r.left() + 1, r.bottom() - 1), QPointF(r.right() - 1, r.bottom() - 1));
}

void NumericDisplay::PaintDynamic(QPainter &p) {
    QFont f = font();
    // The digits are drawn bold at 60 % of the height, between 8 and 40 pixels; a 30-pixel-high
    // display uses 18.
    f.setPixelSize(std::clamp(int(height() * 0.6), 8, 40));
    f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(rect()).adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, text_);
}
