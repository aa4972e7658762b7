// Yardstick for the master's own cost per transaction: the program's master and libmodbus's RTU
// master each read one register 1000 times from the same simulated drive, with no wire time
// emulated, in turns, three times over. The figures are the medians of the three turns.
// K7_BENCH_MASTER=project (or libmodbus) runs one master only, for counting its system calls.
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "tools/bench/bench.h"
#include "tools/bench/simdrive.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <modbus.h>
#include <vector>

namespace {
constexpr int kReads = 1000;
constexpr int kTurns = 3;
constexpr int kRegister = 135;

double Now(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Microseconds per read of wall time and of this process's CPU time (the simulated drive is a
// process of its own); negative when a read failed.
struct Turn {
    double wall = -1, cpu = -1;
};

template <typename Read> Turn Measure(Read read) {
    const double wall0 = Now(), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    bool ok = true;
    for (int i = 0; i < kReads && ok; ++i)
        ok = read();
    if (!ok)
        return {};
    return {(Now() - wall0) * 1e6 / kReads, (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1e6 / kReads};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Turn ProjectTurn(const QString &device) {
    ComBaudIndex = 3;
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    LinkScheduler line;
    if (!line.Port().OpenLinkPort(device)) {
        std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(device));
        return {};
    }
    Word v = 0;
    Turn t;
    InBenchTurn(line, [&](LineTurn &turn) {
        if (turn.ReadRegisterQuiet(1, kRegister, v)) // settle the line first
            t = Measure([&v, &turn] { return turn.ReadRegisterQuiet(1, kRegister, v); });
    });
    line.Port().CloseLinkPort();
    return t;
}

Turn LibmodbusTurn(const QString &device) {
    const QByteArray path = device.toLocal8Bit();
    modbus_t *ctx = modbus_new_rtu(path.constData(), 38400, 'N', 8, 1);
    if (!ctx)
        return {};
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 100000);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "k7bench: libmodbus cannot open %s: %s\n", path.constData(),
                     modbus_strerror(errno));
        modbus_free(ctx);
        return {};
    }
    uint16_t v = 0;
    Turn t;
    if (modbus_read_registers(ctx, kRegister, 1, &v) == 1)
        t = Measure([ctx, &v] { return modbus_read_registers(ctx, kRegister, 1, &v) == 1; });
    modbus_close(ctx);
    modbus_free(ctx);
    return t;
}

bool RunLibmodbus(const BenchOptions &o) {
    const QByteArray only = qgetenv("K7_BENCH_MASTER");
    InitControlTables();
    InitSerialModule();
    TDriveTimers timers;

    BenchDrive sim;
    if (!sim.Start(o.drivesimPath,
                   {QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--busy-poll")}))
        return false;
    const QString &device = sim.Device();

    std::vector<double> project, libmodbus, projectCpu, libmodbusCpu;
    bool ok = true;
    for (int turn = 0; turn < kTurns && ok; ++turn) {
        if (only != "libmodbus") {
            const Turn t = ProjectTurn(device);
            ok = t.wall > 0;
            project.push_back(t.wall);
            projectCpu.push_back(t.cpu);
        }
        if (ok && only != "project") {
            const Turn t = LibmodbusTurn(device);
            ok = t.wall > 0;
            libmodbus.push_back(t.wall);
            libmodbusCpu.push_back(t.cpu);
        }
    }
    sim.Stop();
    if (!ok)
        return false;
    if (!project.empty())
        PrintFigure(QStringLiteral("read_us_project"), Median(project));
    if (!libmodbus.empty())
        PrintFigure(QStringLiteral("read_us_libmodbus"), Median(libmodbus));
    if (!project.empty() && !libmodbus.empty())
        PrintFigure(QStringLiteral("read_cost_ratio_vs_libmodbus"), Median(project) / Median(libmodbus));
    if (!projectCpu.empty())
        PrintFigure(QStringLiteral("read_cpu_us_project"), Median(projectCpu));
    if (!libmodbusCpu.empty())
        PrintFigure(QStringLiteral("read_cpu_us_libmodbus"), Median(libmodbusCpu));
    return true;
}

BenchRegistrar registerLibmodbus{"libmodbus", RunLibmodbus};
} // namespace
