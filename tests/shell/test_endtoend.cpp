// The road a new user drives through the whole program, against two drives on one RS485 line
// (stations 3 and 7): online and scan the network, the monitor of station 3 from the tree with the
// keypad beside it running station 3, a trend of both stations recorded, saved and played back, the
// status report of station 7 printed to PDF, all of station 7 read, the project saved, quit.
#include "link/netscan.h"
#include "link/netwtree.h"
#include "model/drivesize.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "panels/status.h"
#include "platform/digital.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/system.h"
#include "platform/treecombo.h"
#include "tests/shell/mainroad_fixture.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"
#include "trend/trendbuffer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The firmware value shows in the tree as "Rev.#1.29", as the expected tree lines below require.
constexpr int Station3Type = 1205, Station7Type = 430, Firmware = 129;

QString PdfText(const QString &file) {
    QProcess p;
    // Writes the layout text to standard output. If pdftotext cannot be started, the result is
    // empty, and the caller's check reports that.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class EndToEnd : public MainRoadTest {
protected:
    void SetUp() override {
        // The trend recording file goes to a temporary folder of this case's own.
        oldTmp = qgetenv("TMPDIR");
        // oldTmp is saved before this assertion, so TearDown, which gtest runs even after a failed
        // SetUp, puts the old value back.
        ASSERT_TRUE(tmp.isValid());
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        // TMPDIR is changed before the base setup runs, so the program it builds already sees the
        // new folder.
        MainRoadTest::SetUp();
    }
    void AddStations() override {
        sim.AddStation(3, Station3Type, Firmware);
        sim.AddStation(7, Station7Type, Firmware);
        // Station 3 waits for the keypad: terminals run it, the analog input sets its speed.
        sim.SetRegister(3, 9, 1);
        // The keypad step later expects these two registers to change from 1 to 2 and from 3 to 4.
        sim.SetRegister(3, 15, 3);
    }
    void Configure() override {
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
        link.Flush();
        SetSetting(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("8"));
        // With the printer query answering yes and a PDF file name set, the status report of
        // station 7 prints to status7.pdf in the case folder, which StatusReportOfStation7 reads
        // back.
        SetPrinterQuery([] { return true; });
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(dir.filePath(QStringLiteral("status7.pdf")));
    }
    void TearDown() override {
        // The printer query, both node records and the scan flag are reset before the base
        // teardown, so a later test starts unscanned. TMPDIR is restored last.
        SetPrinterQuery(nullptr);
        for (int a : {3, 7})
            NetworkNodes[size_t(a)] = NodeRec();
        NetworkScanned = false;
        MainRoadTest::TearDown();
        qputenv("TMPDIR", oldTmp);
    }
    static int ItemWith(const QComboBox *combo, const QString &text) {
        // Returns -1 when no item contains the text; callers check this with ASSERT_GE.
        return combo->findText(text, Qt::MatchContains);
    }
    void PickAndGo(const QString &entry) {
        QTreeWidgetItem *item = TreeEntry(entry);
        // A failed assertion returns only from this helper; the test body wraps each step in
        // ASSERT_NO_FATAL_FAILURE so the road stops there.
        ASSERT_NE(item, nullptr) << entry.toStdString();
        main->NETWORK->Pick(item);
        main->GoNetwork->trigger();
    }

    QTreeWidgetItem *TreeEntry(const QString &text) const {
        const QList<QTreeWidgetItem *> found =
            main->NETWORK->Tree()->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList TreeLines() const {
        QStringList lines;
        // Depth-first: two spaces of indent per level, each item before its children, matching the
        // expected list in OnlineAndScan.
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
            lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        if (QTreeWidgetItem *root = main->NetworkRoot())
            walk(root, 0);
        return lines;
    }
    QTemporaryDir tmp;
    QByteArray oldTmp;

    int RequestsTo(int station) const {
        int n = 0;
        for (const drivesim::Request &r : sim.Log())
            n += !r.frame.isEmpty() && Byte(r.frame[0]) == station ? 1 : 0;
        return n;
    }

    // ---- The steps of the road

    // Online through the main window's button; the network is not scanned yet, so the program
    // offers the scan, which finds both drives of the eight addresses it probes.
    void OnlineAndScan() {
        ScriptedMessages msgs;
        AcceptSerialSetup(msgs);
        // The order matters: serial setup, then the not-scanned question answered Yes, then the
        // scan window.
        msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::Yes);
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted, [](QDialog &d) {
            d.show(); // the scan starts a moment after the window shows
            // The scan window closes itself when it finishes; the callback waits up to 60 s for
            // that before returning.
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 60000));
        });
        main->OLN->trigger();
        ASSERT_TRUE(msgs.AllShown());
        ASSERT_TRUE(CommOnline);
        ASSERT_TRUE(NetworkScanned);
        EXPECT_TRUE(main->NetworkBar->isVisibleTo(main.get()));
        EXPECT_EQ(main->StatusPanel1->text(), " ONLINE, NETWORK");
        const QString t3 = DriveTypeToText(Station3Type), t7 = DriveTypeToText(Station7Type);
        EXPECT_EQ(
            TreeLines(),
            (QStringList{NetworkRootText, "  003 K7: " + t3, "    003: Parameters", "    003: Monitors",
                         "    003: Trend Recorder", "    003: Diagnostics", "    003: Firmware Rev.#1.29",
                         "  007 K7: " + t7, "    007: Parameters", "    007: Monitors",
                         "    007: Trend Recorder", "    007: Diagnostics", "    007: Firmware Rev.#1.29"}));
        EXPECT_EQ(EventLog().last(), "Network scan succesful");
    }

    // Go! on station 3's Monitors entry: the panel shows its output frequency; the panel's Keypad
    // command opens the keypad beside it, which switches serial control on, runs the drive and sets
    // 30 Hz, and the meter follows. The panel's Stop closes the keypad with it.
    void MonitorAndKeypadRunStation3() {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("Moni"), 0, [this](QDialog &d) {
            auto &m = static_cast<TMoni &>(d);
            m.show();
            EXPECT_EQ(m.windowModality(), Qt::WindowModal) << "modal over the main window only";
            EXPECT_EQ(m.windowTitle(), QStringLiteral("K7 Monitor Panel : ONLINE"));
            EXPECT_EQ(m.Node[1]->currentText(), QStringLiteral("Node 003"));
            // Channel 1's signal is picked by part of its name, so a change in the wording around
            // it does not break the lookup.
            const int frequency = ItemWith(m.MonSig[1], QStringLiteral("Output Frequency"));
            ASSERT_GE(frequency, 0);
            m.MonSig[1]->setCurrentIndex(frequency);
            m.StartB->trigger();
            // The keypad is opened only after the monitor loop is confirmed running.
            ASSERT_TRUE(QTest::qWaitFor([] { return MonitorRunning; }, 20000));

            m.DigitalOperator1->trigger();
            ASSERT_TRUE(QTest::qWaitFor([] { return KeypadOpen && OPERATOR->isVisible(); }, 20000));
            TOPERATOR &k = *OPERATOR;
            EXPECT_EQ(k.parent(), nullptr) << "a window of its own, beside the modal panel";
            EXPECT_EQ(k.NODE1->currentText(), QStringLiteral("Node 003"));
            k.ON1->trigger();
            // Each register change is waited for, because the keypad writes to the drive
            // asynchronously.
            ASSERT_TRUE(QTest::qWaitFor([this] { return sim.Register(3, 9) == 2; }, 20000))
                << "serial control on";
            EXPECT_EQ(sim.Register(3, 15), 4);
            ASSERT_TRUE(QTest::qWaitFor([&k] { return k.CREF->Active() && k.STOP1->isEnabled(); }, 20000));
            QTest::mouseClick(k.STOP1, Qt::LeftButton);
            // The reference is set only after bit 0 of register 257 is seen set, so the writes
            // reach the drive in that order.
            ASSERT_TRUE(QTest::qWaitFor([this] { return (sim.Register(3, 257) & 1) != 0; }, 20000));
            k.REF1->setText(QStringLiteral("30.00"));
            k.REF1Exit();
            // 30.00 typed into the reference arrives as 3000, two decimal places held as an
            // integer.
            ASSERT_TRUE(QTest::qWaitFor([this] { return sim.Register(3, 258) == 3000; }, 20000));
            EXPECT_TRUE(QTest::qWaitFor([&k] { return k.KeypadMotorRunning; }, 20000));
            EXPECT_TRUE(
                QTest::qWaitFor([&m] { return m.Meters[1].V->Text() == QStringLiteral("30.00"); }, 20000))
                << m.Meters[1].V->Text().toStdString();
            m.StopB->trigger();
            // Stopping is synchronous: the flag is already clear when trigger returns.
            EXPECT_FALSE(MonitorRunning);
            m.close();
        });
        PickAndGo(QStringLiteral("003: Monitors"));
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_EQ(StationAddress, 3);
        EXPECT_TRUE(EventLog().contains("Keypad RUN command, address: 3"));
        // The same register on station 7 is still 0, so the keypad wrote to station 3 only.
        EXPECT_EQ(sim.Register(7, 257), 0) << "station 7 untouched";
        EXPECT_FALSE(OPERATOR->isVisible());
        EXPECT_FALSE(KeypadOpen);
    }

    // Go! on station 3's Trend Recorder entry: channel 1 the output frequency of station 3, channel 2
    // that of station 7, recorded while the keypad stays beside; saved as a trend file, then played
    // back from it.
    void TrendOfBothStations(const QString &path) {
        // Filled inside the dialog callback by reference, and checked against the saved file after
        // the dialog has closed.
        int recorded = 0;
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("Oscilloscope"), 0, [&](QDialog &d) {
            auto &o = static_cast<TOscilloscope &>(d);
            o.show();
            EXPECT_EQ(o.windowModality(), Qt::WindowModal) << "modal over the main window only";
            // Channels are numbered 1 and 2 in Signal and NODE; channel 1 follows station 3 and
            // channel 2 follows station 7.
            for (int n : {1, 2}) {
                const int frequency = ItemWith(o.Signal[size_t(n)], QStringLiteral("Output Freq"));
                ASSERT_GE(frequency, 0);
                o.Signal[size_t(n)]->setCurrentIndex(frequency);
                const int node = o.NODE[size_t(n)]->findText(n == 1 ? "Node 003" : "Node 007");
                ASSERT_GE(node, 0);
                o.NODE[size_t(n)]->setCurrentIndex(node);
            }
            // Recording is switched on before acquisition starts.
            o.Recording1->trigger();
            ASSERT_TRUE(o.Session().TrendRecorderOn);
            o.Start1->trigger();
            // Waits up to 30 s for at least 10 good sweeps, so the file checks below have data.
            ASSERT_TRUE(QTest::qWaitFor([&o] { return o.Acquisition().GoodSweeps() >= 10; }, 30000));
            o.Stop1->trigger();
            EXPECT_FALSE(o.Acquiring());
            o.Recording_off1->trigger();
            // The point count is read after recording is switched off, so it is the final count
            // that must be saved and played back.
            recorded = o.Buffer()->PointCount();
            msgs.Expect(MsgKind::Information, QStringLiteral("Save recording?"), MsgResult::Yes);
            msgs.ExpectSaveFile(path);
            o.SaveRecord1->trigger();
            EXPECT_TRUE(QFileInfo(path).isFile());

            // The OSCTRANSFER dialog answers 2 and the open dialog then gives the saved file.
            msgs.ExpectDialog(QStringLiteral("OSCTRANSFER"), 2);
            msgs.ExpectOpenFile(path);
            o.Playback1->trigger();
            EXPECT_TRUE(o.TrendPlaybackShown);
            EXPECT_TRUE(o.windowTitle().contains(QFileInfo(path).fileName()))
                << o.windowTitle().toStdString();
            EXPECT_EQ(o.Buffer()->PointCount(), recorded) << "every recorded sweep plays back";
            o.CloseB->trigger();
        });
        PickAndGo(QStringLiteral("003: Trend Recorder"));
        ASSERT_TRUE(msgs.AllShown());
        ASSERT_GE(recorded, 10);

        // Station 3 runs at 30 Hz, station 7 stands still.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.contains(";TM="))
                lines << QString::fromLatin1(l);
        // One ";TM=" line per recorded point.
        ASSERT_EQ(lines.size(), recorded);
        const auto field = [](const QString &line, int n) {
            // Fields are 12 characters wide and each value is 8 characters from offset 3: channel
            // 1 at 3..10, channel 2 at 15..22.
            return line.mid((n - 1) * 12 + 3, 8).toDouble();
        };
        for (const QString &line : lines) {
            EXPECT_NEAR(field(line, 1), 30.0, 0.01) << line.toStdString();
            EXPECT_NEAR(field(line, 2), 0.0, 0.01) << line.toStdString();
        }
        EXPECT_FALSE(KeypadOpen) << "the trend window closes the keypad with it";
    }

    // Go! on station 7's Diagnostics entry: its status read once, then its report printed from the
    // preview to a PDF file.
    void StatusReportOfStation7() {
        const QString pdf = dir.filePath(QStringLiteral("status7.pdf"));
        ScriptedMessages msgs;
        // msgs is captured so the print confirmation can be expected only once the status read has
        // finished, just before Print is pressed.
        msgs.ExpectDialog(QStringLiteral("StatFault"), 0, [&msgs](QDialog &d) {
            auto &w = static_cast<TStatFault &>(d);
            w.show();
            EXPECT_EQ(w.windowModality(), Qt::WindowModal);
            EXPECT_EQ(w.NODE1->currentText(), QStringLiteral("Node 007"));
            w.StartStat->trigger();
            // The status read is a loop that stops by itself; its end is waited for before
            // printing.
            ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.LoopRunning(); }, 30000));
            msgs.Expect(MsgKind::Confirmation,
                        QStringLiteral("Add user information to status read-out report?"), MsgResult::No);
            w.PrintB->trigger();
            ASSERT_NE(w.Preview(), nullptr);
            w.Preview()->PrintB->click();
            EXPECT_TRUE(w.Preview()->Printed());
            w.Preview()->CloseB->click();
            w.close();
        });
        QTreeWidgetItem *entry = TreeEntry(QStringLiteral("007: Diagnostics"));
        ASSERT_NE(entry, nullptr);
        main->NETWORK->Pick(entry);
        main->GoNetwork->trigger();
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_EQ(StationAddress, 7);
        const QString text = PdfText(pdf);
        // An empty result means either the tool is missing or nothing was printed; the message
        // names both.
        ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
        for (const char *s : {"Status and Fault Diagnostics Report", "K7 Drive Status", "- STOPPED",
                              "No Faults are currently active", "Node 007"})
            EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
    }

    // Read all from the main window: the node picked in the network tree window, the program takes
    // over station 7's model and its values.
    void ReadAllOfStation7() {
        ParamRec &mark = *ParamList[NumberRows().front()];
        const int tag = mark.Tag;
        // Seeds station 7 with a register value the test chose, converted to register units with
        // the parameter's scale, so the comparison below checks a value set by the test.
        const Word marked = Word(ToRegisterUnits(OtherValue(mark), mark.Scale));
        sim.SetRegister(7, tag + MasterBaseAddress, marked);
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("NWT"), QDialog::Accepted, [](QDialog &d) {
            auto &n = static_cast<TNWT &>(d);
            n.show();
            const QList<QTreeWidgetItem *> found =
                n.NETWORK->findItems(QStringLiteral("007 K7"), Qt::MatchStartsWith | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            // The item is scrolled into view first so that the click at the centre of its
            // rectangle lands on it.
            n.NETWORK->scrollToItem(found.first());
            QTest::mouseClick(n.NETWORK->viewport(), Qt::LeftButton, {},
                              n.NETWORK->visualItemRect(found.first()).center());
            n.SelectDrive->click();
        });
        main->Readsettingsfromdrive1->trigger();
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_EQ(StationAddress, 7);
        EXPECT_EQ(DriveType, Station7Type);
        EXPECT_EQ(EventLog().last(), "Read settings from drive, address: 7");
        EXPECT_EQ(main->StatusPanel2->text(), " " + DriveTypeToText(Station7Type));
        QStringList differ;
        // Every parameter that can be transferred must encode to the same value as station 7's
        // register at tag + MasterBaseAddress; any that differ are listed by transfer code.
        for (int i = 1; i <= ParamCount; ++i)
            if (TransferAvailable(*ParamList[i], 0) &&
                EncodeParameterValue(i, 0) != sim.Register(7, ParamList[i]->Tag + MasterBaseAddress))
                differ << TransferCode(*ParamList[i]);
        EXPECT_EQ(differ, QStringList()) << "program memory is station 7's";
        // A fresh read leaves the program unmodified.
        EXPECT_FALSE(ProgramModified);
    }

    void SaveProject(const QString &path) {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(path);
        // The project-information expectations follow the save-file expectation, in the order the
        // save raises them.
        NoProjectInformation(msgs);
        main->SaveDriveFile1->trigger();
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(CurrentFileName, path);
        EXPECT_EQ(EventLog().last(), "Save File: " + path);
    }

    void Quit() {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("End K7 Link Software?"), MsgResult::OK);
        // close() returns true only because the confirmation is answered OK; ending the program
        // takes communication offline.
        EXPECT_TRUE(main->close());
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(main->ProgramEnded);
        EXPECT_FALSE(CommOnline);
    }
};
} // namespace

