/*
 * Records what a QPainter draws on a page of given inches and dpi as a flat list of line,
 * filled-rectangle and text operations, then writes that list as a placeable WMF or as an EMF byte
 * stream. MetafileRecorder is the paint device, and its MetafileEngine maps each primitive through
 * the painter's transform into device units at draw time. It also cuts each primitive to the
 * clip's bounding box and appends an Op to the recorder's ops_. Rectangles, polygons and paths all
 * become lines through drawLines, so the engine produces only three kinds of op. ToWmf and ToEmf
 * replay ops_ in order. They create a pen, brush or font object only when an op's style differs
 * from the last one, build little-endian records through Out, and patch sizes and counts once the
 * body is known.
 */
#include "platform/metafile.h"

#include "platform/textcodec.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>

// ---- Recording

class MetafileEngine : public QPaintEngine {
public:
    // Keeps a reference to the recorder, so each draw call appends straight to its ops_ and reads
    // its dpi_. AllFeatures makes QPainter hand every primitive here rather than emulating any
    // feature itself.
    explicit MetafileEngine(MetafileRecorder &device) : QPaintEngine(AllFeatures), device_(device) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Nothing is cached from state changes: each draw method reads the transform, pen and brush
    // from state at the moment it runs.
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return User; }

    // Every line ends up here and leaves in device units. The endpoints go through the painter's
    // transform, and the width is scaled by the square root of its area factor, so scaling both
    // axes by 2 (determinant 4) turns a 0.5 pen into 1.0. NoPen records nothing, and a line wholly
    // outside the clip is dropped.
    void drawLines(const QLineF *lines, int count) override {
        const QTransform t = state->transform();
        const QPen pen = state->pen();
        if (pen.style() == Qt::NoPen)
            return;
        QRectF clip;
        if (!Clip(clip))
            return;
        const double width = pen.widthF() * std::sqrt(std::abs(t.determinant()));
        for (int i = 0; i < count; ++i) {
            QPointF from = t.map(lines[i].p1()), to = t.map(lines[i].p2());
            if (!clip.isNull() && !ClipLine(from, to, clip))
                continue;
            MetafileRecorder::Op op;
            op.line = {from, to, width, pen.color().rgb()};
            op.clip = clip;
            device_.ops_.push_back(op);
        }
    }
    // Records the fill as one rectangle, already mapped and cut to the clip, then the outline as a
    // closed four-line polygon. The corners go in untransformed because drawLines maps them. Under
    // a rotating transform, mapRect gives the axis-aligned bounding box of the turned rectangle.
    void drawRects(const QRectF *rects, int count) override {
        const QTransform t = state->transform();
        const QBrush brush = state->brush();
        QRectF clip;
        if (!Clip(clip))
            return;
        for (int i = 0; i < count; ++i) {
            if (brush.style() != Qt::NoBrush) {
                QRectF r = t.mapRect(rects[i]);
                if (!clip.isNull())
                    r = r.intersected(clip);
                if (!r.isEmpty()) {
                    MetafileRecorder::Op op;
                    op.isFill = true;
                    op.fill = {r, brush.color().rgb()};
                    op.clip = clip;
                    device_.ops_.push_back(op);
                }
            }
            const QRectF &r = rects[i];
            const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
            drawPolygon(corners, 4, OddEvenMode);
        }
    }
    // Turns a point list into segments between neighbours, adding the closing segment back to the
    // first point unless the mode is PolylineMode. Fewer than two points draw nothing, and a
    // polygon's fill is never recorded.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        if (count < 2)
            return;
        std::vector<QLineF> lines;
        for (int i = 1; i < count; ++i)
            lines.emplace_back(points[i - 1], points[i]);
        if (mode != PolylineMode)
            lines.emplace_back(points[count - 1], points[0]);
        drawLines(lines.data(), int(lines.size()));
    }
    // Curves are flattened by toSubpathPolygons, and each point list is drawn as an open polyline,
    // so paths record outlines only.
    void drawPath(const QPainterPath &path) override {
        for (const QPolygonF &poly : path.toSubpathPolygons())
            drawPolygon(poly.constData(), int(poly.size()), PolylineMode);
    }
    // Pixmaps leave no trace in the recording.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    // Records one text op per item: the baseline start in device units, the rotation, the font
    // size in device pixels and one advance per UTF-16 unit. A point size becomes pixels at the
    // recorder's dpi, so 10 points at 96 dpi give about 13.33, which is then scaled like line
    // widths.
    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const QTransform t = state->transform();
        const double scale = std::sqrt(std::abs(t.determinant()));
        QRectF clip;
        if (!Clip(clip))
            return;
        MetafileRecorder::Text text;
        // The painter turns clockwise on the screen; the reader counts the other way.
        text.angle = -std::atan2(t.m12(), t.m11()) * 180.0 / M_PI;
        // Snaps rounding noise to exactly 0, so level text gets angle 0 and an EMF font key angle
        // of 0 tenths.
        if (std::abs(text.angle) < 1e-9)
            text.angle = 0;
        text.baseline = t.map(p);
        text.text = item.text();
        const QFont font = item.font();
        text.family = font.family();
        text.size =
            (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * device_.dpi_ / 72.0) * scale;
        text.bold = font.bold();
        text.italic = font.italic();
        text.color = state->pen().color().rgb();
        // Kerning is off in the report fonts, so each character's own advance is its share.
        const QFontMetricsF &fm = Metrics(font);
        for (qsizetype i = 0; i < text.text.size(); ++i) {
            const QChar c = text.text.at(i);
            // A surrogate pair puts its whole advance on the high half and 0 on the low half. This
            // keeps exactly one advance per UTF-16 unit, as the EMF writer indexes them.
            if (c.isHighSurrogate() && i + 1 < text.text.size()) {
                text.advances.push_back(fm.horizontalAdvance(text.text.mid(i, 2)) * scale);
                text.advances.push_back(0);
                ++i;
            } else {
                text.advances.push_back(fm.horizontalAdvance(c) * scale);
            }
        }
        MetafileRecorder::Op op;
        op.isText = true;
        op.text = std::move(text);
        op.clip = clip;
        device_.ops_.push_back(std::move(op));
    }

