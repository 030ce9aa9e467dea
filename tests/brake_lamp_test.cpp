// The brake lamp (panel 13) and the brake-cylinder pressure lamp (panel 14),
// driven through the handles, the frames and the code beacons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"

namespace cabatc::test {
namespace {

constexpr int32_t NoBeacon = -1;

// One checked frame with the driver's handles and speed from it on. Unless
// `jump` is set or the clock goes back, frames at 10 ms steps with the
// previous row's inputs lead up to it.
struct LampFrame {
    int32_t time;
    int32_t brakeNotch;
    int32_t reverser;
    float speed;
    int32_t lamp;                 // panel 13 after the frame
    int32_t beacon = NoBeacon;    // a type 0 code beacon with this aspect before the frame
    bool jump = false;
};

struct LampCase {
    const char* name;
    std::vector<LampFrame> frames;
};

std::ostream& operator<<(std::ostream& out, const LampCase& c) { return out << c.name; }

class BrakeLampSequence : public ::testing::TestWithParam<LampCase> {};

// Eight service notches, emergency notch 9. The ATC is in service from the
// start; the unrestricted code lets the driver's notch through.
TEST_P(BrakeLampSequence, LampFollowsTheBrakeWithItsDelays) {
    Harness h;
    h.Start(8, 0);
    h.Beacon(0, 4);
    bool first = true;
    int64_t last = 0;
    float speed = 0.0F;
    for (const LampFrame& row : GetParam().frames) {
        if (!first && !row.jump) {
            h.FramesLeadingTo(last, row.time, speed);
        }
        SetBrake(h.s, row.brakeNotch);
        SetReverser(h.s, row.reverser);
        if (row.beacon != NoBeacon) {
            h.Beacon(0, row.beacon);
        }
        speed = row.speed;
        h.Frame(speed, row.time);
        EXPECT_EQ(h.panel[PanelIndex(PanelBrakeLamp)], row.lamp) << "frame at " << row.time;
        first = false;
        last = row.time;
    }
}

// Times in ms, speeds in km/h.
const LampCase LampCases[] = {
    {"OnAfter750OffAfter650",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1750, 4, 1, 80.0F, 0},
      {1760, 4, 1, 80.0F, 1}, {3000, 1, 1, 80.0F, 1}, {3650, 1, 1, 80.0F, 1},
      {3660, 1, 1, 80.0F, 0}, {6000, 1, 1, 80.0F, 0}}},
    {"SpeedThresholdIs15",
     {{0, 0, 1, 15.0F, 0}, {1000, 2, 1, 15.0F, 0}, {1750, 2, 1, 15.0F, 0},
      {1760, 2, 1, 15.0F, 1}, {3000, 2, 1, 14.99F, 1}, {3650, 2, 1, 14.99F, 1},
      {3660, 2, 1, 14.99F, 0}}},
    {"ShortBrakingNeverLights",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1740, 4, 1, 80.0F, 0},
      {1750, 0, 1, 80.0F, 0}, {1760, 0, 1, 80.0F, 0}, {3000, 4, 1, 80.0F, 0},
      {3750, 4, 1, 80.0F, 0}, {3760, 4, 1, 80.0F, 1}}},
    {"ShortReleaseNeverDarkens",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1760, 4, 1, 80.0F, 1},
      {3000, 0, 1, 80.0F, 1}, {3640, 0, 1, 80.0F, 1}, {3650, 4, 1, 80.0F, 1},
      {3660, 4, 1, 80.0F, 1}, {6000, 4, 1, 80.0F, 1}}},
    {"DriverEmergencyNotchDoesNotCount",
     {{0, 0, 1, 80.0F, 0}, {1000, 8, 1, 80.0F, 0}, {1760, 8, 1, 80.0F, 1},
      {3000, 9, 1, 80.0F, 1}, {3650, 9, 1, 80.0F, 1}, {3660, 9, 1, 80.0F, 0},
      {6000, 9, 1, 80.0F, 0}}},
    // The stop code's limit of 0 brings the ATC emergency brake in the same frame.
    {"AtcEmergencyBrakeDoesNotCount",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1760, 4, 1, 80.0F, 1},
      {3000, 4, 1, 80.0F, 1, 0}, {3650, 4, 1, 80.0F, 1}, {3660, 4, 1, 80.0F, 0}}},
    // The 55 km/h code brings the ATC full service brake in the frame of the beacon.
    {"AtcServiceBrakeCounts",
     {{0, 0, 1, 80.0F, 0}, {1000, 0, 1, 80.0F, 0, 2}, {1750, 0, 1, 80.0F, 0},
      {1760, 0, 1, 80.0F, 1}}},
    {"NeutralReverserForcesTheLampOff",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1760, 4, 1, 80.0F, 1},
      {2000, 4, 0, 80.0F, 0}, {2800, 4, 0, 80.0F, 0}, {3000, 4, 1, 80.0F, 0},
      {3750, 4, 1, 80.0F, 0}, {3760, 4, 1, 80.0F, 1}}},
    {"HoldingInNeutralDelaysFromTheFirstFrameOut",
     {{0, 0, 0, 80.0F, 0}, {1000, 4, 0, 80.0F, 0}, {3000, 4, 0, 80.0F, 0},
      {3010, 4, 1, 80.0F, 0}, {3760, 4, 1, 80.0F, 0}, {3770, 4, 1, 80.0F, 1}}},
    {"ClockSetBack",
     {{0, 0, 1, 80.0F, 0}, {1000, 4, 1, 80.0F, 0}, {1500, 4, 1, 80.0F, 0},
      {500, 4, 1, 80.0F, 0}, {1750, 4, 1, 80.0F, 0}, {1760, 4, 1, 80.0F, 1},
      {2000, 4, 1, 80.0F, 1}, {100, 4, 1, 80.0F, 1}, {200, 0, 1, 80.0F, 1},
      {850, 0, 1, 80.0F, 1}, {860, 0, 1, 80.0F, 0}}},
    // Near the end of the clock the delay sums wrap below the current time, so
    // the lamp follows the condition at once.
    {"DelaySumsWrapAtTheEndOfTheClock",
     {{2147481000, 0, 1, 80.0F, 0, NoBeacon, true}, {2147482000, 4, 1, 80.0F, 0},
      {2147482750, 4, 1, 80.0F, 0}, {2147482760, 4, 1, 80.0F, 1},
      {2147483000, 0, 1, 80.0F, 0}, {2147483100, 4, 1, 80.0F, 1}}},
};

