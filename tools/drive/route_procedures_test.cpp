// The automatic driver keeps the ATC's procedures on a route: it switches an
// ATC that starts out of service in before it moves, runs onto a stop code
// and confirms it, with the keys of the layout in force; and a drive whose
// train makes no progress ends, with a warning that names what holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Source() { return fs::path(CABATC_SOURCE_DIR); }
fs::path BundledTrain() { return Source() / "scenarios" / "route" / "train.dat"; }

// Three stations on one section; `head` comes before the track.
std::string ThreeStations(const std::string& head, const std::string& between = "") {
    return head + R"(With Track
0, .Signal 5, .Limit 80
100, .Sta Start;;10.0000;;1;0;;;20, .Stop 1;5;5;0
)" + between +
           R"(1500, .Sta Mid;10.0200;10.0230;;1;0;;;20, .Stop 1;5;5;0
2600, .Sta End;10.0500;T;;1;0;;;20, .Stop 1;5;5;0
2700, .Signal 5
)";
}

uintmax_t OutputBytes(const fs::path& out) {
    uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        bytes += entry.is_regular_file() ? entry.file_size() : 0;
    }
    return bytes;
}

struct ProcedureCase {
    const char* name;
    std::string route;
    std::vector<std::string> options;
    std::vector<const char*> keys;  // the driver's key presses in order, as the events name them
    friend void PrintTo(const ProcedureCase& c, std::ostream* os) { *os << c.name; }
};

class Procedures : public testing::TestWithParam<ProcedureCase> {};

// Driven to the end, every station served, no warning: the brakes that the
// procedures call for are the ATC's answer, not findings.
TEST_P(Procedures, DriveTheRouteToItsEnd) {
    const ProcedureCase& row = GetParam();
    const fs::path route = Write(FreshDir(std::string("procedure-files-") + row.name), "route.csv", row.route);
    std::vector<std::string> args = {"--route",    route.string(), "--train", BundledTrain().string(), "--seed", "1",
                                     "--no-chart", "--no-report",  "--strict"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const DriveRun run = RunDrive(std::string("procedure-") + row.name, args);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.All("^warning:").empty()) << run.stderrText;
    const std::vector<Event> pressed = run.All("^driver: ATC (switch|confirmation) key \\(");
    ASSERT_EQ(pressed.size(), row.keys.size());
    for (size_t k = 0; k < pressed.size(); ++k) {
        EXPECT_EQ(pressed[k].text.rfind(row.keys[k], 0), 0U) << pressed[k].text;
        EXPECT_EQ(pressed[k].speed, 0.0) << pressed[k].text;
    }
    EXPECT_TRUE(run.Find("^doors open at Mid"));
    EXPECT_TRUE(run.Find("^end of the drive: .*stopped at the terminal End"));
    // Nothing moved before the ATC was in service.
    const auto moving = run.Find("^driver: power");
    const auto inService = run.Find("^code 1 shown: ATC switched on");
    ASSERT_TRUE(moving);
    if (inService) {
        EXPECT_LT(inService->time, moving->time);
    }
}

constexpr const char* SwitchIn =
    "driver: ATC switch key (the ATC is out of service: switched in before the train moves)";
constexpr const char* ConfirmSwitchedIn =
    "driver: ATC confirmation key (the ATC switched in, with the full service brake)";
constexpr const char* ConfirmStopCode = "driver: ATC confirmation key (the stop code, with the full service brake)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Routes, Procedures,
    testing::Values(
        // Route.Change 1 and 0: start codes 2 and 1, out of service with a 0 km/h limit.
        ProcedureCase{"handles_removed", ThreeStations("With Route\n.Change 1\n"), {}, {SwitchIn, ConfirmSwitchedIn}},
        ProcedureCase{"emergency_brake", ThreeStations("With Route\n.Change 0\n"), {}, {SwitchIn, ConfirmSwitchedIn}},
        // The keys where a settings file moves them (the switch key to 3, the confirmation to 11).
        ProcedureCase{"moved_keys",
                      ThreeStations("With Route\n.Change 1\n"),
                      {"--settings", (Source() / "tests" / "layouts" / "moved.ini").string()},
                      {"driver: ATC switch key (", "driver: ATC confirmation key ("}},
        // A stop code that reads the train's own section: run onto, confirmed, driven on.
        // Start code 0 has a limit of 0 km/h, which the first confirmation lifts.
        ProcedureCase{"stop_code",
                      ThreeStations("", "1000, .Beacon 0;0;0;0\n"),
                      {},
                      {"driver: ATC confirmation key (a limit of 0 km/h)", ConfirmStopCode}},
        ProcedureCase{"out_of_service_and_stop_code",
                      ThreeStations("With Route\n.Change 1\n", "1000, .Beacon 0;0;0;0\n"),
                      {},
                      {SwitchIn, ConfirmSwitchedIn, ConfirmStopCode}}),
    [](const testing::TestParamInfo<ProcedureCase>& row) { return row.param.name; });
// clang-format on

