/*
 * Draws the program's toolbar and menu symbols in code and serves them as QIcons. Draw paints one
 * Glyph on a 32 x 32 grid. GlyphIconEngine scales that drawing into 16-, 24-, 32- or 48-pixel
 * pixmaps as they are asked for and keeps them in an inner pixmap icon; each query first makes
 * sure the pixmap that will answer exists, then is passed to that icon. GlyphIcon keeps one icon
 * per kind in a static hash, so repeated requests for a kind share one engine.
 */
#include "platform/glyphs.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <array>
#include <cmath>

namespace {
// Fixed colours shared by all symbols, independent of the application palette.
const QColor Ink(45, 45, 55);
const QColor Paper(250, 250, 250);
const QColor Blue(30, 100, 190);
const QColor Green(40, 140, 60);
const QColor Red(200, 45, 40);
const QColor Amber(235, 160, 30);
const QColor Steel(150, 160, 175);

// Every symbol is drawn on a 32 x 32 grid.
void Draw(QPainter &p, Glyph kind) {
    p.setRenderHint(QPainter::Antialiasing);
    // The outline pen; cases that switch pens for accents restore it with setPen(pen) before
    // drawing further outlines.
    QPen pen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (kind) {
    case Glyph::NewFile: {
        p.setBrush(Paper);
        // A page with its top right corner folded, and an amber plus sign.
        p.drawPolygon(QPolygonF({{7, 3}, {20, 3}, {26, 9}, {26, 29}, {7, 29}}));
        p.drawPolyline(QPolygonF({{20, 3}, {20, 9}, {26, 9}}));
        p.setPen(QPen(Amber, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 18), QPointF(22, 26));
        p.drawLine(QPointF(18, 22), QPointF(26, 22));
        break;
    }
    case Glyph::OpenFile:
        // The back of a folder, then a lighter front flap slanted over it.
        p.setBrush(Amber.darker(110));
        p.drawPolygon(QPolygonF({{3, 8}, {11, 8}, {14, 11}, {27, 11}, {27, 27}, {3, 27}}));
        p.setBrush(Amber.lighter(130));
        p.drawPolygon(QPolygonF({{6, 15}, {30, 15}, {26, 27}, {3, 27}}));
        break;
    case Glyph::SaveFile:
        // A blue disk body with a paper label slot and a lighter shutter.
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(Paper);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(Steel.lighter(130));
        p.drawRect(QRectF(9, 18, 14, 10));
        p.setBrush(Ink);
        p.drawRect(QRectF(18, 6, 3, 5));
        break;
    case Glyph::SerialPort:
        // A connector shell with five pins over four, and a cable leaving downwards.
        p.setBrush(Steel);
        p.drawPolygon(QPolygonF({{3, 10}, {29, 10}, {25, 22}, {7, 22}}));
        p.setBrush(Ink);
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(8.5 + i * 3.75, 14), 1.1, 1.1);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(10.4 + i * 3.75, 18), 1.1, 1.1);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(16, 22), QPointF(16, 29));
        break;
    case Glyph::DriveBox:
        // A box with a display, a green and a red lamp, and vent lines.
        p.setBrush(Steel.lighter(115));
        p.drawRoundedRect(QRectF(7, 2, 18, 28), 2, 2);
        p.setBrush(QColor(60, 70, 85));
        p.drawRect(QRectF(10, 5, 12, 7));
        p.setPen(QPen(QColor(120, 230, 120), 1.2));
        p.drawLine(QPointF(12, 8.5), QPointF(20, 8.5));
        p.setPen(pen);
        p.setBrush(Green);
        p.drawEllipse(QPointF(13, 17), 1.8, 1.8);
        p.setBrush(Red);
        p.drawEllipse(QPointF(19, 17), 1.8, 1.8);
        p.setBrush(Qt::NoBrush);
        for (int x = 11; x <= 21; x += 3)
            p.drawLine(QPointF(x, 23), QPointF(x, 27));
        break;
    case Glyph::VisualSetup:
        // A frame with six pins along the bottom and two coloured traces rising from them, plus an
        // amber disc.
        p.setBrush(Paper);
        p.drawRect(QRectF(3, 5, 26, 22));
        p.setBrush(Ink);
        for (int i = 0; i < 6; ++i)
            p.drawRect(QRectF(5.5 + i * 3.8, 22, 2.2, 3));
        p.setPen(QPen(Blue, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.6, 22), QPointF(6.6, 12));
        p.drawLine(QPointF(6.6, 12), QPointF(16, 12));
        p.setPen(QPen(Red, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.2, 22), QPointF(14.2, 16));
        p.drawLine(QPointF(14.2, 16), QPointF(24, 16));
        p.setPen(pen);
        p.setBrush(Amber);
        p.drawEllipse(QPointF(21, 10), 4, 4);
        break;
    case Glyph::Help: {
        // A question mark made from two cubic curves and a dot, white on a blue disc.
        p.setBrush(Blue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath q;
        q.moveTo(11.5, 12.5);
        q.cubicTo(11.5, 6.5, 21, 6.5, 21, 12);
        q.cubicTo(21, 15.5, 16, 16, 16, 19.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 24.5), 2, 2);
        break;
    }
    case Glyph::Online:
    case Glyph::Offline: {
        // Both states share one drawing: gap pulls the two plug halves 3 units apart each when
        // offline and is 0 when online.
        const bool on = kind == Glyph::Online;
        p.setBrush(on ? Green : Steel);
        p.drawEllipse(QPointF(16, 16), 14, 14);
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // two plug halves, joined when online
        const double gap = on ? 0 : 3;
        p.drawLine(QPointF(6, 16), QPointF(11 - gap, 16));
        p.drawRect(QRectF(11 - gap, 12, 4, 8));
        p.drawRect(QRectF(17 + gap, 12, 4, 8));
        p.drawLine(QPointF(21 + gap, 16), QPointF(26, 16));
        p.drawLine(QPointF(15 - gap, 14), QPointF(17 + gap, 14));
        p.drawLine(QPointF(15 - gap, 18), QPointF(17 + gap, 18));
        break;
    }
    case Glyph::Overview:
        // A sheet with rows made of a blue bullet and a text line, every 4 units from y 8 to 24.
        p.setBrush(Paper);
        p.drawRect(QRectF(5, 3, 22, 26));
        for (int y = 8; y <= 24; y += 4) {
            p.setPen(QPen(Blue, 1.6));
            p.drawLine(QPointF(8, y), QPointF(12, y));
            p.setPen(QPen(Ink, 1.2));
            p.drawLine(QPointF(14, y), QPointF(24, y));
        }
        break;
    case Glyph::Parameters:
        p.setBrush(Qt::NoBrush);
        // Three slider tracks with knobs at different heights; the middle knob is amber.
        for (int i = 0; i < 3; ++i) {
            const double x = 8 + i * 8;
            p.setPen(QPen(Ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x, 4), QPointF(x, 28));
            p.setPen(QPen(Ink, 1.2));
            p.setBrush(i == 1 ? Amber : Blue);
            const double y = i == 0 ? 20 : i == 1 ? 10 : 16;
            p.drawRoundedRect(QRectF(x - 4, y - 2.5, 8, 5), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Glyph::ReadDrive:
    case Glyph::WriteDrive: {
        // a computer screen and a drive, with the arrow from the one to the other
        p.setBrush(Paper);
        p.drawRect(QRectF(2, 6, 12, 10));
        p.drawLine(QPointF(8, 16), QPointF(8, 19));
        p.drawLine(QPointF(5, 19), QPointF(11, 19));
        p.setBrush(Steel.lighter(115));
        p.drawRoundedRect(QRectF(20, 8, 10, 20), 1.5, 1.5);
        p.setBrush(QColor(60, 70, 85));
        p.drawRect(QRectF(22, 10, 6, 4));
        // Only the arrow's colour and head differ: green pointing left for read, red pointing
        // right for write.
        const bool read = kind == Glyph::ReadDrive;
        p.setPen(QPen(read ? Green : Red, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(6, 25), QPointF(18, 25));
        if (read)
            p.drawPolyline(QPolygonF({{9, 22}, {6, 25}, {9, 28}}));
        else
            p.drawPolyline(QPolygonF({{15, 22}, {18, 25}, {15, 28}}));
        break;
    }
    case Glyph::Keypad:
        p.setBrush(Steel.lighter(120));
        p.drawRoundedRect(QRectF(5, 2, 22, 28), 3, 3);
        p.setBrush(QColor(60, 70, 85));
        p.drawRect(QRectF(8, 5, 16, 6));
        p.setBrush(Paper);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRoundedRect(QRectF(8.5 + c * 5.5, 14 + r * 5, 4, 3.5), 1, 1);
        break;
    case Glyph::Monitor: {
        p.setBrush(Paper);
        // drawPie takes sixteenths of a degree, so 0 to 180 * 16 is the upper half of the circle.
        p.drawPie(QRectF(2, 6, 28, 28), 0, 180 * 16);
        p.drawLine(QPointF(2, 20), QPointF(30, 20));
        p.setPen(QPen(Ink, 1.2));
        // Scale marks every 30 degrees from 0 to 180, between radii 11 and 13.5 around the pivot
        // (16, 20), with y flipped for the screen.
        for (int a = 0; a <= 180; a += 30) {
            const double r = qDegreesToRadians(double(a));
            p.drawLine(QPointF(16 + 11 * std::cos(r), 20 - 11 * std::sin(r)),
                       QPointF(16 + 13.5 * std::cos(r), 20 - 13.5 * std::sin(r)));
        }
        p.setPen(QPen(Red, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 20), QPointF(24, 12));
        p.setPen(pen);
        p.setBrush(Ink);
        p.drawEllipse(QPointF(16, 20), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10, 24, 12, 4));
        break;
    }
    case Glyph::Diagnostics:
        // A white cross on a red rounded square.
        p.setBrush(Red);
        p.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(13, 7, 6, 18));
        p.drawRect(QRectF(7, 13, 18, 6));
        break;
    case Glyph::Trending:
        // A chart frame with grid lines and two traces.
        p.setBrush(Paper);
        p.drawRect(QRectF(3, 4, 26, 24));
        p.setPen(QPen(Steel, 0.8));
        for (int y = 10; y <= 22; y += 6)
            p.drawLine(QPointF(4, y), QPointF(28, y));
        p.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{5, 22}, {10, 15}, {14, 18}, {19, 9}, {23, 13}, {27, 7}}));
        p.setPen(QPen(Red, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{5, 25}, {11, 23}, {17, 24}, {22, 20}, {27, 21}}));
        break;
    case Glyph::Search:
        // A lens drawn as a filled circle, with a thick round-capped handle.
        p.setBrush(QColor(210, 230, 250));
        p.setPen(QPen(Ink, 2.2));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.setPen(QPen(Ink, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        break;
    case Glyph::Network:
        // One box above three, joined by a trunk and branches.
        p.setBrush(Steel.lighter(115));
        p.drawRect(QRectF(12, 3, 8, 7));
        p.drawRect(QRectF(3, 22, 8, 7));
        p.drawRect(QRectF(12, 22, 8, 7));
        p.drawRect(QRectF(21, 22, 8, 7));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(16, 10), QPointF(16, 22));
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
        p.drawLine(QPointF(7, 16), QPointF(7, 22));
        p.drawLine(QPointF(25, 16), QPointF(25, 22));
        break;
    case Glyph::Scan:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Green, 2, Qt::SolidLine, Qt::RoundCap));
        // Two concentric arcs from 30 to 150 degrees above a dot and a base.
        p.drawArc(QRectF(4, 4, 24, 24), 30 * 16, 120 * 16);
        p.drawArc(QRectF(9, 9, 14, 14), 30 * 16, 120 * 16);
        p.setPen(pen);
        p.setBrush(Green);
        p.drawEllipse(QPointF(16, 18), 2.5, 2.5);
        p.setBrush(Steel);
        p.drawRect(QRectF(10, 23, 12, 6));
        break;
    }
}

