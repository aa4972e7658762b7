// The status and fault diagnosis window against the simulated drive: the read-out cycle, the
// values it shows, the link shared with a keypad, demo mode and the fault status report.
#include "link/linkport.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/faultcodes.h"
#include "panels/lostlinksign.h"
#include "panels/paper.h"
#include "panels/status.h"
#include "panels/statusdata.h"
#include "platform/digital.h"
#include "platform/pagecontrol.h"
#include "platform/reportexport.h"
#include "platform/reportpreview.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/link/link_fixture.h"
#include "tests/support/fake_services.h"
#include "tests/support/link_probe.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Builds a reading from (register, value) pairs. Each value goes to every step from 1 to
// StatusStepCount whose entry in StatusRegisters names that register. Steps count from 1, so index
// 0 is never written here. A register that no step reads is dropped without notice. Steps not
// named keep the StatusReading default, which the tests below rely on when they seed only one or
// two registers.
StatusReading Reading(std::initializer_list<std::pair<int, Word>> registers) {
    StatusReading r;
    for (const auto &[reg, value] : registers)
        for (int step = 1; step <= StatusStepCount; ++step)
            if (StatusRegisters[size_t(step)] == reg)
                r.Data[size_t(step)] = value;
    return r;
}

// Register address of a logged request, read from frame bytes 2 and 3 with the high byte first:
// bytes 0x01 and 0x23 give 0x0123, which is 291. A frame under four bytes yields -1, which matches
// no entry of StatusRegisters, so it shows up as a mismatch when compared with Cycle().
int RegisterOf(const drivesim::Request &r) {
    return r.frame.size() >= 4 ? (quint8(r.frame[2]) << 8) | quint8(r.frame[3]) : -1;
}

