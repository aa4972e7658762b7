/*
 * Draws three pointer instruments on the Instrument base, each split into a face (PaintFace) and a
 * moving layer (PaintDynamic). ScaleGauge keeps the range, the value, the extreme pointers,
 * sections and tick settings. Its setters skip unchanged input; those that alter what PaintFace
 * draws call FaceChanged, and the others call only Changed. AngularGauge maps values to angles
 * through Fraction and fits its arc into the widget with ArcExtent, Radius and Centre. LinearGauge
 * lays out labels, ticks, section band and bar from left to right. SlidingScale keeps the position
 * at the window's centre and redraws the whole moving scale on every change.
 */
#include "platform/gauges.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
// Pixels kept clear on each side of every instrument's drawing area.
constexpr double Margin = 4;

// Copies the widget font at a pixel size rounded to the nearest whole pixel and never below 7, so
// the shrinking loops below have a floor to stop at.
QFont PixelFont(const QFont &base, double pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(std::max(7, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// 1, 2 or 5 times a power of ten, near `raw`.
double NiceStep(double raw) {
    // Zero, negative, NaN and infinite input fall back to a step of 1, which also keeps log10 away
    // from invalid arguments.
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    // p is the power of ten at or below raw and m its mantissa in [1,10); raw 37 gives p 10, m 3.7
    // and a step of 5 * 10 = 50. Mantissas of 7.5 and above round up to the next power of ten.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
}

// Finds the smallest d, at most 4, for which step * 10^d lies within 1e-6 of a whole number: 50
// gives 0, 0.5 gives 1, 0.25 gives 2.
int DecimalsOfStep(double step) {
    int d = 0;
    while (d < 4 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d;
    return d;
}
} // namespace

// ---------------------------------------------------------------- ScaleGauge

ScaleGauge::ScaleGauge(QWidget *parent) : Instrument(parent) {}

void ScaleGauge::SetRange(double min, double max) {
    // Non-finite bounds are ignored and the old range stays.
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    if (min > max)
        std::swap(min, max);
    if (min == min_ && max == max_)
        return;
    min_ = min;
    max_ = max;
    // Tick labels and section bands depend on the range, so the face is redrawn and not only the
    // pointer.
    FaceChanged();
}

double ScaleGauge::Pinned(double v) const {
    return std::clamp(v, min_, max_);
}

// Maps v to 0..1, clamped; on the range 0..200, 50 gives 0.25. When min equals max the span is 0
// and every value maps to 0, the start of the scale.
double ScaleGauge::Fraction(double v) const {
    const double span = max_ - min_;
    if (!(span > 0))
        return 0;
    return std::clamp((v - min_) / span, 0.0, 1.0);
}

void ScaleGauge::SetPosition(double value) {
    if (!std::isfinite(value))
        return;
    // The extreme pointers follow the pinned value, so a reading beyond the range never carries
    // them past the ends of the scale.
    const double shown = Pinned(value);
    // The raw value is compared and stored, so moving from 150 to 160 on a 0..100 scale still
    // repaints even though the pointer stays at 100.
    bool change = value != position_;
    position_ = value;
    if (shown > maxPointer_) {
        maxPointer_ = shown;
        // A new extreme needs a repaint only when its pointer is shown.
        change = change || showMax_;
    }
    if (shown < minPointer_) {
        minPointer_ = shown;
        change = change || showMin_;
    }
    if (change)
        Changed();
}

// Sets the extreme directly, as when resetting it; the value is not pinned here, only when it is
// drawn.
void ScaleGauge::SetMaxPointer(double value) {
    if (!std::isfinite(value) || value == maxPointer_)
        return;
    maxPointer_ = value;
    if (showMax_)
        Changed();
}

void ScaleGauge::SetMinPointer(double value) {
    if (!std::isfinite(value) || value == minPointer_)
        return;
    minPointer_ = value;
    if (showMin_)
        Changed();
}

void ScaleGauge::SetMaxPointerVisible(bool on) {
    if (on != showMax_) {
        showMax_ = on;
        Changed();
    }
}

void ScaleGauge::SetMinPointerVisible(bool on) {
    if (on != showMin_) {
        showMin_ = on;
        Changed();
    }
}

// Sections change only the face; an equal list costs nothing.
void ScaleGauge::SetSections(const ScaleSections &sections) {
    if (sections == sections_)
        return;
    sections_ = sections;
    FaceChanged();
}

void ScaleGauge::SetTicks(int major, int minor) {
    // At least 2 major ticks keep the divisions by major_ - 1 in TickValue and in both painters
    // away from zero; minor ticks stay within 0..20.
    major = std::clamp(major, 2, 50);
    minor = std::clamp(minor, 0, 20);
    if (major == major_ && minor == minor_)
        return;
    major_ = major;
    minor_ = minor;
    FaceChanged();
}

void ScaleGauge::SetPrecision(int decimals) {
    // Decimals are held at 0..4; they change the tick labels and therefore the face.
    decimals = std::clamp(decimals, 0, 4);
    if (decimals != precision_) {
        precision_ = decimals;
        FaceChanged();
    }
}

void ScaleGauge::SetLabel(const QString &text) {
    if (text != label_) {
        label_ = text;
        FaceChanged();
    }
}

void ScaleGauge::SetPointerColour(const QColor &c) {
    if (c != pointerColour_) {
        pointerColour_ = c;
        Changed();
    }
}

double ScaleGauge::TickValue(int i) const {
    // Evenly spaced from min to max: on 0..100 with 11 major ticks, tick 3 is 0 + 100 * 3 / 10 =
    // 30. The product is a double before it is divided, so no integer division occurs.
    return min_ + (max_ - min_) * i / (major_ - 1);
}

QString ScaleGauge::TickText(int i) const {
    return FormatFixed(TickValue(i), precision_);
}

QColor ScaleGauge::SectionColourAt(double v) const {
    // The list is walked in order, and the first section whose end is at or above v gives the
    // colour; beyond every end an invalid QColor is returned.
    for (const ScaleSection &s : sections_)
        if (v <= s.end)
            return s.colour;
    return QColor();
}

// ---------------------------------------------------------------- AngularGauge

AngularGauge::AngularGauge(QWidget *parent) : ScaleGauge(parent) {}

void AngularGauge::SetArc(double startDegrees, double rangeDegrees) {
    // The sweep is held at 10..360 degrees; the start is taken as given.
    rangeDegrees = std::clamp(rangeDegrees, 10.0, 360.0);
    if (startDegrees == arcStart_ && rangeDegrees == arcRange_)
        return;
    arcStart_ = startDegrees;
    arcRange_ = rangeDegrees;
    FaceChanged();
}

double AngularGauge::Angle(double value) const {
    // Degrees anticlockwise from three o'clock, falling as the value grows so values run
    // clockwise. With start 225 and range 270, the minimum sits at 225 (lower left), the middle at
    // 90 (top) and the maximum at -45 (lower right).
    return arcStart_ - Fraction(value) * arcRange_;
}

namespace {
// The unit arc's extent (y upwards) including the hub and the label below it.
void ArcExtent(double start, double range, double &xmin, double &xmax, double &ymin, double &ymax) {
    // Starting the box at the origin keeps the centre and hub inside it.
    xmin = xmax = ymin = ymax = 0;
    // Widens the box to the unit-circle point at deg, with y pointing up.
    auto take = [&](double deg) {
        const double a = deg * Pi / 180;
        xmin = std::min(xmin, std::cos(a));
        xmax = std::max(xmax, std::cos(a));
        ymin = std::min(ymin, std::sin(a));
        ymax = std::max(ymax, std::sin(a));
    };
    take(start);
    take(start - range);
    // Besides both ends, cos and sin reach their extremes at multiples of 90 degrees, so each
    // multiple from -360 to 360 that lies inside [start - range, start] is added.
    for (int k = -4; k <= 4; ++k) {
        const double deg = k * 90.0;
        if (deg <= start && deg >= start - range)
            take(deg);
    }
    // Reserves room below the centre for the unit label, which PaintFace draws from 0.28 radius
    // below the hub.
    ymin = std::min(ymin, -0.62);
}
} // namespace

double AngularGauge::Radius() const {
    double xmin, xmax, ymin, ymax;
    ArcExtent(arcStart_, arcRange_, xmin, xmax, ymin, ymax);
    const double w = width() - 2 * Margin, h = height() - 2 * Margin;
    // The largest radius whose extent box fits the free area in both directions, and at least 1.
    // For the default arc the box is x -1..1 and y -0.707..1, so a 220 x 200 widget gives min(212
    // / 2, 192 / 1.707) = min(106, 112.5) = 106.
    return std::max(1.0, std::min(w / (xmax - xmin), h / (ymax - ymin)));
}

QPointF AngularGauge::Centre() const {
    double xmin, xmax, ymin, ymax;
    ArcExtent(arcStart_, arcRange_, xmin, xmax, ymin, ymax);
    const double r = Radius();
    const double w = width() - 2 * Margin, h = height() - 2 * Margin;
    // Centres the extent box of radius r in the free area; y adds r * ymax because widget y grows
    // downwards. Continuing the example gives x = 4 + 0 + 106 = 110 and y = 4 + (192 - 181) / 2 +
    // 106, about 115.5.
    return {Margin + (w - r * (xmax - xmin)) / 2 - r * xmin, Margin + (h - r * (ymax - ymin)) / 2 + r * ymax};
}

QPointF AngularGauge::PointAt(double value, double radius) const {
    const double a = Angle(value) * Pi / 180;
    const QPointF c = Centre();
    const double r = Radius() * radius;
    // y is subtracted because angles count upwards but widget y grows downwards.
    return {c.x() + r * std::cos(a), c.y() - r * std::sin(a)};
}

void AngularGauge::PaintFace(QPainter &p) {
    const double r = Radius();
    const QPointF c = Centre();
    const QColor ink = palette().color(QPalette::WindowText);

    // Coloured sections as a band just inside the ticks; without them a thin scale line.
    auto arcRect = [&](double rad) { return QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad); };
    // Sections need a range that is not empty. Each one runs from the previous end (or the
    // minimum) to its own end, clamped, so a section that ends below an earlier one, or lies
    // wholly outside the range, draws nothing.
    if (!sections_.isEmpty() && max_ > min_) {
        const double band = std::max(3.0, r * 0.07);
        QPen pen;
        pen.setWidthF(band);
        pen.setCapStyle(Qt::FlatCap);
        double from = min_;
        for (const ScaleSection &s : sections_) {
            const double to = std::clamp(s.end, min_, max_);
            if (to > from) {
                pen.setColor(s.colour);
                p.setPen(pen);
                const double a0 = Angle(from), a1 = Angle(to);
                // QPainter arcs take sixteenths of a degree and sweep anticlockwise, so the arc
                // starts at a1, the angle of the larger value, and sweeps a0 - a1, which is
                // positive because angles fall as values grow.
                p.drawArc(arcRect(r * 0.86), int(std::lround(a1 * 16)), int(std::lround((a0 - a1) * 16)));
            }
            // from never moves back, so an out-of-order section cannot paint over an earlier one.
            from = std::max(from, to);
        }
    }
    QPen line(ink);
    line.setWidthF(std::max(1.0, r * 0.012));
    p.setPen(line);
    // The scale line covers the whole arc, starting from its clockwise end.
    p.drawArc(arcRect(r), int(std::lround((arcStart_ - arcRange_) * 16)), int(std::lround(arcRange_ * 16)));

    // Ticks.
    QPen majorPen(ink);
    majorPen.setWidthF(std::max(1.2, r * 0.022));
    QPen minorPen(ink);
    minorPen.setWidthF(std::max(0.8, r * 0.010));
    for (int i = 0; i < major_; ++i) {
        // The same angle as Angle(TickValue(i)), computed straight from the index.
        const double a = (arcStart_ - arcRange_ * i / (major_ - 1)) * Pi / 180;
        p.setPen(majorPen);
        p.drawLine(QPointF(c.x() + r * 0.89 * std::cos(a), c.y() - r * 0.89 * std::sin(a)),
                   QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)));
        // Minor ticks fall only between major ticks, so none follow the last one.
        if (i + 1 < major_) {
            p.setPen(minorPen);
            for (int k = 1; k <= minor_; ++k) {
                // Minor tick k lies at fraction k / (minor_ + 1) of its division; with 4 minor
                // ticks they fall at 0.2, 0.4, 0.6 and 0.8.
                const double b =
                    (arcStart_ - arcRange_ * (i + double(k) / (minor_ + 1)) / (major_ - 1)) * Pi / 180;
                p.drawLine(QPointF(c.x() + r * 0.945 * std::cos(b), c.y() - r * 0.945 * std::sin(b)),
                           QPointF(c.x() + r * std::cos(b), c.y() - r * std::sin(b)));
            }
        }
    }

    // Tick labels inside the ticks; the font shrinks until the widest fits between two ticks.
    double px = r * 0.13;
    // The chord between neighbouring ticks at 0.70 radius, near where the labels sit. The default
    // 270 degrees over 10 divisions is 27 degrees apart, so the chord is 2 * 0.7 * sin(13.5
    // degrees), about 0.33 r.
    const double spacing = 2 * r * 0.70 * std::sin(arcRange_ / (major_ - 1) / 2 * Pi / 180);
    QFont f = PixelFont(font(), px);
    // At most 8 shrinks of 15 percent each. The loop stops once the widest label fits within 95
    // percent of the chord (or a quarter radius if that is larger), or once the font reaches the
    // 7-pixel floor.
    for (int tries = 0; tries < 8; ++tries) {
        QFontMetricsF fm(f);
        double widest = 0;
        for (int i = 0; i < major_; ++i)
            widest = std::max(widest, fm.horizontalAdvance(TickText(i)));
        if (widest <= std::max(spacing * 0.95, r * 0.25) || f.pixelSize() <= 7)
            break;
        px *= 0.85;
        f = PixelFont(font(), px);
    }
    p.setFont(f);
    p.setPen(ink);
    QFontMetricsF fm(f);
    for (int i = 0; i < major_; ++i) {
        const double a = (arcStart_ - arcRange_ * i / (major_ - 1)) * Pi / 180;
        const QString t = TickText(i);
        const double tw = fm.horizontalAdvance(t);
        // Push the label inwards by half its extent along the radius, so long texts stay clear.
        const double inset =
            r * 0.76 - (std::fabs(std::cos(a)) * tw / 2 + std::fabs(std::sin(a)) * fm.height() / 2);
        const QPointF at(c.x() + inset * std::cos(a), c.y() - inset * std::sin(a));
        // The box is 4 pixels wider than the text, so centring does not clip it.
        p.drawText(QRectF(at.x() - tw / 2 - 2, at.y() - fm.height() / 2, tw + 4, fm.height()),
                   Qt::AlignCenter, t);
    }

    // The unit label is centred under the hub, 1.2 radius wide, in the room ArcExtent reserved.
    if (!label_.isEmpty()) {
        QFont lf = PixelFont(font(), r * 0.15, true);
        p.setFont(lf);
        QFontMetricsF lm(lf);
        p.drawText(QRectF(c.x() - r * 0.6, c.y() + r * 0.28, r * 1.2, lm.height()), Qt::AlignCenter, label_);
    }
}

