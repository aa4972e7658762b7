#include "link/serial.h"

#include "link/scheduler.h"

#include "link/errform.h"
#include "link/linkport.h"
#include "link/serialsetup.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

Byte ReadFunctionCode = 3;
Byte WriteFunctionCode = 6;

// The one road from the line's transactions to the device.
struct LineWire {
    static void Write(LinkPort &port, const QByteArray &frame) { port.WriteFrame(frame); }
};

namespace {
constexpr int EchoLength = 8;
using State = SerialLine::State;

void ResetReplyTimeout();
// Transmits one complete frame through the port; false (nothing sent) when the port is closed.
// After an exchange that failed or was retried it first lets the line fall silent.
bool SendFrame(State &s, const QByteArray &frame);

// One transaction at a time: handlers and timers run inside the waits, and a request sent
// from there would take the pending one's reply. The port knows of it too: what it has to say
// waits until it is over.
void SetPending(State &s, bool pending) {
    if (s.pending == pending)
        return;
    s.pending = pending;
    s.port->NoteTransaction(pending);
}

class PendingTransaction {
public:
    explicit PendingTransaction(State &s) : s_(s), outer_(s.pending) {
        SetPending(s, true);
        s.refusalLogged = false;
    }
    ~PendingTransaction() { SetPending(s_, outer_); }
    PendingTransaction(const PendingTransaction &) = delete;
    PendingTransaction &operator=(const PendingTransaction &) = delete;

private:
    State &s_;
    bool outer_;
};

bool LineTaken(const State &s) {
    return s.pending || s.port->InTransaction();
}

bool RefusedWhilePending(State &s, Word station, Word reg) {
    if (!LineTaken(s))
        return false;
    ++s.refused;
    if (!s.refusalLogged) {
        s.refusalLogged = true;
        AddToEventLog(QStringLiteral("Communication busy, request refused (station %1, register %2)")
                          .arg(station)
                          .arg(reg));
    }
    return true;
}

QByteArray RequestFrame(Word station, Byte function, Word reg, Word data) {
    QByteArray frame;
    frame.reserve(8);
    frame.append(char(station & 0xFF));
    frame.append(char(function));
    frame.append(char(reg >> 8));
    frame.append(char(reg & 0xFF));
    frame.append(char(data >> 8));
    frame.append(char(data & 0xFF));
    return frame;
}

void AppendCrc(QByteArray &frame) {
    const Word crc = CrcModbus(frame);
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
}

bool CrcMatches(const LinkPort &port, int first, int last) {
    // The same sum as CrcModbus, over the buffer in place: it runs at every wake of a reply wait.
    const auto &ReplyBuffer = port.ReplyBuffer;
    Word crc = 0xFFFF;
    for (int i = first; i <= last && i <= ReplyBufferSize; ++i) {
        crc ^= ReplyBuffer[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? Word((crc >> 1) ^ 0xA001) : Word(crc >> 1);
    }
    return last + 2 <= ReplyBufferSize && ReplyBuffer[last + 1] == (crc & 0xFF) &&
           ReplyBuffer[last + 2] == (crc >> 8);
}

// While the error window waits for the user the line is free: the keypad beside a live window
// keeps its passes, so its STOP still reaches the drive. What the transaction keeps of its own
// is put back before it goes on.
int ShowErrorWindow(State &s, const QString &text, int mode) {
    const bool pending = s.pending;
    SetPending(s, false);
    const bool parked = std::exchange(s.parked, true);
    const Word retries = s.retryCount;
    const Word sent = s.sentRegister;
    const int result = ShowCommError(text, mode);
    s.sentRegister = sent;
    s.retryCount = retries;
    s.parked = parked;
    SetPending(s, pending);
    return result;
}

struct CheckRule {
    bool write;
    int attempts;   // failures before giving up or asking
    int windowMode; // -1: quiet
    bool exceptions;
};

constexpr CheckRule ReadRule{false, 5, 0, false};
constexpr CheckRule ReadIgnorableRule{false, 5, 5, false};
constexpr CheckRule ReadQuietRule{false, 5, -1, false};
constexpr CheckRule ReadQuickRule{false, 2, -1, false};
constexpr CheckRule WriteRule{true, 5, 0, true};
constexpr CheckRule WriteQuietRule{true, 5, -1, false};

QString FailureText(const CheckRule &rule, const char *text) {
    // The write check with the window words its failures with a blank before the "!".
    return QString::fromLatin1(text) +
           (rule.write && rule.windowMode >= 0 ? QStringLiteral(" !") : QStringLiteral("!"));
}

int Failure(State &s, const CheckRule &rule, const char *text, int windowMode) {
    emit s.port->ReplyFailed();
    ++s.retryCount;
    if (s.retryCount < rule.attempts)
        return CheckResultSendAgain;
    if (rule.windowMode < 0)
        return CheckResultGiveUpOrRetry;
    return ShowErrorWindow(s, FailureText(rule, text), windowMode);
}

QString ExceptionText(Byte code, Word reg) {
    const QString label = RegisterLabel(reg);
    const char *reason = nullptr;
    switch (code) {
    case 1:
        reason = " Function Error reported by the ";
        break;
    case 2:
        reason = " Register No. Error Reported by the ";
        break;
    case 3:
        return label + QStringLiteral(" Write-in Upper/lower Limit Error");
    case 7:
        reason = " Write-in Error reported by the ";
        break;
    case 113:
        reason = " CRC Error reported by the ";
        break;
    case 114:
        reason = " Parity Error reported by the ";
        break;
    case 115:
        reason = " Framing/Overrun Error reported by the ";
        break;
    default:
        reason = " Not enough data received from the ";
        break;
    }
    return label + QString::fromLatin1(reason) + QStringLiteral("K7") + QStringLiteral(" !");
}

// Exactly an exception frame so far: address, the function with its top bit set, the code and a
// valid CRC. Anything longer or otherwise is no exception reply.
bool IsExceptionReply(const LinkPort &port, int off, Byte function) {
    return port.ReplyCount == off + 5 && port.ReplyBuffer[off + 2] == (function | 0x80) &&
           CrcMatches(port, off + 1, off + 3);
}

int ReplyTimeoutMs() {
    return 10 * (ResponseDelayMs > 0 ? ResponseDelayMs : 10);
}

// The read that tells whether the line is in step: registers up to the firmware's, from the drive
// type's on for the first, whose reply (four data bytes or more) no other request of the program
// gets. Each resync that may still be answered has a register count of its own, so its reply has a
// length of its own: a late reply to an earlier one is never taken for the last one's.
constexpr Word ResyncLastRegister = RegFirmware;
constexpr int RefusalReplyLength = 5; // station, 83, code, CRC
constexpr int ResyncReplyLength(int count) {
    return 5 + 2 * count; // station, 03, byte count, the data, CRC
}

// Length of a whole reply with a good CRC at position `p` of the reply buffer: a refusal, a write's,
// a one-register read's or the resync's, the only replies the program's requests get. 0 while one
// may still be coming there, -1 when none starts there.
int ReplyFrameAt(const LinkPort &port, int p) {
    const auto &b = port.ReplyBuffer;
    const int count = port.ReplyCount;
    if (p < 1 || p + 1 > count)
        return 0;
    const Byte function = b[size_t(p + 1)];
    int length = 0;
    if (function == (ReadFunctionCode | 0x80) || function == (WriteFunctionCode | 0x80)) {
        length = RefusalReplyLength;
    } else if (function == WriteFunctionCode) {
        length = 8;
    } else if (function == ReadFunctionCode) {
        if (p + 2 > count)
            return 0;
        const Byte bytes = b[size_t(p + 2)];
        if (bytes != 2 && (bytes % 2 != 0 || bytes < 2 * OwedReplies::MinResyncCount ||
                           bytes > 2 * OwedReplies::MaxResyncCount))
            return -1;
        length = 5 + bytes;
    } else {
        return -1;
    }
    if (p + length - 1 > count)
        return p + length - 1 > ReplyBufferSize ? -1 : 0;
    return CrcMatches(port, p, p + length - 3) ? length : -1;
}

bool IsResyncReply(const LinkPort &port, int p, int length) {
    return length >= ResyncReplyLength(OwedReplies::MinResyncCount) &&
           port.ReplyBuffer[size_t(p + 1)] == ReadFunctionCode;
}

struct Reply {
    int at = 0; // position of its station byte
    int length = 0;
    Byte station = 0;
    Byte function = 0;
    bool refusal = false;
    bool resync = false;
    int ResyncCount() const { return (length - 5) / 2; }
};

// The next whole reply in the reply buffer after its first `cursor` bytes; `cursor` moves past it,
// and past bytes where no reply starts (`skipped` tells). In echo mode a reply comes behind the copy
// of its request.
std::optional<Reply> NextReply(const LinkPort &port, int &cursor, bool *skipped = nullptr) {
    const int off = port.EchoActive() ? EchoLength : 0;
    if (cursor > port.ReplyCount)
        cursor = 0; // the buffer was emptied meanwhile
    while (cursor + off < port.ReplyCount) {
        const int p = cursor + off + 1;
        const int length = ReplyFrameAt(port, p);
        if (length == 0)
            return std::nullopt;
        if (length < 0) {
            ++cursor;
            if (skipped)
                *skipped = true;
            continue;
        }
        cursor = p + length - 1;
        const Byte function = port.ReplyBuffer[size_t(p + 1)];
        return Reply{p,
                     length,
                     port.ReplyBuffer[size_t(p)],
                     function,
                     (function & 0x80) != 0,
                     IsResyncReply(port, p, length)};
    }
    return std::nullopt;
}

// A reply that came answers the oldest request its station owes that gets a reply of its shape, or
// none. A resync reply answers the resync of its register count.
void CountAnswer(LinkPort &port, const Reply &r) {
    if (r.resync)
        port.Owed.ResyncAnswered(r.station, r.ResyncCount());
    else
        port.Owed.Answered(r.station, r.function, r.length);
}

// Counts the whole replies that came since the last count, for their stations.
void CollectReplies(LinkPort &port) {
    int cursor = port.Owed.Cursor();
    bool any = false;
    while (const std::optional<Reply> r = NextReply(port, cursor)) {
        CountAnswer(port, *r);
        any = true;
    }
    if (any)
        port.Owed.NoteBytes();
    port.Owed.SetCursor(cursor);
}

// Takes `length` bytes from position `at` out of the reply buffer.
void DropFromBuffer(LinkPort &port, int at, int length) {
    auto &b = port.ReplyBuffer;
    std::copy(b.begin() + at + length, b.begin() + port.ReplyCount + 1, b.begin() + at);
    port.ReplyCount -= length;
    port.ReplyArrived = port.ReplyCount > 0;
}

// Moves the bytes from position `keep` on to the front of a reply buffer filling up with dropped
// input, so that it never wraps over a reply that may have begun; returns how far they moved.
int KeepTail(LinkPort &port, int keep) {
    if (port.ReplyCount < ReplyBufferSize / 2 || keep <= 1)
        return 0;
    keep = std::min(keep, port.ReplyCount + 1);
    const int shift = keep - 1;
    DropFromBuffer(port, 1, shift);
    return shift;
}

// A whole reply at the start of the reply (behind the echo) that is no answer to this request:
// another station's, which a late one may be, or a resync reply of this station, to an earlier
// resync. Its length, or 0.
int NotOursAt(const LinkPort &port, int off, Word station) {
    const int p = off + 1;
    const int length = ReplyFrameAt(port, p);
    if (length <= 0)
        return 0;
    if (port.ReplyBuffer[size_t(p)] != Byte(station))
        return length;
    return IsResyncReply(port, p, length) ? length : 0;
}

// Whether the bytes at the start of the reply may still become a reply that NotOursAt drops.
bool MayNotBeOurs(const LinkPort &port, int off, Word station) {
    const auto &b = port.ReplyBuffer;
    if (port.ReplyCount < off + 2)
        return false;
    if (b[size_t(off + 1)] != Byte(station))
        return true;
    return b[size_t(off + 2)] == ReadFunctionCode && port.ReplyCount >= off + 3 &&
           b[size_t(off + 3)] >= 2 * OwedReplies::MinResyncCount;
}

int CheckReplyBytes(State &s, LinkPort &port, const CheckRule &rule, Word station, Byte function, Word third,
                    bool &clean) {
    const auto &ReplyBuffer = port.ReplyBuffer;
    const int &ReplyCount = port.ReplyCount;
    const int off = port.EchoActive() ? EchoLength : 0;
    const int exp = (rule.write ? 8 : 7) + off;
    const int shortMode = rule.write ? 1 : rule.windowMode;

    ResetReplyTimeout();
    // Replies that are not this request's are dropped as they come and cost it no attempt; a line
    // that never stops handing such over still ends the attempt after a while.
    constexpr int MaxDropped = 64;
    // Through an adapter that answers in turn, the replies other stations still owe come before
    // this one's: the attempt is not given up while the line may still be bringing them.
    constexpr int MaxWaitsBehindOthers = 40;
    bool otherStation = false;
    for (int dropped = 0, behind = 0;;) {
        WaitUntil([&port] { return port.ReplyArrived || ReplyTimedOut; });
        if (!port.ReplyArrived && behind < MaxWaitsBehindOthers &&
            port.Owed.OthersOwe(station, ReplyTimeoutMs())) {
            ++behind;
            ResetReplyTimeout();
            continue;
        }
        if (!port.ReplyArrived)
            return otherStation ? Failure(s, rule, "Slave Address returned does not match", rule.windowMode)
                                : Failure(s, rule, "No message received", rule.windowMode);

        // A refusal is shorter than a reply: it is taken as soon as it is complete.
        ResetReplyTimeout();
        WaitUntil([&, off, exp, function] {
            if (ReplyTimedOut)
                return true;
            if (dropped < MaxDropped && MayNotBeOurs(port, off, station))
                return ReplyFrameAt(port, off + 1) != 0;
            return ReplyCount >= exp || IsExceptionReply(port, off, function);
        });
        const int notOurs = dropped < MaxDropped ? NotOursAt(port, off, station) : 0;
        if (notOurs == 0)
            break;
        ++dropped;
        if (ReplyBuffer[off + 1] != Byte(station))
            otherStation = true;
        const Byte dropFunction = ReplyBuffer[off + 2];
        CountAnswer(port, Reply{off + 1, notOurs, ReplyBuffer[off + 1], dropFunction,
                                (dropFunction & 0x80) != 0, IsResyncReply(port, off + 1, notOurs)});
        port.Owed.NoteBytes();
        DropFromBuffer(port, off + 1, notOurs);
        ResetReplyTimeout();
    }
    // A refusal of the station is taken whole also with more behind it: an adapter that held it back
    // hands over what it held after it in one go.
    const bool refusal = IsExceptionReply(port, off, function) ||
                         (ReplyCount > off + RefusalReplyLength && ReplyBuffer[off + 1] == Byte(station) &&
                          ReplyBuffer[off + 2] == (function | 0x80) && CrcMatches(port, off + 1, off + 3));
    if (refusal) {
        clean = ReplyCount == off + RefusalReplyLength;
        const Byte code = ReplyBuffer[off + 3];
        if (rule.write && rule.exceptions)
            return ShowErrorWindow(s, ExceptionText(code, Word(third - MasterBaseAddress)), 1);
        if (!rule.write) {
            // The drive has said no; asking again would only get the same answer.
            if (rule.windowMode < 0)
                return CheckResultGiveUpOrRetry;
            return ShowErrorWindow(s, ExceptionText(code, s.sentRegister), rule.windowMode);
        }
        return Failure(s, rule, "Not enough data received from the K7", shortMode);
    }
    if (ReplyCount < exp)
        return Failure(s, rule, "Not enough data received from the K7", shortMode);

    if (ReplyBuffer[off + 1] != Byte(station))
        return Failure(s, rule, "Slave Address returned does not match", rule.windowMode);
    if (ReplyBuffer[off + 2] != function)
        return Failure(s, rule, "Function No. returned does not match", rule.windowMode);
    if (rule.write) {
        if (ReplyBuffer[off + 3] != (third >> 8) || ReplyBuffer[off + 4] != (third & 0xFF))
            return Failure(s, rule, "Parameter No. Received does not match", rule.windowMode);
    } else if (ReplyBuffer[off + 3] != third) {
        return Failure(s, rule, "Number of Bytes Received does not match", rule.windowMode);
    }
    if (!CrcMatches(port, off + 1, exp - 2))
        return Failure(s, rule, "Received CRC does not match", rule.windowMode);
    clean = ReplyCount == exp;
    return CheckResultDone;
}

// After an attempt: it may still be answered, unless a whole reply of its station came, which answers
// the oldest attempt it still owes; another station's reply answers one of that station's. Bytes that
// make no whole reply answer nothing. False when such bytes are left over.
bool CountReplies(State &s, LinkPort &port, Word station, Byte function) {
    OwedReplies &owed = port.Owed;
    if (!std::exchange(s.owedByPrompt, false))
        owed.Add(OwedReplies::Key(station, function, s.sentRegister), ReplyTimeoutMs());
    if (port.ReplyCount == 0) {
        owed.SetCursor(0);
        return true;
    }
    owed.NoteBytes();
    int cursor = 0;
    bool skipped = false;
    while (const std::optional<Reply> r = NextReply(port, cursor, &skipped))
        CountAnswer(port, *r);
    owed.SetCursor(port.ReplyCount);
    return !skipped && cursor == port.ReplyCount;
}

int CheckReply(State &s, const CheckRule &rule, Word station, Byte function, Word third) {
    LinkPort *port = s.port;
    bool clean = false;
    const int result = CheckReplyBytes(s, *port, rule, station, function, third, clean);
    s.inFlight.active = false;
    if (result != CheckResultDone && port->ReplyCount > 0)
        s.brokenReply = true;
    // The first attempt's own reply, while the station owed nothing: it answers in time again.
    if (result == CheckResultDone && clean && s.retryCount == 0 && port->Owed.Count(station) == 0 &&
        port->Owed.InStep(station))
        port->Owed.InTime(station);
    // An exchange that did not end with its whole reply may have a late one on the way: its
    // request is owed a reply, and the same request may take it. What came beside a reply taken is
    // dropped once the line falls silent; between attempts the next one goes at once, its own check
    // sees to what comes.
    if (!clean || port->Owed.Count(station) > 0) {
        if (!CountReplies(s, *port, station, function))
            port->MarkInputUnsettled(result == CheckResultDone);
    }
    return result;
}

Word ReplyValue(const LinkPort &port) {
    const int off = port.EchoActive() ? EchoLength : 0;
    return Word(port.ReplyBuffer[off + 4] * 256 + port.ReplyBuffer[off + 5]);
}

// Bytes that came beside a reply (a broken one, or more than one) would pass for part of the
// reply to whatever is sent next. The line must stay silent for a whole reply time-out, what comes
// meanwhile dropped, before anything is sent. A line that never falls silent is given up on after a
// while: the reply checks still see to what it sends.
void AwaitSilence(LinkPort &port) {
    constexpr int MaxRounds = 20;
    for (int round = 0; round < MaxRounds; ++round) {
        port.ClearReplyBuffer();
        ResetReplyTimeout();
        WaitUntil([&port] { return port.ReplyArrived || ReplyTimedOut || !port.PortOpen(); });
        if (!port.ReplyArrived)
            break;
        CollectReplies(port);
    }
    port.ClearReplyBuffer();
}

// Waits until bytes come, the port goes, or `quietMs` tells a silence longer than `neededMs`. No
// timer of the link counts that silence, so the wait brings its own for the moment it ends.
void WaitForBytesOrSilence(LinkPort &port, qint64 neededMs, const std::function<qint64()> &quietMs,
                           const std::function<bool()> &gone) {
    const int seen = port.ReplyCount;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.start(int(std::max<qint64>(0, neededMs - quietMs() + 1)));
    WaitUntil([&] { return gone() || port.ReplyCount != seen || quietMs() > neededMs; });
}

// A read reply names no register: a late one, to a request that was given up or sent again, would
// pass for the reply to the next request to its station. Before a request for another register, the
// replies the station still owes are waited for, and dropped, until the last has come or the line
// has been silent longer than the slowest reply seen lately and one time-out more; in the latter
// case the station is out of step until a resync read has had its reply (see ResyncLine).
void AwaitOwedReplies(LinkPort &port, Word station) {
    OwedReplies &owed = port.Owed;
    const LinkPort *const self = &port;
    const auto gone = [self] { return !self->PortOpen(); };
    const auto quiet = [&owed, station] { return owed.QuietMs(station); };
    int cursor = owed.Cursor();
    while (owed.Count(station) > 0) {
        while (const std::optional<Reply> r = NextReply(port, cursor))
            CountAnswer(port, *r);
        if (owed.Count(station) == 0)
            break;
        if (cursor >= port.ReplyCount) { // all counted: start afresh, keeping what the port holds
            port.ReplyCount = 0;
            port.ReplyArrived = false;
            cursor = 0;
        }
        cursor -= KeepTail(port, cursor + 1);
        const int seen = port.ReplyCount;
        WaitForBytesOrSilence(port, owed.SilenceNeededMs(station, ReplyTimeoutMs()), quiet, gone);
        if (gone())
            return;
        if (port.ReplyCount == seen) {
            owed.GiveUp(station, true);
            break;
        }
        owed.NoteBytes();
    }
    port.ClearReplyBuffer();
}

// Whether the reply buffer holds the reply of `station` to a resync of `count` registers, from
// position `from` on, among whatever else came (echoes, late replies); `from` moves on to where one
// may yet start. No other request gets a reply of its shape, so where it stands among the rest does
// not matter.
bool HoldsResyncReply(const LinkPort &port, Word station, int count, int &from) {
    const auto &b = port.ReplyBuffer;
    const int n = port.ReplyCount;
    const int length = ResyncReplyLength(count);
    for (int p = std::max(1, from); p + length - 1 <= n; ++p) {
        if (b[size_t(p)] == Byte(station) && ReplyFrameAt(port, p) == length &&
            IsResyncReply(port, p, length))
            return true;
    }
    from = std::max(1, n - length + 2);
    return false;
}

enum class Step { InStep, OutOfStep, NotSent };

// One resync attempt: a resync read to `station`, then everything that comes dropped until its own
// reply is among it, or the line has been silent for longer than the slowest reply of the station
// lately and a reply time-out more. Adapters answer in turn, so once it has come, whatever was sent
// to the station before it has had its reply; a reply to an earlier resync has another length, and
// is only learned from. A refusal may answer any earlier request: it counts as the resync's answer
// only when nothing more of the station comes behind it before that silence.
// A station that stayed silent that long is waited for one reply time-out an attempt, as any silent
// drive; its last resync is sent again only once that silence has passed since it went out.
Step ResyncLine(State &s, LinkPort &port, Word station) {
    OwedReplies &owed = port.Owed;
    const int timeoutMs = ReplyTimeoutMs();
    const qint64 full = owed.SilenceNeededMs(station, timeoutMs) - timeoutMs;
    const bool silentStation = owed.Silent(station);
    const bool send =
        !silentStation || owed.CurrentResync(station) == 0 || owed.SinceResyncMs(station) >= full;
    const qint64 needed = silentStation ? timeoutMs : full;
    QElapsedTimer attempt;
    attempt.start();
    const auto landed = qScopeGuard([&s] { s.inFlight.active = false; });
    int cursor = 0;
    if (send) {
        const int count = owed.NextResyncCount(station);
        QByteArray frame = RequestFrame(
            station, ReadFunctionCode, Word(ResyncLastRegister + 1 - count + MasterBaseAddress), Word(count));
        port.ClearReplyBuffer();
        AppendCrc(frame);
        if (!SendFrame(s, frame))
            return Step::NotSent;
        s.inFlight.quietNeededMs = needed;
        owed.ResyncSent(station, count);
        owed.NoteBytes(); // quiet from the send on
    } else {
        cursor = std::min(owed.Cursor(), port.ReplyCount);
    }
    const int count = owed.CurrentResync(station);
    const LinkPort *const self = &port;
    const auto gone = [self] { return !self->PortOpen(); };
    const auto quiet = [&owed, &attempt] { return std::min(owed.QuietMs(), attempt.elapsed()); };
    const auto inStep = [&] {
        owed.SetCursor(0);
        owed.BackInStep(station);
        return Step::InStep;
    };
    // A line that never falls silent is given up on after a while; the next attempt tries again.
    constexpr int MaxRounds = 100;
    int from = 1;
    bool refused = false; // the station's last reply so far is a refusal
    Byte refusal = 0;
    bool silent = false;
    bool heard = false;
    for (int round = 0; round < MaxRounds && !gone(); ++round) {
        // The late replies first: how late they came is learned from them.
        while (const std::optional<Reply> r = NextReply(port, cursor)) {
            if (r->station != Byte(station)) {
                CountAnswer(port, *r);
                continue;
            }
            heard = true;
            if (r->resync) {
                if (owed.ResyncAnswered(station, r->ResyncCount()))
                    return inStep();
                continue;
            }
            if (refused) // it answered an earlier request after all
                owed.Answered(station, refusal, RefusalReplyLength);
            refused = r->refusal;
            refusal = r->function;
            if (!refused)
                owed.Answered(station, r->function, r->length);
        }
        if (count != 0 && HoldsResyncReply(port, station, count, from)) {
            owed.ResyncAnswered(station, count);
            return inStep();
        }
        const int shift = KeepTail(port, std::min(cursor + 1, from));
        cursor -= shift;
        from = std::max(1, from - shift);
        const int seen = port.ReplyCount;
        WaitForBytesOrSilence(port, needed, quiet, gone);
        if (port.ReplyCount == seen) {
            silent = !gone();
            break;
        }
        owed.NoteBytes();
    }
    owed.SetCursor(cursor);
    if (refused && silent && !silentStation)
        return inStep();
    if (silent && !heard)
        owed.SetSilent(station);
    return Step::OutOfStep;
}

// Before each attempt of a transaction to a station out of step, a resync attempt takes its place
// until the station is in step: one that fails is a failed attempt, with no request sent (so a read
// gives no value, and the live windows show the link as lost). Done: the attempt may be sent.
constexpr int AttemptNotSent = -1;
int InStepForAttempt(State &s, const CheckRule &rule, Word station) {
    if (s.port->Owed.InStep(station))
        return CheckResultDone;
    switch (ResyncLine(s, *s.port, station)) {
    case Step::InStep:
        return CheckResultDone;
    case Step::NotSent:
        return AttemptNotSent;
    case Step::OutOfStep:
        break;
    }
    return Failure(s, rule, "No message received", rule.windowMode);
}

// A transaction that had to send again because of a broken reply may leave bytes on their way
// when it ends; one that had no reply in time leaves it owed, and a resync that had none waited for
// the silence already.
class SettleWhenRetried {
public:
    SettleWhenRetried(State &s, Word station) : s_(s), station_(station) { s.brokenReply = false; }
    ~SettleWhenRetried() {
        if (s_.retryCount > 0 && s_.brokenReply && s_.port->Owed.Count(station_) == 0)
            s_.port->MarkInputUnsettled();
    }
    SettleWhenRetried(const SettleWhenRetried &) = delete;
    SettleWhenRetried &operator=(const SettleWhenRetried &) = delete;

private:
    State &s_;
    Word station_;
};

struct Outcome {
    bool ok = false;
    Word value = 0;
    bool ignored = false;
};

// One transaction: send, check, and act on the check's result until it is settled.
// `retryOnOne`: a result 1 is the window's Retry rather than a quiet give-up.
Outcome Transact(LineTurn &turn, State &s, LinkScheduler &owner, const CheckRule &rule, bool retryOnOne,
                 Byte function, Word station, Word reg, Word value) {
    if (!LineTaken(s))
        owner.BeforeTransaction();
    if (RefusedWhilePending(s, station, reg))
        return {};
    PendingTransaction pending(s);
    LineTurn *const outerTurn = std::exchange(s.turn, &turn);
    const auto restoreTurn = qScopeGuard([&s, outerTurn] {
        s.turn = outerTurn;
        s.inFlight.active = false;
        s.owedByPrompt = false;
    });
    const bool write = function == WriteFunctionCode;
    const Word wireReg = Word(reg + MasterBaseAddress);
    {
        LinkPort *port = s.port;
        CollectReplies(*port);
        if (port->Owed.Count(station) > 0 && !port->Owed.For(OwedReplies::Key(station, function, reg)))
            AwaitOwedReplies(*port, station);
    }
    s.retryCount = 0;
    const SettleWhenRetried settle(s, station);
    for (;;) {
        int result = InStepForAttempt(s, rule, station);
        if (result == AttemptNotSent)
            return {};
        if (result == CheckResultDone) {
            QByteArray frame = RequestFrame(station, function, wireReg, write ? value : 1);
            s.port->ClearReplyBuffer();
            AppendCrc(frame);
            if (!SendFrame(s, frame))
                return {};
            result = CheckReply(s, rule, station, function, write ? wireReg : 2);
        }
        switch (result) {
        case CheckResultDone:
            if (write) {
                DelayTicks(0);
                return {true, 0, false};
            }
            return {true, ReplyValue(*s.port), false};
        case CheckResultSendAgain:
            continue;
        case CheckResultGiveUpOrRetry:
            if (retryOnOne)
                continue;
            return {};
        case CheckResultIgnoredRead:
            return {true, 0, true};
        default:
            return {};
        }
    }
}

void ResetReplyTimeout() {
    ReplyTimeoutTicks = 0;
    ReplyTimedOut = false;
}

qint64 LineClockMs() {
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// The request just handed to the device: until its check is over, its reply may be on the way.
void NoteInFlight(State &s, const QByteArray &frame) {
    State::InFlight &f = s.inFlight;
    f.active = frame.size() >= 6;
    if (!f.active)
        return;
    f.station = Byte(frame[0]);
    f.function = Byte(frame[1]);
    f.reg = s.sentRegister;
    const int count = Byte(frame[4]) << 8 | Byte(frame[5]);
    f.resyncCount = f.function == ReadFunctionCode && count >= OwedReplies::MinResyncCount ? count : 0;
    f.quietNeededMs = ReplyTimeoutMs();
    f.sentAt = LineClockMs();
}

bool SendFrame(State &s, const QByteArray &frame) {
    LinkPort *port = s.port;
    s.inFlight.active = false;
    s.owedByPrompt = false;
    if (!port->PortOpen()) {
        if (port->DeviceLost())
            return false; // the port has said why, once
        MessageDlg(QStringLiteral("Communication status: OFFLINE, please select communication setup!"),
                   MsgKind::Error, MsgButtons::OK);
        s.setupShownDuringScan = true;
        if (Serialsetup) {
            // The setup window tests the link itself, in the turn of this request's command; this
            // request has failed already and waits for nothing.
            const bool pending = s.pending;
            SetPending(s, false);
            std::optional<LentTurn::Lend> lend;
            if (s.turn)
                lend.emplace(Serialsetup->Lent, *s.turn);
            Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), QString());
            SetPending(s, pending);
        }
        return false;
    }
    if (port->TakeSilenceRequest())
        AwaitSilence(*port);
    if (TransmissionDelayMs > 0) {
        DelayFineTicks(Word(TransmissionDelayMs));
        port->ClearReplyBuffer(); // a late reply may have come in meanwhile
    }
    // The waits below run the event loop, which may close the port (its writes then do nothing).
    if (frame.size() >= 4)
        s.sentRegister = Word((Byte(frame[2]) << 8 | Byte(frame[3])) - MasterBaseAddress);
    if (!ComRtsControl) {
        port->SetRts(true);
        LineWire::Write(*port, frame);
        NoteInFlight(s, frame);
        return true;
    }
    port->SetRts(true);
    ResetReplyTimeout();
    WaitUntil([&] { return ReplyTimedOut || port->CtsRaised(); });
    if (!port->PortOpen())
        return true; // closed meanwhile: the reply check times out
    // The port buffers without limit, so the frame always fits.
    LineWire::Write(*port, frame);
    NoteInFlight(s, frame);
    // Nothing signals that the last bit has left the line, and a converter that RTS switches must
    // be listening again before the drive answers: look every millisecond until then.
    QTimer drained;
    drained.setTimerType(Qt::PreciseTimer);
    drained.start(1);
    ResetReplyTimeout();
    WaitUntil([&] { return ReplyTimedOut || port->OutputEmpty(); });
    drained.stop();
    port->SetRts(false);
    return true;
}

} // namespace