INSTANTIATE_TEST_SUITE_P(BrakeLamp, BrakeLampSequence, ::testing::ValuesIn(LampCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct PressureCase {
    const char* name;
    float bcPressure;  // Pa
    int32_t reverser;
    float speed;
    int32_t lamp;  // panel 14
};

std::ostream& operator<<(std::ostream& out, const PressureCase& c) { return out << c.name; }

class BcPressureLamp : public ::testing::TestWithParam<PressureCase> {};

TEST_P(BcPressureLamp, LitStrictlyAbove15000PaInTheSameFrame) {
    const PressureCase& c = GetParam();
    Harness h;
    h.Start(8, 0);
    h.Beacon(0, 4);
    SetReverser(h.s, c.reverser);
    h.Frame(c.speed, 1000, 0.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 0);
    h.Frame(c.speed, 1010, c.bcPressure);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], c.lamp);
    h.Frame(c.speed, 1020, 0.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 0);
}

INSTANTIATE_TEST_SUITE_P(
    BrakeLamp, BcPressureLamp,
    ::testing::Values(
        PressureCase{"Exactly15000", 15000.0F, 1, 80.0F, 0},
        PressureCase{"NextFloatAbove", std::nextafter(15000.0F, 20000.0F), 1, 80.0F, 1},
        PressureCase{"Below", 14999.99F, 1, 80.0F, 0},
        PressureCase{"HighInNeutralAtStandstill", 400000.0F, 0, 0.0F, 1},
        PressureCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 1, 80.0F, 0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cabatc::test
