// cabatc-drive over a small CSV route: the signals and beacons as the forced
// reds hold and release, a scenario's script on the route, the automatic
// driver at a held signal, and keys that change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route"; }

// A short line: the station at 300 m holds the section at 600 m until its
// departure; the beacons refer to the sections around it.
constexpr const char* SmallRoute = R"(With Track
0, .Signal 5, .Limit 60
100, .Sta Alpha;;10.0000;;B;0, .Stop 1;5;5;0
150, .Beacon 6;-1;1;0
160, .Beacon 6;-1;2;0
170, .Beacon 6;-1;0;0
180, .Beacon 6;-1;9;0
200, .Section 0;2;4
300, .Sta Bravo;10.0100;10.0200;;B;1;;;10, .Stop 1;5;5;0
310, .Beacon 6;-1;1;0
600, .Signal 5
900, .Sta Charlie;10.0400;T;;B;0, .Stop 1;5;5;0
1000
)";

TEST(RouteDrive, BeaconsReadTheirSectionsAsTheForcedRedHoldsAndReleases) {
    const fs::path dir = FreshDir("small-files");
    const fs::path route = Write(dir, "small.csv", SmallRoute);
    const DriveRun run = RunDrive("small", {"--route", route.string(), "--seed", "1", "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // Sections at 0, 200 and 600 m; 600 m held: 200 m shows a1 (2), 0 m a2 (2).
    // clang-format off
    const std::vector<std::string> expected = {
        "^beacon at 150 m: type 6, signal 2 \\(section at 200 m, distance 50 m\\)",
        "^beacon at 160 m: type 6, signal 0 \\(section at 600 m, distance 440 m\\)",
        "^beacon at 170 m: type 6, signal 0 \\(section at 0 m, distance -170 m\\)",
        "^beacon at 180 m: type 6, signal 0 \\(no such section\\)",
        // Passed after Bravo's departure: the section at 600 m is clear.
        "^beacon at 310 m: type 6, signal 4 \\(section at 600 m, distance 290 m\\)",
    };
    // clang-format on
    for (const std::string& pattern : expected) {
        EXPECT_TRUE(run.Find(pattern)) << pattern;
    }
    const auto released = run.Find("^forced red of Bravo released: section at 600 m");
    ASSERT_TRUE(released);
    EXPECT_NEAR(released->time, 10 * 3600 + 2 * 60, 0.021);
    const auto open = run.Find("^doors open at Bravo");
    ASSERT_TRUE(open);
    EXPECT_LT(open->time, released->time);
    // SetSignal: the section the train is in, as if it were not: before the
    // release the one at 200 m shows 2, after it 4.
    EXPECT_TRUE(run.Find("^signal of the section at 200 m: aspect 2"));
    EXPECT_TRUE(run.Find("^signal of the section at 200 m: aspect 4"));
    EXPECT_TRUE(run.Find("^signal of the section at 600 m: aspect 4"));
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Charlie"));
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
}

TEST(RouteDrive, ScenarioNamesItsRouteAndMixesInScriptSteps) {
    const fs::path dir = FreshDir("scenario-files");
    Write(dir, "small.csv", SmallRoute);
    const fs::path scenario = Write(dir, "run.toml", R"([run]
route = "small.csv"
driver = "auto"

[[action]]
at = 400
key = "wiper_up"

[[action]]
at = 5000
key = "wiper_down"
)");
    const DriveRun run = RunDrive("scenario", {scenario.string(), "--seed", "3", "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto wiper = run.Find("^driver: wiper up key: wiper intermittent");
    ASSERT_TRUE(wiper);
    EXPECT_GE(wiper->position, 399.0);  // the frame before the step's
    EXPECT_TRUE(run.Find("^doors open at Charlie"));
    EXPECT_TRUE(
        run.Find("^warning: the action at line [0-9]+ never came due: the train stopped at [0-9.]+ m, "
                 "before its position 5000.0 m"));
}

// A script that never brakes runs through Bravo and past its held starter.
TEST(RouteDrive, ScriptThroughAForcedRedIsWarnedOf) {
    const fs::path dir = FreshDir("red-files");
    Write(dir, "small.csv", SmallRoute);
    const fs::path scenario = Write(dir, "red.toml", R"([run]
route = "small.csv"
until = 120

[[action]]
time = 35990
key = "atc_confirm"

[[action]]
time = 36000
reverser = 1
brake = 0
power = 2

[[action]]
at = 700
power = 0
brake = 8
)");
    const DriveRun run = RunDrive("red", {scenario.string(), "--seed", "1", "--no-chart", "--strict"});
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_TRUE(run.Find("^warning: passed a red signal: the section at 600 m is held by Bravo's forced red"));
    EXPECT_TRUE(run.Find("^warning: passed Bravo without stopping"));
    EXPECT_FALSE(run.Find("^doors open at Bravo"));
}

// A junction's forced red holds the signal at 1200 m until 10:02:00: the
// automatic driver stops short of it (and of its code beacon), waits for it
// to clear and drives on, with no warning. Where the start's beacon reads the
// red signal as the stop code, the driver first confirms it at the standstill
// with the full service brake, as the ATC asks.
struct HeldSignalCase {
    const char* name;
    int32_t startBeaconType;
    bool confirms;
};

class HeldSignal : public testing::TestWithParam<HeldSignalCase> {};

TEST_P(HeldSignal, AutomaticDriverWaitsUntilItClears) {
    const HeldSignalCase& row = GetParam();
    const fs::path dir = FreshDir(std::string("held-files-") + row.name);
    const fs::path route = Write(dir, "held.csv",
                                 R"(With Track
0, .Signal 5, .Limit 80
100, .Sta Start;;10.0000;;1;0;;;20, .Stop 1;5;5;0
     .Beacon )" + std::to_string(row.startBeaconType) +
                                     R"(;-1;1;0
900, .Sta Junction;D;10.0200;;0;1, .Stop 1;5;5;0
1100, .Beacon 0;-1;1;0
1200, .Signal 5
1900, .Beacon 0;-1;1;0
2000, .Signal 5
2500, .Sta End;10.0500;T;;1;0;;;20, .Stop 1;5;5;0
2600, .Signal 5
)");
    const DriveRun run = RunDrive(std::string("held-") + row.name,
                                  {"--route", route.string(), "--train", (Bundled() / "train.dat").string(), "--seed",
                                   "1", "--no-chart", "--strict"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
    const std::optional<Event> confirmed = run.Find("^driver: ATC confirmation key");
    EXPECT_EQ(confirmed.has_value(), row.confirms);
    if (confirmed) {
        EXPECT_TRUE(run.Find("^code 2 shown: stop"));
        EXPECT_EQ(confirmed->speed, 0.0);
        EXPECT_LT(confirmed->time, 36000.0);  // before the departure
    }
    const std::optional<Event> stood = run.Find("^train stands");
    const std::optional<Event> released = run.Find("^forced red of Junction released");
    ASSERT_TRUE(stood && released);
    EXPECT_LT(stood->position, 1100.0);  // short of the beacon that would read the red
    EXPECT_LT(stood->time, 36120.0);
    EXPECT_DOUBLE_EQ(released->time, 36120.0);  // 10:02:00
    const std::optional<Event> past = run.Find("^signal of the section at 1200 m: aspect 4");
    ASSERT_TRUE(past);
    EXPECT_GT(past->time, released->time);
    EXPECT_TRUE(run.Find("^doors open at End"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(StartBeacons, HeldSignal,
                         testing::Values(HeldSignalCase{.name = "caution", .startBeaconType = 2, .confirms = false},
                                         HeldSignalCase{.name = "stop_code", .startBeaconType = 0, .confirms = true}),
                         [](const testing::TestParamInfo<HeldSignalCase>& row) { return row.param.name; });
// clang-format on

TEST(RouteDrive, KeysThatChangeNothingAreWarnedOf) {
    const fs::path dir = FreshDir("keys-files");
    const fs::path scenario = Write(dir, "keys.toml", R"([run]
until = 5

[[action]]
time = 1
key = 5

[[action]]
time = 2
key = "wiper_down"

[[action]]
time = 3
key = "atc_switch"
)");
    const DriveRun run = RunDrive("keys", {scenario.string(), "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^warning: key 5 is no plug-in key in the layout: it changed nothing"));
    EXPECT_TRUE(run.Find("^warning: wiper down key pressed with the wiper at off: it changed nothing"));
    // The ATC switch at a standstill takes the ATC out of service: it acts.
    EXPECT_FALSE(run.Find("^warning: ATC switch"));
}

}  // namespace