// K7_GRAB_DIR=folder keeps pictures of the window and the report there, to look at.
QString GrabPath(const char *name) {
    // An unset or empty K7_GRAB_DIR gives an empty path. Each caller saves only inside a block
    // guarded by a non-empty path, so ordinary runs write no pictures.
    const QString dir = qEnvironmentVariable("K7_GRAB_DIR");
    if (dir.isEmpty())
        return {};
    // Creates the folder, with any missing parents, before a picture is saved into it.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// Extracts the PDF's text with the pdftotext tool. -layout keeps the page's columns, which the
// fixed-pitch check further down depends on, and "-" sends the text to standard output. A missing
// tool gives an empty string, which the callers report through their isEmpty assertion.
QString PdfText(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// ---- What a reading shows

TEST(StatusData, ValuesUnitsAndConversions) {
    // The expected texts trace the decoding. 6000 on 291 shows as 60.00 Hz with two decimals, and
    // 125 on 295 as 12.5 A. with one. 65526 on 297 is taken as signed: 65526 - 65536 = -10, so
    // -1.0 %. Operation time joins two words with 140 as the high part: 7 * 10000 + 5000 = 75000
    // Hrs. Status 0x0005 sets bit 0 (run) and bit 2 (ready).
    const StatusDisplay d = DecodeStatusReading(Reading({{288, 0x0005},
                                                         {291, 6000},
                                                         {292, 5999},
                                                         {293, 2305},
                                                         {294, 540},
                                                         {295, 125},
                                                         {297, 65526},
                                                         {303, 8192},
                                                         {301, 512},
                                                         {290, 0x0405},
                                                         {289, 0},
                                                         {139, 5000},
                                                         {140, 7},
                                                         {136, 21},
                                                         {137, 0},
                                                         {138, 40}}));
    // Value and unit pairs for Signals[0] to Signals[6]. The window shows these as U[1] to U[7],
    // so U[i] holds Signals[i - 1].
    const std::array<std::pair<const char *, const char *>, 7> expected = {{{"60.00", "Hz"},
                                                                            {"59.99", "Hz"},
                                                                            {"12.5", "A."},
                                                                            {"230.5", "Volt(s)"},
                                                                            {"540", "Volt(s)"},
                                                                            {"-1.0", "%"},
                                                                            {"75000", "Hrs"}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d.Signals[i].Value, QLatin1String(expected[i].first)) << i;
        EXPECT_EQ(d.Signals[i].Unit, QLatin1String(expected[i].second)) << i;
    }
    EXPECT_EQ(d.Signals[6].Caption, QStringLiteral("Operation Time:"));
    // Running forward and ready.
    EXPECT_TRUE(d.Run && d.Ready);
    EXPECT_FALSE(d.Stop || d.Rev || d.Fault);
    // 8192 is full scale of VIN/AIN, 512 half of AIN2.
    EXPECT_EQ(d.AinPercent, QStringLiteral("100.0"));
    EXPECT_EQ(d.AinVolts, QStringLiteral("10.0"));
    EXPECT_EQ(d.AinMilliamps, QStringLiteral("20.0"));
    EXPECT_EQ(d.Ain2Percent, QStringLiteral("50.0"));
    EXPECT_EQ(d.Ain2Volts, QStringLiteral("5.0"));
    EXPECT_EQ(d.Ain2Milliamps, QStringLiteral("10.0"));
    // 0x0405: S1, S3 and the relay R1A; R1B dark.
    const std::array<bool, 7> inputs = {true, false, true, false, false, false, false};
    EXPECT_EQ(d.Inputs, inputs);
    EXPECT_TRUE(d.R1A);
    EXPECT_FALSE(d.R1B);
    EXPECT_FALSE(d.R2A);
    EXPECT_FALSE(d.ActiveFault);
    EXPECT_EQ(d.FaultCode, QStringLiteral("-"));
    EXPECT_EQ(d.FaultDescription, QStringLiteral("-"));
    // The fault log reads its words through its own lookup: 21 on register 136 gives OC-S here,
    // yet 21 as the active fault on 289 gives OL1 in the next test. 0 on 137 gives a single dash,
    // as no active fault does.
    EXPECT_EQ(d.FaultLog[0], QStringLiteral("OC-S"));
    EXPECT_EQ(d.FaultLog[1], QStringLiteral("-"));
    EXPECT_EQ(d.FaultLog[2], QStringLiteral("OVSP"));
}

// The two low bits of register 288 choose the motion: 0 is Stop, 1 Run, 3 Reverse, and 2 lights
// none of the three. Bit 2 adds Ready and bit 3 Fault, so 0x000C is stopped, ready and faulted,
// and 0xFFFF is reverse, ready and faulted.
TEST(StatusData, StatusBitsTerminalsAndFaults) {
    struct Case {
        Word status;
        bool stop, run, rev, ready, fault;
    } cases[] = {
        {0x0000, true, false, false, false, false},  {0x0001, false, true, false, false, false},
        {0x0002, false, false, false, false, false}, {0x0003, false, false, true, false, false},
        {0x000C, true, false, false, true, true},    {0xFFFF, false, false, true, true, true},
    };
    for (const Case &c : cases) {
        const StatusDisplay d = DecodeStatusReading(Reading({{288, c.status}}));
        EXPECT_EQ(d.Stop, c.stop) << c.status;
        EXPECT_EQ(d.Run, c.run) << c.status;
        EXPECT_EQ(d.Rev, c.rev) << c.status;
        EXPECT_EQ(d.Ready, c.ready) << c.status;
        EXPECT_EQ(d.Fault, c.fault) << c.status;
    }
    // Register 290 alone at 0x0800 lights R2A and R1B with R1A dark. Fault number 7 has no entry,
    // so it gets the placeholder code and the text Error.
    StatusDisplay d = DecodeStatusReading(Reading({{290, 0x0800}, {289, 7}}));
    EXPECT_TRUE(d.R2A && d.R1B && !d.R1A);
    EXPECT_TRUE(d.ActiveFault) << "a number outside the table still lights the fault";
    EXPECT_EQ(d.FaultCode, QStringLiteral("---"));
    EXPECT_EQ(d.FaultDescription, QStringLiteral("Error"));
    // Code 21 is in the table; its code text OL1 carries a trailing space, which the comparison
    // includes.
    d = DecodeStatusReading(Reading({{289, 21}}));
    EXPECT_EQ(d.FaultCode, QStringLiteral("OL1 "));
    EXPECT_EQ(d.FaultDescription, QStringLiteral("Motor over load"));
}

// Feeds one raw word to ten registers and checks the texts at the ends of the 16-bit range. Torque
// on 297 is signed, so 32767 stays 3276.7 while 32768 becomes -3276.8 and 65535 becomes -0.1. AIN
// percent is raw * 100 / 8192 to one decimal, so 32767 gives 399.99, shown as 400.0. AIN2 uses
// 1024, so 65535 gives 6399.9. Hours are raw * 10000 + raw: 655350000 + 65535 = 655415535.
TEST(StatusData, EdgeWordsGiveBoundedTexts) {
    struct Case {
        Word raw;
        const char *hz, *amps, *dc, *torque, *ainPct, *ain2Pct, *hours;
    } cases[] = {
        {0, "0.00", "0.0", "0", "0.0", "0.0", "0.0", "0"},
        {32767, "327.67", "3276.7", "32767", "3276.7", "400.0", "3199.9", "327702767"},
        {32768, "327.68", "3276.8", "32768", "-3276.8", "400.0", "3200.0", "327712768"},
        {65535, "655.35", "6553.5", "65535", "-0.1", "800.0", "6399.9", "655415535"},
    };
    for (const Case &c : cases) {
        const StatusDisplay d = DecodeStatusReading(Reading({{291, c.raw},
                                                             {295, c.raw},
                                                             {294, c.raw},
                                                             {297, c.raw},
                                                             {303, c.raw},
                                                             {301, c.raw},
                                                             {139, c.raw},
                                                             {140, c.raw},
                                                             {289, c.raw},
                                                             {136, c.raw}}));
        EXPECT_EQ(d.Signals[0].Value, QLatin1String(c.hz)) << c.raw;
        EXPECT_EQ(d.Signals[2].Value, QLatin1String(c.amps)) << c.raw;
        EXPECT_EQ(d.Signals[4].Value, QLatin1String(c.dc)) << c.raw;
        EXPECT_EQ(d.Signals[5].Value, QLatin1String(c.torque)) << c.raw;
        EXPECT_EQ(d.AinPercent, QLatin1String(c.ainPct)) << c.raw;
        EXPECT_EQ(d.Ain2Percent, QLatin1String(c.ain2Pct)) << c.raw;
        EXPECT_EQ(d.Signals[6].Value, QLatin1String(c.hours)) << c.raw << ": 32 bits, not 16";
        // Zero is the no-fault value, so only nonzero words are checked for the unknown-code
        // placeholder. 32767, 32768 and 65535 have no entry in either fault lookup.
        if (c.raw) {
            EXPECT_EQ(d.FaultCode, QStringLiteral("---")) << c.raw;
            EXPECT_EQ(d.FaultLog[0], QStringLiteral("---")) << c.raw;
        }
    }
    // ScaledToStr takes a decimal count and a value. Four decimals falls back to none, so 12345
    // prints unchanged. 1e12 with three decimals is far longer than 10 characters before it is
    // cut.
    EXPECT_EQ(ScaledToStr(4, 12345), QStringLiteral("12345")) << "more than 3 decimals count as none";
    EXPECT_EQ(ScaledToStr(3, 1e12).size(), 10) << "cut to 10 characters";
}

// ---- The report's texts

TEST(FaultStatusReport, ReadyStoppedNothingActive) {
    // A status word of 0x0004 alone is ready and stopped. With NetworkMode left at its default,
    // the title carries no node even though NodeText is set, while NETWN still takes NodeText.
    TPAP PAP;
    FaultStatusReportData data;
    data.Shown = DecodeStatusReading(Reading({{288, 0x0004}}));
    data.NodeText = QStringLiteral("No Network");
    FillFaultStatusReport(PAP, data);
    EXPECT_EQ(PAP.ReportTitle, QStringLiteral("Status and Fault Diagnostics Report"));
    EXPECT_EQ(PAP.MEMO1, (QStringList{QStringLiteral("- READY"), QStringLiteral("- STOPPED")}));
    // Empty strings separate the input line, the output line and the two analog lines within
    // MEMO3.
    EXPECT_EQ(PAP.MEMO3, (QStringList{QStringLiteral("No Input Terminals are active (closed)"), QString(),
                                      QStringLiteral("No Output Terminals are active"), QString(),
                                      QStringLiteral("Analog Input AIN/VIN:0.0 V [0.0 %]"),
                                      QStringLiteral("Analog Input AIN2:0.0 V [0.0 %]")}));
    EXPECT_EQ(PAP.MEMO4, QStringList{QStringLiteral("No Faults are currently active")});
    EXPECT_EQ(PAP.NETWN, QStringLiteral("No Network"));
    ASSERT_EQ(PAP.MEMO2.size(), 7);
    // A signal line pads its caption to 30 characters with PadRight, then adds a space and the
    // value with its unit, so the values start in one column on a fixed-pitch page.
    EXPECT_EQ(PAP.MEMO2[2], PadRight(30, QStringLiteral("Output current:")) + QStringLiteral(" 0.0 A."));
    EXPECT_EQ(PAP.Title1, QStringLiteral("K7 Drive Status"));
    EXPECT_EQ(PAP.TITLE4, QStringLiteral("K7 Drive Error Content"));
}

TEST(FaultStatusReport, TerminalsFaultAndNode) {
    TPAP PAP;
    FaultStatusReportData data;
    // 0x000B is reverse (low bits 3) and fault (bit 3) without ready. 0x0C05 closes S1, S3, R1A
    // and R2A, and fault 11 is OC-A. 4096 on 303 is half of 8192, hence 5.0 V and 50.0 %. With
    // NetworkMode set, the title ends with the node text.
    data.Shown = DecodeStatusReading(Reading({{288, 0x000B}, {290, 0x0C05}, {289, 11}, {303, 4096}}));
    data.NetworkMode = true;
    data.NodeText = QStringLiteral("Node 007");
    FillFaultStatusReport(PAP, data);
    EXPECT_EQ(PAP.ReportTitle, QStringLiteral("Status and Fault Diagnostics Report, Node 007"));
    EXPECT_EQ(PAP.MEMO1, (QStringList{QStringLiteral("- REVERSE"), QStringLiteral("- FAULT")}));
    EXPECT_EQ(PAP.MEMO3.at(0), QStringLiteral("Input Terminals (Closed):     [S1][S3]"));
    EXPECT_EQ(PAP.MEMO3.at(2), QStringLiteral("Output Terminals (Closed):    [R1A][R2A]"));
    EXPECT_EQ(PAP.MEMO3.at(4), QStringLiteral("Analog Input AIN/VIN:5.0 V [50.0 %]"));
    EXPECT_EQ(PAP.MEMO4, QStringList{QStringLiteral("OC-A: Over current during acceleration")});
    EXPECT_EQ(PAP.NETWN, QStringLiteral("Node 007"));
}

// ---- The window against the simulated drive

class StatusWindow : public LinkTest {
protected:
    // Puts the shared link flags in their online state: communication online, panel not offline,
    // link token 1, no keypad open. The beep hook counts into beeps. The printer query answers
    // with printer, so a test can act as if no printer existed. The application printer writes a
    // PDF into the temporary folder, which PdfText later reads.
    void SetUp() override {
        LinkTest::SetUp();
        CommOnline = true;
        PanelOffline = false;
        LinkToken = 1;
        KeypadOpen = false;
        SetBeepHook([this] { ++beeps; });
        SetPrinterQuery([this] { return printer; });
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    }
    // Clears the hooks, which capture this fixture, before the base tears down. It also resets the
    // shared flags so the next test starts with no keypad open and no scan marked running.
    void TearDown() override {
        SetBeepHook(nullptr);
        SetPrinterQuery(nullptr);
        KeypadOpen = false;
        StatusScanRunning = false;
        LinkToken = 1;
        LinkTest::TearDown();
    }
    // Drives 1 and 7 on a scanned network, node 1 picked.
    void TwoNodes() {
        // ConnectionType 1 with NetworkScanned set lets the window offer node choices. The
        // simulator answers as station 7 as well as the fixture's station 1.
        ConnectionType = 1;
        NetworkScanned = true;
        sim.AddStation(7);
        NetworkNodes[1].Present = true;
        NetworkNodes[7].Present = true;
        StationAddress = 1;
    }
    // Sets registers of station 1 in the simulator; station 7 is set directly with sim.SetRegister
    // where a test needs it.
    void Seed(std::initializer_list<std::pair<int, Word>> registers) {
        for (const auto &[reg, value] : registers)
            sim.SetRegister(1, reg, value);
    }
    // Processes events until the read-out loop has ended, for up to ms milliseconds. It returns
    // false on timeout, which the callers turn into a failed assertion.
    static bool WaitLoopEnd(TStatFault &w, int ms = 20000) {
        return QTest::qWaitFor([&] { return !w.LoopRunning(); }, ms);
    }
    // The register of each logged request in order, with -1 for a frame too short to hold one.
    std::vector<int> Registers() const {
        std::vector<int> regs;
        for (const drivesim::Request &r : sim.Log())
            regs.push_back(RegisterOf(r));
        return regs;
    }
    // The registers of one cycle in read order: StatusRegisters from index 1 on, since step
    // numbers start at 1.
    static std::vector<int> Cycle() { return {StatusRegisters.begin() + 1, StatusRegisters.end()}; }

    // Holds printed.pdf and the proposed report file; removed together with the fixture.
    QTemporaryDir dir;
    int beeps = 0;
    bool printer = true;
    FakeServices services;
    LinkScheduler &scheduler = OwnLine;
};

TEST_F(StatusWindow, OneCycleIsSixteenReadsInOrderThenTheValuesShow) {
    // Status 0x0004 is ready and stopped. Fault 7 has no table entry, so the window later shows
    // the placeholder code, Error and a lit error LED.
    Seed({{288, 0x0004},
          {291, 6000},
          {295, 125},
          {297, 65526},
          {303, 8192},
          {290, 0x0405},
          {289, 7},
          {139, 5000},
          {140, 7},
          {136, 21}});
    TStatFault w{TestLine()};
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Status and Fault Diagnoses : ONLINE"));
    EXPECT_TRUE(services.EventLog.contains(QStringLiteral("Status and Fault Diagnoses: ACTIVATED")));
    EXPECT_FALSE(w.DemoMode->isEnabled());
    EXPECT_FALSE(w.NODE1->isEnabled()) << "a single drive has no node to choose";
    // Cleared after the window is shown, so the log holds just what Start sends.
    sim.ClearLog();
    // Start marks the scan running and swaps the enabled state of Start and Stop at once; they
    // swap back when the single cycle ends.
    w.StartStat->trigger();
    EXPECT_TRUE(StatusScanRunning);
    EXPECT_FALSE(w.StartStat->isEnabled());
    EXPECT_TRUE(w.STOPB->isEnabled());
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_EQ(Registers(), Cycle());
    EXPECT_FALSE(StatusScanRunning);
    EXPECT_TRUE(w.StartStat->isEnabled());
    EXPECT_FALSE(w.STOPB->isEnabled());
    // The gauge ends at 16, the number of reads in one cycle.
    EXPECT_EQ(w.Gauge1->Position(), 16);

    EXPECT_TRUE(w.READY->Active());
    EXPECT_TRUE(w.STOP->Active());
    EXPECT_FALSE(w.RUN->Active());
    // U[1] is the 60.00 Hz from 6000 on 291. U[6] is the signed torque and U[7] the 75000 hours
    // joined from 139 and 140.
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("60.00"));
    EXPECT_EQ(w.U[3]->text(), QStringLiteral("12.5"));
    EXPECT_EQ(w.UUnit[3]->text(), QStringLiteral("A."));
    EXPECT_EQ(w.U[6]->text(), QStringLiteral("-1.0"));
    EXPECT_EQ(w.U[7]->text(), QStringLiteral("75000"));
    EXPECT_EQ(w.AIN_PCT->text(), QStringLiteral("100.0"));
    EXPECT_EQ(w.AIN_V->text(), QStringLiteral("10.0"));
    EXPECT_EQ(w.AIN_MA->text(), QStringLiteral("20.0"));
    EXPECT_TRUE(w.S[1]->Active() && w.S[3]->Active() && w.R1A->Active());
    EXPECT_FALSE(w.S[2]->Active() || w.R1B->Active());
    EXPECT_TRUE(w.ERRLED->Active());
    EXPECT_EQ(w.FLTCODE->text(), QStringLiteral("---"));
    EXPECT_EQ(w.FLTDES->text(), QStringLiteral("Error"));
    EXPECT_EQ(w.FLT[1]->text(), QStringLiteral("OC-S"));
    EXPECT_EQ(w.FLT[2]->text(), QStringLiteral("-"));

    // Runs only with K7_GRAB_DIR set: a picture of the first page, then one of each of pages 1 to
    // 3 of PageControl1.
    if (const QString path = GrabPath("status_drive.png"); !path.isEmpty()) {
        w.grab().save(path);
        for (const auto &[page, name] :
             {std::pair{1, "status_inputs.png"}, std::pair{2, "status_outputs.png"},
              std::pair{3, "status_analog.png"}}) {
            w.PageControl1->setCurrentIndex(page);
            w.grab().save(GrabPath(name));
        }
    }
}

TEST_F(StatusWindow, ContinuousScanGoesOnUntilStopAndTickingItMidCycleContinues) {
    TStatFault w{TestLine()};
    w.show();
    sim.ClearLog();
    w.StartStat->trigger();
    // Ticked during the first cycle: the loop goes on with new cycles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 3; }, 5000));
    w.Repeat1->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 40; }, 20000));
    EXPECT_TRUE(w.LoopRunning());
    // Stop clears StatusScanRunning at once. The loop itself is awaited separately, since it may
    // still be finishing the read in flight.
    w.STOPB->trigger();
    EXPECT_FALSE(StatusScanRunning);
    ASSERT_TRUE(WaitLoopEnd(w));
    const int count = sim.RequestCount();
    QTest::qWait(100);
    EXPECT_EQ(sim.RequestCount(), count) << "no read after Stop";
    const std::vector<int> regs = Registers();
    // The order must hold across cycle boundaries: request i reads step i % 16 + 1, so request 16
    // starts over at step 1.
    for (size_t i = 0; i < regs.size(); ++i)
        EXPECT_EQ(regs[i], StatusRegisters[i % 16 + 1]) << "read " << i;
}

