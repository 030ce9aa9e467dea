// The library's exports: the host's calling convention over the one state
// record, which lives as long as the library is loaded.
#include "host/exports.h"
#include "host/plugin_entry.h"
#include "host/settings_file.h"

#ifdef _WIN32
#include <windows.h>

#include "host/clock.h"
#else
#include <ctime>
#endif

namespace {
// Constant-initialized, which constinit makes the compiler prove: the DLLs run
// no start-up code, so a state left to a dynamic initializer would start as
// zeros.
constinit cabatc::PluginState State;
}  // namespace

extern "C" {

CABATC_EXPORT void CABATC_CALL Load() { cabatc::Load(State, cabatc::ReadSettingsFile()); }
CABATC_EXPORT void CABATC_CALL Dispose() { cabatc::Dispose(State); }
CABATC_EXPORT int CABATC_CALL GetPluginVersion() { return cabatc::GetPluginVersion(); }
CABATC_EXPORT void CABATC_CALL SetVehicleSpec(cabatc::VehicleSpec spec) { cabatc::SetVehicleSpec(State, spec); }
CABATC_EXPORT void CABATC_CALL Initialize(int startCode) {
    // Whole seconds since the epoch, taken as unsigned 32-bit. On Windows
    // from the system's 64-bit clock, as the DLL links no C runtime.
#ifdef _WIN32
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint32_t seed =
        cabatc::SecondsSince1970((static_cast<uint64_t>(now.dwHighDateTime) << 32U) | now.dwLowDateTime);
#else
    const auto seed = static_cast<uint32_t>(std::time(nullptr));
#endif
    cabatc::Initialize(State, startCode, seed);
}
CABATC_EXPORT cabatc::HandleCommand CABATC_CALL Elapse(cabatc::VehicleState vehicle, int* panel, int* sound) {
    return cabatc::Elapse(State, vehicle, panel, sound);
}
CABATC_EXPORT void CABATC_CALL SetPower(int notch) { cabatc::SetPower(State, notch); }
CABATC_EXPORT void CABATC_CALL SetBrake(int notch) { cabatc::SetBrake(State, notch); }
CABATC_EXPORT void CABATC_CALL SetReverser(int position) { cabatc::SetReverser(State, position); }
CABATC_EXPORT void CABATC_CALL KeyDown(int key) { cabatc::KeyDown(State, key); }
CABATC_EXPORT void CABATC_CALL KeyUp(int key) { cabatc::KeyUp(State, key); }
CABATC_EXPORT void CABATC_CALL HornBlow(int horn) { cabatc::HornBlow(State, horn); }
CABATC_EXPORT void CABATC_CALL DoorOpen() { cabatc::DoorOpen(State); }
CABATC_EXPORT void CABATC_CALL DoorClose() { cabatc::DoorClose(State); }
CABATC_EXPORT void CABATC_CALL SetSignal(int signal) { cabatc::SetSignal(State, signal); }
CABATC_EXPORT void CABATC_CALL SetBeaconData(cabatc::BeaconData beacon) { cabatc::SetBeaconData(State, beacon); }

}  // extern "C"
