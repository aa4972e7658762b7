// The main window's commands on a connected drive as a whole: read all, view, write all, compare,
// factory defaults, initialisation, with the network prelude and the status bar they share.
#include "shell/drivecmds.h"

#include "link/ctrlsel.h"
#include "link/netwtree.h"
#include "link/serial.h"
#include "link/transfer.h"
#include "model/drivesize.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/messages.h"
#include "shell/filecmds.h"
#include "shell/initmode.h"
#include "shell/menu2.h"
#include "shell/modelswitch.h"

#include <QMouseEvent>

#include <functional>
#include <optional>

// Prompt texts shared by several commands; a CR in them is a line break in the message box.
const QString NetworkNotScannedQuestion = QStringLiteral(
    "Network has not been scanned!, would you like to scan the Drive Network now?\r"
    "NOTE: It is not possible to use this feature when the Drive Network has not been scanned.");
const QString GoOnlineQuestion = QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?");
const QString OfflineCompareMessage =
    QStringLiteral("You are currently OFFLINE, please go ONLINE to compare drive parameters.");
const QString FirmwareUseDriveSetupWarning =
    QStringLiteral("Firmware Version does not match Firmware Version selected in Program!, use Drive Setup "
                   "to change Firmware Version.");
const QString FirmwareProceedQuestion =
    QStringLiteral("Firmware Version does not match Firmware Version selected in Program! Proceed anyway?");

namespace {
// Shown by WriteAllToDrive when the scanned firmware does not fit the standard and transparent
// software options.
const QString NoWriteMessage =
    QStringLiteral("Firmware Version does not match Firmware Version selected in this Program! Not possible "
                   "to write settings to the drive");

// The drive a command's log line names: the one its turn went to.
QString Address(const LineTurn &turn) {
    // The turn's station as a decimal number; station 3 gives "3".
    return QString::number(turn.Station());
}

// Both types of the same voltage family.
bool SameFamily(int a, int b) {
    // Types 201 to 240 form one family and 400 to 475 another; every other type has none. So 220
    // and 230 match, 230 and 460 do not, and two equal types outside both ranges never match.
    const auto family = [](int t) { return t >= 201 && t <= 240 ? 2 : t >= 400 && t <= 475 ? 4 : 0; };
    return family(a) != 0 && family(a) == family(b);
}
} // namespace

bool IsTransferBusy() {
    return TransferBusy;
}

TStatusPanel::TStatusPanel(const QString &name, const QString &hint, QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText); // file names and drive texts
    setObjectName(name);
    setToolTip(hint);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMinimumWidth(150);
    setCursor(Qt::PointingHandCursor);
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent *event) {
    // The base handler runs first. The clicked signal goes out only for the left button released
    // inside the panel, so pressing and then dragging off the panel cancels the click.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TMainForm::UpdateStatusBar() {
    // Connection types 1 and 2 read NETWORK and every other type reads SINGLE; the class panel
    // shows one of two voltage and frequency sets, chosen by OptClass50Hz.
    StatusPanel1->setText(
        QLatin1Char(' ') + (CommOnline ? QStringLiteral("ONLINE, ") : QStringLiteral("OFFLINE, ")) +
        (ConnectionType == 1 || ConnectionType == 2 ? QStringLiteral("NETWORK") : QStringLiteral("SINGLE")));
    StatusPanel2->setText(QLatin1Char(' ') + DriveTypeToText(DriveType));
    StatusPanelClass->setText(OptClass50Hz ? QStringLiteral(" 220V/440V/50Hz")
                                           : QStringLiteral(" 230V/460V/60Hz"));
}

// ---- Network prelude

void TMainForm::OfferNetworkScan(LineTurn *turn, const QString &Question) {
    // The scan runs only on Yes, inside the caller's turn if there is one, otherwise once the line
    // is free.
    if (MessageDlg(Question, MsgKind::Information, MsgButtons::YesNo) == MsgResult::Yes)
        InTurn(turn, [this](LineTurn &t) { ScanNetworkClick(t); });
}

void TMainForm::InTurn(LineTurn *turn, const std::function<void(LineTurn &)> &job) {
    // With a turn held, the job runs now on that turn. Without one, it is queued with the current
    // StationAddress and may run after this call returns.
    if (turn)
        job(*turn);
    else
        Line().RunWhenFree(this, StationAddress, job);
}