void AngularGauge::Needle(QPainter &p, double value, double length, double width,
                          const QColor &colour) const {
    // A kite-shaped path: the tip at length times the radius, the widest points level with the
    // hub, and a short tail 0.12 radius behind the centre. length and width are fractions of the
    // radius.
    const double r = Radius();
    const QPointF c = Centre();
    const double a = Angle(value) * Pi / 180;
    // dir points along the needle in widget coordinates, with y flipped; side is dir turned
    // through 90 degrees.
    const QPointF dir(std::cos(a), -std::sin(a));
    const QPointF side(-dir.y(), dir.x());
    QPainterPath path;
    path.moveTo(c + dir * (r * length));
    path.lineTo(c + side * (r * width / 2));
    path.lineTo(c - dir * (r * 0.12) + side * (r * width / 3));
    path.lineTo(c - dir * (r * 0.12) - side * (r * width / 3));
    path.lineTo(c - side * (r * width / 2));
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

void AngularGauge::PaintDynamic(QPainter &p) {
    const double r = Radius();
    const QPointF c = Centre();
    // The minimum and maximum pointers: thin lines of even width out to the ticks.
    auto mark = [&](double v, const QColor &colour) {
        QPen pen(colour);
        pen.setWidthF(std::max(2.0, r * 0.025));
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(PointAt(v, 0.1), PointAt(v, 0.93));
    };
    // Extremes are pinned, so one recorded outside the range is drawn at the end of the scale.
    if (showMin_)
        mark(Pinned(minPointer_), minColour_);
    if (showMax_)
        mark(Pinned(maxPointer_), maxColour_);
    // The needle is drawn after the extreme marks so it lies on top, and the hub disc then covers
    // the needle's base.
    Needle(p, ShownPosition(), 0.84, 0.075, pointerColour_);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(c, r * 0.065, r * 0.065);
}

// ---------------------------------------------------------------- LinearGauge

LinearGauge::LinearGauge(QWidget *parent) : ScaleGauge(parent) {
    // Fewer labelled ticks than the base class's 11, for the upright scale.
    major_ = 6;
}

QFont LinearGauge::ScaleFont() const {
    // Grows with the height, and shrinks again until the labels fit the width.
    int px = std::clamp(int(height() * 0.055), 8, 16);
    QFont f = font();
    // The same bar width that Track and ScaleRect compute: 22 percent of the width, held at 10..36
    // pixels.
    const double trackW = std::clamp(width() * 0.22, 10.0, 36.0);
    for (;; --px) {
        f.setPixelSize(px);
        QFontMetricsF fm(f);
        double widest = 0;
        for (int i = 0; i < major_; ++i)
            widest = std::max(widest, fm.horizontalAdvance(TickText(i)));
        // The 23 pixels are the fixed gaps plus the tick and band widths (4 + 8 + 3 + 6 + 2, as in
        // ScaleRect). A 200-pixel-high gauge starts at 11 pixels and steps down one pixel at a
        // time until labels, gaps and bar fit, or until 7 is reached.
        if (px <= 7 || widest + 23 + trackW <= width() - 2 * Margin)
            return f;
    }
}

double LinearGauge::LabelWidth() const {
    // Measured in ScaleFont, so the width follows the same shrinking.
    QFontMetricsF fm(ScaleFont());
    double widest = 0;
    for (int i = 0; i < major_; ++i)
        widest = std::max(widest, fm.horizontalAdvance(TickText(i)));
    return widest;
}

QRectF LinearGauge::ScaleRect() const {
    QFontMetricsF fm(ScaleFont());
    // Half a text height is left above and below, so the top and bottom labels, centred on their
    // ticks, stay inside; a unit label adds one more line at the top.
    double top = Margin + fm.height() / 2;
    if (!label_.isEmpty())
        top += fm.height() + 2;
    const double bottom = height() - Margin - fm.height() / 2;
    const double trackW = std::clamp(width() * 0.22, 10.0, 36.0);
    // The group runs: labels, a 4-pixel gap, 8-pixel ticks, a 3-pixel gap, a 6-pixel band, a
    // 2-pixel gap, then the bar. It is centred but never starts left of the margin.
    const double groupW = LabelWidth() + 4 + 8 + 3 + 6 + 2 + trackW;
    const double left = std::max(Margin, (width() - groupW) / 2);
    return QRectF(left, top, groupW, std::max(1.0, bottom - top));
}

QRectF LinearGauge::Track() const {
    const QRectF s = ScaleRect();
    const double trackW = std::clamp(width() * 0.22, 10.0, 36.0);
    // The bar is the rightmost part of the group and spans its full height.
    return QRectF(s.right() - trackW, s.top(), trackW, s.height());
}

double LinearGauge::YAt(double value) const {
    const QRectF s = ScaleRect();
    // The minimum is at the bottom: on 0..100 with a scale from y 20 to y 180, 25 gives 180 - 0.25
    // * 160 = 140.
    return s.bottom() - Fraction(value) * s.height();
}

void LinearGauge::PaintFace(QPainter &p) {
    const QRectF s = ScaleRect();
    const QRectF track = Track();
    const QColor ink = palette().color(QPalette::WindowText);
    const QFont sf = ScaleFont();
    QFontMetricsF fm(sf);
    p.setFont(sf);

    // These column positions repeat the group layout of ScaleRect.
    const double tickX = s.left() + LabelWidth() + 4;
    const double bandX = tickX + 8 + 3;
    if (!label_.isEmpty()) {
        QFont bold = sf;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(ink);
        // The unit label spans the whole widget width, centred above the scale.
        p.drawText(QRectF(0, Margin, width(), fm.height()), Qt::AlignCenter, label_);
        p.setFont(sf);
    }

    // Sections beside the track.
    if (!sections_.isEmpty() && max_ > min_) {
        double from = min_;
        for (const ScaleSection &sec : sections_) {
            // The same chaining as the round gauge; the y of the larger value is the top of the
            // band.
            const double to = std::clamp(sec.end, min_, max_);
            if (to > from)
                p.fillRect(QRectF(bandX, YAt(to), 6, YAt(from) - YAt(to)), sec.colour);
            from = std::max(from, to);
        }
    }

    // Ticks and labels.
    QPen pen(ink);
    pen.setWidthF(1.2);
    p.setPen(pen);
    // A vertical spine along the ends of the ticks.
    p.drawLine(QPointF(tickX + 8, s.top()), QPointF(tickX + 8, s.bottom()));
    for (int i = 0; i < major_; ++i) {
        // Major ticks are evenly spaced from the bottom (minimum) to the top (maximum), matching
        // TickValue(i).
        const double y = s.bottom() - s.height() * i / (major_ - 1);
        p.drawLine(QPointF(tickX, y), QPointF(tickX + 8, y));
        const QString t = TickText(i);
        // Each label is right-aligned in a box that ends at s.left() + LabelWidth(), the start of
        // the 4-pixel gap before the ticks.
        p.drawText(QRectF(s.left() - 2, y - fm.height() / 2, LabelWidth() + 2, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, t);
        if (i + 1 < major_)
            for (int k = 1; k <= minor_; ++k) {
                // Half-length minor ticks rise from each major tick towards the next.
                const double ym = y - s.height() / (major_ - 1) * k / (minor_ + 1);
                p.drawLine(QPointF(tickX + 4, ym), QPointF(tickX + 8, ym));
            }
    }

    // The empty track.
    p.setPen(QPen(ink.lighter(250), 1));
    p.setBrush(QColor(235, 235, 235));
    // The empty bar is part of the face; PaintDynamic fills it up to the value.
    p.drawRect(track);
}

void LinearGauge::PaintDynamic(QPainter &p) {
    const QRectF track = Track();
    const double y = YAt(ShownPosition());
    // With antialiasing off, the fills get hard edges on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The fill starts one pixel inside the bar's left border and runs from the value's y down to
    // the bottom.
    p.fillRect(QRectF(track.left() + 1, y, track.width() - 1, track.bottom() - y), pointerColour_);
    // Each extreme mark is a 3-pixel-high bar at the pinned value, reaching 3 pixels past the bar
    // on both sides.
    auto marker = [&](double v, const QColor &c) {
        const double ym = YAt(Pinned(v));
        p.fillRect(QRectF(track.left() - 3, ym - 1, track.width() + 6, 3), c);
    };
    if (showMin_)
        marker(minPointer_, minColour_);
    if (showMax_)
        marker(maxPointer_, maxColour_);
}

// ---------------------------------------------------------------- SlidingScale

SlidingScale::SlidingScale(QWidget *parent) : Instrument(parent) {}

void SlidingScale::SetSpan(double span) {
    if (!(span > 0) || !std::isfinite(span) || span == span_)
        return;
    span_ = span;
    // Span, position and precision only move or relabel the scale, which PaintDynamic draws, so
    // they call Changed; only the label belongs to the face.
    Changed();
}

void SlidingScale::SetPosition(double value) {
    if (!std::isfinite(value) || value == position_)
        return;
    position_ = value;
    Changed();
}

void SlidingScale::SetPrecision(int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    if (decimals != precision_) {
        precision_ = decimals;
        Changed();
    }
}

void SlidingScale::SetLabel(const QString &text) {
    if (text != label_) {
        label_ = text;
        FaceChanged();
    }
}

double SlidingScale::MajorStep() const {
    // A rounded fifth of the span: the default span of 200 gives 40, which rounds to 50.
    return NiceStep(span_ / 5);
}

QFont SlidingScale::ScaleFont() const {
    int px = std::clamp(int(height() * 0.055), 8, 16);
    QFont f = font();
    const double step = MajorStep();
    // Labels carry at least the step's decimals, so a step of 0.5 shows one decimal even at
    // precision 0.
    const int decimals = std::max(precision_, DecimalsOfStep(step));
    // The labels are drawn 15 pixels in from the window's left edge, in a box 20 pixels narrower
    // than the window.
    const double room = Window().width() - 20;
    // The widest label is taken from the largest magnitude shown, one step beyond the window's
    // edge, and formatted as a negative to count a minus sign. Position 0, span 200 and step 50
    // measure -150.
    const double hi = std::max(std::fabs(position_ - span_ / 2), std::fabs(position_ + span_ / 2)) + step;
    const QString widest = FormatFixed(-hi, decimals);
    for (;; --px) {
        f.setPixelSize(px);
        if (px <= 7 || QFontMetricsF(f).horizontalAdvance(widest) <= room)
            return f;
    }
}

QRectF SlidingScale::Window() const {
    QFontMetricsF fm(font());
    double bottom = height() - Margin;
    if (!label_.isEmpty())
        bottom -= fm.height() + 2;
    const double t = std::clamp(width() * 0.07, 5.0, 10.0); // room for the centre marks
    // Sixty percent of the width but at least 50, never so wide that the centre marks of size t
    // fall outside the margins, and at least 10.
    const double w = std::max(10.0, std::min(width() - 2 * (Margin + t), std::max(50.0, width() * 0.6)));
    return QRectF((width() - w) / 2, Margin, w, std::max(1.0, bottom - Margin));
}

double SlidingScale::YAt(double value) const {
    const QRectF win = Window();
    // The position sits at the window's vertical centre and the span fills the window's height:
    // span 200 in a 180-pixel window puts position + 50 45 pixels above the centre.
    return win.center().y() - (value - position_) / span_ * win.height();
}

// The face is only the white window and the label; the ticks move with the value, so PaintDynamic
// draws them.
void SlidingScale::PaintFace(QPainter &p) {
    const QRectF win = Window();
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(QPen(ink.lighter(200), 1));
    p.setBrush(Qt::white);
    p.drawRect(win);
    if (!label_.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(ink);
        p.drawText(QRectF(0, win.bottom() + 2, width(), QFontMetricsF(bold).height()), Qt::AlignCenter,
                   label_);
    }
}

void SlidingScale::PaintDynamic(QPainter &p) {
    const QRectF win = Window();
    const QColor ink = palette().color(QPalette::WindowText);
    // save and restore bracket the clip, so the centre marks drawn afterwards can reach outside
    // the window.
    p.save();
    p.setClipRect(win.adjusted(1, 1, -1, -1));
    const double step = MajorStep();
    const double minor = step / 5;
    const int decimals = std::max(precision_, DecimalsOfStep(step));
    const QFont sf = ScaleFont();
    QFontMetricsF fm(sf);
    p.setFont(sf);
    // One step of slack past each edge lets labels that are half outside appear as they scroll in.
    const double lo = position_ - span_ / 2 - step, hi = position_ + span_ / 2 + step;
    QPen pen(ink);
    pen.setWidthF(1.2);
    p.setPen(pen);
    // Ticks lie at whole multiples of minor, fixed to values rather than to the position, so they
    // slide as the position changes. The count of 200 bounds the loop.
    const double first = std::ceil(lo / minor);
    for (double k = first; k * minor <= hi && k - first < 200; k += 1) {
        const double v = k * minor;
        const double y = YAt(v);
        // A tick is major when its value lies within half a minor step of a multiple of step,
        // which absorbs floating error in k * minor.
        const bool isMajor = std::fabs(std::remainder(v, step)) < minor / 2;
        p.drawLine(QPointF(win.left(), y), QPointF(win.left() + (isMajor ? 12 : 6), y));
        if (isMajor)
            p.drawText(QRectF(win.left() + 15, y - fm.height() / 2, win.width() - 20, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       FormatFixed(std::abs(v) < minor / 2 ? 0 : v, decimals));
    }
    p.restore();

    // The fixed mark at the centre.
    const double cy = win.center().y();
    // The red line and the two triangles mark where the reading is taken; t is the size Window
    // reserves beside the window.
    p.setPen(QPen(Qt::red, 1.5));
    p.drawLine(QPointF(win.left(), cy), QPointF(win.right(), cy));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double t = std::clamp(width() * 0.07, 5.0, 10.0);
    QPolygonF right{QPointF(win.right(), cy), QPointF(win.right() + t, cy - t * 0.7),
                    QPointF(win.right() + t, cy + t * 0.7)};
    QPolygonF left{QPointF(win.left(), cy), QPointF(win.left() - t, cy - t * 0.7),
                   QPointF(win.left() - t, cy + t * 0.7)};
    p.drawPolygon(right);
    p.drawPolygon(left);
}
