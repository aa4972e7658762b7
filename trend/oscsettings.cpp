// The trend window's show and close: the display and scaling settings kept between runs, the
// controls of the online or playback-only window, and the network node selectors.
#include "link/linkhooks.h"
#include "model/vardrive.h"
#include "panels/panel.h"
#include "platform/digital.h"
#include "platform/instruments.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "trend/oscil.h"
#include "trend/playback.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include <cmath>

// Every read and write of the trend window's settings in this file opens the store under this key.
const QString TOscilloscope::SettingsKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC\\SETTINGS");

namespace {
const QString Osc = QStringLiteral("OSC");
const QString Colors = QStringLiteral("COLORS");
const QString Scale = QStringLiteral("SCALE");
const QString NoNetwork = QStringLiteral("No Network");
// The caption of a live window. FollowPort adds " : OFFLINE" to it while the program is offline.
const QString ShownCaption = QStringLiteral("Trend Recorder ORVI K7 Link Software");
// Blue, purple, aqua, red, black and lime, as the store keeps colours.
constexpr std::array<std::uint32_t, 7> FirstColours{0, 16711680, 8388736, 16776960, 255, 0, 65280};

// Channel 3, for example, keeps its line width under key CHANNELLW3 in section SIGNAL3.
QString SignalSection(int n) {
    return QStringLiteral("SIGNAL%1").arg(n);
}

// Levels are put into the edits with two fixed decimals. For example, 12.5 is shown as "12.50".
QString Level(double v) {
    return QString::number(v, 'f', 2);
}

// A stored level; a text that is no number, or beyond what the edits take, gives `def`.
double StoredLevel(const QString &text, double def) {
    bool ok = false;
    // The C locale reads "12.50" with a dot whatever the user's locale is, which matches how
    // QString::number writes it. Surrounding spaces are trimmed first.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // The range check is inclusive at both ends. A value outside it, or one that is not finite,
    // falls back to the default just as text that is no number does.
    return ok && std::isfinite(v) && v >= TrendFileValueMin && v <= TrendFileValueMax ? v : def;
}

// A stored colour; a text that is no colour number gives black.
QColor StoredColour(const SettingsStore &store, int n) {
    // A missing key gives the channel's first colour. A key that is present but unreadable gives
    // black, so these two cases end differently.
    if (!store.Exists(Colors, QStringLiteral("COLORSIG%1").arg(n)))
        return WinColor(FirstColours[size_t(n)]);
    bool ok = false;
    const qlonglong v =
        store.ReadString(Colors, QStringLiteral("COLORSIG%1").arg(n), QString()).trimmed().toLongLong(&ok);
    // Numbers outside 0..0xFFFFFF, such as negative values or values wider than 24 bits, also give
    // black.
    return WinColor(ok && v >= 0 && v <= 0xFFFFFF ? std::uint32_t(v) : 0);
}

// Replaces all the items with this one and selects it, so the combo shows only this text.
void ShowOnly(QComboBox *combo, const QString &text) {
    combo->clear();
    combo->addItem(text);
    combo->setCurrentIndex(0);
}
} // namespace

// ---------------------------------------------------------------- settings

