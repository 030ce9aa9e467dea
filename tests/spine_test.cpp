// The host boundary: entry points, start-up guard, dispatch, the frame cycle
// and the panel and sound channel maps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atc/brake.h"
#include "atc/keys.h"
#include "atc/speed_code.h"
#include "cab/wiper.h"
#include "core/outputs.h"
#include "harness.h"
#include "state_fields.h"

namespace cabatc::test {
namespace {

constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

std::string TestName(std::string text) {
    for (char& c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return text;
}

// A run that has moved most of the record away from its load-time values and
// leaves sound commands pending, so that any reset or stray write shows.
Harness BusyRun() {
    Harness h;
    h.Start(8, StartServiceBrake, 5);
    SetPower(h.s, 3);
    SetReverser(h.s, 1);
    SetBrake(h.s, 2);
    h.Frame(0.0F, 1000);
    h.Beacon(CodeBeacon1, 2);                // code 65 km/h, chime
    h.Beacon(SpeedCheckBeaconType, 0, 45);   // speed check at 45 km/h
    h.Beacon(SignalBeaconType, StopAspect);  // stop-signal alarm
    h.Press(WiperUpKey);
    DoorOpen(h.s);
    h.Frame(40.0F, 1200);
    h.Press(AtcSwitchKey);  // held; the ATC stays in service while moving
    h.Frame(38.0F, 1300, 20000.0F);
    DoorClose(h.s);
    return h;
}

// The version as the host knows it, written out rather than taken from the contract.
TEST(Spine, ReportsTheInterfaceVersionAtAnyTime) {
    EXPECT_EQ(GetPluginVersion(), 131072);  // before any other call
    [[maybe_unused]] const Harness h = BusyRun();
    EXPECT_EQ(GetPluginVersion(), 0x00020000);
}

// --- Load-time values

class LoadTimeValue : public ::testing::TestWithParam<StateField> {};

TEST_P(LoadTimeValue, HoldsBeforeTheFirstCall) {
    const PluginState fresh;
    EXPECT_EQ(GetParam().get(fresh), GetParam().loadValue) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Spine, LoadTimeValue, ::testing::ValuesIn(StateFields),
                         [](const auto& test) { return TestName(test.param.name); });

// --- Calls that change nothing

struct IgnoredCall {
    const char* name;
    void (*call)(PluginState&);
};

class CallWithoutEffect : public ::testing::TestWithParam<IgnoredCall> {};

TEST_P(CallWithoutEffect, LeavesABusyStateAlone) {
    Harness h = BusyRun();
    const PluginState before = h.s;
    GetParam().call(h.s);
    EXPECT_SAME_STATE(h.s, before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spine, CallWithoutEffect,
    ::testing::Values(IgnoredCall{"Load", [](PluginState& s) { Load(s); }},
                      IgnoredCall{"Dispose", [](PluginState& s) { Dispose(s); }},
                      IgnoredCall{"HornBlow0", [](PluginState& s) { HornBlow(s, 0); }},
                      IgnoredCall{"HornBlow1", [](PluginState& s) { HornBlow(s, 1); }},
                      IgnoredCall{"HornBlowMinusOne", [](PluginState& s) { HornBlow(s, -1); }},
                      IgnoredCall{"HornBlowMin", [](PluginState& s) { HornBlow(s, Int32Min); }}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// --- SetVehicleSpec

struct NotchCase {
    int32_t brakeNotchCount;
    int32_t emergencyNotch;
};

class VehicleNotches : public ::testing::TestWithParam<NotchCase> {};

// With the limit of 0 km/h from loading, any motion brings the ATC emergency
// brake, so the frame returns the emergency notch.
TEST_P(VehicleNotches, EmergencyNotchIsOneAboveTheCount) {
    Harness h;
    h.Start(GetParam().brakeNotchCount, StartServiceBrake);
    EXPECT_EQ(h.s.MaxServiceNotch, GetParam().brakeNotchCount);
    EXPECT_EQ(h.Frame(10.0F, 100).Brake, GetParam().emergencyNotch);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Spine, VehicleNotches,
                         ::testing::Values(NotchCase{.brakeNotchCount = 8, .emergencyNotch = 9},
                                           NotchCase{.brakeNotchCount = 0, .emergencyNotch = 1},
                                           NotchCase{.brakeNotchCount = -1, .emergencyNotch = 0},
                                           NotchCase{.brakeNotchCount = Int32Max,
                                                     .emergencyNotch = Int32Min}));
// clang-format on

TEST(Spine, VehicleSpecSetsTheNotchesAndRearmsTheStartUpOnly) {
    Harness h = BusyRun();
    PluginState expected = h.s;
    expected.MaxServiceNotch = 6;
    expected.EmergencyNotch = 7;
    expected.Initialized = 0;
    // The four fields after the notch count are not read.
    SetVehicleSpec(h.s, VehicleSpec{6, {-1, Int32Max, Int32Min, 12345}});
    EXPECT_SAME_STATE(h.s, expected);
}

// --- Initialize: speed, seed and the start-up guard

struct InitializeCall {
    bool newVehicleSpec;  // SetVehicleSpec right before this Initialize
    int32_t startCode;
    bool startUpRuns;
};

struct GuardCase {
    const char* name;
    std::vector<InitializeCall> calls;
};

class InitializeGuard : public ::testing::TestWithParam<GuardCase> {};

// Before each call the indication, the alarm loop and the speed are moved
// away from what a start-up or Initialize sets, so that each of them shows.
// Only Speed, the generator and, with a start-up, what AtcStartUp sets change.
TEST_P(InitializeGuard, RunsTheStartUpOnceAfterEachVehicleSpec) {
    Harness h;
    Load(h.s);
    h.s.Time = 5000;
    uint32_t seed = 100;
    for (const InitializeCall& call : GetParam().calls) {
        SCOPED_TRACE(::testing::Message() << "start code " << call.startCode << ", seed " << seed);
        if (call.newVehicleSpec) {
            SetVehicleSpec(h.s, VehicleSpec{8, {0, 0, 0, 0}});
        }
        h.s.AtcIndication = Indication75;
        h.s.IndicationMemory = Indication75;
        h.s.SoundCommand[SignalAlarmSound] = SoundLoop;
        h.s.Speed = 33.5F;

        PluginState expected = h.s;
        expected.Speed = 0.0F;
        expected.RandomState = seed;
        if (call.startUpRuns) {
            AtcStartUp(expected, call.startCode);
            expected.Initialized = 1;
        }
        Initialize(h.s, call.startCode, seed);
        EXPECT_SAME_STATE(h.s, expected);
        ++seed;
    }
}

// clang-format off
const GuardCase GuardCases[] = {
    {"LaterCallsOnlyZeroTheSpeedAndReseed",
     {{.newVehicleSpec = true, .startCode = StartServiceBrake, .startUpRuns = true},
      {.newVehicleSpec = false, .startCode = StartServiceBrake, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = StartEmergencyBrake, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = StartHandlesRemoved, .startUpRuns = false}}},
    {"OtherCodesLeaveTheStartUpPending",
     {{.newVehicleSpec = true, .startCode = 5, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = -1, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = 3, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = 256, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = Int32Min, .startUpRuns = false},
      {.newVehicleSpec = false, .startCode = StartEmergencyBrake, .startUpRuns = true},
      {.newVehicleSpec = false, .startCode = StartHandlesRemoved, .startUpRuns = false}}},
    {"EachVehicleSpecRearms",
     {{.newVehicleSpec = true, .startCode = StartServiceBrake, .startUpRuns = true},
      {.newVehicleSpec = true, .startCode = StartHandlesRemoved, .startUpRuns = true},
      {.newVehicleSpec = false, .startCode = StartServiceBrake, .startUpRuns = false},
      {.newVehicleSpec = true, .startCode = StartEmergencyBrake, .startUpRuns = true}}},
    {"RepeatedVehicleSpecRearmsOnce",
     {{.newVehicleSpec = true, .startCode = 7, .startUpRuns = false},
      {.newVehicleSpec = true, .startCode = StartServiceBrake, .startUpRuns = true},
      {.newVehicleSpec = true, .startCode = StartServiceBrake, .startUpRuns = true}}},
    {"ArmedFromLoading",
     {{.newVehicleSpec = false, .startCode = StartHandlesRemoved, .startUpRuns = true},
      {.newVehicleSpec = false, .startCode = StartServiceBrake, .startUpRuns = false}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Spine, InitializeGuard, ::testing::ValuesIn(GuardCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The generator is only visible through the announcement that a door close
// picks: the first draw from seed 1 is 41 (announcement 0), then 18467 (5),
// 6334 (1), 26500 (7); from seed 12345 they are 7584 (2) and 19164 (5).
class SpineGenerator : public ::testing::Test {
protected:
    int32_t OpenAndClose() {
        DoorOpen(h.s);
        h.Frame(0.0F, time += 600);
        DoorClose(h.s);
        h.Frame(0.0F, time += 800);
        int32_t played = -1;
        for (int k = 0; k < AnnouncementCount; ++k) {
            if (h.sound[SoundMap[AnnouncementSound + k].index] == SoundPlayOnce) {
                EXPECT_EQ(played, -1) << "two announcements at once";
                played = k;
            }
        }
        return played;
    }

    Harness h;
    int32_t time = 0;
};

TEST_F(SpineGenerator, GeneratorStartsFromStateOne) {
    EXPECT_EQ(OpenAndClose(), 0);
    EXPECT_EQ(OpenAndClose(), 5);
    EXPECT_EQ(OpenAndClose(), 1);
    EXPECT_EQ(OpenAndClose(), 7);
}

TEST_F(SpineGenerator, EveryInitializeReseedsBeforeTheGuard) {
    SetVehicleSpec(h.s, VehicleSpec{8, {0, 0, 0, 0}});
    Initialize(h.s, StartServiceBrake, 12345);
    EXPECT_EQ(OpenAndClose(), 2);
    EXPECT_EQ(OpenAndClose(), 5);
    Initialize(h.s, StartServiceBrake, 12345);  // already started
    EXPECT_EQ(OpenAndClose(), 2);
    Initialize(h.s, 9, 1);  // no start code
    EXPECT_EQ(OpenAndClose(), 0);
    EXPECT_EQ(OpenAndClose(), 5);
}

// A second run in the same library starts from what the first left, apart
// from what SetVehicleSpec and Initialize set.
TEST(Spine, SecondRunCarriesTheStateOver) {
    Harness h = BusyRun();
    PluginState expected = h.s;
    expected.MaxServiceNotch = 10;
    expected.EmergencyNotch = 11;
    expected.Initialized = 1;
    expected.Speed = 0.0F;
    expected.RandomState = 77;
    expected.AtcIndication = IndicationOutOfService;
    expected.IndicationMemory = IndicationOutOfService;
    expected.SignalAlarmActive = 0;
    expected.SoundCommand[SignalAlarmSound] = SoundStop;
    h.Start(10, StartHandlesRemoved, 77);
    EXPECT_SAME_STATE(h.s, expected);
    EXPECT_EQ(h.s.AtcPowered, 1);  // still in service from the first run
}

// --- Key and beacon dispatch

struct KeyCase {
    int32_t key;
    void (*down)(PluginState&);  // the handler KeyDown must reach, or none
    void (*up)(PluginState&);    // the handler KeyUp must reach, or none
};

class KeyDispatch : public ::testing::TestWithParam<KeyCase> {};

// Standing, in service, alarm on, wiper at low: every key handler changes something.
TEST_P(KeyDispatch, KeyDownReachesOnlyItsHandler) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 1000);
    h.Beacon(SignalBeaconType, StopAspect);
    h.Press(WiperUpKey);
    h.Press(WiperUpKey);
    PluginState expected = h.s;
    if (GetParam().down != nullptr) {
        GetParam().down(expected);
        ASSERT_FALSE(expected == h.s) << "the set-up hides the handler";
    }
    KeyDown(h.s, GetParam().key);
    EXPECT_SAME_STATE(h.s, expected);
}

TEST_P(KeyDispatch, KeyUpReachesOnlyItsHandler) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 1000);
    h.Press(AtcSwitchKey);  // held down
    PluginState expected = h.s;
    if (GetParam().up != nullptr) {
        GetParam().up(expected);
        ASSERT_FALSE(expected == h.s) << "the set-up hides the handler";
    }
    KeyUp(h.s, GetParam().key);
    EXPECT_SAME_STATE(h.s, expected);
}

std::string KeyName(int32_t key) {
    return key < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(key)) : std::to_string(key);
}

// Keys are compared as unsigned 32-bit numbers: negative keys and keys that
// agree with a mapped one only in their low bits match nothing. The keys are
// the host's numbers, written out rather than taken from the contract, so
// that this table pins which number reaches which handler.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spine, KeyDispatch,
    ::testing::Values(KeyCase{0, ConfirmKeyPressed, nullptr}, KeyCase{1, nullptr, nullptr},
                      KeyCase{6, nullptr, nullptr}, KeyCase{7, WiperUpPressed, nullptr},
                      KeyCase{8, WiperDownPressed, nullptr}, KeyCase{9, nullptr, nullptr},
                      KeyCase{10, nullptr, nullptr},
                      KeyCase{11, AtcSwitchKeyPressed, AtcSwitchKeyReleased},
                      KeyCase{12, nullptr, nullptr}, KeyCase{256, nullptr, nullptr},
                      KeyCase{256 + 7, nullptr, nullptr}, KeyCase{65536 + 11, nullptr, nullptr},
                      KeyCase{-1, nullptr, nullptr}, KeyCase{-7, nullptr, nullptr},
                      KeyCase{-11, nullptr, nullptr}, KeyCase{Int32Min, nullptr, nullptr},
                      KeyCase{Int32Max, nullptr, nullptr}),
    [](const auto& test) { return KeyName(test.param.key); });
// clang-format on

struct BeaconCase {
    int32_t type;
    void (*handler)(PluginState&, const BeaconData&);  // the handler to reach, or none
};

void ToCodeBeacon(PluginState& s, const BeaconData& b) { CodeBeacon(s, b.Type, b.Signal); }
void ToSpeedCheck(PluginState& s, const BeaconData& b) { SpeedCheckBeacon(s, b.Optional); }
void ToSignalBeacon(PluginState& s, const BeaconData& b) { SignalBeacon(s, b.Signal); }

class BeaconDispatch : public ::testing::TestWithParam<BeaconCase> {};

TEST_P(BeaconDispatch, ReachesOnlyItsHandlerWhateverTheDistance) {
    for (const int32_t distance : {0, 777, -1, Int32Min}) {
        SCOPED_TRACE(::testing::Message() << "distance " << distance);
        Harness h;
        h.Start();
        h.Frame(0.0F, 1000);
        const BeaconData beacon{.Type = GetParam().type, .Signal = 3, .Distance = distance, .Optional = 30};
        PluginState expected = h.s;
        if (GetParam().handler != nullptr) {
            GetParam().handler(expected, beacon);
            ASSERT_FALSE(expected == h.s) << "the set-up hides the handler";
        }
        SetBeaconData(h.s, beacon);
        EXPECT_SAME_STATE(h.s, expected);
    }
}

// The beacon types as the host sends them, written out for the same reason as
// the keys above.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spine, BeaconDispatch,
    ::testing::Values(BeaconCase{0, ToCodeBeacon}, BeaconCase{1, ToCodeBeacon},
                      BeaconCase{2, ToCodeBeacon}, BeaconCase{3, nullptr}, BeaconCase{4, nullptr},
                      BeaconCase{5, ToSpeedCheck}, BeaconCase{6, ToSignalBeacon},
                      BeaconCase{7, nullptr}, BeaconCase{256, nullptr},
                      BeaconCase{256 + 5, nullptr}, BeaconCase{65536 + 6, nullptr},
                      BeaconCase{-1, nullptr}, BeaconCase{-5, nullptr}, BeaconCase{-6, nullptr},
                      BeaconCase{Int32Min, nullptr}, BeaconCase{Int32Max, nullptr}),
    [](const auto& test) { return KeyName(test.param.type); });
// clang-format on

// --- The frame cycle

TEST(Spine, FrameReturnsTheHandlesOfTheLastEvents) {
    Harness h;
    h.Start(8, StartEmergencyBrake);  // no speed above the limit here, so no intervention
    HandleCommand first = h.Frame(0.0F, 100);
    EXPECT_EQ(first.Brake, 0);
    EXPECT_EQ(first.Power, 0);
    EXPECT_EQ(first.Reverser, 0);
    EXPECT_EQ(first.ConstantSpeed, 0);

    SetPower(h.s, 4);
    SetBrake(h.s, 3);
    SetReverser(h.s, -1);
    const HandleCommand second = h.Frame(0.0F, 200);
    EXPECT_EQ(second.Brake, 3);
    EXPECT_EQ(second.Power, 4);
    EXPECT_EQ(second.Reverser, -1);
    EXPECT_EQ(second.ConstantSpeed, 0);

    SetPower(h.s, 1);
    SetReverser(h.s, 1);
    const HandleCommand third = h.Frame(0.0F, 300);
    EXPECT_EQ(third.Power, 1);
    EXPECT_EQ(third.Reverser, 1);
    EXPECT_EQ(third.Brake, 3);
    EXPECT_EQ(third.ConstantSpeed, 0);
}

// The steps see this frame's Speed and Time: lamps that come on 500 ms after
// the open are all on in a frame at exactly that time.
TEST(Spine, StepsUseTheFramesOwnClock) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 1000);
    DoorOpen(h.s);
    h.Frame(0.0F, 1500);
    for (int i = 0; i < CarCount; ++i) {
        EXPECT_EQ(h.panel[PanelMap[PanelCarDoor1 + i].index], 1) << "car " << i;
    }
}

// The brake lamp reads the brake that the ATC set earlier in the same frame,
// and the output sends the alarm that the ATC started in that frame.
TEST(Spine, BrakeLampFollowsTheAtcBrakeOfTheSameFrame) {
    Harness h;
    h.Start();
    SetReverser(h.s, 1);
    h.Frame(0.0F, 0);
    h.Beacon(CodeBeacon0, 3);  // 85 km/h
    const HandleCommand braking = h.Frame(90.0F, 1000);
    EXPECT_EQ(braking.Brake, 8);  // full service
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    h.Frame(90.0F, 1751);  // 750 ms after the frame that set the brake
    EXPECT_EQ(h.panel[PanelIndex(PanelBrakeLamp)], 1);
}

TEST(Spine, BrakeCylinderPressureIsNotKept) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 100, 20000.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 1);
    h.Frame(0.0F, 200, 0.0F);
    EXPECT_EQ(h.panel[PanelIndex(PanelBcPressureLamp)], 0);
}

