#pragma once
// The file commands' shared routines: open by name (the reopen entries and the command-line file),
// the reopen history, the question before program memory is replaced, and the rebuild of New and
// the factory defaults.
#include <QString>
#include <functional>
#include <memory>

// Opens a drive program file by its path: the model switch, then the file's values into program
// memory. The routine reports every failure itself; a file that does not read changes nothing.
void OpenDriveFileByName(const QString &Path);

// Puts Path into slot 1 of the reopen history and stores the four slots.
void AddToReopenHistory(const QString &Path);

// Asked before program memory is replaced while it holds unsaved changes: Yes saves first (Save as),
// No goes on, Abort stops. False: the command stops (also when the Save as was cancelled or failed).
bool OfferToSaveChanges();

// Program memory back to the defaults of the selected model; a flash firmware's file is applied again.
void RebuildDefaultsForSelection();

// Everything a file command may change before the file has been read whole, to be put back when
// the read fails: selection, tables and values, options, modified mark, file name, caption and the
// project data.
class ProgramSnapshot {
public:
    ProgramSnapshot();
    ~ProgramSnapshot();
    ProgramSnapshot(const ProgramSnapshot &) = delete;
    ProgramSnapshot &operator=(const ProgramSnapshot &) = delete;
    void Restore();

private:
    struct Data;
    std::unique_ptr<Data> d;
};
