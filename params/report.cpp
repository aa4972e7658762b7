/*
 * Builds the parameter report behind the overview window's print and export entries. A short-lived
 * TOVRV is filled by Build, which picks one of three row builders by the overview kind. Each
 * builder walks the 1-based parameter table, filters it with Listed and turns values into three
 * parallel columns of text. Content then drains those rows through REP1BeforePrint and
 * REP1NeedData into a ReportContent. PrintOverview previews or prints that content, ExportOverview
 * writes it in one of the formats of OverviewExportFormats, and the OverviewReportOpen flag keeps
 * a second print or preview from starting while one runs.
 */
#include "params/report.h"

#include "model/ctltable.h"
#include "model/drivesize.h"
#include "params/search.h"
#include "platform/messages.h"
#include "platform/reportpreview.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/winv2.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPrinter>
#include <QProgressDialog>

#include <cmath>

// PrintOverview calls this when it is set and otherwise uses DefaultInformationText; exports use
// neither.
std::function<QStringList()> ProjectInformationTextHook;

namespace {
const QString kNotPresent = QStringLiteral("Parameter List not present!");
const QString kFooter = QStringLiteral("K7 Link Software - ORVI");

// "A005 ": group letter, number in three digits, a blank.
QString ParamCodeText(const ParamRec &r) {
    // Example: Group 'A' and Number 5 give "A005 "; a four-digit number such as 1234 gives "A1234
    // ", one character wider than the others.
    return QLatin1Char(r.Group) + QStringLiteral("%1 ").arg(r.Number, 3, 10, QLatin1Char('0'));
}

// The common filters of the parameter lists.
bool Listed(const ParamRec &r, int mode) {
    // A parameter is listed only if it is present in the mode (the low two bits of mode), not
    // hidden, and built for the current firmware, where FirmwareIndex must be within 0..255 before
    // its bit is tested. It must also be a basic parameter, or advanced ones must be switched on.
    return r.ModePresent[size_t(mode & 3)] && !r.Hidden && FirmwareIndex >= 0 && FirmwareIndex <= 255 &&
           r.FirmwareSet.test(size_t(FirmwareIndex)) && (r.AdvancedLevel == 0 || OptAdvancedParameters);
}

QString NumberWithoutZeros(const ParamRec &r) {
    // Used in the warning texts, where A005 reads as "A5".
    return QString::number(r.Number);
}

// found turns true at the first allowed match and later matches do not clear it; text always holds
// the last match.
struct ChoiceMatch {
    QString text;
    bool found = false;
};

// The choice whose value is the rounded `v`; a later match replaces an earlier one. With a
// `disabledWarning`, a match the mode does not allow is told and does not count as found.
ChoiceMatch LookUpChoice(const ParamRec &r, float v, int mode, const QString &disabledWarning) {
    ChoiceMatch result;
    // Rounding makes 2.6 look for choice value 3 and 2.4 look for 2; the loop stops at
    // MaxChoiceSlots even when ChoiceCount is larger.
    const long wanted = std::lround(v);
    for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i) {
        if (ChoiceValue(r, i) != wanted)
            continue;
        // Texts are cut to 45 characters to fit the setting column.
        result.text = r.ChoiceTexts[size_t(i)].left(45);
        // An empty warning is the comparison's drive side: there any match counts, whatever the
        // mode allows. A refused match still leaves its text in result.text, so callers go by
        // found and not by the text.
        if (disabledWarning.isEmpty() || r.ChoiceModes[size_t(i)][size_t(mode & 3)]) {
            result.found = true;
        } else {
            Beep();
            ShowWarning(disabledWarning);
        }
    }
    return result;
}

// The setting text of a record by its edit type; `ok` false for an edit type that prints nothing.
QString SettingText(const ParamRec &r, float v, bool &ok) {
    ok = true;
    switch (r.EditType) {
    case 0:
        // Edit type 1, the list type, never reaches this function; callers send it to
        // ProgramChoiceText instead.
        return FormatReportValue(r.Scale, v) + QLatin1Char(' ') + r.Unit;
    case 2:
        return FormatReportParameterRef(v);
    default:
        // Callers drop the row when ok is false, so parameters of other edit types never appear in
        // the report.
        ok = false;
        return QString();
    }
}

