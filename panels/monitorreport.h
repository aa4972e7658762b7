#pragma once
// The monitor panel's readout report: what monitors 1 to 3 show, on the live panels' report form.
#include "panels/paper.h"

#include <QString>

#include <array>

// What one monitor shows, as the report prints it.
struct MonitorReadout {
    QString Signal; // the signal combo's text
    QString Node;   // the node combo's text
    QString Value;  // the numeric display's text ("-" without a reference to divide by)
    QString Unit;   // the angular gauge's unit label
};

// Fills the title, boxes 1 to 3 (box 4 stays empty: monitor 4 is never printed) and the footer line.
// `monitors` holds monitors 1..3 at 1..3.
void FillMonitorReadoutReport(TPAP &PAP, const std::array<MonitorReadout, 4> &monitors, bool networkMode);
