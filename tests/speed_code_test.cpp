// ATC speed codes from beacons, the signal aspects and the stop-signal alarm,
// driven through the entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "atc/speed_code.h"
#include "harness.h"
#include "state_fields.h"

namespace cabatc::test {
namespace {

constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

std::string Number(int32_t value) {
    return value < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(value))
                     : std::to_string(value);
}

// In service, showing "switched on" (a code no beacon selects, so every
// acting beacon rings the chime), the alarm on, the aspects as given, and
// every pending sound command spent.
void SwitchedOnWithAlarm(Harness& h, int32_t previousAspect, int32_t aspect) {
    h.Start(8, StartEmergencyBrake);
    h.Frame(0.0F, 100);
    h.Press(AtcSwitchKey);
    h.Release(AtcSwitchKey);
    SetSignal(h.s, previousAspect);
    SetSignal(h.s, aspect);
    h.Frame(0.0F, 200);
    ASSERT_EQ(h.s.AtcIndication, IndicationSwitchedOn);
    ASSERT_EQ(h.s.SignalAlarmActive, 1);
    ASSERT_EQ(h.s.PreviousSignalAspect, previousAspect);
    ASSERT_EQ(h.s.SignalAspect, aspect);
}

// --- The code beacon table

struct CodeBeaconCase {
    int32_t type;
    int32_t signal;
    int32_t previousAspect;  // before the beacon
    int32_t aspect;          // SignalAspect before the beacon, which must not matter
    bool acts;
    int32_t code;
    int32_t limit;
    bool resetsAlarm;
};

class CodeBeaconTable : public ::testing::TestWithParam<CodeBeaconCase> {};

TEST_P(CodeBeaconTable, SetsCodeLimitChimeAndAlarmAsTheRowSays) {
    const CodeBeaconCase& c = GetParam();
    Harness h;
    SwitchedOnWithAlarm(h, c.previousAspect, c.aspect);

    PluginState expected = h.s;
    if (c.acts) {
        expected.AtcIndication = c.code;
        expected.IndicationMemory = c.code;
        expected.AtcSpeedLimit = c.limit;
        expected.SoundCommand[IndicationChimeSound] = SoundPlayOnce;
    }
    if (c.resetsAlarm) {
        expected.SignalAlarmActive = 0;
        expected.SoundCommand[SignalAlarmSound] = SoundStop;
        expected.SoundCommand[AlarmResetSound] = SoundPlayOnce;
    }
    h.Beacon(c.type, c.signal);
    EXPECT_SAME_STATE(h.s, expected);

    h.Frame(0.0F, 300);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], expected.AtcIndication);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], c.resetsAlarm ? 0 : 1);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], c.acts ? SoundPlayOnce : SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.resetsAlarm ? SoundPlayOnce : SoundContinue);
}

