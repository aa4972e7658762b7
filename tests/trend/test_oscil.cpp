/*
 * Tests TOscilloscope's own behaviour over TestLine(): what showing it does (filling the signal
 * catalogue for FirmwareIndex, locking controls offline or when no signal exists, switching the
 * recorder off), how Plot_array and the cursor turn stored values into chart points and "n: value
 * unit" labels, how the level edits check and clamp input, and the chart's tools, real-value mode,
 * display options, colours and time span. The fixture points the settings file into a temporary
 * directory and sets the globals the window reads. The window is a fixture member, and Open()
 * shows it and requires TrendWindowReady. The window's arrays count channels 1..6, while the chart
 * counts them from 0.
 */
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/instruments.h"
#include "platform/pagecontrol.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tests/platform/widget_events.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscil.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Rows of the signal catalogue counted from 1, as Choose takes them; row r is combo item r - 1.
constexpr int RowFrequencyRef = 2, RowOutputCurrent = 6, RowTorque = 7, RowAin8192 = 11, RowTerminalS1 = 15;

class TrendWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        ControlMode = 0;
        FirmwareIndex = 1;
        TrendOffline = false;
        TrendRunning = false;
        // The cursor test reads current against this: 25 % of 4 shows as 1.0 A.
        DriveRatedCurrent = 4;
    }
    void TearDown() override {
        InitControlTables();
        TrendRunning = false;
        TrendOffline = false;
        CommOnline = false;
    }
    // Shows the window, which does its activation.
    void Open() {
        w.show();
        ASSERT_TRUE(w.TrendWindowReady);
    }
    // n is 1..6; row 1 is item 0, the "NOT USED" entry.
    void Choose(int n, int row) { w.Signal[size_t(n)]->setCurrentIndex(row - 1); }
    // A focus-out is what commits a level edit, so tests send one instead of moving the real
    // focus.
    static void Leave(QLineEdit &edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
    }
    void SetLevel(QLineEdit *edit, const QString &text) {
        edit->setText(text);
        Leave(*edit);
    }
    QString Label(int n) const { return w.SC[size_t(n)]->text(); }

    QTemporaryDir dir;
    ScriptedMessages msgs;
    TOscilloscope w{TestLine()};
};

} // namespace

TEST_F(TrendWindow, ActivationFillsTheCatalogueOnceAndSwitchesTheRecorderOff) {
    CommOnline = true; // opened online: the recorder may record
    Open();
    QComboBox &s1 = *w.Signal[1];
    ASSERT_EQ(s1.count(), MonitorCount);
    EXPECT_EQ(s1.itemText(0), QStringLiteral("NOT USED"));
    EXPECT_EQ(w.Signal[6]->count(), MonitorCount);
    EXPECT_EQ(s1.currentIndex(), 0);
    EXPECT_FALSE(w.SCC[1]->isEnabled());
    EXPECT_FALSE(w.SC[1]->isEnabled());
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_off1->isEnabled());
    EXPECT_TRUE(w.SampleRate->isEnabled());
    EXPECT_EQ(w.Session().TrendFreqDivisor, 100);
    EXPECT_FLOAT_EQ(SignalRefFrequency, 60);
    EXPECT_EQ(CommandRegister, 1);

    // Choosing a signal checks and enables channel 1's box; the box then shows or hides chart
    // channel 0.
    Choose(1, RowTorque);
    EXPECT_TRUE(w.SCC[1]->isChecked());
    EXPECT_TRUE(w.SCC[1]->isEnabled());
    EXPECT_TRUE(w.OSC1->ChannelVisible(0));
    w.SCC[1]->setChecked(false);
    EXPECT_FALSE(w.OSC1->ChannelVisible(0));
    w.SCC[1]->setChecked(true);

    // The focus coming back from a message box is no activation.
    w.Session().TrendRecorderOn = true;
    // A bare WindowActivate event, as when focus comes back from a message box, leaves the
    // recorder on; only a show runs the activation.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    EXPECT_TRUE(w.Session().TrendRecorderOn);

    // Shown again without a change of firmware: the signals stay, the recorder goes off.
    w.hide();
    w.show();
    EXPECT_FALSE(w.Session().TrendRecorderOn);
    EXPECT_EQ(s1.currentIndex(), RowTorque - 1);
    EXPECT_TRUE(w.SCC[1]->isChecked());

    // Another firmware: the catalogue is built again and every channel starts unused.
    FirmwareIndex = 2;
    w.hide();
    w.show();
    EXPECT_EQ(s1.currentIndex(), 0);
    EXPECT_FALSE(w.SCC[1]->isChecked());
    // "-" is the scale label of an unused channel.
    EXPECT_EQ(w.SIGSCALE[1]->text(), QStringLiteral("-"));
    EXPECT_TRUE(msgs.Shown.isEmpty()) << msgs.Shown.join(QLatin1Char('\n')).toStdString();
}

