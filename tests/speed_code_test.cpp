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

// Ends of the int32_t range, used as signals that must select no row of the code table.
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

std::string Number(int32_t value) {
    // Test names may hold no minus sign, so -1 becomes Minus1. The value is widened before it is
    // negated because the opposite of Int32Min, 2147483648, does not fit in 32 bits and the
    // negation would be undefined.
    return value < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(value)) : std::to_string(value);
}

// In service, showing "switched on" (a code no beacon selects, so every
// acting beacon rings the chime), the alarm on, the aspects as given, and
// every pending sound command spent.
void SwitchedOnWithAlarm(Harness& h, int32_t previousAspect, int32_t aspect) {
    // This start code leaves the ATC out of service, so the press of the switch key below is what
    // puts it in service. That press brings up the "switched on" code and the alarm.
    h.Start(8, StartEmergencyBrake);
    h.Frame(0.0F, 100);
    h.Press(AtcSwitchKey);
    h.Release(AtcSwitchKey);
    // Each SetSignal moves the current aspect to the previous one and stores its own. With 3 and
    // then 2, the state ends with previous 3 and current 2, so the order of the two calls matters.
    SetSignal(h.s, previousAspect);
    SetSignal(h.s, aspect);
    // Sends the sound commands the key press left pending. Without this frame they would still be
    // in SoundCommand and mix with those of the beacon under test.
    h.Frame(0.0F, 200);
    // The starting point the rows rely on. The fatal ASSERT macros need a function that returns
    // void, so this helper has to fill a Harness it is given and cannot return one.
    ASSERT_EQ(h.s.AtcIndication, IndicationSwitchedOn);
    ASSERT_EQ(h.s.SignalAlarmActive, 1);
    ASSERT_EQ(h.s.PreviousSignalAspect, previousAspect);
    ASSERT_EQ(h.s.SignalAspect, aspect);
}

// --- The code beacon table

struct CodeBeaconCase {
    int32_t type;
    int32_t signal;
    // For signals 2 and 3, CodeBeacon1 and CodeBeacon2 act only if this differs from the signal.
    // CodeBeacon1 with signal 2 sets 65 km/h after aspect 3 and does nothing after aspect 2.
    int32_t previousAspect;  // before the beacon
    int32_t aspect;          // SignalAspect before the beacon, which must not matter
    // False means that the beacon must leave the whole state as it was, the alarm included.
    bool acts;
    int32_t code = 0;  // code and limit are read only when the beacon acts
    int32_t limit = 0;
    // Does not follow from the code: "no restriction" from CodeBeacon0 leaves the alarm on, while
    // the same code from CodeBeacon1 or CodeBeacon2 resets it.
    bool resetsAlarm;
};

class CodeBeaconTable : public ::testing::TestWithParam<CodeBeaconCase> {};

// Looks at the effect twice: in the state straight after the beacon, where the sounds are still
// pending commands, and then in the panel and sound arrays, once a frame has passed them on.
TEST_P(CodeBeaconTable, SetsCodeLimitChimeAndAlarmAsTheRowSays) {
    const CodeBeaconCase& c = GetParam();
    Harness h;
    SwitchedOnWithAlarm(h, c.previousAspect, c.aspect);

    // The state before the beacon, changed only in the fields the row calls for. Comparing it as a
    // whole also catches a beacon that touches a field it should leave alone, such as the stored
    // aspects.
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
    // SwitchedOnWithAlarm left the alarm on, so the lamp goes out only for the rows that reset it.
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], c.resetsAlarm ? 0 : 1);
    // The helper's last frame has already sent the older commands, so a row without effect shows
    // SoundContinue here.
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], c.acts ? SoundPlayOnce : SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.resetsAlarm ? SoundPlayOnce : SoundContinue);
}

