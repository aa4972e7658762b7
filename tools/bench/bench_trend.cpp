// Trend acquisition benchmark: six channels, no trigger, the recorder on at Ultra Fast, against the
// simulated drive as a process of its own with the wire time of 38400 baud 8N1 emulated. Figures:
// the sweeps per second, those against what six plain reads allow in the same run and against the
// wire's limit, the program's CPU share while it records, and the same with the keypad open beside
// the run (the keypad takes its pass between two sweeps, at its own pace).
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "panels/panel.h"
#include "platform/settings.h"
#include "tools/bench/bench.h"
#include "tools/bench/simdrive.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QTemporaryDir>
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
constexpr double kReadWire = kReadBytes * kBitsPerChar / double(kBaud);
constexpr double kWireSweeps = 1.0 / (6 * kReadWire); // 42.67 sweeps/s
constexpr double kRunSeconds = 20.0;
// The keypad's pass reads status, mode, maximum, the two sources, the command word while serial
// control is on, and one monitor display.
constexpr int kKeypadPassReads = 6;

void Run(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct RunFigures {
    double sweepsPerS = 0, cpuShare = 0;
    int failed = 0;
};

RunFigures Record(TOscilloscope &w, double seconds) {
    w.StartBClick();
    RunFigures f;
    if (!w.Acquiring())
        return f;
    Run(0.5); // settle: the references are read and the first sweeps made
    const int sweeps0 = w.Acquisition().GoodSweeps();
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    Run(seconds);
    const double wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpuShare = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / wall;
    f.sweepsPerS = (w.Acquisition().GoodSweeps() - sweeps0) / wall;
    f.failed = w.Acquisition().FailedSweeps();
    w.StopBClick();
    return f;
}

bool RunTrend(const BenchOptions &o) {
    QTemporaryDir dir;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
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
    TrendOffline = false;
    StationAddress = 1;
    ConnectionType = 0;
    ControlMode = 0;
    FirmwareIndex = 1;

    bool ok = true;
    {
        TOPERATOR keypad(scheduler);
        TOscilloscope w(scheduler);
        w.show();
        // Six channels of six different registers.
        const int items[7] = {0, 1, 2, 3, 4, 5, 6};
        std::array<Word, 7> regs{};
        for (int n = 1; n <= 6; ++n) {
            w.Signal[size_t(n)]->setCurrentIndex(items[n]);
            regs[size_t(n)] = w.Catalogue.RecordOfItem(items[n])->Tag;
        }
        w.SampleBox->setCurrentIndex(0);
        w.Recording1->trigger();
        ok = w.Session().TrendRecorderOn;

        // What six plain reads allow, back to back, in the same run.
        const int plainSweeps = std::max(20, o.n / 6);
        double plainWall = 0, plainCpu = 0;
        InBenchTurn(w.Line(), [&](LineTurn &turn) {
            Word v = 0;
            turn.ReadRegisterQuiet(1, RegFirmware, v); // settle the line before measuring
            const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
            for (int i = 0; i < plainSweeps; ++i)
                for (int n = 1; n <= 6; ++n)
                    ok = turn.ReadRegisterQuiet(1, regs[size_t(n)], v) && ok;
            plainWall = Now(CLOCK_MONOTONIC) - wall0;
            plainCpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / plainWall;
        });
        const double readSweeps = plainSweeps / plainWall;
        const double readTime = 1.0 / readSweeps / 6; // one plain read

        const RunFigures alone = Record(w, kRunSeconds);
        PrintFigure(QStringLiteral("trend_plain_sweeps_per_s"), readSweeps);
        PrintFigure(QStringLiteral("trend_plain_cpu_share"), plainCpu);
        PrintFigure(QStringLiteral("trend_sweeps_per_s"), alone.sweepsPerS);
        PrintFigure(QStringLiteral("trend_sweep_ratio_vs_reads"), alone.sweepsPerS / readSweeps);
        PrintFigure(QStringLiteral("trend_sweep_ratio_vs_wire"), alone.sweepsPerS / kWireSweeps);
        PrintFigure(QStringLiteral("trend_cpu_share"), alone.cpuShare);
        PrintFigure(QStringLiteral("trend_failed_sweeps"), alone.failed);
        ok = ok && alone.sweepsPerS > 0 && alone.failed == 0;

        // With the keypad open: a sweep, then the keypad's pass 100 ms after the end of its last.
        // What the reads allow is one sweep per keypad cycle: the interval and the pass's reads.
        const double interval = scheduler.KeypadInterval() / 1000.0;
        const double cycleReads = interval + kKeypadPassReads * readTime;
        const double cycleWire = interval + kKeypadPassReads * kReadWire;
        w.StartBClick();
        RunFigures beside;
        if (w.Acquiring()) {
            w.Keypad1->trigger();
            Run(0.5);
            const int sweeps0 = w.Acquisition().GoodSweeps();
            const double t0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_PROCESS_CPUTIME_ID);
            Run(kRunSeconds);
            const double wall = Now(CLOCK_MONOTONIC) - t0;
            beside.cpuShare = (Now(CLOCK_PROCESS_CPUTIME_ID) - c0) / wall;
            beside.sweepsPerS = (w.Acquisition().GoodSweeps() - sweeps0) / wall;
            ok = ok && KeypadOpen;
            w.StopBClick();
        }
        PrintFigure(QStringLiteral("trend_keypad_sweeps_per_s"), beside.sweepsPerS);
        PrintFigure(QStringLiteral("trend_keypad_sweep_ratio_vs_reads"), beside.sweepsPerS * cycleReads);
        PrintFigure(QStringLiteral("trend_keypad_sweep_ratio_vs_wire"), beside.sweepsPerS * cycleWire);
        PrintFigure(QStringLiteral("trend_keypad_cpu_share"), beside.cpuShare);
        ok = ok && beside.sweepsPerS > 0;
        w.Session().RecordFile.Close();
        keypad.close();
    }
    port.CloseLinkPort();
    sim.Stop();
    qputenv("TMPDIR", oldTmp);
    return ok;
}

BenchRegistrar registerTrend{"trend", RunTrend};
} // namespace
