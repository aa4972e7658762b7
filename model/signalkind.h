#pragma once
// The kind of a monitor signal (its record's `EditType`): how the raw register word becomes a
// value. Every signal display shares this rule; each chooses its own decimals and which kinds
// it offers.
#include "model/records.h"

#include <optional>

enum SignalKind : Byte {
    SignalPlain = 0,
    SignalRawCount = 1,
    SignalCurrent = 3,
    SignalFrequency = 4,
    SignalPlainFlash = 5,
    SignalVoltage = 6,
    SignalRatedCurrentCounts = 7, // 8192 counts of the drive's rated current
    SignalPlain8 = 8,
    SignalRefFrequencyShare = 9, // related to the 100 % frequency
    SignalPercent8192 = 10,
    SignalDiagnosticWord = 12, // shown as four hex digits
    SignalInputS1 = 20,        // 20..26: S1..S6, AIN: bits 0..6 of the terminal register
    SignalInputAIN = 26,
    SignalRelayR1 = 30, // 30, 31: bits 10 and 11 of the terminal register
    SignalRelayR2 = 31,
};

constexpr Byte MaxSignalKind = 35;
constexpr Word TerminalRegister = 290;
constexpr double DisplayFreqDivisor = 100;

// A raw word counts as negative when it has its top bit set and the signal's range goes below 0.
bool SignalRawIsSigned(const ParamRec &rec, Word w);

// The bit of the terminal register that a terminal kind reads, or -1 for other kinds.
int SignalTerminalBit(Byte kind);

// The references a raw word is divided by. The frequency divisor, the 100 % frequency and the
// rated current are the rule's; the motor's voltage and current are only the 100 % values some
// displays give their meters and charts.
struct SignalRefs {
    double FreqDivisor = DisplayFreqDivisor; // frequency signals
    double MaxFrequency = 0;                 // signals related to the 100 % frequency
    double RatedCurrent = 0;                 // 8192 counts of the drive's rated current
    double MotorVoltage = 0;
    double MotorCurrent = 0;
};

// The value of raw word `w` (for terminal kinds: the terminal register) by the record's kind.
// Empty for a kind outside the table, where it would divide by a `Scale` of 0 (a table defect
// for the display), and where the frequency divisor, the 100 % frequency or the rated current
// it needs is 0 or less (the display shows "-").
// The diagnostic word gives `w` itself; displays show it with `WordToHex`.
std::optional<double> SignalValueFromRaw(const ParamRec &rec, Word w, const SignalRefs &refs);

// The references of live slot `slot` (1..6): its frequency divisor, maximum frequency, motor
// voltage and current as read at Start, and the drive's rated current.
SignalRefs SlotSignalRefs(int slot);

// The displays that show signals, and which kinds each offers in its lists.
enum class SignalDisplay { Monitor, Keypad, AutoTuning, TrendRecorder };
bool SignalDisplayOffers(SignalDisplay display, Byte kind);
