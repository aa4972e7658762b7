/*
 * Carries out the main window's online/offline toggle, the communication setup, drive selection,
 * backing a drive up to a file, and the start-up questions. Each command first checks
 * IsTransferBusy and leaves the link alone while a transfer runs. Commands that talk to a drive
 * take a LineTurn and narrow it with ForNode to the station that the setup or CommandStation
 * names. ConnectionType zero leads to a single-drive scan or take-over; any other value leads to
 * the network bars and a network scan. Most paths end with UpdateStatusBar, and the commands that
 * can change CommOnline also end with SyncOnlineButton.
 */
#include "shell/online.h"

#include "link/ctrlsel.h"
#include "link/serialsetup.h"
#include "link/transfer.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "shell/backupview.h"
#include "shell/connected.h"
#include "shell/drivecmds.h"
#include "shell/filecmds.h"
#include "shell/menu2.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QToolBar>

#include <optional>

// Only the last path component's extension counts, because nameStart is one past the last slash (0
// when there is none). Example: "C:/a.b/BACKUP" has its last dot at 3, before nameStart 7, so it
// becomes "C:/a.b/BACKUP.K7B". "X.k7b" fails the case-sensitive compare and becomes "X.k7b.K7B".
QString BackupFileName(const QString &name) {
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart && name.mid(dot) == QLatin1String(".K7B"))
        return name;
    return name + QStringLiteral(".K7B");
}

// Runs at the end of the online commands, including OLNClick's busy return, so the checkable
// button never keeps showing a state that CommOnline does not hold.
void TMainForm::SyncOnlineButton() {
    OLN->setChecked(CommOnline);
}

void TMainForm::OLNClick(LineTurn &command) {
    // A click during a transfer changes nothing on the link; only the button is set back from
    // CommOnline.
    if (IsTransferBusy()) {
        SyncOnlineButton();
        return;
    }
    if (CommOnline) {
        // Going offline closes the port only when the setup window exists; the network bars are
        // hidden either way.
        if (Serialsetup)
            Serialsetup->CloseCommPort();
        SetNetworkBarsVisible(false);
    } else {
        // Going online runs the setup dialog with this command's turn. Whether CommOnline is true
        // afterwards depends on that dialog, so the lines below read it again.
        SerialSetup1Click(&command);
        SetNetworkBarsVisible(ConnectionType != 0);
    }
    // The setup just accepted names the drive's address: what follows goes there.
    LineTurn turn = command.ForNode(StationAddress);
    // With auto-scan on, the setup has already scanned, so these questions are for manual mode
    // only. AskDriveConnected's answer 1 opens drive selection, 2 takes over the connected drive,
    // and anything else does nothing.
    if (CommOnline && !OptAutoScanDrive) {
        if (ConnectionType == 0) {
            switch (AskDriveConnected()) {
            case 1:
                ShowDriveSelection(&turn);
                break;
            case 2:
                TakeOverConnectedDrive(turn);
                break;
            default:
                break;
            }
        } else if (!NetworkScanned) {
            OfferNetworkScan(&turn, NetworkNotScannedQuestion);
        }
    }
    UpdateStatusBar();
    SyncOnlineButton();
}

void TMainForm::TakeOverConnectedDrive(LineTurn &turn) {
    // A failed scan falls back to manual drive selection on the same turn.
    if (!ScanDriveProcedure(turn, 1)) {
        ShowDriveSelection(&turn);
        return;
    }
    // Taking over another model rebuilds program memory: unsaved changes are offered first.
    bool asked = false;
    // asked records whether there were unsaved changes, read before OfferToSaveChanges. It tells
    // the backup below not to offer saving a second time.
    if (ScannedFirmwareIndex != FirmwareIndex || ScannedDriveSizeIndex != DriveSizeIndex) {
        asked = ProgramModified;
        if (!OfferToSaveChanges())
            return;
    }
    // The scan results reach the table before the backup, which scans the drive again on its own.
    if (CTRLMETH)
        CTRLMETH->Transfer_ScanData_to_Table();
    if (OptBackupPrompt && AskForBackup(this))
        BackupDriveToFile(turn, !asked);
}

void TMainForm::SerialSetup1Click(LineTurn *turn) {
    if (IsTransferBusy())
        return;
    if (Serialsetup) {
        // A LentTurn::Lend is built from the setup window's Lent and the caller's turn only when a
        // turn was passed. It lives to the end of this block, so it spans exactly the dialog run.
        std::optional<LentTurn::Lend> lend;
        if (turn)
            lend.emplace(Serialsetup->Lent, *turn);
        Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), Serialsetup->windowTitle());
    }
    ShowNetworkBars();
    if (CommOnline && OptAutoScanDrive) {
        // The setup just accepted names the drive's address: the scan goes there.
        const Word station = StationAddress;
        InTurn(turn, [this, station](LineTurn &command) {
            LineTurn t = command.ForNode(station);
            if (ConnectionType != 0) {
                ScanNetworkClick(t);
            } else if (CTRLMETH && CTRLMETH->SCANDRIVEClick(t)) {
                // Only a drive that was found is taken over: after a failed scan the lists hold no
                // model. Accepting another model rebuilds program memory: unsaved changes are
                // offered first.
                const bool otherModel = CTRLMETH->FLASHNO->currentIndex() != FirmwareIndex ||
                                        CTRLMETH->DriveTypeList->currentIndex() != DriveSizeIndex;
                // Declining to save skips CTRLOKClick, so the scanned model is not accepted.
                if (!otherModel || OfferToSaveChanges())
                    CTRLMETH->CTRLOKClick();
            }
        });
    }
    UpdateStatusBar();
    SyncOnlineButton();
}

