#include "core/outputs.h"

#include <cstddef>
#include <cstring>

#include "core/channels.h"

namespace cabatc {

namespace {

void WritePanel(const PluginState& s, int32_t* __restrict panel) {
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
    // Eight plain widening copies: the compiler's vector form of this loop takes more instructions.
#pragma GCC unroll 8
    for (int i = 0; i < CarCount; ++i) {
        panel[PanelCarDoorLamp0 + i] = s.CarDoorLamp[i];
    }
}

// The sound command fields stand in the record in sound-map order, so each
// run of consecutive sound indexes goes out as one copy of the record's bytes.
constexpr bool NextCommand(size_t field, size_t next) { return next == field + sizeof(int32_t); }
static_assert(NextCommand(offsetof(PluginState, SignalAlarmSound), offsetof(PluginState, AlarmResetSound)) &&
              NextCommand(offsetof(PluginState, AlarmResetSound), offsetof(PluginState, IndicationChimeSound)) &&
              NextCommand(offsetof(PluginState, IndicationChimeSound), offsetof(PluginState, AtcBrakeAlarmSound)) &&
              NextCommand(offsetof(PluginState, PowerBuzzerSound), offsetof(PluginState, PowerBuzzerEndSound)) &&
              NextCommand(offsetof(PluginState, DoorClosedChimeSound), offsetof(PluginState, AnnouncementSound)));
static_assert(SoundIndexAtcBrakeAlarm == SoundIndexSignalAlarm + 3 &&
              SoundIndexPowerBuzzerEnd == SoundIndexPowerBuzzer + 1 &&
              SoundIndexAnnouncement0 == SoundIndexDoorClosedChime + 1);

// Copies `count` commands from the field `first` on. The run spans several
// fields, so it is read through the bytes of the whole record, not past the
// end of `first` itself.
void CopyCommands(const PluginState& s, const int32_t& first, size_t count, int32_t* __restrict to) {
    const auto* record = reinterpret_cast<const unsigned char*>(&s);
    const auto offset = reinterpret_cast<const unsigned char*>(&first) - record;
    std::memcpy(to, record + offset, count * sizeof(int32_t));
}

void WriteSound(const PluginState& s, int32_t* __restrict sound) {
    CopyCommands(s, s.SignalAlarmSound, 4, &sound[SoundIndexSignalAlarm]);
    CopyCommands(s, s.PowerBuzzerSound, 2, &sound[SoundIndexPowerBuzzer]);
    CopyCommands(s, s.DoorClosedChimeSound, 1 + AnnouncementCount, &sound[SoundIndexDoorClosedChime]);
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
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
    // Unrolled, so that the sixteen resets merge into a few wide stores.
#pragma GCC unroll 9
    for (int32_t& announcement : s.AnnouncementSound) {
        announcement = SoundContinue;
    }
}

}  // namespace cabatc
