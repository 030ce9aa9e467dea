#include "atc/speed_code.h"

namespace cabatc {

namespace {

enum class BeaconCondition : uint8_t {
    Always,
    PreviousAspectDiffers,  // acts only if PreviousSignalAspect is not the beacon's Signal
};

struct CodeBeaconRow {
    BeaconCondition condition;
    int32_t code;
    int32_t limit;  // km/h
    bool resetsAlarm;
};

constexpr int CodeBeaconTypes = 3;
constexpr int CodeBeaconSignals = 5;  // aspects 0 to 4

// Row [type][signal].
constexpr CodeBeaconRow CodeBeaconTable[CodeBeaconTypes][CodeBeaconSignals] = {
    {
        {BeaconCondition::Always, IndicationStop, 0, false},
        {BeaconCondition::Always, Indication25, 25, false},
        {BeaconCondition::Always, Indication55, 55, false},
        {BeaconCondition::Always, Indication85, 85, false},
        {BeaconCondition::Always, IndicationNoRestriction, UnrestrictedLimit, false},
    },
    {
        {BeaconCondition::Always, Indication25, 25, false},
        {BeaconCondition::Always, Indication25, 25, false},
        {BeaconCondition::PreviousAspectDiffers, Indication65, 65, true},
        {BeaconCondition::PreviousAspectDiffers, Indication95, 95, true},
        {BeaconCondition::Always, IndicationNoRestriction, UnrestrictedLimit, true},
    },
    {
        {BeaconCondition::Always, Indication40, 40, false},
        {BeaconCondition::Always, Indication40, 40, false},
        {BeaconCondition::PreviousAspectDiffers, Indication75, 75, true},
        {BeaconCondition::PreviousAspectDiffers, IndicationNoRestriction, UnrestrictedLimit, true},
        {BeaconCondition::Always, IndicationNoRestriction, UnrestrictedLimit, true},
    },
};

void RecordAspect(PluginState& s, int32_t signal) {
    s.PreviousSignalAspect = s.SignalAspect;
    s.SignalAspect = signal;
}

}  // namespace

void ShowSpeedCode(PluginState& s, int32_t code, int32_t limit) {
    s.AtcIndication = code;
    if (s.IndicationMemory != code) {
        s.IndicationChimeSound = SoundPlayOnce;
    }
    s.IndicationMemory = code;
    s.AtcSpeedLimit = limit;
}

void StartSignalAlarm(PluginState& s) {
    s.SignalAlarmSound = SoundLoop;
    s.SignalAlarmActive = 1;
}

void ResetSignalAlarm(PluginState& s) {
    if (s.SignalAlarmActive == 1) {
        s.SignalAlarmSound = SoundStop;
        s.AlarmResetSound = SoundPlayOnce;
        s.SignalAlarmActive = 0;
    }
}

void AtcStartUp(PluginState& s, int32_t code) {
    // The alarm is silenced without the reset sound; the limit and the
    // aspects are kept.
    if (code == StartServiceBrake) {
        s.AtcIndication = IndicationNoRestriction;
        s.IndicationMemory = IndicationNoRestriction;
        s.SignalAlarmSound = SoundStop;
        s.SignalAlarmActive = 0;
        s.AtcPowered = 1;
    } else if (code == StartEmergencyBrake || code == StartHandlesRemoved) {
        s.AtcIndication = IndicationOutOfService;
        s.IndicationMemory = IndicationOutOfService;
        s.SignalAlarmSound = SoundStop;
        s.SignalAlarmActive = 0;
    }
}

void CodeBeacon(PluginState& s, int32_t type, int32_t signal) {
    if (s.AtcPowered == 0) {
        return;
    }
    if (type < 0 || type >= CodeBeaconTypes || signal < 0 || signal >= CodeBeaconSignals) {
        return;
    }
    const CodeBeaconRow& row = CodeBeaconTable[type][signal];
    if (row.condition == BeaconCondition::PreviousAspectDiffers &&
        s.PreviousSignalAspect == signal) {
        return;
    }
    ShowSpeedCode(s, row.code, row.limit);
    if (row.resetsAlarm) {
        ResetSignalAlarm(s);
    }
}

void SignalBeacon(PluginState& s, int32_t signal) {
    if (s.AtcPowered == 0) {
        return;
    }
    RecordAspect(s, signal);
    if (signal == StopAspect) {
        if (s.SignalAlarmActive == 0) {
            StartSignalAlarm(s);
        }
    } else {
        ResetSignalAlarm(s);
    }
}

// Recorded in and out of service; never touches the alarm or the code.
void SetSignal(PluginState& s, int32_t signal) { RecordAspect(s, signal); }

}  // namespace cabatc
