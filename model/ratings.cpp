/*
 * Sets the drive-rating variables from DriveType and OptClass50Hz. The voltage ranges depend on
 * the voltage class, frequencies and the V/F default depend on the 50 Hz option, motor voltage
 * depends on both, and the motor and circuit data come from the first table row whose type
 * matches. The parameter list reads these variables when it is built, so this must run before each
 * rebuild.
 */
#include "model/ratings.h"

#include "model/vardrive.h"

#include <array>

namespace {
// Each field is copied into the rating variable of the same kind when the row's type equals
// DriveType.
struct RatingRow {
    int type;
    float driveCurrent, motorPower, motorSpeed, motorCurrent;
    float stator, rotor, inductance, magnetizing, ferrite;
};

// The lookup is a linear scan over these 26 rows, and the first row whose type matches is used.
constexpr std::array<RatingRow, 26> kRatings{{
    {1205, 3.1f, 0.4f, 1710, 1.8f, 200, 200, 800, 7200, 0},
    {201, 4.5f, 0.8f, 1680, 3.4f, 380, 300, 800, 7200, 0},
    {202, 7.5f, 1.5f, 1720, 6.1f, 300, 280, 800, 7200, 0},
    {203, 10.5f, 2.2f, 1735, 8.7f, 280, 240, 800, 7200, 0},
    {205, 17.5f, 3.7f, 1745, 13.5f, 260, 200, 800, 7200, 0},
    {208, 26, 5.5f, 1750, 20, 240, 160, 800, 7200, 0},
    {210, 35, 7.5f, 1750, 26, 220, 150, 800, 7200, 0},
    {215, 48, 11, 1750, 37, 200, 140, 800, 7200, 0},
    {220, 64, 15, 1750, 50, 180, 130, 800, 4100, 205},
    {225, 80, 18.5f, 1750, 63, 180, 130, 800, 4100, 205},
    {230, 96, 22, 1750, 73, 180, 130, 800, 4100, 205},
    {240, 130, 30, 1750, 98, 180, 130, 800, 4100, 205},
    {401, 2.3f, 0.8f, 1680, 1.6f, 380, 300, 800, 7200, 0},
    {402, 3.8f, 1.5f, 1715, 3, 300, 2800, 800, 7200, 0}, // rotor 2800, unlike type 202
    {403, 5.2f, 2.2f, 1735, 4.3f, 280, 240, 800, 4100, 0},
    {405, 8.8f, 3.7f, 1745, 6.8f, 260, 200, 800, 4100, 0},
    {408, 13, 5.5f, 1750, 10, 240, 160, 800, 4100, 0},
    {410, 17.5f, 7.5f, 1750, 12.5f, 220, 150, 800, 4100, 0},
    {415, 25, 11, 1760, 18.5f, 200, 140, 800, 7200, 0},
    {420, 32, 15, 1760, 25, 180, 130, 800, 4100, 205},
    {425, 40, 18.5f, 1760, 36, 180, 130, 800, 4100, 205},
    {430, 48, 22, 1760, 36.5f, 180, 130, 800, 4100, 205},
    {440, 64, 30, 1760, 49, 180, 130, 800, 4100, 205},
    {450, 80, 37, 1760, 72, 180, 130, 800, 4100, 205},
    {460, 96, 45, 1760, 73, 180, 130, 800, 4100, 205},
    {475, 128, 55, 1760, 108, 180, 130, 800, 4100, 205},
}};
} // namespace

void SetDriveRatings() {
    SetMainCaption(QStringLiteral("K7 Link Software"));

    // Types 200..399 and type 1205 take the lower voltage range. Every other type, including one
    // missing from the table, takes the higher range.
    const bool class200 = (DriveType >= 200 && DriveType <= 399) || DriveType == 1205;
    if (class200) {
        RatedVoltageMin = 198;
        RatedVoltageMax = 264;
        InputVoltageDefault = 230;
        InputVoltageMin = 170;
    } else {
        RatedVoltageMin = 396;
        RatedVoltageMax = 528;
        InputVoltageDefault = 460;
        InputVoltageMin = 340;
    }

    // The option sets base frequency, mid frequency and the V/F pattern default. Motor rated
    // voltage combines it with the voltage class, so it needs class200 from above.
    if (OptClass50Hz) {
        BaseFrequency = 50;
        VFPatternDefault = 0;
        MidFrequency = 25;
        MotorRatedVoltage = class200 ? 220 : 440;
    } else {
        BaseFrequency = 60;
        VFPatternDefault = 9;
        MidFrequency = 30;
        MotorRatedVoltage = class200 ? 230 : 460;
    }

    // A type with no row keeps power 0 and current 1.9. The drive current, speed and circuit
    // values are not reset, so they keep whatever they held before.
    MotorRatedPower = 0;
    MotorRatedCurrent = 1.9f;
    for (const RatingRow &r : kRatings) {
        if (r.type != DriveType)
            continue;
        DriveRatedCurrent = r.driveCurrent;
        MotorRatedPower = r.motorPower;
        MotorRatedSpeed = r.motorSpeed;
        MotorRatedCurrent = r.motorCurrent;
        StatorResistance = r.stator;
        RotorResistance = r.rotor;
        EquivalentInductance = r.inductance;
        MagnetizingCurrent = r.magnetizing;
        FerriteLossConductance = r.ferrite;
        break;
    }

    // NoLoadCurrentMax is the rated current minus 0.1, floored at 0. For type 202, 6.1 gives 6.0,
    // and an unknown type's 1.9 gives 1.8.
    NoLoadCurrentMax = MotorRatedCurrent - 0.1f;
    if (NoLoadCurrentMax < 0)
        NoLoadCurrentMax = 0;
}
