// The cost of one Elapse of the built library in the states that a journey
// spends its frames in. Each benchmark loads the library afresh, brings it to
// its state through the exports and then times frames alone.
//
//   cabatc_bench LIBRARY [benchmark options]
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/plugin_api.h"
#include "common/test_host.h"
#include "plugin_contract.h"

namespace {

using namespace cabatc;
using host::HostArraySize;

std::string LibraryPath;

constexpr int32_t FrameMs = 16;

class LoadedPlugin {
public:
    explicit LoadedPlugin(benchmark::State& state) {
        const char* missing = nullptr;
        if (!library_.Open(LibraryPath.c_str(), &missing)) {
            state.SkipWithError("cannot load the library");
            return;
        }
        api_ = &library_.Api();
        panel_.fill(0);
        sound_.fill(0);
        api_->Load();
        api_->SetVehicleSpec(VehicleSpec{8, {0, 0, 0, 0}});
        api_->Initialize(StartServiceBrake);
        api_->SetReverser(1);
        Beacon(CodeBeacon0, ClearAspect, 0);  // unrestricted, so that moving raises no demand
    }
    bool Ready() const { return api_ != nullptr; }
    const host::PluginApi& Api() const { return *api_; }

    void Beacon(int32_t type, int32_t signal, int32_t optional) {
        api_->SetBeaconData(BeaconData{type, signal, 0, optional});
    }
    HandleCommand Frame(float speed, float bcPressure = 0.0F) {
        time_ += FrameMs;
        return FrameAtSameTime(speed, bcPressure);
    }
    // Frames at a frozen clock: whatever runs against a deadline keeps running.
    HandleCommand FrameAtSameTime(float speed, float bcPressure = 0.0F) {
        VehicleState vehicle{};
        vehicle.Speed = speed;
        vehicle.Time = time_;
        vehicle.BcPressure = bcPressure;
        return api_->Elapse(vehicle, panel_.data(), sound_.data());
    }
    void Settle(float speed, int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame(speed);
        }
    }

private:
    host::PluginLibrary library_;
    const host::PluginApi* api_ = nullptr;
    std::array<int32_t, HostArraySize> panel_{};
    std::array<int32_t, HostArraySize> sound_{};
    int32_t time_ = 0;
};

// Standing at a station with nothing happening: the most common frame.
void Idle(benchmark::State& state) {
    LoadedPlugin plugin(state);
    if (!plugin.Ready()) {
        return;
    }
    plugin.Settle(0.0F, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.Frame(0.0F));
    }
}

// Above a 65 km/h code: the full service brake holds, the brake alarm loops
// and the brake lamp is lit.
void ServiceBrakeHolding(benchmark::State& state) {
    LoadedPlugin plugin(state);
    if (!plugin.Ready()) {
        return;
    }
    plugin.Beacon(CodeBeacon1, 2, 0);
    plugin.Settle(66.0F, 1);
    plugin.Settle(62.0F, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.Frame(62.0F, 300000.0F));
    }
}

// The doors closing: the car door lamps going out one after another.
void DoorSequenceRunning(benchmark::State& state) {
    LoadedPlugin plugin(state);
    if (!plugin.Ready()) {
        return;
    }
    plugin.Api().DoorOpen();
    plugin.Settle(0.0F, 40);
    plugin.Api().DoorClose();
    plugin.Settle(0.0F, 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.FrameAtSameTime(0.0F));
    }
}

// Running at 80 km/h with the wiper in high.
void WiperHigh(benchmark::State& state) {
    LoadedPlugin plugin(state);
    if (!plugin.Ready()) {
        return;
    }
    plugin.Api().KeyDown(WiperUpKey);
    plugin.Api().KeyDown(WiperUpKey);
    plugin.Api().KeyDown(WiperUpKey);
    plugin.Settle(80.0F, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin.Frame(80.0F));
    }
}

}  // namespace

BENCHMARK(Idle);
BENCHMARK(ServiceBrakeHolding);
BENCHMARK(DoorSequenceRunning);
BENCHMARK(WiperHigh);

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: cabatc_bench LIBRARY [benchmark options]\n");
        return host::ExitBadInput;
    }
    LibraryPath = argv[1];
    // The library's path is ours; the options after it are Google Benchmark's.
    argv[1] = argv[0];
    int benchmarkArgc = argc - 1;
    benchmark::Initialize(&benchmarkArgc, argv + 1);
    if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, argv + 1)) {
        return host::ExitBadInput;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return host::ExitOk;
}
