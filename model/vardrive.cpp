/*
 * Defines the program-wide drive, link, project and option variables that vardrive.h declares,
 * each with its start value. InitDriveVariables puts most of them back to those values, zeroes the
 * list counts without freeing the records, and works out the program, user-data and temporary
 * folders. DelayTicks and DelayFineTicks clear a TWaitFlag and wait in WaitUntil until one of the
 * main window's timers sets it again. The rest are small text helpers for the project file format,
 * a search that ignores ASCII case, a folder search and hooks that forward to the shell's
 * services.
 */
#include "model/vardrive.h"

#include "platform/services.h"

#include "model/ctltable.h"
#include "model/flashfile.h"
#include "platform/apperror.h"
#include "platform/fatal.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Records sit at 1..ParamCount with index 0 unused; InitDriveVariables sets the count to 0 but
// leaves the allocated records for the next build to refill.
std::array<std::unique_ptr<ParamRec>, MaxParams + 1> ParamList;
int ParamCount;
std::array<std::unique_ptr<ParamRec>, MaxMonitorSignals + 1> MonitorList;
int MonitorCount;
std::array<std::unique_ptr<FirmwareRec>, MaxFirmware + 1> FirmwareList;
int FirmwareCount;
Word LastStandardFirmware;
std::array<std::unique_ptr<DriveSizeRec>, MaxDriveSizes + 1> DriveSizeList;
int DriveSizeCount;
Word ListBuildCounter;
std::array<Word, MaxParams + 1> TransferRows;

int ControlMode;
int FirmwareIndex;
int DriveSizeIndex;
Word FirmwareNo;
int DriveType = 1205;
Word FileFirmwareNo;
Word FileControlMode;
int FileDriveType;

float RatedVoltageMax, RatedVoltageMin, InputVoltageMin, InputVoltageDefault;
float MotorRatedCurrent, MotorRatedPower, MotorRatedVoltage, MotorRatedSpeed;
float BaseFrequency, MidFrequency, VFPatternDefault, DriveRatedCurrent, NoLoadCurrentMax;
float StatorResistance, RotorResistance, EquivalentInductance, MagnetizingCurrent, FerriteLossConductance;
float DCBusMinimum, DCBusMaximum;

// Unlike the other three references this one starts at 11 rather than 0, and InitDriveVariables
// restores that same value.
float SignalRefFrequency, SignalRefVoltage, SignalRefCurrent, SignalRefKind8 = 11.0f;
// Seven entries so that live slots 1..6 index directly; entry 0 is unused.
std::array<SmallInt, 7> SlotFreqDivisor;
std::array<float, 7> SlotMaxFrequency;
std::array<float, 7> SlotMotorVoltage;
std::array<float, 7> SlotMotorCurrent;
std::array<Word, 101> TrendSignalRows;
std::array<Word, 101> MonitorSignalRows;
std::array<Word, 101> KeypadSignalRows;

Word StationAddress = 1;
Word ComParity;
Word ComBaudIndex = 3;
Word ComPortIndex = 1;
Word ComStopBits = 1;
Word ComDataBits = 8;
int MasterBaseAddress;
bool ComEchoBack = true;
bool ComRtsControl;
Word ConnectionType;
Word ConnectionMedium;
int ResponseDelayMs = 10;
int TransmissionDelayMs;
Word ReplyTimeoutTicks;
// Each wait flag starts as "over", so no wait is pending and OnWait is not called until some code
// first clears the flag.
TWaitFlag ReplyTimedOut{true};
Word DelayTickCount;
Word DelayTickLimit;
TWaitFlag DelayElapsed{true};
Word DelayFineTickCount;
Word DelayFineTickLimit;
TWaitFlag DelayFineElapsed{true};
bool CommOnline;
bool TransferBusy;

int LinkToken = 1;
bool KeypadOpen, StatusScanRunning, MonitorRunning, TrendRunning, PanelOffline, TrendOffline;
SmallInt CommandRegister = 257;
SmallInt ReferenceRegister = 258;
std::array<SmallInt, MaxNodes + 1> SavedRunSource;
std::array<SmallInt, MaxNodes + 1> SavedRefSource;

SmallInt SerialRefRegister = 1;
SmallInt SerialSeqRegister;
Word SerialRefMax = 400, SerialRefMin, SerialRefStep = 100;
bool SerialAutoInit, SerialRegistersSet, SerialRefRangeSet;
QString SerialRefUnit = QStringLiteral("Hz");

