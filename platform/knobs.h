#pragma once
// Controls drawn as instruments: the rotary knob and the on/off switch.
#include "platform/instruments.h"

// A knob turned over a 270° arc between its minimum and maximum. The position follows the mouse
// while the knob is held, and the arrow keys and the wheel move it by one step.
class Knob : public Instrument {
    Q_OBJECT
public:
    explicit Knob(QWidget *parent = nullptr);

    void SetRange(double min, double max);
    double Min() const { return min_; }
    double Max() const { return max_; }
    // Kept within the range; every change is announced with positionChanged.
    void SetPosition(double value);
    double Position() const { return position_; }
    void SetStep(double step);
    double Step() const { return step_; }
    // Texts at the two ends of the scale ("0.0", "10.0").
    void SetScaleLabels(const QString &minText, const QString &maxText);
    void SetTicks(int major);

    bool IsPressed() const { return dragging_; }
    // The position that a point of the widget stands for (what a press there would choose).
    double PositionAt(const QPointF &pt) const;
    QPointF Centre() const;
    double Radius() const;

    QSize sizeHint() const override { return {110, 110}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

signals:
    void positionChanged(double position);
    void pressed();
    void released();

protected:
    void PaintFace(QPainter &p) override;
    void PaintDynamic(QPainter &p) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double Fraction(double v) const;
    QFont LabelFont() const;
    double min_ = 0, max_ = 100, position_ = 0, step_ = 1;
    int ticks_ = 11;
    QString minText_, maxText_;
    bool dragging_ = false;
};

// A slide switch with its caption beside it; a click or the space bar flips it.
class ToggleSwitch : public Instrument {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    explicit ToggleSwitch(const QString &caption, QWidget *parent = nullptr);

    void SetOn(bool on);
    bool IsOn() const { return on_; }
    void SetCaption(const QString &caption);
    QString Caption() const { return caption_; }
    QRectF Track() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void toggled(bool on);

protected:
    void PaintDynamic(QPainter &p) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool on_ = false;
    QString caption_;
};