TEST_F(StatusWindow, AFailedReadMidCycleWarnsAndKeepsTheLastCompleteCycle) {
    // A first complete cycle shows 60.00. Then 291 is changed to 1234, which would show as 12.34
    // if values of the broken cycle reached the window.
    Seed({{291, 6000}});
    TStatFault w{TestLine()};
    w.show();
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    ASSERT_EQ(w.U[1]->text(), QStringLiteral("60.00"));

    sim.SetRegister(1, 291, 1234);
    sim.ClearLog();
    ScriptedMessages msgs;
    // Scripted in order: the error window is answered with Abort, then the window warns that no
    // report is available.
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort)
        .Expect(MsgKind::Warning, QStringLiteral("Communication failed no Status Report Available"));
    // The third read goes unanswered.
    sim.SetRequestHook([this](const drivesim::Request &) {
        // Silence is switched on from inside the request hook, so it starts at a fixed point of
        // the cycle rather than depending on timing.
        if (sim.RequestCount() == 2) {
            drivesim::Faults f;
            f.silent = true;
            sim.SetFaults(f);
        }
    });
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    sim.SetRequestHook(nullptr);
    sim.SetFaults(drivesim::Faults());
    EXPECT_TRUE(msgs.AllShown());
    // One beep goes with the failed read-out.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("60.00")) << "the values of the last complete cycle stay";
    EXPECT_FALSE(StatusScanRunning);
    EXPECT_TRUE(w.StartStat->isEnabled());
}

