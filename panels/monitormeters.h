#pragma once
// The monitor panel's value rules and meters: a raw register word of a monitor signal becomes
// an engineering value with its text, decimals and meter range (ScaleMonitorValue), and that
// value goes onto every meter of one monitor slot (UpdateMonitorMeters). Also the five meter
// types, the maximum-pointer reset and the strip chart's time spans.
#include "model/records.h"
#include "model/signalkind.h"

#include <QString>
#include <QStringList>

#include <array>

class AngularGauge;
class LedBar;
class LinearGauge;
class NumericDisplay;
class QPushButton;
class QWidget;
class SevenSegmentDisplay;
class SlidingScale;
class StripChart;

// ---- What ScaleMonitorValue makes of one raw word
struct MonitorReading {
    double Value = 0;        // the engineering value
    QString Text;            // empty: the kind is not scaled here; "-": no reference to divide by
    int Decimals = 0;        // 0..4
    double Min = 0, Max = 0; // the meter range
    bool Shown() const { return !Text.isEmpty() && Text != QStringLiteral("-"); }
};

// Raw word `Raw` of monitor signal `Row` (its list number in MonitorList) by the signal rule with
// the slot's references (the panel's frequency divisor is 100); the range of a frequency is the
// slot's maximum frequency, of a voltage the motor's. The kinds the monitor offers are scaled;
// the value is also stored in the record's ModeValues[ControlMode]. A record of one of these
// kinds with a Scale of 0 is a table defect that ends the program.
MonitorReading ScaleMonitorValue(int Row, Word Raw, const SignalRefs &refs);

// The decimals a Scale (or a frequency divisor) stands for: 10 gives 1, 100 gives 2 ...
int DecimalsOfScale(double scale, bool ratedCurrentKind = false);

// ---- Meters of one monitor
enum MeterKind { MeterAngular = 0, MeterLinear = 1, MeterSliding = 2, MeterLed = 3, MeterTrending = 4 };

// The instruments of one monitor slot. The monitor panel owns the widgets (parented to it);
// a slot only points at them.
struct MonitorMeterSlot {
    AngularGauge *L = nullptr;
    LinearGauge *LN = nullptr;
    SlidingScale *LS = nullptr;
    QWidget *DIGP = nullptr; // the LED panel: the seven-segment display above the LED bar
    SevenSegmentDisplay *DIG = nullptr;
    LedBar *DIGB = nullptr;
    StripChart *CHART = nullptr;
    NumericDisplay *V = nullptr;
    QPushButton *RESET = nullptr; // "Reset max pointer"
};

// Creates the instruments of monitor `n` (1..4) under `parent` with their names (L1, LN1, LS1,
// DIG1P, DIG1, DIG1B, CHART01, V1, RESET1) and their settings, hidden until a meter type shows
// them. The reset button resets the slot's maximum pointers.
MonitorMeterSlot CreateMonitorMeterSlot(int n, QWidget *parent);

// Puts `r` on every meter of `slot`, monitor `n` (1..4, whose signal scaling counts). Returns
// the strip chart's new point, -1 when the reading added none.
int UpdateMonitorMeters(MonitorMeterSlot &slot, int n, const MonitorReading &r);
// The same for a reading whose chart point AddMonitorChartPoint has already added: the meters
// only, as a coalesced refresh shows them.
void ShowMonitorReading(MonitorMeterSlot &slot, int n, const MonitorReading &r);
// The slot's chart point of `r`, its index; -1 when `r` shows no value or the slot has no chart.
int AddMonitorChartPoint(MonitorMeterSlot &slot, const MonitorReading &r);

// Shows the meter of `type` (outside 0..4: 0) and hides the others. `atShow`: the panel applies
// the stored types, which shows the reset button with the linear gauge too.
void ShowMonitorMeterType(MonitorMeterSlot &slot, int type, bool atShow);

// "Reset max pointer": on both gauges the minimum and maximum pointers go to the position,
// then the maximum pointer to the bottom of the scale.
void ResetMonitorMaxPointers(MonitorMeterSlot &slot);

// ---- Strip chart time spans
constexpr int TimeSpanCount = 27;
// Span of each time-span item in days: its seconds x 0.000011574, as stored.
extern const std::array<float, TimeSpanCount> TimeSpanDays;
QString TimeSpanText(int index); // "1 sec" .. "24 hrs"
QStringList TimeBaseItems();
// The X axis from now to now + the span of `index` (limited to the table), titled
// "Time Span: " and the item's text.
void RestartMonitorChart(StripChart &chart, int index);
