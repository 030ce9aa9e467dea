// The plug-in's pseudo-random generator: a fixed linear congruential rule,
// so that every build draws the same sequence from the same seed.
#pragma once

#include <cstdint>

#include "core/plugin_state.h"

namespace cabatc {

inline constexpr uint32_t RandomMultiplier = 214013U;
inline constexpr uint32_t RandomIncrement = 2531011U;
inline constexpr int32_t RandomMax = 32767;

inline void SeedRandom(PluginState& s, uint32_t seed) { s.RandomState = seed; }

// Yields 0 to 32767.
inline int32_t DrawRandom(PluginState& s) {
    s.RandomState = s.RandomState * RandomMultiplier + RandomIncrement;
    return static_cast<int32_t>((s.RandomState >> 16U) & 0x7FFFU);
}

}  // namespace cabatc
