// The frame's output: panel values and sound commands into the host's arrays.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

// Writes both channel maps, then sets every sound command to SoundContinue so
// that a command reaches the host in exactly one frame. A null array is
// skipped; the sound commands are reset all the same. The host's two arrays
// are its own: neither overlaps the other or the state.
void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound);

}  // namespace cabatc