// A keypad as the scheduler runs it: each pass one status read.
class FakeKeypad : public LinkPoller {
public:
    // Registers itself as the scheduler's keypad with a pass interval of 2, opens it and starts
    // its timer. From then on the scheduler gives the line to the keypad between the window's
    // reads. The destructor closes and unregisters.
    explicit FakeKeypad(LinkScheduler &s) : sched(s) {
        sched.SetKeypadInterval(2);
        sched.SetKeypad(this);
        sched.OpenKeypad();
        sched.StartKeypadTimer();
    }
    ~FakeKeypad() override {
        sched.CloseKeypad();
        sched.SetKeypad(nullptr);
    }
    // One quiet read of the drive status from node 1 per pass. passes counts only reads that
    // succeed, so the later waits for passes + 5 show the keypad still gets the line.
    void LinkStep(LineTurn &turn) override {
        Word v = 0;
        if (turn.ForNode(1).ReadRegisterQuiet(RegDriveStatus, v))
            ++passes;
    }
    LinkScheduler &sched;
    int passes = 0;
};

TEST_F(StatusWindow, WithTheKeypadOpenReadsAndKeypadPassesAlternate) {
    FakeKeypad keypad(scheduler);
    auto w = std::make_unique<TStatFault>(TestLine());
    w->show();
    w->Repeat1->setChecked(true);
    sim.ClearLog();
    w->StartStat->trigger();
    // Start hands the token to the keypad, so the first request in the log is the keypad's.
    EXPECT_EQ(LinkToken, 2) << "the keypad goes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 40; }, 20000));
    std::vector<int> regs = Registers();
    regs.resize(40);
    // Even requests are the keypad's status reads and odd ones the cycle in order. Request 1 reads
    // step 1 and request 3 step 2. Request 33 gives (33 / 2) % 16 + 1 = 1, the start of the second
    // cycle.
    for (size_t i = 0; i < regs.size(); ++i) {
        const int expected = i % 2 == 0 ? int(RegDriveStatus) : int(StatusRegisters[(i / 2) % 16 + 1]);
        EXPECT_EQ(regs[i], expected) << "request " << i;
    }
    // Freed while the keypad is open: the keypad keeps the link to itself.
    w.reset();
    // Destroying the window clears the scan flag at once. The keypad stays open, and its pass
    // count must rise by five within 5 s.
    EXPECT_FALSE(StatusScanRunning);
    EXPECT_TRUE(KeypadOpen);
    const int passes = keypad.passes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return keypad.passes >= passes + 5; }, 5000));
}

TEST_F(StatusWindow, AfterASingleCycleTheOpenKeypadKeepsPassing) {
    FakeKeypad keypad(scheduler);
    TStatFault w{TestLine()};
    w.show();
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_FALSE(StatusScanRunning);
    const int passes = keypad.passes;
    // The keypad takes a pass between the reads of the single cycle, so at least 16 passes are
    // counted by its end.
    EXPECT_GE(passes, 16);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keypad.passes >= passes + 5; }, 5000));
}

TEST_F(StatusWindow, DemoFillsEverySixteenValuesFromTheRandomSource) {
    // Offline: Start and Stop come up disabled and demo mode enabled.
    PanelOffline = true;
    CommOnline = false;
    TStatFault w{TestLine()};
    int n = 0;
    // Random is replaced by a counter: call k, counted from 0, returns 3 + 7k. The 16 calls fill
    // step s with 3 + 7(s - 1), so step 2, which U[1] shows, gets 10, that is 0.10 Hz.
    w.Random = [&n] { return 3 + 7 * n++; };
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Status and Fault Diagnoses : OFFLINE"));
    EXPECT_FALSE(w.StartStat->isEnabled());
    EXPECT_FALSE(w.STOPB->isEnabled());
    EXPECT_TRUE(w.DemoMode->isEnabled());
    sim.ClearLog();
    w.DemoMode->trigger();
    EXPECT_EQ(n, 16);
    EXPECT_EQ(sim.RequestCount(), 0) << "demo mode does not touch the link";
    for (int step = 1; step <= 16; ++step)
        EXPECT_EQ(w.StatusData.Data[size_t(step)], 3 + 7 * (step - 1)) << step;
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("0.10")) << "step 2 got 10";
    EXPECT_TRUE(w.DemoMode->isEnabled());
    // The real source: numbers 0..254 that are not all the same.
    TStatFault real{TestLine()};
    real.show();
    real.DemoMode->trigger();
    // Steps 1 to 16 from the real random source must hold more than one distinct value, none above
    // 254.
    std::set<Word> values(real.StatusData.Data.begin() + 1, real.StatusData.Data.end());
    EXPECT_GT(values.size(), 1u);
    EXPECT_LE(*values.rbegin(), 254);
}

TEST_F(StatusWindow, NetworkNodesChooseTheStationAndAnItemWithoutOneReadsNone) {
    // Stations 7 and 120 are marked present and 1 is not, so the list holds two nodes and starts
    // on the one matching StationAddress. The simulator answers 777 for station 7, shown as 7.77.
    ConnectionType = 1;
    NetworkScanned = true;
    sim.AddStation(7);
    NetworkNodes[7].Present = true;
    NetworkNodes[120].Present = true;
    StationAddress = 7;
    Seed({{291, 1}});
    sim.SetRegister(7, 291, 777);
    TStatFault w{TestLine()};
    w.show();
    ASSERT_EQ(w.NODE1->count(), 2);
    EXPECT_EQ(w.NODE1->itemText(0), QStringLiteral("Node 007"));
    EXPECT_EQ(w.NODE1->itemText(1), QStringLiteral("Node 120"));
    EXPECT_EQ(w.NODE1->currentIndex(), 0);
    EXPECT_TRUE(w.NODE1->isEnabled());
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("7.77"));

    // "No Network" shows no station: none is read, neither the station address nor address 0,
    // which would reach every drive.
    w.NODE1->clear();
    w.NODE1->addItem(QStringLiteral("No Network"));
    // With the list left at No Network the window has no station to read. It only warns, whether
    // StationAddress names the answering drive 1 or is 0, and no request reaches the simulator.
    for (Word station : {Word(1), Word(0)}) {
        SCOPED_TRACE(station);
        StationAddress = station;
        sim.ClearLog();
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning,
                        QStringLiteral("No drive address selected, the status cannot be read."));
            w.StartStat->trigger();
            ASSERT_TRUE(WaitLoopEnd(w));
        }
        EXPECT_EQ(sim.RequestCount(), 0);
        EXPECT_FALSE(StatusScanRunning);
    }

    // Unscanned network: Start refuses.
    NetworkScanned = false;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("Please scan network first !"));
    // With NetworkScanned cleared, Start refuses with an information message and no loop begins.
    w.StartStat->trigger();
    EXPECT_FALSE(w.LoopRunning());
    // NetworkNodes is shared state, so the flags set above are cleared for the tests that follow.
    for (int a : {7, 120})
        NetworkNodes[size_t(a)].Present = false;
}