void InitSerialModule() {
    ReadFunctionCode = 3;
    WriteFunctionCode = 6;
}

Word CrcModbus(const QByteArray &bytes) {
    Word crc = 0xFFFF;
    for (const char ch : bytes) {
        crc ^= Byte(ch);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? Word((crc >> 1) ^ 0xA001) : Word(crc >> 1);
    }
    return Word((crc << 8) | (crc >> 8));
}

QByteArray ReadRequestFrame(Word station, Word reg) {
    QByteArray frame = RequestFrame(station, ReadFunctionCode, Word(reg + MasterBaseAddress), 1);
    AppendCrc(frame);
    return frame;
}

QByteArray WriteRequestFrame(Word station, Word reg, Word value) {
    QByteArray frame = RequestFrame(station, WriteFunctionCode, Word(reg + MasterBaseAddress), value);
    AppendCrc(frame);
    return frame;
}

QString RegisterLabel(Word reg) {
    QString label = QStringLiteral("??");
    for (int i = 1; i <= ParamCount && i <= MaxParams; ++i) {
        const ParamRec *r = ParamList[i].get();
        if (!r || r->Tag != reg)
            continue;
        label = QString(QLatin1Char(r->Group)) + QLatin1Char(r->SubGroup) + QLatin1Char('-') +
                QStringLiteral("%1").arg(r->Number, 2, 10, QLatin1Char('0')) + QLatin1Char(' ') + r->Name +
                QLatin1Char('\r');
    }
    return label;
}

