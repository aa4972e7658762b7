#pragma once
// Lit displays: the seven-segment display, the LED bar, the single LED and the plain numeric
// display.
#include "platform/instruments.h"

class QTimer;

// A row of seven-segment digits with a decimal point, on a dark panel.
class SevenSegmentDisplay : public Instrument {
    Q_OBJECT
public:
    explicit SevenSegmentDisplay(QWidget *parent = nullptr);

    void SetValue(double value);
    double Value() const { return value_; }
    void SetDigits(int count); // 1..12
    int Digits() const { return digits_; }
    void SetPrecision(int decimals); // 0..4
    int Precision() const { return precision_; }
    void SetSegmentColour(const QColor &c);
    QColor SegmentColour() const { return on_; }

    // What the digits show, one character per digit with the decimal point in its place:
    // "  45.0". A value too long for the digits drops decimals first, then shows dashes.
    QString Text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {digits_ * 8 + 8, 20}; }

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;

private:
    void Rebuild();
    QRectF CellRect(int i) const;
    double value_ = 0;
    int digits_ = 5, precision_ = 1;
    QColor on_ = QColor(0, 255, 0);
    QString text_;
};

// A row of LED segments lit up to the position, coloured by section.
class LedBar : public Instrument {
    Q_OBJECT
public:
    explicit LedBar(QWidget *parent = nullptr);

    void SetRange(double min, double max);
    double Min() const { return min_; }
    double Max() const { return max_; }
    void SetPosition(double value); // pinned to the range
    double Position() const { return position_; }
    void SetSegments(int count); // 1..100
    int Segments() const { return segments_; }
    // Sections by value, as on the gauges; the default is green to 80 %, yellow to 90 %,
    // red to the end of the range.
    void SetSections(const ScaleSections &sections);
    const ScaleSections &Sections() const { return sections_; }
    void SetOrientation(Qt::Orientation o);

    int LitSegments() const;
    QRectF SegmentRect(int i) const; // i counted from the minimum end
    QColor SegmentColour(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {20, 10}; }

protected:
    void PaintDynamic(QPainter &p) override;

private:
    double min_ = 0, max_ = 100, position_ = 0;
    int segments_ = 20;
    bool defaultSections_ = true;
    ScaleSections sections_;
    Qt::Orientation orientation_ = Qt::Horizontal;
};

// One light: on, off, or blinking on its own timer between a lit and a dark phase.
class Led : public Instrument {
    Q_OBJECT
public:
    enum class Shape { Round, Rectangle };
    explicit Led(QWidget *parent = nullptr);

    void SetActive(bool on);
    bool Active() const { return active_; }
    void SetActiveColour(const QColor &c);
    QColor ActiveColour() const { return colour_; }
    void SetShape(Shape s);

    // While blinking and active the light changes phase every `interval` ms; an interval of 0
    // leaves the pace to the caller, who moves the phase with AdvancePhase.
    void SetBlinking(bool on);
    bool Blinking() const { return blinking_; }
    void SetBlinkInterval(int ms);
    int BlinkInterval() const { return interval_; }
    void AdvancePhase();
    bool Phase() const { return phase_; }

    // Whether the light shows lit now.
    bool Lit() const { return active_ && (!blinking_ || phase_); }

    QSize sizeHint() const override { return {18, 18}; }
    QSize minimumSizeHint() const override { return {8, 8}; }

protected:
    void PaintDynamic(QPainter &p) override;

private:
    void UpdateTimer();
    bool active_ = false, blinking_ = false, phase_ = true;
    int interval_ = 500;
    QColor colour_ = QColor(0, 220, 0);
    Shape shape_ = Shape::Round;
    QTimer *timer_ = nullptr;
};

// A number in a sunken box, or a text such as "-" where no number can be shown.
class NumericDisplay : public Instrument {
    Q_OBJECT
public:
    explicit NumericDisplay(QWidget *parent = nullptr);

    void SetValue(double value);
    double Value() const { return value_; }
    void SetPrecision(int decimals); // 0..4
    int Precision() const { return precision_; }
    // Shows `text` in place of the number until the next value.
    void SetText(const QString &text);
    QString Text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {30, 16}; }

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;

private:
    double value_ = 0;
    int precision_ = 0;
    bool textShown_ = false;
    QString text_ = QStringLiteral("0");
};
