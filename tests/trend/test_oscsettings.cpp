// The trend window's settings: read at every idle show, written at every close.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/instruments.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscil.h"
#include "trend/trendfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Key under which the window keeps these settings. Store and Stored open the same key, so the
// tests read exactly what the window wrote; the bar layout checked in the first test sits under
// the parent key instead.
const QString Key = QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC\\SETTINGS");

// Each test starts from an empty settings file in its own temporary folder, rebuilt control tables
// and an offline, idle, unconnected state. The window is built but not shown, because it reads its
// settings at show and writes them at close.
class TrendSettings : public ::testing::Test {
protected:
    void SetUp() override {
        oldTmp = qgetenv("TMPDIR");
        // TMPDIR points into the temporary folder for the length of the test, so files the window
        // puts in the temporary path stay inside it; TearDown puts the old value back.
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        // From here on every SettingsStore opens this file, for the window and the helpers alike.
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        // Offline and not running is the state in which a show reads the settings, and the one the
        // first test's title reports as OFFLINE.
        TrendOffline = true;
        TrendRunning = false;
        CommOnline = false;
        ConnectionType = 0;
        // Built after the globals above are set; some tests change them again before the show.
        w = std::make_unique<TOscilloscope>(TestLine());
    }
    void TearDown() override {
        // The window goes first, while the test's globals and TMPDIR are still in place, and only
        // then is the shared state reset.
        w.reset();
        InitControlTables();
        TrendOffline = false;
        qputenv("TMPDIR", oldTmp);
    }
    // Flushed at once, so a window built or shown afterwards finds the entry in the file.
    static void Store(const QString &section, const QString &item, const QString &value) {
        SettingsStore s(Key);
        s.WriteString(section, item, value);
        s.Flush();
    }
    // The default "missing" tells an absent entry from one stored as empty, as with the written
    // empty unit and the unwritten colours in the first test.
    static QString Stored(const QString &section, const QString &item) {
        return SettingsStore(Key).ReadString(section, item, QStringLiteral("missing"));
    }
    // Closing through the Close action is what writes the settings, and the window must be hidden
    // afterwards.
    void Exit() {
        w->CloseB->trigger();
        ASSERT_FALSE(w->isVisible());
    }

    // Declared first, so it is destroyed last, after the window that works on files inside it.
    QTemporaryDir dir;
    QByteArray oldTmp;
    ScriptedMessages msgs;
    std::unique_ptr<TOscilloscope> w;
};

