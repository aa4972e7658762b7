#pragma once
// The control table: the definers that fill the parameter, monitor-signal, firmware and
// drive-size lists, the built-in lists, and the rebuild after a change of drive model.
// A failed definition is a defect of the built-in tables: it shows its message and ends
// the program. Records are allocated once and refilled in place, so their addresses
// never change once the program has started.
#include "model/records.h"

#include <QString>
#include <QStringList>

// A built-in drop-down list holds at most this many texts (a flash file's list up to 70).
constexpr int MaxBuiltInChoices = 68;

// What a parameter and a monitor-signal definition have in common.
struct RecordDefinition {
    char Group = 0;
    char SubGroup = 0;
    Word Number = 0;
    Word Tag = 0;
    QString Name;
    QString Unit;
    float DefaultVF = 0, DefaultPG = 0, DefaultFL = 0, DefaultFLPG = 0;
    float Min = 0, Max = 1, Scale = 1;
    bool PresentVF = true, PresentPG = true, PresentFL = true, PresentFLPG = true;
    FirmwareBits FirmwareSet = AllFirmware();
};

// One parameter definition: what the definer is given, field by field.
struct ParamDefinition : RecordDefinition {
    ParamDefinition() {
        Group = 'A';
        SubGroup = '0';
    }
    Byte Page = 0;
    Byte EditType = 0;
    bool ChangeableInRun = false;
    bool SizeDependent = false;
    bool VoltageDependent = false;
    bool Hidden = false;
    int AdvancedLevel = 0;
};

// One monitor-signal definition.
struct SignalDefinition : RecordDefinition {
    SignalDefinition() {
        Group = 'U';
        SubGroup = '1';
    }
    Byte Kind = 0;
};

// ---- Definers. Mode 0 allocates the record at the next list number, Mode 1 refills the
// record standing there. Parameter and signal definers number their records through
// `ListBuildCounter`, which the list builder sets to 0 first.
void DefineParameter(int Mode, const ParamDefinition &def);
void DefineMonitorSignal(int Mode, const SignalDefinition &def);
// `Index` is the list position (callers pass `FirmwareCount` + 1). A full list refuses the entry
// with its error message and false; the program goes on without it.
bool DefineFirmware(Word Index, Word Number, const QString &Name);
bool DefineDriveSize(Word Index, int DriveType, const QString &Text);
// Appends a drop-down text of `rec` while its built-in list is being built.
void AddChoice(ParamRec &rec, const QString &Text, bool FlagVF, bool FlagPG, bool FlagFL, bool FlagFLPG);

// ---- Built-in lists
void BuildParameterList(int Mode);
void BuildMonitorList(int Mode);
void BuildFirmwareList();
void BuildDriveSizeList();
// The built-in drop-down texts of a register, or nullptr when it has no list.
const QStringList *BuiltInChoiceTexts(Word reg);

void ResetChoiceCounts(int Mode);
// The built-in texts of the record's register; a list parameter whose register has none ends
// the program.
void BuildChoiceList(ParamRec &rec);
void BuildAllChoiceLists();
// Puts the built-in drop-down texts back, undoing lists that a flash file replaced.
void RebuildChoiceLists();

// The value a drop-down text stands for: its first two characters, decimal in the built-in
// lists and hexadecimal in a flash file's list. -1 when they are not a number of that base.
int ChoiceTextValue(const QString &text, bool hex);
int ChoiceValue(const ParamRec &rec, int index);

// ---- Start-up and rebuild
// Runs before any window exists: drive state, ratings of type 1205 and every built-in list.
// Run again, it defines every record afresh in the records already allocated.
void InitControlTables();
// After `DriveType`, `DriveSizeIndex`, `FirmwareIndex` and `FirmwareNo` changed: ratings,
// parameter defaults into program memory, monitor signals and, with lists, the drop-down
// texts. A firmware beyond `LastStandardFirmware` still needs its flash file applied after this.
void RebuildDriveTables(bool WithLists);

// Snapshot of program memory around a single transmit: into `TransferValue` and back.
void ValuesFromActiveMode();
void ValuesToActiveMode();
