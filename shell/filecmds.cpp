// The File menu: New, Open, Open backup, the reopen history, Save, Save as and Compare to file.
#include "shell/filecmds.h"

#include "link/ctrlsel.h"
#include "link/transfer.h"
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/flashfile.h"
#include "model/ratings.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/drivecmds.h"
#include "shell/menu2.h"
#include "shell/modelswitch.h"
#include "shell/userinfo.h"

#include <QAction>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace {
// The reopen history is stored under this setup key, in its FHIS section.
const QString SetupKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");
const QString ProgramFilter = QStringLiteral("K7 Program Files (*.K7T)");
const QString BackupFilter = QStringLiteral("K7 Recovery Backup Files (*.K7B)");
const QString ProgramExtension = QStringLiteral(".K7T");

void RefreshStatusBar() {
    if (MainForm)
        MainForm->UpdateStatusBar();
}

// Only the file name is shown, without its folder. For example, "C:/work/pump.K7T" shows as the
// fixed prefix followed by "pump.K7T".
void SetFileCaption(const QString &Path) {
    SetMainCaption(QStringLiteral("K7 Link Software: ") + QFileInfo(Path).fileName());
}

void FillProjectInformation() {
    if (UserInformation)
        UserInformation->ShowProjectInformation();
}
} // namespace

// ---- Snapshot of program memory

struct ProgramSnapshot::Data {
    // These are copies of the global program state taken at construction; Restore writes each one
    // back.
    Word firmwareNo = 0;
    int firmwareIndex = 0, sizeIndex = 0, driveType = 0, scannedFirmwareIndex = 0, scannedSizeIndex = 0;
    bool standard = false, transparent = false, modified = false;
    QString fileName, caption, projectName, userName, flashName;
    decltype(ProjectInfoLines) infoLines;
    int infoLineCount = 0;
    std::vector<ParamRec> params;   // 1..ParamCount at index 0..
    std::vector<ParamRec> monitors; // 1..MonitorCount
    SmallInt serialRef = 0, serialSeq = 0;
    Word serialMax = 0, serialMin = 0, serialStep = 0;
    bool serialAutoInit = false, serialRegistersSet = false, serialRangeSet = false;
    QString serialUnit;
};

// Captures the whole program state as it is now, so a failed open can put everything back with
// Restore. A null list entry is saved as a default ParamRec, so after Restore that slot is no
// longer null.
ProgramSnapshot::ProgramSnapshot() : d(std::make_unique<Data>()) {
    d->firmwareNo = FirmwareNo;
    d->firmwareIndex = FirmwareIndex;
    d->sizeIndex = DriveSizeIndex;
    d->driveType = DriveType;
    d->scannedFirmwareIndex = ScannedFirmwareIndex;
    d->scannedSizeIndex = ScannedDriveSizeIndex;
    d->standard = OptStandardSoftware;
    d->transparent = OptTransparentSoftware;
    d->modified = ProgramModified;
    d->fileName = CurrentFileName;
    d->caption = MainForm ? MainForm->windowTitle() : QString();
    d->projectName = ProjectName;
    d->userName = ProjectUserName;
    d->infoLines = ProjectInfoLines;
    d->infoLineCount = InfoLineCount;
    d->flashName = FlashName;
    for (int i = 1; i <= ParamCount; ++i)
        d->params.push_back(ParamList[size_t(i)] ? *ParamList[size_t(i)] : ParamRec());
    for (int i = 1; i <= MonitorCount; ++i)
        d->monitors.push_back(MonitorList[size_t(i)] ? *MonitorList[size_t(i)] : ParamRec());
    d->serialRef = SerialRefRegister;
    d->serialSeq = SerialSeqRegister;
    d->serialMax = SerialRefMax;
    d->serialMin = SerialRefMin;
    d->serialStep = SerialRefStep;
    d->serialAutoInit = SerialAutoInit;
    d->serialRegistersSet = SerialRegistersSet;
    d->serialRangeSet = SerialRefRangeSet;
    d->serialUnit = SerialRefUnit;
}

