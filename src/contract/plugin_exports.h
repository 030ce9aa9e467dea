// The sixteen exports of the plug-in, in the host's order: name, return type,
// parameters and the names that pass them on. The library declares its
// entry points from this list, and the tools bind, guard, log and check them
// from it, so an export is named once. Only C headers here: the Windows test
// hosts include this without a C++ standard library.
//
// X(Name, Return, (Parameters), (Arguments)) for each export; the records are
// those of host_records.h, in namespace cabatc.
#pragma once

#define CABATC_PLUGIN_EXPORTS(X)                                                                 \
    X(Load, void, (), ())                                                                        \
    X(Dispose, void, (), ())                                                                     \
    X(GetPluginVersion, int, (), ())                                                             \
    X(SetVehicleSpec, void, (::cabatc::VehicleSpec spec), (spec))                                \
    X(Initialize, void, (int startCode), (startCode))                                            \
    X(Elapse, ::cabatc::HandleCommand, (::cabatc::VehicleState vehicle, int* panel, int* sound), \
      (vehicle, panel, sound))                                                                   \
    X(SetPower, void, (int notch), (notch))                                                      \
    X(SetBrake, void, (int notch), (notch))                                                      \
    X(SetReverser, void, (int position), (position))                                             \
    X(KeyDown, void, (int key), (key))                                                           \
    X(KeyUp, void, (int key), (key))                                                             \
    X(HornBlow, void, (int horn), (horn))                                                        \
    X(DoorOpen, void, (), ())                                                                    \
    X(DoorClose, void, (), ())                                                                   \
    X(SetSignal, void, (int signal), (signal))                                                   \
    X(SetBeaconData, void, (::cabatc::BeaconData beacon), (beacon))

namespace cabatc {

#define CABATC_EXPORT_NAME(Name, Return, Parameters, Arguments) #Name,
inline constexpr const char* PluginExportNames[] = {CABATC_PLUGIN_EXPORTS(CABATC_EXPORT_NAME)};
#undef CABATC_EXPORT_NAME
inline constexpr int PluginExportCount = static_cast<int>(sizeof PluginExportNames / sizeof PluginExportNames[0]);
static_assert(PluginExportCount == 16);

// Whether two names are spelled alike, for checks at compile time.
constexpr bool SameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace cabatc
