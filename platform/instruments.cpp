/*
 * Converts colours between QColor and the 0x00BBGGRR encoding, formats fixed-point numbers, and
 * implements the Instrument base. paintEvent draws the cached face pixmap and then PaintDynamic
 * over it, adding a veil when the widget is disabled. The face is rebuilt through PaintFace only
 * after FaceChanged, a resize, an enabled, font or palette change, or a change of pixel ratio. A
 * mouse press and release together make the clicked signal.
 */
#include "platform/instruments.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

// 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; the top byte is ignored.
QColor WinColor(std::uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The inverse of WinColor: alpha is dropped and the top byte is zero.
std::uint32_t ToWinColor(const QColor &colour) {
    return std::uint32_t(colour.red()) | (std::uint32_t(colour.green()) << 8) |
           (std::uint32_t(colour.blue()) << 16);
}

QString FormatFixed(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    // For example, -0.004 with 2 decimals formats as "-0.00", which is then shown as "0.00".
    QString s = QString::number(value, 'f', decimals);
    // A value that rounds to zero shows no minus sign.
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0)
        s.remove(0, 1);
    return s;
}

Instrument::Instrument(QWidget *parent) : QWidget(parent) {}

void Instrument::Changed() {
    update();
}

void Instrument::FaceChanged() {
    faceValid_ = false;
    update();
}

void Instrument::paintEvent(QPaintEvent *) {
    ++paintCount_;
    const qreal dpr = devicePixelRatioF();
    // The face is also rebuilt when its size in device pixels no longer matches the widget, as
    // after moving to a screen with another pixel ratio.
    if (!faceValid_ || face_.size() != size() * dpr) {
        face_ = QPixmap(size() * dpr);
        face_.setDevicePixelRatio(dpr);
        face_.fill(Qt::transparent);
        QPainter fp(&face_);
        fp.setRenderHint(QPainter::Antialiasing);
        fp.setRenderHint(QPainter::TextAntialiasing);
        PaintFace(fp);
        faceValid_ = true;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, face_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintDynamic(p);
    if (!isEnabled())
        PaintDisabledVeil(p);
}

void Instrument::PaintDisabledVeil(QPainter &p) {
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(150);
    p.fillRect(rect(), veil);
}

void Instrument::resizeEvent(QResizeEvent *event) {
    faceValid_ = false;
    QWidget::resizeEvent(event);
}

void Instrument::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        FaceChanged();
    QWidget::changeEvent(event);
}

void Instrument::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void Instrument::mouseReleaseEvent(QMouseEvent *event) {
    // A click needs a left press and then a left release inside the widget; pressed_ is cleared
    // either way.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void Instrument::focusInEvent(QFocusEvent *event) {
    // Only focusable instruments repaint on focus, and the face stays cached.
    if (focusPolicy() != Qt::NoFocus)
        Changed();
    QWidget::focusInEvent(event);
}

void Instrument::focusOutEvent(QFocusEvent *event) {
    if (focusPolicy() != Qt::NoFocus)
        Changed();
    QWidget::focusOutEvent(event);
}
