#include "drive/train_model.h"

#include <algorithm>
#include <cmath>

#include "drive/route_scenario.h"
#include "route/same_math.h"

namespace cabatc::drive {

namespace {
constexpr double Gravity = 9.80665;  // m/s^2
constexpr double KmhPerMs = 3.6;
}  // namespace

double TrainModel::Traction(int32_t power, double magnitude) const {
    if (file_ != nullptr && !file_->powerForce.Empty()) {
        const size_t curve = std::min(static_cast<size_t>(power), file_->powerForce.curves.size()) - 1;
        return file_->AccelerationOf(file_->powerForce.At(curve, magnitude));
    }
    if (file_ != nullptr) {
        const size_t notch = static_cast<size_t>(power - 1);
        return notch < file_->power.size() ? route::AccelerationAt(file_->power[notch], magnitude) : 0.0;
    }
    // Constant force up to constantPowerAbove, constant power beyond it.
    const double fade = std::min(1.0, spec_.constantPowerAbove / std::max(magnitude, 1e-9));
    return spec_.acceleration[static_cast<size_t>(power - 1)] * fade;
}

// km/h/s that the brake cylinder's pressure gives. A vehicle's brake
// curves: the pressure stands for a notch between two curves, and past the
// full service notch for the full service curve the more; otherwise in
// proportion to the full service deceleration.
double TrainModel::Braking(double magnitude) const {
    const double notch = bcPressure_ / spec_.fullServicePressure * spec_.brakeNotches;
    if (file_ == nullptr || file_->brakeForce.Empty() || notch <= 0.0) {
        return bcPressure_ / spec_.fullServicePressure * spec_.serviceDeceleration;
    }
    const auto force = [this, magnitude](int32_t n) {
        const size_t curve = std::min(static_cast<size_t>(n), file_->brakeForce.curves.size()) - 1;
        return file_->AccelerationOf(file_->brakeForce.HeldBelowPeak(curve, magnitude));
    };
    const int32_t last = spec_.brakeNotches;
    if (notch >= last) {
        return force(last) * notch / last;
    }
    const int32_t below = static_cast<int32_t>(std::floor(notch));
    const double share = notch - below;
    return (below > 0 ? force(below) : 0.0) * (1.0 - share) + force(below + 1) * share;
}

// km/h/s. From a train file: the rolling resistance is its coefficient times
// g; the drag is 0.5 * AirDensity * coefficient * FrontalArea * v^2 over the
// train's mass (motor cars and trailers).
double TrainModel::Resistance(double magnitude) const {
    if (file_ != nullptr) {
        const double mass =
            1000.0 * (file_->motorCarMass * file_->motorCars + file_->trailerCarMass * file_->trailerCars);
        const double v = magnitude / KmhPerMs;
        const double drag =
            mass > 0.0 ? 0.5 * AirDensity * file_->resistance.aerodynamicDrag * FrontalArea * v * v / mass : 0.0;
        return (Gravity * file_->resistance.rollingResistance + drag) * KmhPerMs;
    }
    return spec_.resistanceA + spec_.resistanceB * magnitude + spec_.resistanceC * magnitude * magnitude;
}

void TrainModel::Advance(const HandleCommand& handles, bool doorsOpen, double dt) {
    const int32_t emergency = spec_.brakeNotches + 1;
    const int32_t brake = std::clamp(handles.Brake, 0, emergency);
    const int32_t power = std::clamp(handles.Power, 0, spec_.powerNotches);

    // The cylinder pressure is what brakes: it follows the notch with a lag,
    // and the emergency notch asks for more than full service.
    const double fullService = spec_.fullServicePressure;
    const double target = brake == emergency ? fullService * spec_.emergencyDeceleration / spec_.serviceDeceleration
                                             : fullService * brake / spec_.brakeNotches;
    const double follow = spec_.brakeResponse > 0.0 ? 1.0 - same_math::Exp(-dt / spec_.brakeResponse) : 1.0;
    bcPressure_ += (target - bcPressure_) * follow;
    const double braking = Braking(std::abs(speed_));

    double traction = 0.0;
    if (brake == 0 && power > 0 && !doorsOpen && handles.Reverser != 0) {
        traction = Traction(power, std::abs(speed_)) * (handles.Reverser > 0 ? 1.0 : -1.0);
    }

    const double magnitude = std::abs(speed_);
    const double resistance = Resistance(magnitude);

    // Traction first; then the brake and the resistance take speed away
    // towards standstill, never past it.
    double speed = speed_ + traction * dt;
    const double loss = (braking + resistance) * dt;
    speed = std::abs(speed) <= loss ? 0.0 : speed - std::copysign(loss, speed);

    position_ += (speed_ + speed) / 2.0 / 3.6 * dt;
    speed_ = speed;
}

VehicleSpec SpecOf(const TrainSpec& train, const route::TrainFile* file) {
    VehicleSpec spec{};
    spec.BrakeNotchCount = train.brakeNotches;
    spec.Unused[0] = train.powerNotches;
    spec.Unused[1] = file != nullptr ? file->atsNotch : 1;
    spec.Unused[2] = route::B67Notch(train.brakeNotches);
    spec.Unused[3] = file != nullptr ? file->Cars() : 2;
    return spec;
}

std::string SpecText(const VehicleSpec& spec) {
    return std::to_string(spec.Unused[0]) + " power and " + std::to_string(spec.BrakeNotchCount) +
           " brake notches, ATS notch " + std::to_string(spec.Unused[1]) + ", B67 notch " +
           std::to_string(spec.Unused[2]) + ", " + std::to_string(spec.Unused[3]) + " cars";
}

}  // namespace cabatc::drive