bool TMainForm::NetworkPrelude(LineTurn *turn) {
    return NetworkPrelude(turn, NetworkNotScannedQuestion);
}

bool TMainForm::NetworkPrelude(LineTurn *turn, const QString &Question) {
    // A single connection always passes; a network connection passes only once a drive address has
    // been picked.
    return ConnectionType == 0 || PickNetworkDrive(turn, Question) != 0;
}

Word TMainForm::PickNetworkDrive(LineTurn *turn, const QString &Question) {
    // NetworkScanned is tested twice because the offer may run the scan. A declined offer, or a
    // scan not yet run, leaves it false and gives 0.
    if (!NetworkScanned)
        OfferNetworkScan(turn, Question);
    if (!NetworkScanned)
        return 0;
    const int node = SelectNetworkNode();
    // Only a station address; the broadcast address is never used for a command.
    if (node < 1 || node > MaxNodes)
        return 0;
    // The chosen node also becomes the current station, which InTurn uses for jobs queued later.
    StationAddress = Word(node);
    return Word(node);
}

Word TMainForm::CommandStation(LineTurn &turn) {
    // On a single connection, the turn's own station is used without asking.
    return ConnectionType == 0 ? turn.Station() : PickNetworkDrive(&turn, NetworkNotScannedQuestion);
}

Word TMainForm::DriveCommandReady(LineTurn &turn, const std::function<void()> &offline) {
    // A running transfer refuses the command without a word, before the online test, so no offline
    // message appears either.
    if (IsTransferBusy())
        return 0;
    // When offline, the caller's action runs instead, and 0 tells the caller not to go on.
    if (!CommOnline) {
        offline();
        return 0;
    }
    // This also returns 0 when no network drive was picked.
    return CommandStation(turn);
}

Word TMainForm::DriveCommandReady(LineTurn &turn, const QString &offlineMessage) {
    // Wraps the message in an action that shows it with an OK button.
    return DriveCommandReady(
        turn, [&offlineMessage] { MessageDlg(offlineMessage, MsgKind::Information, MsgButtons::OK); });
}

void TMainForm::ShowDriveSelection(LineTurn *turn) {
    if (!CTRLMETH)
        return;
    // The turn, if any, is lent to the selection dialog for as long as lend exists, which covers
    // the modal run; the loan ends when this function returns.
    std::optional<LentTurn::Lend> lend;
    if (turn)
        lend.emplace(CTRLMETH->Lent, *turn);
    Messages().RunDialog(*CTRLMETH, QStringLiteral("CTRLMETH"), CTRLMETH->windowTitle());
}

// ---- Read all, view drive

bool TMainForm::ReceiveFromIdentifiedDrive(LineTurn &turn, ModelSource Source) {
    // Mode 1 identifies the drive. A firmware or type mismatch switches the program's model first,
    // and a refused switch stops the read.
    if (!ScanDriveProcedure(turn, 1))
        return false;
    if ((ScannedFirmwareNo != int(FirmwareNo) || ScannedDriveType != DriveType) &&
        !SwitchDriveModel(ScannedFirmwareNo, ScannedDriveType, Source))
        return false;
    // The values are received in the control mode the drive reported, not in the program's own
    // mode.
    return ReceiveAllParameters(turn, ParamList, ScannedControlMode);
}

void TMainForm::Readsettingsfromdrive1Click(LineTurn &command) {
    const Word station = DriveCommandReady(
        command,
        QStringLiteral("You are currently OFFLINE, please go ONLINE to read all parameters from the drive."));
    // 0 covers a busy transfer, offline and no network drive; DriveCommandReady has already
    // handled each case.
    if (station == 0)
        return;
    // A turn addressed to the chosen station; the caller's turn stays as it was.
    LineTurn turn = command.ForNode(station);
    // The drive's values replace program memory.
    if (!OfferToSaveChanges())
        return;
    if (!ReceiveFromIdentifiedDrive(turn, ModelSource::ReadAll)) {
        UpdateStatusBar();
        return;
    }
    // The received values are copied into program memory only after the identify-and-receive step
    // has succeeded.
    CopyReceivedToMemory();
    AddToEventLog(QStringLiteral("Read settings from drive, address: ") + Address(turn));
    // The overview opens only when that option is on and the link is still online after the read.
    if (OptOverviewAfterRead && CommOnline)
        MemorySettings1Click();
    UpdateStatusBar();
}

