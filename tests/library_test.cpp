// The built library loaded as the simulator loads it: by file name, the
// exports found by their names and called with the records by value.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "common/plugin_api.h"
#include "common/test_host.h"
#include "plugin_contract.h"

namespace cabatc::test {

using host::Canary;
using host::HostArraySize;
namespace {

// Every test opens the library afresh, so its state starts from the
// load-time values; the fixture's destructor unloads it again.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        const char* missing = nullptr;
        ASSERT_TRUE(library.Open(CABATC_LIBRARY, &missing))
            << (missing != nullptr ? missing : dlerror());
    }

    const host::PluginApi& Api() const { return library.Api(); }

    void Start(int startCode) {
        Api().Load();
        Api().SetVehicleSpec(VehicleSpec{8, {0, 0, 0, 0}});
        Api().Initialize(startCode);
    }

    HandleCommand Frame(float speed, int32_t time) {
        panel.fill(Canary);
        sound.fill(Canary);
        VehicleState vehicle{};
        vehicle.Speed = speed;
        vehicle.Time = time;
        return Api().Elapse(vehicle, panel.data(), sound.data());
    }

    void ExpectOnlyMappedIndexesWritten() const {
        for (int i = 0; i < HostArraySize; ++i) {
            const auto at = static_cast<size_t>(i);
            EXPECT_EQ(panel[at] != Canary, IsPanelChannel(i)) << "panel " << i;
            EXPECT_EQ(sound[at] != Canary, IsSoundChannel(i)) << "sound " << i;
        }
    }

    host::PluginLibrary library;
    std::array<int, HostArraySize> panel{};
    std::array<int, HostArraySize> sound{};
};

TEST_F(Library, ReportsTheVersionBeforeLoad) { EXPECT_EQ(Api().GetPluginVersion(), 131072); }

TEST_F(Library, TypicalStartAndFrames) {
    Start(0);
    Api().SetPower(2);
    Api().SetReverser(1);
    const HandleCommand standing = Frame(0.0F, 1000);
    EXPECT_EQ(standing.Brake, 0);
    EXPECT_EQ(standing.Power, 2);
    EXPECT_EQ(standing.Reverser, 1);
    EXPECT_EQ(standing.ConstantSpeed, 0);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], 0);  // no restriction
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 1);
    EXPECT_EQ(sound[SoundIndex(SignalAlarmSound)], -10000);
    ExpectOnlyMappedIndexesWritten();

    // No code beacon yet, so the limit is 0 km/h: moving brings the emergency brake.
    const HandleCommand moving = Frame(10.0F, 1100);
    EXPECT_EQ(moving.Brake, 9);
    EXPECT_EQ(moving.Power, 2);
    EXPECT_EQ(moving.Reverser, 1);
    EXPECT_EQ(sound[SoundIndex(AtcBrakeAlarmSound)], 0);  // loop
    ExpectOnlyMappedIndexesWritten();
}

TEST_F(Library, CodeBeaconChangesTheIndicationWithAChime) {
    Start(0);
    Frame(0.0F, 1000);
    Api().SetBeaconData(BeaconData{1, 2, 120, 0});
    Frame(0.0F, 1100);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], 8);  // 65 km/h
    EXPECT_EQ(panel[PanelIndex(PanelAtcCodeRepeat)], 8);
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], 1);  // play once
    ExpectOnlyMappedIndexesWritten();
    Frame(0.0F, 1200);
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], 2);  // continue
}

TEST_F(Library, StateLivesUntilTheLibraryIsUnloaded) {
    Start(0);
    Api().Dispose();
    Api().Load();
    Frame(0.0F, 1000);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 1);

    const char* missing = nullptr;
    library.Close();
    ASSERT_TRUE(library.Open(CABATC_LIBRARY, &missing));
    Frame(0.0F, 1000);  // no start-up in this load
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], 12);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 0);
    EXPECT_EQ(sound[SoundIndex(SignalAlarmSound)], 0);  // the load-time value
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], -10000);
}

}  // namespace
}  // namespace cabatc::test
