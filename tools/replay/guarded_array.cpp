// The guarded arrays; see guarded_array.h.
#include "replay/guarded_array.h"

#include <stdio.h>

namespace cabatc::replay {

namespace {

using host::Canary;

static_assert(PanelArrayMinimum <= host::HostArraySize && SoundArrayMinimum <= host::HostArraySize);
static_assert(host::HostArraySize <= MaxArrayElements);

void ReportStray(const LogPosition& at, const char* which, int index, int32_t value,
                 const char* where) {
    fprintf(stderr, "%s:%d: Elapse wrote %d to %s index %d, %s\n", at.path, at.line, value,
            which, index, where);
}

}  // namespace

void GuardedArray::Configure(int32_t arraySize, const int32_t* indexes, int count) {
    if (arraySize <= 0 || arraySize > MaxArrayElements) {
        __builtin_trap();
    }
    size = arraySize;
    for (bool& marked : inLayout) {
        marked = false;
    }
    for (int i = 0; i < count; ++i) {
        if (indexes[i] == NoIndex) {
            continue;
        }
        if (indexes[i] < 0 || indexes[i] >= size) {
            __builtin_trap();  // the settings reader lets no such layout through
        }
        inLayout[indexes[i]] = true;
    }
}

void GuardedArray::FillCanary() {
    for (int i = 0; i < GuardElements + size + GuardElements; ++i) {
        storage[i] = Canary;
    }
}

bool GuardedArray::CheckFrame(const LogPosition& at, const char* which, bool passed) const {
    bool clean = true;
    const int32_t* before = storage;
    const int32_t* elements = Elements();
    const int32_t* after = elements + size;
    for (int i = 0; i < GuardElements; ++i) {
        if (before[i] != Canary) {
            ReportStray(at, which, i - GuardElements, before[i], "before the array");
            clean = false;
        }
        if (after[i] != Canary) {
            ReportStray(at, which, size + i, after[i], "beyond the array");
            clean = false;
        }
    }
    for (int index = 0; index < size; ++index) {
        if (passed && inLayout[index]) {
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