std::array<QString, MaxInfoLines + 1> ProjectInfoLines;
int InfoLineCount;
QString ProjectName;
QString ProjectUserName;
QString CurrentFileName;
bool ProgramModified;
QString ProgramDir;
QString UserDataDir;
QString TempDir;
QString CommandLineFile;
bool CommandLineFileExists;
std::array<QString, 5> ReopenHistory;
QString ManualPdfName;

bool OptStandardSoftware = true, OptTransparentSoftware, OptAdvancedParameters, OptIgnoreCommErrors,
     OptClass50Hz, OptSerialHeartbeat, OptVisualSetupFirst, OptStartupQuestions, OptOverviewAfterRead,
     OptOverviewAfterLoad, OptUserInfoAfterLoad, OptCheckLimitsOnRead, OptOperatorWarning = true,
     OptConfirmDriveChange = true, OptConfirmProgramChange = true, OptConfirmOperatorClose = true,
     OptShowWelcome = true, OptBackupPrompt = true, OptConfirmRun, OptConfirmStop, OptConfirmReset,
     OptConfirmReference, OptConfirmDirection, OptCheckUpdates, OptAutoScanDrive, OptScanInfoDialog,
     OptShowListMenu, OptShowEventLog;
int ScanNodeCount = 16;

bool StartupComplete;
bool FirstRun = true;
bool StartupTimersStarted;
std::array<NodeRec, MaxNodes + 1> NetworkNodes;
bool NetworkScanned;
bool NetworkScanAbort;
bool NodeListChanged;
SmallInt ScanNodeStatus;
Word ScanNodeFirmware;
QString ScanNodeName;
int RequestedOverviewKind;
QString OverviewSearchText;
QString LastSearchText;
bool GroupWindowChanged;
int AdvancedHighlightNumber = -1;
int BasicHighlightNumber = -1;
bool KvaIndependentOnly;
bool KvaFamilyMatch;
Word TrendCustomDivisor = 10;

void SetMainCaption(const QString &caption) {
    Services().SetCaption(caption);
}

void AddToEventLog(const QString &text) {
    Services().AddToEventLog(text);
}

namespace {
// The folder of the running executable, without trailing slashes. applicationDirPath needs a
// QCoreApplication, so before one exists the Linux /proc/self/exe link is resolved instead.
QString ProgramFolder() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // The size check keeps the root: "/opt/app//" becomes "/opt/app", but "/" stays "/".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString UserDataFolder() {
    // An empty location falls back to the usual per-user data folder under the home folder; the
    // fixed program subfolder is then appended either way.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return dir + QStringLiteral("/K7Link");
}
} // namespace

