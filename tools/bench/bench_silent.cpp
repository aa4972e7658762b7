// Silent-drive benchmark: the real master against the simulated drive as a process of its own, the
// wire time of 38400 baud emulated, the reply time-out at its default. Drives 7 and 8 answer at
// first and then leave the line for good; drive 2's first reply comes 3 s late.
//
// "silent_drive": the time of a quiet read to a drive that has gone silent, over its five attempts'
// reply time-outs, the mean of six reads of other registers from the first one that went
// unanswered: with nothing learned (drive 7) and again after drive 2's late reply (drive 8). And a
// keypad STOP to drive 1 while a reader polls the silent drive, from the press to the end of its
// write, the mean of five presses, in both cases.
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "tools/bench/bench.h"
#include "tools/bench/countingmessages.h"
#include "tools/bench/linepollers.h"
#include "tools/bench/simdrive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double ReplyTimeoutSeconds() {
    return 10 * (ResponseDelayMs > 0 ? ResponseDelayMs : 10) / 1000.0;
}

// Runs the event loop until `done` or `ms` have passed; whether `done`.
bool RunUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

constexpr int kOutageAtMs = 2500;
constexpr int kReads = 6;

// The mean time of kReads quiet reads of `station`, each of another register, over five time-outs.
double SilentReadRatio(LinkScheduler &line, Word station) {
    double total = 0;
    InBenchTurn(line, [&](LineTurn &turn) {
        for (int i = 0; i < kReads; ++i) {
            Word v = 0;
            const double t0 = Now();
            turn.ForNode(station).ReadRegisterQuiet(Word(270 + i % 4), v);
            total += Now() - t0;
        }
    });
    return total / kReads / (5 * ReplyTimeoutSeconds());
}

// A reader polls `silent` and the keypad passes on drive 1, in turns; the STOP is pressed five times
// at odd moments. The mean of the press-to-write times in ms; -1 when one was not sent.
double StopBehindSilentDrive(LinkScheduler &line, Word silent) {
    BenchReader reader(silent);
    BenchKeypad keypad(1);
    line.SetKeypad(&keypad);
    line.OpenKeypad();
    line.StartKeypadTimer();
    line.StartReader(ReaderRole::Monitor, reader);
    RunUntil([] { return false; }, 700);
    double sum = 0;
    constexpr int presses = 5;
    bool all = true;
    for (int p = 0; p < presses && all; ++p) {
        // Pressed from a timer, as a click comes: also while a step waits for its reply.
        QTimer::singleShot(300 + (p * 173) % 400, &line, [&keypad] { keypad.PressStop(); });
        all = RunUntil([&] { return keypad.stops > p; }, 60000) && keypad.lastStopMs >= 0;
        sum += keypad.lastStopMs;
    }
    line.StopReader(ReaderRole::Monitor);
    line.CloseKeypad();
    line.SetKeypad(nullptr);
    return all ? sum / presses : -1;
}

bool RunSilentDrive(const BenchOptions &o) {
    InitControlTables();
    InitSerialModule();
    ResponseDelayMs = 10;
    TDriveTimers timers;
    LinkScheduler line;
    LinkPort &port = line.Port();
    const QString away = QStringLiteral("%1:100000000:").arg(kOutageAtMs);
    const QStringList args{QStringLiteral("--station"),      QStringLiteral("1"),
                           QStringLiteral("--station"),      QStringLiteral("2"),
                           QStringLiteral("--station"),      QStringLiteral("7"),
                           QStringLiteral("--station"),      QStringLiteral("8"),
                           QStringLiteral("--outage"),       away + QStringLiteral("7"),
                           QStringLiteral("--outage"),       away + QStringLiteral("8"),
                           QStringLiteral("--late-reply"),   QStringLiteral("1:3000"),
                           QStringLiteral("--slow-station"), QStringLiteral("2"),
                           QStringLiteral("--baud"),         QStringLiteral("38400"),
                           QStringLiteral("--bits"),         QStringLiteral("10"),
                           QStringLiteral("--busy-poll")};
    BenchDrive sim;
    QElapsedTimer since;
    since.start();
    if (!sim.Start(o.drivesimPath, args))
        return false;
    ComBaudIndex = 3;
    ComEchoBack = false;
    ComRtsControl = false;
    TransmissionDelayMs = 0;
    if (!port.OpenLinkPort(sim.Device())) {
        std::fprintf(stderr, "k7bench: cannot open %s\n", qPrintable(sim.Device()));
        return false;
    }
    CommOnline = true;
    ConnectionType = 0;
    CountingMessages messages;
    SetMessages(&messages);
    // Both drives answer before they go.
    bool answered = false;
    InBenchTurn(line, [&](LineTurn &turn) {
        Word v = 0;
        answered = turn.ForNode(7).ReadRegisterQuiet(270, v) && turn.ForNode(8).ReadRegisterQuiet(270, v) &&
                   turn.ForNode(1).ReadRegisterQuiet(270, v);
    });
    if (!answered || since.elapsed() > kOutageAtMs - 200) {
        std::fprintf(stderr, "k7bench: the drives did not answer before their outage\n");
        SetMessages(nullptr);
        return false;
    }
    RunUntil([] { return false; }, int(kOutageAtMs - since.elapsed() + 100));

    const double ratio = SilentReadRatio(line, 7);
    const double stop = StopBehindSilentDrive(line, 7);

    // Drive 2's first reply 3 s late: its recovery, read by read.
    InBenchTurn(line, [&](LineTurn &turn) {
        const double end = Now() + 5;
        for (int i = 0; Now() < end; ++i) {
            Word v = 0;
            turn.ForNode(2).ReadRegisterQuiet(Word(270 + i % 4), v);
        }
    });
    const double ratioLate = SilentReadRatio(line, 8);
    const double stopLate = StopBehindSilentDrive(line, 8);
    SetMessages(nullptr);
    port.CloseLinkPort();
    sim.Stop();
    PrintFigure(QStringLiteral("silent_drive_read_ratio"), ratio);
    PrintFigure(QStringLiteral("silent_drive_read_ratio_after_late_reply"), ratioLate);
    PrintFigure(QStringLiteral("stop_behind_silent_drive_ms"), stop);
    PrintFigure(QStringLiteral("stop_behind_silent_drive_after_late_reply_ms"), stopLate);
    return stop >= 0 && stopLate >= 0 && messages.prompts == 0;
}

BenchRegistrar registerSilentDrive{"silent_drive", RunSilentDrive};
} // namespace
