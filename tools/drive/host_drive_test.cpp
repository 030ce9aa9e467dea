// cabatc-drive as each host runs the plug-in: the start code each hands for
// the route's start mode, the warning for a code that starts nothing under the
// settings in force, and the host named in the outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route"; }

// The bundled route starts with Route.Change -1: the safety system on, with the service brake.
constexpr const char* ServiceBrakeStartWarning =
    "openBVE hands Initialize -1 (\"safety system on, service brake\"), which starts nothing in this plug-in, "
    "so the ATC stays out of service with a 0 km/h limit; add start_codes = openbve to [host] in the settings file";

struct HostCase {
    const char* name;
    std::vector<std::string> host;  // the --host option, if any
    const char* settings;           // the settings file's text, null for none
    const char* heading;            // what the events' heading names
    int32_t startCode;              // handed to Initialize
    bool warned;                    // of a start code that starts nothing
    friend void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }
};

class HostStart : public testing::TestWithParam<HostCase> {};

TEST_P(HostStart, HandsTheHostsCodeAndWarnsOfOneThatStartsNothing) {
    const HostCase& c = GetParam();
    const fs::path dir = FreshDir(std::string("host-") + c.name);
    std::vector<std::string> args = {"--route",    (Bundled() / "line.csv").string(),
                                     "--train",    (Bundled() / "train.dat").string(),
                                     "--seed",     "1",
                                     "--no-chart", "--no-report"};
    args.insert(args.end(), c.host.begin(), c.host.end());
    if (c.settings != nullptr) {
        args.push_back("--settings");
        args.push_back(Write(dir, "cabatc.ini", c.settings).string());
    }
    const DriveRun run = RunDrive(std::string("host-run-") + c.name, args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.heading.find(c.heading), std::string::npos) << run.heading;
    EXPECT_NE(run.stderrText.find(std::string("cabatc-drive: host ") + c.heading), std::string::npos) << run.stderrText;
    EXPECT_TRUE(run.Find("Initialize with start code " + std::to_string(c.startCode) + "$"));
    EXPECT_EQ(run.Find("^warning: openBVE hands Initialize -1 ").has_value(), c.warned);
    EXPECT_EQ(run.stderrText.find(ServiceBrakeStartWarning) != std::string::npos, c.warned) << run.stderrText;
    if (!c.warned) {
        // The ATC starts in service, and the driver serves every station.
        for (const char* station : {"Brook Lane", "Dörnberg", "Eastgate"}) {
            EXPECT_TRUE(run.Find("^doors open at " + std::string(station) + " \\(")) << station;
        }
        EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal Eastgate"));
        EXPECT_TRUE(run.All("^ATC .*brake").empty());
    } else {
        const DriveRun strict = RunDrive(std::string("host-strict-") + c.name, [&] {
            std::vector<std::string> more = args;
            more.push_back("--strict");
            return more;
        }());
        EXPECT_EQ(strict.status, 1) << strict.stderrText;
    }
}

