#include "link/owedreplies.h"

#include <algorithm>

namespace {
// Whether a reply with this function byte and length is of the shape that `key`'s request gets:
// its own reply, or a refusal.
bool Fits(quint32 key, int function, int length) {
    const int f = int(key >> 16) & 0xFF;
    if (function & 0x80)
        return (function & 0x7F) == f && length == 5;
    constexpr int WriteFunction = 6;
    return function == f && length == (f == WriteFunction ? 8 : 7);
}
} // namespace

OwedReplies::OwedReplies() {
    clock_.start();
    for (Station &s : stations_)
        s.resyncSent.fill(-1);
}

int OwedReplies::Count() const {
    int n = 0;
    for (const Station &s : stations_)
        n += int(s.sent.size());
    return n;
}

bool OwedReplies::InStep() const {
    return std::all_of(stations_.begin(), stations_.end(), [](const Station &s) { return s.inStep; });
}

void OwedReplies::Add(quint32 key, int timeoutMs) {
    const int station = StationOf(key);
    Station &s = at(station);
    if (s.sent.empty() || s.key != key) {
        GiveUp(station); // another request's are waited out before it is sent: this is only a safeguard
        s.key = key;
    }
    const qint64 sent = clock_.elapsed() - timeoutMs;
    // A drive that stays away piles up no more than this; the oldest tell how late a reply comes.
    constexpr size_t MaxOwed = 64;
    if (s.sent.size() < MaxOwed)
        s.sent.push_back({sent, key});
    s.lastSent = std::max(s.lastSent, sent);
}

bool OwedReplies::Answered(int station, int function, int length) {
    Station &s = at(station);
    s.answered = true;
    s.silent = false;
    const qint64 now = clock_.elapsed();
    for (std::deque<Attempt> *from : {&s.lost, &s.sent}) {
        const auto it = std::find_if(from->begin(), from->end(),
                                     [&](const Attempt &a) { return Fits(a.key, function, length); });
        if (it == from->end())
            continue;
        // Replies come in turn: the attempts before the one it answers had none.
        if (it != from->begin() || (from == &s.sent && !s.lost.empty()))
            s.gap = true;
        s.candidateMs = std::max(s.candidateMs, now - it->sent);
        from->erase(from->begin(), it + 1);
        if (from == &s.sent)
            s.lost.clear();
        if (s.sent.empty() && s.lost.empty())
            Settled(s);
        return true;
    }
    return false;
}

void OwedReplies::Settled(Station &s) {
    if (!s.gap && s.candidateMs > 0)
        Learn(s, s.candidateMs);
    s.candidateMs = 0;
    s.gap = false;
}

void OwedReplies::Learn(Station &s, qint64 ms) {
    const qint64 now = clock_.elapsed();
    s.lateMs = now - s.lateAt < LatelyMs ? std::max(s.lateMs, ms) : ms;
    s.lateAt = now;
}

void OwedReplies::InTime(int station) {
    Station &s = at(station);
    s.lateMs = 0;
    s.answered = true;
    s.silent = false;
}

void OwedReplies::Forget() {
    for (Station &s : stations_) {
        s = Station{};
        s.resyncSent.fill(-1);
    }
}

void OwedReplies::GiveUp(int station, bool silent) {
    Station &s = at(station);
    if (s.sent.empty())
        return;
    s.inStep = false;
    s.silent = s.silent || silent;
    s.lost.insert(s.lost.end(), s.sent.begin(), s.sent.end());
    s.sent.clear();
    constexpr size_t MaxLost = 64;
    if (s.lost.size() > MaxLost)
        s.lost.resize(MaxLost);
}

void OwedReplies::GiveUp() {
    for (int station = 0; station < int(stations_.size()); ++station)
        GiveUp(station);
}

void OwedReplies::BackInStep(int station) {
    Station &s = at(station);
    if (!s.lost.empty())
        s.gap = true; // some may never come: how late the others were tells nothing
    s.lost.clear();
    s.inStep = true;
    s.silent = false;
    s.currentResync = 0;
    // Replies come in turn: every resync sent before the one that proved it has had its reply, or
    // never will, so the next round of resyncs starts again with the first count.
    s.resyncSent.fill(-1);
    if (s.sent.empty())
        Settled(s);
}

bool OwedReplies::OthersOwe(int station, int timeoutMs) const {
    for (int other = 0; other < int(stations_.size()); ++other) {
        const Station &s = stations_[size_t(other)];
        if (other != (station & 0xFF) && s.answered && !s.sent.empty() &&
            QuietMs(other) <= SilenceNeededMs(other, timeoutMs))
            return true;
    }
    return false;
}

int OwedReplies::NextResyncCount(int station) const {
    const Station &s = at(station);
    size_t pick = 0;
    for (size_t i = 0; i < s.resyncSent.size(); ++i) {
        if (s.resyncSent[i] < 0)
            return MinResyncCount + int(i);
        if (s.resyncSent[i] < s.resyncSent[pick])
            pick = i;
    }
    return MinResyncCount + int(pick);
}

void OwedReplies::ResyncSent(int station, int count) {
    if (count < MinResyncCount || count > MaxResyncCount)
        return;
    Station &s = at(station);
    s.resyncSent[size_t(count - MinResyncCount)] = clock_.elapsed();
    s.currentResync = count;
}

qint64 OwedReplies::SinceResyncMs(int station) const {
    const Station &s = at(station);
    if (s.currentResync == 0)
        return clock_.elapsed();
    const qint64 sent = s.resyncSent[size_t(s.currentResync - MinResyncCount)];
    return sent < 0 ? clock_.elapsed() : clock_.elapsed() - sent;
}

bool OwedReplies::ResyncAnswered(int station, int count) {
    if (count < MinResyncCount || count > MaxResyncCount)
        return false;
    Station &s = at(station);
    s.answered = true;
    s.silent = false;
    qint64 &sent = s.resyncSent[size_t(count - MinResyncCount)];
    if (sent < 0)
        return false; // its resync was answered already
    Learn(s, clock_.elapsed() - sent);
    sent = -1;
    return count == s.currentResync;
}

qint64 OwedReplies::QuietMs(int station) const {
    return clock_.elapsed() - std::max(quietFrom_, at(station).lastSent);
}

qint64 OwedReplies::LatenessMs(int station) const {
    const Station &s = at(station);
    return clock_.elapsed() - s.lateAt < LatelyMs ? s.lateMs : 0;
}

qint64 OwedReplies::SilenceNeededMs(int station, int timeoutMs) const {
    // A second time-out of margin: on a loaded machine a reply that comes in turn behind another
    // late one is later still, and taking it for the next request's would cost a wrong value.
    return std::max<qint64>(timeoutMs, LatenessMs(station)) + 2 * qint64(timeoutMs);
}
