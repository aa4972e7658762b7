#pragma once
// The one-page report form of the live panels: a title, four titled boxes with fixed-pitch memos,
// a block of user text, the network node, and the footer with date and time. The status window
// prints its fault status report on it; the monitor panel its readout report.
#include "panels/statusdata.h"
#include "platform/report.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TPAP {
public:
    TPAP();

    static QString Caption() { return QStringLiteral("Fault Status Diagnostics Report"); }
    // The footer line every report of the form carries.
    static QString FooterLine() { return QStringLiteral("K7 Link Software - ORVI"); }

    QString ReportTitle;
    QString Title1, Title2, Title3, TITLE4;
    QStringList MEMO1, MEMO2, MEMO3, MEMO4;
    QStringList PAPERINFO;
    QString NETWN = QStringLiteral("-");
    QString Date2, Time2;
    QString FootTitle;

    // Date2 as "mm/dd/yyyy", Time2 as "hh:mm:ss", with the system's separators.
    void SetDateTime(const QDateTime &when);

    // The form's one page; the items carry the names above.
    FormLayout Layout() const;
};

// What the fault status report prints: what the status window shows, and its node.
struct FaultStatusReportData {
    StatusDisplay Shown;
    bool NetworkMode = false;
    QString NodeText; // the node combo's text ("No Network" for a single drive)
};

// Fills the title, the four boxes, the footer line and the network label of `PAP`.
void FillFaultStatusReport(TPAP &PAP, const FaultStatusReportData &data);
