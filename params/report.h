#pragma once
// The parameter report: the list the overview window holds, as a paged three-column report that
// is previewed, printed or exported. A report form is made for each use, builds its own rows from
// the parameter table and is gone when the action ends.
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/report.h"
#include "platform/reportexport.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the report needs from the overview window and the last drive identification.
struct OverviewReportSource {
    int Kind = 0;       // the list the overview window holds (OverviewKind)
    QString SearchText; // the search text of a search list
    // The overview's search match (every term of the text occurs in the line).
    std::function<bool(const QString &searchText, const QString &line)> SearchMatch;
    Word DriveFirmwareNo = 0; // the identified drive, for the comparison
    int DriveDriveType = 0;
};

// The lines of the project information text that a printed report shows under the title.
// The project information dialog installs its own; without it the stored lines serve.
extern std::function<QStringList()> ProjectInformationTextHook;

// The value and parameter-reference texts of the report. A value has the decimals of its scale
// (ScaledValueDecimals) and keeps the sign of a negative zero, unlike the overview's.
QString FormatReportValue(float Scale, float Value);
QString FormatReportParameterRef(float Value);

// Marks a list parameter whose value has no text in its list, so that the report goes on.
QString NotFoundInListText(float Value);

class TOVRV {
public:
    TOVRV() = default;

    // The rows: three columns of one entry per row.
    QStringList ReportDescriptionLines;
    QStringList ReportSettingLines;
    QStringList ReportDriveLines;
    int ReportRowIndex = 0;

    // Bands.
    QString Title;
    QString PROJECTLABELREP = QStringLiteral("Project:");
    QString ValueLabel;
    QString ValueLabel2;
    QStringList CommentInfo;
    QString DateText, TimeText, FooterLine;
    QString EventLogLine;
    // The detail band's labels and the progress of the last run.
    QString QRLabel1, QRLabel2, QRLabel5;
    int Progress = 0;

    // Kind 0 program memory, 1 drive values, 9 search results.
    void VIEWPARAMETERTABLE(const decltype(ParamList) &List, int Mode, int Kind, int DriveType,
                            const OverviewReportSource &Source = {});
    // Modified parameters (Kind 0 program values, 1 drive values).
    void VIEWPARAMETERTABLE_DEFAULT(const decltype(ParamList) &List, int Mode, int Kind, int DriveType);
    void COMPARE_TABLE(const decltype(ParamList) &List, int Mode, int ProgramDriveType, Word DriveFirmwareNo,
                       int DriveDriveType);

    void REP1BeforePrint();
    // Hands the next row to the detail labels; false when no row is left.
    bool REP1NeedData();

    // Rows, title, headings and event-log text for the overview list of `Source.Kind`; false for a
    // list without a report (no rows are built). `exportTo` names the file of an export.
    bool Build(const OverviewReportSource &Source, const QString &exportTo = QString());
    // Date, time and footer as of now.
    void SetDateTimeFooter();
    // What the report prints, rows fetched as the detail band asks for them.
    ReportContent Content();

private:
    void Clear();
    void AddRow(const QString &description, const QString &setting, const QString &drive);
    // The drive type (after `typeCaption`) and firmware rows, then a blank row.
    void AddDriveRows(const QString &typeCaption, int DriveType, int firmwareNo);
    // A parameter's row, after a heading row where its group differs from `lastGroup`.
    void AddParameterRow(const ParamRec &r, char &lastGroup, const QString &setting, const QString &drive);
    bool listEnded_ = false;
};

// What the overview window holds now: its kind, search text and match, and the compared drive.
OverviewReportSource CurrentOverviewReportSource();
// Gives the overview window's Print and Export entries their report.
void InstallOverviewReportHooks();

// Preview (0), print (1) or printer setup (2) of the overview list.
void PrintOverview(int Action, const OverviewReportSource &Source);

// The eleven export formats of the overview window, in its menu's order.
struct OverviewExportFormat {
    ReportFormat Format;
    const char *MenuItem;
    const char *DialogTitle;
    const char *DefaultName;
    const char *ProgressText;
    const char *Filter;
    const char *Extension;
};
const std::vector<OverviewExportFormat> &OverviewExportFormats();
const OverviewExportFormat &OverviewExportFormatOf(ReportFormat format);

// Exports the overview list: save dialog, extension rule, replace question, progress window,
// writing and its event-log line or error message.
void ExportOverview(ReportFormat Format, const OverviewReportSource &Source);
