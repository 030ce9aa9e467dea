// The train model against the figures a train's files give: a train.dat's
// #ACCELERATION curves as their documentation writes them and its
// #PERFORMANCE deceleration, and a BVE 5/6 vehicle's force tables over its
// masses. Running resistance is left out (coefficients of 0), so that what
// the model does in one step is the files' figure alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "drive/route_scenario.h"
#include "route/train_file.h"
#include "drive/train_model.h"

namespace cabatc::drive {
namespace {

constexpr double Step = 0.02;  // s

// Three notches: a0, a1, v1, v2, e (a version 2.0 file).
constexpr const char* TrainDat =
    "OPENBVE\n"
    "#ACCELERATION\n"
    "1.0, 0.8, 20, 50, 1.5\n"
    "2.0, 2.4, 30, 60, 2.0\n"
    "3.0, 2.6, 35, 80, 2.5\n"
    "#PERFORMANCE\n"
    "3.6\n0.35\n0\n0\n0\n"
    "#HANDLE\n0\n3\n8\n";

// The documented acceleration of one #ACCELERATION line at x km/h.
double Documented(double a0, double a1, double v1, double v2, double e, double x) {
    if (x < v1) {
        return a0 + (a1 - a0) * x / v1;
    }
    if (x < v2) {
        return v1 * a1 / x;
    }
    return v1 * a1 * std::pow(v2, e - 1) / std::pow(x, e);
}

struct Line {
    double a0, a1, v1, v2, e;
};
constexpr Line Lines[] = {{1.0, 0.8, 20, 50, 1.5}, {2.0, 2.4, 30, 60, 2.0}, {3.0, 2.6, 35, 80, 2.5}};

// Runs `model` in `power` until it reaches `speed`; then the speed gained in
// one step over the step, and the speed it was gained from.
struct Gain {
    double from;
    double rate;
};
Gain GainAt(TrainModel& model, int32_t power, double speed) {
    const HandleCommand handles{0, power, 1, 0};  // brake, power, reverser
    while (model.Speed() < speed) {
        model.Advance(handles, false, Step);
    }
    const double from = model.Speed();
    model.Advance(handles, false, Step);
    return {from, (model.Speed() - from) / Step};
}

struct CurveRow {
    int32_t notch;
    double speed;  // km/h to reach: 0, within v1, between v1 and v2, above v2 twice
    friend void PrintTo(const CurveRow& row, std::ostream* os) { *os << "P" << row.notch << " at " << row.speed; }
};

class TrainDatPower : public testing::TestWithParam<CurveRow> {};

TEST_P(TrainDatPower, FollowsTheDocumentedCurve) {
    const CurveRow& row = GetParam();
    const route::TrainFile file = route::ParseTrain(TrainDat, "train.dat");
    const TrainSpec spec = TrainSpecOf(file);
    TrainModel model(spec, 0.0, &file);
    const Gain gain = GainAt(model, row.notch, row.speed);
    const Line& l = Lines[row.notch - 1];
    const double documented = Documented(l.a0, l.a1, l.v1, l.v2, l.e, gain.from);
    EXPECT_NEAR(gain.rate, documented, documented * 1e-9) << "from " << gain.from << " km/h";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Notches, TrainDatPower,
    testing::Values(CurveRow{1, 0}, CurveRow{1, 10}, CurveRow{1, 35}, CurveRow{1, 55}, CurveRow{1, 70},
                    CurveRow{2, 0}, CurveRow{2, 15}, CurveRow{2, 45}, CurveRow{2, 70}, CurveRow{2, 90},
                    CurveRow{3, 0}, CurveRow{3, 20}, CurveRow{3, 60}, CurveRow{3, 90}, CurveRow{3, 110}));
// clang-format on

// A version 1.22 file gives e in its own form: e2.0 = min(1 - v2 * log(e1.22) / log(9/4), 4).
class TrainDat122Power : public testing::TestWithParam<double> {};

TEST_P(TrainDat122Power, ConvertsItsExponentAsDocumented) {
    const route::TrainFile file = route::ParseTrain(
        "BVE1220000\n#ACCELERATION\n2.0, 2.0, 30, 50, 0.98\n#PERFORMANCE\n3.6\n0.35\n0\n0\n0\n"
        "#HANDLE\n0\n1\n8\n",
        "train.dat");
    const TrainSpec spec = TrainSpecOf(file);
    TrainModel model(spec, 0.0, &file);
    const Gain gain = GainAt(model, 1, GetParam());
    const double e = std::min(1 - 50 * std::log(0.98) / std::log(9.0 / 4.0), 4.0);
    const double documented = Documented(2.0, 2.0, 30, 50, e, gain.from);
    EXPECT_NEAR(gain.rate, documented, documented * 1e-9) << "from " << gain.from << " km/h";
}

INSTANTIATE_TEST_SUITE_P(AboveV2, TrainDat122Power, testing::Values(20.0, 40.0, 60.0, 80.0, 100.0));

struct BrakeRow {
    const char* name;
    int32_t notch;        // 9: the emergency notch
    double deceleration;  // km/h/s once the cylinder has settled
    friend void PrintTo(const BrakeRow& row, std::ostream* os) { *os << row.name; }
};

class TrainDatBrake : public testing::TestWithParam<BrakeRow> {};

// #PERFORMANCE's deceleration at full service, lower notches in proportion,
// the emergency brake 1.25 times it.
TEST_P(TrainDatBrake, DeceleratesAsItsPerformanceSays) {
    const BrakeRow& row = GetParam();
    const route::TrainFile file = route::ParseTrain(TrainDat, "train.dat");
    const TrainSpec spec = TrainSpecOf(file);
    TrainModel model(spec, 0.0, &file);
    GainAt(model, 3, 100.0);
    const HandleCommand brake{row.notch, 0, 1, 0};
    for (int i = 0; i < 250; ++i) {  // 5 s: the cylinder follows within 0.5 s
        model.Advance(brake, false, Step);
    }
    const double from = model.Speed();
    model.Advance(brake, false, Step);
    EXPECT_NEAR((from - model.Speed()) / Step, row.deceleration, row.deceleration * 1e-3);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Notches, TrainDatBrake,
                         testing::Values(BrakeRow{"FullService", 8, 3.6}, BrakeRow{"Half", 4, 1.8},
                                         BrakeRow{"Emergency", 9, 4.5}),
                         [](const testing::TestParamInfo<BrakeRow>& row) { return std::string(row.param.name); });
// clang-format on

// A BVE 5/6 vehicle of 2 motor cars of 30 t (rotating 10 %) and 2 trailers of
// 25 t (rotating 4 %): the force per motor car, times the motor cars, over
// the mass with its rotating share.
route::TrainFile Vehicle() {
    route::TrainFile train = route::DefaultTrain("vehicle.txt");
    train.powerNotches = 2;
    train.brakeNotches = 4;
    train.resistance.rollingResistance = 0;
    train.resistance.aerodynamicDrag = 0;
    train.motorCars = 2;
    train.trailerCars = 2;
    train.motorCarMass = 30;
    train.trailerCarMass = 25;
    train.motorCarInertia = 0.1;
    train.trailerCarInertia = 0.04;
    train.power.assign(2, route::DefaultPower);
    train.powerForce = {{0, 40, 100}, {{20000, 20000, 5000}, {40000, 40000, 16000}}, {}};
    // The electric brake fades below 5 km/h; the air brake makes it up.
    train.brakeForce = {
        {0, 5, 60, 120},
        {{0, 10000, 10000, 5000}, {0, 20000, 20000, 10000}, {0, 30000, 30000, 15000}, {0, 40000, 40000, 20000}},
        {}};
    return train;
}
constexpr double Mass = 2 * 30000 * 1.1 + 2 * 25000 * 1.04;  // kg

struct ForceRow {
    int32_t notch;
    double speed;
    double newtons;  // per motor car, as the table gives it at `speed`
    friend void PrintTo(const ForceRow& row, std::ostream* os) { *os << "notch " << row.notch << " at " << row.speed; }
};

class VehiclePower : public testing::TestWithParam<ForceRow> {};

TEST_P(VehiclePower, PullsAsItsForceTableSays) {
    const ForceRow& row = GetParam();
    const route::TrainFile file = Vehicle();
    const TrainSpec spec = TrainSpecOf(file);
    TrainModel model(spec, 0.0, &file);
    const Gain gain = GainAt(model, row.notch, row.speed);
    // The table's force at the speed the step began from.
    const double expected = file.powerForce.At(static_cast<size_t>(row.notch - 1), gain.from) * 2 / Mass * 3.6;
    EXPECT_NEAR(gain.rate, expected, expected * 1e-9);
    EXPECT_NEAR(gain.from, row.speed, 0.1);
    EXPECT_NEAR(expected, row.newtons * 2 / Mass * 3.6, expected * 0.01);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Notches, VehiclePower,
                         testing::Values(ForceRow{1, 0, 20000}, ForceRow{1, 70, 12500}, ForceRow{2, 20, 40000},
                                         ForceRow{2, 70, 28000}, ForceRow{2, 100, 16000}));
// clang-format on

class VehicleBrake : public testing::TestWithParam<ForceRow> {};

TEST_P(VehicleBrake, BrakesAsItsForceTableSaysHeldBelowItsPeak) {
    const ForceRow& row = GetParam();
    const route::TrainFile file = Vehicle();
    const TrainSpec spec = TrainSpecOf(file);
    TrainModel model(spec, 0.0, &file);
    GainAt(model, 2, 119.0);
    const HandleCommand brake{row.notch, 0, 1, 0};
    while (model.Speed() > row.speed + 2.0) {
        model.Advance(brake, false, Step);
    }
    for (int i = 0; i < 250 && model.Speed() > row.speed; ++i) {  // settled, and down to the speed
        model.Advance(brake, false, Step);
    }
    const double from = model.Speed();
    model.Advance(brake, false, Step);
    const double expected = row.newtons * 2 / Mass * 3.6;
    EXPECT_NEAR((from - model.Speed()) / Step, expected, expected * 0.01) << "from " << from << " km/h";
}

// 5 for the emergency notch: the full service curve, 1.25 times.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Notches, VehicleBrake,
                         testing::Values(ForceRow{4, 90, 30000}, ForceRow{4, 30, 40000}, ForceRow{4, 1, 40000},
                                         ForceRow{2, 30, 20000}, ForceRow{5, 30, 50000}));
// clang-format on

}  // namespace
}  // namespace cabatc::drive
