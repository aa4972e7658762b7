#pragma once
// The event log: the panel across the bottom of the main window, one line per event. The panel and
// its commands are members of TMainForm (declared with the window in shell/menu2.h, under "Event
// log") and written in shell/eventlog.cpp; the model and the link reach it through AddToEventLog.
// Its time stamp, EventLogTimeStamp, is in platform/services.h.
#include "platform/services.h"