// With nothing stored, a show takes the first-start values and writes nothing; the close then
// writes each setting as text.
TEST_F(TrendSettings, AnEmptyStoreGivesTheFirstStartAndTheCloseWritesItAsText) {
    w->show();
    TOscilloscope &o = *w;
    EXPECT_FALSE(o.Showlegend1->isChecked());
    EXPECT_FALSE(o.OSC1->LegendVisible());
    EXPECT_FALSE(o.AMPM->isChecked());
    EXPECT_EQ(o.OSC1->XFormat(), QStringLiteral("hh:mm:ss.zzz"));
    EXPECT_EQ(o.GridSelect->currentIndex(), 0);
    EXPECT_TRUE(o.OSC1->GridVisible());
    // Default colour of each channel. The window's arrays count channels from 1 and the chart
    // counts from 0, hence n and n - 1 below.
    const QColor colours[] = {Qt::blue, QColor(128, 0, 128), Qt::cyan, Qt::red, Qt::black, Qt::green};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(o.OSC1->ChannelColour(n - 1), colours[n - 1]) << n;
        EXPECT_EQ(o.SIGCOLOR[size_t(n)]->Colour(), colours[n - 1]) << n;
        // The width selector's index is 1 while the chart's pen width is 4: the store keeps the
        // index, as CHANNELLW4 = "1" below shows.
        EXPECT_EQ(o.W[size_t(n)]->currentIndex(), 1) << n;
        EXPECT_EQ(o.OSC1->ChannelWidth(n - 1), 4) << n;
        EXPECT_EQ(o.MINL[size_t(n)]->text(), QStringLiteral("0.00"));
        EXPECT_EQ(o.MAXL[size_t(n)]->text(), QStringLiteral("100.00"));
        EXPECT_EQ(o.Session().TrendChannelMax[size_t(n)], 100);
        EXPECT_FALSE(o.CB[size_t(n)]->isChecked());
        EXPECT_TRUE(o.SIGUNIT[size_t(n)]->text().isEmpty());
    }
    EXPECT_EQ(o.YAXISRANGING->currentIndex(), 0);
    EXPECT_EQ(o.OSC1->YMin(), 0);
    // Index 0 of the Y ranging gives 0 to 120; index 1 gives -120 at the bottom, as later tests
    // check.
    EXPECT_EQ(o.OSC1->YMax(), 120);
    EXPECT_EQ(o.TimeBase->currentIndex(), 1);
    EXPECT_EQ(o.PKNOB->value(), 50);
    EXPECT_TRUE(o.AutoScaleCheckBox->isChecked());
    EXPECT_TRUE(o.OSC1->AutoScale());
    EXPECT_TRUE(o.MaxScaleAdjust->isChecked());
    EXPECT_TRUE(o.MinScaleAdjust->isChecked());
    EXPECT_FALSE(o.RealVal->isChecked());
    EXPECT_EQ(o.OSC1->YTitle(), QStringLiteral("Amplitude (%)"));
    EXPECT_EQ(o.windowTitle(), QStringLiteral("Trend Recorder ORVI K7 Link Software : OFFLINE"));
    EXPECT_EQ(Stored(QStringLiteral("OSC"), QStringLiteral("YSCALE")), QStringLiteral("missing"))
        << "nothing is written at a show of good values";

    // Only the close writes, so the YSCALE entry that was missing after the show must be there
    // now.
    Exit();
    // A sample of what the close writes: selector indexes and check states as whole numbers, scale
    // limits with two decimals, and an empty unit as an empty text rather than no entry.
    const struct {
        const char *section, *item, *text;
    } written[] = {{"OSC", "LEGEND", "0"},
                   {"OSC", "AMPM", "0"},
                   {"OSC", "Grid", "0"},
                   {"OSC", "YSCALE", "0"},
                   {"OSC", "TIMEBASE", "1"},
                   {"OSC", "TIMEBASE_KNB", "50"},
                   {"OSC", "AUTOY", "1"},
                   {"OSC", "MAXY", "1"},
                   {"OSC", "MINY", "1"},
                   {"OSC", "REALVAL", "0"},
                   {"SIGNAL4", "CHANNELLW4", "1"},
                   {"SCALE", "OSCALE6MIN", "0.00"},
                   {"SCALE", "OSCALE6MAX", "100.00"},
                   {"SCALE", "OSCALE_ACTIVE2", "0"},
                   {"SCALE", "OSCALE_UNIT3", ""}};
    for (const auto &v : written)
        EXPECT_EQ(Stored(QLatin1String(v.section), QLatin1String(v.item)), QLatin1String(v.text)) << v.item;
    EXPECT_EQ(Stored(QStringLiteral("COLORS"), QStringLiteral("COLORSIG1")), QStringLiteral("missing"))
        << "the colour dialogs write the colours";
    // The bar layout lives under the parent key, not under Key, and the close leaves a non-empty
    // value there.
    EXPECT_NE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC"))
                  .ReadString(QStringLiteral("MENU"), QStringLiteral("LAYOUT"), QString()),
              QString())
        << "the bar layout is kept";
}