// The program's list value, told when the mode forbids it or the list lacks it; a missing one is
// marked in the row so that the report goes on.
QString ProgramChoiceText(const ParamRec &r, float v, int mode, const QString &disabled,
                          const QString &missing) {
    const ChoiceMatch c = LookUpChoice(r, v, mode, disabled);
    if (c.found)
        return c.text;
    // A choice the mode refuses raises two warnings: first the disabled one from LookUpChoice,
    // then this missing one.
    Beep();
    ShowWarning(missing);
    return NotFoundInListText(v);
}

QStringList DefaultInformationText() {
    QStringList lines;
    for (int i = 1; i <= MaxInfoLines; ++i)
        lines << ProjectInfoLines[size_t(i)];
    // Only trailing blank lines are dropped, so blank lines between filled ones keep the text's
    // layout; index 0 of ProjectInfoLines is never read.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

QString FormatReportValue(float Scale, float Value) {
    // The sign is kept as the number has it: a negative zero prints as "-0.0".
    QString text = QString::number(std::fabs(double(Value)), 'f', ScaledValueDecimals(Scale));
    if (std::signbit(Value))
        text.prepend(QLatin1Char('-'));
    // Only the first ten characters are kept, so a longer number loses its rightmost digits
    // instead of widening the column.
    return text.left(10);
}

QString FormatReportParameterRef(float Value) {
    // "None" stays when no parameter of the current mode and firmware has the referenced register.
    QString text = QStringLiteral("None");
    const Word wanted = Word(std::lround(Value));
    // Every parameter is checked and the last match wins; index 0 of the table is skipped, as in
    // the other walks.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[size_t(i)].get();
        // The value is the register number + 1, as on the screen.
        if (!r || Word(r->Tag + 1) != wanted || !r->ModePresent[size_t(ControlMode & 3)] ||
            FirmwareIndex < 0 || FirmwareIndex > 255 || !r->FirmwareSet.test(size_t(FirmwareIndex)))
            continue;
        // Letter, sub-group letter and number, five characters: A0005, A0015, and A150 with a blank.
        const QString code = r->Number < 100
                                 ? QString(QLatin1Char(r->Group)) + QLatin1Char(r->SubGroup) +
                                       QStringLiteral("%1").arg(r->Number, 3, 10, QLatin1Char('0'))
                                 : QLatin1Char(r->Group) + QString::number(r->Number) + QLatin1Char(' ');
        // Both forms are five characters for numbers below 1000; for a four-digit number, left(5)
        // drops the trailing blank.
        text = code.left(5);
    }
    return text;
}

QString NotFoundInListText(float Value) {
    // Example: 7.4 gives "NOT FOUND IN LIST (value 7)".
    return QStringLiteral("NOT FOUND IN LIST (value %1)").arg(std::lround(Value));
}

// ---- Rows

void TOVRV::Clear() {
    // ReportRowIndex is reset so that a rebuilt list is read from its first row.
    ReportDescriptionLines.clear();
    ReportSettingLines.clear();
    ReportDriveLines.clear();
    ReportRowIndex = 0;
}

void TOVRV::AddRow(const QString &description, const QString &setting, const QString &drive) {
    // The three lists grow together, so entry i of each belongs to the same row; REP1NeedData
    // relies on this.
    ReportDescriptionLines << description;
    ReportSettingLines << setting;
    ReportDriveLines << drive;
}

void TOVRV::AddDriveRows(const QString &typeCaption, int DriveType, int firmwareNo) {
    AddRow(typeCaption + DriveTypeToText(DriveType), QString(), QString());
    AddRow(QStringLiteral("Firmware Version: ") + FirmwareText(firmwareNo), QString(), QString());
    // The blank third row separates this header block from what follows.
    AddRow(QString(), QString(), QString());
}

void TOVRV::AddParameterRow(const ParamRec &r, char &lastGroup, const QString &setting,
                            const QString &drive) {
    // lastGroup lives in the caller's loop. Starting it at 0 gives the first parameter a heading,
    // and a group that comes back after another one gets a second heading.
    if (r.Group != lastGroup) {
        AddRow(QLatin1Char('[') + GroupTitle(r.Group) + QLatin1Char(']'), QString(), QString());
        lastGroup = r.Group;
    }
    // The entry is indented four spaces under its heading, and the name is padded to 55 characters
    // so that the settings line up.
    AddRow(QStringLiteral("    ") + ParamCodeText(r) + PadRight(55, r.Name), setting, drive);
}