// A node picked while a cycle reads applies to the next cycle: the cycle under way reads all its
// sixteen registers from the node it began with and shows none of them under the node picked; the
// report printed then names the node read.
TEST_F(StatusWindow, ANodePickedMidCycleAppliesToTheNextCycleAndTheReportNamesTheNodeRead) {
    TwoNodes();
    Seed({{291, 1234}});
    sim.SetRegister(7, 291, 777);
    TStatFault w{TestLine()};
    w.show();
    ASSERT_EQ(w.NODE1->currentText(), QStringLiteral("Node 001"));
    // The eighth read of the cycle takes its time; the user picks Node 007 meanwhile.
    const int eighth = StatusRegisters[8];
    drivesim::Faults late;
    late.lateMs = 40;
    late.count = 1;
    sim.AimFaults(1, eighth, late);
    sim.ClearLog();
    // Started by clicking the status bar's tool button, as a user would, rather than by triggering
    // the action.
    QTest::mouseClick(w.StatusBar->widgetForAction(w.StartStat), Qt::LeftButton);
    ASSERT_TRUE(ActWhileARequestForWaits(sim, eighth, [&] {
        w.NODE1->setFocus();
        QTest::keyClick(w.NODE1, Qt::Key_Down);
    }));
    EXPECT_EQ(w.NODE1->currentText(), QStringLiteral("Node 007"));
    ASSERT_TRUE(WaitLoopEnd(w));
    sim.AimFaults(1, eighth, drivesim::Faults());
    EXPECT_EQ(Registers(), Cycle());
    // frame[0] is the station addressed; each of the sixteen requests is checked for station 1.
    for (const drivesim::Request &r : sim.Log())
        EXPECT_EQ(quint8(r.frame[0]), 1) << "register " << RegisterOf(r);
    // The cycle read drive 1, but Node 007 is now picked, so the window shows none of it and U[1]
    // stays empty.
    EXPECT_TRUE(w.U[1]->text().isEmpty())
        << "drive 1's value under Node 007: " << w.U[1]->text().toStdString();

    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Add user information to status read-out report?"),
                    MsgResult::No);
        w.PrintB->trigger();
    }
    // PrintB opens the preview. Printing from it writes printed.pdf, the application printer's
    // file set up in SetUp.
    ASSERT_NE(w.Preview(), nullptr);
    QTest::mouseClick(w.Preview()->PrintB, Qt::LeftButton);
    ASSERT_TRUE(w.Preview()->Printed());
    const QString text = PdfText(dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    EXPECT_TRUE(text.contains(QStringLiteral("Node 001"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Node 007"))) << text.toStdString();
    // 12.34 is drive 1's 1234 on 291, so the report pairs the values read with the name of the
    // node they came from.
    EXPECT_TRUE(text.contains(QStringLiteral("12.34"))) << text.toStdString();
    if (const QString path = GrabPath("status_node_picked_report.png"); !path.isEmpty()) {
        w.grab().save(GrabPath("status_node_picked.png"));
        w.Preview()->grab().save(path);
    }
    w.Preview()->CloseB->click();
    // Lets the preview's close finish in the event loop before the next Start.
    QTest::qWait(10);

    // The next cycle reads the node picked.
    sim.ClearLog();
    QTest::mouseClick(w.StatusBar->widgetForAction(w.StartStat), Qt::LeftButton);
    ASSERT_TRUE(WaitLoopEnd(w));
    for (const drivesim::Request &r : sim.Log())
        EXPECT_EQ(quint8(r.frame[0]), 7) << "register " << RegisterOf(r);
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("7.77"));
    for (int a : {1, 7})
        NetworkNodes[size_t(a)].Present = false;
}

// A node picked, after a cycle or during one, with or without continuous scan: from the pick until
// the node picked has been read, the window shows "not read", never drive 1's values under
// "Node 007"; then it shows drive 7's.
TEST_F(StatusWindow, NoReadingOfOneNodeShowsUnderAnothersName) {
    TwoNodes();
    // Drive 1 runs forward at 12.34 Hz with 5.6 A; drive 7 stands still.
    Seed({{288, 0x0005}, {291, 1234}, {292, 1234}, {293, 56}});
    sim.SetRegister(7, 288, 0x0004);
    sim.SetRegister(7, 291, 777);
    const StatusDisplay empty = EmptyStatusDisplay();
    // Drive 1's marks are 12.34 from 291 and 292, 5.6 on U[3], or the RUN light, which drive 1's
    // 0x0005 lights and drive 7's 0x0004 does not.
    const auto showsDrive1 = [](const TStatFault &w) {
        return w.U[1]->text() == QStringLiteral("12.34") || w.U[2]->text() == QStringLiteral("12.34") ||
               w.U[3]->text() == QStringLiteral("5.6") || w.RUN->Active();
    };
    // True when the seven value fields hold EmptyStatusDisplay's texts, the eight lights are dark
    // and the fault code is the empty one.
    const auto showsNothingRead = [&](const TStatFault &w) {
        for (int i = 1; i <= 7; ++i)
            if (w.U[size_t(i)]->text() != empty.Signals[size_t(i - 1)].Value)
                return false;
        for (const Led *led : {w.READY, w.FAULT, w.STOP, w.RUN, w.REV, w.R1A, w.R1B, w.R2A})
            if (led->Active())
                return false;
        return w.FLTCODE->text() == empty.FaultCode;
    };
    const auto pickNode7 = [](TStatFault &w) {
        w.NODE1->setFocus();
        QTest::keyClick(w.NODE1, Qt::Key_Down);
    };
    struct Case {
        const char *name;
        bool continuous;
        bool midCycle;
    };
    for (const Case &c :
         {Case{"after a single cycle", false, false}, Case{"during a single cycle", false, true},
          Case{"during a continuous scan", true, true}}) {
        SCOPED_TRACE(c.name);
        TStatFault w{TestLine()};
        w.show();
        ASSERT_EQ(w.NODE1->currentText(), QStringLiteral("Node 001"));
        if (c.continuous) {
            // Clicked at x = 8 and mid height so the click hits the check box's box.
            QTest::mouseClick(w.Repeat1, Qt::LeftButton, {}, QPoint(8, w.Repeat1->height() / 2));
            ASSERT_TRUE(w.Repeat1->isChecked());
        }
        // Watched all along: not one moment of drive 1's values under Node 007.
        bool mixed = false;
        // Samples the window every millisecond while events run. mixed latches to true the first
        // time Node 007 is shown beside any of drive 1's marks.
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            mixed = mixed || (w.NODE1->currentText() == QStringLiteral("Node 007") && showsDrive1(w));
        });
        watch.start();
        const int eighth = StatusRegisters[8];
        // Only the mid-cycle cases delay the eighth read, so the pick lands while that read is
        // outstanding.
        if (c.midCycle) {
            drivesim::Faults late;
            late.lateMs = 40;
            late.count = 1;
            sim.AimFaults(1, eighth, late);
        }
        sim.ClearLog();
        QTest::mouseClick(w.StatusBar->widgetForAction(w.StartStat), Qt::LeftButton);
        if (c.midCycle) {
            ASSERT_TRUE(ActWhileARequestForWaits(sim, eighth, [&] { pickNode7(w); }));
        } else {
            ASSERT_TRUE(WaitLoopEnd(w));
            ASSERT_EQ(w.U[1]->text(), QStringLiteral("12.34"));
            pickNode7(w);
        }
        ASSERT_EQ(w.NODE1->currentText(), QStringLiteral("Node 007"));
        // Right after the pick, whatever was read from drive 1 is gone from the window.
        EXPECT_TRUE(showsNothingRead(w)) << "U01 " << w.U[1]->text().toStdString();
        if (c.continuous) {
            // The next cycle reads the node picked and shows it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.U[1]->text() == QStringLiteral("7.77"); }, 20000));
            QTest::mouseClick(w.StatusBar->widgetForAction(w.STOPB), Qt::LeftButton);
        }
        ASSERT_TRUE(WaitLoopEnd(w));
        sim.AimFaults(1, eighth, drivesim::Faults());
        // A single cycle read only drive 1, so the window still shows nothing read. A continuous
        // scan has read drive 7 by now, stopped and not running.
        if (!c.continuous)
            EXPECT_TRUE(showsNothingRead(w)) << "U01 " << w.U[1]->text().toStdString();
        else
            EXPECT_TRUE(w.STOP->Active() && !w.RUN->Active()) << "drive 7's lights";
        EXPECT_FALSE(mixed);
        if (c.midCycle && !c.continuous)
            if (const QString path = GrabPath("status_node_picked_mid_cycle.png"); !path.isEmpty())
                w.grab().save(path);
    }
    for (int a : {1, 7})
        NetworkNodes[size_t(a)].Present = false;
}

