// End-to-end checks of cabatc-drive on small scenarios: what they drive, and
// the scenarios, options and files that it refuses.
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

// Under a 40 km/h code, a 45 km/h speed check holds the service brake past the
// code's own release and ends it at 40 km/h, leaving the alarm sounding.
TEST(DriveScenario, SpeedCheckReleasesAtFiveBelowItWithTheAlarmSounding) {
    // The text is pieced together in TOML order: the keys of [run] come first, since a key belongs
    // to the last table header above it. Power is cut at 290, so it is already off when the train
    // meets the code beacon at 300 and the speed check at 310.
    const DriveRun run = DriveText("[run]\nuntil = 90\n" + BeaconTable(0, CodeBeacon1, ClearAspect) +
                                       BeaconTable(300, CodeBeacon2, StopAspect) + SpeedCheckTable(310, 45) + R"(
[[action]]
reverser = 1
brake = 0
power = 5
[[action]]
at = 290
power = 0
)",
                                   "speedcheck");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // Find's result is asserted before it is dereferenced, because an event that did not occur
    // gives an empty result. ASSERT ends the test there, where EXPECT would go on to use it.
    const auto raised = run.Find("^ATC full service brake \\(notch 8\\)");
    ASSERT_TRUE(raised);
    EXPECT_NE(raised->text.find("limit 40 km/h"), std::string::npos);
    // The search starts from the moment the brake was raised, so that a release from earlier in
    // the run cannot be taken for this one.
    const auto released = run.Find("released at", raised->time);
    ASSERT_TRUE(released);
    EXPECT_NE(released->text.find("limit 40 km/h, speed check 45 km/h"), std::string::npos);
    // The speed is read back out of the event's text by the pattern's one group, so a change to
    // the wording of release events has to be made here too.
    const double speed = Number(released->text, "released at ([0-9.]+) km/h");
    EXPECT_LE(speed, 40.0);
    // The window is 45 - 5 = 40 km/h with a tenth of slack below it: a release at 40.0 or 39.95
    // passes, while one at 39.9 or lower means that the brake was held too long.
    EXPECT_GT(speed, 39.9);
    // Released by the speed check, not below the limit: the alarm goes on.
    EXPECT_FALSE(run.Find("^ATC brake alarm \\(sound 3\\) stops", raised->time));
}