// Offline the catalogue is still filled, but the channel combos and the sample-rate, trigger,
// recording and start commands stay disabled.
TEST_F(TrendWindow, OfflineTheSignalsAndRecorderStayLocked) {
    TrendOffline = true;
    Open();
    EXPECT_EQ(w.Signal[1]->count(), MonitorCount);
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(w.Signal[size_t(n)]->isEnabled()) << n;
    EXPECT_FALSE(w.SampleRate->isEnabled());
    EXPECT_FALSE(w.Trigger1->isEnabled());
    EXPECT_FALSE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Start1->isEnabled());
}

TEST_F(TrendWindow, NoSignalsForTheSelection) {
    FirmwareIndex = 300; // no record is present beyond the firmware positions
    msgs.Expect(MsgKind::Warning, QStringLiteral("No Trend Recorder signals Available!"));
    Open();
    EXPECT_EQ(w.Signal[1]->count(), 0);
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(w.Signal[size_t(n)]->isEnabled()) << n;
    EXPECT_FALSE(w.ClearB->isEnabled());
    EXPECT_FALSE(w.Start1->isEnabled());
    EXPECT_FALSE(w.Recording1->isEnabled());
}

// Plot_array(channel, value, max, min, labels) stores a chart value at TrendPointIndex; with
// labels on it also sets the channel label and TrendChannelValue, and it updates the scale label
// either way.
TEST_F(TrendWindow, PlottingSetsThePointAndTheLabels) {
    Open();
    Choose(1, RowTerminalS1);
    Choose(2, RowTorque);
    // Every call below writes to this one time point, so each check reads what the latest call
    // stored.
    w.Session().TrendPointIndex = w.Buffer()->AddTimePoint(45000.0);

    // A terminal of value 1 is closed, and at 100 % of the range 0..1.
    w.Plot_array(1, 1, 1, 0, true);
    EXPECT_EQ(w.Buffer()->ChannelValue(1, w.Session().TrendPointIndex), 100.0);
    EXPECT_EQ(Label(1), QStringLiteral("1: Closed "));
    EXPECT_EQ(w.SIGSCALE[1]->text(), QStringLiteral("100% = 1 "));
    EXPECT_EQ(w.Session().TrendChannelValue[1], 1);

    // Scaling of the channel's own replaces the caller's range and unit.
    w.CB[2]->setChecked(true);
    SetLevel(w.MINL[2], QStringLiteral("-50"));
    SetLevel(w.MAXL[2], QStringLiteral("50"));
    w.SIGUNIT[2]->setText(QStringLiteral("Nm"));
    w.Plot_array(2, 25, 100, -100, true);
    EXPECT_EQ(w.Buffer()->ChannelValue(2, w.Session().TrendPointIndex), 50.0);
    EXPECT_EQ(Label(2), QStringLiteral("2: 25.0 Nm"));
    EXPECT_EQ(w.SIGSCALE[2]->text(), QStringLiteral("100% = 50.0 Nm"));
    // Without the label update only the scale label follows.
    w.CB[2]->setChecked(false);
    w.Plot_array(2, 30, 60, -40, false);
    EXPECT_EQ(w.Buffer()->ChannelValue(2, w.Session().TrendPointIndex), 30.0);
    EXPECT_EQ(Label(2), QStringLiteral("2: 25.0 Nm"));
    EXPECT_EQ(w.SIGSCALE[2]->text(), QStringLiteral("100% = 60.0 %"));
    EXPECT_EQ(w.Session().TrendChannelValue[2], 25);

    // The second Y-axis item allows negative percentages.
    w.YAXISRANGING->setCurrentIndex(1);
    w.Plot_array(2, -50, 100, -100, true);
    EXPECT_EQ(w.OSC1->YMin(), -120);
    EXPECT_EQ(w.Buffer()->ChannelValue(2, w.Session().TrendPointIndex), -50.0);

    // Real values go onto the chart as they are.
    w.RealVal->setChecked(true);
    w.Plot_array(2, 12.5, 100, -100, true);
    EXPECT_EQ(w.Buffer()->ChannelValue(2, w.Session().TrendPointIndex), 12.5);
}

