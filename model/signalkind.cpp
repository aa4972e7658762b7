/*
 * Turns a raw 16-bit monitor word into the value to display, using the signal kind stored in the
 * record's EditType and reference values per display slot. Terminal kinds read one bit, scaled
 * kinds divide by the record's scale, and the others divide by a frequency divisor, maximum
 * frequency, rated current or 8192. SignalDisplayOffers filters which kinds each display's lists
 * offer.
 */
#include "model/signalkind.h"

#include "model/vardrive.h"

#include <algorithm>
#include <cmath>

// A word is signed only when its top bit is set and the record allows negatives. For example,
// 65535 with Min -100 reads as -1, but with Min 0 it stays 65535.
bool SignalRawIsSigned(const ParamRec &rec, Word w) {
    return w >= 32768 && rec.Min < 0;
}

// Input-terminal and relay kinds map to bit (kind - 20) of the word. Any other kind gives -1,
// meaning it is not a terminal kind.
int SignalTerminalBit(Byte kind) {
    if ((kind >= SignalInputS1 && kind <= SignalInputAIN) || kind == SignalRelayR1 || kind == SignalRelayR2)
        return kind - 20;
    return -1;
}

std::optional<double> SignalValueFromRaw(const ParamRec &rec, Word w, const SignalRefs &refs) {
    const double freqDivisor = refs.FreqDivisor;
    const bool negative = SignalRawIsSigned(rec, w);
    const double signedW = negative ? double(w) - 65536.0 : double(w);
    const double scale = rec.Scale;
    const Byte kind = rec.EditType;

    // A terminal kind returns that single bit as 0 or 1, before any sign handling or scaling.
    if (const int bit = SignalTerminalBit(kind); bit >= 0)
        return double((w >> bit) & 1);

    switch (kind) {
    case SignalPlain:
    case SignalCurrent:
    case SignalPlainFlash:
    case SignalVoltage:
    case SignalPlain8:
        // A zero scale yields no value instead of a division by zero.
        if (scale == 0)
            return std::nullopt;
        return signedW / scale;
    case SignalRawCount:
    case SignalDiagnosticWord:
        return double(w);
    case SignalFrequency:
        if (freqDivisor <= 0)
            return std::nullopt;
        // A negative frequency is shown as its magnitude. For example, w = 65036 with Min < 0
        // gives -500, and divisor 100 gives 5.0.
        return negative ? std::fabs(signedW / freqDivisor) : double(w) / freqDivisor;
    case SignalRatedCurrentCounts:
        if (negative) {
            if (scale == 0)
                return std::nullopt;
            return signedW / scale;
        }
        if (refs.RatedCurrent <= 0)
            return std::nullopt;
        // The count 8192 stands for the rated current. For example, w = 4096 with a rated current
        // of 7.5 gives 4096 / (8192 / 7.5) = 3.75.
        return double(w) / (8192.0 / refs.RatedCurrent);
    case SignalRefFrequencyShare:
        if (refs.MaxFrequency <= 0)
            return std::nullopt;
        return double(w) / refs.MaxFrequency;
    case SignalPercent8192:
        // A word of 4096 gives 4096 / 8192 × 100 = 50.
        return double(w) / 8192.0 * 100.0;
    default:
        return std::nullopt;
    }
}

namespace {
// The kinds each display's lists offer; the terminal kinds only on the trend chart, the
// percentage of 8192 not on the keypad, the auto tuning's displays only the plain and
// frequency kinds.
struct OfferedKinds {
    Byte kind;
    bool monitor, keypad, autoTuning, trend;
};
constexpr OfferedKinds Offered[] = {
    {SignalPlain, true, true, true, true},
    {SignalCurrent, true, true, true, true},
    {SignalFrequency, true, true, true, true},
    {SignalVoltage, true, true, true, true},
    {SignalRatedCurrentCounts, true, true, true, true},
    {SignalPlain8, true, true, true, true},
    {SignalRefFrequencyShare, true, true, false, true},
    {SignalPercent8192, true, false, false, true},
};
} // namespace

bool SignalDisplayOffers(SignalDisplay display, Byte kind) {
    // The trend recorder offers every kind from SignalInputS1 up to 32 before the table is
    // consulted.
    if (display == SignalDisplay::TrendRecorder && kind >= SignalInputS1 && kind <= 32)
        return true;
    for (const OfferedKinds &o : Offered) {
        if (o.kind != kind)
            continue;
        switch (display) {
        case SignalDisplay::Monitor:
            return o.monitor;
        case SignalDisplay::Keypad:
            return o.keypad;
        case SignalDisplay::AutoTuning:
            return o.autoTuning;
        case SignalDisplay::TrendRecorder:
            return o.trend;
        }
    }
    // A kind missing from the table is offered by no display.
    return false;
}

SignalRefs SlotSignalRefs(int slot) {
    // An out-of-range slot is clamped to the size of SlotMaxFrequency, so -1 uses slot 0 and a
    // slot that is too large uses the last one. The rated current is the same for all slots.
    const size_t i = size_t(std::clamp(slot, 0, int(SlotMaxFrequency.size()) - 1));
    SignalRefs r;
    r.FreqDivisor = SlotFreqDivisor[i];
    r.MaxFrequency = SlotMaxFrequency[i];
    r.RatedCurrent = DriveRatedCurrent;
    r.MotorVoltage = SlotMotorVoltage[i];
    r.MotorCurrent = SlotMotorCurrent[i];
    return r;
}