// --- The first frame

struct FirstFrameCase {
    const char* name;
    std::vector<int32_t> startCodes;  // Initialize calls after SetVehicleSpec
    int32_t indication;
    int32_t atcPowered;
    int32_t signalAlarmSound;
};

class FirstFrame : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(FirstFrame, SendsTheLoadTimeValuesAsTheStartUpLeftThem) {
    const FirstFrameCase& c = GetParam();
    Harness h;
    Load(h.s);
    SetVehicleSpec(h.s, VehicleSpec{8, {0, 0, 0, 0}});
    for (const int32_t code : c.startCodes) {
        Initialize(h.s, code, 1);
    }
    h.Frame(0.0F, 20);

    for (const Channel& channel : PanelMap) {
        const int index = channel.index;
        int32_t expected = 0;
        if (index == PanelIndex(PanelAtcCode) || index == PanelIndex(PanelAtcCodeRepeat)) {
            expected = c.indication;
        } else if (index == PanelIndex(PanelAtcInService)) {
            expected = c.atcPowered;
        }
        EXPECT_EQ(h.panel[static_cast<size_t>(index)], expected) << "panel " << index;
    }
    for (const Channel& channel : SoundMap) {
        const int index = channel.index;
        int32_t expected = SoundStop;
        if (index == SoundIndex(SignalAlarmSound)) {
            expected = c.signalAlarmSound;
        } else if (index == SoundIndex(AlarmResetSound) || index == SoundIndex(PowerBuzzerSound) ||
                   index == SoundIndex(PowerBuzzerEndSound) || index == SoundIndex(DoorClosedChimeSound)) {
            expected = SoundLoop;
        }
        EXPECT_EQ(h.sound[static_cast<size_t>(index)], expected) << "sound " << index;
    }

