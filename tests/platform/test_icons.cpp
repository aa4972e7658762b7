// The standard icons made once and drawn from the style's own on first use; the program's symbols
// drawn a size at a time.
#include "platform/glyphs.h"
#include "platform/icons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace {
// Paints the icon centred into a transparent canvas of the given size. This compares what painting
// does, including scaling and alignment for non-square sizes, beyond what pixmap() returns.
QImage Painted(const QIcon &icon, const QSize &canvas, QIcon::Mode mode) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, image.rect(), Qt::AlignCenter, mode);
    return image;
}

// Counts the icons the style is asked for.
class CountingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Incremented in a const override, hence the const_cast; it counts every standardIcon call
    // that goes through this proxy.
    int asked = 0;
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override {
        ++const_cast<CountingStyle *>(this)->asked;
        return QProxyStyle::standardIcon(which, option, widget);
    }
};
} // namespace

// StandardIcon returns an icon that asks the style only when first used. In both Normal and
// Disabled mode it must be indistinguishable from the style's own icon: same sizes, pixmaps,
// paintings and actualSize answers, including for sizes the images lack. isNull must be false
// before first use and stay false after.
TEST(StandardIcon, DrawsAndMeasuresAsTheStylesOwn) {
    for (const QStyle::StandardPixmap which : {QStyle::SP_DialogOkButton, QStyle::SP_ArrowRight,
                                               QStyle::SP_FileDialogDetailedView, QStyle::SP_DriveNetIcon}) {
        const QIcon deferred = StandardIcon(which);
        const QIcon own = QApplication::style()->standardIcon(which);
        ASSERT_FALSE(own.isNull()) << which;
        EXPECT_FALSE(deferred.isNull()) << which << " before its first use";
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            EXPECT_EQ(deferred.availableSizes(mode), own.availableSizes(mode)) << which << " mode " << mode;
            for (const int extent : {16, 24, 32}) {
                const QSize size(extent, extent);
                const QPixmap a = deferred.pixmap(size, mode), b = own.pixmap(size, mode);
                EXPECT_EQ(a.size(), b.size()) << which << " " << extent << " mode " << mode;
                EXPECT_EQ(a.toImage(), b.toImage()) << which << " " << extent << " mode " << mode;
                EXPECT_EQ(Painted(deferred, size, mode), Painted(own, size, mode))
                    << which << " " << extent << " mode " << mode;
            }
            // Sizes the images do not have, larger than all of them, and not square.
            for (const QSize size : {QSize(16, 16), QSize(20, 20), QSize(300, 300), QSize(40, 20)})
                EXPECT_EQ(deferred.actualSize(size, mode), own.actualSize(size, mode))
                    << which << " " << size.width() << "x" << size.height() << " mode " << mode;
            EXPECT_EQ(Painted(deferred, QSize(40, 20), mode), Painted(own, QSize(40, 20), mode)) << which;
        }
        EXPECT_FALSE(deferred.isNull()) << which << " once made";
    }
}

// Adding a pixmap to a copy must detach it from the shared icon. The cached icon keeps its sizes,
// which still equal those of the style's own icon.
TEST(StandardIcon, AChangedCopyLeavesTheSharedIconAlone) {
    const QList<QSize> before = StandardIcon(QStyle::SP_DialogCancelButton).availableSizes();
    QIcon copy = StandardIcon(QStyle::SP_DialogCancelButton);
    QPixmap red(77, 77);
    red.fill(Qt::red);
    copy.addPixmap(red);
    EXPECT_TRUE(copy.availableSizes().contains(QSize(77, 77)));
    EXPECT_EQ(StandardIcon(QStyle::SP_DialogCancelButton).availableSizes(), before);
    EXPECT_EQ(before, QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton).availableSizes());
}

