#include "link/scheduler.h"

#include "link/serial.h"
#include "model/vardrive.h"
#include "platform/messages.h"

#include <algorithm>
#include <utility>

namespace {
// How soon a tick that found the link taken looks again: short next to any step, long enough
// that waiting out a transfer costs nothing.
constexpr int RetryMs = 10;
// How often readers look whether an unscanned network has been scanned meanwhile.
constexpr int IdleMs = 100;
} // namespace

Word LinkPoller::StepStation() const {
    return StationAddress;
}

LinkScheduler::LinkScheduler(QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LinkScheduler::Tick);
    clock_.start();
}

LinkScheduler::~LinkScheduler() = default;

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
    return std::any_of(readers_.begin(), readers_.end(), [](const Reader &r) { return r.poller != nullptr; });
}

bool LinkScheduler::AwakeReader() const {
    return std::any_of(readers_.begin(), readers_.end(),
                       [](const Reader &r) { return r.poller != nullptr && !r.resting; });
}

void LinkScheduler::Rest(ReaderRole role) {
    Reader &r = readers_[size_t(role)];
    if (!r.poller)
        return;
    r.resting = true;
    r.restDue = clock_.elapsed() + RestMs;
    // Its turn goes to the keypad, which passes at its own pace while no reader is awake.
    if (!AwakeReader())
        SetToken(1);
    Schedule();
}

bool LinkScheduler::Resting(ReaderRole role) const {
    const Reader &r = readers_[size_t(role)];
    return r.poller && r.resting;
}

void LinkScheduler::ShowKeypadFor(ReaderRole role, bool offline, QWidget *owner) {
    if (!keypad_ || (!showKeypad_ && !showFor_))
        return;
    const Reader &r = readers_[size_t(role)];
    keypadOwner_ = owner;
    keypadOffline_ = offline;
    if (!keypadOpen_ && r.poller && !r.resting) {
        // Shown between two steps, by the tick.
        RequestKeypad(role);
        return;
    }
    ShowKeypad();
}

void LinkScheduler::ShowKeypad() {
    if (!keypadOpen_)
        PanelOffline = keypadOffline_;
    if (showFor_)
        showFor_(keypadOwner_, keypadOffline_);
    else if (showKeypad_)
        showKeypad_();
}

