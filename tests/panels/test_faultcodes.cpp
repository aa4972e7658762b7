/*
 * Tests the two fault-number decoders, which write a short code and a description into the shared
 * FaultCodeText and FaultDescriptionText. Active faults are looked up in a sparse table keyed by
 * number, while log faults come from a dense table read by index 0 to 40. Any number outside
 * either table must give "---" and "Error". Each decode overwrites both strings, so every check
 * reads only the decode just before it.
 */
#include "panels/faultcodes.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// One expected code and description pair. These are Latin-1 literals converted with fromLatin1, so
// trailing blanks are compared exactly.
struct Row {
    const char *code, *description;
};

// The keys skip 6–9, 18–19 and 25–29, so find() separates listed numbers from gaps. For example,
// 0..45 minus those 11 gaps leaves 35 rows.
const std::map<int, Row> ActiveRows = {
    {0, {"---", "None"}},
    {1, {"CPF", "Program Error"}},
    {2, {"EPR", "EEPROM Error"}},
    {3, {"OV ", "Over voltage fault"}},
    {4, {"LV ", "Under voltage fault"}},
    {5, {"OH ", "Inverter over heat"}},
    {10, {"OC-D", "Over current during deceleration"}},
    {11, {"OC-A", "Over current during acceleration"}},
    {12, {"OC-C", "Over current during constant speed"}},
    {13, {"OV-C", "Over voltage during constant speed"}},
    {14, {"OH-C", "Inverter over heat during constant speed"}},
    {15, {"OVSP", "Inverter over speed"}},
    {16, {"CTER", "CPU interrupted"}},
    {17, {"OC-S", "Over current during start"}},
    {20, {"OC  ", "Over current at stop"}},
    {21, {"OL1 ", "Motor over load"}},
    {22, {"OL2 ", "Inverter over load"}},
    {23, {"OL3 ", "Over torque detected"}},
    {24, {"LV-C", "Under voltage during running"}},
    {30, {"STP0", "Stop at 0Hz"}},
    {31, {"STP1", "Direct start disable"}},
    {32, {"STP2", "Control panel emergency stop"}},
    {33, {"E.S.", "Emergency stop"}},
    {34, {"BB  ", "External baseblock"}},
    {35, {"ATER", "Auto tuning error"}},
    {36, {"PDER", "PID feedback signal loss"}},
    {37, {"EFO ", "Communication error"}},
    {38, {"ECER", "Encoder signal loss"}},
    {39, {"ERR4", "A/D Error"}},
    {40, {"LOC ", "Panel locked"}},
    {41, {"ERR1", "Parameter setting error"}},
    {42, {"ERR2", "Parameter setting error"}},
    {43, {"ERR5", "Modifying parameter in communication error"}},
    {44, {"ERR6", "Communication failure"}},
    {45, {"ERR7", "Parameter setting error"}},
};

// The array index is the log number itself, so LogRows[code] is the expected row. Its 41 entries
// make 41 the first number past the end.
const Row LogRows[41] = {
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
};
} // namespace

TEST(FaultCodes, EveryActiveNumberAndTheGaps) {
    // 0..60: the 35 rows, the eleven gaps and the numbers past the end.
    int rows = 0;
    // 60 runs well beyond the last key, 45, so the fallback is also checked past the table.
    for (int code = 0; code <= 60; ++code) {
        DecodeActiveFault(Word(code));
        const auto it = ActiveRows.find(code);
        if (it != ActiveRows.end()) {
            ++rows;
            // Streaming the code into the failure message makes a mismatch name the number that
            // produced it.
            EXPECT_EQ(FaultCodeText, QString::fromLatin1(it->second.code)) << code;
            EXPECT_EQ(FaultDescriptionText, QString::fromLatin1(it->second.description)) << code;
        } else {
            // Both gaps inside the table (such as 7) and numbers past it (such as 50) must fall
            // back to the same pair.
            EXPECT_EQ(FaultCodeText, QStringLiteral("---")) << code;
            EXPECT_EQ(FaultDescriptionText, QStringLiteral("Error")) << code;
        }
    }
    // Counting the hits proves the loop reached every map key exactly once.
    EXPECT_EQ(rows, 35);
    // A number far past the last key. Only the description is checked here.
    DecodeActiveFault(65535);
    EXPECT_EQ(FaultDescriptionText, QStringLiteral("Error"));
}

TEST(FaultCodes, EveryLogNumberAndPastTheEnd) {
    for (int code = 0; code <= 40; ++code) {
        DecodeFaultLogCode(Word(code));
        EXPECT_EQ(FaultCodeText, QString::fromLatin1(LogRows[code].code)) << code;
        EXPECT_EQ(FaultDescriptionText, QString::fromLatin1(LogRows[code].description)) << code;
    }
    // 41 and 42 lie just past the array, and 100 and 65535 lie well beyond it. None of them may
    // index LogRows.
    for (int code : {41, 42, 100, 65535}) {
        DecodeFaultLogCode(Word(code));
        EXPECT_EQ(FaultCodeText, QStringLiteral("---")) << code;
        EXPECT_EQ(FaultDescriptionText, QStringLiteral("Error")) << code;
    }
}

TEST(FaultCodes, BlanksBelongToTheCodesAndTheTablesDiffer) {
    DecodeActiveFault(20);
    EXPECT_EQ(FaultCodeText, QStringLiteral("OC  "));
    DecodeActiveFault(3);
    // "OV " keeps its single trailing blank and is not padded to four characters.
    EXPECT_EQ(FaultCodeText.size(), 3);
    DecodeFaultLogCode(15);
    // Log row 15 has neither dots nor padding, while active 33 is "E.S.", so the two tables spell
    // the same stop differently.
    EXPECT_EQ(FaultCodeText, QStringLiteral("ES"));
    DecodeActiveFault(33);
    EXPECT_EQ(FaultCodeText, QStringLiteral("E.S."));
    // The same short code means different faults in the two tables.
    DecodeActiveFault(2);
    EXPECT_EQ(FaultDescriptionText, QStringLiteral("EEPROM Error"));
    // Log number 9 reuses "EPR" from active number 2 but carries another description.
    DecodeFaultLogCode(9);
    EXPECT_EQ(FaultCodeText, QStringLiteral("EPR"));
    EXPECT_EQ(FaultDescriptionText, QStringLiteral("Parameter setting error"));
    // A log row without a description clears the previous one.
    DecodeFaultLogCode(36);
    EXPECT_EQ(FaultCodeText, QStringLiteral("COPY"));
    EXPECT_TRUE(FaultDescriptionText.isEmpty());
}
