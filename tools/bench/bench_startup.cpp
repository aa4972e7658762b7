// Start-up: the time from process start to the main window first drawn, against a bare Qt window started
// the same way; and the same with 100 flash files for the start-up scan to check.
#include "tools/bench/bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Nine starts of each kind; with an odd count, Median's v[size/2] is the true middle, index 4, the
// fifth smallest.
constexpr int Runs = 9;

// A flash file as a user would get one: a firmware with redefined parameters, a list and defaults.
QByteArray FlashFile(int firmwareNo) {
    // Each line is appended as Latin-1 and ended with CR LF.
    QByteArray text;
    auto line = [&text](const QString &l) { text += l.toLatin1() + "\r\n"; };
    // The firmware number padded to four digits, e.g. 213 gives "0213".
    const QString no = QStringLiteral("%1").arg(firmwareNo, 4, 10, QLatin1Char('0'));
    line(QStringLiteral("[FLASH FILE INFORMATION]"));
    line(QString());
    line(QStringLiteral("FILE TYPE  : K7 FILE 1.21.00"));
    line(QString());
    line(QStringLiteral("[FLASH NO.]"));
    line(no);
    line(QStringLiteral("[FLASH NAME]"));
    line(QStringLiteral("Conveyor %1").arg(firmwareNo));
    line(QStringLiteral("[DEFAULT PARAMETERS]"));
    line(QStringLiteral("A0-04,1500,1500,1500,1500;"));
    line(QStringLiteral("[FLASH PARAMETERS]"));
    // Number parameters of the built-in set, redefined: code and register.
    static const int redefined[][2] = {{5, 5},    {16, 22},  {19, 19},  {25, 30},  {26, 31},
                                       {27, 32},  {28, 33},  {32, 37},  {33, 38},  {34, 39},
                                       {59, 63},  {61, 62},  {62, 64},  {63, 65},  {64, 66},
                                       {71, 160}, {72, 161}, {73, 162}, {74, 163}, {75, 164}};
    // Both %1 take the code and %2 the register, so {16, 22} gives "A0-16,Belt Time
    // 16,s,22,50,...".
    for (const auto &r : redefined)
        line(QStringLiteral("A0-%1,Belt Time %1,s,%2,50,50,50,50,0,400,10,V,V,V,V,0,R,0;")
                 .arg(r[0], 2, 10, QLatin1Char('0'))
                 .arg(r[1]));
    line(QStringLiteral("A0-50,Belt Input,,53,10,10,10,10,0,31,1,V,V,V,V,1,R,0;"));
    line(QStringLiteral("[LIST START]"));
    // The list index is two hex digits, so i = 10 gives "0a-Choice 10,V,V,V,V;".
    for (int i = 0; i < 32; ++i)
        line(QStringLiteral("%1-Choice %2,V,V,V,V;").arg(i, 2, 16, QLatin1Char('0')).arg(i));
    line(QStringLiteral("[LIST END]"));
    return text;
}

// Sorts a copy; for an even count it takes the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Starts `program` with its home at `home` and the offscreen platform, and returns the ms until
// its stdout carries "shown\n", or -1 when that never comes.
double StartOnce(const QString &program, const QString &home, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // With these unset, Qt's config and data paths fall back to ~/.config and ~/.local/share under
    // the new HOME, where the benchmarks put their settings and flash files.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    // NewHome creates this directory with owner-only permissions.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("K7_STARTUP_PROBE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Only stdout is read, so stderr goes to the null device.
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    // Output can come in pieces, so it is gathered until the marker shows; 20 s without new output
    // ends the wait, and the start counts as -1.
    while (!out.contains("shown\n")) {
        if (!p.waitForReadyRead(20000))
            break;
        out += p.readAllStandardOutput();
    }
    // The time stops at the marker, before the process is waited for.
    const double ms = out.contains("shown\n") ? double(t.nsecsElapsed()) / 1e6 : -1;
    // After its report the program gets 10 s to exit; otherwise it is killed and reaped before the
    // next start.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return ms;
}

namespace {
// A home of its own under the temporary root, with the run directory the child's XDG_RUNTIME_DIR
// points to.
QString NewHome(QTemporaryDir &root, const QString &name) {
    const QString home = root.filePath(name);
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}

bool RunStartup(const BenchOptions &) {
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = bin + QStringLiteral("/k7link");
    const QString bare = bin + QStringLiteral("/k7barewindow");
    if (!QFile::exists(program) || !QFile::exists(bare)) {
        std::fprintf(stderr, "startup: %s or %s missing\n", qPrintable(program), qPrintable(bare));
        return false;
    }
    QTemporaryDir root;
    if (!root.isValid())
        return false;
    const QString plainHome = NewHome(root, QStringLiteral("plain"));
    const QString flashHome = NewHome(root, QStringLiteral("flash"));
    const QString flashDir = flashHome + QStringLiteral("/.local/share/K7Link");
    QDir().mkpath(flashDir);
    // A hundred files, 0200.K7F to 0299.K7F, each with its own firmware number and name.
    for (int n = 200; n < 300; ++n) {
        QFile f(flashDir + QStringLiteral("/%1.K7F").arg(n, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(FlashFile(n)) < 0)
            return false;
    }

    // Warm the file cache, then alternate the three kinds of start.
    StartOnce(bare, plainHome);
    // Their times are dropped; the two starts only warm the file cache.
    StartOnce(program, plainHome);
    std::vector<double> bareMs, textMs, programMs, flashMs;
    // Each round runs all four kinds in turn, so a slow spell of the machine falls on every kind
    // alike.
    for (int i = 0; i < Runs; ++i) {
        bareMs.push_back(StartOnce(bare, plainHome));
        textMs.push_back(StartOnce(bare, plainHome, {QStringLiteral("--label")}));
        programMs.push_back(StartOnce(program, plainHome));
        flashMs.push_back(StartOnce(program, flashHome));
    }
    // A single start without its report fails the whole benchmark; no figure is printed.
    for (const auto *v : {&bareMs, &textMs, &programMs, &flashMs})
        if (std::any_of(v->begin(), v->end(), [](double ms) { return ms < 0; })) {
            std::fprintf(stderr, "startup: a start did not report its window\n");
            return false;
        }
    const double b = Median(bareMs), t = Median(textMs), p = Median(programMs), f = Median(flashMs);
    PrintFigure(QStringLiteral("startup_ms_bare_window"), b);
    // The same window with one line of text: what any window pays for its first text.
    PrintFigure(QStringLiteral("startup_ms_text_window"), t);
    PrintFigure(QStringLiteral("startup_ms"), p);
    PrintFigure(QStringLiteral("startup_ms_100_flash"), f);
    // Ratios of the medians: p = 300 ms and b = 120 ms give 2.5.
    PrintFigure(QStringLiteral("startup_ratio"), p / b);
    PrintFigure(QStringLiteral("startup_ratio_100_flash"), f / b);
    PrintFigure(QStringLiteral("startup_ratio_to_text_window"), p / t);
    return true;
}

// Runs under the name "startup".
const BenchRegistrar registrar{"startup", RunStartup};
} // namespace
