/*
 * Moves parameter values between program memory (each record's ModeValues column) and the drive's
 * registers over a LineTurn. Sends encode the column value as a 16-bit word and write one register
 * per selected row. Receives read each row's register and decode it into TransferValue, which
 * CopyReceivedToMemory later copies into the current control mode's column. Each bulk routine
 * first gathers the qualifying row numbers into TransferRows from index 1, then opens the progress
 * window with that count and moves the bar once per parameter. TransferAborted is checked before
 * each register and set on a failed read or write; send-all and receive-all clear it and silence
 * the notices for their whole span.
 */
#include "link/transfer.h"

#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/statuswin.h"
#include "model/ctltable.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QProgressBar>

#include <cmath>

bool ShowTransferNotices = true;

// Both ends are included and compared as unsigned bytes, so Range('A', 'Z') holds all 26 letters;
// a first past last gives an empty set.
CharSet CharSet::Range(char first, char last) {
    CharSet s;
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
        s.bits_.set(static_cast<std::size_t>(c));
    return s;
}

CharSet CharSet::Of(std::string_view chars) {
    CharSet s;
    for (const char c : chars)
        s.bits_.set(static_cast<unsigned char>(c));
    return s;
}

namespace {
constexpr const char *SendCaption = "Transferring Data to the K7";
constexpr const char *ReceiveCaption = "Receiving Data from the K7";

// Rows count from 1, and row 0 is never a parameter. Rows outside 1..ParamCount, or beyond
// MaxParams, give nullptr, as does an empty slot.
ParamRec *Record(decltype(ParamList) &Params, int row) {
    return row >= 1 && row <= ParamCount && row <= MaxParams ? Params[static_cast<std::size_t>(row)].get()
                                                             : nullptr;
}

// Gives the first row whose group and number match, or 0 when none does, which Record turns into
// nullptr.
int FindRow(decltype(ParamList) &Params, char group, Word number) {
    for (int i = 1; i <= ParamCount && i <= MaxParams; ++i) {
        const ParamRec *r = Params[static_cast<std::size_t>(i)].get();
        if (r && r->Group == group && r->Number == number)
            return i;
    }
    return 0;
}

// With no window yet, the step count is only stored in TransferProgressMax; an existing window
// gets its range, an empty bar and the caption at once.
void StartProgress(int max, const char *caption) {
    if (StatusWin) {
        StatusWin->SetStatusMinMax(0, max);
        StatusWin->ProgressBar1->setValue(0);
        StatusWin->SetInfo(QString::fromLatin1(caption));
    } else {
        TransferProgressMax = static_cast<Word>(max);
    }
    ShowTransferStatus();
}

void Step(int position, const ParamRec &r, float value) {
    if (StatusWin)
        StatusWin->SetBar(position, FormatTransferValue(r.Scale, value) + QLatin1Char(' ') + r.Unit, r.Name);
}

// Writes let count as done without the drive's confirmation, as the log line's tail.
QString NotConfirmed(int ignoredBefore) {
    const int n = IgnoredWriteCount - ignoredBefore;
    return n > 0 ? QStringLiteral(" (%1 writes not confirmed)").arg(n) : QString();
}

void Notice(const QString &text) {
    // Send-all and receive-all switch this off, so an empty or inactive page stays silent inside
    // them.
    if (!ShowTransferNotices)
        return;
    Beep();
    ShowWarning(text);
}

void OutOfRangeWarning(const ParamRec &r, bool negative) {
    Beep();
    ShowWarning(QStringLiteral("Parameter Setting out of range: ") + TransferCode(r) +
                (negative ? QStringLiteral(" ") : QString()) + QLatin1Char(' ') + r.Name + QLatin1Char('\r') +
                QStringLiteral("Parameter skipped."));
}

QString ListLabel(const ParamRec &r, int row) {
    // Example: group 'A', sub-group '1' and row 12 give "A1-12 " followed by the name.
    return QString(QLatin1Char(r.Group)) + QLatin1Char(r.SubGroup) + QLatin1Char('-') + QString::number(row) +
           QLatin1Char(' ') + r.Name;
}

// Writes one selected parameter; false after a failed write (TransferAborted is then set). A value
// without a register word is skipped with its warning.
bool WriteOne(LineTurn &turn, decltype(ParamList) &Params, int row, int position, int MemIdx, bool &sent) {
    ParamRec &r = *Params[static_cast<std::size_t>(row)];
    sent = false;
    bool fits = true;
    // MemIdx & 3 keeps the column within 0..3, the same column EncodeParameterValue reads.
    const Word word = EncodeParameterValue(row, MemIdx, &fits);
    const float value = r.ModeValues[static_cast<std::size_t>(MemIdx & 3)];
    // An unencodable value is warned about and skipped, but the result is still true, so a page
    // goes on with its next row; sent stays false.
    if (!fits) {
        OutOfRangeWarning(r, value < 0);
        return true;
    }
    if (!turn.WriteRegister(r.Tag, word)) {
        TransferAborted = true;
        return false;
    }
    sent = true;
    // The bar moves only after a register was actually written.
    Step(position, r, value);
    return true;
}
} // namespace

