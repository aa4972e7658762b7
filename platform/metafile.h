#pragma once
// A paint device that records the lines, filled rectangles and text painted on it and writes them
// as a Windows metafile: a placeable WMF or an enhanced EMF. Text stays text (with its font,
// character advances and angle), so the reader's text tools find it. What the painter clips is cut
// off in the recording and, in the EMF, clipped by the reader too.
#include <QByteArray>
#include <QPaintDevice>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class MetafileRecorder : public QPaintDevice {
public:
    // A picture of `sizeInches`, painted in units of 1/`dpi` inch.
    explicit MetafileRecorder(QSizeF sizeInches, double dpi = 720);
    ~MetafileRecorder() override;

    QPaintEngine *paintEngine() const override;

    struct Line {
        QPointF from, to;
        double width = 0; // pen width in units; 0 is the thinnest line
        QRgb color = 0;
    };
    struct Text {
        QPointF baseline; // left end of the baseline
        QString text;
        QString family;
        double size = 0; // em height in units
        bool bold = false;
        bool italic = false;
        QRgb color = 0;
        std::vector<double> advances; // per UTF-16 unit of `text`
        double angle = 0;             // degrees, counter-clockwise as the reader sees it
    };
    struct Fill {
        QRectF rect;
        QRgb color = 0;
    };
    struct Op {
        bool isText = false;
        bool isFill = false;
        Line line;
        Text text;
        Fill fill;
        QRectF clip; // the painter's clip in units; null when it did not clip
    };
    const std::vector<Op> &Ops() const { return ops_; }
    double Dpi() const { return dpi_; }
    QSizeF SizeUnits() const { return {size_.width() * dpi_, size_.height() * dpi_}; }

    // A placeable metafile. Its 16-bit coordinates take the finest scale (at most 1440 per inch)
    // at which the whole picture fits. It keeps lines and level text only: fills and angles are
    // left out.
    QByteArray ToWmf() const;
    // An enhanced metafile in units of 1/720 inch.
    QByteArray ToEmf() const;

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    friend class MetafileEngine;
    QSizeF size_;
    double dpi_;
    std::vector<Op> ops_;
    std::unique_ptr<QPaintEngine> engine_;
};

// Metafile record numbers the writers use, for readers that walk the records.
namespace Emr {
constexpr quint32 Header = 1, Eof = 14, SetBkMode = 18, SetTextAlign = 22, SetTextColor = 24, MoveToEx = 27,
                  IntersectClipRect = 30, SelectObject = 37, CreatePen = 38, CreateBrushIndirect = 39,
                  DeleteObject = 40, Rectangle = 43, LineTo = 54, ExtSelectClipRgn = 75,
                  ExtCreateFontIndirectW = 82, ExtTextOutW = 84;
// The stock pen that draws nothing, for fills without an outline.
constexpr quint32 NullPen = 0x80000008;
} // namespace Emr
