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
    int32_t lamp;               // panel 13 after the frame
    int32_t beacon = NoBeacon;  // a CodeBeacon0 beacon with this aspect before the frame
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
    h.Start(8, StartServiceBrake);
    h.Beacon(CodeBeacon0, ClearAspect);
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
            h.Beacon(CodeBeacon0, row.beacon);
        }
        speed = row.speed;
        h.Frame(speed, row.time);
        EXPECT_EQ(h.panel[PanelIndex(PanelBrakeLamp)], row.lamp) << "frame at " << row.time;
        first = false;
        last = row.time;
    }
}

// Times in ms, speeds in km/h.
// clang-format off
const LampCase LampCases[] = {
    {"OnAfter750OffAfter650",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1750, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3000, .brakeNotch = 1, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3650, .brakeNotch = 1, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3660, .brakeNotch = 1, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 6000, .brakeNotch = 1, .reverser = 1, .speed = 80.0F, .lamp = 0}}},
    {"SpeedThresholdIs15",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 15.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 2, .reverser = 1, .speed = 15.0F, .lamp = 0},
      {.time = 1750, .brakeNotch = 2, .reverser = 1, .speed = 15.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 2, .reverser = 1, .speed = 15.0F, .lamp = 1},
      {.time = 3000, .brakeNotch = 2, .reverser = 1, .speed = 14.99F, .lamp = 1},
      {.time = 3650, .brakeNotch = 2, .reverser = 1, .speed = 14.99F, .lamp = 1},
      {.time = 3660, .brakeNotch = 2, .reverser = 1, .speed = 14.99F, .lamp = 0}}},
    {"ShortBrakingNeverLights",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1740, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1750, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3750, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
    {"ShortReleaseNeverDarkens",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3000, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3640, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3650, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3660, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 6000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
    {"DriverEmergencyNotchDoesNotCount",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 8, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 8, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3000, .brakeNotch = 9, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3650, .brakeNotch = 9, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3660, .brakeNotch = 9, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 6000, .brakeNotch = 9, .reverser = 1, .speed = 80.0F, .lamp = 0}}},
    // The stop code's limit of 0 brings the ATC emergency brake in the same frame.
    {"AtcEmergencyBrakeDoesNotCount",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1, .beacon = StopAspect},
      {.time = 3650, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 3660, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0}}},
    // The 55 km/h code brings the ATC full service brake in the frame of the beacon.
    {"AtcServiceBrakeCounts",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0, .beacon = 2},
      {.time = 1750, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
    {"NeutralReverserForcesTheLampOff",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 2000, .brakeNotch = 4, .reverser = 0, .speed = 80.0F, .lamp = 0},
      {.time = 2800, .brakeNotch = 4, .reverser = 0, .speed = 80.0F, .lamp = 0},
      {.time = 3000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3750, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
    {"HoldingInNeutralDelaysFromTheFirstFrameOut",
     {{.time = 0, .brakeNotch = 0, .reverser = 0, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 0, .speed = 80.0F, .lamp = 0},
      {.time = 3000, .brakeNotch = 4, .reverser = 0, .speed = 80.0F, .lamp = 0},
      {.time = 3010, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 3770, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
    {"ClockSetBack",
     {{.time = 0, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1500, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 500, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1750, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 1760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 2000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 100, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 200, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 850, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 860, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0}}},
    // Near the end of the clock the delay sums wrap below the current time, so
    // the lamp follows the condition at once.
    {"DelaySumsWrapAtTheEndOfTheClock",
     {{.time = 2147481000, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0, .jump = true},
      {.time = 2147482000, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 2147482750, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 2147482760, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1},
      {.time = 2147483000, .brakeNotch = 0, .reverser = 1, .speed = 80.0F, .lamp = 0},
      {.time = 2147483100, .brakeNotch = 4, .reverser = 1, .speed = 80.0F, .lamp = 1}}},
};
// clang-format on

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
    h.Start(8, StartServiceBrake);
    h.Beacon(CodeBeacon0, ClearAspect);
    SetReverser(h.s, c.reverser);
    h.Frame(c.speed, 1000, 0.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 0);
    h.Frame(c.speed, 1010, c.bcPressure);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], c.lamp);
    h.Frame(c.speed, 1020, 0.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BrakeLamp, BcPressureLamp,
    ::testing::Values(
        PressureCase{.name = "Exactly15000", .bcPressure = 15000.0F, .reverser = 1, .speed = 80.0F,
                     .lamp = 0},
        PressureCase{.name = "NextFloatAbove", .bcPressure = std::nextafter(15000.0F, 20000.0F),
                     .reverser = 1, .speed = 80.0F, .lamp = 1},
        PressureCase{.name = "Below", .bcPressure = 14999.99F, .reverser = 1, .speed = 80.0F,
                     .lamp = 0},
        PressureCase{.name = "HighInNeutralAtStandstill", .bcPressure = 400000.0F, .reverser = 0,
                     .speed = 0.0F, .lamp = 1},
        PressureCase{.name = "NotANumber", .bcPressure = std::numeric_limits<float>::quiet_NaN(),
                     .reverser = 1, .speed = 80.0F, .lamp = 0}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

}  // namespace
}  // namespace cabatc::test
