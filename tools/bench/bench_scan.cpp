// Scan and late-reply benchmarks: the real master against the simulated drive as a process of its
// own, the wire time of 38400 baud emulated, the reply time-out at its default.
//
// "scan": the network scan's own loop over addresses 1..16 with drives at 1 and 16, twice in a row.
// Figure: the time an empty address costs over what its probe needs (two attempts that time out
// and the pause after it).
//
// "late_reply": one drive, one reply 3 s late through an adapter that holds the requests behind it,
// while four registers are read in a loop as a live window reads them. Figure: how long after the
// late reply was due the next good read of another register ends; the same once more a few seconds
// after, on the same line. Every value read is checked against the register's own. And a keypad
// STOP pressed 0.3 s after a drive that was off the line for 4 s answers again: from the press to
// the end of its write. The same for a STOP pressed while a prompt is up that opened inside a live
// window's read.
#include "link/linkport.h"
#include "link/netscan.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "tools/bench/bench.h"
#include "tools/bench/countingmessages.h"
#include "tools/bench/linepollers.h"
#include "tools/bench/simdrive.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr int kBaudIndex = 3; // 38400
const QStringList kLine{QStringLiteral("--baud"), QStringLiteral("38400"), QStringLiteral("--bits"),
                        QStringLiteral("10"), QStringLiteral("--busy-poll")};

// The master's reply time-out: ten watchdog ticks of ResponseDelayMs.
double ReplyTimeoutSeconds() {
    return 10 * (ResponseDelayMs > 0 ? ResponseDelayMs : 10) / 1000.0;
}

// The scan window's loop runs as soon as the window is "shown", without the second the window waits
// before it starts; any other prompt is counted and answered.
class BenchMessages : public CountingMessages {
public:
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        if (auto *scan = qobject_cast<TNETWSCAN *>(&dialog); scan && name == QLatin1String("NETWSCAN")) {
            scan->Timer1Timer();
            return scan->result();
        }
        return CountingMessages::RunDialog(dialog, name, text);
    }
};

bool OpenLine(LinkPort &port, const BenchDrive &sim) {
    ComBaudIndex = kBaudIndex;
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    if (port.OpenLinkPort(sim.Device()))
        return true;
    std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(sim.Device()));
    return false;
}

constexpr int kScanLast = 16;
constexpr int kScanEmpty = kScanLast - 2; // drives at 1 and 16

int FoundNodes() {
    int n = 0;
    for (int a = 1; a <= kScanLast; ++a)
        n += NetworkNodes[size_t(a)].Present ? 1 : 0;
    return n;
}

bool RunScan(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    ResponseDelayMs = 10;
    TDriveTimers timers;
    LinkScheduler line;
    LinkPort &port = line.Port();
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath, QStringList{QStringLiteral("--station"), QStringLiteral("1"),
                                               QStringLiteral("--station"), QString::number(kScanLast)} +
                                       kLine))
        return false;
    if (!OpenLine(port, sim))
        return false;
    ScanNodeCount = kScanLast;
    BenchMessages messages;
    SetMessages(&messages);
    double scan[2] = {-1, -1};
    int found[2] = {0, 0};
    double answering = -1;
    const bool ran = InBenchTurn(line, [&](LineTurn &turn) {
        for (int i = 0; i < 2; ++i) {
            const double t0 = Now();
            ScanNetworkCommand(turn, nullptr);
            scan[i] = Now() - t0;
            found[i] = FoundNodes();
        }
        // What the two drives cost a scan: their probes on a line in step, pause included.
        answering = 0;
        for (const int a : {1, kScanLast}) {
            const double t0 = Now();
            if (IdentifyNetworkNode(turn, a) != a)
                answering = -1;
            else if (answering >= 0)
                answering += Now() - t0;
        }
    });
    SetMessages(nullptr);
    port.CloseLinkPort();
    sim.Stop();
    if (!ran || answering < 0 || messages.prompts != 0) {
        std::fprintf(stderr, "k7bench: the scan did not run through\n");
        return false;
    }
    const double probe = 2 * ReplyTimeoutSeconds() + 0.125; // two attempts, then five 25 ms ticks
    const auto ratio = [&](double total) { return (total - answering) / kScanEmpty / probe; };
    PrintFigure(QStringLiteral("scan_empty_address_ratio"), ratio(scan[0]));
    PrintFigure(QStringLiteral("scan_again_empty_address_ratio"), ratio(scan[1]));
    PrintFigure(QStringLiteral("scan_found"), found[0]);
    PrintFigure(QStringLiteral("scan_again_found"), found[1]);
    PrintFigure(QStringLiteral("scan_wall_s"), scan[0]);
    PrintFigure(QStringLiteral("scan_again_wall_s"), scan[1]);
    PrintFigure(QStringLiteral("scan_answering_stations_s"), answering);
    return found[0] == 2 && found[1] == 2;
}

