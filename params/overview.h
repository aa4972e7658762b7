#pragma once
// The parameter overview: the list builders of every overview kind and the window that shows
// them (program memory, drive memory, differences, modified parameters, search results).
#include "model/vardrive.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class TMemoView;

// ---- Overview kinds (RequestedOverviewKind, OverviewKind)
constexpr int OverviewProgramMemory = 0;
constexpr int OverviewDriveMemory = 1;
constexpr int OverviewDifferences = 2;
constexpr int OverviewRebuilt = 4; // program memory again after an edit, caption unchanged
constexpr int OverviewModified = 5;
constexpr int OverviewSearch = 9;

// ---- State of the list the window holds
extern int OverviewKind;        // the kind of the list shown now
extern int OverviewLineCount;   // lines added so far
extern bool OverviewEmpty;      // the last builder found nothing to show: the window stays closed
extern bool OverviewReportOpen; // a report preview, print or printer setup runs

// Memo styles the lists use.
constexpr int StylePrgLine = 0;   // "Whitespace": [PRG] lines
constexpr int StyleDrvLine = 1;   // "String": [DRV] lines
constexpr int StyleNotFound = 10; // "Error": a value with no text in its list
constexpr int StyleHeading = 11;  // "Html params": group headings
constexpr int StyleTitle = 15;    // "TitleLine": title lines of the differences
constexpr int StyleAdvanced = 16; // "AdvancedPRM": parameters of an advanced level

// ---- Texts of one overview line
// The decimals a number parameter's value shows: 4, 3, 2, 1 or 0 for scale 10000 .. 1, 2 for any
// other scale. The overview and the report both follow it.
int ScaledValueDecimals(float Scale);
// A number parameter's value with the decimals of its scale, zero without sign, at most 10
// characters.
QString FormatScaledValue(float Scale, float Value);
// The code of the present parameter whose register + 1 is `Value` (the last one wins), or "None".
QString FormatParameterRef(float Value);
// Group letter, three-digit number, one blank: "A005 ".
QString OverviewCode(const ParamRec &r);
// "Standard" for 0, else the number / 100 with two decimals.
QString FirmwareText(int firmwareNo);

// How a list value is looked up: among the texts the mode allows (a matching text the mode does
// not allow is warned about), or among all texts.
enum class ChoiceLookup { AllowedInMode, AnyText };
// The value part of a parameter's line (after the padded name); nullopt for an edit type the
// overview does not list. A list value with no text shows the warning and comes back marked
// (`found` false) so that the list can go on.
struct OverviewValue {
    QString text;
    bool found = true;
};
std::optional<OverviewValue> OverviewValueText(const ParamRec &r, float v, int Mode, ChoiceLookup lookup);
// Whether the overviews list the record: present in `Mode` and the firmware, not hidden, and an
// advanced level only with the advanced option.
bool OverviewListsRecord(const ParamRec &r, int Mode);

// ---- Hooks into windows built elsewhere; the entries that use an empty hook are disabled.
// Shows the group window of `Group` ('A', 'B') modally on tab `Page`, already bound.
extern std::function<void(char Group, int Page)> OverviewGroupWindowHook;
// The report of the list: Action 0 preview, 1 print, 2 printer setup.
extern std::function<void(int Action)> OverviewPrintHook;
// Exports the report of the list in format 0..10, in the order of the Export menu.
extern std::function<void(int Format)> OverviewExportHook;

using ParamListType = decltype(ParamList);

class TPRMVIEW1 : public QDialog {
    Q_OBJECT
public:
    explicit TPRMVIEW1(QWidget *parent = nullptr);
    ~TPRMVIEW1() override;

    // ---- Header panel
    QLabel *PROJECTNAMELABEL = nullptr;
    QLabel *DRVT = nullptr;
    QLabel *DRVSOFT = nullptr;
    QLabel *Drive2Label = nullptr;
    QLabel *Drive2LabelSoft = nullptr;
    QLabel *DRVT2 = nullptr;
    QLabel *DRVSOFT2 = nullptr;
    // ---- The list
    TMemoView *ViewTable2 = nullptr;
    // ---- Menus and toolbar, kept by the bar manager
    QMainWindow *Bars = nullptr;
    QToolBar *OverviewBar = nullptr;
    QAction *Print1 = nullptr;
    QAction *QuickPrint1 = nullptr;
    QAction *PrintPreview = nullptr;
    QAction *Printersetup1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *EditParameter1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *HelpContents1 = nullptr;
    std::array<QAction *, 11> ExportActions{};
    QMenu *ExportMenu = nullptr;
    QToolButton *PrintPreviewB = nullptr;
    QToolButton *GO = nullptr;
    QToolButton *CopyB = nullptr;
    QToolButton *ExportB = nullptr;

    // ---- Builders
    void Panel2_Comments(int Code);
    void VIEWPARAMETERTABLE(ParamListType &List, int Mode, int Kind, int DriveType);
    void VIEWPARAMETERTABLE_DEFAULT(ParamListType &List, int Mode, int Kind, int DriveType);
    // Empties the list (the line count with it).
    void ClearLines();
    // Appends a line; OverviewLineCount follows.
    int AddLine(const QString &text);
    void MarkGroupLine(int Index);
    void MarkParameterLine(int Index);
    void SetLineStyle(int Index, int Style);
    // Adds a group heading when `letter` is not the last group listed.
    void AddGroupHeading(char letter, char &lastLetter);
    void ShowDrive2Header(bool visible);

    // ---- Handlers
    void FormShow();
    void ViewTable2Click();
    void ViewTable2DblClick();
    void GOClick();
    void Copy1Click();
    void QuickPrint1Click();
    void CloseBClick();
    void HELPClick();
    // After a group window opened from line `line` closed.
    void RefreshAfterEdit(int line);
    // Enables the entries whose hooks are installed.
    void UpdateHookedEntries();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void BuildList(ParamListType &List, int Mode, int Kind, int DriveType, bool modifiedOnly);
    void EditJump();
    bool RefuseWhileReportOpen();
    void HighlightLine(int line);
    void SaveBarLayout();
};

extern TPRMVIEW1 *PRMVIEW1;

// Creates the window (freeing the one before); `parent` owns it when given.
TPRMVIEW1 *CreateOverviewWindow(QWidget *parent);
// The window, created under the main window when there is none yet.
TPRMVIEW1 *OverviewWindow();
void DestroyOverviewWindow();
// Shows the window modally; a modeless differences window gives way first.
void ShowOverviewModal();
// Shows the window modeless (the differences list), so that the main window stays usable.
void ShowOverviewModeless();

// ---- Entry points of the main window's overview commands
// Program memory (kind 0), drive memory just received (kind 1) or modified parameters (kind 5).
void ShowOverview(int Kind);
void ShowProgramMemoryOverview();
void ShowDriveMemoryOverview();
void ShowModifiedParameters();
// The compare command, before it identifies the drive: RequestedOverviewKind := 2, list emptied.
void PrepareDifferencesOverview();

// The differences between TransferValue (just received) and program memory, shown modeless.
// The compare command runs PrepareDifferencesOverview first.
void ShowDifferencesOverview(int Mode, int ProgramDriveType, int DriveDriveType, int DriveFirmwareNo);
// The drive the last differences list compared with, for its report.
extern int DifferencesDriveType;
extern int DifferencesDriveFirmwareNo;