// A prompt that opens while a request waits for its reply runs above that wait, which cannot go on
// until the prompt closes: the line would stay taken all that time, the keypad's STOP with it. So the
// request is let finish first (its reply whole, or the line silent for as long as its check waits),
// then parked: what its check has of its own is put aside, the line is free, and the keypad makes its
// passes; a reply that had not come is owed, so no request of the keypad takes it. When the prompt
// closes, the request's check goes on with what it had, as though the prompt had not been.
class SerialLine::PromptFree final : public PromptListener {
public:
    PromptFree(State &s, LinkScheduler &owner) : s_(s), owner_(owner) {
        poll_.setInterval(2);
        poll_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        AddPromptListener(this);
    }
    ~PromptFree() { RemovePromptListener(this); }
    PromptFree(const PromptFree &) = delete;
    PromptFree &operator=(const PromptFree &) = delete;

    void PromptOpens() override {
        records_.emplace_back();
        // Between two requests the line is free under the prompt as it opens.
        if (!s_.pending) {
            owner_.LineFreedUnderPrompt();
            return;
        }
        // One prompt frees one request; one opened above it while it is let finish adds nothing.
        if (!s_.port->PortOpen() || Settling())
            return;
        records_.back().settling = true;
        seenCount_ = s_.port->ReplyCount;
        seenAt_ = LineClockMs();
        if (!Poll())
            poll_.start();
    }
    void PromptCloses() override {
        if (records_.empty())
            return;
        Record r = std::move(records_.back());
        records_.pop_back();
        if (r.parked)
            Restore(r);
        if (!Settling())
            poll_.stop();
    }

private:
    // What a request's check has of its own on the line and its port.
    struct Own {
        std::array<Byte, ReplyBufferSize + 1> buffer{};
        int count = 0;
        bool arrived = false;
        int cursor = 0;
        bool timedOut = false;
        Word ticks = 0;
        Word retryCount = 0;
        Word sentRegister = 0;
        bool brokenReply = false;
        bool refusalLogged = false;
        LineTurn *turn = nullptr;
        State::InFlight inFlight;
        bool owedByPrompt = false;
    };
    struct Record {
        bool settling = false;
        bool parked = false;
        bool answered = false;
        bool outerParked = false;
        Own own;
    };
    static Own Take(const State &s) {
        const LinkPort &port = *s.port;
        return {port.ReplyBuffer,   port.ReplyCount, port.ReplyArrived,
                port.Owed.Cursor(), ReplyTimedOut,   ReplyTimeoutTicks,
                s.retryCount,       s.sentRegister,  s.brokenReply,
                s.refusalLogged,    s.turn,          s.inFlight,
                s.owedByPrompt};
    }
    static void Put(State &s, const Own &own) {
        LinkPort &port = *s.port;
        port.ReplyBuffer = own.buffer;
        port.ReplyCount = own.count;
        port.ReplyArrived = own.arrived;
        port.Owed.SetCursor(own.cursor);
        ReplyTimedOut = own.timedOut;
        ReplyTimeoutTicks = own.ticks;
        s.retryCount = own.retryCount;
        s.sentRegister = own.sentRegister;
        s.brokenReply = own.brokenReply;
        s.refusalLogged = own.refusalLogged;
        s.turn = own.turn;
        s.inFlight = own.inFlight;
        s.owedByPrompt = own.owedByPrompt;
    }

