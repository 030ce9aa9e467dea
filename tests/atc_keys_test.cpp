// The driver's ATC keys and the power buzzer, through the entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atc/brake.h"
#include "atc/speed_code.h"
#include "harness.h"

namespace cabatc::test {
namespace {

constexpr int32_t NotchCount = 8;
constexpr int32_t Service = NotchCount;
constexpr int32_t Emergency = NotchCount + 1;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The brake fields that belong to the brake step; the keys leave them alone.
struct BrakeStepFields {
    int32_t BrakeOutput;
    int32_t AtcBrakeAlarmOn;
    int32_t AtcBrakeAlarmSound;
    int32_t SpeedCheckActive;
    int32_t SpeedCheckLimit;
    bool operator==(const BrakeStepFields&) const = default;
};

BrakeStepFields BrakeStepFieldsOf(const PluginState& s) {
    return {s.BrakeOutput, s.AtcBrakeAlarmOn, s.SoundCommand[AtcBrakeAlarmSound], s.SpeedCheckActive,
            s.SpeedCheckLimit};
}

void SetBrakeStepFields(PluginState& s, const BrakeStepFields& f) {
    s.BrakeOutput = f.BrakeOutput;
    s.AtcBrakeAlarmOn = f.AtcBrakeAlarmOn;
    s.SoundCommand[AtcBrakeAlarmSound] = f.AtcBrakeAlarmSound;
    s.SpeedCheckActive = f.SpeedCheckActive;
    s.SpeedCheckLimit = f.SpeedCheckLimit;
}

constexpr BrakeStepFields Marked{
    .BrakeOutput = 77, .AtcBrakeAlarmOn = 1, .AtcBrakeAlarmSound = -123, .SpeedCheckActive = 1, .SpeedCheckLimit = 300};

// --- Confirmation key -----------------------------------------------------

struct ConfirmCase {
    const char* name;
    int32_t powered;
    float speed;  // of the last frame
    int32_t notch;
    int32_t previousAspect;
    int32_t aspect;
    int32_t shownCode;  // shown and remembered before the press
    int32_t alarmOn;
    // after the press (the demand was 2, the limit 65 km/h)
    int32_t demand;
    int32_t code;
    int32_t limit;
    int32_t previousAspectAfter;
    bool chime;
    bool alarmReset;
};

class ConfirmKeyCases : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmKeyCases, PermissionAcknowledgementRelease) {
    const ConfirmCase& c = GetParam();
    Harness h;
    h.Start(NotchCount, StartServiceBrake);
    h.s.AtcSpeedLimit = 65;
    h.Frame(c.speed, 1000);
    h.s.AtcPowered = c.powered;
    h.s.AtcIndication = c.shownCode;
    h.s.IndicationMemory = c.shownCode;
    h.s.SignalAspect = c.aspect;
    h.s.PreviousSignalAspect = c.previousAspect;
    h.s.SignalAlarmActive = c.alarmOn;
    h.s.AtcBrakeDemand = BrakeDemandEmergency;
    SetBrakeStepFields(h.s, Marked);
    SetBrake(h.s, c.notch);

    h.Press(AtcConfirmKey);
    EXPECT_EQ(h.s.AtcBrakeDemand, c.demand);
    EXPECT_EQ(h.s.AtcIndication, c.code);
    EXPECT_EQ(h.s.AtcSpeedLimit, c.limit);
    EXPECT_EQ(h.s.PreviousSignalAspect, c.previousAspectAfter);
    EXPECT_EQ(h.s.SignalAspect, c.aspect);
    EXPECT_EQ(h.s.SignalAlarmActive, c.alarmReset ? 0 : c.alarmOn);
    EXPECT_EQ(BrakeStepFieldsOf(h.s), Marked);

    h.Frame(c.speed, 1020);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], c.code);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], c.chime ? SoundPlayOnce : SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], c.alarmReset ? SoundStop : SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], c.alarmReset ? SoundPlayOnce : SoundContinue);
}

