// ATC brake intervention and the beacon speed check.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

inline constexpr int32_t BrakeDemandNone = 0;
inline constexpr int32_t BrakeDemandService = 1;
inline constexpr int32_t BrakeDemandEmergency = 2;

// Limits at or below this get the emergency brake, above it the full service brake.
inline constexpr int32_t EmergencyBrakeLimit = 25;
inline constexpr int32_t ServiceReleaseMargin = 5;  // km/h below the limit
inline constexpr int32_t SpeedCheckMargin = 1;      // km/h above the check's limit
inline constexpr int32_t SpeedCheckClearMargin = 5;

void AtcBrakeStep(PluginState& s);
void SpeedCheckBeacon(PluginState& s, int32_t optional);

}  // namespace cabatc
