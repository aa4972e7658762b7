#pragma once
// The register map of one simulated station and what the drive does when a register is written or
// time passes.
#include "tools/drivesim/drivesim.h"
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
    // False when the value lies outside the range of the parameter behind the register (with
    // checkRange); the register then keeps its value.
    bool Write(int reg, quint16 value, Clock::time_point now, bool checkRange);

    // Without side effects.
    quint16 Get(int reg) const { return regs_[Index(reg)]; }
    void Set(int reg, quint16 value) { regs_[Index(reg)] = value; }

    // Brings the motor and an auto tuning up to `now`.
    void Advance(Clock::time_point now);
    int LastRegister() const { return lastRegister_; } // the highest register of the drive model
    void SetAutoTuneTime(Clock::duration d) { tuneTime_ = d; }
    void SetMotion(const Motion &m, Clock::time_point now);
    // The drive trips: the fault number shows, the motor coasts to a stop.
    void Trip(quint16 number, Clock::time_point now);

private:
    static size_t Index(int reg) { return static_cast<quint16>(reg); }
    void Seed();
    void RestoreDefaults(const RegisterValues &defaults);
    bool InRange(int reg, quint16 value) const;
    void UpdateRun(Clock::time_point now);
    void Move(double ms);
    void Publish();
    void PublishPid();
    double MaxFrequency() const;

    int driveType_;
    int firmwareNo_;
    int lastRegister_ = 0;
    std::vector<quint16> regs_;
    std::vector<quint16> seeded_; // the registers as seeded, for a defaults restore
    const RegisterValues *defaults50_;
    const RegisterValues *defaults60_;
    const RegisterRanges *ranges_;
    bool tuning_ = false;
    Clock::time_point tuneEnd_{};
    Clock::duration tuneTime_ = std::chrono::milliseconds(3000);

    Motion motion_;
    double speed_ = 0;  // output frequency in 0.01 Hz, negative in reverse
    double target_ = 0; // where the command word and the reference send it
    bool accelerating_ = false;
    Clock::time_point last_{};
};

} // namespace drivesim
