#pragma once
// The monitor setup file (.K7M): the signal and the meter type of each of the four monitors, with
// the node of each and the drive model for information, in the header style of the drive program
// file. Writer and reader use the program's one text file and its shared line-parser state.
#include <QDate>
#include <QString>

#include <array>

class TMoni;

// What a monitor setup file holds, monitors 1..4 (index 0 unused).
struct MonitorSetupData {
    std::array<QString, 5> SignalText, NodeText; // the combos' item texts
    std::array<int, 5> SignalItem{}, NodeItem{}; // 0-based item indexes
    std::array<int, 5> MeterType{};              // 0..4
};

// The setup the panel shows now; a combo without a selection counts as its first item.
MonitorSetupData MonitorSetupOf(const TMoni &panel);

// The file's 34 lines, without line ends; `date` goes in with the system's short date format.
QStringList MonitorFileLines(const MonitorSetupData &setup, const QDate &date);

// Writes the file through the safe save: a write that fails leaves the old file as it was, says
// "FILE ERROR!" and gives false.
bool WriteMonitorFile(const QString &FileName, const MonitorSetupData &setup,
                      const QDate &date = QDate::currentDate());

// Line codes of a monitor setup file.
enum MonitorFileLineKind {
    MonLineIgnored = 0,
    MonLineSignalHeader = 1,
    MonLineFileInfoHeader = 2,
    MonLineInfoHeader = 3,
    MonLineOther = 6,
    MonLineFlashNoHeader = 8,
    MonLineBad = 10,
    MonLineFlashNoBad = 11,
    MonLineFlashNo = 12,
    MonLineControlModeHeader = 15,
    MonLineDriveType = 17,
    MonLineSectionHeader = 18,
    MonLineSignalsTooEarly = 20,
    MonLineSignals = 22,
    MonLineMeterTypes = 24,
};

// The code of one line as read, updating the parser state. `SignalItems` is the length of the
// current signal list: an S index outside it, like an M type outside 0..4, makes the line bad.
int ClassifyMonitorFileLine(const QString &Line, int SignalItems);

// Reads `FileName`; true when it is complete and valid. Every error is said with its line where it
// has one; the parsed values are in SignalFileValues ([6..9] signals, [12..15] meter types),
// SignalFileFlags[7] and MeterTypesSeen.
bool ReadMonitorFile(const QString &FileName, int SignalItems);
