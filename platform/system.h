#pragma once
// Small system services: temporary folder, printer queries, beep, blocking waits.
#include <QElapsedTimer>
#include <QString>
#include <QTime>
#include <functional>

// The private per-user temporary folder (mode 0700, ours, no link), with a trailing "/". When the
// usual name is taken by anything else, a fresh private folder with an unpredictable name; empty
// only when no private folder can be made at all (never the shared folder itself).
QString GetTempDir();
// Opens `name` inside GetTempDir() for reading and writing, never through a link and never a file
// that is not ours alone (another owner, open mode, a second name): such a file is replaced by a
// new one. -1 on failure.
int OpenPrivateTempFile(const QString &name, bool truncate);

// Largest file and line the program's text readers take: far above any real drive, flash, monitor
// or trend file (a megabyte at most) and any line of one, so that a wrong or hostile file is refused
// at once and in bounded memory.
constexpr qint64 MaxTextFileBytes = 64 * 1024 * 1024;
constexpr qint64 MaxTextLineBytes = 64 * 1024;

class QFile;
// Opens `path` for reading when it is a regular file (a link to one counts) of at most `maxBytes`;
// a folder, device, FIFO or socket is refused at once, without blocking. False when refused or
// when the open failed.
bool OpenRegularFile(QFile &file, const QString &path, qint64 maxBytes = MaxTextFileBytes);
// The same on a descriptor (blocking, close-on-exec), -1 when none. `found` says what was there:
// "no file" is the open's own answer, never a separate look that a rename meanwhile could fool.
enum class FileFound { Regular, Missing, NotRegular, TooLarge, Unreadable };
int OpenRegularFileDescriptor(const QString &path, FileFound &found, qint64 maxBytes = MaxTextFileBytes);

// Whether the machine has a default printer of its own; never raises. Tests replace the question
// with SetPrinterQuery (an empty function restores the real one).
bool SystemPrinterInstalled();
void SetPrinterQuery(std::function<bool()> query);
// Whether a report can be printed: on the default printer or, where the machine has none, to a PDF
// file, which needs no print system. Both never raise.
bool PrinterInstalled();
bool PrinterReady();
class QPrinter;
// Before printing: a printer that is not ready is said so and the print dialog is offered on
// `chooser` (a fresh printer when none is given) to pick another; no default printer at all is a
// warning. True: the caller may print.
bool PrinterReadyForPrinting(QPrinter *chooser = nullptr);
// The print dialog on `printer`. Where the machine has no printer it opens on "Print to File (PDF)",
// proposing a file named after `docName` in the folder of the last such file (else the home
// folder). True when the user accepted.
bool PrintDialogFor(QPrinter &printer, const QString &docName);
// Readies `printer` for one printout: with a system printer at once; without one the user picks
// the PDF file in the print dialog first (PrintDialogFor). False: print nothing.
bool ChoosePrintTarget(QPrinter &printer, const QString &docName);

void Beep();
// Called on every beep; tests count them.
void SetBeepHook(std::function<void()> hook);

// Processes window messages until `done` is true. Blocks between events: an idle wait costs
// no CPU. The timers and the port that set what `done` tests wake it.
void WaitUntil(const std::function<bool()> &done);

// The local wall clock at the cost of the system clock alone: the zone's offset, which the C
// library takes by reading the zone file, is taken again once a second, so a change of summer
// time shows within one.
class LocalClock {
public:
    qint64 MSecsSinceEpoch() const;
    QTime TimeOfDay() const;

private:
    mutable qint64 offsetMs_ = 0;
    mutable QElapsedTimer age_;
};
