// Stand-ins for a broken plug-in, built only to test the replay host's own
// checks. Each breaks one thing:
//   CABATC_LACKS_EXPORT   the library has no SetBeaconData;
//   CABATC_STRAY_WRITES   Elapse writes panel index 5, outside the map, and
//                         leaves sound index 208 unwritten;
//   CABATC_CLOBBERS_ESI   (i686 Windows) Load returns with esi changed;
//   CABATC_CDECL_EXPORT   (i686 Windows) SetBeaconData is __cdecl, so it leaves
//                         its 16 bytes of arguments on the stack;
//   CABATC_CRASHES        Elapse writes through a bad pointer;
//   CABATC_WRITES_NEAR    Elapse writes panel index 1500, past the host's
//                         array of 256 but within the guard after it;
//   CABATC_WRITES_FAR     Elapse writes panel index 5000, past that guard;
//   CABATC_WRITES_BEFORE  Elapse writes panel index -100, before the guard
//                         before the array;
//   CABATC_HANGS          Elapse never returns.
#include "host_records.h"
#include "plugin_contract.h"

#ifdef _WIN32
#define EXPORT extern "C"  // exported by the linker, under the undecorated names
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef CABATC_CLOBBERS_ESI
// esi is callee-saved: a callee must give it back unchanged.
EXPORT __attribute__((naked)) void CABATC_CALL Load() { asm("movl $0x1234, %esi\n\tret"); }
#else
EXPORT void CABATC_CALL Load() {}
#endif
EXPORT void CABATC_CALL Dispose() {}
EXPORT int CABATC_CALL GetPluginVersion() { return cabatc::PluginInterfaceVersion; }
EXPORT void CABATC_CALL SetVehicleSpec(cabatc::VehicleSpec /*spec*/) {}
EXPORT void CABATC_CALL Initialize(int /*startCode*/) {}
EXPORT cabatc::HandleCommand CABATC_CALL Elapse(cabatc::VehicleState /*vehicle*/, int* panel, int* sound) {
#ifdef CABATC_CRASHES
    int* volatile nowhere = nullptr;  // volatile: the store is made, and faults
    // cppcheck-suppress nullPointer
    *nowhere = 1;
#endif
#if defined(CABATC_WRITES_NEAR)
    constexpr int wild = 1500;
#elif defined(CABATC_WRITES_FAR)
    constexpr int wild = 5000;
#elif defined(CABATC_WRITES_BEFORE)
    constexpr int wild = -100;
#endif
#if defined(CABATC_WRITES_NEAR) || defined(CABATC_WRITES_FAR) || defined(CABATC_WRITES_BEFORE)
    if (panel != nullptr) {
        int* volatile array = panel;  // volatile: the store is made where it points
        array[wild] = 1;
    }
#endif
#ifdef CABATC_HANGS
    for (;;) {
        asm volatile("");
    }
#endif
    if (panel != nullptr) {
        for (const cabatc::Channel& channel : cabatc::PanelMap) {
            panel[channel.index] = 0;
        }
    }
    if (sound != nullptr) {
        for (const cabatc::Channel& channel : cabatc::SoundMap) {
#ifdef CABATC_STRAY_WRITES
            if (channel.index == 208) {
                continue;
            }
#endif
            sound[channel.index] = 0;
        }
    }
#ifdef CABATC_STRAY_WRITES
    if (panel != nullptr) {
        panel[5] = 5;
    }
#endif
    return {};
}
EXPORT void CABATC_CALL SetPower(int /*notch*/) {}
EXPORT void CABATC_CALL SetBrake(int /*notch*/) {}
EXPORT void CABATC_CALL SetReverser(int /*position*/) {}
EXPORT void CABATC_CALL KeyDown(int /*key*/) {}
EXPORT void CABATC_CALL KeyUp(int /*key*/) {}
EXPORT void CABATC_CALL HornBlow(int /*horn*/) {}
EXPORT void CABATC_CALL DoorOpen() {}
EXPORT void CABATC_CALL DoorClose() {}
EXPORT void CABATC_CALL SetSignal(int /*signal*/) {}
#if defined(CABATC_CDECL_EXPORT)
EXPORT void __cdecl SetBeaconData(cabatc::BeaconData /*beacon*/) {}
#elif !defined(CABATC_LACKS_EXPORT)
EXPORT void CABATC_CALL SetBeaconData(cabatc::BeaconData /*beacon*/) {}
#endif