// Restores the start values the definitions above give. The Opt flags from OptCheckUpdates to
// OptShowEventLog are not reset here and keep their current values.
void InitDriveVariables() {
    // The lists keep their records: they are allocated once and refilled in place.
    ParamCount = 0;
    MonitorCount = 0;
    FirmwareCount = 0;
    LastStandardFirmware = 0;
    DriveSizeCount = 0;
    ListBuildCounter = 0;
    TransferRows.fill(0);

    ControlMode = 0;
    FirmwareIndex = 0;
    DriveSizeIndex = 0;
    FirmwareNo = 0;
    DriveType = 1205;
    FileFirmwareNo = 0;
    FileControlMode = 0;
    FileDriveType = 0;

    RatedVoltageMax = RatedVoltageMin = InputVoltageMin = InputVoltageDefault = 0;
    MotorRatedCurrent = MotorRatedPower = MotorRatedVoltage = MotorRatedSpeed = 0;
    BaseFrequency = MidFrequency = VFPatternDefault = DriveRatedCurrent = NoLoadCurrentMax = 0;
    StatorResistance = RotorResistance = EquivalentInductance = MagnetizingCurrent = FerriteLossConductance =
        0;
    DCBusMinimum = DCBusMaximum = 0;

    SignalRefFrequency = SignalRefVoltage = SignalRefCurrent = 0;
    SignalRefKind8 = 11.0f;
    SlotFreqDivisor.fill(0);
    SlotMaxFrequency.fill(0);
    SlotMotorVoltage.fill(0);
    SlotMotorCurrent.fill(0);
    TrendSignalRows.fill(0);
    MonitorSignalRows.fill(0);
    KeypadSignalRows.fill(0);

    StationAddress = 1;
    ComParity = 0;
    ComBaudIndex = 3;
    ComPortIndex = 1;
    ComStopBits = 1;
    ComDataBits = 8;
    MasterBaseAddress = 0;
    ComEchoBack = true;
    ComRtsControl = false;
    ConnectionType = 0;
    ConnectionMedium = 0;
    ResponseDelayMs = 10;
    TransmissionDelayMs = 0;
    ReplyTimeoutTicks = 0;
    // Setting a TWaitFlag to true never calls OnWait; only clearing it does, so this reset starts
    // no timer.
    ReplyTimedOut = true;
    DelayTickCount = 0;
    DelayTickLimit = 0;
    DelayElapsed = true;
    DelayFineTickCount = 0;
    DelayFineTickLimit = 0;
    DelayFineElapsed = true;
    CommOnline = false;
    TransferBusy = false;

    LinkToken = 1;
    KeypadOpen = StatusScanRunning = MonitorRunning = TrendRunning = PanelOffline = TrendOffline = false;
    CommandRegister = 257;
    ReferenceRegister = 258;
    SavedRunSource.fill(0);
    SavedRefSource.fill(0);

    SerialRefRegister = 1;
    SerialSeqRegister = 0;
    SerialRefMax = 400;
    SerialRefMin = 0;
    SerialRefStep = 100;
    SerialAutoInit = SerialRegistersSet = SerialRefRangeSet = false;
    SerialRefUnit = QStringLiteral("Hz");

    // The loop clears slot 0 as well as 1..20.
    for (QString &line : ProjectInfoLines)
        line.clear();
    InfoLineCount = 0;
    ProjectName.clear();
    ProjectUserName.clear();
    CurrentFileName.clear();
    ProgramModified = false;
    CommandLineFile.clear();
    CommandLineFileExists = false;
    for (QString &h : ReopenHistory)
        h.clear();
    ManualPdfName.clear();

    OptStandardSoftware = true;
    OptTransparentSoftware = OptAdvancedParameters = OptIgnoreCommErrors = OptClass50Hz = false;
    OptSerialHeartbeat = OptVisualSetupFirst = OptStartupQuestions = OptOverviewAfterRead = false;
    OptOverviewAfterLoad = OptUserInfoAfterLoad = OptCheckLimitsOnRead = false;
    OptOperatorWarning = OptConfirmDriveChange = OptConfirmProgramChange = OptConfirmOperatorClose = true;
    OptShowWelcome = OptBackupPrompt = true;
    OptConfirmRun = OptConfirmStop = OptConfirmReset = OptConfirmReference = OptConfirmDirection = false;
    ScanNodeCount = 16;

    StartupComplete = false;
    FirstRun = true;
    StartupTimersStarted = false;
    // Only these three fields of each node are set here.
    for (NodeRec &n : NetworkNodes) {
        n.Present = false;
        n.Status = 0;
        n.FirmwareNo = 0;
    }
    NetworkScanned = false;
    NetworkScanAbort = false;
    NodeListChanged = false;
    ScanNodeStatus = 0;
    ScanNodeFirmware = 0;
    ScanNodeName.clear();
    RequestedOverviewKind = 0;
    OverviewSearchText.clear();
    LastSearchText.clear();
    GroupWindowChanged = false;
    AdvancedHighlightNumber = -1;
    BasicHighlightNumber = -1;
    KvaIndependentOnly = false;
    KvaFamilyMatch = false;
    TrendCustomDivisor = 10;

    // Kept whole: a path cut short would name another folder.
    ProgramDir = ProgramFolder();
    UserDataDir = UserDataFolder();
    TempDir = GetTempDir();
    // Same rule as ProgramFolder: trailing slashes go, a lone "/" stays.
    while (TempDir.size() > 1 && TempDir.endsWith(QLatin1Char('/')))
        TempDir.chop(1);
}

// The first build runs with lists. If ApplySelectedFlashFile succeeds, the selection stands.
bool RebuildDriveTablesForSelection() {
    RebuildDriveTables(true);
    if (ApplySelectedFlashFile())
        return true;
    FirmwareIndex = 1;
    // The fallback number comes from the second firmware record. With fewer than two records it is
    // 0, so an unfilled entry is never read.
    FirmwareNo = FirmwareCount >= 2 ? static_cast<Word>(FirmwareList[2]->FirmwareNo) : 0;
    // The fallback selection leaves the program marked as unmodified.
    ProgramModified = false;
    // With lists: the failed file may already have replaced drop-down lists.
    RebuildDriveTables(true);
    return false;
}

