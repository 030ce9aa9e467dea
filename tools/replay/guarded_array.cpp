// The guarded arrays; see guarded_array.h.
#include "replay/guarded_array.h"

#include <stdio.h>

namespace cabatc::replay {

namespace {

using host::Canary;
using host::HostArraySize;

// CheckFrame walks a map alongside the array, so the maps must ascend.
constexpr bool Ascends(const Channel* map, int count) {
    for (int i = 1; i < count; ++i) {
        if (map[i].index <= map[i - 1].index) {
            return false;
        }
    }
    return true;
}
static_assert(Ascends(PanelMap, PanelOutputCount) && Ascends(SoundMap, SoundOutputCount));
static_assert(PanelArrayMinimum <= HostArraySize && SoundArrayMinimum <= HostArraySize);

void ReportStray(const LogPosition& at, const char* which, int index, int32_t value,
                 const char* where) {
    fprintf(stderr, "%s:%d: Elapse wrote %d to %s index %d, %s\n", at.path, at.line, value,
            which, index, where);
}

}  // namespace

void GuardedArray::FillCanary() {
    for (int32_t& element : before) {
        element = Canary;
    }
    for (int32_t& element : elements) {
        element = Canary;
    }
    for (int32_t& element : after) {
        element = Canary;
    }
}

bool GuardedArray::CheckFrame(const LogPosition& at, const char* which, const Channel* map,
                              int mapCount, bool passed) const {
    bool clean = true;
    for (int i = 0; i < GuardElements; ++i) {
        if (before[i] != Canary) {
            ReportStray(at, which, i - GuardElements, before[i], "before the array");
            clean = false;
        }
        if (after[i] != Canary) {
            ReportStray(at, which, HostArraySize + i, after[i], "beyond the array");
            clean = false;
        }
    }
    int next = 0;  // the next channel of the map
    for (int index = 0; index < HostArraySize; ++index) {
        bool inMap = passed && next < mapCount && map[next].index == index;
        if (inMap) {
            ++next;
            if (elements[index] == Canary) {
                fprintf(stderr, "%s:%d: Elapse left %s index %d unwritten\n", at.path, at.line,
                        which, index);
                clean = false;
            }
        } else if (elements[index] != Canary) {
            ReportStray(at, which, index, elements[index], "outside the map");
            clean = false;
        }
    }
    return clean;
}

}  // namespace cabatc::replay
