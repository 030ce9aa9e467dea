// A train.dat as the dry-run drive needs it: the handles handed to
// SetVehicleSpec, the traction of every power notch, the brakes and what
// resists the train's motion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route_file.h"  // RouteError, FileWarning

namespace cabatc::route {

// One power notch's traction: a0 at 0 km/h, linear to a1 at v1, then
// v1*a1/v up to v2, then v1*a1*v2^(e-1)/v^e (e as in version 2.0 files).
struct PowerCurve {
    double a0;  // km/h/s
    double a1;  // km/h/s
    double v1;  // km/h
    double v2;  // km/h
    double e;
};

// The traction of a train whose file gives no acceleration: 2 km/h/s up to 40 km/h.
inline constexpr PowerCurve DefaultPower{2, 2, 40, 40, 2};

// km/h/s that `curve` gives at `speed` km/h (0 and up).
double AccelerationAt(const PowerCurve& curve, double speed);

enum class BrakeType { StraightAir = 0, ElectroPneumatic = 1, AutomaticAir = 2 };

struct TrainFile {
    std::string path;
    std::string version;  // the first line's identifier
    std::vector<PowerCurve> power;  // one per power notch
    double deceleration;  // km/h/s at the full service notch
    double staticFriction;
    double rollingResistance;
    double aerodynamicDrag;
    BrakeType brakeType;
    int32_t powerNotches;
    int32_t brakeNotches;  // as the plug-in sees them: 2 with an automatic air brake
    int32_t atsNotch = 1;  // the brake notch from which the ATS may be cancelled
    double motorCarMass;  // t
    int32_t motorCars;
    double trailerCarMass;  // t
    int32_t trailerCars;
    double carLength;  // m
    std::vector<FileWarning> warnings;  // in the order of the file

    int32_t Cars() const { return motorCars + trailerCars; }
    double Length() const { return carLength * Cars(); }
};

// A train.dat's values where the file gives none: eight power and eight
// brake notches, two cars of 20 m, no acceleration lines yet.
TrainFile DefaultTrain(const std::string& path);

// The notch nearest 70 % of the service notches, which a simulator hands a
// plug-in as the B67 notch.
int32_t B67Notch(int32_t brakeNotches);

// Throws RouteError ("FILE:LINE: what is wrong").
TrainFile LoadTrain(const std::string& path);
TrainFile ParseTrain(const std::string& bytes, const std::string& path);

}  // namespace cabatc::route
