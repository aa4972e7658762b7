// Keypad benchmark: the keypad's update pass through the real master against the simulated drive
// as a process of its own with the wire time of 38400 baud emulated. Figures: a pass's wall time
// over the wire time of its requests, the program's CPU share while the keypad polls, and while it
// sits open on a network that has not been scanned (where it sends nothing).
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "panels/panel.h"
#include "platform/digital.h"
#include "tools/bench/bench.h"
#include "tools/bench/simdrive.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr int kBaud = 38400;
constexpr int kBitsPerChar = 10;
constexpr int kReadBytes = 8 + 7;

// Runs the event loop for `seconds`; the program's CPU share of that time.
double CpuShareOver(double seconds) {
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (Now(CLOCK_MONOTONIC) - wall0);
}

bool RunKeypad(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    TDriveTimers timers;
    LinkScheduler scheduler;
    LinkPort &port = scheduler.Port();
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath,
                   {QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--baud"),
                    QString::number(kBaud), QStringLiteral("--bits"), QString::number(kBitsPerChar),
                    QStringLiteral("--busy-poll")}))
        return false;
    ComBaudIndex = 3;
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    ResponseDelayMs = 10;
    if (!port.OpenLinkPort(sim.Device())) {
        std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(sim.Device()));
        return false;
    }
    CommOnline = true;
    PanelOffline = false;
    StationAddress = 1;
    ConnectionType = 0;

    bool ok = true;
    {
        TOPERATOR keypad(scheduler);
        // What the link's own timers cost with no window polling, for comparison.
        PrintFigure(QStringLiteral("link_idle_cpu_share"), CpuShareOver(3.0));
        keypad.show();
        scheduler.StopKeypadTimer();
        Word v = 0;
        InBenchTurn(scheduler,
                    [&v](LineTurn &turn) { turn.ReadRegisterQuiet(1, 135, v); }); // settle the line

        // Passes back to back; the simulated drive logs nothing here, so count the requests of
        // one pass by the registers a pass reads: status, mode, maximum, two sources, (command
        // word while serial control is on), one monitor display.
        const int passes = std::max(20, o.n / 8);
        int failures = 0;
        int reads = 0;
        double wall = 0;
        InBenchTurn(scheduler, [&](LineTurn &turn) {
            const double wall0 = Now(CLOCK_MONOTONIC);
            for (int i = 0; i < passes; ++i) {
                keypad.Update_status(turn);
                if (keypad.COMMLOSTLABEL->isVisibleTo(&keypad))
                    ++failures;
                reads += 6 + (keypad.CSEQ->Active() ? 1 : 0);
            }
            wall = Now(CLOCK_MONOTONIC) - wall0;
        });
        const double wire = reads * kReadBytes * kBitsPerChar / double(kBaud);
        PrintFigure(QStringLiteral("keypad_pass_ms_38400"), wall * 1000 / passes);
        PrintFigure(QStringLiteral("keypad_pass_wire_ms_38400"), wire * 1000 / passes);
        PrintFigure(QStringLiteral("keypad_pass_ratio_38400"), wall / wire);
        PrintFigure(QStringLiteral("keypad_pass_failures_38400"), failures);
        ok = failures == 0;

        // Polling at its own pace, through the scheduler.
        scheduler.StartKeypadTimer();
        PrintFigure(QStringLiteral("keypad_cpu_share_38400"), CpuShareOver(3.0));

        // Open on a network nobody has scanned: the keypad must not send nor spin.
        ConnectionType = 1;
        NetworkScanned = false;
        PrintFigure(QStringLiteral("keypad_idle_cpu_share"), CpuShareOver(5.0));
        keypad.close();
        ConnectionType = 0;
    }
    port.CloseLinkPort();
    sim.Stop();
    return ok;
}

BenchRegistrar registerKeypad{"keypad", RunKeypad};
} // namespace
