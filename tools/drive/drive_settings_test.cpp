// End-to-end checks of cabatc-drive under settings files: the one named by
// --settings and the one that the library finds beside itself.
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
// A settings file for the plug-in (--settings): the drive reads every output
// where the file puts it, presses named keys as the file numbers them, and
// names the moved indexes in the trace and the events.

fs::path Layouts() { return fs::path(CABATC_SOURCE_DIR) / "tests" / "layouts"; }

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ',') {
        cells.emplace_back();
    }
    return cells;
}

// A sounds cell, each index given as the output whose index it is in `map`
// (index -> output). The announcements too: both drives hand the plug-in one clock.
std::string SoundsByOutput(const std::string& cell, const std::map<int, int>& map) {
    std::istringstream in(cell);
    std::string text;
    for (std::string entry; in >> entry;) {
        const size_t equals = entry.find('=');
        const int output = map.at(std::stoi(entry.substr(0, equals)));
        text += std::string(SoundMap[output].name) + entry.substr(equals) + " ";
    }
    return text;
}

// tests/layouts/second-plugin.ini moves every output above 255, sets the
// dark outputs and atc_code to none and moves every key: the demo shows
// what it shows under the built-in layout, at the moved indexes.
TEST_F(Demo, SettingsFileMovesTheOutputsAndKeysAndTheDriveFollows) {
    ASSERT_EQ(demo->status, 0) << demo->stderrText;
    const fs::path settings = Layouts() / "second-plugin.ini";
    const DriveRun moved =
        Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "demo.toml", "demo-moved", {"--settings", settings.string()});
    ASSERT_EQ(moved.status, 0) << moved.stderrText;

    // The heading: the moved panel indexes, and the outputs set to none by name.
    const std::vector<std::string> heading = Cells(moved.trace.front());
    ASSERT_EQ(heading.size(), Cells(demo->trace.front()).size());
    constexpr size_t FirstPanel = 10;
    EXPECT_EQ(heading[FirstPanel + PanelDark0], "panel_none_dark_0");
    EXPECT_EQ(heading[FirstPanel + PanelAtcCode], "panel_none_atc_code");
    EXPECT_EQ(heading[FirstPanel + PanelAtcCodeRepeat], "panel_303");
    EXPECT_EQ(heading[FirstPanel + PanelWiper], "panel_310");
    EXPECT_EQ(heading[FirstPanel + PanelCarDoor1 + CarCount - 1], "panel_328");

    // Frame by frame the same handles and panel values; the outputs set to
    // none are empty cells; the same sound commands at the moved indexes.
    std::map<int, int> builtInSounds;
    std::map<int, int> movedSounds;
    // clang-format off
    const std::map<std::string, int> movedIndexes{
        {"signal_alarm", 500},  {"alarm_reset", 501},      {"code_chime", 502},
        {"atc_brake_alarm", 503}, {"power_buzzer", 600}, {"power_buzzer_end", 601},
        {"door_closed_chime", 699}};
    // clang-format on
    for (int output = 0; output < SoundOutputCount; ++output) {
        builtInSounds[SoundMap[output].index] = output;
        movedSounds[output < AnnouncementSound ? movedIndexes.at(SoundMap[output].name)
                                               : 700 + output - AnnouncementSound] = output;
    }
    ASSERT_EQ(moved.trace.size(), demo->trace.size());
    int differing = 0;
    for (size_t row = 1; row < moved.trace.size() && differing < 5; ++row) {
        const std::vector<std::string> want = Cells(demo->trace[row]);
        const std::vector<std::string> got = Cells(moved.trace[row]);
        ASSERT_EQ(got.size(), want.size()) << moved.trace[row];
        for (size_t cell = 0; cell + 1 < got.size(); ++cell) {
            const bool none = heading[cell].rfind("panel_none_", 0) == 0;
            if (got[cell] != (none ? std::string() : want[cell])) {
                ADD_FAILURE() << "row " << row << ", " << heading[cell] << ": " << got[cell] << ", built-in "
                              << want[cell];
                ++differing;
            }
        }
        EXPECT_EQ(SoundsByOutput(got.back(), movedSounds), SoundsByOutput(want.back(), builtInSounds)) << "row " << row;
    }

    // The events name the moved sound indexes, and only those.
    EXPECT_TRUE(moved.Find("^power buzzer \\(sound 600\\) starts looping"));
    EXPECT_TRUE(moved.Find("^indication chime \\(sound 502\\) plays once"));
    EXPECT_TRUE(moved.Find("^door-closed chime \\(sound 699\\) plays once"));
    EXPECT_TRUE(moved.Find("^announcement [1-9] \\(sound 70[0-8]\\) plays once"));
    EXPECT_TRUE(moved.All("\\(sound ([0-9]|[0-4][0-9][0-9])\\)").empty());
    // The code read from atc_code_repeat, the keys pressed by name at their moved numbers.
    EXPECT_EQ(moved.All("^code [0-9]+ shown").size(), demo->All("^code [0-9]+ shown").size());
    EXPECT_EQ(moved.All("^driver: wiper up key: wiper ").size(), 3U);
    EXPECT_EQ(moved.All("^driver: wiper down key: wiper ").size(), 3U);
    EXPECT_EQ(moved.All("^ATC out of service").size(), demo->All("^ATC out of service").size());
    EXPECT_NE(ReadText(moved.out / "events.txt").find(", settings " + settings.string() + "\n"), std::string::npos);
}

