// The trend recorder's Start on the real master against the simulated drive: its reference reads
// made by the reader, a window closed while they wait, Start and the caption after a lost link,
// the controls of a run and the recorder's count after a new header.
#include "link/errform.h"
#include "link/linkport.h"
#include "link/registers.h"
#include "link/serial.h"
#include "platform/digital.h"
#include "platform/pagecontrol.h"
#include "platform/stripchart.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_line.h"
#include "tests/trend/trend_fixture.h"
#include "trend/acquisition.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

constexpr int ItemFrequency = 2, ItemCurrent = 5;
constexpr int RegFrequency = 292;

const QString StartOffline = QStringLiteral("Trend Recorder Start Command is only available ONLINE!\r\r"
                                            "Connect the drive and go ONLINE from the main window.");
const QString Caption = QStringLiteral("Trend Recorder ORVI K7 Link Software");

class TrendStart : public TrendWindowTest {
protected:
    std::vector<int> ReadRegisters() const {
        std::vector<int> out;
        for (const drivesim::Request &r : sim.Log())
            if (r.frame.size() == 8 && Byte(r.frame[1]) == 3)
                out.push_back(Byte(r.frame[2]) << 8 | Byte(r.frame[3]));
        return out;
    }
    // The controls that a run locks, each as a stopped window has it.
    void ExpectStoppedControls(const char *when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(w->Start1->isEnabled());
        EXPECT_FALSE(w->Stop1->isEnabled());
        const TTrendPlayback &p = *w->TrendPlayer;
        for (QAction *a : {w->Playback1, w->SampleRate, w->ShowRealValues, w->NormalModeOn1, w->CursorModeOn1,
                           w->ZoomModeOn1, w->ScrollModeOn1, p.Forward1, p.FastForward1, p.HomeStartPoint1,
                           p.FastReverse1, p.Reverse1, p.AutomaticPlayback1})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(w->PageControl1->widget(TOscilloscope::ScalingPage)->isEnabled());
        EXPECT_TRUE(w->SampleBox->isEnabled());
        EXPECT_TRUE(w->RealVal->isEnabled());
        EXPECT_TRUE(w->PLAYBACKBAR->isEnabled());
        EXPECT_TRUE(w->Signal[1]->isEnabled());
    }
};

} // namespace

TEST_F(TrendStart, TheClickSendsNothingItselfAndTheReaderReadsTheReferencesFirst) {
    Choose(1, ItemFrequency);
    w->StartBClick();
    EXPECT_EQ(sim.RequestCount(), 0) << "the click returns before anything is on the wire";
    EXPECT_TRUE(w->Acquiring());
    EXPECT_TRUE(TrendRunning);
    EXPECT_TRUE(sched.ReaderRunning(ReaderRole::Trend));
    ASSERT_TRUE(WaitSweeps(2));
    w->StopBClick();
    const std::vector<int> reads = ReadRegisters();
    ASSERT_GE(reads.size(), 5u);
    EXPECT_EQ((std::vector<int>(reads.begin(), reads.begin() + 5)),
              (std::vector<int>{RegMaxFrequency, RegMotorRatedCurrent, RegMotorRatedVoltage, RegFrequency,
                                RegFrequency}));
    EXPECT_FLOAT_EQ(SlotMaxFrequency[1], 60.0f);
    EXPECT_FLOAT_EQ(SlotMotorCurrent[6], 4.2f);
    EXPECT_FLOAT_EQ(SlotMotorVoltage[3], 230.0f);
    EXPECT_EQ(sim.OverlapCount(), 0);
}

// Escape, the close box and Exit while a reference read waits on a drive that never answers: no
// error window and no failed-start message after the close, and the window opened again has the
// controls of a stopped window.
TEST_F(TrendStart, AWindowClosedWhileItsReferenceReadWaitsShowsNothingOfItAndOpensStopped) {
    struct Road {
        const char *name;
        std::function<void(TOscilloscope &)> close;
    };
    const std::vector<Road> roads{
        {"Escape", [](TOscilloscope &o) { QTest::keyClick(&o, Qt::Key_Escape); }},
        {"close box", [](TOscilloscope &o) { o.close(); }},
        {"Exit", [](TOscilloscope &o) { o.CloseB->trigger(); }},
    };
    drivesim::Faults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        if (!w->isVisible())
            w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        Choose(1, ItemFrequency);
        const int before = sim.RequestCount();
        // The close comes once the first reference read is on the wire, wherever the click waits.
        QTimer watch;
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, w.get(), [&] {
            if (sim.RequestCount() > before) {
                watch.stop();
                road.close(*w);
            }
        });
        watch.start();
        w->StartBClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible() && !w->Acquiring(); }, 15000));
        // Long enough for what the read had left: its attempts and its error window.
        QTest::qWait(400);
        EXPECT_FALSE(AnyTransactionPending());
        EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join('|').toStdString();
        EXPECT_FALSE(TrendRunning);
        w->show();
        ExpectStoppedControls("shown again");
        for (int r : ReadRegisters())
            EXPECT_NE(r, RegFrequency) << "no channel is read";
    }
}

