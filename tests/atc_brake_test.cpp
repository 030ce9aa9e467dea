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
constexpr int32_t Service = NotchCount;       // the full service notch
constexpr int32_t Emergency = NotchCount + 1;  // the emergency notch
constexpr int32_t Loop = SoundLoop;
constexpr int32_t Stop = SoundStop;
constexpr int32_t Cont = SoundContinue;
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
    int32_t startCode;  // 0: ATC in service, 1: out of service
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

const BrakeCase BrakeCases[] = {
    {"ServiceAboveLimitReleasedMoreThanFiveBelow",
     0,
     {
         {65.0F, 65, NoCheck, 2, 0, 2, Cont},  // the raise test is strict
         {65.01F, 65, NoCheck, 2, 1, Service, Loop},
         {62.0F, 65, NoCheck, 2, 1, Service, Cont},
         {60.0F, 65, NoCheck, 2, 1, Service, Cont},
         {59.99F, 65, NoCheck, 2, 0, Service, Stop},  // the release frame still brakes
         {59.99F, 65, NoCheck, 2, 0, 2, Cont},
     }},
    {"LimitAbove25GetsTheServiceBrake",
     0,
     {
         {40.0F, 40, NoCheck, 2, 0, 2, Cont},
         {40.01F, 40, NoCheck, 2, 1, Service, Loop},
         {34.99F, 40, NoCheck, 2, 0, Service, Stop},
         {26.0F, 26, NoCheck, 3, 0, 3, Cont},
         {26.01F, 26, NoCheck, 3, 1, Service, Loop},
         {20.99F, 26, NoCheck, 3, 0, Service, Stop},
     }},
    {"LimitOf25OrBelowGetsTheEmergencyBrakeUntilStandstill",
     0,
     {
         {25.0F, 25, NoCheck, 2, 0, 2, Cont},
         {25.01F, 25, NoCheck, 2, 2, Emergency, Loop},
         {10.0F, 25, NoCheck, 2, 2, Emergency, Cont},
         {0.01F, 25, NoCheck, 2, 2, Emergency, Cont},
         {0.0F, 25, NoCheck, 2, 0, Emergency, Stop},
         {0.0F, 25, NoCheck, 2, 0, 2, Cont},
     }},
    {"NoLimitYetAnyMotionBrakesAlsoOutOfService",
     1,
     {
         {-3.0F, 0, NoCheck, 2, 0, 2, Cont},  // a negative speed exceeds nothing
         {0.1F, 0, NoCheck, 2, 2, Emergency, Loop},
         {-0.0F, 0, NoCheck, 2, 0, Emergency, Stop},
         {0.0F, 0, NoCheck, 2, 0, 2, Cont},
         {5.0F, 0, NoCheck, 2, 2, Emergency, Loop},
         {-1.0F, 0, NoCheck, 2, 0, Emergency, Stop},  // negative is a standstill
         {50.0F, 250, 30, 2, 0, Service, Stop},        // the check brakes out of service too
     }},
    {"NanSpeedRaisesAndReleasesNothing",
     0,
     {
         {NaN, 0, NoCheck, 2, 0, 2, Cont},
         {NaN, 0, 45, 2, 0, 2, Cont},
         {70.0F, 65, NoCheck, 2, 1, Service, Loop},
         {NaN, 65, NoCheck, 2, 1, Service, Cont},
         {NaN, 65, 45, 2, 1, Service, Cont},
         {50.0F, 65, NoCheck, 2, 0, Service, Stop},
         {30.0F, 25, NoCheck, 2, 2, Emergency, Loop},
         {NaN, 25, NoCheck, 2, 2, Emergency, Cont},  // not a standstill
         {0.0F, 25, NoCheck, 2, 0, Emergency, Stop},
     }},
    {"LimitsCompareExactlyNotInSinglePrecision",
     0,
     {
         // 16777219 rounds to 16777220 in single precision.
         {16777220.0F, 16777219, NoCheck, 2, 1, Service, Loop},
     }},
    {"DriverEmergencyNotchOverridesTheServiceDemand",
     0,
     {
         {70.0F, 65, NoCheck, 2, 1, Service, Loop},
         {68.0F, 65, NoCheck, Emergency, 1, Emergency, Cont},
         {59.0F, 65, NoCheck, Emergency, 0, Service, Stop},
         {59.0F, 65, NoCheck, Emergency, 0, Emergency, Cont},
         {30.0F, 65, NoCheck, 100, 0, 100, Cont},  // the driver's notch is not clamped
         {30.0F, 65, NoCheck, -4, 0, -4, Cont},
     }},
    {"SpeedCheckBrakesAboveLimitPlusOneAndClearsAtMinusFive",
     0,
     {
         {46.0F, 50, 45, 2, 0, 2, Cont},
         {46.01F, 50, 45, 2, 1, Service, Loop},
         {40.01F, 45, 45, 2, 1, Service, Cont},
         {40.0F, 45, 45, 2, 0, Service, Cont},  // cleared: still braking, alarm sounding
         {40.0F, 45, 45, 2, 0, 2, Cont},
         {46.01F, 45, 45, 2, 1, Service, Cont},  // the loop is not restarted
         {39.0F, 45, NoCheck, 2, 0, Service, Stop},
     }},
    {"SpeedCheckTurnsEmergencyIntoService",
     0,
     {
         {30.0F, 25, 45, 2, 0, 2, Cont},  // above the ATC limit, yet cleared by the check
         {45.0F, 25, 45, 2, 2, Emergency, Loop},
         {46.5F, 25, 45, 2, 1, Service, Cont},
         {0.0F, 5, NoCheck, 2, 1, Service, Cont},  // no standstill release for service
         {0.0F, 5, 45, 2, 0, Service, Cont},
         {0.0F, 5, 45, 2, 0, 2, Cont},
     }},
    {"SpeedCheckBetweenLimitsRaisesAndReleasesEveryFrame",
     0,
     {
         {40.0F, 55, 30, 2, 0, Service, Stop},
         {40.0F, 55, 30, 2, 0, Service, Stop},
         {40.0F, 55, 30, 2, 0, Service, Stop},
     }},
    {"SpeedCheckClearingEmergencyKeepsItsNotchOneFrame",
     0,
     {
         {50.0F, 25, NoCheck, 2, 2, Emergency, Loop},
         {50.0F, 25, 100, 2, 0, Emergency, Cont},
         {50.0F, 25, 100, 2, 0, 2, Cont},
     }},
    {"ServiceDemandOutlivesALimitDrop",
     0,
     {
         {60.0F, 55, NoCheck, 2, 1, Service, Loop},
         {30.0F, 25, NoCheck, 2, 1, Service, Cont},  // not turned into emergency
         {0.0F, 0, NoCheck, 2, 1, Service, Cont},    // held at standstill
         {0.0F, 0, NoCheck, 2, 1, Service, Cont},
     }},
    {"SpeedCheckAtInt32MaxDoesNotWrap",
     0,
     {
         {100.0F, 250, Int32Max, 2, 0, 2, Cont},
         {2147483520.0F, Int32Max, Int32Max, 2, 0, 2, Cont},
         {2147483904.0F, Int32Max, Int32Max, 2, 1, Service, Loop},
     }},
};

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
    h.Beacon(5, 3, c.optional);
    EXPECT_EQ(h.s.SpeedCheckActive, c.active);
    if (c.active == 1) {
        EXPECT_EQ(h.s.SpeedCheckLimit, c.limit);
    }
}

