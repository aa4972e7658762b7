/*
 * Reads and writes drive program files, which are text files of bracketed sections, and defines
 * the line-parser state that the program's other text-file readers share. TDataTextFile wraps one
 * QFile for reading and one SafeSave for writing, and opening either side drops a write still
 * pending, so only one file is in use at a time. WriteDriveFile may ask for project information
 * through ProjectInfoDialogHook, then writes the header sections, one line per present parameter
 * from the ControlMode column, and the project sections. ReadDriveFile resets the shared flags and
 * passes each line to ClassifyDriveFileLine, which tracks the open section in the In...Section
 * flags and leaves parsed values in ParsedFileLine; it then acts on the returned kind.
 * ProjectDataGuard puts the project name, user and information back unless the read ends
 * successfully.
 */
#include "model/filedrive.h"

#include "model/ctltable.h"
#include "model/drivesize.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/textcodec.h"

#include <QDate>
#include <QLocale>
#include <cmath>

// The single instance used by every reader and writer here; because Reset and Rewrite each drop
// what the other left open, callers must finish one file before starting the next.
TDataTextFile DataTextFile;

// After OpenSection at most one of these is true; ClearSectionFlags turns them all off at the
// start of every read.
bool InFileInfoSection, InDriveTypeSection, InFlashNoSection, InControlModeSection, InParametersSection,
    InProjectNameSection, InUserNameSection, InInfoSection;
bool InMeterTypeSection;
// Reset at the start of each read; ReadDriveFile requires both FileDriveTypeSeen and
// FileFirmwareSeen before the parameters header and again at the end of the file.
bool FileDriveTypeSeen, FileFirmwareSeen, ControlModeSeen;
// Set by Abort, by Cancel in a line or parameter message, or by a parameters header that comes too
// early; the read loop checks it before each line.
bool FileLoadAborted;
QString FileLineText;
QString FileLineNumberText;
// Written only when the dialog was shown: true when it was left without accepting. A save where
// the question was not asked, or was answered No, leaves it unchanged.
bool UserInfoCancelled;
std::array<bool, 4> TrendFileSeenFlags;
std::array<bool, 8> SignalFileFlags;
std::array<double, 24> SignalFileValues;
std::array<QString, 7> SignalFileUnits;
std::array<bool, 7> SignalFileScaleActive;
QString SignalFileText;
bool MeterTypesSeen;

std::function<std::optional<ProjectSections>()> ProjectInfoDialogHook;
// Only the fields that belong to the returned line kind are fresh; the others keep whatever an
// earlier line put there.
DriveFileLine ParsedFileLine;

// ---- TDataTextFile

bool TDataTextFile::Reset(const QString &path, qint64 maxBytes) {
    // A write left open (a reader may start inside one of the writer's message waits) is
    // dropped, never put in place half-written.
    Discard();
    // The input is closed before it is opened again, so the new file is read from its first byte.
    if (in_.isOpen())
        in_.close();
    return OpenRegularFile(in_, path, maxBytes);
}

// Discard comes first so a pending replacement is cancelled rather than committed; the input is
// closed so Eof turns true for any reader loop still running.
bool TDataTextFile::Rewrite(const QString &path) {
    Discard();
    if (in_.isOpen())
        in_.close();
    out_ = std::make_unique<SafeSave>(path);
    if (!out_->Open()) {
        // On a failed open the pointer is cleared, so IsOpen reports nothing open and WriteLine
        // returns false.
        out_.reset();
        return false;
    }
    return true;
}

bool TDataTextFile::Eof() const {
    // A closed file counts as ended, so a reader loop over a file that a Rewrite dropped stops
    // instead of reading nothing forever.
    return !in_.isOpen() || in_.atEnd();
}

bool TDataTextFile::ReadLine(QString &line) {
    line.clear();
    QByteArrayView bytes;
    if (!ReadLineBytes(bytes))
        return false;
    // Each byte becomes one character, so ReadLine never fails because of the file's content.
    line = DecodeWindows1252(bytes);
    return true;
}

