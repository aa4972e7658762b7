// Transfer benchmark: read all and write all of the built-in parameter set through the real master,
// the identification first, as the main window's commands run them, with the progress window on
// screen. The simulated drive runs as a process of its own with the wire time of the baud rate
// emulated, so that the CPU figures are the program's alone. The limit is the wire time of every
// request plus the pauses the program must make: the identification's two waits of 5 ticks, the
// tick after each good write, and the ticks at the end of a transfer.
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

#include <cstdio>
#include <ctime>

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr int kBitsPerChar = 10; // 8N1
constexpr int kReadBytes = 8 + 7;
constexpr int kWriteBytes = 8 + 8;
constexpr double kTick = 0.025;
constexpr double kIdentificationPause = 2 * 5 * kTick;

struct Run {
    double wall = 0, cpu = 0, limit = 0;
    bool ok = false;
};

void Print(const char *name, int baud, double value) {
    PrintFigure(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(baud), value);
}

void Report(const char *what, int baud, const Run &r) {
    const QByteArray n(what);
    Print((n + "_wall_s").constData(), baud, r.wall);
    Print((n + "_limit_s").constData(), baud, r.limit);
    Print((n + "_ratio").constData(), baud, r.wall / r.limit);
    Print((n + "_cpu_share").constData(), baud, r.cpu / r.wall);
}

template <typename Op> Run Measure(Op op) {
    Run r;
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    r.ok = op();
    r.wall = Now(CLOCK_MONOTONIC) - wall0;
    r.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    return r;
}

int AvailableCount() {
    int n = 0;
    for (int i = 1; i <= ParamCount; ++i)
        n += TransferAvailable(*ParamList[i], 0) ? 1 : 0;
    return n;
}

bool RunBaud(const QString &simPath, int baud, int baudIndex, int rounds) {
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
    ResponseDelayMs = 10;
    LinkScheduler line;
    bool ok = line.Port().OpenLinkPort(device);
    if (!ok) {
        std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(device));
    } else {
        CountingMessages messages;
        SetMessages(&messages);
        const double readSeconds = kReadBytes * kBitsPerChar / double(baud);
        const double writeSeconds = kWriteBytes * kBitsPerChar / double(baud);
        const int n = AvailableCount();
        Run reads, writes;
        for (int round = 0; round < rounds && ok; ++round) {
            Run r, w;
            InBenchTurn(line, [&r, &w](LineTurn &t) {
                r = Measure(
                    [&t] { return ScanDriveProcedure(t, 1) && ReceiveAllParameters(t, ParamList, 0); });
                w = Measure(
                    [&t] { return ScanDriveProcedure(t, 1) && SendAllParameters(t, ParamList, 0, 0); });
            });
            // Identification (2 reads), n reads, one tick at the end.
            const double limit = (2 + n) * readSeconds + kIdentificationPause + kTick;
            // Identification, running twice and the no-load current (5 reads), n writes each followed by
            // a tick, one tick and ten at the end.
            const double wlimit =
                5 * readSeconds + kIdentificationPause + n * (writeSeconds + kTick) + 11 * kTick;
            ok = r.ok && w.ok && messages.prompts == 0;
            reads.wall += r.wall;
            reads.cpu += r.cpu;
            reads.limit += limit;
            writes.wall += w.wall;
            writes.cpu += w.cpu;
            writes.limit += wlimit;
        }
        SetMessages(nullptr);
        if (messages.prompts > 0)
            std::fprintf(stderr, "k7bench: unexpected prompt during a transfer: %s\n",
                         qPrintable(messages.last));
        Print("transfer_parameters", baud, n);
        Report("read_all", baud, reads);
        Report("write_all", baud, writes);
        line.Port().CloseLinkPort();
    }
    sim.Stop();
    return ok;
}

bool RunTransfer(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    OptStandardSoftware = true; // the drive's firmware is taken as it is
    OptConfirmDriveChange = false;
    OptScanInfoDialog = false;
    TDriveTimers timers;
    TERRFORM errform;
    TStatusWin statusWin;
    TWinV winV;
    TCTRLMETH ctrlmeth;
    const int rounds = o.n >= 400 ? 3 : 1;
    bool ok = RunBaud(o.drivesimPath, 38400, 3, rounds);
    ok = RunBaud(o.drivesimPath, 9600, 1, 1) && ok;
    return ok;
}

BenchRegistrar registerTransfer{"transfer", RunTransfer};
} // namespace
