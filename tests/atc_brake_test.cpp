// Brake intervention and the speed check, frame by frame through the entry
// points: the driver's notch, the ATC limit and the check go in, the returned
// brake notch, the demand and the brake alarm command (sound index 3) come out.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace cabatc::test {
namespace {

constexpr int32_t NotchCount = 8;
constexpr int32_t Service = NotchCount;        // the full service notch
constexpr int32_t Emergency = NotchCount + 1;  // the emergency notch
constexpr int32_t NoCheck = 0;
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One frame: the inputs standing when it runs, and what it must produce.
struct BrakeFrame {
    float speed;
    int32_t limit;  // AtcSpeedLimit
    int32_t check;  // speed check limit, NoCheck for none
    int32_t notch;  // the driver's brake notch
    int32_t demand;
    int32_t brake;
    int32_t alarmSound;
};

struct BrakeCase {
    const char* name;
    int32_t startCode;  // StartServiceBrake: ATC in service, StartEmergencyBrake: out of service
    std::vector<BrakeFrame> frames;
};

class BrakeFrames : public ::testing::TestWithParam<BrakeCase> {};

TEST_P(BrakeFrames, FollowTheSteps) {
    const BrakeCase& c = GetParam();
    Harness h;
    h.Start(NotchCount, c.startCode);
    int32_t time = 1000;
    h.Frame(0.0F, time);  // flushes the load-time sound commands
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const BrakeFrame& f = c.frames[i];
        SCOPED_TRACE(::testing::Message() << "frame " << i << " at " << f.speed << " km/h");
        h.s.AtcSpeedLimit = f.limit;
        h.s.SpeedCheckActive = f.check > 0 ? 1 : 0;
        h.s.SpeedCheckLimit = f.check;
        SetBrake(h.s, f.notch);
        time += 20;
        const HandleCommand command = h.Frame(f.speed, time);
        EXPECT_EQ(h.s.AtcBrakeDemand, f.demand);
        EXPECT_EQ(command.Brake, f.brake);
        EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], f.alarmSound);
    }
}

