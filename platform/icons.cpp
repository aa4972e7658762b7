#include "platform/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>

namespace {
// Stands for the style's icon and makes it on first use, then hands every call to it. Only the
// icon's public functions reach the style's engine, and those that take a size apply the device
// pixel ratio to it, while the engine's calls here come with it applied already; each call below
// undoes or avoids that so that the style's engine sees the size Qt gave this one.
class DeferredStandardIconEngine final : public QIconEngine {
public:
    explicit DeferredStandardIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        // `rect` already has the icon's actual size, so the alignment changes nothing.
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        if (!(qApp->devicePixelRatio() > 1.0))
            return Real().actualSize(size, mode, state);
        // The icon's actualSize would scale `size` once more; the pixmap of that size is what the
        // engine measures.
        return Real().pixmap(size, 1.0, mode, state).size();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Real().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        if (!(scale > 1.0))
            return pixmap(size, mode, state);
        // `size` is in device pixels; the icon's function multiplies by the scale itself.
        return Real().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Real().availableSizes(mode, state);
    }
    QString iconName() override { return Real().name(); }
    // Layouts ask this of every button they size, shown or not. The style's standard icons have
    // images, so until the icon is made for a drawing the answer is "not null".
    bool isNull() override { return made_ && real_.isNull(); }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override {
        Real().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        Real().addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    // A copy shares the style's icon once made; a change to the copy detaches its own.
    QIconEngine *clone() const override { return new DeferredStandardIconEngine(*this); }

private:
    DeferredStandardIconEngine(const DeferredStandardIconEngine &) = default;

    QIcon &Real() {
        if (!made_) {
            real_ = QApplication::style()->standardIcon(which_);
            made_ = true;
        }
        return real_;
    }

    QStyle::StandardPixmap which_;
    bool made_ = false;
    QIcon real_;
};
} // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(which);
    if (it == cache.end())
        it = cache.insert(which, QIcon(new DeferredStandardIconEngine(which)));
    return *it;
}
