#pragma once
// A link test whose registers each hold a value of their own station and register, so that a value
// taken from another register's or another station's reply shows at once.
#include "tests/link/link_fixture.h"

#include <QElapsedTimer>

#include <vector>

class OwnValuesTest : public LinkTest {
protected:
    static Word Own(int station, int reg) { return Word(1000 * station + 111 * reg); }
    void Seed(int station, const std::vector<int> &regs) {
        for (const int reg : regs)
            sim.SetRegister(station, reg, Own(station, reg));
    }
    struct Round {
        int good = 0;
        int failed = 0;
    };
    // Reads round `regs` of `station` for `ms`, every value checked.
    Round ReadRound(int station, const std::vector<int> &regs, int ms) {
        QElapsedTimer clock;
        clock.start();
        Round round;
        for (size_t k = 0; clock.elapsed() < ms; ++k) {
            const int reg = regs[k % regs.size()];
            Word v = 0;
            if (ReadRegisterQuiet(Word(station), Word(reg), v)) {
                ++round.good;
                EXPECT_EQ(v, Own(station, reg))
                    << "station " << station << " register " << reg << " at " << clock.elapsed() << " ms";
            } else {
                ++round.failed;
                EXPECT_EQ(v, 0);
            }
        }
        return round;
    }
};
