/*
 * Lays out and paints two kinds of printed page on Letter paper in layout units that do not depend
 * on the device; they are scaled to the device's resolution only when painted. ReportLayout wraps
 * each row's three cells once, in its constructor, and splits the rows over pages, leaving room
 * for a title block on the first page, a column header on each page and a footer. PaintPage then
 * draws one page from that plan. FormLayout paints fixed pages of labels, memos, frames and
 * picture callbacks placed in inches. PaintReportPages and RenderReportImage take any ReportPages
 * through all of its pages, and ApplicationPrinter hands out one shared printer.
 */
#include "platform/report.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <memory>

namespace {
// Geometry in 1/720 inch.
constexpr double Pt = 10.0;                         // one point
constexpr double Margin = 0.5 * ReportUnitsPerInch; // 12.7 mm
constexpr double PageWidth = 8.5 * ReportUnitsPerInch;
constexpr double PageHeight = 11.0 * ReportUnitsPerInch;
constexpr double Left = Margin;
constexpr double Top = Margin;
constexpr double Bottom = PageHeight - Margin;
constexpr double ContentWidth = PageWidth - 2 * Margin;
// Left edges of the three columns, measured from the left margin: 0, 3.5 and 5.17 inches.
constexpr std::array<double, 3> ColumnX = {0.0, 3.5 * ReportUnitsPerInch, 5.17 * ReportUnitsPerInch};
constexpr double ColumnGap = 8 * Pt;

// Arial at `points`, sized in layout units so that its metrics do not depend on the device.
QFont ReportFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(int(points * Pt));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// A cell may run up to the next cell of its row that holds text, or to the right margin.
double ColumnWidth(const ReportRowTexts &row, int column) {
    // Example: with text in columns 0 and 2, column 0 runs past an empty column 1 to 5.17 inches
    // less the 8-point gap; column 2 always runs to the right margin.
    double end = ContentWidth;
    for (int next = column + 1; next < 3; ++next)
        if (!row[size_t(next)].trimmed().isEmpty()) {
            end = ColumnX[size_t(next)] - ColumnGap;
            break;
        }
    return end - ColumnX[size_t(column)];
}

// Breaks `text` into lines no wider than `width`: at blanks where it can, inside a word where a
// word alone is too wide. Blanks at the end of the text take no room; blanks at its start do.
QStringList WrapText(const QString &text, const QFontMetricsF &fm, double width) {
    // Trailing whitespace of any kind is cut, but words are split only at plain spaces.
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    const QString t = text.left(n);
    // Empty or all-blank text gives no lines at all, not one empty line.
    if (t.isEmpty())
        return {};
    if (fm.horizontalAdvance(t) <= width)
        return {t};
    QStringList lines;
    QString line;
    qsizetype i = 0;
    while (i < t.size()) {
        // Next piece: the blanks before a word and the word.
        qsizetype j = i;
        while (j < t.size() && t.at(j) == QLatin1Char(' '))
            ++j;
        while (j < t.size() && t.at(j) != QLatin1Char(' '))
            ++j;
        const QString piece = t.mid(i, j - i);
        // The piece keeps its leading blanks while it stays on the current line.
        if (fm.horizontalAdvance(line + piece) <= width) {
            line += piece;
        } else if (!line.isEmpty() && fm.horizontalAdvance(piece.trimmed()) <= width) {
            // Moving the piece to a new line drops its leading blanks.
            lines << line;
            line = piece.trimmed();
        } else {
            // A word wider than the column: as many characters as fit on each line.
            QString rest = line.isEmpty() ? piece : piece.trimmed();
            // The current line is closed first; a piece that starts an empty line keeps its
            // blanks.
            if (!line.isEmpty())
                lines << line;
            line.clear();
            for (const QChar c : rest) {
                // A character that is wider than the width on its own still goes on a line by
                // itself, so every character is placed.
                if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
                    lines << line;
                    line.clear();
                }
                line += c;
            }
        }
        // The last part of a cut word stays open in `line`, so the next word may join it.
        i = j;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

struct Fonts {
    QFont title = ReportFont(20);
    QFont heading = ReportFont(12, true);
    QFont normal = ReportFont(10);
    QFont bold = ReportFont(10, true);
    QFont detail = ReportFont(8);
};
const Fonts &ReportFonts() {
    // Built once, on first use, and shared by layout and painting, so measuring and drawing use
    // the same fonts.
    static const Fonts fonts;
    return fonts;
}

// The room between a memo's frame and its text.
constexpr double MemoPadding() {
    return 4 * Pt;
}

double FooterTop() {
    const QFontMetricsF fm(ReportFonts().normal);
    // The footer's two lines of normal text end at the bottom margin.
    return Bottom - 2 * fm.lineSpacing();
}
} // namespace

ReportLayout::ReportLayout(const ReportContent &content, const std::function<void(int)> &progress)
    : content_(content) {
    const Fonts &f = ReportFonts();
    const QFontMetricsF title(f.title), heading(f.heading), normal(f.normal), detail(f.detail);
    // Follows the steps of page 0 in PaintPage: the title line, 2 + 2 + 6 points around the rule,
    // the heading and the information lines, then 8 points below; PaintPage jumps to this height,
    // so changing one side without the other shifts the header band.
    titleBandHeight_ = title.lineSpacing() + 4 * Pt + 6 * Pt + heading.lineSpacing() +
                       content_.Information.size() * normal.lineSpacing() + 8 * Pt;
    // The project line and the column headings, 3 points down to the rule, and 5 points below it
    // before the first row.
    headerBandHeight_ = 2 * heading.lineSpacing() + 3 * Pt + 5 * Pt;
    rowLineHeight_ = detail.lineSpacing();

    // Rows stop 4 points above the footer.
    const double footerTop = FooterTop() - 4 * Pt;
    const int n = int(content_.Rows.size());
    wrapped_.resize(size_t(n));
    Page page;
    double y = Top + titleBandHeight_ + headerBandHeight_;
    for (int i = 0; i < n; ++i) {
        // n is at least 1 inside the loop, so the division never divides by zero; with no rows
        // only progress(100) is reported.
        if (progress)
            progress(i * 100 / n);
        auto &cells = wrapped_[size_t(i)];
        // A row whose cells are all empty still takes one line.
        int lines = 1;
        for (int c = 0; c < 3; ++c) {
            cells[size_t(c)] = WrapText(content_.Rows[size_t(i)][size_t(c)], detail,
                                        ColumnWidth(content_.Rows[size_t(i)], c));
            lines = std::max(lines, int(cells[size_t(c)].size()));
        }
        // One point above the text, since PaintPage puts the first baseline at row.y + Pt +
        // ascent, and one point below it.
        const double height = lines * rowLineHeight_ + 2 * Pt;
        // A page is closed only if it already holds a row, so a row taller than the room goes
        // alone on a fresh page instead of leaving a page with no rows.
        if (y + height > footerTop && !page.rows.empty()) {
            pages_.push_back(std::move(page));
            page = Page();
            page.firstRow = i;
            // Later pages have no title block, only the header band.
            y = Top + headerBandHeight_;
        }
        PlacedRow row;
        row.y = y;
        for (int c = 0; c < 3; ++c) {
            row.cells[size_t(c)].x = Left + ColumnX[size_t(c)];
            row.cells[size_t(c)].lines = cells[size_t(c)];
        }
        page.rows.push_back(std::move(row));
        y += height;
    }
    // The last page is always added, so a report with no rows still has one page.
    pages_.push_back(std::move(page));
    if (progress)
        progress(100);
}

std::pair<int, int> ReportLayout::PageRows(int page) const {
    if (page < 0 || page >= PageCount())
        return {0, 0};
    return {pages_[size_t(page)].firstRow, int(pages_[size_t(page)].rows.size())};
}

void ReportLayout::PaintPage(QPainter &p, int page, double dpiX, double dpiY) const {
    if (page < 0 || page >= PageCount())
        return;
    const Fonts &f = ReportFonts();
    p.save();
    // From here on the method draws in layout units; the scale maps them onto the device's pixels.
    p.scale(dpiX / ReportUnitsPerInch, dpiY / ReportUnitsPerInch);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(0.75 * Pt);
    p.setPen(pen);

    auto text = [&p](const QFont &font, double x, double baseline, const QString &s) {
        // Empty strings are skipped, so fields left unset draw nothing.
        if (s.isEmpty())
            return;
        p.setFont(font);
        p.drawText(QPointF(x, baseline), s);
    };
    auto rule = [&p](double y) { p.drawLine(QPointF(Left, y), QPointF(Left + ContentWidth, y)); };

    double y = Top;
    if (page == 0) {
        const QFontMetricsF title(f.title), heading(f.heading), normal(f.normal);
        text(f.title, Left, y + title.ascent(), content_.Title);
        y += title.lineSpacing() + 2 * Pt;
        rule(y);
        y += 2 * Pt + 6 * Pt;
        text(f.heading, Left, y + heading.ascent(), content_.InformationHeading);
        y += heading.lineSpacing();
        for (const QString &line : content_.Information) {
            text(f.normal, Left, y + normal.ascent(), line);
            y += normal.lineSpacing();
        }
        // The band height from the constructor, not y, decides where the header starts, which
        // keeps the 8-point pad below the information lines.
        y = Top + titleBandHeight_;
    }

    // Column header band.
    {
        const QFontMetricsF heading(f.heading);
        text(f.heading, Left, y + heading.ascent(), content_.ProjectLabel);
        y += heading.lineSpacing();
        for (int c = 0; c < 3; ++c)
            text(f.heading, Left + ColumnX[size_t(c)], y + heading.ascent(), content_.Headings[size_t(c)]);
        y += heading.lineSpacing() + 3 * Pt;
        rule(y);
    }

    // Detail bands.
    const QFontMetricsF detail(f.detail);
    for (const PlacedRow &row : pages_[size_t(page)].rows) {
        for (const Cell &cell : row.cells) {
            // Each cell's first baseline lies one point plus an ascent below the row's top.
            double baseline = row.y + Pt + detail.ascent();
            for (const QString &line : cell.lines) {
                text(f.detail, cell.x, baseline, line);
                baseline += rowLineHeight_;
            }
        }
    }

    // Page footer.
    {
        const QFontMetricsF normal(f.normal), bold(f.bold);
        const double first = FooterTop() + normal.ascent();
        const double second = first + normal.lineSpacing();
        const QString date = QStringLiteral("Date:"), time = QStringLiteral("Time:");
        text(f.bold, Left, first, date);
        // The value starts after the bold label and one bold space.
        text(f.normal, Left + bold.horizontalAdvance(date + QLatin1Char(' ')), first, content_.DateText);
        text(f.bold, Left, second, time);
        text(f.normal, Left + bold.horizontalAdvance(time + QLatin1Char(' ')), second, content_.TimeText);
        // Centred between the margins on the first footer line.
        text(f.normal, Left + (ContentWidth - normal.horizontalAdvance(content_.FooterLine)) / 2, first,
             content_.FooterLine);
        // Pages are numbered from 1.
        const QString number = QStringLiteral("Page: ") + QString::number(page + 1);
        text(f.normal, Left + ContentWidth - normal.horizontalAdvance(number), first, number);
    }
    p.restore();
}

// ---- Forms

namespace {
constexpr double Inch = ReportUnitsPerInch;

QFont FormQFont(const FormFont &ff) {
    QFont f(ff.Family);
    f.setStyleHint(ff.FixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(ff.FixedPitch);
    // The points times Pt, rounded and never below 1, because a pixel size must be positive.
    f.setPixelSize(std::max(1, int(std::lround(ff.Points * Pt))));
    f.setBold(ff.Bold);
    f.setItalic(ff.Italic);
    f.setUnderline(ff.Underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// Form places are given in inches; this turns them into layout units.
QRectF Units(const QRectF &inches) {
    return {inches.x() * Inch, inches.y() * Inch, inches.width() * Inch, inches.height() * Inch};
}

// A memo's lines as it shows them: each wrapped to the memo's width; an empty line keeps its place.
QStringList MemoShownLines(const FormItem &item) {
    const QFontMetricsF fm(FormQFont(item.Font));
    // The text area is the memo less its padding on both sides, and at least one unit wide, so a
    // very narrow memo still wraps one character per line.
    const double width = std::max(1.0, Units(item.Place).width() - 2 * MemoPadding());
    QStringList out;
    for (const QString &line : item.Lines) {
        const QStringList wrapped = WrapText(line, fm, width);
        // An empty source line stays as an empty shown line, which keeps blank lines between
        // paragraphs.
        if (wrapped.isEmpty())
            out << QString();
        else
            out << wrapped;
    }
    return out;
}
} // namespace

FormItem &FormPage::AddLabel(const QString &name, const QRectF &place, const QString &text,
                             const FormFont &font, FormAlign align) {
    FormItem item;
    item.ItemKind = FormItem::Kind::Label;
    item.Name = name;
    item.Place = place;
    item.Lines = QStringList{text};
    item.Font = font;
    item.Align = align;
    items_.push_back(std::move(item));
    return items_.back();
}

FormItem &FormPage::AddMemo(const QString &name, const QRectF &place, const QStringList &lines,
                            const FormFont &font, bool framed) {
    FormItem item;
    item.ItemKind = FormItem::Kind::Memo;
    item.Name = name;
    item.Place = place;
    item.Lines = lines;
    item.Font = font;
    item.Framed = framed;
    items_.push_back(std::move(item));
    return items_.back();
}

FormItem &FormPage::AddFrame(const QString &name, const QRectF &place) {
    FormItem item;
    item.ItemKind = FormItem::Kind::Frame;
    item.Name = name;
    item.Place = place;
    items_.push_back(std::move(item));
    return items_.back();
}

FormItem &FormPage::AddPicture(const QString &name, const QRectF &place, FormPainter picture) {
    FormItem item;
    item.ItemKind = FormItem::Kind::Picture;
    item.Name = name;
    item.Place = place;
    item.Picture = std::move(picture);
    items_.push_back(std::move(item));
    return items_.back();
}

void FormPage::AddTitledBox(const QString &titleName, const QString &memoName, const QRectF &place,
                            const QString &title, const FormFont &titleFont, const QStringList &lines,
                            const FormFont &memoFont) {
    const double titleHeight = QFontMetricsF(FormQFont(titleFont)).lineSpacing() / Inch;
    // The title sits on its own line just above the box: one line of the title font high and 0.06
    // inch clear of the box's top.
    AddLabel(titleName, QRectF(place.x(), place.y() - titleHeight - 0.06, place.width(), titleHeight), title,
             titleFont);
    AddMemo(memoName, place, lines, memoFont, true);
}

const FormItem *FormPage::Item(const QString &name) const {
    // With duplicate names the first item wins; nullptr when no item has the name.
    for (const FormItem &item : items_)
        if (item.Name == name)
            return &item;
    return nullptr;
}

FormLayout::FormLayout(const QString &title, std::vector<FormPage> pages)
    : title_(title), pages_(std::move(pages)) {
    if (pages_.empty())
        pages_.emplace_back(); // a form prints its page even when empty
}

QStringList FormLayout::MemoLines(int page, const QString &name) const {
    if (page < 0 || page >= PageCount())
        return {};
    const FormItem *item = pages_[size_t(page)].Item(name);
    // Empty for a page out of range, a missing name or an item that is not a memo.
    return item && item->ItemKind == FormItem::Kind::Memo ? MemoShownLines(*item) : QStringList();
}

void FormLayout::PaintPage(QPainter &p, int page, double dpiX, double dpiY) const {
    if (page < 0 || page >= PageCount())
        return;
    p.save();
    p.scale(dpiX / ReportUnitsPerInch, dpiY / ReportUnitsPerInch);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(0.75 * Pt);
    for (const FormItem &item : pages_[size_t(page)].Items()) {
        const QRectF r = Units(item.Place);
        // Each item starts from the black pen and no brush, whatever the item before it set.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (item.ItemKind) {
        case FormItem::Kind::Label: {
            const QString text = item.Lines.value(0);
            if (text.isEmpty())
                break;
            const QFont font = FormQFont(item.Font);
            const QFontMetricsF fm(font);
            // An elided label is cut with an ellipsis only when it is wider than its place; other
            // labels may run past it.
            const QString shown = item.Elided && fm.horizontalAdvance(text) > r.width()
                                      ? fm.elidedText(text, Qt::ElideRight, r.width())
                                      : text;
            const double w = fm.horizontalAdvance(shown);
            double x = r.x();
            // Alignment uses the shown width, so a right-aligned elided label ends at the right
            // edge.
            if (item.Align == FormAlign::Centre)
                x = r.x() + (r.width() - w) / 2;
            else if (item.Align == FormAlign::Right)
                x = r.right() - w;
            p.setFont(font);
            // The place's top is the top of the text, so the baseline lies an ascent below it.
            p.drawText(QPointF(x, r.y() + fm.ascent()), shown);
            break;
        }
        case FormItem::Kind::Memo: {
            if (item.Framed)
                p.drawRect(r);
            const QFont font = FormQFont(item.Font);
            const QFontMetricsF fm(font);
            p.setFont(font);
            double top = r.y() + MemoPadding();
            for (const QString &line : MemoShownLines(item)) {
                // A line is drawn only if its full height ends above the bottom less half the
                // padding.
                if (top + fm.height() > r.bottom() - MemoPadding() / 2)
                    break; // a fixed form: what does not fit is cut
                // Empty lines are not drawn but still take their line spacing.
                if (!line.isEmpty())
                    p.drawText(QPointF(r.x() + MemoPadding(), top + fm.ascent()), line);
                top += fm.lineSpacing();
            }
            break;
        }
        case FormItem::Kind::Frame:
            p.drawRect(r);
            break;
        case FormItem::Kind::Picture:
            if (item.Picture) {
                // The callback is clipped to its place, and save and restore keep its pen, brush
                // or transform from reaching later items.
                p.save();
                p.setClipRect(r);
                item.Picture(p, r);
                p.restore();
            }
            break;
        }
    }
    p.restore();
}

bool PaintReportPages(const ReportPages &layout, QPagedPaintDevice &device) {
    // Each ReportPages is painted on Letter paper in portrait, with no device margins, because the
    // layouts measure from the paper's corner.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true); // the layout places its own margins from the paper's edge
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The scale uses the device's logical DPI, the resolution its painter coordinates are in.
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    bool ok = true;
    // Stops after the first page that fails to start; a failed end also makes the result false.
    for (int i = 0; i < layout.PageCount() && ok; ++i) {
        // Only pages after the first need a new page.
        if (i > 0)
            ok = device.newPage();
        if (ok)
            layout.PaintPage(painter, i, dpiX, dpiY);
    }
    return painter.end() && ok;
}

QImage RenderReportImage(const ReportPages &layout, double dpi) {
    const QSizeF page = ReportPages::PagePixels(dpi);
    const int w = int(std::lround(page.width()));
    const int h = int(std::lround(page.height()));
    // All pages are stacked top to bottom in one image, h pixels per page; a null image, for
    // example one too large to allocate, is returned as it is.
    QImage image(w, h * layout.PageCount(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < layout.PageCount(); ++i) {
        painter.save();
        // Page i starts i times the rounded page height down, so the pages do not drift apart.
        painter.translate(0, double(i) * h);
        layout.PaintPage(painter, i, dpi, dpi);
        painter.restore();
    }
    return image;
}

namespace {
std::unique_ptr<QPrinter> g_printer;
}

QPrinter &ApplicationPrinter() {
    if (!g_printer) {
        // The printer is created on first use, at high resolution.
        g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Gone with the application object, before the print system it talks to.
        qAddPostRoutine([] { g_printer.reset(); });
    }
    return *g_printer;
}