ProgramSnapshot::~ProgramSnapshot() = default;

void ProgramSnapshot::Restore() {
    FirmwareNo = d->firmwareNo;
    FirmwareIndex = d->firmwareIndex;
    DriveSizeIndex = d->sizeIndex;
    DriveType = d->driveType;
    ScannedFirmwareIndex = d->scannedFirmwareIndex;
    ScannedDriveSizeIndex = d->scannedSizeIndex;
    OptStandardSoftware = d->standard;
    OptTransparentSoftware = d->transparent;
    SetDriveRatings(); // the ratings follow the drive type
    // The counts come from the saved vectors. Missing slots up to the restored count are created,
    // and slots above it are not touched.
    ParamCount = int(d->params.size());
    for (int i = 1; i <= ParamCount; ++i) {
        if (!ParamList[size_t(i)])
            ParamList[size_t(i)] = std::make_unique<ParamRec>();
        *ParamList[size_t(i)] = d->params[size_t(i - 1)];
    }
    MonitorCount = int(d->monitors.size());
    for (int i = 1; i <= MonitorCount; ++i) {
        if (!MonitorList[size_t(i)])
            MonitorList[size_t(i)] = std::make_unique<ParamRec>();
        *MonitorList[size_t(i)] = d->monitors[size_t(i - 1)];
    }
    SerialRefRegister = d->serialRef;
    SerialSeqRegister = d->serialSeq;
    SerialRefMax = d->serialMax;
    SerialRefMin = d->serialMin;
    SerialRefStep = d->serialStep;
    SerialAutoInit = d->serialAutoInit;
    SerialRegistersSet = d->serialRegistersSet;
    SerialRefRangeSet = d->serialRangeSet;
    SerialRefUnit = d->serialUnit;
    FlashName = d->flashName;
    ProgramModified = d->modified;
    CurrentFileName = d->fileName;
    ProjectName = d->projectName;
    ProjectUserName = d->userName;
    ProjectInfoLines = d->infoLines;
    InfoLineCount = d->infoLineCount;
    // The project information view is refilled only after all project fields are back. The caption
    // is restored only when the main window exists.
    FillProjectInformation();
    if (MainForm)
        SetMainCaption(d->caption);
}

// ---- Shared routines

bool OfferToSaveChanges() {
    // Returns true when the caller may go on and discard the program in memory: nothing is
    // modified, the user chose No, or the user chose Yes and Save as wrote a file. Abort, a
    // cancelled save dialog or a failed write all return false.
    if (!ProgramModified)
        return true;
    switch (MessageDlg(QStringLiteral("Save K7 active parameter settings?"), MsgKind::Confirmation,
                       MsgButtons::YesNoAbort)) {
    case MsgResult::Yes:
        return MainForm && MainForm->SaveDriveFile1Click();
    case MsgResult::No:
        return true;
    default:
        return false;
    }
}

void RebuildDefaultsForSelection() {
    if (FirmwareIndex > int(LastStandardFirmware)) {
        // A flash firmware's tables are its file's: the built-in definitions must not stay mixed in.
        RebuildDriveTablesForSelection();
        return;
    }
    // A standard firmware gets its ratings first, then its parameter list, choice counts and
    // monitor list, each built with argument 1.
    SetDriveRatings();
    BuildParameterList(1);
    ResetChoiceCounts(1);
    BuildMonitorList(1);
}

