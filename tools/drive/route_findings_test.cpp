// What a drive over a route says when it did not do what the route asks: a
// route with nothing to drive, stations never reached, a drive that ended
// before the route's end, a terminal stop at the very end of the track that
// must be served; and the warnings that say by how much: the speed over a
// line limit, the ATC's brake to two decimals, repeats summed up on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route"; }

struct FindingCase {
    const char* name;
    const char* route;                  // after "With Track" and the first signal
    std::vector<std::string> more;      // arguments
    std::vector<std::string> warnings;  // patterns, each of a warning
    const char* end;                    // pattern of the end of the drive's note
};

class Findings : public testing::TestWithParam<FindingCase> {};

TEST_P(Findings, AreWarnedOfAndFailAStrictDriveOrNot) {
    const FindingCase& row = GetParam();
    const fs::path dir = FreshDir(std::string("findings-files-") + row.name);
    const fs::path route = dir / "route.csv";
    std::ofstream(route) << "With Track\n0, .Signal 5, .Limit 80\n" << row.route;
    std::vector<std::string> args = {"--route", route.string(), "--train", (Bundled() / "train.dat").string(), "--seed",
                                     "1",       "--no-chart",   "--strict"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const DriveRun run = RunDrive(std::string("findings-") + row.name, args);
    EXPECT_EQ(run.status, row.warnings.empty() ? 0 : 1) << run.stderrText;
    EXPECT_EQ(run.All("^warning:").size(), row.warnings.size()) << run.stderrText;
    for (const std::string& warning : row.warnings) {
        EXPECT_TRUE(run.Find("^warning: " + warning)) << warning << "\n" << run.stderrText;
    }
    EXPECT_TRUE(run.Find("^end of the drive: [1-9][0-9]* frames, .*" + std::string(row.end))) << run.stderrText;
    // Every drive has a frame to show, and a report page with it.
    EXPECT_GE(run.trace.size(), 2U);
    EXPECT_TRUE(fs::exists(run.out / "report.html"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Routes, Findings,
    testing::Values(
        // The only station stands at the end of the route: the train starts there.
        FindingCase{.name = "NothingToDrive",
                    .route = "1000, .Sta Only;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n",
                    .more = {},
                    .warnings = {"nothing to drive: the train starts at 1000.0 m, at the end of the route, "
                                 "with no station after it"},
                    .end = "the end of the route"},
        // The drive's time runs out long before the far station.
        FindingCase{.name = "StationNeverReached",
                    .route = "100, .Sta A;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n"
                             "2000000, .Sta B;;T;;1;0;;;20, .Stop 1;5;5;0\n",
                    .more = {"--until", "90"},
                    .warnings = {"the drive ended after 90 s, before the end of the route: at [0-9.]+ m of "
                                 "2000000.0 m",
                                 "never reached B at 2000000.0 m"},
                    .end = "m travelled$"},
        // The terminal's stop point is the last position of the track: the
        // driver runs up to it rather than standing off the end.
        FindingCase{.name = "TerminalStopAtTheEndOfTheTrack",
                    .route = "100, .Sta A;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n"
                             "2000, .Sta B;10.0300;T;;1;0;;;20, .Stop 1;5;5;0\n",
                    .more = {},
                    .warnings = {},
                    .end = "stopped at the terminal B$"}),
    [](const testing::TestParamInfo<FindingCase>& row) { return row.param.name; });
// clang-format on

// The careless driver on the bundled route runs over the line limits and
// draws the ATC's brakes: each stretch over a limit is one warning with the
// most it was over, the ATC's speed shows its excess, and the repeats of one
// kind stand as one line on stderr.
TEST(RouteWarnings, SayByHowMuchAndSumUpTheirRepeats) {
    const DriveRun run = RunDrive("careless-warnings", {"--route", (Bundled() / "line.csv").string(), "--train",
                                                        (Bundled() / "train.dat").string(), "--seed", "1", "--driver",
                                                        "careless", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::vector<Event> over =
        run.All("^warning: over the line limit of [0-9]+ km/h by [0-9]+\\.[0-9] km/h from [0-9]+ m to [0-9]+ m$");
    ASSERT_FALSE(over.empty()) << run.stderrText;
    for (const Event& warning : over) {
        // At the end of its stretch, still over the limit or just below it.
        EXPECT_GT(warning.speed, 0.0) << warning.text;
    }
    const std::vector<Event> brakes = run.All("^warning: ATC (full service|emergency) brake at ");
    ASSERT_FALSE(brakes.empty());
    for (const Event& brake : brakes) {
        EXPECT_TRUE(Contains(brake.text, " at [0-9]+\\.[0-9]{2} km/h, limit [0-9]+ km/h")) << brake.text;
    }
    EXPECT_NE(run.stderrText.find("2 \u00d7 ATC full service brake at the 55 km/h limit, "), std::string::npos)
        << run.stderrText;
}

}  // namespace