// clang-format off
const ConfirmCase ConfirmCases[] = {
    {.name = "MovingDoesNothing", .powered = 1, .speed = 10.0F, .notch = Service,
     .previousAspect = StopAspect, .aspect = 2, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = false},
    {.name = "NanSpeedIsNoStandstill", .powered = 1, .speed = NaN, .notch = Service,
     .previousAspect = StopAspect, .aspect = 2, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = false},
    {.name = "OutOfServiceDoesNothing", .powered = 0, .speed = 0.0F, .notch = Service,
     .previousAspect = StopAspect, .aspect = 2, .shownCode = IndicationOutOfService, .alarmOn = 1,
     .demand = 2, .code = IndicationOutOfService, .limit = 65,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = false},
    {.name = "PermissionAfterStopAspect", .powered = 1, .speed = 0.0F, .notch = Service,
     .previousAspect = StopAspect, .aspect = StopAspect, .shownCode = Indication65, .alarmOn = 1,
     .demand = 0, .code = Indication25, .limit = 25,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = true},
    // The permission remembers Indication25, so the release to IndicationNoRestriction chimes.
    {.name = "PermissionThenRelease", .powered = 1, .speed = 0.0F, .notch = Service,
     .previousAspect = StopAspect, .aspect = 2, .shownCode = IndicationNoRestriction, .alarmOn = 0,
     .demand = 0, .code = IndicationNoRestriction, .limit = UnrestrictedLimit,
     .previousAspectAfter = ClearAspect, .chime = true, .alarmReset = false},
    {.name = "EmergencyNotchOnlyAcknowledges", .powered = 1, .speed = 0.0F, .notch = Emergency,
     .previousAspect = StopAspect, .aspect = StopAspect, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = true},
    {.name = "LowerNotchOnlyAcknowledges", .powered = 1, .speed = 0.0F, .notch = Service - 1,
     .previousAspect = StopAspect, .aspect = StopAspect, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = StopAspect, .chime = false, .alarmReset = true},
    {.name = "NoPermissionWithoutStopAspectBefore", .powered = 1, .speed = 0.0F, .notch = Service,
     .previousAspect = 1, .aspect = StopAspect, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = 1, .chime = false, .alarmReset = true},
    {.name = "ReleaseWithCodeZeroShownHasNoChime", .powered = 1, .speed = 0.0F, .notch = 2,
     .previousAspect = 3, .aspect = 2, .shownCode = IndicationNoRestriction, .alarmOn = 0,
     .demand = 0, .code = IndicationNoRestriction, .limit = UnrestrictedLimit,
     .previousAspectAfter = ClearAspect, .chime = false, .alarmReset = false},
    {.name = "NegativeSpeedIsAStandstill", .powered = 1, .speed = -0.5F, .notch = Service,
     .previousAspect = StopAspect, .aspect = 2, .shownCode = Indication65, .alarmOn = 1,
     .demand = 0, .code = IndicationNoRestriction, .limit = UnrestrictedLimit,
     .previousAspectAfter = ClearAspect, .chime = true, .alarmReset = true},
    {.name = "MinusZeroIsAStandstill", .powered = 1, .speed = -0.0F, .notch = 2,
     .previousAspect = 1, .aspect = 1, .shownCode = Indication65, .alarmOn = 1,
     .demand = 0, .code = IndicationNoRestriction, .limit = UnrestrictedLimit,
     .previousAspectAfter = ClearAspect, .chime = true, .alarmReset = true},
    {.name = "NegativeAspectDoesNotRelease", .powered = 1, .speed = 0.0F, .notch = 2,
     .previousAspect = 1, .aspect = -1, .shownCode = Indication65, .alarmOn = 1,
     .demand = 2, .code = Indication65, .limit = 65,
     .previousAspectAfter = 1, .chime = false, .alarmReset = true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Atc, ConfirmKeyCases, ::testing::ValuesIn(ConfirmCases),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Switch key -----------------------------------------------------------

enum class Op { Frame, Press, Release };

struct LatchStep {
    Op op;
    float speed;  // for frames
    int32_t powered;
    int32_t code;
    int32_t demand;
};

TEST(AtcSwitchKey, LatchesUntilReleasedAndSwitchesOffOnlyAtStandstill) {
    // clang-format off
    const LatchStep steps[] = {
        {.op = Op::Frame, .speed = 0.0F, .powered = 0, .code = IndicationOutOfService, .demand = 0},
        // Into service at standstill.
        {.op = Op::Press, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 2},
        // Held: does not switch off.
        {.op = Op::Press, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 2},
        {.op = Op::Frame, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Press, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Release, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Frame, .speed = 30.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        // Moving: nothing, yet the press is spent.
        {.op = Op::Press, .speed = 30.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Frame, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Press, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Release, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        {.op = Op::Frame, .speed = -0.5F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
        // A negative speed is a standstill.
        {.op = Op::Press, .speed = -0.5F, .powered = 0, .code = IndicationOutOfService, .demand = 0},
        // Held: does not switch back on.
        {.op = Op::Press, .speed = -0.5F, .powered = 0, .code = IndicationOutOfService, .demand = 0},
        {.op = Op::Release, .speed = 0.0F, .powered = 0, .code = IndicationOutOfService, .demand = 0},
        {.op = Op::Frame, .speed = 40.0F, .powered = 0, .code = IndicationOutOfService, .demand = 0},
        // Into service while moving.
        {.op = Op::Press, .speed = 40.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 2},
        {.op = Op::Frame, .speed = 20.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 2},
        {.op = Op::Frame, .speed = 0.0F, .powered = 1, .code = IndicationSwitchedOn, .demand = 0},
    };
    // clang-format on
    Harness h;
    h.Start(NotchCount, StartEmergencyBrake);
    h.s.AtcSpeedLimit = 250;
    SetSignal(h.s, 1);
    SetSignal(h.s, 3);
    int32_t time = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const LatchStep& step = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i);
        switch (step.op) {
            case Op::Frame:
                h.Frame(step.speed, time += 20);
                break;
            case Op::Press: {
                // Marked brake-step fields show any write; the real ones go back after.
                const BrakeStepFields real = BrakeStepFieldsOf(h.s);
                SetBrakeStepFields(h.s, Marked);
                h.Press(AtcSwitchKey);
                EXPECT_EQ(BrakeStepFieldsOf(h.s), Marked);
                SetBrakeStepFields(h.s, real);
                break;
            }
            case Op::Release:
                h.Release(AtcSwitchKey);
                break;
        }
        EXPECT_EQ(h.s.AtcPowered, step.powered);
        EXPECT_EQ(h.s.AtcIndication, step.code);
        EXPECT_EQ(h.s.AtcBrakeDemand, step.demand);
    }
    // Neither direction touches the limit or the aspects.
    EXPECT_EQ(h.s.AtcSpeedLimit, 250);
    EXPECT_EQ(h.s.SignalAspect, 3);
    EXPECT_EQ(h.s.PreviousSignalAspect, 1);
}

TEST(AtcSwitchKey, IntoServiceWhileMovingBrakesAndRingsUntilStandstill) {
    Harness h;
    h.Start(NotchCount, StartEmergencyBrake);
    h.s.AtcSpeedLimit = 250;
    SetBrake(h.s, 2);
    int32_t time = 0;
    h.Frame(40.0F, time += 20);
    h.Press(AtcSwitchKey);

    EXPECT_EQ(h.Frame(40.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], IndicationSwitchedOn);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcInService)], 1);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 1);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundLoop);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);

    EXPECT_EQ(h.Frame(0.01F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundStop);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);
}

