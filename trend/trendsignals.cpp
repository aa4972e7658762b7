/*
 * Chooses the monitor records the trend channels offer, and converts their raw words to
 * engineering values. It also turns values into chart percentages, labels and time spans. Build
 * fills the catalogue that RecordOfItem maps combo items through. RawToSignalValue writes each
 * converted value back into the record's slot for the active control mode.
 */
#include "trend/trendsignals.h"

#include "model/signalkind.h"
#include "model/vardrive.h"
#include "platform/fatal.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool TerminalKind(Byte kind) {
    return kind >= 20 && kind <= 32;
}

// Rounds halves to the even number, whatever rounding the caller left in force.
double RoundEven(double v) {
    // std::round sends halves away from zero, so exact halves are halved, rounded and doubled
    // instead: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const double r = std::round(v);
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return 2.0 * std::round(v / 2.0);
    return r;
}
} // namespace

bool TrendKindOffered(Byte kind) {
    return SignalDisplayOffers(SignalDisplay::TrendRecorder, kind);
}

void TrendSignalCatalogue::Build(char group, std::string_view subGroups) {
    Count = 0;
    Rows.fill(0);
    // Stops at MaxTrendSignals matches; Rows[0] stays 0, so combo item k is at Rows[k + 1].
    for (int i = 1; i <= MonitorCount && Count < MaxTrendSignals; ++i) {
        const ParamRec *r = MonitorList[size_t(i)].get();
        // The record's sub-group character only has to appear somewhere in subGroups.
        if (!r || r->Group != group || subGroups.find(r->SubGroup) == std::string_view::npos)
            continue;
        if (!TrendKindOffered(r->EditType) || !RecordPresent(*r))
            continue;
        Rows[size_t(++Count)] = Word(i);
    }
}

ParamRec *TrendSignalCatalogue::RecordOfItem(int item) const {
    if (item < 0 || item >= Count)
        return nullptr;
    const Word row = Rows[size_t(item + 1)];
    return row >= 1 && row <= MonitorCount ? MonitorList[row].get() : nullptr;
}

double RawToSignalValue(int Row, Word Raw, const SignalRefs &refs) {
    if (Row < 1 || Row > MonitorCount || !MonitorList[size_t(Row)])
        return NaN;
    ParamRec &rec = *MonitorList[size_t(Row)];
    // This is a reference, so a successful conversion overwrites the active mode's slot; & 3 keeps
    // the index within 0..3.
    float &stored = rec.ModeValues[size_t(ControlMode & 3)];
    const Byte kind = rec.EditType;
    // For a raw-count kind, Raw is ignored and the stored value is returned.
    if (kind == SignalRawCount)
        return stored; // a raw count is not converted here
    const bool converted = kind == 0 || (kind >= 3 && kind <= 10) || TerminalKind(kind);
    if (converted && rec.Scale == 0)
        FatalError(QStringLiteral("Parameter table entry error!, NO. %1").arg(Row), MsgKind::Warning,
                   MsgButtons::OK);
    const std::optional<double> v = SignalValueFromRaw(rec, Raw, refs);
    // A failed conversion leaves the stored value unchanged.
    if (!v)
        return NaN;
    stored = float(*v);
    return *v;
}

double TrendPercent(double v, double max, double min) {
    // A symmetric range takes the percent of max: 25 in -50..50 gives 50. A zero max or a zero
    // width gives 0 rather than dividing.
    if (min == -max)
        return max == 0 ? 0 : RoundEven(v * 100 / max);
    return max == min ? 0 : v * 100 / (max - min);
}

double TrendPercentToValue(double p, double max, double min) {
    if (min == -max)
        return max == 0 ? 0 : p * max / 100;
    return max == min ? 0 : (max - min) / 100 * p;
}

int TrendCursorDecimals(double scale) {
    // Scale 25 gives 2 and 35 gives 4, and any scale from 95 up gives 2.
    const double d = RoundEven(scale / 10);
    if (d >= 10)
        return 2;
    return d < 0 ? 0 : int(d);
}

QString TrendValueText(double v, Byte kind, int decimals, int width) {
    // Every kind from 20 up reads as a contact: a positive value shows Closed, and anything else,
    // NaN included, shows Open.
    if (kind >= 20)
        return v > 0 ? QStringLiteral("Closed") : QStringLiteral("Open");
    if (!std::isfinite(v))
        return QStringLiteral("-");
    // The text is cut after formatting: 123.456 with 2 decimals and width 5 gives 123.4.
    return QString::number(v, 'f', decimals).left(width);
}

const std::array<TrendTimeSpanItem, TrendTimeSpanCount> TrendTimeSpans{{
    {"10 s", 0.00011574, 10, " s"},    {"20 s", 0.00023148, 20, " s"},    {"30 s", 0.00034722, 30, " s"},
    {"1 min", 0.00069444, 1, " min"},  {"2 min", 0.00138888, 2, " min"},  {"3 min", 0.00208332, 3, " min"},
    {"4 min", 0.00277776, 4, " min"},  {"5 min", 0.0034722, 5, " min"},   {"10 min", 0.0069444, 10, " min"},
    {"20 min", 0.0138888, 20, " min"}, {"30 min", 0.0208332, 30, " min"}, {"40 min", 0.0277776, 40, " min"},
    {"50 min", 0.034722, 50, " min"},  {"1 hr", 0.0416664, 1, " hr"},     {"2 hrs", 0.0833328, 2, " hr"},
    {"3 hrs", 0.1249992, 3, " hr"},    {"4 hrs", 0.1666656, 4, " hr"},    {"5 hrs", 0.208332, 5, " hr"},
    {"10 hrs", 0.416664, 10, " hr"},   {"24 hrs", 0.9999936, 24, " hr"},
}};

double TrendTimeSpanDays(int item, int position) {
    const double days =
        item >= 0 && item < TrendTimeSpanCount ? TrendTimeSpans[size_t(item)].days : TrendNoTimeSpanDays;
    // The span scales linearly: 1 min, which is 0.00069444 days, at position 50 gives 0.00034722.
    return days * position / 100;
}

QString TrendTimeSpanLabel(int item, int position) {
    if (item < 0 || item >= TrendTimeSpanCount)
        return QString();
    const TrendTimeSpanItem &t = TrendTimeSpans[size_t(item)];
    // Item 3 at position 50 reads 0.5 min.
    return QString::number(position / 100.0 * t.labelNumber, 'f', 1) + QLatin1String(t.labelUnit);
}

QString DesignToQtDateTimeFormat(const QString &format) {
    QString out;
    for (int i = 0; i < format.size();) {
        const QString rest = format.mid(i).toLower();
        // Tokens match on a lower-cased copy, but other characters keep their case: hh:nn:ss.zzzz
        // ampm becomes hh:mm:ss.zzz AP.
        if (rest.startsWith(QLatin1String("ampm"))) {
            out += QLatin1String("AP");
            i += 4;
        } else if (rest.startsWith(QLatin1String("am/pm"))) {
            out += QLatin1String("ap");
            i += 5;
        } else if (rest.startsWith(QLatin1String("nn"))) {
            // The design writes minutes as nn, while in Qt's format mm is minutes.
            out += QLatin1String("mm");
            i += 2;
        } else if (rest.startsWith(QLatin1String("zzz"))) {
            // Milliseconds are the finest the clock gives; more z's add nothing.
            out += QLatin1String("zzz");
            i += 3;
            while (i < format.size() && format[i].toLower() == QLatin1Char('z'))
                ++i;
        } else {
            out += format[i];
            ++i;
        }
    }
    return out;
}
