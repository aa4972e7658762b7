#pragma once
// The keypad window on the real master against the simulated drive, with its own scheduler.
#include "link/scheduler.h"
#include "model/ctltable.h"
#include "panels/panel.h"
#include "tests/link/link_fixture.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

class KeypadTest : public LinkTest {
public:
    struct Wire {
        bool write;
        int reg;
        int value;
        bool operator==(const Wire &o) const { return write == o.write && reg == o.reg && value == o.value; }
    };

protected:
    void SetUp() override {
        LinkTest::SetUp();
        InitControlTables();
        ComEchoBack = false;
        ResponseDelayMs = 10;
        CommOnline = true;
        PanelOffline = false;
        StationAddress = 1;
        sim.SetRegister(1, 0, 0);   // V/f: the maximum frequency comes from register 5
        sim.SetRegister(1, 5, 600); // 60.0 Hz
        sim.SetRegister(1, 9, 1);   // run source: terminals
        sim.SetRegister(1, 15, 3);  // frequency source: analog input
        sim.SetRegister(1, 257, 0);
        sim.SetRegister(1, 288, 0);
        keypad = std::make_unique<TOPERATOR>(sched);
    }
    void TearDown() override {
        keypad.reset();
        LinkTest::TearDown();
    }
    // Opens the keypad as its launcher does, without the modal loop.
    void Open() {
        keypad->show();
        ASSERT_TRUE(KeypadOpen);
    }
    // One update pass now, as the keypad's timer makes it.
    void Pass() { EXPECT_TRUE(sched.StepNow(*keypad)) << "the line is not free for a pass"; }
    // Another command's request, in a turn of its own: a command waiting on the keypad goes out
    // before it.
    void AnotherCommandsRequest(Word reg = 291) {
        Turn([reg](LineTurn &t) {
            Word w = 0;
            t.ForNode(1).ReadRegisterQuiet(reg, w);
        });
    }
    void SerialControlOnInDrive() {
        sim.SetRegister(1, 9, 2);
        sim.SetRegister(1, 15, 4);
    }
    std::vector<Wire> Requests() const {
        std::vector<Wire> out;
        for (const drivesim::Request &r : sim.Log()) {
            if (r.frame.size() != 8)
                continue;
            const bool write = Byte(r.frame[1]) == 6;
            out.push_back({write, Byte(r.frame[2]) << 8 | Byte(r.frame[3]),
                           write ? (Byte(r.frame[4]) << 8 | Byte(r.frame[5])) : -1});
        }
        return out;
    }
    std::vector<int> ReadRegisters() const {
        std::vector<int> regs;
        for (const Wire &w : Requests())
            if (!w.write)
                regs.push_back(w.reg);
        return regs;
    }
    // The station every request went to, in order.
    std::vector<int> Stations() const {
        std::vector<int> out;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8)
                out.push_back(Byte(r.frame[0]));
        return out;
    }
    // The keypad as the user meets it: shown, active, with the keyboard on `w`.
    void Focus(QWidget *w) {
        keypad->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
        w->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    std::vector<Wire> Writes() const {
        std::vector<Wire> out;
        for (const Wire &w : Requests())
            if (w.write)
                out.push_back(w);
        return out;
    }

    LinkScheduler &sched = OwnLine;
    std::unique_ptr<TOPERATOR> keypad;
};

inline std::ostream &operator<<(std::ostream &os, const KeypadTest::Wire &w) {
    os << (w.write ? "write " : "read ") << w.reg;
    if (w.write)
        os << '=' << w.value;
    return os;
}