// Each case types into channel 1's MINL or MAXL and commits with a focus-out, then checks the
// shown text and the stored minimum and maximum. Cases run in order, so each starts from the
// values the one before left.
TEST_F(TrendWindow, LevelEditsKeepTheirValueOnBadInput) {
    Open();
    struct Case {
        const char *edit; // "min" or "max"
        const char *typed;
        const char *shown;
        double min, max; // stored afterwards
        bool message;
    };
    const Case cases[] = {
        {"max", "80", "80.00", 0, 80, false},
        {"max", "abc", "80.00", 0, 80, false},
        {"max", "", "80.00", 0, 80, false},
        {"max", "-5", "-5", 0, 80, true}, // the edit shows the text, the old maximum stays
        {"min", "90", "90", 0, 80, true},
        // Levels hold what the 8-character field of a trend file holds.
        {"min", "-2500", "-2500.00", -2500, 80, false},
        {"min", "-12000", "-9999.99", -9999.99, 80, false},
        {"max", "1e6", "99999.99", -9999.99, 99999.99, false},
        {"min", "nan", "-9999.99", -9999.99, 99999.99, false},
        {"min", "12.345", "12.35", 12.345, 99999.99, false},
    };
    for (const Case &c : cases) {
        const bool isMin = QLatin1String(c.edit) == QLatin1String("min");
        if (c.message)
            msgs.Expect(MsgKind::Warning, QStringLiteral("Minimum level exceeds maximum level!"));
        QLineEdit *e = isMin ? w.MINL[1] : w.MAXL[1];
        SetLevel(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(w.Session().TrendChannelMin[1], c.min) << c.typed;
        EXPECT_DOUBLE_EQ(w.Session().TrendChannelMax[1], c.max) << c.typed;
        EXPECT_TRUE(msgs.AllShown()) << c.typed;
    }
    EXPECT_EQ(w.MINL[1]->maxLength(), 8);
    EXPECT_EQ(w.SIGUNIT[1]->maxLength(), 3);
}

// Runs without Open, so the key filter works from construction: letters, comma, space, "e" and "+"
// are dropped, while minus, digits and the point are kept; Return then writes "-12." as "-12.00".
TEST_F(TrendWindow, FirstMinimumTakesOnlyNumberKeys) {
    QLineEdit &e = *w.MINL[1];
    e.clear();
    for (const char *key : {"a", "Z", ",", " ", "e", "+"})
        SendKey(e, Qt::Key_A, QString::fromLatin1(key));
    EXPECT_EQ(e.text(), QString());
    for (const char *key : {"-", "1", "2", ".", "5"})
        SendKey(e, Qt::Key_0, QString::fromLatin1(key));
    EXPECT_EQ(e.text(), QStringLiteral("-12.5"));
    SendKey(e, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(e.text(), QStringLiteral("-12."));
    SendKey(e, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(e.text(), QStringLiteral("-12.00"));
}

// Two sweeps on five chosen channels, with channel 6 unused. A NoValue sample reads "-", a
// terminal reads Closed at 100 and Open at 0, and unticking a channel's box blanks its label.
TEST_F(TrendWindow, CursorReadsAllSixChannels) {
    Open();
    Choose(1, RowFrequencyRef);
    Choose(2, RowTorque);
    Choose(3, RowTerminalS1);
    Choose(4, RowOutputCurrent);
    Choose(5, RowAin8192);
    TrendBuffer &b = *w.Buffer();
    b.AddSweep(45000.0, {10, 10, 0, 10, 10, 10});
    const double nan = TrendBuffer::NoValue;
    b.AddSweep(45000.0 + SecondInDays, {50, nan, 100, 25, 40, 77});
    w.CursorModeOn1Click();
    w.OSC1->SetCursorPoint(1);
    EXPECT_EQ(Label(1), QStringLiteral("1: 30.00 Hz")); // 50 % of the reference frequency
    EXPECT_EQ(Label(2), QStringLiteral("2: - %"));      // unset at the cursor
    EXPECT_EQ(Label(3), QStringLiteral("3: Closed "));
    EXPECT_EQ(Label(4), QStringLiteral("4: 1.0 A")); // 25 % of the rated current
    EXPECT_EQ(Label(5), QStringLiteral("5: 40.0 %"));
    EXPECT_EQ(Label(6), QStringLiteral("6: -")); // channel not used
    w.SCC[4]->setChecked(false);
    EXPECT_EQ(Label(4), QStringLiteral("4: -"));
    w.OSC1->SetCursorPoint(0);
    EXPECT_EQ(Label(2), QStringLiteral("2: 10.0 %"));
    EXPECT_EQ(Label(3), QStringLiteral("3: Open "));
    // A channel with scaling of its own reads in its range.
    w.CB[5]->setChecked(true);
    SetLevel(w.MAXL[5], QStringLiteral("200"));
    // Called directly so the labels are read again after the scaling change.
    w.OSC1CursorChange();
    EXPECT_EQ(Label(5), QStringLiteral("5: 20.0 %")); // 10 % of 0..200
    // The chart's own box would only repeat the labels.
    EXPECT_FALSE(w.OSC1->CursorReadout());
    w.TimeSelect->setCurrentIndex(3);
    // The TimeSelect index is handed to the chart as its cursor channel, here 3.
    EXPECT_EQ(w.OSC1->CursorChannel(), 3);
}

// A left click in the plot area turns on cursor mode and a right click returns to plot mode.
// Neither click switches while TrendRunning is set, or once scroll or zoom mode has been chosen
// from the menu, where the tool stays.
TEST_F(TrendWindow, MouseButtonsSwitchTheModeUnlessRunningOrDragging) {
    Open();
    // Gives the chart the frame's designed size, so its plot rectangle has a centre to click.
    w.resize(1016, 680);
    StripChart &chart = *w.OSC1;
    const QPointF mid = chart.PlotRect().center();
    Click(chart, mid, Qt::LeftButton);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::Cursor);
    EXPECT_EQ(chart.toolTip(), QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
    Click(chart, mid, Qt::RightButton);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::Plot);
    TrendRunning = true;
    Click(chart, mid, Qt::LeftButton);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::Plot);
    TrendRunning = false;
    w.ScrollModeOn1->trigger();
    Click(chart, mid, Qt::RightButton);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::Scroll);
    w.ZoomModeOn1->trigger();
    Click(chart, mid, Qt::LeftButton);
    EXPECT_EQ(chart.CurrentTool(), StripChart::Tool::ZoomBox);
    EXPECT_EQ(chart.toolTip(), QStringLiteral("Hold right mouse button down to draw zoom box"));
    w.NormalModeOn1->trigger();
    EXPECT_EQ(chart.toolTip(), QStringLiteral("Click here to activate cursor, right button to hide cursor"));
}

