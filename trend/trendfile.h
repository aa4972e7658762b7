#pragma once
// The trend file (.K7O): a header naming the drive model, the six channel signals and their
// scaling, then one 88-character data line per recorded sweep. The recorder writes it line by
// line into its recording file K7OSC.TMP, so that a crash of the program loses at most the line
// being written; the reader takes either file back.
#include "model/records.h"
#include "trend/trendbuffer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

constexpr int TrendFileMaxSamples = 100000;
// The widest values a data line's 8-character field holds.
constexpr double TrendFileValueMin = -9999.99, TrendFileValueMax = 99999.99;

QString TrendRecordFileName(); // "K7OSC.TMP"
// How many recorders may record at once, each in a folder of its own.
constexpr int TrendRecorderFolders = 64;

// What the header of a trend file names, channels 1..6.
struct TrendFileHeader {
    QString Date; // today in the system's short date format
    int DriveType = 0;
    Word FirmwareNo = 0;
    std::array<QString, 7> SignalNames;
    std::array<int, 7> SignalItems{};
    std::array<double, 7> Min{}, Max{};
    std::array<QString, 7> Units;
    std::array<bool, 7> ScaleActive{};
};

// The 42 header lines, without line ends.
QStringList TrendFileHeaderLines(const TrendFileHeader &h);
// A value as the recorder keeps it: limited to what its field holds, no value as 0.
double ClampTrendFileValue(double v);
// One data line of six values written at `time`.
QString TrendFileDataLine(const TrendBuffer::Sweep &values, const QTime &time);

// The recording file being written. Each line goes to the file with one write of its own.
// Every recorder records in a folder of its own in the private temporary folder, which it keeps
// locked while it lives: two copies of the program never share a recording. The lock ends with
// its process, so the next recorder to start takes over the folder of one that ended or was
// killed, and with it the recording left there.
class TrendRecordFile {
public:
    TrendRecordFile();
    ~TrendRecordFile();
    TrendRecordFile(const TrendRecordFile &) = delete;
    TrendRecordFile &operator=(const TrendRecordFile &) = delete;

    enum class Written { Line, Full, Failed };

    // Whether the file that the header replaces may be removed before the new one is whole.
    enum class OldFile { Keep, MayGo };
    // The folder this recorder holds, with a trailing "/"; taken at the first call, and again when
    // the private temporary folder has changed. Empty when no folder can be had.
    QString Folder();
    // The recording file: K7OSC.TMP in Folder(); empty without a folder.
    QString Path();
    // Removes the fresh header files that a re-arm killed before its rename left in Folder(), none
    // that is being written; returns how many went.
    int RemoveLeftovers();

    // Closes an open file, then puts a file holding just the header in the place of `name` in
    // Folder(). False on an I/O error: the file there stays as it was, marked closed.
    // With MayGo, a disk with no room for both removes the old file first.
    bool WriteHeader(const TrendFileHeader &header, const QString &name = TrendRecordFileName(),
                     OldFile old = OldFile::Keep);
    // Appends one data line at the clock's time. Full: the file already holds the most lines.
    // Failed: nothing of the line stays in the file.
    Written WriteSample(const TrendBuffer::Sweep &values);
    // False when the close reported an error (the file then stays marked open).
    bool Close();

    bool TrendRecordFileOpen = false;
    bool TrendRecordFileExists = false;
    int TrendRecordedSamples = 0;
    bool TrendDataRecorded = false;

    // The time each line carries; tests set their own.
    std::function<QTime()> Clock;

private:
    bool WriteAll(const QByteArray &bytes);
    void ReleaseFolder();
    int fd_ = -1;
    // The held folder: its descriptor carries the lock.
    int folderFd_ = -1;
    QString base_, folder_;
};

// ---- Reading

