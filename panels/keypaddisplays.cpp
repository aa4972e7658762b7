// The keypad's five monitor displays and how stale readings look.
#include "panels/panel.h"

#include "link/serial.h"
#include "panels/keypadparts.h"
#include "platform/digital.h"
#include "platform/knobs.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <algorithm>

using namespace keypadparts;

void TOPERATOR::SetStale(bool stale) {
    if (stale == stale_)
        return;
    stale_ = stale;
    // What the last pass showed stays, greyed, until a status read succeeds again; the displays
    // each wait for their own next reading, which comes one display a pass.
    if (stale) {
        displayRead_.fill(false);
        // The time to the next good read says nothing of how long reads take to come round.
        for (QElapsedTimer &t : displayReadAt_)
            t.invalidate();
    }
    for (Led *led : {FWDLED, REVLED, RUNLED, CSEQ, CSEQ2, CREF, CREF2}) {
        const QColor live = led->property("liveColour").value<QColor>();
        led->SetActiveColour(stale ? Dimmed(live) : live);
    }
    PaintDisplays();
    MaxFreqLabel->setStyleSheet(stale ? QStringLiteral("color: #8a8a8a; font-weight: bold;")
                                      : QStringLiteral("color: #f0f0f0; font-weight: bold;"));
}

void TOPERATOR::PaintDisplays() {
    // A display looks live only after a good read of its own from the station shown, and while
    // the link is.
    const QColor red(255, 40, 40);
    const auto current = [this](int i) {
        return !stale_ && displayRead_[size_t(i)] && !displayAged_[size_t(i)];
    };
    DISPLAY1->SetSegmentColour(current(1) ? red : Dimmed(red));
    for (int i = 1; i <= 4; ++i)
        SIG[size_t(i)]->setStyleSheet(current(i + 1) ? QString() : QStringLiteral("color: #8a8a8a;"));
}

void TOPERATOR::DisplayRead(int turn) {
    const size_t i = size_t(turn);
    QElapsedTimer &at = displayReadAt_[i];
    if (at.isValid()) {
        // A read late behind a stalled line counts for at most twice the time before, so that
        // the next one is not waited for that long again.
        const qint64 since = at.elapsed();
        qint64 &gap = displayGap_[i];
        gap = gap == 0 || since <= 2 * gap ? since : std::min(since, 2 * gap);
    }
    at.start();
    displayRead_[i] = true;
    displayAged_[i] = false;
    PaintDisplays();
    if (ageTimer_ && !ageTimer_->isActive())
        ageTimer_->start();
}

void TOPERATOR::CheckDisplayAges() {
    // A display whose pass has not come round for twice its usual time looks as a failed one. Its
    // pass comes at the soonest every fifth interval of the keypad's timer.
    const qint64 soonest = 5 * qint64(scheduler_ ? scheduler_->KeypadInterval() : 100);
    bool changed = false;
    bool watching = false;
    for (size_t i = 1; i <= 5; ++i) {
        const bool watched = displayRead_[i] && displayReadAt_[i].isValid() && displayGap_[i] > 0;
        const bool aged = watched && displayReadAt_[i].elapsed() > 2 * std::max(displayGap_[i], soonest);
        watching = watching || (watched && !aged);
        if (aged != displayAged_[i]) {
            displayAged_[i] = aged;
            changed = true;
        }
    }
    if (changed)
        PaintDisplays();
    if (!watching || !isVisible())
        ageTimer_->stop();
}

void TOPERATOR::ClearDisplays() {
    // Nothing another station showed stays under this one's name.
    displayRead_.fill(false);
    displayAged_.fill(false);
    displayGap_.fill(0);
    for (QElapsedTimer &t : displayReadAt_)
        t.invalidate();
    KeypadDisplayTurn = 0;
    DISPLAY1->SetPrecision(0);
    DISPLAY1->SetValue(0);
    for (int i = 1; i <= 4; ++i)
        SIG[size_t(i)]->clear();
    PaintDisplays();
}

void TOPERATOR::RefreshMonitorDisplay(LineTurn &line) {
    if (Signals.Count <= 0)
        return;
    KeypadDisplayTurn = KeypadDisplayTurn >= 5 ? 1 : KeypadDisplayTurn + 1;
    const int turn = KeypadDisplayTurn;
    QComboBox *list = Monitor[size_t(turn)];
    const int entry = list->currentIndex();
    if (entry <= 0 || entry >= Signals.Count) {
        if (turn == 1) {
            DISPLAY1->SetPrecision(0);
            DISPLAY1->SetValue(0);
        } else {
            SIG[size_t(turn - 1)]->clear();
        }
        DisplayRead(turn);
        return;
    }
    const int row = Signals.Rows[size_t(entry + 1)];
    const ParamRec *rec = row >= 1 && row <= MonitorCount ? MonitorList[size_t(row)].get() : nullptr;
    if (!rec || !(rec->Scale > 0))
        return;
    Word raw = 0;
    if (!line.ReadRegisterQuiet(rec->Tag, raw))
        return DisplayReadFailed(turn);
    if (line.Station() != StationAddress)
        return; // read from the node the keypad showed before another was picked meanwhile
    const KeypadMonitorValue v = FormatKeypadMonitorValue(row, raw, KeypadMaxFrequency, KeypadRefScale);
    if (turn == 1) {
        DISPLAY1->SetPrecision(v.Value >= 100 ? 1 : v.Decimals);
        DISPLAY1->SetValue(v.Text == QStringLiteral("-") ? 0 : v.Value);
    } else {
        SIG[size_t(turn - 1)]->setText((v.Text + QLatin1Char(' ') + rec->Unit).left(31));
    }
    DisplayRead(turn);
}

void TOPERATOR::DisplayReadFailed(int turn) {
    // The reading stays, dimmed, until this display's own next read succeeds.
    displayRead_[size_t(turn)] = false;
    PaintDisplays();
}

void TOPERATOR::ShowStation(int address) {
    if (address == commandStation_)
        return;
    if (AnyRequest())
        ShowNotSent(commandStation_);
    commandStation_ = address;
    ClearDisplays();
    // The maximum shown is the one of the drive shown, until the passes read it.
    MaxFreqLabel->setText(address != 0 && address == maxStation_ ? QString::number(KeypadMaxFrequency, 'f', 1)
                                                                 : QStringLiteral("-"));
    // The lights too are the last station's until a pass has read the new one.
    SetStale(true);
}