TEST(StandardIcon, TheStyleIsAskedOnceAndOnlyWhenTheIconIsFirstUsed) {
    const QString styleName = QApplication::style()->name();
    // The proxy wraps a fresh instance of the current style, so the icons it returns match those
    // seen by the other tests.
    auto *style = new CountingStyle(QStyleFactory::create(styleName));
    QApplication::setStyle(style); // the application owns it from here
    // Icons no other test of this program asks for, so that the cache holds none of them yet.
    const QIcon play = StandardIcon(QStyle::SP_MediaPlay);
    const QIcon stop = StandardIcon(QStyle::SP_MediaStop);
    // cacheKey, isNull and taking a copy do not use the icon, so the style is still asked nothing.
    // The first pixmap asks once; later pixmaps and paintings of the same icon reuse that answer.
    // Painting stop is its first use, so the count becomes 2.
    EXPECT_EQ(StandardIcon(QStyle::SP_MediaPlay).cacheKey(), play.cacheKey()) << "made once";
    EXPECT_FALSE(play.isNull());
    EXPECT_EQ(style->asked, 0) << "made but not used yet; layouts ask whether it is null";

    const QPixmap first = play.pixmap(16);
    EXPECT_EQ(style->asked, 1);
    play.pixmap(32, QIcon::Disabled);
    Painted(StandardIcon(QStyle::SP_MediaPlay), QSize(24, 24), QIcon::Normal);
    EXPECT_EQ(style->asked, 1) << "the style's icon is kept";
    Painted(stop, QSize(16, 16), QIcon::Normal);
    EXPECT_EQ(style->asked, 2) << "painting makes it too";
    EXPECT_EQ(first.toImage(),
              QApplication::style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());

    // A plain style of the same name replaces the counting one, so later tests do not go through
    // the proxy.
    QApplication::setStyle(QStyleFactory::create(styleName));
}

// Each size is drawn when first needed, and every answer is the one of an icon that holds the
// pixmaps of all four sizes, whichever sizes were drawn before.
TEST(GlyphIcon, AnswersEverySizeAsTheIconOfAllItsPixmaps) {
    for (const Glyph kind : {Glyph::Online, Glyph::Scan, Glyph::SerialPort}) {
        const QIcon drawn = GlyphIcon(kind);
        EXPECT_FALSE(drawn.isNull());
        // A toolbar's size first, then a menu's, sizes between and beyond, and one not square.
        const QList<QSize> sizes = {QSize(24, 24), QSize(16, 16), QSize(20, 20), QSize(40, 20),
                                    QSize(12, 12), QSize(64, 64), QSize(30, 30)};
        struct Answer {
            QSize actual;
            QImage normal, disabled, painted;
        };
        // One Answer records everything a caller can observe for a size: actualSize, the Normal
        // and Disabled pixmaps, and a painting.
        auto answer = [](const QIcon &icon, const QSize &size) {
            return Answer{icon.actualSize(size), icon.pixmap(size).toImage(),
                          icon.pixmap(size, QIcon::Disabled).toImage(), Painted(icon, size, QIcon::Normal)};
        };
        // Answers are taken in the order of sizes, with each size drawn on first need, before
        // anything else has made the icon draw all of them.
        std::vector<Answer> answers;
        for (const QSize &size : sizes)
            answers.push_back(answer(drawn, size));

        // availableSizes lists all four sizes, whichever have been drawn so far.
        const QList<QSize> all = {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
        EXPECT_EQ(drawn.availableSizes(), all);
        // full is an ordinary QIcon holding the four drawn pixmaps. Answers from it are the
        // reference for the ones recorded before.
        QIcon full;
        for (const QSize &size : all)
            full.addPixmap(drawn.pixmap(size));
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const Answer expected = answer(full, sizes[int(i)]);
            const QSize s = sizes[int(i)];
            EXPECT_EQ(answers[i].actual, expected.actual)
                << int(kind) << " " << s.width() << "x" << s.height();
            EXPECT_EQ(answers[i].normal, expected.normal)
                << int(kind) << " " << s.width() << "x" << s.height();
            EXPECT_EQ(answers[i].disabled, expected.disabled)
                << int(kind) << " " << s.width() << "x" << s.height();
            EXPECT_EQ(answers[i].painted, expected.painted)
                << int(kind) << " " << s.width() << "x" << s.height();
        }
        EXPECT_EQ(GlyphIcon(kind).cacheKey(), drawn.cacheKey()) << "made once";
    }
}
