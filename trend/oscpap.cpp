/*
 * Lays out the trend report's one page in inches on a US Letter sheet, with each size taken from
 * the form's pixels at 96 per inch. The constructor sets every channel's name to "-" and its
 * colour to black. SetDateTime splits one event-log stamp into the footer's date and time. Layout
 * reads the public fields as they stand when it is called, so they must be filled first. Each call
 * builds a new page (header, chart picture, six colour rows, description box, footer) and returns
 * it under the report's caption.
 */
#include "trend/oscpap.h"

#include "platform/services.h"

#include <QPainter>

namespace {
// Page geometry in inches on US Letter, from the form's pixels at 96 per inch.
constexpr double Px = 1.0 / 96.0;
constexpr double Width = 697 * Px;
// Centres the block on the 8.5 inch sheet: a width of 697/96 = 7.26 in leaves a left margin of
// (8.5 - 7.26) / 2 = 0.62 in.
constexpr double Left = (8.5 - Width) / 2;
constexpr double HeaderTop = 0.5;
constexpr double DetailTop = HeaderTop + 40 * Px;
constexpr double PictureHeight = 321 * Px;
// The picture runs from 0.92 in (0.5 + 40/96) for 3.34 in, so the "Signals:" heading starts at
// about 4.46 in.
constexpr double SignalsTop = DetailTop + PictureHeight + 0.2;
constexpr double RowTop = SignalsTop + 0.35;
constexpr double RowPitch = 0.3;
constexpr double Square = 17 * Px;
// Half the width, about 3.63 in. Channels 4 to 6 start this far to the right of channels 1 to 3.
constexpr double Column = Width / 2;
// Sits below the three rows of each column: 4.81 + 0.9 + 0.15 puts the heading at about 5.86 in.
constexpr double DescriptionTop = RowTop + 3 * RowPitch + 0.15;
constexpr double BoxTop = DescriptionTop + 0.3;
constexpr double BoxHeight = 329 * Px;
// About 0.92 + 8.73 = 9.65 in. That is just below the box's bottom edge at 6.16 + 3.43 = 9.59 in,
// and the two footer lines end by about 10.05 in.
constexpr double FooterTop = DetailTop + 838 * Px;
constexpr double LineHeight = 0.2;

FormFont TitleFont() {
    FormFont f;
    f.Family = QStringLiteral("Times New Roman");
    f.Points = 20; // 27 pixels
    f.Bold = true;
    f.Italic = true;
    return f;
}
} // namespace

TOSCPAP::TOSCPAP() {
    // Index 0 is never drawn and keeps its default, because Layout only reads channels 1 to 6.
    for (size_t n = 1; n < SG.size(); ++n) {
        SG[n] = QStringLiteral("-");
        CL[n] = Qt::black;
    }
}

void TOSCPAP::SetDateTime(const QDateTime &when) {
    const QString stamp = EventLogTimeStamp(when);
    // Relies on the stamp's layout: its first ten characters are the date, and everything after
    // the separator at position 10 is the time.
    Date2 = stamp.left(10);
    Time2 = stamp.mid(11);
}

FormLayout TOSCPAP::Layout() const {
    FormPage page;
    // Page header band.
    page.AddLabel(QStringLiteral("ReportTitle"), QRectF(Left, HeaderTop, Width, 40 * Px), ReportTitle,
                  TitleFont(), FormAlign::Centre);
    // Detail band: the picture, the signals in two columns, the description.
    page.AddPicture(QStringLiteral("OSCPIC"), QRectF(Left, DetailTop, Width, PictureHeight), OSCPIC);
    page.AddLabel(QStringLiteral("SignalsLabel"), QRectF(Left, SignalsTop, 2, 0.25),
                  QStringLiteral("Signals:"), FormFont::Sans(12, true));
    for (int n = 1; n <= 6; ++n) {
        // Channel 5, for example, goes to the right column (x = Left + 3.63) and the second row (y
        // = RowTop + (4 % 3) * 0.3).
        const double x = Left + (n > 3 ? Column : 0);
        const double y = RowTop + (n - 1) % 3 * RowPitch;
        // The colour is copied into the painter closure. The square then keeps the colour it had
        // when Layout ran, even if CL changes afterwards.
        const QColor colour = CL[size_t(n)];
        page.AddPicture(QStringLiteral("CL%1").arg(n), QRectF(x, y, Square, Square),
                        [colour](QPainter &p, const QRectF &r) {
                            p.fillRect(r, colour);
                            p.drawRect(r);
                        });
        page.AddLabel(QStringLiteral("Number%1").arg(n), QRectF(x + Square + 0.08, y, 0.25, LineHeight),
                      QStringLiteral("%1:").arg(n), FormFont::Sans(10, true));
        // A long name with its node stays in its column, and the right column on the page.
        page.AddLabel(QStringLiteral("SG%1").arg(n),
                      QRectF(x + Square + 0.35, y, Column - Square - 0.45, LineHeight), SG[size_t(n)],
                      FormFont::Sans(10, true))
            .Elided = true;
    }
    page.AddLabel(QStringLiteral("DescriptionLabel"), QRectF(Left, DescriptionTop, 2, 0.25),
                  QStringLiteral("Description:"), FormFont::Sans(12, true));
    page.AddFrame(QStringLiteral("BOX4"), QRectF(Left, BoxTop, Width, BoxHeight));
    page.AddMemo(QStringLiteral("CommentInfo"),
                 QRectF(Left + 0.05, BoxTop + 0.05, Width - 0.1, BoxHeight - 0.1), CommentInfo,
                 FormFont::Sans(10));
    // Page footer band.
    page.AddLabel(QStringLiteral("DateLabel"), QRectF(Left, FooterTop, 0.6, LineHeight),
                  QStringLiteral("Date:"), FormFont::Sans(10, true));
    page.AddLabel(QStringLiteral("Date2"), QRectF(Left + 0.6, FooterTop, 1.5, LineHeight), Date2,
                  FormFont::Sans(10));
    page.AddLabel(QStringLiteral("TimeLabel"), QRectF(Left, FooterTop + LineHeight, 0.6, LineHeight),
                  QStringLiteral("Time:"), FormFont::Sans(10, true));
    page.AddLabel(QStringLiteral("Time2"), QRectF(Left + 0.6, FooterTop + LineHeight, 1.5, LineHeight), Time2,
                  FormFont::Sans(10));
    // Sits half a line down, centred across the full width, so it falls between the Date and Time
    // rows rather than below them.
    page.AddLabel(QStringLiteral("FootTitle"), QRectF(Left, FooterTop + LineHeight / 2, Width, LineHeight),
                  FootTitle, FormFont::Sans(10), FormAlign::Centre);
    std::vector<FormPage> pages;
    pages.push_back(std::move(page));
    return FormLayout(Caption(), std::move(pages));
}
