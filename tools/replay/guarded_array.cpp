// The guarded arrays; see guarded_array.h.
#include "replay/guarded_array.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cabatc::replay {

namespace {

using host::Canary;

static_assert(PanelArrayMinimum <= host::HostArraySize && SoundArrayMinimum <= host::HostArraySize);
static_assert(host::HostArraySize <= MaxArrayElements);

// The inaccessible bytes on each side of an array's pages: only address space.
constexpr uintptr_t GuardBytes = uintptr_t{1} << 20U;

// The arrays with their pages, for WildIndex.
struct Mapped {
    uintptr_t begin;  // the whole mapping, guards included
    uintptr_t end;
    const GuardedArray* array;
};
Mapped Maps[4];
int MapCount = 0;

uintptr_t PageBytes() {
#ifdef _WIN32
    return 4096;  // x86 and x86-64 Windows
#else
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Pages for the guards and every element that an array may have, between
// GuardBytes of inaccessible memory; the address of the first accessible byte.
int32_t* MapPages(uintptr_t accessible) {
    const uintptr_t total = GuardBytes + accessible + GuardBytes;
#ifdef _WIN32
    auto* mapping = static_cast<unsigned char*>(VirtualAlloc(nullptr, total, MEM_RESERVE, PAGE_NOACCESS));
    if (mapping == nullptr || VirtualAlloc(mapping + GuardBytes, accessible, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        __builtin_trap();
    }
#else
    void* map = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) {
        __builtin_trap();
    }
    auto* mapping = static_cast<unsigned char*>(map);
    if (mprotect(mapping + GuardBytes, accessible, PROT_READ | PROT_WRITE) != 0) {
        __builtin_trap();
    }
#endif
    return reinterpret_cast<int32_t*>(mapping + GuardBytes);
}

void ReportStray(const LogPosition& at, const char* which, int index, int32_t value, const char* where) {
    fprintf(stderr, "%s:%d: Elapse wrote %d to %s index %d, %s\n", at.path, at.line, value, which, index, where);
}

}  // namespace

void GuardedArray::Configure(const char* arrayName, int32_t arraySize, const int32_t* indexes, int count) {
    if (arraySize <= 0 || arraySize > MaxArrayElements) {
        __builtin_trap();
    }
    if (storage == nullptr) {
        const uintptr_t page = PageBytes();
        const uintptr_t used = (GuardElements + MaxArrayElements + GuardElements) * sizeof(int32_t);
        const uintptr_t accessible = (used + page - 1) / page * page;
        storage = MapPages(accessible);
        storageElements = static_cast<int32_t>(accessible / sizeof(int32_t));
        if (MapCount < static_cast<int>(sizeof Maps / sizeof Maps[0])) {
            const auto begin = reinterpret_cast<uintptr_t>(storage) - GuardBytes;
            Maps[MapCount++] = {begin, begin + GuardBytes + accessible + GuardBytes, this};
        }
    }
    name = arrayName;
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

void GuardedArray::FillCanary() const {
    for (int i = 0; i < storageElements; ++i) {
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
    }
    // The guard after the array runs to the end of its pages.
    for (int i = 0; i < storageElements - GuardElements - size; ++i) {
        if (after[i] != Canary) {
            ReportStray(at, which, size + i, after[i], "beyond the array");
            clean = false;
        }
    }
    for (int index = 0; index < size; ++index) {
        if (passed && inLayout[index]) {
            if (elements[index] == Canary) {
                fprintf(stderr, "%s:%d: Elapse left %s index %d unwritten\n", at.path, at.line, which, index);
                clean = false;
            }
        } else if (elements[index] != Canary) {
            ReportStray(at, which, index, elements[index], "outside the map");
            clean = false;
        }
    }
    return clean;
}

bool WildIndex(uintptr_t address, const char** which, long* index) {
    for (int i = 0; i < MapCount; ++i) {
        const Mapped& map = Maps[i];
        if (address < map.begin || address >= map.end) {
            continue;
        }
        const auto elements = reinterpret_cast<uintptr_t>(map.array->Elements());
        *which = map.array->name;
        *index = address >= elements ? static_cast<long>((address - elements) / sizeof(int32_t))
                                     : -static_cast<long>((elements - address + 3) / sizeof(int32_t));
        return true;
    }
    return false;
}

}  // namespace cabatc::replay
