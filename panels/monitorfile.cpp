/*
 * Saves and loads the monitor panel's setup file, which holds the four signal and node choices and
 * the meter types, tagged with the drive model and flash number they were made for. Saving runs
 * MonitorSetupOf, then MonitorFileLines, then WriteMonitorFile. Loading has ReadMonitorFile hand
 * each line to ClassifyMonitorFileLine. That function tracks the current section in shared flags
 * and stores what it parses in SignalFileValues, FileFirmwareNo and FileDriveType. Loadsetup1Click
 * then applies those values to the panel, but only when the file's model and flash number match
 * the ones in use.
 */
#include "panels/monitorfile.h"

#include "model/drivesize.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {
const QString kExtension = QStringLiteral(".K7M");
const QString kFilter = QStringLiteral("K7 Monitor Files (*.K7M)");

// Each field is six characters wide, because arg(value, 2) pads to two with a blank. For example,
// key 'S' with values 3, 12, 0, 7 gives "S1= 3;S2=12;S3= 0;S4= 7;". ReadKeyedLine reads fields at
// exactly these offsets.
QString Field(char key, const std::array<int, 5> &values) {
    QString line;
    for (int n = 1; n <= 4; ++n)
        line += QLatin1Char(key) + QString::number(n) + QLatin1Char('=') +
                QStringLiteral("%1").arg(values[size_t(n)], 2) + QLatin1Char(';');
    return line;
}

// Every header first drops all section state and then raises only its own flag. With nullptr no
// section is active, so the lines under that header fall through to MonLineOther.
void EnterSection(bool *flag) {
    ClearSectionFlags();
    SignalFileFlags[0] = false;
    if (flag)
        *flag = true;
}

// One two-character value of an S or M line: digits, a leading blank allowed.
bool FieldValue(const QString &field, int &value) {
    // The leading blank comes from Field's two-wide padding, so " 3" reads as 3.
    const QString digits = field.startsWith(QLatin1Char(' ')) ? field.mid(1) : field;
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    value = digits.toInt();
    return true;
}

// An S or M line: the key letter, the monitor digit and ";" in their places, four values each
// within [0, limit). False: the line is bad.
bool ReadKeyedLine(const QString &t, QChar key, int limit, int firstValue) {
    // Field n (0..3) starts at 6n: the key is at 6n, the monitor digit at 6n+1 and the ';' at
    // 6n+5. The caller's check that the line is at least 24 long keeps t[23] in range.
    for (int n = 0; n < 4; ++n) {
        const int at = n * 6;
        if (t[at] != key || t[at + 1] != QLatin1Char(char('1' + n)) || t[at + 5] != QLatin1Char(';'))
            return false;
    }
    // The values sit at 6n+3 and 6n+4. With firstValue 6 they land in SignalFileValues[6..9], and
    // with 12 in [12..15], which are the slots Loadsetup1Click reads back as 5+n and 11+n.
    for (int n = 0; n < 4; ++n) {
        int v = 0;
        if (!FieldValue(t.mid(n * 6 + 3, 2), v) || v >= limit)
            return false;
        SignalFileValues[size_t(firstValue + n)] = v;
    }
    return true;
}

// The flash number may carry blanks, so "1 000" reads as 1000. It must be at most six digits and
// no more than 65535 so that it fits a Word; anything else is MonLineFlashNoBad.
int FirmwareLine(const QString &t) {
    const QString digits = RemoveSpaces(t);
    if (digits.isEmpty())
        return MonLineOther;
    if (digits.size() > 6)
        return MonLineFlashNoBad;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return MonLineFlashNoBad;
    const int n = digits.toInt();
    if (n > 65535)
        return MonLineFlashNoBad;
    FileFirmwareNo = Word(n);
    return MonLineFlashNo;
}
} // namespace

