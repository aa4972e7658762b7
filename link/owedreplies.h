#pragma once
// The requests a port's master sent that may still be answered: given up, or answered only after
// another attempt went out. A read reply names no register, so while one of them may still come, a
// request for another register would take it for its own. They are all for one request: the master
// waits them out before it sends another. Once it has given up on them the line is out of step: a
// reply may still come, and every reply behind it would pass for the next request's, until the
// master has seen the line in step again.
#include <QElapsedTimer>
#include <QtGlobal>

#include <array>
#include <deque>

class OwedReplies {
public:
    OwedReplies() { clock_.start(); }

    // Station, function and register of a request, as one number.
    static quint32 Key(int station, int function, int reg) {
        return quint32(station & 0xFF) << 24 | quint32(function & 0xFF) << 16 | quint32(reg & 0xFFFF);
    }

    int Count() const { return int(sent_.size()); }
    bool For(quint32 key) const { return key_ == key; }
    int Function() const { return int(key_ >> 16 & 0xFF); }

    // An attempt of `key` is over without its reply, or with a reply that may have been an earlier
    // attempt's. It went out about a reply time-out ago at most.
    void Add(quint32 key, int timeoutMs);
    // `n` replies came: they answer the oldest. How late they were is kept for a while.
    void Answered(int n);
    // A reply came `ms` after its request went out; kept for a while as well.
    void NoteLate(qint64 ms);
    // Nothing more is expected.
    void Forget() { sent_.clear(); }
    // Nothing more is waited for, though a reply may still come: the line is out of step if one
    // was owed.
    void GiveUp();
    // Whether every reply to what was sent has come, or been given up on with the line seen in step
    // since.
    bool InStep() const { return inStep_; }
    void BackInStep() { inStep_ = true; }

    // Bytes came from the line.
    void NoteBytes() { quietFrom_ = clock_.elapsed(); }
    // Since the last attempt that may be answered went out, or the last bytes came, whichever is later.
    qint64 QuietMs() const { return clock_.elapsed() - quietFrom_; }
    // The silence after which nothing more is expected: the slowest reply seen lately, a reply
    // time-out at least, and two time-outs more.
    qint64 SilenceNeededMs(int timeoutMs) const;
    // Bytes of the reply buffer already counted as replies.
    int Cursor() const { return cursor_; }
    void SetCursor(int bytes) { cursor_ = bytes; }

private:
    static constexpr qint64 LatelyMs = 60000;
    struct Late {
        qint64 ms = 0;
        qint64 at = -LatelyMs;
    };

    QElapsedTimer clock_;
    quint32 key_ = 0;
    std::deque<qint64> sent_; // when each went out, at the earliest; oldest first
    std::array<Late, 16> late_{};
    size_t nextLate_ = 0;
    qint64 quietFrom_ = 0;
    int cursor_ = 0;
    bool inStep_ = true;
};
