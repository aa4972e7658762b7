#pragma once
// Two pollers of the live windows' kind for the link benchmarks, stepped by the real scheduler
// through the real master: a reader that reads one register of its station per step, as the monitor
// panel does, and a keypad that makes the keypad's pass on its station (the status first, then its
// five refresh reads) and sends a STOP pressed meanwhile at the start of its next pass.
#include "link/scheduler.h"
#include "link/serial.h"

#include <QElapsedTimer>

#include <array>

class BenchReader : public LinkPoller {
public:
    explicit BenchReader(Word station) : station_(station) {}
    void SetStation(Word station) { station_ = station; }
    void LinkStep(LineTurn &turn) override {
        static constexpr std::array<Word, 4> regs{270, 271, 272, 273};
        Word v = 0;
        turn.ForNode(station_).ReadRegisterQuiet2(regs[next_++ % regs.size()], v);
        ++steps;
    }
    int steps = 0;

private:
    Word station_;
    size_t next_ = 0;
};

class BenchKeypad : public LinkPoller {
public:
    explicit BenchKeypad(Word station) : station_(station) { clock_.start(); }
    // The STOP key is pressed now.
    void PressStop() {
        pressedAt_ = clock_.elapsed();
        stopWaiting_ = true;
    }
    void LinkStep(LineTurn &turn) override {
        LineTurn node = turn.ForNode(station_);
        if (stopWaiting_) {
            stopWaiting_ = false;
            if (node.WriteRegisterQuiet(257, 0))
                lastStopMs = double(clock_.elapsed() - pressedAt_);
            else
                lastStopMs = -1;
            ++stops;
        }
        Word v = 0;
        const bool ok = node.ReadRegisterQuiet(288, v);
        if (ok && !answering && passes > 0)
            answeredAgainAt = clock_.elapsed();
        answering = ok;
        ++passes;
        if (!ok)
            return;
        for (const Word reg : {Word(0), Word(5), Word(9), Word(15), Word(270)})
            if (!node.ReadRegisterQuiet(reg, v))
                return;
    }
    qint64 Now() const { return clock_.elapsed(); }
    bool answering = false;
    qint64 answeredAgainAt = -1; // the first good status read after failed ones
    int passes = 0;
    int stops = 0;
    double lastStopMs = -1; // from the press to the end of the STOP's write; -1 not sent

private:
    Word station_;
    QElapsedTimer clock_;
    qint64 pressedAt_ = 0;
    bool stopWaiting_ = false;
};
