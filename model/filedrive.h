#pragma once
// Drive program files (.K7T projects, .K7B backups) and the line-parser state that every reader of
// the program's text files shares. One file is read or written at a time.
#include "model/vardrive.h"
#include "platform/safesave.h"
#include "platform/system.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// The program's one text file. Windows-1252; lines are written ended by CR LF and read ended by
// CR LF or LF. A file written through it replaces the old one only when Close succeeds, so a write
// that fails or is dropped leaves the old file as it was.
class TDataTextFile {
public:
    // Opens `path` for reading; false on an I/O error, and for anything but a regular file of at
    // most `maxBytes`. A write still open is dropped.
    bool Reset(const QString &path, qint64 maxBytes = MaxTextFileBytes);
    // Starts writing a replacement for `path`; false on an I/O error. A write still open is dropped.
    bool Rewrite(const QString &path);
    bool Eof() const;
    // The next line without its line end; false on an I/O error, at the end, and for a line longer
    // than MaxTextLineBytes.
    bool ReadLine(QString &line);
    // The same without decoding: the line's bytes, valid until the next read.
    bool ReadLineBytes(QByteArrayView &line);
    // Whether the last line read is none that a file of ours holds: longer than MaxTextLineBytes
    // (the read then fails), or holding a CR that ends no line (a file with CR-only line ends
    // reads as one such line). A reader says which line is wrong instead of an I/O error.
    bool LineMalformed() const { return malformed_; }
    bool WriteLine(const QString &line);
    // Reading: closes. Writing: puts the new file in place; false when that or any write failed,
    // and when nothing is open (a write dropped by the open of another file).
    bool Close();
    // Writing: drops the replacement; the old file stays.
    void Discard();
    bool IsOpen() const;

private:
    QFile in_;
    QByteArray lineBuffer_;
    bool malformed_ = false;
    std::unique_ptr<SafeSave> out_;
};
extern TDataTextFile DataTextFile;

// ---- Line-parser state shared by the drive, flash, monitor-setup and trend-file readers.
// A section header clears every other section flag.
extern bool InFileInfoSection, InDriveTypeSection, InFlashNoSection, InControlModeSection,
    InParametersSection, InProjectNameSection, InUserNameSection, InInfoSection;
extern bool InMeterTypeSection;
extern bool FileDriveTypeSeen, FileFirmwareSeen, ControlModeSeen;
extern bool FileLoadAborted;
extern QString FileLineText;       // last name, user or information line as read
extern QString FileLineNumberText; // at most 6 characters
extern bool UserInfoCancelled;
// The monitor-setup and trend-file readers' own state.
extern std::array<bool, 4> TrendFileSeenFlags;
extern std::array<bool, 8> SignalFileFlags;
extern std::array<double, 24> SignalFileValues;
extern std::array<QString, 7> SignalFileUnits;    // 1..6, at most 3 characters each
extern std::array<bool, 7> SignalFileScaleActive; // 1..6
extern QString SignalFileText;                    // at most 20
extern bool MeterTypesSeen;

void ClearSectionFlags();
// Removes every blank.
QString RemoveSpaces(const QString &text);
// Blanks removed at both ends.
QString TrimSpaces(const QString &text);

// Decimals of a value in files and lists: 0..4 for scale 1, 10, 100, 1000, 10000, else 2.
int ScaleDecimals(float scale);
// A value in register units: value x scale rounded to the nearest integer.
double ToRegisterUnits(double value, float scale);

// ---- Drive program file

// The project information dialog offered before a save, with what it holds when accepted; nullopt
// when the user left it another way. Installed by the main window; without it the question before
// saving is not asked, as if answered No.
struct ProjectSections {
    QString Name;
    QString UserName;
    QStringList InfoLines;
};
extern std::function<std::optional<ProjectSections>()> ProjectInfoDialogHook;

// Writes program memory (the `ControlMode` column) to `FileName`. The project sections hold the
// dialog's fields when it was accepted, else the project's own name, user and information; none
// when they are all empty. False when it failed or stopped; the old file is then unchanged.
bool WriteDriveFile(decltype(ParamList) &Params, const QString &FileName);

// Mode 0 reads the header and project data only; any other Mode also puts each value into the
// matching records' `TransferValue`. True when drive type and firmware were read and nothing stopped
// the read. Results: `FileDriveType`, `FileFirmwareNo`, `FileControlMode` (99: none), the project data,
// which a read that fails or stops leaves as they were.
bool ReadDriveFile(const QString &FileName, decltype(ParamList) &Params, int Mode);

// Line kinds of a drive program file.
enum DriveFileLineKind {
    LineIgnoredParameter = 0,
    LineParametersHeader = 1,
    LineSectionHeader = 2,
    LineInfoHeader = 3,
    LineValue = 4,
    LineInfo = 5,
    LineOther = 6,
    LineFlashNoHeader = 8,
    LineBadValue = 9,
    LineFirmwareTooLong = 11,
    LineFirmware = 12,
    LineBadControlMode = 13,
    LineControlMode = 14,
    LineControlModeHeader = 15,
    LineBadDriveType = 16,
    LineDriveType = 17,
    LineDriveTypeHeader = 18,
    LineParametersTooEarly = 20,
    LineProjectName = 21,
    LineUserName = 22,
};

// What the last classified line carried.
struct DriveFileLine {
    char Group = 0;
    int Number = 0;
    double Value = 0;
    int FirmwareNo = 0;
    int ControlMode = 0;
    int DriveType = 0;
};
extern DriveFileLine ParsedFileLine;

// The kind of one line as read; opens the sections its header names and fills ParsedFileLine.
int ClassifyDriveFileLine(const QString &Line);

// Puts the parsed value into every record with its group and number. A value out of range becomes
// the record's Min. False when the user cancelled at a message (the read then stops).
bool ApplyDriveFileParameter(decltype(ParamList) &Params, char Group, int Number, double Value);
