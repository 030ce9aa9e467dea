// cabatc-drive over the bundled CSV route and train: the automatic driver,
// the careless one, the clock, the RW twin and the train's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drive_run.h"
#include "plugin_contract.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route"; }

// The bundled route and train, and `more`.
std::vector<std::string> BundledArgs(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--route", (Bundled() / "line.csv").string(), "--train",
                                     (Bundled() / "train.dat").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The stations the bundled train serves after its start, with their tolerances.
struct Stop {
    const char* name;
    double tolerance;
};
constexpr Stop BundledStops[] = {{"Brook Lane", 3.0}, {"Dörnberg", 5.0}, {"Eastgate", 5.0}};

class BundledRoute : public testing::TestWithParam<uint32_t> {};

// Whatever limit the seed draws, the driver serves every station within its
// tolerance and the ATC never brakes.
TEST_P(BundledRoute, AutomaticDriverServesEveryStationWithoutAnAtcBrake) {
    const uint32_t seed = GetParam();
    const DriveRun run = RunDrive("bundled-" + std::to_string(seed), BundledArgs({"--seed", std::to_string(seed)}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stdoutText.find("seed " + std::to_string(seed)), std::string::npos) << run.stdoutText;
    EXPECT_NE(run.heading.find("seed " + std::to_string(seed)), std::string::npos) << run.heading;
    EXPECT_NE(run.heading.find("commands read past: route.comment 1 train.folder 1"), std::string::npos) << run.heading;
    for (const Stop& stop : BundledStops) {
        const auto open = run.Find("^doors open at " + std::string(stop.name) + " \\(");
        ASSERT_TRUE(open) << stop.name;
        EXPECT_LE(Number(open->text, "\\(([0-9.]+) m"), stop.tolerance) << open->text;
    }
    EXPECT_TRUE(run.All("^ATC .*brake").empty());
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Eastgate"));
    // Brook Lane's starter is released at its departure time, 10:04:00, and not before.
    const auto released = run.Find("^forced red of Brook Lane released");
    ASSERT_TRUE(released);
    EXPECT_NEAR(released->time, 10 * 3600 + 4 * 60, 0.021);
    EXPECT_LT(run.Find("^doors open at Brook Lane")->time, released->time);
    // The line limit that the seed draws is between 60 and 80 km/h.
    const auto drawn = run.Find("^line limit [0-9]+ km/h");
    ASSERT_TRUE(drawn);
    for (const Event& e : run.All("^line limit [0-9]+ km/h")) {
        if (e.position > 3290 && e.position < 3400) {
            const double limit = Number(e.text, "limit ([0-9]+)");
            EXPECT_GE(limit, 60);
            EXPECT_LE(limit, 80);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BundledRoute, testing::Values(1U, 7U, 4000000000U));

// One command gives the same files every time: the seed draws the route's
// choices, and the clock the drive hands the plug-in its announcements.
TEST(RouteDrive, SameCommandSameFiles) {
    const DriveRun a = RunDrive("seed-a", BundledArgs({"--seed", "11", "--no-chart"}));
    const DriveRun b = RunDrive("seed-b", BundledArgs({"--seed", "11", "--no-chart"}));
    ASSERT_EQ(a.status, 0) << a.stderrText;
    EXPECT_FALSE(a.All("^announcement [1-9] ").empty());
    for (const char* output : {"events.txt", "trace.csv"}) {
        EXPECT_EQ(ReadText(a.out / output), ReadText(b.out / output)) << output;
    }
    EXPECT_NE(a.heading.find("# Clock 2000-01-01T00:00:11Z, from the seed 11\n"), std::string::npos) << a.heading;
}

// The announcements are those that the plug-in's generator draws from the
// clock the drive hands it, one draw for each closing of the doors.
struct ClockCase {
    const char* name;
    std::vector<std::string> options;
    uint32_t seconds;     // since 1970, as the plug-in reads them
    const char* heading;  // the heading's line of the clock
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class DriveClock : public testing::TestWithParam<ClockCase> {};

TEST_P(DriveClock, PicksTheAnnouncements) {
    const ClockCase& row = GetParam();
    const DriveRun run = RunDrive(std::string("clock-") + row.name, BundledArgs(row.options));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.heading.find(std::string(row.heading) + "\n"), std::string::npos) << run.heading;
    const std::vector<Event> played = run.All("^announcement [1-9] \\(sound 20[0-8]\\) plays once");
    ASSERT_EQ(played.size(), 2U) << run.heading;  // Brook Lane and Dörnberg; the terminal's doors stay open
    uint32_t state = row.seconds;
    for (const Event& e : played) {
        state = cabatc::NextRandomState(state);
        const int number = cabatc::AnnouncementChoice(cabatc::RandomDrawOf(state)) + 1;
        EXPECT_EQ(e.text.rfind("announcement " + std::to_string(number) + " ", 0), 0U) << e.text;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Clocks, DriveClock,
    testing::Values(
        ClockCase{"seed_1", {"--seed", "1", "--no-chart", "--no-report"}, 946684801U,
                  "# Clock 2000-01-01T00:00:01Z, from the seed 1"},
        ClockCase{"seed_7", {"--seed", "7", "--no-chart", "--no-report"}, 946684807U,
                  "# Clock 2000-01-01T00:00:07Z, from the seed 7"},
        // The seed counts modulo 10^9.
        ClockCase{"seed_past_span", {"--seed", "4000000007", "--no-chart", "--no-report"}, 946684807U,
                  "# Clock 2000-01-01T00:00:07Z, from the seed 4000000007"},
        ClockCase{"given", {"--seed", "1", "--clock", "2030-05-06T07:08:09Z", "--no-chart", "--no-report"},
                  1904281689U, "# Clock 2030-05-06T07:08:09Z, from --clock"},
        ClockCase{"leap_day", {"--seed", "1", "--clock", "2024-02-29T23:59:59Z", "--no-chart", "--no-report"},
                  1709251199U, "# Clock 2024-02-29T23:59:59Z, from --clock"}),
    [](const testing::TestParamInfo<ClockCase>& row) { return row.param.name; });
// clang-format on

class BadClock : public testing::TestWithParam<const char*> {};

TEST_P(BadClock, IsRefused) {
    const DriveRun run = RunDrive("bad-clock", BundledArgs({"--seed", "1", "--clock", GetParam()}));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderrText.find("is not a time YYYY-MM-DDTHH:MM:SSZ"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, BadClock,
                         testing::Values("2024-02-30T00:00:00Z", "2023-02-29T12:00:00Z", "2024-01-01 00:00:00",
                                         "2024-01-01T24:00:00Z", "1969-12-31T23:59:59Z", "2024-01-01T00:00:00"));
// clang-format on

TEST(RouteDrive, CarelessDriverDrawsTheBrakesAndOverrunsThatTheWarningsName) {
    const DriveRun run = RunDrive("careless", BundledArgs({"--seed", "1", "--driver", "careless"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::vector<Event> brakes = run.All("^ATC (full service|emergency) brake \\(notch");
    ASSERT_FALSE(brakes.empty());
    const std::vector<Event> warned = run.All("^warning: ATC (full service|emergency) brake at");
    EXPECT_FALSE(warned.empty());
    EXPECT_LE(warned.size(), brakes.size());
    // Each warning stands with the brake it names.
    for (const Event& w : warned) {
        bool found = false;
        for (const Event& b : brakes) {
            found = found || (b.time == w.time && b.position == w.position);
        }
        EXPECT_TRUE(found) << w.text;
    }
    EXPECT_TRUE(run.Find("^warning: overran Eastgate by [0-9.]+ m \\(tolerance 5.0 m\\)"));
    EXPECT_NE(run.stderrText.find("warnings (marked in events.txt)"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("overran Eastgate"), std::string::npos);

    const DriveRun strict =
        RunDrive("careless-strict", BundledArgs({"--seed", "1", "--driver", "careless", "--strict"}));
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(fs::exists(strict.out / "events.txt"));  // the outputs are written all the same
    const DriveRun calm = RunDrive("auto-strict", BundledArgs({"--seed", "1", "--strict", "--no-chart"}));
    EXPECT_EQ(calm.status, 0) << calm.stderrText;
}

// The bundled route's RW twin, line.rw and its include eastgate.rw, drives
// frame for frame as line.csv does, careless driver and drawn limit alike:
// only the heading, which names the route, differs.
struct TwinDrive {
    uint32_t seed;
    const char* driver;
    friend void PrintTo(const TwinDrive& row, std::ostream* os) { *os << row.driver << " driver, seed " << row.seed; }
};

class RwTwin : public testing::TestWithParam<TwinDrive> {};

TEST_P(RwTwin, DrivesFrameForFrameAsTheCsvRoute) {
    const TwinDrive& row = GetParam();
    const auto drive = [&row](const std::string& route) {
        return RunDrive("twin-" + route + "-" + std::to_string(row.seed),
                        {"--route", (Bundled() / route).string(), "--train", (Bundled() / "train.dat").string(),
                         "--seed", std::to_string(row.seed), "--driver", row.driver, "--no-chart", "--no-report"});
    };
    const DriveRun csv = drive("line.csv");
    const DriveRun rw = drive("line.rw");
    ASSERT_EQ(csv.status, 0) << csv.stderrText;
    ASSERT_EQ(rw.status, 0) << rw.stderrText;
    EXPECT_EQ(rw.trace, csv.trace);
    const auto eventsBody = [](const DriveRun& run) {
        std::istringstream lines(ReadText(run.out / "events.txt"));
        std::string body;
        for (std::string line; std::getline(lines, line);) {
            body += line.starts_with("#") ? "" : line + "\n";
        }
        return body;
    };
    EXPECT_FALSE(eventsBody(csv).empty());
    EXPECT_EQ(eventsBody(rw), eventsBody(csv));
    EXPECT_NE(rw.heading.find("Route " + (Bundled() / "line.rw").string()), std::string::npos) << rw.heading;
    EXPECT_NE(rw.heading.find("commands read past: route.comment 1 train.folder 1"), std::string::npos) << rw.heading;
}

INSTANTIATE_TEST_SUITE_P(Bundled, RwTwin,
                         testing::Values(TwinDrive{1, "auto"}, TwinDrive{4000000000U, "auto"},
                                         TwinDrive{7, "careless"}));

// A route named .rw in any case is read as RW: its sections, its positions
// with their @-commands, and headings alone are no commands.
TEST(RouteDrive, AnRwRouteIsToldByItsNameInAnyCase) {
    const fs::path dir = FreshDir("rw-files");
    const fs::path route = Write(dir, "MINATO.RW",
                                 "Minato line\n[Options]\nUnitOfSpeed = 1\n[Route]\nChange = -1\n[Railway]\n"
                                 "0 @Signal(5) @Limit(90, -1, 0)\n"
                                 "100 @Sta(Kitahama, , 10.0000, , 1, 0) @Stop(1, 5, 5, 0) ; the start\n"
                                 "900 @Sta(Minato, 10.0200, T, , 1, 0) @Stop(1, 5, 5, 0)\n1000\n");
    const DriveRun run = RunDrive("rw", {"--route", route.string(), "--train", (Bundled() / "train.dat").string(),
                                         "--seed", "1", "--strict", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^line limit 90 km/h"));
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Minato"));
    const fs::path headings = Write(dir, "headings.rw", "[Options]\n[Route]\n[Railway]\n");
    const DriveRun empty =
        RunDrive("rw-headings", {"--route", headings.string(), "--seed", "1", "--no-chart", "--no-report"});
    EXPECT_EQ(empty.stderrText.find("unknown"), std::string::npos) << empty.stderrText;
}

// An openBVE train is a folder: --train takes it for the train.dat in it.
TEST(RouteDrive, TrainFolderStandsForItsTrainDat) {
    const DriveRun run = RunDrive("train-folder", {"--route", (Bundled() / "line.csv").string(), "--train",
                                                   Bundled().string(), "--seed", "1", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.heading.find(", train " + (Bundled() / "train.dat").string()), std::string::npos) << run.heading;
}

// The plug-in that a train folder's ats.cfg names: the native drive names it
// and keeps its own library (the Windows drives load it: wine_runs.sh); an
// ats.cfg that names none is refused with its line.
TEST(RouteDrive, TrainFoldersAtsCfgIsNamedOrRefused) {
    const fs::path train = FreshDir("ats-cfg-train");
    fs::copy_file(Bundled() / "train.dat", train / "train.dat");
    std::ofstream(train / "ats.cfg", std::ios::binary) << "plugin\\cabatc32.dll\r\n";
    const std::vector<std::string> args{
        "--route",    (Bundled() / "line.csv").string(), "--train", train.string(), "--seed", "1", "--no-chart",
        "--no-report"};
    const DriveRun named = RunDrive("ats-cfg", args);
    ASSERT_EQ(named.status, 0) << named.stderrText;
    EXPECT_NE(
        named.stderrText.find("the train's " + (train / "ats.cfg").string() + " names " +
                              (train / "plugin" / "cabatc32.dll").string() + "; this drive loads its own library"),
        std::string::npos)
        << named.stderrText;
    std::ofstream(train / "ats.cfg", std::ios::binary | std::ios::trunc) << "; no plug-in\r\n";
    const DriveRun refused = RunDrive("ats-cfg-empty", args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.stderrText.find((train / "ats.cfg").string() + ":1: names no plug-in"), std::string::npos)
        << refused.stderrText;
    EXPECT_FALSE(fs::exists(refused.out));
}

}  // namespace