void TOscilloscope::ReadSettings() {
    SettingsStore store(SettingsKey);

    Showlegend1->setChecked(store.ReadBoolean(Osc, QStringLiteral("LEGEND"), false));
    // The chart takes its state from the check box after the box is set, so the two cannot
    // disagree.
    OSC1->SetLegendVisible(Showlegend1->isChecked());
    AMPM->setChecked(store.ReadBoolean(Osc, QStringLiteral("AMPM"), false));
    OSC1->SetXFormat(
        DesignToQtDateTimeFormat(QLatin1String(AMPM->isChecked() ? "hh:nn:ss.zzz ampm" : "hh:nn:ss.zzz")));
    const int grid = store.ReadInteger(Osc, QStringLiteral("Grid"), 0);
    // An index outside the combo's items falls back to 0. GridSelectChange is then called
    // directly, because setting an index the combo already has does not report a change.
    GridSelect->setCurrentIndex(grid >= 0 && grid < GridSelect->count() ? grid : 0);
    GridSelectChange();

    for (int n = 1; n <= TrendChannels; ++n) {
        const QColor c = StoredColour(store, n);
        // The chart counts channels from 0, while the circles and the stored keys count from 1.
        OSC1->SetChannelColour(n - 1, c);
        SIGCOLOR[size_t(n)]->SetColour(c);
    }

    // The three values that choose an item are put right in the store at once.
    const int yscale = store.ReadInteger(Osc, QStringLiteral("YSCALE"), 0);
    if (yscale >= 0 && yscale < YAXISRANGING->count()) {
        YAXISRANGING->setCurrentIndex(yscale);
    } else {
        YAXISRANGING->setCurrentIndex(0);
        // Only a stored value that is out of range is written back, and it is corrected to the
        // default that was just applied.
        store.WriteString(Osc, QStringLiteral("YSCALE"), QStringLiteral("0"));
    }
    const int timebase = store.ReadInteger(Osc, QStringLiteral("TIMEBASE"), 1);
    if (timebase >= 0 && timebase < TimeBase->count()) {
        TimeBase->setCurrentIndex(timebase);
    } else {
        TimeBase->setCurrentIndex(1);
        store.WriteString(Osc, QStringLiteral("TIMEBASE"), QStringLiteral("1"));
    }
    const int knob = store.ReadInteger(Osc, QStringLiteral("TIMEBASE_KNB"), 50);
    if (knob >= 1 && knob <= 100) {
        PKNOB->setValue(knob);
    } else {
        // A knob value outside 1..100 resets the time base item as well as the knob. Only the
        // knob's key is written back.
        TimeBase->setCurrentIndex(1);
        PKNOB->setValue(50);
        store.WriteString(Osc, QStringLiteral("TIMEBASE_KNB"), QStringLiteral("50"));
    }
    // Applied once, after both the time base and the knob have their values.
    TIMEBASEChange();

    AutoScaleCheckBox->setChecked(store.ReadBoolean(Osc, QStringLiteral("AUTOY"), true));
    MaxScaleAdjust->setChecked(store.ReadBoolean(Osc, QStringLiteral("MAXY"), true));
    MinScaleAdjust->setChecked(store.ReadBoolean(Osc, QStringLiteral("MINY"), true));
    // The chart follows the three check boxes only after all three are read. Each defaults to
    // checked when nothing is stored.
    OSC1->SetAutoScale(AutoScaleCheckBox->isChecked());
    OSC1->SetAutoScaleAdjust(MinScaleAdjust->isChecked(), MaxScaleAdjust->isChecked());
    RealVal->setChecked(store.ReadBoolean(Osc, QStringLiteral("REALVAL"), false));
    OSC1->SetYTitle(RealVal->isChecked() ? QStringLiteral("Amplitude (real value)")
                                         : QStringLiteral("Amplitude (%)"));

    for (int n = 1; n <= TrendChannels; ++n) {
        const int width = store.ReadInteger(SignalSection(n), QStringLiteral("CHANNELLW%1").arg(n), 1);
        // A stored width defaults to item 1, and an index outside the items gives item 0. WChange
        // then applies each channel's width to the chart.
        W[size_t(n)]->setCurrentIndex(width >= 0 && width < W[size_t(n)]->count() ? width : 0);
        WChange(n);
    }
    for (int n = 1; n <= TrendChannels; ++n) {
        const size_t i = size_t(n);
        double min = StoredLevel(store.ReadString(Scale, QStringLiteral("OSCALE%1MIN").arg(n), QString()), 0);
        double max =
            StoredLevel(store.ReadString(Scale, QStringLiteral("OSCALE%1MAX").arg(n), QString()), 100);
        // Levels the edits would refuse together are no levels.
        if (min > max) {
            min = 0;
            max = 100;
        }
        // The session and the edits get the same levels, with the edits showing them in Level's
        // two-decimal form.
        session_->TrendChannelMin[i] = min;
        session_->TrendChannelMax[i] = max;
        MINL[i]->setText(Level(min));
        MAXL[i]->setText(Level(max));
    }
    for (int n = 1; n <= TrendChannels; ++n)
        CB[size_t(n)]->setChecked(store.ReadBoolean(Scale, QStringLiteral("OSCALE_ACTIVE%1").arg(n), false));
    for (int n = 1; n <= TrendChannels; ++n)
        SIGUNIT[size_t(n)]->setText(
            store.ReadString(Scale, QStringLiteral("OSCALE_UNIT%1").arg(n), QString()));
    // Also writes out any corrections made above, such as YSCALE and TIMEBASE.
    FlushSettings(store, QStringLiteral("trend setup"));
}

