// The group windows' transmits against the simulated drive: what reaches the drive for a single
// parameter, a page, the group and the motor rated current, and program memory afterwards.
#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "link/winv.h"
#include "model/drivetimers.h"
#include "tests/params/group_fixture.h"
#include "tools/drivesim/drivesim.h"

#include <QTimer>
#include <algorithm>
#include <vector>

// Runs the group windows against a simulated drive with one station, reached over the test line's
// port, so each case can read back which registers a transmit wrote, in order, and what the drive
// holds afterwards.
class GroupTransmitTest : public GroupWindowTest {
protected:
    // The base fixture runs first because the simulated station is created from the table's
    // DriveType and the firmware number at FirmwareIndex + 1. The port can only open after the
    // simulator has started and reports itself open.
    void SetUp() override {
        GroupWindowTest::SetUp();
        InitSerialModule();
        ComEchoBack = false;
        ResponseDelayMs = 10;
        // These options are turned off so no confirmation or scan dialog appears that a case has
        // not scripted; a case that wants one scripts it with ScriptedMessages.
        OptStandardSoftware = false;
        OptConfirmDriveChange = false;
        OptConfirmProgramChange = false;
        OptScanInfoDialog = false;
        sim.AddStation(1, DriveType, FirmwareList[FirmwareIndex + 1]->FirmwareNo);
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
        // With the line online, a transmit goes straight to the drive; the offline case clears
        // this flag itself to reach the question.
        CommOnline = true;
        ctrlmeth = std::make_unique<TCTRLMETH>();
    }
    // The port is closed before the simulator stops. The network bars hook is cleared here because
    // the offline case installs one that points into its own stack frame; the base fixture then
    // frees the windows and restores the table.
    void TearDown() override {
        port.CloseLinkPort();
        sim.Stop();
        ctrlmeth.reset();
        GroupNetworkBarsHook = nullptr;
        GroupWindowTest::TearDown();
    }

    // Registers the drive was asked to write, in order, and what it holds now.
    std::vector<int> Written() const {
        // A write is taken to be an 8-byte frame whose second byte is 6. Bytes 2 and 3 give the
        // register, high byte first: bytes 0x00 and 0x65 give (0 << 8) | 101 = 101.
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8 && r.frame[1] == char(6))
                regs.push_back((Byte(r.frame[2]) << 8) | Byte(r.frame[3]));
        return regs;
    }
    // The value the simulator holds in register `reg` of station 1.
    int Held(int reg) const { return sim.Register(1, reg); }
    // Registers of the available records of `group` numbered lo..hi, in table order.
    static std::vector<int> TableRegisters(char group, int lo, int hi) {
        // Only records that TransferAvailable accepts for argument 0 are listed, so the expected
        // list matches what a transmit may send. Each record's Tag serves as its register.
        std::vector<int> regs;
        for (int i = 1; i <= ParamCount; ++i) {
            const ParamRec &r = *ParamList[i];
            if (r.Group == group && r.Number >= lo && r.Number <= hi && TransferAvailable(r, 0))
                regs.push_back(r.Tag);
        }
        return regs;
    }
    static std::array<float, MaxParams + 1> Memory() {
        // Mode 0 values of every record, indexed as ParamList. Slot 0 stays 0, so two snapshots
        // compare equal only if no record's mode 0 value changed.
        std::array<float, MaxParams + 1> m{};
        for (int i = 1; i <= ParamCount; ++i)
            m[static_cast<size_t>(i)] = ParamList[i]->ModeValues[0];
        return m;
    }
    // The row's own transmit button, as opposed to the Transmit Page and Transmit Group buttons.
    static QToolButton *TR(char group, int number) { return Window(group).ControlsOf(number)->transmit; }

    // The timers and the error, status and setup windows are members so they live for the whole
    // case alongside the scheduler the transmits use.
    TDriveTimers timers;
    drivesim::DriveSim sim;
    LinkScheduler &line = TestLine(); // the group windows' line: the transmits wait for it
    LinkPort &port = line.Port();
    TSerialsetup setup{line};
    TERRFORM errform;
    TStatusWin statusWin;
    TWinV winV;
    std::unique_ptr<TCTRLMETH> ctrlmeth;
};