    bool Settling() const {
        return std::any_of(records_.begin(), records_.end(), [](const Record &r) { return r.settling; });
    }
    // Whether the request's own reply is whole among what came.
    bool Answered() const {
        const State::InFlight &f = s_.inFlight;
        const LinkPort &port = *s_.port;
        if (f.resyncCount > 0) {
            int from = 1;
            return HoldsResyncReply(port, f.station, f.resyncCount, from);
        }
        int cursor = 0;
        while (const std::optional<Reply> r = NextReply(port, cursor))
            if (r->station == Byte(f.station) && !r->resync && Byte(r->function & 0x7F) == f.function)
                return true;
        return false;
    }
    bool Settled() {
        const State::InFlight &f = s_.inFlight;
        if (!f.active)
            return true;
        const qint64 now = LineClockMs();
        if (s_.port->ReplyCount != seenCount_) {
            seenCount_ = s_.port->ReplyCount;
            seenAt_ = now;
        }
        return Answered() || now - std::max(f.sentAt, seenAt_) > f.quietNeededMs;
    }
    // True once the settling request is parked, or needs it no more.
    bool Poll() {
        const auto r =
            std::find_if(records_.begin(), records_.end(), [](const Record &x) { return x.settling; });
        if (r == records_.end())
            return true;
        if (!s_.pending || !s_.port->PortOpen()) {
            r->settling = false;
            poll_.stop();
            return true;
        }
        if (!Settled())
            return false;
        Park(*r);
        poll_.stop();
        return true;
    }
    void Park(Record &r) {
        LinkPort &port = *s_.port;
        r.settling = false;
        r.answered = s_.inFlight.active && Answered();
        r.own = Take(s_);
        const State::InFlight &f = s_.inFlight;
        if (f.active && !r.answered && f.resyncCount == 0 && !r.own.owedByPrompt) {
            port.Owed.Add(OwedReplies::Key(f.station, f.function, f.reg), ReplyTimeoutMs());
            r.own.owedByPrompt = true;
        }
        s_.inFlight.active = false;
        s_.owedByPrompt = false;
        port.ReplyCount = 0;
        port.ReplyArrived = false;
        port.Owed.SetCursor(0);
        r.outerParked = std::exchange(s_.parked, true);
        SetPending(s_, false);
        r.parked = true;
        owner_.LineFreedUnderPrompt();
    }
    void Restore(Record &r) {
        CollectReplies(*s_.port); // what came since the last request made under the prompt
        // A request whose reply had not come when it was parked has waited its time: its check ends.
        r.own.timedOut = r.own.timedOut || (r.own.inFlight.active && !r.answered);
        Put(s_, r.own);
        s_.parked = r.outerParked;
        SetPending(s_, true);
    }

