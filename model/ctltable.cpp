/*
 * Fills and checks the control table's fixed arrays of heap records: parameters, monitor signals,
 * firmware versions and drive sizes, all numbered from 1 so slot 0 is never used.
 * InitControlTables defines every list with Mode 0, allocating and clearing records.
 * RebuildDriveTables reruns the parameter and signal builders with Mode 1, which refills the same
 * records without clearing them, so their addresses stay put. Parameter and signal definers share
 * the global `ListBuildCounter` for numbering. Drop-down lists are built afterwards from each
 * parameter's `Tag`. The low two bits of `ControlMode` pick which of the four VF/PG/FL/FLPG value
 * columns is active.
 */
#include "model/ctltable.h"

#include "model/drivesize.h"
#include "model/ratings.h"
#include "model/signalkind.h"
#include "model/vardrive.h"
#include "platform/fatal.h"
#include "platform/messages.h"

#include <array>
#include <memory>

namespace {
// Appends the decimal list number to a Latin-1 message, e.g. ("... LIST NO. :", 12) gives "...
// LIST NO. :12".
QString WithListNo(const char *text, int n) {
    return QString::fromLatin1(text) + QString::number(n);
}

// The record at list number `n`. A record is allocated only once: a fresh definition of a
// record that already stands there (the tables initialised again) clears it in place, so
// nobody holding its address is left with a dangling one.
template <typename Rec, std::size_t N>
Rec &RecordAt(std::array<std::unique_ptr<Rec>, N> &list, int n, bool fresh) {
    std::unique_ptr<Rec> &slot = list[static_cast<std::size_t>(n)];
    // An empty slot always gets a new default-built record, whatever `fresh` says.
    if (!slot)
        slot = std::make_unique<Rec>();
    else if (fresh)
        *slot = Rec{};
    return *slot;
}

// Takes the next list number. Mode 0, or a refill past the records that stand, defines and
// counts a new record; running past the list's size is refused with `fullText`.
template <typename Rec, std::size_t N>
Rec &NextRecord(int Mode, std::array<std::unique_ptr<Rec>, N> &list, int &count, const char *fullText) {
    // The highest usable list number is one below the array size, because slot 0 is skipped. An
    // array of 11 slots holds numbers 1 to 10.
    const int max = static_cast<int>(N) - 1;
    const int n = ListBuildCounter + 1;
    // In Mode 1 a number up to `count` names a record that already exists. That record is refilled
    // without clearing, so fields the definer does not set, such as the choice texts, keep their
    // values. Only numbers beyond `count` are counted as new.
    const bool allocate = Mode == 0 || n > count;
    // Checked before anything moves. With `count` 10 and `max` 10, a Mode 0 definition needs 11
    // and is refused.
    if (n > max || (allocate && count + 1 > max))
        FatalError(QString::fromLatin1(fullText));
    ListBuildCounter = static_cast<Word>(n);
    if (allocate)
        ++count;
    // `allocate` doubles as `fresh`: new definitions start from a cleared record, refills do not.
    return RecordAt(list, n, allocate);
}

// A firmware or drive-size entry at list position `index`, counted; a full list refuses it.
template <typename Rec, std::size_t N>
Rec &NewListEntry(std::array<std::unique_ptr<Rec>, N> &list, int &count, Word index, const char *fullText) {
    const int max = static_cast<int>(N) - 1;
    // Same bounds as ListHasRoom, which the public definers test first, so from them this error is
    // not reached.
    if (index < 1 || index > max || count + 1 > max)
        FatalError(QString::fromLatin1(fullText));
    ++count;
    // A redefinition at an index already in use clears the entry that stood there.
    return RecordAt(list, index, true);
}

// The four defaults must lie within Min..Max, tested VF, PG, FL, FLPG in turn.
void CheckDefaults(const char *prefix, int n, const RecordDefinition &d) {
    static const char *const kModes[] = {"VF", "PG", "FL", "FLPG"};
    const float defaults[] = {d.DefaultVF, d.DefaultPG, d.DefaultFL, d.DefaultFLPG};
    // The first default outside the range ends the program. For example, with Min 0, Max 100 and
    // DefaultPG 120, the message reads "DEFAULT VALUE PG not in Range LIST NO :n", with `prefix`
    // in front.
    for (int i = 0; i < 4; ++i)
        if (defaults[i] < d.Min || defaults[i] > d.Max)
            FatalError(QString::fromLatin1(prefix) + QStringLiteral("DEFAULT VALUE ") +
                       QString::fromLatin1(kModes[i]) + QStringLiteral(" not in Range LIST NO :") +
                       QString::number(n));
}

int ModeIndex() {
    // Gives 0 to 3, indexing `ModeValues` in the order VF, PG, FL, FLPG as FillRecord fills them.
    // A `ControlMode` of 6 gives 2, which is FL.
    return ControlMode & 3;
}

// The fields that a parameter and a signal definition fill alike.
void FillRecord(ParamRec &r, int n, const RecordDefinition &d, Byte editType) {
    r.ListNo = static_cast<Word>(n);
    r.Group = d.Group;
    r.SubGroup = d.SubGroup;
    r.Number = d.Number;
    r.Tag = d.Tag;
    r.Name = CutText(d.Name, 50);
    r.Unit = CutText(d.Unit, 10);
    // Same column order as ModeIndex and as `ModePresent` below.
    r.ModeValues = {d.DefaultVF, d.DefaultPG, d.DefaultFL, d.DefaultFLPG};
    r.Min = d.Min;
    r.Max = d.Max;
    r.Scale = d.Scale;
    r.ModePresent = {d.PresentVF, d.PresentPG, d.PresentFL, d.PresentFLPG};
    // Parameters store their edit type here; monitor signals store their signal kind in the same
    // field.
    r.EditType = editType;
    r.FirmwareSet = d.FirmwareSet;
}
} // namespace