// Rows that always act are run with the previous aspect equal to the beacon's
// Signal; the conditional rows once each way, with SignalAspect set against
// the outcome to show that only PreviousSignalAspect counts.
INSTANTIATE_TEST_SUITE_P(
    SpeedCode, CodeBeaconTable,
    ::testing::Values(
        CodeBeaconCase{0, 0, 0, 1, true, 2, 0, false},
        CodeBeaconCase{0, 1, 1, 1, true, 5, 25, false},
        CodeBeaconCase{0, 2, 2, 2, true, 7, 55, false},
        CodeBeaconCase{0, 3, 3, 3, true, 10, 85, false},
        CodeBeaconCase{0, 4, 4, 4, true, 0, 250, false},
        CodeBeaconCase{1, 0, 0, 0, true, 5, 25, false},
        CodeBeaconCase{1, 1, 1, 1, true, 5, 25, false},
        CodeBeaconCase{1, 2, 3, 2, true, 8, 65, true},
        CodeBeaconCase{1, 2, 2, 3, false, 0, 0, false},
        CodeBeaconCase{1, 3, 4, 3, true, 11, 95, true},
        CodeBeaconCase{1, 3, 3, 4, false, 0, 0, false},
        CodeBeaconCase{1, 4, 4, 4, true, 0, 250, true},
        CodeBeaconCase{2, 0, 0, 0, true, 6, 40, false},
        CodeBeaconCase{2, 1, 1, 1, true, 6, 40, false},
        CodeBeaconCase{2, 2, 0, 2, true, 9, 75, true},
        CodeBeaconCase{2, 2, 2, 0, false, 0, 0, false},
        CodeBeaconCase{2, 3, 2, 3, true, 0, 250, true},
        CodeBeaconCase{2, 3, 3, 2, false, 0, 0, false},
        CodeBeaconCase{2, 4, 4, 4, true, 0, 250, true},
        // Signals outside 0 to 4 select no row.
        CodeBeaconCase{0, 5, 4, 4, false, 0, 0, false},
        CodeBeaconCase{1, 5, 4, 4, false, 0, 0, false},
        CodeBeaconCase{2, 5, 4, 4, false, 0, 0, false},
        CodeBeaconCase{0, -1, 4, 4, false, 0, 0, false},
        CodeBeaconCase{1, -1, 4, 4, false, 0, 0, false},
        CodeBeaconCase{2, -1, 4, 4, false, 0, 0, false},
        CodeBeaconCase{1, Int32Min, 4, 4, false, 0, 0, false},
        CodeBeaconCase{2, Int32Max, 4, 4, false, 0, 0, false}),
    [](const auto& test) {
        return "Type" + Number(test.param.type) + "Signal" + Number(test.param.signal) +
               "Previous" + Number(test.param.previousAspect);
    });

// --- The chime follows the code shown

TEST(SpeedCode, SameCodeAgainRewritesTheLimitWithoutAChime) {
    Harness h;
    h.Start();  // shows the unrestricted code with the limit of 0 km/h from loading
    h.Frame(0.0F, 100);
    ASSERT_EQ(h.s.AtcSpeedLimit, 0);
    h.Beacon(0, 4);
    h.Frame(0.0F, 200);
    EXPECT_EQ(h.s.AtcSpeedLimit, 250);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], IndicationNoRestriction);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
}

TEST(SpeedCode, CodeSetByTheConfirmationKeyIsNotChimedAgain) {
    Harness h;
    h.Start();
    SetBrake(h.s, 8);  // full service
    SetSignal(h.s, 0);
    SetSignal(h.s, 0);
    h.Frame(0.0F, 100);
    h.Press(AtcConfirmKey);  // grants 25 km/h after the stop aspect
    h.Frame(0.0F, 200);
    ASSERT_EQ(h.panel[PanelIndex(PanelAtcCode)], Indication25);
    ASSERT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    h.Beacon(0, 1);
    h.Frame(0.0F, 300);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    EXPECT_EQ(h.s.AtcSpeedLimit, 25);
}

// --- Signal beacons

struct SignalBeaconCase {
    const char* name;
    bool alarmOn;
    int32_t signal;
    bool startsAlarm;
    bool resetsAlarm;
};

class SignalBeaconEffect : public ::testing::TestWithParam<SignalBeaconCase> {};

