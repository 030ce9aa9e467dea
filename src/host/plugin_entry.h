// The sixteen entry points of the host's plug-in interface, over one state
// record. The exported functions are a thin shell over these.
#pragma once

#include <cstdint>

#include "atc/speed_code.h"
#include "cab/doors.h"
#include "core/plugin_state.h"
#include "host_records.h"

namespace cabatc {

// `settings` is the layout that the export layer read from the settings
// file, or the built-in one.
void Load(PluginState& s, const Layout& settings = BuiltInLayout());
void Dispose(PluginState& s);
int32_t GetPluginVersion();
void SetVehicleSpec(PluginState& s, const VehicleSpec& spec);
// `seed` is the calendar time in whole seconds, which the export layer reads.
void Initialize(PluginState& s, int32_t startCode, uint32_t seed);
HandleCommand Elapse(PluginState& s, const VehicleState& vehicle, int32_t* panel, int32_t* sound);
void SetPower(PluginState& s, int32_t notch);
void SetBrake(PluginState& s, int32_t notch);
void SetReverser(PluginState& s, int32_t position);
void KeyDown(PluginState& s, int32_t key);
void KeyUp(PluginState& s, int32_t key);
void HornBlow(PluginState& s, int32_t horn);
// DoorOpen, DoorClose (cab/doors.h) and SetSignal (atc/speed_code.h) are
// entry points and operations at once.
void SetBeaconData(PluginState& s, const BeaconData& beacon);

}  // namespace cabatc
