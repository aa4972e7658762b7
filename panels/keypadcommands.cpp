// The keypad's commands: each one the user pressed, sent once, logged, and shown when it fails.
#include "panels/panel.h"

#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/keypadparts.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/services.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using namespace keypadparts;

void TOPERATOR::CommandFailed(const QString &command, Word station) {
    const QString text =
        QStringLiteral("Keypad %1 command failed, address: %2").arg(command, QString::number(station));
    AddToEventLog(text);
    CMDLABEL->setText(text);
    CMDLABEL->show();
}

void TOPERATOR::CommandDone() {
    commandSent_ = true;
    CMDLABEL->hide();
    CMDLABEL->clear();
}

bool TOPERATOR::RunPendingCommand(LineTurn &turn, Word status) {
    const Word addr = turn.Station();
    commandSent_ = false;
    const QScopedValueRollback inCommand(inCommand_, true);
    const QScopedValueRollback promptBase(commandPromptBase_, PromptDepth());
    // One command a pass; each consumes its request and keeps its key disabled while it runs.
    auto readModifyWrite = [&](QPushButton *key, const QString &name, auto change, auto onSuccess) {
        const KeyBusy busy(key, focusSink_);
        Word word = 0;
        // A word that could not be read is not written back: its other bits are unknown.
        if (!turn.ReadRegisterQuiet(Word(CommandRegister), word))
            CommandFailed(name, addr);
        else if (!turn.WriteRegisterQuiet(Word(CommandRegister), change(word)))
            CommandFailed(name, addr);
        else
            onSuccess(word);
    };
    if (ReqStop) {
        ReqStop = false;
        readModifyWrite(
            STOP1, QStringLiteral("STOP"), [](Word w) { return Word(w & ~CommandRun); },
            [&](Word) {
                RunLedBlink = true;
                CommandDone();
                AddToEventLog(QStringLiteral("Keypad STOP command, address: ") + QString::number(addr));
            });
        return true;
    }
    if (ReqRun) {
        ReqRun = false;
        readModifyWrite(
            STOP1, QStringLiteral("RUN"), [](Word w) { return Word(w | CommandRun); },
            [&](Word) {
                RunLedBlink = false;
                CommandDone();
                AddToEventLog(QStringLiteral("Keypad RUN command, address: ") + QString::number(addr));
            });
        return true;
    }
    if (ReqReset) {
        ReqReset = false;
        const KeyBusy busy(RESET1, focusSink_);
        if (turn.WriteRegisterQuiet(Word(CommandRegister), CommandFaultReset)) {
            RunLedBlink = true;
            CommandDone();
            AddToEventLog(QStringLiteral("Keypad RESET command, address: ") + QString::number(addr));
        } else {
            CommandFailed(QStringLiteral("RESET"), addr);
        }
        return true;
    }
    if (ReqDirection) {
        ReqDirection = false;
        readModifyWrite(
            REV1, QStringLiteral("FWD/REV"), [](Word w) { return Word(w ^ CommandReverse); },
            [&](Word old) {
                CommandDone();
                AddToEventLog(
                    (old & CommandReverse)
                        ? QStringLiteral("Keypad FORWARD command, address: ") + QString::number(addr)
                        : QStringLiteral("Keypad REVERSE command, address: ") + QString::number(addr));
            });
        return true;
    }
    if (ReqReference) {
        ReqReference = false;
        const KeyBusy busy(REF1, focusSink_);
        // The reference is kept within the maximum of the drive it goes to: after a node pick the
        // one known may still be the last node's.
        const bool otherMax = maxStation_ != addr;
        if (otherMax && !ReadMaxFrequency(turn)) {
            CommandFailed(QStringLiteral("REFERENCE"), addr);
            return true;
        }
        double number = std::clamp(ReferenceNumber(), 0.0, std::max(0.0, KeypadMaxFrequency));
        REF1->setText(QString::number(number, 'f', 2));
        number = REF1->text().toDouble();
        if (otherMax && KeypadMaxFrequency > 0) {
            // The knob turned on the last node's scale: it shows the reference on this one's.
            const QSignalBlocker block(FKNOB);
            FKNOB->SetPosition(std::min(number, KeypadMaxFrequency) / KeypadMaxFrequency * 100.0);
        }
        double raw = number * 100.0;
        if (FirmwareIndex > int(LastStandardFirmware) && SerialRefRangeSet) {
            raw = double(SerialRefStep) * number;
            raw = std::clamp(raw, double(SerialRefMin), double(std::max(SerialRefMin, SerialRefMax)));
        }
        const Word value = Word(std::clamp(std::lround(raw), 0L, 65535L));
        if (turn.WriteRegisterQuiet(Word(ReferenceRegister), value)) {
            CommandDone();
            AddToEventLog(QStringLiteral("Keypad: Set reference to ") + REF1->text() +
                          QStringLiteral(" Hz, address: ") + QString::number(addr));
        } else {
            CommandFailed(QStringLiteral("REFERENCE"), addr);
        }
        return true;
    }
    if (ReqSerialOn) {
        ReqSerialOn = false;
        return SerialOn(turn);
    }
    if (ReqSerialOff)
        return SerialOff(turn, status);
    return true;
}