// Switching real values on or off clears the picture, so the window asks first. No leaves the
// checkbox and the buffer as they are; Yes empties the buffer and sets the Y title. Switching back
// also restores 0..120, even after SetYRange(-5, 5).
TEST_F(TrendWindow, RealValuesAskBeforeClearing) {
    Open();
    w.Buffer()->AddSweep(45000.0, {1, 2, 3, 4, 5, 6});
    const QString question = QStringLiteral(
        "Switching the Y-axis readout will clear the current Trend Recorder picture!, Proceed?");
    msgs.Expect(MsgKind::Warning, question, MsgResult::No);
    w.RealVal->click();
    // No: the picture stays, and so does the box that tells how it was drawn.
    EXPECT_FALSE(w.RealVal->isChecked());
    EXPECT_EQ(w.Buffer()->PointCount(), 1);
    msgs.Expect(MsgKind::Warning, question, MsgResult::Yes);
    w.RealVal->click();
    EXPECT_TRUE(w.RealVal->isChecked());
    EXPECT_EQ(w.Buffer()->PointCount(), 0);
    EXPECT_EQ(w.OSC1->YTitle(), QStringLiteral("Amplitude (real value)"));
    w.OSC1->SetYRange(-5, 5);
    msgs.Expect(MsgKind::Warning, question, MsgResult::Yes);
    w.ShowRealValues->trigger();
    EXPECT_FALSE(w.RealVal->isChecked());
    EXPECT_EQ(w.OSC1->YTitle(), QStringLiteral("Amplitude (%)"));
    EXPECT_EQ(w.OSC1->YMin(), 0);
    EXPECT_EQ(w.OSC1->YMax(), 120);

    bool stopped = false;
    // ClearB calls the StopAutoPlayback hook and empties the buffer.
    w.StopAutoPlayback = [&] { stopped = true; };
    w.Buffer()->AddSweep(45000.0, {1, 2, 3, 4, 5, 6});
    w.ClearB->trigger();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(w.Buffer()->PointCount(), 0);
}

