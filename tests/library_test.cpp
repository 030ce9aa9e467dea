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
        ASSERT_TRUE(library.Open(CABATC_LIBRARY, &missing)) << (missing != nullptr ? missing : dlerror());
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

// The version as the host knows it, written out rather than taken from the contract.
TEST_F(Library, ReportsTheVersionBeforeLoad) { EXPECT_EQ(Api().GetPluginVersion(), 131072); }

TEST_F(Library, TypicalStartAndFrames) {
    Start(StartServiceBrake);
    Api().SetPower(2);
    Api().SetReverser(1);
    const HandleCommand standing = Frame(0.0F, 1000);
    EXPECT_EQ(standing.Brake, 0);
    EXPECT_EQ(standing.Power, 2);
    EXPECT_EQ(standing.Reverser, 1);
    EXPECT_EQ(standing.ConstantSpeed, 0);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], IndicationNoRestriction);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 1);
    EXPECT_EQ(sound[SoundIndex(SignalAlarmSound)], SoundStop);
    ExpectOnlyMappedIndexesWritten();

    // No code beacon yet, so the limit is 0 km/h: moving brings the emergency brake.
    const HandleCommand moving = Frame(10.0F, 1100);
    EXPECT_EQ(moving.Brake, 9);
    EXPECT_EQ(moving.Power, 2);
    EXPECT_EQ(moving.Reverser, 1);
    EXPECT_EQ(sound[SoundIndex(AtcBrakeAlarmSound)], SoundLoop);
    ExpectOnlyMappedIndexesWritten();
}

TEST_F(Library, CodeBeaconChangesTheIndicationWithAChime) {
    Start(StartServiceBrake);
    Frame(0.0F, 1000);
    Api().SetBeaconData(BeaconData{.Type = CodeBeacon1, .Signal = 2, .Distance = 120, .Optional = 0});
    Frame(0.0F, 1100);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], Indication65);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCodeRepeat)], Indication65);
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], SoundPlayOnce);
    ExpectOnlyMappedIndexesWritten();
    Frame(0.0F, 1200);
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], SoundContinue);
}

TEST_F(Library, StateLivesUntilTheLibraryIsUnloaded) {
    Start(StartServiceBrake);
    Api().Dispose();
    Api().Load();
    Frame(0.0F, 1000);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 1);

    const char* missing = nullptr;
    library.Close();
    ASSERT_TRUE(library.Open(CABATC_LIBRARY, &missing));
    Frame(0.0F, 1000);  // no start-up in this load
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], IndicationOutOfService);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], 0);
    EXPECT_EQ(sound[SoundIndex(SignalAlarmSound)], SoundLoop);  // the load-time value
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], SoundStop);
}

}  // namespace
}  // namespace cabatc::test