bool TDataTextFile::ReadLineBytes(QByteArrayView &line) {
    line = QByteArrayView();
    // Cleared on every call, so LineMalformed only describes the latest read and is false at the
    // end of the file.
    malformed_ = false;
    if (!in_.isOpen() || in_.atEnd())
        return false;
    // One buffer for every line: a buffer of the longest allowed line for each line read made the
    // start-up scan of many flash files allocate and free that much for every line.
    lineBuffer_.resize(MaxTextLineBytes + 3); // room for the CR LF and the closing zero
    // QIODevice::readLine stores at most size minus one bytes plus a closing zero, so one read
    // takes up to MaxTextLineBytes plus two bytes: a full line and its CR LF.
    const qint64 n = in_.readLine(lineBuffer_.data(), lineBuffer_.size());
    if (n <= 0)
        return false; // not at the end, yet nothing came: the read failed
    qsizetype length = qsizetype(n);
    const char *bytes = lineBuffer_.constData();
    // The buffer filled without reaching an LF while the file goes on, so the line is longer than
    // any allowed line plus its ending.
    if (bytes[length - 1] != '\n' && !in_.atEnd()) {
        malformed_ = true; // longer than any line of ours
        return false;
    }
    if (bytes[length - 1] == '\n')
        --length;
    // A CR is removed only at the very end. For "A001=5;\r\n", n is 9, the LF makes it 8 and the
    // CR makes it 7.
    if (length > 0 && bytes[length - 1] == '\r')
        --length;
    // The buffer holds room for a line end, which an LF-only line or the last one does not use.
    if (length > MaxTextLineBytes) {
        malformed_ = true;
        return false;
    }
    line = QByteArrayView(bytes, length);
    // A CR left inside means CR-only line ends. The read still returns true, so callers must check
    // LineMalformed before using the line.
    malformed_ = line.contains('\r');
    return true;
}

bool TDataTextFile::WriteLine(const QString &line) {
    if (!out_)
        return false;
    QByteArray bytes = EncodeWindows1252(line);
    // Every written line ends with CR LF, whatever the platform.
    bytes += "\r\n";
    return out_->Write(bytes);
}

bool TDataTextFile::Close() {
    // Nothing open: a write that another file's open dropped meanwhile did not succeed.
    bool ok = in_.isOpen() || out_;
    if (in_.isOpen())
        in_.close();
    if (out_) {
        // For a write, the result of putting the new file in place decides; a read-only close
        // returns true.
        ok = out_->Commit();
        out_.reset();
    }
    return ok;
}

void TDataTextFile::Discard() {
    if (out_) {
        // Cancel comes first so that the Commit, which ends the save, leaves the old file as it
        // was instead of putting the partial replacement in place.
        out_->Cancel();
        out_->Commit();
        out_.reset();
    }
}

bool TDataTextFile::IsOpen() const {
    return in_.isOpen() || out_ != nullptr;
}

// ---- Shared helpers

void ClearSectionFlags() {
    InFileInfoSection = InDriveTypeSection = InFlashNoSection = InControlModeSection = false;
    InParametersSection = InProjectNameSection = InUserNameSection = InInfoSection = false;
    // InMeterTypeSection is cleared here as well, because the other readers that share these flags
    // use it.
    InMeterTypeSection = false;
}

QString RemoveSpaces(const QString &text) {
    QString s = text;
    // Only U+0020 is removed; tabs and other blanks stay.
    s.remove(QLatin1Char(' '));
    return s;
}

QString TrimSpaces(const QString &text) {
    return TrimLeftSpaces(TrimRightSpaces(text));
}

// Exact float comparisons: a scale of 1000 gives 3 decimals, while 0.1, 5 or 0 all fall through to
// 2.
int ScaleDecimals(float scale) {
    if (scale == 1)
        return 0;
    if (scale == 10)
        return 1;
    if (scale == 100)
        return 2;
    if (scale == 1000)
        return 3;
    if (scale == 10000)
        return 4;
    return 2;
}

double ToRegisterUnits(double value, float scale) {
    // std::round rounds halves away from zero: value 1.25 with scale 10 gives 12.5 and then 13,
    // and -0.25 gives -3.
    return std::round(value * static_cast<double>(scale));
}

// ---- Writer