// A link lost since the window opened: Start says at once that it needs the link and how to get
// it back, every time, and sends nothing; the caption says OFFLINE until the program is online.
TEST_F(TrendStart, StartOfflineAnswersAtOnceAndTheCaptionFollowsThePort) {
    Choose(1, ItemFrequency);
    EXPECT_EQ(w->windowTitle(), Caption);
    CommOnline = false;
    w->ElapsedtimeTimer(); // the window's clock looks at the port every second
    EXPECT_EQ(w->windowTitle(), Caption + QStringLiteral(" : OFFLINE"));
    for (int i = 0; i < 2; ++i) {
        msgs.Expect(MsgKind::Information, StartOffline);
        w->Start1->trigger();
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_FALSE(w->Acquiring());
        EXPECT_TRUE(w->Start1->isEnabled());
    }
    EXPECT_EQ(sim.RequestCount(), 0);
    CommOnline = true;
    w->ElapsedtimeTimer();
    EXPECT_EQ(w->windowTitle(), Caption);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(1));
    w->StopBClick();
}

// Recorder On follows the port as Start does: while the program is OFFLINE, whether it went so
// while the window rested or a run lost its device, F8 arms nothing and the command is off; once
// the program is online again, F8 records.
TEST_F(TrendStart, RecorderOnFollowsTheProgramOnlineStateAndF8ArmsNothingOffline) {
    const QString offline = QStringLiteral("Recorder On Command is only available ONLINE!\r\r"
                                           "Connect the drive and go ONLINE from the main window.");
    Choose(1, ItemFrequency);
    const QString recording = w->Session().RecordFile.Path();
    auto f8 = [&] {
        if (!w->isActiveWindow()) {
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        }
        QTest::keyClick(w.get(), Qt::Key_F8);
    };
    auto expectOff = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(w->Recording1->isEnabled());
        f8(); // no message: the command is off
        EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
        EXPECT_FALSE(w->Session().TrendRecorderOn);
        EXPECT_FALSE(QFileInfo::exists(recording));
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" : OFFLINE")));
    };
    ASSERT_TRUE(w->Recording1->isEnabled());

    // Gone OFFLINE while the window rests: F8 before the window's clock has looked at the port is
    // answered with the message, and from then on the command is off.
    CommOnline = false;
    msgs.Expect(MsgKind::Information, offline);
    f8();
    EXPECT_TRUE(msgs.AllShown());
    expectOff("resting");
    w->ElapsedtimeTimer();
    expectOff("resting, after the clock");
    CommOnline = true;
    w->ElapsedtimeTimer();
    EXPECT_TRUE(w->Recording1->isEnabled());

    // The adapter pulled out during a run: the run ends as Stop, and Recorder On stays off.
    auto gone = std::make_unique<drivesim::DriveSim>();
    gone->AddStation(1);
    gone->SetRegister(1, RegMaxFrequency, 6000);
    gone->Start();
    const QString device = gone->DevicePath();
    port.OpenCommPort(0, device);
    ASSERT_TRUE(port.PortOpen());
    w->StartBClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Acquiring() && w->Acquisition().GoodSweeps() >= 2; }, 10000));
    msgs.Expect(MsgKind::Error,
                QStringLiteral("The serial device %1 is no longer available: it was removed or has failed.\r"
                               "Communication is OFFLINE. Connect the device again and go ONLINE.")
                    .arg(device));
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Acquiring() && msgs.AllShown(); }, 10000));
    ASSERT_FALSE(CommOnline);
    EXPECT_TRUE(w->Start1->isEnabled()) << "ended as Stop ends it";
    EXPECT_TRUE(w->SaveRecord1->isEnabled());
    expectOff("after a lost link");

    // ONLINE again: the command is back at the window's next look at the port, and F8 records.
    port.OpenCommPort(0, sim.DevicePath());
    ASSERT_TRUE(port.PortOpen());
    CommOnline = true;
    w->ElapsedtimeTimer();
    EXPECT_TRUE(w->Recording1->isEnabled());
    f8();
    EXPECT_TRUE(w->Session().TrendRecorderOn);
    QFile f(recording);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 42);
    w->Recording_off1->trigger();
}