private:
    // The painter's clip in device units, null when it does not clip; false when nothing is left.
    bool Clip(QRectF &clip) const {
        clip = QRectF();
        const QPainter *p = painter();
        if (!p || !p->hasClipping())
            return true;
        // Only the clip's bounding box is kept, mapped through the painter's transform, so a
        // non-rectangular clip is recorded as that box.
        clip = p->transform().mapRect(p->clipBoundingRect());
        return !clip.isEmpty();
    }
    // Cuts the line to `r`; false when no part of it lies inside.
    static bool ClipLine(QPointF &a, QPointF &b, const QRectF &r) {
        // Parametric clipping: each edge test narrows the visible range [t0, t1] of a + t·(b − a),
        // failing once the range empties or a line parallel to an edge lies outside it. Example:
        // (−10, 5) to (10, 5) against the box (0, 0)–(20, 10) leaves t0 0.5 and t1 1, so a becomes
        // (0, 5) and b stays (10, 5).
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        double t0 = 0, t1 = 1;
        auto edge = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            const double t = q / p;
            if (p < 0) {
                if (t > t1)
                    return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0)
                    return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        if (!edge(-dx, a.x() - r.left()) || !edge(dx, r.right() - a.x()) || !edge(-dy, a.y() - r.top()) ||
            !edge(dy, r.bottom() - a.y()))
            return false;
        // Both ends are computed from the original start, because a is overwritten first.
        const QPointF start = a;
        a = start + QPointF(dx, dy) * t0;
        b = start + QPointF(dx, dy) * t1;
        return true;
    }
    const QFontMetricsF &Metrics(const QFont &font) {
        // Metrics are built once per distinct font key and kept for the engine's lifetime.
        // std::map keeps the returned reference valid as entries are added.
        const QString key = font.key();
        auto it = metrics_.find(key);
        if (it == metrics_.end())
            it = metrics_.emplace(key, QFontMetricsF(font)).first;
        return it->second;
    }
    MetafileRecorder &device_;
    std::map<QString, QFontMetricsF> metrics_;
};