TEST(DriveScenario, DoorLampsFollowTheirMomentsWithTenMillisecondFrames) {
    // The doors are told to open at 1 s and to close at 5 s, far enough apart for the slowest lamp
    // (400 ms) to come on well before the closing begins. The step of 10 ms sets the grid on which
    // the changes below can fall.
    const DriveRun run = DriveText(R"(
[run]
until = 8
[[action]]
time = 1
door = "open"
[[action]]
time = 5
door = "close"
)",
                                   "doors", {"--step", "10"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // Milliseconds after the event at which each lamp changes, by car.
    const int onAt[CarCount] = {20, 100, 300, 400, 320, 250, 100, 200};
    // Both tables are indexed by car - 1, as the events number cars from 1. An entry is the frame
    // at which the change is seen, hence a multiple of 10; another --step would need other values.
    const int offAt[CarCount] = {660, 300, 450, 580, 600, 640, 500, 350};  // car 4 at 572: the frame at 580
    for (int car = 1; car <= CarCount; ++car) {
        // These two flags record that the car was seen at all. The time checks sit inside the loop
        // over events, so a car that no event names would otherwise pass without a single check.
        bool on = false;
        bool off = false;
        // One event can name several cars whose lamps change in the same frame, so each event's
        // list is split and searched for the car in hand.
        for (const Event& e : run.All("^car door lamps (on|off): car ")) {
            // The search starts at offset 10, inside the word "lamps", to step over the "car "
            // that opens the event. In "car door lamps on: car 1" it finds the second "car " at
            // 19, and adding 4 leaves the list starting at the number.
            const std::string list = e.text.substr(e.text.find("car ", 10) + 4);
            std::istringstream cars(list);
            for (std::string item; std::getline(cars, item, ',');) {
                // std::stoi skips leading blanks, so a space after a comma does no harm, but it
                // throws if an item does not begin with a number.
                if (std::stoi(item) != car) {
                    continue;
                }
                if (e.text.find("lamps on") != std::string::npos) {
                    // For car 4 this expects 1.0 + 0.400 = 1.4 s. The tolerance is far smaller
                    // than a frame, so being one frame out fails, and so does a second change of
                    // the same lamp at another time.
                    EXPECT_NEAR(e.time, 1.0 + onAt[car - 1] / 1000.0, 1e-6) << "car " << car;
                    on = true;
                } else {
                    // The same check counted from the closing at 5 s: car 1 is the last to go
                    // dark, at 5.0 + 0.660 = 5.66 s.
                    EXPECT_NEAR(e.time, 5.0 + offAt[car - 1] / 1000.0, 1e-6) << "car " << car;
                    off = true;
                }
            }
        }
        EXPECT_TRUE(on && off) << "car " << car;
    }
    const auto chime = run.Find("^door-closed chime");
    ASSERT_TRUE(chime);
    // The chime comes 700 ms after the closing at 5 s, which is 40 ms after the last lamp has gone
    // off.
    EXPECT_NEAR(chime->time, 5.7, 1e-6);
}

TEST(DriveScenario, StartCodeOneLeavesTheAtcOutWithTheLimitOfZero) {
    // The start code is written from the constant, so the scenario follows its value. The driver
    // releases the brake and takes power, which makes the train try to move; without that the
    // emergency brake events counted below would have no cause.
    const DriveRun run = DriveText("[run]\nstart_code = " + std::to_string(StartEmergencyBrake) + "\nuntil = 20\n" +
                                       BeaconTable(5, CodeBeacon0, ClearAspect) + R"(
[[action]]
reverser = 1
brake = 0
power = 3
)",
                                   "startcode1");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find(CodeShown(IndicationOutOfService)));
    EXPECT_FALSE(run.Find("^ATC in service"));
    // Any motion brings the emergency brake: the train only creeps.
    EXPECT_GE(run.All("^ATC emergency brake \\(notch 9\\) at .* limit 0 km/h").size(), 5U);
    // The unrestricted code must not appear at any point of the run, since a limit above zero
    // would let the train do more than creep.
    EXPECT_FALSE(run.Find(CodeShown(IndicationNoRestriction)));
}

// Within a frame, the code that sets a limit comes before what it causes: the
// confirmation key at a standstill after a stop code's emergency brake shows
// the unrestricted code, and the brake's release follows it with its limit.
TEST(DriveScenario, ABrakeReleaseThatACodeCausedComesAfterThatCode) {
    // The second action waits for both the place and a standstill before it presses the
    // confirmation key, because the release is only of interest once the stop code's emergency
    // brake has stopped the train.
    const DriveRun run =
        DriveText("[run]\nstart_code = 0\nuntil = 40\n[[signal]]\nat = 500\naspect = 4\n" +
                      BeaconTable(0, CodeBeacon1, ClearAspect) + BeaconTable(100, CodeBeacon0, StopAspect) +
                      R"(
[[action]]
reverser = 1
brake = 0
power = 3
[[action]]
at = 100
stopped = true
brake = 8
power = 0
key = "atc_confirm"
)",
                  "release-order");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // IndexOf gives a position in the list of events, and the size of the list when nothing
    // matches. The key's own index needs no assertion: if it were missing, the search for the code
    // would start at the end and find nothing, and the check on the code would fail.
    const size_t key = run.IndexOf("^driver: .*ATC confirmation key");
    // Searching from the key onward passes over any earlier showing of the same code, so that only
    // the one the key brought about counts.
    const size_t code = run.IndexOf(CodeShown(IndicationNoRestriction) + ": no restriction, 250 km/h$", key);
    // This search starts at the beginning of the run, so an emergency brake release with the same
    // text before the code appeared would also fail the order check.
    const size_t release = run.IndexOf("^ATC emergency brake released at 0 km/h, limit 250 km/h$");
    // Both indices are checked before they are used as subscripts further down; a missing event
    // would otherwise read past the end of the list.
    ASSERT_LT(code, run.events.size());
    ASSERT_LT(release, run.events.size());
    EXPECT_LT(code, release);
    // Equal times put both events in the same frame. Their order is then visible only in their
    // places in the list, which is why indices are compared above and not times.
    EXPECT_EQ(run.events[release].time, run.events[code].time);
}