void LinkScheduler::RequestKeypad(ReaderRole role) {
    Reader &r = readers_[size_t(role)];
    if (!r.poller)
        return;
    if (!r.keypadRequested && !keypadOwner_)
        keypadOffline_ = PanelOffline; // asked without an owner: as the keypad's flag stands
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
        showFor_ = nullptr;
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

LinkScheduler::Hold::Hold(LinkScheduler &owner) : owner_(&owner) {
    ++owner_->holds_;
    // A prompt opened from inside the outermost hold waits for the user (see LineWaitsForUser).
    outerPromptBase_ = owner_->busyPromptBase_;
    if (owner_->busyPromptBase_ < 0)
        owner_->busyPromptBase_ = PromptDepth();
}

LinkScheduler::Hold::~Hold() {
    // The scheduler may have gone meanwhile (the program ends inside a command).
    if (owner_) {
        --owner_->holds_;
        owner_->busyPromptBase_ = outerPromptBase_;
        owner_->Schedule();
    }
}

bool LinkScheduler::Paused() const {
    return holds_ > 0 || TransferBusy;
}

// ---- One-off commands

bool LinkScheduler::JobMayRun() const {
    // A command waits only for the request on the line, and for a step that waits for its replies.
    return !TransactionPending() && !LineParked() && !inStep_ && holds_ == 0;
}

namespace {
// The busy mark of another command's transfer, for a click that meets its guard meanwhile.
class BusyMark {
public:
    BusyMark() : outer_(std::exchange(TransferBusy, true)) {}
    ~BusyMark() { TransferBusy = outer_; }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;

private:
    bool outer_;
};
} // namespace

// While one lives, `turn` is the held turn and its user began with the prompts open now.
class LinkScheduler::TurnUser {
public:
    TurnUser(LinkScheduler &owner, LineTurn &turn)
        : owner_(owner), outerTurn_(std::exchange(owner.heldTurn_, &turn)),
          outerBase_(std::exchange(owner.turnBase_, PromptDepth())),
          outerSerial_(std::exchange(owner.turnSerial_, PromptSerial())) {}
    ~TurnUser() {
        owner_.heldTurn_ = outerTurn_;
        owner_.turnBase_ = outerBase_;
        owner_.turnSerial_ = outerSerial_;
        // The command beneath waits for its user again, whatever this one sent meanwhile.
        owner_.promptSeen_ = PromptSerial();
        owner_.transactionsAtPrompt_ = owner_.transactions_;
    }
    TurnUser(const TurnUser &) = delete;
    TurnUser &operator=(const TurnUser &) = delete;

private:
    LinkScheduler &owner_;
    LineTurn *outerTurn_;
    int outerBase_;
    quint64 outerSerial_;
};

bool LinkScheduler::ShownInsideHeldTurn(const QObject *context) const {
    if (!heldTurn_ || turnBase_ < 0 || PromptDepth() <= turnBase_)
        return false;
    // Only a window opened since the turn's user began is its own: one shown before (a live
    // window, its keypad) meets the busy answer as every other click does.
    const auto *widget = qobject_cast<const QWidget *>(context);
    return widget && PromptOpenedAt(widget) > turnSerial_;
}

LineTurn *LinkScheduler::TurnShownInside(const QObject *context) const {
    // Its turn is on the wire, or the keypad has it between two of its requests.
    if (TransactionPending() || LineParked() || yielding_ || inStep_)
        return nullptr;
    return ShownInsideHeldTurn(context) ? heldTurn_ : nullptr;
}

bool LinkScheduler::KeypadOnTheWire() const {
    return yielding_ || (inStep_ && keypad_ && stepPoller_ == keypad_);
}

void LinkScheduler::HoldBackInTurn(QObject *context, std::function<LineTurn *()> turn,
                                   std::function<void(LineTurn &)> job) {
    Job held{QPointer<QObject>(context), std::move(job), {}, JobKind::Click, 0, PromptSerial(), true};
    held.turn = std::move(turn);
    jobs_.push_back(std::move(held));
    Schedule(RetryMs);
}

void LinkScheduler::RunInHeldTurn(LineTurn &turn, const std::function<void(LineTurn &)> &job) {
    const TurnUser user(*this, turn);
    job(turn);
}

void LinkScheduler::RunInTurn(QObject *context, const LentTurn &lent, Word station,
                              std::function<void(LineTurn &)> job) {
    if (LineTurn *turn = lent.Get()) {
        // The keypad passes while the command waits for its user under the window: a click made
        // during one of its requests goes out in the lent turn as soon as that request is over.
        if (KeypadOnTheWire())
            HoldBackInTurn(
                context, [&lent] { return lent.Get(); }, std::move(job));
        else
            RunInHeldTurn(*turn, job);
    } else {
        RunWhenFree(context, station, std::move(job));
    }
}

void LinkScheduler::RunWhenFree(QObject *context, Word station, std::function<void(LineTurn &)> job,
                                std::function<void()> busy) {
    if (LineTurn *turn = Paused() ? TurnShownInside(context) : nullptr) {
        // A window shown inside the command that has the line works in that command's turn.
        RunInHeldTurn(*turn, job);
        return;
    }
    if (Paused() && KeypadOnTheWire() && ShownInsideHeldTurn(context)) {
        // Clicked during a request of the keypad's, which passes under the window: it works in
        // the held turn once that request is over.
        HoldBackInTurn(
            context, [this, context] { return TurnShownInside(context); }, std::move(job));
        return;
    }
    if (Paused()) {
        // Another command has the line for longer than one request: this one meets its busy
        // answer now; it never runs, unasked for, once that command is over, nor from inside it.
        if (busy && context) {
            const BusyMark mark;
            busy();
        }
        return;
    }
    Enqueue(Job{QPointer<QObject>(context), std::move(job), {}, JobKind::Click, station, PromptSerial()});
}

void LinkScheduler::RunWhenIdle(QObject *context, std::function<void()> job) {
    if (Paused() && TurnShownInside(context)) {
        // Shown inside the command that has the line, the window is that command's: no busy mark.
        if (job)
            job();
        return;
    }
    if (Paused()) {
        // It needs no line of its own: it runs now and meets the busy guard of what it would do.
        if (context && job && !TransactionPending()) {
            const BusyMark mark;
            job();
        } else if (context && job) {
            // Clicked inside the wait of the other command's request: what it opens would keep that
            // request on the line while it is up. It runs once that request is over.
            jobs_.push_back(
                Job{QPointer<QObject>(context), {}, std::move(job), JobKind::Idle, 0, PromptSerial(), true});
            Schedule(RetryMs);
        }
        return;
    }
    Enqueue(Job{QPointer<QObject>(context), {}, std::move(job), JobKind::Idle, 0, PromptSerial()});
}

void LinkScheduler::RunOwed(QObject *context, Word station, std::function<void(LineTurn &)> job) {
    Enqueue(Job{QPointer<QObject>(context), std::move(job), {}, JobKind::Owed, station, PromptSerial()});
}

void LinkScheduler::Enqueue(Job job) {
    if (jobs_.empty() && JobMayRun()) {
        RunJob(std::move(job));
        return;
    }
    jobs_.push_back(std::move(job));
    Schedule();
}

bool LinkScheduler::Stale(const Job &job) {
    if (!job.context || (!job.run && !job.idle))
        return true;
    if (job.kind == JobKind::Owed)
        return false;
    const auto *widget = qobject_cast<const QWidget *>(job.context.data());
    // Held back only for the request on the wire, it still stands whatever that request opened.
    if (job.afterRequest)
        return widget && !widget->window()->isVisible();
    // A prompt opened since the click (the read's error window, a message) or a window closed
    // meanwhile: what the user asked for no longer stands.
    if (job.prompts != PromptSerial())
        return true;
    return widget && !widget->window()->isVisible();
}

void LinkScheduler::RunJob(Job job) {
    if (!job.context)
        return;
    // The job may wait for its user (a dialog, a message): the pollers and the keypad go on
    // meanwhile as the job allows, so the timer is kept running under it.
    if (job.kind == JobKind::Idle) {
        if (!job.idle)
            return;
        Schedule();
        job.idle();
        return;
    }
    if (!job.run)
        return;
    const Hold hold(*this);
    Schedule();
    LineTurn turn(line_, job.station);
    const TurnUser user(*this, turn);
    job.run(turn);
}

bool LinkScheduler::RunHeldBackClick() {
    // Between two requests of the command that has the line, or once it is over.
    if (TransactionPending() || LineParked() || inStep_ || yielding_)
        return false;
    while (!jobs_.empty() && jobs_.front().afterRequest && Stale(jobs_.front()))
        jobs_.pop_front();
    if (jobs_.empty() || !jobs_.front().afterRequest)
        return false;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    if (job.turn) {
        // Its window's command may have ended meanwhile: then the click goes with it.
        if (LineTurn *turn = job.turn())
            RunInHeldTurn(*turn, job.run);
        return true;
    }
    if (!Paused()) {
        RunJob(std::move(job));
        return true;
    }
    const BusyMark mark;
    job.idle();
    return true;
}

bool LinkScheduler::RunQueuedJob() {
    while (!jobs_.empty() && Stale(jobs_.front()))
        jobs_.pop_front();
    if (jobs_.empty() || !JobMayRun())
        return false;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    RunJob(std::move(job));
    return true;
}

void LinkScheduler::BeforeTransaction() {
    const bool keypadOwn = yielding_ || (keypad_ && stepPoller_ == keypad_);
    if (!keypadOwn && !inStep_ && Paused())
        while (RunHeldBackClick()) {
        }
    if (!keypadOwn)
        ++transactions_;
    // A step of several requests (a live window's Start reads) is one more command that yields.
    const bool laterInStep = inStep_ && !keypadOwn && stepRequests_++ > 0;
    if (keypadOwn || !keypad_ || !keypadOpen_ || (!Paused() && !laterInStep) || TransactionPending() ||
        !keypad_->CommandWaiting())
        return;
    // A STOP pressed during a transfer or a scan goes out between two of its requests.
    SendKeypadCommand();
}

void LinkScheduler::SendKeypadCommand() {
    const bool outer = std::exchange(yielding_, true);
    const int outerBase = std::exchange(keypadStepBase_, PromptDepth());
    LineTurn turn(line_, keypad_->StepStation());
    keypad_->SendWaitingCommand(turn);
    keypadStepBase_ = outerBase;
    yielding_ = outer;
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
        if (readers_[size_t(k)].poller && !readers_[size_t(k)].resting)
            return k;
    }
    return -1;
}