// Beacon types and key indexes given as numbers go to the plug-in as they
// are; the settings file says what they do.
TEST(DriveSettings, BeaconTypesAndKeyIndexesActAsTheLayoutNumbersThem) {
    const fs::path dir = FreshDir("layout-numbers-settings");
    const fs::path settings = dir / "numbers.ini";
    std::ofstream(settings) << "[beacons]\nspeed_check = 105\n[keys]\nwiper_up = 9\n";
    // Under the built-in layout the type 5 beacon after the 45 km/h check
    // would lower it to 20 km/h; here type 105 is the speed check and 5 nothing.
    const DriveRun run = DriveText("[run]\nuntil = 90\n" + BeaconTable(0, CodeBeacon1, ClearAspect) +
                                       BeaconTable(300, CodeBeacon2, StopAspect) + R"(
[[beacon]]
at = 310
type = 105
optional = 45
[[beacon]]
at = 320
type = 5
optional = 20
[[action]]
reverser = 1
brake = 0
power = 5
[[action]]
at = 290
power = 0
key = 9
[[action]]
after = 1
key = 7
)",
                                   "layout-numbers", {"--settings", settings.string()});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The plug-in released at the 45 km/h check, 5 below it: not at 35 km/h,
    // 5 below the code's 40, nor near 20.
    const auto released = run.Find("released at");
    ASSERT_TRUE(released);
    EXPECT_NE(released->text.find("limit 40 km/h, speed check 45 km/h"), std::string::npos) << released->text;
    const double speed = Number(released->text, "released at ([0-9.]+) km/h");
    EXPECT_LE(speed, 40.0);
    EXPECT_GT(speed, 39.9);
    // Key 9 starts the wiper; 7 is no key here.
    EXPECT_TRUE(run.Find("^driver: power 0, wiper up key: wiper intermittent$"));
    EXPECT_TRUE(run.Find("^driver: key 7$"));
    const size_t wiperColumn = 10 + PanelWiper;
    ASSERT_EQ(Cells(run.trace.front())[wiperColumn], "panel_10");
    bool wiped = false;
    for (size_t row = 1; row < run.trace.size(); ++row) {
        wiped = wiped || Cells(run.trace[row])[wiperColumn] != "0";
    }
    EXPECT_TRUE(wiped);
}

// A settings file that the drive cannot use is refused before anything runs:
// each fault at its line as the plug-in reports it, exit status 2, nothing written.
struct BadSettingsCase {
    const char* name;
    std::string file;                   // relative to tests/layouts, or a file this test writes
    std::vector<std::string> messages;  // after "FILE"
    friend void PrintTo(const BadSettingsCase& c, std::ostream* os) { *os << c.name; }
};