TEST_F(TrendWindow, DisplayOptions) {
    StripChart &chart = *w.OSC1;
    // Before the window was shown the ready-only options leave the chart alone.
    w.Showlegend1->click();
    EXPECT_FALSE(chart.LegendVisible());
    // The show takes the stored option (none stored: off).
    Open();
    EXPECT_FALSE(w.Showlegend1->isChecked());
    w.Legend->trigger();
    EXPECT_TRUE(w.Showlegend1->isChecked());
    EXPECT_TRUE(chart.LegendVisible());
    w.Legend->trigger();
    EXPECT_FALSE(chart.LegendVisible());

    EXPECT_EQ(chart.XFormat(), QStringLiteral("hh:mm:ss.zzz"));
    w.AMPM->click();
    EXPECT_EQ(chart.XFormat(), QStringLiteral("hh:mm:ss.zzz AP"));

    // Width combos count channels from 1: W[3] item 3 gives chart channel 2 a width of 8, while
    // channel 0 keeps 4.
    w.W[3]->setCurrentIndex(3);
    EXPECT_EQ(chart.ChannelWidth(2), 8);
    EXPECT_EQ(chart.ChannelWidth(0), 4) << "the first start's width item 1";

    w.GridSelect->setCurrentIndex(4);
    EXPECT_EQ(chart.GridLineStyle(), StripChart::GridLine::DashDotDot);
    // GridStyle moves GridSelect on by one: from 4 to 5, which hides the grid, and then round to
    // 0, the visible solid grid.
    w.GridStyle->trigger();
    EXPECT_EQ(w.GridSelect->currentIndex(), 5);
    EXPECT_FALSE(chart.GridVisible());
    w.GridStyle->trigger();
    EXPECT_EQ(w.GridSelect->currentIndex(), 0);
    EXPECT_TRUE(chart.GridVisible());
    EXPECT_EQ(chart.GridLineStyle(), StripChart::GridLine::Solid);

    EXPECT_EQ(w.YAXISRANGING->itemText(0), QStringLiteral("Positive only (0 - 120%)"));
    EXPECT_EQ(w.YAXISRANGING->itemText(1), QStringLiteral("Pos/Neg (-120% to 120%)"));
    w.YAXISRANGING->setCurrentIndex(1);
    EXPECT_EQ(chart.YMin(), -120);
    EXPECT_TRUE(chart.AutoScale()) << "on at the first start";
    w.AutoScaleCheckBox->click();
    EXPECT_FALSE(chart.AutoScale());
    w.AutoScaleCheckBox->click();
    EXPECT_TRUE(chart.AutoScale());

    // These two commands only switch to their page.
    w.LineWidth->trigger();
    EXPECT_EQ(w.PageControl1->currentIndex(), TOscilloscope::DisplayPage);
    w.SignalScaling->trigger();
    EXPECT_EQ(w.PageControl1->currentIndex(), TOscilloscope::ScalingPage);
}

