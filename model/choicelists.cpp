// The built-in drop-down texts. A list belongs to drive registers, not to parameter codes:
// parameters on the same register, or on registers that share a list, get the same texts.
#include "model/ctltable.h"

#include <vector>

namespace {
// One built-in drop-down list, shared by every register named in `registers`. The entries run in
// order, and each text's first two characters are its value. BuildChoiceList leaves `ChoiceHex`
// false, so ChoiceTextValue reads those characters as decimal: "03-Italian" stands for 3.
struct ChoiceListDef {
    // The first definition that names a register wins. BuiltInChoiceTexts stops there, so a later
    // definition naming the same register is never reached.
    std::vector<Word> registers;
    // AddChoice takes these one by one, cuts each to 60 characters and refuses more than
    // MaxBuiltInChoices (68) per list. The longest list here holds 25 texts, 00 to 24, for
    // registers 53 to 59.
    QStringList texts;
};

// The texts are shown, saved and sent exactly so, misspellings included.
const std::vector<ChoiceListDef> &ChoiceLists() {
    // A function-local static is built on the first call and lives until the program ends.
    // Pointers that BuiltInChoiceTexts hands out therefore stay valid for the whole run.
    static const std::vector<ChoiceListDef> lists{
        {{0}, {"00-Vector (General Purpose)", "01-Vector (Variable Torque)", "02-Volts/Hz"}},
        {{6}, {"00-Invalid", "01-Valid"}},
        {{8}, {"00-English", "01-German", "02-French", "03-Italian", "04-Spanish"}},
        {{9}, {"00-Keypad", "01-External Run/Stop", "02-Communication"}},
        {{10}, {"00-FWD/Stop-Rev/Stop", "01-Run/Stop-FWD/REV", "02-3Wire Start/Stop"}},
        {{11, 12, 21, 83, 85, 87, 91}, {"00-Enabled", "01-Disabled"}},
        {{13}, {"00-Normal Start", "01-Enable Speed Search"}},
        {{14}, {"00-Deceleration + DC-In", "01-Free run stop"}},
        {{15},
         {"00-Keypad", "01-Potentiometer on Keypad (VR)", "02-Analog Signal or Remote Potentiometer (AIN)",
          "03-Up/Down Freq. Control (MFIT)", "04-Communication", "05-Pulse follower"}},
        {{16}, {"00-Enter must be pressed", "01-Frequency will change directly"}},
        {{17},
         {"00-Momentary powerloss, restart disabled", "01-Momentary powerloss, restart enabled",
          "02-Momemtary powerloss, restart CPU opr."}},
        {{23}, {"00-Enabled when run command ON", "01-Enabled when run command ON or OFF"}},
        {{41},
         {"00-Enable all functions", "01-A059 to A068 cannot be changed",
          "02-Only A059 to A068 can be changed", "03-Disable all functions"}},
        {{42}, {"00-Disable", "01-Inverter to copy unit", "02-Copy unit to inverter", "03-Verify"}},
        {{43}, {"00-Auto (Temperature)", "01-Operate while in RUN mode", "02-Always Run", "03-Always Stop"}},
        {{44}, {"00-Disabled", "01-Controlled by MFIT at set"}},
        {{47, 48, 49, 50, 185, 157}, {"00-Disabled", "01-Enabled"}},
        {{52},
         {"00-Output frequency", "01-Line speed (XXXX)", "02-Line speed (XXX.D) 1 decimals",
          "03-Line speed (XX.DD) 2 decimals", "04-Line speed (X.DDD) 3 decimals"}},
        {{53, 54, 55, 56, 57, 58, 59},
         {"00-Forward/Stop command",
          "01-Reverse/Stop command",
          "02-Preset speed #2 (A062)",
          "03-Preset speed #3 (A063)",
          "04-Preset speed #4 (A065)",
          "05-Jog",
          "06-Accel/Decel #2",
          "07-Emergency stop A contact",
          "08-baseblock / Coast to stop",
          "09-Spin start",
          "10-Energy savings",
          "11-Control signal selection",
          "12-Communication selection",
          "13-Accel/Decel disabled",
          "14-Up command",
          "15-Down command",
          "16-Master/Aux speed",
          "17-PID function disabled",
          "18-Reset",
          "19-Pulse input terminal (S5)",
          "20-PID feedback signal AI2 (S6)",
          "21-AI2 Bias signal 1 input (S6)",
          "22-AI2 Bias signal 2 input (S6)",
          "23-Analog input (terminal AIN)",
          "24-Multi-sequence control"}},
        {{60},
         {"00-Retain ref. freq, disable UP/Down at stop", "01-Reference frequency resets to zero",
          "02-Retain ref. freq. enable UP/Down at stop"}},
        {{73, 74, 114}, {"00-Positive", "01-Negative"}},
        {{77},
         {"00-Output frequency", "01-Frequency reached", "02-Output voltage", "03-Bus voltage",
          "04-Motor current", "05-PID feedback"}},
        {{79, 80},
         {"00-Run", "01-Frequency reached", "02-Set frequency", "03-Frequency threshold level > A107",
          "04-Frequency threshold level < A107", "05-Over torque threshold level", "06-Fault",
          "07-Auto restart", "08-Momentary powerloss", "09-Rapid stop mode", "10-Coast to stop mode",
          "11-Motor overload protection", "12-Drive overload protection", "13-PID feedback signal loss",
          "14-Power On", "15-Under torque threshold level"}},
        {{89}, {"00-Time set by 3-03", "01-Time set by 9-07"}},
        {{92}, {"00-Non inverter duty motor", "01-Inverter duty motor"}},
        {{93}, {"00-Constant torque", "01-Variable torque"}},
        {{94}, {"00-Coast to stop", "01-Continue running"}},
        {{95}, {"00-Disabled", "01-Enabled when at set frequency", "02-Enabled during running"}},
        {{96}, {"00-Continue running", "01-Coast to stop"}},
        {{99},
         {"00-50Hz General use", "01-50Hz High Starting Torque 1", "02-50Hz High Starting Torque 2",
          "03-50Hz High Starting Torque 3", "04-50Hz Variable Torque 1", "05-50Hz Variable Torque 2",
          "06-50Hz Constant Torque 1", "07-50Hz Constant Torque 2", "08-50Hz Constant Torque 3",
          "09-60Hz General use", "10-60Hz High Starting Torque 1", "11-60Hz High Starting Torque 2",
          "12-60Hz High Starting Torque 3", "13-60Hz Variable Torque 1", "14-60Hz Variable Torque 2",
          "15-60Hz Constant Torque 1", "16-60Hz Constant Torque 2", "17-60Hz Constant Torque 3",
          "18-Custom defined by parameter group 10"}},
        {{109},
         {"00-Disabled", "01-Bias D control", "02-Feedback D control", "03-Bias D reversed control",
          "04-Feedback D reversed control", "05-Frequency command + Bias D control",
          "06-Frequency command + Feedback D control", "07-Frequency command + Bias D reversed control",
          "08-Frequency command + Feedback D reversed Control"}},
        {{117}, {"00-Disabled", "01-Enabled, continue operation", "02-Enabled, stop operation"}},
        {{123}, {"00-0 to 10V", "01-4 to 20mA"}},
        {{125}, {"00-4800", "01-9600", "02-19200", "03-38400"}},
        {{126}, {"00-1 stop bit", "01-2 stop bits"}},
        {{127}, {"00-None", "01-Even", "02-Odd"}},
        {{128}, {"00-8 Data bits", "01-7 Data bits"}},
        {{153}, {"00-Enable speed search", "01-Normal start"}},
        {{159},
         {"00-Keypad", "01-Potentiometer on Keypad VR", "02-Analog Signal or Remote Potentiometer AIN",
          "03-Up/Down Freq. Control (MFIT)", "04-Communication"}},
        {{168},
         {"00-Disabled", "01-Cycle, Continue", "02-Periodically, Continue",
          "03-Cycle, Hold last step, Continue", "04-Cycle, Restart, New", "05-Periodically, New",
          "06-Single Cycle, New"}},
        {{170, 171, 172, 173, 174, 175, 176, 177}, {"00-Stop", "01-Forward", "02-Reverse"}},
        {{179}, {"00-None", "01-FPM", "02-CFM", "03-PSI",   "04-GHP",   "05-GPM", "06-in",  "07-ft",
                 "08-/s",   "09-/m",  "10-/h",  "11-Deg F", "12-inW",   "13-HP",  "14-m/s", "15-MPM",
                 "16-CMM",  "17-W",   "18-kW",  "19-m",     "20-Deg C", "21-%",   "22-rpm"}},
    };
    // Every call returns the same vector, so any address into it is stable.
    return lists;
}
} // namespace

// Linear search, list by list and register by register. For example, register 83 is found in the
// seven-register "00-Enabled"/"01-Disabled" list and returns that list's texts. Register 1 appears
// in no list and gives nullptr.
const QStringList *BuiltInChoiceTexts(Word reg) {
    // The scan order matters only for a register named twice: the earlier list is returned.
    for (const ChoiceListDef &list : ChoiceLists())
        for (Word r : list.registers)
            if (r == reg)
                return &list.texts;
    // No built-in list. BuildChoiceList treats this as fatal only for an edit-type-1 record.
    return nullptr;
}
