// Settings: opening stores on a file of many sections, and the program's start with a file of two
// million keys, each beside the same for a file of 100 keys.
#include "platform/settings.h"
#include "tools/bench/bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Runs = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// `count` sections of three keys each, as another program's own sections would be.
QByteArray Sections(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "[Other" + QByteArray::number(i) + "]\nwidth=" + QByteArray::number(i % 997) + "\n\n";
    return text + "[SOFTWARE]\nORVI\\K7\\SETUP\\PRG\\L4=0\n";
}

// `count` keys in the program's own part of the file, in the order the store writes them.
QByteArray Keys(int count) {
    QByteArray text = "[SOFTWARE]\n";
    text.reserve(qsizetype(count) * 24 + 64);
    for (int i = 0; i < count; ++i)
        text += "ORVI\\K7\\X\\K" + QByteArray::number(i).rightJustified(7, '0') + "=1\n";
    return text + "ORVI\\K7\\SETUP\\PRG\\L4=0\n";
}

// Milliseconds to open three stores, as the program's windows open them, on a file read afresh.
double OpenThreeStores(const QString &file) {
    std::vector<double> ms;
    for (int run = 0; run < Runs; ++run) {
        SettingsStore::SetFile(file);
        QElapsedTimer t;
        t.start();
        int read = 0;
        for (const char *key :
             {"SOFTWARE\\ORVI\\K7\\SETUP", "SOFTWARE\\ORVI\\K7\\COM", "SOFTWARE\\ORVI\\K7\\OSC"})
            read +=
                SettingsStore(QString::fromLatin1(key)).Exists(QStringLiteral("PRG"), QStringLiteral("L4"));
        if (read != 1)
            std::fprintf(stderr, "settings: the file was not read\n");
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    SettingsStore::SetFile(QString());
    return Median(ms);
}

bool RunSettings(const BenchOptions &) {
    QTemporaryDir root;
    if (!root.isValid())
        return false;
    const QString sections = root.filePath(QStringLiteral("sections.ini"));
    const QString small = root.filePath(QStringLiteral("small.ini"));
    if (!Write(sections, Sections(30000)) || !Write(small, Keys(100)))
        return false;
    PrintFigure(QStringLiteral("settings_open_ms_30k_sections"), OpenThreeStores(sections));
    PrintFigure(QStringLiteral("settings_open_ms_100_keys"), OpenThreeStores(small));

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/k7link");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "settings: %s missing\n", qPrintable(program));
        return false;
    }
    // Two million keys stay under the cap of the program's text files (about 44 MB).
    const struct {
        const char *figure;
        int keys;
    } starts[] = {{"settings_start_ms_100_keys", 100}, {"settings_start_ms_2m_keys", 2000000}};
    for (const auto &s : starts) {
        const QString home = root.filePath(QString::fromLatin1(s.figure));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString file = home + QStringLiteral("/.config/K7Link/k7link.ini");
        const QByteArray text = Keys(s.keys);
        std::vector<double> ms;
        for (int run = 0; run < 3; ++run) {
            // Afresh each time: the program writes its own entries into it at start.
            if (!Write(file, text))
                return false;
            const double one = StartOnce(program, home);
            if (one < 0) {
                std::fprintf(stderr, "settings: a start did not report its window\n");
                return false;
            }
            ms.push_back(one);
        }
        PrintFigure(QString::fromLatin1(s.figure), Median(ms));
    }
    return true;
}

const BenchRegistrar registrar{"settings", RunSettings};
} // namespace
