#pragma once
// Banded report pages: a title band on the first page, the column header band and the page footer
// on every page, one detail band per row. The pages are laid out once in device-independent units
// (1/720 inch), so a preview, a printout and every export show the same pages.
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

class ReportLayout {
public:
    // Lays out `content` on US Letter pages. `progress` is told the share of rows placed (0..100).
    explicit ReportLayout(const ReportContent &content, const std::function<void(int)> &progress = {});

    int PageCount() const { return int(pages_.size()); }
    const ReportContent &Content() const { return content_; }
    // The rows on page `page` (0-based): first row and count.
    std::pair<int, int> PageRows(int page) const;

    // Paints page `page` with the paper's top-left corner at the painter's origin, for a device of
    // `dpiX` x `dpiY` pixels per inch.
    void PaintPage(QPainter &painter, int page, double dpiX, double dpiY) const;

    static QSizeF PageSizeInches() { return {8.5, 11.0}; }
    static QSizeF PagePixels(double dpi) { return {8.5 * dpi, 11.0 * dpi}; }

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

// Paints every page onto a printer or PDF writer, one sheet each. False when the device would not
// paint or start a page.
bool PaintReportPages(const ReportLayout &layout, QPagedPaintDevice &device);
// Every page, one below the other, as one white image of `dpi` pixels per inch.
QImage RenderReportImage(const ReportLayout &layout, double dpi);

// The printer the program prints on ("the application's current printer"): chosen by the print
// dialogs, used by every printout. Tests point it at a PDF file.
QPrinter &ApplicationPrinter();