// A combo with no selection (index -1) is saved as item 0 with the first item's text. Meter types
// are clamped to 0..4, the same range the loader accepts.
MonitorSetupData MonitorSetupOf(const TMoni &panel) {
    MonitorSetupData s;
    for (int n = 1; n <= 4; ++n) {
        const QComboBox *sig = panel.MonSig[size_t(n)];
        const QComboBox *node = panel.Node[size_t(n)];
        s.SignalItem[size_t(n)] = std::max(0, sig->currentIndex());
        s.SignalText[size_t(n)] = sig->currentIndex() >= 0 ? sig->currentText() : sig->itemText(0);
        s.NodeItem[size_t(n)] = std::max(0, node->currentIndex());
        s.NodeText[size_t(n)] = node->currentIndex() >= 0 ? node->currentText() : node->itemText(0);
        s.MeterType[size_t(n)] = std::clamp(panel.Settings.MeterType[size_t(n)], 0, 4);
    }
    return s;
}

// The drive type and flash number sections are written before the signals section because the
// reader refuses a signals header that comes earlier than both.
QStringList MonitorFileLines(const MonitorSetupData &setup, const QDate &date) {
    QStringList lines{
        QStringLiteral("[FILE INFO]"), QString(), QStringLiteral("FILE TYPE  : ORVI K7 FILE 1.21.00"),
        QStringLiteral("DATE       : ") + QLocale::system().toString(date, QLocale::ShortFormat), QString()};
    for (int n = 1; n <= 4; ++n)
        lines << QStringLiteral("Signal %1 : ").arg(n) + setup.SignalText[size_t(n)];
    lines << QString();
    for (int n = 1; n <= 4; ++n)
        lines << QStringLiteral("Node %1 : ").arg(n) + setup.NodeText[size_t(n)];
    lines << QString() << QStringLiteral("[DRIVE TYPE]") << QString() << DriveTypeToModelCode(DriveType)
          << QString() << QStringLiteral("[FLASH NO.]") << QString() << QString::number(FirmwareNo)
          << QString() << QStringLiteral("[MONITOR SIGNALS K7]") << QString() << Field('S', setup.SignalItem)
          << QString() << QStringLiteral("[MONITOR NETWORK NODES]") << QString() << Field('N', setup.NodeItem)
          << QString() << QStringLiteral("[METER TYPE SETUP]") << QString() << Field('M', setup.MeterType);
    return lines;
}

// A failure to open or to close the file is reported through CheckIOResult and returns false.
bool WriteMonitorFile(const QString &FileName, const MonitorSetupData &setup, const QDate &date) {
    if (!DataTextFile.Rewrite(FileName)) {
        CheckIOResult(1);
        return false;
    }
    for (const QString &line : MonitorFileLines(setup, date))
        DataTextFile.WriteLine(line);
    if (!DataTextFile.Close()) {
        CheckIOResult(1);
        return false;
    }
    return true;
}

// Headers are matched after trimming and upper-casing, so case and surrounding blanks do not
// matter. Header recognition comes before any section check, so a header always ends the section
// it appears in.
int ClassifyMonitorFileLine(const QString &Line, int SignalItems) {
    const QString t = TrimSpaces(Line).toUpper();
    if (t == QLatin1String("[CONTROL MODE]")) {
        EnterSection(&InControlModeSection);
        return MonLineControlModeHeader;
    }
    if (t == QLatin1String("[DRIVE TYPE]")) {
        EnterSection(&InDriveTypeSection);
        return MonLineSectionHeader;
    }
    if (t == QLatin1String("[MONITOR NETWORK NODES]")) {
        EnterSection(nullptr);
        return MonLineSectionHeader;
    }
    if (t == QLatin1String("[METER TYPE SETUP]")) {
        EnterSection(&InMeterTypeSection);
        return MonLineSectionHeader;
    }
    if (t == QLatin1String("[FLASH NO.]")) {
        EnterSection(&InFlashNoSection);
        return MonLineFlashNoHeader;
    }
    if (t == QLatin1String("[FILE INFO]")) {
        EnterSection(&InFileInfoSection);
        return MonLineFileInfoHeader;
    }
    if (t == QLatin1String("[INFO]")) {
        EnterSection(&InInfoSection);
        return MonLineInfoHeader;
    }
    // FileFirmwareSeen and FileDriveTypeSeen are set by ReadMonitorFile when it sees the value
    // lines, so this check covers both lines actually read, not just their headers.
    if (t == QLatin1String("[MONITOR SIGNALS K7]")) {
        if (!FileFirmwareSeen || !FileDriveTypeSeen)
            return MonLineSignalsTooEarly;
        EnterSection(nullptr);
        SignalFileFlags[0] = true;
        return MonLineSignalHeader;
    }

    // Every non-empty line in this section overwrites FileDriveType, so the last one wins.
    if (InDriveTypeSection) {
        if (t.isEmpty())
            return MonLineOther;
        FileDriveType = ModelCodeToDriveType(t);
        return MonLineDriveType;
    }
    if (InFlashNoSection)
        return FirmwareLine(t);
    if (SignalFileFlags[0] || InMeterTypeSection) {
        if (t.isEmpty())
            return MonLineOther;
        // A line shorter than the four six-character fields is ignored rather than treated as an
        // error.
        if (t.size() < 24)
            return MonLineIgnored;
        const bool signalLine = SignalFileFlags[0];
        // A signal index must be below SignalItems, the size of the current signal list, and a
        // negative count allows none. A meter type must be below 5.
        if (!ReadKeyedLine(t, QLatin1Char(signalLine ? 'S' : 'M'), signalLine ? std::max(0, SignalItems) : 5,
                           signalLine ? 6 : 12))
            return MonLineBad;
        return signalLine ? MonLineSignals : MonLineMeterTypes;
    }
    // The raw, untrimmed text of the last unclassified line is kept in FileLineText.
    FileLineText = Line;
    return MonLineOther;
}

