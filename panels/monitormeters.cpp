/*
 * Turns a monitor signal's raw register word into a MonitorReading and puts it on the instruments
 * of one slot. ScaleMonitorValue picks the value, text, decimals and range from the signal's
 * record and the slot's references. AddMonitorChartPoint and ShowMonitorReading take that reading,
 * and the meters use the panel's per-monitor MonitorScaleActive and MonitorScaleLevel to set their
 * ranges and coloured sections. CreateMonitorMeterSlot builds the widgets hidden, and
 * ShowMonitorMeterType shows one of them. The time-span tables set how many days the strip chart's
 * X axis spans.
 */
#include "panels/monitormeters.h"

#include "model/signalkind.h"
#include "model/vardrive.h"
#include "panels/scl.h"
#include "platform/digital.h"
#include "platform/fatal.h"
#include "platform/gauges.h"
#include "platform/instruments.h"
#include "platform/stripchart.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Seconds of each time-span item, in the order of TimeSpanTexts: index 10 is 60 seconds, "1 min".
constexpr std::array<int, TimeSpanCount> TimeSpanSeconds{
    1,   2,   3,    4,    5,    10,   20,   30,   40,    50,    60,    120,   180,  240,
    300, 600, 1200, 1800, 2400, 3000, 3600, 7200, 10800, 14400, 18000, 36000, 86400};
const char *const TimeSpanTexts[TimeSpanCount] = {
    "1 sec",  "2 sec",  "3 sec", "4 sec", "5 sec", "10 sec", "20 sec", "30 sec", "40 sec",
    "50 sec", "1 min",  "2 min", "3 min", "4 min", "5 min",  "10 min", "20 min", "30 min",
    "40 min", "50 min", "1 hr",  "2 hrs", "3 hrs", "4 hrs",  "5 hrs",  "10 hrs", "24 hrs"};

// Converts each span to days for the chart's time axis: 86400 seconds gives about 1.0 and 60
// seconds about 0.000694.
constexpr std::array<float, TimeSpanCount> MakeTimeSpanDays() {
    std::array<float, TimeSpanCount> days{};
    for (int i = 0; i < TimeSpanCount; ++i)
        days[size_t(i)] = float(TimeSpanSeconds[size_t(i)] * 0.000011574);
    return days;
}

// Section colours, given as the settings store them (blue in the high byte).
const QColor Green = WinColor(0x008000);
const QColor Yellow = WinColor(0x00FFFF);
const QColor Red = WinColor(0x0000FF);

// Colour bands of a gauge. A 0..60 range gives 48 green, 54 yellow and 60 red. A range reaching
// below 0 mirrors around zero: -100..100 gives -90 red, -80 yellow, 80 green, 90 yellow and 100
// red.
ScaleSections MonitorSections(double min, double max) {
    if (min >= 0) // the ends are measured from 0, not from the minimum
        return {{(max - min) * 0.8, Green}, {(max - min) * 0.9, Yellow}, {max, Red}};
    return {{min * 0.9, Red}, {min * 0.8, Yellow}, {max * 0.8, Green}, {max * 0.9, Yellow}, {max, Red}};
}

// With an active user scale the gauge tops out at `level`, and the bottom becomes -level when the
// gauge's current bottom is already negative. Otherwise the gauge takes the reading's own range.
template <typename Gauge> void ScaleGaugeRange(Gauge &g, bool active, double level, const MonitorReading &r) {
    if (active)
        g.SetRange(g.Min() < 0 ? -level : g.Min(), level);
    else
        g.SetRange(r.Min, r.Max);
}
} // namespace

const std::array<float, TimeSpanCount> TimeSpanDays = MakeTimeSpanDays();