// Ascending order matters: Need picks the first size that is large enough, and pixmaps_ uses the
// same indices.
constexpr std::array<int, 4> GlyphSizes = {16, 24, 32, 48};

// The symbol's pixmaps at the usual sizes, each drawn when it is first needed: a toolbar shows one
// size, and the menus and windows made at start-up hold many symbols nobody sees yet. A pixmap icon
// answers a size with the smallest of its pixmaps that is not smaller, else with its largest; that
// pixmap is drawn before the icon of the pixmaps drawn so far is asked, so that each answer is the
// one the icon holding all four gives. Where the device pixel ratio is not 1 every size is drawn.
class GlyphIconEngine final : public QIconEngine {
public:
    explicit GlyphIconEngine(Glyph kind) : kind_(kind) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice *device = painter->device();
        // The painter's device also decides: painting onto any device whose pixel ratio is not 1
        // draws all four sizes.
        if (device && device->devicePixelRatio() != 1.0)
            DrawAll();
        Need(rect.size());
        // `rect` already has the icon's actual size, so the alignment changes nothing.
        drawn_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        Need(size);
        // At ratio 1 or below, the inner icon answers, and Need has already drawn the pixmap it
        // will choose.
        if (!(qApp->devicePixelRatio() > 1.0))
            return drawn_.actualSize(size, mode, state);
        // The icon's actualSize would scale `size` once more; the pixmap of that size is what a
        // pixmap icon measures.
        return drawn_.pixmap(size, 1.0, mode, state).size();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        Need(size);
        // Scale 1.0 asks for a pixmap in logical pixels, the one Need made sure exists.
        return drawn_.pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // A scale of 1 or less, or NaN, takes the unscaled path.
        if (!(scale > 1.0))
            return pixmap(size, mode, state);
        DrawAll();
        // `size` is in device pixels; the icon's function multiplies by the scale itself.
        return drawn_.pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        // The list reports every size, so all four are drawn first.
        DrawAll();
        return drawn_.availableSizes(mode, state);
    }
    // Reports non-null even before any pixmap exists, since pixmaps are drawn on demand.
    bool isNull() override { return false; }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override {
        // All four sizes are drawn first, so DrawSize never rebuilds drawn_ afterwards and the
        // added pixmap is not lost.
        DrawAll();
        drawn_.addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // As in addPixmap: the symbol's sizes are completed before the file joins the inner icon.
        DrawAll();
        drawn_.addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("GlyphIcon"); }
    // The copy takes the kind, the pixmaps drawn so far and the inner icon, so it starts from what
    // is already drawn.
    QIconEngine *clone() const override { return new GlyphIconEngine(*this); }

