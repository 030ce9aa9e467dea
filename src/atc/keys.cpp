#include "atc/keys.h"

#include "atc/brake.h"
#include "atc/speed_code.h"
#include "core/arithmetic.h"

namespace cabatc {

namespace {
constexpr int32_t PermissionLimit = LimitOfCode(Indication25);  // km/h
}  // namespace

// Three tests in this order, each on the state the one before it left.
void ConfirmKeyPressed(PluginState& s) {
    if (s.AtcPowered == 0) {
        return;
    }
    // Permission: handle at the highest service notch, standing, after a stop aspect.
    if (s.BrakeNotch == WrapSub(s.EmergencyNotch, 1) && AtStandstill(s.Speed) && s.PreviousSignalAspect == StopAspect) {
        s.AtcBrakeDemand = BrakeDemandNone;
        s.AtcIndication = Indication25;
        s.IndicationMemory = Indication25;
        s.AtcSpeedLimit = PermissionLimit;
    }
    // Acknowledgement.
    if (AtStandstill(s.Speed)) {
        ResetSignalAlarm(s);
    }
    // Release to the unrestricted code.
    if (s.SignalAspect > StopAspect && AtStandstill(s.Speed)) {
        s.PreviousSignalAspect = ClearAspect;
        s.AtcBrakeDemand = BrakeDemandNone;
        ShowSpeedCode(s, IndicationNoRestriction, UnrestrictedLimit);
    }
}

void AtcSwitchKeyPressed(PluginState& s) {
    if (s.AtcSwitchHeld == 1) {
        return;
    }
    s.AtcSwitchHeld = 1;  // a press is spent even when it changes nothing
    if (s.AtcPowered == 0) {
        s.AtcPowered = 1;
        s.AtcIndication = IndicationSwitchedOn;
        s.IndicationMemory = IndicationSwitchedOn;
        s.AtcBrakeDemand = BrakeDemandEmergency;
        StartSignalAlarm(s);
    } else if (AtStandstill(s.Speed)) {
        s.AtcPowered = 0;
        s.AtcIndication = IndicationOutOfService;
        s.IndicationMemory = IndicationOutOfService;
        s.AtcBrakeDemand = BrakeDemandNone;
        ResetSignalAlarm(s);
    }
}

void AtcSwitchKeyReleased(PluginState& s) { s.AtcSwitchHeld = 0; }

void PowerBuzzerUpdate(PluginState& s, int32_t notch) {
    if (s.AtcPowered == 0 && s.PowerBuzzerActive == 0 && notch > BuzzerFreeNotch) {
        s.SoundCommand[PowerBuzzerSound] = SoundLoop;
        s.PowerBuzzerActive = 1;
    }
    if (s.AtcPowered == 0 && s.PowerBuzzerActive == 1 && notch <= BuzzerFreeNotch) {
        s.SoundCommand[PowerBuzzerSound] = SoundStop;
        s.SoundCommand[PowerBuzzerEndSound] = SoundPlayOnce;
        s.PowerBuzzerActive = 0;
    }
}

}  // namespace cabatc