// Rows that always act are run with the previous aspect equal to the beacon's
// Signal; the conditional rows once each way, with SignalAspect set against
// the outcome to show that only PreviousSignalAspect counts.
// clang-format off
const CodeBeaconCase CodeBeaconCases[] = {
    {.type = CodeBeacon0, .signal = StopAspect, .previousAspect = StopAspect, .aspect = 1,
     .acts = true, .code = IndicationStop, .limit = 0, .resetsAlarm = false},
    {.type = CodeBeacon0, .signal = 1, .previousAspect = 1, .aspect = 1,
     .acts = true, .code = Indication25, .limit = 25, .resetsAlarm = false},
    {.type = CodeBeacon0, .signal = 2, .previousAspect = 2, .aspect = 2,
     .acts = true, .code = Indication55, .limit = 55, .resetsAlarm = false},
    {.type = CodeBeacon0, .signal = 3, .previousAspect = 3, .aspect = 3,
     .acts = true, .code = Indication85, .limit = 85, .resetsAlarm = false},
    {.type = CodeBeacon0, .signal = ClearAspect, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = true, .code = IndicationNoRestriction, .limit = UnrestrictedLimit, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = StopAspect, .previousAspect = StopAspect, .aspect = StopAspect,
     .acts = true, .code = Indication25, .limit = 25, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = 1, .previousAspect = 1, .aspect = 1,
     .acts = true, .code = Indication25, .limit = 25, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = 2, .previousAspect = 3, .aspect = 2,
     .acts = true, .code = Indication65, .limit = 65, .resetsAlarm = true},
    {.type = CodeBeacon1, .signal = 2, .previousAspect = 2, .aspect = 3,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = 3, .previousAspect = ClearAspect, .aspect = 3,
     .acts = true, .code = Indication95, .limit = 95, .resetsAlarm = true},
    {.type = CodeBeacon1, .signal = 3, .previousAspect = 3, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = ClearAspect, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = true, .code = IndicationNoRestriction, .limit = UnrestrictedLimit, .resetsAlarm = true},
    {.type = CodeBeacon2, .signal = StopAspect, .previousAspect = StopAspect, .aspect = StopAspect,
     .acts = true, .code = Indication40, .limit = 40, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = 1, .previousAspect = 1, .aspect = 1,
     .acts = true, .code = Indication40, .limit = 40, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = 2, .previousAspect = StopAspect, .aspect = 2,
     .acts = true, .code = Indication75, .limit = 75, .resetsAlarm = true},
    {.type = CodeBeacon2, .signal = 2, .previousAspect = 2, .aspect = StopAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = 3, .previousAspect = 2, .aspect = 3,
     .acts = true, .code = IndicationNoRestriction, .limit = UnrestrictedLimit, .resetsAlarm = true},
    {.type = CodeBeacon2, .signal = 3, .previousAspect = 3, .aspect = 2,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = ClearAspect, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = true, .code = IndicationNoRestriction, .limit = UnrestrictedLimit, .resetsAlarm = true},
    // Signals outside 0 to 4 select no row.
    {.type = CodeBeacon0, .signal = 5, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = 5, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = 5, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon0, .signal = -1, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = -1, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = -1, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon1, .signal = Int32Min, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
    {.type = CodeBeacon2, .signal = Int32Max, .previousAspect = ClearAspect, .aspect = ClearAspect,
     .acts = false, .resetsAlarm = false},
};
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SpeedCode, CodeBeaconTable, ::testing::ValuesIn(CodeBeaconCases),
    [](const auto& test) {
        // The previous aspect is needed in the name because the conditional rows come in pairs
        // with the same type and signal. SignalAspect is not in it, so two rows that differ only
        // there would clash.
        return "Type" + Number(test.param.type) + "Signal" + Number(test.param.signal) +
               "Previous" + Number(test.param.previousAspect);
    });
// clang-format on

// --- The chime follows the code shown

