// The benchmark command: runs every registered section (or those given with --only) and
// fails when one of them could not take its figures.
#include "link/scheduler.h"
#include "tools/bench/bench.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <vector>

namespace {
// A function-local static, so each BenchRegistrar built during static initialisation in another
// file finds the list already constructed, whatever order the files initialise in.
std::vector<BenchSection> &Sections() {
    static std::vector<BenchSection> sections;
    return sections;
}
} // namespace

// Sections keep the order their registrars were constructed in; main lists and runs them in that
// order.
BenchRegistrar::BenchRegistrar(const char *name, std::function<bool(const BenchOptions &)> run) {
    Sections().push_back({name, std::move(run)});
}

// Queues the job for station 1 and pumps events until it has run, giving up after 20 seconds of
// waiting; false means the job never ran.
bool InBenchTurn(LinkScheduler &scheduler, const std::function<void(LineTurn &)> &job) {
    bool ran = false;
    // The measured drive answers at station 1.
    scheduler.RunOwed(&scheduler, 1, [&ran, &job](LineTurn &turn) {
        job(turn);
        ran = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!ran && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return ran;
}

void PrintFigure(const QString &name, double value) {
    // Flushed at once so each figure shows up as it is taken, even when stdout is a pipe.
    std::printf("%s: %.4f\n", qPrintable(name), value);
    std::fflush(stdout);
}

int main(int argc, char **argv) {
    // Windows are made offscreen unless the caller chose a platform, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption(
        {QStringLiteral("n"), QStringLiteral("Requests of each kind (default 400)."), QStringLiteral("n")});
    p.addOption({QStringLiteral("drivesim"), QStringLiteral("Path of the drivesim command."),
                 QStringLiteral("path")});
    p.addOption({QStringLiteral("only"), QStringLiteral("Run only the named sections (comma separated)."),
                 QStringLiteral("names")});
    p.addOption({QStringLiteral("list"), QStringLiteral("List the sections.")});
    p.process(app);

    BenchOptions options;
    if (p.isSet(QStringLiteral("n")))
        options.n = qMax(1, p.value(QStringLiteral("n")).toInt());
    options.drivesimPath = p.isSet(QStringLiteral("drivesim"))
                               ? p.value(QStringLiteral("drivesim"))
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/drivesim");
    const QStringList only = p.value(QStringLiteral("only")).split(u',', Qt::SkipEmptyParts);

    bool ok = true;
    for (const BenchSection &s : Sections()) {
        // With --list every name is printed and no section runs.
        if (p.isSet(QStringLiteral("list"))) {
            std::printf("%s\n", s.name);
            continue;
        }
        // Names must match exactly; --only with no names runs all.
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(s.name)))
            continue;
        if (!s.run(options)) {
            std::fprintf(stderr, "k7bench: section %s failed\n", s.name);
            ok = false;
        }
    }
    // Exit code 1 when any section that ran failed.
    return ok ? 0 : 1;
}
