/*
 * Builds a drive model's register defaults and ranges by switching the program's global drive
 * type, motor class and ratings to that model, rebuilding the parameter list, and then putting
 * everything back. TablesSetAside does the saving and restoring around each Build. Build turns
 * every parameter into a register word and a register-unit range. Results are cached under one
 * mutex, keyed by drive type and motor class. ParameterRanges merges the 50 Hz and 60 Hz ranges of
 * the same type.
 */
#include "tools/drivesim/seed.h"

#include "model/ctltable.h"
#include "model/ratings.h"
#include "model/vardrive.h"
#include "platform/services.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace drivesim {

namespace {
// Everything that building the parameter list for another drive model touches, put back on leaving
// (also when a definition fails and the fatal seam throws).
class TablesSetAside {
public:
    // SetServices installs quiet_ and hands back the previous services, which are kept to restore.
    // Swapping ParamList with the empty params_ lets the build start from an empty list without
    // destroying the program's own.
    TablesSetAside()
        : driveType_(DriveType), class50Hz_(OptClass50Hz), paramCount_(ParamCount),
          buildCounter_(ListBuildCounter), services_(SetServices(&quiet_)) {
        ParamList.swap(params_);
        ParamCount = 0;
        for (std::size_t i = 0; i < kRatings.size(); ++i)
            ratings_[i] = *kRatings[i];
    }
    // Runs during stack unwinding as well, so a throwing definition still restores the ratings,
    // list, counter, type, class and services.
    ~TablesSetAside() {
        for (std::size_t i = 0; i < kRatings.size(); ++i)
            *kRatings[i] = ratings_[i];
        ParamList.swap(params_);
        ParamCount = paramCount_;
        ListBuildCounter = buildCounter_;
        DriveType = driveType_;
        OptClass50Hz = class50Hz_;
        SetServices(services_); // the program's caption stays as it was
    }
    TablesSetAside(const TablesSetAside &) = delete;
    TablesSetAside &operator=(const TablesSetAside &) = delete;

private:
    // The twenty rating globals that SetDriveRatings may rewrite; their values are copied into
    // ratings_ on entry and written back on leaving.
    static inline const std::array<float *, 20> kRatings{
        &RatedVoltageMax,    &RatedVoltageMin,        &InputVoltageMin,   &InputVoltageDefault,
        &MotorRatedCurrent,  &MotorRatedPower,        &MotorRatedVoltage, &MotorRatedSpeed,
        &BaseFrequency,      &MidFrequency,           &VFPatternDefault,  &DriveRatedCurrent,
        &NoLoadCurrentMax,   &StatorResistance,       &RotorResistance,   &EquivalentInductance,
        &MagnetizingCurrent, &FerriteLossConductance, &DCBusMinimum,      &DCBusMaximum};

    int driveType_;
    bool class50Hz_;
    int paramCount_;
    Word buildCounter_;
    NoShellServices quiet_;
    ShellServices *services_;
    std::array<float, 20> ratings_{};
    std::array<std::unique_ptr<ParamRec>, MaxParams + 1> params_;
};

// Rounds value times scale and keeps the low 16 bits, so negatives wrap: -1.5 at scale 10 gives
// -15, stored as 0xFFF1.
quint16 ToWord(float value, float scale) {
    return static_cast<quint16>(static_cast<long>(std::lround(static_cast<double>(value) * scale)) & 0xFFFF);
}

struct Seed {
    RegisterValues defaults;
    std::map<int, std::pair<long, long>> ranges;
};

Seed Build(int driveType, bool class50Hz) {
    TablesSetAside aside;
    DriveType = driveType;
    OptClass50Hz = class50Hz;
    SetDriveRatings();
    BuildParameterList(0);
    std::map<int, quint16> byRegister;
    Seed seed;
    // Entries 1..ParamCount are read; params_ has MaxParams + 1 slots to match that numbering.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[static_cast<std::size_t>(i)];
        if (r.Tag == ReservedTag)
            continue;
        // A later parameter on the same Tag overwrites the earlier word.
        byRegister[r.Tag] = ToWord(r.ModeValues[0], r.Scale);
        if (r.Scale <= 0)
            continue; // nothing to say about its register units
        // Shared registers widen to cover every parameter: 0..100 and -50..60 merge to -50..100.
        const long lo = std::lround(static_cast<double>(r.Min) * r.Scale);
        const long hi = std::lround(static_cast<double>(r.Max) * r.Scale);
        const auto [it, fresh] = seed.ranges.try_emplace(r.Tag, lo, hi);
        if (!fresh)
            it->second = {std::min(it->second.first, lo), std::max(it->second.second, hi)};
    }
    // byRegister is a std::map, so the defaults come out sorted by register.
    seed.defaults.assign(byRegister.begin(), byRegister.end());
    return seed;
}

// Guards both caches; CachedSeed must only be called with this mutex held.
std::mutex cacheMutex;
std::map<std::pair<int, bool>, Seed> seedCache;
std::map<int, RegisterRanges> rangeCache;

const Seed &CachedSeed(int driveType, bool class50Hz) {
    const auto key = std::make_pair(driveType, class50Hz);
    auto it = seedCache.find(key);
    if (it == seedCache.end())
        it = seedCache.emplace(key, Build(driveType, class50Hz)).first;
    return it->second;
}
} // namespace

const RegisterValues &ParameterDefaults(int driveType, bool class50Hz) {
    std::lock_guard lock(cacheMutex);
    return CachedSeed(driveType, class50Hz).defaults;
}

const RegisterRanges &ParameterRanges(int driveType) {
    std::lock_guard lock(cacheMutex);
    auto it = rangeCache.find(driveType);
    if (it == rangeCache.end()) {
        // Both motor classes are merged with the same widening rule. The result is sorted by
        // register because it comes from a map, which the lower_bound lookup in Station::InRange
        // relies on.
        std::map<int, std::pair<long, long>> merged = CachedSeed(driveType, true).ranges;
        for (const auto &[reg, range] : CachedSeed(driveType, false).ranges) {
            const auto [m, fresh] = merged.try_emplace(reg, range);
            if (!fresh)
                m->second = {std::min(m->second.first, range.first),
                             std::max(m->second.second, range.second)};
        }
        RegisterRanges ranges;
        for (const auto &[reg, range] : merged)
            ranges.push_back({reg, range.first, range.second});
        it = rangeCache.emplace(driveType, std::move(ranges)).first;
    }
    return it->second;
}

} // namespace drivesim