bool LinkScheduler::StepNow(LinkPoller &poller) {
    if (!JobMayRun())
        return false;
    RunStep(poller);
    return true;
}

void LinkScheduler::RunStep(LinkPoller &poller) {
    const bool outer = std::exchange(inStep_, true);
    LinkPoller *const outerPoller = std::exchange(stepPoller_, &poller);
    const int outerBase = busyPromptBase_;
    if (busyPromptBase_ < 0)
        busyPromptBase_ = PromptDepth();
    const int outerRequests = std::exchange(stepRequests_, 0);
    const int outerKeypadBase = keypadStepBase_;
    if (&poller == keypad_)
        keypadStepBase_ = PromptDepth();
    {
        LineTurn turn(line_, poller.StepStation());
        poller.LinkStep(turn);
    }
    keypadStepBase_ = outerKeypadBase;
    stepRequests_ = outerRequests;
    busyPromptBase_ = outerBase;
    stepPoller_ = outerPoller;
    inStep_ = outer;
}

bool LinkScheduler::LineWaitsForUser() {
    if (TransactionPending())
        return false;
    if (LineParked())
        return true;
    // A prompt opened by the step or the held command itself, or by the window working in its
    // turn, which has sent nothing since it opened: the step waits for its user, not for the line.
    const int base = std::max(busyPromptBase_, turnBase_);
    if (busyPromptBase_ < 0 || PromptDepth() <= base)
        return false;
    if (promptSeen_ != PromptSerial()) {
        promptSeen_ = PromptSerial();
        transactionsAtPrompt_ = transactions_;
    }
    return transactions_ == transactionsAtPrompt_;
}