namespace {
const QString kQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

// Group 'A' and number 5 give "A005=" followed by the value; a number of four or more digits is
// not cut, because the field width only pads.
QString ParameterLine(const ParamRec &r, const QString &value) {
    return QString(QLatin1Char(r.Group)) + QStringLiteral("%1").arg(r.Number, 3, 10, QLatin1Char('0')) +
           QLatin1Char('=') + value;
}

// The drop-down text that program memory's value stands for, or empty after the user was told
// that none may be chosen.
QString ChoiceTextFor(const ParamRec &r, double value) {
    // Rounding first lets a stored 2.0000001 match item value 2. Slots run from 1 to ChoiceCount,
    // and ControlMode & 3 picks one of the four mode columns.
    const double wanted = std::round(value);
    for (int i = 1; i <= r.ChoiceCount; ++i) {
        if (ChoiceValue(r, i) != wanted)
            continue;
        if (r.ChoiceModes[i][ControlMode & 3])
            return r.ChoiceTexts[i];
        // A matching item that is disabled for the current mode warns, and the search goes on; if
        // no later item matches and is enabled, the not-found warning below follows as well.
        Beep();
        ShowWarning(QStringLiteral("PARAMETER SETTING DISABLED : ") + QLatin1Char(r.Group) +
                    QLatin1Char(r.SubGroup) + QStringLiteral(" NO. ") + QString::number(r.ListNo));
    }
    Beep();
    ShowWarning(QStringLiteral("PARAMETER SETTING NOT FOUND LIST NO ") + QString::number(r.ListNo) +
                QStringLiteral(" OPERTATION ABORTED!"));
    return QString();
}
} // namespace

namespace {
// The project sections the file gets: the dialog's fields when it was accepted, else the
// project's own data, so that saving never drops them. Empty when there is nothing to write.
std::optional<ProjectSections> SectionsToWrite(const std::optional<ProjectSections> &accepted) {
    ProjectSections p;
    if (accepted) {
        // An accepted dialog is taken whole, empty fields included, and the project's own data is
        // not consulted.
        p = *accepted;
    } else {
        p.Name = ProjectName;
        p.UserName = ProjectUserName;
        int last = 0;
        for (int i = 1; i <= MaxInfoLines; ++i)
            if (!ProjectInfoLines[static_cast<std::size_t>(i)].isEmpty())
                last = i;
        for (int i = 1; i <= last; ++i)
            p.InfoLines << ProjectInfoLines[static_cast<std::size_t>(i)];
    }
    bool anyInfo = false;
    for (const QString &line : p.InfoLines)
        anyInfo = anyInfo || !line.isEmpty();
    // With name, user and every information line empty, the file gets no project sections at all,
    // not even their headers.
    if (p.Name.isEmpty() && p.UserName.isEmpty() && !anyInfo)
        return std::nullopt;
    return p;
}
} // namespace

