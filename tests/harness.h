// A fresh plug-in in a test: one state record driven through the entry
// points as the host drives the library, with host-owned arrays that start
// out filled with a canary so that stray writes show.
#pragma once

#include <array>
#include <cstdint>

#include "common/test_host.h"
#include "host/plugin_entry.h"
#include "plugin_contract.h"

namespace cabatc::test {

using host::Canary;
using host::HostArraySize;

// Frame sequences step the clock by this much between the rows they check.
inline constexpr int32_t SequenceStepMs = 10;

struct Harness {
    PluginState s;  // load-time values
    std::array<int32_t, HostArraySize> panel{};
    std::array<int32_t, HostArraySize> sound{};

    Harness() {
        panel.fill(Canary);
        sound.fill(Canary);
    }

    // The host's usual start: Load, SetVehicleSpec, Initialize.
    void Start(int32_t brakeNotchCount = 8, int32_t startCode = StartServiceBrake, uint32_t seed = 1) {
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

    // The frames at SequenceStepMs steps that lead from the frame at `last`
    // up to the one at `next`, not included; `afterEach` sees each one's time.
    template <typename AfterEach>
    void FramesLeadingTo(int64_t last, int32_t next, float speed, AfterEach afterEach) {
        for (int64_t t = last + SequenceStepMs; t < next; t += SequenceStepMs) {
            Frame(speed, static_cast<int32_t>(t));
            afterEach(static_cast<int32_t>(t));
        }
    }
    void FramesLeadingTo(int64_t last, int32_t next, float speed) {
        FramesLeadingTo(last, next, speed, [](int32_t) {});
    }

    void Beacon(int32_t type, int32_t signal, int32_t optional = 0) {
        SetBeaconData(s, BeaconData{type, signal, 0, optional});
    }

    void Press(int32_t key) { KeyDown(s, key); }
    void Release(int32_t key) { KeyUp(s, key); }
};

}  // namespace cabatc::test
