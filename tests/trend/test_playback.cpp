// Playing a recording back: the Open road with its reading pass, the switch to the file's drive
// model, the plotting of the kept samples against their time of day, and the transport.
#include "link/ctrlsel.h"
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscil.h"
#include "trend/playback.h"
#include "trend/trendfile.h"
#include "trend/trendload.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Shown when a load ends with nothing to play: after an earlier error, an abort or a refused file.
const QString NoData = QStringLiteral("File contains no data!");
const QString SignalDataError = QStringLiteral("Error Trend Recorder signal data , line : 24!");
// The day of every written file; the header's date text, the files' modification time and Day all
// use it.
const QDate FileDay(2026, 3, 10);

// A header with six signals, each named x with a maximum of 100. items[n] is channel n's signal
// index, where 0 means no signal; items[0] is not used.
TrendFileHeader Header(int type, int firmware, std::array<int, 7> items) {
    TrendFileHeader h;
    h.Date = QStringLiteral("03/10/26");
    h.DriveType = type;
    h.FirmwareNo = Word(firmware);
    for (int n = 1; n <= 6; ++n) {
        h.SignalNames[size_t(n)] = QStringLiteral("x");
        h.SignalItems[size_t(n)] = items[size_t(n)];
        h.Max[size_t(n)] = 100;
    }
    return h;
}

// One data line at `time` of day, 88 characters, or 84 without its milliseconds.
QByteArray DataLine(double v, const QTime &time, bool shortLine = false) {
    // Channels 1 and 3 carry v and the others fixed numbers, so tests can tell the plotted
    // channels apart.
    const QString line = TrendFileDataLine({v, 2, v, 4, 5, 6}, time);
    // The short form keeps the first 83 characters and ends with ';', the 84-character layout the
    // reader takes as having no milliseconds.
    return (shortLine ? line.left(83) + QLatin1Char(';') : line).toLatin1() + "\r\n";
}

// Time of day on FileDay in the program's day count, the unit of the chart's X values;
// SecondInDays turns seconds into that unit.
double Day(const QTime &t) {
    return DateTimeToDays(QDateTime(FileDay, t));
}

// Each test starts with a shown window on a known model selection. The program folder and settings
// file sit inside a temporary folder, messages are scripted, and fake services log events and
// count calls.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        oldProgramDir = ProgramDir;
        // Flash files are scanned from ProgramDir, so a test can place a flash file here without
        // touching the real program folder.
        ProgramDir = dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(ProgramDir));
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        ControlMode = 0;
        // Tests in which a load must leave the model alone compare against Selection{100, 1, 0,
        // 1205}, which is this selection.
        SelectTwentyP4();
        TrendOffline = false;
        TrendRunning = false;
        w = std::make_unique<TOscilloscope>(TestLine());
        w->show();
    }
    // The event log without the window's activations, which every show writes.
    QStringList Logged() const {
        // Every show logs the activation line, so removing it leaves only the events the load
        // itself wrote.
        QStringList lines = services.EventLog;
        lines.removeAll(QStringLiteral("Trend Recorder: ACTIVATED"));
        return lines;
    }
    void TearDown() override {
        w.reset();
        // Every message a test queued must have been shown by its end; this is checked here, after
        // the window is gone.
        EXPECT_TRUE(msgs.AllShown());
        InitControlTables();
        CommOnline = false;
        ProgramDir = oldProgramDir;
        qputenv("TMPDIR", oldTmp);
    }
    // 20P4 with the standard firmware 1.00, its tables built.
    static void SelectTwentyP4() {
        FirmwareNo = 100;
        FirmwareIndex = ScannedFirmwareIndex = 1;
        DriveSizeIndex = ScannedDriveSizeIndex = 0;
        DriveType = 1205;
        // ProgramModified is cleared after the rebuild, so each test begins with unmodified
        // program memory.
        RebuildDriveTables(true);
        ProgramModified = false;
    }
    struct Selection {
        int firmwareNo, firmwareIndex, sizeIndex, type;
        // The defaulted comparison lets EXPECT_EQ compare a whole selection and report a mismatch.
        bool operator==(const Selection &) const = default;
    };
    static Selection Current() { return {FirmwareNo, FirmwareIndex, DriveSizeIndex, DriveType}; }

    // Writes the header lines and then the data exactly as given, so tests can plant malformed
    // lines.
    QString Write(const QString &name, const TrendFileHeader &h, const QByteArray &data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &line : TrendFileHeaderLines(h))
            f.write(line.toLatin1() + "\r\n");
        f.write(data);
        f.flush();
        // A fixed modification time on FileDay, so nothing depends on when the test runs.
        EXPECT_TRUE(f.setFileTime(QDateTime(FileDay, QTime(12, 0)), QFileDevice::FileModificationTime));
        return path;
    }
    // `count` lines 0.1 s apart from 10:00:00.
    static QByteArray Lines(int count, bool shortLines = false) {
        // Values run from 0 to 99, within each header's maximum of 100; Lines(50) thus spans
        // 10:00:00.0 to 10:00:04.9.
        QByteArray data;
        for (int i = 0; i < count; ++i)
            data += DataLine(i % 100, QTime(10, 0).addMSecs(100 * i), shortLines);
        return data;
    }
    struct Message {
        MsgKind kind;
        QString text;
        MsgResult answer = MsgResult::OK;
    };
    // Open, a file from disk, and the messages that follow the file dialog.
    void OpenFromDisk(const QString &path, std::initializer_list<Message> then = {}) {
        // The transfer dialog answers 2 to load from disk; elsewhere 1 takes the last recording
        // and 0 cancels. The file dialog then returns path, and the listed messages must follow in
        // this order.
        msgs.ExpectDialog(QStringLiteral("OSCTRANSFER"), 2);
        msgs.ExpectOpenFile(path);
        for (const Message &m : then)
            msgs.Expect(m.kind, m.text, m.answer);
        // Triggering runs the whole load before it returns, so tests check the result right after.
        w->Playback1->trigger();
    }
    TTrendPlayback &P() { return *w->TrendPlayer; }
    // Points and X read the chart buffer: the number of plotted samples, and the time of sample i
    // in days.
    int Points() const { return w->Buffer()->PointCount(); }
    double X(int i) const { return w->Buffer()->PointTime(i); }

    QTemporaryDir dir;
    QByteArray oldTmp;
    QString oldProgramDir;
    ScriptedMessages msgs;
    FakeServices services;
    std::unique_ptr<TOscilloscope> w;
};

} // namespace