// Code and limit never change; the aspects shift by one.
TEST_P(SignalBeaconEffect, ShiftsTheAspectsAndRunsTheAlarm) {
    const SignalBeaconCase& c = GetParam();
    Harness h;
    h.Start();
    h.Frame(0.0F, 100);
    h.Beacon(0, 2);  // 55 km/h
    if (c.alarmOn) {
        h.Beacon(6, 0);
    }
    SetSignal(h.s, 2);
    h.Frame(0.0F, 200);

    PluginState expected = h.s;
    expected.PreviousSignalAspect = 2;
    expected.SignalAspect = c.signal;
    if (c.startsAlarm) {
        expected.SignalAlarmActive = 1;
        expected.SoundCommand[SignalAlarmSound] = SoundLoop;
    }
    if (c.resetsAlarm) {
        expected.SignalAlarmActive = 0;
        expected.SoundCommand[SignalAlarmSound] = SoundStop;
        expected.SoundCommand[AlarmResetSound] = SoundPlayOnce;
    }
    h.Beacon(6, c.signal);
    EXPECT_SAME_STATE(h.s, expected);

    h.Frame(0.0F, 300);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], expected.SignalAlarmActive);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)],
              c.startsAlarm ? SoundLoop : (c.resetsAlarm ? SoundStop : SoundContinue));
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.resetsAlarm ? SoundPlayOnce : SoundContinue);
}

INSTANTIATE_TEST_SUITE_P(
    SpeedCode, SignalBeaconEffect,
    ::testing::Values(SignalBeaconCase{"StopStartsTheAlarm", false, 0, true, false},
                      SignalBeaconCase{"StopAgainSendsNoNewLoop", true, 0, false, false},
                      SignalBeaconCase{"ClearAspectWithoutAlarm", false, 3, false, false},
                      SignalBeaconCase{"NegativeAspectWithoutAlarm", false, -1, false, false},
                      SignalBeaconCase{"ClearAspectResets", true, 3, false, true},
                      SignalBeaconCase{"NegativeAspectResets", true, -1, false, true},
                      SignalBeaconCase{"UnknownAspectResets", true, 9, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Between two frames the reset overrides the loop the stop aspect started.
TEST(SpeedCode, AlarmStartedAndResetBeforeAFrameSendsTheReset) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 100);
    h.Beacon(6, 0);
    h.Beacon(1, 4);
    h.Frame(0.0F, 200);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundStop);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundPlayOnce);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 0);
}

// --- SetSignal

// Neither starts nor resets the alarm, whether it is on or off.
TEST(SpeedCode, SetSignalOnlyRecordsTheAspectInAndOutOfService) {
    for (const int32_t startCode : {StartServiceBrake, StartEmergencyBrake}) {
        for (const bool alarmOn : {false, true}) {
            for (const int32_t signal : {0, 3, -1}) {
                SCOPED_TRACE(::testing::Message() << "start code " << startCode << ", alarm "
                                                  << alarmOn << ", signal " << signal);
                Harness h;
                h.Start(8, startCode);
                h.Frame(0.0F, 100);
                if (alarmOn) {
                    h.Beacon(6, 0);  // only takes while in service
                }
                SetSignal(h.s, 2);
                h.Frame(0.0F, 200);
                PluginState expected = h.s;
                expected.PreviousSignalAspect = 2;
                expected.SignalAspect = signal;
                SetSignal(h.s, signal);
                EXPECT_SAME_STATE(h.s, expected);
            }
        }
    }
}

TEST(SpeedCode, SetSignalFeedsTheConditionOfTheCodeBeacons) {
    Harness h;
    h.Start();
    SetSignal(h.s, 3);
    EXPECT_EQ(h.s.PreviousSignalAspect, 4);
    EXPECT_EQ(h.s.SignalAspect, 3);
    h.Beacon(1, 3);
    EXPECT_EQ(h.s.AtcIndication, Indication95);
    EXPECT_EQ(h.s.AtcSpeedLimit, 95);

    h.Beacon(0, 2);  // back to 55 km/h
    SetSignal(h.s, 3);  // the previous aspect is now 3
    h.Beacon(1, 3);
    EXPECT_EQ(h.s.AtcIndication, Indication55);
    EXPECT_EQ(h.s.AtcSpeedLimit, 55);
}

// --- Start-up

struct StartUpCase {
    int32_t startCode;
    bool running;  // a new run after the ATC was in service with the alarm on
};

class StartUp : public ::testing::TestWithParam<StartUpCase> {};