// A scan from the window that finds no drive leaves "No Network" in its list: Start reads no
// station, not even the one the station address still names and that answers by now.
TEST_F(StatusWindow, AfterAScanThatFoundNoDriveStartReadsNoStation) {
    // Station 7 answers 777 and is the station address, but the scan made from the window runs
    // while the simulator is silent.
    sim.AddStation(7);
    sim.SetRegister(7, 291, 777);
    ConnectionType = 1;
    NetworkScanned = true;
    ScanNodeCount = 8;
    NetworkNodes[7].Present = true;
    StationAddress = 7;
    services.Scan = [](LineTurn &turn) { ScanNetworkCommand(turn); };
    TStatFault w{TestLine()};
    w.show();
    ASSERT_EQ(w.NODE1->currentText(), QStringLiteral("Node 007"));
    sim.SetFaults({.silent = true});
    {
        ScriptedMessages msgs;
        // The NETWSCAN dialog is scripted: Timer1Timer is called on it, then it is accepted. Up to
        // 60 s are allowed for the scan on the silent line.
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted,
                          [](QDialog &d) { static_cast<TNETWSCAN &>(d).Timer1Timer(); });
        QTest::mouseClick(w.StatusBar->widgetForAction(w.ScanNetw), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 60000));
    }
    ASSERT_FALSE(NetworkNodes[7].Present) << "the scan found no drive";
    ASSERT_EQ(w.NODE1->currentText(), QStringLiteral("No Network"));
    // The simulator answers again, so any request to station 7 would now get 777 back.
    sim.SetFaults({});
    sim.ClearLog();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning,
                    QStringLiteral("No drive address selected, the status cannot be read."));
        QTest::mouseClick(w.StatusBar->widgetForAction(w.StartStat), Qt::LeftButton);
        ASSERT_TRUE(WaitLoopEnd(w));
        EXPECT_TRUE(msgs.AllShown());
    }
    EXPECT_EQ(sim.RequestCount(), 0) << "a request to a station the window does not show";
    EXPECT_NE(w.U[1]->text().toStdString(), "7.77");
}

TEST_F(StatusWindow, WithoutAPrinterTheReportPrintsToAPdfFile) {
    // The printer query now answers false, as when no printer is installed.
    printer = false;
    Seed({{288, 0x0004}, {290, 0x0005}, {295, 125}});
    TStatFault w{TestLine()};
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Add user information to status read-out report?"),
                MsgResult::No);
    // Alt+P starts the print from the keyboard.
    QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
    ASSERT_NE(w.Preview(), nullptr) << "the report is previewed without a printer";
    const QString proposed = dir.filePath(QStringLiteral("Fault Status Diagnostics Report.pdf"));
    msgs.ExpectPrintDialog(true);
    QTest::mouseClick(w.Preview()->PrintB, Qt::LeftButton);
    // The print dialog is opened for PDF output on the proposed file, named after the report, in
    // the folder of printed.pdf.
    EXPECT_EQ(msgs.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + proposed});
    EXPECT_TRUE(w.Preview()->Printed());
    const QString text = PdfText(proposed);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (const char *s :
         {"Status and Fault Diagnostics Report", "- READY", "[S1][S3]", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    // Output went to the proposed file, so printed.pdf, the application printer's file, was not
    // written.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("printed.pdf"))));
    w.Preview()->CloseB->click();
    QTest::qWait(10);
    EXPECT_FALSE(w.StatusPreviewOpen);

    // Printer setup opens on the same file; choosing it prints nothing.
    QFile::remove(proposed);
    // The proposed file was removed just before, so its absence afterwards shows that the setup
    // printed nothing.
    msgs.ExpectPrintDialog(true);
    w.dxBarButton38->trigger();
    EXPECT_EQ(msgs.PrintDialogOpenedOn.last(), QStringLiteral("PDF ") + proposed);
    EXPECT_FALSE(QFileInfo::exists(proposed));
    EXPECT_TRUE(msgs.Shown.filter(QStringLiteral("message:")).isEmpty()) << "no printer message";
}

TEST_F(StatusWindow, PrintReportPreviewsThePageBesideTheWindow) {
    Seed({{288, 0x0004}, {290, 0x0005}, {295, 125}});
    TStatFault w{TestLine()};
    w.show();
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    // A second Start with Repeat1 ticked leaves a continuous read-out running when Print is asked
    // for.
    w.Repeat1->setChecked(true);
    w.StartStat->trigger();
    // The user text the fake services return for the report; both lines must appear in the PDF.
    services.ReportText = QStringLiteral("Cabinet 4\nLine two");
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("Add user information to status read-out report?"),
                    MsgResult::Yes);
        w.PrintB->trigger();
    }
    // Answering Yes makes the window ask the services once for editable report information.
    EXPECT_EQ(services.Count(QStringLiteral("ShowReportInformation: editable")), 1);
    EXPECT_FALSE(w.LoopRunning()) << "printing stops the read-out";
    EXPECT_FALSE(StatusScanRunning) << "and leaves the link to a keypad";
    ASSERT_NE(w.Preview(), nullptr);
    EXPECT_TRUE(w.StatusPreviewOpen);
    EXPECT_FALSE(w.Preview()->isModal()) << "the preview stays beside the status window";
    // Kept above the window by the window manager until it is closed.
    ASSERT_NE(w.Preview()->windowHandle(), nullptr);
    EXPECT_EQ(w.Preview()->windowHandle()->transientParent(), w.windowHandle());
    EXPECT_EQ(w.Preview()->windowTitle(), QStringLiteral("Fault Status Diagnostics Report"));
    EXPECT_EQ(w.Preview()->Preview->pageCount(), 1);
    {
        // A second Print while the preview is open gets this hint.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information,
                    QStringLiteral("Close print preview window first!\r\rIf the preview "
                                   "window is not visible try moving the status window."));
        w.PrintB->trigger();
    }
    // Printed from the preview to PDF, the page reads as the user sees it.
    w.Preview()->PrintB->click();
    ASSERT_TRUE(w.Preview()->Printed());
    const QString text = PdfText(dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (const char *s :
         {"Status and Fault Diagnostics Report", "K7 Drive Status", "- READY", "- STOPPED",
          "K7 Drive Signals", "K7 Drive Input/Output Terminals", "[S1][S3]", "No Output Terminals are active",
          "Analog Input AIN/VIN:0.0 V [0.0 %]", "K7 Drive Error Content", "No Faults are currently active",
          "Cabinet 4", "Line two", "Network:", "No Network", "Date:", "Time:", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Report, "))) << "a single drive has no node in the title";
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Output current: +12\\.5 A\\."))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"))));
    // Fixed pitch: the values of the signal lines start in one column.
    int column = -1;
    // column holds the text column of the first value found. For each signal line, at points to
    // the colon followed by blanks and a non-blank, and value to the first non-blank after it.
    // Every matched line must put its value in that same column. The check after the loop makes
    // sure at least one line matched.
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Output current:")) ||
            line.contains(QStringLiteral("Operation Time:"))) {
            const int at = int(line.indexOf(QRegularExpression(QStringLiteral(":\\s+\\S"))));
            const int value = int(line.indexOf(QRegularExpression(QStringLiteral("\\S")), at + 1));
            if (column < 0)
                column = value;
            EXPECT_EQ(value, column) << line.toStdString();
        }
    EXPECT_GE(column, 0);

    // Only with K7_GRAB_DIR set: keeps a copy of the printed PDF and a picture of the preview.
    if (const QString path = GrabPath("fault_report.pdf"); !path.isEmpty()) {
        QFile::remove(path);
        QFile::copy(dir.filePath(QStringLiteral("printed.pdf")), path);
        w.Preview()->grab().save(GrabPath("fault_report_preview.png"));
    }
    w.Preview()->CloseB->click();
    QTest::qWait(10);
    EXPECT_FALSE(w.StatusPreviewOpen);
}

TEST_F(StatusWindow, EscapeEndsTheLoopAndClosesTheWindow) {
    TStatFault w{TestLine()};
    w.show();
    w.Repeat1->setChecked(true);
    // Escape during the continuous loop sets the stop request and clears the scan flag at once.
    // The loop then ends, the window hides and no request follows within 50 ms.
    w.StartStat->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() >= 3; }, 5000));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.StatusStopRequested);
    EXPECT_FALSE(StatusScanRunning);
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_FALSE(w.isVisible());
    const int count = sim.RequestCount();
    QTest::qWait(50);
    EXPECT_EQ(sim.RequestCount(), count);
    // Closing stores the tool bar layout under the window's settings key, whose MENU/LAYOUT entry
    // must exist afterwards.
    EXPECT_TRUE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\STAT"))
                    .Exists(QStringLiteral("MENU"), QStringLiteral("LAYOUT")))
        << "the bar layout is kept";
}

