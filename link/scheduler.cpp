#include "link/scheduler.h"

#include "link/serial.h"
#include "model/vardrive.h"

#include <algorithm>

namespace {
LinkScheduler *g_current = nullptr;

// How soon a tick that found the link taken looks again: short next to any step, long enough
// that waiting out a transfer costs nothing.
constexpr int RetryMs = 10;
// How often readers look whether an unscanned network has been scanned meanwhile.
constexpr int IdleMs = 100;
} // namespace

LinkScheduler::LinkScheduler(QObject *parent) : QObject(parent), previous_(g_current) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LinkScheduler::Tick);
    clock_.start();
    g_current = this;
}

LinkScheduler::~LinkScheduler() {
    if (g_current == this)
        g_current = previous_;
}

LinkScheduler *LinkScheduler::Current() {
    return g_current;
}

// ---- Readers

void LinkScheduler::StartReader(ReaderRole role, LinkPoller &poller) {
    Reader &r = readers_[size_t(role)];
    r.poller = &poller;
    r.keypadRequested = false;
    PublishRunning(role, true);
    if (keypadOpen_)
        SetToken(2);
    Schedule();
}

void LinkScheduler::StopReader(ReaderRole role) {
    readers_[size_t(role)] = Reader();
    PublishRunning(role, false);
    if (!AnyReaderRunning())
        lastReader_ = -1; // the next readers start in their fixed order
    // A keypad that waited for this reader's hand-over now passes at every tick.
    if (!AnyReaderRunning() && !keypadOpen_)
        SetToken(1);
    Schedule();
}

bool LinkScheduler::ReaderRunning(ReaderRole role) const {
    return readers_[size_t(role)].poller != nullptr;
}

bool LinkScheduler::AnyReaderRunning() const {
    // A window that still runs its read-out loop by itself shows it by its running flag alone.
    return StatusScanRunning || MonitorRunning || TrendRunning ||
           std::any_of(readers_.begin(), readers_.end(), [](const Reader &r) { return r.poller != nullptr; });
}

bool LinkScheduler::RegisteredReader() const {
    return std::any_of(readers_.begin(), readers_.end(), [](const Reader &r) { return r.poller != nullptr; });
}

void LinkScheduler::RequestKeypad(ReaderRole role) {
    Reader &r = readers_[size_t(role)];
    if (r.poller)
        r.keypadRequested = true;
}

bool LinkScheduler::KeypadRequested(ReaderRole role) const {
    return readers_[size_t(role)].keypadRequested;
}

void LinkScheduler::PublishRunning(ReaderRole role, bool running) {
    switch (role) {
    case ReaderRole::Status:
        StatusScanRunning = running;
        break;
    case ReaderRole::Monitor:
        MonitorRunning = running;
        break;
    case ReaderRole::Trend:
        TrendRunning = running;
        break;
    }
}

// ---- Keypad

void LinkScheduler::SetKeypad(LinkPoller *poller, std::function<void()> showBeside) {
    keypad_ = poller;
    showKeypad_ = std::move(showBeside);
    if (!poller) {
        keypadTimer_ = false;
        keypadOpen_ = false;
        KeypadOpen = keypadOpen_;
    }
}

void LinkScheduler::OpenKeypad() {
    keypadOpen_ = true;
    KeypadOpen = keypadOpen_;
    // A reader that is between steps gives the keypad the next turn.
    if (AnyReaderRunning() && LinkToken <= 1 && !inStep_)
        SetToken(2);
    Schedule();
}

void LinkScheduler::CloseKeypad() {
    keypadOpen_ = false;
    keypadTimer_ = false;
    KeypadOpen = keypadOpen_;
    SetToken(1);
    Schedule();
}

void LinkScheduler::StartKeypadTimer() {
    keypadTimer_ = true;
    keypadDue_ = clock_.elapsed() + keypadInterval_;
    Schedule();
}

void LinkScheduler::StopKeypadTimer() {
    keypadTimer_ = false;
    Schedule();
}

void LinkScheduler::SetKeypadInterval(int ms) {
    keypadInterval_ = std::max(1, ms);
}

// ---- Self-paced pollers

void LinkScheduler::StartSelfPaced(LinkPoller &poller, int intervalMs) {
    StopSelfPaced(poller);
    const int interval = std::max(1, intervalMs);
    selfPaced_.push_back({&poller, interval, clock_.elapsed() + interval});
    Schedule();
}

void LinkScheduler::StopSelfPaced(LinkPoller &poller) {
    selfPaced_.erase(std::remove_if(selfPaced_.begin(), selfPaced_.end(),
                                    [&](const SelfPaced &s) { return s.poller == &poller; }),
                     selfPaced_.end());
    Schedule();
}

// ---- Token

void LinkScheduler::StatusWindowShown() {
    SetToken(1);
    Schedule();
}

int LinkScheduler::Token() const {
    return LinkToken;
}

