/*
 * Draws a stylized drive with QPainter calls instead of an image. The widget's paintEvent hands
 * its whole rectangle to the static Paint, which can also draw into any other painter and area.
 * Paint lays everything out on a fixed 300 by 360 grid and maps that grid into the area with one
 * uniform scale, centred, so the picture keeps its proportions at any size. Parts are drawn back
 * to front, each later one covering the earlier.
 */
#include "shell/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TDrivePicture::TDrivePicture(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image1"));
    // Preferred in both directions lets layouts grow or shrink the picture around its size hint;
    // Paint rescales to whatever it is given.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TDrivePicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    Paint(p, rect());
}

void TDrivePicture::Paint(QPainter &p, const QRectF &area) {
    // Designed on a 300 x 360 grid and scaled into the area.
    const double scale = std::min(area.width() / 300.0, area.height() / 360.0);
    // An empty area gives a scale of zero or less, and nothing is drawn.
    if (scale <= 0)
        return;
    // save and the matching restore keep the transform, pens, brushes and fonts set here out of
    // the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Puts the grid's centre (150, 180) on the area's centre before scaling, so all coordinates
    // below are grid units.
    p.translate(area.center().x() - 150 * scale, area.center().y() - 180 * scale);
    p.scale(scale, scale);

    const QColor outline(70, 75, 85);
    // floor shadow
    p.setPen(Qt::NoPen);
    // A radial gradient from translucent black to clear, squeezed into a flat ellipse under the
    // body.
    QRadialGradient shadow(QPointF(150, 344), 130);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(150, 344), 130, 12);

    // side with its cooling fins, seen slightly from the right
    QPainterPath side;
    side.moveTo(230, 20);
    side.lineTo(262, 36);
    side.lineTo(262, 330);
    side.lineTo(230, 340);
    side.closeSubpath();
    // The fill runs left to right across the side, from x 230 to 262, darkening toward the back
    // edge.
    QLinearGradient sideFill(230, 0, 262, 0);
    sideFill.setColorAt(0, QColor(120, 126, 138));
    sideFill.setColorAt(1, QColor(86, 92, 104));
    p.setBrush(sideFill);
    p.setPen(QPen(outline, 1.5));
    p.drawPath(side);
    p.setPen(QPen(QColor(60, 64, 72), 2));
    // Eighteen fins, at y 60 to 298 in steps of 14, each slanting 4 units downward.
    for (int y = 60; y <= 310; y += 14)
        p.drawLine(QPointF(236, y - 2), QPointF(256, y + 2));

    // front
    QLinearGradient front(0, 20, 0, 340);
    front.setColorAt(0, QColor(236, 238, 242));
    front.setColorAt(1, QColor(196, 200, 208));
    p.setBrush(front);
    p.setPen(QPen(outline, 2));
    // The front comes after the side, so its right edge at x 230 covers the seam between them.
    p.drawRoundedRect(QRectF(40, 20, 190, 320), 10, 10);

    // vent slots along the top
    p.setPen(QPen(QColor(110, 115, 125), 3, Qt::SolidLine, Qt::RoundCap));
    // Ten slots, at x 62 to 206 in steps of 16.
    for (int x = 62; x <= 206; x += 16)
        p.drawLine(QPointF(x, 34), QPointF(x, 46));

    // the name plate
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(30);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(30, 100, 190));
    p.drawText(QRectF(40, 52, 190, 36), Qt::AlignCenter, QStringLiteral("K7"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(90, 95, 105));
    p.drawText(QRectF(40, 84, 190, 14), Qt::AlignCenter, QStringLiteral("AC MOTOR DRIVE"));

    // the operator panel: display and keys
    p.setPen(QPen(outline, 1.5));
    p.setBrush(QColor(58, 64, 76));
    p.drawRoundedRect(QRectF(72, 106, 126, 128), 8, 8);
    p.setBrush(QColor(22, 40, 26));
    p.drawRoundedRect(QRectF(84, 116, 102, 34), 3, 3);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setPixelSize(22);
    digits.setBold(true);
    p.setFont(digits);
    p.setPen(QColor(120, 240, 120));
    p.drawText(QRectF(84, 116, 102, 34), Qt::AlignCenter, QStringLiteral("60.00"));
    // Six grey keys in a three by two grid, then the green and red pair on the bottom row.
    const struct {
        QRectF r;
        QColor c;
    } keys[] = {
        {{84, 160, 28, 18}, QColor(200, 205, 215)},  {{121, 160, 28, 18}, QColor(200, 205, 215)},
        {{158, 160, 28, 18}, QColor(200, 205, 215)}, {{84, 186, 28, 18}, QColor(200, 205, 215)},
        {{121, 186, 28, 18}, QColor(200, 205, 215)}, {{158, 186, 28, 18}, QColor(200, 205, 215)},
        {{84, 210, 46, 16}, QColor(60, 160, 80)},    {{140, 210, 46, 16}, QColor(205, 55, 50)},
    };
    // Keys are filled first and labelled afterwards so the labels lie on top. The RUN and STOP
    // rectangles repeat those of the last two keys.
    p.setPen(QPen(QColor(30, 32, 38), 1));
    for (const auto &k : keys) {
        p.setBrush(k.c);
        p.drawRoundedRect(k.r, 3, 3);
    }
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(QRectF(84, 210, 46, 16), Qt::AlignCenter, QStringLiteral("RUN"));
    p.drawText(QRectF(140, 210, 46, 16), Qt::AlignCenter, QStringLiteral("STOP"));
    p.setPen(QColor(40, 44, 52));
    p.drawText(QRectF(121, 160, 28, 18), Qt::AlignCenter, QStringLiteral("\u25B2"));
    p.drawText(QRectF(121, 186, 28, 18), Qt::AlignCenter, QStringLiteral("\u25BC"));
    p.drawText(QRectF(84, 160, 28, 18), Qt::AlignCenter, QStringLiteral("ESC"));
    p.drawText(QRectF(158, 186, 28, 18), Qt::AlignCenter, QStringLiteral("ENT"));
    p.drawText(QRectF(158, 160, 28, 18), Qt::AlignCenter, QStringLiteral("PRG"));
    p.drawText(QRectF(84, 186, 28, 18), Qt::AlignCenter, QStringLiteral("\u25C0"));

    // status lights
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor(80, 210, 90));
    p.drawEllipse(QPointF(96, 248), 4, 4);
    p.setBrush(QColor(240, 180, 40));
    p.drawEllipse(QPointF(112, 248), 4, 4);

    // terminal cover with its screws and the cable glands below
    p.setBrush(QColor(184, 188, 196));
    p.setPen(QPen(outline, 1.5));
    p.drawRoundedRect(QRectF(56, 262, 158, 62), 6, 6);
    p.setBrush(QColor(150, 155, 165));
    // One screw at each end of the cover.
    for (double x : {66.0, 204.0})
        p.drawEllipse(QPointF(x, 272), 4, 4);
    p.setPen(QPen(QColor(120, 125, 135), 2, Qt::SolidLine, Qt::RoundCap));
    for (int y = 284; y <= 312; y += 7)
        p.drawLine(QPointF(84, y), QPointF(186, y));
    p.setPen(QPen(outline, 1.5));
    p.setBrush(QColor(50, 54, 62));
    // The glands start at y 340, where the front ends, so they hang below the body.
    for (double x : {90.0, 135.0, 180.0})
        p.drawRoundedRect(QRectF(x - 9, 340, 18, 8), 2, 2);
    p.restore();
}