TEST(SpeedCode, SameCodeAgainRewritesTheLimitWithoutAChime) {
    // The chime depends on a change of the code and not on the beacon having acted. "No
    // restriction" is already shown, so the beacon only raises the limit from 0 to
    // UnrestrictedLimit and stays silent.
    Harness h;
    h.Start();  // shows the unrestricted code with the limit of 0 km/h from loading
    h.Frame(0.0F, 100);
    ASSERT_EQ(h.s.AtcSpeedLimit, 0);
    h.Beacon(CodeBeacon0, ClearAspect);
    h.Frame(0.0F, 200);
    EXPECT_EQ(h.s.AtcSpeedLimit, UnrestrictedLimit);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], IndicationNoRestriction);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
}

TEST(SpeedCode, CodeSetByTheConfirmationKeyIsNotChimedAgain) {
    Harness h;
    h.Start();
    SetBrake(h.s, 8);  // full service
    // Given twice so that the previous aspect becomes the stop aspect as well as the current one.
    SetSignal(h.s, StopAspect);
    SetSignal(h.s, StopAspect);
    h.Frame(0.0F, 100);
    h.Press(AtcConfirmKey);  // grants 25 km/h after the stop aspect
    h.Frame(0.0F, 200);
    // The key alone must have put up the 25 km/h code, without a chime. The beacon below selects
    // that same code with signal 1, so the last checks mean something only if it is already shown.
    ASSERT_EQ(h.panel[PanelIndex(PanelAtcCode)], Indication25);
    ASSERT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    h.Beacon(CodeBeacon0, 1);
    h.Frame(0.0F, 300);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    EXPECT_EQ(h.s.AtcSpeedLimit, 25);
}

// --- Signal beacons

struct SignalBeaconCase {
    const char* name;
    // Whether the alarm is on before the beacon comes, which decides the outcome for both kinds of
    // signal. The stop aspect starts only an alarm that is off, and the other aspects in the rows
    // reset only one that is on.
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
    h.Beacon(CodeBeacon0, 2);  // 55 km/h
    if (c.alarmOn) {
        // Has to come before SetSignal, because this beacon shifts the aspects as well. In this
        // order the current aspect is 2 with or without the alarm, and the beacon under test moves
        // that 2 into PreviousSignalAspect.
        h.Beacon(SignalBeaconType, StopAspect);
    }
    SetSignal(h.s, 2);
    // Sends the chime for 55 km/h and the alarm's loop, so that a command found after the beacon
    // under test can only be its own.
    h.Frame(0.0F, 200);

    // The copy holds the code and limit for 55 km/h, so a signal beacon that wrote either of them
    // would fail the comparison.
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
    h.Beacon(SignalBeaconType, c.signal);
    EXPECT_SAME_STATE(h.s, expected);

    h.Frame(0.0F, 300);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], expected.SignalAlarmActive);
    // No row sets both flags, so the order of the two tests has no effect. StopAgainSendsNoNewLoop
    // expects SoundContinue although the alarm stays on and its lamp lit.
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)],
              c.startsAlarm ? SoundLoop : (c.resetsAlarm ? SoundStop : SoundContinue));
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.resetsAlarm ? SoundPlayOnce : SoundContinue);
}