// A file of model 430 with firmware 129, opened while the program holds another model and an
// unsaved change. The save offer comes once; then the model, its scanned indexes and the parameter
// defaults are taken from the file before it plays.
TEST_F(Playback, AFileOfAnotherModelSwitchesTheProgramToItAfterTheSaveQuestion) {
    const QString path = Write(QStringLiteral("run.K7O"), Header(430, 129, {0, 1, 0, 6, 0, 0, 0}), Lines(50));
    // Program memory with an unsaved change.
    ParamRec &marked = *ParamList[1];
    // One parameter moved off its default is the change the switch must discard.
    marked.ModeValues[0] = marked.ActiveDefault + 1;
    ProgramModified = true;

    OpenFromDisk(path);

    EXPECT_EQ(services.Count(QStringLiteral("OfferToSaveChanges")), 1);
    // The file's type and firmware lead to firmware index 6 and size index 21 in the program's
    // lists.
    EXPECT_EQ(Current(), (Selection{129, 6, 21, 430}));
    EXPECT_EQ(ScannedFirmwareIndex, 6);
    EXPECT_EQ(ScannedDriveSizeIndex, 21);
    EXPECT_FALSE(ProgramModified);
    // Every parameter is back at its default after the rebuild.
    for (int i = 1; i <= ParamCount; ++i)
        ASSERT_FLOAT_EQ(ParamList[i]->ModeValues[0], ParamList[i]->ActiveDefault) << i;
    EXPECT_EQ(w->TrendListFirmware, 6);

    EXPECT_TRUE(w->TrendPlaybackShown);
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Trend Recorder ORVI K7 Link Software : run.K7O : 03/10/2026"));
    EXPECT_EQ(Logged(), QStringList{QStringLiteral("Trend Recorder: Load playback file, ") + path});
    // The signal selectors take the file's signal indexes: 1 on channel 1 and 6 on channel 3.
    EXPECT_EQ(w->Signal[1]->currentIndex(), 1);
    EXPECT_EQ(w->Signal[3]->currentIndex(), 6);
    // The chart counts channels from 0, so channel 2, which has no signal, is the hidden index 1.
    EXPECT_TRUE(w->OSC1->ChannelVisible(0));
    EXPECT_FALSE(w->OSC1->ChannelVisible(1));
    EXPECT_EQ(w->OSC1->ChannelTitle(2), w->Signal[3]->currentText());
    ASSERT_EQ(Points(), 50);
    // ChannelValue counts channels from 1: channel 1 has a value at the last sample and channel 2
    // has none.
    EXPECT_TRUE(w->Buffer()->ChannelValue(1, 49).has_value());
    EXPECT_FALSE(w->Buffer()->ChannelValue(2, 49).has_value());
    EXPECT_NEAR(X(0), Day(QTime(10, 0)), 1e-9);
    EXPECT_NEAR(P().TrendFileEndTime, Day(QTime(10, 0, 4, 900)), 1e-9);
    EXPECT_DOUBLE_EQ(w->OSC1->XMin(), w->TrendXAxisMin);
    // One bar step per sample, from 1 to 50.
    EXPECT_EQ(w->PLAYBACKBAR->minimum(), 1);
    EXPECT_EQ(w->PLAYBACKBAR->maximum(), 50);
    EXPECT_TRUE(w->PLAYBACKBAR->isEnabled());
    EXPECT_TRUE(w->Playback1->isEnabled());
    // The samples the reading pass kept are given up once plotted.
    EXPECT_TRUE(w->FileReader.Kept.empty());
}

