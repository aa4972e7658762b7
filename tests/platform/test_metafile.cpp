// What the metafile recorder keeps of a painting: the painter's clip, fills, turned text.
#include "platform/metafile.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

TEST(MetafileRecorder, CutsToTheClipKeepsFillsAndTheTextsAngle) {
    MetafileRecorder rec(QSizeF(1, 1), 100);
    {
        QPainter p(&rec);
        p.setPen(QPen(Qt::red, 1));
        p.setClipRect(QRectF(10, 10, 50, 50));
        p.drawLine(QPointF(0, 35), QPointF(100, 35)); // across: cut at both edges
        p.drawLine(QPointF(0, 0), QPointF(5, 100));   // beside the clip: left out
        p.fillRect(QRectF(40, 40, 40, 40), Qt::blue); // over the corner: cut
        p.setClipping(false);
        p.fillRect(QRectF(70, 70, 10, 10), QColor(0, 128, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::yellow);
        p.drawRect(QRectF(1, 1, 2, 2)); // a fill without an outline
        p.setPen(Qt::black);
        p.translate(20, 90);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), QStringLiteral("Up"));
    }
    const auto &ops = rec.Ops();
    ASSERT_EQ(ops.size(), 5u);
    const MetafileRecorder::Op &line = ops[0];
    EXPECT_FALSE(line.isFill || line.isText);
    EXPECT_NEAR(line.line.from.x(), 10, 1e-9);
    EXPECT_NEAR(line.line.to.x(), 60, 1e-9);
    EXPECT_EQ(line.clip, QRectF(10, 10, 50, 50));
    EXPECT_TRUE(ops[1].isFill);
    EXPECT_EQ(ops[1].fill.rect, QRectF(40, 40, 20, 20));
    EXPECT_EQ(ops[1].fill.color, QColor(Qt::blue).rgb());
    EXPECT_TRUE(ops[2].isFill);
    EXPECT_TRUE(ops[2].clip.isNull());
    EXPECT_EQ(ops[2].fill.rect, QRectF(70, 70, 10, 10));
    EXPECT_TRUE(ops[3].isFill);
    EXPECT_EQ(ops[3].fill.color, QColor(Qt::yellow).rgb());
    ASSERT_TRUE(ops[4].isText);
    EXPECT_NEAR(ops[4].text.angle, 90, 1e-6) << "reads upwards";
    EXPECT_NEAR(ops[4].text.baseline.x(), 20, 1e-6);

    // The placeable metafile keeps the line and the text only; both files end where they should.
    const QByteArray wmf = rec.ToWmf(), emf = rec.ToEmf();
    EXPECT_EQ(wmf.right(6), QByteArray("\x03\x00\x00\x00\x00\x00", 6));
    EXPECT_TRUE(emf.contains(QByteArray("\x1E\x00\x00\x00\x18\x00\x00\x00", 8))) << "a clip rectangle";
}
