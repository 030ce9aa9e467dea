// The plug-in's calendar clock on Windows: the loaded DLL's import address
// table entries for the system's clock and the C runtime's time functions
// are pointed at the drive's clock. Only that DLL's own table is written, so
// the drive and the system's DLLs keep the system's clock.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "drive/drive_clock.h"

namespace cabatc::platform {

namespace {

using drive::PluginClock;

// FILETIME counts 100 ns ticks since 1601-01-01T00:00:00Z.
constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t SecondsBefore1970 = 11644473600;

FILETIME FileTimeNow() {
    const auto ticks = static_cast<uint64_t>((PluginClock() + SecondsBefore1970) * TicksPerSecond);
    FILETIME now;
    now.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFU);
    now.dwHighDateTime = static_cast<DWORD>(ticks >> 32U);
    return now;
}

extern "C" void WINAPI DriveGetSystemTimeAsFileTime(LPFILETIME out) { *out = FileTimeNow(); }

// The local time is the drive's clock too, as if the time zone were UTC.
extern "C" void WINAPI DriveGetSystemTime(LPSYSTEMTIME out) {
    const FILETIME now = FileTimeNow();
    FileTimeToSystemTime(&now, out);
}

extern "C" int32_t __cdecl DriveTime32(int32_t* out) {
    const auto now = static_cast<int32_t>(PluginClock());
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

extern "C" int64_t __cdecl DriveTime64(int64_t* out) {
    const int64_t now = PluginClock();
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

struct Replacement {
    const char* name;
    void* function;
};
// msvcrt's `time` is the 32-bit one in a 32-bit process, the 64-bit one in a 64-bit one.
// clang-format off
const Replacement Replacements[] = {
    {"GetSystemTimeAsFileTime", reinterpret_cast<void*>(&DriveGetSystemTimeAsFileTime)},
    {"GetSystemTimePreciseAsFileTime", reinterpret_cast<void*>(&DriveGetSystemTimeAsFileTime)},
    {"GetSystemTime", reinterpret_cast<void*>(&DriveGetSystemTime)},
    {"GetLocalTime", reinterpret_cast<void*>(&DriveGetSystemTime)},
#ifdef _WIN64
    {"time", reinterpret_cast<void*>(&DriveTime64)},
#else
    {"time", reinterpret_cast<void*>(&DriveTime32)},
#endif
    {"_time32", reinterpret_cast<void*>(&DriveTime32)},
    {"_time64", reinterpret_cast<void*>(&DriveTime64)},
};
// clang-format on

// The function of a DLL's table entry that was bound without its names: by
// the address the system gave it.
const Replacement* ByAddress(ULONG_PTR address) {
    constexpr const wchar_t* Modules[] = {L"kernel32.dll", L"kernelbase.dll", L"msvcrt.dll", L"ucrtbase.dll"};
    for (const wchar_t* name : Modules) {
        const HMODULE module = GetModuleHandleW(name);
        for (const Replacement& replacement : Replacements) {
            const FARPROC real = module != nullptr ? GetProcAddress(module, replacement.name) : nullptr;
            if (real != nullptr && reinterpret_cast<ULONG_PTR>(real) == address) {
                return &replacement;
            }
        }
    }
    return nullptr;
}

const Replacement* ByName(const char* name) {
    for (const Replacement& replacement : Replacements) {
        if (std::strcmp(name, replacement.name) == 0) {
            return &replacement;
        }
    }
    return nullptr;
}

}  // namespace

std::string HandClock(const void* symbol, std::string& why) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(symbol), &module) == 0) {
        why = "the loaded library cannot be found";
        return {};
    }
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) {
        return {};  // imports nothing, so reads no clock
    }
    std::string replaced;
    for (const auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* table = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<unsigned char*>(base) + dll->FirstThunk);
        for (; table->u1.Function != 0; ++names, ++table) {
            const Replacement* replacement = nullptr;
            if (dll->OriginalFirstThunk == 0) {
                replacement = ByAddress(table->u1.Function);
            } else if (!IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                replacement = ByName(reinterpret_cast<const char*>(byName->Name));
            }
            if (replacement == nullptr) {
                continue;
            }
            DWORD was = 0;
            if (VirtualProtect(&table->u1.Function, sizeof table->u1.Function, PAGE_READWRITE, &was) == 0) {
                why = std::string("cannot write the library's import of ") + replacement->name;
                continue;
            }
            table->u1.Function = reinterpret_cast<ULONG_PTR>(replacement->function);
            VirtualProtect(&table->u1.Function, sizeof table->u1.Function, was, &was);
            if ((", " + replaced + ", ").find(", " + std::string(replacement->name) + ", ") == std::string::npos) {
                replaced += (replaced.empty() ? "" : ", ") + std::string(replacement->name);
            }
        }
    }
    return replaced;
}

}  // namespace cabatc::platform
