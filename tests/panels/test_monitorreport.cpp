// The monitor panel's demo and its readout report: the demo's values, bands and turns without a
// drive and without a byte on the wire; the report's boxes, its guards and its page printed to PDF.
#include "link/scheduler.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/monitorreport.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "tests/link/link_fixture.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Returns an empty path when K7_GRAB_DIR is unset, and every caller tests for that and skips
// saving its copies; otherwise the folder is created first so the later QFile::copy and image
// saves have somewhere to write.
QString GrabPath(const char *name) {
    const QString dir = qEnvironmentVariable("K7_GRAB_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// Runs pdftotext with -layout and "-" as the output file, so the page text comes back on standard
// output. A missing tool or an unreadable PDF yields an empty string, which the callers assert
// against before searching the text.
QString PdfText(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Waits up to 30 seconds; whatever was written by then is read.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file that cannot be opened gives an empty array, so a check such as startsWith("%PDF") simply
// fails instead of throwing.
QByteArray ReadFile(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The notice shown while a preview is open, compared verbatim with what the panel shows, \r
// separators included.
const QString kPreviewOpen =
    QStringLiteral("Close print preview window first!\r\rIf the preview window is not "
                   "visible try moving the monitor window.");
// The question every report print asks first; tests answer Yes to reach the information form and
// No to skip it.
const QString kQuestion = QStringLiteral("Would you like to add additional information to the report?");

// Each test gets its own temporary folder holding the settings file and the printed PDF, and
// printing goes to that PDF instead of a device.
class MonitorDemoAndReport : public LinkTest {
protected:
    void SetUp() override {
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        LinkTest::SetUp();
        InitControlTables();
        StartupComplete = true;
        LinkToken = 1;
        // The query reads the member each time it runs, so a test can set printer to false before
        // printing to take the no-printer path.
        SetPrinterQuery([this] { return printer; });
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        // Output lands in printed.pdf inside the temporary folder, which is what pdf() returns and
        // what the report tests read back.
        ApplicationPrinter().setOutputFileName(pdf());
    }
    void TearDown() override {
        // Cleared first because the query captures this; the globals below go back to their
        // defaults so the next test does not open online, offline or on a network by accident.
        SetPrinterQuery(nullptr);
        StartupComplete = false;
        ConnectionType = 0;
        CommOnline = false;
        PanelOffline = false;
        LinkTest::TearDown();
    }
    QString pdf() const { return dir.filePath(QStringLiteral("printed.pdf")); }
    // The panel shown offline, its demo fed the fraction `f` each time.
    std::unique_ptr<TMoni> Offline(double f) {
        CommOnline = false;
        PanelOffline = true;
        auto w = std::make_unique<TMoni>(TestLine());
        // A fixed fraction makes every demo value predictable: with 0.5 the meters show 30.50,
        // 230.5 and 5.0.
        w->DemoRandom = [f] { return f; };
        w->show();
        return w;
    }

    // Removed with the fixture, taking the settings file and every PDF the test wrote with it.
    QTemporaryDir dir;
    LinkScheduler scheduler;
    FakeServices services;
    // Read by the printer query installed in SetUp; true means a printer is present.
    bool printer = true;
};

} // namespace

TEST_F(MonitorDemoAndReport, DemoTicksMonitorsOneToThreeInTurnWithinTheirBands) {
    auto w = Offline(0.5);
    // Offline, only the demo command is available; Start, Stop, both file buttons and Print stay
    // disabled.
    EXPECT_TRUE(w->DemoMode->isEnabled());
    for (QAction *a : {w->StartB, w->StopB, w->OpenFileButton, w->SaveFileButton, w->PrintButton})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    w->DemoMode->trigger();
    ASSERT_TRUE(w->DemoRunning());
    // The demo runs on its own timer and never sets the monitor loop's running flag.
    EXPECT_FALSE(MonitorRunning);
    // Index 0 is a blank so both arrays can be indexed by monitor number 1 to 4; torque has no
    // unit.
    const std::array<const char *, 5> signalNames{"", "Output Frequency", "Output Voltage", "Output Current",
                                                  "Output Torque"};
    const std::array<const char *, 5> units{"", "Hz", "V", "A", ""};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(w->MonSig[size_t(n)]->currentText(), QLatin1String(signalNames[size_t(n)]));
        EXPECT_EQ(w->EXTLABEL[size_t(n)]->text(), QLatin1String(units[size_t(n)]));
    }

    // Tick by tick: monitor 1, 2, 3, then 1 again; monitor 4 never.
    w->DemoTimer->stop();
    // The texts a fraction of 0.5 gives monitors 1 to 3; index 0 is unused.
    const std::array<const char *, 4> shown{"", "30.50", "230.5", "5.0"};
    for (int tick = 1; tick <= 4; ++tick) {
        // n cycles 1, 2, 3, 1 over ticks 1 to 4: for tick 4, (4 - 1) % 3 + 1 = 1.
        const int n = (tick - 1) % 3 + 1;
        // Every meter is set to "x" first, so the one the tick wrote is the only text that
        // changes.
        for (int k = 1; k <= 4; ++k)
            w->Meters[size_t(k)].V->SetText(QStringLiteral("x"));
        // The timer slot is called by hand while the timer is stopped, so each tick happens
        // exactly once, under the test's control.
        w->DemoTimerTimer();
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(w->Meters[size_t(k)].V->Text(),
                      k == n ? QLatin1String(shown[size_t(n)]) : QLatin1String("x"))
                << "tick " << tick << " monitor " << k;
        EXPECT_FALSE(w->MonSig[size_t(n)]->isEnabled()) << "each tick locks the signals";
    }
    // Monitor 2 on the LED display: one decimal and the bar at about half of 460.
    EXPECT_EQ(w->Meters[2].DIG->Precision(), 1);
    // The bar's position is a percentage of 460: 230.5 / 460 * 100 is about 50.11.
    EXPECT_NEAR(w->Meters[2].DIGB->Position(), 230.5 / 460 * 100, 0.01);
    EXPECT_EQ(w->Meters[1].LN->Label(), QStringLiteral("Hz"));
    // The PID chart: one point per tick, the three values of each in their bands.
    EXPECT_EQ(w->PFBV->text(), QStringLiteral("69.00 %"));
    EXPECT_EQ(w->PINV->text(), QStringLiteral("71.50 %"));
    EXPECT_EQ(w->POTV->text(), QStringLiteral("69.50 %"));
    // Four ticks so far, one chart point for each.
    EXPECT_EQ(w->PIDCHART->PointCount(), 4);

    // With the timer and the system's random numbers: every value inside its band.
    w->DemoRandom = nullptr;
    w->DemoTimer->start();
    // Minimums start above and maximums below any possible value, so the first sample replaces
    // both; index 0 stays out of the loops.
    std::array<double, 4> lo{0, 99, 999, 99}, hi{0, -1, -1, -1};
    std::array<double, 3> pidLo{999, 999, 999}, pidHi{-1, -1, -1};
    const int points = w->PIDCHART->PointCount();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int k = 1; k <= 3; ++k) {
                const double v = w->Meters[size_t(k)].V->Value();
                lo[size_t(k)] = std::min(lo[size_t(k)], v);
                hi[size_t(k)] = std::max(hi[size_t(k)], v);
            }
            // Only the newest point is sampled on each poll; a channel with no value there is
            // skipped.
            const int last = w->PIDCHART->PointCount() - 1;
            for (int ch = 0; ch < 3; ++ch)
                if (const auto v = w->PIDCHART->Value(ch, last)) {
                    pidLo[size_t(ch)] = std::min(pidLo[size_t(ch)], *v);
                    pidHi[size_t(ch)] = std::max(pidHi[size_t(ch)], *v);
                }
            // Twelve new points give enough samples; after 10 seconds the wait gives up and the
            // assertion fails.
            return w->PIDCHART->PointCount() >= points + 12;
        },
        10000));
    EXPECT_GE(lo[1], 30.0);
    EXPECT_LE(hi[1], 30.99 + 1e-9);
    EXPECT_GE(lo[2], 230.0);
    EXPECT_LE(hi[2], 230.9 + 1e-9);
    // The current is 5.0 whatever random number the demo draws.
    EXPECT_EQ(lo[3], 5.0);
    EXPECT_EQ(hi[3], 5.0);
    const std::array<std::pair<double, double>, 3> bands{{{65, 73}, {69, 74}, {67, 72}}};
    for (size_t ch = 0; ch < 3; ++ch) {
        EXPECT_GE(pidLo[ch], bands[ch].first) << ch;
        // The upper end of each PID band is exclusive.
        EXPECT_LT(pidHi[ch], bands[ch].second) << ch;
    }

    // The command again stops it; offline the signals stay locked.
    w->DemoMode->trigger();
    EXPECT_FALSE(w->DemoRunning());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(w->MonSig[size_t(n)]->isEnabled());
    // The count covers the whole test so far, every demo tick included.
    EXPECT_EQ(sim.RequestCount(), 0) << "the demo never reaches the wire";

    // Started again, the close stops it.
    w->DemoMode->trigger();
    ASSERT_TRUE(w->DemoRunning());
    // Escape closes the panel, and closing stops a running demo.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->DemoRunning());
    EXPECT_EQ(sim.RequestCount(), 0);
}