TEST_F(EndToEnd, ScanMonitorKeypadTrendStatusReportReadAllSaveAndQuit) {
    // Each step relies on what the step before left behind: the scan builds the tree, and the read
    // of station 7 gives the project that is saved.
    ASSERT_NO_FATAL_FAILURE(OnlineAndScan());
    // Checked after the scan and again after Quit, so no frame is sent to address 0 on the whole
    // road.
    EXPECT_EQ(RequestsTo(0), 0) << "the broadcast address is never sent";
    ASSERT_NO_FATAL_FAILURE(MonitorAndKeypadRunStation3());
    ASSERT_NO_FATAL_FAILURE(TrendOfBothStations(dir.filePath(QStringLiteral("both.K7O"))));
    ASSERT_NO_FATAL_FAILURE(StatusReportOfStation7());
    ASSERT_NO_FATAL_FAILURE(ReadAllOfStation7());
    const QString project = dir.filePath(QStringLiteral("station7.K7T"));
    ASSERT_NO_FATAL_FAILURE(SaveProject(project));
    Quit();
    EXPECT_EQ(RequestsTo(0), 0);

    // The file holds station 7's model and values.
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromLatin1(f.readAll());
    // The saved project must name station 7's model code; on failure the first 400 characters of
    // the file are printed.
    EXPECT_TRUE(file.contains(DriveTypeToModelCode(Station7Type))) << file.left(400).toStdString();
}