void TOVRV::VIEWPARAMETERTABLE(const decltype(ParamList) &List, int Mode, int Kind, int DriveType,
                               const OverviewReportSource &Source) {
    Clear();
    // An empty table still gives one row, so preview and export show a message instead of an empty
    // page.
    if (ParamCount == 0) {
        ShowWarning(kNotPresent);
        AddRow(QStringLiteral("No Parameters available!"), QString(), QString());
        return;
    }
    AddDriveRows(QStringLiteral("Drive Type: "), DriveType, FirmwareNo);
    // An extra blank row after the drive rows; the modified-parameters list has no such row.
    AddRow(QString(), QString(), QString());
    char last = 0;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = List[size_t(i)].get();
        if (!r || !Listed(*r, Mode))
            continue;
        // Kind 1 shows the value read from the drive; any other kind shows the program's value for
        // the mode.
        const float v = Kind == 1 ? r->TransferValue : r->ModeValues[size_t(Mode & 3)];
        const QString code = ParamCodeText(*r);
        QString setting;
        if (r->EditType == 1) {
            // The id reads like "A5" in the warnings.
            const QString id = QLatin1Char(r->Group) + NumberWithoutZeros(*r);
            setting = ProgramChoiceText(*r, v, Mode, QStringLiteral("PARAMETER SETTING DISABLED : ") + id,
                                        QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + id);
        } else {
            bool ok = false;
            setting = SettingText(*r, v, ok);
            if (!ok)
                continue;
        }
        // The line tested for the search list is the code, the padded name and the setting, so a
        // term can match a unit or choice text as well as a name. Kind 9 without a match function
        // lists everything.
        if (Kind == 9 && Source.SearchMatch &&
            !Source.SearchMatch(Source.SearchText, code + PadRight(55, r->Name) + QLatin1Char(' ') + setting))
            continue;
        AddParameterRow(*r, last, setting, QString());
    }
}

void TOVRV::VIEWPARAMETERTABLE_DEFAULT(const decltype(ParamList) &List, int Mode, int Kind, int DriveType) {
    Clear();
    if (ParamCount == 0) {
        ShowWarning(kNotPresent);
        AddRow(QStringLiteral("No Parameters available!"), QString(), QString());
        return;
    }
    AddDriveRows(QStringLiteral("Drive Type: "), DriveType, FirmwareNo);
    char last = 0;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = List[size_t(i)].get();
        // A parameter is skipped when its program value for the mode exactly equals its active
        // default (a float comparison). This test uses the mode value even when Kind 1 prints the
        // drive value.
        if (!r || !Listed(*r, Mode) || r->ActiveDefault == r->ModeValues[size_t(Mode & 3)])
            continue;
        const float v = Kind == 1 ? r->TransferValue : r->ModeValues[size_t(Mode & 3)];
        QString setting;
        if (r->EditType == 1) {
            // Here the id reads "A NO. 5".
            const QString id = QLatin1Char(r->Group) + QStringLiteral(" NO. ") + NumberWithoutZeros(*r);
            setting = ProgramChoiceText(*r, v, Mode, QStringLiteral("PARAMETER SETTING DISABLED : ") + id,
                                        QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + id);
        } else {
            bool ok = false;
            setting = SettingText(*r, v, ok);
            if (!ok)
                continue;
        }
        AddParameterRow(*r, last, setting, QString());
    }
}

void TOVRV::COMPARE_TABLE(const decltype(ParamList) &List, int Mode, int ProgramDriveType,
                          Word DriveFirmwareNo, int DriveDriveType) {
    // There is no empty-table check here, so with ParamCount 0 only the two header blocks appear.
    Clear();
    // The program side uses the loaded firmware number; the drive side uses the identified drive's
    // number from the source.
    AddDriveRows(QStringLiteral("Program Drive Type: "), ProgramDriveType, FirmwareNo);
    AddDriveRows(QStringLiteral("Drive Type: "), DriveDriveType, DriveFirmwareNo);
    char last = 0;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = List[size_t(i)].get();
        if (!r || !Listed(*r, Mode))
            continue;
        const float program = r->ModeValues[size_t(Mode & 3)];
        const float drive = r->TransferValue;
        // Only differing values are listed; equal floats skip the row.
        if (drive == program)
            continue;
        QString programText, driveText;
        if (r->EditType == 1) {
            const QString id = QLatin1Char(r->Group) + QStringLiteral(" NO. ") + NumberWithoutZeros(*r);
            programText =
                ProgramChoiceText(*r, program, Mode, QStringLiteral("PARAMETER SETTING DISABLED : ") + id,
                                  QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + id);
            // The empty warning makes the lookup ignore the mode, so a drive-side choice that the
            // mode refuses still shows its text.
            const ChoiceMatch d = LookUpChoice(*r, drive, Mode, QString());
            if (d.found) {
                driveText = d.text;
            } else {
                Beep();
                ShowWarning(QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + id);
                driveText = NotFoundInListText(drive);
            }
        } else {
            bool ok = false;
            programText = SettingText(*r, program, ok);
            if (!ok)
                continue;
            // The edit type is the same as on the program side, so ok is already true here.
            driveText = SettingText(*r, drive, ok);
        }
        AddParameterRow(*r, last, programText, driveText);
    }
}