// With no limit set since loading, switching in at a standstill brakes one
// frame, and every later motion brings the emergency brake back until a code
// beacon sets a limit.
TEST(AtcSwitchKey, IntoServiceWithoutALimitBrakesEveryMotion) {
    Harness h;
    h.Start(NotchCount, StartEmergencyBrake);
    SetBrake(h.s, 2);
    int32_t time = 0;
    h.Frame(0.0F, time += 20);
    h.Press(AtcSwitchKey);
    h.Release(AtcSwitchKey);

    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundStop);  // raised and released at once
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);
    EXPECT_EQ(h.Frame(0.5F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);

    h.Beacon(CodeBeacon0, ClearAspect);
    EXPECT_EQ(h.Frame(0.5F, time += 20).Brake, 2);
}

TEST(AtcSwitchKey, OutOfServiceKeepsTheLimitEnforcedAndResetsTheAlarm) {
    Harness h;
    h.Start(NotchCount, StartServiceBrake);
    SetBrake(h.s, 2);
    h.Beacon(CodeBeacon0, 2);                // 55 km/h
    h.Beacon(SignalBeaconType, StopAspect);  // the alarm rings
    int32_t time = 0;
    h.Frame(0.0F, time += 20);

    h.Press(AtcSwitchKey);
    h.Release(AtcSwitchKey);
    h.Frame(0.0F, time += 20);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcCode)], IndicationOutOfService);
    EXPECT_EQ(h.panel[PanelIndex(PanelAtcInService)], 0);
    EXPECT_EQ(h.panel[PanelIndex(PanelSignalAlarmLamp)], 0);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundStop);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundPlayOnce);
    EXPECT_EQ(h.sound[SoundIndex(IndicationChimeSound)], SoundContinue);

    EXPECT_EQ(h.Frame(56.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);

    // In again (the alarm rings), acknowledged, out again: no reset sound.
    h.Press(AtcSwitchKey);
    h.Release(AtcSwitchKey);
    h.Frame(0.0F, time += 20);
    h.Press(AtcConfirmKey);
    h.Frame(0.0F, time += 20);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundPlayOnce);
    h.Press(AtcSwitchKey);
    h.Frame(0.0F, time += 20);
    EXPECT_EQ(h.s.AtcPowered, 0);
    EXPECT_EQ(h.sound[SoundIndex(SignalAlarmSound)], SoundContinue);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundContinue);
}

