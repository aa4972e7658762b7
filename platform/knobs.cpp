/*
 * Implements two controls drawn as instruments: a rotary knob whose value maps onto a 270-degree
 * arc that runs clockwise from 225 degrees, and a slide switch with an optional caption. Radius
 * and Centre size the knob from its label font so that the arc, the body and the end labels all
 * fit the widget. PaintFace draws the ticks, labels and body, and PaintDynamic draws only the
 * pointer. A press inside the radius starts a drag in which PositionAt turns each point into a
 * stepped value, while keys and the wheel move by steps. Every change of value passes through
 * SetPosition or SetOn, which ignore repeats before announcing anything.
 */
#include "platform/knobs.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
// Angles are in degrees, counterclockwise from the positive x axis. The arc starts at 225 (lower
// left) and sweeps 270 clockwise to -45 (lower right), which leaves a 90-degree gap at the bottom.
constexpr double ArcStart = 225, ArcRange = 270;
// Pixels left free at each side of the widget.
constexpr double Margin = 3;
} // namespace

// ---------------------------------------------------------------- Knob

Knob::Knob(QWidget *parent) : Instrument(parent) {
    // Focus comes by tab or by click, so keyPressEvent receives the arrow and page keys.
    setFocusPolicy(Qt::StrongFocus);
}

void Knob::SetRange(double min, double max) {
    // A non-finite bound is ignored and the old range stays.
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    // A reversed pair is accepted: SetRange(10, 0) sets 0..10. Equal bounds are allowed, and
    // Fraction then puts the pointer at the arc's start.
    if (min > max)
        std::swap(min, max);
    // An identical range after ordering repaints nothing and leaves the position alone.
    if (min == min_ && max == max_)
        return;
    min_ = min;
    max_ = max;
    FaceChanged();
    // Clamps the current position into the new range, and a move is announced like any other. For
    // example, position 80 under a new range 0..50 becomes 50 and emits positionChanged(50).
    SetPosition(position_); // back inside the new range
}

void Knob::SetPosition(double value) {
    if (!std::isfinite(value))
        return;
    // SetRange keeps min_ <= max_, which std::clamp needs.
    value = std::clamp(value, min_, max_);
    // A value that is equal after clamping gives no repaint and no signal, so dragging or stepping
    // past an end stays quiet.
    if (value == position_)
        return;
    position_ = value;
    Changed();
    emit positionChanged(position_);
}

void Knob::SetStep(double step) {
    // A step that is zero, negative or not finite is ignored. PositionAt divides by step_, so the
    // step must stay positive.
    if (step > 0 && std::isfinite(step))
        step_ = step;
}

void Knob::SetScaleLabels(const QString &minText, const QString &maxText) {
    if (minText == minText_ && maxText == maxText_)
        return;
    minText_ = minText;
    maxText_ = maxText;
    FaceChanged();
}

void Knob::SetTicks(int major) {
    // Between 0 and 50 ticks; 0 draws no ticks at all.
    major = std::clamp(major, 0, 50);
    if (major != ticks_) {
        ticks_ = major;
        FaceChanged();
    }
}

double Knob::Fraction(double v) const {
    const double span = max_ - min_;
    // For range 0..100 and v 25, this gives 0.25. A zero span gives 0 instead of dividing by zero.
    return span > 0 ? std::clamp((v - min_) / span, 0.0, 1.0) : 0.0;
}

QFont Knob::LabelFont() const {
    QFont f = font();
    const double side = std::min(width(), height());
    // Label text is a tenth of the shorter side, kept between 8 and 16 pixels: a 110-pixel side
    // gives 11.
    f.setPixelSize(std::clamp(int(side * 0.1), 8, 16));
    return f;
}

double Knob::Radius() const {
    const double text = QFontMetricsF(LabelFont()).height();
    // The largest radius that fits. Across, it is half the width less the margins. Down, the
    // drawing reaches r above the centre and the labels start 0.72 r below it, so the height less
    // the margins and one text line is divided by 1.72. The radius is never under 4 pixels.
    return std::max(4.0, std::min((width() - 2 * Margin) / 2, (height() - 2 * Margin - text) / 1.72));
}

QPointF Knob::Centre() const {
    const double r = Radius();
    const double text = QFontMetricsF(LabelFont()).height();
    // Height used: r above the centre, 0.72 r below it, then one text line. The leftover height is
    // split evenly above and below.
    const double used = r * 1.72 + text;
    return {width() / 2.0, (height() - used) / 2 + r};
}

