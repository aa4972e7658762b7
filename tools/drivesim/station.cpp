#include "tools/drivesim/station.h"

#include "tools/drivesim/drivesim.h"

#include <algorithm>

namespace drivesim {

namespace {
bool Is400VClass(int driveType) {
    return driveType >= 400 && driveType < 500;
}

// Registers that show the drive's state rather than its settings; a defaults restore leaves them.
bool IsLive(int reg) {
    return reg == RegAutoTune || reg == RegCommand || reg == RegReference ||
           (reg >= RegStatus && reg <= RegMonitorLast);
}

} // namespace

Station::Station(int driveType, int firmwareNo)
    : driveType_(driveType), firmwareNo_(firmwareNo), regs_(65536, 0),
      defaults50_(&ParameterDefaults(driveType, true)), defaults60_(&ParameterDefaults(driveType, false)) {
    Seed();
}

void Station::Seed() {
    std::fill(regs_.begin(), regs_.end(), 0);
    for (const auto &[reg, value] : *defaults60_)
        Set(reg, value);
    lastRegister_ = RegMonitorLast;
    for (const auto &[reg, value] : *defaults60_)
        lastRegister_ = std::max(lastRegister_, reg);
    Set(RegDriveType, static_cast<quint16>(driveType_));
    Set(RegFirmware, static_cast<quint16>(firmwareNo_));
    // Stopped, no fault, all terminals open; the DC link charged from the mains.
    Set(RegDcBus, Is400VClass(driveType_) ? 537 : 311);
    tuning_ = false;
    seeded_ = regs_;
}

void Station::RestoreDefaults(const RegisterValues &defaults) {
    for (size_t reg = 0; reg < regs_.size(); ++reg)
        if (!IsLive(static_cast<int>(reg)))
            regs_[reg] = seeded_[reg];
    for (const auto &[reg, value] : defaults)
        if (!IsLive(reg))
            Set(reg, value);
}

quint16 Station::Read(int reg, Clock::time_point now) {
    Expire(now);
    return Get(reg);
}

void Station::Write(int reg, quint16 value, Clock::time_point now) {
    Expire(now);
    Set(reg, value);
    switch (reg) {
    case RegCommand:
        if (value & CommandFaultReset) {
            Set(RegActiveFault, 0);
            Set(RegStatus, Get(RegStatus) & ~StatusFault);
        }
        UpdateRun();
        break;
    case RegReference:
        UpdateRun();
        break;
    case RegAutoTune:
        if (value == AutoTuneStart) {
            tuning_ = true;
            tuneEnd_ = now + tuneTime_;
            UpdateRun();
        }
        break;
    case RegInitialise:
        if (value == Initialise50Hz)
            RestoreDefaults(*defaults50_);
        else if (value == Initialise60Hz)
            RestoreDefaults(*defaults60_);
        break;
    default:
        break;
    }
}

void Station::Expire(Clock::time_point now) {
    if (tuning_ && now >= tuneEnd_) {
        tuning_ = false;
        Set(RegAutoTune, 0);
        UpdateRun();
    }
}

// The motor follows the command word at once: no ramps, a fault keeps it stopped.
void Station::UpdateRun() {
    const quint16 cmd = Get(RegCommand);
    const bool fault = Get(RegStatus) & StatusFault;
    const bool run = (cmd & CommandRun) && !fault;
    quint16 status = Get(RegStatus) & ~(StatusRunning | StatusReverse);
    if (run || tuning_)
        status |= StatusRunning;
    if (run && (cmd & CommandReverse))
        status |= StatusReverse;
    Set(RegStatus, status);

    const quint16 ref = Get(RegReference); // 0.01 Hz
    const int ratedDeciVolts = Is400VClass(driveType_) ? 3800 : 2200;
    Set(RegFrequencyRef, ref);
    Set(RegOutputFrequency, run ? ref : 0);
    // A straight V/f line up to 60 Hz.
    Set(RegOutputVoltage, run ? static_cast<quint16>(ratedDeciVolts * std::min<int>(ref, 6000) / 6000) : 0);
    Set(RegOutputCurrent, run ? 10 : 0);
}

} // namespace drivesim
