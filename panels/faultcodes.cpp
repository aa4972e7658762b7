/*
 * Turns a fault number from the drive into a short code and a description by indexing one of two
 * fixed tables, one for the active fault and one for the fault log. Both public functions pass
 * their number to one lookup template, which writes the result into the two global strings instead
 * of returning it. Callers therefore call a decode function first and read the globals afterwards,
 * before any other decode call replaces them.
 */
#include "panels/faultcodes.h"

#include <array>

// Both strings are assigned on every decode call, in range or not, so they only ever hold the most
// recent lookup.
QString FaultCodeText;
QString FaultDescriptionText;

namespace {
// A row's index in its table is the fault number it describes; the rows carry no number of their
// own.
struct FaultRow {
    const char *code;
    const char *description; // nullptr: a gap of the table
};

// Active faults 0..45; the numbers 6 to 9, 18, 19 and 25 to 29 are not used by the drive.
constexpr std::array<FaultRow, 46> ActiveFaults{{
    {"---", "None"},
    {"CPF", "Program Error"},
    {"EPR", "EEPROM Error"},
    {"OV ", "Over voltage fault"},
    {"LV ", "Under voltage fault"},
    {"OH ", "Inverter over heat"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"OC-D", "Over current during deceleration"},
    {"OC-A", "Over current during acceleration"},
    {"OC-C", "Over current during constant speed"},
    {"OV-C", "Over voltage during constant speed"},
    {"OH-C", "Inverter over heat during constant speed"},
    {"OVSP", "Inverter over speed"},
    {"CTER", "CPU interrupted"},
    {"OC-S", "Over current during start"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"OC  ", "Over current at stop"},
    {"OL1 ", "Motor over load"},
    {"OL2 ", "Inverter over load"},
    {"OL3 ", "Over torque detected"},
    {"LV-C", "Under voltage during running"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"STP0", "Stop at 0Hz"},
    {"STP1", "Direct start disable"},
    {"STP2", "Control panel emergency stop"},
    {"E.S.", "Emergency stop"},
    {"BB  ", "External baseblock"},
    {"ATER", "Auto tuning error"},
    {"PDER", "PID feedback signal loss"},
    {"EFO ", "Communication error"},
    {"ECER", "Encoder signal loss"},
    {"ERR4", "A/D Error"},
    {"LOC ", "Panel locked"},
    {"ERR1", "Parameter setting error"},
    {"ERR2", "Parameter setting error"},
    {"ERR5", "Modifying parameter in communication error"},
    {"ERR6", "Communication failure"},
    {"ERR7", "Parameter setting error"},
}};

// Fault log entries 0..40; four have no description.
constexpr std::array<FaultRow, 41> LogFaults{{
    {"---", "None"},
    {"OH ", "Inverter over heat"},
    {"OC ", "Inverter over current"},
    {"LV ", "Inverter under voltage"},
    {"OV ", "Inverter over voltage"},
    {"AT ", "Inverter auto tuning"},
    {"BB ", "Baseblock"},
    {"CT ", "CPU interrupted"},
    {"PDER", "PID feedback signal loss"},
    {"EPR", "Parameter setting error"},
    {"ATER", "Auto tuning error"},
    {"OL3 ", "Over torque detected"},
    {"OL2 ", "Inverter over load"},
    {"OL1 ", "Motor over load"},
    {"EFO ", "Communication error"},
    {"ES", "Emergency stop"},
    {"LOC ", "Panel locked"},
    {"END ", ""},
    {"OC-C", "Over current during constant speed"},
    {"OC-A", "Over current during acceleration"},
    {"OC-D", "Over current during deceleration"},
    {"OC-S", "Over current during starting"},
    {"OC-G", "Over current / Ground Fault"},
    {"LV-C", "Under voltage during running"},
    {"OV-C", "Over voltage during constant speed"},
    {"OH-C", "Inverter over heat during constant speed"},
    {"STP0", "Stop at 0Hz"},
    {"STP1", "Direct start disable"},
    {"STP2", "Control panel emergency stop"},
    {"ERR1", "Parameter setting error"},
    {"ERR2", "Parameter setting error"},
    {"ERR4", ""},
    {"ERR5", "Modifying parameter in communication error"},
    {"ERR6", "Communication failure"},
    {"ERR7", "Parameter setting error"},
    {"ERR8", "Factory setting error"},
    {"COPY", ""},
    {"COPR", ""},
    {"EPR1", "Parameter setting error copy unit"},
    {"EPR2", "Parameter setting does not match, copy unit"},
    {"OVSP", "Inverter over speed"},
}};

// Bounds and gaps are checked before indexing, so any number maps to a result. For example, active
// fault 21 gives "OL1 " and "Motor over load", while active fault 7 (a gap) and 46 (past the 46
// rows) both give "---" and "Error".
template <size_t N> void Decode(const std::array<FaultRow, N> &table, Word code) {
    // Only the code pointer is tested: log rows such as "END " have a code and an empty
    // description, so they give that empty description rather than "Error".
    if (code < N && table[code].code) {
        FaultCodeText = QString::fromLatin1(table[code].code);
        FaultDescriptionText = QString::fromLatin1(table[code].description);
    } else {
        FaultCodeText = QStringLiteral("---");
        FaultDescriptionText = QStringLiteral("Error");
    }
}
} // namespace

// Looks the number up in the active-fault table; 0 gives "---" and "None".
void DecodeActiveFault(Word Code) {
    Decode(ActiveFaults, Code);
}

// Looks the number up in the fault-log table; log number 40 gives "OVSP", while active fault 40
// gives "LOC ".
void DecodeFaultLogCode(Word Code) {
    Decode(LogFaults, Code);
}
