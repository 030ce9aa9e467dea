// End-to-end checks of cabatc-drive: the program is run on the bundled demo,
// on small scenarios and on bad ones, and its events, trace and exit status
// are checked as a user would read them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drive_run.h"
#include "drive/drive_test_helpers.h"
#include "plugin_contract.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace cabatc;
using namespace cabatc::drive_test;

namespace {

// ---------------------------------------------------------------------------
// The bundled demo shows every behaviour (the Demo fixture drives it once).

TEST_F(Demo, WritesItsOutputsAndNoPartialFiles) {
    ASSERT_EQ(demo->status, 0) << demo->stderrText;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(demo->out)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before the comparison. The
    // list must match exactly: a leftover partial file fails the test just as a missing output
    // does.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chart.png", "chart.svg", "events.txt", "report.html", "trace.csv"}));
    // One row per frame, each as wide as the heading.
    ASSERT_EQ(demo->trace.size(), 24001U + 1U);
    const auto width = std::count(demo->trace[0].begin(), demo->trace[0].end(), ',');
    for (const std::string& row : demo->trace) {
        ASSERT_EQ(std::count(row.begin(), row.end(), ','), width) << row;
    }
}

// report.html stands alone: the chart library and the page's own script are
// in it, and every frame's position and speed (two bytes each, in base64).
TEST_F(Demo, ReportHoldsEveryFrameAndNeedsNoOtherFile) {
    ASSERT_EQ(demo->status, 0) << demo->stderrText;
    const std::string page = ReadText(demo->out / "report.html");
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_NE(page.find("\"frames\":24001,"), std::string::npos);
    EXPECT_NE(page.find("uPlot"), std::string::npos);
    EXPECT_NE(page.find("Leon Sorokin"), std::string::npos) << "uPlot's licence";
    for (const char* channel : {"position", "speed"}) {
        // The text includes the end of the opening tag, so the position after it is the first
        // character of the data. The id must therefore stay the last attribute of its tag.
        const std::string open = std::string("id=\"blob-") + channel + "\">";
        const size_t begin = page.find(open);
        ASSERT_NE(begin, std::string::npos) << channel;
        const size_t end = page.find("</script>", begin);
        // Base64 writes four characters for every three bytes begun. 24001 frames of two bytes are
        // 48002 bytes, which makes 16001 groups and 64004 characters; the added 2 rounds the
        // division up. Even a line break around the data would fail this check.
        EXPECT_EQ(end - begin - open.size(), (24001U * 2U + 2U) / 3U * 4U) << channel;
    }
}

TEST_F(Demo, StartsInServiceWithCodeZeroAndTheLimitStillZero) {
    const auto code = demo->Find(CodeShown(IndicationNoRestriction));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->time, 0.0);
    EXPECT_NE(code->text.find("limit in force 0 km/h"), std::string::npos);
    // The limit starts at 0 although the code shown is already unrestricted, so the rise to 250
    // km/h has to come as an event of its own, with the train still at speed 0.
    EXPECT_TRUE(demo->Find("^ATC in service"));
    // The confirmation key at the standstill releases the unrestricted limit.
    const auto limit = demo->Find("^limit 250 km/h");
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->speed, 0.0);
}

TEST_F(Demo, CodeBeaconsRaiseAndLowerTheCode) {
    std::vector<int> codes;
    for (const Event& e : demo->All("^code [0-9]+ shown")) {
        codes.push_back(static_cast<int>(Number(e.text, "^code ([0-9]+)")));
    }
    // The whole sequence is compared, so a code that is shown once too often, left out or out of
    // order fails here. Changing a code beacon in the demo scenario means changing this list too.
    EXPECT_EQ(codes,
              (std::vector<int>{IndicationNoRestriction, Indication55, Indication85, IndicationNoRestriction,
                                Indication55, Indication25, IndicationStop, Indication25, IndicationNoRestriction,
                                IndicationOutOfService, IndicationSwitchedOn, IndicationNoRestriction, Indication75}));
}