QString TransferCode(const ParamRec &r) {
    return QString(QLatin1Char(r.Group)) + QStringLiteral("%1").arg(r.Number, 3, 10, QLatin1Char('0'));
}

QString FormatTransferValue(float Scale, float Value) {
    // Example: Scale 100 and Value 3.5 give "3.50"; Scale 1 and 7.25 give "7", since any scale
    // besides the four listed gets no decimals.
    const int decimals = Scale == 10000 ? 4 : Scale == 1000 ? 3 : Scale == 100 ? 2 : Scale == 10 ? 1 : 0;
    return QString::number(double(Value), 'f', decimals).left(10);
}

bool TransferAvailable(const ParamRec &r, int MemIdx) {
    // The firmware bit is only tested when FirmwareIndex lies in 0..255, so an unset negative
    // index makes every record unavailable. Advanced records need OptAdvancedParameters.
    return r.ModePresent[static_cast<std::size_t>(MemIdx & 3)] && FirmwareIndex >= 0 &&
           FirmwareIndex <= 255 && r.FirmwareSet.test(static_cast<std::size_t>(FirmwareIndex)) && !r.Hidden &&
           (r.AdvancedLevel == 0 || OptAdvancedParameters);
}

Word EncodeParameterValue(int Row, int MemIdx, bool *fits) {
    const ParamRec *r = Record(ParamList, Row);
    if (fits)
        *fits = r != nullptr;
    if (!r)
        return 0;
    const double value = r->ModeValues[static_cast<std::size_t>(MemIdx & 3)];
    // Halves round to even, as the rounding mode in force does.
    if (r->EditType == 0 && value < 0) {
        const double magnitude = std::nearbyint(-value * double(r->Scale));
        if (fits)
            *fits = magnitude <= 32768;
        // The mask turns a tiny negative value that rounds to magnitude 0 into word 0 instead of
        // 65536.
        return magnitude <= 32768 ? Word((65536 - static_cast<long>(magnitude)) & 0xFFFF) : Word(0);
    }
    const double word = std::nearbyint(value * double(r->Scale));
    // Any other negative value, or a product above 65535, has no word; fits is false and 0 is
    // returned. Example: 12.3 at Scale 10 gives 123.
    const bool ok = word >= 0 && word <= 65535;
    if (fits)
        *fits = ok;
    return ok ? Word(word) : Word(0);
}

void DecodeParameterValue(int Row, Word Raw, int MemIdx) {
    ParamRec *rec = Record(ParamList, Row);
    if (!rec)
        return;
    ParamRec &r = *rec;
    const auto m = static_cast<std::size_t>(MemIdx & 3);
    switch (r.EditType) {
    // Choice list: every choice whose value equals Raw is looked at. A match that is disabled in
    // this column warns. If no matching choice is enabled, the program-memory value is kept and
    // "Unknown" is also warned, after any disabled warning.
    case 1: {
        bool counted = false;
        for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i) {
            const int v = ChoiceValue(r, i);
            if (v != Raw)
                continue;
            r.TransferValue = float(v);
            if (r.ChoiceModes[static_cast<std::size_t>(i)][m]) {
                counted = true;
            } else {
                Beep();
                ShowWarning(QStringLiteral("PARAMETER SETTING DISABLED: ") + ListLabel(r, Row));
            }
        }
        if (!counted) {
            r.TransferValue = r.ModeValues[m];
            Beep();
            ShowWarning(QStringLiteral("Unknown Parameter Setting: ") + TransferCode(r) + QLatin1Char(' ') +
                        r.Name + QLatin1Char('\r') + QStringLiteral("Parameter skipped."));
        }
        break;
    }
    case 0:
    case 2: {
        // A zero scale would divide by zero: the transfer is marked aborted, so the receive loop
        // stops at its next row.
        if (r.Scale == 0) {
            TransferAborted = true;
            ShowWarning(QStringLiteral("Parameter table entry error! ") + ListLabel(r, Row));
            break;
        }
        if (r.EditType == 2) {
            r.TransferValue = float(Raw) / r.Scale;
            break;
        }
        // Min < 0 marks a signed parameter, so Raw is read as a SmallInt. Example without sign:
        // Raw 123 at Scale 10 gives 12.3.
        const int v = r.Min < 0 ? int(SmallInt(Raw)) : int(Raw);
        r.TransferValue = float(v) / r.Scale;
        // The limits are compared in raw units. Example: Min 0, Max 50 and Scale 10 allow 0..500,
        // so 501 keeps the memory value and warns. Other edit types leave TransferValue as the
        // receive preset it.
        if (OptCheckLimitsOnRead &&
            (v < std::nearbyint(double(r.Min) * r.Scale) || v > std::nearbyint(double(r.Max) * r.Scale))) {
            r.TransferValue = r.ModeValues[m];
            OutOfRangeWarning(r, v < 0);
        }
        break;
    }
    default:
        break;
    }
}