TEST_F(StatusWindow, ScanClickedWhileAReadWaitsProbesEveryStationAndKeepsTheTable) {
    // Nearly every click during a read-out lands while a read waits for its reply.
    sim.AddStation(3);
    sim.AddStation(7);
    ConnectionType = 1;
    NetworkScanned = true;
    ScanNodeCount = 8;
    // Stations 3 and 7 are present and 3 is read. Station 1, the fixture's own, answers too, which
    // is why the list ends with three nodes.
    NetworkNodes[3].Present = NetworkNodes[7].Present = true;
    StationAddress = 3;
    services.Scan = [](LineTurn &turn) { ScanNetworkCommand(turn); };
    TStatFault w{TestLine()};
    w.show();
    w.Repeat1->setChecked(true);
    w.StartStat->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() > 3; }, 5000));
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted,
                      [](QDialog &d) { static_cast<TNETWSCAN &>(d).Timer1Timer(); });
    // The scan action is triggered while a read of the running loop waits for its reply.
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w.ScanNetw->trigger(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 20000));
    EXPECT_FALSE(w.LoopRunning()) << "the read-out stops before the scan";
    EXPECT_TRUE(NetworkNodes[3].Present);
    EXPECT_TRUE(NetworkNodes[7].Present);
    // With the services in place the event log is theirs.
    EXPECT_EQ(Logged(QStringLiteral("Communication busy"), &services.EventLog), 0)
        << services.EventLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Logged(QStringLiteral("Network scan succesful"), &services.EventLog), 1);
    EXPECT_EQ(w.NODE1->count(), 3) << "stations 1, 3 and 7";
    // The simulator counted no overlapping requests between the read-out and the scan.
    EXPECT_EQ(sim.OverlapCount(), 0);
    for (int a : {1, 3, 7})
        NetworkNodes[size_t(a)].Present = false;
}

TEST_F(StatusWindow, ANodeChosenHereIsReadHereAndMovesNoOtherWindow) {
    sim.AddStation(7);
    sim.SetRegister(7, 291, 777);
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = NetworkNodes[7].Present = true;
    StationAddress = 1;
    TStatFault w{TestLine()};
    w.show();
    ASSERT_EQ(w.NODE1->itemText(1), QStringLiteral("Node 007"));
    // setCurrentIndex emits no activated signal, so it is emitted by hand, as a user's pick would.
    w.NODE1->setCurrentIndex(1);
    emit w.NODE1->activated(1);
    EXPECT_EQ(StationAddress, 1) << "the keypad and the other windows keep their station";
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_EQ(w.U[1]->text(), QStringLiteral("7.77"));
    for (int a : {1, 7})
        NetworkNodes[size_t(a)].Present = false;
}

TEST_F(StatusWindow, ItsCloseClosesTheKeypadBesideIt) {
    QDialog keypadWindow;
    struct : LinkPoller {
        void LinkStep(LineTurn &) override {}
    } keypad;
    // The callback given to SetKeypad shows keypadWindow, so triggering DigitalOperator1 must make
    // it visible.
    scheduler.SetKeypad(&keypad, [&] { keypadWindow.show(); });
    TStatFault w{TestLine()};
    w.Keypad = &keypadWindow;
    w.show();
    w.DigitalOperator1->setEnabled(true);
    w.DigitalOperator1->trigger();
    ASSERT_TRUE(keypadWindow.isVisible());
    // Closing the status window hides the keypad window it holds in w.Keypad.
    w.close();
    EXPECT_FALSE(keypadWindow.isVisible());
    scheduler.SetKeypad(nullptr);
}

// The drive falls silent during a continuous read-out: the sign is up while the communication
// error window asks, the last values stay dimmed, and the next read that succeeds takes both away.
// Nothing else in the window moves.
TEST_F(StatusWindow, ASilentDriveShowsTheLinkLostUntilAReadSucceeds) {
    Seed({{291, 6000}});
    TStatFault w{TestLine()};
    w.show();
    w.Repeat1->setChecked(true);
    w.StartStat->trigger();
    // Waits for the first value of the continuous loop before the link is cut.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.U[1]->text() == QStringLiteral("60.00"); }, 10000));
    ASSERT_NE(w.COMMLOSTLABEL, nullptr);
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
    QWidget *signalsBox = w.findChild<QWidget *>(QStringLiteral("MainDriveSignals"));
    ASSERT_NE(signalsBox, nullptr);
    EXPECT_FALSE(LostLinkSign::Dimmed(signalsBox));
    // Geometries are recorded so that the sign coming and going can be shown to move no other part
    // of the window.
    const QRect gauge = w.Gauge1->geometry(), pages = w.PageControl1->geometry();
    const QRect sign = w.COMMLOSTLABEL->geometry();
    if (const QString path = GrabPath("status_link_good.png"); !path.isEmpty())
        w.grab().save(path);

    ScriptedMessages msgs;
    bool signShown = false, dimmed = false;
    // Runs while the scripted error window is up, so the checks see the window at that moment. The
    // register and the faults change before Retry is answered, so the retried read succeeds with
    // 3000, shown as 30.00.
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry, [&](QDialog &) {
        signShown = w.COMMLOSTLABEL->isVisible();
        dimmed = LostLinkSign::Dimmed(signalsBox);
        EXPECT_EQ(w.U[1]->text(), QStringLiteral("60.00"));
        EXPECT_EQ(w.Gauge1->geometry(), gauge);
        EXPECT_EQ(w.PageControl1->geometry(), pages);
        EXPECT_EQ(w.COMMLOSTLABEL->geometry(), sign);
        if (const QString path = GrabPath("status_link_lost.png"); !path.isEmpty())
            w.grab().save(path);
        sim.SetRegister(1, 291, 3000);
        sim.SetFaults(drivesim::Faults()); // back before Retry
    });
    drivesim::Faults silent;
    silent.silent = true;
    // Silence starts mid loop. The next read fails and raises the error window scripted above.
    sim.SetFaults(silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 20000));
    EXPECT_TRUE(signShown) << "up while the error window asks";
    EXPECT_TRUE(dimmed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.U[1]->text() == QStringLiteral("30.00"); }, 10000));
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
    EXPECT_FALSE(LostLinkSign::Dimmed(signalsBox));
    EXPECT_TRUE(w.LoopRunning());
    EXPECT_EQ(w.Gauge1->geometry(), gauge);
    w.STOPB->trigger();
}

// The same sign after a failed read-out that the user ended: up until the next Start reads.
TEST_F(StatusWindow, AnAbortedReadOutKeepsTheSignUntilTheNextReadSucceeds) {
    TStatFault w{TestLine()};
    w.show();
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort)
            .Expect(MsgKind::Warning, QStringLiteral("Communication failed no Status Report Available"));
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        w.StartStat->trigger();
        ASSERT_TRUE(WaitLoopEnd(w));
        EXPECT_TRUE(msgs.AllShown());
    }
    // After Abort the sign stays up although the loop has ended; the next Start that reads takes
    // it away.
    EXPECT_TRUE(w.COMMLOSTLABEL->isVisible());
    sim.SetFaults(drivesim::Faults());
    w.StartStat->trigger();
    ASSERT_TRUE(WaitLoopEnd(w));
    EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
}

// ---- A window closed while its read waits, a lost link, a window shown again

namespace {
// Expected text when Start is used offline: two sentences with an empty line between.
const QString kOfflineStart =
    QStringLiteral("Status and Fault Diagnoses Start Command is only available ONLINE!\r\r"
                   "Connect the drive and go ONLINE from the main window.");

// Error expected when the simulated device vanishes, with the device path filled in for %1.
QString GoneText(const QString &device) {
    return QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                          "Communication is OFFLINE. Connect the device again and go ONLINE.")
        .arg(device);
}