// Declining the save offer ends the load before anything changes: the model, the marked parameter
// and the modified flag stay, and nothing is plotted or logged.
TEST_F(Playback, AbortAtTheSaveQuestionChangesNothing) {
    const QString path = Write(QStringLiteral("run.K7O"), Header(430, 129, {0, 1, 0, 0, 0, 0, 0}), Lines(10));
    ParamRec &marked = *ParamList[1];
    const float mark = marked.ActiveDefault + 1;
    marked.ModeValues[0] = mark;
    ProgramModified = true;
    // The fake save service answers false here.
    services.SaveAnswer = false;

    OpenFromDisk(path);

    EXPECT_EQ(Current(), (Selection{100, 1, 0, 1205}));
    EXPECT_TRUE(ProgramModified);
    EXPECT_FLOAT_EQ(marked.ModeValues[0], mark);
    EXPECT_EQ(Points(), 0);
    EXPECT_FALSE(w->TrendPlaybackShown);
    EXPECT_TRUE(Logged().isEmpty());
}

// A file of the current model plays without the save offer and leaves the modified flag alone.
TEST_F(Playback, TheSameModelIsNotRebuilt) {
    const QString path =
        Write(QStringLiteral("same.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(10));
    ProgramModified = true;
    OpenFromDisk(path);
    EXPECT_EQ(services.Count(QStringLiteral("OfferToSaveChanges")), 0);
    EXPECT_TRUE(ProgramModified);
    EXPECT_EQ(Points(), 10);
}

// When no line has milliseconds, the reader spaces the samples evenly from the first line's time,
// whatever times the later lines give.
TEST_F(Playback, ShortLinesAreSpacedFromTheFirstLinesTime) {
    // The lines' own times say otherwise: a file of 84-character lines carries no usable spacing.
    QByteArray data = DataLine(1, QTime(10, 0, 0), true) + DataLine(2, QTime(10, 0, 5), true) +
                      DataLine(3, QTime(9, 0, 0), true);
    OpenFromDisk(Write(QStringLiteral("short.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), data));
    ASSERT_EQ(Points(), 3);
    EXPECT_FALSE(P().TrendFileHasMilliseconds);
    // Worked: sample i sits at 10:00:00 plus i times 0.0864 s, so the third is at 10:00:00.1728
    // although its line reads 09:00:00.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(X(i), Day(QTime(10, 0)) + i * 0.0864 * SecondInDays, 1e-10) << i;
}

// A file mixing both line forms counts as having milliseconds, and each line gives the precision
// its own length allows.
TEST_F(Playback, EachLineOfAMixedFileIsReadByItsOwnLength) {
    QByteArray data = DataLine(1, QTime(10, 0, 0, 500)) + DataLine(2, QTime(10, 0, 1, 700), true);
    // Blanks after the line end it at another length: it goes the general way, and plays the same.
    data += DataLine(3, QTime(10, 0, 2, 250)).chopped(2) + "   \r\n";
    OpenFromDisk(Write(QStringLiteral("mixed.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), data));
    ASSERT_EQ(Points(), 3);
    EXPECT_TRUE(P().TrendFileHasMilliseconds);
    EXPECT_NEAR(X(0), Day(QTime(10, 0, 0, 500)), 1e-10);
    EXPECT_NEAR(X(1), Day(QTime(10, 0, 1)), 1e-10); // an 84-character line has no milliseconds
    EXPECT_NEAR(X(2), Day(QTime(10, 0, 2, 250)), 1e-10);
}

TEST_F(Playback, TheTimeAxisNeverRunsBackwards) {
    // Past midnight a day is added; a clock set back a little keeps the time before it.
    QByteArray data = DataLine(1, QTime(23, 59, 59, 800)) + DataLine(2, QTime(23, 59, 59, 900)) +
                      DataLine(3, QTime(0, 0, 0, 0)) + DataLine(4, QTime(0, 0, 0, 100)) +
                      DataLine(5, QTime(0, 0, 0, 50)) + DataLine(6, QTime(0, 0, 0, 200));
    OpenFromDisk(Write(QStringLiteral("night.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), data));
    ASSERT_EQ(Points(), 6);
    // Midnight at the start of the following day.
    const double next = DateTimeToDays(QDateTime(FileDay.addDays(1), QTime(0, 0)));
    // Worked: 00:00:00.000 after 23:59:59.900 becomes next. 00:00:00.050 after 00:00:00.100 keeps
    // next + 0.1 s, and 00:00:00.200 goes on from there.
    const double expected[] = {
        Day(QTime(23, 59, 59, 800)), Day(QTime(23, 59, 59, 900)), next,
        next + 0.1 * SecondInDays,   next + 0.1 * SecondInDays,   next + 0.2 * SecondInDays};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(X(i), expected[i], 1e-9) << i;
    // The end time follows the last plotted time, not the text of the last line.
    EXPECT_NEAR(P().TrendFileEndTime, expected[5], 1e-9);
}

// Of 100005 lines, the first 100000 are read and plotted. The readout shows the last sample as
// 100000, while the session index counts from 0 and gives 99999.
TEST_F(Playback, AtMostAFullRecordingIsPlotted) {
    OpenFromDisk(Write(QStringLiteral("big.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(100005)));
    EXPECT_EQ(P().TrendFileSampleCount, 100000);
    EXPECT_EQ(Points(), 100000);
    EXPECT_EQ(w->PLAYBACKBAR->minimum(), 1);
    EXPECT_EQ(w->PLAYBACKBAR->maximum(), 100000);
    EXPECT_EQ(w->POSREADOUT->Value(), 100000);
    EXPECT_EQ(w->Session().TrendPointIndex, 99999);
}

// With no signal chosen in the header, the file still loads and its samples set the bar, but no
// point is plotted.
TEST_F(Playback, AFileWithoutSignalsLoadsAndPlotsNothing) {
    OpenFromDisk(Write(QStringLiteral("none.K7O"), Header(1205, 100, {0, 0, 0, 0, 0, 0, 0}), Lines(20)));
    EXPECT_TRUE(w->TrendPlaybackShown);
    EXPECT_EQ(w->PLAYBACKBAR->maximum(), 20);
    EXPECT_EQ(Points(), 0);
}

// A signal index outside the catalogue is reported as an error in the file's signal data and
// nothing plays; where it is refused decides what happens to the model.
TEST_F(Playback, SignalIndexesOutsideTheCatalogueAreTheFilesError) {
    struct Case {
        int item;
        bool modelTaken; // the index passes the reading pass and meets the new catalogue
    };
    // 99 passes the reading pass, so the model switches to 430 before the catalogue refuses it. -1
    // is refused while reading, which also ends with NoData and leaves the model as it was.
    for (const Case c : {Case{99, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.item);
        // Reset on each pass, since the first case leaves the program on model 430.
        SelectTwentyP4();
        const QString path =
            Write(QStringLiteral("bad.K7O"), Header(430, 129, {0, 1, 0, c.item, 0, 0, 0}), Lines(10));
        if (c.modelTaken)
            OpenFromDisk(path, {{MsgKind::Confirmation, SignalDataError}});
        else
            OpenFromDisk(path, {{MsgKind::Confirmation, SignalDataError}, {MsgKind::Information, NoData}});
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(Points(), 0);
        EXPECT_FALSE(w->TrendPlaybackShown);
        EXPECT_EQ(DriveType, c.modelTaken ? 430 : 1205);
        EXPECT_TRUE(w->Playback1->isEnabled());
    }
}

// A model the program has no entry for is refused with a warning before anything changes.
TEST_F(Playback, AModelTheProgramDoesNotKnowChangesNothing) {
    struct Case {
        int type, firmware;
        QString message;
    };
    // No size list entry for type 430 in this case's program.
    for (int i = 1; i <= DriveSizeCount; ++i)
        if (DriveSizeList[size_t(i)]->DriveType == 425)
            DriveSizeList[size_t(i)]->DriveType = 9999;
    // Type 430 with firmware 131 is refused as an unsupported flash number, and type 425, with no
    // size entry after the loop above, as an unsupported inverter. Selection, plot and log stay
    // untouched in both cases.
    for (const Case &c : {Case{430, 131, QStringLiteral("FLASH NUMBER NOT SUPPORTED by PROGRAM!")},
                          Case{425, 129, QStringLiteral("INVERTER NUMBER NOT SUPPORTED by PROGRAM!")}}) {
        SCOPED_TRACE(c.message.toStdString());
        OpenFromDisk(
            Write(QStringLiteral("alien.K7O"), Header(c.type, c.firmware, {0, 1, 0, 0, 0, 0, 0}), Lines(10)),
            {{MsgKind::Warning, c.message}});
        EXPECT_TRUE(msgs.AllShown());
        EXPECT_EQ(Current(), (Selection{100, 1, 0, 1205}));
        EXPECT_EQ(Points(), 0);
        EXPECT_FALSE(w->TrendPlaybackShown);
        EXPECT_TRUE(Logged().isEmpty());
    }
}

// A flash file that is scanned and then removed cannot be activated, and the load puts back the
// whole previous selection.
TEST_F(Playback, ABrokenFlashFileRestoresThePreviousSelection) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(K7_TEST_DATA "/0135.K7F"), ProgramDir + "/0135.K7F"));
    ASSERT_EQ(ScanFlashFiles(), 1);
    // The scan has listed the file, so the program still counts it as present when the load tries
    // to activate it.
    ASSERT_TRUE(QFile::remove(ProgramDir + "/0135.K7F"));
    ProgramModified = false;
    OpenFromDisk(Write(QStringLiteral("flash.K7O"), Header(215, 135, {0, 1, 0, 0, 0, 0, 0}), Lines(10)),
                 {{MsgKind::Warning, QStringLiteral("FILE ERROR!")},
                  {MsgKind::Warning, QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!")}});
    EXPECT_EQ(Current(), (Selection{100, 1, 0, 1205}));
    EXPECT_EQ(ScannedFirmwareIndex, 1);
    EXPECT_EQ(ScannedDriveSizeIndex, 0);
    EXPECT_FALSE(ProgramModified);
    // TrendListFirmware and the filled signal list show that the window's tables are those of the
    // old selection again.
    EXPECT_EQ(w->TrendListFirmware, 1);
    EXPECT_GT(w->Signal[1]->count(), 1);
    EXPECT_EQ(Points(), 0);
    EXPECT_FALSE(w->TrendPlaybackShown);
}

// A named pipe with a trend file name is refused as a data file error, followed by NoData.
TEST_F(Playback, WhatIsNoRegularFileIsNotRead) {
    const QString fifo = dir.filePath(QStringLiteral("pipe.K7O"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    OpenFromDisk(fifo, {{MsgKind::Warning, QStringLiteral("TREND RECORDER DATA FILE ERROR!")},
                        {MsgKind::Information, NoData}});
    EXPECT_EQ(Points(), 0);
}

// Answer 1 of the transfer dialog plays the last recording. With no recording it says so, and
// answer 0 does nothing. After a recording it stops the recorder, closes the file and plays it.
TEST_F(Playback, TheLastRecordingOrNothing) {
    // No recording yet.
    msgs.ExpectDialog(QStringLiteral("OSCTRANSFER"), 1);
    msgs.Expect(MsgKind::Information, QStringLiteral("Data File does not exist"));
    w->Playback1->trigger();
    // Cancel.
    msgs.ExpectDialog(QStringLiteral("OSCTRANSFER"), 0);
    w->Playback1->trigger();
    // A recording of three samples with the window's signals, made online.
    CommOnline = true;
    w->ElapsedtimeTimer(); // the window's clock looks at the port
    w->Signal[1]->setCurrentIndex(1);
    w->Recording1->trigger();
    ASSERT_TRUE(w->Session().TrendRecorderOn);
    for (int i = 0; i < 3; ++i)
        w->WriteTrendSample(i, 0, 0, 0, 0, 0);
    msgs.ExpectDialog(QStringLiteral("OSCTRANSFER"), 1);
    w->Playback1->trigger();
    EXPECT_FALSE(w->Session().TrendRecorderOn);
    EXPECT_FALSE(w->Session().RecordFile.TrendRecordFileOpen);
    EXPECT_TRUE(w->Recording1->isEnabled());
    // All three samples are plotted, from the temporary record named in the title.
    EXPECT_EQ(Points(), 3);
    EXPECT_TRUE(
        w->windowTitle().startsWith(QStringLiteral("Trend Recorder ORVI K7 Link Software : K7OSC.TMP : ")));
    // The log names a temporary playback file rather than a path.
    EXPECT_EQ(Logged(), QStringList{QStringLiteral("Trend Recorder: Load temporary playback file")});
}

// Each transport action moves the view by its own step while the width stays the same: fast steps
// are 1 s, single steps 0.1 s, and the view never goes before the start.
TEST_F(Playback, TheTransportMovesTheViewByItsSteps) {
    OpenFromDisk(Write(QStringLiteral("run.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(3000)));
    ASSERT_EQ(Points(), 3000);
    StripChart &c = *w->OSC1;
    const double start = w->TrendXAxisMin, span = w->TrendXAxisMax - w->TrendXAxisMin;
    const double s = SecondInDays;
    // The first view must end before the file does, so no forward step in this test is stopped by
    // the end.
    ASSERT_LT(start + span, P().TrendFileEndTime);
    struct Step {
        QAction *action;
        double xmin; // after the step, seconds from the start
    };
    // Worked from the start: fast reverse stays at 0, fast forward goes to 1 s, forward to 1.1,
    // reverse back to 1.0, fast reverse to 0, reverse at 0 stays, forward goes to 0.1 and home
    // returns to 0.
    for (const Step &st : {Step{P().FastReverse1, 0}, Step{P().FastForward1, 1}, Step{P().Forward1, 1.1},
                           Step{P().Reverse1, 1.0}, Step{P().FastReverse1, 0}, Step{P().Reverse1, 0},
                           Step{P().Forward1, 0.1}, Step{P().HomeStartPoint1, 0}}) {
        st.action->trigger();
        EXPECT_NEAR(c.XMin(), start + st.xmin * s, 1e-9) << st.action->text().toStdString();
        EXPECT_NEAR(c.XMax() - c.XMin(), span, 1e-9);
    }
    // The slide bar puts sample p's share of the recording at the left.
    w->PLAYBACKBAR->setValue(1500);
    // Sample 1500 of 3000 puts the left edge half way between the start and the file's end, at
    // (end - start) / 3000 per sample.
    EXPECT_NEAR(c.XMin(), start + (P().TrendFileEndTime - start) / 3000 * 1500, 1e-9);
    EXPECT_EQ(w->POSREADOUT->Value(), 1500);

    // Automatic playback: 0.1 s a tick at its own pace, the stepping controls locked.
    P().HomeStartPoint1->trigger();
    // With speed 20, the next tick sets the timer to 25 ms; after playback stops it is back at
    // 250, as the next test shows.
    w->Speedbar->setValue(20);
    P().AutomaticPlayback1->trigger();
    EXPECT_TRUE(P().TrendAutoPlayback);
    EXPECT_FALSE(P().Forward1->isEnabled());
    EXPECT_FALSE(w->PLAYBACKBAR->isEnabled());
    EXPECT_FALSE(P().AutomaticPlayback1->isEnabled());
    EXPECT_TRUE(w->Speedbar->isEnabled());
    EXPECT_FALSE(w->SCC[1]->isEnabled());
    // One tick, called directly, moves the view 0.1 s from the start.
    P().Timer1Timer();
    EXPECT_EQ(P().Timer1->interval(), 25);
    EXPECT_NEAR(c.XMin(), start + 0.1 * s, 1e-9);
    // At the end of the recording it stops by itself.
    c.SetXRange(P().TrendFileEndTime - span / 2, P().TrendFileEndTime + span / 2);
    P().Timer1Timer();
    EXPECT_FALSE(P().TrendAutoPlayback);
    EXPECT_TRUE(P().Forward1->isEnabled());
    EXPECT_FALSE(w->Speedbar->isEnabled());
    // Past the end, forward stays.
    const double before = c.XMin();
    // Fast forward with the view already past the end leaves it where it is.
    P().FastForward1->trigger();
    EXPECT_DOUBLE_EQ(c.XMin(), before);
    // A recorder command ends automatic playback.
    P().AutomaticPlayback1->trigger();
    w->StopAutoPlayback();
    EXPECT_FALSE(P().TrendAutoPlayback);
}

// A tick that finds every channel switched off during automatic playback warns, stops playback and
// unlocks the controls it had locked.
TEST_F(Playback, AutomaticPlaybackWithNoChannelShownWarnsAndStops) {
    OpenFromDisk(Write(QStringLiteral("run.K7O"), Header(1205, 100, {0, 1, 0, 6, 0, 0, 0}), Lines(100)));
    P().AutomaticPlayback1->trigger();
    for (int n = 1; n <= 6; ++n)
        w->SCC[size_t(n)]->setChecked(false);
    msgs.Expect(MsgKind::Warning, QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
    P().Timer1Timer();
    EXPECT_FALSE(P().TrendAutoPlayback);
    // The stop puts the timer back to 250 ms.
    EXPECT_EQ(P().Timer1->interval(), 250);
    EXPECT_FALSE(w->Speedbar->isEnabled());
    EXPECT_TRUE(w->PLAYBACKBAR->isEnabled());
    EXPECT_TRUE(P().AutomaticPlayback1->isEnabled());
    EXPECT_TRUE(w->SCC[1]->isEnabled());
}

// Each tick writes the clock's time and date, the chart's mode hint and the blinking lights; Clock
// is replaced so the texts are fixed.
TEST_F(Playback, TheTimerKeepsTheClockHintAndLights) {
    P().Clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(21, 5, 9)); };
    w->Session().TrendRecorderOn = true;
    w->Session().TrendTriggerArmed = true;
    w->Session().TrendTriggerChannel = 2;
    P().Timer1Timer();
    // Without AM/PM the time shows in 24-hour form.
    EXPECT_EQ(w->Timedisplay->text(), QStringLiteral("21:05:09"));
    EXPECT_EQ(w->Datedisplay->text(), QStringLiteral("12/16/2026"));
    EXPECT_EQ(w->OSC1->toolTip(), QStringLiteral("DRAW MODE: Click here to activate the measurement cursor"));
    // The lights' states are kept to compare with the next tick.
    const bool trigger = w->TRGLED->Active(), record = w->RECORDLED->Active();
    // The trigger channel's colour box is outlined in step with the trigger light; the other boxes
    // stay outlined.
    EXPECT_EQ(w->SIGCOLOR[2]->Outline(), trigger);
    EXPECT_TRUE(w->SIGCOLOR[1]->Outline());
    w->AMPM->setChecked(true);
    w->ZoomModeOn1->trigger();
    P().Timer1Timer();
    // With AM/PM checked, the hour is given in 12-hour form with a lowercase suffix, and zoom mode
    // changes the hint.
    EXPECT_EQ(w->Timedisplay->text(), QStringLiteral("09:05:09 pm"));
    EXPECT_EQ(w->OSC1->toolTip(), QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box"));
    // Both lights change state between ticks while the recorder and the trigger are on.
    EXPECT_NE(w->TRGLED->Active(), trigger);
    EXPECT_NE(w->RECORDLED->Active(), record);
    w->Session().TrendRecorderOn = w->Session().TrendTriggerArmed = false;
    P().Timer1Timer();
    // With both off, the lights go dark and every colour box is outlined.
    EXPECT_FALSE(w->TRGLED->Active());
    EXPECT_FALSE(w->RECORDLED->Active());
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(w->SIGCOLOR[size_t(n)]->Outline());
}

// Both ways of reading a field, straight from the bytes and the general way, must give the value
// the C locale parses from the trimmed text.
TEST_F(Playback, TheReadingPassKeepsEachValueAsItsTextReads) {
    // Fields read straight from the bytes and lines that go the general way keep the same values.
    const char *const fields[] = {"   -0.00", "    0.01", "99999.99", "-9999.99", "  -12.34",
                                  "12345678", "1.234567", "  +1.50 ", "     .50", "  7.    "};
    QByteArray data;
    for (const char *field : fields) {
        QByteArray line = DataLine(0, QTime(10, 0)).chopped(2);
        // Offsets 3 and 51 hold the 8-character fields of Values[0] and Values[4]; the other
        // fields keep DataLine's numbers.
        line.replace(3, 8, field);
        line.replace(51, 8, field);
        data += line + "\r\n";
    }
    const QString path = Write(QStringLiteral("values.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), data);
    TrendFileReader reader;
    // KeepSamples makes the reading pass keep each sample in Kept; count returns the number of
    // data lines.
    reader.KeepSamples = true;
    int count = 0;
    ASSERT_TRUE(reader.ReadTrendFileHeader(path, 0, count));
    ASSERT_EQ(count, 10);
    ASSERT_EQ(reader.Kept.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        // Worked: "  +1.50 " gives 1.5, "     .50" gives 0.5 and "  7.    " gives 7.
        const double expected = QLocale::c().toDouble(QString::fromLatin1(fields[i]).trimmed(), &ok);
        ASSERT_TRUE(ok) << fields[i];
        EXPECT_EQ(reader.Kept[size_t(i)].Values[0], expected) << fields[i];
        EXPECT_EQ(reader.Kept[size_t(i)].Values[4], expected) << fields[i];
        EXPECT_EQ(reader.Kept[size_t(i)].Values[1], 2);
        // 36000000 ms is 10:00:00, the time on every line.
        EXPECT_EQ(reader.Kept[size_t(i)].TimeMs, 36000000);
    }
    // The text of the last line's time, in hh:mm:ss:zzz form.
    EXPECT_EQ(SignalFileText, QStringLiteral("10:00:00:000"));
}

// Abort in the load window ends the reading pass: NoData follows, and the file's other model is
// never taken.
TEST_F(Playback, AbortOfTheLoadWindowPlaysNothing) {
    const QString path =
        Write(QStringLiteral("run.K7O"), Header(430, 129, {0, 1, 0, 0, 0, 0, 0}), Lines(1000));
    // The load window's Abort, pressed at the reading pass's first look at the event queue.
    QTimer::singleShot(0, [] {
        if (LoadTrendWindow)
            LoadTrendWindow->Abort->click();
    });
    OpenFromDisk(path, {{MsgKind::Information, NoData}});
    EXPECT_TRUE(FileLoadAborted);
    EXPECT_EQ(Current(), (Selection{100, 1, 0, 1205}));
    EXPECT_EQ(Points(), 0);
    EXPECT_FALSE(w->TrendPlaybackShown);
}

// The same sample plots according to the chart's scaling mode. Percent of the signal gives 30 of
// 60 Hz as 50, real values give 30, and the file's own maximum of 200 gives 30 / 200 as 15.
TEST_F(Playback, ValuesArePlottedAsTheChannelsScalingSays) {
    // Channel 1 shows the frequency reference, 100 % at 60 Hz; sample 31 holds 30 Hz.
    struct Case {
        const char *name;
        bool real, special;
        double expected;
    };
    for (const Case &c :
         {Case{"percent of the signal", false, false, 50}, Case{"real value", true, false, 30},
          Case{"the file's own scaling", false, true, 15}}) {
        SCOPED_TRACE(c.name);
        TrendFileHeader h = Header(1205, 100, {0, 1, 0, 0, 0, 0, 0});
        h.Max[1] = 200;
        h.ScaleActive[1] = c.special;
        w->RealVal->setChecked(c.real);
        // Automatic scaling is switched off through its click handler first, so the check below
        // shows that the load turned it on.
        w->AutoScaleCheckBox->setChecked(false);
        w->AutoScaleCheckBoxClick();
        if (c.special)
            OpenFromDisk(
                Write(QStringLiteral("scaled.K7O"), h, Lines(40)),
                {{MsgKind::Confirmation,
                  QStringLiteral("This trend file contains special scaling, would you like to activate "
                                 "the special scaling?"),
                  MsgResult::Yes}});
        else
            OpenFromDisk(Write(QStringLiteral("scaled.K7O"), h, Lines(40)));
        ASSERT_EQ(Points(), 40);
        // Index 30 is the 31st sample, whose value is 30.
        EXPECT_NEAR(*w->Buffer()->ChannelValue(1, 30), c.expected, 1e-4);
        EXPECT_EQ(w->SIGSCALE[1]->text(),
                  c.special ? QStringLiteral("100% = 200.00 ") // the file gives no unit
                            : QStringLiteral("100% = 60.00 Hz"));
        // Real values above the axis switch the automatic scaling on.
        EXPECT_EQ(w->AutoScaleCheckBox->isChecked(), c.real);
        EXPECT_EQ(w->OSC1->AutoScale(), c.real);
    }
}

// The file's own levels of 2500 and 3000 are taken for channel 1, played, and written into the
// header of the next recording.
TEST_F(Playback, AFilesLevelsBeyondTheOldLimitPlayAndGoIntoTheNextRecording) {
    TrendFileHeader h = Header(1205, 100, {0, 1, 0, 0, 0, 0, 0});
    h.Min[1] = 2500;
    h.Max[1] = 3000;
    h.ScaleActive[1] = true;
    QByteArray data;
    for (int i = 0; i < 5; ++i)
        data += DataLine(250, QTime(10, 0).addMSecs(100 * i));
    OpenFromDisk(Write(QStringLiteral("levels.K7O"), h, data),
                 {{MsgKind::Confirmation,
                   QStringLiteral("This trend file contains special scaling, would you like to activate "
                                  "the special scaling?"),
                   MsgResult::Yes}});
    ASSERT_EQ(Points(), 5);
    EXPECT_EQ(w->MINL[1]->text(), QStringLiteral("2500.00"));
    EXPECT_EQ(w->MAXL[1]->text(), QStringLiteral("3000.00"));
    // 250 of a 500 wide range: half way, not the flat line of two equal levels.
    EXPECT_NEAR(*w->Buffer()->ChannelValue(1, 2), 50, 1e-9);
    CommOnline = true; // the next recording is made online
    w->ElapsedtimeTimer();
    w->Recording1->trigger();
    ASSERT_TRUE(w->Session().TrendRecorderOn);
    // The header is written when recording starts, so reading the file now finds the limits.
    QFile rec(w->Session().RecordFile.Path());
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    const QByteArray header = rec.readAll();
    // M1 and A1 carry channel 1's lower and upper levels with two decimals.
    EXPECT_TRUE(header.contains("M1=2500.00;")) << header.constData();
    EXPECT_TRUE(header.contains("A1=3000.00;"));
    // Ends the recording started above.
    w->Recording_off1->trigger();
}

// Each field replaces the first value of the second line. That line is refused, nothing plays, and
// NoData follows.
TEST_F(Playback, AValueWithAnExponentIsTheFilesBadLine) {
    // Whatever a number parser would take, a data field holds the plain decimal form only.
    for (const char *field : {"  1e+308", "     inf", "     nan", "    0x1F", "   1E2.0"}) {
        SCOPED_TRACE(field);
        QByteArray bad = DataLine(1, QTime(10, 0, 1));
        bad.replace(3, 8, field);
        OpenFromDisk(Write(QStringLiteral("exp.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}),
                           DataLine(1, QTime(10, 0)) + bad),
                     {{MsgKind::Confirmation, QStringLiteral("Error Trend Recorder data , line : 44!")},
                      {MsgKind::Information, NoData}});
        EXPECT_FALSE(w->TrendPlaybackShown);
        EXPECT_EQ(Points(), 0);
    }
}

// A file larger than MaxTextFileBytes still plays when its first full recording lies before that
// size.
TEST_F(Playback, AFileBeyondSixtyFourMebibytesPlaysItsFirstFullRecording) {
    const QString path =
        Write(QStringLiteral("huge.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(100001));
    // What lies beyond the last playable sample is never read: a line no reader could take.
    ASSERT_TRUE(QFile::resize(path, MaxTextFileBytes + 1024 * 1024));
    OpenFromDisk(path);
    EXPECT_TRUE(w->TrendPlaybackShown);
    // Reading stops at 100000 samples, before the padding.
    EXPECT_EQ(P().TrendFileSampleCount, 100000);
    EXPECT_EQ(Points(), 100000);
    EXPECT_EQ(w->PLAYBACKBAR->maximum(), 100000);
}

// A real mouse click on Abort must reach the load window while the trend window is window-modal
// over their shared parent.
TEST_F(Playback, TheLoadWindowsAbortTakesAClickWhileTheTrendWindowIsModal) {
    // As in the program: the load window made under the main window, the trend window modal over it.
    QWidget main;
    main.show();
    // Set into the global before the load and deleted at the end; the click below checks that this
    // window is visible during the load.
    LoadTrendWindow = new TLoadTrendWindow(&main);
    w->hide();
    // Reparenting keeps the window's flags, so it stays a separate window under main.
    w->setParent(&main, w->windowFlags());
    w->setWindowModality(Qt::WindowModal);
    w->show();
    const QString path =
        Write(QStringLiteral("long.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(20000));
    bool clicked = false;
    // The click is a real mouse event delivered while the load runs; clicked proves the handler
    // ran.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(LoadTrendWindow, nullptr);
        ASSERT_TRUE(LoadTrendWindow->isVisible());
        QTest::mouseClick(LoadTrendWindow->Abort, Qt::LeftButton);
        clicked = true;
    });
    OpenFromDisk(path, {{MsgKind::Information, NoData}});
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FileLoadAborted);
    EXPECT_EQ(Points(), 0);
    EXPECT_FALSE(w->TrendPlaybackShown);
    w->hide();
    // The parent is cleared before main goes out of scope, because Qt deletes a widget's children
    // with it and w still owns this window.
    w->setParent(nullptr, w->windowFlags());
    delete LoadTrendWindow;
}

// Opening a file while the demo runs stops the demo, and the file plays from its own times.
TEST_F(Playback, OpenWhileTheDemoRunsStopsTheDemoFirst) {
    // The demo needs the offline state, so the window is closed and shown again under it.
    TrendOffline = true;
    w->close();
    w->show();
    w->DemoMode->trigger();
    ASSERT_TRUE(w->DemoTimer->isActive());
    w->DemoTimerTimer();
    // The file's times lie before the demo's: each of them is plotted all the same.
    const QString path =
        Write(QStringLiteral("early.K7O"), Header(1205, 100, {0, 1, 0, 0, 0, 0, 0}), Lines(30));
    OpenFromDisk(path);
    // The file dialog was given the trend file filter.
    EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("*.K7O"));
    EXPECT_FALSE(w->DemoTimer->isActive());
    EXPECT_FALSE(TrendRunning);
    ASSERT_EQ(Points(), 30);
    // Samples earlier than the demo's times are plotted from their own first time.
    EXPECT_NEAR(X(0), Day(QTime(10, 0)), 1e-10);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("early.K7O")));
}
