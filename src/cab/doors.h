// Door sequence: car door lamps, the door-closed lamp and chime, announcements.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

inline constexpr int32_t DoorsOpen = 0;
inline constexpr int32_t DoorsClosing = 1;
inline constexpr int32_t DoorsJustClosed = 2;  // only ever inside DoorSequenceStep
inline constexpr int32_t DoorsClosed = 3;
inline constexpr int32_t DoorsOpening = 4;

inline constexpr int32_t LampOnSequenceMs = 500;   // open to all lamps on
inline constexpr int32_t LampOffSequenceMs = 700;  // close to door-closed lamp and chime

void DoorOpen(PluginState& s);
void DoorClose(PluginState& s);
void DoorSequenceStep(PluginState& s);

}  // namespace cabatc