TEST_F(MonitorDemoAndReport, OnlineThereIsNoDemo) {
    CommOnline = true;
    PanelOffline = false;
    sim.SetRegister(1, 109, 0);
    TMoni w{TestLine()};
    w.show();
    // Online, the demo command is disabled and the other commands are enabled.
    EXPECT_FALSE(w.DemoMode->isEnabled());
    for (QAction *a : {w.StartB, w.OpenFileButton, w.SaveFileButton, w.PrintButton})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // Calling the click handler directly still starts nothing.
    w.DemoModeClick();
    EXPECT_FALSE(w.DemoRunning());
    // Opening online and pressing the demo sends no request; nothing is polled before Start.
    EXPECT_EQ(sim.RequestCount(), 0);
}

TEST(MonitorReadoutReport, ThreeBoxesNodesInNetworkModeAndNeverMonitorFour) {
    // Index 0 is unused and only 1 to 3 are filled; the array has no slot for a fourth monitor at
    // all.
    std::array<MonitorReadout, 4> m;
    m[1] = {QStringLiteral("Output Frequency"), QStringLiteral("Node 003"), QStringLiteral("30.00"),
            QStringLiteral("Hz")};
    // An empty unit leaves a trailing space after the value, as the MEMO2 check shows.
    m[2] = {QStringLiteral("NOT USED"), QStringLiteral("Node 007"), QStringLiteral("12.5"), QString()};
    // A "-" value is printed as it stands, followed by its unit.
    m[3] = {QStringLiteral("PID Input"), QStringLiteral("Node 003"), QStringLiteral("-"),
            QStringLiteral("%")};
    for (bool network : {false, true}) {
        SCOPED_TRACE(network);
        TPAP PAP;
        // Leftovers in the fourth box must be cleared by the fill.
        PAP.TITLE4 = QStringLiteral("left over");
        PAP.MEMO4 = QStringList{QStringLiteral("left over")};
        FillMonitorReadoutReport(PAP, m, network);
        EXPECT_EQ(PAP.ReportTitle, QStringLiteral("Monitor Readout Report"));
        EXPECT_EQ(PAP.Title1, QStringLiteral("MONITOR SIGNAL 1"));
        EXPECT_EQ(PAP.Title3, QStringLiteral("MONITOR SIGNAL 3"));
        // In network mode a blank line and the node line follow the signal line, so each memo
        // grows from 3 lines to 5.
        const QStringList node =
            network ? QStringList{QString(), QStringLiteral("NETWORK NODE: Node 003")} : QStringList();
        EXPECT_EQ(PAP.MEMO1, QStringList{QStringLiteral("SIGNAL: Output Frequency")}
                                 << node << QString() << QStringLiteral("CURRENT VALUE: 30.00 Hz"));
        EXPECT_EQ(PAP.MEMO2.last(), QStringLiteral("CURRENT VALUE: 12.5 "));
        EXPECT_EQ(PAP.MEMO3.last(), QStringLiteral("CURRENT VALUE: - %")) << "no reference, no division";
        EXPECT_EQ(PAP.MEMO2.size(), network ? 5 : 3);
        EXPECT_TRUE(PAP.TITLE4.isEmpty());
        EXPECT_TRUE(PAP.MEMO4.isEmpty());
        // NETWN is "-" in both modes.
        EXPECT_EQ(PAP.NETWN, QStringLiteral("-"));
        EXPECT_EQ(PAP.FootTitle, TPAP::FooterLine());
    }
}

