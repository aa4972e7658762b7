#include "tools/drivesim/station.h"

#include "tools/drivesim/drivesim.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// What a motor without a nameplate would take: the drive's own full scale.
constexpr double DefaultMaxFrequency = 6000; // 0.01 Hz
constexpr double PercentScale = 1000;        // 0.1 % units of the PID signals
} // namespace

Station::Station(int driveType, int firmwareNo)
    : driveType_(driveType), firmwareNo_(firmwareNo), regs_(65536, 0),
      defaults50_(&ParameterDefaults(driveType, true)), defaults60_(&ParameterDefaults(driveType, false)),
      ranges_(&ParameterRanges(driveType)) {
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

bool Station::InRange(int reg, quint16 value) const {
    if (IsLive(reg) || reg == RegInitialise)
        return true;
    const auto it = std::lower_bound(ranges_->begin(), ranges_->end(), reg,
                                     [](const RegisterRange &r, int key) { return r.reg < key; });
    if (it == ranges_->end() || it->reg != reg)
        return true; // no parameter behind it
    const long v = it->min < 0 ? static_cast<qint16>(value) : static_cast<long>(value);
    return v >= it->min && v <= it->max;
}

quint16 Station::Read(int reg, Clock::time_point now) {
    Advance(now);
    return Get(reg);
}

bool Station::Write(int reg, quint16 value, Clock::time_point now, bool checkRange) {
    if (checkRange && !InRange(reg, value))
        return false;
    Advance(now);
    Set(reg, value);
    switch (reg) {
    case RegCommand:
        if (value & CommandFaultReset) {
            Set(RegActiveFault, 0);
            Set(RegStatus, Get(RegStatus) & ~StatusFault);
        }
        UpdateRun(now);
        break;
    case RegReference:
        UpdateRun(now);
        break;
    case RegPidMode:
        PublishPid();
        break;
    case RegAutoTune:
        if (value == AutoTuneStart) {
            tuning_ = true;
            tuneEnd_ = now + tuneTime_;
            UpdateRun(now);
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
    return true;
}

void Station::Advance(Clock::time_point now) {
    bool changed = false;
    if (speed_ != target_ && now > last_) {
        Move(std::chrono::duration<double, std::milli>(now - last_).count());
        changed = true;
    }
    last_ = std::max(last_, now);
    if (tuning_ && now >= tuneEnd_) {
        tuning_ = false;
        Set(RegAutoTune, 0);
        changed = true;
    }
    // Registers are only rewritten while something moves, so that a value set by hand stays.
    if (changed)
        Publish();
}

void Station::SetMotion(const Motion &m, Clock::time_point now) {
    Advance(now);
    motion_ = m;
    UpdateRun(now);
}

void Station::Trip(quint16 number, Clock::time_point now) {
    Advance(now);
    Set(RegActiveFault, number);
    Set(RegStatus, Get(RegStatus) | StatusFault);
    speed_ = 0;
    UpdateRun(now);
}

double Station::MaxFrequency() const {
    const quint16 max = Get(RegMaxFrequency);
    return max > 0 ? max : DefaultMaxFrequency;
}

// A fault keeps the motor stopped: it coasts, with no ramp.
void Station::UpdateRun(Clock::time_point now) {
    Advance(now);
    const quint16 cmd = Get(RegCommand);
    const bool fault = Get(RegStatus) & StatusFault;
    const bool run = (cmd & CommandRun) && !fault;
    const double ref = Get(RegReference);
    target_ = run ? ((cmd & CommandReverse) ? -ref : ref) : 0;
    if (fault)
        speed_ = 0;
    Move(0); // with no ramp time the output is there at once
    Publish();
}

// Ramps the output frequency towards the target for `ms`: towards zero at the deceleration rate,
// away from it at the acceleration rate; a change of direction passes through zero.
void Station::Move(double ms) {
    accelerating_ = false;
    for (int guard = 0; guard < 3 && speed_ != target_; ++guard) {
        const bool towardZero = (speed_ > 0 && target_ < speed_) || (speed_ < 0 && target_ > speed_);
        const double stopAt = !towardZero  ? target_
                              : speed_ > 0 ? std::max(target_, 0.0)
                                           : std::min(target_, 0.0);
        const int rampMs = towardZero ? motion_.decelerationMs : motion_.accelerationMs;
        const double rate = rampMs > 0 ? MaxFrequency() / rampMs : std::numeric_limits<double>::infinity();
        const double need = std::abs(stopAt - speed_) / rate;
        if (need <= ms) {
            speed_ = stopAt;
            ms -= need;
            continue;
        }
        speed_ += (stopAt > speed_ ? 1 : -1) * rate * ms;
        accelerating_ = !towardZero;
        break;
    }
}

void Station::Publish() {
    const quint16 cmd = Get(RegCommand);
    const bool fault = Get(RegStatus) & StatusFault;
    const bool run = (cmd & CommandRun) && !fault;
    // The run bits stay until the output has come down to zero.
    const bool running = run || speed_ != 0 || tuning_;
    const bool reverse = running && (speed_ < 0 || (speed_ == 0 && run && (cmd & CommandReverse)));
    quint16 status = Get(RegStatus) & ~(StatusRunning | StatusReverse);
    if (running)
        status |= StatusRunning;
    if (reverse)
        status |= StatusReverse;
    if (motion_.readyBit)
        status = fault ? (status & ~StatusReady) : (status | StatusReady);
    Set(RegStatus, status);

    const double f = std::abs(speed_);
    const double fmax = MaxFrequency();
    const int ratedDeciVolts = Is400VClass(driveType_) ? 3800 : 2200;
    Set(RegFrequencyRef, Get(RegReference));
    Set(RegOutputFrequency, static_cast<quint16>(std::lround(f)));
    // A straight V/f line up to 60 Hz.
    Set(RegOutputVoltage, static_cast<quint16>(std::lround(ratedDeciVolts * std::min(f, 6000.0) / 6000)));
    // Magnetising current at standstill, load growing with the speed, more while speeding up.
    double current = 0;
    if (running) {
        const double rated = Get(RegMotorRatedCurrent);
        const double noLoad = Get(RegMotorNoLoadCurrent) > 0 ? Get(RegMotorNoLoadCurrent) : rated * 0.35;
        current = noLoad + std::max(0.0, rated - noLoad) * 0.5 * std::min(f / fmax, 1.0) +
                  (accelerating_ ? rated * 0.3 : 0);
    }
    Set(RegOutputCurrent, static_cast<quint16>(std::lround(current)));
    PublishPid();
}

// The set point is the reference; the process follows the motor.
void Station::PublishPid() {
    const quint16 mode = Get(RegPidMode);
    if (mode == PidModeOff || mode > PidModeLast)
        return;
    const double fmax = MaxFrequency();
    const auto percent = [fmax](double v) {
        return static_cast<quint16>(std::lround(std::min(v / fmax, 1.0) * PercentScale));
    };
    Set(RegPidInput, percent(Get(RegReference)));
    Set(RegPidFeedback, percent(std::abs(speed_)));
}

} // namespace drivesim
