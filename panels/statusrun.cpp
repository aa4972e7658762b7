// The status window's read-out: Start, one register read per step, the end of the loop and Stop.
#include "panels/status.h"

#include "link/errform.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/lostlinksign.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QAction>
#include <QCheckBox>

#include <algorithm>

namespace {
const QString kCommFailed = QStringLiteral("Communication failed no Status Report Available");
} // namespace

bool TStatFault::ReadStatusStep(LineTurn *turn, Word Step, Word Station, Word Register, Word &Value) {
    if (PanelOffline) {
        Value = Word(std::clamp(Random ? Random() : 0, 0, 254));
        return true;
    }
    if (int(Step) != StatusStep)
        return true;
    Setbar(Word(StatusStep));
    if (StatusStopRequested || !turn)
        return false;
    const quint64 run = run_;
    bool ok = false;
    {
        const LostLinkWatch watch(*COMMLOSTLABEL, turn->Scheduler());
        // A close while the read waits ends it without the error window.
        const CommErrorOwner owner(*this);
        ok = turn->ReadRegister(Station, Register, Value);
    }
    if (RunEnded(run))
        return false; // stopped or closed meanwhile: nothing of this read is shown
    COMMLOSTLABEL->SetLost(!ok);
    return ok;
}

bool TStatFault::ReadStatusPass(LineTurn *turn) {
    const Word station = PassStation();
    for (int step = 1; step <= StatusStepCount; ++step) {
        Word value = StatusData.Data[size_t(step)];
        if (!ReadStatusStep(turn, Word(step), station, StatusRegisters[size_t(step)], value))
            return false;
        StatusData.Data[size_t(step)] = value;
    }
    return true;
}

// ---- The read-out loop

void TStatFault::StartStatClick() {
    if (LoopRunning() || !StartStat->isEnabled())
        return;
    caption_.Update();
    if (!CommOnline || !Scheduler().PortOpen()) {
        // The link was lost since the window opened: nothing can be read until the program is
        // online again.
        MessageDlg(caption_.OfflineStartText(), MsgKind::Information, MsgButtons::OK);
        return;
    }
    // While another command has the line (a transfer, a scan, the keypad's last send), Start meets
    // its busy answer: nothing is read, now or once that command is over.
    if (Scheduler().LineHeld())
        return;
    if (ConnectionType != 0 && CommOnline && !NetworkScanned) {
        MessageDlg(QStringLiteral("Please scan network first !"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    StartStat->setEnabled(false);
    STOPB->setEnabled(true);
    StatusStopRequested = false;
    DigitalOperator1->setEnabled(!Keypad.isNull());
    StatusStep = 0;
    StatusData = StatusReading();
    Setbar(0);
    noStationSaid_ = false;
    ++run_;
    // Running from here on; with the keypad open, the keypad goes first.
    Scheduler().StartReader(ReaderRole::Status, *this);
}

void TStatFault::LinkStep(LineTurn &turn) {
    if (StatusStopRequested) {
        StatusKeypadRequested = false;
        EndLoop();
        return;
    }
    if (PassStation() == 0) {
        // Address 0 would reach every drive on the line: no read at all.
        if (!noStationSaid_)
            ShowWarning(QStringLiteral("No drive address selected, the status cannot be read."));
        noStationSaid_ = true;
        EndLoop();
        return;
    }
    if (!turn.Scheduler().PortOpen()) {
        // The port went away under the read-out (its device removed) and has said so.
        COMMLOSTLABEL->SetLost(true);
        caption_.Update();
        EndLoop();
        return;
    }
    const quint64 run = run_;
    ++StatusStep;
    const bool ok = ReadStatusPass(&turn);
    if (RunEnded(run))
        return; // stopped or closed while the read waited: it shows nothing
    if (!ok) {
        EndLoop();
        if (!StatusStopRequested && turn.Scheduler().PortOpen()) {
            Beep();
            ShowWarning(kCommFailed);
        }
        return;
    }
    if (StatusStep > 15)
        ShowStatusData();
    // The scheduler hands the token to an open keypad after this step.
    if (StatusStep > 15 && Repeat1->isChecked())
        StatusStep = 0;
    if (StatusStopRequested || StatusStep == StatusStepCount)
        EndLoop();
}

void TStatFault::EndLoop() {
    Scheduler().StopReader(ReaderRole::Status);
    StartStat->setEnabled(!PanelOffline);
    STOPB->setEnabled(false);
    DigitalOperator1->setEnabled(false);
    StatusKeypadRequested = false;
}

void TStatFault::STOPBClick() {
    StatusStopRequested = true;
    EndLoop();
}
