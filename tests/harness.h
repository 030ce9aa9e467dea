// A fresh plug-in in a test: one state record driven through the entry
// points as the host drives the library, with host-owned arrays that start
// out filled with a canary so that stray writes show.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "core/channels.h"
#include "host/plugin_entry.h"

namespace cabatc::test {

inline constexpr int32_t Canary = 0x7CA7A7C7;
inline constexpr int HostArraySize = 256;

// Whether a frame writes this index of the host's array.
inline bool IsPanelChannel(int index) {
    return std::find(std::begin(PanelChannels), std::end(PanelChannels), index) != std::end(PanelChannels);
}
inline bool IsSoundChannel(int index) {
    return std::find(std::begin(SoundChannels), std::end(SoundChannels), index) != std::end(SoundChannels);
}

struct Harness {
    PluginState s;  // load-time values
    std::array<int32_t, HostArraySize> panel{};
    std::array<int32_t, HostArraySize> sound{};

    Harness() {
        panel.fill(Canary);
        sound.fill(Canary);
    }

    // The host's usual start: Load, SetVehicleSpec, Initialize.
    void Start(int32_t brakeNotchCount = 8, int32_t startCode = 0, uint32_t seed = 1) {
        Load(s);
        SetVehicleSpec(s, VehicleSpec{brakeNotchCount, {0, 0, 0, 0}});
        Initialize(s, startCode, seed);
    }

    HandleCommand Frame(float speed, int32_t time, float bcPressure = 0.0F) {
        VehicleState vehicle{};
        vehicle.Speed = speed;
        vehicle.Time = time;
        vehicle.BcPressure = bcPressure;
        return Elapse(s, vehicle, panel.data(), sound.data());
    }

    void Beacon(int32_t type, int32_t signal, int32_t optional = 0) {
        SetBeaconData(s, BeaconData{type, signal, 0, optional});
    }

    void Press(int32_t key) { KeyDown(s, key); }
    void Release(int32_t key) { KeyUp(s, key); }
};

}  // namespace cabatc::test