// Stored texts the window cannot take: what it shows, and what the store holds right after the show.
TEST_F(TrendSettings, BadStoredValuesGiveTheirDefaults) {
    // Each case stores one text, shows a fresh window, then checks what the window shows and what
    // the entry holds afterwards. Out-of-range numbers for YSCALE, TIMEBASE and TIMEBASE_KNB are
    // replaced in the store by the default: 7 becomes 0, 20 becomes 1, and 0 or 101 become 50.
    // Texts that are no number, and out-of-range Grid values, give the default on screen but stay
    // stored as written.
    const struct Case {
        // Some rows are not defaults. A bad colour text (a name, an empty text or a negative
        // number) paints channel 3 black rather than its first-start cyan, while 255 is taken as
        // red. An empty AUTOY unchecks the box, and LEGEND "1x" still shows the legend.
        const char *section, *item, *text;
        // Several rows prove a good value is taken, such as YSCALE 1 giving -120 at the bottom or
        // a knob value of 100, the top of the accepted range.
        std::function<bool(TOscilloscope &)> shown;
        const char *storedAfterShow; // nullptr: left as it was
    } cases[] = {
        {"OSC", "YSCALE", "7", [](TOscilloscope &o) { return o.YAXISRANGING->currentIndex() == 0; }, "0"},
        {"OSC", "YSCALE", "-1", [](TOscilloscope &o) { return o.OSC1->YMin() == 0; }, "0"},
        {"OSC", "YSCALE", "1", [](TOscilloscope &o) { return o.OSC1->YMin() == -120; }, nullptr},
        {"OSC", "YSCALE", "x", [](TOscilloscope &o) { return o.YAXISRANGING->currentIndex() == 0; }, nullptr},
        {"OSC", "TIMEBASE", "20", [](TOscilloscope &o) { return o.TimeBase->currentIndex() == 1; }, "1"},
        {"OSC", "TIMEBASE", "", [](TOscilloscope &o) { return o.TimeBase->currentIndex() == 1; }, nullptr},
        {"OSC", "TIMEBASE_KNB", "0",
         [](TOscilloscope &o) { return o.PKNOB->value() == 50 && o.TimeBase->currentIndex() == 1; }, "50"},
        {"OSC", "TIMEBASE_KNB", "101", [](TOscilloscope &o) { return o.PKNOB->value() == 50; }, "50"},
        {"OSC", "TIMEBASE_KNB", "100", [](TOscilloscope &o) { return o.PKNOB->value() == 100; }, nullptr},
        {"OSC", "Grid", "6", [](TOscilloscope &o) { return o.GridSelect->currentIndex() == 0; }, nullptr},
        {"OSC", "Grid", "-2", [](TOscilloscope &o) { return o.GridSelect->currentIndex() == 0; }, nullptr},
        {"OSC", "Grid", "5", [](TOscilloscope &o) { return !o.OSC1->GridVisible(); }, nullptr},
        {"SIGNAL2", "CHANNELLW2", "4", [](TOscilloscope &o) { return o.OSC1->ChannelWidth(1) == 2; },
         nullptr},
        {"SIGNAL2", "CHANNELLW2", "3", [](TOscilloscope &o) { return o.OSC1->ChannelWidth(1) == 8; },
         nullptr},
        {"SIGNAL2", "CHANNELLW2", "wide", [](TOscilloscope &o) { return o.W[2]->currentIndex() == 1; },
         nullptr},
        {"COLORS", "COLORSIG3", "blue",
         [](TOscilloscope &o) { return o.OSC1->ChannelColour(2) == Qt::black; }, nullptr},
        {"COLORS", "COLORSIG3", "", [](TOscilloscope &o) { return o.SIGCOLOR[3]->Colour() == Qt::black; },
         nullptr},
        {"COLORS", "COLORSIG3", "-5", [](TOscilloscope &o) { return o.OSC1->ChannelColour(2) == Qt::black; },
         nullptr},
        {"COLORS", "COLORSIG3", "255", [](TOscilloscope &o) { return o.OSC1->ChannelColour(2) == Qt::red; },
         nullptr},
        {"OSC", "AUTOY", "", [](TOscilloscope &o) { return !o.AutoScaleCheckBox->isChecked(); }, nullptr},
        {"OSC", "LEGEND", "1x", [](TOscilloscope &o) { return o.OSC1->LegendVisible(); }, nullptr},
        {"OSC", "AMPM", "1", [](TOscilloscope &o) { return o.OSC1->XFormat() == "hh:mm:ss.zzz AP"; },
         nullptr},
        {"OSC", "REALVAL", "1", [](TOscilloscope &o) { return o.OSC1->YTitle() == "Amplitude (real value)"; },
         nullptr},
        {"SCALE", "OSCALE1MIN", "low",
         [](TOscilloscope &o) { return o.MINL[1]->text() == "0.00" && o.Session().TrendChannelMin[1] == 0; },
         nullptr},
        {"SCALE", "OSCALE1MAX", "150000",
         [](TOscilloscope &o) {
             // A maximum of 150000 is refused, and channel 1 keeps 100 both on screen and in the
             // session.
             return o.MAXL[1]->text() == "100.00" && o.Session().TrendChannelMax[1] == 100;
         },
         nullptr},
        {"SCALE", "OSCALE1MIN", "-12.5",
         [](TOscilloscope &o) {
             // -12.5 is taken and shown as -12.50. In the next row, a minimum of 150 above the
             // maximum of 100 brings both limits back to their defaults.
             return o.MINL[1]->text() == "-12.50" && o.Session().TrendChannelMin[1] == -12.5;
         },
         nullptr},
        {"SCALE", "OSCALE1MIN", "150",
         [](TOscilloscope &o) { return o.MINL[1]->text() == "0.00" && o.MAXL[1]->text() == "100.00"; },
         nullptr},
        {"SCALE", "OSCALE_UNIT5", "rpm", [](TOscilloscope &o) { return o.SIGUNIT[5]->text() == "rpm"; },
         nullptr},
    };
    for (const Case &c : cases) {
        // Each case writes to its own file, named after its item and text, so no case reads what
        // an earlier case or its window wrote.
        SettingsStore::SetFile(dir.filePath(QStringLiteral("case-%1-%2.ini").arg(c.item, c.text)));
        Store(QLatin1String(c.section), QLatin1String(c.item), QLatin1String(c.text));
        // A window for each case, built after the store is filled; the fixture's window stays
        // unshown throughout.
        TOscilloscope o{TestLine()};
        o.show();
        EXPECT_TRUE(c.shown(o)) << c.item << " = \"" << c.text << "\"";
        // A null storedAfterShow means the show must leave the stored text exactly as written.
        EXPECT_EQ(Stored(QLatin1String(c.section), QLatin1String(c.item)),
                  QLatin1String(c.storedAfterShow ? c.storedAfterShow : c.text))
            << c.item << " = \"" << c.text << "\"";
        o.hide();
    }
}

