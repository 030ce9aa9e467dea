// The plug-in's pseudo-random generator: a fixed linear congruential rule,
// so that every build draws the same sequence from the same seed.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"
#include "plugin_contract.h"

namespace cabatc {

inline void SeedRandom(PluginState& s, uint32_t seed) { s.RandomState = seed; }

// Yields 0 to RandomMax.
inline int32_t DrawRandom(PluginState& s) {
    s.RandomState = NextRandomState(s.RandomState);
    return RandomDrawOf(s.RandomState);
}

}  // namespace cabatc
