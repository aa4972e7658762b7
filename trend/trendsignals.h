#pragma once
// The trend recorder's signals: which monitor signals its six channels offer, how a raw
// register word of one becomes its engineering value, and the rules by which values become
// chart points and label texts.
#include "model/records.h"
#include "model/signalkind.h"

#include <QString>

#include <array>
#include <string_view>

// ---- The catalogue
constexpr int MaxTrendSignals = 100;

// The kinds a channel may show; the others (raw counts, flash kinds, diagnostic words ...)
// are never offered.
bool TrendKindOffered(Byte kind);

struct TrendSignalCatalogue {
    // Rows[i]: the position in MonitorList of combo item i - 1 (1..Count).
    std::array<Word, MaxTrendSignals + 1> Rows{};
    int Count = 0;

    // Takes, in list order, every monitor signal of `group` whose sub-group is one of
    // `subGroups`, present in the control mode and the firmware, of an offered kind.
    void Build(char group, std::string_view subGroups);
    // The record of combo item `item` (0-based), or nullptr.
    ParamRec *RecordOfItem(int item) const;
};

// ---- Conversion
constexpr Word TrendRecorderFreqDivisor = 100;

// The engineering value of raw word `Raw` of the monitor signal at position `Row` of
// MonitorList by the signal rule with the channel's references, also stored as the record's
// value of the active control mode. NaN where the reference it would divide by is 0 or less. A
// record with a Scale of 0 is a table defect that ends the program.
double RawToSignalValue(int Row, Word Raw, const SignalRefs &refs);

// ---- Chart values
// A value as a percentage of the range `min`..`max`: a range symmetric about 0 gives a whole
// number (halves to even), any other range v x 100 / (max - min); a range of no width gives 0.
double TrendPercent(double v, double max, double min);
// The reverse: a chart percentage `p` as a value of the range.
double TrendPercentToValue(double p, double max, double min);
// Decimals of the cursor readout: Scale / 10 rounded (halves to even), 2 from 10 on.
int TrendCursorDecimals(double scale);
// A value label: "Closed"/"Open" for terminal kinds, else `v` with `decimals`, at most `width`
// characters; "-" for no value.
QString TrendValueText(double v, Byte kind, int decimals, int width);

// ---- Time spans
struct TrendTimeSpanItem {
    const char *text;
    double days;
    double labelNumber;
    const char *labelUnit;
};
constexpr int TrendTimeSpanCount = 20;
extern const std::array<TrendTimeSpanItem, TrendTimeSpanCount> TrendTimeSpans;
constexpr double TrendNoTimeSpanDays = 0.000034722;
// The span of item `item` (-1: none) at slider position `position` (1..100).
double TrendTimeSpanDays(int item, int position);
QString TrendTimeSpanLabel(int item, int position);

// A date-time format in the notation of the window's design ("hh:nn:ss.zzz ampm") as Qt's.
QString DesignToQtDateTimeFormat(const QString &format);
