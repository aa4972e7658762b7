/*
 * Builds the one-page report form and fills it for the fault status report. Layout reads the
 * public text fields of a TPAP at the moment it is called and places each as a named item on a
 * single page, so fields must be set before the layout is taken. FillFaultStatusReport sets the
 * title, the four boxes, the footer line and the network label from the status display. PAPERINFO,
 * Date2 and Time2 are left to the caller, the last two through SetDateTime. The fixed inch
 * positions below stack the title, boxes, info block, network line and footer from top to bottom
 * without the boxes, info block and network line overlapping.
 */
#include "panels/paper.h"

#include "model/vardrive.h"
#include "platform/services.h"

namespace {
// Page geometry in inches on US Letter.
constexpr double Left = 0.5;
constexpr double Width = 7.5;
constexpr double BoxTop = 1.35;
constexpr double BoxHeight = 1.5;
// The four boxes start at 1.35, 3.25, 5.15 and 7.05, leaving 0.4 between one box's bottom and the
// next box's top; the last ends at 8.55, above the info block that starts at 8.75.
constexpr double BoxPitch = 1.9; // box and the title above the next one
constexpr double InfoTop = 8.75;
constexpr double InfoHeight = 1.05;
// The info block ends at 9.8, just above this line; the network row ends at 10.1, before the
// footer rows at 10.2 and 10.4.
constexpr double NetworkTop = 9.9;
constexpr double FooterTop = 10.2;
constexpr double LineHeight = 0.2;

FormFont TitleFont() {
    FormFont f = FormFont::Sans(16, true);
    f.Italic = true;
    return f;
}
FormFont BoxTitleFont() {
    FormFont f = FormFont::Sans(12, true); // 16 pixels on the screen the form was drawn for
    f.Underline = true;
    return f;
}
} // namespace

TPAP::TPAP() = default;

// The stamp must hold a ten-character date, one separator and then the time: Date2 takes
// characters 0 to 9 and Time2 everything from index 11 on.
void TPAP::SetDateTime(const QDateTime &when) {
    // As the event log writes them, with the system's separators.
    const QString stamp = EventLogTimeStamp(when);
    Date2 = stamp.left(10);
    Time2 = stamp.mid(11);
}

// A fresh page is built on every call; nothing is cached, so fields changed after a call appear
// only in the next call's result.
FormLayout TPAP::Layout() const {
    FormPage page;
    // Page header band.
    page.AddLabel(QStringLiteral("ReportTitle"), QRectF(Left, 0.5, Width, 0.4), ReportTitle, TitleFont(),
                  FormAlign::Centre);
    // Detail band.
    const std::array<std::tuple<const char *, const char *, const QString *, const QStringList *>, 4> boxes =
        {{
            {"Title1", "MEMO1", &Title1, &MEMO1},
            {"Title2", "MEMO2", &Title2, &MEMO2},
            {"Title3", "MEMO3", &Title3, &MEMO3},
            {"TITLE4", "MEMO4", &TITLE4, &MEMO4},
        }};
    // Box i sits at BoxTop plus i times BoxPitch; its item names come from the table, and its
    // title and memo texts are read through the pointers at this moment.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto &[title, memo, titleText, lines] = boxes[i];
        page.AddTitledBox(QLatin1String(title), QLatin1String(memo),
                          QRectF(Left, BoxTop + double(i) * BoxPitch, Width, BoxHeight), *titleText,
                          BoxTitleFont(), *lines, FormFont::Fixed(10));
    }
    page.AddMemo(QStringLiteral("PAPERINFO"), QRectF(Left, InfoTop, Width, InfoHeight), PAPERINFO,
                 FormFont::Sans(9));
    page.AddLabel(QStringLiteral("NetworkLabel"), QRectF(Left, NetworkTop, 0.9, LineHeight),
                  QStringLiteral("Network:"), FormFont::Sans(10, true));
    page.AddLabel(QStringLiteral("NETWN"), QRectF(Left + 0.9, NetworkTop, Width - 0.9, LineHeight), NETWN,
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
    // This rectangle starts half a line below FooterTop, so it straddles the Date and Time rows
    // and is centred over the full width, away from the left-hand labels.
    page.AddLabel(QStringLiteral("FootTitle"), QRectF(Left, FooterTop + LineHeight / 2, Width, LineHeight),
                  FootTitle, FormFont::Sans(10), FormAlign::Centre);
    std::vector<FormPage> pages;
    pages.push_back(std::move(page));
    return FormLayout(Caption(), std::move(pages));
}

