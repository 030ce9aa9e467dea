#include "atc/speed_code.h"

namespace cabatc {

namespace {

// The code-beacon table with the limit of each row's code, read from the
// contract when the library is compiled.
struct CodeBeaconAction {
    BeaconCondition condition;
    int32_t code;
    int32_t limit;  // km/h
    bool resetsAlarm;
};
struct CodeBeaconActionTable {
    CodeBeaconAction row[CodeBeaconTypes][CodeBeaconSignals];
};
constexpr CodeBeaconActionTable CodeBeaconActions = [] {
    CodeBeaconActionTable table{};
    for (int type = 0; type < CodeBeaconTypes; ++type) {
        for (int signal = 0; signal < CodeBeaconSignals; ++signal) {
            const CodeBeaconRow& row = CodeBeaconTable[type][signal];
            table.row[type][signal] = {row.condition, row.code, LimitOfCode(row.code), row.resetsAlarm};
        }
    }
    return table;
}();

void RecordAspect(PluginState& s, int32_t signal) {
    s.PreviousSignalAspect = s.SignalAspect;
    s.SignalAspect = signal;
}

}  // namespace

void ShowSpeedCode(PluginState& s, int32_t code, int32_t limit) {
    s.AtcIndication = code;
    if (s.IndicationMemory != code) {
        s.SoundCommand[IndicationChimeSound] = SoundPlayOnce;
    }
    s.IndicationMemory = code;
    s.AtcSpeedLimit = limit;
}

void StartSignalAlarm(PluginState& s) {
    s.SoundCommand[SignalAlarmSound] = SoundLoop;
    s.SignalAlarmActive = 1;
}

void ResetSignalAlarm(PluginState& s) {
    if (s.SignalAlarmActive == 1) {
        s.SoundCommand[SignalAlarmSound] = SoundStop;
        s.SoundCommand[AlarmResetSound] = SoundPlayOnce;
        s.SignalAlarmActive = 0;
    }
}

void AtcStartUp(PluginState& s, int32_t code) {
    // The alarm is silenced without the reset sound; the limit and the
    // aspects are kept.
    if (code == StartServiceBrake) {
        s.AtcIndication = IndicationNoRestriction;
        s.IndicationMemory = IndicationNoRestriction;
        s.SoundCommand[SignalAlarmSound] = SoundStop;
        s.SignalAlarmActive = 0;
        s.AtcPowered = 1;
    } else if (code == StartEmergencyBrake || code == StartHandlesRemoved) {
        s.AtcIndication = IndicationOutOfService;
        s.IndicationMemory = IndicationOutOfService;
        s.SoundCommand[SignalAlarmSound] = SoundStop;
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
    const CodeBeaconAction& row = CodeBeaconActions.row[type][signal];
    if (row.condition == BeaconCondition::PreviousAspectDiffers && s.PreviousSignalAspect == signal) {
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
