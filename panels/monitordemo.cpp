// The monitor panel's demo: without a drive, invented output frequency, voltage and current on
// monitors 1 to 3, one monitor per tick, and three PID percentages on the PID chart. Nothing
// goes to the wire.
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/instruments.h"
#include "platform/stripchart.h"

#include <QComboBox>
#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int DemoInterval = 100;
// The records the demo scales its words by, as the panel's loop would.
constexpr int RowDemoFrequency = 2, RowDemoVoltage = 3, RowDemoCurrent = 5;
} // namespace

bool TMoni::DemoRunning() const {
    return DemoTimer && DemoTimer->isActive();
}

void TMoni::DemoModeClick() {
    // The demo stands in for a drive: with one online the panel shows the drive.
    if (!PanelOffline && !DemoRunning())
        return;
    if (!DemoTimer) {
        DemoTimer = new QTimer(this);
        DemoTimer->setObjectName(QStringLiteral("DemoTimer"));
        DemoTimer->setInterval(DemoInterval);
        connect(DemoTimer, &QTimer::timeout, this, [this] { DemoTimerTimer(); });
    }
    MonitorFreqDivisor = 100;
    for (int n = 1; n <= 4; ++n) {
        Meters[size_t(n)].L->SetLabel(QString());
        Meters[size_t(n)].LN->SetLabel(QString());
    }
    EXTLABEL[1]->setText(QStringLiteral("Hz"));
    EXTLABEL[2]->setText(QStringLiteral("V"));
    EXTLABEL[3]->setText(QStringLiteral("A"));
    EXTLABEL[4]->clear();
    MonitorDemoStep = 1;
    if (DemoRunning()) {
        STOPBClick();
        return;
    }
    if (LoopRunning())
        STOPBClick();
    DemoTimer->start();
    const std::array<int, 5> items{0, 2, 3, 5, 6};
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->setCurrentIndex(std::min(items[size_t(n)], MonSig[size_t(n)]->count() - 1));
    for (int n = 1; n <= 4; ++n)
        ResetMonitorMaxPointers(Meters[size_t(n)]);
    PIDCHART->SetTool(StripChart::Tool::Plot);
    RestartMonitorChart(*PIDCHART, Settings.TimeSpanIndex[5]);
    for (int n = 1; n <= 4; ++n)
        RestartMonitorChart(*Meters[size_t(n)].CHART, Settings.TimeSpanIndex[size_t(n)]);
}

void TMoni::DemoTimerTimer() {
    const auto fraction = [this] {
        const double f = DemoRandom ? DemoRandom() : QRandomGenerator::global()->generateDouble();
        return std::clamp(f, 0.0, std::nextafter(1.0, 0.0));
    };
    for (int n = 1; n <= 4; ++n)
        MonSig[size_t(n)]->setEnabled(false);
    // Each step: the record scaled, then the demo's own value, range and decimals.
    const auto show = [this](int n, int row, Word raw, double divisor, double max, int decimals,
                             const QString &unit) {
        Meters[size_t(n)].LN->SetLabel(unit);
        SignalRefs refs;
        refs.MaxFrequency = 60;
        refs.MotorVoltage = 460;
        refs.MotorCurrent = 10;
        refs.RatedCurrent = DriveRatedCurrent;
        MonitorReading r = ScaleMonitorValue(row, raw, refs);
        r.Value = raw / divisor;
        r.Max = max;
        r.Min = 0;
        r.Decimals = decimals;
        // The meters show what the demo invented, whatever the record's own kind gave.
        r.Text = FormatFixed(r.Value, decimals);
        const int point = UpdateMonitorMeters(Meters[size_t(n)], n, r);
        if (point >= 0)
            MonitorPointIndex = point;
    };
    switch (MonitorDemoStep) {
    case 1:
        show(1, RowDemoFrequency, Word(3000 + int(fraction() * 100)), 100, 60, 2, QStringLiteral("Hz"));
        break;
    case 2:
        show(2, RowDemoVoltage, Word(2300 + int(fraction() * 10)), 10, 460, 1, QStringLiteral("V"));
        break;
    default:
        show(3, RowDemoCurrent, 50, 10, 10, 1, QStringLiteral("A"));
        break;
    }
    MonitorDemoStep = MonitorDemoStep % 3 + 1;

    PIDCHART->BeginUpdate();
    const int point = PIDCHART->AddTimePointNow();
    const std::array<std::pair<double, double>, 3> bands{{{65, 8}, {69, 5}, {67, 5}}};
    const std::array<QLabel *, 3> labels{PFBV, PINV, POTV};
    for (size_t ch = 0; ch < bands.size(); ++ch) {
        const double v = bands[ch].first + bands[ch].second * fraction();
        labels[ch]->setText(FormatFixed(v, 2) + QStringLiteral(" %"));
        PIDCHART->SetValue(int(ch), point, v);
    }
    PIDCHART->EndUpdate();
}