TEST_F(MonitorDemoAndReport, WithoutAPrinterTheReportAndThePidGraphPrintToPdfFiles) {
    // The printer query now reports no printer, so the report goes to a preview and prints through
    // a PDF dialog.
    printer = false;
    auto w = Offline(0.5);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, kQuestion, MsgResult::No);
    w->print1Click();
    ASSERT_NE(w->Preview(), nullptr) << "the report is previewed without a printer";
    const QString report = dir.filePath(QStringLiteral("Monitor Readout Report.pdf"));
    // The next print dialog is accepted.
    msgs.ExpectPrintDialog(true);
    QTest::mouseClick(w->Preview()->PrintB, Qt::LeftButton);
    // The dialog opens on a PDF named after the report title, in the temporary folder.
    EXPECT_EQ(msgs.PrintDialogOpenedOn, QStringList{QStringLiteral("PDF ") + report});
    const QString text = PdfText(report);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (const char *s :
         {"Monitor Readout Report", "MONITOR SIGNAL 1", "MONITOR SIGNAL 3", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    // A QPointer turns null once the preview is deleted, which is how the wait below sees it gone
    // after Close.
    QPointer<TReportPreview> preview = w->Preview();
    preview->CloseB->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, 2000));

    // The PID graph prints straight to the file the dialog proposes, in the folder last used.
    const QString graph = dir.filePath(QStringLiteral("PID Graph.pdf"));
    // The first dialog is cancelled and the second accepted.
    msgs.ExpectPrintDialog(false).ExpectPrintDialog(true);
    w->PrintPID->trigger();
    EXPECT_FALSE(QFileInfo::exists(graph)) << "cancelled";
    w->PrintPID->trigger();
    EXPECT_EQ(msgs.PrintDialogOpenedOn.last(), QStringLiteral("PDF ") + graph);
    // A PDF file begins with "%PDF".
    EXPECT_TRUE(ReadFile(graph).startsWith("%PDF"));

    // Printer setup opens on a PDF file as well and prints nothing.
    msgs.ExpectPrintDialog(true);
    // Printer setup opens the dialog on the report's PDF name as well.
    w->SetupPrinter1->trigger();
    EXPECT_EQ(msgs.PrintDialogOpenedOn.last(),
              QStringLiteral("PDF ") + dir.filePath(QStringLiteral("Monitor Readout Report.pdf")));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(msgs.Shown.filter(QStringLiteral("message:")).isEmpty()) << "no printer message";
    // Nothing in this test went to the application printer's file.
    EXPECT_FALSE(QFileInfo::exists(pdf()));
}