// A service demand that outlives a drop of the limit to 0 holds at a
// standstill; the confirmation key clears it, and the alarm goes on sounding
// until a later demand ends on its own.
TEST(AtcKeys, ClearedDemandLeavesTheAlarmSounding) {
    Harness h;
    h.Start(NotchCount, StartServiceBrake);
    SetBrake(h.s, 2);
    h.Beacon(CodeBeacon0, 2);  // 55 km/h
    int32_t time = 0;
    EXPECT_EQ(h.Frame(60.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    h.Beacon(CodeBeacon0, StopAspect);  // stop, 0 km/h
    EXPECT_EQ(h.Frame(30.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Service);

    h.Press(AtcConfirmKey);  // the aspect ahead is clear: released to 250 km/h
    EXPECT_EQ(h.s.AtcBrakeDemand, 0);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundContinue);
    EXPECT_EQ(h.s.AtcBrakeAlarmOn, 1);

    EXPECT_EQ(h.Frame(251.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundContinue);  // not restarted
    EXPECT_EQ(h.Frame(244.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundStop);
    EXPECT_EQ(h.s.AtcBrakeAlarmOn, 0);
}

// --- Power buzzer ---------------------------------------------------------

enum class BuzzerOp { Power, SwitchPress, SwitchRelease, Frame };

struct BuzzerStep {
    BuzzerOp op;
    int32_t notch = 0;      // for Power
    int32_t loopSound = 0;  // sound index 7, for Frame
    int32_t endSound = 0;   // sound index 8, for Frame
};

struct BuzzerCase {
    const char* name;
    int32_t startCode;
    std::vector<BuzzerStep> steps;
};

class PowerBuzzer : public ::testing::TestWithParam<BuzzerCase> {};

TEST_P(PowerBuzzer, Sequence) {
    const BuzzerCase& c = GetParam();
    Harness h;
    h.Start(NotchCount, c.startCode);
    int32_t time = 0;
    h.Frame(0.0F, time += 20);  // flushes the load-time sound commands
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const BuzzerStep& step = c.steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i);
        switch (step.op) {
            case BuzzerOp::Power:
                SetPower(h.s, step.notch);
                break;
            case BuzzerOp::SwitchPress:
                h.Press(AtcSwitchKey);
                break;
            case BuzzerOp::SwitchRelease:
                h.Release(AtcSwitchKey);
                break;
            case BuzzerOp::Frame:
                h.Frame(0.0F, time += 20);
                EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerSound)], step.loopSound);
                EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerEndSound)], step.endSound);
                break;
        }
    }
}

BuzzerStep Power(int32_t notch) { return {.op = BuzzerOp::Power, .notch = notch}; }
BuzzerStep Frame(int32_t loopSound, int32_t endSound) {
    return {.op = BuzzerOp::Frame, .loopSound = loopSound, .endSound = endSound};
}
const BuzzerStep SwitchPress{.op = BuzzerOp::SwitchPress};
const BuzzerStep SwitchRelease{.op = BuzzerOp::SwitchRelease};

// clang-format off
const BuzzerCase BuzzerCases[] = {
    {.name = "OutOfServiceAboveNotchTwoUntilBelowThree",
     .startCode = StartEmergencyBrake,
     .steps = {Power(3), Frame(SoundLoop, SoundContinue),
               Power(5), Frame(SoundContinue, SoundContinue),
               Power(2), Frame(SoundStop, SoundPlayOnce),
               Power(1), Frame(SoundContinue, SoundContinue),
               Power(-1), Frame(SoundContinue, SoundContinue),
               // Up and down between two frames: only the stop and the end sound go out.
               Power(3), Power(2), Frame(SoundStop, SoundPlayOnce)}},
    {.name = "KeepsSoundingWhileInService",
     .startCode = StartEmergencyBrake,
     .steps = {Power(4), Frame(SoundLoop, SoundContinue),
               SwitchPress, SwitchRelease,
               Power(0), Frame(SoundContinue, SoundContinue),
               SwitchPress, SwitchRelease, Frame(SoundContinue, SoundContinue),
               Power(1), Frame(SoundStop, SoundPlayOnce)}},
    {.name = "SwitchedOffAtNotchFourWaitsForTheNextSetPower",
     .startCode = StartServiceBrake,
     .steps = {Power(4), Frame(SoundContinue, SoundContinue),
               SwitchPress, SwitchRelease, Frame(SoundContinue, SoundContinue),
               Power(4), Frame(SoundLoop, SoundContinue)}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Atc, PowerBuzzer, ::testing::ValuesIn(BuzzerCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace cabatc::test