TEST_F(Demo, FullServiceBrakeReleasesFiveBelowTheLimit) {
    const auto brakes = demo->All("^ATC full service brake released");
    // Without a minimum count the loop below would pass on an empty list and check nothing.
    ASSERT_GE(brakes.size(), 2U);
    for (const Event& e : brakes) {
        const double limit = Number(e.text, "limit ([0-9]+) km/h");
        const double speed = Number(e.text, "released at ([0-9.]+) km/h");
        // The limit is read from the event itself, so the same bounds serve for whichever code
        // raised the brake. With a limit of 85 km/h the release must lie between 79.9 and 80 km/h.
        EXPECT_LT(speed, limit - 5.0) << e.text;
        EXPECT_GT(speed, limit - 5.0 - 0.1) << e.text;  // the first frame below it
    }
}

TEST_F(Demo, TwentyFiveCodeBrakesToAStandstill) {
    const auto raised = demo->Find("^ATC emergency brake \\(notch 9\\) at .* limit 25 km/h");
    ASSERT_TRUE(raised);
    EXPECT_GT(raised->speed, 25.0);
    // The second argument of Find is the earliest time to accept, and an event at that very time
    // still counts. This keeps the search off releases that belong to earlier interventions.
    const auto released = demo->Find("^ATC emergency brake released", raised->time);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->speed, 0.0);
    EXPECT_TRUE(demo->Find("^ATC brake alarm \\(sound 3\\) stops", released->time));
}

TEST_F(Demo, StopSignalAlarmIsAcknowledgedAtTheStandstill) {
    const auto beacon = demo->Find("type " + std::to_string(SignalBeaconType) + ", signal 0");
    ASSERT_TRUE(beacon);
    const auto on = demo->Find("^stop-signal alarm lamp on", beacon->time);
    ASSERT_TRUE(on);
    // A beacon passed in one frame shows its effect in the next, 0.02 s later at 50 frames a
    // second. The tolerance covers the rounding of the times, far less than a frame.
    EXPECT_NEAR(on->time, beacon->time + 0.02, 1e-6);
    const auto key = demo->Find("^driver: ATC confirmation key", on->time);
    ASSERT_TRUE(key);
    // The acknowledgement is tested at a standstill, so the demo's driver has to press the key
    // after the train has stopped; a key moved earlier in the scenario fails here.
    EXPECT_EQ(key->speed, 0.0);
    const auto off = demo->Find("^stop-signal alarm lamp off", on->time);
    ASSERT_TRUE(off);
    // The key acts like the beacon above: pressed in one frame, it puts the lamp out in the next.
    // The reset sound and the 25 km/h code are then looked for from those times on.
    EXPECT_NEAR(off->time, key->time + 0.02, 1e-6);
    EXPECT_TRUE(demo->Find("^alarm reset sound \\(sound 1\\) plays once", off->time));
    // The permission test grants 25 km/h at the stop code.
    const auto granted = demo->Find(CodeShown(Indication25), key->time);
    ASSERT_TRUE(granted);
    EXPECT_NEAR(granted->time, off->time, 1e-6);
}

TEST_F(Demo, StationStopRunsTheDoorCycle) {
    const auto open = demo->Find("^doors open at Hill Street");
    const auto close = demo->Find("^doors close at Hill Street");
    // Both events are dereferenced below, so the test has to end here if either is missing.
    ASSERT_TRUE(open && close);
    const auto allOn = demo->Find("\\(8 of 8 lit\\)", open->time);
    ASSERT_TRUE(allOn);
    EXPECT_NEAR(allOn->time - open->time, 0.40, 1e-6);  // car 4, the last, 400 ms after the open
    const auto announcement = demo->Find("^announcement [1-9] \\(sound 20[0-8]\\) plays once", close->time);
    ASSERT_TRUE(announcement);
    // The announcement follows one frame after the doors close. Its number is left open in the
    // pattern, 1 to 9 at sounds 200 to 208, so that the test does not depend on which one is
    // chosen.
    EXPECT_NEAR(announcement->time, close->time + 0.02, 1e-6);
    const auto chime = demo->Find("^door-closed chime \\(sound 199\\) plays once", close->time);
    ASSERT_TRUE(chime);
    // 700 ms are 35 frames of 0.02 s, so the delay falls exactly on a frame and the small
    // tolerance holds. The lamp must come on in the same frame as the chime.
    EXPECT_NEAR(chime->time - close->time, 0.700, 1e-6);
    const auto lamp = demo->Find("^door-closed lamp on", close->time);
    ASSERT_TRUE(lamp);
    EXPECT_NEAR(lamp->time, chime->time, 1e-6);
}

