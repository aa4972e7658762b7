/*
 * Runs the transfer and identification commands through the fixture's own line against a simulated
 * drive on a pseudo-terminal, using the built-in tables. SetUp rebuilds the tables and the serial
 * module and points the program and user folders at fresh temporary folders. It then sets the
 * option globals to fixed values, counts beeps, adds station 1, starts the simulator and opens the
 * port on its device path. TearDown closes the port before stopping the simulator and clears the
 * hooks. Each command wrapper runs its free function inside With, and the helpers find records and
 * read back the simulator's request log.
 */
#pragma once
// The whole link with the built-in tables: the real master, the identification, the transfers and
// their windows, against a simulated drive seeded with the program's defaults, on a pseudo-terminal.
#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/linkhooks.h"
#include "link/linkport.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "link/winv.h"
#include "model/ctltable.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/system.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

class TransferTest : public ::testing::Test, public OwnTestLine {
protected:
    // The transfers and the identification, each in a turn of its own, as a command runs them.
    bool SendSingleParameter(decltype(ParamList) &Params, int Row, int MemIdx) {
        // With hands the lambda a LineTurn and returns its result; the leading :: makes the call
        // reach the free function of the same name, not this wrapper.
        return With([&](LineTurn &t) { return ::SendSingleParameter(t, Params, Row, MemIdx); });
    }
    bool SendParameterPage(decltype(ParamList) &Params, const CharSet &Groups, Word Lo, Word Hi, int MemIdx,
                           bool KvaIndependent, bool KvaFamily) {
        return With([&](LineTurn &t) {
            return ::SendParameterPage(t, Params, Groups, Lo, Hi, MemIdx, KvaIndependent, KvaFamily);
        });
    }
    bool SendAllParameters(decltype(ParamList) &Params, int MemIdx, int Mode) {
        return With([&](LineTurn &t) { return ::SendAllParameters(t, Params, MemIdx, Mode); });
    }
    bool ReceiveParameterList(decltype(ParamList) &Params, const CharSet &Groups, const CharSet &SubGroups,
                              int MemIdx) {
        return With(
            [&](LineTurn &t) { return ::ReceiveParameterList(t, Params, Groups, SubGroups, MemIdx); });
    }
    bool ReceiveAllParameters(decltype(ParamList) &Params, int MemIdx) {
        return With([&](LineTurn &t) { return ::ReceiveAllParameters(t, Params, MemIdx); });
    }
    bool CheckDriveAgainstProgram(int CheckMode) {
        return With([&](LineTurn &t) { return ::CheckDriveAgainstProgram(t, CheckMode); });
    }
    int ReadFirmwareVersion() {
        return With([&](LineTurn &t) { return ::ReadFirmwareVersion(t); });
    }
    int ReadDriveTypeCode(Word Station, bool Quick) {
        return With([&](LineTurn &t) { return ::ReadDriveTypeCode(t, Station, Quick); });
    }
    void ShowDriveVersion(int &Firmware, int &Type) {
        // The turn is the only thing With adds here; the firmware and type come back through the
        // two references.
        With([&](LineTurn &t) { ::ShowDriveVersion(t, Firmware, Type); });
    }
    bool ScanDriveProcedure(int Mode) {
        return With([&](LineTurn &t) { return ::ScanDriveProcedure(t, Mode); });
    }

    // The drive the simulator plays; a test may change it before SetUp by overriding these.
    virtual int SimDriveType() const { return 1205; }
    virtual int SimFirmware() const { return 129; }

    void SetUp() override {
        InitControlTables();
        InitSerialModule();
        // A temporary folder that could not be made stops SetUp here, before the program and user
        // folder globals point at it.
        ASSERT_TRUE(programDir.isValid());
        ASSERT_TRUE(userDir.isValid());
        ProgramDir = programDir.path();
        UserDataDir = userDir.path();
        // These are globals that outlive a test, so each is given a known value: echo off, a 10 ms
        // response delay, and the optional confirmation and scan dialogs off so no prompt comes
        // between transfer steps.
        ComEchoBack = false;
        ResponseDelayMs = 10;
        OptStandardSoftware = false;
        OptConfirmDriveChange = false;
        OptScanInfoDialog = false;
        SetBeepHook([this] { ++beeps; });
        // Reset so that an ignored-write count or an abort left by an earlier test does not carry
        // into this one.
        IgnoredWriteCount = 0;
        TransferAborted = false;
        ShowTransferNotices = true;
        // The type and firmware must be in place before Start; with the getters as they stand the
        // drive is a 1205 on firmware 129.
        sim.AddStation(1, SimDriveType(), SimFirmware());
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        // A port that fails to open fails SetUp, so no test body runs against a closed port.
        ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
        ctrlmeth = std::make_unique<TCTRLMETH>(); // its lists come from the tables
    }
    void TearDown() override {
        // The port lets go of the pseudo-terminal before the simulator closes its side.
        port.CloseLinkPort();
        sim.Stop();
        SetBeepHook(nullptr);
        SerialSetupCommandHook = nullptr;
        ctrlmeth.reset();
        // Rebuilt after the test as well, so records a test edited do not reach the next test.
        InitControlTables();
    }

    // Linear search over the 1-based list; it throws for a pair the tables skip, such as A008,
    // instead of returning an index.
    static int Row(char group, int number) {
        for (int i = 1; i <= ParamCount; ++i)
            if (ParamList[i]->Group == group && ParamList[i]->Number == number)
                return i;
        throw std::runtime_error("no such parameter");
    }
    static ParamRec &Param(char group, int number) { return *ParamList[Row(group, number)]; }

    // Registers of the requests the simulator saw, with function 3 or 6.
    std::vector<int> Registers(int function) const {
        // Only 8-byte frames whose second byte is the function count; the register is bytes 2 and
        // 3, high byte first, so 0x00 0x9E gives 158.
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8 && r.frame[1] == char(function))
                regs.push_back((Byte(r.frame[2]) << 8) | Byte(r.frame[3]));
        return regs;
    }
    // Registers of every available record, in table order, that `take` accepts.
    template <typename Pred> static std::vector<int> TableRegisters(Pred take) {
        // The second argument of TransferAvailable is always 0 here, and Tag serves as the
        // register, so the result can be compared in order with Registers.
        std::vector<int> regs;
        for (int i = 1; i <= ParamCount; ++i)
            if (TransferAvailable(*ParamList[i], 0) && take(*ParamList[i]))
                regs.push_back(ParamList[i]->Tag);
        return regs;
    }
    // Counts only lines that begin with the prefix; the same text later in a line does not count.
    int Logged(const QString &prefix) const {
        int n = 0;
        for (const QString &line : Log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QTemporaryDir programDir;
    QTemporaryDir userDir;
    TDriveTimers timers;
    drivesim::DriveSim sim;
    LinkPort &port = OwnLine.Port(); // the fixture line's
    TERRFORM errform;
    TStatusWin statusWin;
    TWinV winV;
    std::unique_ptr<TCTRLMETH> ctrlmeth;
    LogServices logServices_; // the event log goes to the shell's services
    // Binds into logServices_, which is declared just above and so is built first; moving this
    // line above it would bind to an unbuilt member.
    QStringList &Log = logServices_.EventLog;
    // Incremented by the beep hook installed in SetUp.
    int beeps = 0;
};
