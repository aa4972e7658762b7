/*
 * Sets up each trend test by pointing TMPDIR at the fixture's own folder, setting the drive
 * globals and the simulated station's reference registers, then building and showing the window on
 * the test line. TearDown goes the other way: it stops a running acquisition, closes the record
 * file and drops the window before the keypad's own teardown, then restores the globals and the
 * old TMPDIR.
 */
#pragma once
// The trend window against the simulated drive, with the real keypad beside it: its recording in a
// temporary folder of its own, the drive's references at 60 Hz, 4.2 A and 230 V.
#include "link/registers.h"
#include "tests/panels/keypad_fixture.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TrendWindowTest : public KeypadTest {
protected:
    void SetUp() override {
        oldTmp = qgetenv("TMPDIR");
        // Set before the window is built, so that its recording file lands in dir.
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        KeypadTest::SetUp();
        ControlMode = 0;
        FirmwareIndex = 1;
        DriveType = 201;
        FirmwareNo = 129;
        TrendOffline = false;
        TrendRunning = false;
        // These are read back as 60 Hz, 4.2 A and 230 V: 6000 in hundredths, 42 and 2300 in
        // tenths.
        sim.SetRegister(1, RegMaxFrequency, 6000);
        sim.SetRegister(1, RegMotorRatedCurrent, 42);
        sim.SetRegister(1, RegMotorRatedVoltage, 2300);
        w = std::make_unique<TOscilloscope>(TestLine());
        w->show();
    }
    void TearDown() override {
        if (w) {
            if (w->Acquiring())
                w->StopBClick();
            w->Session().RecordFile.Close();
        }
        w.reset();
        KeypadTest::TearDown();
        TrendRunning = false;
        CommOnline = true;
        ConnectionType = 0;
        NetworkScanned = false;
        qputenv("TMPDIR", oldTmp);
    }
    // n indexes Signal directly, and item is the combo box row.
    void Choose(int n, int item) { w->Signal[size_t(n)]->setCurrentIndex(item); }
    bool WaitSweeps(int n, int ms = 10000) {
        return QTest::qWaitFor([&] { return w->Acquisition().GoodSweeps() >= n; }, ms);
    }

    QTemporaryDir dir;
    QByteArray oldTmp;
    ScriptedMessages msgs;
    std::unique_ptr<TOscilloscope> w;
};