void FillFaultStatusReport(TPAP &PAP, const FaultStatusReportData &data) {
    const StatusDisplay &s = data.Shown;
    PAP.ReportTitle = QStringLiteral("Status and Fault Diagnostics Report");
    // Only in network mode is the node text appended after a comma; NETWN below gets the node text
    // in either mode.
    if (data.NetworkMode)
        PAP.ReportTitle += QStringLiteral(", ") + data.NodeText;

    PAP.Title1 = QStringLiteral("K7 Drive Status");
    PAP.MEMO1.clear();
    // One memo line per lit indicator, in this fixed order; when none is lit MEMO1 stays empty.
    const std::array<std::pair<bool, const char *>, 5> lights = {{
        {s.Ready, "- READY"},
        {s.Stop, "- STOPPED"},
        {s.Run, "- FORWARD"},
        {s.Rev, "- REVERSE"},
        {s.Fault, "- FAULT"},
    }};
    for (const auto &[lit, text] : lights)
        if (lit)
            PAP.MEMO1 << QString::fromLatin1(text);

    PAP.Title2 = QStringLiteral("K7 Drive Signals");
    PAP.MEMO2.clear();
    // The caption is padded to 30 characters, then the value and the unit follow after single
    // spaces, so the values line up in the fixed-pitch memo.
    for (const StatusSignal &signal : s.Signals)
        PAP.MEMO2 << PadRight(30, signal.Caption) + QLatin1Char(' ') + signal.Value + QLatin1Char(' ') +
                         signal.Unit;

    PAP.Title3 = QStringLiteral("K7 Drive Input/Output Terminals");
    PAP.MEMO3.clear();
    QString inputs;
    // Inputs 0 to 6 become [S1] to [S7]: with inputs 0 and 2 active the line is the padded heading
    // followed by "[S1][S3]".
    for (int i = 0; i < 7; ++i)
        if (s.Inputs[size_t(i)])
            inputs += QStringLiteral("[S%1]").arg(i + 1);
    PAP.MEMO3 << (inputs.isEmpty() ? QStringLiteral("No Input Terminals are active (closed)")
                                   : PadRight(30, QStringLiteral("Input Terminals (Closed): ")) + inputs);
    PAP.MEMO3 << QString();
    QString outputs;
    if (s.R1A)
        outputs += QStringLiteral("[R1A]");
    if (s.R2A)
        outputs += QStringLiteral("[R2A]");
    PAP.MEMO3 << (outputs.isEmpty() ? QStringLiteral("No Output Terminals are active")
                                    : PadRight(30, QStringLiteral("Output Terminals (Closed): ")) + outputs);
    PAP.MEMO3 << QString();
    PAP.MEMO3 << QStringLiteral("Analog Input AIN/VIN:") + s.AinVolts + QStringLiteral(" V [") +
                     s.AinPercent + QStringLiteral(" %]");
    PAP.MEMO3 << QStringLiteral("Analog Input AIN2:") + s.Ain2Volts + QStringLiteral(" V [") + s.Ain2Percent +
                     QStringLiteral(" %]");

    PAP.TITLE4 = QStringLiteral("K7 Drive Error Content");
    // MEMO4 is replaced by exactly one line, the fault or the no-fault text.
    PAP.MEMO4 = QStringList{s.ActiveFault ? s.FaultCode + QStringLiteral(": ") + s.FaultDescription
                                          : QStringLiteral("No Faults are currently active")};

    PAP.FootTitle = TPAP::FooterLine();
    PAP.NETWN = data.NodeText;
}