TEST_F(Demo, WiperGoesThroughItsModes) {
    std::vector<std::string> modes;
    // The pattern is not anchored at the start, because a driver event can list other actions
    // before the wiper key, such as a power notch.
    for (const Event& e : demo->All("wiper (up|down) key")) {
        // The mode is the last word of the event: "wiper up key: wiper intermittent" gives
        // "intermittent". Text added after the mode would break this.
        modes.push_back(e.text.substr(e.text.rfind(' ') + 1));
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"intermittent", "low", "high", "low", "intermittent", "off"}));
}

TEST_F(Demo, AtcOutOfServiceSoundsThePowerBuzzerAndComesBack) {
    const auto out = demo->Find("^ATC out of service");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->speed, 0.0);
    const auto buzzer = demo->Find("^power buzzer \\(sound 7\\) starts looping", out->time);
    ASSERT_TRUE(buzzer);
    // The buzzer answers the driver's power notch, not the switching off itself, so its time is
    // measured from the first power 4 after the ATC went out of service. Other actions may stand
    // before the power in the same event.
    const auto power = demo->Find("^driver: .*power 4", out->time);
    ASSERT_TRUE(power);
    EXPECT_NEAR(buzzer->time, power->time + 0.02, 1e-6);
    const auto stops = demo->Find("^power buzzer \\(sound 7\\) stops", buzzer->time);
    ASSERT_TRUE(stops);
    EXPECT_TRUE(demo->Find("^power buzzer end sound \\(sound 8\\) plays once", stops->time));
    // Back in: code 1, the alarm and an emergency brake, then the confirmation.
    const auto in = demo->Find(CodeShown(IndicationSwitchedOn), stops->time);
    ASSERT_TRUE(in);
    EXPECT_TRUE(demo->Find("^stop-signal alarm lamp on", in->time));
    const auto emergency = demo->Find("^ATC emergency brake \\(notch 9\\)", in->time);
    ASSERT_TRUE(emergency);
    // The emergency brake has to come in the very frame that shows the code, so the times are
    // compared without a tolerance.
    EXPECT_EQ(emergency->time, in->time);
    const auto unrestricted = demo->Find(CodeShown(IndicationNoRestriction), in->time);
    ASSERT_TRUE(unrestricted);
    EXPECT_TRUE(demo->Find("^ATC in service", in->time));
}

// ---------------------------------------------------------------------------
// Brake intervention for each code, with the train running into it.

struct CodeCase {
    // Serves as the name of the run and as the suffix of the test's name. GoogleTest accepts
    // letters, digits and underscores there and needs each name to be unique.
    const char* name;
    int32_t type;  // a code beacon
    // Chooses the code together with the beacon type: signals 0, 2 and 3 at CodeBeacon0 give
    // limits of 0, 55 and 85 km/h.
    int32_t signal;
    int limit;  // km/h
    // True expects notch 9, held down to a standstill; false expects notch 8, released 5 km/h
    // below the limit.
    bool emergency;
    // GoogleTest finds this function through the argument's type and then prints a failing row by
    // its name instead of dumping its bytes.
    friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }
};

class CodeBrake : public ::testing::TestWithParam<CodeCase> {};

