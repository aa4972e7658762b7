#pragma once
// Report pages in two layouts. The banded list (ReportLayout): a title band on the first page, the
// column header band and the page footer on every page, one detail band per row. The form
// (FormLayout): labels, memos, frames, titled boxes and pictures placed at fixed places on a page.
// Both are laid out once in device-independent units (1/720 inch), so a preview, a printout and
// every export show the same pages.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QImage;
class QPainter;
class QPagedPaintDevice;
class QPrinter;

using ReportRowTexts = std::array<QString, 3>;

// Everything a report prints.
struct ReportContent {
    QString Title;
    QString InformationHeading = QStringLiteral("User Information");
    QStringList Information; // the information block under the title
    QString ProjectLabel = QStringLiteral("Project:");
    ReportRowTexts Headings; // column headings; an empty one prints nothing
    std::vector<ReportRowTexts> Rows;
    QString DateText;
    QString TimeText;
    QString FooterLine; // centred in the page footer
};

// The layout's own unit: 1/720 inch (a tenth of a point).
constexpr double ReportUnitsPerInch = 720.0;

// What the preview, the printer and the page exports paint: US Letter pages.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual int PageCount() const = 0;
    // Paints page `page` (0-based) with the paper's top-left corner at the painter's origin, for a
    // device of `dpiX` x `dpiY` pixels per inch.
    virtual void PaintPage(QPainter &painter, int page, double dpiX, double dpiY) const = 0;
    // The document title a PDF carries.
    virtual QString DocumentTitle() const = 0;

    static QSizeF PageSizeInches() { return {8.5, 11.0}; }
    static QSizeF PagePixels(double dpi) { return {8.5 * dpi, 11.0 * dpi}; }
};

class ReportLayout : public ReportPages {
public:
    // Lays out `content` on US Letter pages. `progress` is told the share of rows placed (0..100).
    explicit ReportLayout(const ReportContent &content, const std::function<void(int)> &progress = {});

    int PageCount() const override { return int(pages_.size()); }
    const ReportContent &Content() const { return content_; }
    QString DocumentTitle() const override { return content_.Title; }
    // The rows on page `page` (0-based): first row and count.
    std::pair<int, int> PageRows(int page) const;

    void PaintPage(QPainter &painter, int page, double dpiX, double dpiY) const override;

private:
    struct Cell {
        double x = 0;
        QStringList lines;
    };
    struct PlacedRow {
        double y = 0; // top of the detail band, from the paper's top
        std::array<Cell, 3> cells;
    };
    struct Page {
        int firstRow = 0;
        std::vector<PlacedRow> rows;
    };
    ReportContent content_;
    std::vector<Page> pages_;
    std::vector<std::array<QStringList, 3>> wrapped_;
    double titleBandHeight_ = 0;
    double headerBandHeight_ = 0;
    double rowLineHeight_ = 0;
};

// ---- Forms

// A font of a form item. Sizes are in points; a fixed-pitch font keeps blank-padded columns lined up.
struct FormFont {
    QString Family = QStringLiteral("Arial");
    double Points = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool FixedPitch = false;

    static FormFont Sans(double points, bool bold = false) {
        FormFont f;
        f.Points = points;
        f.Bold = bold;
        return f;
    }
    static FormFont Fixed(double points) {
        FormFont f;
        f.Family = QStringLiteral("Courier New");
        f.Points = points;
        f.FixedPitch = true;
        return f;
    }
};

enum class FormAlign { Left, Centre, Right };

// Draws a picture into `rect` (in the painter's units, the layout's 1/720 inch).
using FormPainter = std::function<void(QPainter &painter, const QRectF &rect)>;

// One item of a form page. Places are in inches from the paper's top-left corner.
struct FormItem {
    enum class Kind { Label, Memo, Frame, Picture };
    Kind ItemKind = Kind::Label;
    QString Name; // the item's name, so that a report and its tests can find it
    QRectF Place;
    QStringList Lines; // a label's text is its first line
    FormFont Font;
    FormAlign Align = FormAlign::Left;
    bool Framed = false; // memos: a thin frame round the memo
    bool Elided = false; // labels: a text wider than the place ends in an ellipsis inside it
    FormPainter Picture;
};

// A page of a form: items painted in the order they were added. A memo's lines that are wider than
// the memo wrap inside it; lines below its bottom are cut, as on a fixed form.
class FormPage {
public:
    FormItem &AddLabel(const QString &name, const QRectF &place, const QString &text, const FormFont &font,
                       FormAlign align = FormAlign::Left);
    FormItem &AddMemo(const QString &name, const QRectF &place, const QStringList &lines,
                      const FormFont &font, bool framed = false);
    FormItem &AddFrame(const QString &name, const QRectF &place);
    FormItem &AddPicture(const QString &name, const QRectF &place, FormPainter picture);
    // A box with its title label above it and a framed memo inside: `place` is the frame; the
    // title stands on the frame's top edge's outside.
    void AddTitledBox(const QString &titleName, const QString &memoName, const QRectF &place,
                      const QString &title, const FormFont &titleFont, const QStringList &lines,
                      const FormFont &memoFont);

    const std::vector<FormItem> &Items() const { return items_; }
    // The item named `name`, nullptr when none.
    const FormItem *Item(const QString &name) const;

private:
    std::vector<FormItem> items_;
};

class FormLayout : public ReportPages {
public:
    FormLayout(const QString &title, std::vector<FormPage> pages);

    int PageCount() const override { return int(pages_.size()); }
    void PaintPage(QPainter &painter, int page, double dpiX, double dpiY) const override;
    QString DocumentTitle() const override { return title_; }
    const FormPage &Page(int page) const { return pages_.at(size_t(page)); }
    // The lines memo `name` of page `page` shows once wrapped, without the lines cut at its bottom.
    QStringList MemoLines(int page, const QString &name) const;

private:
    QString title_;
    std::vector<FormPage> pages_;
};

// Paints every page onto a printer or PDF writer, one sheet each. False when the device would not
// paint or start a page.
bool PaintReportPages(const ReportPages &pages, QPagedPaintDevice &device);
// Every page, one below the other, as one white image of `dpi` pixels per inch.
QImage RenderReportImage(const ReportPages &pages, double dpi);

// The printer the program prints on ("the application's current printer"): chosen by the print
// dialogs, used by every printout. Tests point it at a PDF file.
QPrinter &ApplicationPrinter();