// ---- Definers

void DefineParameter(int Mode, const ParamDefinition &d) {
    ParamRec &r = NextRecord(Mode, ParamList, ParamCount, "Maximum number of parameters exceeded!");
    // The counter has already advanced in NextRecord, so `n` is this record's own number, used in
    // every message below.
    const int n = ListBuildCounter;

    // Equal bounds are refused as well: the range must be non-empty.
    if (d.Min >= d.Max)
        FatalError(WithListNo("PARAMETER LIST ERROR MIN>=MAX LIST NO. :", n));
    // For parameters the step must be strictly positive, unlike monitor signals.
    if (d.Scale == 0)
        FatalError(WithListNo("RANGE STEP LIST ERROR LIST NO. :", n));
    if (d.Scale < 0)
        FatalError(WithListNo("RANGE STEP LIST ERROR LIST < 0 NO. :", n));
    CheckDefaults("", n, d);
    if (d.EditType > 2)
        FatalError(WithListNo("EDIT TYPE is not 0/1 LIST NO :", n));

    FillRecord(r, n, d, d.EditType);
    r.Page = d.Page;
    r.ChangeableInRun = d.ChangeableInRun;
    r.SizeDependent = d.SizeDependent;
    r.VoltageDependent = d.VoltageDependent;
    r.Hidden = d.Hidden;
    r.AdvancedLevel = d.AdvancedLevel;
    // Only a rebuild loads the active column's default into `TransferValue`. A first definition
    // leaves it as the cleared record holds it.
    if (Mode != 0)
        r.TransferValue = r.ModeValues[ModeIndex()];
    // Follows whatever `ControlMode` is at definition time; a later mode change does not update it
    // by itself.
    r.ActiveDefault = r.ModeValues[ModeIndex()];
}

void DefineMonitorSignal(int Mode, const SignalDefinition &d) {
    // Signals keep their own count but share `ListBuildCounter`, which BuildMonitorList sets to 0
    // before its first row.
    ParamRec &r = NextRecord(Mode, MonitorList, MonitorCount,
                             "Maximum number of oscilloscope U1/U2 parameters exceeded!");
    const int n = ListBuildCounter;

    if (d.Min >= d.Max)
        FatalError(WithListNo("OSCILLOSCOPE LIST ERROR MIN>=MAX LIST NO. :", n));
    // A negative scale is allowed: it marks the "NOT USED" entry.
    if (d.Scale == 0)
        FatalError(WithListNo("OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :", n));
    CheckDefaults("OSCILLOSCOPE ", n, d);
    if (d.Kind > MaxSignalKind)
        FatalError(WithListNo("OSCILLOSCOPE EDIT TYPE is not of 0..15 LIST NO :", n));

    // The signal kind takes the edit-type field of the shared record layout.
    FillRecord(r, n, d, d.Kind);
}