// Opens a program file given by name, as the reopen history and the start-up do. The mode-0 read
// decides whether to go on; the drive model is then switched to FileFirmwareNo and FileDriveType,
// and a mode-1 read fills ParamList. Any failure after the first read restores the snapshot.
void OpenDriveFileByName(const QString &Path) {
    // Only the one open that the start-up makes skips the project information: whichever way this
    // open ends, the next one is an ordinary open.
    const bool startupOpen = std::exchange(CommandLineFileExists, false);
    if (TransferBusy)
        return;
    if (!QFileInfo(Path).isFile()) {
        MessageDlg(QStringLiteral("The file you are trying to load does not exist!"), MsgKind::Information,
                   MsgButtons::OK);
        return;
    }
    if (!OfferToSaveChanges())
        return;
    ProgramSnapshot before;
    bool header = ReadDriveFile(Path, ParamList, 0);
    if (header) {
        // The file name and the modified mark are cleared before the switch, because the user has
        // already answered about unsaved changes. On failure the snapshot puts both back.
        CurrentFileName.clear();
        ProgramModified = false;
        if (!SwitchDriveModel(FileFirmwareNo, FileDriveType, ModelSource::OpenByName)) {
            before.Restore();
            RefreshStatusBar();
            return;
        }
        // A failed full read puts the old name back through the snapshot and counts the open as
        // failed.
        CurrentFileName = Path;
        if (ReadDriveFile(Path, ParamList, 1)) {
            CopyReceivedToMemory();
            AddToEventLog(QStringLiteral("Open File: ") + Path);
            FillProjectInformation();
            SetFileCaption(Path);
        } else {
            // A file that does not read whole changes nothing.
            before.Restore();
            header = false;
        }
    }
    RefreshStatusBar();
    // With the start-up flag set, neither the project information dialog nor its view-only mark is
    // touched. The memory overview below depends only on OptOverviewAfterLoad, even after a failed
    // open.
    if (startupOpen) {
        // Started with this file: no project information dialog.
    } else if (header && OptOverviewAfterRead && InfoLineCount > 0) {
        // The information dialog is shown read-only, only after a complete read. While a transfer
        // runs it is not shown, and the return also skips the memory overview.
        ProjectInfoViewOnly = true;
        if (TransferBusy)
            return;
        if (UserInformation)
            ShowProjectInformationDialog();
    }
    if (OptOverviewAfterLoad)
        ShowProgramMemoryOverview();
}

// Puts Path at the top of the four-slot history (slots 1 to 4) and drops slot 4. For example,
// A,B,C,D with E added becomes E,A,B,C. With C added it becomes C,A,B,C until RefreshReopenMenu
// clears the copy in slot 4.
void AddToReopenHistory(const QString &Path) {
    for (int slot = 4; slot > 1; --slot)
        ReopenHistory[size_t(slot)] = ReopenHistory[size_t(slot - 1)];
    ReopenHistory[1] = Path;
    {
        SettingsStore store(SetupKey);
        // All four slots are written as H1 to H4 under FHIS, empty ones included, and flushed
        // before the store goes out of scope and the menu is refreshed.
        for (int slot = 1; slot <= 4; ++slot)
            store.WriteString(QStringLiteral("FHIS"), QStringLiteral("H%1").arg(slot),
                              ReopenHistory[size_t(slot)]);
        FlushSettings(store, QStringLiteral("reopen history"));
    }
    if (MainForm)
        MainForm->RefreshReopenMenu();
}

// ---- The commands

void TMainForm::AfterLoadWindows() {
    // The read-only project information is shown when there are lines, but not while a transfer
    // runs, which also skips the memory settings. The memory settings follow when
    // OptOverviewAfterLoad is set.
    if (OptOverviewAfterRead && InfoLineCount > 0) {
        ProjectInfoViewOnly = true;
        if (TransferBusy)
            return;
        ShowProjectInformationDialog();
    }
    if (OptOverviewAfterLoad)
        MemorySettings1Click();
}

// Starts an empty program. After the unsaved-changes question, the defaults for the current
// firmware selection are rebuilt and the project fields cleared. The user then edits the project
// information, and the drive selection follows only if that dialog was not cancelled.
void TMainForm::NewClick() {
    if (IsTransferBusy())
        return;
    if (!OfferToSaveChanges())
        return;
    ProgramModified = false;
    RebuildDefaultsForSelection();
    ProjectName.clear();
    ProjectUserName.clear();
    for (QString &line : ProjectInfoLines)
        line.clear();
    ProjectInfoViewOnly = false;
    ShowProjectInformationDialog();
    if (!UserInfoCancelled)
        ShowDriveSelection();
    UpdateStatusBar();
    CurrentFileName.clear();
}

