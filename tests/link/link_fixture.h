#pragma once
// The real master against the simulated drive on a pseudo-terminal.
#include "link/errform.h"
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "tests/support/fake_services.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

inline QByteArray Hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class LinkTest : public ::testing::Test, public OwnTestLine {
protected:
    void SetUp() override {
        InitDriveVariables();
        InitSerialModule();
        ComEchoBack = false;
        ResponseDelayMs = 10;
        sim.AddStation(1);
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
    }
    void TearDown() override {
        port.CloseLinkPort();
        sim.Stop();
        for (int i = 1; i <= ParamCount; ++i)
            ParamList[i].reset();
        ParamCount = 0;
        InitDriveVariables();
    }
    // Re-applies the link settings, as accepting the setup window does.
    void Reopen() { ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath())); }
    // Lines the link wrote to the event log that start with `prefix`; `log`: another services' log.
    int Logged(const QString &prefix, const QStringList *log = nullptr) const {
        int n = 0;
        for (const QString &line : log ? *log : Log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void AddParameter(char group, Word number, Word tag, const QString &name) {
        ++ParamCount;
        ParamList[ParamCount] = std::make_unique<ParamRec>();
        ParamRec &r = *ParamList[ParamCount];
        r.Group = group;
        r.SubGroup = '0';
        r.Number = number;
        r.Tag = tag;
        r.Name = name;
    }

    TDriveTimers timers;
    drivesim::DriveSim sim;
    LinkPort &port = OwnLine.Port(); // the fixture line's
    TERRFORM errform;
    LogServices logServices_; // the event log goes to the shell's services
    QStringList &Log = logServices_.EventLog;
};