// Four plain registers, each with a value of its own.
constexpr std::array<Word, 4> kRegs{270, 271, 272, 273};
constexpr Word ValueOf(Word reg) {
    return Word(1000 + reg);
}
constexpr int kLateMs = 3000;
// The first reads settle the line; the late reply is the first after them. The next one comes this
// many replies later: some 3 s of reads after the master is back in step.
constexpr int kLateReply = 20;
constexpr int kLateAgain = 700;

struct Recovery {
    double sent = -1;   // start of the read whose request got the late reply
    Word reg = 0;       // its register
    double beyond = -1; // seconds from `sent` to the end of the next good read of another register,
                        // less the lateness
};

constexpr int kOutageAtMs = 1500;
constexpr int kOutageMs = 4000;

// The keypad polling drive 1 alone, which leaves the line for kOutageMs; ms from a STOP pressed
// 0.3 s after it answers again to the end of the STOP's write, -1 when that was not seen.
double StopAfterOutage(const BenchOptions &o, LinkScheduler &line) {
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath,
                   QStringList{QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--outage"),
                               QStringLiteral("%1:%2").arg(kOutageAtMs).arg(kOutageMs)} +
                       kLine))
        return -1;
    if (!OpenLine(line.Port(), sim))
        return -1;
    CommOnline = true;
    ConnectionType = 0;
    const auto runUntil = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    };
    double ms = -1;
    {
        BenchKeypad keypad(1);
        line.SetKeypad(&keypad);
        line.OpenKeypad();
        line.StartKeypadTimer();
        // Pressed from a timer, as a click comes: also while a pass waits for a reply.
        QTimer press;
        press.setInterval(1);
        QObject::connect(&press, &QTimer::timeout, &line, [&] {
            if (keypad.answeredAgainAt >= 0 && keypad.Now() >= keypad.answeredAgainAt + 300) {
                press.stop();
                keypad.PressStop();
            }
        });
        press.start();
        if (runUntil([&] { return keypad.stops > 0; }, kOutageAtMs + kOutageMs + 30000))
            ms = keypad.lastStopMs;
        line.CloseKeypad();
        line.SetKeypad(nullptr);
    }
    line.Port().CloseLinkPort();
    sim.Stop();
    return ms;
}

// A prompt that opens while a live window's read waits for its reply (each reply 40 ms late), held
// up for 1.5 s; ms from a STOP pressed 0.3 s into it to the end of its write.
constexpr int kPromptLateMs = 40, kPromptUpMs = 1500, kPressInPromptMs = 300;

class ReaderUnderPrompt : public BenchReader {
public:
    ReaderUnderPrompt() : BenchReader(1) {}
    void LinkStep(LineTurn &turn) override {
        inStep = true;
        BenchReader::LinkStep(turn);
        inStep = false;
    }
    bool inStep = false;
};

// Up for a while, the user reading it; the keypad's STOP is pressed meanwhile.
class PromptUp : public CountingMessages {
public:
    explicit PromptUp(BenchKeypad &keypad) : keypad_(keypad) {}
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override {
        QElapsedTimer up;
        up.start();
        bool pressed = false;
        while (up.elapsed() < kPromptUpMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (!pressed && up.elapsed() >= kPressInPromptMs) {
                pressed = true;
                keypad_.PressStop();
            }
        }
        return CountingMessages::Show(kind, text, buttons);
    }

private:
    BenchKeypad &keypad_;
};