// Returns an empty string if the dialog is cancelled or the user stops at the unsaved-changes
// question; the status bar is refreshed in both cases.
QString TMainForm::ChooseFileToLoad(const QString &title, const QString &filter) {
    const QString path = Messages().OpenFileName(title, QString(), filter);
    // Asked before the file is read, so that a file that does not read can leave everything as it was.
    if (path.isEmpty() || !OfferToSaveChanges()) {
        UpdateStatusBar();
        return QString();
    }
    return path;
}

// Loads path for Open, Open backup and Compare to file. fullMode is the mode of the second
// ReadDriveFile call: 1 for Open, 2 for the other two. Returns true only if the mode-0 read, the
// model switch and the full read all succeed; otherwise the snapshot puts the program back.
bool TMainForm::LoadFileIntoMemory(const QString &path, ModelSource source, int fullMode) {
    ProgramSnapshot before;
    if (!ReadDriveFile(path, ParamList, 0)) {
        UpdateStatusBar();
        return false;
    }
    CurrentFileName.clear();
    // Only an ordinary open drops the modified mark and later takes the path as the current file
    // name. After a backup or a compare the program has no file name, so Save as proposes the
    // project name.
    if (source == ModelSource::Open)
        ProgramModified = false;
    // The command has asked about unsaved changes before the file was read.
    if (!SwitchDriveModel(FileFirmwareNo, FileDriveType, source, false) ||
        !ReadDriveFile(path, ParamList, fullMode)) {
        before.Restore();
        UpdateStatusBar();
        return false;
    }
    if (source == ModelSource::Open)
        CurrentFileName = path;
    CopyReceivedToMemory();
    AddToEventLog(QStringLiteral("Open File: ") + path);
    FillProjectInformation();
    SetFileCaption(path);
    UpdateStatusBar();
    return true;
}

void TMainForm::LoadDrivefile1Click() {
    if (IsTransferBusy())
        return;
    const QString path = ChooseFileToLoad(QStringLiteral("Open K7 File"), ProgramFilter);
    if (path.isEmpty() || !LoadFileIntoMemory(path, ModelSource::Open, 1))
        return;
    AddToReopenHistory(path);
    AfterLoadWindows();
}

