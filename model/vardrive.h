#pragma once
// The program's shared drive state and its small utilities. Lists are numbered from 1
// (index 0 unused); every record is allocated once and refilled in place.
#include "model/records.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

constexpr int MaxParams = 300;
constexpr int MaxMonitorSignals = 70;
constexpr int MaxFirmware = 250;
constexpr int MaxDriveSizes = 100;
constexpr int MaxNodes = 254;

// ---- Control table
extern std::array<std::unique_ptr<ParamRec>, MaxParams + 1> ParamList;
extern int ParamCount;
extern std::array<std::unique_ptr<ParamRec>, MaxMonitorSignals + 1> MonitorList;
extern int MonitorCount;
extern std::array<std::unique_ptr<FirmwareRec>, MaxFirmware + 1> FirmwareList;
extern int FirmwareCount;
extern Word LastStandardFirmware;
extern std::array<std::unique_ptr<DriveSizeRec>, MaxDriveSizes + 1> DriveSizeList;
extern int DriveSizeCount;
extern Word ListBuildCounter;
extern std::array<Word, MaxParams + 1> TransferRows;

// ---- Drive selection
extern int ControlMode;
extern int FirmwareIndex;
extern int DriveSizeIndex;
extern Word FirmwareNo;
extern int DriveType;
extern Word FileFirmwareNo;
extern Word FileControlMode;
extern int FileDriveType;
// The drive selection's rebuild: the tables with lists, then the flash-file step for a firmware
// beyond the built-in ones. When the flash file fails, the selection falls back to "01.00
// Standard Firmware" and the tables are built for it. False after such a fallback.
bool RebuildDriveTablesForSelection();

// ---- Drive ratings
extern float RatedVoltageMax, RatedVoltageMin, InputVoltageMin, InputVoltageDefault;
extern float MotorRatedCurrent, MotorRatedPower, MotorRatedVoltage, MotorRatedSpeed;
extern float BaseFrequency, MidFrequency, VFPatternDefault, DriveRatedCurrent, NoLoadCurrentMax;
extern float StatorResistance, RotorResistance, EquivalentInductance, MagnetizingCurrent,
    FerriteLossConductance;
extern float DCBusMinimum, DCBusMaximum;

// ---- Signal scaling of the live windows (slots 1..6)
extern float SignalRefFrequency, SignalRefVoltage, SignalRefCurrent, SignalRefKind8;
extern std::array<SmallInt, 7> SlotFreqDivisor;
extern std::array<float, 7> SlotMaxFrequency;
extern std::array<float, 7> SlotMotorVoltage;
extern std::array<float, 7> SlotMotorCurrent;
extern std::array<Word, 101> TrendSignalRows;
extern std::array<Word, 101> MonitorSignalRows;
extern std::array<Word, 101> KeypadSignalRows;

// ---- Link settings and link timing
extern Word StationAddress;
extern Word ComParity;
extern Word ComBaudIndex;
extern Word ComPortIndex;
extern Word ComStopBits;
extern Word ComDataBits;
extern int MasterBaseAddress;
extern bool ComEchoBack;
extern bool ComRtsControl;
extern Word ConnectionType;
extern Word ConnectionMedium;
extern int ResponseDelayMs;
extern int TransmissionDelayMs;
// The "over" flag of a wait that one of the main window's timers counts out. Clearing it (a wait
// begins) tells the timer's owner to run that timer, which stops again once nothing waits on it:
// an idle program is never woken by them.
class TWaitFlag {
public:
    explicit TWaitFlag(bool over) : over_(over) {}
    // Copies and assignments pass the value only, as between two bools.
    TWaitFlag(const TWaitFlag &other) : over_(other.over_) {}
    TWaitFlag &operator=(const TWaitFlag &other) { return *this = bool(other); }
    TWaitFlag &operator=(bool over) {
        over_ = over;
        if (!over && OnWait)
            OnWait();
        return *this;
    }
    operator bool() const { return over_; }
    // Called on every clearing; installed by the timer owner.
    std::function<void()> OnWait;

private:
    bool over_;
};

extern Word ReplyTimeoutTicks;
extern TWaitFlag ReplyTimedOut;
extern Word DelayTickCount;
extern Word DelayTickLimit;
extern TWaitFlag DelayElapsed;
extern Word DelayFineTickCount;
extern Word DelayFineTickLimit;
extern TWaitFlag DelayFineElapsed;
extern bool CommOnline;
extern bool TransferBusy;

// ---- Live-window hand-over
extern int LinkToken;
extern bool KeypadOpen, StatusScanRunning, MonitorRunning, TrendRunning, PanelOffline, TrendOffline;
extern SmallInt CommandRegister;
extern SmallInt ReferenceRegister;
extern std::array<SmallInt, MaxNodes + 1> SavedRunSource;
extern std::array<SmallInt, MaxNodes + 1> SavedRefSource;

