#include "platform/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

TPicture::TPicture(QWidget *parent) : QWidget(parent), renderer_(std::make_unique<QSvgRenderer>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

TPicture::TPicture(const QString &fileName, QWidget *parent) : TPicture(parent) {
    Load(fileName);
}

TPicture::~TPicture() = default;

bool TPicture::Load(const QString &fileName) {
    const bool ok = renderer_->load(fileName);
    updateGeometry();
    PlaceAttached();
    update();
    return ok;
}

bool TPicture::IsValid() const {
    return renderer_->isValid();
}

QSizeF TPicture::DrawingSize() const {
    return renderer_->isValid() ? renderer_->viewBoxF().size() : QSizeF();
}

QRectF TPicture::DrawingRect() const {
    const QSizeF drawing = DrawingSize();
    if (drawing.isEmpty())
        return QRectF();
    QSizeF size = drawing;
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

bool TPicture::HasElement(const QString &id) const {
    return renderer_->isValid() && renderer_->elementExists(id);
}

QRectF TPicture::ElementRect(const QString &id) const {
    if (!HasElement(id))
        return QRectF();
    const QRectF box = renderer_->viewBoxF();
    const QRectF place = DrawingRect();
    if (box.isEmpty() || place.isEmpty())
        return QRectF();
    const QRectF bounds = renderer_->transformForElement(id).mapRect(renderer_->boundsOnElement(id));
    const qreal sx = place.width() / box.width();
    const qreal sy = place.height() / box.height();
    return QRectF(place.left() + (bounds.left() - box.left()) * sx,
                  place.top() + (bounds.top() - box.top()) * sy, bounds.width() * sx, bounds.height() * sy);
}

void TPicture::Attach(QWidget *child, const QString &id) {
    attached_.emplace_back(child, id);
    PlaceAttached();
}

void TPicture::SetClickable(bool on) {
    clickable_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize TPicture::sizeHint() const {
    const QSizeF drawing = DrawingSize();
    return drawing.isEmpty() ? QSize(100, 60) : drawing.toSize();
}

QSize TPicture::minimumSizeHint() const {
    return sizeHint() / 3;
}

void TPicture::paintEvent(QPaintEvent *) {
    if (!renderer_->isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, DrawingRect());
}

void TPicture::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    PlaceAttached();
}

void TPicture::mouseReleaseEvent(QMouseEvent *event) {
    if (clickable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

void TPicture::PlaceAttached() {
    for (auto &[child, id] : attached_)
        if (child)
            child->setGeometry(ElementRect(id).toAlignedRect());
}
