// Calls into the library under test. In the i686 Windows host every call goes
// through a thunk (checked_call.cpp) that catches a callee which does not pop
// its arguments as __stdcall requires, or which changes one of the
// callee-saved registers ebx, esi, edi and ebp; elsewhere a call is a plain
// call. Only C headers here: the Windows replay hosts include this without a
// C++ standard library.
#pragma once

#include <stdint.h>

#include "host_records.h"
#include "replay/call_log.h"

#if defined(_WIN32) && defined(_M_IX86)
#define CABATC_REPLAY_CHECKS_REGISTERS 1
#else
#define CABATC_REPLAY_CHECKS_REGISTERS 0
#endif

#if CABATC_REPLAY_CHECKS_REGISTERS
// Called in place of the export, with the export's own type.
extern "C" void CABATC_CALL CabatcCheckedCall() __asm__("CabatcCheckedCall");
#endif

namespace cabatc::replay {

#if CABATC_REPLAY_CHECKS_REGISTERS
// Bytes of arguments that a __stdcall callee pops: each argument in 4-byte
// slots, and the hidden pointer for a record returned in memory (records
// larger than 8 bytes; HandleCommand is one).
template <typename Result, typename... Arguments>
constexpr uint32_t StackBytes(Result(CABATC_CALL*)(Arguments...)) {
    uint32_t bytes = ((static_cast<uint32_t>(sizeof(Arguments) + 3U) & ~3U) + ... + 0U);
    if constexpr (!__is_same(Result, void)) {
        if constexpr (sizeof(Result) > 8) {
            bytes += 4U;
        }
    }
    return bytes;
}

// The next call of CabatcCheckedCall goes to `target`, which pops
// `argumentBytes` if it keeps to __stdcall.
void AimCheckedCall(uint32_t target, uint32_t argumentBytes);

// Reports on stderr, as "PATH:LINE: NAME: what", how the last call through
// CabatcCheckedCall left the stack pointer and the callee-saved registers;
// returns false when it reported anything.
bool CalleeKeptConvention(const LogPosition& at, const char* name);
#endif

// Calls function(arguments...) and returns its result. In the i686 Windows
// host a broken calling convention is reported, as from the call `name` at
// `at`, and sets `fault`.
template <typename Function, typename... Arguments>
auto CheckedCall(const LogPosition& at, const char* name, bool& fault, Function function, Arguments... arguments)
    -> decltype(function(arguments...)) {
#if CABATC_REPLAY_CHECKS_REGISTERS
    AimCheckedCall(reinterpret_cast<uint32_t>(function), StackBytes(function));
    auto checked = reinterpret_cast<Function>(&CabatcCheckedCall);
    if constexpr (__is_same(decltype(function(arguments...)), void)) {
        checked(arguments...);
        if (!CalleeKeptConvention(at, name)) {
            fault = true;
        }
    } else {
        auto result = checked(arguments...);
        if (!CalleeKeptConvention(at, name)) {
            fault = true;
        }
        return result;
    }
#else
    (void)at;
    (void)name;
    (void)fault;
    return function(arguments...);
#endif
}

}  // namespace cabatc::replay
