#include "core/outputs.h"

#include "core/channels.h"

namespace cabatc {

namespace {

void WritePanel(const PluginState& s, int32_t* panel) {
    panel[0] = 0;
    panel[1] = 0;
    panel[2] = 0;
    panel[PanelIndication] = s.AtcIndication;
    panel[PanelIndicationRepeat] = s.AtcIndication;
    panel[PanelWiperPosition] = s.WiperPosition;
    panel[PanelDoorClosedLamp] = s.DoorClosedLamp;
    panel[PanelBrakeLamp] = s.BrakeLamp;
    panel[PanelBcPressureLamp] = s.BcPressureLamp;
    panel[PanelSignalAlarm] = s.SignalAlarmActive;
    panel[PanelAtcPowered] = s.AtcPowered;
    for (int i = 0; i < CarCount; ++i) {
        panel[PanelCarDoorLamp0 + i] = s.CarDoorLamp[i];
    }
}

void WriteSound(const PluginState& s, int32_t* sound) {
    sound[SoundIndexSignalAlarm] = s.SignalAlarmSound;
    sound[SoundIndexAlarmReset] = s.AlarmResetSound;
    sound[SoundIndexIndicationChime] = s.IndicationChimeSound;
    sound[SoundIndexAtcBrakeAlarm] = s.AtcBrakeAlarmSound;
    sound[SoundIndexPowerBuzzer] = s.PowerBuzzerSound;
    sound[SoundIndexPowerBuzzerEnd] = s.PowerBuzzerEndSound;
    sound[SoundIndexDoorClosedChime] = s.DoorClosedChimeSound;
    for (int k = 0; k < AnnouncementCount; ++k) {
        sound[SoundIndexAnnouncement0 + k] = s.AnnouncementSound[k];
    }
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* panel, int32_t* sound) {
    if (panel != nullptr) {
        WritePanel(s, panel);
    }
    if (sound != nullptr) {
        WriteSound(s, sound);
    }
    s.SignalAlarmSound = SoundContinue;
    s.AlarmResetSound = SoundContinue;
    s.IndicationChimeSound = SoundContinue;
    s.AtcBrakeAlarmSound = SoundContinue;
    s.PowerBuzzerSound = SoundContinue;
    s.PowerBuzzerEndSound = SoundContinue;
    s.DoorClosedChimeSound = SoundContinue;
    for (int32_t& announcement : s.AnnouncementSound) {
        announcement = SoundContinue;
    }
}

}  // namespace cabatc
