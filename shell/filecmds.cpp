#include "shell/filecmds.h"

#include "link/transfer.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/menu2.h"
#include "shell/modelswitch.h"

#include <QFileInfo>

std::function<void()> ShowProjectInformationHook;
std::function<void()> ProjectInfoAfterLoadHook;

namespace {
const QString SetupKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");
const QString ProgramFilter = QStringLiteral("K7 Program Files (*.K7T)");
const QString ProgramExtension = QStringLiteral(".K7T");

// Asked before program memory is replaced while it holds unsaved changes; false stops the command.
bool OfferToSaveChanges() {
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
} // namespace

void OpenDriveFileByName(const QString &Path) {
    if (TransferBusy)
        return;
    if (!QFileInfo(Path).isFile()) {
        MessageDlg(QStringLiteral("The file you are trying to load does not exist!"), MsgKind::Information,
                   MsgButtons::OK);
        return;
    }
    if (!OfferToSaveChanges())
        return;
    const bool header = ReadDriveFile(Path, ParamList, 0);
    if (header) {
        CurrentFileName.clear();
        ProgramModified = false;
        if (!SwitchDriveModel(FileFirmwareNo, FileDriveType, ModelSource::OpenByName))
            return;
        CurrentFileName = Path;
        if (ReadDriveFile(Path, ParamList, 1))
            CopyReceivedToMemory();
        AddToEventLog(QStringLiteral("Open File: ") + Path);
        if (ShowProjectInformationHook)
            ShowProjectInformationHook();
        SetMainCaption(QStringLiteral("K7 Link Software: ") + QFileInfo(Path).fileName());
    }
    if (MainForm)
        MainForm->UpdateStatusBar();
    if (CommandLineFileExists) {
        // Started with this file: no project information dialog.
        CommandLineFileExists = false;
    } else if (header && OptOverviewAfterRead && InfoLineCount > 0) {
        if (TransferBusy)
            return;
        if (ProjectInfoAfterLoadHook)
            ProjectInfoAfterLoadHook();
    }
    if (OptOverviewAfterLoad)
        ShowProgramMemoryOverview();
}

void AddToReopenHistory(const QString &Path) {
    for (int slot = 4; slot > 1; --slot)
        ReopenHistory[size_t(slot)] = ReopenHistory[size_t(slot - 1)];
    ReopenHistory[1] = Path;
    {
        SettingsStore store(SetupKey);
        for (int slot = 1; slot <= 4; ++slot)
            store.WriteString(QStringLiteral("FHIS"), QStringLiteral("H%1").arg(slot),
                              ReopenHistory[size_t(slot)]);
    }
    if (MainForm && MainForm->RefreshReopenMenuHook)
        MainForm->RefreshReopenMenuHook();
}

bool TMainForm::SaveDriveFile1Click() {
    if (TransferBusy)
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