// clang-format off
const SignalBeaconCase SignalBeaconCases[] = {
    {.name = "StopStartsTheAlarm", .alarmOn = false, .signal = StopAspect,
     .startsAlarm = true, .resetsAlarm = false},
    {.name = "StopAgainSendsNoNewLoop", .alarmOn = true, .signal = StopAspect,
     .startsAlarm = false, .resetsAlarm = false},
    {.name = "ClearAspectWithoutAlarm", .alarmOn = false, .signal = 3,
     .startsAlarm = false, .resetsAlarm = false},
    {.name = "NegativeAspectWithoutAlarm", .alarmOn = false, .signal = -1,
     .startsAlarm = false, .resetsAlarm = false},
    {.name = "ClearAspectResets", .alarmOn = true, .signal = 3,
     .startsAlarm = false, .resetsAlarm = true},
    {.name = "NegativeAspectResets", .alarmOn = true, .signal = -1,
     .startsAlarm = false, .resetsAlarm = true},
    {.name = "UnknownAspectResets", .alarmOn = true, .signal = 9,
     .startsAlarm = false, .resetsAlarm = true},
};
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SpeedCode, SignalBeaconEffect, ::testing::ValuesIn(SignalBeaconCases),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// Between two frames the reset overrides the loop the stop aspect started.
TEST(SpeedCode, AlarmStartedAndResetBeforeAFrameSendsTheReset) {
    // Both beacons write the same SoundCommand entry before a frame has sent it, so the loop is
    // replaced and only the later stop goes out. The reset sound has an entry of its own and is
    // sent in the same frame.
    Harness h;
    h.Start();
    h.Frame(0.0F, 100);
    h.Beacon(SignalBeaconType, StopAspect);
    h.Beacon(CodeBeacon1, ClearAspect);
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
            for (const int32_t signal : {StopAspect, 3, -1}) {
                SCOPED_TRACE(::testing::Message()
                             << "start code " << startCode << ", alarm " << alarmOn << ", signal " << signal);
                // A fresh harness for each of the 12 combinations, so that no alarm or aspect
                // carries over from one to the next.
                Harness h;
                h.Start(8, startCode);
                h.Frame(0.0F, 100);
                if (alarmOn) {
                    h.Beacon(SignalBeaconType, StopAspect);  // only takes while in service
                }
                // Gives a known current aspect, which the call under test must move to
                // PreviousSignalAspect.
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
    // The start leaves ClearAspect as the current aspect, which the first SetSignal turns into the
    // previous one. CodeBeacon1 with signal 3 then finds a previous aspect other than 3 and sets
    // 95 km/h.
    Harness h;
    h.Start();
    SetSignal(h.s, 3);
    EXPECT_EQ(h.s.PreviousSignalAspect, ClearAspect);
    EXPECT_EQ(h.s.SignalAspect, 3);
    h.Beacon(CodeBeacon1, 3);
    EXPECT_EQ(h.s.AtcIndication, Indication95);
    EXPECT_EQ(h.s.AtcSpeedLimit, 95);

    // Without this step the second half would show nothing, as the code would be 95 whether or not
    // CodeBeacon1 acted. Starting from 55, a beacon that acted against its condition would be
    // seen.
    h.Beacon(CodeBeacon0, 2);  // back to 55 km/h
    SetSignal(h.s, 3);         // the previous aspect is now 3
    h.Beacon(CodeBeacon1, 3);
    EXPECT_EQ(h.s.AtcIndication, Indication55);
    EXPECT_EQ(h.s.AtcSpeedLimit, 55);
}

// --- Start-up

struct StartUpCase {
    int32_t startCode;
    // A second run reaches Initialize with no new Load after the first, so it shows which
    // leftovers of a run are cleared and which are kept.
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
        h.Beacon(CodeBeacon0, 2);  // 55 km/h
        // Together with the beacon on the next line this leaves previous aspect 3 and current
        // StopAspect, values the start-up must not touch.
        SetSignal(h.s, 3);
        h.Beacon(SignalBeaconType, StopAspect);
        // Sends the chime and the alarm's loop, so that neither is still pending when the second
        // run begins.
        h.Frame(0.0F, 200);
    }
    // Called before the copy is taken, so whatever it writes is already in `expected` and the
    // comparison tests Initialize alone.
    SetVehicleSpec(h.s, VehicleSpec{8, {0, 0, 0, 0}});

    PluginState expected = h.s;
    expected.Speed = 0.0F;
    // Must match the third argument given to Initialize below.
    expected.RandomState = 9;
    expected.Initialized = 1;
    expected.SoundCommand[SignalAlarmSound] = SoundStop;
    expected.SignalAlarmActive = 0;
    if (c.startCode == StartServiceBrake) {
        expected.AtcIndication = IndicationNoRestriction;
        expected.IndicationMemory = IndicationNoRestriction;
        expected.AtcPowered = 1;
    } else {
        // AtcPowered is left out of this branch on purpose: the copy keeps the value it had, so a
        // second run is expected to show the out-of-service code with the service state of the
        // first.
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
    // This and the chime's value date from before Initialize, which sets a command for the alarm
    // sound alone. Freshly loaded, the first frame still passes on what is in SoundCommand from
    // loading; in a second run the earlier frame has sent it.
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.running ? SoundContinue : SoundLoop);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], c.running ? SoundContinue : SoundStop);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SpeedCode, StartUp,
                         ::testing::Values(
                             StartUpCase{.startCode = StartServiceBrake, .running = false},
                             StartUpCase{.startCode = StartEmergencyBrake, .running = false},
                             StartUpCase{.startCode = StartHandlesRemoved, .running = false},
                             StartUpCase{.startCode = StartServiceBrake, .running = true},
                             StartUpCase{.startCode = StartEmergencyBrake, .running = true},
                             StartUpCase{.startCode = StartHandlesRemoved, .running = true}),
                         [](const auto& test) {
                             return "Code" + Number(test.param.startCode) +
                                    (test.param.running ? "SecondRun" : "FreshlyLoaded");
                         });