// The train starts under a clear code, runs at power 5 to 1150 m and coasts over the tested beacon
// at 1200 m. It has to arrive there faster than the highest limit in the table, 95 km/h, or no
// brake is raised; keep this in mind when changing the distances or adding a row.
TEST_P(CodeBrake, BrakesAboveTheLimitAndReleasesAtItsThreshold) {
    const CodeCase& c = GetParam();
    const std::string scenario =
        "[run]\nuntil = 120\n" + BeaconTable(0, CodeBeacon1, ClearAspect) + BeaconTable(1200, c.type, c.signal) + R"(
[[action]]
reverser = 1
brake = 0
power = 5
[[action]]
at = 1150
power = 0
)";
    const DriveRun run = DriveText(scenario, c.name);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The first intervention of the run is taken whichever kind it is, so a wrong kind fails at
    // the check below with the event's text in the message.
    const auto raised = run.Find("^ATC (full service|emergency) brake \\(notch");
    ASSERT_TRUE(raised);
    EXPECT_NE(raised->text.find(c.emergency ? "emergency brake (notch 9)" : "full service brake (notch 8)"),
              std::string::npos)
        << raised->text;
    EXPECT_GT(raised->speed, c.limit);
    EXPECT_NE(raised->text.find("limit " + std::to_string(c.limit) + " km/h"), std::string::npos);
    const auto released = run.Find("released at", raised->time);
    ASSERT_TRUE(released);
    const double speed = Number(released->text, "released at ([0-9.]+) km/h");
    if (c.emergency) {
        EXPECT_EQ(speed, 0.0);
    } else {
        // The release must fall in the first frame below the threshold. For the 40 km/h code that
        // is a speed above 34.9 and below 35 km/h.
        EXPECT_LT(speed, c.limit - 5.0);
        EXPECT_GT(speed, c.limit - 5.0 - 0.1);
    }
    // The brake returned to the simulator: the ATC's notch up to the release,
    // the driver's from the next frame.
    const auto row = static_cast<size_t>(std::llround(released->time * 50.0)) + 1;
    // The lambda below indexes the trace without a check and is called for this row and the next.
    ASSERT_LT(row + 1, run.trace.size());
    auto brakeOut = [&](size_t r) {
        std::istringstream fields(run.trace[r]);
        std::string field;
        // Reads the fields 0 to 8 in turn and keeps the last, so the value is that of the ninth
        // column. A column added before it in the trace means changing this number.
        for (int column = 0; column <= 8; ++column) {
            std::getline(fields, field, ',');
        }
        return std::stoi(field);
    };
    EXPECT_EQ(brakeOut(row), c.emergency ? 9 : 8);
    // The scenario's driver has set brake 0, so the first frame without the ATC's notch returns 0.
    EXPECT_EQ(brakeOut(row + 1), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, CodeBrake,
                         ::testing::Values(
                             CodeCase{.name = "stop", .type = CodeBeacon0, .signal = 0, .limit = 0, .emergency = true},
                             CodeCase{.name = "c25", .type = CodeBeacon1, .signal = 1, .limit = 25, .emergency = true},
                             CodeCase{.name = "c40", .type = CodeBeacon2, .signal = 0, .limit = 40, .emergency = false},
                             CodeCase{.name = "c55", .type = CodeBeacon0, .signal = 2, .limit = 55, .emergency = false},
                             CodeCase{.name = "c65", .type = CodeBeacon1, .signal = 2, .limit = 65, .emergency = false},
                             CodeCase{.name = "c75", .type = CodeBeacon2, .signal = 2, .limit = 75, .emergency = false},
                             CodeCase{.name = "c85", .type = CodeBeacon0, .signal = 3, .limit = 85, .emergency = false},
                             CodeCase{.name = "c95", .type = CodeBeacon1, .signal = 3, .limit = 95, .emergency = false}),
                         [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// The scenario guide's example is the file scenarios/example.toml, and it runs.

TEST(DriveDocs, ScenarioGuideExampleIsTheExampleFileAndRuns) {
    const fs::path source(CABATC_SOURCE_DIR);
    const std::string guide = ReadText(source / "docs" / "scenario.md");
    const std::string example = ReadText(source / "scenarios" / "example.toml");
    const std::string begin = "<!-- scenarios/example.toml -->\n```toml\n";
    const size_t at = guide.find(begin);
    ASSERT_NE(at, std::string::npos) << "docs/scenario.md lost its example marker";
    // The search starts after the opening fence. The closing fence stands at the start of its
    // line, so the text taken ends with a newline, and the example file must end with one too.
    const size_t end = guide.find("```\n", at + begin.size());
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(guide.substr(at + begin.size(), end - at - begin.size()), example)
        << "docs/scenario.md and scenarios/example.toml differ";
    const DriveRun run = Drive(source / "scenarios" / "example.toml", "example");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^doors open at "));
    EXPECT_TRUE(run.Find("^door-closed chime"));
}

// The train authors' guide: its complete settings example is a good file,
// and its faulty example gives the report that the guide shows.
std::string Block(const std::string& text, const std::string& after, const std::string& fence) {
    // Finds the first block that opens with the given fence after the given text, and returns what
    // is between the fences. The checks here are EXPECT, since GoogleTest's ASSERT macros need a
    // function that returns void.
    const size_t heading = text.find(after);
    EXPECT_NE(heading, std::string::npos) << after;
    const size_t begin = text.find(fence, heading);
    EXPECT_NE(begin, std::string::npos) << after;
    // Starting beyond the opening fence matters when the fence is a plain one: the search would
    // otherwise find the opening again and the block would come out wrong.
    const size_t end = text.find("```\n", begin + fence.size());
    EXPECT_NE(end, std::string::npos) << after;
    return text.substr(begin + fence.size(), end - begin - fence.size());
}

TEST(DriveDocs, TrainAuthorsSettingsExamplesReadAsTheGuideSays) {
    const std::string guide = ReadText(fs::path(CABATC_SOURCE_DIR) / "docs" / "train-authors.md");
    const fs::path dir = FreshDir("guide-settings");
    const fs::path good = dir / "cabatc32.ini";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the drive reads it.
    std::ofstream(good) << Block(guide, "### A complete example", "```ini\n");
    const DriveRun run = Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml", "guide-good",
                               {"--settings", good.string(), "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // This column name appears when the settings file sets the output to none, so it shows that
    // the guide's layout was really applied. The commas make it match a whole cell.
    EXPECT_NE(run.trace.front().find(",panel_none_dark_0,"), std::string::npos) << run.trace.front();

    // A folder of its own lets the faulty file keep the name that the guide uses without
    // overwriting the good one.
    const fs::path faulty = dir / "faulty" / "cabatc32.ini";
    fs::create_directories(faulty.parent_path());
    std::ofstream(faulty) << Block(guide, "from this file:", "```ini\n");
    const DriveRun refused = Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml", "guide-faulty",
                                   {"--settings", faulty.string()});
    EXPECT_EQ(refused.status, 2);
    // The report less its last line, at this file's path.
    const std::string guidePath = "C:\\BVE\\Train\\Commuter\\cabatc32.ini";
    std::string report = Block(guide, "A faulty one gives one line per fault", "```\n");
    // The search starts again from the beginning after each replacement. It comes to an end
    // because the path put in does not contain the guide's path.
    for (size_t at = report.find(guidePath); at != std::string::npos; at = report.find(guidePath)) {
        report.replace(at, guidePath.size(), faulty.string());
    }
    const std::string last = "cabatc: the built-in layout applies\n";
    // The sizes are unsigned: with a report shorter than this line the subtraction below would
    // wrap around.
    ASSERT_GE(report.size(), last.size());
    EXPECT_EQ(report.substr(report.size() - last.size()), last);
    // The library ends its report by falling back to the built-in layout, while the drive refuses
    // a file named by --settings and stops. Its error output is therefore the guide's report
    // without that last line, compared in full.
    EXPECT_EQ(refused.stderrText, report.substr(0, report.size() - last.size()));
}

// ---------------------------------------------------------------------------
// The version and the library driven.

TEST(DriveCommandLine, VersionNamesTheProjectVersionAndTheLibrary) {
    const fs::path work = FreshDir("version");
    const int status = RunProgram({CABATC_DRIVE, "--version"}, work / "stderr.txt",
                                  {.cwd = {}, .fileSizeLimit = RLIM_INFINITY, .output = work / "stdout.txt"});
    EXPECT_EQ(status, 0);
    const std::string text = ReadText(work / "stdout.txt");
    // rfind from position 0 can match at the start alone, which makes this a test for a prefix.
    // The slash at its end requires the library's path to be absolute.
    EXPECT_EQ(text.rfind(std::string("cabatc-drive ") + CABATC_VERSION + "\nlibrary: /", 0), 0U) << text;
    EXPECT_NE(text.find("libcabatc.so\n"), std::string::npos) << text;

    const DriveRun run = Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml", "library-heading",
                               {"--until", "1", "--no-chart"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string library =
        text.substr(text.find("library: ") + 9, text.find('\n', text.find("library: ")) - text.find("library: ") - 9);
    // The path printed by --version must be the one that a real run records. The newlines on both
    // sides make it match the whole heading line and not a part of it.
    EXPECT_NE(ReadText(run.out / "events.txt").find("\n# Library driven: " + library + "\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Signal changes, looked up by time.

std::string SignalWithChanges(const std::string& changes, double until) {
    // Builds a scenario without any driver action, whose signal starts at aspect 0. The changes go
    // in as TOML inline tables separated by commas.
    return "[run]\nuntil = " + std::to_string(until) +
           "\n[[signal]]\nname = \"S1\"\nat = 5000\naspect = 0\n"
           "changes = [" +
           changes + "]\n";
}

// Of changes at one time the last listed holds; they may be listed in any order.
TEST(DriveSignals, ChangesApplyAtTheirTimesTheLastListedOfATime) {
    const DriveRun run = DriveText(SignalWithChanges("{time = 3, aspect = 4}, {time = 1, aspect = 1}, "
                                                     "{time = 2, aspect = 2}, {time = 2, aspect = 3}, "
                                                     "{time = 1, aspect = 5}",
                                                     4),
                                   "signalorder");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    std::vector<std::pair<double, int>> shown;
    for (const Event& e : run.All("^signal ahead S1 at 5000 m: aspect ")) {
        shown.emplace_back(e.time, static_cast<int>(Number(e.text, "aspect ([0-9]+)$")));
    }
    // Time 1 lists aspect 1 and later 5, time 2 lists 2 and then 3, so 5 and 3 hold. The
    // overridden aspects 1 and 2 must not show up even as events, and the first entry is the
    // signal's own aspect at time 0.
    EXPECT_EQ(shown, (std::vector<std::pair<double, int>>{{0.0, 0}, {1.0, 5}, {2.0, 3}, {3.0, 4}}));
}

double DrivenSeconds(const std::string& scenario, const std::string& name) {
    const fs::path work = FreshDir(name);
    std::ofstream(work / "scenario.toml") << scenario;
    const int status =
        RunProgram({CABATC_DRIVE, (work / "scenario.toml").string(), "--out", (work / "out").string(), "--no-chart"},
                   work / "stderr.txt", {.cwd = {}, .fileSizeLimit = RLIM_INFINITY, .output = work / "stdout.txt"});
    EXPECT_EQ(status, 0) << ReadText(work / "stderr.txt");
    // Takes the duration that the drive itself prints, so starting the process and waiting for it
    // are not counted.
    return Number(ReadText(work / "stdout.txt"), "driven in ([0-9.]+) s");
}

// 45,000 changes (about as many as the largest scenario file holds) cost a
// drive of 50,000 frames next to nothing.
TEST(DriveSignals, ManyChangesDoNotSlowTheDrive) {
    std::string many;
    for (int i = 0; i < 45000; ++i) {
        // The aspects alternate between 0 and 1, and the times stay below 450 s, within the 1000 s
        // that are driven.
        many += (i > 0 ? "," : "") + std::string("{time=") + std::to_string(i / 100) + "." + std::to_string(i % 100) +
                ",aspect=" + std::to_string(i % 2) + "}";
    }
    const double few = DrivenSeconds(SignalWithChanges("{time = 1, aspect = 1}", 1000), "signal-few");
    const double lots = DrivenSeconds(SignalWithChanges(many, 1000), "signal-many");
    // The run with one change on the same machine is the measure, so no fixed speed is assumed.
    // The added quarter second keeps noise from failing very short runs: 0.1 s with one change
    // allows 0.55 s with many.
    EXPECT_LT(lots, 3.0 * few + 0.25) << "with one change " << few << " s";
}

}  // namespace