namespace {
// A full list is something a user's flash files or drives can bring about: an error, not the end.
template <typename Rec, std::size_t N>
bool ListHasRoom(const std::array<std::unique_ptr<Rec>, N> &, int count, Word index, const char *fullText) {
    // The same test NewListEntry applies, so a true answer guarantees NewListEntry will not end
    // the program.
    const int max = static_cast<int>(N) - 1;
    if (index >= 1 && index <= max && count + 1 <= max)
        return true;
    // The message is shown, and the caller gets false and skips the entry.
    ShowError(QString::fromLatin1(fullText));
    return false;
}
} // namespace

bool DefineFirmware(Word Index, Word Number, const QString &Name) {
    const char *const full = "Maximum number of firmware versions exceeded!";
    if (!ListHasRoom(FirmwareList, FirmwareCount, Index, full))
        return false;
    FirmwareRec &r = NewListEntry(FirmwareList, FirmwareCount, Index, full);
    r.Index = static_cast<Byte>(Index);
    r.FirmwareNo = Number;
    r.Name = CutText(Name, 50);
    return true;
}

bool DefineDriveSize(Word Index, int Type, const QString &Text) {
    const char *const full = "Maximum number of drive sizes exceeded!";
    if (!ListHasRoom(DriveSizeList, DriveSizeCount, Index, full))
        return false;
    DriveSizeRec &r = NewListEntry(DriveSizeList, DriveSizeCount, Index, full);
    r.Index = static_cast<Byte>(Index);
    r.DriveType = Type;
    r.Text = CutText(Text, 35);
    return true;
}

void AddChoice(ParamRec &rec, const QString &Text, bool FlagVF, bool FlagPG, bool FlagFL, bool FlagFLPG) {
    if (rec.EditType != 1)
        FatalError(QStringLiteral("Error in list, Address:") + QString::number(rec.Tag));
    // The message has always said 60; the limit is 68 texts.
    if (rec.ChoiceCount + 1 > MaxBuiltInChoices)
        FatalError(QStringLiteral("Parameter String list to long, max.=60!"));
    // Pre-increment stores texts from slot 1. After three calls, `ChoiceCount` is 3 and the texts
    // sit in slots 1 to 3.
    const int i = ++rec.ChoiceCount;
    rec.ChoiceTexts[static_cast<std::size_t>(i)] = CutText(Text, 60);
    // Per-text mode flags, in the same VF, PG, FL, FLPG order as the value columns.
    rec.ChoiceModes[static_cast<std::size_t>(i)] = {FlagVF, FlagPG, FlagFL, FlagFLPG};
}

// ---- Built-in lists