bool SendSingleParameter(LineTurn &turn, decltype(ParamList) &Params, int Row, int MemIdx) {
    // Cancel in the confirmation, or a failed running-state read, returns false with nothing
    // written.
    if (OptConfirmDriveChange && MessageDlg(QStringLiteral("Change drive parameter value?"), MsgKind::Warning,
                                            MsgButtons::YesCancel) != MsgResult::Yes)
        return false;
    bool running = false;
    if (!turn.ReadDriveRunning(running))
        return false;
    ParamRec *r = Record(Params, Row);
    // An inactive record, or one not changeable while the motor runs, is not an error: there is a
    // notice, nothing is sent, and the result is true.
    if (!r || !TransferAvailable(*r, MemIdx) || (running && !r->ChangeableInRun)) {
        Notice(running ? QStringLiteral("This parameter cannot be changed during running")
                       : QStringLiteral("This parameter is currently not active"));
        return true;
    }
    StartProgress(1, SendCaption);
    // Nothing here clears TransferAborted, so an abort still standing from before stops before the
    // write.
    if (TransferAborted) {
        HideTransferStatus();
        return false;
    }
    const int ignoredBefore = IgnoredWriteCount;
    bool sent = false;
    // A value without a word (sent false) also counts as failure here, so the log line is written
    // only for a real write.
    if (!WriteOne(turn, Params, Row, 1, MemIdx, sent) || !sent) {
        HideTransferStatus();
        return false;
    }
    AddToEventLog(QStringLiteral("Transmitted single parameter no: ") + TransferCode(*r) + QLatin1Char(' ') +
                  r->Name + NotConfirmed(ignoredBefore));
    DelayTicks(1);
    DelayTicks(10);
    HideTransferStatus();
    return true;
}

