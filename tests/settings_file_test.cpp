// The settings file as the built library finds it at Load: named by
// CABATC_SETTINGS or beside the library, its layout applied through the
// exports, a faulty file refused whole, and the report in the temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/plugin_api.h"
#include "common/test_host.h"
#include "plugin_contract.h"
#include "settings.h"
#include "support/library_folder.h"

namespace cabatc::test {
namespace {

namespace fs = std::filesystem;
using host::Canary;

constexpr int ExtendedSize = ExtendedArraySize;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder of its own per test, which is also the temporary folder that the
// report goes to; the environment is put back afterwards.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(own.Enter("cabatc-settings"));
        folder = own.Path();
    }

    void TearDown() override {
        library.Close();
        own.Leave();
    }

    void Open(const fs::path& path) { OpenLibrary(library, path); }

    // Load and the usual start, with the ATC in service.
    void Start() {
        library.Api().Load();
        library.Api().SetVehicleSpec(VehicleSpec{8, {0, 0, 0, 0}});
        library.Api().Initialize(StartServiceBrake);
    }

    void Frame(int32_t time) {
        panel.fill(Canary);
        sound.fill(Canary);
        VehicleState vehicle{};
        vehicle.Time = time;
        library.Api().Elapse(vehicle, panel.data(), sound.data());
    }

    // The settings file `name` in the test's folder, written with `text`
    // unless that is null, named by CABATC_SETTINGS; then the library loaded
    // from the build, started and given its first frame.
    fs::path StartNamed(const char* name, const char* text) {
        const fs::path settings = folder / name;
        if (text != nullptr) {
            WriteText(settings, text);
        }
        setenv("CABATC_SETTINGS", settings.c_str(), 1);
        Open(CABATC_LIBRARY);
        Start();
        Frame(0);
        return settings;
    }

    std::string Report() const { return ReadText(folder / "cabatc.log"); }

    LibraryFolder own;
    fs::path folder;
    host::PluginLibrary library;
    std::array<int32_t, ExtendedSize> panel{};
    std::array<int32_t, ExtendedSize> sound{};
};

constexpr const char* MovedLayout =
    "; a train with another plug-in on the low indexes\n"
    "[host]\n"
    "array_size = 1024\n"
    "[panel]\n"
    "atc_code = none\n"
    "atc_code_repeat = 300\n"
    "wiper = 40\n"
    "[sound]\n"
    "code_chime = 600\n"
    "[keys]\n"
    "wiper_up = 9\n"
    "[beacons]\n"
    "code_beacon_0 = 105\n";

TEST_F(SettingsFile, NamedByTheEnvironmentMovesOutputsKeysAndBeacons) {
    const fs::path settings = StartNamed("moved.ini", MovedLayout);
    EXPECT_EQ(Report(), "cabatc: settings read from " + settings.string() + "\n");

    // The code beacon now has type 105; type 0 names nothing.
    library.Api().SetBeaconData(BeaconData{CodeBeacon0, 2, 0, 0});
    Frame(20);
    EXPECT_EQ(panel[300], IndicationNoRestriction);
    EXPECT_EQ(sound[600], SoundContinue);
    library.Api().SetBeaconData(BeaconData{105, 2, 0, 0});
    Frame(40);
    EXPECT_EQ(panel[300], Indication55);
    EXPECT_EQ(sound[600], SoundPlayOnce);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], Canary);  // none: never written
    EXPECT_EQ(panel[PanelIndex(PanelAtcCodeRepeat)], Canary);
    EXPECT_EQ(sound[SoundIndex(IndicationChimeSound)], Canary);

    // The wiper starts on key 9, not on its built-in key.
    library.Api().KeyDown(WiperUpKey);
    library.Api().KeyUp(WiperUpKey);
    Frame(100);
    EXPECT_EQ(panel[40], 0);
    library.Api().KeyDown(9);
    library.Api().KeyUp(9);
    Frame(120);
    Frame(220);
    EXPECT_EQ(panel[40], 48);  // 120 ms after the press at the frame of 100 ms, at 0.4 a millisecond
    EXPECT_EQ(panel[PanelIndex(PanelWiper)], Canary);

    // Every other output where the built-in layout has it, nothing else written.
    for (int i = 0; i < ExtendedSize; ++i) {
        const bool movedPanel = i == 40 || i == 300;
        const bool builtInPanel = IsPanelChannel(i) && i != PanelIndex(PanelAtcCode) &&
                                  i != PanelIndex(PanelAtcCodeRepeat) && i != PanelIndex(PanelWiper);
        EXPECT_EQ(panel[static_cast<size_t>(i)] != Canary, movedPanel || builtInPanel) << "panel " << i;
        const bool movedSound = i == 600;
        const bool builtInSound = IsSoundChannel(i) && i != SoundIndex(IndicationChimeSound);
        EXPECT_EQ(sound[static_cast<size_t>(i)] != Canary, movedSound || builtInSound) << "sound " << i;
    }
}