TEST_F(MonitorDemoAndReport, ReportOfTheDemoPrintsToPdfWithoutMonitorFour) {
    auto w = Offline(0.5);
    w->DemoMode->trigger();
    // Three hand-driven ticks fill monitors 1, 2 and 3 with 30.50, 230.5 and 5.0.
    w->DemoTimer->stop();
    for (int tick = 0; tick < 3; ++tick)
        w->DemoTimerTimer();
    // The timer runs again so the print can be seen stopping the demo.
    w->DemoTimer->start();
    // The text the fake services hand back as the user's additional information; it must appear on
    // the page as two lines.
    services.ReportText = QStringLiteral("Cabinet 4\nLine two");
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, kQuestion, MsgResult::Yes);
        w->print1Click();
    }
    EXPECT_FALSE(w->DemoRunning()) << "printing stops the demo";
    // Yes opened the information form once, in its editable form.
    EXPECT_EQ(services.Count(QStringLiteral("ShowReportInformation: editable")), 1);
    ASSERT_NE(w->Preview(), nullptr);
    EXPECT_TRUE(w->MonitorPreviewOpen);
    EXPECT_FALSE(w->Preview()->isModal());
    // Kept above the panel by the window manager until it is closed.
    ASSERT_NE(w->Preview()->windowHandle(), nullptr);
    // The preview's window is transient for the panel's window.
    EXPECT_EQ(w->Preview()->windowHandle()->transientParent(), w->windowHandle());
    EXPECT_EQ(w->Preview()->windowTitle(), QStringLiteral("Monitor Readout Report"));
    EXPECT_EQ(w->Preview()->Preview->pageCount(), 1);
    {
        ScriptedMessages msgs;
        // While the preview is open, both a second print and Exit show the notice instead of
        // acting.
        msgs.Expect(MsgKind::Information, kPreviewOpen);
        w->print1Click();
        msgs.Expect(MsgKind::Information, kPreviewOpen);
        w->ExitButton->trigger();
    }
    EXPECT_TRUE(w->isVisible()) << "Exit waits for the preview";

    // With a printer present the page goes to the application printer, that is printed.pdf.
    w->Preview()->PrintB->click();
    ASSERT_TRUE(w->Preview()->Printed());
    const QString text = PdfText(pdf());
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    for (const char *s :
         {"Monitor Readout Report", "MONITOR SIGNAL 1", "MONITOR SIGNAL 2", "MONITOR SIGNAL 3",
          "SIGNAL: Output Frequency", "CURRENT VALUE: 30.50", "SIGNAL: Output Voltage",
          "CURRENT VALUE: 230.5", "SIGNAL: Output Current", "CURRENT VALUE: 5.0", "Cabinet 4", "Line two",
          "Date:", "Time:", "K7 Link Software - ORVI"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    // No fourth box, no torque and, with no network connection, no node line.
    for (const char *s : {"MONITOR SIGNAL 4", "Output Torque", "NETWORK NODE"})
        EXPECT_FALSE(text.contains(QLatin1String(s))) << s;
    // The date is printed as month/day/year.
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"))));
    // Copies of the PDF and grabs of the preview and the panel are kept only when K7_GRAB_DIR is
    // set.
    if (const QString path = GrabPath("monitor_report.pdf"); !path.isEmpty()) {
        QFile::remove(path);
        QFile::copy(pdf(), path);
        w->Preview()->grab().save(GrabPath("monitor_report_preview.png"));
        w->grab().save(GrabPath("monitor_demo.png"));
    }
    QPointer<TReportPreview> preview = w->Preview();
    preview->CloseB->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isNull(); }, 2000)) << "the form goes with its preview";
    EXPECT_FALSE(w->MonitorPreviewOpen);

    // No question answered Yes: no information block; the PID chart prints on its own.
    QFile::remove(pdf());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, kQuestion, MsgResult::No);
        w->PrintButton->setEnabled(true);
        w->print1Click();
    }
    // The count is still 1: the No answer skipped the information form.
    EXPECT_EQ(services.Count(QStringLiteral("ShowReportInformation")), 1);
    w->Preview()->close();
    // Lets the closed preview's pending events run before the chart prints.
    QTest::qWait(10);
    // The chart goes to the same application printer file.
    w->PrintPIDClick();
    QFile chart(pdf());
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    EXPECT_EQ(chart.read(4), "%PDF");
    if (const QString path = GrabPath("pid_chart.pdf"); !path.isEmpty()) {
        QFile::remove(path);
        QFile::copy(pdf(), path);
    }
}

TEST_F(MonitorDemoAndReport, AMonitorWithoutItsReferencePrintsADash) {
    CommOnline = true;
    PanelOffline = false;
    sim.SetRegister(1, 109, 0);
    sim.SetRegister(1, 103, 0); // no maximum frequency to take a share of
    sim.SetRegister(1, 299, 3000);
    TMoni w{TestLine()};
    w.show();
    // Monitor 1 shows PID Input, which, with the maximum frequency at 0, can only show a dash.
    w.MonSig[1]->setCurrentIndex(w.MonSig[1]->findText(QStringLiteral("PID Input")));
    w.StartB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Meters[1].V->Text() == QStringLiteral("-"); }, 10000));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, kQuestion, MsgResult::No);
        // Printing stops the running loop.
        w.PrintButton->trigger();
    }
    EXPECT_FALSE(w.LoopRunning()) << "printing stops the loop";
    ASSERT_NE(w.Preview(), nullptr);
    w.Preview()->PrintB->click();
    const QString text = PdfText(pdf());
    // The dash is printed with the percent unit and nothing computed from it.
    EXPECT_TRUE(text.contains(QStringLiteral("CURRENT VALUE: - %"))) << text.toStdString();
    w.Preview()->close();
}
