// The host's panel and sound arrays, with guard elements on both sides.
// Before a frame every element holds the canary, so that a write shows
// wherever it lands: after the frame every index of the channel map must have
// been written and no other element may have changed. Only C headers here:
// the Windows replay hosts include this without a C++ standard library.
#pragma once

#include <stdint.h>

#include "common/test_host.h"
#include "plugin_contract.h"
#include "replay/call_log.h"

namespace cabatc::replay {

inline constexpr int GuardElements = 64;

struct GuardedArray {
    int32_t before[GuardElements];
    int32_t elements[host::HostArraySize];  // what the library receives
    int32_t after[GuardElements];

    void FillCanary();

    // Reports on stderr, as from the frame at `at`, every element that the
    // frame wrote outside `map`, and every index of `map` that it left
    // unwritten; an array that was not passed must not change at all.
    // Returns false when it reported anything.
    bool CheckFrame(const LogPosition& at, const char* which, const Channel* map, int mapCount,
                    bool passed) const;
};

}  // namespace cabatc::replay