double Knob::PositionAt(const QPointF &pt) const {
    const QPointF c = Centre();
    // Screen y grows downward, so it is negated to get a counterclockwise angle in degrees between
    // -180 and 180.
    double angle = std::atan2(-(pt.y() - c.y()), pt.x() - c.x()) * 180 / Pi;
    // Adding 720 keeps fmod's argument positive, so d lies in 0..360. A point straight above the
    // centre has angle 90, so d is 135 and the fraction is 0.5.
    double d = std::fmod(ArcStart - angle + 720.0, 360.0); // clockwise from the start
    double f;
    // In the gap, d from 270 to 315 lies nearer the arc's end and gives the maximum. Beyond 315 it
    // lies nearer the start and gives the minimum.
    if (d <= ArcRange)
        f = d / ArcRange;
    else
        f = d < ArcRange + (360 - ArcRange) / 2 ? 1.0 : 0.0; // in the gap: the nearer end
    double v = min_ + f * (max_ - min_);
    // Rounds to whole steps counted from min_, not from zero. With range 1..10 and step 2, a raw
    // 10 rounds to 11, so the clamp below brings it back to 10.
    v = min_ + std::round((v - min_) / step_) * step_;
    return std::clamp(v, min_, max_);
}

void Knob::PaintFace(QPainter &p) {
    const double r = Radius();
    const QPointF c = Centre();
    const QColor ink = palette().color(QPalette::WindowText);
    QPen pen(ink);
    pen.setWidthF(std::max(1.0, r * 0.025));
    p.setPen(pen);
    for (int i = 0; i < ticks_; ++i) {
        // Ticks are spread evenly from the start of the arc to its end: 11 ticks fall every 27
        // degrees. With a single tick the divisor stays at 1, so that tick sits at the start.
        const double a = (ArcStart - ArcRange * i / std::max(1, ticks_ - 1)) * Pi / 180;
        // Each tick runs inward from radius r to 0.86 r. Sines are subtracted from y because
        // screen y grows downward.
        p.drawLine(QPointF(c.x() + r * 0.86 * std::cos(a), c.y() - r * 0.86 * std::sin(a)),
                   QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)));
    }
    // The end labels under the two ends of the scale, kept inside the widget.
    const QFont lf = LabelFont();
    QFontMetricsF fm(lf);
    p.setFont(lf);
    // The labels start level with the bottom of the body, 0.72 r below the centre. Each one is
    // centred 0.72 r left or right of the centre, in the text line that Radius and Centre
    // reserved.
    const double endY = c.y() + r * 0.72;
    const double endX = r * 0.72;
    const double lw = fm.horizontalAdvance(minText_) + 4, rw = fm.horizontalAdvance(maxText_) + 4;
    // The left box is pushed right so that it never starts before x 0. The right box is pulled
    // left so that it never ends past width().
    const double lx = std::max(0.0, c.x() - endX - lw / 2);
    const double rx = std::min(double(width()), c.x() + endX + rw / 2) - rw;
    p.drawText(QRectF(lx, endY, lw, fm.height()), Qt::AlignCenter, minText_);
    p.drawText(QRectF(rx, endY, rw, fm.height()), Qt::AlignCenter, maxText_);

    // The knob's body.
    const double body = r * 0.72;
    // The light falls from the upper left: the gradient centre is offset up and left by 0.3 of the
    // body radius and spreads over 1.4 body radii.
    QRadialGradient g(c - QPointF(body * 0.3, body * 0.3), body * 1.4);
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(165, 165, 170));
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(g);
    p.drawEllipse(c, body, body);
}

void Knob::PaintDynamic(QPainter &p) {
    const double r = Radius();
    const QPointF c = Centre();
    // A fraction of 0 points at 225 degrees and 1 points at -45. Position 50 in 0..100 points
    // straight up, at 90 degrees.
    const double a = (ArcStart - Fraction(position_) * ArcRange) * Pi / 180;
    const QPointF dir(std::cos(a), -std::sin(a));
    QPen pen(hasFocus() ? QColor(0, 70, 200) : QColor(30, 30, 30));
    pen.setWidthF(std::max(2.0, r * 0.07));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pointer runs from 0.25 r to 0.62 r, inside the body's 0.72 r edge.
    p.drawLine(c + dir * (r * 0.25), c + dir * (r * 0.62));
}

void Knob::mousePressEvent(QMouseEvent *event) {
    // The base handler runs for every press, whatever the button or where it lands.
    Instrument::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const QPointF d = event->position() - Centre();
    // A press outside the arc's circle, such as in a label corner, starts no drag.
    if (std::hypot(d.x(), d.y()) > Radius())
        return;
    // pressed is emitted before the knob jumps to the pressed point, so listeners see it before
    // the first positionChanged.
    dragging_ = true;
    emit pressed();
    SetPosition(PositionAt(event->position()));
}

void Knob::mouseMoveEvent(QMouseEvent *event) {
    // Only moves after an accepted press change the value, and each one snaps to a step.
    if (dragging_)
        SetPosition(PositionAt(event->position()));
    Instrument::mouseMoveEvent(event);
}