// clang-format on

// --- Out of service

class OutOfService : public ::testing::TestWithParam<BeaconData> {};

// Whether never in service, or taken out with a limit still set, a beacon of
// any type leaves no trace.
TEST_P(OutOfService, BeaconsLeaveNoTrace) {
    // Set-ups 0 and 1 are the two start codes that leave the ATC out of service. Set-up 2 is in
    // service from its start, and the switch key then takes it out.
    for (const int setup : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "set-up " << setup);
        Harness h;
        if (setup == 2) {
            h.Start();
            h.Frame(0.0F, 100);
            h.Beacon(CodeBeacon1, 2);  // 65 km/h
            h.Press(AtcSwitchKey);     // out of service, standing
            h.Release(AtcSwitchKey);
        } else {
            h.Start(8, setup == 0 ? StartEmergencyBrake : StartHandlesRemoved);
        }
        h.Frame(0.0F, 200);
        // Guards the test's premise: in service, beacons of these types do change the state.
        ASSERT_EQ(h.s.AtcPowered, 0);
        const PluginState before = h.s;
        // Passes the row's whole BeaconData, since the two speed check rows differ only in
        // Optional.
        SetBeaconData(h.s, GetParam());
        // Pending sound commands are part of the state, so a sound queued for a later frame counts
        // as a trace too.
        EXPECT_SAME_STATE(h.s, before);
    }
}

// clang-format off
const BeaconData OutOfServiceBeacons[] = {
    {.Type = CodeBeacon0, .Signal = StopAspect, .Distance = 0, .Optional = 0},
    {.Type = CodeBeacon0, .Signal = ClearAspect, .Distance = 0, .Optional = 0},
    {.Type = CodeBeacon1, .Signal = 2, .Distance = 0, .Optional = 0},
    {.Type = CodeBeacon1, .Signal = ClearAspect, .Distance = 0, .Optional = 0},
    {.Type = CodeBeacon2, .Signal = 3, .Distance = 0, .Optional = 0},
    {.Type = CodeBeacon2, .Signal = StopAspect, .Distance = 0, .Optional = 0},
    {.Type = SpeedCheckBeaconType, .Signal = 0, .Distance = 0, .Optional = 30},
    {.Type = SpeedCheckBeaconType, .Signal = 0, .Distance = 0, .Optional = 0},
    {.Type = SignalBeaconType, .Signal = StopAspect, .Distance = 0, .Optional = 0},
    {.Type = SignalBeaconType, .Signal = 3, .Distance = 0, .Optional = 0},
};
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(SpeedCode, OutOfService, ::testing::ValuesIn(OutOfServiceBeacons),
                         [](const auto& test) {
                             // Optional is in the name because the speed check rows, with 30 and
                             // 0, are otherwise the same and GoogleTest needs distinct names.
                             return "Type" + Number(test.param.Type) + "Signal" +
                                    Number(test.param.Signal) + "Optional" +
                                    Number(test.param.Optional);
                         });
// clang-format on

}  // namespace
}  // namespace cabatc::test