bool LinkScheduler::PassKeypadWhileUserAnswers(qint64 now) {
    // A STOP pressed on the keypad must still reach its drive while a window waits for its user.
    if (!keypadOpen_ || !keypad_)
        return false;
    if (stepPoller_ == keypad_ || yielding_) {
        // A prompt opened inside the keypad's own pass (above a request, or asked by its command):
        // the pass waits beneath it, its command not.
        const bool promptAbove = LineParked() || (!TransactionPending() && PromptDepth() > keypadStepBase_);
        if (!promptAbove || !keypad_->CommandWaiting())
            return false;
        SendKeypadCommand();
        return true;
    }
    if (!KeypadDue(now) || !LineWaitsForUser())
        return false;
    keypadTimer_ = false;
    RunStep(*keypad_);
    if (keypadOpen_ && keypad_) {
        keypadTimer_ = true;
        keypadDue_ = clock_.elapsed() + keypadInterval_;
    }
    return true;
}

void LinkScheduler::LineFreedUnderPrompt() {
    // Whatever the timer waits for, the keypad may have something to send now.
    if (!timer_.isActive() || timer_.remainingTime() > 0)
        timer_.start(0);
}

void LinkScheduler::ArmDuringStep() {
    // While a step waits, the timer still wakes for the keypad: see PassKeypadWhileUserAnswers.
    if (keypad_ && keypadOpen_ && (stepPoller_ == keypad_ || yielding_) &&
        (LineParked() || PromptDepth() > keypadStepBase_)) {
        if (!timer_.isActive() || timer_.remainingTime() > RetryMs)
            timer_.start(RetryMs);
        return;
    }
    if (keypad_ && keypadTimer_ && keypadOpen_) {
        const qint64 wait = std::max<qint64>(RetryMs, keypadDue_ - clock_.elapsed());
        if (!timer_.isActive() || timer_.remainingTime() > wait)
            timer_.start(int(wait));
    }
}

