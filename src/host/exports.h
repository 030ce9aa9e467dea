// The exported functions with C linkage, under the host's undecorated names.
// On 32-bit Windows the host calls them __stdcall and passes and returns the
// records by value.
#pragma once

#include "host_records.h"

#ifdef _WIN32
// The export list is the .def file, which link-time optimisation does not
// read: without `used` it would drop the entry points as unreferenced.
#define CABATC_EXPORT __attribute__((used))
#else
#define CABATC_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
CABATC_EXPORT void CABATC_CALL Load();
CABATC_EXPORT void CABATC_CALL Dispose();
CABATC_EXPORT int CABATC_CALL GetPluginVersion();
CABATC_EXPORT void CABATC_CALL SetVehicleSpec(cabatc::VehicleSpec spec);
CABATC_EXPORT void CABATC_CALL Initialize(int startCode);
CABATC_EXPORT cabatc::HandleCommand CABATC_CALL Elapse(cabatc::VehicleState vehicle, int* panel,
                                                      int* sound);
CABATC_EXPORT void CABATC_CALL SetPower(int notch);
CABATC_EXPORT void CABATC_CALL SetBrake(int notch);
CABATC_EXPORT void CABATC_CALL SetReverser(int position);
CABATC_EXPORT void CABATC_CALL KeyDown(int key);
CABATC_EXPORT void CABATC_CALL KeyUp(int key);
CABATC_EXPORT void CABATC_CALL HornBlow(int horn);
CABATC_EXPORT void CABATC_CALL DoorOpen();
CABATC_EXPORT void CABATC_CALL DoorClose();
CABATC_EXPORT void CABATC_CALL SetSignal(int signal);
CABATC_EXPORT void CABATC_CALL SetBeaconData(cabatc::BeaconData beacon);
}
