// 32-bit signed arithmetic as the host's clock and notch numbers need it:
// sums wrap modulo 2^32 instead of overflowing.
#pragma once

#include <cstdint>

namespace cabatc {

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Speeds are compared with limits exactly, both widened to double; every
// comparison with NaN is false.
constexpr double Kmh(int32_t limit) { return static_cast<double>(limit); }
constexpr double Kmh(float speed) { return static_cast<double>(speed); }

// Standstill: zero or negative speed; NaN is not a standstill.
constexpr bool AtStandstill(float speed) { return Kmh(speed) <= 0.0; }

}  // namespace cabatc
