#pragma once
// What the status window reads from a drive and how it shows it: the sixteen registers of one
// read-out cycle, the words they gave (a reading), and the texts and lights made of them.
#include "model/records.h"

#include <QString>
#include <array>

constexpr int StatusStepCount = 16;

// The register of each step, 1..16 in the order they are read (index 0 unused).
extern const std::array<Word, StatusStepCount + 1> StatusRegisters;

// The words of one cycle, one per step (index 0 unused).
struct StatusReading {
    std::array<Word, StatusStepCount + 1> Data{};
};

// One drive signal as the window shows it: caption, value text and unit.
struct StatusSignal {
    QString Caption;
    QString Value;
    QString Unit;
};

// Everything the status window shows of a reading.
struct StatusDisplay {
    // Main drive status lights.
    bool Ready = false, Fault = false, Stop = false, Run = false, Rev = false;
    // U01, U02, U03, U04, U05, U06, U07 in the window's order: frequency reference, output
    // frequency, output current, output voltage, DC-link voltage, output torque, operation time.
    std::array<StatusSignal, 7> Signals;
    // S1..S7 (index 0 is S1), the relay lights.
    std::array<bool, 7> Inputs{};
    bool R1A = false, R1B = true, R2A = false;
    // Analog inputs, one decimal each.
    QString AinPercent, AinVolts, AinMilliamps;
    QString Ain2Percent, Ain2Volts, Ain2Milliamps;
    // Active fault and the fault log's short codes.
    bool ActiveFault = false;
    QString FaultCode = QStringLiteral("-"), FaultDescription = QStringLiteral("-");
    std::array<QString, 3> FaultLog{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
};

// The captions and units of the seven signals, with empty values (the window before any reading).
StatusDisplay EmptyStatusDisplay();
// Decodes a reading into what the window shows.
StatusDisplay DecodeStatusReading(const StatusReading &reading);

// `Value` / 10^`Decimals` written with `Decimals` decimals (0..3; any other counts as 0), cut to
// 10 characters.
QString ScaledToStr(Word Decimals, double Value);
