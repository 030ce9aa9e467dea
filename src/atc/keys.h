// The driver's ATC keys and the power buzzer.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

// The buzzer sounds while the ATC is out of service and the power handle
// stands beyond this notch.
inline constexpr int32_t BuzzerFreeNotch = 2;

void ConfirmKeyPressed(PluginState& s);
void AtcSwitchKeyPressed(PluginState& s);
void AtcSwitchKeyReleased(PluginState& s);
void PowerBuzzerUpdate(PluginState& s, int32_t notch);

}  // namespace cabatc
