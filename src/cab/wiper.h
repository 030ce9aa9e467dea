// The windscreen wiper: four modes, animated on the panel from the clock.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

inline constexpr int32_t WiperOff = 0;
inline constexpr int32_t WiperIntermittent = 1;
inline constexpr int32_t WiperLow = 2;
inline constexpr int32_t WiperHigh = 3;

inline constexpr int32_t WiperOutward = 0;
inline constexpr int32_t WiperReturn = 1;

inline constexpr int32_t WiperStroke = WiperFarEnd;  // position units, rest to far end
inline constexpr double WiperSlowRate = 0.4;         // units per ms: off, intermittent, low
inline constexpr double WiperFastRate = 0.55;        // units per ms: high
inline constexpr int32_t WiperPauseMs = 4000;        // intermittent pause

void WiperUpPressed(PluginState& s);
void WiperDownPressed(PluginState& s);
void WiperStep(PluginState& s);

}  // namespace cabatc