void TMainForm::LoadBackupfile1Click() {
    if (IsTransferBusy())
        return;
    const QString path = ChooseFileToLoad(QStringLiteral("Open K7 Backup File"), BackupFilter);
    if (path.isEmpty() || !LoadFileIntoMemory(path, ModelSource::OpenBackup, 2))
        return;
    // For a backup, OptOverviewAfterRead alone governs both windows. The project information shows
    // when it has lines, and the memory settings show even when it has none.
    if (OptOverviewAfterRead) {
        if (InfoLineCount > 0) {
            ProjectInfoViewOnly = true;
            if (TransferBusy)
                return;
            ShowProjectInformationDialog();
        }
        MemorySettings1Click();
    }
    // Downloading is offered only after the windows. When offline, the serial setup is shown
    // first, and the write runs only if that brought the link online.
    if (MessageDlg(QStringLiteral("Would you like to download the backup parameters to the drive?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    if (!CommOnline)
        SerialSetup1Click();
    if (CommOnline)
        InTurn(nullptr, [this](LineTurn &turn) { Writesettingstodrive1Click(turn); });
}

void TMainForm::HISClick(int n) {
    // Slots are numbered 1 to 4, matching HIS and ReopenHistory.
    if (n < 1 || n > 4)
        return;
    const QString path = ReopenHistory[size_t(n)];
    // The missing-file error here comes from the history entry. OpenDriveFileByName checks the
    // file again itself.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        OpenDriveFileByName(path);
    else
        MessageDlg(QStringLiteral("File does not exist!"), MsgKind::Error, MsgButtons::OK);
}

void TMainForm::RefreshReopenMenu() {
    // All items are hidden first, so slots that end up empty or name missing files show nothing.
    for (int slot = 1; slot <= 4; ++slot)
        HIS[size_t(slot)]->setVisible(false);
    // Each name stays only in its lowest slot.
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            if (a != b && ReopenHistory[size_t(a)] == ReopenHistory[size_t(b)])
                ReopenHistory[size_t(b)].clear();
    for (int slot = 1; slot <= 4; ++slot) {
        const QString &path = ReopenHistory[size_t(slot)];
        // Names starting with "*" and files that no longer exist stay in the history but get no
        // menu item.
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('*')) && QFileInfo(path).isFile())
            ShowReopenItem(slot, path);
    }
}

void TMainForm::ShowReopenItem(int Slot, const QString &Path) {
    QAction *item = HIS[size_t(Slot)];
    // A path is shown as it is: an "&" in it is no access key.
    QString caption = Path;
    // For example, "R&D.K7T" becomes "R&&D.K7T", which the menu shows as "R&D.K7T".
    item->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setVisible(true);
}

// Save as returns true only when the file was written, which OfferToSaveChanges relies on. The
// extension is handled as for the event log, but with .K7T: "C:/work/pump.txt" warns and becomes
// "C:/work/pump.K7T".
bool TMainForm::SaveDriveFile1Click() {
    if (IsTransferBusy())
        return false;
    const QString proposed = !CurrentFileName.isEmpty() ? CurrentFileName
                             : !ProjectName.isEmpty()   ? ProjectName
                                                        : QStringLiteral("K7PROJECT.K7T");
    QString name =
        Messages().SaveFileName(QStringLiteral("Save K7 File"), proposed, ProgramFilter, QString());
    if (name.isEmpty())
        return false;
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart) {
        if (name.mid(dot) != ProgramExtension)
            ShowWarning(
                QStringLiteral("The Extension specified does not match the program's file extension, the "
                               "program will automatically update the specified extension to the correct "
                               "extension."));
        name.truncate(dot);
    }
    name += ProgramExtension;
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    // The modified mark, the name and the history change only once the file is written.
    if (!WriteDriveFile(ParamList, name))
        return false;
    ProgramModified = false;
    CurrentFileName = name;
    UpdateStatusBar();
    AddToEventLog(QStringLiteral("Save File: ") + name);
    AddToReopenHistory(name);
    return true;
}

void TMainForm::SaveFileClick() {
    // Without a current file, or when that file no longer exists, Save falls back to Save as and
    // its dialog.
    if (CurrentFileName.isEmpty() || !QFileInfo(CurrentFileName).isFile()) {
        SaveDriveFile1Click();
        return;
    }
    // A plain save keeps the same name, so the reopen history is left as it is.
    if (!WriteDriveFile(ParamList, CurrentFileName))
        return;
    ProgramModified = false;
    AddToEventLog(QStringLiteral("File Saved: ") + CurrentFileName);
}

// Loads the chosen file into memory with mode 2 and adds it to the history. It then compares the
// drive with memory on the station that DriveCommandReady returns. Station 0 ends the command,
// with the file already loaded.
void TMainForm::CompareFiletodrive1Click(LineTurn &command) {
    if (IsTransferBusy())
        return;
    const QString path = ChooseFileToLoad(QStringLiteral("Open K7 File"), ProgramFilter);
    if (path.isEmpty() || !LoadFileIntoMemory(path, ModelSource::CompareToFile, 2))
        return;
    AddToReopenHistory(path);
    const Word station = DriveCommandReady(command, OfflineCompareMessage);
    if (station == 0)
        return;
    LineTurn turn = command.ForNode(station);
    CompareDriveToMemory(turn);
}