// ---- Serial reference of a flash firmware
extern SmallInt SerialRefRegister;
extern SmallInt SerialSeqRegister;
extern Word SerialRefMax, SerialRefMin, SerialRefStep;
extern bool SerialAutoInit, SerialRegistersSet, SerialRefRangeSet;
extern QString SerialRefUnit; // at most 5

// ---- Project, files and folders
constexpr int MaxInfoLines = 20;
extern std::array<QString, MaxInfoLines + 1> ProjectInfoLines; // 1..20, each at most 80
extern int InfoLineCount;
extern QString ProjectName;     // at most 60
extern QString ProjectUserName; // at most 60
extern QString CurrentFileName;
extern bool ProgramModified;
extern QString ProgramDir;
extern QString UserDataDir; // per-user data folder, searched after ProgramDir and written when it is not
extern QString TempDir;
extern QString CommandLineFile;
extern bool CommandLineFileExists;
extern std::array<QString, 5> ReopenHistory; // 1..4, slot 1 newest
extern QString ManualPdfName;

// ---- Program options
extern bool OptStandardSoftware, OptTransparentSoftware, OptAdvancedParameters, OptIgnoreCommErrors,
    OptClass50Hz, OptSerialHeartbeat, OptVisualSetupFirst, OptStartupQuestions, OptOverviewAfterRead,
    OptOverviewAfterLoad, OptUserInfoAfterLoad, OptCheckLimitsOnRead, OptOperatorWarning,
    OptConfirmDriveChange, OptConfirmProgramChange, OptConfirmOperatorClose, OptShowWelcome, OptBackupPrompt,
    OptConfirmRun, OptConfirmStop, OptConfirmReset, OptConfirmReference, OptConfirmDirection, OptCheckUpdates,
    OptAutoScanDrive, OptScanInfoDialog, OptShowListMenu, OptShowEventLog;
extern int ScanNodeCount;

// ---- Start-up, network and window hand-over
extern bool StartupComplete;
extern bool FirstRun;
extern bool StartupTimersStarted;
extern std::array<NodeRec, MaxNodes + 1> NetworkNodes; // index = station address
extern bool NetworkScanned;
extern bool NetworkScanAbort;
extern bool NodeListChanged;
extern SmallInt ScanNodeStatus;
extern Word ScanNodeFirmware;
extern QString ScanNodeName; // at most 20
extern int RequestedOverviewKind;
extern QString OverviewSearchText;
extern QString LastSearchText; // the search dialog's last text (FHIS\SF)
extern bool GroupWindowChanged;
extern int AdvancedHighlightNumber; // parameter a group window marks when it opens, -1 none
extern int BasicHighlightNumber;
extern bool KvaIndependentOnly;
extern bool KvaFamilyMatch;
extern Word TrendCustomDivisor;

// Gives every variable above its start value.
void InitDriveVariables();

// A record exists for the selection: present in the control mode and in the firmware.
inline bool RecordPresent(const ParamRec &r) {
    return r.ModePresent[ControlMode & 3] && FirmwareIndex >= 0 && FirmwareIndex <= 255 &&
           r.FirmwareSet.test(static_cast<size_t>(FirmwareIndex));
}

// ---- Waits counted in ticks of the main window's timers (25 ms `Delay`, 1 ms `DelayTimer2`).
// They process window messages while they wait; a nested wait of the same kind takes over the limit.
void DelayTicks(Word n);
void DelayFineTicks(Word n);

// ---- Utilities
bool CheckIOResult(int code);
QString FormatFileValue(int decimals, int width, double value);
QString PadRight(int width, const QString &text);
QString TrimRightSpaces(const QString &text);
QString TrimLeftSpaces(const QString &text);
QString GroupTitle(char letter);
// Whether `SubText` occurs in `Text`, ASCII letters compared without regard to case. An empty
// `SubText` occurs in every non-empty `Text`.
bool ContainsText(const QString &SubText, const QString &Text);
// The path of `name` in ProgramDir, else in UserDataDir, the name matched without regard to case;
// empty when neither holds it.
QString FindProgramFile(const QString &name);
QString ByteToHex(Byte value);
QString WordToHex(Word value);
class QWidget;
void ScaleForm(QWidget *form, int designPixelsPerInch);

// ---- Upward calls, through the shell's services.
// The main window's caption (set by the ratings and the file commands).
void SetMainCaption(const QString &caption);
// The main window's event log.
void AddToEventLog(const QString &text);

// The application-wide handler of exceptions that reach the message loop: it shows "EXCEPTION ERROR : ",
// the exception's message and `closingWords`, and ends the program. Installing replaces the handler in
// force; it stays after the installing window is gone. The about box's handler leaves StartupComplete set.
void InstallAppExceptionHandler(const QString &closingWords, bool clearsStartupComplete = true);