void TOVRV::REP1BeforePrint() {
    ReportRowIndex = 0;
}

bool TOVRV::REP1NeedData() {
    const int rows = int(ReportDescriptionLines.size());
    const bool more = ReportRowIndex < rows;
    if (more) {
        QRLabel1 = ReportDescriptionLines[ReportRowIndex];
        QRLabel2 = ReportSettingLines.value(ReportRowIndex);
        QRLabel5 = ReportDriveLines.value(ReportRowIndex);
        // Example: with 4 rows, Progress goes 0, 25, 50, 75 and then 100 on the call that returns
        // false; with no rows, the first call returns false without dividing.
        Progress = ReportRowIndex * 100 / rows;
    } else {
        Progress = 100;
    }
    // The index also moves past the end, so further calls keep returning false until
    // REP1BeforePrint runs.
    ++ReportRowIndex;
    return more;
}

ReportContent TOVRV::Content() {
    ReportContent c;
    c.Title = Title;
    c.Information = CommentInfo;
    c.ProjectLabel = PROJECTLABELREP;
    c.Headings = {QStringLiteral("Parameter Description"), ValueLabel, ValueLabel2};
    // All rows are read here in one pass, which leaves the row index past the end.
    REP1BeforePrint();
    while (REP1NeedData())
        c.Rows.push_back({QRLabel1, QRLabel2, QRLabel5});
    c.DateText = DateText;
    c.TimeText = TimeText;
    c.FooterLine = FooterLine;
    return c;
}

void TOVRV::SetDateTimeFooter() {
    // "mm/dd/yyyy" and the time with the system's separators, as the event log writes them.
    const QString stamp = EventLogTimeStamp(QDateTime::currentDateTime());
    // The stamp is split at fixed positions: ten characters of date, one separator skipped, and
    // the rest is the time.
    DateText = stamp.left(10);
    TimeText = stamp.mid(11);
    FooterLine = kFooter;
}

bool TOVRV::Build(const OverviewReportSource &Source, const QString &exportTo) {
    const bool exporting = !exportTo.isEmpty();
    // set fills the bands; an export puts the file name into its event-log text, while a print
    // uses the fixed preview text.
    auto set = [&](const char *title, const char *label, const char *label2, const char *printLine,
                   const char *exportLine) {
        Title = QString::fromLatin1(title);
        ValueLabel = QString::fromLatin1(label);
        ValueLabel2 = QString::fromLatin1(label2);
        EventLogLine =
            exporting ? QString::fromLatin1(exportLine) + exportTo : QString::fromLatin1(printLine);
    };
    switch (Source.Kind) {
    case 0:
    // Kinds 0 and 4 give the same program-memory overview.
    case 4:
        set("Parameter Settings Overview", "Parameter Setting", "",
            "Overview parameter settings print preview", "Parameter overview exported to ");
        // Source is passed for every list, but its search filter only acts when the Kind argument
        // is 9.
        VIEWPARAMETERTABLE(ParamList, ControlMode, 0, DriveType, Source);
        return true;
    case 1:
        set("Drive Settings Overview", "Parameter Setting", "", "Overview drive settings print preview",
            "Drive parameter overview exported to ");
        VIEWPARAMETERTABLE(ParamList, ControlMode, 1, DriveType, Source);
        return true;
    case 2:
        set("Parameter Settings Comparison", "Program Setting", "Drive Setting",
            "Overview parameter settings comparison print preview",
            "Parameter comparison overview exported to ");
        COMPARE_TABLE(ParamList, ControlMode, DriveType, Source.DriveFirmwareNo, Source.DriveDriveType);
        return true;
    case 5:
        set("Modified Parameters", "Program Setting", "",
            "Overview modified parameter settings print preview",
            "Overview modified parameter settings export to ");
        VIEWPARAMETERTABLE_DEFAULT(ParamList, ControlMode, 0, DriveType);
        return true;
    case 9:
        set("Parameter Search Overview", "Parameter Setting", "", "Overview parameter search print preview",
            "Overview parameter search export to ");
        VIEWPARAMETERTABLE(ParamList, ControlMode, 9, DriveType, Source);
        return true;
    default:
        // An unknown kind leaves no rows and an empty title and event-log line, so PrintOverview
        // logs nothing and previews under "Print Preview".
        Clear();
        return false;
    }
}