namespace {
// A compact monitor-signal row. BuildMonitorList widens it into a SignalDefinition with group 'U'
// and one default for all four modes.
struct SignalRow {
    char subGroup;
    Word number;
    const char *name;
    Word tag;
    const char *unit;
    float min, max;
    const float *ratedMax; // the maximum follows this rating when set
    float scale;
    float def;
    Byte kind;
};

// Terminal entries read one bit each of the terminal register.
constexpr SignalRow Terminal(Word number, const char *name, Byte kind) {
    // The default 1 lies inside 0 to 255, so every terminal row passes CheckDefaults.
    return {'0', number, name, 290, "", 0, 255, nullptr, 1, 1, kind};
}

// Row order gives the list numbers: "NOT USED" is number 1, and each following row is one higher.
const SignalRow kSignals[] = {
    {'1', 0, "NOT USED", 0, "", 0, 3, nullptr, -1, 1, 0},
    {'1', 1, "Frequency reference", 291, "Hz", 0, 650, nullptr, 100, 0, 4},
    {'1', 2, "Output Frequency", 292, "Hz", 0, 650, nullptr, 100, 0, 4},
    {'1', 3, "Output Voltage", 293, "V", 0, 480, nullptr, 10, 0, 6},
    {'1', 4, "DC Bus Voltage", 294, "VDC", 0, 800, nullptr, 1, 1, 0},
    {'1', 5, "Output Current", 295, "A", 0, 0, &DriveRatedCurrent, 10, 0, 3},
    {'1', 6, "Output Torque", 297, "%", -100, 100, nullptr, 10, 0, 0},
    {'1', 7, "PID Feedback", 298, "%", -100, 100, nullptr, 10, 0, 0},
    {'1', 8, "PID Input", 299, "%", -100, 100, nullptr, 10, 0, 9},
    {'1', 9, "Analog AIN Input (B004=2)", 300, "%", 0, 100, nullptr, 10, 0, 0},
    {'1', 10, "Analog AIN Input", 303, "%", 0, 100, nullptr, 10, 0, 10},
    {'1', 11, "Analog AI2/S6 Input", 301, "%", 0, 100, nullptr, 10, 0, 0},
    {'1', 12, "Keypad Frequency", 62, "Hz", 0, 650, nullptr, 100, 0, 4},
    {'1', 13, "Pulse Frequency", 304, "Hz", 0, 6000, nullptr, 1, 0, 0},
    Terminal(1, "Input terminal S1", 20),
    Terminal(2, "Input terminal S2", 21),
    Terminal(3, "Input terminal S3", 22),
    Terminal(4, "Input terminal S4", 23),
    Terminal(5, "Input terminal S5", 24),
    Terminal(6, "Input terminal S6", 25),
    Terminal(7, "Input terminal AIN", 26),
    Terminal(8, "Output terminal 1 (R1)", 30),
    Terminal(9, "Output terminal 2 (R2)", 31),
};

struct FirmwareRow {
    Word number;
    const char *name;
};

const FirmwareRow kFirmware[] = {
    {0, "Standard Firmware"},         {100, "01.00 Standard Firmware"}, {110, "01.10 Standard Firmware"},
    {120, "01.20 Standard Firmware"}, {123, "01.23 Standard Firmware"}, {126, "01.26 Standard Firmware"},
    {129, "01.29 Standard Firmware"},
};

const int kDriveSizes[] = {1205, 201, 202, 203, 205, 208, 210, 215, 220, 225, 230, 240, 401,
                           402,  403, 405, 408, 410, 415, 420, 425, 430, 440, 450, 460, 475};
} // namespace

void BuildMonitorList(int Mode) {
    // Resetting first makes the first row number 1. In Mode 1 each row then refills the record it
    // filled before, as long as the rows keep their order.
    ListBuildCounter = 0;
    for (const SignalRow &row : kSignals) {
        SignalDefinition d;
        d.Group = 'U';
        d.SubGroup = row.subGroup;
        d.Number = row.number;
        d.Tag = row.tag;
        d.Name = QString::fromLatin1(row.name);
        d.Unit = QString::fromLatin1(row.unit);
        d.DefaultVF = d.DefaultPG = d.DefaultFL = d.DefaultFLPG = row.def;
        d.Min = row.min;
        // The rating is read at build time. SetDriveRatings must therefore run first, as it does
        // in both InitControlTables and RebuildDriveTables; a rating of 0 here would fail the
        // Min>=Max check for "Output Current".
        d.Max = row.ratedMax ? *row.ratedMax : row.max;
        d.Scale = row.scale;
        d.Kind = row.kind;
        DefineMonitorSignal(Mode, d);
    }
}

void BuildFirmwareList() {
    Word position = 0;
    // Positions run from 1 in table order. The result is ignored: a full list shows its message
    // and the row is left out.
    for (const FirmwareRow &row : kFirmware)
        DefineFirmware(++position, row.number, QString::fromLatin1(row.name));
    LastStandardFirmware = 6;
}

void BuildDriveSizeList() {
    Word position = 0;
    // kDriveSizes names the same 26 codes, in the same order, as drivesize.cpp's table, so every
    // text found here is a real rating text.
    for (int type : kDriveSizes)
        DefineDriveSize(++position, type, DriveTypeToText(type));
}