bool SendParameterPage(LineTurn &turn, decltype(ParamList) &Params, const CharSet &Groups, Word Lo, Word Hi,
                       int MemIdx, bool KvaIndependent, bool KvaFamily) {
    if (OptConfirmDriveChange && MessageDlg(QStringLiteral("Change drive parameter values?"),
                                            MsgKind::Warning, MsgButtons::YesCancel) != MsgResult::Yes)
        return false;
    bool running = false;
    if (!turn.ReadDriveRunning(running))
        return false;

    int count = 0;
    // Collects the rows to send into TransferRows[1..count]. Rows not changeable while running,
    // size-dependent rows when KvaIndependent is set, and voltage-dependent rows when KvaFamily is
    // set are all left out.
    for (int i = 1; i <= ParamCount && i <= MaxParams; ++i) {
        const ParamRec *r = Params[static_cast<std::size_t>(i)].get();
        if (!r || !TransferAvailable(*r, MemIdx) || !Groups.Has(r->Group) || r->Number < Lo || r->Number > Hi)
            continue;
        if ((running && !r->ChangeableInRun) || (KvaIndependent && r->SizeDependent) ||
            (KvaFamily && r->VoltageDependent))
            continue;
        TransferRows[static_cast<std::size_t>(++count)] = static_cast<Word>(i);
    }
    if (count == 0) {
        Notice(running ? QStringLiteral(
                             "This page contains no active parameters that can be changed during running.")
                       : QStringLiteral("This page contains no active parameters."));
        return true;
    }

    if (!running) {
        // The drive refuses a rated current below the motor's no-load current: lower the no-load
        // current first.
        Word raw = 0;
        if (!turn.ReadNoLoadCurrent(raw)) {
            TransferAborted = true;
            HideTransferStatus();
            return false;
        }
        // The drive reports the no-load current in tenths; raw 45 means 4.5.
        const float driveNoLoad = float(raw) / 10.0f;
        const auto m = static_cast<std::size_t>(MemIdx & 3);
        if (ParamRec *rated = Record(Params, FindRow(Params, 'A', 2))) {
            const float R = rated->ModeValues[m];
            // NoLoadCurrentMax follows the rated current A002 of this column even when no lowering
            // is needed.
            NoLoadCurrentMax = R;
            const int noLoadRow = FindRow(Params, 'A', 130);
            // Example: rated 4.0 and a drive no-load of 4.5 send A130 = 3.9 by itself first. This
            // goes through SendSingleParameter's own confirmation, running check and progress
            // window, and its result is ignored.
            if (ParamRec *noLoad = Record(Params, noLoadRow); noLoad && R < driveNoLoad) {
                const float saved = noLoad->ModeValues[m];
                noLoad->ModeValues[m] = R - 0.1f;
                SendSingleParameter(turn, Params, noLoadRow, MemIdx);
                // A memory value already below the rated current is restored. Otherwise program
                // memory keeps rated - 0.1, and that is what the page then sends for A130.
                if (saved < R)
                    noLoad->ModeValues[m] = saved;
            }
        }
    }

    StartProgress(count, SendCaption);
    const int ignoredBefore = IgnoredWriteCount;
    int sent = 0;
    for (int position = 1; position <= count; ++position) {
        bool wrote = false;
        // Abort is checked before each register. An out-of-range row is skipped without stopping,
        // so sent can end up below count.
        if (TransferAborted || !WriteOne(turn, Params, TransferRows[static_cast<std::size_t>(position)],
                                         position, MemIdx, wrote)) {
            HideTransferStatus();
            AddToEventLog(
                QStringLiteral("Transmission to K7 stopped, %1 of %2 parameters sent").arg(sent).arg(count));
            return false;
        }
        sent += wrote ? 1 : 0;
    }
    DelayTicks(1);
    AddToEventLog(QStringLiteral("Transmitted Parameters to K7") + NotConfirmed(ignoredBefore));
    DelayTicks(10);
    HideTransferStatus();
    return true;
}

