// The strip chart on screen: each picture is drawn into an image kept for the next, which takes
// from it what has not changed. The drawing itself is the one print and export share
// (stripchart.cpp); what is kept is always the picture that drawing makes whole.
#include "platform/stripchartscreen.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {
// Moves the pixels of `r` in every line of `image` by `dx` pixels, to the left where positive;
// what comes in is left as it was, for the caller to draw.
void ScrollImage(QImage &image, const QRect &r, int dx) {
    const int w = r.width();
    if (dx == 0 || std::abs(dx) >= w)
        return;
    const int bytes = (w - std::abs(dx)) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar *line = image.scanLine(y) + r.left() * 4;
        if (dx > 0)
            std::memmove(line, line + dx * 4, size_t(bytes));
        else
            std::memmove(line - dx * 4, line, size_t(bytes));
    }
}

// Columns further off than this are held at a bound when drawn, so that a line from them would
// turn as the view moves instead of moving with it.
constexpr long long FarColumns = 100000;
} // namespace

void StripChart::paintEvent(QPaintEvent *) {
    ++paintCount_;
    QPainter p(this);
    EnsureAutoScale();
    const Frame f = Layout(size());
    if (const std::optional<Lattice> lattice = LatticeFor(p, f.plot))
        PaintScreen(p, f, size(), *lattice);
    else
        PaintWhole(p, f, size());
}

void StripChart::ForgetTraceLayer() {
    screen_->Forget(data_ ? data_->PointCount() : 0);
}

std::optional<StripChart::Lattice> StripChart::LatticeFor(QPainter &p, const QRectF &plot) const {
    // Whole device pixels only: a raster picture, moved by whole pixels at most, at a whole ratio.
    const QTransform &t = p.worldTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 0;
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster ||
        t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()) ||
        dpr < 1 || dpr != std::round(dpr) || !(xMax_ > xMin_) || plot.width() < 1)
        return std::nullopt;
    // The column width with its last bits cut, so that the span's rounding as the view moves
    // along leaves it as it was.
    int exponent = 0;
    std::frexp((xMax_ - xMin_) / plot.width(), &exponent);
    const double perColumn =
        std::ldexp(std::round(std::ldexp((xMax_ - xMin_) / plot.width(), 30 - exponent)), exponent - 30);
    const double left = xMin_ / perColumn;
    if (!(perColumn > 0) || !(std::abs(left) < 0x1p50))
        return std::nullopt;
    return Lattice{perColumn, std::llround(left)};
}

