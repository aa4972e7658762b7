#pragma once
// The file commands that start-up and quitting need: open by name (the command-line file) and
// Save as, with the reopen history they keep.
#include <QString>
#include <functional>

// Opens a drive program file by its path: the model switch, then the file's values into program
// memory. The caller refreshes nothing; the routine reports every failure itself.
void OpenDriveFileByName(const QString &Path);

// Puts Path into slot 1 of the reopen history and stores the four slots.
void AddToReopenHistory(const QString &Path);

// Windows that come later; each may stay empty.
extern std::function<void()> ShowProjectInformationHook; // fills the project information dialog
extern std::function<void()> ProjectInfoAfterLoadHook;   // shows it after a load