// The start-up silences the alarm without the reset sound, rings no chime and
// keeps the limit and the aspects; codes 1 and 2 keep the ATC's service state.
TEST_P(StartUp, SetsTheIndicationAndSilencesTheAlarm) {
    const StartUpCase& c = GetParam();
    Harness h;
    Load(h.s);
    if (c.running) {
        h.Start();
        h.Frame(0.0F, 100);
        h.Beacon(0, 2);  // 55 km/h
        SetSignal(h.s, 3);
        h.Beacon(6, 0);
        h.Frame(0.0F, 200);
    }
    SetVehicleSpec(h.s, VehicleSpec{8, {0, 0, 0, 0}});

    PluginState expected = h.s;
    expected.Speed = 0.0F;
    expected.RandomState = 9;
    expected.Initialized = 1;
    expected.SoundCommand[SignalAlarmSound] = SoundStop;
    expected.SignalAlarmActive = 0;
    if (c.startCode == StartServiceBrake) {
        expected.AtcIndication = IndicationNoRestriction;
        expected.IndicationMemory = IndicationNoRestriction;
        expected.AtcPowered = 1;
    } else {
        expected.AtcIndication = IndicationOutOfService;
        expected.IndicationMemory = IndicationOutOfService;
    }
    Initialize(h.s, c.startCode, 9);
    EXPECT_SAME_STATE(h.s, expected);

    h.Frame(0.0F, 300);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], expected.AtcIndication);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcInService)], expected.AtcPowered);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 0);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundStop);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.running ? SoundContinue : SoundLoop);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], c.running ? SoundContinue : SoundStop);
}

INSTANTIATE_TEST_SUITE_P(SpeedCode, StartUp,
                         ::testing::Values(StartUpCase{0, false}, StartUpCase{1, false},
                                           StartUpCase{2, false}, StartUpCase{0, true},
                                           StartUpCase{1, true}, StartUpCase{2, true}),
                         [](const auto& test) {
                             return "Code" + Number(test.param.startCode) +
                                    (test.param.running ? "SecondRun" : "FreshlyLoaded");
                         });

// --- Out of service

class OutOfService : public ::testing::TestWithParam<BeaconData> {};

// Whether never in service, or taken out with a limit still set, a beacon of
// any type leaves no trace.
TEST_P(OutOfService, BeaconsLeaveNoTrace) {
    for (const int setup : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "set-up " << setup);
        Harness h;
        if (setup == 2) {
            h.Start();
            h.Frame(0.0F, 100);
            h.Beacon(1, 2);  // 65 km/h
            h.Press(AtcSwitchKey);  // out of service, standing
            h.Release(AtcSwitchKey);
        } else {
            h.Start(8, setup == 0 ? StartEmergencyBrake : StartHandlesRemoved);
        }
        h.Frame(0.0F, 200);
        ASSERT_EQ(h.s.AtcPowered, 0);
        const PluginState before = h.s;
        SetBeaconData(h.s, GetParam());
        EXPECT_SAME_STATE(h.s, before);
    }
}

INSTANTIATE_TEST_SUITE_P(SpeedCode, OutOfService,
                         ::testing::Values(BeaconData{0, 0, 0, 0}, BeaconData{0, 4, 0, 0},
                                           BeaconData{1, 2, 0, 0}, BeaconData{1, 4, 0, 0},
                                           BeaconData{2, 3, 0, 0}, BeaconData{2, 0, 0, 0},
                                           BeaconData{5, 0, 0, 30}, BeaconData{5, 0, 0, 0},
                                           BeaconData{6, 0, 0, 0}, BeaconData{6, 3, 0, 0}),
                         [](const auto& test) {
                             return "Type" + Number(test.param.Type) + "Signal" +
                                    Number(test.param.Signal) + "Optional" +
                                    Number(test.param.Optional);
                         });

}  // namespace
}  // namespace cabatc::test
