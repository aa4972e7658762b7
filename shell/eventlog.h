#pragma once
// The event log: the panel across the bottom of the main window, one line per event. The panel and
// its commands are members of TMainForm (declared with the window in shell/menu2.h, under "Event
// log") and written in shell/eventlog.cpp; the model and the link reach it through AddToEventLog.
#include <QDateTime>
#include <QString>

// "mm/dd/yyyy hh:mm:ss" with the system's date and time separators.
QString EventLogTimeStamp(const QDateTime &when);
