// A train.dat as the dry-run drive needs it: the handles handed to
// SetVehicleSpec, the traction of every power notch, the brakes and what
// resists the train's motion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route/route_file.h"  // RouteError, FileWarning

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

// Force per motor car against speed, from a BVE 5/6 vehicle's performance
// tables: one curve per notch, linear between the rows' speeds and held
// beyond the first and the last.
struct ForceCurves {
    std::vector<double> speeds;               // km/h, ascending
    std::vector<std::vector<double>> curves;  // N per motor car, one value per speed
    // The row at which each curve is first greatest, so that a frame need not
    // look for it; where it is not given, it is looked for.
    std::vector<size_t> peaks;

    bool Empty() const { return curves.empty() || speeds.empty(); }
    // N of `curve` at `speed` km/h.
    double At(size_t curve, double speed) const;
    // N of `curve` at `speed`, held at its greatest below the speed where it
    // is greatest: the air brake makes up the electric brake's fade.
    double HeldBelowPeak(size_t curve, double speed) const;
    // Fills `peaks`.
    void FindPeaks();
};

// What resists the train's motion, as train.dat's [Performance] gives it.
struct MotionResistance {
    double staticFriction;
    double rollingResistance;
    double aerodynamicDrag;
};

enum class BrakeType { StraightAir = 0, ElectroPneumatic = 1, AutomaticAir = 2 };

struct TrainFile {
    std::string path;
    std::string version;            // the first line's identifier
    std::vector<PowerCurve> power;  // one per power notch
    double deceleration;            // km/h/s at the full service notch
    MotionResistance resistance;
    BrakeType brakeType;
    int32_t powerNotches;
    int32_t brakeNotches;  // as the plug-in sees them: 2 with an automatic air brake
    int32_t atsNotch = 1;  // the brake notch from which the ATS may be cancelled
    double motorCarMass;   // t
    int32_t motorCars;
    double trailerCarMass;  // t
    int32_t trailerCars;
    double carLength;  // m
    // A BVE 5/6 vehicle's performance: the force of each power notch and of
    // each brake notch in place of `power` and `deceleration`, and the
    // rotating masses as a share of each car's.
    ForceCurves powerForce;
    ForceCurves brakeForce;
    double motorCarInertia = 0;
    double trailerCarInertia = 0;
    std::vector<FileWarning> warnings;  // in the order of the file

    int32_t Cars() const { return motorCars + trailerCars; }
    double Length() const { return carLength * Cars(); }
    // kg that the forces accelerate: every car's mass with its rotating mass.
    double InertialMass() const {
        return 1000.0 * (motorCarMass * (1.0 + motorCarInertia) * motorCars +
                         trailerCarMass * (1.0 + trailerCarInertia) * trailerCars);
    }
    // km/h/s that `newtonsPerMotorCar` gives the whole train.
    double AccelerationOf(double newtonsPerMotorCar) const;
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
