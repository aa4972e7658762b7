/*
 * Draws an SVG drawing scaled to fit the widget and centred in it, and keeps attached child
 * widgets over named elements of the drawing. A file given to the constructor waits in pending_
 * until Renderer() first needs it, and each reader of the drawing goes through Renderer(). Load
 * replaces any pending file. PlaceAttached sets each child's geometry from ElementRect on every
 * resize and load.
 */
#include "platform/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

TPicture::TPicture(QWidget *parent) : QWidget(parent), renderer_(std::make_unique<QSvgRenderer>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

TPicture::TPicture(const QString &fileName, QWidget *parent) : TPicture(parent) {
    // Reading a drawing is not cheap, and windows made at start-up hold pictures nobody sees yet.
    pending_ = fileName;
}

TPicture::~TPicture() = default;

QSvgRenderer &TPicture::Renderer() const {
    // The file is loaded on first use, even from const methods; pending_ is cleared so that a
    // drawing that fails to load is not read again.
    if (!pending_.isNull()) {
        renderer_->load(pending_);
        const_cast<TPicture *>(this)->pending_ = QString();
    }
    return *renderer_;
}

bool TPicture::Load(const QString &fileName) {
    // A pending file is dropped so that it cannot replace this drawing later.
    pending_ = QString();
    const bool ok = renderer_->load(fileName);
    updateGeometry();
    PlaceAttached();
    update();
    return ok;
}

bool TPicture::IsValid() const {
    return Renderer().isValid();
}

QSizeF TPicture::DrawingSize() const {
    return Renderer().isValid() ? renderer_->viewBoxF().size() : QSizeF();
}

QRectF TPicture::DrawingRect() const {
    const QSizeF drawing = DrawingSize();
    if (drawing.isEmpty())
        return QRectF();
    QSizeF size = drawing;
    // Example: a 200 by 100 drawing in a 300 by 300 widget scales to 300 by 150 and sits at (0,
    // 75).
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

bool TPicture::HasElement(const QString &id) const {
    return Renderer().isValid() && renderer_->elementExists(id);
}

QRectF TPicture::ElementRect(const QString &id) const {
    if (!HasElement(id))
        return QRectF();
    const QRectF box = renderer_->viewBoxF();
    const QRectF place = DrawingRect();
    if (box.isEmpty() || place.isEmpty())
        return QRectF();
    // The element's bounds in view-box coordinates, with its own transform applied, are then
    // scaled and shifted onto DrawingRect.
    const QRectF bounds = renderer_->transformForElement(id).mapRect(renderer_->boundsOnElement(id));
    const qreal sx = place.width() / box.width();
    const qreal sy = place.height() / box.height();
    return QRectF(place.left() + (bounds.left() - box.left()) * sx,
                  place.top() + (bounds.top() - box.top()) * sy, bounds.width() * sx, bounds.height() * sy);
}

void TPicture::Attach(QWidget *child, const QString &id) {
    attached_.emplace_back(child, id);
    // Until the picture is laid out or given a size, the control has no place worth reading the
    // drawing for; the picture's first resize event places it.
    if (pending_.isNull() || isVisible() || testAttribute(Qt::WA_Resized))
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
    if (!Renderer().isValid())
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
    // Only a release inside the widget counts, so dragging off the picture cancels the click.
    if (clickable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

void TPicture::PlaceAttached() {
    // A child deleted after Attach leaves a null QPointer and is skipped; toAlignedRect rounds
    // outward to whole pixels.
    for (auto &[child, id] : attached_)
        if (child)
            child->setGeometry(ElementRect(id).toAlignedRect());
}
