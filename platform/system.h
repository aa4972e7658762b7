#pragma once
// Small system services: temporary folder, printer queries, beep, blocking waits.
#include <QString>
#include <functional>

// The private per-user temporary folder (mode 0700), with a trailing "/".
QString GetTempDir();
// Opens `name` inside GetTempDir() for writing without following a symbolic link; -1 on failure.
int OpenPrivateTempFile(const QString &name, bool truncate);

// Whether a default printer is installed; both never raise.
bool PrinterInstalled();
bool PrinterReady();
// Tests replace the printer question; an empty function restores the real one.
void SetPrinterQuery(std::function<bool()> query);

void Beep();
// Called on every beep; tests count them.
void SetBeepHook(std::function<void()> hook);

// Processes window messages until `done` is true. Blocks between events: an idle wait costs
// no CPU. The timers and the port that set what `done` tests wake it.
void WaitUntil(const std::function<bool()> &done);
