// Trend file load benchmark: a recording of 100000 lines opened through the trend window's Open
// command (the reading pass, the plotting pass and one drawing of the chart) against a plain
// line-by-line read of the same file by the program's text reader, in the same run with the file
// in the cache. Each figure is the median of five.
#include "link/scheduler.h"
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/stripchart.h"
#include "tools/bench/bench.h"
#include "trend/oscil.h"
#include "trend/trendfile.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
// Number of data lines written. The reader also counts the header lines, so its check is lines >
// Lines, while the plotted buffer must hold exactly Lines points.
constexpr int Lines = 100000;
// Odd, so Median takes the true middle: of five sorted timings, index 2.
constexpr int Runs = 5;

// Answers the Open command's prompts as a user who picks the file would.
class OpenAnswers : public IMessages {
public:
    explicit OpenAnswers(QString path) : path_(std::move(path)) {}
    // The load is expected to raise no message box, so any message sets failed, which fails the
    // check after the load. It is answered OK so that the run can still end.
    MsgResult Show(MsgKind, const QString &text, MsgButtons) override {
        std::fprintf(stderr, "trendload: unexpected message: %s\n", qPrintable(text));
        failed = true;
        return MsgResult::OK;
    }
    // Every open prompt gets the file written by WriteFile, so the Open command loads that file.
    QString OpenFileName(const QString &, const QString &, const QString &) override { return path_; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return QString();
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &name, const QString &) override {
        // Only the dialog named OSCTRANSFER is answered, with 2. Every other dialog is rejected.
        return name == QLatin1String("OSCTRANSFER") ? 2 : QDialog::Rejected;
    }
    bool failed = false;

private:
    QString path_;
};

// The header takes DriveType and FirmwareNo from the globals, so RunTrendLoad sets them before
// calling this. Each data line is 50 ms after the last, from 8:00. Channel values are a sine
// around 50 plus (i*7+ch)%5: at i=0, ch=0 this is 50+0+0=50.
bool WriteFile(const QString &path) {
    TrendFileHeader h;
    h.Date = QStringLiteral("12/16/26");
    h.DriveType = DriveType;
    h.FirmwareNo = FirmwareNo;
    for (int n = 1; n <= 6; ++n) {
        h.SignalNames[size_t(n)] = QStringLiteral("signal");
        h.SignalItems[size_t(n)] = n;
        h.Max[size_t(n)] = 100;
    }
    QByteArray bytes;
    for (const QString &line : TrendFileHeaderLines(h))
        bytes += line.toLatin1() + "\r\n";
    // Reserves about 90 bytes per data line, so the 100000 appends rarely reallocate.
    bytes.reserve(bytes.size() + qsizetype(Lines) * 90);
    for (int i = 0; i < Lines; ++i) {
        TrendBuffer::Sweep v;
        for (int ch = 0; ch < 6; ++ch)
            v[size_t(ch)] = 50 + 35 * std::sin(0.001 * i * (ch + 1)) + (i * 7 + ch) % 5;
        bytes += TrendFileDataLine(v, QTime(8, 0).addMSecs(50 * i)).toLatin1() + "\r\n";
    }
    QFile f(path);
    // True only when the open succeeded and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Sorts its own copy. It is called only after all Runs passes succeeded, so neither vector is
// empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool RunTrendLoad(const BenchOptions &) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    InitControlTables();
    ControlMode = 0;
    FirmwareNo = 100;
    FirmwareIndex = 1;
    DriveSizeIndex = 0;
    DriveType = 1205;
    // Rebuilds the drive tables for the type and firmware just set, before the header is made from
    // them.
    RebuildDriveTables(true);
    TrendOffline = true; // no link: the window only plays back
    const QString path = dir.filePath(QStringLiteral("full.K7O"));
    if (!WriteFile(path))
        return false;

    OpenAnswers answers(path);
    SetMessages(&answers);
    bool ok = true;
    {
        LinkScheduler scheduler;
        TOscilloscope w(scheduler);
        w.show();
        std::vector<double> reads, loads;
        // Stops at the first failing pass, and then nothing is printed.
        for (int run = 0; run < Runs && ok; ++run) {
            QElapsedTimer t;
            t.start();
            TDataTextFile file;
            QString line;
            int lines = 0;
            ok = file.Reset(path);
            while (ok && !file.Eof() && file.ReadLine(line))
                ++lines;
            file.Close();
            reads.push_back(double(t.nsecsElapsed()) / 1e6);
            ok = ok && lines > Lines;

            // The timed span holds the Open command, answered synchronously through OpenAnswers,
            // and a grab of the chart that forces it to be drawn.
            t.start();
            w.Playback1->trigger();
            const QPixmap drawn = w.OSC1->grab();
            loads.push_back(double(t.nsecsElapsed()) / 1e6);
            ok = ok && !drawn.isNull() && w.Buffer()->PointCount() == Lines && !answers.failed;
        }
        if (ok) {
            const double read = Median(reads), load = Median(loads);
            PrintFigure(QStringLiteral("trend_plain_read_ms"), read);
            PrintFigure(QStringLiteral("trend_load_ms"), load);
            PrintFigure(QStringLiteral("trend_load_ratio"), load / read);
        }
    }
    SetMessages(nullptr);
    // Reinitialises the control tables, as at the start, after this section changed the drive
    // globals.
    InitControlTables();
    qputenv("TMPDIR", oldTmp);
    return ok;
}

BenchRegistrar trendload{"trendload", RunTrendLoad};
} // namespace