void LinkScheduler::HandToKeypad() {
    if (keypadOpen_)
        SetToken(2);
    Schedule();
}

void LinkScheduler::SetToken(int token) {
    LinkToken = token;
}

// ---- Holds

LinkScheduler::Hold::Hold() : owner_(LinkScheduler::Current()) {
    if (owner_)
        ++owner_->holds_;
}

LinkScheduler::Hold::~Hold() {
    // The scheduler may have gone meanwhile (the program ends inside a command).
    if (owner_ && owner_ == LinkScheduler::Current()) {
        --owner_->holds_;
        owner_->Schedule();
    }
}

bool LinkScheduler::Paused() const {
    return holds_ > 0 || TransferBusy;
}

bool LinkScheduler::UnscannedNetwork() {
    return ConnectionType != 0 && CommOnline && !NetworkScanned;
}

// ---- The tick

bool LinkScheduler::KeypadDue(qint64 now) const {
    return keypad_ && keypadTimer_ && now >= keypadDue_;
}

int LinkScheduler::NextReader() const {
    for (int i = 1; i <= int(readers_.size()); ++i) {
        const int k = (lastReader_ + i) % int(readers_.size());
        if (readers_[size_t(k)].poller)
            return k;
    }
    return -1;
}

void LinkScheduler::RunStep(LinkPoller &poller) {
    inStep_ = true;
    poller.LinkStep();
    inStep_ = false;
}

void LinkScheduler::Tick() {
    // A step waits for its replies in nested event loops; the next step follows its return.
    if (inStep_)
        return;
    if (TransactionPending() || Paused()) {
        ++skipped_;
        Schedule(RetryMs);
        return;
    }
    const qint64 now = clock_.elapsed();
    if (UnscannedNetwork()) {
        // The keypad's timer keeps its pace and does nothing; readers wait for the scan.
        if (KeypadDue(now))
            keypadDue_ = now + keypadInterval_;
        for (SelfPaced &s : selfPaced_)
            if (now >= s.due)
                s.due = now + s.interval;
        Schedule();
        return;
    }

    if (KeypadDue(now) && AnyReaderRunning() && LinkToken != 2 && !RegisteredReader()) {
        // A reader with a loop of its own has the turn: look for the token again soon.
        keypadDue_ = now + RetryMs;
    }
    if (KeypadDue(now) && (!AnyReaderRunning() || LinkToken == 2)) {
        keypadTimer_ = false;
        RunStep(*keypad_);
        if (AnyReaderRunning())
            SetToken(1);
        if (keypadOpen_ && keypad_) {
            keypadTimer_ = true;
            keypadDue_ = clock_.elapsed() + keypadInterval_;
        }
        Schedule();
        return;
    }

    if (LinkToken <= 1) {
        const int k = NextReader();
        if (k >= 0) {
            lastReader_ = k;
            RunStep(*readers_[size_t(k)].poller);
            Reader &r = readers_[size_t(k)];
            if (keypadOpen_) {
                if (LinkToken <= 1 && (!r.poller || r.poller->TurnEnded()))
                    SetToken(2);
            } else if (r.poller && r.keypadRequested && r.poller->TurnEnded()) {
                r.keypadRequested = false;
                SetToken(2);
                if (showKeypad_)
                    showKeypad_();
                // A keypad that did not open (shown offline) takes no turns.
                if (!keypadOpen_)
                    SetToken(1);
            } else {
                SetToken(1);
            }
            Schedule();
            return;
        }
    }

    for (size_t i = 0; i < selfPaced_.size(); ++i) {
        if (now < selfPaced_[i].due)
            continue;
        LinkPoller *p = selfPaced_[i].poller;
        RunStep(*p);
        // The step may have stopped its own poller.
        for (SelfPaced &s : selfPaced_)
            if (s.poller == p)
                s.due = clock_.elapsed() + s.interval;
        break;
    }
    Schedule();
}

void LinkScheduler::Schedule(int atLeastMs) {
    if (inStep_)
        return; // the tick that runs the step schedules after it
    qint64 wait = -1;
    const qint64 now = clock_.elapsed();
    auto consider = [&](qint64 due) {
        const qint64 w = std::max<qint64>(0, due - now);
        if (wait < 0 || w < wait)
            wait = w;
    };
    if (keypad_ && keypadTimer_)
        consider(keypadDue_);
    if (RegisteredReader()) {
        if (UnscannedNetwork())
            consider(now + IdleMs);
        else if (LinkToken <= 1)
            consider(now);
        else if (!keypadTimer_)
            consider(now + RetryMs); // the keypad holds the token without passing: look again soon
    }
    for (const SelfPaced &s : selfPaced_)
        consider(s.due);
    if (wait < 0) {
        timer_.stop();
        return;
    }
    wait = std::max<qint64>(wait, atLeastMs);
    if (!timer_.isActive() || timer_.remainingTime() > wait)
        timer_.start(int(wait));
}