TEST_F(TrendStart, TheLostLinkSignLeavesTheAxisLabelsFree) {
    w->resize(1016, 680);
    QCoreApplication::processEvents();
    Choose(1, ItemFrequency);
    Choose(2, ItemCurrent);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(2));
    drivesim::Faults silent;
    silent.silent = true;
    silent.count = 1000;
    sim.AimFaults(1, 295, silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->COMMLOSTLABEL->isVisibleTo(w.get()); }, 15000));
    QCoreApplication::processEvents();
    // The Y axis labels ("120.00" at the top) lie left of the plot, the time labels below it.
    const QRectF plot = w->OSC1->PlotRect();
    EXPECT_TRUE(plot.contains(QRectF(w->COMMLOSTLABEL->geometry())))
        << "sign " << w->COMMLOSTLABEL->geometry().x() << "," << w->COMMLOSTLABEL->geometry().y() << " plot "
        << plot.x() << "," << plot.y();
    w->grab().save(dir.filePath(QStringLiteral("lost.png")));
    if (qEnvironmentVariableIsSet("K7_SHOTS"))
        w->grab().save(QString::fromLocal8Bit(qgetenv("K7_SHOTS")) + QStringLiteral("/trend-lost.png"));
    w->StopBClick();
}

TEST_F(TrendStart, ShowRealValuesOnTheAxisPageIsOffDuringARunAsTheCommandIs) {
    Choose(1, ItemFrequency);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(1));
    EXPECT_FALSE(w->ShowRealValues->isEnabled());
    EXPECT_FALSE(w->RealVal->isEnabled());
    w->StopBClick();
    EXPECT_TRUE(w->RealVal->isEnabled());
    ExpectStoppedControls("after Stop");
}

// Recorder On after a recording of 30 lines that is not kept: the new file holds none, and the
// count says so at once and through a run whose trigger never opens.
TEST_F(TrendStart, RecorderOnShowsTheNewFilesCountOfNought) {
    Choose(1, ItemFrequency);
    w->Recording1->trigger();
    ASSERT_TRUE(w->Session().TrendRecorderOn);
    for (int i = 0; i < 30; ++i)
        w->WriteTrendSample(i, 1, 2, 3, 4, 5);
    EXPECT_EQ(w->POSREADOUT->Value(), 30);
    w->Recording_off1->trigger();
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::No);
    w->Recording1->trigger();
    ASSERT_TRUE(w->Session().TrendRecorderOn);
    EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, 0);
    EXPECT_EQ(w->POSREADOUT->Value(), 0);
    w->Triggerchannel->setCurrentIndex(1);
    w->TRIGGERLEV->setText(QStringLiteral("1000"));
    w->StartBClick();
    const int before = sim.RequestCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.RequestCount() > before + 10; }, 10000));
    EXPECT_EQ(w->POSREADOUT->Value(), 0);
    w->StopBClick();
    EXPECT_EQ(w->POSREADOUT->Value(), 0);
}

// The old recording fills the disk; Recorder On, the old one not kept: it goes first, so the new
// header finds room.
TEST_F(TrendStart, ARearmWithNoRoomForTwoFilesFreesTheOldOneThatMayGo) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    qputenv("TMPDIR", QFile::encodeName(disk.Path(QString())));
    ASSERT_TRUE(w->Session().RecordFile.Path().startsWith(disk.Path(QString())));
    Choose(1, ItemFrequency);
    w->Recording1->trigger();
    ASSERT_TRUE(w->Session().TrendRecorderOn);
    for (int i = 0; i < 40; ++i)
        w->WriteTrendSample(i, 1, 2, 3, 4, 5);
    w->Recording_off1->trigger();
    ASSERT_TRUE(disk.Fill());
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::No);
    w->Recording1->trigger();
    EXPECT_TRUE(msgs.AllShown()) << msgs.Shown.join('|').toStdString();
    EXPECT_TRUE(w->Session().TrendRecorderOn);
    EXPECT_TRUE(w->Session().RecordFile.TrendRecordFileOpen);
    EXPECT_EQ(w->Session().RecordFile.TrendRecordedSamples, 0);
    QFile f(w->Session().RecordFile.Path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 42) << "the header alone";
    w->Session().RecordFile.Close();
    qputenv("TMPDIR", dir.path().toLocal8Bit());
}
