// The bundled example trains, as the train authors' guide shows them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "plugin_contract.h"
#include "check/plugin_dll.h"
#include "check/check_test_helpers.h"

namespace cabatc::check {
namespace {

namespace fs = std::filesystem;
using namespace test_train;

// ---- the bundled examples, as the train authors' guide shows them

struct ExampleCase {
    // Becomes the test's name suffix, so it must be unique among the rows and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // Relative to the temporary root, because the expected output repeats these paths as given.
    std::string train;
    std::string output;  // the whole text output
    // GoogleTest finds this by argument-dependent lookup and prints the short name in place of the
    // object's bytes.
    friend void PrintTo(const ExampleCase& row, std::ostream* os) { *os << row.name; }
};

// Its tests are registered under Guide/BundledExamples, so the plain TEST further down can use the
// same suite name without a clash of fixture classes.
class BundledExamples : public testing::TestWithParam<ExampleCase> {};

// Run where the release archive puts them, the DLLs three folders up, and
// shown in the guide line for line.
TEST_P(BundledExamples, FindTheirOneFaultAsTheGuideShows) {
    const ExampleCase& row = GetParam();
    const TrainFolder folder({{"cabatc32.dll", Cabatc32()}, {"cabatc64.dll", Cabatc64()}});
    // A recursive copy creates the target folder but not its parents, so scenarios must exist
    // first.
    fs::create_directories(fs::path(folder.Root()) / "scenarios");
    fs::copy(fs::path(CABATC_SOURCE_DIR) / "scenarios/check", fs::path(folder.Root()) / "scenarios/check",
             fs::copy_options::recursive);
    // The root is passed along with the relative train path; an absolute path would change the
    // file names in the output and break the exact comparison.
    const ProgramRun run = RunCheck({row.train}, folder.Root());
    // One is the status for a train with at least one fault; warnings and notes alone would give
    // 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, row.output);
    // The guide must contain the whole output as one unbroken piece, so a change to a message's
    // wording needs the same change in the row above and in the guide.
    const std::string guide = ReadText(fs::path(CABATC_SOURCE_DIR) / "docs/train-authors.md");
    EXPECT_NE(guide.find(row.output), std::string::npos) << "the guide does not show\n" << row.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Guide, BundledExamples,
    testing::Values(
        ExampleCase{"Bve5", "scenarios/check/bve5/vehicle.txt",
                    "cabatc-check: Ats32 = cabatc32.dll, cabatc, under its built-in layout (no settings file)\n"
                    "cabatc-check: Ats64 = cabatc64.dll, cabatc, under its built-in layout (no settings file)\n"
                    "\n"
                    "scenarios/check/bve5/sound.txt:6: the power buzzer end sound (sound 8, power_buzzer_end) has no "
                    "file in [Ats]\n"
                    "scenarios/check/bve5/sound.txt:12: 9 = ..\\sounds\\chime.wav: cabatc commands nothing at sound 9 "
                    "(did you mean sound 8, the power buzzer end sound?)\n"
                    "\n"
                    "cabatc-check: BVE 5/6 vehicle: 2 faults, 0 warnings, 0 notes\n"},
        ExampleCase{"OpenBve", "scenarios/check/openbve",
                    "cabatc-check: ats.cfg = cabatc32.dll, cabatc, under its built-in layout (no settings file)\n"
                    "\n"
                    "cabatc32.dll: warning: openBVE hands Initialize -1 (\"safety system on, service brake\"), which "
                    "starts nothing in this plug-in, so the ATC stays out of service with a 0 km/h limit; add "
                    "start_codes = openbve to [host] in the settings file\n"
                    "\n"
                    "scenarios/check/openbve/panel2.cfg: note: nothing shows the door-closed lamp (panel 11, "
                    "door_closed_lamp)\n"
                    "scenarios/check/openbve/panel2.cfg:39: Subject = ats12: cabatc writes nothing at panel 12 (did you "
                    "mean panel 11, the door-closed lamp?)\n"
                    "\n"
                    "cabatc-check: openBVE / BVE 4 train folder: 1 fault, 1 warning, 1 note\n"}),
    [](const testing::TestParamInfo<ExampleCase>& row) { return std::string(row.param.name); });
// clang-format on

// The bundled BVE 5/6 scenario's vehicle, where the archive puts it: clean.
TEST(BundledExamples, TheBve5ScenariosVehiclePasses) {
    const TrainFolder folder({{"cabatc32.dll", Cabatc32()}, {"cabatc64.dll", Cabatc64()}});
    for (const char* scenarios : {"scenarios/check", "scenarios/bve5"}) {
        fs::create_directories(fs::path(folder.Root()) / scenarios);
        // The target already exists here, and the recursive copy fills it with the contents of the
        // source folder.
        fs::copy(fs::path(CABATC_SOURCE_DIR) / scenarios, fs::path(folder.Root()) / scenarios,
                 fs::copy_options::recursive);
    }
    // Names the scenario and not the vehicle, so the step from one to the other is exercised as
    // well.
    const ProgramRun run = RunCheck({"scenarios/bve5/scenario.txt"}, folder.Root());
    EXPECT_EQ(run.status, 0) << run.out;
    // Stricter than the status, which is also 0 when there are warnings or notes; here the summary
    // must count none of them.
    EXPECT_NE(run.out.find("0 faults, 0 warnings, 0 notes: the train passes"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace cabatc::check
