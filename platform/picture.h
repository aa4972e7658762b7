#pragma once
// A picture drawn from an SVG drawing: scaled in proportion to the widget at any size and centred
// in it, with the places of the drawing's named elements, so that controls can be laid over
// parts of the picture and stay there when the window is resized.
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QSvgRenderer;

class TPicture : public QWidget {
    Q_OBJECT
public:
    explicit TPicture(QWidget *parent = nullptr);
    // The drawing is read when it is first needed: measured, drawn, asked about, or laid under
    // controls in a picture that has a size of its own.
    explicit TPicture(const QString &fileName, QWidget *parent = nullptr);
    ~TPicture() override;

    // A drawing from a file or a resource (":/pictures/motor.svg"); false when it cannot be read.
    bool Load(const QString &fileName);
    bool IsValid() const;
    // The drawing's own size, its view box.
    QSizeF DrawingSize() const;
    // Where the drawing sits in the widget: as large as fits, in proportion, centred.
    QRectF DrawingRect() const;
    bool HasElement(const QString &id) const;
    // An element's place in the widget's coordinates; empty when the drawing has no such element.
    QRectF ElementRect(const QString &id) const;
    // Keeps `child` (a child of this widget) laid over element `id` at every size.
    void Attach(QWidget *child, const QString &id);
    // A click on the picture emits Clicked.
    void SetClickable(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PlaceAttached();
    QSvgRenderer &Renderer() const;

    std::unique_ptr<QSvgRenderer> renderer_;
    QString pending_; // a drawing not read yet
    std::vector<std::pair<QPointer<QWidget>, QString>> attached_;
    bool clickable_ = false;
};
