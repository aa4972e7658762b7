// Closing the keypad: Exit and its question, and the commands still waiting sent first.
#include "panels/panel.h"

#include "link/serial.h"
#include "panels/keypadparts.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/services.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

using namespace keypadparts;

void TOPERATOR::CloseQuery() {
    KeypadClosing = true;
    stopWait_.invalidate();
    CommLostTimer->stop();
    if (scheduler_)
        scheduler_->CloseKeypad();
}

void TOPERATOR::done(int result) {
    if (!finishing_ && (closeSending_ || AnyRequest()) && isVisible() && !destroying_) {
        // Whoever closes the window, a command still waiting goes out first.
        CloseWindow();
        return;
    }
    if (isVisible() && !destroying_ && !openedOffline_ && CSEQ->Active() && KeypadMotorRunning &&
        !RunLedBlink)
        // The last pass saw the motor run with its run command from the link, and no STOP or RESET
        // went out since: it goes on under serial control with nobody at the keypad.
        AddToEventLog(QStringLiteral("Keypad closed, drive left running under serial control, address: ") +
                      Address());
    CloseQuery();
    SetOwner(nullptr);
    closeWithOwner_ = false;
    QDialog::done(result);
    KeepAbove(false);
}

void TOPERATOR::reject() {
    // Escape and the close box are Exit, its question included; another window's close is not:
    // the window that closes the keypad (its owner closing or stopping) takes it along, whatever
    // the keypad could not send.
    if (programmaticClose_) {
        closeWithOwner_ = true;
        CloseWindow();
    } else if (finishing_) {
        CloseWindow();
    } else {
        Exit1Click();
    }
}

void TOPERATOR::closeEvent(QCloseEvent *event) {
    programmaticClose_ = !event->spontaneous();
    QDialog::closeEvent(event);
    programmaticClose_ = false;
}

void TOPERATOR::Exit1Click() {
    if (closeSending_)
        return;
    if ((CSEQ->Active() || CREF->Active()) && CommOnline && OptConfirmOperatorClose) {
        const QString text =
            QStringLiteral(
                "The keypad is currently in LOCAL mode would you like to go back to REMOTE control "
                "before closing the operator?") +
            QStringLiteral("\r\r") +
            QStringLiteral("Yes: After the operator switches to REMOTE mode press the EXIT button.") +
            QStringLiteral("\r") +
            QStringLiteral("No: Operator window automatically closes with LOCAL mode active.") +
            QStringLiteral("\r\r") +
            QStringLiteral("NOTE: This question can be enabled/disabled in the program setup (Keypad).");
        const MsgResult answer = MessageDlg(text, MsgKind::Confirmation, MsgButtons::YesNoAbort);
        if (answer == MsgResult::Abort || answer == MsgResult::None || answer == MsgResult::Cancel)
            return;
        if (answer == MsgResult::Yes) {
            ReqStop = true;
            ReqSerialOff = true;
            stopWait_.start();
            if (scheduler_)
                scheduler_->HandToKeypad();
            return;
        }
        if (WaitingForStop()) {
            // No keeps LOCAL mode: the serial OFF of an earlier Yes is dropped, and said so.
            ReqSerialOff = false;
            stopWait_.invalidate();
            const QString dropped =
                QStringLiteral("Keypad Serial control OFF command not sent, address: ") + Address();
            AddToEventLog(dropped);
        }
    }
    CloseWindow();
}

void TOPERATOR::CloseWindow() {
    if (closeSending_)
        return;
    KeypadClosing = true;
    if (scheduler_) {
        scheduler_->CutShort(); // a transaction still waiting gives up after at most two more attempts
        scheduler_->StopKeypadTimer();
    }
    if (AnyRequest() && isVisible()) {
        SendBeforeClose();
        return;
    }
    FinishClose();
}

void TOPERATOR::FinishClose() {
    finishing_ = true;
    done(QDialog::Rejected);
    finishing_ = false;
}

void TOPERATOR::SendBeforeClose() {
    closeSending_ = true;
    // The readers have the link again at once; only the waiting commands still go out.
    if (scheduler_)
        scheduler_->CloseKeypad();
    if (!scheduler_ || !CommOnline || openedOffline_ || LinkScheduler::UnscannedNetwork()) {
        NotSent();
        return;
    }
    CMDLABEL->setText(QStringLiteral("Sending the waiting command before the keypad closes, address: ") +
                      Address());
    CMDLABEL->show();
    WhenLinkFree([this](LineTurn &turn) { SendWaitingCommands(turn); });
}

void TOPERATOR::SendWaitingCommands(LineTurn &turn) {
    bool allSent = true;
    Word status = 0;
    if (!turn.ReadDriveStatusQuiet(status)) {
        NotSent();
        return;
    }
    // The window is going: a serial OFF cannot wait for a running drive to stop any more.
    stopWait_.invalidate();
    const bool offHeld = ReqSerialOff && (status & StatusRunning);
    if (offHeld)
        ReqSerialOff = false;
    QString failed;
    while (AnyRequest() && allSent) {
        RunPendingCommand(turn, status);
        allSent = commandSent_;
        if (!allSent && CMDLABEL->text().contains(QStringLiteral("failed")))
            failed = CMDLABEL->text();
    }
    if (offHeld) {
        ReqSerialOff = true;
        allSent = false;
    }
    if (!allSent) {
        // The failed one is shown and logged; what waited behind it is not sent either.
        NotSent(failed);
        return;
    }
    closeSending_ = false;
    FinishClose();
}

void TOPERATOR::NotSent(const QString &failed) {
    const QStringList dropped = DropWaiting(StationAddress);
    if (closeWithOwner_) {
        // Left open, nothing would serve the keypad any more: it closes, and what did not go out
        // (already logged) is told once the closer is through.
        QStringList told = dropped;
        if (!failed.isEmpty())
            told.prepend(failed);
        closeSending_ = false;
        FinishClose();
        if (!told.isEmpty())
            QTimer::singleShot(0, this, [told] {
                MessageDlg(told.join(QLatin1Char('\r')), MsgKind::Warning, MsgButtons::OK);
            });
        return;
    }
    QStringList shown;
    if (CMDLABEL->isVisibleTo(this) && CMDLABEL->text().contains(QStringLiteral("failed")))
        shown << CMDLABEL->text();
    shown << dropped;
    // The keypad stays open with what did not go out, so nobody takes it for sent; the next
    // close closes it.
    closeSending_ = false;
    KeypadClosing = false;
    CMDLABEL->setText(shown.join(QLatin1Char('\n')));
    CMDLABEL->show();
    // Polling resumes after the closer's own clean-up (it may stop the keypad's timer).
    QTimer::singleShot(0, this, [this] {
        if (scheduler_ && !openedOffline_ && isVisible() && !KeypadClosing) {
            scheduler_->OpenKeypad();
            scheduler_->StartKeypadTimer();
        }
    });
}

void TOPERATOR::WhenLinkFree(std::function<void(LineTurn &)> job) {
    if (!job)
        return;
    // Runs once the transaction in progress has ended, with the pollers held, whatever closes meanwhile.
    if (scheduler_)
        scheduler_->RunOwed(this, StationAddress, std::move(job)); // the station the keypad commands
}
