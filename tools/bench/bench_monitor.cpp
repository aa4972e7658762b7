// Monitor panel benchmark: the panel's loop through the real master against the simulated drive as
// a process of its own with the wire time of 38400 baud emulated, the keypad closed. Figures: the
// wall time per monitor read over its wire time with four monitors in use, the program's CPU share
// meanwhile (gauges, an LED display and a strip chart painting), and its CPU share after a Start
// that finds nothing to read (PID on in the drive, the PID switch off).
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tools/bench/bench.h"
#include "tools/bench/simdrive.h"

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
constexpr double kReadSeconds = (8 + 7) * kBitsPerChar / double(kBaud);

// Every prompt answered at once: a failure shows in the figures, not as a window that waits.
class SilentMessages : public IMessages {
public:
    MsgResult Show(MsgKind, const QString &, MsgButtons) override {
        ++shown;
        return MsgResult::OK;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &, const QString &) override {
        ++shown;
        return 0;
    }
    int shown = 0;
};

void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitFor(const std::function<bool()> &done, double seconds) {
    const double until = Now(CLOCK_MONOTONIC) + seconds;
    while (!done()) {
        if (Now(CLOCK_MONOTONIC) > until)
            return false;
        RunFor(0.01);
    }
    return true;
}

int ItemOf(const TMoni &w, int row) {
    for (int i = 0; i < w.MonitorSignalCount; ++i)
        if (MonitorSignalRows[size_t(i + 1)] == row)
            return i;
    return -1;
}

// Points the four monitors' charts hold: one per read that reached the meters.
int Points(const TMoni &w) {
    int n = 0;
    for (int k = 1; k <= 4; ++k)
        n += w.Meters[size_t(k)].CHART->PointCount();
    return n;
}

bool RunMonitor(const BenchOptions &o) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString previousSettings = SettingsStore::File();
    SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
    {
        // Monitor 1 an angular gauge, 2 a strip chart, 3 the LED display; 4 is polled unseen.
        SettingsStore s(TMoni::SettingsKey);
        s.WriteInteger(QStringLiteral("MENU"), QStringLiteral("MONITORMTR2"), 4);
        s.WriteInteger(QStringLiteral("MENU"), QStringLiteral("MONITORMTR3"), 3);
        s.Flush();
    }
    SilentMessages silent;
    SetMessages(&silent);
    InitControlTables();
    InitSerialModule();
    TDriveTimers timers;
    LinkScheduler scheduler;
    LinkPort &port = scheduler.Port();
    BenchDrive sim;
    bool ok =
        sim.Start(o.drivesimPath, {QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--baud"),
                                   QString::number(kBaud), QStringLiteral("--bits"),
                                   QString::number(kBitsPerChar), QStringLiteral("--busy-poll")});
    if (ok) {
        ComBaudIndex = 3;
        ComEchoBack = false;
        ComRtsControl = false;
        TransmissionDelayMs = 0;
        ResponseDelayMs = 10;
        ok = port.OpenLinkPort(sim.Device());
        if (!ok)
            std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(sim.Device()));
    }
    if (ok) {
        CommOnline = true;
        PanelOffline = false;
        StationAddress = 1;
        ConnectionType = 0;
        StartupComplete = true;
        InBenchTurn(scheduler, [](LineTurn &turn) {
            Word v = 0;
            turn.ReadRegisterQuiet(1, 135, v); // settle the line before measuring
            turn.WriteRegisterQuiet(1, 109, 0);
        });
        {
            TMoni w(scheduler);
            w.show();
            // Output frequency, output voltage, DC bus voltage and output current.
            const int rows[] = {3, 4, 5, 6};
            for (int k = 1; k <= 4; ++k)
                w.MonSig[size_t(k)]->setCurrentIndex(ItemOf(w, rows[k - 1]));
            w.StartB->trigger();
            // Start's reads, then the first cycle.
            ok = WaitFor([&] { return Points(w) >= 8; }, 10);
            if (ok) {
                const int points0 = Points(w);
                const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
                RunFor(std::max(3.0, o.n / 100.0));
                const double wall = Now(CLOCK_MONOTONIC) - wall0;
                const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
                const int reads = Points(w) - points0;
                PrintFigure(QStringLiteral("monitor_read_ms_38400"), reads ? wall * 1000 / reads : -1);
                PrintFigure(QStringLiteral("monitor_read_wire_ms_38400"), kReadSeconds * 1000);
                PrintFigure(QStringLiteral("monitor_poll_ratio_38400"),
                            reads ? wall / (reads * kReadSeconds) : -1);
                PrintFigure(QStringLiteral("monitor_cpu_share_38400"), cpu / wall);
                ok = reads > 0;
            }
            w.StopB->trigger();

            // Nothing to read: every monitor NOT USED, PID on in the drive, the switch off.
            InBenchTurn(scheduler, [](LineTurn &turn) { turn.WriteRegisterQuiet(1, 109, 3); });
            for (int k = 1; k <= 4; ++k)
                w.MonSig[size_t(k)]->setCurrentIndex(0);
            w.StartB->trigger();
            if (!WaitFor([&] { return w.PID_ON->isEnabled(); }, 10))
                ok = false;
            RunFor(0.2);
            const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
            RunFor(5.0);
            PrintFigure(QStringLiteral("monitor_idle_cpu_share"),
                        (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (Now(CLOCK_MONOTONIC) - wall0));
            if (!MonitorRunning)
                ok = false; // the loop must rest, not end
            w.close();
        }
        PrintFigure(QStringLiteral("monitor_prompts"), silent.shown);
        StartupComplete = false;
        CommOnline = false;
        port.CloseLinkPort();
    }
    sim.Stop();
    SetMessages(nullptr);
    SettingsStore::SetFile(previousSettings);
    return ok;
}

BenchRegistrar registerMonitor{"monitor", RunMonitor};
} // namespace