MetafileRecorder::MetafileRecorder(QSizeF sizeInches, double dpi)
    : size_(sizeInches), dpi_(dpi), engine_(std::make_unique<MetafileEngine>(*this)) {}

MetafileRecorder::~MetafileRecorder() = default;

QPaintEngine *MetafileRecorder::paintEngine() const {
    return engine_.get();
}

int MetafileRecorder::metric(PaintDeviceMetric m) const {
    switch (m) {
    case PdmWidth:
        // Pixel sizes are the page inches times dpi, rounded, so 8.5 × 11 inches at 96 dpi report
        // 816 × 1056. Millimetres use 25.4 per inch.
        return int(std::lround(size_.width() * dpi_));
    case PdmHeight:
        return int(std::lround(size_.height() * dpi_));
    case PdmWidthMM:
        return int(std::lround(size_.width() * 25.4));
    case PdmHeightMM:
        return int(std::lround(size_.height() * 25.4));
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return int(std::lround(dpi_));
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

// ---- Writing

namespace {
// Appends values little-endian to bytes. put32At and put16At overwrite bytes already written, for
// sizes and counts known only later.
class Out {
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v) {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void i16(qint16 v) { u16(quint16(v)); }
    void u32(quint32 v) {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void i32(qint32 v) { u32(quint32(v)); }
    // Writes the float's bit pattern unchanged rather than a converted integer.
    void f32(float v) {
        quint32 u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void pad(int multiple) {
        while (bytes.size() % multiple)
            u8(0);
    }
    void put32At(qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    }
    void put16At(qsizetype at, quint16 v) {
        bytes[at] = char(v);
        bytes[at + 1] = char(v >> 8);
    }
};

quint32 ColorRef(QRgb c) {
    // Red goes in the low byte, then green, then blue, with the top byte zero.
    return quint32(qRed(c)) | (quint32(qGreen(c)) << 8) | (quint32(qBlue(c)) << 16);
}

// Object table objects: a new object takes the lowest free index, as the readers assume.
class ObjectTable {
public:
    // Returns the lowest free slot and grows the table only when every slot is in use. Take 0 and
    // 1, free 0, and the next Take returns 0 again.
    int Take() {
        for (size_t i = 0; i < used_.size(); ++i)
            if (!used_[i]) {
                used_[i] = true;
                return int(i);
            }
        used_.push_back(true);
        return int(used_.size() - 1);
    }
    void Free(int i) {
        if (i >= 0 && size_t(i) < used_.size())
            used_[size_t(i)] = false;
    }
    // The most slots ever in use at once, not how many are in use now. The headers report this as
    // their object or handle count.
    int Max() const { return int(used_.size()); }

private:
    std::vector<bool> used_;
};

// Two texts share a font object exactly when these fields match. height is in the writer's logical
// units, so sizes rounding to the same unit share one font.
struct FontKey {
    QString family;
    int height = 0;
    bool bold = false, italic = false;
    int angle = 0; // tenths of a degree
    bool operator==(const FontKey &) const = default;
};

constexpr quint8 AnsiCharset = 0;
constexpr quint8 SwissVariablePitch = 0x22;
constexpr quint16 TransparentBk = 1;
constexpr quint16 TextAlignBaseline = 24;

// ---- WMF

class WmfWriter {
public:
    // Collects WMF records and tracks what the header needs: the record count, the largest record
    // in words and the object slots.
    explicit WmfWriter(double scale) : k_(scale) {}
    Out out;
    int records = 0;
    quint32 maxRecord = 0;
    ObjectTable objects;

    // Converts device units to logical units, rounding and clamping to the 16-bit range WMF
    // coordinates allow.
    qint16 C(double v) const { return qint16(std::clamp<long>(std::lround(v * k_), -32768, 32767)); }

    // One record: size in words, function, parameters.
    void Record(quint16 function, const QByteArray &params) {
        // The size counts the 4-byte size field and the 2-byte function as three words, so params
        // must have even length. The templated overload ensures this by padding.
        const quint32 words = quint32(3 + params.size() / 2);
        out.u32(words);
        out.u16(function);
        out.bytes += params;
        maxRecord = std::max(maxRecord, words);
        ++records;
    }
    template <typename F> void Record(quint16 function, F fill) {
        Out p;
        fill(p);
        p.pad(2);
        Record(function, p.bytes);
    }

private:
    double k_;
};
} // namespace

// Only lines and texts are written here: fills are skipped, clipping is not recorded and text
// rotation is dropped.
QByteArray MetafileRecorder::ToWmf() const {
    const QSizeF units = SizeUnits();
    // The finest scale at which both sides stay within 16-bit coordinates.
    const double maxUnitsPerInch = 1440.0;
    const double longest = std::max(size_.width(), size_.height());
    // Example: an 11-inch side gives 32000 / 11 ≈ 2909, so the 1440 cap wins, while a 30-inch side
    // gives floor(1066.67) = 1066. At 1440 per inch and 96 dpi, k is 15.
    const double inch = std::floor(std::min(maxUnitsPerInch, 32000.0 / longest));
    const double k = inch / dpi_;
    WmfWriter w(k);
    const qint16 width = w.C(units.width()), height = w.C(units.height());

    w.Record(0x020B, [](Out &p) { p.i16(0), p.i16(0); });           // SETWINDOWORG y, x
    w.Record(0x020C, [&](Out &p) { p.i16(height), p.i16(width); }); // SETWINDOWEXT y, x
    w.Record(0x0102, [](Out &p) { p.u16(TransparentBk); });         // SETBKMODE
    w.Record(0x012E, [](Out &p) { p.u16(TextAlignBaseline); });     // SETTEXTALIGN

    // −1 means no object has been made yet. Pen and text colour are compared with the last ones
    // written, so a run of ops in one style emits a single create and select.
    int pen = -1, font = -1;
    double penWidth = -1;
    QRgb penColor = 0, textColor = 0;
    bool textColorSet = false;
    FontKey fontKey;
    auto select = [&](int slot) { w.Record(0x012D, [&](Out &p) { p.u16(quint16(slot)); }); };
    auto remove = [&](int slot) {
        if (slot < 0)
            return;
        w.Record(0x01F0, [&](Out &p) { p.u16(quint16(slot)); });
        w.objects.Free(slot);
    };
    for (const Op &op : ops_) {
        if (op.isFill)
            continue;
        if (!op.isText) {
            const Line &l = op.line;
            // The new pen is taken and selected before the old one is deleted, so a deleted object
            // is never the selected one. The slot freed here is the one the next Take returns.
            if (pen < 0 || l.width != penWidth || l.color != penColor) {
                const int old = pen;
                pen = w.objects.Take();
                w.Record(0x02FA, [&](Out &p) { // CREATEPENINDIRECT
                    p.u16(0);                  // solid
                    p.i16(std::max<qint16>(0, w.C(l.width))), p.i16(0);
                    p.u32(ColorRef(l.color));
                });
                select(pen);
                remove(old);
                penWidth = l.width;
                penColor = l.color;
            }
            w.Record(0x0214, [&](Out &p) { p.i16(w.C(l.from.y())), p.i16(w.C(l.from.x())); }); // MOVETO
            w.Record(0x0213, [&](Out &p) { p.i16(w.C(l.to.y())), p.i16(w.C(l.to.x())); });     // LINETO
            continue;
        }
        const Text &t = op.text;
        // The angle stays 0, so rotated and level texts with the same face and size share one
        // font.
        const FontKey key{t.family, w.C(t.size), t.bold, t.italic};
        if (font < 0 || !(key == fontKey)) {
            const int old = font;
            font = w.objects.Take();
            w.Record(0x02FB, [&](Out &p) {  // CREATEFONTINDIRECT
                p.i16(qint16(-key.height)); // negative: the character (em) height
                p.i16(0), p.i16(0), p.i16(0);
                p.i16(key.bold ? 700 : 400);
                p.u8(key.italic), p.u8(0), p.u8(0), p.u8(AnsiCharset);
                p.u8(0), p.u8(0), p.u8(0), p.u8(SwissVariablePitch);
                // The face name is cut to 31 bytes and padded with zeros to 32, which always
                // leaves a terminating zero.
                QByteArray face = EncodeWindows1252(key.family).left(31);
                face.append(QByteArray(32 - face.size(), '\0'));
                p.bytes += face;
            });
            select(font);
            remove(old);
            fontKey = key;
        }
        if (!textColorSet || t.color != textColor) {
            w.Record(0x0209, [&](Out &p) { p.u32(ColorRef(t.color)); }); // SETTEXTCOLOR
            textColor = t.color;
            textColorSet = true;
        }
        // One byte per character in the code page; a character outside it becomes '?'. No advances:
        // the reader spaces the text by the font, which keeps each text whole for its text tools.
        const QByteArray bytes = EncodeWindows1252(t.text);
        // Parameters are baseline y and x, the byte count and zero options, then the bytes. With
        // no rectangle or spacing array, the record ends after the padded string.
        w.Record(0x0A32, [&](Out &p) { // EXTTEXTOUT
            p.i16(w.C(t.baseline.y())), p.i16(w.C(t.baseline.x()));
            p.i16(qint16(bytes.size()));
            p.u16(0);
            p.bytes += bytes;
        });
    }
    // Objects still live at the end are deleted before EOF, so each created object is deleted
    // exactly once.
    remove(pen);
    remove(font);
    w.Record(0x0000, QByteArray()); // EOF

    // The placeable header, then the metafile header.
    Out head;
    // The placeable header: key, zero handle, bounding box in logical units, units per inch and a
    // reserved word. Its checksum XORs these first ten 16-bit words.
    head.u32(0x9AC6CDD7);
    head.u16(0);
    head.i16(0), head.i16(0), head.i16(width), head.i16(height);
    head.u16(quint16(inch));
    head.u32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(head.bytes[i]) | (quint8(head.bytes[i + 1]) << 8));
    head.u16(sum);
    head.u16(1);      // memory metafile
    head.u16(9);      // header words
    head.u16(0x0300); // version
    // The metafile header counts sizes in 16-bit words, its own 9 words included.
    head.u32(quint32(9 + w.out.bytes.size() / 2));
    // At least 1 object is reported, even when no pen or font was made.
    head.u16(quint16(std::max(1, w.objects.Max())));
    head.u32(w.maxRecord);
    head.u16(0);
    return head.bytes + w.out.bytes;
}

// ---- EMF

QByteArray MetafileRecorder::ToEmf() const {
    // Logical units of 1/720 inch on a reference device of that resolution.
    const double k = 720.0 / dpi_;
    // Example: at 96 dpi, k is 7.5, so a device x of 100 becomes logical 750.
    auto C = [k](double v) { return qint32(std::lround(v * k)); };
    const QSizeF units = SizeUnits();
    const qint32 width = C(units.width()), height = C(units.height());

    Out out;
    int records = 0;
    ObjectTable objects;
    objects.Take(); // index 0 is the metafile itself
    // Writes the type and a zero size, then lets fill append the body, passing the record's start
    // for offsets relative to it. It pads to 4 bytes and patches in the real size. Every record
    // passes through here, which keeps the count right.
    auto record = [&](quint32 type, auto fill) {
        const qsizetype start = out.bytes.size();
        out.u32(type);
        out.u32(0);
        fill(start);
        out.pad(4);
        out.put32At(start + 4, quint32(out.bytes.size() - start));
        ++records;
    };

    // Header: fixed part with both extensions (108 bytes); counts filled in at the end.
    record(Emr::Header, [&](qsizetype) {
        // Bounds are inclusive, hence the −1.
        out.i32(0), out.i32(0), out.i32(width - 1), out.i32(height - 1); // bounds, device units
        // The frame is in hundredths of a millimetre, 2540 per inch: an 8.5-inch width of 6120
        // units gives 21590, written as 21589.
        const double mm100 = 2540.0 / 720.0;
        out.i32(0), out.i32(0);
        out.i32(qint32(std::lround(width * mm100)) - 1), out.i32(qint32(std::lround(height * mm100)) - 1);
        out.u32(0x464D4520); // " EMF"
        out.u32(0x00010000);
        out.u32(0), out.u32(0);             // bytes, records
        out.u16(0), out.u16(0);             // handles, reserved
        out.u32(0), out.u32(0);             // no description
        out.u32(0);                         // no palette
        out.i32(7200), out.i32(7200);       // reference device: 7200 pixels ...
        out.i32(254), out.i32(254);         // ... on 254 mm, so 720 per inch
        out.u32(0), out.u32(0), out.u32(0); // no pixel format, no OpenGL
        out.u32(254000), out.u32(254000);   // the same size in micrometres
    });
    record(Emr::SetBkMode, [&](qsizetype) { out.u32(TransparentBk); });
    record(Emr::SetTextAlign, [&](qsizetype) { out.u32(TextAlignBaseline); });

    // penSelected tells whether the created pen, rather than the stock null pen, is selected now.
    // A fill switches to the null pen, so the next line must select its pen again.
    int pen = -1, font = -1, brush = -1;
    bool penSelected = false;
    double penWidth = -1;
    QRgb penColor = 0, textColor = 0, brushColor = 0;
    bool textColorSet = false;
    FontKey fontKey;
    QRectF clip;
    auto select = [&](quint32 slot) { record(Emr::SelectObject, [&](qsizetype) { out.u32(slot); }); };
    auto remove = [&](int slot) {
        if (slot < 0)
            return;
        record(Emr::DeleteObject, [&](qsizetype) { out.u32(quint32(slot)); });
        objects.Free(slot);
    };
    for (const Op &op : ops_) {
        // Clip records are written only where consecutive ops differ, so a run of ops under one
        // clip costs a single reset.
        if (op.clip != clip) {
            // Back to no clip, then the op's own.
            record(Emr::ExtSelectClipRgn, [&](qsizetype) {
                out.u32(0); // no region data
                out.u32(5); // copy
            });
            if (!op.clip.isNull())
                record(Emr::IntersectClipRect, [&](qsizetype) {
                    out.i32(C(op.clip.left())), out.i32(C(op.clip.top()));
                    out.i32(C(op.clip.right())), out.i32(C(op.clip.bottom()));
                });
            clip = op.clip;
        }
        if (op.isFill) {
            const Fill &f = op.fill;
            // A solid brush is made only when the colour differs from the last one. As with pens,
            // the new one is selected before the old one is deleted.
            if (brush < 0 || f.color != brushColor) {
                const int old = brush;
                brush = objects.Take();
                record(Emr::CreateBrushIndirect, [&](qsizetype) {
                    out.u32(quint32(brush));
                    out.u32(0); // solid
                    out.u32(ColorRef(f.color));
                    out.u32(0);
                });
                select(quint32(brush));
                remove(old);
                brushColor = f.color;
            }
            if (penSelected || pen < 0) {
                select(Emr::NullPen);
                penSelected = false;
            }
            // Without an outline the reader fills up to the right and bottom edge, not over them.
            record(Emr::Rectangle, [&](qsizetype) {
                out.i32(C(f.rect.left())), out.i32(C(f.rect.top()));
                out.i32(C(f.rect.right())), out.i32(C(f.rect.bottom()));
            });
            continue;
        }
        if (!op.isText) {
            const Line &l = op.line;
            if (pen < 0 || l.width != penWidth || l.color != penColor) {
                const int old = pen;
                pen = objects.Take();
                record(Emr::CreatePen, [&](qsizetype) {
                    out.u32(quint32(pen));
                    out.u32(0); // solid
                    out.i32(std::max(0, C(l.width))), out.i32(0);
                    out.u32(ColorRef(l.color));
                });
                select(quint32(pen));
                remove(old);
                penWidth = l.width;
                penColor = l.color;
                penSelected = true;
            } else if (!penSelected) {
                select(quint32(pen));
                penSelected = true;
            }
            record(Emr::MoveToEx, [&](qsizetype) { out.i32(C(l.from.x())), out.i32(C(l.from.y())); });
            record(Emr::LineTo, [&](qsizetype) { out.i32(C(l.to.x())), out.i32(C(l.to.y())); });
            continue;
        }
        const Text &t = op.text;
        // The angle is in tenths of a degree, so 12.5 degrees gives 125, and any change of angle
        // makes a new font.
        const FontKey key{t.family, C(t.size), t.bold, t.italic, int(std::lround(t.angle * 10))};
        if (font < 0 || !(key == fontKey)) {
            const int old = font;
            font = objects.Take();
            record(Emr::ExtCreateFontIndirectW, [&](qsizetype) {
                out.u32(quint32(font));
                out.i32(-key.height);
                out.i32(0);
                // Giving escapement and orientation the same angle turns the baseline and each
                // glyph together.
                out.i32(key.angle), out.i32(key.angle); // escapement, orientation
                out.i32(key.bold ? 700 : 400);
                out.u8(key.italic), out.u8(0), out.u8(0), out.u8(AnsiCharset);
                out.u8(0), out.u8(0), out.u8(0), out.u8(SwissVariablePitch);
                // The face is cut to 31 UTF-16 units and padded with zeros to 32.
                const QString face = key.family.left(31);
                for (int i = 0; i < 32; ++i)
                    out.u16(i < face.size() ? face.at(i).unicode() : 0);
            });
            select(quint32(font));
            remove(old);
            fontKey = key;
        }
        if (!textColorSet || t.color != textColor) {
            record(Emr::SetTextColor, [&](qsizetype) { out.u32(ColorRef(t.color)); });
            textColor = t.color;
            textColorSet = true;
        }
        // n counts UTF-16 units, matching both the string written and the one-advance-per-unit
        // list from the engine.
        const qint32 n = qint32(t.text.size());
        double total = 0;
        for (const double a : t.advances)
            total += a;
        // The string and spacing offsets are relative to the record start. Placeholders are
        // written first and patched once the data positions are known.
        record(Emr::ExtTextOutW, [&](qsizetype start) {
            const qint32 x = C(t.baseline.x()), y = C(t.baseline.y());
            const qint32 up = C(t.size);
            // The text's box turned about its baseline's start.
            QTransform turn;
            turn.translate(x, y).rotate(-t.angle);
            // The box runs from one size above the baseline to a third below it, over the summed
            // advance; for example, size 120 gives −120 to 40. Rotating it and taking the bounding
            // box gives the bounds field.
            const QRectF box = turn.mapRect(QRectF(0, -up, C(total), up + up / 3));
            out.i32(qint32(std::floor(box.left()))), out.i32(qint32(std::floor(box.top())));
            out.i32(qint32(std::ceil(box.right()))), out.i32(qint32(std::ceil(box.bottom())));
            out.u32(1); // compatible mode
            out.f32(0), out.f32(0);
            out.i32(x), out.i32(y);
            out.u32(quint32(n));
            const qsizetype offStringAt = out.bytes.size();
            out.u32(0);
            out.u32(0);                                       // no options
            out.i32(0), out.i32(0), out.i32(-1), out.i32(-1); // no clipping rectangle
            const qsizetype offDxAt = out.bytes.size();
            out.u32(0);
            out.put32At(offStringAt, quint32(out.bytes.size() - start));
            for (const QChar c : t.text)
                out.u16(c.unicode());
            out.pad(4);
            out.put32At(offDxAt, quint32(out.bytes.size() - start));
            // Spacing is rounded on the running total rather than per character, so errors do not
            // build up. Advances of 1.3 with k 1 give totals 1.3, 2.6 and 3.9, rounded to 1, 3 and
            // 4, so 1, 2 and 1 are written. An absent advance counts as 0.
            double sum = 0;
            long placed = 0;
            for (qint32 i = 0; i < n; ++i) {
                sum += i < qint32(t.advances.size()) ? t.advances[size_t(i)] : 0;
                const long next = std::lround(sum * k);
                out.i32(qint32(next - placed));
                placed = next;
            }
        });
    }
    remove(pen);
    remove(font);
    remove(brush);
    // The EOF record is 20 bytes: type, size, palette count, palette offset, then the size again.
    record(Emr::Eof, [&](qsizetype) {
        out.u32(0);  // no palette entries
        out.u32(16); // where they would start
        out.u32(20); // this record's size, repeated last
    });
    // Header fields are patched now that the whole stream is known: total bytes at offset 48,
    // records at 52 and handles at 56. The handle count is the slots ever used, including the
    // metafile's own index 0.
    out.put32At(48, quint32(out.bytes.size()));
    out.put32At(52, quint32(records));
    out.put16At(56, quint16(objects.Max()));
    return out.bytes;
}