class BadSettings : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(BadSettings, IsRefusedLineByLineAndNothingIsWritten) {
    const BadSettingsCase& c = GetParam();
    fs::path path = Layouts() / c.file;
    if (c.file == "too-large.ini") {
        path = FreshDir("too-large-settings") / c.file;
        std::ofstream(path) << std::string(SettingsFileLimit + 1, ';');
    }
    const DriveRun run =
        Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml", c.name, {"--settings", path.string()});
    EXPECT_EQ(run.status, 2);
    std::string expected;
    for (const std::string& message : c.messages) {
        expected += path.string() + message + "\n";
    }
    EXPECT_EQ(run.stderrText, expected);
    EXPECT_FALSE(fs::exists(run.out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, BadSettings,
    ::testing::Values(
        BadSettingsCase{.name = "faulty",
                        .file = "faulty.ini",
                        .messages = {":5: panel.wiper: 1024 is not below array_size 1024",
                                     ":7: keys.wiper_up: 16 is out of range (0 to 15, or none)"}},
        BadSettingsCase{.name = "missing", .file = "no-such.ini", .messages = {": cannot read the settings file"}},
        BadSettingsCase{.name = "toolarge",
                        .file = "too-large.ini",
                        .messages = {": the file is larger than 65536 bytes"}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// The settings file that the library finds by itself, without --settings:
// the drive finds it as the library does, runs its layout, and says which
// file it took; a faulty one is reported as the library reports it, and the
// built-in layout runs, as in the library.

// What stands beside the copy of the library, by name: a settings file
// copied from tests/layouts, a folder, or a FIFO.
struct Beside {
    std::string name;
    std::string layout;  // a file of tests/layouts; "(folder)" or "(fifo)"
};

struct LibrarySettingsCase {
    const char* name;
    std::string library;  // the copy's name
    std::vector<Beside> beside;
    std::string named;                 // CABATC_SETTINGS, a file in the folder (written from tests/layouts/moved.ini
                                       // unless it is no.ini); empty: not set
    std::vector<std::string> options;  // {dir} for the folder
    int status;
    std::string taken;    // the file the library reads, in the folder; empty: none
    std::string heading;  // after ", settings {dir}/TAKEN" in the events' heading
    std::string wiper;    // the wiper's column in the trace, as the layout run names it
    std::string report;   // the library's report, {dir} for the folder; empty: none written
    std::string message;  // what stderr must hold, {dir} for the folder
    friend void PrintTo(const LibrarySettingsCase& c, std::ostream* os) { *os << c.name; }
};

class LibrarySettings : public ::testing::TestWithParam<LibrarySettingsCase> {};

TEST_P(LibrarySettings, AreTheLibrarysOwnAndRunAsItRunsThem) {
    const LibrarySettingsCase& c = GetParam();
    const fs::path work = FreshDir(std::string("library-settings-") + c.name);
    const fs::path dir = work / "train";
    fs::create_directories(dir);
    fs::copy_file(CABATC_LIBRARY, dir / c.library);
    for (const Beside& file : c.beside) {
        if (file.layout == "(folder)") {
            fs::create_directories(dir / file.name / "inside");
        } else if (file.layout == "(fifo)") {
            ASSERT_EQ(mkfifo((dir / file.name).c_str(), 0600), 0);
        } else {
            fs::copy_file(Layouts() / file.layout, dir / file.name);
        }
    }
    auto fill = [&dir](std::string text) {
        for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
            text.replace(at, 5, dir.string());
        }
        return text;
    };
    // The library's report goes into the test's folder; CABATC_SETTINGS is the row's.
    std::vector<std::string> args{"/usr/bin/env", "-u", "CABATC_SETTINGS", "TMPDIR=" + work.string()};
    if (!c.named.empty()) {
        if (c.named != "no.ini") {
            fs::copy_file(Layouts() / "moved.ini", dir / c.named);
        }
        args.push_back("CABATC_SETTINGS=" + (dir / c.named).string());
    }
    args.insert(args.end(), {CABATC_DRIVE, (fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml").string(),
                             "--library", (dir / c.library).string(), "--until", "2", "--no-chart", "--no-report",
                             "--out", (work / "out").string()});
    for (const std::string& option : c.options) {
        args.push_back(fill(option));
    }
    const fs::path report = work / "cabatc.log";
    const int status =
        RunWithin(args, work / "stderr.txt", {.cwd = {}, .fileSizeLimit = RLIM_INFINITY, .output = {}}, 20);
    const std::string errors = ReadText(work / "stderr.txt");
    ASSERT_EQ(status, c.status) << errors;
    EXPECT_NE(errors.find(fill(c.message)), std::string::npos) << errors;
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists(work / "out"));
        return;
    }
    // The heading names the file taken, and the trace the indexes of its layout.
    const std::string events = ReadText(work / "out" / "events.txt");
    const std::string first = events.substr(0, events.find('\n') + 1);
    if (c.taken.empty()) {
        EXPECT_EQ(first.find(", settings "), std::string::npos) << first;
        EXPECT_EQ(errors.find("settings"), std::string::npos) << errors;
    } else {
        EXPECT_NE(first.find(", settings " + (dir / c.taken).string() + c.heading + "\n"), std::string::npos) << first;
    }
    std::istringstream trace(ReadText(work / "out" / "trace.csv"));
    std::string columns;
    std::getline(trace, columns);
    EXPECT_EQ(Cells(columns).at(10 + PanelWiper), c.wiper) << columns;
    // The drive's account of a refused file is the library's own report, whole.
    if (c.report.empty()) {
        EXPECT_FALSE(fs::exists(report));
    } else {
        EXPECT_EQ(ReadText(report), fill(c.report));
    }
}

// The library's report of tests/layouts/faulty.ini beside it.
std::string FaultyReport() {
    return "{dir}/libcabatc.ini:5: panel.wiper: 1024 is not below array_size 1024\n"
           "{dir}/libcabatc.ini:7: keys.wiper_up: 16 is out of range (0 to 15, or none)\n"
           "cabatc: the built-in layout applies\n";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Found, LibrarySettings,
    ::testing::Values(
        // The library's base name first: cabatc.ini is not read then.
        LibrarySettingsCase{.name = "basename", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "second-plugin.ini"}, {"cabatc.ini", "faulty.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = "libcabatc.ini",
                            .heading = " (found beside the library)", .wiper = "panel_310",
                            .report = "cabatc: settings read from {dir}/libcabatc.ini\n",
                            .message = "cabatc-drive: settings {dir}/libcabatc.ini, which the library finds beside "
                                       "itself: the plug-in's layout in arrays of 1024 elements\n"},
        LibrarySettingsCase{.name = "shared", .library = "libcabatc.so", .beside = {{"cabatc.ini", "second-plugin.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = "cabatc.ini",
                            .heading = " (found beside the library)", .wiper = "panel_310",
                            .report = "cabatc: settings read from {dir}/cabatc.ini\n",
                            .message = "in a simulator whose arrays have 256 elements the plug-in would write past "
                                       "their end, at panel 303, 310, "},
        // A renamed library: its name up to the last dot.
        LibrarySettingsCase{.name = "renamed", .library = "my.plugin.so",
                            .beside = {{"my.plugin.ini", "moved.ini"}, {"my.ini", "faulty.ini"},
                                       {"cabatc.ini", "faulty.ini"}, {"libcabatc.ini", "faulty.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = "my.plugin.ini",
                            .heading = " (found beside the library)", .wiper = "panel_1023",
                            .report = "cabatc: settings read from {dir}/my.plugin.ini\n",
                            .message = "cabatc-drive: settings {dir}/my.plugin.ini, "},
        // The first file found is the one: a faulty one leaves the built-in layout.
        LibrarySettingsCase{.name = "faulty", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "faulty.ini"}, {"cabatc.ini", "second-plugin.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = "libcabatc.ini",
                            .heading = " (faulty: the built-in layout)", .wiper = "panel_10", .report = FaultyReport(),
                            .message = "cabatc-drive: the settings file {dir}/libcabatc.ini, which the library finds "
                                       "beside itself, is refused by the library, which reports:\n" +
                                       FaultyReport()},
        LibrarySettingsCase{.name = "folder", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "(folder)"}, {"cabatc.ini", "second-plugin.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = "libcabatc.ini",
                            .heading = " (cannot be read: the built-in layout)", .wiper = "panel_10",
                            .report = "{dir}/libcabatc.ini: cannot be read\ncabatc: the built-in layout applies\n",
                            .message = "reports:\n{dir}/libcabatc.ini: cannot be read\n"
                                       "cabatc: the built-in layout applies\n"},
        // CABATC_SETTINGS before the files beside the library.
        LibrarySettingsCase{.name = "named", .library = "libcabatc.so", .beside = {{"libcabatc.ini", "second-plugin.ini"}},
                            .named = "elsewhere.ini", .options = {}, .status = 0, .taken = "elsewhere.ini",
                            .heading = " (named by CABATC_SETTINGS)", .wiper = "panel_1023",
                            .report = "cabatc: settings read from {dir}/elsewhere.ini\n",
                            .message = "cabatc-drive: settings {dir}/elsewhere.ini, named by CABATC_SETTINGS: "},
        LibrarySettingsCase{.name = "namedmissing", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "second-plugin.ini"}}, .named = "no.ini", .options = {},
                            .status = 0, .taken = "no.ini", .heading = " (cannot be read: the built-in layout)",
                            .wiper = "panel_10",
                            .report = "{dir}/no.ini: cannot be read\ncabatc: the built-in layout applies\n",
                            .message = "{dir}/no.ini: cannot be read\n"},
        // --settings names another file, which the library then reads.
        LibrarySettingsCase{.name = "settingsoption", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "second-plugin.ini"}, {"other.ini", "moved.ini"}},
                            .named = {}, .options = {"--settings", "{dir}/other.ini"}, .status = 0,
                            .taken = "other.ini", .heading = "", .wiper = "panel_1023",
                            .report = "cabatc: settings read from {dir}/other.ini\n",
                            .message = "cabatc-drive: settings {dir}/other.ini, named by --settings: "},
        LibrarySettingsCase{.name = "none", .library = "libcabatc.so", .beside = {{"cabatc.ini.old", "faulty.ini"}},
                            .named = {}, .options = {}, .status = 0, .taken = {}, .heading = {}, .wiper = "panel_10",
                            .report = {}, .message = {}},
        // The library would wait in its Load for a writer: refused before.
        LibrarySettingsCase{.name = "fifo", .library = "libcabatc.so",
                            .beside = {{"libcabatc.ini", "(fifo)"}, {"cabatc.ini", "second-plugin.ini"}},
                            .named = {}, .options = {}, .status = 2, .taken = {}, .heading = {}, .wiper = {},
                            .report = {},
                            .message = "cabatc-drive: {dir}/libcabatc.ini, which the library finds beside itself: "
                                       "is not a regular file (a device, pipe or socket), not a settings file\n"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
