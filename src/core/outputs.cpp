#include "core/outputs.h"

namespace cabatc {

namespace {

void WritePanel(const PluginState& s, int32_t* __restrict panel) {
    panel[PanelIndex(PanelDark0)] = 0;
    panel[PanelIndex(PanelDark1)] = 0;
    panel[PanelIndex(PanelDark2)] = 0;
    panel[PanelIndex(PanelAtcCode)] = s.AtcIndication;
    panel[PanelIndex(PanelAtcCodeRepeat)] = s.AtcIndication;
    panel[PanelIndex(PanelWiper)] = s.WiperPosition;
    panel[PanelIndex(PanelDoorClosedLamp)] = s.DoorClosedLamp;
    panel[PanelIndex(PanelBrakeLamp)] = s.BrakeLamp;
    panel[PanelIndex(PanelBcPressureLamp)] = s.BcPressureLamp;
    panel[PanelIndex(PanelSignalAlarmLamp)] = s.SignalAlarmActive;
    panel[PanelIndex(PanelAtcInService)] = s.AtcPowered;
    for (int car = 0; car < CarCount; ++car) {
        panel[PanelMap[PanelCarDoor1 + car].index] = s.CarDoorLamp[car];
    }
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (panel != nullptr) {
        WritePanel(s, panel);
    }
    if (sound != nullptr) {
        for (int output = 0; output < SoundOutputCount; ++output) {
            sound[SoundMap[output].index] = s.SoundCommand[output];
        }
    }
    for (int32_t& command : s.SoundCommand) {
        command = SoundContinue;
    }
}

}  // namespace cabatc
