#pragma once
// The requests a port's master sent that may still be answered: given up, or answered only after
// another attempt went out. A read reply names no register, so while one of them may still come, a
// request for another register of that station would take it for its own; the station check keeps
// it out of the other stations' replies. A station's owed replies are all for one request: the master
// waits them out before it sends that station another. Once it has given up on them the station is
// out of step: a reply may still come, and every reply of that station behind it would pass for the
// next request's, until the master has seen the station's line in step again.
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
    static int StationOf(quint32 key) { return int(key >> 24); }

    // Replies owed by `station` now, and by every station together.
    int Count(int station) const { return int(at(station).sent.size()); }
    int Count() const;
    // Whether what `station` owes is for the request `key`.
    bool For(quint32 key) const { return at(StationOf(key)).key == key; }

    // An attempt of `key` is over without its reply, or with a reply that may have been an earlier
    // attempt's. It went out about a reply time-out ago at most.
    void Add(quint32 key, int timeoutMs);
    // `n` replies of `station` came: they answer the oldest it owes, or the oldest it was given up
    // on for. How late they were, counted from when that request went out, is kept for a while.
    void Answered(int station, int n);
    // A reply came `ms` after its request went out; kept for a while as well.
    void NoteLate(qint64 ms);
    // Nothing more is expected from any station.
    void Forget();
    // Nothing more is waited for from `station`, though a reply may still come: it is out of step if
    // it owed one.
    void GiveUp(int station);
    // The same for every station.
    void GiveUp();
    // Whether every reply `station` owed has come, or been given up on with the station seen in
    // step since; InStep() of every station.
    bool InStep(int station) const { return at(station).inStep; }
    bool InStep() const;
    void BackInStep(int station);

    // Bytes came from the line.
    void NoteBytes() { quietFrom_ = clock_.elapsed(); }
    // Since the last attempt of `station` that may be answered went out, or the last bytes came,
    // whichever is later.
    qint64 QuietMs(int station) const;
    // Since the last bytes came.
    qint64 QuietMs() const { return clock_.elapsed() - quietFrom_; }
    // The silence after which nothing more is expected: the slowest reply seen lately, a reply
    // time-out at least, and two time-outs more.
    qint64 SilenceNeededMs(int timeoutMs) const;
    // Bytes of the reply buffer already counted as replies.
    int Cursor() const { return cursor_; }
    void SetCursor(int bytes) { cursor_ = bytes; }

private:
    // A lateness seen is waited for the next time for this long: a slow adapter or a busy drive
    // stays so for minutes, and an unlearned lateness costs a resync each time.
    static constexpr qint64 LatelyMs = 300000;
    struct Late {
        qint64 ms = 0;
        qint64 at = -LatelyMs;
    };
    struct Station {
        quint32 key = 0;
        std::deque<qint64> sent; // when each owed attempt went out, at the earliest; oldest first
        std::deque<qint64> lost; // the same for the attempts given up on, until the station is in step
        qint64 lastSent = 0;
        bool inStep = true;
    };

    const Station &at(int station) const { return stations_[size_t(station & 0xFF)]; }
    Station &at(int station) { return stations_[size_t(station & 0xFF)]; }

    QElapsedTimer clock_;
    std::array<Station, 256> stations_{};
    std::array<Late, 16> late_{};
    size_t nextLate_ = 0;
    qint64 quietFrom_ = 0;
    int cursor_ = 0;
};
