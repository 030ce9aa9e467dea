// End-to-end checks of cabatc-drive's outputs: the folder they replace, the
// stops that end a drive, and names that the outputs must carry whole.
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
// All or nothing: a drive replaces the outputs of the one before it whole,
// once its own are complete, and otherwise leaves them as they were.

// What a folder holds: each file's text, each folder's own files as "(folder)"
// and their names and texts.
std::map<std::string, std::string> Folder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string& held = files[entry.path().filename().string()];
        if (entry.is_regular_file()) {
            held = ReadText(entry.path());
            continue;
        }
        held = "(folder)";
        for (const auto& [name, text] : Folder(entry.path())) {
            held.append("\n").append(name).append(": ").append(text);
        }
    }
    return files;
}

// What stands beside the output folder other than it: a run's folder left behind.
std::vector<std::string> Leftovers(const fs::path& work) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name != "out" && name != "stderr.txt" && name != "stdout.txt" && name != "scenario.toml") {
            names.push_back(name);
        }
    }
    return names;
}

struct ReplaceCase {
    const char* name;
    std::vector<std::string> firstArgs;                // the drive that makes the old outputs
    std::function<void(const fs::path& out)> between;  // done to the old outputs
    std::vector<std::string> secondArgs;
    ChildSetup second;
    int signal = 0;  // sent to the second drive once it runs
    int status;
    bool replaced;                   // else the old outputs stay as they were
    std::vector<std::string> names;  // in the output folder afterwards
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, LeavesTheOldOutputsWholeOrReplacesThemWhole) {
    const ReplaceCase& c = GetParam();
    const fs::path work = FreshDir(std::string("replace-") + c.name);
    const fs::path out = work / "out";
    const std::string scenario = (fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml").string();
    std::vector<std::string> first{CABATC_DRIVE, scenario, "--out", out.string()};
    first.insert(first.end(), c.firstArgs.begin(), c.firstArgs.end());
    ASSERT_EQ(RunProgram(first, work / "stderr.txt"), 0) << ReadText(work / "stderr.txt");
    if (c.between) {
        c.between(out);
    }
    const auto before = Folder(out);

    std::vector<std::string> second{CABATC_DRIVE, scenario, "--out", out.string()};
    second.insert(second.end(), c.secondArgs.begin(), c.secondArgs.end());
    const pid_t child = StartProgram(second, work / "stderr.txt", c.second);
    if (c.signal != 0) {
        // Once the drive writes into its own folder.
        for (int wait = 0; wait < 2000 && Leftovers(work).empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(Leftovers(work).empty()) << "the drive made no folder of its own";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, c.signal);
    }
    // A drive that does not end within 20 s is stopped all the same.
    const std::optional<int> raw = WaitWithin(child, 20);
    if (!raw) {
        ADD_FAILURE() << "the drive did not end";
    }
    const int status = raw && WIFEXITED(*raw) ? WEXITSTATUS(*raw) : -1;
    EXPECT_EQ(status, c.status) << ReadText(work / "stderr.txt");
    const auto after = Folder(out);
    std::vector<std::string> names;
    names.reserve(after.size());
    for (const auto& [name, text] : after) {
        names.push_back(name);
    }
    EXPECT_EQ(names, c.names);
    if (c.replaced) {
        EXPECT_NE(after, before);
    } else {
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(Leftovers(work), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, Replace,
    ::testing::Values(
        // A drive without the chart leaves no chart of the drive before it.
        ReplaceCase{.name = "nochart", .firstArgs = {}, .between = {}, .secondArgs = {"--no-chart", "--until", "50"},
                    .second = {}, .status = 0, .replaced = true, .names = {"events.txt", "report.html", "trace.csv"}},
        // Nor a drive without the report the report.
        ReplaceCase{.name = "noreport", .firstArgs = {}, .between = {}, .secondArgs = {"--no-report", "--until", "50"},
                    .second = {}, .status = 0, .replaced = true,
                    .names = {"chart.png", "chart.svg", "events.txt", "trace.csv"}},
        ReplaceCase{.name = "chart", .firstArgs = {"--no-chart"}, .between = {}, .secondArgs = {"--until", "50"},
                    .second = {}, .status = 0, .replaced = true,
                    .names = {"chart.png", "chart.svg", "events.txt", "report.html", "trace.csv"}},
        // An old output that is an empty folder goes with the rest.
        ReplaceCase{.name = "outputisafolder", .firstArgs = {"--no-chart"},
                    .between = [](const fs::path& out) { fs::create_directories(out / "chart.svg"); },
                    .secondArgs = {"--until", "50"}, .second = {}, .status = 0, .replaced = true,
                    .names = {"chart.png", "chart.svg", "events.txt", "report.html", "trace.csv"}},
        // One with anything in it is someone's: nothing is replaced.
        ReplaceCase{.name = "outputfolderholdsafile", .firstArgs = {"--no-chart"},
                    .between =
                        [](const fs::path& out) {
                            fs::remove(out / "trace.csv");
                            fs::create_directories(out / "trace.csv");
                            std::ofstream(out / "trace.csv" / "mine.txt") << "mine\n";
                        },
                    .secondArgs = {"--until", "50"}, .second = {}, .status = 1, .replaced = false,
                    .names = {"events.txt", "report.html", "trace.csv"}},
        ReplaceCase{.name = "outputfolderholdsafolder", .firstArgs = {"--no-chart"},
                    .between = [](const fs::path& out) { fs::create_directories(out / "chart.svg" / "inside"); },
                    .secondArgs = {"--until", "50"}, .second = {}, .status = 1, .replaced = false,
                    .names = {"chart.svg", "events.txt", "report.html", "trace.csv"}},
        // The chart cannot be written (no file may grow past 32 KB): the trace
        // and the events, already complete, do not replace the old ones.
        ReplaceCase{.name = "chartfails", .firstArgs = {}, .between = {}, .secondArgs = {"--until", "2"},
                    .second = {.cwd = {}, .fileSizeLimit = 32768, .output = {}}, .status = 1, .replaced = false,
                    .names = {"chart.png", "chart.svg", "events.txt", "report.html", "trace.csv"}},
        // A folder with files of someone else's is not the drive's to replace.
        ReplaceCase{.name = "foreignfile", .firstArgs = {"--no-chart"},
                    .between = [](const fs::path& out) { std::ofstream(out / "notes.txt") << "mine\n"; },
                    .secondArgs = {"--until", "50"}, .second = {}, .status = 1, .replaced = false,
                    .names = {"events.txt", "notes.txt", "report.html", "trace.csv"}},
        // Interrupted: the run's folder goes, the exit status says by what.
        ReplaceCase{.name = "sigterm", .firstArgs = {"--no-chart"}, .between = {},
                    .secondArgs = {"--until", "2000000"}, .second = {}, .signal = SIGTERM, .status = 143,
                    .replaced = false, .names = {"events.txt", "report.html", "trace.csv"}},
        ReplaceCase{.name = "sigint", .firstArgs = {"--no-chart"}, .between = {},
                    .secondArgs = {"--until", "2000000", "--no-chart"}, .second = {}, .signal = SIGINT,
                    .status = 130, .replaced = false, .names = {"events.txt", "report.html", "trace.csv"}},
        // A hang-up (the terminal closed) ends it as an interrupt does.
        ReplaceCase{.name = "sighup", .firstArgs = {"--no-chart"}, .between = {},
                    .secondArgs = {"--until", "2000000"}, .second = {}, .signal = SIGHUP, .status = 129,
                    .replaced = false, .names = {"events.txt", "report.html", "trace.csv"}},
        // So does the signal of a write past `ulimit -f` (here 4 MB of trace).
        ReplaceCase{.name = "sigxfsz", .firstArgs = {"--no-chart"}, .between = {},
                    .secondArgs = {"--until", "2000000", "--no-chart"},
                    .second = {.cwd = {}, .fileSizeLimit = 4 << 20, .output = {}, .sizeSignalIgnored = false},
                    .status = 153, .replaced = false, .names = {"events.txt", "report.html", "trace.csv"}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// A stop ends the drive within a second wherever it is: in a library's
// start-up, where nothing is to be cleaned up, or in a plug-in's call that
// never returns, where the run's folder goes first.
struct StopCase {
    const char* name;
    const char* library;
    int signal;
    int status;
    bool runFolder;  // the drive has made its folder when the signal comes
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class Stops : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stops, EndTheDriveWithinASecondWhereverItWaits) {
    const StopCase& c = GetParam();
    const fs::path work = FreshDir(std::string("stops-") + c.name);
    const std::string scenario = (fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml").string();
    const pid_t child =
        StartProgram({CABATC_DRIVE, scenario, "--library", c.library, "--no-chart", "--out", (work / "out").string()},
                     work / "stderr.txt");
    for (int wait = 0; wait < 2000 && c.runFolder && Leftovers(work).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait
    ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the drive did not wait: " << ReadText(work / "stderr.txt");
    kill(child, c.signal);
    const auto sent = std::chrono::steady_clock::now();
    int raw = 0;
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
        ended = waitpid(child, &raw, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &raw, 0);
        FAIL() << "the drive did not end";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(seconds, 2.0);  // a second, and the time it takes to end
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << ReadText(work / "stderr.txt");
    EXPECT_EQ(Leftovers(work), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(work / "out"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Drive, Stops,
    ::testing::Values(StopCase{"startsigint", CABATC_HANGS_AT_START, SIGINT, 130, false},
                      StopCase{"startsigterm", CABATC_HANGS_AT_START, SIGTERM, 143, false},
                      StopCase{"callsigterm", CABATC_HANGS_IN_CALL, SIGTERM, 143, true},
                      StopCase{"callsighup", CABATC_HANGS_IN_CALL, SIGHUP, 129, true}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// A FIFO wherever the drive reads a file is refused at once, by its name:
// opening one to read would wait for a writer for ever.
struct FifoCase {
    const char* name;
    std::vector<std::string> args;  // {fifo} for the FIFO, {bve5} for a copy of the bundled scenario's folder
    friend void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }
};

class Fifos : public ::testing::TestWithParam<FifoCase> {};

TEST_P(Fifos, AreRefusedAtOnceByName) {
    const FifoCase& c = GetParam();
    const fs::path work = FreshDir(std::string("fifo-") + c.name);
    const fs::path fifo = work / "waits.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The bundled BVE 5/6 scenario, its route the FIFO.
    const fs::path bve5 = work / "bve5";
    fs::copy(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "bve5", bve5);
    std::string text = ReadText(bve5 / "scenario.txt");
    text = Replaced(text, "\nRoute *=[^\n]*", "\nRoute = ../waits.txt");
    std::ofstream(bve5 / "scenario.txt", std::ios::binary | std::ios::trunc) << text;
    std::vector<std::string> args{CABATC_DRIVE};
    for (std::string arg : c.args) {
        arg = Replaced(arg, "\\{fifo\\}", fifo.string());
        args.push_back(Replaced(arg, "\\{bve5\\}", bve5.string()));
    }
    args.insert(args.end(), {"--no-chart", "--out", (work / "out").string()});
    const int status = RunWithin(args, work / "stderr.txt", {}, 10);
    const std::string errors = ReadText(work / "stderr.txt");
    EXPECT_EQ(status, 2) << errors;
    EXPECT_NE(errors.find("waits.txt"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(work / "out"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Drive, Fifos,
    ::testing::Values(FifoCase{"scenario", {"{fifo}"}},
                      FifoCase{"route", {"--route", "{fifo}"}},
                      FifoCase{"bve5route", {"--route", "{bve5}/scenario.txt"}},
                      FifoCase{"train", {"--route", CABATC_SOURCE_DIR "/scenarios/route/line.csv", "--train", "{fifo}"}},
                      FifoCase{"library", {"--route", CABATC_SOURCE_DIR "/scenarios/route/line.csv", "--library", "{fifo}"}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// Two drives into one folder at once: what is left is the whole of one of them.
TEST(DriveOutputs, TwoDrivesIntoOneFolderNeverMix) {
    const fs::path work = FreshDir("two-drives");
    const fs::path out = work / "out";
    const std::string scenario = (fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml").string();
    const pid_t a = StartProgram({CABATC_DRIVE, scenario, "--out", out.string(), "--until", "300"}, work / "a.txt");
    const pid_t b =
        StartProgram({CABATC_DRIVE, scenario, "--out", out.string(), "--until", "200", "--no-chart"}, work / "b.txt");
    EXPECT_EQ(WaitProgram(a), 0) << ReadText(work / "a.txt");
    EXPECT_EQ(WaitProgram(b), 0) << ReadText(work / "b.txt");
    const auto files = Folder(out);
    const std::string& events = files.at("events.txt");
    const size_t rows =
        static_cast<size_t>(std::count(files.at("trace.csv").begin(), files.at("trace.csv").end(), '\n'));
    const bool charted = files.count("chart.png") == 1 && files.count("chart.svg") == 1;
    if (events.find("end of the drive: 15001 frames") != std::string::npos) {
        EXPECT_EQ(rows, 15001U + 1U);
        EXPECT_TRUE(charted);
    } else {
        EXPECT_NE(events.find("end of the drive: 10001 frames"), std::string::npos) << events;
        EXPECT_EQ(rows, 10001U + 1U);
        EXPECT_FALSE(charted);
    }
    EXPECT_EQ(files.size(), charted ? 5U : 3U);
    for (const auto& entry : fs::directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename().string().find(".cabatc-drive-"), std::string::npos) << entry.path();
    }
}

// ---------------------------------------------------------------------------
// What the outputs show of names and notes.

TEST(DriveOutputs, ControlCharactersInNamesAndNotesKeepOneEventALine) {
    const DriveRun run = DriveText(R"(
[run]
until = 5
[[station]]
name = "Hill\tStreet\u0007"
at = 0
[[action]]
time = 1
note = "first line\nsecond line\r"
)",
                                   "controlchars");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.Find("^-- first line\\\\nsecond line\\\\r$"));
    EXPECT_TRUE(run.Find("^doors open at Hill\\\\tStreet\\\\x07 "));
    // Every line of the file is an event or a heading.
    std::istringstream lines(ReadText(run.out / "events.txt"));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line[0] == '#' || Contains(line, "^ +[0-9]+\\.[0-9]{3} ")) << line;
    }
}

// A file name that is not UTF-8 still gives the whole chart, its bytes shown replaced.
TEST(DriveOutputs, ScenarioNameThatIsNotUtf8IsChartedWhole) {
    const fs::path dir = FreshDir("nonutf8-scenario");
    const fs::path scenario = dir / "route\xFF\xFE.toml";
    fs::copy_file(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml", scenario);
    const DriveRun run = Drive(scenario, "nonutf8", {"--until", "60"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The blank chart that cairo leaves after a bad string is a few hundred bytes of SVG.
    EXPECT_GT(fs::file_size(run.out / "chart.svg"), 50000U);
    EXPECT_GT(fs::file_size(run.out / "chart.png"), 20000U);
    const std::string events = ReadText(run.out / "events.txt");
    EXPECT_NE(events.find("route\xEF\xBF\xBD\xEF\xBF\xBD.toml: 20 ms frames"), std::string::npos) << events;
}

// A long name is cut to fit the chart: the SVG draws each glyph shown with
// one <use>, so a name of 5000 letters adds no more than a short one would.
TEST(DriveOutputs, LongNamesAreChartedCut) {
    auto glyphs = [](const std::string& name, const std::string& run) {
        const DriveRun drive = DriveText("[run]\nuntil = 20\n[[station]]\nname = \"" + name +
                                             "\"\nat = 100\n"
                                             "[[signal]]\nname = \"" +
                                             name + "\"\nat = 50\naspect = 0\n",
                                         run);
        EXPECT_EQ(drive.status, 0) << drive.stderrText;
        const std::string svg = ReadText(drive.out / "chart.svg");
        size_t uses = 0;
        for (size_t at = svg.find("<use"); at != std::string::npos; at = svg.find("<use", at + 1)) {
            ++uses;
        }
        return uses;
    };
    const size_t shortName = glyphs("W", "shortnames");
    const size_t longName = glyphs(std::string(5000, 'W'), "longnames");
    EXPECT_GT(longName, shortName);
    EXPECT_LT(longName, shortName + 200);
}

}  // namespace
