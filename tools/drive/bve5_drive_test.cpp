// cabatc-drive over BVE 5/6 maps: the automatic driver on the bundled
// scenario, what the beacons of a small map read (behind a preceding train),
// bad maps and vehicles refused with their place, and the memory a long list
// of signal limits takes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "bve5"; }

struct Stop {
    const char* name;
    double margin;
};
constexpr Stop BundledStops[] = {{"Brook Lane", 3.0}, {"Eastgate", 5.0}};

class BundledBve5 : public testing::TestWithParam<uint32_t> {};

TEST_P(BundledBve5, AutomaticDriverServesEveryStopWithinItsMarginsWithoutAnAtcBrake) {
    const uint32_t seed = GetParam();
    const DriveRun run = RunDrive(
        "bve5-" + std::to_string(seed),
        {"--route", (Bundled() / "scenario.txt").string(), "--seed", std::to_string(seed), "--strict", "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.heading.find("# Scenario " + (Bundled() / "scenario.txt").string()), std::string::npos)
        << run.heading;
    EXPECT_NE(run.heading.find("commands read past: Curve.Begin 1 Curve.End 1 Signal.Load 1"), std::string::npos)
        << run.heading;
    // It drives by the performance tables written for it.
    EXPECT_NE(
        run.heading.find("; power by its performance tables (4 curves), brake by its performance tables (8 curves), "
                         "for 2 motor cars of 35 t and 2 trailers of 28 t; motor noise, current, load and adhesion "
                         "are not read"),
        std::string::npos)
        << run.heading;
    // The vehicle's parameters reach the plug-in; the native drive keeps its own library.
    EXPECT_TRUE(
        run.Find("^start: Load, SetVehicleSpec with 4 power and 8 brake notches, ATS notch 1, B67 notch 6, "
                 "4 cars, Initialize with start code 0$"));
    EXPECT_TRUE(Contains(run.stderrText,
                         "the vehicle names Ats32 [^ ]*/cabatc32\\.dll and Ats64 [^ ]*/cabatc64\\.dll; "
                         "this drive loads its own library"))
        << run.stderrText;
    EXPECT_TRUE(run.Find("^at Ashford, departure 10:00:00"));
    EXPECT_TRUE(run.Find("^clock 09:59:30, train of 80 m"));  // the station's default time
    for (const Stop& stop : BundledStops) {
        const auto open = run.Find("^doors open at " + std::string(stop.name) + " \\(");
        ASSERT_TRUE(open) << stop.name;
        EXPECT_LE(Number(open->text, "\\(([0-9.]+) m"), stop.margin) << open->text;
    }
    EXPECT_FALSE(run.Find("^doors open at Cedar Park"));  // passed
    EXPECT_TRUE(run.All("^ATC .*brake").empty());
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Eastgate"));
    // The preceding train holds the section at 2200 m at first: the one at
    // 1600 m shows 1, whose signal allows 25 km/h, and its code beacon gives 25.
    const auto slow = run.Find("^signal limit 25 km/h");
    ASSERT_TRUE(slow);
    EXPECT_NEAR(slow->position, 1600.0, 1.0);
    EXPECT_TRUE(run.Find("^beacon at 1500 m: type 1, signal 1 \\(section at 1600 m, distance 100 m\\)"));
    for (const Event& e : run.events) {
        if (e.position >= 1600.5 && e.position < 2099.0 && e.time < run.Find("^signal limit: none")->time) {
            ASSERT_LE(e.speed, 25.0) << e.text;
        }
    }
    // Its cab's sounds, every one of the built-in layout, go into the report.
    EXPECT_TRUE(run.Find("^train sounds: 16 files in the report"));
    // Brook Lane's starter is held until its departure.
    EXPECT_TRUE(run.Find("^forced red of Brook Lane released: section at 2200 m"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, BundledBve5, testing::Values(1U, 9U));

// The careless driver runs over the signals' limits, which the warnings name
// as such; the chart draws the limit of the signal passed last as a dashed
// step line of its own.
TEST(Bve5Drive, OverASignalsLimitIsWarnedOfAsTheSignals) {
    const DriveRun run = RunDrive("bve5-careless", {"--route", (Bundled() / "scenario.txt").string(), "--seed", "1",
                                                    "--driver", "careless", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto over = run.Find("^warning: over the signal limit of 25 km/h by [0-9.]+ km/h from ");
    ASSERT_TRUE(over);
    EXPECT_GE(over->position, 1600.0);
    EXPECT_TRUE(run.Find("^warning: over the line limit of 70 km/h by "));
    // Its stroke: the signal limit's colour (#D9822B), dashed 8 on 3; a step
    // down, a vertical, in its path.
    const std::string svg = ReadText(run.out / "chart.svg");
    const std::string signalLimit(
        "stroke:rgb\\(85\\.098039%,50\\.980392%,16\\.862745%\\);stroke-opacity:1;stroke-dasharray:8,3;"
        "[^\"]*\" d=\"M [0-9.]+ ([0-9.]+) L [0-9.]+ \\1 L [0-9.]+ (?!\\1 )[0-9.]+ ");
    EXPECT_TRUE(Contains(svg, signalLimit));
}

// Sections at 0, 200, 600 and 1000 m; the preceding train stands in the one at
// 600 m until 10:01:00, when its last pass is due and it leaves the line.
constexpr const char* SmallMap = R"(BveTs Map 2.02
Station.Load('stations.txt');
0; Section.Begin(0, 2, 4);
50; Beacon.Put(6, 0, 11);  # behind the start
100; Station['a'].Put(1, -5, 5);
150; Beacon.Put(6, 0, 1); Beacon.Put(6, 1, 2);
160; Beacon.Put(6, -1, 3);
170; Beacon.Put(6, 9, 4);
# 175; Beacon.Put(6, 1, 99);
180; Beacon.Put(6, 2, 5);  // Beacon.Put(6, 1, 98);
200; Section.Begin(0, 2, 4);
600; Section.Begin(0, 2, 4);
700; PreTrain.Pass('09:00:00');
750; PreTrain.Pass('10:01:00');
900; Station['c'].Put(1, -5, 5);
1000; Section.Begin(0, 2, 4);
1100; Beacon.Put(6, 0, 77);  # past the terminal
1200;
)";

constexpr const char* SmallStations = R"(BveTs Station List 2.00
a, Alpha, , 10:00:00, 20, , 0, , , , , ,
c, Charlie, 10:03:00, t, 20, , 0, , , , , ,
)";

TEST(Bve5Drive, BeaconsReadTheirSectionsOwnNextPreTrainAndMissingInFileOrder) {
    const fs::path dir = FreshDir("bve5-small");
    const fs::path map = Write(dir, "map.txt", SmallMap);
    Write(dir, "stations.txt", SmallStations);
    const DriveRun run = RunDrive("bve5-small-drive", {"--route", map.string(), "--seed", "1", "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // clang-format off
    const std::vector<std::string> expected = {
        // The train's own section, at its first signal index while the train is in it.
        "^beacon at 150 m: type 6, signal 0 \\(section at 0 m, distance -150 m\\), optional 1$",
        // The next: one clear section before the preceding train's.
        "^beacon at 150 m: type 6, signal 2 \\(section at 200 m, distance 50 m\\), optional 2$",
        // -1: the preceding train's section.
        "^beacon at 160 m: type 6, signal 0 \\(section at 600 m, distance 440 m\\), optional 3$",
        "^beacon at 170 m: type 6, signal 0 \\(no such section\\), optional 4$",
        "^beacon at 180 m: type 6, signal 0 \\(section at 600 m, distance 420 m\\), optional 5$",
    };
    // clang-format on
    std::vector<size_t> order;
    for (const std::string& pattern : expected) {
        const size_t found = run.IndexOf(pattern);
        ASSERT_LT(found, run.events.size()) << pattern;
        order.push_back(found);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));  // beacons at one distance in file order
    // Behind the start, in comments and past the terminal: never delivered.
    EXPECT_EQ(run.All("^beacon at").size(), expected.size());
    for (const char* data : {"optional 11", "optional 99", "optional 98", "optional 77"}) {
        EXPECT_TRUE(run.All(data).empty()) << data;
    }
    // The driver stood before the preceding train until it left.
    const auto open = run.Find("^doors open at Charlie");
    ASSERT_TRUE(open);
    EXPECT_GT(open->time, 10 * 3600 + 60.0);
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Charlie"));
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
}

// A line that ends in a buffer stop, Section.Begin(0), with no preceding
// train: -1 refers to the buffer's section, the first whose signal shows 0;
// and a train that overruns the terminal into it is told aspect 0, so that
// the confirmation key grants 25 km/h and never the unrestricted code.
constexpr const char* BufferMap = R"(BveTs Map 2.02
Station.Load('stations.txt');
0; Section.SetSpeedLimit(0, 25, null); Section.Begin(0, 2, 4);
100; Station['a'].Put(1, -5, 5); Beacon.Put(2, 1, 0);
800; Section.Begin(0, 2, 4);
850; Beacon.Put(6, -1, 3);
1400; Station['c'].Put(1, -5, 5);
1430; Section.Begin(0);
1510;
)";

TEST(Bve5Drive, MinusOneReadsTheBufferStopAndAnOverrunIntoItIsToldItsAspect) {
    const fs::path dir = FreshDir("bve5-buffer");
    const fs::path map = Write(dir, "map.txt", BufferMap);
    Write(dir, "stations.txt", SmallStations);
    const DriveRun run = RunDrive("bve5-buffer-drive", {"--route", map.string(), "--seed", "1", "--driver", "careless",
                                                        "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^beacon at 850 m: type 6, signal 0 \\(section at 1430 m, distance 580 m\\), optional 3$"));
    const auto overrun = run.Find("^warning: overran Charlie by ");
    ASSERT_TRUE(overrun);
    const auto entered = run.Find("^signal of the section at 1430 m: aspect 0$");
    ASSERT_TRUE(entered);
    const auto confirm = run.Find("^driver: .*ATC confirmation key", entered->time);
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(run.Find("^code 5 shown: 25 km/h", confirm->time));
    EXPECT_FALSE(run.Find("no restriction", confirm->time));
}

struct BadFiles {
    const char* name;
    const char* map;      // map.txt
    const char* vehicle;  // vehicle.txt, or null for none
    const char* message;  // what stderr says, a regex after the folder
};

class Bve5Refused : public testing::TestWithParam<BadFiles> {};

TEST_P(Bve5Refused, WithItsPlaceAndNoOutputs) {
    const BadFiles& c = GetParam();
    const fs::path dir = FreshDir(std::string("bve5-bad-") + c.name);
    Write(dir, "map.txt", c.map);
    Write(dir, "stations.txt", SmallStations);
    std::vector<std::string> args = {"--route", (dir / "map.txt").string()};
    if (c.vehicle != nullptr) {
        args.push_back("--train");
        args.push_back(Write(dir, "vehicle.txt", c.vehicle).string());
    }
    const DriveRun run = RunDrive(std::string("bve5-bad-drive-") + c.name, args);
    EXPECT_EQ(run.status, 2) << run.stderrText;
    EXPECT_TRUE(Contains(run.stderrText, "^" + Literal(dir.string() + "/") + c.message)) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, Bve5Refused,
    testing::Values(
        BadFiles{"statement", "BveTs Map 2.02\n0;\nBeacon.Put(6, 0);\n", nullptr, "map\\.txt:3: "},
        BadFiles{"unknownstation", "BveTs Map 2.02\nStation.Load('stations.txt');\n10; Station['zz'].Put(1, -5, 5);\n",
                 nullptr, "map\\.txt:3: "},
        BadFiles{"parameters", "BveTs Map 2.02\n0;\n",
                 "BveTs Vehicle 2.00\nParameters = parameters.txt\n", "vehicle\\.txt:2: cannot read "},
        BadFiles{"vehicleheader", "BveTs Map 2.02\n0;\n", "BveTs Vehicle 9.00\n", "vehicle\\.txt:1: "}),
    [](const testing::TestParamInfo<BadFiles>& row) { return row.param.name; });
// clang-format on

// One list of 120,000 signal limits, then 1,000 sections that it covers:
// the drive holds the list once, whatever the number of sections (a copy in
// each took 1.9 GB).
TEST(Bve5Memory, OneListOfSignalLimitsIsHeldOnce) {
    const fs::path dir = FreshDir("bve5-many-speeds");
    std::string map = "BveTs Map 2.02\nSection.SetSpeedLimit(1";
    for (int i = 1; i < 120000; ++i) {
        map += ",1";
    }
    map += ");\n";
    for (int i = 0; i < 1000; ++i) {
        map += std::to_string(i * 10) + "; Section.Begin(0, 1);\n";
    }
    const DriveRun run = RunDrive("bve5-many-speeds-drive", {"--route", Write(dir, "map.txt", map).string(), "--until",
                                                             "1", "--no-chart", "--no-report"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 300L << 10) << "peak KiB of the drive";
}

}  // namespace