bool WriteDriveFile(decltype(ParamList) &Params, const QString &FileName) {
    // If the hook is missing or the answer is No, accepted stays empty and the project's own data
    // is written.
    std::optional<ProjectSections> accepted;
    if (ProjectInfoDialogHook &&
        MessageDlg(kQuestion, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
        accepted = ProjectInfoDialogHook();
        UserInfoCancelled = !accepted.has_value();
    }
    // The sections are settled before the file is opened, so nothing has been written while the
    // dialog is up.
    const std::optional<ProjectSections> project = SectionsToWrite(accepted);

    if (!DataTextFile.Rewrite(FileName)) {
        CheckIOResult(1);
        return false;
    }
    // The date uses the system locale's short format, so its text depends on the machine; the MODE
    // line follows OptAdvancedParameters, as does the record filter below.
    const QStringList header{
        QStringLiteral("[FILE INFO]"),
        QString(),
        QStringLiteral("FILE TYPE  : ORVI K7 FILE 1.21.00"),
        QStringLiteral("DATE       : ") +
            QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
        OptAdvancedParameters ? QStringLiteral("MODE       : Advanced Parameter Set")
                              : QStringLiteral("MODE       : Basic Parameter Set"),
        QString(),
        QStringLiteral("[DRIVE TYPE]"),
        QString(),
        DriveTypeToModelCode(DriveType),
        QString(),
        QStringLiteral("[FLASH NO.]"),
        QString(),
        QString::number(FirmwareNo),
        QString(),
        QStringLiteral("[PARAMETERS K7]"),
        QString(),
    };
    // Results of single WriteLine calls are not checked here; a failed write surfaces when Close
    // returns false.
    for (const QString &line : header)
        DataTextFile.WriteLine(line);

    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = Params[i].get();
        // Skips empty slots, records that RecordPresent rejects, and records with an advanced
        // level while only basic parameters are saved.
        if (!r || !RecordPresent(*r) || (r->AdvancedLevel > 0 && !OptAdvancedParameters))
            continue;
        const double value = r->ModeValues[ControlMode & 3];
        // Drop-down records (EditType 1) write the value with no decimals, then the unit padded to
        // 7, the name padded to 30, " - " and the item text cut to 40.
        if (r->EditType == 1) {
            const QString text = ChoiceTextFor(*r, value);
            if (text.isEmpty()) {
                // The warning has already been shown; Discard drops the partial replacement so the
                // old file stays, and no I/O error is reported.
                DataTextFile.Discard();
                return false;
            }
            DataTextFile.WriteLine(ParameterLine(*r, FormatFileValue(0, 15, value)) + PadRight(7, r->Unit) +
                                   PadRight(30, r->Name) + QStringLiteral(" - ") + CutText(text, 40));
        } else {
            // Other records write the value with as many decimals as ScaleDecimals gives for their
            // scale, then the unit padded to 7 and the name.
            DataTextFile.WriteLine(ParameterLine(*r, FormatFileValue(ScaleDecimals(r->Scale), 15, value)) +
                                   PadRight(7, r->Unit) + r->Name);
        }
    }

    if (project) {
        // A blank line, [PROJECT NAME], the name, [USER NAME], the user, a blank line and [INFO];
        // the information lines follow, and ReadDriveFile reads the same layout back.
        for (const QString &line :
             {QString(), QStringLiteral("[PROJECT NAME]"), project->Name, QStringLiteral("[USER NAME]"),
              project->UserName, QString(), QStringLiteral("[INFO]")})
            DataTextFile.WriteLine(line);
        for (const QString &line : project->InfoLines)
            DataTextFile.WriteLine(line);
    }
    // Close commits the replacement; only after it succeeds has the old file been replaced.
    if (!DataTextFile.Close()) {
        CheckIOResult(1);
        return false;
    }
    return true;
}

// ---- Reader