// The ways a user closes the window.
const std::pair<const char *, std::function<void(TStatFault &)>> kCloses[] = {
    {"Exit", [](TStatFault &w) { w.CloseB->trigger(); }},
    {"Escape", [](TStatFault &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"close box", [](TStatFault &w) { w.close(); }},
};
} // namespace

// The drive is silent: the read with the communication error window still makes its attempts when
// the user closes the window. Nothing of that read comes afterwards, and the window shown again is
// a stopped one.
TEST_F(StatusWindow, ClosedWhileAReadWaitsOnASilentDriveShowsNothingOfThatRead) {
    // One window serves all three ways of closing. Each round therefore also checks that a window
    // shown again after such a close comes back stopped.
    TStatFault w{TestLine()};
    for (const auto &[how, close] : kCloses) {
        SCOPED_TRACE(how);
        // Nothing is expected. Whatever is shown lands in Shown, which must stay empty.
        ScriptedMessages msgs; // no error window, no warning
        w.show();
        w.Repeat1->setChecked(true);
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        const int beepsBefore = beeps;
        w.StartStat->trigger();
        // The close happens while a read waits on the silent drive, before the error window could
        // appear.
        ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { close(w); }));
        EXPECT_FALSE(w.isVisible());
        // Waits until no transaction is pending and the scheduler is outside a step, then 100 ms
        // more for anything that would arrive late.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        QTest::qWait(100);
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        EXPECT_EQ(beeps, beepsBefore);
        EXPECT_FALSE(StatusScanRunning);
        sim.SetFaults(drivesim::Faults());

        w.show();
        EXPECT_TRUE(w.StartStat->isEnabled());
        EXPECT_FALSE(w.STOPB->isEnabled());
        EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
        w.CloseB->trigger();
    }
}

// Scan Network and Show Network clicked while a read waits are queued until it is over: a window
// closed meanwhile gets neither afterwards. (The scheduler drops the job of a hidden window.)
TEST_F(StatusWindow, ScanOrShowNetworkThenExitDuringAPendingReadDoesNothingAfterwards) {
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    StationAddress = 1;
    // The scan does nothing; services.Calls shows whether it was asked for.
    services.Scan = [](LineTurn &) {};
    TNWT tree;
    for (const bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "Scan Network" : "Show Network");
        // Cleared per round, so the check sees only this round's calls.
        services.Calls.clear();
        TStatFault w{TestLine()};
        w.show();
        w.Repeat1->setChecked(true);
        drivesim::Faults silent;
        silent.silent = true;
        sim.SetFaults(silent);
        ScriptedMessages msgs; // no tree, no error window
        w.StartStat->trigger();
        // Both clicks land while the same read awaits its reply. The job queued by the first click
        // thus belongs to a window hidden right after.
        ASSERT_TRUE(ActWhileAReplyIsAwaited([&] {
            (scan ? w.ScanNetw : w.SHOWNW)->trigger();
            w.CloseB->trigger();
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AnyTransactionPending() && !scheduler.InStep(); }, 10000));
        QTest::qWait(200);
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        EXPECT_FALSE(services.Calls.contains(QStringLiteral("ScanNetwork")))
            << services.Calls.join('|').toStdString();
        // No job is left queued for the scheduler afterwards.
        EXPECT_EQ(scheduler.QueuedJobs(), 0);
        sim.SetFaults(drivesim::Faults());
    }
    NetworkNodes[1].Present = false;
}

// Show Network only shows the tree: it waits for the read in progress, and while the tree is up
// nothing holds the line, so a keypad beside the window keeps its passes.
TEST_F(StatusWindow, ShowNetworkWaitsForTheReadAndHoldsNothingWhileTheTreeIsUp) {
    ConnectionType = 1;
    NetworkScanned = true;
    NetworkNodes[1].Present = true;
    StationAddress = 1;
    TNWT tree;
    TStatFault w{TestLine()};
    w.show();
    w.Repeat1->setChecked(true);
    w.StartStat->trigger();
    ScriptedMessages msgs;
    // Both start true, so a dialog callback that never ran fails the checks. The callback records
    // both at the moment the tree is up.
    bool paused = true, pending = true;
    msgs.ExpectDialog(QStringLiteral("NWT"), 0, [&](QDialog &) {
        paused = scheduler.Paused();
        pending = AnyTransactionPending();
    });
    ASSERT_TRUE(ActWhileAReplyIsAwaited([&] { w.SHOWNW->trigger(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.AllShown(); }, 10000));
    EXPECT_FALSE(paused) << "the pollers are not held while the tree is up";
    EXPECT_FALSE(pending) << "the read in progress was over first";
    EXPECT_FALSE(w.LoopRunning()) << "the read-out stops, as Stop does";
    NetworkNodes[1].Present = false;
}

// The device pulled out, with the read-out running or not: the caption says OFFLINE, and Start
// says at once that it needs the link and how to get it back, sending nothing. ONLINE again, the
// window shown again shows neither the sign nor the old values, and Start reads.
TEST_F(StatusWindow, AfterALostLinkTheCaptionAndStartFollowThePortAndTheNextShowIsClean) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "idle");
        // A second simulated drive, separate from the fixture's, whose device path the port opens.
        // Destroying it makes the device vanish under the open port.
        auto gone = std::make_unique<drivesim::DriveSim>();
        gone->AddStation(1);
        gone->SetRegister(1, 291, 6000);
        gone->Start();
        const QString device = gone->DevicePath();
        port.OpenCommPort(0, device);
        ASSERT_TRUE(port.PortOpen());
        TStatFault w{TestLine()};
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Status and Fault Diagnoses : ONLINE"));
        w.Repeat1->setChecked(running);
        w.StartStat->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.U[1]->text() == QStringLiteral("60.00"); }, 10000));
        if (!running) {
            ASSERT_TRUE(WaitLoopEnd(w));
        }
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Error, GoneText(device));
            // Removing the device closes the port, ends the loop and shows the error naming the
            // device. The caption then turns to OFFLINE within 5 s.
            gone.reset();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !port.PortOpen() && !w.LoopRunning() && msgs.AllShown(); }, 10000));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return w.windowTitle() == QStringLiteral("K7 Status and Fault Diagnoses : OFFLINE"); },
                5000))
                << w.windowTitle().toStdString();
        }
        EXPECT_TRUE(w.StartStat->isEnabled());
        int written = 0;
        // Counts frames written to the port. w is the connection's context, so the connection ends
        // with the window.
        QObject::connect(&port, &LinkPort::FrameWritten, &w, [&] { ++written; });
        // Two clicks, because the message must come at once on each Start, not just the first.
        for (int click = 0; click < 2; ++click) {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Information, kOfflineStart);
            w.StartStat->trigger();
            EXPECT_TRUE(msgs.AllShown()) << "at once, every time";
            EXPECT_FALSE(w.LoopRunning());
            EXPECT_TRUE(w.StartStat->isEnabled());
        }
        QTest::qWait(50);
        EXPECT_EQ(written, 0);
        w.CloseB->trigger();

        // ONLINE again (the fixture's drive), the window shown again.
        port.OpenCommPort(0, sim.DevicePath());
        ASSERT_TRUE(port.PortOpen() && CommOnline);
        // Online again through the fixture's simulator, which now answers 3000 on 291, shown as
        // 30.00 after the next Start.
        Seed({{291, 3000}});
        ScriptedMessages msgs;
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("K7 Status and Fault Diagnoses : ONLINE"));
        EXPECT_FALSE(w.COMMLOSTLABEL->isVisible());
        // The 60.00 read from the vanished drive must not come back with the window.
        EXPECT_TRUE(w.U[1]->text().isEmpty()) << "no value of before: " << w.U[1]->text().toStdString();
        if (const QString path = GrabPath("status_shown_again.png"); !path.isEmpty())
            w.grab().save(path);
        w.Repeat1->setChecked(false);
        w.StartStat->trigger();
        ASSERT_TRUE(WaitLoopEnd(w));
        EXPECT_EQ(w.U[1]->text(), QStringLiteral("30.00"));
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        w.CloseB->trigger();
    }
}
