// What our own host programs share (the replay hosts, the drive, the
// benchmark, the fuzzer and the tests that load the library): the arrays
// they pass to Elapse, the canary that shows a stray write, float bits and
// exit statuses. Needs no C++ standard library, so the Windows test hosts
// can use it as it stands.
#pragma once

#include <stdint.h>

namespace cabatc::host {

// Every host passes panel and sound arrays of this many elements, as the
// simulator does.
inline constexpr int HostArraySize = 256;
// What a host fills its arrays with before a frame, so that a stray write shows.
inline constexpr int32_t Canary = 0x7CA7A7C7;

// The float whose IEEE 754 bits these are.
inline float FloatFromBits(int32_t bits) { return __builtin_bit_cast(float, bits); }
inline int32_t BitsOfFloat(float value) { return __builtin_bit_cast(int32_t, value); }

// Exit statuses of the tools.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFault = 1;       // the plug-in misbehaved, or the drive could not write its outputs
inline constexpr int ExitBadInput = 2;    // a file or an argument the tool refuses
inline constexpr int ExitWildAccess = 3;  // the drive ended: the plug-in reached far outside the host's arrays

}  // namespace cabatc::host