// All shared parse state is reset first, so nothing from an earlier load can satisfy this one's
// checks.
bool ReadMonitorFile(const QString &FileName, int SignalItems) {
    ClearSectionFlags();
    SignalFileFlags.fill(false);
    FileFirmwareSeen = FileDriveTypeSeen = ControlModeSeen = MeterTypesSeen = false;
    FileFirmwareNo = 0;
    FileControlMode = 99;
    FileLoadAborted = false;
    InfoLineCount = 0;
    if (!DataTextFile.Reset(FileName)) {
        CheckIOResult(1);
        return false;
    }
    int lineNo = 0;
    QString line;
    while (!DataTextFile.Eof()) {
        // FileLoadAborted is raised by the flash-number and too-early cases below. It is checked
        // here before the next line is read, so a load that was aborted stops one line later.
        if (FileLoadAborted) {
            DataTextFile.Close();
            return false;
        }
        const bool read = DataTextFile.ReadLine(line);
        ++lineNo;
        // Too long, or CR-only line ends: the line is wrong, as a line that the reader refuses.
        const bool malformed = DataTextFile.LineMalformed();
        if (!read && !malformed) {
            CheckIOResult(1);
            DataTextFile.Close();
            return false;
        }
        // A bad line always fails the load. The prompt's Cancel only decides whether
        // FileLoadAborted is also left raised.
        switch (malformed ? MonLineBad : ClassifyMonitorFileLine(line, SignalItems)) {
        case MonLineBad:
            if (MessageDlg(QStringLiteral("Error in line : %1 !").arg(lineNo), MsgKind::Confirmation,
                           MsgButtons::OKCancel) == MsgResult::Cancel)
                FileLoadAborted = true;
            DataTextFile.Close();
            return false;
        case MonLineFlashNoBad:
            ShowError(QStringLiteral("FLASH NO. line Error, file transfer aborted !"));
            FileLoadAborted = true;
            break;
        case MonLineFlashNo:
            FileFirmwareSeen = true;
            break;
        case MonLineDriveType:
            FileDriveTypeSeen = true;
            break;
        case MonLineSignalsTooEarly:
            if (!FileFirmwareSeen)
                ShowError(QStringLiteral("Flash number Information must be set before parameter section !, "
                                         "file transfer aborted !"));
            if (!FileDriveTypeSeen)
                ShowError(QStringLiteral("Drive Type Information must be set before parameter section !, "
                                         "file transfer aborted !"));
            FileLoadAborted = true;
            break;
        case MonLineSignals:
            SignalFileFlags[7] = true;
            break;
        case MonLineMeterTypes:
            MeterTypesSeen = true;
            break;
        default:
            break;
        }
    }
    if (!DataTextFile.Close()) {
        CheckIOResult(1);
        return false;
    }
    if (FileLoadAborted)
        return false;
    // Success needs the flash number, the drive type and at least one valid S line. When something
    // is missing, only the first of these messages applies, checked in the order drive type, flash
    // number, signals.
    if (FileFirmwareSeen && FileDriveTypeSeen && SignalFileFlags[7])
        return true;
    if (!FileDriveTypeSeen)
        ShowError(QStringLiteral("DRIVE TYPE INFORMATION MISSING !"));
    else if (!FileFirmwareSeen)
        ShowError(QStringLiteral(" FLASH NUMBER MISSING !"));
    else
        ShowError(QStringLiteral(" SIGNAL INFORMATION MISSING !"));
    return false;
}