struct StuckCase {
    const char* name;
    std::string route;
    std::vector<std::string> options;
    const char* holder;  // what the warning names, a regular expression
    friend void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }
};

class NoProgress : public testing::TestWithParam<StuckCase> {};

// Standing or creeping for 10 minutes ends the drive, with a warning that
// names what holds the train; the outputs stay within 50 MB (a creep under
// the ATC's emergency brake for the 10 minutes writes some 21 MB).
TEST_P(NoProgress, EndsTheDriveNamingWhatHoldsTheTrain) {
    const StuckCase& row = GetParam();
    const fs::path dir = FreshDir(std::string("stuck-files-") + row.name);
    const fs::path route = Write(dir, "route.csv", row.route);
    std::vector<std::string> args = {"--route", route.string(), "--train", BundledTrain().string(), "--seed", "1",
                                     "--until", "4000",         "--strict"};
    for (const std::string& option : row.options) {
        args.push_back(option == "NO_SWITCH_KEY" ? Write(dir, "keys.ini", "[keys]\natc_switch = none\n").string()
                                                 : option);
    }
    const DriveRun run = RunDrive(std::string("stuck-") + row.name, args);
    EXPECT_EQ(run.status, 1) << run.stderrText;
    const auto warned =
        run.Find("^warning: no progress: the train moved [0-9.]+ m in 10 minutes, to [0-9.]+ m, held by " +
                 std::string(row.holder));
    ASSERT_TRUE(warned) << run.stderrText;
    EXPECT_LT(Number(warned->text, "moved ([0-9.]+) m"), 1.0);
    EXPECT_TRUE(run.Find("^end of the drive: .*no progress$"));
    EXPECT_LT(warned->time, 36000.0 + 1200.0);  // not at --until
    EXPECT_LT(OutputBytes(run.out), 50U << 20U);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Routes, NoProgress,
    testing::Values(
        // Out of service with no switch key in the layout: the train creeps under the ATC's emergency brake.
        StuckCase{"no_switch_key",
                  ThreeStations("With Route\n.Change 1\n"),
                  {"--settings", "NO_SWITCH_KEY"},
                  "the ATC: code 12 \\(out of service\\), limit 0 km/h, out of service, and the layout has no ATC "
                  "switch key to put it in service$"},
        // A passing station's forced red that holds until noon.
        StuckCase{"red_signal",
                  R"(With Track
0, .Signal 5, .Limit 80
100, .Sta Start;;10.0000;;1;0;;;20, .Stop 1;5;5;0
800, .Sta Junction;P;12.0000;;0;1, .Stop 1;5;5;0
1200, .Signal 5
2600, .Sta End;10.0500;T;;1;0;;;20, .Stop 1;5;5;0
2700, .Signal 5
)",
                  {},
                  "the signal at 1200 m: its section is held by Junction's forced red$"},
        // A departure time an hour after the arrival.
        StuckCase{"departure_time", ThreeStations("").replace(ThreeStations("").find("10.0230"), 7, "11.0000"), {},
                  "the departure time 11:00:00 at Mid$"}),
    [](const testing::TestParamInfo<StuckCase>& row) { return row.param.name; });

// The same on a scenario's own line, with the automatic driver.
struct ScenarioCase {
    const char* name;
    // clang-format on
    const char* tables;
    const char* expected;  // an event, a regular expression
    int status;            // with --strict
    friend void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }
};

class ScenarioProcedures : public testing::TestWithParam<ScenarioCase> {};

TEST_P(ScenarioProcedures, RunOntoAStopCodeOrEndWhereHeld) {
    const ScenarioCase& row = GetParam();
    const fs::path scenario = Write(FreshDir(std::string("scenario-procedure-files-") + row.name), "run.toml",
                                    std::string("[run]\ndriver = \"auto\"\nuntil = 1500\n\n") + row.tables + R"(
[[beacon]]
at = 0
type = 1
signal = 4

[[station]]
name = "Mill Lane"
at = 1500
dwell = 15
)");
    const DriveRun run = RunDrive(std::string("scenario-procedure-") + row.name,
                                  {scenario.string(), "--no-chart", "--no-report", "--strict"});
    EXPECT_EQ(run.status, row.status) << run.stderrText;
    EXPECT_TRUE(run.Find(row.expected)) << run.stderrText;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, ScenarioProcedures,
    testing::Values(
        // A stop code of a fixed signal 0: run onto, confirmed, the station served.
        ScenarioCase{"stop_code", "[[beacon]]\nat = 500\ntype = 0\nsignal = 0\n",
                     "^doors open at Mill Lane", 0},
        // A signal at danger that never clears: the train stands before it until the drive ends.
        ScenarioCase{"signal_at_danger", "[[signal]]\nname = \"A2\"\nat = 1100\naspect = 0\n",
                     "^warning: no progress: .* held by the signal A2 at 1100 m at danger$", 1}),
    [](const testing::TestParamInfo<ScenarioCase>& row) { return row.param.name; });
// clang-format on

}  // namespace