void LinkScheduler::AfterReaderStep(Reader &r) {
    if (keypadOpen_) {
        if (!AwakeReader())
            SetToken(1); // the keypad passes at its own pace
        else if (LinkToken <= 1 && (!r.poller || r.poller->TurnEnded()))
            SetToken(2);
    } else if (r.poller && r.keypadRequested && r.poller->TurnEnded()) {
        r.keypadRequested = false;
        SetToken(2);
        ShowKeypad();
        // A keypad that did not open (shown offline) takes no turns.
        if (!keypadOpen_)
            SetToken(1);
    } else {
        SetToken(1);
    }
}

void LinkScheduler::Tick() {
    const qint64 now = clock_.elapsed();
    if (inStep_) {
        // A step waits for its replies in nested event loops; the next step follows its return.
        PassKeypadWhileUserAnswers(now);
        ArmDuringStep();
        return;
    }
    if (RunHeldBackClick() || RunQueuedJob()) {
        Schedule();
        return;
    }
    if (TransactionPending() || LineParked() || Paused()) {
        PassKeypadWhileUserAnswers(now);
        ++skipped_;
        Schedule(RetryMs);
        return;
    }
    if (UnscannedNetwork()) {
        // The keypad's timer keeps its pace and does nothing; readers wait for the scan.
        if (KeypadDue(now))
            keypadDue_ = now + keypadInterval_;
        for (SelfPaced &s : selfPaced_)
            if (now >= s.due)
                s.due = now + s.interval;
        for (Reader &r : readers_)
            if (r.resting && now >= r.restDue)
                r.restDue = now + RestMs;
        Schedule();
        return;
    }

    // A resting reader looks whether it has something to read now; the step wakes it.
    for (size_t k = 0; k < readers_.size(); ++k) {
        Reader &r = readers_[k];
        if (!r.poller || !r.resting || now < r.restDue)
            continue;
        r.resting = false;
        ArmDuringStep();
        RunStep(*r.poller);
        Reader &after = readers_[k];
        if (after.poller && !after.resting)
            lastReader_ = int(k);
        AfterReaderStep(after);
        Schedule();
        return;
    }

    if (KeypadDue(now) && (!AwakeReader() || LinkToken == 2)) {
        keypadTimer_ = false;
        RunStep(*keypad_);
        if (AwakeReader())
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
            ArmDuringStep();
            RunStep(*readers_[size_t(k)].poller);
            AfterReaderStep(readers_[size_t(k)]);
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
    if (AwakeReader()) {
        if (UnscannedNetwork())
            consider(now + IdleMs);
        else if (LinkToken <= 1)
            consider(now);
        else if (!keypadTimer_)
            consider(now + RetryMs); // the keypad holds the token without passing: look again soon
    }
    for (const Reader &r : readers_)
        if (r.poller && r.resting)
            consider(r.restDue);
    if (!jobs_.empty())
        consider(JobMayRun() ? now : now + RetryMs);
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