private:
    GlyphIconEngine(const GlyphIconEngine &) = default;

    // The pixmap that answers `size`, by the rule of a pixmap icon holding all four.
    void Need(const QSize &size) {
        // The choice of a single size by area is made only at ratio 1; at any other ratio all four
        // are drawn.
        if (qApp->devicePixelRatio() != 1.0) {
            DrawAll();
            return;
        }
        // Compares areas in 64 bits, so very large sizes cannot overflow. A 20 x 20 request asks
        // for 400, more than 16 x 16 = 256, so 24 is drawn; anything above 48 x 48 falls to the
        // largest.
        const qint64 asked = qint64(size.width()) * size.height();
        std::size_t pick = GlyphSizes.size() - 1;
        for (std::size_t i = 0; i < GlyphSizes.size(); ++i)
            if (qint64(GlyphSizes[i]) * GlyphSizes[i] >= asked) {
                pick = i;
                break;
            }
        DrawSize(pick);
    }
    void DrawAll() {
        for (std::size_t i = 0; i < GlyphSizes.size(); ++i)
            DrawSize(i);
    }
    void DrawSize(std::size_t i) {
        // A size already drawn is kept, and drawn_ is rebuilt only when a new pixmap is made.
        if (!pixmaps_[i].isNull())
            return;
        const int size = GlyphSizes[i];
        QPixmap pm(size, size);
        // A transparent fill lets the symbol's unpainted corners show the background.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // Maps the 32-unit grid onto the pixmap: 0.5 for 16 pixels, 1.5 for 48.
        p.scale(size / 32.0, size / 32.0);
        Draw(p, kind_);
        p.end();
        pixmaps_[i] = pm;
        // Smallest first, as the icon holding all four has them.
        drawn_ = QIcon();
        for (const QPixmap &made : pixmaps_)
            if (!made.isNull())
                drawn_.addPixmap(made);
    }

    Glyph kind_;
    // Indexed like GlyphSizes; a null entry is a size not drawn yet.
    std::array<QPixmap, GlyphSizes.size()> pixmaps_;
    // The pixmap icon that every query is passed to, holding exactly the pixmaps drawn so far.
    QIcon drawn_;
};
} // namespace

QIcon GlyphIcon(Glyph kind) {
    // One icon per kind, created on first use and kept for the life of the process.
    static QHash<int, QIcon> made;
    const auto found = made.constFind(int(kind));
    if (found != made.constEnd())
        return *found;
    // The QIcon takes ownership of the engine it is built from.
    const QIcon icon(new GlyphIconEngine(kind));
    made.insert(int(kind), icon);
    return icon;
}
