#include "model/drivesize.h"

#include <array>

namespace {
struct SizeRow {
    int type;
    const char *text;
    const char *code;
};

// The texts keep their uneven spacing: they are shown exactly so.
constexpr std::array<SizeRow, 26> kSizes{{
    {1205, "200V: 0.5HP/ 0.4 kW", "20P4"},  {201, "200V: 1 HP/ 0.75 kW", "20P7"},
    {202, "200V: 2 HP/ 1.5 kW", "21P5"},    {203, "200V: 3 HP/ 2.2 kW", "22P2"},
    {205, "200V: 5 HP/ 3.7 kW", "23P7"},    {208, "200V: 7.5 HP / 5.5 kW", "25P5"},
    {210, "200V: 10 HP / 7.5 kW", "27P5"},  {215, "200V: 15 HP / 11 kW", "2011"},
    {220, "200V: 20 HP / 15 kW", "2015"},   {225, "200V: 25 HP / 18 kW", "2018"},
    {230, "200V: 30 HP / 22 kW", "2022"},   {240, "200V: 40 HP / 30 kW", "2030"},
    {401, "400V: 1 HP/ 0.75 kW", "40P7"},   {402, "400V: 2 HP/ 1.5 kW", "41P5"},
    {403, "400V: 3 HP/ 2.2 kW", "42P2"},    {405, "400V: 5 HP/ 3.7 kW", "43P7"},
    {408, "400V: 7.5 HP / 5.5 kW", "45P5"}, {410, "400V: 10 HP / 7.5 kW", "47P5"},
    {415, "400V: 15 HP / 11 kW", "4011"},   {420, "400V: 20 HP / 15 kW", "4015"},
    {425, "400V: 25 HP / 18.5 kW", "4018"}, {430, "400V: 30 HP / 22 kW", "4022"},
    {440, "400V: 40 HP / 30 kW", "4030"},   {450, "400V: 50 HP / 37 kW", "4037"},
    {460, "400V: 60 HP / 45 kW", "4045"},   {475, "400V: 75 HP / 55 kW", "4055"},
}};

// The first row with this type code, or nullptr when none has it.
const SizeRow *Find(int type) {
    for (const SizeRow &r : kSizes)
        if (r.type == type)
            return &r;
    return nullptr;
}
} // namespace

QString DriveTypeToText(int driveType) {
    const SizeRow *r = Find(driveType);
    return r ? QString::fromLatin1(r->text) : QStringLiteral("UNKNOWN");
}

QString DriveTypeToModelCode(int driveType) {
    const SizeRow *r = Find(driveType);
    return r ? QString::fromLatin1(r->code) : QStringLiteral("????");
}

// An exact, case-sensitive match: "21P5" gives 202, while "21p5" gives UnknownDriveType (1000).
int ModelCodeToDriveType(const QString &code) {
    for (const SizeRow &r : kSizes)
        if (code == QLatin1String(r.code))
            return r.type;
    return UnknownDriveType;
}