    // Standing without events, every later frame only continues.
    h.Frame(0.0F, 40);
    for (const Channel& channel : SoundMap) {
        const int index = channel.index;
        EXPECT_EQ(h.sound[static_cast<size_t>(index)], SoundContinue) << "sound " << index;
    }
}

// clang-format off
const FirstFrameCase FirstFrameCases[] = {
    {.name = "ServiceBrakeStart", .startCodes = {StartServiceBrake},
     .indication = IndicationNoRestriction, .atcPowered = 1, .signalAlarmSound = SoundStop},
    {.name = "EmergencyBrakeStart", .startCodes = {StartEmergencyBrake},
     .indication = IndicationOutOfService, .atcPowered = 0, .signalAlarmSound = SoundStop},
    {.name = "HandlesRemovedStart", .startCodes = {StartHandlesRemoved},
     .indication = IndicationOutOfService, .atcPowered = 0, .signalAlarmSound = SoundStop},
    {.name = "NoInitialize", .startCodes = {},
     .indication = IndicationOutOfService, .atcPowered = 0, .signalAlarmSound = SoundLoop},
    {.name = "OnlyOtherStartCodes", .startCodes = {3, -1},
     .indication = IndicationOutOfService, .atcPowered = 0, .signalAlarmSound = SoundLoop},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Spine, FirstFrame, ::testing::ValuesIn(FirstFrameCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Channel maps

struct ChannelCase {
    std::string name;
    void (*set)(PluginState&, int element);
    int element = 0;           // for the fields of one element each: the element
    bool panel;                // else sound
    std::vector<int> indexes;  // where the value must appear
    int32_t value;
};

// The indexes are the host's numbers, written out rather than taken from the
// maps, so that this table pins where each field goes.
std::vector<ChannelCase> ChannelCases() {
    // clang-format off
    std::vector<ChannelCase> cases = {
        {.name = "AtcIndication",
         .set =
             [](PluginState& s, int) {
                 s.AtcIndication = Indication75;
                 s.IndicationMemory = Indication75;
             },
         .panel = true, .indexes = {3, 4}, .value = Indication75},
        {.name = "WiperPosition",
         .set = [](PluginState& s, int) { s.WiperPosition = 250; },
         .panel = true, .indexes = {10}, .value = 250},
        {.name = "DoorClosedLamp",
         .set = [](PluginState& s, int) { s.DoorClosedLamp = 1; },
         .panel = true, .indexes = {11}, .value = 1},
        {.name = "BrakeLamp",
         .set = [](PluginState& s, int) { s.BrakeLamp = 1; },
         .panel = true, .indexes = {13}, .value = 1},
        {.name = "BcPressureLamp",
         .set = [](PluginState& s, int) { s.BcPressureLamp = 1; },
         .panel = true, .indexes = {14}, .value = 1},
        {.name = "SignalAlarmActive",
         .set = [](PluginState& s, int) { s.SignalAlarmActive = 1; },
         .panel = true, .indexes = {16}, .value = 1},
        {.name = "AtcPowered",
         .set = [](PluginState& s, int) { s.AtcPowered = 1; },
         .panel = true, .indexes = {17}, .value = 1},
        {.name = "SignalAlarmSound",
         .set = [](PluginState& s, int) { s.SoundCommand[SignalAlarmSound] = SoundPlayOnce; },
         .panel = false, .indexes = {0}, .value = SoundPlayOnce},
        {.name = "AlarmResetSound",
         .set = [](PluginState& s, int) { s.SoundCommand[AlarmResetSound] = SoundPlayOnce; },
         .panel = false, .indexes = {1}, .value = SoundPlayOnce},
        {.name = "IndicationChimeSound",
         .set = [](PluginState& s, int) { s.SoundCommand[IndicationChimeSound] = SoundPlayOnce; },
         .panel = false, .indexes = {2}, .value = SoundPlayOnce},
        {.name = "AtcBrakeAlarmSound",
         .set = [](PluginState& s, int) { s.SoundCommand[AtcBrakeAlarmSound] = SoundPlayOnce; },
         .panel = false, .indexes = {3}, .value = SoundPlayOnce},
        {.name = "PowerBuzzerSound",
         .set = [](PluginState& s, int) { s.SoundCommand[PowerBuzzerSound] = SoundPlayOnce; },
         .panel = false, .indexes = {7}, .value = SoundPlayOnce},
        {.name = "PowerBuzzerEndSound",
         .set = [](PluginState& s, int) { s.SoundCommand[PowerBuzzerEndSound] = SoundPlayOnce; },
         .panel = false, .indexes = {8}, .value = SoundPlayOnce},
        {.name = "DoorClosedChimeSound",
         .set = [](PluginState& s, int) { s.SoundCommand[DoorClosedChimeSound] = SoundPlayOnce; },
         .panel = false, .indexes = {199}, .value = SoundPlayOnce},
    };
    // clang-format on
    for (int i = 0; i < CarCount; ++i) {
        cases.push_back({.name = "CarDoorLamp" + std::to_string(i),
                         .set = [](PluginState& s, int e) { s.CarDoorLamp[e] = 1; },
                         .element = i,
                         .panel = true,
                         .indexes = {21 + i},
                         .value = 1});
    }
    for (int k = 0; k < AnnouncementCount; ++k) {
        cases.push_back({.name = "AnnouncementSound" + std::to_string(k),
                         .set = [](PluginState& s, int e) { s.SoundCommand[AnnouncementSound + e] = SoundPlayOnce; },
                         .element = k,
                         .panel = false,
                         .indexes = {200 + k},
                         .value = SoundPlayOnce});
    }
    return cases;
}

class ChannelMap : public ::testing::TestWithParam<ChannelCase> {};

// Each field moved from its load-time value changes its own index and no other.
TEST_P(ChannelMap, FieldGoesToItsIndex) {
    Harness reference;
    WriteOutputs(reference.s, reference.panel.data(), reference.sound.data());

    Harness h;
    GetParam().set(h.s, GetParam().element);
    WriteOutputs(h.s, h.panel.data(), h.sound.data());

    auto expectedPanel = reference.panel;
    auto expectedSound = reference.sound;
    for (const int index : GetParam().indexes) {
        (GetParam().panel ? expectedPanel : expectedSound)[static_cast<size_t>(index)] = GetParam().value;
    }
    EXPECT_EQ(h.panel, expectedPanel);
    EXPECT_EQ(h.sound, expectedSound);
}

INSTANTIATE_TEST_SUITE_P(Spine, ChannelMap, ::testing::ValuesIn(ChannelCases()),
                         [](const auto& test) { return test.param.name; });

// Through a busy drive: the maps' indexes are written in every frame, the
// host's other elements never; panel 4 repeats panel 3, panels 0 to 2 stay 0.
TEST(Spine, FramesWriteOnlyTheMappedIndexes) {
    Harness h = BusyRun();
    const float speeds[] = {38.0F, 20.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    int32_t time = 1300;
    for (const float speed : speeds) {
        h.panel.fill(Canary);
        h.sound.fill(Canary);
        h.Frame(speed, time += 400, 16000.0F);
        for (int i = 0; i < HostArraySize; ++i) {
            const auto at = static_cast<size_t>(i);
            EXPECT_EQ(h.panel[at] != Canary, IsPanelChannel(i)) << "panel " << i << " at " << time;
            EXPECT_EQ(h.sound[at] != Canary, IsSoundChannel(i)) << "sound " << i << " at " << time;
        }
        EXPECT_EQ(h.panel[PanelIndex(PanelAtcCodeRepeat)], h.panel[PanelIndex(PanelAtcCode)]);
        EXPECT_EQ(h.panel[0], 0);
        EXPECT_EQ(h.panel[1], 0);
        EXPECT_EQ(h.panel[2], 0);
    }
    // ... and the drive went through code changes and alarms on the way.
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], Indication65);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 1);
}

