// A simple train in the loop: the plug-in's returned handles decide the
// acceleration, the brake cylinder follows the brake notch with a lag, and
// running resistance slows the train when it coasts.
#pragma once

#include <string>

#include "host_records.h"
#include "drive/scenario.h"
#include "route/train_file.h"

namespace cabatc::drive {

class TrainModel {
public:
    // With a train file, each power notch pulls as its curve says (a BVE 5/6
    // vehicle's: its force curve over the train's mass), each brake notch of
    // a vehicle brakes as its force curve says, and the file's rolling
    // resistance and aerodynamic drag slow the train.
    TrainModel(const TrainSpec& spec, double startPosition, const route::TrainFile* file = nullptr)
        : spec_(spec), file_(file), position_(startPosition) {}

    // Moves the train on by `dt` seconds under the handles that the plug-in
    // returned. Traction needs the brake released, the doors closed and the
    // reverser out of neutral.
    void Advance(const HandleCommand& handles, bool doorsOpen, double dt);

    // Sets the train running at `speed` km/h, as a host leaves one that it
    // moved to a station it passes.
    void Launch(double speed) { speed_ = speed; }

    double Position() const { return position_; }      // m
    double Speed() const { return speed_; }            // km/h, negative when running backwards
    double BcPressure() const { return bcPressure_; }  // Pa

private:
    double Traction(int32_t power, double magnitude) const;
    double Braking(double magnitude) const;
    double Resistance(double magnitude) const;

    const TrainSpec& spec_;
    const route::TrainFile* file_;
    double position_;
    double speed_ = 0.0;
    double bcPressure_ = 0.0;
};

// The train as the simulator hands it to SetVehicleSpec: its brake notches,
// and its power notches, ATS notch, B67 notch and cars, which the plug-in
// does not read; without a train file, the default train of two cars.
VehicleSpec SpecOf(const TrainSpec& train, const route::TrainFile* file);
// The spec as the drive's start note gives it.
std::string SpecText(const VehicleSpec& spec);

}  // namespace cabatc::drive