// Decimals follow the size of the scale: 10 gives 1, 100 gives 2, 1000 gives 3, and 1 or less
// gives 0. Above 10000 a rated-current kind stays at 2 decimals and every other kind gets 4.
int DecimalsOfScale(double scale, bool ratedCurrentKind) {
    if (scale > 10000)
        return ratedCurrentKind ? 2 : 4;
    if (scale > 1000)
        return 4;
    if (scale > 100)
        return 3;
    if (scale > 10)
        return 2;
    if (scale > 1)
        return 1;
    return 0;
}

// Every early return leaves Text empty, and ShowMonitorReading then dims the meters. This happens
// for a row outside 1..MonitorCount or without a record, for a kind the monitor does not offer,
// and for a frequency that cannot be scaled.
MonitorReading ScaleMonitorValue(int Row, Word Raw, const SignalRefs &refs) {
    MonitorReading out;
    if (Row < 1 || Row > MonitorCount || !MonitorList[size_t(Row)])
        return out;
    ParamRec &rec = *MonitorList[size_t(Row)];
    const Byte kind = rec.EditType;
    if (!SignalDisplayOffers(SignalDisplay::Monitor, kind))
        return out;
    // Checked only after the kind is known to be offered, so a zero Scale in an unoffered record
    // never stops the program.
    if (rec.Scale == 0)
        FatalError(QStringLiteral("Parameter table entry error !, NO. %1").arg(Row));

    const double div = refs.FreqDivisor;
    const bool knownDivisor = div == 10 || div == 100;
    // A divisor the panel does not know leaves a forward frequency unscaled.
    if (kind == SignalFrequency && !knownDivisor && !SignalRawIsSigned(rec, Raw))
        return out;
    const std::optional<double> value = SignalValueFromRaw(rec, Raw, refs);
    if (kind == SignalFrequency && !value)
        return out;

    // Only a signed frequency gets this far with an unknown divisor, and it takes that divisor's
    // decimals. Rated-current counts use the record's Scale with the 2-decimal cap.
    switch (kind) {
    case SignalFrequency:
        out.Decimals = knownDivisor ? 2 : DecimalsOfScale(div);
        break;
    case SignalRatedCurrentCounts:
        out.Decimals = DecimalsOfScale(rec.Scale, true);
        break;
    case SignalRefFrequencyShare:
    case SignalPercent8192:
        out.Decimals = DecimalsOfScale(div);
        break;
    default:
        out.Decimals = DecimalsOfScale(rec.Scale);
        break;
    }
    out.Min = rec.Min;
    out.Max = kind == SignalFrequency ? refs.MaxFrequency
              : kind == SignalVoltage ? refs.MotorVoltage
                                      : rec.Max;
    if (!value) {
        // No reference to divide by: the meters show no number.
        out.Text = QStringLiteral("-");
        return out;
    }
    // Cut to 10 characters, so a long number loses its last digits instead of widening the
    // display.
    out.Text = FormatFixed(*value, out.Decimals).left(10);
    out.Value = *value;
    // ControlMode & 3 keeps the index within 0..3.
    rec.ModeValues[size_t(ControlMode & 3)] = float(*value);
    return out;
}

// BeginUpdate and EndUpdate bracket the point so the chart redraws once. A reading without a
// number adds nothing and gives -1.
int AddMonitorChartPoint(MonitorMeterSlot &s, const MonitorReading &r) {
    if (!s.CHART || !r.Shown())
        return -1;
    s.CHART->BeginUpdate();
    const int point = s.CHART->AddTimePointNow();
    s.CHART->SetValue(0, point, r.Value);
    s.CHART->EndUpdate();
    return point;
}

int UpdateMonitorMeters(MonitorMeterSlot &s, int n, const MonitorReading &r) {
    const int point = AddMonitorChartPoint(s, r);
    ShowMonitorReading(s, n, r);
    return point;
}