void DelayTicks(Word n) {
    DelayElapsed = true;
    // The limit is stored before the flag is cleared, because clearing calls OnWait, and the timer
    // that call asks for should already see the new limit. At 25 ms a tick, DelayTicks(4) waits
    // about 100 ms.
    DelayTickLimit = n;
    DelayElapsed = false;
    // Returns only once the timer side sets DelayElapsed true again; window messages keep being
    // processed meanwhile.
    WaitUntil([] { return DelayElapsed; });
}

// Same sequence on the 1 ms timer: DelayFineTicks(10) waits about 10 ms.
void DelayFineTicks(Word n) {
    DelayFineElapsed = true;
    DelayFineTickLimit = n;
    DelayFineElapsed = false;
    WaitUntil([] { return DelayFineElapsed; });
}

// A code of 0 means success and gives false. Any other code shows a warning and gives true, so
// callers abort on true.
bool CheckIOResult(int code) {
    if (code == 0)
        return false;
    Messages().Show(MsgKind::Warning, QStringLiteral("FILE ERROR!"), MsgButtons::OK);
    return true;
}

// Negative decimals count as 0. The width includes the semicolon: (2, 8, 3.14159) gives "3.14;"
// followed by 3 spaces, 8 characters in all.
QString FormatFileValue(int decimals, int width, double value) {
    QString s = QString::number(value, 'f', decimals < 0 ? 0 : decimals);
    s += QLatin1Char(';');
    return PadRight(width, s);
}

QString PadRight(int width, const QString &text) {
    // Text at or beyond the width is returned whole, never cut.
    if (text.size() >= width)
        return text;
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString TrimRightSpaces(const QString &text) {
    qsizetype n = text.size();
    // Only space characters are removed; tabs and other white space stay.
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString TrimLeftSpaces(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

// Only 'A' and 'B' have titles; any other letter gives an empty string.
QString GroupTitle(char letter) {
    switch (letter) {
    case 'A':
        return QStringLiteral("Advanced Parameters");
    case 'B':
        return QStringLiteral("Basic Parameters");
    default:
        return QString();
    }
}

bool ContainsText(const QString &SubText, const QString &Text) {
    // An empty Text gives false even for an empty SubText.
    if (Text.isEmpty())
        return false;
    // Only ASCII letters fold: other characters must match exactly.
    auto upper = [](QChar c) {
        const char16_t u = c.unicode();
        // Folding moves 'a'..'z' to 'A'..'Z' by code; accented letters must match exactly, so "é"
        // does not match "É".
        return (u >= 'a' && u <= 'z') ? char16_t(u - 'a' + 'A') : u;
    };
    const qsizetype n = SubText.size();
    // A SubText longer than Text never enters the loop and gives false. For example, "hz" is found
    // in "Max Freq Hz" at start 9.
    for (qsizetype start = 0; start + n <= Text.size(); ++start) {
        qsizetype i = 0;
        while (i < n && upper(Text.at(start + i)) == upper(SubText.at(i)))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

void InstallAppExceptionHandler(const QString &closingWords, bool clearsStartupComplete) {
    // closingWords is captured by value, so the handler still holds it after the installing window
    // is gone.
    SetAppExceptionHandler([closingWords, clearsStartupComplete](const QString &message) {
        if (clearsStartupComplete)
            StartupComplete = false;
        // No question and no saving: the program's state can no longer be trusted.
        FatalError(QStringLiteral("EXCEPTION ERROR : ") + message + closingWords);
    });
}

QString FindProgramFile(const QString &name) {
    // A name holding a slash is refused, so the search never leaves the two folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    for (const QString &folder : {ProgramDir, UserDataDir}) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        // An exact name wins. Otherwise the folder listing, sorted by name, is scanned and the
        // first case-insensitive match is taken, before the next folder is tried.
        if (dir.exists(name))
            return dir.filePath(name);
        const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &entry : entries)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
    }
    return QString();
}

// Two upper-case digits: 10 gives "0A".
QString ByteToHex(Byte value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
// Four upper-case digits: 290 gives "0122".
QString WordToHex(Word value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

void ScaleForm(QWidget *, int) {
    // Windows keep their design size at any pixel density.
}
