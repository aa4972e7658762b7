#pragma once
// The trend report form: the chart's picture, the six signals with their colours, a free
// description, and the date and time in the footer. The trend window's print command fills one
// for every print and shows it in the preview.
#include "platform/report.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class TOSCPAP {
public:
    TOSCPAP();

    static QString Caption() { return QStringLiteral("Oscilloscope Report"); }

    QString ReportTitle = QStringLiteral("Trend Recorder Report");
    FormPainter OSCPIC;          // the chart, drawn into the picture's frame
    std::array<QColor, 7> CL{};  // colours of channels 1..6 (0 unused)
    std::array<QString, 7> SG{}; // signal names of channels 1..6, "-" until set
    QStringList CommentInfo;     // the description
    QString Date2, Time2;
    QString FootTitle;

    // Date2 as "mm/dd/yyyy", Time2 in the time format the reports use.
    void SetDateTime(const QDateTime &when);

    // The form's one page; its items carry the names above ("CL1", "SG1", "BOX4" ...).
    FormLayout Layout() const;
};
