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
constexpr int32_t ConfirmKey = 0;
constexpr int32_t SwitchKey = 11;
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

constexpr BrakeStepFields Marked{77, 1, -123, 1, 300};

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
    h.Start(NotchCount, 0);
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

    h.Press(ConfirmKey);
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

const ConfirmCase ConfirmCases[] = {
    // name, powered, speed, notch, prev, aspect, shown, alarm ->
    //   demand, code, limit, prev after, chime, alarm reset
    {"MovingDoesNothing", 1, 10.0F, Service, 0, 2, 8, 1, 2, 8, 65, 0, false, false},
    {"NanSpeedIsNoStandstill", 1, NaN, Service, 0, 2, 8, 1, 2, 8, 65, 0, false, false},
    {"OutOfServiceDoesNothing", 0, 0.0F, Service, 0, 2, 12, 1, 2, 12, 65, 0, false, false},
    {"PermissionAfterStopAspect", 1, 0.0F, Service, 0, 0, 8, 1, 0, 5, 25, 0, false, true},
    // The permission remembers code 5, so the release to code 0 chimes.
    {"PermissionThenRelease", 1, 0.0F, Service, 0, 2, 0, 0, 0, 0, 250, 4, true, false},
    {"EmergencyNotchOnlyAcknowledges", 1, 0.0F, Emergency, 0, 0, 8, 1, 2, 8, 65, 0, false, true},
    {"LowerNotchOnlyAcknowledges", 1, 0.0F, Service - 1, 0, 0, 8, 1, 2, 8, 65, 0, false, true},
    {"NoPermissionWithoutStopAspectBefore", 1, 0.0F, Service, 1, 0, 8, 1, 2, 8, 65, 1, false,
     true},
    {"ReleaseWithCodeZeroShownHasNoChime", 1, 0.0F, 2, 3, 2, 0, 0, 0, 0, 250, 4, false, false},
    {"NegativeSpeedIsAStandstill", 1, -0.5F, Service, 0, 2, 8, 1, 0, 0, 250, 4, true, true},
    {"MinusZeroIsAStandstill", 1, -0.0F, 2, 1, 1, 8, 1, 0, 0, 250, 4, true, true},
    {"NegativeAspectDoesNotRelease", 1, 0.0F, 2, 1, -1, 8, 1, 2, 8, 65, 1, false, true},
};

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
    const LatchStep steps[] = {
        {Op::Frame, 0.0F, 0, 12, 0},
        {Op::Press, 0.0F, 1, 1, 2},  // into service at standstill
        {Op::Press, 0.0F, 1, 1, 2},  // held: does not switch off
        {Op::Frame, 0.0F, 1, 1, 0},
        {Op::Press, 0.0F, 1, 1, 0},
        {Op::Release, 0.0F, 1, 1, 0},
        {Op::Frame, 30.0F, 1, 1, 0},
        {Op::Press, 30.0F, 1, 1, 0},  // moving: nothing, yet the press is spent
        {Op::Frame, 0.0F, 1, 1, 0},
        {Op::Press, 0.0F, 1, 1, 0},
        {Op::Release, 0.0F, 1, 1, 0},
        {Op::Frame, -0.5F, 1, 1, 0},
        {Op::Press, -0.5F, 0, 12, 0},  // a negative speed is a standstill
        {Op::Press, -0.5F, 0, 12, 0},  // held: does not switch back on
        {Op::Release, 0.0F, 0, 12, 0},
        {Op::Frame, 40.0F, 0, 12, 0},
        {Op::Press, 40.0F, 1, 1, 2},  // into service while moving
        {Op::Frame, 20.0F, 1, 1, 2},
        {Op::Frame, 0.0F, 1, 1, 0},
    };
    Harness h;
    h.Start(NotchCount, 1);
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
                h.Press(SwitchKey);
                EXPECT_EQ(BrakeStepFieldsOf(h.s), Marked);
                SetBrakeStepFields(h.s, real);
                break;
            }
            case Op::Release:
                h.Release(SwitchKey);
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
    h.Start(NotchCount, 1);
    h.s.AtcSpeedLimit = 250;
    SetBrake(h.s, 2);
    int32_t time = 0;
    h.Frame(40.0F, time += 20);
    h.Press(SwitchKey);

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
    h.Start(NotchCount, 1);
    SetBrake(h.s, 2);
    int32_t time = 0;
    h.Frame(0.0F, time += 20);
    h.Press(SwitchKey);
    h.Release(SwitchKey);

    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundStop);  // raised and released at once
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);
    EXPECT_EQ(h.Frame(0.5F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Emergency);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, 2);

    h.Beacon(0, 4);
    EXPECT_EQ(h.Frame(0.5F, time += 20).Brake, 2);
}

