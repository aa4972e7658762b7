#include "link/owedreplies.h"

#include <algorithm>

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
    s.sent.push_back(sent);
    s.lastSent = std::max(s.lastSent, sent);
}

void OwedReplies::Answered(int station, int n) {
    Station &s = at(station);
    for (; n > 0; --n) {
        // Replies come in turn: one given up on is older than any owed now.
        std::deque<qint64> &from = !s.lost.empty() ? s.lost : s.sent;
        if (from.empty())
            return;
        NoteLate(clock_.elapsed() - from.front());
        from.pop_front();
    }
}

void OwedReplies::NoteLate(qint64 ms) {
    late_[nextLate_] = {ms, clock_.elapsed()};
    nextLate_ = (nextLate_ + 1) % late_.size();
}

void OwedReplies::Forget() {
    for (Station &s : stations_) {
        s.sent.clear();
        s.lost.clear();
        s.inStep = true;
    }
}

void OwedReplies::GiveUp(int station) {
    Station &s = at(station);
    if (s.sent.empty())
        return;
    s.inStep = false;
    s.lost.insert(s.lost.end(), s.sent.begin(), s.sent.end());
    s.sent.clear();
    // The oldest tell how late a reply comes; a station that never answers piles up no more.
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
    s.inStep = true;
    s.lost.clear();
}

qint64 OwedReplies::QuietMs(int station) const {
    return clock_.elapsed() - std::max(quietFrom_, at(station).lastSent);
}

qint64 OwedReplies::SilenceNeededMs(int timeoutMs) const {
    const qint64 now = clock_.elapsed();
    qint64 slowest = timeoutMs;
    for (const Late &l : late_)
        if (now - l.at < LatelyMs)
            slowest = std::max(slowest, l.ms);
    // A second time-out of margin: on a loaded machine a reply that comes in turn behind another
    // late one is later still, and taking it for the next request's would cost a wrong value.
    return slowest + 2 * qint64(timeoutMs);
}
