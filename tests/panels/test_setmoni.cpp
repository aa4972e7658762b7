// The Meter Selection dialog and the meter settings it edits, on the monitor panel.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/setmoni.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Section holding every meter setting under the TMoni settings key.
const QString kMenu = QStringLiteral("MENU");

// Each test gets a fresh ini file, reinitialised drive variables and control tables, startup
// complete and communication offline; TearDown resets StartupComplete and the drive variables.
class MeterSelection : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitDriveVariables();
        InitControlTables();
        StartupComplete = true;
        CommOnline = false;
        PanelOffline = true;
    }
    void TearDown() override {
        StartupComplete = false;
        InitDriveVariables();
    }
    // Flushes after each write so the code under test reads the value from the file.
    static void Store(const char *name, const char *value) {
        SettingsStore s(TMoni::SettingsKey);
        s.WriteString(kMenu, QLatin1String(name), QLatin1String(value));
        s.Flush();
    }
    static QString Stored(const char *name) {
        return SettingsStore(TMoni::SettingsKey)
            .ReadString(kMenu, QLatin1String(name), QStringLiteral("none"));
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it
    // is emitted by hand to run the dialog's handler as a user pick would.
    static void Pick(QComboBox *box, int item) {
        box->setCurrentIndex(item);
        emit box->activated(item);
    }
    QTemporaryDir dir;
};