double StopUnderPrompt(const BenchOptions &o, LinkScheduler &line) {
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath, QStringList{QStringLiteral("--station"), QStringLiteral("1"),
                                               QStringLiteral("--late"), QString::number(kPromptLateMs)} +
                                       kLine))
        return -1;
    if (!OpenLine(line.Port(), sim))
        return -1;
    CommOnline = true;
    ConnectionType = 0;
    double ms = -1;
    {
        BenchKeypad keypad(1);
        ReaderUnderPrompt reader;
        PromptUp user(keypad);
        SetMessages(&user);
        line.SetKeypad(&keypad);
        line.OpenKeypad();
        line.StartKeypadTimer();
        line.StartReader(ReaderRole::Monitor, reader);
        bool opened = false;
        QTimer click;
        click.setInterval(1);
        QObject::connect(&click, &QTimer::timeout, &line, [&] {
            if (opened || reader.steps < 3 || !reader.inStep || !line.TransactionPending())
                return;
            opened = true;
            click.stop();
            ShowMessage(QStringLiteral("Please select"));
        });
        click.start();
        QElapsedTimer t;
        t.start();
        while ((keypad.stops == 0 || user.prompts == 0) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (keypad.stops > 0)
            ms = keypad.lastStopMs;
        line.StopReader(ReaderRole::Monitor);
        line.CloseKeypad();
        line.SetKeypad(nullptr);
        SetMessages(nullptr);
    }
    line.Port().CloseLinkPort();
    sim.Stop();
    return ms;
}

bool RunLateReply(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    ResponseDelayMs = 10;
    TDriveTimers timers;
    LinkScheduler line;
    LinkPort &port = line.Port();
    QStringList args{
        QStringLiteral("--station"),          QStringLiteral("1"),
        QStringLiteral("--late-reply"),       QStringLiteral("%1:%2").arg(kLateReply).arg(kLateMs),
        QStringLiteral("--late-reply-every"), QString::number(kLateAgain)};
    for (const Word reg : kRegs)
        args << QStringLiteral("--set") << QStringLiteral("%1=%2").arg(reg).arg(ValueOf(reg));
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath, args + kLine))
        return false;
    if (!OpenLine(port, sim))
        return false;
    BenchMessages messages; // the quiet reads show nothing; a prompt would be counted
    SetMessages(&messages);
    // A read that got no reply, or one only after its time-out, is where a late reply began.
    const double slow = 2 * ReplyTimeoutSeconds();
    std::array<Recovery, 2> rec;
    size_t at = 0; // the recovery being looked for
    bool lateSeen = false;
    int wrong = 0, reads = 0, failed = 0;
    const bool ran = InBenchTurn(line, [&](LineTurn &turn) {
        const double end = Now() + 60;
        for (int i = 0; at < rec.size() && Now() < end; ++i) {
            const Word reg = kRegs[size_t(i) % kRegs.size()];
            Word value = 0;
            const double t0 = Now();
            const bool ok = turn.ReadRegisterQuiet(reg, value);
            const double t1 = Now();
            ++reads;
            failed += ok ? 0 : 1;
            if (ok && value != ValueOf(reg))
                ++wrong;
            Recovery &r = rec[at];
            if (!lateSeen && (!ok || t1 - t0 > slow)) {
                lateSeen = true;
                r.sent = t0;
                r.reg = reg;
            } else if (lateSeen && ok && value == ValueOf(reg) && reg != r.reg) {
                r.beyond = t1 - r.sent - kLateMs / 1000.0;
                lateSeen = false;
                ++at;
            }
        }
    });
    SetMessages(nullptr);
    port.CloseLinkPort();
    sim.Stop();
    if (!ran || at < rec.size()) {
        std::fprintf(stderr, "k7bench: the late reply's recovery was not seen (%zu of %zu, %d reads)\n", at,
                     rec.size(), reads);
        return false;
    }
    PrintFigure(QStringLiteral("late_reply_3s_recovery_beyond_lateness_s"), rec[0].beyond);
    PrintFigure(QStringLiteral("late_reply_3s_again_recovery_beyond_lateness_s"), rec[1].beyond);
    PrintFigure(QStringLiteral("late_reply_again_after_recovery_s"),
                rec[1].sent - rec[0].sent - kLateMs / 1000.0 - rec[0].beyond);
    PrintFigure(QStringLiteral("late_reply_wrong_values"), wrong);
    PrintFigure(QStringLiteral("late_reply_failed_reads"), failed);
    PrintFigure(QStringLiteral("late_reply_reads"), reads);
    SetMessages(&messages);
    const double outage = StopAfterOutage(o, line);
    SetMessages(nullptr);
    PrintFigure(QStringLiteral("stop_after_outage_ms"), outage);
    const double underPrompt = StopUnderPrompt(o, line);
    PrintFigure(QStringLiteral("stop_under_prompt_ms"), underPrompt);
    return wrong == 0 && messages.prompts == 0 && outage >= 0 && underPrompt >= 0;
}

BenchRegistrar registerScan{"scan", RunScan};
BenchRegistrar registerLateReply{"late_reply", RunLateReply};
} // namespace
