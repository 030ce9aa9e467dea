// Stand-ins for a broken plug-in, built only to test the replay host's own
// checks: with CABATC_LACKS_EXPORT the library has no SetBeaconData; otherwise
// its Elapse writes panel index 5, outside the map, and leaves sound index 208
// unwritten.
#include "core/channels.h"
#include "host/host_records.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void Load() {}
EXPORT void Dispose() {}
EXPORT int GetPluginVersion() { return 0x00020000; }
EXPORT void SetVehicleSpec(cabatc::VehicleSpec /*spec*/) {}
EXPORT void Initialize(int /*startCode*/) {}
EXPORT cabatc::HandleCommand Elapse(cabatc::VehicleState /*vehicle*/, int* panel, int* sound) {
    for (int index : cabatc::PanelChannels) {
        panel[index] = 0;
    }
    for (int index : cabatc::SoundChannels) {
        if (index != 208) {
            sound[index] = 0;
        }
    }
    panel[5] = 5;
    return {};
}
EXPORT void SetPower(int /*notch*/) {}
EXPORT void SetBrake(int /*notch*/) {}
EXPORT void SetReverser(int /*position*/) {}
EXPORT void KeyDown(int /*key*/) {}
EXPORT void KeyUp(int /*key*/) {}
EXPORT void HornBlow(int /*horn*/) {}
EXPORT void DoorOpen() {}
EXPORT void DoorClose() {}
EXPORT void SetSignal(int /*signal*/) {}
#ifndef CABATC_LACKS_EXPORT
EXPORT void SetBeaconData(cabatc::BeaconData /*beacon*/) {}
#endif
