#pragma once
// The register values of a drive fresh from the factory, taken from the program's own parameter set.
#include <QtGlobal>

#include <utility>
#include <vector>

namespace drivesim {

using RegisterValues = std::vector<std::pair<int, quint16>>; // register, word

// The parameter registers of the built-in parameter set with their defaults for the drive type, for a
// 50 Hz or a 60 Hz motor; a register that several parameters share takes the last one's value.
// Builds the parameter list aside and puts the program's tables and ratings back as they were, so it
// must run on the thread that owns them. Cached per drive type and motor class.
const RegisterValues &ParameterDefaults(int driveType, bool class50Hz);

} // namespace drivesim
