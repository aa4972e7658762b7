// The drive's built-in parameter set: B000..B016, then A000..A177 with its reserved slots,
// in list-number order. Values that depend on the drive ratings are taken from the rating
// variables at each build, so a rebuild after a model change gives that model's ranges.
#include "model/ctltable.h"
#include "model/vardrive.h"

#include <algorithm>
#include <cmath>

namespace {
// A constant, or a rating variable times `mul` / `div` read when the list is built.
struct Val {
    // A plain number converts to a constant Val through this constructor, which lets table rows
    // write 0, 650 or 0.5 straight into a min, max or default column. The rating pointer stays
    // null, so Get returns the constant.
    constexpr Val(double v) : value(v) {}
    // This constructor keeps the address of a rating variable, not its current value. Each Get
    // therefore reads whatever the variable holds at that moment, which is how a rebuild after
    // SetDriveRatings picks up the new model's figures.
    constexpr Val(const float *r, double m, double d) : rating(r), mul(m), div(d) {}
    double value = 0;
    const float *rating = nullptr;
    double mul = 1, div = 1;
    // With a rating, Get computes *rating * mul / div in double and narrows the result to float.
    // For example, MotorRatedPower 3.7 with mul 1 and div 0.746 gives about 4.96, and with mul 2
    // about 9.92. Without a rating it returns the stored constant.
    float Get() const { return static_cast<float>(rating ? *rating * mul / div : value); }
};

// Rating takes the variable by reference and stores its address, so the row follows later changes
// to the variable rather than a copy. The mul and div arguments default to 1, giving the rating
// unchanged; Rating(MotorRatedCurrent, 0.1) gives a tenth of it.
constexpr Val Rating(const float &r, double mul = 1, double div = 1) {
    return Val(&r, mul, div);
}

// The Kind value is copied unchanged into EditType. Number is 0, the signed numeric edit type in
// the record's coding, and List is 1, the drop-down list type.
enum Kind : Byte { Number = 0, List = 1 };
// Each Flag is a separate bit, so a row can OR several together, for example Size | Volt gives 6.
// BuildParameterList maps Run to ChangeableInRun, Size to SizeDependent, Volt to VoltageDependent,
// and NoFw to an empty firmware set.
enum Flag : Byte { Run = 1, Size = 2, Volt = 4, NoFw = 8 };

// ParamRow is one table row, with fields in the same order as the column comment above kParams.
// The min, max and default columns may follow a rating, while the scale is always a constant.
struct ParamRow {
    char group;
    Word number;
    const char *name;
    // The register number is copied to the record's Tag. Reserved slots carry ReservedTag instead.
    Word tag;
    // The page number is copied to the record's Page. Reserved slots keep the page of their
    // neighbours.
    Byte page;
    const char *unit;
    // Min and max are evaluated before the default, because DefaultOf clamps the default into this
    // range.
    Val min, max;
    // Scale is the factor between the shown value and the value the drive holds. A default of 0.5
    // at scale 10 is held as 5, and 1.05 Hz at scale 100 is held as 105.
    float scale;
    Val def;
    Byte type;
    // A bitwise OR of Flag values; 0 means no flag is set.
    int flags;
};

// A slot kept free for later firmware: no register, in no firmware.
constexpr ParamRow Reserved(Word number, Byte page, bool run, double max = 1) {
    // NoFw gives the slot an empty firmware set, so it exists in no firmware. The run argument
    // adds Run only to keep the slot's ChangeableInRun setting.
    const int flags = NoFw | (run ? Run : 0);
    // The other fields are fixed: min 0, max as given (default 1), scale 1, default 0, and the
    // numeric type. The name is a dash line and the unit is empty. For example, Reserved(175, 0,
    // false, 4) is the only slot whose max is 4.
    return {'A', number, "----------------", ReservedTag, page, "", 0, max, 1, 0, Number, flags};
}

// code, name, register, page, unit, min, max, scale, default, type, flags
const ParamRow kParams[] = {
    {'B', 0, "Run Source", 9, 0, "", 0, 2, 1, 0, List, 0},
    {'B', 1, "MFIT Run Mode", 10, 0, "", 0, 2, 1, 0, List, 0},
    {'B', 2, "Reverse Operation", 11, 0, "", 0, 1, 1, 0, List, 0},
    {'B', 3, "Stopping Method", 14, 0, "", 0, 1, 1, 0, List, 0},
    {'B', 4, "Frequency Source", 15, 0, "", 0, 5, 1, 0, List, 0},
    {'B', 5, "Frequency Upper Limit", 24, 0, "Hz", 0.1, 650, 100, Rating(BaseFrequency), Number, 0},
    {'B', 6, "Frequency Lower Limit", 25, 0, "Hz", 0, 650, 100, 0, Number, 0},
    {'B', 7, "Acceleration Time", 26, 0, "sec.", 0, 3600, 10, 10, Number, Run},
    {'B', 8, "Deceleration Time", 27, 0, "sec.", 0, 3600, 10, 10, Number, Run},
    {'B', 9, "V/F Patterns", 99, 0, "", 0, 18, 1, Rating(VFPatternDefault), List, 0},
    {'B', 10, "Parameter Lock", 41, 0, "", 0, 1, 1, 0, List, 0},
    {'B', 11, "Advanced Display", 185, 0, "", 0, 1, 1, 0, List, 0},
    {'B', 12, "Language Selection", 8, 0, "", 0, 4, 1, 0, List, 0},
    {'B', 13, "Motor Current Display Selection", 47, 1, "", 0, 1, 1, 0, List, Run},
    {'B', 14, "Motor Voltage Display Selection", 48, 1, "", 0, 1, 1, 0, List, Run},
    {'B', 15, "DC Bus Voltage Display Selection", 49, 1, "", 0, 1, 1, 0, List, Run},
    {'B', 16, "PID Feedback Display Selection", 157, 1, "", 0, 1, 1, 0, List, Run},
    {'A', 0, "Control Mode", 0, 0, "", 0, 3, 1, 2, List, 0},
    {'A', 1, "Motor Rated Voltage", 1, 0, "Vac", Rating(RatedVoltageMin), Rating(RatedVoltageMax), 10,
     Rating(MotorRatedVoltage), Number, Size | Volt},
    {'A', 2, "Motor Rated Current", 2, 0, "A", Rating(MotorRatedCurrent, 0.1), Rating(MotorRatedCurrent, 2),
     10, Rating(MotorRatedCurrent), Number, Size},
    {'A', 3, "Motor Rated Power", 3, 0, "HP", Rating(MotorRatedPower, 0.1, 0.746),
     Rating(MotorRatedPower, 2, 0.746), 10, Rating(MotorRatedPower, 1, 0.746), Number, Size},
    {'A', 4, "Motor Speed", 4, 0, "RPM", 10, 39000, 1, Rating(MotorRatedSpeed), Number, 0},
    {'A', 5, "Motor Frequency", 5, 0, "Hz", 0, 650, 10, Rating(BaseFrequency), Number, 0},
    {'A', 6, "Auto Tuning", 6, 0, "", 0, 1, 1, 0, List, NoFw},
    {'A', 7, "AC Input Voltage", 7, 0, "Vac", Rating(InputVoltageMin), Rating(RatedVoltageMax), 10,
     Rating(InputVoltageDefault), Number, Size | Volt},
    {'A', 10, "Keypad Stop Button", 12, 1, "", 0, 1, 1, 0, List, 0},
    {'A', 11, "Keypad Up/Down", 16, 1, "", 0, 1, 1, 0, List, 0},
    {'A', 12, "Starting Mode", 13, 1, "", 0, 1, 1, 0, List, 0},
    {'A', 13, "Powerloss Selection", 17, 1, "", 0, 2, 1, 0, List, 0},
    {'A', 14, "Power Loss Ride-Thru Time", 18, 1, "sec.", 0, 2, 10, 0.5, Number, 0},
    {'A', 15, "Direct Running after Power Up", 21, 1, "", 0, 1, 1, 1, List, 0},
    {'A', 16, "Delay-ON Timer", 22, 1, "sec.", 0, 600, 10, 0, Number, 0},
    {'A', 17, "Auto Restart Method", 153, 1, "", 0, 1, 1, 0, List, 0},
    {'A', 18, "Number of Auto Restart Attempts", 20, 1, "", 0, 10, 1, 0, Number, 0},
    {'A', 19, "Auto Restart Delay Time", 19, 1, "sec.", 0, 800, 10, 0, Number, 0},
    {'A', 20, "Reset Mode Setting", 23, 1, "", 0, 1, 1, 0, List, 0},
    Reserved(21, 1, true),
    Reserved(22, 1, true),
    {'A', 23, "S-Curve Acc/Dec #1", 28, 2, "sec.", 0, 4, 10, 0.2, Number, 0},
    {'A', 24, "S-Curve Acc/Dec #2", 29, 2, "sec.", 0, 4, 10, 0.2, Number, 0},
    {'A', 25, "Acceleration Time #2 (MFIT)", 30, 2, "sec.", 0, 3600, 10, 10, Number, Run},
    {'A', 26, "Deceleration Time #2 (MFIT)", 31, 2, "sec.", 0, 3600, 10, 10, Number, Run},
    {'A', 27, "Jog Acceleration Time (MFIT)", 32, 2, "sec.", 0, 3600, 10, 0.5, Number, 0},
    {'A', 28, "Jog Deceleration Time (MFIT)", 33, 2, "sec.", 0, 3600, 10, 0.5, Number, 0},
    {'A', 29, "DC Injection Brake Start", 34, 2, "Hz", 0.1, 10, 100, 1, Number, 0},
    {'A', 30, "DC Injection Braking Level", 35, 2, "%", 0, 20, 10, 5, Number, 0},
    {'A', 31, "DC Injection Braking Time", 36, 2, "sec.", 0, 25.5, 10, 0.5, Number, 0},
    {'A', 32, "Skip Frequency #1", 37, 2, "Hz", 0, 650, 100, 0, Number, 0},
    {'A', 33, "Skip Frequency #2", 38, 2, "Hz", 0, 650, 100, 0, Number, 0},
    {'A', 34, "Skip Frequency #3", 39, 2, "Hz", 0, 650, 100, 0, Number, 0},
    {'A', 35, "Skip Frequency Bandwidth", 40, 2, "Hz", 0, 30, 100, 0, Number, 0},
    Reserved(36, 2, true),
    Reserved(37, 2, true),
    Reserved(38, 2, true),
    {'A', 39, "Parameter Lock", 41, 3, "", 0, 3, 1, 0, List, 0},
    {'A', 40, "Copy Unit", 42, 3, "", 0, 3, 1, 0, List, 0},
    {'A', 41, "Fan Control", 43, 3, "", 0, 3, 1, 0, List, 0},
    {'A', 42, "Energy Saving Mode", 44, 3, "", 0, 1, 1, 0, List, 0},
    {'A', 43, "Energy Savings Gain", 45, 3, "%", 0, 100, 1, 80, Number, 0},
    {'A', 44, "Carrier Frequency", 46, 3, "kHz", 2, 16, 1, 10, Number, 0},
    {'A', 45, "Custom Units Display Mode", 52, 3, "", 0, 4, 1, 0, List, Run},
    {'A', 46, "Custom Units Value", 51, 3, "", 0, 9999, 1, 1800, Number, Run},
    Reserved(47, 3, true),
    Reserved(48, 3, true),
    Reserved(49, 3, true),
    {'A', 50, "Multi-Function Input Terminal S1", 53, 4, "", 0, 29, 1, 0, List, 0},
    {'A', 51, "Multi-Function Input Terminal S2", 54, 4, "", 0, 29, 1, 1, List, 0},
    {'A', 52, "Multi-Function Input Terminal S3", 55, 4, "", 0, 29, 1, 2, List, 0},
    {'A', 53, "Multi-Function Input Terminal S4", 56, 4, "", 0, 29, 1, 3, List, 0},
    {'A', 54, "Multi-Function Input Terminal S5", 57, 4, "", 0, 29, 1, 4, List, 0},
    {'A', 55, "Multi-Function Input Terminal S6", 58, 4, "", 0, 29, 1, 18, List, 0},
    {'A', 56, "Analog Input AIN(1) Terminal", 59, 4, "", 0, 27, 1, 23, List, 0},
    {'A', 57, "Multi-Function Input S1-S6 Scan Time ", 61, 4, "msec", 1, 100, 1, 5, Number, 0},
    {'A', 58, "Stop Mode using MFIT for Up/Down Function", 60, 4, "", 0, 2, 1, 0, List, 0},
    {'A', 59, "Jog Frequency", 63, 5, "Hz", 0, 650, 100, 2, Number, Run},
    {'A', 60, "Step Up/Down Function", 151, 5, "Hz", 0, 5, 100, 0, Number, 0},
    {'A', 61, "Frequency Command 1", 62, 5, "Hz", 0, 650, 100, 5, Number, Run},
    {'A', 62, "Frequency Command 2", 64, 5, "Hz", 0, 650, 100, 5, Number, Run},
    {'A', 63, "Frequency Command 3", 65, 5, "Hz", 0, 650, 100, 10, Number, Run},
    {'A', 64, "Frequency Command 4", 66, 5, "Hz", 0, 650, 100, 20, Number, Run},
    {'A', 65, "Frequency Command 5", 67, 5, "Hz", 0, 650, 100, 30, Number, Run},
    {'A', 66, "Frequency Command 6", 68, 5, "Hz", 0, 650, 100, 40, Number, Run},
    {'A', 67, "Frequency Command 7", 69, 5, "Hz", 0, 650, 100, 50, Number, Run},
    {'A', 68, "Frequency Command 8", 70, 5, "Hz", 0, 650, 100, 60, Number, Run},
    Reserved(69, 5, true),
    Reserved(70, 5, true),
    {'A', 71, "Auto Run Mode Opr Selection 1", 160, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 72, "Auto Run Mode Opr Selection 2", 161, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 73, "Auto Run Mode Opr Selection 3", 162, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 74, "Auto Run Mode Opr Selection 4", 163, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 75, "Auto Run Mode Opr Selection 5", 164, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 76, "Auto Run Mode Opr Selection 6", 165, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 77, "Auto Run Mode Opr Selection 7", 166, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    {'A', 78, "Auto Run Mode Opr Selection 8", 167, 6, "sec.", 0, 3600, 1, 0, Number, Run},
    Reserved(79, 6, true),
    Reserved(80, 6, true),
    {'A', 81, "Auto Run Stop 1", 170, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 82, "Auto Run Stop 2", 171, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 83, "Auto Run Stop 3", 172, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 84, "Auto Run Stop 4", 173, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 85, "Auto Run Stop 5", 174, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 86, "Auto Run Stop 6", 175, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 87, "Auto Run Stop 7", 176, 7, "", 0, 2, 1, 0, List, Run},
    {'A', 88, "Auto Run Stop 8", 177, 7, "", 0, 2, 1, 0, List, Run},
    Reserved(89, 7, true),
    Reserved(90, 7, true),
    {'A', 91, "Auto Operation  Mode", 168, 8, "", 0, 6, 1, 0, List, Run},
    {'A', 92, "Analog Input AIN(1) Gain", 71, 8, "%", 0, 200, 1, 100, Number, Run},
    {'A', 93, "Analog Input AIN(1) Offset", 72, 8, "%", 0, 100, 1, 0, Number, Run},
    {'A', 94, "Analog Input AIN(1) Bias Selection", 73, 8, "", 0, 1, 1, 0, List, Run},
    {'A', 95, "Analog Input AIN(1) Slope", 74, 8, "", 0, 1, 1, 0, List, Run},
    {'A', 96, "Analog Inputs Scan Time", 75, 8, "msec", 1, 100, 1, 50, Number, Run},
    {'A', 97, "Analog Input AIN(2) Gain (S6)", 76, 8, "%", 0, 200, 1, 100, Number, Run},
    {'A', 98, "Pulse Input Multiplier", 158, 8, "Hz", 0, 9.999, 1000, 1, Number, 0},
    {'A', 99, "Reference Source 2", 159, 8, "", 0, 4, 1, 0, List, 0},
    Reserved(100, 8, true),
    Reserved(101, 8, true),
    Reserved(102, 8, true),
    {'A', 103, "Analog Output Voltage Mode (FM+)", 77, 8, "", 0, 5, 1, 0, List, Run},
    {'A', 104, "Analog Output Gain", 78, 8, "%", 0, 200, 1, 100, Number, Run},
    {'A', 105, "Output Relay R1 Operation Mode", 79, 9, "", 0, 15, 1, 6, List, 0},
    {'A', 106, "Output Relay R2 Operation Mode", 80, 9, "", 0, 15, 1, 0, List, 0},
    {'A', 107, "Frequency Reached", 81, 9, "Hz", 0, 650, 100, 0, Number, Run},
    {'A', 108, "Frequency Reached Bandwidth", 82, 9, "Hz", 0, 30, 100, 2, Number, Run},
    Reserved(109, 9, true),
    Reserved(110, 9, true),
    {'A', 111, "Trip Prevention Selection During Acceleration", 83, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 112, "Trip Prevention Level During Acceleration", 84, 10, "%", 50, 300, 1, 200, Number, 0},
    {'A', 113, "Trip Prevention Selection During Deceleration", 85, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 114, "Trip Prevention Level During Deceleration", 86, 10, "%", 50, 300, 1, 200, Number, 0},
    {'A', 115, "Trip Prevention Selection During Run Mode", 87, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 116, "Trip Prevention Level During Run Mode", 88, 10, "%", 50, 300, 1, 200, Number, 0},
    {'A', 117, "Trip Prevention Dec.Time Selection in Run Mode", 89, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 118, "Deceleration Time in Trip Prevention Mode", 90, 10, "sec.", 0.1, 3600, 10, 3, Number, 0},
    {'A', 119, "Electronic Motor Overload Protection Opr.Mode", 91, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 120, "Motor Type Selection", 92, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 121, "Motor Overload Protection Curve Selection", 93, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 122, "Operation After Overload Protection is Activated", 94, 10, "", 0, 1, 1, 0, List, 0},
    {'A', 123, "Over/Under Torque Detection Selection", 95, 11, "", 0, 2, 1, 0, List, 0},
    {'A', 124, "Operation after Over/Under Torque is detected", 96, 11, "", 0, 1, 1, 0, List, 0},
    {'A', 125, "Over Torque Threshold Level", 97, 11, "%", 30, 200, 1, 160, Number, 0},
    {'A', 126, "Over Torque Activation Delay Time", 98, 11, "sec.", 0, 25.5, 10, 0.1, Number, 0},
    {'A', 127, "Under Torque Threshold Level", 197, 11, "%", 0, 100, 1, 0, Number, 0},
    {'A', 128, "Under Torque Activation Delay Time", 198, 11, "sec.", 0, 25.5, 10, 0.1, Number, 0},
    {'A', 129, "V/F Curve Mod. (Torque Boost)", 100, 11, "%", 0, 30, 10, 20, Number, 0},
    {'A', 130, "Motor No Load Current", 101, 12, "A", 0, Rating(NoLoadCurrentMax), 10, 0, Number, Size},
    {'A', 131, "Motor Slip Compensation", 102, 12, "%", 0, 100, 10, 0, Number, 0},
    {'A', 132, "Maximum Frequency (V/F)", 103, 12, "Hz", 0, 650, 100, Rating(BaseFrequency), Number, 0},
    {'A', 133, "Maximum Frequency Voltage Ratio (V/F)", 104, 12, "%", 0, 100, 10, 100, Number, 0},
    {'A', 134, "Mid Frequency (V/F)", 105, 12, "Hz", 0.1, 650, 100, Rating(MidFrequency), Number, 0},
    {'A', 135, "Mid Frequency Voltage Ratio (V/F)", 106, 12, "%", 0, 100, 10, 50, Number, 0},
    {'A', 136, "Minimum Frequency (V/F)", 107, 12, "Hz", 0.1, 650, 100, 0.6, Number, 0},
    {'A', 137, "Minimum Frequency Voltage Ratio (V/F)", 108, 12, "%", 0, 100, 10, 1, Number, 0},
    Reserved(138, 12, true),
    Reserved(139, 12, true),
    {'A', 140, "PID Mode Selection", 109, 13, "", 0, 8, 1, 0, List, 0},
    {'A', 141, "PID Feedback Gain", 110, 13, "%", 0, 10, 100, 1, Number, Run},
    {'A', 142, "PID Proportional Gain", 111, 13, "", 0, 10, 10, 1, Number, Run},
    {'A', 143, "PID Integral Time", 112, 13, "sec.", 0, 100, 10, 10, Number, Run},
    {'A', 144, "PID Differential Time", 113, 13, "sec.", 0, 10, 100, 0, Number, Run},
    {'A', 145, "PID Offset", 114, 13, "", 0, 1, 1, 0, List, Run},
    {'A', 146, "PID Offset Adjust", 115, 13, "%", 0, 109, 1, 0, Number, Run},
    {'A', 147, "PID Output Lag Filter Time", 116, 13, "sec.", 0, 2.5, 10, 0, Number, Run},
    {'A', 148, "PID Feedback Loss Detection Mode", 117, 14, "", 0, 2, 1, 0, List, 0},
    {'A', 149, "PID Feedback Loss Detection Level", 118, 14, "%", 0, 100, 1, 0, Number, 0},
    {'A', 150, "PID Feedback Loss Detection Delay Time", 119, 14, "sec.", 0, 25.5, 10, 1, Number, 0},
    {'A', 151, "PID Integration Limit Value", 120, 14, "%", 0, 109, 1, 100, Number, 0},
    {'A', 152, "PID Integration Value Reset Selection", 121, 14, "sec.", 0, 30, 1, 0, Number, 0},
    {'A', 153, "PID Allowable Integration Error Margin", 122, 14, "", 0, 100, 1, 0, Number, 0},
    {'A', 154, "PID Feedback Signal", 123, 14, "", 0, 1, 1, 0, List, 0},
    {'A', 155, "Sleep Level", 155, 14, "Hz", 0, 650, 100, 0, Number, 0},
    {'A', 156, "Sleep Delay Time", 156, 14, "sec.", 0, 25.5, 10, 0, Number, 0},
    {'A', 157, "Engineering Units", 179, 14, "", 0, 22, 1, 0, List, 0},
    {'A', 158, "PID Feedback Display Unit Max", 144, 14, "", 0, 9999, 1, 1000, Number, 0},
    {'A', 159, "PID Feedback Display Unit Min", 145, 14, "", 0, 9999, 1, 0, Number, 0},
    Reserved(160, 0, true),
    Reserved(161, 0, true),
    Reserved(162, 0, true),
    {'A', 163, "Serial Communication Address", 124, 0, "", 1, 254, 1, 1, Number, NoFw},
    {'A', 164, "Baud Rate Setting", 125, 0, "", 0, 3, 1, 0, List, NoFw},
    {'A', 165, "Stop Bit Selection", 126, 0, "", 0, 1, 1, 0, List, NoFw},
    {'A', 166, "Parity Selection", 127, 0, "", 0, 2, 1, 0, List, NoFw},
    {'A', 167, "Data Format", 128, 0, "", 0, 1, 1, 0, List, NoFw},
    {'A', 168, "Stator Resistance", 129, 15, "Ohms", 0, 8192, 1, Rating(StatorResistance), Number, Size},
    {'A', 169, "Rotor Resistance", 130, 15, "Ohms", 0, 8192, 1, Rating(RotorResistance), Number, Size},
    {'A', 170, "Equivalent Inductance", 131, 15, "mH", 0, 8192, 1, Rating(EquivalentInductance), Number,
     Size},
    {'A', 171, "Magnetizing/No Load Current", 132, 15, "A/U", 0, 8192, 1, Rating(MagnetizingCurrent), Number,
     Size},
    {'A', 172, "Ferrite Loss Conductance", 133, 15, "gm", 0, 8192, 1, Rating(FerriteLossConductance), Number,
     Size},
    Reserved(173, 0, false),
    Reserved(174, 0, false),
    Reserved(175, 0, false, 4),
    Reserved(176, 0, false),
    Reserved(177, 0, false),
};
// The count is 17 B rows (0..16) plus A0..A7 and A10..A177, which is 8 + 168 = 176 rows, for 193
// in all. Adding or dropping a row without updating this number stops the build.
static_assert(std::size(kParams) == 193);
} // namespace

// A default taken from the ratings is held as the drive holds it, at its parameter's scale: a value
// read back from a drive or a file then equals it, and no difference is reported where the values
// shown are the same.
static float DefaultOf(const ParamRow &row, float min, float max) {
    // The raw default is a constant or a rating value read now. It is read before min and max are
    // known to hold.
    const float v = row.def.Get();
    // Constant defaults are returned as written, neither rounded nor clamped. Only rating-derived
    // defaults on a positively scaled row go on, which also keeps the division below away from a
    // zero scale.
    if (!row.def.rating || row.scale <= 0)
        return v;
    // The value is rounded to the nearest held step. For example, power 3.7 / 0.746 = 4.9598 at
    // scale 10 gives 49.598, which rounds to 50 and is stored back as 5.0. A held value read back
    // later then compares equal.
    const float held = float(std::nearbyint(double(v) * double(row.scale))) / row.scale;
    // std::clamp needs min <= max. It keeps a rounded rating default inside the range that was
    // just evaluated from the same ratings.
    return std::clamp(held, min, max);
}

// Every value taken from a rating is read here, so SetDriveRatings must run before this for the
// current DriveType. ListBuildCounter is set to 0, and then each row goes to DefineParameter for
// Mode in table order.
void BuildParameterList(int Mode) {
    ListBuildCounter = 0;
    for (const ParamRow &row : kParams) {
        ParamDefinition d;
        d.Page = row.page;
        d.Group = row.group;
        // Every built-in row gets sub-group '0', whatever its group.
        d.SubGroup = '0';
        d.Number = row.number;
        d.Tag = row.tag;
        // The name and unit literals in the table are plain ASCII, so reading them as Latin-1
        // keeps every character.
        d.Name = QString::fromLatin1(row.name);
        d.Unit = QString::fromLatin1(row.unit);
        // Min and max are evaluated before the default because DefaultOf clamps against these two
        // values.
        d.Min = row.min.Get();
        d.Max = row.max.Get();
        // One default serves all four control modes (V/F, PG, FL, FLPG). The built-in table has no
        // per-mode defaults.
        d.DefaultVF = d.DefaultPG = d.DefaultFL = d.DefaultFLPG = DefaultOf(row, d.Min, d.Max);
        d.Scale = row.scale;
        d.EditType = row.type;
        // Masking the int with a Flag gives 0 or that bit's value, and assigning it to the bool
        // field makes it false or true.
        d.ChangeableInRun = row.flags & Run;
        // NoFw rows get an empty set and exist in no firmware. Every other row gets all 256 bits
        // set and exists at every firmware-list position.
        d.FirmwareSet = (row.flags & NoFw) ? NoFirmware() : AllFirmware();
        d.SizeDependent = row.flags & Size;
        d.VoltageDependent = row.flags & Volt;
        DefineParameter(Mode, d);
    }
}
