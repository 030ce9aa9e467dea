// End-to-end checks of cabatc-drive against plug-ins that write past the
// host's arrays or far outside them.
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
// The host's arrays: a plug-in that writes past them writes into a guard,
// never into the drive, and each index it writes there is a warning, once.

struct PastArraysCase {
    const char* name;
    std::vector<std::string> options;
    int status;
    int32_t hostSize;
    std::vector<std::string> writes;  // "ARRAY[INDEX], in CALL ..." as a pattern, each warned once
    friend void PrintTo(const PastArraysCase& c, std::ostream* os) { *os << c.name; }
};

class PastArrays : public ::testing::TestWithParam<PastArraysCase> {};

TEST_P(PastArrays, AreWarnedOnceAndNeverReachTheDrive) {
    const PastArraysCase& c = GetParam();
    std::vector<std::string> options{"--library", CABATC_PAST_ARRAYS, "--until", "50", "--no-chart"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const DriveRun run = Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml",
                               std::string("past-arrays-") + c.name, options);
    ASSERT_EQ(run.status, c.status) << run.stderrText;
    // The drive went on to its end, every frame traced.
    EXPECT_TRUE(run.Find("^end of the drive: 2501 frames"));
    EXPECT_EQ(run.trace.size(), 2501U + 1U);
    const std::vector<Event> warned = run.All("^warning: the plug-in wrote ");
    std::vector<std::string> texts;
    texts.reserve(warned.size());
    for (const Event& e : warned) {
        texts.push_back(e.text);
    }
    ASSERT_EQ(texts.size(), c.writes.size()) << ::testing::PrintToString(texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string pattern = "^warning: the plug-in wrote " + c.writes[i].substr(0, c.writes[i].find(',')) +
                                    " past the host's " + std::to_string(c.hostSize) +
                                    " elements \\(a simulator without larger arrays would be corrupted\\)" +
                                    c.writes[i].substr(c.writes[i].find(',')) + "$";
        EXPECT_TRUE(Contains(texts[i], pattern)) << texts[i] << "\nis not " << pattern;
        // And in the warnings summed up on stderr.
        EXPECT_NE(run.stderrText.find("\n  " + texts[i].substr(std::string("warning: ").size()) + "\n"),
                  std::string::npos)
            << run.stderrText;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Plugin, PastArrays,
    ::testing::Values(
        PastArraysCase{.name = "builtin", .options = {}, .status = 0, .hostSize = 256,
                       .writes = {"panel\\[300\\], in Elapse of frame 1", "sound\\[1279\\], in Elapse of frame 1",
                                  "panel\\[256\\], in Elapse of frame 10", "panel\\[257\\], in Elapse of frame 11",
                                  "panel\\[258\\], in Elapse of frame 12",
                                  "panel\\[400\\], in SetBeaconData after frame [0-9]+"}},
        PastArraysCase{.name = "strict", .options = {"--strict"}, .status = 1, .hostSize = 256,
                       .writes = {"panel\\[300\\], in Elapse of frame 1", "sound\\[1279\\], in Elapse of frame 1",
                                  "panel\\[256\\], in Elapse of frame 10", "panel\\[257\\], in Elapse of frame 11",
                                  "panel\\[258\\], in Elapse of frame 12",
                                  "panel\\[400\\], in SetBeaconData after frame [0-9]+"}},
        // Arrays of 1024 elements hold all but the last write.
        PastArraysCase{.name = "extended", .options = {"--settings", CABATC_SOURCE_DIR "/tests/layouts/moved.ini"},
                       .status = 0, .hostSize = 1024, .writes = {"sound\\[1279\\], in Elapse of frame 1"}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// Writes further past the host's arrays, or before them, meet inaccessible
// pages: the drive ends at once with the array, the index and the call, and
// nothing of the drive is written over. Near writes stay warnings, named by
// the array they land in.
struct WildWriteCase {
    const char* name;
    int32_t beaconType;  // 990: panel in the next Elapse; 991: sound there; 992: panel in SetBeaconData
    int32_t index;
    int status;
    std::string message;  // on stderr, as a pattern; for status 0 the warning
    friend void PrintTo(const WildWriteCase& c, std::ostream* os) { *os << c.name; }
};

class WildWrites : public ::testing::TestWithParam<WildWriteCase> {};

TEST_P(WildWrites, EndTheDriveOrAreWarnedByTheArrayTheyHit) {
    const WildWriteCase& c = GetParam();
    const std::string scenario = ReadText(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "example.toml") +
                                 "\n[[beacon]]\nat = 300\ntype = " + std::to_string(c.beaconType) +
                                 "\noptional = " + std::to_string(c.index) + "\n";
    const DriveRun run = DriveText(scenario, std::string("wild-") + c.name,
                                   {"--library", CABATC_PAST_ARRAYS, "--until", "50", "--no-chart"});
    ASSERT_EQ(run.status, c.status) << run.stderrText;
    EXPECT_TRUE(Contains(run.stderrText, c.message)) << run.stderrText;
    if (c.status == 0) {
        EXPECT_TRUE(run.Find("^end of the drive: 2501 frames"));
    } else {
        EXPECT_FALSE(fs::exists(run.out)) << "a drive that ended leaves no outputs";
        EXPECT_EQ(run.stderrText.find("free"), std::string::npos) << run.stderrText;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Plugin, WildWrites,
    ::testing::Values(
        WildWriteCase{.name = "panel1300", .beaconType = 990, .index = 1300, .status = 0,
                      .message = "the plug-in wrote panel\\[1300\\] past the host's 256 elements \\(a simulator "
                                 "without larger arrays would be corrupted\\), in Elapse of frame [0-9]+\n"},
        WildWriteCase{.name = "panel2000", .beaconType = 990, .index = 2000, .status = 0,
                      .message = "the plug-in wrote panel\\[2000\\] past the host's 256 elements"},
        WildWriteCase{.name = "sound2000", .beaconType = 991, .index = 2000, .status = 0,
                      .message = "the plug-in wrote sound\\[2000\\] past the host's 256 elements"},
        WildWriteCase{.name = "panel5000", .beaconType = 990, .index = 5000, .status = 3,
                      .message = "(^|\n)cabatc-drive: the plug-in wrote panel\\[5000\\], past the host's 256 "
                                 "elements and the [0-9]+ of the guard after them, in Elapse of frame [0-9]+: in a "
                                 "simulator this would corrupt memory or crash; the drive ends\n$"},
        WildWriteCase{.name = "sound5000", .beaconType = 991, .index = 5000, .status = 3,
                      .message = "(^|\n)cabatc-drive: the plug-in wrote sound\\[5000\\], past the host's 256 elements"},
        WildWriteCase{.name = "panelminus1", .beaconType = 990, .index = -1, .status = 3,
                      .message = "(^|\n)cabatc-drive: the plug-in wrote panel\\[-1\\], before the host's 256 elements, "
                                 "in Elapse of frame [0-9]+: "},
        WildWriteCase{.name = "beaconminus100", .beaconType = 992, .index = -100, .status = 3,
                      .message = "(^|\n)cabatc-drive: the plug-in wrote panel\\[-100\\], before the host's 256 "
                                 "elements, in SetBeaconData after frame [0-9]+: "}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
