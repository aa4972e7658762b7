#pragma once
// Calls from the quick setup and the visual setup up into the main window. The main window
// installs them; every caller copes with an empty one and disables what depends on it.
#include <QString>
#include <functional>

class LineTurn;
class LinkScheduler;
class QAction;

struct SetupWindowHooks {
    std::function<void()> GoOnline;           // the go online/offline command
    std::function<void(LineTurn &)> WriteAll; // write all parameters to the drive, in that turn
    LinkScheduler *Line = nullptr;            // where the setup windows ask for the line
    std::function<bool()> SaveAs;             // Save as...: true when program memory was written to a file
    // The main window's action behind a command handler ("OLNClick", "NewClick" ...); nullptr for none.
    std::function<QAction *(const QString &handler)> CommandAction;
};
extern SetupWindowHooks SetupHooks;

// The main window's action behind `handler`; nullptr while the hook is empty or knows no such command.
QAction *SetupCommandAction(const QString &handler);