void TMainForm::Drive_Selection_Click(LineTurn &turn) {
    if (!CommOnline) {
        // Offline, a Yes goes online through the setup and ends here, telling the user to pick the
        // command again if that worked. A No opens the selection offline with the caller's own
        // turn.
        if (MessageDlg(GoOnlineQuestion, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            SerialSetup1Click(&turn);
            if (CommOnline)
                MessageDlg(
                    QStringLiteral("Please select Drive Setup option again to change or view drive model."),
                    MsgKind::Information, MsgButtons::OK);
            return;
        }
        ShowDriveSelection(&turn);
        UpdateStatusBar();
        return;
    }
    // Busy first: the prelude would pick another station in the middle of a transfer.
    if (IsTransferBusy())
        return;
    const Word station = CommandStation(turn);
    // A station of 0 ends the command without opening the selection.
    if (station == 0)
        return;
    LineTurn drive = turn.ForNode(station);
    ShowDriveSelection(&drive);
    UpdateStatusBar();
}

void TMainForm::BackupDriveToFile(LineTurn &turn, bool askToSave) {
    if (IsTransferBusy())
        return;
    // The drive's values replace program memory.
    if (askToSave && !OfferToSaveChanges())
        return;
    // Like every early return below, this refreshes the status bar before giving up.
    if (!ScanDriveProcedure(turn, 1)) {
        UpdateStatusBar();
        return;
    }
    // A scanned firmware different from the program's FirmwareNo sends the user to drive selection
    // instead of reading parameters.
    if (ScannedFirmwareNo != int(FirmwareNo)) {
        ShowWarning(FirmwareUseDriveSetupWarning);
        ShowDriveSelection(&turn);
        UpdateStatusBar();
        return;
    }
    // A failed receive returns before CopyReceivedToMemory, so program memory is not replaced.
    if (!ReceiveAllParameters(turn, ParamList, ScannedControlMode)) {
        UpdateStatusBar();
        return;
    }
    if (CTRLMETH)
        CTRLMETH->Transfer_ScanData_to_Table();
    // The received values reach program memory before the file dialog, so cancelling the dialog
    // still leaves them there.
    CopyReceivedToMemory();
    QString name = Messages().SaveFileName(QStringLiteral("Save K7 Program Files"), QStringLiteral("BACKUP"),
                                           QStringLiteral("K7 Program Files (*.K7B)"), QString());
    if (name.isEmpty()) {
        UpdateStatusBar();
        return;
    }
    // The name is completed before the existence check, so the overwrite question concerns the
    // file actually written.
    name = BackupFileName(name);
    if (!QFileInfo::exists(name) || MessageDlg(QStringLiteral("File Already Exists!, Overwrite"),
                                               MsgKind::Warning, MsgButtons::OKCancel) == MsgResult::OK)
        WriteDriveFile(ParamList, name);
    UpdateStatusBar();
}

void TMainForm::RunVisualSetup() {
    if (VisualSetupHook)
        VisualSetupHook();
}

void TMainForm::StartupQuestions() {
    // Draws the main window before the first modal question appears.
    repaint();
    // Only answer 2 goes online here. With auto-scan the setup scans by itself; otherwise a direct
    // link takes over the drive in a turn of its own, and an unscanned network is offered a scan.
    if (OptStartupQuestions && AskDriveConnected() == 2) {
        SerialSetup1Click();
        if (!OptAutoScanDrive) {
            if (ConnectionType == 0)
                InTurn(nullptr, [this](LineTurn &turn) { TakeOverConnectedDrive(turn); });
            else if (!NetworkScanned)
                OfferNetworkScan(nullptr, NetworkNotScannedQuestion);
        }
    }
    UpdateStatusBar();
    // Setup screens are offered only with a direct link or a scanned network.
    if (ConnectionType == 0 || NetworkScanned) {
        // Only the setups that the program has are offered.
        if (OptVisualSetupFirst) {
            // With OptVisualSetupFirst the visual setup opens without a question.
            RunVisualSetup();
        } else if (OptStartupQuestions) {
            // Quick setup is asked about first. The visual setup question follows only when quick
            // setup was declined or has no hook.
            const bool quick =
                QuickSetupHook && MessageDlg(QStringLiteral("Open the K7 Quick setup screen?"),
                                             MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes;
            if (quick)
                QuickClick();
            else if (VisualSetupHook &&
                     MessageDlg(QStringLiteral("Open visual setup screen?"), MsgKind::Confirmation,
                                MsgButtons::YesNo) == MsgResult::Yes)
                RunVisualSetup();
        }
    }
    UpdateStatusBar();
}