TEST_F(SettingsFile, AFaultyFileIsRefusedWholeAndReported) {
    const fs::path settings = StartNamed("faulty.ini", "[panel]\nwiper = 40\nbrake_lamp = lit\n");
    // Nothing of the file applies, not even its valid line.
    EXPECT_EQ(panel[40], Canary);
    EXPECT_EQ(panel[PanelIndex(PanelWiper)], 0);
    EXPECT_EQ(panel[PanelIndex(PanelBrakeLamp)], 0);
    const std::string report = Report();
    EXPECT_EQ(report.rfind(settings.string() + ":3: ", 0), 0U) << report;
    EXPECT_NE(report.find("brake_lamp"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\ncabatc: the built-in layout applies\n")) << report;
}

TEST_F(SettingsFile, ANamedFileThatIsMissingIsReported) {
    const fs::path settings = StartNamed("missing.ini", nullptr);
    EXPECT_EQ(panel[PanelIndex(PanelWiper)], 0);
    EXPECT_EQ(Report(), settings.string() + ": cannot be read\ncabatc: the built-in layout applies\n");
}

// The library looks beside itself: its own base name first, then cabatc.ini.
TEST_F(SettingsFile, BesideTheLibraryItsOwnNameComesFirst) {
    const fs::path copy = folder / "libcabatc.so";
    fs::copy_file(CABATC_LIBRARY, copy);
    WriteText(folder / "cabatc.ini", "[panel]\nwiper = 41\n");
    WriteText(folder / "libcabatc.ini", "[panel]\nwiper = 42\n");
    Open(copy);
    Start();
    Frame(0);
    EXPECT_EQ(panel[42], 0);
    EXPECT_EQ(panel[41], Canary);
    EXPECT_EQ(Report(), "cabatc: settings read from " + (folder / "libcabatc.ini").string() + "\n");

    library.Close();
    fs::remove(folder / "libcabatc.ini");
    Open(copy);
    Start();
    Frame(0);
    EXPECT_EQ(panel[41], 0);
    EXPECT_EQ(panel[42], Canary);
}

TEST_F(SettingsFile, WithoutAFileNothingChangesAndNothingIsReported) {
    const fs::path copy = folder / "libcabatc.so";
    fs::copy_file(CABATC_LIBRARY, copy);
    Open(copy);
    Start();
    Frame(0);
    for (int i = 0; i < ExtendedSize; ++i) {
        EXPECT_EQ(panel[static_cast<size_t>(i)] != Canary, IsPanelChannel(i)) << "panel " << i;
        EXPECT_EQ(sound[static_cast<size_t>(i)] != Canary, IsSoundChannel(i)) << "sound " << i;
    }
    EXPECT_FALSE(fs::exists(folder / "cabatc.log"));
}

// A link planted at the report's name is not followed.
TEST_F(SettingsFile, TheReportDoesNotFollowALink) {
    const fs::path target = folder / "precious.txt";
    WriteText(target, "keep");
    fs::create_symlink(target, folder / "cabatc.log");
    StartNamed("moved.ini", MovedLayout);
    EXPECT_EQ(ReadText(target), "keep");
    EXPECT_EQ(panel[300], IndicationNoRestriction);  // Load went on all the same
}

// A FIFO where a file should be keeps Load waiting for a writer or a
// reader that never comes: as the settings file it is not read, as the
// report it is not written, and Load goes on (the alarm ends a Load that
// waits). Any local user could plant one in a shared temporary folder.
TEST_F(SettingsFile, AFifoNeitherAsTheSettingsNorAsTheReportKeepsLoadWaiting) {
    const fs::path settings = folder / "fifo.ini";
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    alarm(10);
    StartNamed("fifo.ini", nullptr);
    alarm(0);
    EXPECT_EQ(panel[PanelIndex(PanelWiper)], 0);  // the built-in layout
    EXPECT_EQ(Report(), settings.string() + ": cannot be read\ncabatc: the built-in layout applies\n");

    library.Close();
    fs::remove(folder / "cabatc.log");
    ASSERT_EQ(mkfifo((folder / "cabatc.log").c_str(), 0600), 0);
    alarm(10);
    StartNamed("moved.ini", MovedLayout);
    alarm(0);
    EXPECT_EQ(panel[300], IndicationNoRestriction);  // the file applies all the same
    EXPECT_TRUE(fs::is_fifo(folder / "cabatc.log"));
}

// The start codes that the settings name: each host's code for a start-up
// runs it, any other code starts nothing, so that a later Initialize with the
// service-brake code of that host still can.
struct StartCodeCase {
    const char* name;
    const char* settings;  // the file's text; null for no file
    int32_t code;          // handed to the first Initialize
    bool inService;        // after it
    int32_t indication;
    bool startsUp;
    StartCodeSet inForce;  // whose service-brake code the second Initialize hands
    friend void PrintTo(const StartCodeCase& c, std::ostream* os) { *os << c.name; }
};

class StartCodes : public SettingsFile, public ::testing::WithParamInterface<StartCodeCase> {};

TEST_P(StartCodes, RunTheStartUpOfTheHostsCode) {
    const StartCodeCase& c = GetParam();
    setenv("CABATC_SETTINGS", (folder / "start.ini").c_str(), 1);
    if (c.settings != nullptr) {
        WriteText(folder / "start.ini", c.settings);
    }
    Open(CABATC_LIBRARY);
    library.Api().Load();
    library.Api().SetVehicleSpec(VehicleSpec{8, {0, 0, 0, 0}});
    library.Api().Initialize(c.code);
    Frame(0);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], c.inService ? 1 : 0);
    EXPECT_EQ(panel[PanelIndex(PanelAtcCode)], c.indication);

    library.Api().Initialize(StartCodeSets[c.inForce].code[StartServiceBrake]);
    Frame(20);
    EXPECT_EQ(panel[PanelIndex(PanelAtcInService)], c.inService || !c.startsUp ? 1 : 0);
}

