#pragma once
// The program entry: module initialisations, the splash, the long-lived windows in their fixed
// order, and the message loop.
#include <QString>
#include <QStringList>
#include <memory>

class LinkScheduler;
class TMainForm;

extern QString ApplicationHelpFile; // "K7LINK.HLP"

// The program's windows and the one line they share. The line is made before the first window
// and goes after the last: the windows' own ends (a live window stopping its reader, the keypad
// leaving the line) still reach it.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(ProgramWindows &&other) noexcept;
    ProgramWindows &operator=(ProgramWindows &&other) noexcept;
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    LinkScheduler &Line() const { return *line_; }
    TMainForm *get() const { return main_.get(); }
    TMainForm *operator->() const { return main_.get(); }
    TMainForm &operator*() const { return *main_; }
    explicit operator bool() const { return bool(main_); }
    // The windows first, then the line.
    void reset();

private:
    friend ProgramWindows CreateProgramWindows();
    std::unique_ptr<LinkScheduler> line_;
    std::unique_ptr<TMainForm> main_;
};

// Builds the tables and scans the flash files, as before any window exists.
void InitProgramModules();

// Creates the line and every long-lived window, the main window first; the others are its
// children.
ProgramWindows CreateProgramWindows();

// The entry's steps up to the message loop: splash with the command line, title and help file,
// the windows, StartupComplete. The main window is not shown yet.
ProgramWindows StartProgram(const QStringList &arguments);

// The whole program: module initialisations, StartProgram, first show and the message loop.
int RunProgram(int argc, char **argv);