TEST_F(GroupTransmitTest, SingleSendsWhatTheWindowShowsAndLeavesMemory) {
    // B007 has scale 10, so the 25 typed is held by the drive as 25 × 10 = 250 and shown as
    // "25.0".
    const auto before = Memory();
    TGroupWindow &w = Open('B');
    Enter(Edit('B', 7), QStringLiteral("25"));
    // The log is cleared after the edit so that Written() sees only the transmit's frames.
    sim.ClearLog();
    TR('B', 7)->click();
    EXPECT_EQ(Written(), std::vector<int>{Param('B', 7).Tag});
    EXPECT_EQ(Held(Param('B', 7).Tag), 250);
    // The transmit commits the window, so ProgramModified becomes true, yet mode 0 memory compares
    // equal to the snapshot taken before the window opened.
    EXPECT_EQ(Memory(), before) << "program memory as it was";
    EXPECT_TRUE(Log.contains(QStringLiteral("Transmitted single parameter no: B007 Acceleration Time")));
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(w.F3OK->isEnabled());
    EXPECT_TRUE(w.ESCCANCEL->isEnabled());
    EXPECT_TRUE(TR('B', 7)->isEnabled());
    EXPECT_EQ(Edit('B', 7)->text(), QStringLiteral("25.0")) << "the field keeps the edit";
    EXPECT_TRUE(ProgramModified) << "the commit inside the transmit marks the change";

    // Cancel after a transmit: program memory keeps what it had before the window opened.
    w.ESCCANCEL->click();
    EXPECT_EQ(Memory(), before);
}

// A zero timer can only fire inside the click while the transmit waits on the line, so `seen`
// proves that these checks ran in the middle of the transmit.
TEST_F(GroupTransmitTest, ButtonsAreDisabledWhileASingleTransmitRuns) {
    TGroupWindow &w = Open('B');
    bool seen = false;
    QTimer::singleShot(0, [&] {
        seen = true;
        EXPECT_TRUE(TransferBusy);
        EXPECT_FALSE(w.F3OK->isEnabled());
        EXPECT_FALSE(w.ESCCANCEL->isEnabled());
        // The running row's button is disabled while the other rows' buttons stay enabled; the
        // clicks below show that pressing one still sends nothing.
        EXPECT_FALSE(TR('B', 8)->isEnabled());
        EXPECT_TRUE(TR('B', 7)->isEnabled());
        // Escape and a second transmit do nothing meanwhile.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
        TR('B', 7)->click();
        w.Transmit->click();
    });
    sim.ClearLog();
    TR('B', 8)->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w.isVisible());
    // Only B008 was written: the Escape, the second single transmit and the group transmit pressed
    // during the run added no frame.
    EXPECT_EQ(Written(), std::vector<int>{Param('B', 8).Tag});
    w.hide();
}

TEST_F(GroupTransmitTest, PageThreeSendsA023ToA035) {
    const auto before = Memory();
    Open('A');
    // Index 2 is the third page, A023 to A035; its 13 available records are expected in table
    // order.
    GroupA0->ParameterTabs->setCurrentIndex(2);
    Enter(Edit('A', 25), QStringLiteral("12.5"));
    sim.ClearLog();
    GroupA0->BitBtn63->click();
    std::vector<int> expected = TableRegisters('A', 23, 35);
    ASSERT_EQ(expected.size(), 13u);
    EXPECT_EQ(Written(), expected);
    // A025 at scale 10: 12.5 is sent as 125.
    EXPECT_EQ(Held(Param('A', 25).Tag), 125);
    EXPECT_EQ(Memory(), before);
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(GroupA0->F3OK->isEnabled());
    GroupA0->hide();
}

// The timer presses Transmit again while the first group transmit runs. `presses` == 1 together
// with one copy of group B in the log shows that the second press sent nothing.
TEST_F(GroupTransmitTest, GroupSendsItsOwnGroupOnlyAndASecondPressDoesNothing) {
    Open('B');
    int presses = 0;
    QTimer::singleShot(0, [&] {
        ++presses;
        EXPECT_TRUE(GroupB0->ESCCANCEL->isEnabled()) << "a group transmit leaves Cancel enabled";
        EXPECT_FALSE(GroupB0->F3OK->isEnabled());
        GroupB0->Transmit->click();
    });
    sim.ClearLog();
    GroupB0->Transmit->click();
    EXPECT_EQ(presses, 1);
    // The range 0..99 takes every B record, and 0..999 below takes every A record.
    EXPECT_EQ(Written(), TableRegisters('B', 0, 99)) << "group B once, nothing of group A";
    EXPECT_TRUE(Log.contains(QStringLiteral("Transmitted Parameters to K7")));
    GroupB0->hide();

    Open('A');
    sim.ClearLog();
    GroupA0->Transmit->click();
    EXPECT_EQ(Written(), TableRegisters('A', 0, 999));
    GroupA0->hide();
}

