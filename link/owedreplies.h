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
    OwedReplies();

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
    // A whole reply of `station` came with this function byte and length: it answers the oldest
    // attempt it may still answer, given up on or owed, when that attempt's request gets a reply of
    // its shape; false when it answers none. Attempts before that one are taken as lost. Once every
    // attempt the station owed has had its reply, how late the first came is the station's lateness.
    bool Answered(int station, int function, int length);
    // A reply of `station` came in time for a request sent while it owed nothing: any lateness
    // learned of it is over.
    void InTime(int station);
    // Nothing more is expected from any station.
    void Forget();
    // Nothing more is waited for from `station`, though a reply may still come: it is out of step if
    // it owed one. `silent`: the line was silent as long as the owed replies may take.
    void GiveUp(int station, bool silent = false);
    // The same for every station.
    void GiveUp();
    // Whether every reply `station` owed has come, or been given up on with the station seen in
    // step since; InStep() of every station.
    bool InStep(int station) const { return at(station).inStep; }
    bool InStep() const;
    void BackInStep(int station);
    // Whether `station` was given up on after a silence and has sent nothing whole since: its
    // resyncs are attempts like any, waited for one reply time-out.
    bool Silent(int station) const { return at(station).silent; }
    void SetSilent(int station) { at(station).silent = true; }
    // Whether a station other than `station` that has answered before still owes a reply that may
    // be on its way, on an adapter that answers in turn ahead of `station`'s.
    bool OthersOwe(int station, int timeoutMs) const;

    // ---- Resyncs: reads whose replies have shapes of their own, `count` registers each
    static constexpr int MinResyncCount = 2;
    static constexpr int MaxResyncCount = 9;
    // The register count of the next resync of `station`: the first count whose last resync has been
    // answered (or none was sent since the station was last in step), or else the one sent longest ago.
    int NextResyncCount(int station) const;
    void ResyncSent(int station, int count);
    // The resync of `station` sent last, when its reply is waited for; 0 none.
    int CurrentResync(int station) const { return at(station).currentResync; }
    qint64 SinceResyncMs(int station) const;
    // A resync reply of `station` with `count` registers came: it answers the last resync of that
    // count, whose lateness is learned. True when that is the resync sent last.
    bool ResyncAnswered(int station, int count);

    // Bytes came from the line.
    void NoteBytes() { quietFrom_ = clock_.elapsed(); }
    // Since the last attempt of `station` that may be answered went out, or the last bytes came,
    // whichever is later.
    qint64 QuietMs(int station) const;
    // Since the last bytes came.
    qint64 QuietMs() const { return clock_.elapsed() - quietFrom_; }
    // The silence after which nothing more is expected from `station`: the slowest reply it gave
    // lately, a reply time-out at least, and two time-outs more.
    qint64 SilenceNeededMs(int station, int timeoutMs) const;
    // The lateness learned of `station`, 0 none.
    qint64 LatenessMs(int station) const;
    // Bytes of the reply buffer already counted as replies.
    int Cursor() const { return cursor_; }
    void SetCursor(int bytes) { cursor_ = bytes; }

private:
    // A lateness seen is waited for the next time for this long, unless the station answers in
    // time before: a slow adapter or a busy drive stays so for minutes, and an unlearned lateness
    // costs a resync each time.
    static constexpr qint64 LatelyMs = 300000;
    struct Attempt {
        qint64 sent; // when it went out, at the earliest
        quint32 key;
    };
    struct Station {
        quint32 key = 0;
        std::deque<Attempt> sent; // owed attempts, oldest first
        std::deque<Attempt> lost; // the same for the attempts given up on, until the station is in step
        qint64 lastSent = 0;
        bool inStep = true;
        bool silent = false;
        bool answered = false; // it has sent a whole reply since the port was opened
        qint64 lateMs = 0;     // learned
        qint64 lateAt = 0;
        qint64 candidateMs = 0; // how late the replies to what it owes now came so far
        bool gap = false;       // an attempt it owed went without its reply: the candidate tells nothing
        std::array<qint64, MaxResyncCount - MinResyncCount + 1> resyncSent{}; // by count; -1 answered
        int currentResync = 0;
    };

    const Station &at(int station) const { return stations_[size_t(station & 0xFF)]; }
    Station &at(int station) { return stations_[size_t(station & 0xFF)]; }
    void Learn(Station &s, qint64 ms);
    // Whether nothing of what `s` owed was left without its reply, now that it owes nothing.
    void Settled(Station &s);

    QElapsedTimer clock_;
    std::array<Station, 256> stations_{};
    qint64 quietFrom_ = 0;
    int cursor_ = 0;
};