// Saves a screenshot only when K7_GRAB_DIR is set; otherwise it returns at once and the test is
// unaffected.
void Grab(QWidget &w, const char *name) {
    const QString dir = qEnvironmentVariable("K7_GRAB_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

// Reading clamps and writes back: time-span indexes clamp to 2..26 (-3 gives 2, 40 and 99 give 26)
// and chart colours to 0..4 (9 gives 4, -2 gives 0), while an out-of-range LED colour or meter
// type becomes 0. Values already in range are not rewritten, so "x", " 4" and "2.5" stay stored
// while reading as 0, 4 and 2.
TEST_F(MeterSelection, StoredValuesAreReadWithDefaultsAndClamps) {
    struct Case {
        const char *name, *stored;
        int read;
        const char *written; // what the store holds afterwards
    };
    const Case cases[] = {
        {"MONITORTB1", "-3", 2, "2"},   {"MONITORTB2", "40", 26, "26"},  {"MONITORTB3", "10", 10, "10"},
        {"MONITORTB5", "99", 26, "26"}, {"MONITORLEDC1", "4", 0, "0"},   {"MONITORLEDC2", "-1", 0, "0"},
        {"MONITORLEDC3", "3", 3, "3"},  {"MONITORSIGC1", "9", 4, "4"},   {"MONITORSIGC2", "-2", 0, "0"},
        {"MONITORMTR1", "7", 0, "0"},   {"MONITORMTR2", "x", 0, "x"},    {"MONITORMTR3", "-1", 0, "0"},
        {"MONITORMTR4", " 4", 4, " 4"}, {"MONITORTB4", "2.5", 2, "2.5"},
    };
    for (const Case &c : cases)
        Store(c.name, c.stored);
    const MonitorMeterSettings s = ReadMonitorMeterSettings(TMoni::SettingsKey);
    // Maps a setting name to its field: the prefix picks the array, the last character the monitor
    // number.
    auto value = [&](const QString &name) {
        const int n = name.right(1).toInt();
        if (name.startsWith(QLatin1String("MONITORTB")))
            return s.TimeSpanIndex[size_t(n)];
        if (name.startsWith(QLatin1String("MONITORLEDC")))
            return s.LedColour[size_t(n)];
        if (name.startsWith(QLatin1String("MONITORSIGC")))
            return s.ChartColour[size_t(n)];
        return s.MeterType[size_t(n)];
    };
    for (const Case &c : cases) {
        EXPECT_EQ(value(QLatin1String(c.name)), c.read) << c.name << "=" << c.stored;
        EXPECT_EQ(Stored(c.name), QLatin1String(c.written)) << c.name << "=" << c.stored;
    }
    // Nothing stored: the defaults, and nothing written.
    EXPECT_EQ(s.LedColour[4], 0);
    EXPECT_EQ(s.ChartColour[3], 0);
    EXPECT_EQ(Stored("MONITORSIGC4"), QStringLiteral("none"));
}

TEST_F(MeterSelection, TrendingRedOneMinuteIsStoredAndShown) {
    TMoni w{TestLine()};
    w.show();
    ScriptedMessages msgs;
    // The dialog named SETMONI is answered with result 0 after this callback makes the choices and
    // leaves by SpeedButton1, whose choices are then found stored.
    msgs.ExpectDialog(QStringLiteral("SETMONI"), 0, [](QDialog &d) {
        auto &m = static_cast<TSETMONI &>(d);
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Meter Selection"));
        EXPECT_EQ(m.MeterDialogSlot, 2);
        // With nothing stored the type reads 0, the type of L1S.
        EXPECT_TRUE(m.L1S->isChecked()) << "the stored type";
        EXPECT_EQ(m.TIMEBASE->currentText(), QStringLiteral("3 sec"));
        Pick(m.SIGCOLORBOX, 1);
        EXPECT_TRUE(m.Trend->isChecked()) << "a trace colour picks the chart";
        EXPECT_EQ(m.Sig1Color->Colour(), QColor(255, 0, 0));
        // Index 10 is the one minute span: the chart titles it "Time Span: 1 min" and its x range
        // spans TimeSpanDays[10].
        m.TIMEBASE->setCurrentIndex(10);
        Grab(d, "setmoni.png");
        m.SpeedButton1->click();
        EXPECT_FALSE(d.isVisible());
    });
    // The action for monitor 2 opens the dialog with MeterDialogSlot 2, so only monitor 2's keys
    // are written.
    w.MeterTypeMonitor[2]->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(Stored("MONITORMTR2"), QStringLiteral("4"));
    EXPECT_EQ(Stored("MONITORSIGC2"), QStringLiteral("1"));
    EXPECT_EQ(Stored("MONITORTB2"), QStringLiteral("10"));
    EXPECT_EQ(Stored("MONITORLEDC2"), QStringLiteral("0"));
    // Type 4 shows monitor 2 as a strip chart and hides its L and RESET widgets.
    StripChart &chart = *w.Meters[2].CHART;
    EXPECT_FALSE(chart.isHidden());
    EXPECT_TRUE(w.Meters[2].L->isHidden());
    EXPECT_TRUE(w.Meters[2].RESET->isHidden());
    EXPECT_EQ(chart.ChannelColour(0), QColor(255, 0, 0));
    EXPECT_EQ(chart.XTitle(), QStringLiteral("Time Span: 1 min"));
    EXPECT_NEAR(chart.XMax() - chart.XMin(), TimeSpanDays[10], 1e-9);
    // The other monitors keep theirs.
    EXPECT_EQ(Stored("MONITORMTR1"), QStringLiteral("none"));
    EXPECT_FALSE(w.Meters[1].L->isHidden());

    // The LED display with its colour, chosen by a click on the sample and by the colour list.
    msgs.ExpectDialog(QStringLiteral("SETMONI"), 0, [](QDialog &d) {
        auto &m = static_cast<TSETMONI &>(d);
        d.show();
        EXPECT_TRUE(m.Trend->isChecked()) << "the type just stored";
        EXPECT_EQ(m.TIMEBASE->currentIndex(), 10);
        // A click on the LN1 sample selects LN1S, and picking an LED colour switches the type to
        // DIG; type 3 and colour 2 are then stored.
        QTest::mouseClick(m.LN1, Qt::LeftButton);
        EXPECT_TRUE(m.LN1S->isChecked());
        Pick(m.COLORBOX, 2);
        EXPECT_TRUE(m.DIG->isChecked());
        EXPECT_EQ(m.DIG1->SegmentColour(), QColor(0, 0, 255));
        m.SpeedButton1->click();
    });
    w.MeterTypeMonitor[2]->trigger();
    EXPECT_EQ(Stored("MONITORMTR2"), QStringLiteral("3"));
    EXPECT_EQ(Stored("MONITORLEDC2"), QStringLiteral("2"));
    EXPECT_FALSE(w.Meters[2].DIGP->isHidden());
    EXPECT_EQ(w.Meters[2].DIG->SegmentColour(), QColor(0, 0, 255));
}

// Stored type 1 shows as LN1S; every part is changed and the dialog left by BitBtn1, then by
// Escape, and both times the settings stay as they were and are written again.
TEST_F(MeterSelection, CancelKeepsEverythingAndStillWritesIt) {
    Store("MONITORMTR1", "1");
    Store("MONITORSIGC1", "2");
    Store("MONITORTB1", "5");
    TMoni w{TestLine()};
    w.show();
    ScriptedMessages msgs;
    for (bool escape : {false, true}) {
        msgs.ExpectDialog(QStringLiteral("SETMONI"), 0, [escape](QDialog &d) {
            auto &m = static_cast<TSETMONI &>(d);
            d.show();
            EXPECT_TRUE(m.LN1S->isChecked());
            EXPECT_EQ(m.SIGCOLORBOX->currentIndex(), 2);
            m.LS1S->setChecked(true);
            Pick(m.COLORBOX, 3);
            Pick(m.SIGCOLORBOX, 4);
            m.TIMEBASE->setCurrentIndex(20);
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                m.BitBtn1->click();
            EXPECT_FALSE(d.isVisible());
        });
        // A click on the monitor's meter opens the dialog.
        QTest::mouseClick(w.Meters[1].LN, Qt::LeftButton);
        EXPECT_TRUE(msgs.AllShown()) << escape;
        EXPECT_EQ(w.Settings.MeterType[1], 1) << escape;
        EXPECT_EQ(w.Settings.LedColour[1], 0) << escape;
        EXPECT_EQ(w.Settings.ChartColour[1], 2) << escape;
        EXPECT_EQ(w.Settings.TimeSpanIndex[1], 5) << escape;
        // The unchanged values are written, the LED colour that was only a default included.
        EXPECT_EQ(Stored("MONITORMTR1"), QStringLiteral("1"));
        EXPECT_EQ(Stored("MONITORLEDC1"), QStringLiteral("0"));
        EXPECT_EQ(Stored("MONITORSIGC1"), QStringLiteral("2"));
        EXPECT_EQ(Stored("MONITORTB1"), QStringLiteral("5"));
        EXPECT_FALSE(w.Meters[1].LN->isHidden());
        EXPECT_TRUE(w.Meters[1].RESET->isHidden()) << "after a meter setup only the angular gauge has it";
    }
}

namespace {
using MonitorWindow = MeterSelection;
}

// A toolbar action that does not fit goes to the overflow menu and its button is not visible, so
// each visible button shows the toolbar fits a window at most 1000 wide.
TEST_F(MonitorWindow, EveryToolbarButtonFitsTheWindow) {
    TMoni w{TestLine()};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_LE(w.width(), 1000);
    for (QAction *a : w.MonitorMenu->actions()) {
        if (a->isSeparator())
            continue;
        QWidget *button = w.MonitorMenu->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->text().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " is in the overflow";
    }
    Grab(w, "monitor_offline.png");
}

TEST_F(MonitorWindow, KnobsSpanTheDrivesOwnPidParameters) {
    TMoni w{TestLine()};
    w.show();
    struct Case {
        Knob *knob;
        double min, max;
        const char *maxText;
    };
    // The built-in parameters: P 0..10.0, I 0..100.0 s, D 0..10.00 s.
    for (const Case &c :
         {Case{w.PKNOB, 0, 100, "10.0"}, Case{w.IKNOB, 0, 1000, "100.0"}, Case{w.DKNOB, 0, 1000, "10.00"}}) {
        EXPECT_EQ(c.knob->Min(), c.min) << c.knob->objectName().toStdString();
        EXPECT_EQ(c.knob->Max(), c.max) << c.knob->objectName().toStdString();
    }
    // From 999 two clicks would pass 1000, and SetPosition(5000) likewise stops at the maximum.
    w.IKNOB->SetPosition(999);
    w.IPlus->click();
    w.IPlus->click();
    EXPECT_EQ(w.IKNOB->Position(), 1000) << "never beyond the drive's range";
    EXPECT_EQ(w.ITIME_LBL->text(), QStringLiteral("100.0"));
    w.IKNOB->SetPosition(5000);
    EXPECT_EQ(w.IKNOB->Position(), 1000);

    // A flash file's narrower range is what the knob offers at the next show.
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamList[size_t(i)] && ParamList[size_t(i)]->Tag == 112)
            ParamList[size_t(i)]->Max = 25.5f;
    w.close();
    EXPECT_FALSE(w.isVisible()) << "the close box closes";
    w.show();
    EXPECT_EQ(w.IKNOB->Max(), 255);
    EXPECT_EQ(w.IKNOB->Position(), 255);
    EXPECT_EQ(w.ITIME_LBL->text(), QStringLiteral("25.5"));
}

TEST_F(MonitorWindow, PidChartCursorClearCopyAndColours) {
    TMoni w{TestLine()};
    w.show();
    StripChart &chart = *w.PIDCHART;
    // The chart reads its time from this variable, in days, so 1.0 / 86400 advances one second and
    // the test controls every timestamp.
    double now = 46000;
    chart.SetNowSource([&] { return now; });
    // Clears first so the two points added below are points 0 and 1.
    w.ClearGraphClick();
    const double values[][3] = {{100.0, 12.345, 50}, {-3.5, 0, 99.999}};
    for (const auto &v : values) {
        now += 1.0 / 86400;
        const int p = chart.AddTimePointNow();
        for (int ch = 0; ch < 3; ++ch)
            chart.SetValue(ch, p, v[ch]);
    }
    // Stopped: a click on the chart shows the values at the cursor, cut to five characters.
    const QPoint at(int(chart.XToPixel(chart.PointTime(0))), int(chart.PlotRect().center().y()));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, at);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::Cursor);
    EXPECT_EQ(chart.CursorPoint(), 0);
    EXPECT_EQ(w.PFBV->text(), QStringLiteral("100.0 %"));
    EXPECT_EQ(w.PINV->text(), QStringLiteral("12.35 %"));
    EXPECT_EQ(w.POTV->text(), QStringLiteral("50.00 %"));
    // Moving the cursor in code updates the same labels as the click; 99.999 shows as 100.0, five
    // characters.
    chart.SetCursorPoint(1);
    EXPECT_EQ(w.PFBV->text(), QStringLiteral("-3.50 %"));
    EXPECT_EQ(w.POTV->text(), QStringLiteral("100.0 %"));

    w.CopyGraph->click();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    // Ten seconds later Clear empties the chart and restarts its x range at the current time,
    // spanning the selected time base.
    now += 10.0 / 86400;
    w.ClearGraph->click();
    EXPECT_EQ(chart.PointCount(), 0);
    EXPECT_DOUBLE_EQ(chart.XMin(), now);
    EXPECT_DOUBLE_EQ(chart.XMax(), now + TimeSpanDays[size_t(w.TIMEBASE->currentIndex())]);

    // A colour shape opens the colour dialog; OK colours its channel and the shape.
    ScriptedMessages msgs;
    // The first colour dialog is accepted with green for Sig2Color; the second is rejected, so
    // channel 2 keeps its blue though a colour was set in the dialog.
    msgs.ExpectDialog(QStringLiteral("ColorDialog1"), QDialog::Accepted,
                      [](QDialog &d) { static_cast<QColorDialog &>(d).setCurrentColor(QColor(0, 160, 0)); });
    msgs.ExpectDialog(QStringLiteral("ColorDialog1"), QDialog::Rejected, [](QDialog &d) {
        static_cast<QColorDialog &>(d).setCurrentColor(QColor(200, 0, 200));
    });
    QTest::mouseClick(w.Sig2Color, Qt::LeftButton);
    QTest::mouseClick(w.Sig3Color, Qt::LeftButton);
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(chart.ChannelColour(1), QColor(0, 160, 0));
    EXPECT_EQ(w.Sig2Color->Colour(), QColor(0, 160, 0));
    EXPECT_EQ(chart.ChannelColour(2), QColor(Qt::blue)) << "cancelled";
    EXPECT_EQ(w.Sig3Color->toolTip(), QStringLiteral("Press here to change color"));
}