bool SendAllParameters(LineTurn &turn, decltype(ParamList) &Params, int MemIdx, int Mode) {
    // busy lives until the return, so it spans the whole send including the early exits.
    const LineTurn::Transfer busy(turn);
    ShowTransferNotices = false;
    TransferAborted = false;
    bool result = false;
    bool running = false;
    if (turn.ReadDriveRunning(running)) {
        // While the motor runs, only a Yes goes on, and the page itself then leaves out the rows
        // not changeable in run. No, or a failed read, gives false.
        if (!running ||
            MessageDlg(QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
            result = SendParameterPage(turn, Params, CharSet::Range('A', 'Z'), 0, 999, MemIdx,
                                       Mode == 4 || Mode == 5, Mode == 5);
    }
    // Runs on every path, so the window is hidden and the notices return even after a refusal.
    HideTransferStatus();
    ShowTransferNotices = true;
    return result;
}

bool ReceiveParameterList(LineTurn &turn, decltype(ParamList) &Params, const CharSet &Groups,
                          const CharSet &SubGroups, int MemIdx) {
    const auto m = static_cast<std::size_t>(MemIdx & 3);
    // What the receive does not read keeps its program-memory value when the values are taken over.
    for (int i = 1; i <= ParamCount && i <= MaxParams; ++i)
        if (ParamRec *r = Params[static_cast<std::size_t>(i)].get(); r && r->ModePresent[m])
            r->TransferValue = r->ModeValues[m];

    int count = 0;
    // The count < MaxParams bound keeps ++count within TransferRows' index range.
    for (int i = 1; i <= ParamCount && i <= MaxParams && count < MaxParams; ++i) {
        const ParamRec *r = Params[static_cast<std::size_t>(i)].get();
        if (r && TransferAvailable(*r, MemIdx) && Groups.Has(r->Group) && SubGroups.Has(r->SubGroup))
            TransferRows[static_cast<std::size_t>(++count)] = static_cast<Word>(i);
    }
    if (count == 0) {
        Notice(QStringLiteral("This page contains no active parameters."));
        return true;
    }

    StartProgress(count, ReceiveCaption);
    int received = 0;
    for (int position = 1; position <= count; ++position) {
        const int row = TransferRows[static_cast<std::size_t>(position)];
        ParamRec &r = *Params[static_cast<std::size_t>(row)];
        Word raw = 0;
        bool ignored = false;
        if (TransferAborted || !turn.ReadRegisterIgnorable(r.Tag, raw, ignored)) {
            TransferAborted = true;
            HideTransferStatus();
            AddToEventLog(QStringLiteral("Reception from K7 stopped, %1 of %2 parameters received")
                              .arg(received)
                              .arg(count));
            return false;
        }
        // An ignored register keeps the memory value and is logged. It is not counted as received
        // and does not move the bar.
        if (ignored) {
            r.TransferValue = r.ModeValues[m];
            AddToEventLog(QStringLiteral("Parameter receive error NO#: ") + TransferCode(r) +
                          QLatin1Char(' ') + r.Name + QStringLiteral(" IGNORED!"));
            continue;
        }
        // A table entry error inside the decode sets TransferAborted, which the next pass catches
        // as a stopped reception.
        DecodeParameterValue(row, raw, MemIdx);
        ++received;
        Step(position, r, r.TransferValue);
    }
    if (TransferAborted) { // a table entry error on the last parameter
        HideTransferStatus();
        return false;
    }
    DelayTicks(1);
    HideTransferStatus();
    return true;
}

bool ReceiveAllParameters(LineTurn &turn, decltype(ParamList) &Params, int MemIdx) {
    const LineTurn::Transfer busy(turn);
    ShowTransferNotices = false;
    TransferAborted = false;
    const bool result =
        ReceiveParameterList(turn, Params, CharSet::Range('A', 'Z'), CharSet::Range('0', '9'), MemIdx);
    ShowTransferNotices = true;
    HideTransferStatus();
    return result;
}

bool CheckDriveAgainstProgram(LineTurn &turn, int CheckMode) {
    // Cleared first, so every refusal below leaves both flags false.
    KvaIndependentOnly = false;
    KvaFamilyMatch = false;
    if (!ScanDriveProcedure(turn, 1))
        return false;
    if (!OptStandardSoftware && ScannedFirmwareNo != int(FirmwareNo)) {
        // Only a newer drive firmware within 0..126 may go ahead, after a question. Example:
        // program 20 and drive 22 ask; drive 18 is refused.
        if (ScannedFirmwareNo < 0 || ScannedFirmwareNo > 126 || ScannedFirmwareNo <= int(FirmwareNo)) {
            ShowWarning(
                QStringLiteral("Firmware Version does not match Firmware Version selected in Program!, use "
                               "Drive Setup to change Firmware Version."));
            return false;
        }
        if (MessageDlg(QStringLiteral(
                           "Firmware Version does not match Firmware Version selected in Program! Proceed "
                           "anyway?"),
                       MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
            return false;
    }
    // The control mode is compared only for CheckMode 1.
    if (CheckMode == 1 && ScannedControlMode != ControlMode &&
        MessageDlg(QStringLiteral(
                       "Drive Control Mode does not match CONTROL MODE Selected in Program! Proceed anyway?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    if (ScannedDriveType == DriveType)
        return true;
    if (MessageDlg(QStringLiteral("Drive KVA Type does not match Drive KVA Type Selected in Program!") +
                       QLatin1Char('\r') + QStringLiteral("Transmit KVA independent parameters only? "),
                   MsgKind::Confirmation, MsgButtons::YesAbort) != MsgResult::Yes)
        return false;
    const MsgResult second = MessageDlg(
        QStringLiteral(
            "Please take into account that certain parameters are drive size dependent (e.g. motor "
            "settings).") +
            QLatin1Char('\r') +
            QStringLiteral("Once the drive has been programmed, download and save the settings."),
        MsgKind::Warning, MsgButtons::YesAbort);
    // Voltage families: 201..240 is 2, 400..475 is 4, anything else 0. Example: 220 and 235 match;
    // 220 and 410 do not, and two types that are both 0 never match.
    const auto family = [](int t) { return t >= 201 && t <= 240 ? 2 : t >= 400 && t <= 475 ? 4 : 0; };
    KvaFamilyMatch = family(ScannedDriveType) != 0 && family(ScannedDriveType) == family(DriveType);
    // Both flags are set even when the second box is answered with Abort; the false result then
    // stops the transmit.
    KvaIndependentOnly = true;
    return second == MsgResult::Yes;
}

void CopyReceivedToMemory() {
    // The column is that of the current ControlMode, not the MemIdx the receive used.
    const auto m = static_cast<std::size_t>(ControlMode & 3);
    for (int i = 1; i <= ParamCount && i <= MaxParams; ++i)
        if (ParamRec *r = ParamList[static_cast<std::size_t>(i)].get(); r && r->ModePresent[m])
            r->ModeValues[m] = r->TransferValue;
}
