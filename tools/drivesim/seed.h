#pragma once
// The register values of a drive fresh from the factory, taken from the program's own parameter set.
#include <QtGlobal>

#include <utility>
#include <vector>

namespace drivesim {

using RegisterValues = std::vector<std::pair<int, quint16>>; // register, word

// The values a parameter register takes, in register units; signed when min is below 0.
struct RegisterRange {
    int reg = 0;
    long min = 0, max = 0;
};
using RegisterRanges = std::vector<RegisterRange>; // by register

// The parameter registers of the built-in parameter set with their defaults for the drive type, for a
// 50 Hz or a 60 Hz motor; a register that several parameters share takes the last one's value.
// Builds the parameter list aside and puts the program's tables and ratings back as they were, so it
// must run on the thread that owns them. Cached per drive type and motor class.
const RegisterValues &ParameterDefaults(int driveType, bool class50Hz);
// The ranges of the same registers, for either motor class; a register that several parameters share
// takes all of their values. Same thread and cache as ParameterDefaults.
const RegisterRanges &ParameterRanges(int driveType);

} // namespace drivesim
