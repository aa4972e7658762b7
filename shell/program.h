#pragma once
// The program entry: module initialisations, the splash, the long-lived windows in their fixed
// order, and the message loop.
#include <QString>
#include <QStringList>
#include <memory>

class TMainForm;

extern QString ApplicationHelpFile; // "K7LINK.HLP"

// Builds the tables and scans the flash files, as before any window exists.
void InitProgramModules();

// Creates every long-lived window, the main window first; the others are its children.
std::unique_ptr<TMainForm> CreateProgramWindows();

// The entry's steps up to the message loop: splash with the command line, title and help file,
// the windows, StartupComplete. The main window is not shown yet.
std::unique_ptr<TMainForm> StartProgram(const QStringList &arguments);

// The whole program: module initialisations, StartProgram, first show and the message loop.
int RunProgram(int argc, char **argv);
