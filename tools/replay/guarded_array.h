// The host's panel and sound arrays, with guard elements on both sides.
// Before a frame every element holds the canary, so that a write shows
// wherever it lands: after the frame every index of the layout must have been
// written and no other element may have changed. Only C headers here: the
// Windows replay hosts include this without a C++ standard library.
#pragma once

#include <stdint.h>

#include "common/test_host.h"
#include "plugin_contract.h"
#include "replay/call_log.h"
#include "settings.h"

namespace cabatc::replay {

inline constexpr int GuardElements = 64;
inline constexpr int MaxArrayElements = ExtendedArraySize;

struct GuardedArray {
    // The guards, the array of `size` elements, the guards.
    int32_t storage[GuardElements + MaxArrayElements + GuardElements];
    int32_t size;
    bool inLayout[MaxArrayElements];  // the frame writes this index

    // An array of `size` elements (at most MaxArrayElements) whose frames
    // write `indexes` (`count` of them, NoIndex for an output that is not
    // written, every other one below `size`).
    void Configure(int32_t arraySize, const int32_t* indexes, int count);

    int32_t* Elements() { return storage + GuardElements; }  // what the library receives
    const int32_t* Elements() const { return storage + GuardElements; }

    void FillCanary();

    // Reports on stderr, as from the frame at `at`, every element that the
    // frame wrote outside the layout's indexes, and every index of the layout
    // that it left unwritten; an array that was not passed must not change
    // at all. Returns false when it reported anything.
    bool CheckFrame(const LogPosition& at, const char* which, bool passed) const;
};

}  // namespace cabatc::replay
