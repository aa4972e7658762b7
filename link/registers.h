#pragma once
// The drive registers the program reads and writes, with the bits and values that go with them.
// Numbers are the drive's own (decimal); the register on the wire is register + MasterBaseAddress.
// The simulated drive serves the same map.
#include "model/records.h"

// ---- Parameters that the live windows and the link read or write
constexpr Word RegControlMode = 0;          // above 1 the maximum frequency is in RegMaxFrequency
constexpr Word RegMotorRatedVoltage = 1;    // 0.1 V
constexpr Word RegMotorRatedCurrent = 2;    // 0.1 A
constexpr Word RegMotorFrequency = 5;       // 0.1 Hz; the maximum frequency in control modes 0 and 1
constexpr Word RegAutoTune = 6;             // write AutoTuneStart to start an auto tuning
constexpr Word RegRunSource = 9;            // RunSourceSerial: run and stop come over the link
constexpr Word RegFrequencySource = 15;     // FrequencySourceSerial: the reference comes over the link
constexpr Word RegKeypadFrequency = 62;     // 0.01 Hz
constexpr Word RegMotorNoLoadCurrent = 101; // 0.1 A
constexpr Word RegMaxFrequency = 103;       // 0.01 Hz
constexpr Word RegPidMode = 109;            // PidModeOff, or 1..PidModeLast: PID on
constexpr Word RegPidGain = 111;            // 0.1
constexpr Word RegPidIntegralTime = 112;    // 0.1 s
constexpr Word RegPidDerivativeTime = 113;  // 0.01 s

constexpr Word AutoTuneStart = 1;
constexpr Word RunSourceSerial = 2;
constexpr Word FrequencySourceSerial = 4;
constexpr Word PidModeOff = 0;
constexpr Word PidModeLast = 8;

// ---- Identification, fault log, operation time and initialisation
constexpr Word RegDriveType = 134; // drive type code
constexpr Word RegFirmware = 135;  // firmware version x 100
constexpr Word RegFaultLog1 = 136; // fault-log numbering, not the active fault's
constexpr Word RegFaultLog2 = 137;
constexpr Word RegFaultLog3 = 138;
constexpr Word RegHoursLow = 139; // operation hours = low + high x HoursHighUnit
constexpr Word RegHoursHigh = 140;
constexpr Word RegInitialise = 142;

constexpr Word HoursHighUnit = 10000;
constexpr Word Initialise50Hz = 1110; // restores the defaults for a 50 Hz motor
constexpr Word Initialise60Hz = 1111; // for a 60 Hz motor

// ---- Command and reference
constexpr Word RegCommand = 257;
constexpr Word RegReference = 258; // 0.01 Hz

constexpr Word CommandRun = 0x0001;
constexpr Word CommandReverse = 0x0002;
constexpr Word CommandFaultReset = 0x0008; // written on its own: resets an active fault

// ---- Live registers
constexpr Word RegStatus = 288;
constexpr Word RegActiveFault = 289; // active-fault numbering; 0 none
constexpr Word RegTerminals = 290;
constexpr Word RegFrequencyRef = 291;       // 0.01 Hz
constexpr Word RegOutputFrequency = 292;    // 0.01 Hz
constexpr Word RegOutputVoltage = 293;      // 0.1 V
constexpr Word RegDcBus = 294;              // V
constexpr Word RegOutputCurrent = 295;      // 0.1 A
constexpr Word RegOutputTorque = 297;       // 0.1 %, signed
constexpr Word RegPidFeedback = 298;        // 0.1 %, signed
constexpr Word RegPidInput = 299;           // 0.1 %, signed
constexpr Word RegAnalogAinReference = 300; // 0.1 %, AIN as frequency source 2 sees it
constexpr Word RegAnalogAin2 = 301;         // full scale AnalogAin2FullScale
constexpr Word RegAnalogAin = 303;          // full scale AnalogAinFullScale
constexpr Word RegPulseFrequency = 304;     // Hz
// The block of live registers that the monitor signals come from (296 and 302 included).
constexpr Word RegMonitorFirst = 291;
constexpr Word RegMonitorLast = 304;

// Status word: bits 0-1 are 0 stopped, 1 running forward, 3 running in reverse.
constexpr Word StatusRunning = 0x0001;
constexpr Word StatusReverse = 0x0002; // only together with StatusRunning
constexpr Word StatusReady = 0x0004;
constexpr Word StatusFault = 0x0008;

// Terminal word: bits 0-6 are the inputs S1..S7.
constexpr Word TerminalInputs = 0x007F;
constexpr Word TerminalRelay1 = 0x0400; // R1A closed, R1B open
constexpr Word TerminalRelay2 = 0x0800;

constexpr Word AnalogAinFullScale = 8192;
constexpr Word AnalogAin2FullScale = 1024;