    State &s_;
    LinkScheduler &owner_;
    QTimer poll_;
    std::vector<Record> records_;
    int seenCount_ = 0;
    qint64 seenAt_ = 0;
};

SerialLine::SerialLine(LinkScheduler &owner)
    : owner_(owner), port_(new LinkPort), promptFree_(std::make_unique<PromptFree>(s_, owner)) {
    s_.port = port_.get();
}

SerialLine::~SerialLine() = default;

bool SerialLine::TransactionPending() const {
    return LineTaken(s_);
}

bool SerialLine::PortOpen() const {
    return port_->PortOpen();
}

bool SerialLine::EchoActive() const {
    return port_->EchoActive();
}

// ---- Turns

LineTurn::Transfer::Transfer(LineTurn &) : outer_(TransferBusy) {
    TransferBusy = true;
}

LineTurn::Transfer::~Transfer() {
    TransferBusy = outer_;
}

bool LineTurn::WriteRegister(Word reg, Word value) {
    return Transact(*this, line_.s_, line_.owner_, WriteRule, true, WriteFunctionCode, station_, reg, value)
        .ok;
}

bool LineTurn::WriteRegisterQuiet(Word reg, Word value) {
    return Transact(*this, line_.s_, line_.owner_, WriteQuietRule, false, WriteFunctionCode, station_, reg,
                    value)
        .ok;
}

