// cabatc-drive over an author's CSV files: the readers' warnings and
// --strict, bad files refused with their place, the forms an author writes,
// the end of the track and the stretches over a limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route"; }

// What the readers doubt in the author's files is the drive's warning: a
// misspelt stop of the route (the 6-car train would stop at the 4-car point)
// and a misspelt section of the train, each with its place, in events.txt and
// on stderr, and --strict fails the drive on them. The heading counts only
// the commands read past on purpose.
TEST(RouteDrive, TheReadersWarningsAreTheDrivesWarnings) {
    const fs::path dir = FreshDir("typo-files");
    const fs::path route = Write(dir, "typo.csv", R"(With Track
0, .Signal 5, .Limit 60
100, .Sta Alpha;;10.0000;;1;0, .Stop 1;5;5;0
900, .Sta Bravo;10.0200;T;;1;0, .Stop 1;5;5;6
880, .Stpo 1;4;4;4
1000, .FreeObj 0;1
)");
    std::string trainText = ReadText(Bundled() / "train.dat");
    trainText.replace(trainText.find("#PERFORMANCE"), 12, "#PERFOMANCE");
    const fs::path train = Write(dir, "typo.dat", trainText);
    // clang-format off
    const std::vector<std::string> warnings = {
        route.string() + ":5: unknown command Track.Stpo (did you mean Track.Stop?)",
        train.string() + ":9: unknown section #PERFOMANCE (did you mean #PERFORMANCE?): its entries are read past",
    };
    // clang-format on
    const std::vector<std::string> args = {"--route", route.string(), "--train", train.string(), "--seed",
                                           "1",       "--no-chart"};
    const DriveRun run = RunDrive("typo", args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    std::vector<std::string> warned;
    for (const Event& e : run.All("^warning: ")) {
        warned.push_back(e.text.substr(9));
    }
    EXPECT_EQ(warned, warnings);
    for (const std::string& warning : warnings) {
        EXPECT_NE(run.stderrText.find("  " + warning + "\n"), std::string::npos) << run.stderrText;
    }
    EXPECT_NE(run.heading.find("# 1 command read past: track.freeobj 1\n"), std::string::npos) << run.heading;

    std::vector<std::string> strictArgs = args;
    strictArgs.emplace_back("--strict");
    EXPECT_EQ(RunDrive("typo-strict", strictArgs).status, 1);
}

struct BadCase {
    std::string name;
    std::string route;    // text of bad.csv
    std::string train;    // text of bad.dat, or none
    std::string message;  // after "FILE:"
};

class BadFiles : public testing::TestWithParam<BadCase> {};

TEST_P(BadFiles, AreReportedWithTheirPlaceAndWriteNothing) {
    const BadCase& c = GetParam();
    const fs::path dir = FreshDir("bad-" + c.name + "-files");
    const fs::path route = Write(dir, "bad.csv", c.route);
    std::vector<std::string> args = {"--route", route.string(), "--seed", "1"};
    std::string file = route.string();
    if (!c.train.empty()) {
        file = Write(dir, "bad.dat", c.train).string();
        args.insert(args.end(), {"--train", file});
    }
    const DriveRun run = RunDrive("bad-" + c.name, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText.rfind(file + ":" + c.message, 0), 0U) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
    for (const auto& entry : fs::directory_iterator(run.out.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".out.cabatc-drive"), std::string::npos);
    }
}

// What the simulator hands the plug-in from the forms an author writes: a
// route from a start at A (100 m) to the terminal D (2200 m), with signals
// at 0 and 1000 m, and the row's own lines after it.
struct AuthorsFormCase {
    const char* name;
    const char* route;                   // the lines between A and D
    std::vector<std::string> events;     // patterns, each of an event the drive must give
    std::vector<std::string> never;      // patterns of events it must not give
    std::vector<std::string> more = {};  // arguments
    const char* report = "";             // what report.html must hold
    // An event after which the train stands, with no door lamp lit, until
    // this time of day (s) at least: a hold without doors.
    const char* holds = "";
    double holdsUntil = 0.0;
};

class AuthorsForms : public testing::TestWithParam<AuthorsFormCase> {};