// --- Sound commands: one frame each, the last one set wins

TEST(Spine, SoundCommandReachesTheHostInExactlyOneFrame) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 100);
    h.Beacon(CodeBeacon0, 2);  // 55 km/h: the code changes
    h.Frame(0.0F, 200);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundPlayOnce);
    h.Frame(0.0F, 300);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    h.Frame(0.0F, 400);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
}

// The buzzer loop started and stopped again between two frames sends only the stop.
TEST(Spine, LastSoundCommandBetweenFramesWins) {
    Harness h;
    h.Start(8, StartEmergencyBrake);  // out of service: the power buzzer is live
    h.Frame(0.0F, 100);
    SetPower(h.s, 5);
    EXPECT_EQ(h.s.SoundCommand[PowerBuzzerSound], SoundLoop);
    SetPower(h.s, 0);
    h.Frame(0.0F, 200);
    EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerSound)], SoundStop);
    EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerEndSound)], SoundPlayOnce);
}

// --- Null arrays

struct NullCase {
    const char* name;
    bool nullPanel;
    bool nullSound;
};

class NullArrays : public ::testing::TestWithParam<NullCase> {};

// A frame with a null array runs exactly as one with both arrays, writes the
// other array alike, and still spends the pending sound commands.
TEST_P(NullArrays, SkipOnlyTheWritesToThatArray) {
    Harness reference = BusyRun();
    Harness h = BusyRun();

    const HandleCommand expected = reference.Frame(30.0F, 1400, 16000.0F);
    VehicleState vehicle{};
    vehicle.Speed = 30.0F;
    vehicle.Time = 1400;
    vehicle.BcPressure = 16000.0F;
    const HandleCommand actual = Elapse(h.s, vehicle, GetParam().nullPanel ? nullptr : h.panel.data(),
                                        GetParam().nullSound ? nullptr : h.sound.data());

    EXPECT_EQ(actual.Brake, expected.Brake);
    EXPECT_EQ(actual.Power, expected.Power);
    EXPECT_EQ(actual.Reverser, expected.Reverser);
    EXPECT_EQ(actual.ConstantSpeed, expected.ConstantSpeed);
    EXPECT_SAME_STATE(h.s, reference.s);
    if (!GetParam().nullPanel) {
        EXPECT_EQ(h.panel, reference.panel);
    }
    if (!GetParam().nullSound) {
        EXPECT_EQ(h.sound, reference.sound);
    }

    // The commands that frame carried are not sent again.
    h.Frame(30.0F, 1500);
    for (const Channel& channel : SoundMap) {
        const int index = channel.index;
        EXPECT_EQ(h.sound[static_cast<size_t>(index)], SoundContinue) << "sound " << index;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Spine, NullArrays,
                         ::testing::Values(
                             NullCase{.name = "Panel", .nullPanel = true, .nullSound = false},
                             NullCase{.name = "Sound", .nullPanel = false, .nullSound = true},
                             NullCase{.name = "Both", .nullPanel = true, .nullSound = true}),
                         [](const auto& test) { return std::string(test.param.name); });
// clang-format on

}  // namespace
}  // namespace cabatc::test