// An accepted colour goes to chart channel SIGCOLOR index minus one and is stored under
// COLORS/COLORSIG2 as ToWinColor's number; a rejected dialog leaves the cursor black.
TEST_F(TrendWindow, ColourChoicesGoToTheChartAndTheSettings) {
    Open();
    const QColor chosen(10, 20, 30);
    msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted,
                      [&](QDialog &d) { static_cast<QColorDialog &>(d).setCurrentColor(chosen); });
    Click(*w.SIGCOLOR[2], QPointF(5, 5));
    EXPECT_EQ(w.OSC1->ChannelColour(1), chosen);
    EXPECT_EQ(w.SIGCOLOR[2]->Colour(), chosen);
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC\\SETTINGS"))
                  .ReadString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG2"), QString()),
              QString::number(ToWinColor(chosen)));

    msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Rejected,
                      [](QDialog &d) { static_cast<QColorDialog &>(d).setCurrentColor(Qt::green); });
    Click(*w.CSRCLR, QPointF(5, 5));
    EXPECT_EQ(w.OSC1->CursorColour(), QColor(Qt::black));
    msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted,
                      [](QDialog &d) { static_cast<QColorDialog &>(d).setCurrentColor(Qt::green); });
    Click(*w.CSRCLR, QPointF(5, 5));
    EXPECT_EQ(w.OSC1->CursorColour(), QColor(Qt::green));
    EXPECT_EQ(w.CSRCLR->Colour(), QColor(Qt::green));
}

TEST_F(TrendWindow, TimeSpanFollowsTheListAndTheSlider) {
    // As created: "20 s" at half the slider, label only until the window is shown.
    EXPECT_EQ(w.TimeBase->currentIndex(), 1);
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("10.0 s"));
    Open();
    // With the slider at 50 the shown span is half the full one ("20 s" read 10.0 s above). The
    // span is kept in days: 15/86400 ≈ 0.00017361, and the chart's X range and TrendXAxisMin/Max
    // follow it.
    w.TimeBase->setCurrentIndex(2);
    EXPECT_NEAR(w.TrendTimeSpan, 0.00017361, 1e-12);
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("15.0 s"));
    EXPECT_NEAR(w.OSC1->XMax() - w.OSC1->XMin(), 0.00017361, 1e-9);
    EXPECT_DOUBLE_EQ(w.TrendXAxisMin, w.OSC1->XMin());
    EXPECT_DOUBLE_EQ(w.TrendXAxisMax, w.OSC1->XMax());

    // A played-back recording keeps its start.
    w.TrendPlaybackShown = true;
    w.TrendXAxisMin = 45000.0;
    // With a playback shown, moving the slider to 100 doubles the span to 30.0 s (0.00034722
    // days), and XMin stays at TrendXAxisMin.
    w.PKNOB->setValue(100);
    EXPECT_DOUBLE_EQ(w.OSC1->XMin(), 45000.0);
    EXPECT_NEAR(w.OSC1->XMax(), 45000.0 + 0.00034722, 1e-9);
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("30.0 s"));

    // Typing into the list changes nothing.
    SendKey(*w.TimeBase, Qt::Key_1, QStringLiteral("1"));
    SendKey(*w.TimeBase, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(w.TimeBase->currentIndex(), 2);
}
