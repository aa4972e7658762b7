#include "link/owedreplies.h"

#include <algorithm>

void OwedReplies::Add(quint32 key, int timeoutMs) {
    if (sent_.empty() || key_ != key) {
        GiveUp(); // another request's are waited out before it is sent: this is only a safeguard
        key_ = key;
    }
    const qint64 sent = clock_.elapsed() - timeoutMs;
    sent_.push_back(sent);
    quietFrom_ = std::max(quietFrom_, sent);
}

void OwedReplies::Answered(int n) {
    for (; n > 0 && !sent_.empty(); --n) {
        NoteLate(clock_.elapsed() - sent_.front());
        sent_.pop_front();
    }
}

void OwedReplies::NoteLate(qint64 ms) {
    late_[nextLate_] = {ms, clock_.elapsed()};
    nextLate_ = (nextLate_ + 1) % late_.size();
}

void OwedReplies::GiveUp() {
    if (!sent_.empty())
        inStep_ = false;
    sent_.clear();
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