const CheckBeaconCase CheckBeaconCases[] = {
    {"PositiveStartsACheck", 0, 0, 0, 30, 1, 30},
    {"PositiveReplacesACheck", 0, 1, 30, 50, 1, 50},
    {"ZeroEndsTheCheck", 0, 1, 30, 0, 0, 0},
    {"NegativeEndsTheCheck", 0, 1, 30, -7, 0, 0},
    {"OutOfServiceStartsNothing", 1, 0, 0, 30, 0, 0},
    {"OutOfServiceEndsNothing", 1, 1, 30, 0, 1, 30},
};

INSTANTIATE_TEST_SUITE_P(Atc, SpeedCheckBeacons, ::testing::ValuesIn(CheckBeaconCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Whatever the driver, the beacons, the keys and the speed do, the returned
// brake is a notch the driver has set, the full service notch or the
// emergency notch, and the demand is one of its three values.
TEST(BrakeOutput, HoldsOnlyDriverServiceOrEmergencyNotches) {
    Harness h;
    h.Start(NotchCount, 0);
    std::mt19937 random(20240601U);
    auto pick = [&random](const auto& values) {
        std::uniform_int_distribution<size_t> index(0, std::size(values) - 1);
        return values[index(random)];
    };
    const int32_t notches[] = {0, 1, 2, 5, 7, Service, Emergency, -3, 100, Int32Max};
    const int32_t limits[] = {0, 25, 40, 55, 65, 250};
    const int32_t checks[] = {0, -5, 30, 45, 100, Int32Max};
    const float speeds[] = {0.0F, -0.0F, -2.0F, 0.01F, 20.0F, 24.99F, 40.0F, 46.01F,
                            59.99F, 65.01F, 120.0F, 300.0F, NaN};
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
                h.Beacon(0, static_cast<int32_t>(random() % 5));
                break;
            case 2:
                h.Beacon(5, 0, pick(checks));
                break;
            case 3:
                h.s.AtcSpeedLimit = pick(limits);
                break;
            case 4:
                h.Press(random() % 2 == 0 ? 0 : 11);
                h.Release(11);
                break;
            default: {
                time += 20;
                const HandleCommand command = h.Frame(pick(speeds), time);
                const bool allowed = seen.count(command.Brake) == 1 || command.Brake == Service ||
                                     command.Brake == Emergency;
                ASSERT_TRUE(allowed) << "brake " << command.Brake << " at event " << event;
                ASSERT_GE(h.s.AtcBrakeDemand, 0);
                ASSERT_LE(h.s.AtcBrakeDemand, 2);
                break;
            }
        }
    }
}

// A type 1 beacon with Signal 2 brings code 8 and 65 km/h while running
// faster: the service brake with its alarm, released below 60 km/h with that
// frame still braking, then the driver's own notch.
TEST(TypicalEvent, CodeBeaconToServiceBrakeAndRelease) {
    Harness h;
    h.Start(NotchCount, 0);
    SetBrake(h.s, 0);
    h.Beacon(0, 4);  // unrestricted
    SetSignal(h.s, 3);
    h.Beacon(6, 0);  // stop aspect: the alarm rings, the aspect before it was 3
    int32_t time = 5000;
    EXPECT_EQ(h.Frame(72.0F, time += 20).Brake, 0);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundLoop);

    h.Beacon(1, 2);
    HandleCommand command = h.Frame(70.0F, time += 20);
    EXPECT_EQ(command.Brake, Service);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], 8);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCodeRepeat)], 8);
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
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], 8);
}

}  // namespace
}  // namespace cabatc::test
