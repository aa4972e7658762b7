#pragma once
// Shared pieces of the program's instrument widgets (gauges, displays, LEDs, knobs, switch):
// the colour conversion, coloured scale sections, and a base that repaints only on change.
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

// A colour given as 0x00BBGGRR (blue in the high byte), the encoding the stored settings and
// the drive tables use.
QColor WinColor(std::uint32_t bgr);
std::uint32_t ToWinColor(const QColor &colour);

// One coloured stretch of a scale: from the previous section's end (or the scale's minimum)
// up to `end`.
struct ScaleSection {
    double end = 0;
    QColor colour;
    bool operator==(const ScaleSection &o) const { return end == o.end && colour == o.colour; }
};
using ScaleSections = QList<ScaleSection>;

// `value` with `decimals` decimals (0..4; others count as 0 or 4).
QString FormatFixed(double value, int decimals);

class Instrument : public QWidget {
    Q_OBJECT
public:
    explicit Instrument(QWidget *parent = nullptr);

    // Times the widget was painted; a value set again unchanged must not add to it.
    int PaintCount() const { return paintCount_; }

signals:
    // A left click released over the widget.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) final;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // The moving parts, drawn over the cached face.
    virtual void PaintDynamic(QPainter &p) = 0;
    // The parts that change only with size or settings; cached in a pixmap.
    virtual void PaintFace(QPainter &p) { Q_UNUSED(p); }

    // Something shown changed: repaint (the face stays cached).
    void Changed();
    // A setting of the face changed: rebuild the face, then repaint.
    void FaceChanged();

    // Grey veil over a disabled instrument.
    void PaintDisabledVeil(QPainter &p);

private:
    int paintCount_ = 0;
    bool pressed_ = false;
    QPixmap face_;
    bool faceValid_ = false;
};
