#include "model/signalkind.h"

#include "model/vardrive.h"

#include <cmath>

bool SignalRawIsSigned(const ParamRec &rec, Word w) {
    return w >= 32768 && rec.Min < 0;
}

int SignalTerminalBit(Byte kind) {
    if ((kind >= SignalInputS1 && kind <= SignalInputAIN) || kind == SignalRelayR1 || kind == SignalRelayR2)
        return kind - 20;
    return -1;
}

std::optional<double> SignalValueFromRaw(const ParamRec &rec, Word w, double freqDivisor) {
    const bool negative = SignalRawIsSigned(rec, w);
    const double signedW = negative ? double(w) - 65536.0 : double(w);
    const double scale = rec.Scale;
    const Byte kind = rec.EditType;

    if (const int bit = SignalTerminalBit(kind); bit >= 0)
        return double((w >> bit) & 1);

    switch (kind) {
    case SignalPlain:
    case SignalCurrent:
    case SignalPlainFlash:
    case SignalVoltage:
    case SignalPlain8:
        if (scale == 0)
            return std::nullopt;
        return signedW / scale;
    case SignalRawCount:
    case SignalDiagnosticWord:
        return double(w);
    case SignalFrequency:
        if (freqDivisor <= 0)
            return std::nullopt;
        return negative ? std::fabs(signedW / freqDivisor) : double(w) / freqDivisor;
    case SignalRatedCurrentCounts:
        if (negative) {
            if (scale == 0)
                return std::nullopt;
            return signedW / scale;
        }
        if (DriveRatedCurrent <= 0)
            return std::nullopt;
        return double(w) / (8192.0 / DriveRatedCurrent);
    case SignalRefFrequencyShare:
        if (SignalRefFrequency <= 0)
            return std::nullopt;
        return double(w) / SignalRefFrequency;
    case SignalPercent8192:
        return double(w) / 8192.0 * 100.0;
    default:
        return std::nullopt;
    }
}