void StripChart::PaintScreen(QPainter &p, const Frame &f, const QSize &size, const Lattice &lattice) const {
    Screen &s = *screen_;
    const QRectF plot = f.plot;
    const qreal dpr = p.device()->devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (s.image.size() != pixels || s.dpr != dpr) {
        // Opaque, so that showing it is a copy.
        s.image = QImage(pixels, QImage::Format_RGB32);
        s.image.setDevicePixelRatio(dpr);
        s.dpr = dpr;
        s.frameValid = s.plotValid = false;
    }
    // The plot's inside: what the traces may draw on, within the border.
    const QRect inside = plot.toAlignedRect().adjusted(1, 1, -1, -1);

    Screen::Key key{size,
                    plot,
                    palette().color(QPalette::Window),
                    palette().color(QPalette::WindowText),
                    font(),
                    look_,
                    yMin_,
                    yMax_,
                    {}};
    if (look_.xLabels)
        for (int i = 0; i < look_.xTicks; ++i)
            key.xLabels
                << DaysToDateTime(xMin_ + (xMax_ - xMin_) * i / (look_.xTicks - 1)).toString(look_.xFormat);

    if (!s.frameValid || !(s.frame == key)) {
        QPainter sp(&s.image);
        // As the view moves along, only the time labels change: only the band below the plot.
        Screen::Key labelsKept = key;
        labelsKept.xLabels = s.frame.xLabels;
        const int below = int(std::floor(plot.bottom())) + 2;
        if (s.frameValid && s.frame == labelsKept && below < size.height())
            sp.setClipRect(QRect(0, below, size.width(), size.height() - below));
        else
            sp.setClipRegion(QRegion(QRect(QPoint(0, 0), size)).subtracted(QRegion(inside)));
        PaintGround(sp, f, size);
        PaintBorder(sp, f, false);
        s.frame = key;
        s.frameValid = true;
        texts_.before = std::move(texts_.now);
        texts_.now.clear();
    }

    // The inside shows the background, the grid and the traces.
    Screen::Key plotKey = std::move(key);
    plotKey.xLabels.clear();
    const int reach = TraceReach();
    const int margin = reach + 1; // and the border the traces keep clear
    bool whole = !s.plotValid || !(s.plotKey == plotKey) || s.lattice.perColumn != lattice.perColumn ||
                 s.data != data_.get();
    const std::vector<double> &xs = data_->Times();
    // The first point any drawing of the inside starts from.
    const int first = lattice.FirstDrawn(xs, -reach - 1);
    // Points gone from the front change nothing as long as a column of points is left before the
    // one the traces are drawn from.
    if (!whole && s.dropped && first == 0)
        whole = true;
    if (!whole && first < int(xs.size())) {
        const long long columns = (long long)std::ceil(plot.width());
        const auto after = std::lower_bound(xs.begin(), xs.end(), lattice.Start(columns + reach + 1));
        if (lattice.ColumnOf(xs[size_t(first)]) < -FarColumns ||
            (after != xs.end() && lattice.ColumnOf(*after) > FarColumns))
            whole = true;
    }
    const long long shift = lattice.left - s.lattice.left;
    // A dashed grid line along the axis would move with the picture.
    if (!whole && shift != 0 &&
        (std::llabs(shift) >= inside.width() - 2 * margin ||
         (look_.grid && look_.gridLine != GridLine::Solid)))
        whole = true;
    // Where a point lies on the widget, by the lattice.
    auto column = [&](double x) {
        return plot.left() + std::clamp(x / lattice.perColumn - double(lattice.left), -1e6, 1e6);
    };
    QRegion redraw;
    auto strip = [&](int from, int to) {
        from = std::max(from, inside.left());
        to = std::min(to, inside.right() + 1);
        if (from < to)
            redraw += QRect(from, inside.top(), to - from, inside.height());
    };
    if (whole) {
        redraw = QRegion(inside);
    } else {
        if (shift != 0) {
            // Every column is drawn as in any view that shows it: moved along, the kept columns
            // stay true, and only those that come in are drawn. The upright grid lines stay where
            // they are.
            ScrollImage(s.image, QRect(inside.topLeft() * dpr, inside.size() * dpr), int(shift * dpr));
            if (shift > 0)
                strip(inside.right() + 1 - int(shift), inside.right() + 1);
            else
                strip(inside.left(), inside.left() - int(shift));
            if (look_.grid)
                for (int i = 1; i + 1 < look_.xTicks; ++i) {
                    const int x = int(std::floor(plot.left() + plot.width() * i / (look_.xTicks - 1)));
                    strip(x - 1, x + 2);
                    strip(x - int(shift) - 1, x - int(shift) + 2);
                }
        }
        if (s.dirtyFrom < int(xs.size())) {
            // A changed point changes its column and the join into it, which may come from far
            // off: redrawn from the column of the last point before its own. Nothing is drawn
            // beyond the last point but the join to one beyond the view.
            const auto changed = xs.begin() + s.dirtyFrom;
            const auto own = std::lower_bound(xs.begin(), changed, lattice.Start(lattice.ColumnOf(*changed)));
            const int from =
                own == xs.begin() ? inside.left() : int(std::floor(column(*(own - 1)))) - 1 - margin;
            strip(from, int(std::ceil(column(xs.back()))) + margin);
        }
    }
    if (!redraw.isEmpty()) {
        QPainter sp(&s.image);
        for (const QRect &r : redraw) {
            sp.setClipRect(r);
            sp.fillRect(plot, look_.background);
            PaintGrid(sp, plot);
            PaintTraces(sp, plot, &lattice,
                        std::pair(int(std::floor(r.left() - plot.left())) - 1,
                                  int(std::ceil(r.right() + 1 - plot.left())) + 1));
        }
    }
    s.plotKey = std::move(plotKey);
    s.lattice = lattice;
    s.data = data_.get();
    s.plotValid = true;
    s.dirtyFrom = std::numeric_limits<int>::max();
    s.dropped = false;

    p.drawImage(QPointF(0, 0), s.image);
    // Over the kept picture as over the traces: the cursor, then the border and the legend again.
    if (tool_ == Tool::Cursor)
        PaintCursor(p, plot);
    if (tool_ == Tool::Cursor || drag_ == Drag::Zoom)
        PaintBorder(p, f, true);
}
