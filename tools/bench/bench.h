#pragma once
// The benchmark command's sections. Each bench_*.cpp registers one or more sections; the
// command runs them all, or those named with --only, and each prints `name: value` lines.
#include <QString>
#include <QStringList>

class LinkScheduler;
class LineTurn;

#include <functional>

struct BenchOptions {
    int n = 400;          // requests of each kind, where a section sends requests
    QString drivesimPath; // the drivesim command, for sections that run the simulated drive
};

struct BenchSection {
    const char *name;
    std::function<bool(const BenchOptions &)> run; // false when a figure could not be taken
};

// Registers a section at static initialisation: `static BenchRegistrar r{"link", RunLink};`
struct BenchRegistrar {
    BenchRegistrar(const char *name, std::function<bool(const BenchOptions &)> run);
};

// One figure on a line of its own.
void PrintFigure(const QString &name, double value);

// Runs `job` in a turn of `scheduler`'s line, waiting for the turn as a command would; the
// measured requests run inside it, as a command's do.
bool InBenchTurn(LinkScheduler &scheduler, const std::function<void(LineTurn &)> &job);

// One start of `program` (the program or the bare window) in a home of its own: milliseconds
// until it reported its window, -1 on failure.
double StartOnce(const QString &program, const QString &home, const QStringList &args = {});
