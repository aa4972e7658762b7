// The road a new user drives through the whole program, against two drives on one RS485 line
// (stations 3 and 7): online and scan the network, the keypad runs station 3, the status report of
// station 7 printed to PDF, all of station 7 read, the project saved, quit.
#include "link/netscan.h"
#include "link/netwtree.h"
#include "model/drivesize.h"
#include "panels/panel.h"
#include "panels/status.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/system.h"
#include "platform/treecombo.h"
#include "shell/warning.h"
#include "tests/shell/mainroad_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
constexpr int Station3Type = 1205, Station7Type = 430, Firmware = 129;

QString PdfText(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class EndToEnd : public MainRoadTest {
protected:
    void AddStations() override {
        sim.AddStation(3, Station3Type, Firmware);
        sim.AddStation(7, Station7Type, Firmware);
        // Station 3 waits for the keypad: terminals run it, the analog input sets its speed.
        sim.SetRegister(3, 9, 1);
        sim.SetRegister(3, 15, 3);
    }
    void Configure() override {
        SettingsStore link(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        link.WriteString(QStringLiteral("SETUP"), QStringLiteral("TYPE"), QStringLiteral("2"));
        link.Flush();
        SetSetting(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("8"));
        SetPrinterQuery([] { return true; });
        ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
        ApplicationPrinter().setOutputFileName(dir.filePath(QStringLiteral("status7.pdf")));
    }
    void TearDown() override {
        SetPrinterQuery(nullptr);
        for (int a : {3, 7})
            NetworkNodes[size_t(a)] = NodeRec();
        NetworkScanned = false;
        MainRoadTest::TearDown();
    }

    QTreeWidgetItem *TreeEntry(const QString &text) const {
        const QList<QTreeWidgetItem *> found =
            main->NETWORK->Tree()->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList TreeLines() const {
        QStringList lines;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
            lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        if (QTreeWidgetItem *root = main->NetworkRoot())
            walk(root, 0);
        return lines;
    }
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
        msgs.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::Yes);
        msgs.ExpectDialog(QStringLiteral("NETWSCAN"), QDialog::Accepted, [](QDialog &d) {
            d.show(); // the scan starts a moment after the window shows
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

    // The keypad from the main window, the safety warning first; station 3 picked in its node list,
    // serial control switched on and RUN pressed. The keypad stays open beside the main window.
    void KeypadRunsStation3() {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("Warning"), 0, [](QDialog &d) {
            auto &w = static_cast<TWarning &>(d);
            w.FormShow();
            w.CloseBtn->click();
        });
        msgs.ExpectDialog(QStringLiteral("OPERATOR"), 0, [this](QDialog &d) {
            auto &k = static_cast<TOPERATOR &>(d);
            k.show();
            ASSERT_TRUE(KeypadOpen);
            const int node3 = k.NODE1->findText(QStringLiteral("Node 003"));
            ASSERT_GE(node3, 0) << "the scanned stations are offered";
            k.NODE1->setCurrentIndex(node3);
            emit k.NODE1->activated(node3);
            EXPECT_EQ(StationAddress, 3);
            k.ON1->trigger();
            ASSERT_TRUE(QTest::qWaitFor([this] { return sim.Register(3, 9) == 2; }, 20000))
                << "serial control on";
            EXPECT_EQ(sim.Register(3, 15), 4);
            ASSERT_TRUE(QTest::qWaitFor([&k] { return k.STOP1->isEnabled(); }, 20000));
            QTest::mouseClick(k.STOP1, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([this] { return (sim.Register(3, 257) & 1) != 0; }, 20000));
            EXPECT_TRUE(QTest::qWaitFor([&k] { return k.KeypadMotorRunning; }, 20000))
                << "the next pass shows the drive running";
        });
        main->Keypad->trigger();
        ASSERT_TRUE(msgs.AllShown());
        EXPECT_TRUE(EventLog().contains("Keypad RUN command, address: 3"));
        EXPECT_EQ(sim.Register(7, 257), 0) << "station 7 untouched";
    }

    // Go! on station 7's Diagnostics entry: its status read once, then its report printed from the
    // preview to a PDF file.
    void StatusReportOfStation7() {
        const QString pdf = dir.filePath(QStringLiteral("status7.pdf"));
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("StatFault"), 0, [&msgs](QDialog &d) {
            auto &w = static_cast<TStatFault &>(d);
            w.show();
            EXPECT_EQ(w.windowModality(), Qt::WindowModal);
            EXPECT_EQ(w.NODE1->currentText(), QStringLiteral("Node 007"));
            w.StartStat->trigger();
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
        const Word marked = Word(ToRegisterUnits(OtherValue(mark), mark.Scale));
        sim.SetRegister(7, tag + MasterBaseAddress, marked);
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("NWT"), QDialog::Accepted, [](QDialog &d) {
            auto &n = static_cast<TNWT &>(d);
            n.show();
            const QList<QTreeWidgetItem *> found =
                n.NETWORK->findItems(QStringLiteral("007 K7"), Qt::MatchStartsWith | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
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
        for (int i = 1; i <= ParamCount; ++i)
            if (TransferAvailable(*ParamList[i], 0) &&
                EncodeParameterValue(i, 0) != sim.Register(7, ParamList[i]->Tag + MasterBaseAddress))
                differ << TransferCode(*ParamList[i]);
        EXPECT_EQ(differ, QStringList()) << "program memory is station 7's";
        EXPECT_FALSE(ProgramModified);
    }

    void SaveProject(const QString &path) {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(path);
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
        EXPECT_TRUE(main->close());
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_TRUE(main->ProgramEnded);
        EXPECT_FALSE(CommOnline);
    }
};
} // namespace

TEST_F(EndToEnd, ScanKeypadStatusReportReadAllSaveAndQuit) {
    ASSERT_NO_FATAL_FAILURE(OnlineAndScan());
    EXPECT_EQ(RequestsTo(0), 0) << "the broadcast address is never sent";
    ASSERT_NO_FATAL_FAILURE(KeypadRunsStation3());
    ASSERT_NO_FATAL_FAILURE(StatusReportOfStation7());
    // The keypad leaves with its close box, without the questions of its Exit.
    ASSERT_TRUE(OPERATOR->isVisible());
    OPERATOR->close();
    EXPECT_FALSE(KeypadOpen);
    ASSERT_NO_FATAL_FAILURE(ReadAllOfStation7());
    const QString project = dir.filePath(QStringLiteral("station7.K7T"));
    ASSERT_NO_FATAL_FAILURE(SaveProject(project));
    Quit();
    EXPECT_EQ(RequestsTo(0), 0);

    // The file holds station 7's model and values.
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(file.contains(DriveTypeToModelCode(Station7Type))) << file.left(400).toStdString();
}