bool LineTurn::ReadRegister(Word reg, Word &value) {
    const Outcome o =
        Transact(*this, line_.s_, line_.owner_, ReadRule, true, ReadFunctionCode, station_, reg, 0);
    value = o.value;
    return o.ok;
}

bool LineTurn::ReadRegisterIgnorable(Word reg, Word &value, bool &ignored) {
    const Outcome o =
        Transact(*this, line_.s_, line_.owner_, ReadIgnorableRule, true, ReadFunctionCode, station_, reg, 0);
    value = o.value;
    ignored = o.ignored;
    return o.ok;
}

bool LineTurn::ReadRegisterQuiet(Word reg, Word &value) {
    const Outcome o =
        Transact(*this, line_.s_, line_.owner_, ReadQuietRule, false, ReadFunctionCode, station_, reg, 0);
    value = o.value;
    return o.ok;
}

bool LineTurn::ReadRegisterQuiet2(Word reg, Word &value) {
    return ReadRegisterQuiet(reg, value);
}

bool LineTurn::ReadRegisterQuick(Word reg, Word &value) {
    const Outcome o =
        Transact(*this, line_.s_, line_.owner_, ReadQuickRule, false, ReadFunctionCode, station_, reg, 0);
    value = o.value;
    return o.ok;
}

