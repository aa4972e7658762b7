#pragma once
// The one scheduler of the live windows. There is one serial port and one transaction at a time:
// the keypad, the readers (status window, monitor panel, trend recorder) and the self-paced
// windows (auto tuning) never send by themselves. Each registers a poller with one step, and the
// scheduler runs the steps from its timer, one per event-loop turn, handing the link token
// between the readers and the keypad. LinkToken, KeypadOpen and the readers' running flags of the
// shared drive state are written here only, and so is TransferBusy.
//
// It is the one road to the line for one-off commands too: a scan, Go!, a transfer or a window's
// Start reads run through RunWhenFree, once no transaction waits, with the pollers held meanwhile.
// The line itself is the scheduler's: a step, a job or a held command gets it as a LineTurn, and
// nothing else can reach the register services.
#include "link/serial.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// One window's share of the link: a register read, a monitor sweep, a keypad pass.
class LinkPoller {
public:
    virtual ~LinkPoller() = default;
    virtual void LinkStep(LineTurn &turn) = 0;
    // The station that the next step's turn is on, asked for as the step begins: by default the
    // one the program commands (StationAddress, the keypad's choice). A window that shows a node
    // of its own names it; one that reads several nodes takes a turn per node (LineTurn::ForNode).
    virtual Word StepStation() const;
    // With the keypad open, whether the step just made ends the reader's turn. A reader whose turn
    // is several steps (a sweep over its channels) keeps the token until its last one.
    virtual bool TurnEnded() const { return true; }
    // The keypad's command that was pressed and has not gone out yet. A transfer, a scan or a held
    // command lets it go out between two of its own requests (SendWaitingCommand sends just that
    // command, none of the pass's reads), so a STOP never waits behind them.
    virtual bool CommandWaiting() const { return false; }
    virtual void SendWaitingCommand(LineTurn &) {}
};

enum class ReaderRole { Status = 0, Monitor = 1, Trend = 2 };

// The turn that a window works in while the command that showed it has the line (Communications
// Setup shown by a request that found the port closed, the Drive Selection shown by Go Online):
// a click of the window then goes out in that command's turn, not in one of its own.
class LentTurn {
public:
    LineTurn *Get() const { return turn_; }
    // The turn is lent while one lives.
    class Lend {
    public:
        Lend(LentTurn &slot, LineTurn &turn) : slot_(slot), outer_(std::exchange(slot.turn_, &turn)) {}
        ~Lend() { slot_.turn_ = outer_; }
        Lend(const Lend &) = delete;
        Lend &operator=(const Lend &) = delete;

    private:
        LentTurn &slot_;
        LineTurn *outer_;
    };

private:
    LineTurn *turn_ = nullptr;
};

class LinkScheduler : public QObject {
    Q_OBJECT
public:
    explicit LinkScheduler(QObject *parent = nullptr);
    ~LinkScheduler() override;
    LinkScheduler(const LinkScheduler &) = delete;
    LinkScheduler &operator=(const LinkScheduler &) = delete;

    // What the line is doing.
    bool TransactionPending() const { return line_.TransactionPending(); }
    bool LineParked() const { return line_.LineParked(); }
    int RefusedTransactions() const { return line_.RefusedTransactions(); }
    const SerialLine &Line() const { return line_; }
    // The line's own port (each scheduler has one) and its state, for those given this scheduler.
    LinkPort &Port() const { return line_.Port(); }
    bool PortOpen() const { return line_.PortOpen(); }
    bool EchoActive() const { return line_.EchoActive(); }

    // ---- Readers. A starting reader sets its running flag and, with the keypad open, hands the
    // token to the keypad first. With the keypad open, reader steps and keypad passes alternate;
    // with it closed, the readers step back to back (in turn when several run).
    void StartReader(ReaderRole role, LinkPoller &poller);
    void StopReader(ReaderRole role);
    bool ReaderRunning(ReaderRole role) const;
    bool AnyReaderRunning() const;
    // The reader's own Keypad command: after its next step the keypad gets the token and is shown
    // beside the reader.
    void RequestKeypad(ReaderRole role);
    bool KeypadRequested(ReaderRole role) const;
    // A reader with nothing to read (no signal used, no station) gives its turns away: it keeps its
    // running flag, the keypad passes at its own pace, and the reader is stepped again only every
    // RestMs to see whether there is something to read now. Each step wakes it; a step that still
    // finds nothing rests it again.
    void Rest(ReaderRole role);
    bool Resting(ReaderRole role) const;
    static constexpr int RestMs = 200;
    // The Keypad command of a live window `owner`, `offline` as that window is: an open keypad is
    // raised, a running reader shows it after its step, otherwise it is shown now.
    void ShowKeypadFor(ReaderRole role, bool offline, QWidget *owner = nullptr);

