#include "tools/drivesim/seed.h"

#include "model/ctltable.h"
#include "model/ratings.h"
#include "model/vardrive.h"

#include <cmath>
#include <map>
#include <mutex>

namespace drivesim {

namespace {
// Everything that building the parameter list for another drive model touches, put back on leaving
// (also when a definition fails and the fatal seam throws).
class TablesSetAside {
public:
    TablesSetAside()
        : driveType_(DriveType), class50Hz_(OptClass50Hz), paramCount_(ParamCount),
          buildCounter_(ListBuildCounter), caption_(std::move(MainCaptionHook)) {
        MainCaptionHook = nullptr;
        ParamList.swap(params_);
        ParamCount = 0;
        for (std::size_t i = 0; i < kRatings.size(); ++i)
            ratings_[i] = *kRatings[i];
    }
    ~TablesSetAside() {
        for (std::size_t i = 0; i < kRatings.size(); ++i)
            *kRatings[i] = ratings_[i];
        ParamList.swap(params_);
        ParamCount = paramCount_;
        ListBuildCounter = buildCounter_;
        DriveType = driveType_;
        OptClass50Hz = class50Hz_;
        MainCaptionHook = std::move(caption_);
    }
    TablesSetAside(const TablesSetAside &) = delete;
    TablesSetAside &operator=(const TablesSetAside &) = delete;

private:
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
    std::function<void(const QString &)> caption_;
    std::array<float, 20> ratings_{};
    std::array<std::unique_ptr<ParamRec>, MaxParams + 1> params_;
};

quint16 ToWord(float value, float scale) {
    return static_cast<quint16>(static_cast<long>(std::lround(static_cast<double>(value) * scale)) & 0xFFFF);
}

RegisterValues Build(int driveType, bool class50Hz) {
    TablesSetAside aside;
    DriveType = driveType;
    OptClass50Hz = class50Hz;
    SetDriveRatings();
    BuildParameterList(0);
    std::map<int, quint16> byRegister;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[static_cast<std::size_t>(i)];
        if (r.Tag != ReservedTag)
            byRegister[r.Tag] = ToWord(r.ModeValues[0], r.Scale);
    }
    return RegisterValues(byRegister.begin(), byRegister.end());
}
} // namespace

const RegisterValues &ParameterDefaults(int driveType, bool class50Hz) {
    static std::mutex mutex;
    static std::map<std::pair<int, bool>, RegisterValues> cache;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(driveType, class50Hz);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, Build(driveType, class50Hz)).first;
    return it->second;
}

} // namespace drivesim