// Settings changed on a shown window are written by the close and read back by a second window
// from the store alone.
TEST_F(TrendSettings, WhatWasSetSurvivesTheCloseAndTheNextShow) {
    w->show();
    // Legend and AM/PM start unchecked, so each click turns them on.
    w->Showlegend1->click();
    w->AMPM->click();
    w->GridSelect->setCurrentIndex(2);
    w->YAXISRANGING->setCurrentIndex(1);
    w->TimeBase->setCurrentIndex(4);
    w->PKNOB->setValue(73);
    // Automatic scaling and the minimum adjust start checked, so these clicks turn them off.
    // MaxScaleAdjust is left checked to prove that only the clicked box stays off.
    w->AutoScaleCheckBox->click();
    w->MinScaleAdjust->click();
    // Width index 3 of channel 6 shows below as pen width 8 on chart channel 5.
    w->W[6]->setCurrentIndex(3);
    // The limits are typed into the line edits; the close stores that text, and the next show
    // turns it into the session's numbers.
    w->MINL[2]->setText(QStringLiteral("-50.00"));
    w->MAXL[2]->setText(QStringLiteral("250.00"));
    w->CB[2]->setChecked(true);
    w->SIGUNIT[2]->setText(QStringLiteral("bar"));
    Exit();

    // Another window object reads them from the store alone.
    TOscilloscope o{TestLine()};
    o.show();
    EXPECT_TRUE(o.Showlegend1->isChecked());
    EXPECT_TRUE(o.OSC1->LegendVisible());
    EXPECT_TRUE(o.AMPM->isChecked());
    EXPECT_EQ(o.GridSelect->currentIndex(), 2);
    EXPECT_EQ(o.YAXISRANGING->currentIndex(), 1);
    EXPECT_EQ(o.OSC1->YMin(), -120);
    EXPECT_EQ(o.TimeBase->currentIndex(), 4);
    EXPECT_EQ(o.PKNOB->value(), 73);
    EXPECT_FALSE(o.AutoScaleCheckBox->isChecked());
    EXPECT_FALSE(o.MinScaleAdjust->isChecked());
    EXPECT_TRUE(o.MaxScaleAdjust->isChecked());
    EXPECT_EQ(o.OSC1->ChannelWidth(5), 8);
    EXPECT_EQ(o.Session().TrendChannelMin[2], -50);
    EXPECT_EQ(o.Session().TrendChannelMax[2], 250);
    EXPECT_TRUE(o.CB[2]->isChecked());
    EXPECT_EQ(o.SIGUNIT[2]->text(), QStringLiteral("bar"));
    // Good values are not rewritten at the show, so the store still holds the texts from the
    // close.
    EXPECT_EQ(Stored(QStringLiteral("SCALE"), QStringLiteral("OSCALE2MAX")), QStringLiteral("250.00"));
    EXPECT_EQ(Stored(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB")), QStringLiteral("73"));
}

// A record file left on disk makes the next show mark a recording as present, and starting a new
// recording then asks whether to save it first.
TEST_F(TrendSettings, ARecordingLeftFromAnEarlierRunIsOfferedForSaving) {
    // The file is created at the window's own record path before the show, as an earlier run would
    // have left it.
    QFile left(w->Session().RecordFile.Path());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("left over\r\n");
    left.close();
    // Online this time, unlike the fixture's offline state.
    TrendOffline = false;
    CommOnline = true; // opened online
    w->show();
    EXPECT_TRUE(w->Session().RecordFile.TrendRecordFileExists);
    EXPECT_TRUE(w->Session().RecordFile.TrendDataRecorded);
    w->Signal[1]->setCurrentIndex(2);
    // Cancel at the save question leaves the recorder off.
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save previous recording?"), MsgResult::Cancel);
    w->Recording1->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(w->Session().TrendRecorderOn);

    // Without such a file nothing is offered.
    w->hide();
    // With the file gone and the flag cleared, the next show finds nothing and recording starts
    // without a question.
    QFile::remove(w->Session().RecordFile.Path());
    w->Session().RecordFile.TrendDataRecorded = false;
    w->show();
    EXPECT_FALSE(w->Session().RecordFile.TrendRecordFileExists);
    w->Recording1->trigger();
    EXPECT_TRUE(w->Session().TrendRecorderOn);
    // Closes the record the second trigger opened and puts the port state back for later tests.
    w->Session().RecordFile.Close();
    CommOnline = false;
}

// A show while the acquisition runs leaves the settings and the chart alone.
TEST_F(TrendSettings, AShowWhileRunningOnlyRenewsTheNodeSelectors) {
    // A YSCALE of 9 is out of range, and an idle show would replace it, so its survival proves the
    // running show did not read the settings.
    Store(QStringLiteral("OSC"), QStringLiteral("YSCALE"), QStringLiteral("9"));
    TrendRunning = true;
    w->show();
    EXPECT_EQ(Stored(QStringLiteral("OSC"), QStringLiteral("YSCALE")), QStringLiteral("9"));
    // The node selectors are still renewed; with no connection they show No Network.
    EXPECT_EQ(w->NODE[1]->currentText(), QStringLiteral("No Network"));
    w->hide();
    // Back to idle before TearDown destroys the window.
    TrendRunning = false;
}

// A close whose settings file cannot be written shows two errors, first for the trend setup and
// then for the window layout.
TEST_F(TrendSettings, ACloseThatCannotStoreTheSettingsSaysSo) {
    w->show();
    const QString file = SettingsStore::File();
    // /dev/null is a device, not a folder, so nothing can be created below it.
    SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that can never exist
    msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save trend setup to disk!"))
        .Expect(MsgKind::Error, QStringLiteral("Not possible to save window layout to disk!"));
    Exit();
    // The old file is set back before the messages are checked, so TearDown works on a writable
    // store.
    SettingsStore::SetFile(file);
    EXPECT_TRUE(msgs.AllShown());
}

} // namespace