    // ---- One-off commands. `job` runs once no transaction waits, no poller is in its step and no
    // other command holds the link, with every poller held while it runs: at once when the line is
    // free, otherwise queued in order and run by the timer as soon as it is. A job whose context
    // has gone by then is dropped. A command calls the routines of another directly, not by this.
    //
    // A click is answered now: while a transfer, a scan or another held command has the line, the
    // job is not run, now or later: `busy` (the command's own busy answer), when given, runs at
    // once instead, with the transfer's busy mark set. A queued job runs only while its window is
    // still shown and no prompt has opened since it was asked for; otherwise it is dropped.
    // The job's turn is on `station`, the node the command was asked for.
    void RunWhenFree(QObject *context, Word station, std::function<void(LineTurn &)> job,
                     std::function<void()> busy = {});
    // Without the line and without holding the pollers, for a command that opens a window whose
    // own pollers must run (a live window's launcher, a prompt) or that only waits for the line to
    // be quiet. While another command has the line it runs at once with the busy mark set.
    void RunWhenIdle(QObject *context, std::function<void()> job);
    // A job the program owes rather than one the user clicked (a closing keypad's last command):
    // it waits for the line as RunWhenFree does, whatever is shown or hidden meanwhile.
    void RunOwed(QObject *context, Word station, std::function<void(LineTurn &)> job);
    int QueuedJobs() const { return int(jobs_.size()); }
    // A click of a window that may work in a lent turn: in it when one is lent, else as RunWhenFree.
    // A lent turn keeps the station of the command that lent it.
    void RunInTurn(QObject *context, const LentTurn &lent, Word station, std::function<void(LineTurn &)> job);
    // The turn that a click of `context` works in because its window was shown inside the command
    // that holds the line (the overview that ends a Read all, a group window opened from it), while
    // that command waits for its user; nullptr when there is none or the turn is busy. It keeps the
    // station of that command.
    LineTurn *TurnShownInside(const QObject *context) const;
    // One step of `poller` now, as its own timer would make it; false (no step) while the line is
    // not free.
    bool StepNow(LinkPoller &poller);
    // Whether a held command or a transfer has the line now.
    bool LineHeld() const { return Paused(); }

    // A transaction still waiting gives up after at most two more attempts (a window closes).
    void CutShort() { line_.CutShort(); }
    // Called by the line before each transaction: a keypad command waiting behind a transfer, a
    // scan, another held command or the earlier requests of a step goes out first.
    void BeforeTransaction();
    // Called by the line when a prompt opened while it is free, or freed it: the keypad may pass.
    void LineFreedUnderPrompt();

    // ---- The keypad. `showBeside` shows it next to a reader that asked for it.
    void SetKeypad(LinkPoller *poller, std::function<void()> showBeside = {});
    // How the keypad shows itself beside the live window that opened it, online or not as that one.
    void SetKeypadShow(std::function<void(QWidget *owner, bool offline)> show) { showFor_ = std::move(show); }
    void OpenKeypad();
    // KeypadOpen := false, token back to the readers, the keypad's timer stopped.
    void CloseKeypad();
    bool KeypadIsOpen() const { return keypadOpen_; }
    // The keypad's own timer: its first pass follows one interval after the start, and each pass
    // one interval after the end of the last. A pass stops it; it runs again after the pass while
    // the keypad is open.
    void StartKeypadTimer();
    void StopKeypadTimer();
    bool KeypadTimerActive() const { return keypadTimer_; }
    void SetKeypadInterval(int ms);
    int KeypadInterval() const { return keypadInterval_; }

    // ---- Windows that poll at their own pace, outside the token (auto tuning).
    void StartSelfPaced(LinkPoller &poller, int intervalMs);
    void StopSelfPaced(LinkPoller &poller);

    // The status window's show gives the link to the readers.
    void StatusWindowShown();
    // The keypad keeps the link for its next pass (its Exit sends STOP and serial OFF first).
    void HandToKeypad();
    int Token() const;

    bool Paused() const;
    // A network of drives that has not been scanned while online: nobody polls.
    static bool UnscannedNetwork();