// Line codes of a trend file.
enum TrendLineCode {
    TrendLineIgnored = 0,
    TrendLineSectionOpened = 1,
    TrendLineFileInfoHeader = 2,
    TrendLineInfoHeader = 3,
    TrendLineData = 4,
    TrendLineInfo = 5,
    TrendLineOther = 6,
    TrendLineFlashNoHeader = 8,
    TrendLineBadData = 9,
    TrendLineBadSignals = 10,
    TrendLineFlashNoTooLong = 11,
    TrendLineFlashNo = 12,
    TrendLineControlModeHeader = 15,
    TrendLineBadDriveType = 16,
    TrendLineDriveType = 17,
    TrendLineHeader = 18,
    TrendLineTooEarly = 20,
    TrendLineSignals = 22,
    TrendLineBadMin = 24,
    TrendLineBadMax = 25,
    TrendLineBadUnits = 26,
    TrendLineBadScale = 27,
    TrendLineMin = 28,
    TrendLineMax = 29,
    TrendLineUnits = 30,
    TrendLineScale = 31,
};

// A data line as the first pass took it, kept so that playback never parses the text again.
struct TrendFileSample {
    std::array<double, 6> Values{};
    int TimeMs = -1;        // the line's time of day in ms; -1 when its time text gives no time
    bool ShortTime = false; // the time text was "hh:mm:ss" (an 84-character line)
};

// Reads trend files. Its results are the shared reading state of the program's file readers
// (the signal-file values, units, scale flags and time text, the firmware and drive type seen);
// which section is open, and the information lines, are the reader's own, so a trend file never
// touches the project's.
class TrendFileReader {
public:
    void Reset();
    // The code of one line; updates the reading state.
    int ClassifyTrendFileLine(const QString &Line);

    // The first pass over a file: every line classified, every error shown with its line number.
    // With any `Mode` but 1 each valid data line counts into `SampleCount`. True when the file
    // names its drive type, firmware and signals and nothing stopped the read.
    bool ReadTrendFileHeader(const QString &FileName, int Mode, int &SampleCount);

    bool MinComplete() const { return minComplete_; }
    bool MaxComplete() const { return maxComplete_; }
    bool UnitsComplete() const { return unitsComplete_; }
    bool ScaleComplete() const { return scaleComplete_; }
    bool SignalsSeen() const { return signalsSeen_; }
    bool TrendFileHasMilliseconds = false;
    QStringList InfoLines;    // the file's own information lines, at most 20
    int SignalLineNumber = 0; // the file line of the signal line

    // With KeepSamples, the first pass keeps its data lines, at most TrendFileMaxSamples of them.
    bool KeepSamples = false;
    std::vector<TrendFileSample> Kept;

    // The load window: its progress (0..100) and its closing before a message.
    std::function<void(int)> Progress;
    std::function<void()> CloseLoadWindow;

private:
    enum class Section {
        None,
        FileInfo,
        Info,
        ControlMode,
        DriveType,
        FlashNo,
        Signals,
        Data,
        Min,
        Max,
        Units,
        Scale
    };
    // A well-formed data line taken straight from its bytes; false leaves it to the general rules.
    bool FastDataLine(QByteArrayView raw);
    void Keep();
    void FlushTimeText();
    int FieldLine(const QString &line, const QString &upper, QChar letter, int minRemaining, int good,
                  int bad);
    void Close();
    void Stop(const QString &message);

    Section section_ = Section::None;
    bool signalsSeen_ = false;
    bool minComplete_ = false, maxComplete_ = false, unitsComplete_ = false, scaleComplete_ = false;
    // The time text of the last data line that had one, as its time.
    int lastTimeMs_ = -1;
    bool lastShortTime_ = false;
    bool timeTextTaken_ = false;
    // The last time text taken from bytes, not yet in SignalFileText.
    std::array<char, 12> pendingText_{};
    int pendingLength_ = 0;
};

// The time of day of a trend file's time text: "hh:mm:ss" or "hh:mm:ss:zzz", in ms; -1 when it
// gives no valid time.
int TrendTimeTextMs(QStringView text);