TEST(AtcSwitchKey, OutOfServiceKeepsTheLimitEnforcedAndResetsTheAlarm) {
    Harness h;
    h.Start(NotchCount, 0);
    SetBrake(h.s, 2);
    h.Beacon(0, 2);  // 55 km/h
    h.Beacon(6, 0);  // the alarm rings
    int32_t time = 0;
    h.Frame(0.0F, time += 20);

    h.Press(SwitchKey);
    h.Release(SwitchKey);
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
    h.Press(SwitchKey);
    h.Release(SwitchKey);
    h.Frame(0.0F, time += 20);
    h.Press(ConfirmKey);
    h.Frame(0.0F, time += 20);
    EXPECT_EQ(h.sound[SoundIndex(AlarmResetSound)], SoundPlayOnce);
    h.Press(SwitchKey);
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
    h.Start(NotchCount, 0);
    SetBrake(h.s, 2);
    h.Beacon(0, 2);  // 55 km/h
    int32_t time = 0;
    EXPECT_EQ(h.Frame(60.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    h.Beacon(0, 0);  // stop, 0 km/h
    EXPECT_EQ(h.Frame(30.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Service);
    EXPECT_EQ(h.Frame(0.0F, time += 20).Brake, Service);

    h.Press(ConfirmKey);  // the aspect ahead is clear: released to 250 km/h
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
    int32_t notch;       // for Power
    int32_t loopSound;   // sound index 7, for Frame
    int32_t endSound;    // sound index 8, for Frame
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
                h.Press(SwitchKey);
                break;
            case BuzzerOp::SwitchRelease:
                h.Release(SwitchKey);
                break;
            case BuzzerOp::Frame:
                h.Frame(0.0F, time += 20);
                EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerSound)], step.loopSound);
                EXPECT_EQ(h.sound[SoundIndex(PowerBuzzerEndSound)], step.endSound);
                break;
        }
    }
}

constexpr int32_t Loop = SoundLoop;
constexpr int32_t Stop = SoundStop;
constexpr int32_t Once = SoundPlayOnce;
constexpr int32_t Cont = SoundContinue;

BuzzerStep Power(int32_t notch) { return {BuzzerOp::Power, notch, 0, 0}; }
BuzzerStep Frame(int32_t loopSound, int32_t endSound) {
    return {BuzzerOp::Frame, 0, loopSound, endSound};
}
const BuzzerStep SwitchPress{BuzzerOp::SwitchPress, 0, 0, 0};
const BuzzerStep SwitchRelease{BuzzerOp::SwitchRelease, 0, 0, 0};

const BuzzerCase BuzzerCases[] = {
    {"OutOfServiceAboveNotchTwoUntilBelowThree",
     1,
     {Power(3), Frame(Loop, Cont), Power(5), Frame(Cont, Cont), Power(2), Frame(Stop, Once),
      Power(1), Frame(Cont, Cont), Power(-1), Frame(Cont, Cont),
      // Up and down between two frames: only the stop and the end sound go out.
      Power(3), Power(2), Frame(Stop, Once)}},
    {"KeepsSoundingWhileInService",
     1,
     {Power(4), Frame(Loop, Cont), SwitchPress, SwitchRelease, Power(0), Frame(Cont, Cont),
      SwitchPress, SwitchRelease, Frame(Cont, Cont), Power(1), Frame(Stop, Once)}},
    {"SwitchedOffAtNotchFourWaitsForTheNextSetPower",
     0,
     {Power(4), Frame(Cont, Cont), SwitchPress, SwitchRelease, Frame(Cont, Cont), Power(4),
      Frame(Loop, Cont)}},
};

INSTANTIATE_TEST_SUITE_P(Atc, PowerBuzzer, ::testing::ValuesIn(BuzzerCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace cabatc::test
