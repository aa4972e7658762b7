/*
 * Turns one status reading (the sixteen words read in a cycle) into the texts and lights of the
 * status window. StatusRegisters names the register read at each step and is indexed like
 * StatusReading::Data. The Step enum gives the same indexes by content, so the two must stay in
 * the same order. DecodeStatusReading starts from the captions and units of EmptyStatusDisplay and
 * fills in the values through ScaledToStr, which divides by a power of ten and formats with that
 * many decimals.
 */
#include "panels/statusdata.h"

#include "link/registers.h"
#include "panels/faultcodes.h"

#include <cmath>

// Index 0 is a placeholder so that step n reads StatusRegisters[n]. The order here must match the
// Step enum below, or words are decoded under the wrong meaning.
const std::array<Word, StatusStepCount + 1> StatusRegisters = {
    0,
    RegStatus,
    RegFrequencyRef,
    RegOutputFrequency,
    RegOutputVoltage,
    RegDcBus,
    RegOutputCurrent,
    RegOutputTorque,
    RegAnalogAin,
    RegAnalogAin2,
    RegTerminals,
    RegActiveFault,
    RegHoursLow,
    RegHoursHigh,
    RegFaultLog1,
    RegFaultLog2,
    RegFaultLog3,
};

namespace {
// Steps of the reading by what they hold.
enum Step {
    // Starts at 1 to match the unused index 0 of a reading. The three fault-log words are reached
    // as StepFaultLog1 + 0, 1 and 2.
    StepStatus = 1,
    StepFrequencyRef,
    StepOutputFrequency,
    StepOutputVoltage,
    StepDcBus,
    StepOutputCurrent,
    StepTorque,
    StepAin,
    StepAin2,
    StepTerminals,
    StepActiveFault,
    StepHoursLow,
    StepHoursHigh,
    StepFaultLog1,
};

constexpr double AinFullScale = AnalogAinFullScale;
constexpr double Ain2FullScale = AnalogAin2FullScale;

QString OneDecimal(double tenths) {
    return ScaledToStr(1, tenths);
}
} // namespace

QString ScaledToStr(Word Decimals, double Value) {
    // A decimal count above 3 falls back to 0, so the value is shown unscaled and with no
    // decimals.
    const int d = Decimals <= 3 ? int(Decimals) : 0;
    // Example: Decimals 2 and Value 5000 give 5000 / 100, written as "50.00".
    QString text = QString::number(Value / std::pow(10.0, d), 'f', d);
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1); // a value that rounds to nothing has no sign
    // Longer texts are cut off at 10 characters, not rounded.
    return text.left(10);
}

StatusDisplay EmptyStatusDisplay() {
    StatusDisplay d;
    const std::array<std::pair<const char *, const char *>, 7> rows = {{
        {"Frequency reference:", "Hz"},
        {"Output frequency:", "Hz"},
        {"Output current:", "A."},
        {"Output voltage:", "Volt(s)"},
        {"DC-Link voltage:", "Volt(s)"},
        {"Output torque:", "%"},
        {"Operation Time:", "Hrs"},
    }};
    // Rows map by index onto Signals. DecodeStatusReading writes values by the same indexes, so
    // reordering rows here separates captions from their values.
    for (size_t i = 0; i < rows.size(); ++i) {
        d.Signals[i].Caption = QString::fromLatin1(rows[i].first);
        d.Signals[i].Unit = QString::fromLatin1(rows[i].second);
    }
    return d;
}

StatusDisplay DecodeStatusReading(const StatusReading &reading) {
    const auto &w = reading.Data;
    StatusDisplay d = EmptyStatusDisplay();

    const Word status = w[StepStatus];
    // The masked bits are compared as a number, so at most one of Stop, Run and Rev is set.
    switch (status & (StatusRunning | StatusReverse)) {
    case 0:
        d.Stop = true;
        break;
    case 1:
        d.Run = true;
        break;
    case 3:
        d.Rev = true;
        break;
    default:
        break; // 2: none of the three
    }
    d.Ready = (status & StatusReady) != 0;
    d.Fault = (status & StatusFault) != 0;

    d.Signals[0].Value = ScaledToStr(2, w[StepFrequencyRef]);
    d.Signals[1].Value = ScaledToStr(2, w[StepOutputFrequency]);
    d.Signals[2].Value = ScaledToStr(1, w[StepOutputCurrent]);
    d.Signals[3].Value = ScaledToStr(1, w[StepOutputVoltage]);
    d.Signals[4].Value = ScaledToStr(0, w[StepDcBus]);
    // Torque is a signed word: 65526 is -1.0 %.
    d.Signals[5].Value = ScaledToStr(1, SmallInt(w[StepTorque]));
    // Hours come in two words of up to 9999 and 65535 ten-thousands: the sum needs 32 bits.
    const quint32 hours = quint32(w[StepHoursLow]) + quint32(w[StepHoursHigh]) * quint32(HoursHighUnit);
    // Example: a low word of 1234 and a high word of 5 give 5 * HoursHighUnit + 1234 hours, shown
    // with no decimals.
    d.Signals[6].Value = ScaledToStr(0, double(hours));

    // Each raw word becomes three values in tenths, relative to full scale: 1000 tenths of
    // percent, 100 of volts and 200 of milliamps. Example: raw at half of fullScale gives 500, 50
    // and 100 tenths, shown as "50.0", "5.0" and "10.0".
    auto analog = [](Word raw, double fullScale, QString &percent, QString &volts, QString &milliamps) {
        percent = OneDecimal(raw * 1000.0 / fullScale);
        volts = OneDecimal(raw * 100.0 / fullScale);
        milliamps = OneDecimal(raw * 200.0 / fullScale);
    };
    analog(w[StepAin], AinFullScale, d.AinPercent, d.AinVolts, d.AinMilliamps);
    analog(w[StepAin2], Ain2FullScale, d.Ain2Percent, d.Ain2Volts, d.Ain2Milliamps);

    const Word terminals = w[StepTerminals];
    // Only bits 0..6 that are also in TerminalInputs light S1..S7.
    for (int i = 0; i < 7; ++i)
        d.Inputs[size_t(i)] = (terminals & TerminalInputs & (1u << i)) != 0;
    d.R1A = (terminals & TerminalRelay1) != 0;
    // R1B is always the opposite of R1A and is taken from the same bit.
    d.R1B = !d.R1A;
    d.R2A = (terminals & TerminalRelay2) != 0;

    // A zero word means no active fault and leaves the "-" defaults in place.
    if (const Word fault = w[StepActiveFault]) {
        d.ActiveFault = true;
        // DecodeActiveFault fills the shared FaultCodeText and FaultDescriptionText, so both are
        // copied before the log decoding below overwrites them.
        DecodeActiveFault(fault);
        d.FaultCode = FaultCodeText;
        d.FaultDescription = FaultDescriptionText;
    }
    // Zero log entries keep "-". Each nonzero entry is decoded in turn through the same shared
    // FaultCodeText.
    for (int i = 0; i < 3; ++i)
        if (const Word entry = w[size_t(StepFaultLog1 + i)]) {
            DecodeFaultLogCode(entry);
            d.FaultLog[size_t(i)] = FaultCodeText;
        }
    return d;
}
