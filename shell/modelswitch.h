#pragma once
// The switch of program memory to another drive model: a loaded file's or a scanned drive's
// firmware and drive type become the selection and the tables are rebuilt with that model's defaults.

// The commands that switch the model; each handles the standard software and the modified mark its
// own way.
enum class ModelSource { Open, OpenBackup, OpenByName, CompareToFile, ReadAll, ViewDrive, NetworkTree };

// Firmware number F (version x 100) and drive type code T. True when the program now has that model
// and its tables; false when a message was shown and the calling command must stop. A failed flash
// file puts the previous selection back. Where program memory holds unsaved changes, the sources whose
// command does not ask itself (compare to file, view drive, network tree) ask first, unless
// `AskToSave` is false because the caller has asked already.
bool SwitchDriveModel(int F, int T, ModelSource Source, bool AskToSave = true);

// The list position (0-based) of firmware number F, the first or the last match; -1 when no entry has
// it. With `transparentStandard`, number 1 stands for the transparent standard software at position 1.
int FindFirmwarePosition(int F, bool firstMatch, bool transparentStandard = false);
// The list position (0-based) of the last drive size of type T; -1 when none.
int FindDriveSizePosition(int T);