// ---------------------------------------------------------------------------
// Bad scenarios: one message naming the place and the key, exit status 2,
// nothing written.

struct BadCase {
    // Serves three ends: the name of the run, the scenario's folder and file, and the suffix of
    // the googletest name. It therefore has to be unique in the list and made up of letters,
    // digits or underscores.
    const char* name;
    // The whole scenario file. A case may need more than the faulty table, because limits can
    // depend on another one: with brake_notches = 4, a brake of 6 is refused as outside 0 to 5.
    const char* text;
    // Both numbers count from 1, and columns count characters, not bytes. In note = "東京"é the é is
    // the 12th character, so the place is 2:12, although it is the 16th byte in UTF-8.
    const char* where;  // LINE:COLUMN
    // Only the start of the message, compared as a prefix. A case can stop before a part it does
    // not care about, such as the list of allowed keys.
    const char* message;
    // googletest finds this by argument-dependent lookup and prints the case by its name in
    // failures, instead of dumping the bytes of the struct.
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture has no state; it only ties the parameter type to TEST_P and to the list of cases.
class BadScenario : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenario, IsReportedWithItsPlaceAndWritesNothing) {
    const BadCase& c = GetParam();
    const DriveRun run = DriveText(c.text, c.name);
    EXPECT_EQ(run.status, 2);
    // Rebuilds the path to which DriveText writes the scenario for a run of this name. The two
    // must agree, as the message begins with that path.
    const fs::path file = TestRoot() / (std::string(c.name) + "-scenario") / (std::string(c.name) + ".toml");
    const std::string expected = file.string() + ":" + c.where + ": " + c.message;
    // Comparing from position 0 also proves that nothing is printed ahead of the message. If
    // stderr is shorter than expected, substr returns what there is and the comparison fails
    // without throwing.
    EXPECT_EQ(run.stderrText.substr(0, expected.size()), expected) << run.stderrText;
    // Exactly one newline means one message on one line: a second error, or a message broken over
    // two lines, fails here even though the prefix matches.
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Errors, BadScenario,
    ::testing::Values(
        BadCase{.name = "syntax", .text = "[run]\nstep = 20\nuntil = = 5\n",
                .where = "3:9", .message = "syntax error"},
        BadCase{.name = "unknownkey", .text = "[train]\npower_notches = 4\nbrake_notchs = 8\n",
                .where = "3:1", .message = "train.brake_notchs: unknown key"},
        BadCase{.name = "unknowntable", .text = "[[beacons]]\nat = 5\n",
                .where = "1:3", .message = "beacons: unknown key"},
        // A typo of a key or a table names the one meant, in the form it is written.
        BadCase{.name = "didyoumeankey", .text = "[train]\npower_notches = 4\nbrake_notchs = 8\n",
                .where = "3:1", .message = "train.brake_notchs: unknown key; did you mean brake_notches? (allowed"},
        BadCase{.name = "didyoumeantables", .text = "[[beacons]]\nat = 5\n",
                .where = "1:3", .message = "beacons: unknown key; did you mean [[beacon]]? (allowed"},
        BadCase{.name = "didyoumeantable", .text = "[trian]\npower_notches = 4\n",
                .where = "1:2", .message = "trian: unknown key; did you mean [train]? (allowed"},
        BadCase{.name = "didyoumeaninner", .text = "[train.resistanse]\na = 0.1\n",
                .where = "1:8", .message = "train.resistanse: unknown key; did you mean [train.resistance]? (allowed"},
        BadCase{.name = "nonenear", .text = "[run]\ncolour = 1\n",
                .where = "2:1", .message = "run.colour: unknown key (allowed here: start_code, step, until"},
        BadCase{.name = "wrongtype", .text = "[run]\nstep = \"fast\"\n",
                .where = "2:8", .message = "run.step: expected an integer, found a string"},
        BadCase{.name = "outofrange", .text = "[[action]]\ntime = 3\npower = 7\n",
                .where = "3:9", .message = "action.power: 7 is out of range (0 to 5)"},
        BadCase{.name = "badbrake", .text = "[train]\nbrake_notches = 4\n[[action]]\nbrake = 6\n",
                .where = "4:9", .message = "action.brake: 6 is out of range (0 to 5)"},
        BadCase{.name = "missing", .text = "[[beacon]]\ntype = 0\nsignal = 2\n",
                .where = "1:1", .message = "beacon.at: missing"},
        BadCase{.name = "nosignal", .text = "[[beacon]]\nat = 5\ntype = 6\nsignal = \"S9\"\n",
                .where = "4:10", .message = "beacon.signal: no signal is named 'S9'"},
        BadCase{.name = "acceleration", .text = "[train]\npower_notches = 3\nacceleration = [1.0, 2.0]\n",
                .where = "3:16", .message = "train.acceleration: needs one value per power notch (3), found 2"},
        BadCase{.name = "step", .text = "[run]\nstep = 0\n",
                .where = "2:8", .message = "run.step: 0 is out of range (1 to 1000)"},
        // Text other than ASCII only in strings and comments; columns count characters.
        BadCase{.name = "nonasciikey", .text = "[run]\nuntil = 5  # 終点\nété = 1\n",
                .where = "3:1", .message = "syntax error: non-ASCII character U+00E9 outside a string or comment"},
        BadCase{.name = "nonasciivalue", .text = "[[station]]\nname = \"東京\"\nat = ぁ\n",
                .where = "3:6", .message = "syntax error: non-ASCII character U+3041 outside a string or comment"},
        BadCase{.name = "nonasciiafterstring", .text = "[[action]]\nnote = \"東京\"é\n",
                .where = "2:12",
                .message = "syntax error: non-ASCII character U+00E9 outside a string or comment"},
        BadCase{.name = "nonasciiafternumber", .text = "[[station]]\nat = 5\"é\"\n",
                .where = "2:8",
                .message = "syntax error: non-ASCII character U+00E9 in a value that begins with a digit or sign"},
        BadCase{.name = "nonasciicontinued", .text = "[[action]]\nnote = \"\"\"東京 \\\n  ぁ\"\"\"\n",
                .where = "3:3",
                .message = "syntax error: non-ASCII character U+3041 first after a line-ending backslash"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// Station names, notes and comments in Japanese or with accents, in every kind
// of string: the example with its names changed.
TEST(DriveScenario, NonAsciiTextInStringsAndCommentsRuns) {
    std::string text = ReadText(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml");
    // Each search begins again at the start of the text and ends when no match is left, which is
    // certain because the new name does not contain the old one.
    for (size_t at = text.find("Mill Lane"); at != std::string::npos; at = text.find("Mill Lane")) {
        // 9 is the length of "Mill Lane" in bytes. The new name takes 6 bytes in UTF-8, and
        // replace closes the gap.
        text.replace(at, 9, "東京");
    }
    text +=
        "# 終点: Gare de l'Est, é\n"
        "[[signal]]\nname = 'Signalé 1'\nat = 2000\naspect = 0\n"
        "[[signal]]\nname = '''信号 2'''\nat = 2100\naspect = 0\n"
        "[[action]]\ntime = 99\nnote = \"\"\"à \\u3042 \\\n    \\u3041 ぁ \"東京\" \"\"\"\"\n";
    const DriveRun run = DriveText(text, "nonascii");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^doors open at 東京 "));
    EXPECT_TRUE(run.Find("^-- braking for 東京$"));
    EXPECT_TRUE(run.Find("^-- à あ ぁ ぁ \"東京\" \"$"));
}

TEST(DriveCommandLine, BadOptionsAndMissingFilesExitWithTwo) {
    const fs::path demo = fs::path(CABATC_SOURCE_DIR) / "scenarios" / "demo.toml";
    // The scenario is the demo, so that the step of 0 is what the exit status answers to.
    EXPECT_EQ(Drive(demo, "badstep", {"--step", "0"}).status, 2);
    const DriveRun missing = Drive("/nonexistent/drive.toml", "missing");
    EXPECT_EQ(missing.status, 2);
    // The message is searched for anywhere in stderr, so text in front of the path would not fail
    // this check.
    EXPECT_NE(missing.stderrText.find("/nonexistent/drive.toml: cannot read"), std::string::npos);
    EXPECT_FALSE(fs::exists(missing.out));
}

// ---------------------------------------------------------------------------
// What a hostile user can hand the program: each is refused with a message
// and exit status 2, before anything is written.

fs::path DemoScenario() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "demo.toml"; }

struct RefusedCase {
    // Also part of the name of the working folder and of the googletest name, so it must be unique
    // and fit for both.
    const char* name;
    // A function instead of a string, so that a text of many thousand characters is built only
    // when its case runs. The toolarge case makes 2 + 1048576 + 1 = 1048579 bytes, three over the
    // limit.
    std::function<std::string()> scenario;  // the scenario file's text, or empty for the demo
    // The program's own path is not part of this list; the test puts it in front.
    std::vector<std::string> args;          // after the program; {scenario}, {out} and {fifo} (a FIFO that
                                            // no one writes) stand for the paths
    std::string message;                    // what stderr begins with; {scenario} and {fifo} for the paths
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, ExitsWithTwoAndAMessageAndWritesNothing) {
    const RefusedCase& c = GetParam();
    // Everything a case makes lives under this one folder, so the checks for stray output cannot
    // be upset by another case.
    const fs::path work = FreshDir(std::string("refused-") + c.name);
    fs::path scenario = DemoScenario();
    // An empty std::function converts to false, which leaves the demo scenario in place.
    if (c.scenario) {
        scenario = work / "scenario.toml";
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before the program starts.
        std::ofstream(scenario) << c.scenario();
    }
    // Captures by reference, so it has to come after the choice of scenario path above. The
    // arguments and the expected message both go through it and therefore name the same paths.
    auto fill = [&](std::string text) {
        // The first pair spells out its type so that the list's element type can be deduced; the
        // braced pairs after it are converted to that type.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{scenario}", scenario.string()},
                                         {"{out}", (work / "out").string()},
                                         {"{fifo}", (work / "settings.ini").string()}}) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    };
    std::vector<std::string> args{CABATC_DRIVE};
    for (const std::string& arg : c.args) {
        args.push_back(fill(arg));
    }
    // The FIFO is made only for cases that name it in their arguments, and before the program
    // starts. Opening a FIFO for reading blocks while no one has it open for writing, so a program
    // that opened it in the plain way would hang until the time limit.
    if (std::ranges::any_of(c.args, [](const std::string& arg) { return arg.find("{fifo}") != std::string::npos; })) {
        ASSERT_EQ(mkfifo((work / "settings.ini").c_str(), 0600), 0);
    }
    // The program runs in an empty folder of its own, so that a file written to a relative path,
    // such as an --out that was misread, shows up in the last check.
    const fs::path cwd = work / "cwd";
    fs::create_directories(cwd);
    // A program that waits on what it was given is stopped after 20 s, and fails.
    const int status =
        RunWithin(args, work / "stderr.txt", {.cwd = cwd, .fileSizeLimit = RLIM_INFINITY, .output = {}}, 20);
    const std::string errors = ReadText(work / "stderr.txt");
    EXPECT_EQ(status, 2) << errors;
    // The placeholders are filled in first: "{scenario}:1:105:" becomes the real path followed by
    // the place.
    const std::string expected = fill(c.message);
    EXPECT_EQ(errors.substr(0, expected.size()), expected) << errors;
    // Some cases never pass {out}, nooutput and outempty among them. For those this holds whatever
    // the program does, and the check on the working folder is the one that counts.
    EXPECT_FALSE(fs::exists(work / "out"));
    EXPECT_TRUE(fs::is_empty(cwd)) << "the program wrote into its working folder";
}

// Builds the deeply nested texts. The columns expected for them follow from the length of the
// repeated piece: after "a = ", the 101st "[" is at 4 + 101 = 105, and the 101st "{b = " begins at
// 4 + 100 * 5 + 1 = 505. The deepmixed case keeps each kind of nesting under 100 levels (41 in the
// header, 41 in the key, 40 in the value), so only their sum goes over.
std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    // The final size is known, so one allocation serves all the appends.
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Hostile, Refused,
    ::testing::Values(
        // Nested tens of thousands of levels deep, toml++ would overrun its stack.
        RefusedCase{.name = "deepdottedkey",
                    .scenario = [] { return "a" + Repeat(".a", 31000) + " = 1\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}:1:202: syntax error: nested deeper than 100 levels"},
        RefusedCase{.name = "deeparrays",
                    .scenario = [] { return "a = " + Repeat("[", 31000) + Repeat("]", 31000) + "\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}:1:105: syntax error: nested deeper than 100 levels"},
        RefusedCase{.name = "deepinlinetables",
                    .scenario = [] { return "a = " + Repeat("{b = ", 31000) + "1" + Repeat("}", 31000) + "\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}:1:505: syntax error: nested deeper than 100 levels"},
        RefusedCase{.name = "deeptableheader",
                    .scenario = [] { return "[" + Repeat("a.", 31000) + "a]\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}:1:201: syntax error: nested deeper than 100 levels"},
        RefusedCase{.name = "deepmixed",
                    .scenario = [] { return "[" + Repeat("a.", 40) + "a]\n" + Repeat("b.", 40) + "b = " +
                                            Repeat("[{c = ", 20) + "1" + Repeat("}]", 20) + "\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}:2:"},
        RefusedCase{.name = "toolarge",
                    .scenario = [] { return "# " + std::string(1048576, 'x') + "\n"; },
                    .args = {"{scenario}", "--out", "{out}"},
                    .message = "{scenario}: the file is larger than 1048576 bytes"},
        RefusedCase{.name = "folder", .scenario = {}, .args = {CABATC_SOURCE_DIR "/scenarios", "--out", "{out}"},
                    .message = CABATC_SOURCE_DIR "/scenarios: is a folder, not a scenario file"},
        RefusedCase{.name = "device", .scenario = {}, .args = {"/dev/zero", "--out", "{out}"},
                    .message = "/dev/zero: is not a regular file"},
        // A settings file is a regular file; anything else is refused unread.
        RefusedCase{.name = "settingsfifo", .scenario = {},
                    .args = {"{scenario}", "--settings", "{fifo}", "--out", "{out}"},
                    .message = "{fifo}: is not a regular file (a device, pipe or socket), not a settings file\n"},
        RefusedCase{.name = "settingsdevice", .scenario = {},
                    .args = {"{scenario}", "--settings", "/dev/null", "--out", "{out}"},
                    .message = "/dev/null: is not a regular file (a device, pipe or socket), not a settings file\n"},
        RefusedCase{.name = "settingsfolder", .scenario = {},
                    .args = {"{scenario}", "--settings", std::string(CABATC_SOURCE_DIR) + "/tests", "--out", "{out}"},
                    .message = CABATC_SOURCE_DIR "/tests: is a folder, not a settings file\n"},
        RefusedCase{.name = "untilnan", .scenario = {}, .args = {"{scenario}", "--out", "{out}", "--until", "nan"},
                    .message = "--until: 'nan' is not a number from 0 to 2000000"},
        RefusedCase{.name = "untilinf", .scenario = {}, .args = {"{scenario}", "--out", "{out}", "--until", "inf"},
                    .message = "--until: 'inf' is not a number from 0 to 2000000"},
        RefusedCase{.name = "untilhuge", .scenario = {}, .args = {"{scenario}", "--out", "{out}", "--until", "1e999"},
                    .message = "--until: '1e999' is not a number from 0 to 2000000"},
        RefusedCase{.name = "untilnegative", .scenario = {},
                    .args = {"{scenario}", "--out", "{out}", "--until", "-1"},
                    .message = "--until: '-1' is not a number from 0 to 2000000"},
        RefusedCase{.name = "outempty", .scenario = {}, .args = {"{scenario}", "--out", ""},
                    .message = "--out: the output folder is empty"},
        RefusedCase{.name = "outequalsempty", .scenario = {}, .args = {"{scenario}", "--out=", "--no-chart"},
                    .message = "--out: "},
        RefusedCase{.name = "outisanoption", .scenario = {}, .args = {"{scenario}", "--out", "--no-chart"},
                    .message = "--out: '--no-chart' is an option, not an output folder"},
        RefusedCase{.name = "nooutput", .scenario = {}, .args = {"{scenario}"},
                    .message = "cabatc-drive: --out is required"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