void TOscilloscope::WriteSettings() {
    SettingsStore store(SettingsKey);
    // Check boxes are stored as the text "1" or "0".
    auto flag = [](const QCheckBox *b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    auto number = [](int v) { return QString::number(v); };
    store.WriteString(Osc, QStringLiteral("LEGEND"), flag(Showlegend1));
    store.WriteString(Osc, QStringLiteral("AMPM"), flag(AMPM));
    store.WriteString(Osc, QStringLiteral("Grid"), number(GridSelect->currentIndex()));
    store.WriteString(Osc, QStringLiteral("YSCALE"), number(YAXISRANGING->currentIndex()));
    store.WriteString(Osc, QStringLiteral("TIMEBASE"), number(TimeBase->currentIndex()));
    store.WriteString(Osc, QStringLiteral("TIMEBASE_KNB"), number(PKNOB->value()));
    store.WriteString(Osc, QStringLiteral("AUTOY"), flag(AutoScaleCheckBox));
    store.WriteString(Osc, QStringLiteral("MAXY"), flag(MaxScaleAdjust));
    store.WriteString(Osc, QStringLiteral("MINY"), flag(MinScaleAdjust));
    store.WriteString(Osc, QStringLiteral("REALVAL"), flag(RealVal));
    for (int n = 1; n <= TrendChannels; ++n) {
        const size_t i = size_t(n);
        store.WriteString(SignalSection(n), QStringLiteral("CHANNELLW%1").arg(n),
                          number(W[i]->currentIndex()));
        // The edits' text is stored as it stands. On the next read, StoredLevel turns text that is
        // no number, or that is out of range, into the defaults.
        store.WriteString(Scale, QStringLiteral("OSCALE%1MIN").arg(n), MINL[i]->text());
        store.WriteString(Scale, QStringLiteral("OSCALE%1MAX").arg(n), MAXL[i]->text());
        store.WriteString(Scale, QStringLiteral("OSCALE_ACTIVE%1").arg(n), flag(CB[i]));
        store.WriteString(Scale, QStringLiteral("OSCALE_UNIT%1").arg(n), SIGUNIT[i]->text());
    }
    FlushSettings(store, QStringLiteral("trend setup"));
}

// ---------------------------------------------------------------- show

void TOscilloscope::FormShow() {
    // Set back to true only in the branch below, after the settings have been read. A show during
    // a running trend leaves it false.
    TrendWindowReady = false;
    TrendPreviewOpen = false;
    closing_ = false;
    const double now = OSC1->Now();
    // The range ends at the chart's current time and covers at least SecondInDays, so a short time
    // span, or none, still gives a visible range.
    OSC1->SetXRange(now - std::max(TrendTimeSpan, SecondInDays), now);
    AddToEventLog(QStringLiteral("Trend Recorder: ACTIVATED"));
    // Both timers start on every show, and FormClose stops them.
    TrendPlayer->Timer1->start();
    Elapsedtime->start();
    Keypad1->setEnabled(false);
    // Demo mode is off by default. It is turned back on below only for a window without an online
    // connection that was opened in the TrendOffline state.
    DemoMode->setEnabled(false);
    HELP->setEnabled(HelpAvailable());
    PageControl1->setCurrentIndex(SignalsPage);
    TIMEBASEChange();

    // While a run goes on, this whole reset is skipped, so the show keeps the controls, the chart
    // and the counts as they are.
    if (!TrendRunning) {
        TrendDemoActive = false;
        DemoTimer->stop();
        TrendPlaybackShown = false;
        ReadSettings();
        TrendWindowReady = true;
        // A window opened again starts clean: no sign of a link lost in an earlier run, no time
        // or sample count of a recording that is over.
        POSREADOUT->SetValue(
            session_->RecordFile.TrendRecordFileOpen ? session_->RecordFile.TrendRecordedSamples : 0);
        if (COMMLOSTLABEL)
            COMMLOSTLABEL->hide();
        session_->TrendElapsedTime = {};
        if (Timelabel)
            Timelabel->setText(QStringLiteral("00:00.00"));
        setWindowTitle(ShownCaption);
        FollowPort();
        ClearChart();
        // A command stays off until its handler is in the window.
        auto live = [this](QAction *a, bool on) {
            // A command is enabled only when it is among this window's actions or carries a menu.
            // Any other command stays off even when asked for.
            a->setEnabled(on && (actions().contains(a) || a->menu()));
        };
        if (TrendOffline) {
            live(Export1, true);
            PLAYBACKBAR->setEnabled(true);
            Speedbar->setEnabled(true);
            SaveRecord1->setEnabled(false);
            CopytoClipboard1->setEnabled(false);
            // A playback that installed its stop routine is stopped before the window is used
            // again.
            if (StopAutoPlayback)
                StopAutoPlayback();
        } else {
            for (QAction *a : {SaveRecord1, Export1, Start1, CopytoClipboard1})
                live(a, true);
        }
        // Leftovers are removed first, so the existence check below only sees the recording's own
        // path. An empty path counts as no file.
        session_->RecordFile.RemoveLeftovers();
        // A recording left from an earlier run counts as not saved: this window's own, or one that
        // a copy of the program which has ended left in the folder this one took over.
        const QString path = session_->RecordFile.Path();
        session_->RecordFile.TrendRecordFileExists = !path.isEmpty() && QFileInfo::exists(path);
        if (session_->RecordFile.TrendRecordFileExists)
            session_->RecordFile.TrendDataRecorded = true;
        raise();
        for (int n = 1; n <= TrendChannels; ++n) {
            SIGSCALE[size_t(n)]->setText(QStringLiteral("-"));
            SC[size_t(n)]->setText(QStringLiteral("%1:").arg(n));
        }
        Timedisplay->setText(QStringLiteral("-"));
        setCursor(Qt::PointingHandCursor);
    }

    if (ConnectionType != 0 && CommOnline) {
        DemoMode->setEnabled(false);
        ScanNetw->setEnabled(true);
        SHOWNW->setEnabled(true);
        if (NetworkScanned) {
            FillTrendNodeLists();
        } else {
            for (int n = 1; n <= TrendChannels; ++n)
                ShowOnly(NODE[size_t(n)], NoNetwork);
            if (MessageDlg(QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
                           MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
                // The scan waits until the line is free. The node lists are filled only when the
                // scan marks the network as scanned and at least one of nodes 1..MaxNodes is
                // present. Otherwise every combo keeps "No Network".
                Line().RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
                    Services().ScanNetwork(turn);
                    bool found = false;
                    for (int a = 1; a <= MaxNodes; ++a)
                        found = found || NetworkNodes[size_t(a)].Present;
                    if (NetworkScanned && found)
                        FillTrendNodeLists();
                });
            }
        }
    } else {
        if (TrendOffline)
            DemoMode->setEnabled(true);
        // Without a connection, or while the program is offline, every node combo shows "No
        // Network" and is disabled, and both network commands are turned off.
        for (int n = 1; n <= TrendChannels; ++n) {
            ShowOnly(NODE[size_t(n)], NoNetwork);
            NODE[size_t(n)]->setEnabled(false);
        }
        ScanNetw->setEnabled(false);
        SHOWNW->setEnabled(false);
    }

    // Runs last, so the chart takes on the Y ranging and the time base that ReadSettings loaded.
    ApplyYRange();
    TIMEBASEChange();
}

void TOscilloscope::FollowPort() {
    // A window opened for playback only answers Recorder On with its own message.
    recorderOnGate_->setEnabled(TrendOffline || CommOnline);
    if (TrendPlaybackShown || !isVisible())
        return;
    const QString caption = CommOnline ? ShownCaption : ShownCaption + QStringLiteral(" : OFFLINE");
    // The title is set only when it differs, so repeated calls with the port unchanged do nothing.
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

// ---------------------------------------------------------------- close

void TOscilloscope::FormClose() {
    // The stop request is raised before StopBClick, and it is raised even when no acquisition or
    // demo is running.
    session_->TrendStopRequested = true;
    if (Acquiring() || DemoTimer->isActive())
        StopBClick();
    // The keypad goes with the trend window, through its own close.
    if (OPERATOR && OPERATOR->isVisible())
        OPERATOR->close();
    // Returns the chart to normal mode before the timers stop and the settings are saved.
    NormalModeOn1Click();
    TrendPlayer->Timer1->stop();
    DemoTimer->stop();
    Elapsedtime->stop();
    // Runs after everything has stopped, so the settings store the controls exactly as they are at
    // close.
    WriteSettings();
    SaveBarLayout();
}