TEST_P(AuthorsForms, DriveAsTheSimulatorReadsThem) {
    const AuthorsFormCase& row = GetParam();
    const fs::path dir = FreshDir(std::string("forms-files-") + row.name);
    const fs::path route = Write(dir, "route.csv",
                                 std::string("With Track\n0, .Signal 5, .Limit 80\n"
                                             "100, .Sta A;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n"
                                             "1000, .Signal 5\n") +
                                     row.route +
                                     "\n2200, .Sta D;10.0800;T;;1;0;;;20, .Stop 1;5;5;0\n"
                                     "2300\n");
    std::vector<std::string> args = {"--route", route.string(), "--train", (Bundled() / "train.dat").string(), "--seed",
                                     "1",       "--no-chart"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const DriveRun run = RunDrive(std::string("forms-") + row.name, args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    for (const std::string& pattern : row.events) {
        EXPECT_TRUE(run.Find(pattern)) << pattern << "\n" << run.stderrText;
    }
    for (const std::string& pattern : row.never) {
        EXPECT_FALSE(run.Find(pattern)) << pattern;
    }
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal D$")) << run.stderrText;
    if (*row.report != '\0') {
        EXPECT_NE(ReadText(run.out / "report.html").find(row.report), std::string::npos) << row.report;
    }
    if (*row.holds != '\0') {
        const auto hold = run.Find(row.holds);
        ASSERT_TRUE(hold) << row.holds;
        const auto leaves = run.Find("^driver: power", hold->time);
        ASSERT_TRUE(leaves);
        EXPECT_GE(leaves->time, row.holdsUntil);
        const auto lamps = run.Find("^car door lamps on", hold->time);
        EXPECT_TRUE(!lamps || lamps->time > leaves->time) << lamps->text;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Route, AuthorsForms,
    testing::Values(
        // The transponders of ATS-SN and ATS-P reach the plug-in as Tr 0;0;0
        // and Tr 3;0;0: the signal ahead, with its distance.
        AuthorsFormCase{.name = "AtsSnAndAtsP",
                        .route = "400, .AtsSn\n500, .AtsP",
                        .events = {"^beacon at 400 m: type 0, signal [0-9]+ \\(section at 1000 m, distance 600 m\\)$",
                                   "^beacon at 500 m: type 3, signal [0-9]+ \\(section at 1000 m, distance 500 m\\)$"},
                        .never = {}},
        // The short form: both doors, 15 s, and its forced red holds the
        // signal at 1000 m until its departure.
        AuthorsFormCase{.name = "TrackStation",
                        .route = "800, .Station B;10.0130;10.0300;1, .Stop 1;5;5;0",
                        .events = {"^doors open at B \\(", "^doors close at B$",
                                   "^forced red of B released: section at 1000 m$"},
                        .never = {"^warning:"}},
        // Arrivals S and S:time; departures C:time and J:index:time, jumps
        // that a dry run notes and drives on from.
        AuthorsFormCase{.name = "StaStopsAndJumps",
                        .route = "700, .Sta B;S:10.0130;C:10.0230;;1;0;;;20, .Stop 1;5;5;0\n"
                                 "1500, .Sta C;S;J:0:10.0430;;1, .Stop 1;5;5;0",
                        .events = {"^doors open at B \\(", "^doors open at C \\(",
                                   "^departure from B: the simulator moves the train to station 2 \\(C\\); a dry run "
                                   "drives on$",
                                   "^departure from C: the simulator moves the train to station 0 \\(A\\); a dry run "
                                   "drives on$"},
                        .never = {"^warning:"}},
        // Doors N: the train comes to a hold for the stop, and the plug-in
        // hears of no doors.
        AuthorsFormCase{.name = "DoorsN",
                        .route = "800, .Sta B;10.0130;10.0200;;N;0;;;20, .Stop 1;5;5;0",
                        .events = {"^holds at B \\([0-9.]+ m (short|past)\\), no doors to open$"},
                        .never = {"^doors open at B", "^doors close at B", "^warning:"},
                        .holds = "^holds at B",
                        .holdsUntil = 10 * 3600 + 2 * 60},
        // A station without a stop point is passed, and warned of.
        AuthorsFormCase{.name = "StaWithoutStop",
                        .route = "800, .Sta B;10.0130;10.0200;;1;0;;;20",
                        .events = {"^warning: .*route.csv:5: station B has no Track.Stop after it: with no stop "
                                   "point the train passes it$",
                                   "^passed B at [0-9]+ km/h$"},
                        .never = {"^doors open at B"}},
        // A passed station leaves an event with the speed.
        AuthorsFormCase{.name = "PassedStation",
                        .route = "800, .Sta B;P;;;1, .Stop 1;5;5;0",
                        .events = {"^passed B at [1-9][0-9]* km/h$"},
                        .never = {"^doors open at B", "^warning:"}},
        // A comma in a comment ends it: the number after it is read past.
        AuthorsFormCase{.name = "CommaInAComment",
                        .route = "; \xE5\x8C\x97\xE6\xB5\x9C - \xE6\xB9\x8A, 19.8 km\n"
                                 "800, .Sta B;10.0130;10.0200;;1;0;;;20, .Stop 1;5;5;0",
                        .events = {"^warning: .*route.csv:5: '19.8 km' is not a track position \\(a comma ends a "
                                   "comment; the text after it is read as a command\\)$",
                                   "^doors open at B \\("},
                        .never = {}},
        // Track.Section with Track.SigF is a signal on the chart.
        AuthorsFormCase{.name = "SectionWithSigF",
                        .route = "1500, .Section 0;2;4, .SigF 3;0;-3;-1",
                        .events = {"^signal of the section at 1500 m: aspect 4$"},
                        .never = {"^warning:"},
                        .report = "{\"at\":1500.0,\"signal\":true,"},
        // A limit in miles per hour, as the unit gives it.
        AuthorsFormCase{.name = "LimitInMph",
                        .route = "Options.UnitOfSpeed 1.609344\n1200, .Limit 50\nOptions.UnitOfSpeed 1\n",
                        .events = {"^line limit 50 mph \\(80.47 km/h\\)$"},
                        .never = {"^warning:"}}),
    [](const testing::TestParamInfo<AuthorsFormCase>& row) { return row.param.name; });
// clang-format on

// The track ends under a train running through its terminal's stop: an
// overrun, not a station never reached; and a drive that stopped at no
// station names no worst stop.
TEST(RouteDrive, ATerminalOverrunAtTheEndOfTheTrackIsAnOverrun) {
    const fs::path dir = FreshDir("end-overrun-files");
    const fs::path route = Write(dir, "end.csv",
                                 "With Track\n0, .Signal 5, .Limit 90\n"
                                 "100, .Sta A;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n"
                                 "1066.8, .Sta B;10.0300;T;;1;0;;;20, .Stop 1;5;5;0\n1067\n");
    const DriveRun run =
        RunDrive("end-overrun", {"--route", route.string(), "--train", (Bundled() / "train.dat").string(), "--seed",
                                 "1", "--driver", "careless", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(
        run.Find("^warning: overran B by 0\\.[0-9] m \\(tolerance 5\\.0 m\\): the route ends at 1067\\.0 m, "
                 "reached at [1-9][0-9]* km/h$"))
        << run.stderrText;
    EXPECT_FALSE(run.Find("never reached"));
    EXPECT_TRUE(run.Find("^stations stopped at: 0 of 1 after the start$"));
}

// Stretches over one limit sum up on stderr as one line that covers every
// one of them, with the most that any was over.
TEST(RouteDrive, RepeatedStretchesOverALimitSumUpWhole) {
    const fs::path dir = FreshDir("stretches-files");
    const fs::path route = Write(dir, "two.csv",
                                 "With Track\n0, .Signal 5, .Limit 90\n"
                                 "100, .Sta A;;10.0000;;1;0;;;20, .Stop 1;5;5;0\n"
                                 "1500, .Limit 60\n2500, .Limit 90\n3500, .Limit 60\n4500, .Limit 90\n"
                                 "6000, .Sta B;10.1000;T;;1;0;;;20, .Stop 1;5;5;0\n6100\n");
    const DriveRun run =
        RunDrive("stretches", {"--route", route.string(), "--train", (Bundled() / "train.dat").string(), "--seed", "1",
                               "--driver", "careless", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string stretch(
        "^warning: over the line limit of 60 km/h by ([0-9.]+) km/h from ([0-9]+) m to ([0-9]+) m$");
    double most = 0.0;
    double from = 1e9;
    double to = 0.0;
    int stretches = 0;
    for (const Event& e : run.events) {
        if (const auto match = Matched(e.text, stretch)) {
            ++stretches;
            most = std::max(most, std::stod((*match)[1]));
            from = std::min(from, std::stod((*match)[2]));
            to = std::max(to, std::stod((*match)[3]));
        }
    }
    ASSERT_EQ(stretches, 2) << run.stderrText;
    const auto grouped = [](double metres) {
        std::string digits = std::to_string(static_cast<long long>(metres));
        return digits.size() > 3 ? digits.insert(digits.size() - 3, ",") : digits;
    };
    char mostText[16];
    std::snprintf(mostText, sizeof mostText, "%.1f", most);
    const std::string line = "  2 \u00d7 over the line limit of 60 km/h by up to " + std::string(mostText) + " km/h, " +
                             grouped(from) + "\u2013" + grouped(to) + " m\n";
    EXPECT_NE(run.stderrText.find(line), std::string::npos) << line << run.stderrText;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Route, BadFiles,
    testing::Values(BadCase{"StationTime", "With Track\n0, .Signal 5\n100, .Sta A;xx;10.0000\n", "", "3:"},
                    BadCase{"MissingInclude", "With Track\n0, .Signal 5\n$Include(nowhere.csv)\n", "", "3:"},
                    BadCase{"TrainHandle", "With Track\n0, .Signal 5\n100\n", "BVE2000000\n#HANDLE\n0\nmany\n",
                            "4:"},
                    BadCase{"TrainRollsBackwards", "With Track\n0, .Signal 5\n100\n",
                            "BVE2000000\n#PERFORMANCE\n3.5\n0.35\n0\n-0.5\n", "6:"},
                    BadCase{"IncludeFar", "With Track\n0, .Signal 5\n$Include(far.csv:1e308)\n", "",
                            "3: $Include offset 1e+308 m: an offset is at most 10000000 m either way"}),
    [](const testing::TestParamInfo<BadCase>& row) { return row.param.name; });
// clang-format on

}  // namespace
