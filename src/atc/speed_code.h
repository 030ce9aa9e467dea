// ATC speed codes, signal aspects and the stop-signal alarm.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

// Indication codes shown on panel indexes 3 and 4 (3 and 4 are never shown).
inline constexpr int32_t IndicationNoRestriction = 0;
inline constexpr int32_t IndicationSwitchedOn = 1;
inline constexpr int32_t IndicationStop = 2;
inline constexpr int32_t Indication25 = 5;
inline constexpr int32_t Indication40 = 6;
inline constexpr int32_t Indication55 = 7;
inline constexpr int32_t Indication65 = 8;
inline constexpr int32_t Indication75 = 9;
inline constexpr int32_t Indication85 = 10;
inline constexpr int32_t Indication95 = 11;
inline constexpr int32_t IndicationOutOfService = 12;

inline constexpr int32_t UnrestrictedLimit = 250;  // km/h

// Start codes of Initialize.
inline constexpr int32_t StartServiceBrake = 0;
inline constexpr int32_t StartEmergencyBrake = 1;
inline constexpr int32_t StartHandlesRemoved = 2;

inline constexpr int32_t StopAspect = 0;

void AtcStartUp(PluginState& s, int32_t code);
void CodeBeacon(PluginState& s, int32_t type, int32_t signal);
void SignalBeacon(PluginState& s, int32_t signal);
void SetSignal(PluginState& s, int32_t signal);
void ShowSpeedCode(PluginState& s, int32_t code, int32_t limit);
void StartSignalAlarm(PluginState& s);
void ResetSignalAlarm(PluginState& s);

}  // namespace cabatc
