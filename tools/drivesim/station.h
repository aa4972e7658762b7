#pragma once
// The register map of one simulated station and what the drive does when a register is written.
#include "tools/drivesim/seed.h"

#include <QtGlobal>

#include <chrono>
#include <vector>

namespace drivesim {

using Clock = std::chrono::steady_clock;

class Station {
public:
    // Seeds the registers from the parameter set (60 Hz motor); see ParameterDefaults for the thread.
    Station(int driveType, int firmwareNo);

    quint16 Read(int reg, Clock::time_point now);
    void Write(int reg, quint16 value, Clock::time_point now);

    // Without side effects.
    quint16 Get(int reg) const { return regs_[Index(reg)]; }
    void Set(int reg, quint16 value) { regs_[Index(reg)] = value; }

    void Expire(Clock::time_point now);                // ends an auto tuning whose time is up
    int LastRegister() const { return lastRegister_; } // the highest register of the drive model
    void SetAutoTuneTime(Clock::duration d) { tuneTime_ = d; }

private:
    static size_t Index(int reg) { return static_cast<quint16>(reg); }
    void Seed();
    void RestoreDefaults(const RegisterValues &defaults);
    void UpdateRun();

    int driveType_;
    int firmwareNo_;
    int lastRegister_ = 0;
    std::vector<quint16> regs_;
    std::vector<quint16> seeded_; // the registers as seeded, for a defaults restore
    const RegisterValues *defaults50_;
    const RegisterValues *defaults60_;
    bool tuning_ = false;
    Clock::time_point tuneEnd_{};
    Clock::duration tuneTime_ = std::chrono::milliseconds(3000);
};

} // namespace drivesim