namespace {
void OpenSection(bool &flag) {
    // Clearing first keeps exactly one section flag on after any header.
    ClearSectionFlags();
    flag = true;
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A value line: the code, a separator at the fifth character, then digits, '-' and '.' up to a ';'
// that stands within the first 20 characters.
int ClassifyValueLine(const QString &t) {
    // The line arrives trimmed and upper-cased. Anything that does not start with A or B and three
    // digits is ignored, not an error, and the shortest accepted form is seven characters, such as
    // "A005=0;".
    if (t.size() < 7 || (t[0] != QLatin1Char('A') && t[0] != QLatin1Char('B')) || !IsDigit(t[1]) ||
        !IsDigit(t[2]) || !IsDigit(t[3]))
        return LineIgnoredParameter;
    const QChar sep = t[4];
    // The separator may be ',', ':' or '='; any other character is an error line.
    if (sep != QLatin1Char(',') && sep != QLatin1Char(':') && sep != QLatin1Char('='))
        return LineBadValue;
    // The ';' is looked for from index 5 and must lie before index 20, which leaves at most 14
    // characters for the value.
    const qsizetype end = t.indexOf(QLatin1Char(';'), 5);
    if (end < 0 || end >= 20)
        return LineBadValue;
    const QString value = t.mid(5, end - 5);
    for (const QChar c : value)
        if (!IsDigit(c) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return LineBadValue;
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return LineBadValue;
    ParsedFileLine.Group = t[0].toLatin1();
    // The number is the three digits after the group, so "B012=..." gives Group 'B' and Number 12.
    ParsedFileLine.Number = t.mid(1, 3).toInt();
    ParsedFileLine.Value = v;
    return LineValue;
}

// A firmware number: one to six digits that fit the firmware field.
int ClassifyFirmwareLine(const QString &t) {
    // Spaces inside are removed first, so "1 234" reads as 1234. The line is non-empty by now, so
    // digits is never empty.
    const QString digits = RemoveSpaces(t);
    if (digits.size() >= 7)
        return LineFirmwareTooLong;
    for (const QChar c : digits)
        if (!IsDigit(c))
            return LineFirmwareTooLong;
    const int n = digits.toInt();
    // A value above 65535, such as "70000", is rejected like a non-digit, because it must fit the
    // firmware field.
    if (n > 65535)
        return LineFirmwareTooLong;
    ParsedFileLine.FirmwareNo = n;
    return LineFirmware;
}
} // namespace

int ClassifyDriveFileLine(const QString &Line) {
    // Headers and keywords match in any case, while Line keeps its case for the name, user and
    // information text.
    const QString t = TrimSpaces(Line).toUpper();
    if (t == QLatin1String("[PARAMETERS K7]")) {
        // A parameters header that arrives too early opens no section; ReadDriveFile then stops
        // the read.
        if (!FileFirmwareSeen || !FileDriveTypeSeen)
            return LineParametersTooEarly;
        OpenSection(InParametersSection);
        return LineParametersHeader;
    }
    if (t == QLatin1String("[FILE INFO]")) {
        OpenSection(InFileInfoSection);
        return LineSectionHeader;
    }
    if (t == QLatin1String("[PROJECT NAME]")) {
        OpenSection(InProjectNameSection);
        return LineSectionHeader;
    }
    if (t == QLatin1String("[USER NAME]")) {
        OpenSection(InUserNameSection);
        return LineSectionHeader;
    }
    if (t == QLatin1String("[INFO]")) {
        OpenSection(InInfoSection);
        return LineInfoHeader;
    }
    if (t == QLatin1String("[FLASH NO.]")) {
        OpenSection(InFlashNoSection);
        return LineFlashNoHeader;
    }
    if (t == QLatin1String("[CONTROL MODE]")) {
        OpenSection(InControlModeSection);
        return LineControlModeHeader;
    }
    if (t == QLatin1String("[DRIVE TYPE]")) {
        OpenSection(InDriveTypeSection);
        return LineDriveTypeHeader;
    }

    // Checked before the empty test so blank information lines are kept. Headers are matched
    // first, so an information line spelling a header opens that section instead; beyond
    // MaxInfoLines lines go unused.
    if (InInfoSection) {
        if (InfoLineCount >= MaxInfoLines)
            return LineOther;
        FileLineText = Line;
        return LineInfo;
    }
    // Blank lines outside the information section carry nothing.
    if (t.isEmpty())
        return LineOther;
    // In the parameters section every line that is not a header is taken as a possible value line.
    if (InParametersSection)
        return ClassifyValueLine(t);
    if (InFlashNoSection)
        return ClassifyFirmwareLine(t);
    if (InControlModeSection) {
        // Only these two texts are known, in any case: V/F control gives 0 and vector control
        // gives 1.
        if (t == QLatin1String("V/F CONTROL"))
            ParsedFileLine.ControlMode = 0;
        else if (t == QLatin1String("VECTOR CONTROL"))
            ParsedFileLine.ControlMode = 1;
        else
            return LineBadControlMode;
        return LineControlMode;
    }
    if (InDriveTypeSection) {
        // ModelCodeToDriveType turns the model code into a drive type; UnknownDriveType marks a
        // code it does not know.
        const int type = ModelCodeToDriveType(t);
        if (type == UnknownDriveType)
            return LineBadDriveType;
        ParsedFileLine.DriveType = type;
        return LineDriveType;
    }
    // Every non-empty line of the section returns a name, so the last one read is the one kept.
    if (InProjectNameSection) {
        FileLineText = Line;
        return LineProjectName;
    }
    if (InUserNameSection) {
        FileLineText = Line;
        return LineUserName;
    }
    // This covers lines in [FILE INFO] and lines that stand before any header.
    return LineOther;
}

bool ApplyDriveFileParameter(decltype(ParamList) &Params, char Group, int Number, double Value) {
    // The label names the parameter by its whole code, as the file line does.
    const QString label =
        QString(QLatin1Char(Group)) + QStringLiteral("%1").arg(Number, 3, 10, QLatin1Char('0'));
    bool found = false;
    // Every record with the same group and number is updated, whatever its SubGroup, so one line
    // can set several records.
    for (int i = 1; i <= ParamCount; ++i) {
        ParamRec *r = Params[i].get();
        if (!r || r->Group != Group || r->Number != Number)
            continue;
        found = true;
        // The range is compared in register units. With Min 0, Max 10 and scale 10, the value
        // 10.04 gives 100.4, which rounds to 100 and so passes; 10.0 is stored.
        const double reg = ToRegisterUnits(Value, r->Scale);
        if (reg >= ToRegisterUnits(r->Min, r->Scale) && reg <= ToRegisterUnits(r->Max, r->Scale)) {
            // What the range check looked at is what is kept: B000=0.5 is the list's 1, not a
            // value between two of its items.
            r->TransferValue = r->Scale != 0 ? static_cast<float>(reg / static_cast<double>(r->Scale))
                                             : static_cast<float>(Value);
            continue;
        }
        // Min is stored before the question, so OK keeps Min and goes on, while Cancel also stops
        // the whole read.
        r->TransferValue = r->Min;
        if (MessageDlg(QStringLiteral("Parameter ") + label +
                           QStringLiteral(" out of range!, value will be set to minimum value!"),
                       MsgKind::Warning, MsgButtons::OKCancel) == MsgResult::Cancel) {
            FileLoadAborted = true;
            return false;
        }
    }
    // A code that no record carries asks whether to go on; OK skips the value and returns true.
    if (!found && MessageDlg(QStringLiteral("Parameter ") + label + QStringLiteral(" does not match!"),
                             MsgKind::Error, MsgButtons::OKCancel) == MsgResult::Cancel) {
        FileLoadAborted = true;
        return false;
    }
    return true;
}

namespace {
void Abort(const QString &message) {
    // The message comes first; the read loop sees the flag before the next line.
    ShowError(message);
    FileLoadAborted = true;
}
} // namespace

namespace {
// The project's name, user and information as they were before a read; put back unless the read
// succeeded, so that a file that cannot be read never wipes the project in hand.
class ProjectDataGuard {
public:
    // The snapshot must be taken before ReadDriveFile clears these fields.
    ProjectDataGuard()
        : name_(ProjectName), user_(ProjectUserName), lines_(ProjectInfoLines), count_(InfoLineCount) {}
    // Runs on every return path of ReadDriveFile, the early ones included, so only a call to Keep
    // leaves the newly read data in place.
    ~ProjectDataGuard() {
        if (kept_)
            return;
        ProjectName = name_;
        ProjectUserName = user_;
        ProjectInfoLines = lines_;
        InfoLineCount = count_;
    }
    ProjectDataGuard(const ProjectDataGuard &) = delete;
    ProjectDataGuard &operator=(const ProjectDataGuard &) = delete;
    // Returns true so ReadDriveFile can end with return project.Keep().
    bool Keep() { return kept_ = true; }

private:
    QString name_, user_;
    decltype(ProjectInfoLines) lines_;
    int count_;
    bool kept_ = false;
};
} // namespace

bool ReadDriveFile(const QString &FileName, decltype(ParamList) &Params, int Mode) {
    ProjectDataGuard project;
    for (QString &line : ProjectInfoLines)
        line.clear();
    ProjectName.clear();
    ProjectUserName.clear();
    // 0 and 99 mean that no firmware and no control mode were read. FileDriveType is not reset;
    // FileDriveTypeSeen tells whether it was read.
    FileFirmwareNo = 0;
    FileControlMode = 99;
    ClearSectionFlags();
    FileDriveTypeSeen = FileFirmwareSeen = ControlModeSeen = false;
    FileLoadAborted = false;
    InfoLineCount = 0;

    if (!DataTextFile.Reset(FileName)) {
        CheckIOResult(1);
        return false;
    }
    int lineNo = 0;
    QString line;
    // Ends at the end of the file or as soon as a message, Abort or an early parameters header
    // sets FileLoadAborted.
    while (!DataTextFile.Eof() && !FileLoadAborted) {
        const bool read = DataTextFile.ReadLine(line);
        ++lineNo;
        // Counts every physical line, blank ones included, so the number shown in messages matches
        // an editor's line number.
        FileLineNumberText = CutText(QString::number(lineNo), 6);
        // Checked before `read`, because a line that is too long comes back as a failed read and
        // would otherwise be reported as an I/O error.
        if (DataTextFile.LineMalformed()) {
            // Too long, or CR-only line ends: no line of the file can be taken from here on.
            Beep();
            // The button pressed does not matter: either one ends the read, and the guard restores
            // the project data.
            MessageDlg(QStringLiteral("Error in line : ") + FileLineNumberText + QLatin1Char('!'),
                       MsgKind::Confirmation, MsgButtons::OKCancel);
            DataTextFile.Close();
            return false;
        }
        // A read that failed while not at the end, with the line well formed, is an I/O error.
        if (!read) {
            CheckIOResult(1);
            DataTextFile.Close();
            return false;
        }
        switch (ClassifyDriveFileLine(line)) {
        case LineValue:
            // Mode 0 skips the values, but each value line is still classified, so a bad one still
            // raises its message.
            if (Mode != 0)
                ApplyDriveFileParameter(Params, ParsedFileLine.Group, ParsedFileLine.Number,
                                        ParsedFileLine.Value);
            break;
        case LineInfo:
            // InfoLineCount counts up before use, so the lines fill slots 1 and up;
            // ClassifyDriveFileLine stops at MaxInfoLines, so the index stays in range.
            ++InfoLineCount;
            ProjectInfoLines[InfoLineCount] = CutText(FileLineText, 80);
            break;
        case LineBadValue:
            Beep();
            // OK skips the bad line and reads on; Cancel stops the read.
            if (MessageDlg(QStringLiteral("Error in line : ") + FileLineNumberText + QLatin1Char('!'),
                           MsgKind::Confirmation, MsgButtons::OKCancel) == MsgResult::Cancel)
                FileLoadAborted = true;
            break;
        case LineFirmwareTooLong:
            Abort(QStringLiteral("Firmware Version NO. line Error, file transfer aborted!"));
            break;
        case LineFirmware:
            FileFirmwareNo = static_cast<Word>(ParsedFileLine.FirmwareNo);
            FileFirmwareSeen = true;
            break;
        case LineBadControlMode:
            Abort(QStringLiteral("CONTROL MODE line Error, file transfer aborted!"));
            break;
        case LineControlMode:
            FileControlMode = static_cast<Word>(ParsedFileLine.ControlMode);
            ControlModeSeen = true;
            break;
        case LineBadDriveType:
            Abort(QStringLiteral("DRIVE TYPE line Error, file transfer aborted!"));
            break;
        case LineDriveType:
            FileDriveType = ParsedFileLine.DriveType;
            FileDriveTypeSeen = true;
            break;
        case LineParametersTooEarly:
            // Both messages appear when both firmware and drive type are missing.
            if (!FileFirmwareSeen)
                ShowError(
                    QStringLiteral("Firmware Version Information must be set before parameter section!, "
                                   "file transfer aborted!"));
            if (!FileDriveTypeSeen)
                ShowError(QStringLiteral("Drive Type Information must be set before parameter section!, "
                                         "file transfer aborted!"));
            FileLoadAborted = true;
            break;
        case LineProjectName:
            ProjectName = CutText(FileLineText, 60);
            break;
        case LineUserName:
            ProjectUserName = CutText(FileLineText, 60);
            break;
        default:
            break;
        }
    }
    DataTextFile.Close();
    // The guard restores the project data on this and the next two returns.
    if (FileLoadAborted)
        return false;
    // These checks run after the whole file, so a file without a parameters section still needs
    // both of these sections.
    if (!FileDriveTypeSeen) {
        ShowError(QStringLiteral("DRIVE TYPE INFORMATION MISSING!"));
        return false;
    }
    if (!FileFirmwareSeen) {
        ShowError(QStringLiteral(" Firmware Version MISSING!"));
        return false;
    }
    return project.Keep();
}
