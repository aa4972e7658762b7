#pragma once
// Pointer instruments: the angular gauge, the linear gauge and the vertical sliding scale.
#include "platform/instruments.h"

// What the angular and the linear gauge share: a range, a pointer, minimum and maximum
// pointers that follow the extremes, coloured sections and a labelled scale.
class ScaleGauge : public Instrument {
    Q_OBJECT
public:
    explicit ScaleGauge(QWidget *parent = nullptr);

    // A reversed range is taken in order; an empty one pins every value at its minimum.
    void SetRange(double min, double max);
    void SetMin(double min) { SetRange(min, max_); }
    void SetMax(double max) { SetRange(min_, max); }
    double Min() const { return min_; }
    double Max() const { return max_; }

    // The value shown; outside the range the pointer stops at the end of the scale.
    void SetPosition(double value);
    double Position() const { return position_; }
    // The position the pointer is drawn at: the value pinned to the range.
    double ShownPosition() const { return Pinned(position_); }

    // The pointers that keep the highest and the lowest position since they were set.
    void SetMaxPointer(double value);
    void SetMinPointer(double value);
    double MaxPointer() const { return maxPointer_; }
    double MinPointer() const { return minPointer_; }
    void SetMaxPointerVisible(bool on);
    void SetMinPointerVisible(bool on);
    bool MaxPointerVisible() const { return showMax_; }
    bool MinPointerVisible() const { return showMin_; }

    void SetSections(const ScaleSections &sections);
    const ScaleSections &Sections() const { return sections_; }

    // Ticks: `major` labelled ticks from the minimum to the maximum, `minor` between two.
    void SetTicks(int major, int minor);
    int MajorTicks() const { return major_; }
    void SetPrecision(int decimals); // decimals of the tick labels
    int Precision() const { return precision_; }

    void SetLabel(const QString &text); // the unit text
    QString Label() const { return label_; }

    void SetPointerColour(const QColor &c);
    QColor PointerColour() const { return pointerColour_; }
    QColor MaxPointerColour() const { return maxColour_; }

protected:
    double Pinned(double v) const;
    double Fraction(double v) const; // 0..1 along the scale
    QString TickText(int i) const;
    double TickValue(int i) const;
    QColor SectionColourAt(double v) const;

    double min_ = 0, max_ = 100, position_ = 0;
    double maxPointer_ = 0, minPointer_ = 0;
    bool showMax_ = true, showMin_ = false;
    ScaleSections sections_;
    int major_ = 11, minor_ = 4, precision_ = 0;
    QString label_;
    QColor pointerColour_ = Qt::black;
    QColor maxColour_ = Qt::red;
    QColor minColour_ = QColor(0, 0, 200);
};

// A round gauge: an arc of `ArcRange` degrees from `ArcStart` (counted anticlockwise from
// three o'clock), the minimum at the start, values growing clockwise.
class AngularGauge : public ScaleGauge {
    Q_OBJECT
public:
    explicit AngularGauge(QWidget *parent = nullptr);

    void SetArc(double startDegrees, double rangeDegrees);
    double ArcStart() const { return arcStart_; }
    double ArcRange() const { return arcRange_; }

    // Where `value` lies at `radius` times the scale's radius, in widget coordinates.
    QPointF PointAt(double value, double radius) const;
    QPointF Centre() const;
    double Radius() const;

    QSize sizeHint() const override { return {220, 200}; }
    QSize minimumSizeHint() const override { return {60, 60}; }

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;

private:
    double Angle(double value) const; // degrees
    void Needle(QPainter &p, double value, double length, double width, const QColor &c) const;
    double arcStart_ = 225, arcRange_ = 270;
};

// An upright bar gauge: the scale on the left, a bar that fills up to the value.
class LinearGauge : public ScaleGauge {
    Q_OBJECT
public:
    explicit LinearGauge(QWidget *parent = nullptr);

    // The vertical pixel of `value` on the scale.
    double YAt(double value) const;
    // The bar's horizontal extent.
    QRectF Track() const;

    QSize sizeHint() const override { return {120, 200}; }
    QSize minimumSizeHint() const override { return {50, 60}; }

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;

private:
    QRectF ScaleRect() const; // the stretch of the scale, top = maximum
    double LabelWidth() const;
    QFont ScaleFont() const;
};

// An upright tape: a window `Span` wide slides along an endless scale so that the value stays
// at the fixed centre mark.
class SlidingScale : public Instrument {
    Q_OBJECT
public:
    explicit SlidingScale(QWidget *parent = nullptr);

    void SetSpan(double span); // a span of 0 or less keeps the previous one
    double Span() const { return span_; }
    void SetPosition(double value);
    double Position() const { return position_; }
    void SetPrecision(int decimals);
    int Precision() const { return precision_; }
    void SetLabel(const QString &text);

    // The step between two labelled ticks for the current span.
    double MajorStep() const;
    double YAt(double value) const;

    QSize sizeHint() const override { return {110, 200}; }
    QSize minimumSizeHint() const override { return {50, 60}; }

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;

private:
    QRectF Window() const;
    QFont ScaleFont() const;
    double span_ = 200, position_ = 0;
    int precision_ = 0;
    QString label_;
};