bool LineTurn::ReadDriveStatusQuiet(Word &status) {
    return ReadRegisterQuiet(RegStatus, status);
}

bool LineTurn::ReadDriveRunning(bool &running) {
    Word status = 0;
    const bool ok = ReadRegister(RegStatus, status);
    running = ok && (status & StatusRunning) != 0;
    return ok;
}

bool LineTurn::CheckDriveStopped() {
    Word status = 0;
    if (!ReadRegister(RegStatus, status))
        return false;
    if (status & StatusRunning) {
        Beep();
        ShowWarning(QStringLiteral("STOP DRIVE FIRST!"));
        return false;
    }
    return true;
}

bool LineTurn::CheckDriveStoppedQuiet(bool *lost) {
    Word status = 0;
    const bool ok = ReadDriveStatusQuiet(status);
    if (lost)
        *lost = !ok;
    if (!ok)
        return false;
    if (status & 1) {
        Beep();
        ShowWarning(QStringLiteral("STOP DRIVE FIRST!"));
        return false;
    }
    return true;
}

bool LineTurn::ReadNoLoadCurrent(Word &value) {
    return ReadRegister(RegMotorNoLoadCurrent, value);
}

void LineTurn::RestoreDriveDefaults(int kind) {
    if (kind != 0 && kind != 1)
        return;
    if (!WriteRegister(RegInitialise, kind == 0 ? Initialise50Hz : Initialise60Hz))
        return;
    AddToEventLog(kind == 0 ? QStringLiteral("Drive parameters restored to default values (50Hz Motor)")
                            : QStringLiteral("Drive parameters restored to default values (60Hz Motor)"));
}