constexpr const char* OpenBve = "[host]\nstart_codes = openbve\n";

// clang-format off
const StartCodeCase StartCodeCases[] = {
    {"Bve4ServiceBrake", nullptr, 0, true, IndicationNoRestriction, true, Bve4StartCodes},
    {"Bve4EmergencyBrake", nullptr, 1, false, IndicationOutOfService, true, Bve4StartCodes},
    {"Bve4HandlesRemoved", "[host]\nstart_codes = bve4\n", 2, false, IndicationOutOfService, true, Bve4StartCodes},
    {"Bve4GivenOpenBvesServiceBrake", nullptr, -1, false, IndicationOutOfService, false, Bve4StartCodes},
    {"OpenBveServiceBrake", OpenBve, -1, true, IndicationNoRestriction, true, OpenBveStartCodes},
    {"OpenBveEmergencyBrake", OpenBve, 0, false, IndicationOutOfService, true, OpenBveStartCodes},
    {"OpenBveSafetySystemOff", OpenBve, 1, false, IndicationOutOfService, true, OpenBveStartCodes},
    {"OpenBveGivenBve4sHandlesRemoved", OpenBve, 2, false, IndicationOutOfService, false, OpenBveStartCodes},
    {"RefusedFileKeepsBve4", "[host]\nstart_codes = openbve\narray_size = 100\n", -1, false,
     IndicationOutOfService, false, Bve4StartCodes},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SettingsFile, StartCodes, ::testing::ValuesIn(StartCodeCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cabatc::test