// ---- The panel's commands

void TMoni::Savesetup1Click() {
    // The loop is stopped before the prompt so that no reads run while the file is being written.
    STOPBClick();
    // The project's name with the panel's extension, so that accepting it brings no warning.
    QString proposed = QStringLiteral("K7PROJECT.K7M");
    if (!CurrentFileName.isEmpty()) {
        const QFileInfo project(CurrentFileName);
        // For example, a current file "/p/plant.k7p" proposes "/p/plant.K7M", keeping its
        // directory and the name before its last dot.
        proposed = CurrentFileName.left(CurrentFileName.size() - project.fileName().size()) +
                   project.completeBaseName() + kExtension;
    } else if (!ProjectName.isEmpty()) {
        proposed = ProjectName.endsWith(kExtension) ? ProjectName : ProjectName + kExtension;
    }
    QString name =
        Messages().SaveFileName(QStringLiteral("Save K7 Monitor Files"), proposed, kFilter, QString());
    if (name.isEmpty())
        return;
    // Only a dot after the last '/' counts as an extension, so a dot in a directory name is left
    // alone. Any extension is replaced, so "/d/a.txt" becomes "/d/a.K7M". The comparison is
    // case-sensitive, so ".k7m" also warns.
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart) {
        if (name.mid(dot) != kExtension)
            ShowWarning(
                QStringLiteral("The Extension specified does not match the monitor panel's file extension, "
                               "the program will automatically update the specified extension to the "
                               "correct extension."));
        name.truncate(dot);
    }
    name += kExtension;
    // An existing file is replaced only on an explicit Yes.
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    WriteMonitorFile(name, MonitorSetupOf(*this));
}

void TMoni::Loadsetup1Click() {
    // The loop is stopped only while online; offline, the load goes ahead without stopping
    // anything.
    if (CommOnline)
        STOPBClick();
    const QString name =
        Messages().OpenFileName(QStringLiteral("Open File"), QStringLiteral("*.K7M"), kFilter);
    if (name.isEmpty() || !ReadMonitorFile(name, MonitorSignalCount))
        return;
    // The signal indexes count in the list of one model and firmware; in another list they
    // would pick other signals under the same names.
    if (FileDriveType != DriveType || FileFirmwareNo != FirmwareNo) {
        ShowError(QStringLiteral("This monitor setup was saved for drive %1 with flash number %2; the drive "
                                 "model in use is %3 with flash number %4. Nothing was opened.")
                      .arg(DriveTypeToModelCode(FileDriveType), QString::number(FileFirmwareNo),
                           DriveTypeToModelCode(DriveType), QString::number(FirmwareNo)));
        return;
    }
    // The signal choices are taken from SignalFileValues[6..9], as stored by ReadKeyedLine with
    // firstValue 6.
    if (SignalFileFlags[7])
        for (int n = 1; n <= 4; ++n)
            MonSig[size_t(n)]->setCurrentIndex(int(std::lround(SignalFileValues[size_t(5 + n)])));
    if (MeterTypesSeen) {
        // The flag stays false while each slot's stored type is applied through MonitorSetup, and
        // it is restored afterwards.
        MonitorShowMeterDialog = false;
        for (int n = 1; n <= 4; ++n) {
            const int type = int(std::lround(SignalFileValues[size_t(11 + n)]));
            // A slot whose stored type is outside 0..4 keeps its current meter.
            if (type < 0 || type > 4)
                continue;
            Settings.MeterType[size_t(n)] = type;
            MonitorSetup(n);
        }
        MonitorShowMeterDialog = true;
    }
}
