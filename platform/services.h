#pragma once
// What the windows below the shell ask of the main window. The main window installs its own at
// start-up; tests install a fake. With nothing installed every call does nothing visible and returns
// the answer that lets a command go on as it does without a main window.
#include <QDateTime>
#include <QString>

class LineTurn; // the line for the length of a command (link/serial.h)
class QWidget;

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The parent of the program's windows; nullptr without a main window (they are then top-level).
    virtual QWidget *DialogParent() = 0;

    // One line in the event log, which puts the time stamp before it.
    virtual void AddToEventLog(const QString &text) = 0;

    // Context help by topic name ("QuickSetup" ...). Help buttons stay disabled while HelpAvailable
    // is false.
    virtual bool HelpAvailable() = 0;
    virtual void ShowHelp(const QString &topic) = 0;

    // The main window's caption and status bar.
    virtual void SetCaption(const QString &caption) = 0;
    virtual void UpdateStatusBar() = 0;

    // In network mode, picks the drive to talk to (StationAddress); `question` is offered when the
    // network has not been scanned yet, an empty one means the usual question. Returns true at once
    // for a single drive; false: the command stops. A scan it makes runs in `turn`, the turn of the
    // command that asks, or (null) in a turn of its own.
    virtual bool NetworkPrelude(LineTurn *turn, const QString &question = QString()) = 0;
    // The network scan command of the main window's network bar.
    virtual void ScanNetwork(LineTurn &turn) = 0;

    // The Report Info dialog, shown modally; `readOnly` shows the text with Close only. False when
    // the user cancelled. The text stays for the next report.
    virtual bool ShowReportInformation(bool readOnly) = 0;
    virtual QString ReportInformationText() = 0;

    // Asked before program memory is replaced: with unsaved changes, "Save K7 active parameter
    // settings?" and Save as on Yes. False: the command stops.
    virtual bool OfferToSaveChanges() = 0;
};

// The event log's time stamp, "mm/dd/yyyy hh:mm:ss" with the system's date and time separators; the
// reports print their date and time the same way.
QString EventLogTimeStamp(const QDateTime &when);

// The installed services; the do-nothing ones while nobody installed any.
ShellServices &Services();
// Installs `services` (not owned); nullptr goes back to the do-nothing ones. Returns the services
// installed before (nullptr: none).
ShellServices *SetServices(ShellServices *services);

// The do-nothing services: no parent, no log, no help, no caption, no status bar; a command goes on
// (prelude and save question answer true, the report text is empty).
class NoShellServices : public ShellServices {
public:
    QWidget *DialogParent() override { return nullptr; }
    void AddToEventLog(const QString &) override {}
    bool HelpAvailable() override { return false; }
    void ShowHelp(const QString &) override {}
    void SetCaption(const QString &) override {}
    void UpdateStatusBar() override {}
    bool NetworkPrelude(LineTurn *, const QString &) override { return true; }
    void ScanNetwork(LineTurn &) override {}
    bool ShowReportInformation(bool) override { return false; }
    QString ReportInformationText() override { return QString(); }
    bool OfferToSaveChanges() override { return true; }
};