// ---- Drop-down lists

void ResetChoiceCounts(int Mode) {
    // Only Mode 0 zeroes the counts. In Mode 1 the records keep their texts and counts until a
    // list is rebuilt.
    if (Mode != 0)
        return;
    for (int i = 1; i <= ParamCount; ++i)
        ParamList[static_cast<std::size_t>(i)]->ChoiceCount = 0;
}

void BuildChoiceList(ParamRec &rec) {
    // The texts are held by the record: clearing them frees whatever list stood there.
    for (int i = 1; i <= MaxChoiceSlots; ++i) {
        rec.ChoiceTexts[static_cast<std::size_t>(i)].clear();
        rec.ChoiceModes[static_cast<std::size_t>(i)] = {};
    }
    rec.ChoiceCount = 0;
    // Built-in texts are read as decimal by ChoiceValue.
    rec.ChoiceHex = false;
    const QStringList *texts = BuiltInChoiceTexts(rec.Tag);
    if (!texts) {
        // A register without a list is fine for other edit types; such a record keeps an empty
        // list.
        if (rec.EditType == 1)
            FatalError(QStringLiteral("Edit Type <> 0 but no list found! Address :") +
                       QString::number(rec.Tag));
        return;
    }
    for (const QString &text : *texts)
        AddChoice(rec, text, true, true, true, true);
}

void BuildAllChoiceLists() {
    for (int i = 1; i <= ParamCount; ++i)
        BuildChoiceList(*ParamList[static_cast<std::size_t>(i)]);
}

void RebuildChoiceLists() {
    BuildAllChoiceLists();
}

int ChoiceTextValue(const QString &text, bool hex) {
    const int base = hex ? 16 : 10;
    // An empty or one-character text has no two-character value.
    if (text.size() < 2)
        return -1;
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const char16_t c = text.at(i).unicode();
        // A character that is no hex digit maps to `base`, so the test below rejects it. "0A"
        // gives -1 read as decimal but 10 read as hex; "12-Reset" gives 12 decimal or 18 hex.
        // Lower-case letters are accepted.
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : base;
        if (digit >= base)
            return -1;
        value = value * base + digit;
    }
    return value;
}

int ChoiceValue(const ParamRec &rec, int index) {
    // Valid indexes are 1 to `ChoiceCount`, also capped at MaxChoiceSlots so the array is never
    // read past its end.
    if (index < 1 || index > rec.ChoiceCount || index > MaxChoiceSlots)
        return -1;
    return ChoiceTextValue(rec.ChoiceTexts[static_cast<std::size_t>(index)], rec.ChoiceHex);
}

// ---- Start-up, rebuild and snapshot

void InitControlTables() {
    InitDriveVariables(); // drive type 1205
    // Ratings come before the monitor list, which reads `DriveRatedCurrent`. Parameters come
    // before the choice lists, which walk every defined parameter.
    SetDriveRatings();
    BuildParameterList(0);
    ResetChoiceCounts(0);
    BuildAllChoiceLists();
    BuildMonitorList(0);
    BuildFirmwareList();
    BuildDriveSizeList();
}

void RebuildDriveTables(bool WithLists) {
    SetDriveRatings();
    // Refills the existing records, so pointers to them held elsewhere stay valid. Choice texts
    // are touched only with `WithLists`, because ResetChoiceCounts(1) does nothing.
    BuildParameterList(1);
    ResetChoiceCounts(1);
    BuildMonitorList(1);
    if (WithLists)
        RebuildChoiceLists();
}

void ValuesFromActiveMode() {
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec &r = *ParamList[static_cast<std::size_t>(i)];
        // Copies the active column into `TransferValue`. ValuesToActiveMode writes it back into
        // whatever column `ControlMode` picks then, so the mode must not change in between.
        r.TransferValue = r.ModeValues[ModeIndex()];
    }
}

void ValuesToActiveMode() {
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec &r = *ParamList[static_cast<std::size_t>(i)];
        r.ModeValues[ModeIndex()] = r.TransferValue;
    }
}
