// The delayed brake lamp and the brake-cylinder pressure lamp.
#pragma once

#include "core/plugin_state.h"

namespace cabatc {

inline constexpr int32_t BrakeLampOnDelayMs = 750;
inline constexpr int32_t BrakeLampOffDelayMs = 650;
inline constexpr double BrakeLampMinimumSpeed = 15.0;       // km/h
inline constexpr double BcPressureLampThreshold = 15000.0;  // Pa, lit strictly above

void BrakeLampStep(PluginState& s, float bcPressure);

}  // namespace cabatc