void ShowMonitorReading(MonitorMeterSlot &s, int n, const MonitorReading &r) {
    // Dims or enables the numeric display and the three gauges together; the LED panel and the
    // chart are not touched.
    auto enable = [&](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(s.V), static_cast<QWidget *>(s.L),
                           static_cast<QWidget *>(s.LN), static_cast<QWidget *>(s.LS)})
            if (w)
                w->setEnabled(on);
    };
    if (r.Text.isEmpty()) {
        enable(false);
        return;
    }
    // On "-" only the numeric display stays enabled, showing the dash, while the gauges stay
    // dimmed at their last positions.
    if (!r.Shown()) {
        enable(false);
        if (s.V) {
            s.V->setEnabled(true);
            s.V->SetText(r.Text);
        }
        return;
    }
    enable(true);
    if (s.V)
        s.V->SetValue(r.Value);
    if (s.DIG)
        s.DIG->SetValue(r.Value);
    if (s.L)
        s.L->SetPosition(r.Value);
    if (s.LN)
        s.LN->SetPosition(r.Value);
    if (s.LS)
        s.LS->SetPosition(r.Value);

    // Only monitors 1..6 have user scale settings; any other n is inactive with a level of 100.
    const bool active = n >= 1 && n <= 6 && MonitorScaleActive[size_t(n)];
    const double level = n >= 1 && n <= 6 ? MonitorScaleLevel[size_t(n)] : 100;
    if (s.L)
        ScaleGaugeRange(*s.L, active, level, r);
    if (s.LN)
        ScaleGaugeRange(*s.LN, active, level, r);
    if (s.CHART) {
        if (active && s.LN)
            s.CHART->SetYRange(s.LN->Min(), s.LN->Max());
        else
            s.CHART->SetYRange(r.Min, r.Max);
    }
    // The sliding scale spans both signs: a level of 50 spans 100, and without a user scale a
    // maximum of 60 spans 120.
    if (s.LS)
        s.LS->SetSpan(active ? 2 * level : 2 * r.Max);
    // Sections and the bar follow the range the gauges took.
    double min = r.Min, max = r.Max;
    if (s.L) {
        min = s.L->Min();
        max = s.L->Max();
    }

    if (s.V)
        s.V->SetPrecision(r.Decimals);
    if (s.DIG)
        s.DIG->SetPrecision(r.Decimals);
    if (s.L)
        s.L->SetPrecision(r.Decimals);
    if (s.LN)
        s.LN->SetPrecision(r.Decimals);

    const ScaleSections sections = MonitorSections(min, max);
    if (s.L)
        s.L->SetSections(sections);
    if (s.LN)
        s.LN->SetSections(sections);

    // Percentage of the range's top: 30 on 0..60 lights 50, and a top of 0 or below shows 0.
    if (s.DIGB)
        s.DIGB->SetPosition(max > 0 ? r.Value / max * 100 : 0);
}

