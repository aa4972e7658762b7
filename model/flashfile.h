#pragma once
// Flash files (.K7F): firmware versions the program does not know by itself. A flash file names
// its firmware, sets the serial reference of its keypad control and redefines parameters, their
// defaults and drop-down lists, and monitor signals. It is named after its firmware number with
// four digits (0131.K7F) and found in the program folder or the per-user data folder.
#include "model/vardrive.h"

#include <QString>
#include <QStringList>
#include <array>

extern QString FlashName; // at most 35

// The section of the flash file being read: the one state the flash reader keeps of where it is
// (the drive file's section flags are cleared when a flash load starts and not used by it).
enum class FlashSection { None, Info, Name, FirmwareNo, Serial, CaseTitle, Defaults, Parameters, Monitor };
extern FlashSection CurrentFlashSection;

// Apply 0 only checks the file (and sets `FileFirmwareNo`, `FlashName` and the serial reference);
// Apply 1 also changes the records. True when the file is valid; every failure shows its message.
bool LoadFlashFile(const QString &FileName, decltype(ParamList) &Params, int Apply);

// Adds a firmware entry for every valid flash file named after its own firmware number, from 127
// up. Returns the number of entries added. Runs once at start-up, after the control table exists.
int ScanFlashFiles();

// The file name of a firmware number: four digits and the extension (131 gives "0131.K7F").
QString FlashFileName(int firmwareNo);

// The step that follows a rebuild with lists: for a firmware beyond the built-in ones, loads and
// applies its flash file. False after the failure warning; the tables then hold what the file
// changed before it failed, so the caller rebuilds them its own way.
bool ApplySelectedFlashFile();

// ---- Line kinds and parsing of a flash file

enum class FlashLineKind {
    Ignored,
    Header,           // opened a section
    ParametersHeader, // "[FLASH PARAMETERS]"
    Name,
    Firmware,
    BadFirmware,
    Serial,
    Definition, // a parameter definition
    SignalDefinition,
    DefaultLine,
    SpecialLine, // accepted, changes nothing
    TooManyFields,
    TooFewFields,
    Unknown,
};

// The fields of a definition or default line.
struct FlashDefinition {
    char Group = 0;
    char SubGroup = 0;
    int Number = 0;
    QString Label; // "A0-05"
    QString Name;
    QString Unit;
    int Tag = 0;
    std::array<float, 4> Defaults{};
    float Min = 0;
    float Max = 0;
    float Scale = 0;
    std::array<bool, 4> Present{};
    int Type = -1;
    bool ChangeableInRun = false;
};

// The kind of one line as read, within the section the earlier lines opened; fills `work` for a
// definition or default line.
FlashLineKind ClassifyFlashLine(const QString &Line, FlashDefinition &work);

enum class SplitResult { Ok, TooMany, TooFew, NoEnd };
// Splits at ',' up to a ';' into exactly `count` fields (18 or 5), each cut to `width`; the last must
// not be empty. A list item must also end with ';'.
SplitResult SplitDefinitionFields(const QString &line, QStringList &fields);
SplitResult SplitDefaultFields(const QString &line, QStringList &fields);
SplitResult SplitListItemFields(const QString &line, QStringList &fields);