// ---- The overview window's entries

OverviewReportSource CurrentOverviewReportSource() {
    OverviewReportSource source;
    // The source copies the overview's state at the moment of the call; the hooks below call this
    // at each use, so a print reflects the list shown then.
    source.Kind = OverviewKind;
    source.SearchText = OverviewSearchText;
    source.SearchMatch = MatchSearchTerms;
    source.DriveFirmwareNo = Word(DifferencesDriveFirmwareNo);
    source.DriveDriveType = DifferencesDriveType;
    return source;
}

void InstallOverviewReportHooks() {
    OverviewPrintHook = [](int action) { PrintOverview(action, CurrentOverviewReportSource()); };
    OverviewExportHook = [](int format) {
        const auto &formats = OverviewExportFormats();
        // format is an index into the menu table; an index outside it does nothing.
        if (format >= 0 && format < int(formats.size()))
            ExportOverview(formats[size_t(format)].Format, CurrentOverviewReportSource());
    };
    if (PRMVIEW1)
        PRMVIEW1->UpdateHookedEntries();
}

// ---- Print, preview, printer setup

void PrintOverview(int Action, const OverviewReportSource &Source) {
    // Only one report runs at a time: the flag stays set for the whole preview or print below.
    if (OverviewReportOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the overview window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    if (!PrinterReadyForPrinting(&ApplicationPrinter()))
        return;
    TOVRV OVRV;
    const bool hasReport = OVRV.Build(Source);
    if (!ProjectName.isEmpty())
        OVRV.PROJECTLABELREP = QStringLiteral("Project: ") + ProjectName;
    OVRV.SetDateTimeFooter();
    OVRV.CommentInfo = ProjectInformationTextHook ? ProjectInformationTextHook() : DefaultInformationText();

    // The flag is set before the modal preview runs, so a print asked for from inside it hits the
    // check above; it is cleared after the switch, whatever the action.
    OverviewReportOpen = true;
    // The event log is written before the action runs, even for printer setup or a cancelled print
    // target.
    if (hasReport)
        AddToEventLog(OVRV.EventLogLine);
    // Content drains the rows once here; layout keeps them for the preview or the printer.
    const ReportLayout layout(OVRV.Content());
    switch (Action) {
    case 0: {
        TReportPreview preview(layout, OVRV.Title.isEmpty() ? QStringLiteral("Print Preview") : OVRV.Title);
        Messages().RunDialog(preview, QStringLiteral("ReportPreview"), OVRV.Title);
        break;
    }
    case 1: {
        if (!ChoosePrintTarget(ApplicationPrinter(), OVRV.Title))
            break;
        // The progress dialog only ever shows 0 and then 100; painting gives it no steps in
        // between.
        QProgressDialog progress(QStringLiteral("Printing..."), QString(), 0, 100);
        progress.setWindowTitle(OVRV.Title);
        progress.setMinimumDuration(0);
        progress.setValue(0);
        if (!PaintReportPages(layout, ApplicationPrinter()))
            ShowError(QStringLiteral("An error occurred during printing of the report!"));
        progress.setValue(100);
        break;
    }
    case 2:
        // Action 2 opens the printer dialog only; the report built above is not printed.
        PrintDialogFor(ApplicationPrinter(), OVRV.Title);
        break;
    default:
        break;
    }
    OverviewReportOpen = false;
}

// ---- Export

const std::vector<OverviewExportFormat> &OverviewExportFormats() {
    // Built once, on the first call; the order is the export menu's, because the export hook
    // indexes this table.
    static const std::vector<OverviewExportFormat> formats = {
        {ReportFormat::Text, "&Text Document (*.txt)", "Export overview to a Text File", "K7PROJECT.txt",
         "Export to Text File in progress...", "TXT Files (*.TXT *.txt)", ".TXT"},
        {ReportFormat::Rtf, "&Microsoft Word  (*.rtf)", "Export overview to a RTF File", "K7PROJECT.rtf",
         "Export to a RTF file in progress...", "RTF Files (*.RTF *.rtf)", ".RTF"},
        {ReportFormat::Html, "&HTML Document (*.htm)", "Export overview to a HTML File", "K7PROJECT.htm",
         "Export to HTML File in progress...", "HTML Files (*.HTM *.htm)", ".HTM"},
        {ReportFormat::Xhtml, "&XHTML Document (*.htm)", "Export overview to a XHTML File", "K7PROJECT.htm",
         "Export to XHTML File in progress...", "XHTML Files (*.HTM *.htm)", ".HTM"},
        {ReportFormat::Xls, "M&icrosoft Excel Worksheet (*.xls)", "Export overview to a XLS File",
         "K7PROJECT.xls", "Export to Excel File in progress...", "XLS Files (*.XLS *.xls)", ".XLS"},
        {ReportFormat::Pdf, "&Adobe Acrobat Document (*.pdf)", "Export overview to a PDF File",
         "K7PROJECT.pdf", "Export to PDF File in progress...", "PDF Files (*.PDF *.pdf)", ".PDF"},
        {ReportFormat::Bmp, "&Bitmap File (*.bmp)", "Export overview to a Bitmap File", "K7PROJECT.BMP",
         "Export to Bitmap File in progress...", "Bitmap Files (*.BMP *.bmp)", ".BMP"},
        {ReportFormat::Gif, "&GIF Image File (*.gif)", "Export overview to a GIF File", "K7PROJECT.GIF",
         "Export to GIF File in progress...", "GIF Files (*.GIF *.gif)", ".GIF"},
        {ReportFormat::Jpeg, "&JPEG Image File (*.jpg)", "Export overview to a JPEG File", "K7PROJECT.jpg",
         "Export to JPEG File in progress...", "JPEG Files (*.JPG *.jpg)", ".JPG"},
        {ReportFormat::Wmf, "&Windows Metafile (*.wmf)", "Export overview to a Windows Meta File",
         "K7PROJECT.wmf", "Export to Windows Meta File in progress...", "Windows Meta Files (*.WMF *.wmf)",
         ".WMF"},
        {ReportFormat::Emf, "Windows &Enhanced Metafile (*.emf)", "Export overview to an Enhanced Meta File",
         "K7PROJECT.emf", "Export to an Enhanced Meta File in progress...",
         "Enhanced Meta Files (*.EMF *.emf)", ".EMF"},
    };
    return formats;
}

const OverviewExportFormat &OverviewExportFormatOf(ReportFormat format) {
    for (const OverviewExportFormat &f : OverviewExportFormats())
        if (f.Format == format)
            return f;
    // A format not in the table falls back to the first entry, the text format.
    return OverviewExportFormats().front();
}

void ExportOverview(ReportFormat Format, const OverviewReportSource &Source) {
    const OverviewExportFormat &f = OverviewExportFormatOf(Format);
    // The name offered is the current file, else the project name, else the format's default name.
    const QString proposed = !CurrentFileName.isEmpty() ? CurrentFileName
                             : !ProjectName.isEmpty()   ? ProjectName
                                                        : QString::fromLatin1(f.DefaultName);
    QString name = Messages().SaveFileName(QString::fromLatin1(f.DialogTitle), proposed,
                                           QString::fromLatin1(f.Filter), QString());
    // An empty name means the save dialog was cancelled.
    if (name.isEmpty())
        return;
    TWinV2 &progress = WinV2();
    // Progress is shown before the overwrite question and is closed on each way out below.
    progress.ShowProgress(QString::fromLatin1(f.ProgressText));

    // The format's extension, whatever the user typed.
    name = WithExportExtension(name, QString::fromLatin1(f.Extension));

    // Declining to replace closes the progress window and writes nothing.
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes) {
        progress.close();
        return;
    }

    TOVRV OVRV;
    // Building with the file name makes the event-log line end in that name. Unlike printing, no
    // project label or information lines are set, so an export keeps the label's default
    // "Project:".
    OVRV.Build(Source, name);
    OVRV.SetDateTimeFooter();
    const ReportLayout layout(OVRV.Content());
    QString error;
    if (ExportReport(layout, Format, name, &error)) {
        // An empty line means Build had no report for the kind, so nothing is logged.
        if (!OVRV.EventLogLine.isEmpty())
            AddToEventLog(OVRV.EventLogLine);
    } else
        ShowError(QStringLiteral("An error occurred exporting the overview!"));
    progress.close();
}
