#include "atc/brake.h"

#include "core/arithmetic.h"

namespace cabatc {

namespace {

void StartBrakeAlarm(PluginState& s) {
    if (s.AtcBrakeAlarmOn == 0) {
        s.AtcBrakeAlarmOn = 1;
        s.SoundCommand[AtcBrakeAlarmSound] = SoundLoop;
    }
}

void ReleaseDemand(PluginState& s) {
    s.AtcBrakeDemand = BrakeDemandNone;
    s.AtcBrakeAlarmOn = 0;
    s.SoundCommand[AtcBrakeAlarmSound] = SoundStop;
}

}  // namespace

// The steps run in this order and each sees what the ones before it wrote:
// a release comes after the brake of the same frame has been set, so the
// frame that ends a demand still brakes.
void AtcBrakeStep(PluginState& s) {
    const double speed = Kmh(s.Speed);

    if (s.AtcBrakeDemand == BrakeDemandNone) {
        s.BrakeOutput = s.BrakeNotch;
        if (speed > Kmh(s.AtcSpeedLimit)) {
            s.AtcBrakeDemand = s.AtcSpeedLimit > EmergencyBrakeLimit ? BrakeDemandService : BrakeDemandEmergency;
        }
    }

    if (s.SpeedCheckActive == 1) {
        // The check's upper bound is taken without wrapping: a limit of
        // 2147483647 brakes only above 2147483648 km/h.
        if (speed > Kmh(s.SpeedCheckLimit) + SpeedCheckMargin) {
            s.AtcBrakeDemand = BrakeDemandService;
        } else if (speed <= Kmh(WrapSub(s.SpeedCheckLimit, SpeedCheckClearMargin))) {
            s.AtcBrakeDemand = BrakeDemandNone;  // the alarm goes on sounding
        }
    }

    if (s.AtcBrakeDemand == BrakeDemandService) {
        s.BrakeOutput = s.MaxServiceNotch;
        StartBrakeAlarm(s);
    }
    if (s.AtcBrakeDemand == BrakeDemandEmergency) {
        s.BrakeOutput = s.EmergencyNotch;
        StartBrakeAlarm(s);
    }

    if (s.AtcBrakeDemand == BrakeDemandService && speed < Kmh(WrapSub(s.AtcSpeedLimit, ServiceReleaseMargin))) {
        ReleaseDemand(s);
    }
    if (s.AtcBrakeDemand == BrakeDemandEmergency && AtStandstill(s.Speed)) {
        ReleaseDemand(s);
    }

    // The driver's emergency position overrides a service demand.
    if (s.AtcBrakeDemand == BrakeDemandService && s.BrakeNotch == s.EmergencyNotch) {
        s.BrakeOutput = s.EmergencyNotch;
    }
}

void SpeedCheckBeacon(PluginState& s, int32_t optional) {
    if (s.AtcPowered == 0) {
        return;
    }
    s.SpeedCheckLimit = optional;
    s.SpeedCheckActive = optional > 0 ? 1 : 0;
}

}  // namespace cabatc