// With the drive's no-load current at 3.5 A and a rated current of 3.0 A, register 101 is written
// first with 29, i.e. 2.9 A at scale 10, and only then register 2 with 30.
TEST_F(GroupTransmitTest, RatedCurrentFirstLowersTheDrivesNoLoadCurrent) {
    const auto before = Memory();
    Open('A');
    sim.SetRegister(1, 101, 35); // the drive's no-load current: 3.5 A
    Enter(Edit('A', 2), QStringLiteral("3"));
    sim.ClearLog();
    TR('A', 2)->click();
    EXPECT_EQ(Written(), (std::vector<int>{101, 2}));
    EXPECT_EQ(Held(101), 29);
    EXPECT_EQ(Held(2), 30);
    EXPECT_EQ(Memory(), before) << "A130 and A002 in program memory unchanged";
    EXPECT_EQ(NoLoadCurrentMax, 3.0f);

    // A rated current at or above the drive's no-load current goes alone.
    sim.SetRegister(1, 101, 30);
    sim.ClearLog();
    TR('A', 2)->click();
    EXPECT_EQ(Written(), std::vector<int>{2});

    // A drive that does not answer the no-load read: nothing changes, nothing is sent.
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    sim.ClearLog();
    ProgramModified = false;
    TR('A', 2)->click();
    EXPECT_TRUE(Written().empty());
    EXPECT_FALSE(ProgramModified) << "cancelled before the window was committed";
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(GroupA0->F3OK->isEnabled());
    EXPECT_TRUE(m.AllShown());
    sim.SetFaults(drivesim::Faults());
    GroupA0->hide();
}

// Answering No keeps the line offline: the simulator sees no request at all, not even a read.
TEST_F(GroupTransmitTest, OfflineQuestionAndFailedDriveCheck) {
    const auto before = Memory();
    CommOnline = false;
    ScriptedMessages m;
    m.Expect(MsgKind::Confirmation,
             QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"), MsgResult::No);
    TGroupWindow &w = Open('B');
    Enter(Edit('B', 7), QStringLiteral("20"));
    sim.ClearLog();
    TR('B', 7)->click();
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_FALSE(ProgramModified) << "staying offline changes nothing";

    // Yes shows the Communications Setup, then the network toolbar follows the connection type.
    int bars = 0;
    // The hook counts how often the network toolbar is refreshed after the setup dialog; that
    // dialog is scripted to bring the line online.
    GroupNetworkBarsHook = [&bars] { ++bars; };
    m.Expect(MsgKind::Confirmation,
             QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"), MsgResult::Yes);
    m.ExpectDialog(QStringLiteral("Serialsetup"), 1, [](QDialog &) { CommOnline = true; });
    TR('B', 7)->click();
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(Written(), std::vector<int>{Param('B', 7).Tag});

    // A drive of another size, and the user declines: nothing sent, everything restored.
    sim.SetRegister(1, drivesim::RegDriveType, 430);
    m.Expect(MsgKind::Confirmation,
             QStringLiteral("Drive KVA Type does not match Drive KVA Type Selected in Program!\rTransmit KVA "
                            "independent parameters only? "),
             MsgResult::Abort);
    sim.ClearLog();
    w.Transmit->click();
    EXPECT_TRUE(Written().empty());
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(w.F3OK->isEnabled());
    EXPECT_EQ(Memory(), before);
    EXPECT_TRUE(m.AllShown());
    w.hide();
}

// A hidden record is refused as a monitor parameter. A record with AdvancedLevel 1 is refused
// while advanced editing is off. Neither click sends any request.
TEST_F(GroupTransmitTest, MonitorAndAdvancedParametersAreRefused) {
    ScriptedMessages m;
    Param('B', 7).Hidden = true;
    Param('B', 8).AdvancedLevel = 1;
    Open('B');
    m.Expect(MsgKind::Information,
             QStringLiteral("This is a monitor parameter and can not be changed.\rUse the online "
                            "monitoring function in this program to view this parameter."));
    m.Expect(MsgKind::Information,
             QStringLiteral(
                 "You currently do not have permission to edit/transmit parameter in the advanced "
                 "parameter group.\rCheck the \"Edit/View advanced parameters\" checkbox to enable this "
                 "feature."));
    sim.ClearLog();
    TR('B', 7)->click();
    TR('B', 8)->click();
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(m.AllShown());
    GroupB0->hide();
}
