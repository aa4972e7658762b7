// Read all and write all as the user runs them: the program's windows made as at start-up, the
// main window shown, online through its button, then its Read and Write commands with the progress
// window on screen (offscreen). The simulated drive is a process of its own that sleeps between
// requests, as a real line leaves the program waiting. Each ratio is the wall time per register over
// the register's share of the limit: its wire time plus the pauses the program must make (the
// identification's two waits of 5 ticks, the tick after each good write and the ticks at the end).
// Set K7_BUSY to let the drive busy-poll, which shows what the drive's own wake-ups cost.
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/transfer.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/connected.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "tools/bench/bench.h"
#include "tools/bench/benchprogram.h"
#include "tools/bench/simdrive.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr int kBitsPerChar = 10; // 8N1
constexpr int kBaud = 38400;
constexpr double kReadSeconds = (8 + 7) * kBitsPerChar / double(kBaud);
constexpr double kWriteSeconds = (8 + 8) * kBitsPerChar / double(kBaud);
constexpr double kTick = 0.025;
constexpr double kIdentificationPause = 2 * 5 * kTick;

struct Totals {
    double wall = 0, cpu = 0, wire = 0, pauses = 0;
    int registers = 0;
};

template <typename Op> void Measure(Totals &t, Op op) {
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    op();
    t.wall += Now(CLOCK_MONOTONIC) - wall0;
    t.cpu += Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
}

void Report(const char *what, const Totals &t) {
    const QString n = QLatin1String(what);
    PrintFigure(n + QStringLiteral("_gui_reg_ms_%1").arg(kBaud), t.wall / t.registers * 1000);
    PrintFigure(n + QStringLiteral("_gui_reg_limit_ms_%1").arg(kBaud),
                (t.wire + t.pauses) / t.registers * 1000);
    PrintFigure(n + QStringLiteral("_gui_reg_ratio_%1").arg(kBaud), t.wall / (t.wire + t.pauses));
    PrintFigure(n + QStringLiteral("_gui_cpu_share_%1").arg(kBaud), t.cpu / t.wall);
}

int AvailableCount() {
    int n = 0;
    for (int i = 1; i <= ParamCount; ++i)
        n += TransferAvailable(*ParamList[i], 0) ? 1 : 0;
    return n;
}

bool RunGuiTransfer(const BenchOptions &o) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString previousSettings = SettingsStore::File();
    SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
    BenchDrive sim;
    QStringList simArgs{QStringLiteral("--station"), QStringLiteral("1"),      QStringLiteral("--baud"),
                        QString::number(kBaud),      QStringLiteral("--bits"), QString::number(kBitsPerChar)};
    if (qEnvironmentVariableIsSet("K7_BUSY"))
        simArgs << QStringLiteral("--busy-poll");
    if (!sim.Start(o.drivesimPath, simArgs)) {
        SettingsStore::SetFile(previousSettings);
        return false;
    }
    ProgramWindows main = StartBenchProgram(dir, sim.Device());
    BenchUser answers;
    SetMessages(&answers);
    main->OLN->trigger();
    bool ok = CommOnline;
    if (!ok)
        std::fprintf(stderr, "k7bench: the main window did not go online (%s)\n",
                     qPrintable(answers.seen.join(QStringLiteral(" | "))));
    OptOverviewAfterRead = false;

    const int n = AvailableCount();
    const int rounds = o.n >= 400 ? 3 : 1;
    Totals reads, writes;
    for (int round = 0; round < rounds && ok; ++round) {
        answers.prompts = 0;
        answers.seen.clear();
        Measure(reads, [&] { main->Readsettingsfromdrive1->trigger(); });
        // Identification (2 reads), n reads, one tick at the end.
        reads.wire += (2 + n) * kReadSeconds;
        reads.pauses += kIdentificationPause + kTick;
        reads.registers += 2 + n;
        const int readPrompts = answers.prompts;
        Measure(writes, [&] { main->Writesettingstodrive1->trigger(); });
        // Identification, running twice and the no-load current (5 reads), n writes each followed
        // by a tick, one tick and ten at the end.
        writes.wire += 5 * kReadSeconds + n * kWriteSeconds;
        writes.pauses += kIdentificationPause + n * kTick + 11 * kTick;
        writes.registers += 5 + n;
        // The write asks "Overwrite drive settings!" and nothing else.
        ok = readPrompts == 0 && answers.prompts == 1 && CommOnline;
        if (!ok)
            std::fprintf(stderr, "k7bench: unexpected prompts: %s\n",
                         qPrintable(answers.seen.join(QStringLiteral(" | "))));
    }
    if (ok) {
        PrintFigure(QStringLiteral("transfer_gui_parameters_%1").arg(kBaud), n);
        Report("read_all", reads);
        Report("write_all", writes);
    }
    main->ProgramEnded = true;
    main.reset();
    SetMessages(nullptr);
    sim.Stop();
    SettingsStore::SetFile(previousSettings);
    return ok;
}

BenchRegistrar registerGuiTransfer{"transfer_gui", RunGuiTransfer};
} // namespace
