// The i686 thunk of checked_call.h. Every other host makes plain calls, and
// this unit holds nothing for it.
#include "replay/checked_call.h"

#if CABATC_REPLAY_CHECKS_REGISTERS

#include <stddef.h>
#include <stdio.h>

#include "common/plugin_api.h"

// CabatcCheckedCall hands the arguments on untouched, sets ebx, esi, edi and
// ebp to known values, and after the call records them and the stack pointer
// before it restores the caller's own. A callee in another calling
// convention, or one that clobbers a callee-saved register, shows in that
// record; the stack pointer is put back where a correct __stdcall callee
// leaves it, so the host can report it.
extern "C" {
struct CallRecord {
    uint32_t target;
    uint32_t argumentBytes;
    uint32_t returnAddress;
    uint32_t callerRegisters[4];  // ebx, esi, edi, ebp
    uint32_t entryStack;          // esp with the arguments on top
    uint32_t exitStack;
    uint32_t exitRegisters[4];
};
CallRecord CabatcCallRecord;
}

asm(R"(
    .text
    .globl CabatcCheckedCall
CabatcCheckedCall:
    popl  _CabatcCallRecord+8
    movl  %ebx, _CabatcCallRecord+12
    movl  %esi, _CabatcCallRecord+16
    movl  %edi, _CabatcCallRecord+20
    movl  %ebp, _CabatcCallRecord+24
    movl  %esp, _CabatcCallRecord+28
    movl  $0xB0B0EB00, %ebx
    movl  $0x51515100, %esi
    movl  $0xD1D1ED00, %edi
    movl  $0xBBBBEB00, %ebp
    calll *_CabatcCallRecord
    movl  %esp, _CabatcCallRecord+32
    movl  %ebx, _CabatcCallRecord+36
    movl  %esi, _CabatcCallRecord+40
    movl  %edi, _CabatcCallRecord+44
    movl  %ebp, _CabatcCallRecord+48
    movl  _CabatcCallRecord+28, %esp
    addl  _CabatcCallRecord+4, %esp
    movl  _CabatcCallRecord+12, %ebx
    movl  _CabatcCallRecord+16, %esi
    movl  _CabatcCallRecord+20, %edi
    movl  _CabatcCallRecord+24, %ebp
    jmpl  *_CabatcCallRecord+8
)");

// The offsets that the thunk spells out.
static_assert(offsetof(CallRecord, returnAddress) == 8 && offsetof(CallRecord, callerRegisters) == 12 &&
              offsetof(CallRecord, entryStack) == 28 && offsetof(CallRecord, exitStack) == 32 &&
              offsetof(CallRecord, exitRegisters) == 36);

namespace cabatc::replay {

namespace {

// What the thunk loads into ebx, esi, edi and ebp.
constexpr uint32_t Sentinels[4] = {0xB0B0EB00U, 0x51515100U, 0xD1D1ED00U, 0xBBBBEB00U};
constexpr const char* RegisterNames[4] = {"ebx", "esi", "edi", "ebp"};

using host::PluginApi;
static_assert(StackBytes(PluginApi{}.Elapse) == 52 && StackBytes(PluginApi{}.SetVehicleSpec) == 20 &&
              StackBytes(PluginApi{}.SetBeaconData) == 16 && StackBytes(PluginApi{}.Initialize) == 4 &&
              StackBytes(PluginApi{}.GetPluginVersion) == 0);

}  // namespace

void AimCheckedCall(uint32_t target, uint32_t argumentBytes) {
    CabatcCallRecord.target = target;
    CabatcCallRecord.argumentBytes = argumentBytes;
}

bool CalleeKeptConvention(const LogPosition& at, const char* name) {
    const CallRecord& r = CabatcCallRecord;
    bool kept = true;
    int32_t offset = static_cast<int32_t>(r.exitStack - (r.entryStack + r.argumentBytes));
    if (offset != 0) {
        fprintf(stderr,
                "%s:%d: %s: the stack pointer is %d bytes off after the call (the callee "
                "popped %d of the %u bytes of arguments; not __stdcall?)\n",
                at.path, at.line, name, offset, static_cast<int32_t>(r.exitStack - r.entryStack), r.argumentBytes);
        kept = false;
    }
    for (int i = 0; i < 4; ++i) {
        if (r.exitRegisters[i] != Sentinels[i]) {
            fprintf(stderr, "%s:%d: %s: %s was not preserved (0x%08x before, 0x%08x after)\n", at.path, at.line, name,
                    RegisterNames[i], Sentinels[i], r.exitRegisters[i]);
            kept = false;
        }
    }
    return kept;
}

}  // namespace cabatc::replay

#endif