void TMainForm::DriveSettings1Click(LineTurn &command) {
    // Set before anything else, so an early return leaves it set.
    RequestedOverviewKind = OverviewDriveMemory;
    const Word station = DriveCommandReady(command, [this, &command] {
        // Going online here does not resume the command, so after a successful setup the user is
        // asked to choose the option again.
        if (MessageDlg(GoOnlineQuestion, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            SerialSetup1Click(&command);
            if (CommOnline)
                MessageDlg(QStringLiteral("Please select option again to view/print parameter list."),
                           MsgKind::Information, MsgButtons::OK);
        }
        UpdateStatusBar();
    });
    if (station == 0)
        return;
    LineTurn turn = command.ForNode(station);
    // The switch asks about unsaved changes itself.
    if (!ReceiveFromIdentifiedDrive(turn, ModelSource::ViewDrive)) {
        UpdateStatusBar();
        return;
    }
    AddToEventLog(QStringLiteral("View drive settings, address: ") + Address(turn));
    // There is no copy into program memory here, unlike Read all; the overview shows the drive's
    // values.
    ShowDriveMemoryOverview();
    UpdateStatusBar();
}

// ---- Write all

bool TMainForm::FirmwareAccepted(LineTurn &turn, int F) {
    // A matching firmware number is accepted at once. Outside 0 to 126, it warns and refuses;
    // newer than the program's, it asks and Yes accepts; older, it warns. Every refusal opens the
    // drive selection and refreshes the status bar. With the program at 120, a drive at 122 asks
    // and one at 118 only warns.
    if (F == int(FirmwareNo))
        return true;
    if (F < 0 || F > 126) {
        ShowWarning(FirmwareUseDriveSetupWarning);
        return false;
    }
    if (F > int(FirmwareNo)) {
        if (MessageDlg(FirmwareProceedQuestion, MsgKind::Warning, MsgButtons::YesNo) == MsgResult::Yes)
            return true;
    } else {
        ShowWarning(FirmwareUseDriveSetupWarning);
    }
    ShowDriveSelection(&turn);
    UpdateStatusBar();
    return false;
}

void TMainForm::Writesettingstodrive1Click(LineTurn &command) {
    const Word station = DriveCommandReady(
        command,
        QStringLiteral("You are currently OFFLINE, please go ONLINE to write the parameters to the drive."));
    if (station == 0)
        return;
    LineTurn turn = command.ForNode(station);
    WriteAllToDrive(turn);
}

void TMainForm::WriteAllToDrive(LineTurn &turn) {
    // Confirmation comes before the scan, so a refusal ends the command before anything is sent on
    // the line.
    if (MessageDlg(QStringLiteral("Overwrite drive settings!"), MsgKind::Confirmation,
                   MsgButtons::YesAbort) != MsgResult::Yes) {
        UpdateStatusBar();
        return;
    }
    if (!ScanDriveProcedure(turn, 1)) {
        UpdateStatusBar();
        return;
    }
    const int F = ScannedFirmwareNo;
    // With the standard software option, firmware 126 and above is accepted only when the
    // transparent option is on, and firmware below 126 only when it is off.
    if (OptStandardSoftware && !OptTransparentSoftware && F >= 126) {
        MessageDlg(NoWriteMessage, MsgKind::Information, MsgButtons::OK);
        return;
    }
    if (OptStandardSoftware && OptTransparentSoftware && F < 126) {
        MessageDlg(NoWriteMessage, MsgKind::Information, MsgButtons::OK);
        return;
    }
    // Without the standard option, the general firmware test applies instead.
    if (!OptStandardSoftware && !FirmwareAccepted(turn, F))
        return;

    // With the same type, every parameter is sent, using mode 0.
    if (ScannedDriveType == DriveType) {
        if (SendAllParameters(turn, ParamList, ControlMode, 0))
            AddToEventLog(QStringLiteral("Write settings to drive, address: ") + Address(turn));
        UpdateStatusBar();
        return;
    }
    const MsgResult kva =
        MessageDlg(QStringLiteral("Drive KVA Type does not match Drive KVA Type Selected in this program!\r"
                                  "Transmit KVA independent parameters only? \r\r"),
                   MsgKind::Confirmation, MsgButtons::YesAbort);
    // Only Abort is logged; any other answer that is not Yes just returns.
    if (kva != MsgResult::Yes) {
        UpdateStatusBar();
        if (kva == MsgResult::Abort)
            AddToEventLog(QStringLiteral("Write settings to drive aborted!, address: ") + Address(turn));
        return;
    }
    if (MessageDlg(QStringLiteral("Please take into account that some parameters are drive size dependent "
                                  "(e.g. motor settings).\rOnce the drive has been programmed, download and "
                                  "save the settings to disk.\r\rContinue?"),
                   MsgKind::Warning, MsgButtons::YesAbort) != MsgResult::Yes) {
        UpdateStatusBar();
        return;
    }
    // Mode 5 when both types share a voltage family, otherwise 4: types 230 and 220 give 5, while
    // 230 and 460 give 4.
    if (SendAllParameters(turn, ParamList, ControlMode, SameFamily(ScannedDriveType, DriveType) ? 5 : 4))
        AddToEventLog(QStringLiteral("Write settings to drive, address: ") + Address(turn));
    UpdateStatusBar();
}

// ---- Compare with program memory

void TMainForm::Programsettingstodrive1Click(LineTurn &command) {
    const Word station = DriveCommandReady(command, OfflineCompareMessage);
    if (station == 0)
        return;
    LineTurn turn = command.ForNode(station);
    CompareDriveToMemory(turn);
}

void TMainForm::CompareDriveToMemory(LineTurn &turn) {
    // The differences view is prepared before the scan, so it is set up even when the scan fails.
    PrepareDifferencesOverview();
    if (!ScanDriveProcedure(turn, 1)) {
        UpdateStatusBar();
        return;
    }
    const int F = ScannedFirmwareNo;
    if (!OptStandardSoftware && !FirmwareAccepted(turn, F))
        return;
    // A type mismatch only asks, and Yes still goes on to the comparison.
    if (ScannedDriveType != DriveType &&
        MessageDlg(QStringLiteral("Drive Type does not match Drive Type Selected in Program!, Proceed? "),
                   MsgKind::Confirmation, MsgButtons::YesAbort) != MsgResult::Yes)
        return;
    // The drive's values arrive in the scanned control mode; the overview gets both types and the
    // scanned firmware to set the two sides against each other.
    if (ReceiveAllParameters(turn, ParamList, ScannedControlMode)) {
        AddToEventLog(QStringLiteral("Compare settings to drive, address: ") + Address(turn));
        ShowDifferencesOverview(ControlMode, DriveType, ScannedDriveType, ScannedFirmwareNo);
    }
    UpdateStatusBar();
}

// ---- Factory defaults and drive initialisation

void TMainForm::RestoreDefaultClick(LineTurn &turn) {
    if (IsTransferBusy())
        return;
    if (MessageDlg(QStringLiteral("Restore program parameters to factory default values, are you sure?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    AddToEventLog(QStringLiteral("Parameters restored to factory default values"));
    // Cleared before the rebuild, so the restored defaults count as unmodified program memory.
    ProgramModified = false;
    RebuildDefaultsForSelection();
    // Offered only while online. The write then goes through Writesettingstodrive1Click with its
    // own busy, network and firmware checks.
    if (CommOnline &&
        MessageDlg(QStringLiteral("Would you like to download default parameters to the drive?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
        Writesettingstodrive1Click(turn);
    UpdateStatusBar();
}

void TMainForm::InitializeDriveClick(LineTurn &command) {
    const Word station = DriveCommandReady(command, [this, &command] {
        if (MessageDlg(GoOnlineQuestion, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
            SerialSetup1Click(&command);
    });
    if (station == 0)
        return;
    LineTurn turn = command.ForNode(station);
    // Preset as cancelled, so closing the mode dialog without a choice leaves the drive alone; the
    // restore runs only if the dialog clears the flag.
    InitModeDefaultClass = false;
    InitModeCancelled = true;
    ShowInitMode();
    if (InitModeCancelled)
        return;
    // Restores the drive's defaults of the kind picked in the dialog, on the chosen station.
    turn.RestoreDriveDefaults(InitModeKind);
}

// ---- Overviews of program memory

void TMainForm::Memory1Click() {
    // Does the same as MemorySettings1Click.
    MemorySettings1Click();
}

void TMainForm::MemorySettings1Click() {
    ShowProgramMemoryOverview();
}

void TMainForm::ModifiedParametersClick() {
    ShowModifiedParameters();
}
