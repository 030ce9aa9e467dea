#include "core/outputs.h"

#include <cstddef>

namespace cabatc {

namespace {

// A channel map's indexes, read from the contract when the library is
// compiled, so that the frame reads a plain table of its own.
template <size_t Count>
struct IndexTable {
    int32_t index[Count];
};
template <size_t Count>
constexpr IndexTable<Count> IndexesOf(const Channel (&map)[Count]) {
    IndexTable<Count> table{};
    for (size_t output = 0; output < Count; ++output) {
        table.index[output] = map[output].index;
    }
    return table;
}
constexpr IndexTable<size_t{PanelOutputCount}> PanelIndexes = IndexesOf(PanelMap);
constexpr IndexTable<size_t{SoundOutputCount}> SoundIndexes = IndexesOf(SoundMap);

void WritePanel(const PluginState& s, int32_t* __restrict panel) {
    const int32_t* at = PanelIndexes.index;
    panel[at[PanelDark0]] = 0;
    panel[at[PanelDark1]] = 0;
    panel[at[PanelDark2]] = 0;
    panel[at[PanelAtcCode]] = s.AtcIndication;
    panel[at[PanelAtcCodeRepeat]] = s.AtcIndication;
    panel[at[PanelWiper]] = s.WiperPosition;
    panel[at[PanelDoorClosedLamp]] = s.DoorClosedLamp;
    panel[at[PanelBrakeLamp]] = s.BrakeLamp;
    panel[at[PanelBcPressureLamp]] = s.BcPressureLamp;
    panel[at[PanelSignalAlarmLamp]] = s.SignalAlarmActive;
    panel[at[PanelAtcInService]] = s.AtcPowered;
    for (int car = 0; car < CarCount; ++car) {
        panel[at[PanelCarDoor1 + car]] = s.CarDoorLamp[car];
    }
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (panel != nullptr) {
        WritePanel(s, panel);
    }
    if (sound != nullptr) {
        for (int output = 0; output < SoundOutputCount; ++output) {
            sound[SoundIndexes.index[output]] = s.SoundCommand[output];
        }
    }
    for (int32_t& command : s.SoundCommand) {
        command = SoundContinue;
    }
}

}  // namespace cabatc
