// A program that sleeps: the program as the user starts it, online against the simulated drive (a
// process of its own) with no live window open, left alone. Figures: how often its own timers wake it
// in a second, how often its event loop wakes at all, and its share of a core. The timers that woke it
// are listed on stderr by class, name and interval.
#include "link/serialsetup.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/connected.h"
#include "shell/menu2.h"
#include "shell/program.h"
#include "tools/bench/bench.h"
#include "tools/bench/benchprogram.h"
#include "tools/bench/simdrive.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>

#include <cstdio>
#include <ctime>

namespace {
double Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

constexpr double kIdleSeconds = 5.0;

// Counts the timer events of the program's objects, by timer.
class TimerCount : public QObject {
public:
    int total = 0;
    QHash<QString, int> byTimer;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Timer) {
            ++total;
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += QLatin1Char(' ') + watched->objectName();
            if (auto *t = qobject_cast<QTimer *>(watched))
                name += QStringLiteral(" %1 ms").arg(t->interval());
            if (QObject *p = watched->parent())
                name += QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
            ++byTimer[name];
        }
        return false;
    }
};

void Idle(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunIdle(const BenchOptions &o) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString previousSettings = SettingsStore::File();
    SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
    BenchDrive sim;
    if (!sim.Start(o.drivesimPath,
                   {QStringLiteral("--station"), QStringLiteral("1"), QStringLiteral("--baud"),
                    QStringLiteral("38400"), QStringLiteral("--bits"), QStringLiteral("10")})) {
        SettingsStore::SetFile(previousSettings);
        return false;
    }
    ProgramWindows main = StartBenchProgram(dir, sim.Device());
    BenchUser answers;
    SetMessages(&answers);
    main->OLN->trigger();
    const bool ok = CommOnline;
    if (!ok) {
        std::fprintf(stderr, "k7bench: the main window did not go online (%s)\n",
                     qPrintable(answers.seen.join(QStringLiteral(" | "))));
    } else {
        Idle(1.0); // what going online left to finish
        TimerCount timers;
        int loopWakes = 0;
        const QMetaObject::Connection c =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                             [&loopWakes] { ++loopWakes; });
        QCoreApplication::instance()->installEventFilter(&timers);
        const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        Idle(kIdleSeconds);
        const double wall = Now(CLOCK_MONOTONIC) - wall0;
        const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        QCoreApplication::instance()->removeEventFilter(&timers);
        QObject::disconnect(c);
        // The bench's own timer that ends the idle time is not the program's.
        const int own = std::max(0, timers.total - 1);
        PrintFigure(QStringLiteral("idle_wakeups_per_s"), own / wall);
        PrintFigure(QStringLiteral("idle_loop_wakeups_per_s"), std::max(0, loopWakes - 1) / wall);
        PrintFigure(QStringLiteral("idle_cpu_share"), cpu / wall);
        for (auto it = timers.byTimer.cbegin(); it != timers.byTimer.cend(); ++it)
            std::fprintf(stderr, "idle: %d x %s\n", it.value(), qPrintable(it.key()));
    }
    main->ProgramEnded = true;
    main.reset();
    SetMessages(nullptr);
    sim.Stop();
    SettingsStore::SetFile(previousSettings);
    return ok;
}

BenchRegistrar registerIdle{"idle", RunIdle};
} // namespace
