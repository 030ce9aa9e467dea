// ATC speed codes, signal aspects and the stop-signal alarm.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

void AtcStartUp(PluginState& s, int32_t code);
void CodeBeacon(PluginState& s, int32_t type, int32_t signal);
void SignalBeacon(PluginState& s, int32_t signal);
void SetSignal(PluginState& s, int32_t signal);
void ShowSpeedCode(PluginState& s, int32_t code, int32_t limit);
void StartSignalAlarm(PluginState& s);
void ResetSignalAlarm(PluginState& s);

}  // namespace cabatc