    // Ticks that found the link taken by another transaction or paused, and did nothing.
    int SkippedTicks() const { return skipped_; }
    bool InStep() const { return inStep_; }

private:
    struct Reader {
        LinkPoller *poller = nullptr;
        bool keypadRequested = false;
        bool resting = false;
        qint64 restDue = 0;
    };
    // While one lives, no poller steps: a held command has the line.
    class Hold {
    public:
        explicit Hold(LinkScheduler &owner);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        QPointer<LinkScheduler> owner_;
        int outerPromptBase_ = -1;
    };
    enum class JobKind { Click, Idle, Owed };
    struct Job {
        QPointer<QObject> context;
        std::function<void(LineTurn &)> run;
        std::function<void()> idle;
        JobKind kind;
        Word station = 0;
        quint64 prompts = 0;       // the prompts ever opened when it was asked for
        bool afterRequest = false; // clicked inside a held command's request: runs once that is over
        // Clicked in a window working in a held or lent turn during a keypad request: that turn,
        // asked for once the request is over (nullptr: gone meanwhile).
        std::function<LineTurn *()> turn = {};
    };
    struct SelfPaced {
        LinkPoller *poller;
        int interval;
        qint64 due;
    };

    void Tick();
    void Schedule(int atLeastMs = 0);
    void RunStep(LinkPoller &poller);
    void Enqueue(Job job);
    bool JobMayRun() const;
    void RunJob(Job job);
    bool RunQueuedJob();
    bool RunHeldBackClick();
    static bool Stale(const Job &job);
    // While a step or a held command waits for its user (its communication error window, a
    // message or dialog it opened), the line is free and the keypad still makes its passes.
    bool LineWaitsForUser();
    bool PassKeypadWhileUserAnswers(qint64 now);
    // The keypad's waiting command alone, now, in a turn of its own inside whatever runs.
    void SendKeypadCommand();
    // Runs `job` in `turn`, the turn of a command that waits for its user under a window shown
    // inside it; what the job opens in turn works in it the same way.
    void RunInHeldTurn(LineTurn &turn, const std::function<void(LineTurn &)> &job);
    // Whether `context`'s window was shown inside the held command now waiting for its user.
    bool ShownInsideHeldTurn(const QObject *context) const;
    // A request of the keypad's is on the wire (its pass, or its command between two of another's).
    bool KeypadOnTheWire() const;
    void HoldBackInTurn(QObject *context, std::function<LineTurn *()> turn,
                        std::function<void(LineTurn &)> job);
    class TurnUser;
    bool AwakeReader() const;
    void ArmDuringStep();
    void AfterReaderStep(Reader &r);
    void ShowKeypad();
    void SetToken(int token);
    void PublishRunning(ReaderRole role, bool running);
    bool KeypadDue(qint64 now) const;
    int NextReader() const;

    QTimer timer_;
    QElapsedTimer clock_;
    std::array<Reader, 3> readers_{};
    int lastReader_ = -1;
    LinkPoller *keypad_ = nullptr;
    std::function<void()> showKeypad_;
    std::function<void(QWidget *owner, bool offline)> showFor_;
    // Who asked for the keypad that a reader shows after its step, and how.
    QPointer<QWidget> keypadOwner_;
    bool keypadOffline_ = false;
    bool keypadOpen_ = false;
    bool keypadTimer_ = false;
    int keypadInterval_ = 100;
    qint64 keypadDue_ = 0;
    std::vector<SelfPaced> selfPaced_;
    std::deque<Job> jobs_;
    int holds_ = 0;
    int skipped_ = 0;
    bool inStep_ = false;
    LinkPoller *stepPoller_ = nullptr;
    bool yielding_ = false;
    int stepRequests_ = 0;    // the requests the running step has made so far
    int keypadStepBase_ = -1; // the prompts open when the keypad's running pass began
    // The prompts open when the outermost step or held command began (-1: none runs), the
    // prompt last seen open above them, and the transactions other than the keypad's made since.
    int busyPromptBase_ = -1;
    quint64 promptSeen_ = 0;
    quint64 transactions_ = 0;
    quint64 transactionsAtPrompt_ = 0;
    // The turn of the held command now running, and the prompts open (-1: none) and ever opened
    // when its innermost user began: a window shown since works in that turn.
    LineTurn *heldTurn_ = nullptr;
    int turnBase_ = -1;
    quint64 turnSerial_ = 0;
    SerialLine line_{*this};
};
