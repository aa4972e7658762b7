#include "platform/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <functional>

namespace {
// Stands for an icon and makes it on first use, then hands every call to it. Only the icon's
// public functions reach the made icon's engine, and those that take a size apply the device pixel
// ratio to it, while the engine's calls here come with it applied already; each call below undoes
// or avoids that so that the made icon's engine sees the size Qt gave this one.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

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
    // Layouts ask this of every button they size, shown or not. Every icon made this way has
    // images, so until the icon is made for a drawing the answer is "not null".
    bool isNull() override { return made_ && real_.isNull(); }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override {
        Real().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        Real().addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("DeferredIcon"); }
    // A copy shares the made icon once made; a change to the copy detaches its own.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    DeferredIconEngine(const DeferredIconEngine &) = default;

    QIcon &Real() {
        if (!made_) {
            real_ = make_();
            made_ = true;
        }
        return real_;
    }

    std::function<QIcon()> make_;
    bool made_ = false;
    QIcon real_;
};
} // namespace

QIcon DeferredIcon(std::function<QIcon()> make) {
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon StandardIcon(QStyle::StandardPixmap which) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(which);
    if (it == cache.end())
        it =
            cache.insert(which, DeferredIcon([which] { return QApplication::style()->standardIcon(which); }));
    return *it;
}