// clang-format off
const BrakeCase BrakeCases[] = {
    {.name = "ServiceAboveLimitReleasedMoreThanFiveBelow",
     .startCode = StartServiceBrake,
     .frames = {
         // The raise test is strict.
         {.speed = 65.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 65.01F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = 62.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 60.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         // The release frame still brakes.
         {.speed = 59.99F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 59.99F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
     }},
    {.name = "LimitAbove25GetsTheServiceBrake",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 40.0F, .limit = 40, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 40.01F, .limit = 40, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = 34.99F, .limit = 40, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 26.0F, .limit = 26, .check = NoCheck, .notch = 3,
          .demand = 0, .brake = 3, .alarmSound = SoundContinue},
         {.speed = 26.01F, .limit = 26, .check = NoCheck, .notch = 3,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = 20.99F, .limit = 26, .check = NoCheck, .notch = 3,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
     }},
    {.name = "LimitOf25OrBelowGetsTheEmergencyBrakeUntilStandstill",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 25.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 25.01F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         {.speed = 10.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundContinue},
         {.speed = 0.01F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundContinue},
         {.speed = 0.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Emergency, .alarmSound = SoundStop},
         {.speed = 0.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
     }},
    {.name = "NoLimitYetAnyMotionBrakesAlsoOutOfService",
     .startCode = StartEmergencyBrake,
     .frames = {
         // A negative speed exceeds nothing.
         {.speed = -3.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 0.1F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         {.speed = -0.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Emergency, .alarmSound = SoundStop},
         {.speed = 0.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 5.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         // Negative is a standstill.
         {.speed = -1.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Emergency, .alarmSound = SoundStop},
         // The check brakes out of service too.
         {.speed = 50.0F, .limit = 250, .check = 30, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
     }},
    {.name = "NanSpeedRaisesAndReleasesNothing",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = NaN, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = NaN, .limit = 0, .check = 45, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 70.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = NaN, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = NaN, .limit = 65, .check = 45, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 50.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 30.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         // Not a standstill.
         {.speed = NaN, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundContinue},
         {.speed = 0.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Emergency, .alarmSound = SoundStop},
     }},
    {.name = "LimitsCompareExactlyNotInSinglePrecision",
     .startCode = StartServiceBrake,
     .frames = {
         // 16777219 rounds to 16777220 in single precision.
         {.speed = 16777220.0F, .limit = 16777219, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
     }},
    {.name = "DriverEmergencyNotchOverridesTheServiceDemand",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 70.0F, .limit = 65, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = 68.0F, .limit = 65, .check = NoCheck, .notch = Emergency,
          .demand = 1, .brake = Emergency, .alarmSound = SoundContinue},
         {.speed = 59.0F, .limit = 65, .check = NoCheck, .notch = Emergency,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 59.0F, .limit = 65, .check = NoCheck, .notch = Emergency,
          .demand = 0, .brake = Emergency, .alarmSound = SoundContinue},
         // The driver's notch is not clamped.
         {.speed = 30.0F, .limit = 65, .check = NoCheck, .notch = 100,
          .demand = 0, .brake = 100, .alarmSound = SoundContinue},
         {.speed = 30.0F, .limit = 65, .check = NoCheck, .notch = -4,
          .demand = 0, .brake = -4, .alarmSound = SoundContinue},
     }},
    {.name = "SpeedCheckBrakesAboveLimitPlusOneAndClearsAtMinusFive",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 46.0F, .limit = 50, .check = 45, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 46.01F, .limit = 50, .check = 45, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         {.speed = 40.01F, .limit = 45, .check = 45, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         // Cleared: still braking, alarm sounding.
         {.speed = 40.0F, .limit = 45, .check = 45, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 40.0F, .limit = 45, .check = 45, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         // The loop is not restarted.
         {.speed = 46.01F, .limit = 45, .check = 45, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 39.0F, .limit = 45, .check = NoCheck, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
     }},
    {.name = "SpeedCheckTurnsEmergencyIntoService",
     .startCode = StartServiceBrake,
     .frames = {
         // Above the ATC limit, yet cleared by the check.
         {.speed = 30.0F, .limit = 25, .check = 45, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 45.0F, .limit = 25, .check = 45, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         {.speed = 46.5F, .limit = 25, .check = 45, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         // No standstill release for service.
         {.speed = 0.0F, .limit = 5, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 0.0F, .limit = 5, .check = 45, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 0.0F, .limit = 5, .check = 45, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
     }},
    {.name = "SpeedCheckBetweenLimitsRaisesAndReleasesEveryFrame",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 40.0F, .limit = 55, .check = 30, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 40.0F, .limit = 55, .check = 30, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
         {.speed = 40.0F, .limit = 55, .check = 30, .notch = 2,
          .demand = 0, .brake = Service, .alarmSound = SoundStop},
     }},
    {.name = "SpeedCheckClearingEmergencyKeepsItsNotchOneFrame",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 50.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 2, .brake = Emergency, .alarmSound = SoundLoop},
         {.speed = 50.0F, .limit = 25, .check = 100, .notch = 2,
          .demand = 0, .brake = Emergency, .alarmSound = SoundContinue},
         {.speed = 50.0F, .limit = 25, .check = 100, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
     }},
    {.name = "ServiceDemandOutlivesALimitDrop",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 60.0F, .limit = 55, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
         // Not turned into emergency.
         {.speed = 30.0F, .limit = 25, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         // Held at standstill.
         {.speed = 0.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
         {.speed = 0.0F, .limit = 0, .check = NoCheck, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundContinue},
     }},
    {.name = "SpeedCheckAtInt32MaxDoesNotWrap",
     .startCode = StartServiceBrake,
     .frames = {
         {.speed = 100.0F, .limit = 250, .check = Int32Max, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 2147483520.0F, .limit = Int32Max, .check = Int32Max, .notch = 2,
          .demand = 0, .brake = 2, .alarmSound = SoundContinue},
         {.speed = 2147483904.0F, .limit = Int32Max, .check = Int32Max, .notch = 2,
          .demand = 1, .brake = Service, .alarmSound = SoundLoop},
     }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Atc, BrakeFrames, ::testing::ValuesIn(BrakeCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct CheckBeaconCase {
    const char* name;
    int32_t startCode;
    int32_t activeBefore;
    int32_t limitBefore;
    int32_t optional;
    int32_t active;
    int32_t limit;  // compared only while active
};

class SpeedCheckBeacons : public ::testing::TestWithParam<CheckBeaconCase> {};

TEST_P(SpeedCheckBeacons, StartReplaceOrEndOnlyInService) {
    const CheckBeaconCase& c = GetParam();
    Harness h;
    h.Start(NotchCount, c.startCode);
    h.s.SpeedCheckActive = c.activeBefore;
    h.s.SpeedCheckLimit = c.limitBefore;
    h.Beacon(SpeedCheckBeaconType, 3, c.optional);
    EXPECT_EQ(h.s.SpeedCheckActive, c.active);
    if (c.active == 1) {
        EXPECT_EQ(h.s.SpeedCheckLimit, c.limit);
    }
}

// clang-format off
const CheckBeaconCase CheckBeaconCases[] = {
    {.name = "PositiveStartsACheck", .startCode = StartServiceBrake,
     .activeBefore = 0, .limitBefore = 0, .optional = 30, .active = 1, .limit = 30},
    {.name = "PositiveReplacesACheck", .startCode = StartServiceBrake,
     .activeBefore = 1, .limitBefore = 30, .optional = 50, .active = 1, .limit = 50},
    {.name = "ZeroEndsTheCheck", .startCode = StartServiceBrake,
     .activeBefore = 1, .limitBefore = 30, .optional = 0, .active = 0, .limit = 0},
    {.name = "NegativeEndsTheCheck", .startCode = StartServiceBrake,
     .activeBefore = 1, .limitBefore = 30, .optional = -7, .active = 0, .limit = 0},
    {.name = "OutOfServiceStartsNothing", .startCode = StartEmergencyBrake,
     .activeBefore = 0, .limitBefore = 0, .optional = 30, .active = 0, .limit = 0},
    {.name = "OutOfServiceEndsNothing", .startCode = StartEmergencyBrake,
     .activeBefore = 1, .limitBefore = 30, .optional = 0, .active = 1, .limit = 30},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Atc, SpeedCheckBeacons, ::testing::ValuesIn(CheckBeaconCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Whatever the driver, the beacons, the keys and the speed do, the returned
// brake is a notch the driver has set, the full service notch or the
// emergency notch, and the demand is one of its three values.
TEST(BrakeOutput, HoldsOnlyDriverServiceOrEmergencyNotches) {
    Harness h;
    h.Start(NotchCount, StartServiceBrake);
    std::mt19937 random(20240601U);
    auto pick = [&random](const auto& values) {
        std::uniform_int_distribution<size_t> index(0, std::size(values) - 1);
        return values[index(random)];
    };
    const int32_t notches[] = {0, 1, 2, 5, 7, Service, Emergency, -3, 100, Int32Max};
    const int32_t limits[] = {0, 25, 40, 55, 65, 250};
    const int32_t checks[] = {0, -5, 30, 45, 100, Int32Max};
    const float speeds[] = {0.0F,   -0.0F,  -2.0F,  0.01F,  20.0F,  24.99F, 40.0F,
                            46.01F, 59.99F, 65.01F, 120.0F, 300.0F, NaN};
    std::set<int32_t> seen{0};  // the driver's notch at load
    int32_t time = 0;
    for (int event = 0; event < 5000; ++event) {
        switch (random() % 7) {
            case 0: {
                const int32_t notch = pick(notches);
                SetBrake(h.s, notch);
                seen.insert(notch);
                break;
            }
            case 1:
                h.Beacon(CodeBeacon0, static_cast<int32_t>(random() % 5));
                break;
            case 2:
                h.Beacon(SpeedCheckBeaconType, 0, pick(checks));
                break;
            case 3:
                h.s.AtcSpeedLimit = pick(limits);
                break;
            case 4:
                h.Press(random() % 2 == 0 ? AtcConfirmKey : AtcSwitchKey);
                h.Release(AtcSwitchKey);
                break;
            default: {
                time += 20;
                const HandleCommand command = h.Frame(pick(speeds), time);
                const bool allowed =
                    seen.count(command.Brake) == 1 || command.Brake == Service || command.Brake == Emergency;
                ASSERT_TRUE(allowed) << "brake " << command.Brake << " at event " << event;
                ASSERT_GE(h.s.AtcBrakeDemand, 0);
                ASSERT_LE(h.s.AtcBrakeDemand, 2);
                break;
            }
        }
    }
}

// A CodeBeacon1 beacon with Signal 2 brings the 65 km/h code while running
// faster: the service brake with its alarm, released below 60 km/h with that
// frame still braking, then the driver's own notch.
TEST(TypicalEvent, CodeBeaconToServiceBrakeAndRelease) {
    Harness h;
    h.Start(NotchCount, StartServiceBrake);
    SetBrake(h.s, 0);
    h.Beacon(CodeBeacon0, ClearAspect);  // unrestricted
    SetSignal(h.s, 3);
    h.Beacon(SignalBeaconType, StopAspect);  // the alarm rings, the aspect before it was 3
    int32_t time = 5000;
    EXPECT_EQ(h.Frame(72.0F, time += 20).Brake, 0);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundLoop);

    h.Beacon(CodeBeacon1, 2);
    HandleCommand command = h.Frame(70.0F, time += 20);
    EXPECT_EQ(command.Brake, Service);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], Indication65);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCodeRepeat)], Indication65);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 0);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundPlayOnce);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundStop);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundPlayOnce);

    command = h.Frame(64.0F, time += 20);
    EXPECT_EQ(command.Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundContinue);

    EXPECT_EQ(h.Frame(60.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(59.9F, time += 20).Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundStop);
    EXPECT_EQ(h.Frame(59.5F, time += 20).Brake, 0);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundContinue);

    SetBrake(h.s, 3);
    EXPECT_EQ(h.Frame(58.0F, time += 20).Brake, 3);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], Indication65);
}

}  // namespace
}  // namespace cabatc::test