bool TOPERATOR::SerialOn(LineTurn &turn) {
    const Word addr = turn.Station();
    bool lost = false;
    if (!turn.CheckDriveStoppedQuiet(&lost)) {
        if (lost)
            CommandFailed(QStringLiteral("Serial control ON"), addr);
        return false;
    }
    Word run = 0, ref = 0;
    if (!turn.ReadRegisterQuiet(RegRunSource, run) || !turn.ReadRegisterQuiet(RegFrequencySource, ref)) {
        CommandFailed(QStringLiteral("Serial control ON"), addr);
        return false;
    }
    if (addr >= 1 && addr <= MaxNodes) {
        SavedRunSource[addr] = SmallInt(run);
        SavedRefSource[addr] = SmallInt(ref);
        kept_[addr] = true;
    }
    if (!turn.WriteRegisterQuiet(RegRunSource, RunSourceSerial) ||
        !turn.WriteRegisterQuiet(RegFrequencySource, FrequencySourceSerial)) {
        CommandFailed(QStringLiteral("Serial control ON"), addr);
        return false;
    }
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: Serial control turned ON, address: ") + QString::number(addr));
    return true;
}

bool TOPERATOR::SerialOff(LineTurn &turn, Word status) {
    const Word addr = turn.Station();
    if (WaitingForStop()) {
        if (status & StatusRunning) {
            if (stopWait_.elapsed() < StopWaitMs) {
                // The drive runs down after our own STOP: ask again at the next pass.
                CMDLABEL->setText(QStringLiteral("Waiting for the drive to stop before serial control is "
                                                 "turned OFF, address: ") +
                                  QString::number(addr));
                CMDLABEL->show();
                return true;
            }
            stopWait_.invalidate();
            ReqSerialOff = false;
            CommandFailed(QStringLiteral("Serial control OFF"), addr);
            return false;
        }
        stopWait_.invalidate();
    }
    ReqSerialOff = false;
    bool lost = false;
    if (!turn.CheckDriveStoppedQuiet(&lost)) {
        if (lost)
            CommandFailed(QStringLiteral("Serial control OFF"), addr);
        return false;
    }
    // Sources kept by serial ON go back unless they were serial already; else local sources.
    const bool kept = SourcesKept(addr);
    const SmallInt savedRun = kept ? SavedRunSource[addr] : SmallInt(0);
    const SmallInt savedRef = kept ? SavedRefSource[addr] : SmallInt(0);
    const Word run = (savedRun > 0 && Word(savedRun) != RunSourceSerial) ? Word(savedRun) : Word(0);
    const Word ref = (savedRef > 0 && Word(savedRef) != FrequencySourceSerial) ? Word(savedRef) : Word(0);
    if (!turn.WriteRegisterQuiet(RegRunSource, run) || !turn.WriteRegisterQuiet(RegFrequencySource, ref)) {
        CommandFailed(QStringLiteral("Serial control OFF"), addr);
        return false;
    }
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: Serial control turned OFF, address: ") + QString::number(addr));
    return true;
}

bool TOPERATOR::SourcesKept(int station) const {
    return station >= 1 && station <= MaxNodes && kept_[size_t(station)];
}

QStringList TOPERATOR::DropWaiting(int station, bool keepStopWait) {
    const std::pair<bool TOPERATOR::*, const char *> commands[] = {
        {&TOPERATOR::ReqStop, "STOP"},
        {&TOPERATOR::ReqRun, "RUN"},
        {&TOPERATOR::ReqReset, "RESET"},
        {&TOPERATOR::ReqDirection, "FWD/REV"},
        {&TOPERATOR::ReqReference, "REFERENCE"},
        {&TOPERATOR::ReqSerialOn, "Serial control ON"},
        {&TOPERATOR::ReqSerialOff, "Serial control OFF"},
    };
    // A serial OFF that waits for the drive to stop may be kept: it has its own time limit.
    const bool keepOff = keepStopWait && WaitingForStop();
    QStringList shown;
    for (const auto &[request, name] : commands) {
        if (!(this->*request) || (keepOff && request == &TOPERATOR::ReqSerialOff))
            continue;
        this->*request = false;
        const QString text = QStringLiteral("Keypad %1 command not sent, address: %2")
                                 .arg(QLatin1String(name), QString::number(station));
        AddToEventLog(text);
        shown << text;
    }
    if (!keepOff)
        stopWait_.invalidate();
    return shown;
}

void TOPERATOR::ShowNotSent(int station, bool keepStopWait) {
    const QStringList shown = DropWaiting(station > 0 ? station : StationAddress, keepStopWait);
    if (shown.isEmpty())
        return;
    CMDLABEL->setText(shown.join(QLatin1Char('\n')));
    CMDLABEL->show();
}

bool TOPERATOR::CommandTargetHolds() const {
    if (ConnectionType == 0 || !NODE1->isEnabled())
        return true;
    return commandStation_ >= 1 && commandStation_ <= MaxNodes && StationAddress == commandStation_ &&
           NetworkNodes[size_t(commandStation_)].Present;
}

void TOPERATOR::SendWaitingCommand(LineTurn &turn) {
    // Never inside a command of its own (its reads and writes call back here), unless that command
    // waits for its user under a prompt it opened ("STOP DRIVE FIRST!"); and nothing that is not a
    // command: no display read, no prompt, no wait for the line.
    if ((inCommand_ && PromptDepth() <= commandPromptBase_) || !CommandWaiting())
        return;
    if (!CommOnline || !scheduler_ || !scheduler_->PortOpen() || openedOffline_) {
        ShowNotSent(commandStation_);
        return;
    }
    if (!CommandTargetHolds()) {
        ShowNotSent(commandStation_);
        return;
    }
    // The status word is only looked at by a serial OFF that waits for the drive to stop, and
    // such a one is not waiting to go out.
    RunPendingCommand(turn, 0);
}