void Knob::mouseReleaseEvent(QMouseEvent *event) {
    // Only the left button ends a drag. Releasing another button leaves the drag going.
    const bool wasDragging = dragging_ && event->button() == Qt::LeftButton;
    if (wasDragging)
        dragging_ = false;
    // The drag flag is cleared before released is emitted, so IsPressed is already false when
    // listeners hear it.
    Instrument::mouseReleaseEvent(event);
    if (wasDragging)
        emit released();
}

void Knob::keyPressEvent(QKeyEvent *event) {
    // A page is a tenth of the span but at least one step: range 0..100 with step 1 gives 10, and
    // range 0..5 with step 1 gives 1.
    const double page = std::max(step_, (max_ - min_) / 10);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        SetPosition(position_ + step_);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        SetPosition(position_ - step_);
        break;
    case Qt::Key_PageUp:
        SetPosition(position_ + page);
        break;
    case Qt::Key_PageDown:
        SetPosition(position_ - page);
        break;
    // Other keys go to the base handler and are not accepted here.
    default:
        Instrument::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Knob::wheelEvent(QWheelEvent *event) {
    // One notch of a standard wheel reports 120, so 240 moves two steps. Smaller deltas truncate
    // to zero and move nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && isEnabled())
        SetPosition(position_ + steps * step_);
    // The event is accepted even when the knob does not move, so the wheel never scrolls a parent.
    event->accept();
}

// ---------------------------------------------------------------- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget *parent) : Instrument(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// Delegates to the plain constructor, so the focus policy is set here too.
ToggleSwitch::ToggleSwitch(const QString &caption, QWidget *parent) : ToggleSwitch(parent) {
    caption_ = caption;
}

void ToggleSwitch::SetOn(bool on) {
    if (on == on_)
        return;
    on_ = on;
    Changed();
    // The switch is repainted before toggled is emitted; an unchanged state gives neither.
    emit toggled(on_);
}

void ToggleSwitch::SetCaption(const QString &caption) {
    if (caption != caption_) {
        caption_ = caption;
        Changed();
        // The caption changes the width that sizeHint asks for, so the layout is told to ask
        // again.
        updateGeometry();
    }
}

QSize ToggleSwitch::sizeHint() const {
    QFontMetrics fm(font());
    const int h = fm.height() + 8;
    // The track is twice as wide as it is high. A caption adds an 8-pixel gap plus its text width,
    // and 4 pixels are kept spare. A 16-pixel font with no caption gives h 24 and a hint of 52 by
    // 24.
    const int w = h * 2 + (caption_.isEmpty() ? 0 : 8 + fm.horizontalAdvance(caption_));
    return {w + 4, h};
}

QRectF ToggleSwitch::Track() const {
    // The track is the font height plus 6, but at most the widget height less 2. It starts 2
    // pixels in from the left and is centred vertically.
    const double h = std::min<double>(height() - 2, QFontMetricsF(font()).height() + 6);
    return QRectF(2, (height() - h) / 2, h * 2, h);
}

void ToggleSwitch::PaintDynamic(QPainter &p) {
    const QRectF t = Track();
    const double rad = t.height() / 2;
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(on_ ? QColor(0, 170, 0) : QColor(200, 200, 200));
    p.drawRoundedRect(t, rad, rad);
    // The thumb is inset 2 pixels inside the track: at the right end when on, at the left end when
    // off.
    const QRectF thumb(on_ ? t.right() - t.height() + 2 : t.left() + 2, t.top() + 2, t.height() - 4,
                       t.height() - 4);
    p.setBrush(Qt::white);
    p.drawEllipse(thumb);
    if (hasFocus()) {
        p.setPen(QPen(QColor(0, 70, 200), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The focus ring is dotted, 1.5 pixels outside the track.
        p.drawRoundedRect(t.adjusted(-1.5, -1.5, 1.5, 1.5), rad + 1, rad + 1);
    }
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The caption fills the width from 8 pixels right of the track to the widget's edge.
        p.drawText(QRectF(t.right() + 8, 0, width() - t.right() - 8, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, caption_);
    }
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event) {
    // This is decided before the base handler runs. A left release outside the widget flips
    // nothing.
    const bool inside = event->button() == Qt::LeftButton && rect().contains(event->pos());
    Instrument::mouseReleaseEvent(event);
    if (inside && isEnabled())
        SetOn(!on_);
}

void ToggleSwitch::keyPressEvent(QKeyEvent *event) {
    // Space flips an enabled switch. Other keys, and space on a disabled switch, go to the base
    // handler.
    if (event->key() == Qt::Key_Space && isEnabled()) {
        SetOn(!on_);
        event->accept();
        return;
    }
    Instrument::keyPressEvent(event);
}