constexpr const char* OpenBveStartCodes = "[host]\nstart_codes = openbve\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    RouteChange, HostStart,
    testing::Values(HostCase{"Bve4ByDefault", {}, nullptr, "BVE 4 (--host bve4)", 0, false},
                    HostCase{"Bve5", {"--host", "bve5"}, nullptr, "BVE 5/6 (--host bve5)", 0, false},
                    HostCase{"OpenBveWithoutItsStartCodes", {"--host", "openbve"}, nullptr, "openBVE (--host openbve)",
                             -1, true},
                    HostCase{"OpenBveWithItsStartCodes", {"--host", "openbve"}, OpenBveStartCodes,
                             "openBVE (--host openbve)", -1, false}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// A BVE 5/6 scenario runs as BVE 5/6 runs it unless --host names another.
TEST(DefaultHost, OfABve5ScenarioIsBve5) {
    const std::string scenario = (fs::path(CABATC_SOURCE_DIR) / "scenarios" / "bve5" / "scenario.txt").string();
    const DriveRun run =
        RunDrive("host-default-bve5", {"--route", scenario, "--seed", "1", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("cabatc-drive: host BVE 5/6 (--host bve5), by default\n"), std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.heading.find("# Host: BVE 5/6 (--host bve5); "), std::string::npos) << run.heading;
    const DriveRun named = RunDrive(
        "host-named-bve4", {"--route", scenario, "--seed", "1", "--no-chart", "--no-report", "--host", "bve4"});
    EXPECT_NE(named.heading.find("# Host: BVE 4 (--host bve4); "), std::string::npos) << named.heading;
}

// BVE 4 under openBVE's start codes: its service-brake code runs the
// emergency-brake start-up, and the ATC starts out of service.
TEST(OtherHostsStartCodes, AreWarnedOf) {
    const fs::path dir = FreshDir("host-other-codes");
    const DriveRun run = RunDrive(
        "host-other-codes-run",
        {"--route", (Bundled() / "line.csv").string(), "--train", (Bundled() / "train.dat").string(), "--seed", "1",
         "--no-chart", "--no-report", "--settings", Write(dir, "cabatc.ini", OpenBveStartCodes).string()});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(
        run.Find("^warning: BVE 4 hands Initialize 0 \\(\"service brake\"\\), which start_codes = openbve "
                 "runs as the emergency-brake start-up, with the ATC out of service; set start_codes = bve4 "
                 "in \\[host\\] of the settings file$"))
        << run.stderrText;
}

// ---- a start at a station, moved there as the host moves a train

// The index of the first event whose text matches `pattern`, or -1.
int IndexOf(const DriveRun& run, const std::string& pattern) {
    const size_t at = run.IndexOf(pattern);
    return at < run.events.size() ? static_cast<int>(at) : -1;
}

struct MoveCase {
    const char* name;
    std::vector<std::string> args;  // the host and --start-at
    bool openBveCodes;              // with start_codes = openbve
    // Events before the first frame's, in order; the first frame's code comes after them.
    std::vector<std::string> beforeFirstFrame;
    const char* absent;  // an event that no such move makes, or null
    const char* then;    // an event of the first frame or after it
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class StationMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(StationMoves, CallTheHostsCallsBeforeTheFirstFrame) {
    const MoveCase& c = GetParam();
    const fs::path dir = FreshDir(std::string("move-") + c.name);
    std::vector<std::string> args = {"--route",    (Bundled() / "line.csv").string(),
                                     "--train",    (Bundled() / "train.dat").string(),
                                     "--seed",     "1",
                                     "--no-chart", "--no-report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.openBveCodes) {
        args.push_back("--settings");
        args.push_back(Write(dir, "cabatc.ini", OpenBveStartCodes).string());
    }
    const DriveRun run = RunDrive(std::string("move-run-") + c.name, args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    int last = -1;
    for (const std::string& pattern : c.beforeFirstFrame) {
        const int at = IndexOf(run, pattern);
        EXPECT_GT(at, last) << pattern;
        last = std::max(last, at);
    }
    const int firstFrame = IndexOf(run, "^code [0-9]+ shown");
    EXPECT_GT(firstFrame, last);
    EXPECT_EQ(run.events[static_cast<size_t>(firstFrame)].speed, 0.0);
    if (c.absent != nullptr) {
        EXPECT_EQ(IndexOf(run, c.absent), -1) << c.absent;
    }
    EXPECT_GE(IndexOf(run, c.then), firstFrame) << c.then;
    EXPECT_TRUE(run.All("^warning: passed a red signal").empty()) << run.stderrText;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StartAt, StationMoves,
    testing::Values(
        MoveCase{"Bve4InitializesAgain",
                 {"--start-at", "Dörnberg"},
                 false,
                 {"^start: .*Initialize with start code 0$", "^at Dörnberg, departure 10:08:30",
                  "^move to Dörnberg \\(BVE 4\\): Initialize with start code 0 again"},
                 "^beacon at 1400 m",
                 "^doors open at Eastgate"},
        MoveCase{"OpenBveInitializesAgainByNumber",
                 {"--host", "openbve", "--start-at", "4"},
                 true,
                 {"^start: .*Initialize with start code -1$",
                  "^move to Dörnberg \\(openBVE\\): Initialize with start code -1 again"},
                 "^beacon at 1400 m",
                 "^doors open at Eastgate"},
        // BVE 5/6 hands every beacon behind the station: the last code beacon sets 55 km/h.
        MoveCase{"Bve5HandsTheBeaconsFromTheStart",
                 {"--host", "bve5", "--start-at", "Dörnberg"},
                 false,
                 {"^move to Dörnberg \\(BVE 5/6\\): SetBeaconData for every beacon from 0 m to 4300 m",
                  "^beacon at 100 m: type 2", "^beacon at 1830 m: type 6", "^beacon at 3500 m: type 0, signal 2",
                  "^move to Dörnberg \\(BVE 5/6\\): 8 beacons handed; the first frame has speed 0$"},
                 nullptr,
                 "^code 7 shown: 55 km/h"},
        MoveCase{"Bve5RunsOnThroughAPassedStation",
                 {"--host", "bve5", "--start-at", "Cedar Park"},
                 false,
                 {"^move to Cedar Park \\(BVE 5/6\\): 6 beacons handed; the first frame has speed 0, and the train "
                  "runs on from the next"},
                 // Its clock is Brook Lane's departure, which it has left: no wait for Dörnberg's.
                 "^warning: no progress",
                 "^the train runs on through Cedar Park at 60 km/h"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

struct RefusedMove {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const RefusedMove& c, std::ostream* os) { *os << c.name; }
};

class RefusedMoves : public testing::TestWithParam<RefusedMove> {};

TEST_P(RefusedMoves, ExitWithTwoAndSayWhy) {
    const RefusedMove& c = GetParam();
    std::vector<std::string> args = {"--route", (Bundled() / "line.csv").string(), "--seed", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DriveRun run = RunDrive(std::string("move-refused-") + c.name, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out / "events.txt"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StartAt, RefusedMoves,
    testing::Values(RefusedMove{"NoSuchStation",
                                {"--start-at", "Nowhere"},
                                "--start-at Nowhere: no such station on "},
                    RefusedMove{"NumberPastTheLast", {"--start-at", "6"}, "(its stations: 1 Ashford, 2 Brook Lane, "},
                    RefusedMove{"OpenBveToAPassedStation",
                                {"--host", "openbve", "--start-at", "Cedar Park"},
                                "the train passes Cedar Park, and openBVE moves a train only to a station where it "
                                "stops"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// ---- the sound commands as each host plays them

struct SoundCase {
    const char* name;
    std::vector<std::string> host;
    std::vector<std::string> atFirstFrame;  // events of the first frame
    std::vector<std::string> notAtFirstFrame;
    std::string rule;  // as the report's data names it
    friend void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }
};

class HostSounds : public testing::TestWithParam<SoundCase> {};

// The first frame meets an array of zeros: the plug-in's load-time 0 (play
// looping) on five sounds, and the code-change chime's play-once.
TEST_P(HostSounds, PlayTheFirstFramesCommandsAsTheHostDoes) {
    const SoundCase& c = GetParam();
    const fs::path dir = FreshDir(std::string("sounds-") + c.name);
    std::vector<std::string> args = {
        "--route",   (Bundled() / "line.csv").string(), "--train", (Bundled() / "train.dat").string(), "--seed", "1",
        "--no-chart"};
    args.insert(args.end(), c.host.begin(), c.host.end());
    if (c.host.back() == "openbve") {
        args.push_back("--settings");
        args.push_back(Write(dir, "cabatc.ini", OpenBveStartCodes).string());
    }
    const DriveRun run = RunDrive(std::string("sounds-run-") + c.name, args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    ASSERT_FALSE(run.events.empty());
    const double first = run.events.front().time;
    const auto atFirst = [&](const std::string& pattern) {
        const std::optional<Event> found = run.Find(pattern);
        return found && found->time == first;
    };
    for (const std::string& pattern : c.atFirstFrame) {
        EXPECT_TRUE(atFirst(pattern)) << pattern;
    }
    for (const std::string& pattern : c.notAtFirstFrame) {
        EXPECT_FALSE(atFirst(pattern)) << pattern;
    }
    // A host that loops the first frame's loop commands is told in a note, one sound at a time.
    const std::vector<Event> loops =
        run.All("^" + std::string(c.host.back() == "openbve" ? "openBVE" : "") +
                ".* loops the .* from the first frame: the plug-in's first command there is "
                "0, which it plays as a loop$");
    EXPECT_EQ(loops.size(), c.host.back() == "openbve" ? 4U : 0U) << run.stderrText;
    // The report's playback follows the same rule, which its data names.
    const std::string report = ReadText(run.out / "report.html");
    EXPECT_NE(report.find("\"host\":\"" + c.host.back() + "\",\"soundRule\":\"" + c.rule + "\""), std::string::npos);
    // The later chimes play under every host: each follows a continue.
    EXPECT_GE(run.All("^door-closed chime \\(sound 199\\) plays once").size(), 2U);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FirstFrame, HostSounds,
    testing::Values(
        // A value that differs from the one the array held plays.
        SoundCase{"Bve4", {"--host", "bve4"},
                  {"^indication chime \\(sound 2\\) plays once",
                   "^sound commands equal to what the array held, so nothing plays: 1=0 7=0 8=0 199=0"},
                  {"starts looping"},
                  "on-change"},
        // A play-once only after a continue, a loop only after a stop.
        SoundCase{"Bve5", {"--host", "bve5"}, {"^sound commands equal to what the array held"},
                  {"^indication chime \\(sound 2\\) plays once", "starts looping"},
                  "after-opposite"},
        // Every play-once, and a loop whenever the sound is not playing.
        SoundCase{"OpenBve", {"--host", "openbve"},
                  {"^indication chime \\(sound 2\\) plays once", "^alarm reset sound \\(sound 1\\) starts looping",
                   "^power buzzer \\(sound 7\\) starts looping", "^door-closed chime \\(sound 199\\) starts looping"},
                  {"^sound commands equal to what the array held"},
                  "host-continues"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

}  // namespace