// The reset handler captures a copy of the slot's pointers, so it does not depend on the returned
// struct.
MonitorMeterSlot CreateMonitorMeterSlot(int n, QWidget *parent) {
    MonitorMeterSlot s;
    const QString hint = QStringLiteral("Click here to select meter type");
    const QString num = QString::number(n);

    s.L = new AngularGauge(parent);
    s.L->setObjectName(QStringLiteral("L") + num);
    s.L->SetArc(225, 270);
    s.L->SetTicks(11, 4);
    s.L->SetMaxPointerVisible(true);
    s.L->SetPointerColour(Qt::black);

    s.LN = new LinearGauge(parent);
    s.LN->setObjectName(QStringLiteral("LN") + num);
    s.LN->SetTicks(6, 4);
    s.LN->SetMaxPointerVisible(true);

    s.LS = new SlidingScale(parent);
    s.LS->setObjectName(QStringLiteral("LS") + num);

    s.DIGP = new QWidget(parent);
    s.DIGP->setObjectName(QStringLiteral("DIG%1P").arg(n));
    s.DIG = new SevenSegmentDisplay(s.DIGP);
    s.DIG->setObjectName(QStringLiteral("DIG") + num);
    s.DIG->SetDigits(5);
    s.DIG->SetPrecision(1);
    s.DIG->SetSegmentColour(WinColor(0x00FF00));
    s.DIGB = new LedBar(s.DIGP);
    s.DIGB->setObjectName(QStringLiteral("DIG%1B").arg(n));
    s.DIGB->SetRange(0, 100);
    auto *panel = new QVBoxLayout(s.DIGP);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addStretch();
    panel->addWidget(s.DIG, 3);
    panel->addWidget(s.DIGB, 1);
    panel->addStretch();

    s.CHART = new StripChart(parent);
    s.CHART->setObjectName(QStringLiteral("CHART0") + num);
    s.CHART->SetChannelCount(1);
    s.CHART->SetLegendVisible(false);
    s.CHART->SetXLabelsVisible(false);
    s.CHART->SetYMajorTicks(5);

    s.V = new NumericDisplay(parent);
    s.V->setObjectName(QStringLiteral("V") + num);

    s.RESET = new QPushButton(QStringLiteral("Reset max pointer"), parent);
    s.RESET->setObjectName(QStringLiteral("RESET") + num);
    MonitorMeterSlot copy = s;
    QObject::connect(s.RESET, &QPushButton::clicked, s.RESET,
                     [copy]() mutable { ResetMonitorMaxPointers(copy); });

    // Every instrument starts hidden with the meter-type hint, until ShowMonitorMeterType picks
    // one.
    for (QWidget *w :
         {static_cast<QWidget *>(s.L), static_cast<QWidget *>(s.LN), static_cast<QWidget *>(s.LS), s.DIGP,
          static_cast<QWidget *>(s.DIG), static_cast<QWidget *>(s.DIGB), static_cast<QWidget *>(s.CHART)}) {
        w->setToolTip(hint);
        w->hide();
    }
    s.RESET->hide();
    s.DIG->show(); // shown with their panel
    s.DIGB->show();
    ResetMonitorMaxPointers(s);
    return s;
}

void ShowMonitorMeterType(MonitorMeterSlot &s, int type, bool atShow) {
    // An unknown type falls back to the angular gauge, so one meter is always made visible.
    if (type < 0 || type > 4)
        type = MeterAngular;
    auto show = [](QWidget *w, bool on) {
        if (w)
            w->setVisible(on);
    };
    show(s.L, type == MeterAngular);
    show(s.LN, type == MeterLinear);
    show(s.LS, type == MeterSliding);
    show(s.DIGP, type == MeterLed);
    show(s.CHART, type == MeterTrending);
    show(s.RESET, type == MeterAngular || (atShow && type == MeterLinear));
}

void ResetMonitorMaxPointers(MonitorMeterSlot &s) {
    auto reset = [](ScaleGauge *g) {
        if (!g)
            return;
        g->SetMinPointer(g->Position());
        g->SetMaxPointer(g->Position());
        g->SetMaxPointer(g->Min());
    };
    reset(s.L);
    reset(s.LN);
}

// Indexes are clamped: -1 gives "1 sec" and 30 gives "24 hrs".
QString TimeSpanText(int index) {
    return QString::fromLatin1(TimeSpanTexts[std::clamp(index, 0, TimeSpanCount - 1)]);
}

QStringList TimeBaseItems() {
    QStringList items;
    for (int i = 0; i < TimeSpanCount; ++i)
        items << QString::fromLatin1(TimeSpanTexts[i]);
    return items;
}

// Index 10 (60 s) makes the axis about 0.000694 days wide from the chart's Now(), titled "Time
// Span: 1 min".
void RestartMonitorChart(StripChart &chart, int index) {
    index = std::clamp(index, 0, TimeSpanCount - 1);
    const double now = chart.Now();
    chart.SetXRange(now, now + TimeSpanDays[size_t(index)]);
    chart.SetXTitle(QStringLiteral("Time Span: ") + TimeSpanText(index));
}
