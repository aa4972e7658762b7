// Link benchmark: one-register reads and writes through the real master against the simulated
// drive, run as a process of its own with the wire time of the baud rate emulated, so that the
// CPU figures are the program's alone. Prints one `name: value` line per figure. Then a short
// read-all through an adapter that answers every request late and in turn, against the same through
// a prompt drive with that lag added per request: what waiting out the late replies costs.
#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "link/winv.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "tools/bench/bench.h"
#include "tools/bench/countingmessages.h"
#include "tools/bench/simdrive.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Figures {
    double wall = 0, cpu = 0;
    int failures = 0;
};

template <typename Op> Figures Measure(int n, Op op) {
    Figures f;
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < n; ++i)
        if (!op(i))
            ++f.failures;
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    return f;
}

void Print(const char *name, int baud, double value) {
    PrintFigure(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(baud), value);
}

// 8 data bits, no parity, 1 stop bit: 10 bits per character on the wire.
constexpr int kBitsPerChar = 10;
constexpr int kReadBytes = 8 + 7;
constexpr int kWriteBytes = 8 + 8;
constexpr double kWritePause = 0.025; // a good write is followed by up to one 25 ms tick

bool RunBaud(const QString &simPath, int baud, int baudIndex, int n) {
    BenchDrive sim;
    if (!sim.Start(simPath, {QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--baud"),
                             QString::number(baud), QStringLiteral("--bits"), QString::number(kBitsPerChar),
                             QStringLiteral("--busy-poll")}))
        return false;
    const QString &device = sim.Device();

    ComBaudIndex = static_cast<Word>(baudIndex);
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    LinkScheduler line;
    bool ok = line.Port().OpenLinkPort(device);
    if (!ok) {
        std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(device));
    } else {
        Figures reads, writes;
        InBenchTurn(line, [&](LineTurn &turn) {
            Word value = 0;
            turn.ReadRegisterQuiet(1, 135, value); // settle the line before measuring
            reads = Measure(n, [&turn](int) {
                Word v = 0;
                return turn.ReadRegisterQuiet(1, 135, v);
            });
            writes =
                Measure(n, [&turn](int i) { return turn.WriteRegisterQuiet(1, 26, Word(100 + (i & 1))); });
        });

        const double readWire = n * kReadBytes * kBitsPerChar / double(baud);
        const double writeLimit = n * (kWriteBytes * kBitsPerChar / double(baud) + kWritePause);
        Print("read_ms_per_op", baud, reads.wall * 1000 / n);
        Print("read_wire_ms_per_op", baud, readWire * 1000 / n);
        Print("read_ratio", baud, reads.wall / readWire);
        Print("read_cpu_share", baud, reads.cpu / reads.wall);
        Print("read_failures", baud, reads.failures);
        Print("write_ms_per_op", baud, writes.wall * 1000 / n);
        Print("write_limit_ms_per_op", baud, writeLimit * 1000 / n);
        Print("write_ratio", baud, writes.wall / writeLimit);
        Print("write_cpu_share", baud, writes.cpu / writes.wall);
        Print("write_failures", baud, writes.failures);
        ok = reads.failures == 0 && writes.failures == 0;
        line.Port().CloseLinkPort();
    }
    sim.Stop();
    return ok;
}

// Seconds of a read-all of the first `rows` rows against the drive started with `extra`; -1 when it
// failed.
double ReadAllSeconds(const QString &simPath, const QStringList &extra, int rows, int &requests) {
    BenchDrive sim;
    if (!sim.Start(simPath,
                   QStringList{QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--baud"),
                               QStringLiteral("38400"), QStringLiteral("--bits"),
                               QString::number(kBitsPerChar), QStringLiteral("--busy-poll")} +
                       extra))
        return -1;
    ComBaudIndex = 3;
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    ResponseDelayMs = 10;
    double seconds = -1;
    LinkScheduler line;
    if (line.Port().OpenLinkPort(sim.Device())) {
        CountingMessages messages;
        SetMessages(&messages);
        const int all = ParamCount;
        ParamCount = std::min(rows, all);
        requests = 0;
        for (int i = 1; i <= ParamCount; ++i)
            requests += TransferAvailable(*ParamList[i], 0) ? 1 : 0;
        bool ok = false;
        double wall = 0;
        InBenchTurn(line, [&](LineTurn &turn) {
            const double wall0 = Now(CLOCK_MONOTONIC);
            ok = ReceiveAllParameters(turn, ParamList, 0);
            wall = Now(CLOCK_MONOTONIC) - wall0;
        });
        ParamCount = all;
        SetMessages(nullptr);
        if (ok && messages.prompts == 0)
            seconds = wall;
        else
            std::fprintf(stderr, "k7bench: the read-all through the slow adapter failed\n");
        line.Port().CloseLinkPort();
    }
    sim.Stop();
    return seconds;
}

bool RunSlowAdapter(const QString &simPath, int n) {
    TERRFORM errform;
    TStatusWin statusWin;
    TWinV winV;
    TCTRLMETH ctrlmeth;
    // Beyond the reply time-out of 90 to 100 ms, a fifth of the replies later still.
    constexpr int kLagMs = 150;
    const int rows = std::max(8, n / 20);
    int requests = 0;
    const double prompt = ReadAllSeconds(simPath, {}, rows, requests);
    const double slow =
        ReadAllSeconds(simPath, {QStringLiteral("--slow-adapter"), QStringLiteral("%1:100:20:1").arg(kLagMs)},
                       rows, requests);
    if (prompt < 0 || slow < 0)
        return false;
    PrintFigure(QStringLiteral("slow_adapter_read_all_requests"), requests);
    PrintFigure(QStringLiteral("slow_adapter_read_all_wall_s"), slow);
    PrintFigure(QStringLiteral("slow_adapter_read_all_ratio"), slow / (prompt + requests * kLagMs / 1000.0));
    return true;
}

bool RunLink(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    TDriveTimers timers;
    bool ok = RunBaud(o.drivesimPath, 38400, 3, o.n);
    ok = RunBaud(o.drivesimPath, 9600, 1, o.n / 4 > 0 ? o.n / 4 : 1) && ok;
    ok = RunSlowAdapter(o.drivesimPath, o.n) && ok;
    return ok;
}

BenchRegistrar registerLink{"link", RunLink};
} // namespace
