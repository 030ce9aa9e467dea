// The report page's data: each event's kind as the drive gave it, and the
// page's JSON, which holds the values of the plug-in's contract that the page
// reads and stays valid whatever bytes its texts carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive/drive.h"
#include "common/platform.h"
#include "plugin_contract.h"
#include "drive/recorder.h"
#include "drive/report_writer.h"
#include "drive/scenario.h"
#include "drive/scripted_line.h"
#include "settings.h"
#include "text_match.h"

namespace fs = std::filesystem;
using namespace cabatc;
using namespace cabatc::drive;
using cabatc::drive_test::Contains;

namespace {

class EventsKept : public Recorder {
public:
    void Frame(const HostFrame& /*frame*/, const FrameSample& /*sample*/) override {}
    void Note(const Event& event) override { events.push_back(event); }
    bool Finish(const LineMarks& /*marks*/, std::string& /*why*/) override { return true; }
    std::vector<Event> events;
};

// The demo's scripted drive through the plug-in's exports, once for all rows.
const std::vector<Event>& DemoEvents() {
    static const std::vector<Event> events = [] {
        platform::PluginLibrary plugin;
        const char* missing = nullptr;
        EXPECT_TRUE(plugin.Open(CABATC_LIBRARY, &missing)) << (missing != nullptr ? missing : "");
        const Scenario scenario = LoadScenario(std::string(CABATC_SOURCE_DIR) + "/scenarios/demo.toml");
        DriveOptions options{};
        options.stepMs = 20;
        options.until = scenario.run.until;
        ScriptedLine line(scenario, options.layout);
        EventsKept kept;
        Recorder* recorders[] = {&kept};
        RunDrive(scenario, line, plugin.Api(), options, recorders);
        return kept.events;
    }();
    return events;
}

struct KindCase {
    const char* name;     // cppcheck-suppress unusedStructMember ; the row's test name
    const char* pattern;  // the events' texts that the row holds
    EventKind kind;
};

void PrintTo(const KindCase& row, std::ostream* out) { *out << row.name << " (" << row.pattern << ")"; }

class EventKindOfDrive : public ::testing::TestWithParam<KindCase> {};

// Each event gets its kind where the drive makes it, whatever its wording:
// the page no longer reads the kind from how a text begins.
TEST_P(EventKindOfDrive, EveryMatchingEventHasTheKind) {
    const KindCase& row = GetParam();
    int matched = 0;
    for (const Event& event : DemoEvents()) {
        if (Contains(event.text, row.pattern)) {
            ++matched;
            EXPECT_EQ(EventKindOf(event.kind).name, std::string(EventKindOf(row.kind).name)) << event.text;
        }
    }
    EXPECT_GT(matched, 0) << "no event of the demo matches " << row.pattern;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Demo, EventKindOfDrive,
    ::testing::Values(KindCase{"Start", "^start: Load", EventKind::Drive},
                      KindCase{"Handles", "^handles: ", EventKind::Driver},
                      KindCase{"DriverActions", "^driver: ", EventKind::Driver},
                      KindCase{"ScriptNotes", "^-- ", EventKind::Driver},
                      KindCase{"Codes", "^code [0-9]+ shown", EventKind::Plugin},
                      KindCase{"Limits", "^limit [0-9]+ km/h \\(code", EventKind::Plugin},
                      KindCase{"InService", "^ATC in service$", EventKind::Plugin},
                      KindCase{"Brakes", "^ATC (full service|emergency) brake (\\(notch|released)", EventKind::Plugin},
                      KindCase{"Lamps", "^brake lamp o(n|ff)$", EventKind::Plugin},
                      KindCase{"Sounds", "\\(sound [0-9]+\\) (plays once|starts looping|stops)$", EventKind::Plugin},
                      KindCase{"Signals", "^signal ahead ", EventKind::Line},
                      KindCase{"Standing", "^train stands$", EventKind::Drive},
                      KindCase{"End", "^end of the drive: ", EventKind::Drive},
                      KindCase{"Interventions", "^warning: ATC (full service|emergency) brake at ",
                               EventKind::Intervention}),
    [](const ::testing::TestParamInfo<KindCase>& row) { return std::string(row.param.name); });
// clang-format on

// The kinds' rows, which the page's filter is made from: one per kind, and
// each filed under a kind that has a box of its own.
TEST(EventKinds, EachKindHasItsRowAndABox) {
    for (const EventKindRow& row : EventKinds) {
        EXPECT_EQ(&EventKindOf(row.kind), &row) << row.name;
        EXPECT_EQ(EventKindOf(row.filter).filter, row.filter) << row.name << " is filed under a kind of another box";
    }
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of the script element with `id`.
std::string Element(const std::string& page, const std::string& id) {
    const std::string open = "id=\"" + id + "\">";
    const size_t begin = page.find(open);
    if (begin == std::string::npos) {
        return {};
    }
    const size_t from = begin + open.size();
    return page.substr(from, page.find("</script>", from) - from);
}

std::string FromBase64(const std::string& text) {
    static const std::string Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t word = 0;
    int bits = 0;
    for (const char c : text) {
        const size_t digit = Digits.find(c);
        if (digit == std::string::npos) {
            break;  // the padding
        }
        word = (word << 6U) | static_cast<uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((word >> static_cast<uint32_t>(bits)) & 0xFFU);
        }
    }
    return out;
}

// cppcheck reads the rows' members through GetParam() as unused.
struct PageCase {
    const char* name;     // cppcheck-suppress unusedStructMember
    std::string heading;  // cppcheck-suppress unusedStructMember ; the drive's, whose first line is the title
    std::string shown;    // cppcheck-suppress unusedStructMember ; the title as the page's JSON gives it
};

void PrintTo(const PageCase& row, std::ostream* out) { *out << row.name; }

class ReportPage : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override {
        // A folder for each test and row: ctest runs the two tests of a row at once.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        folder_ = fs::temp_directory_path() / ("cabatc-report-page-" + test);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A page of one frame with an event of each kind, the heading's text in each.
    std::string Page() const {
        const Layout layout = BuiltInLayout();
        const VehicleState vehicle{};
        const HandleCommand returned{};
        const std::vector<int32_t> panel(256);
        const std::vector<int32_t> sound(256);
        ReportWriter report(folder_, layout, 20, 8, 5, GetParam().heading);
        std::string why;
        EXPECT_TRUE(report.Open(why)) << why;
        report.Frame({vehicle, 0.0, {0, 0, 0}, returned, panel.data(), sound.data()}, FrameSample{});
        for (const EventKindRow& row : EventKinds) {
            report.Note({0, 0.0, 0.0, GetParam().heading, row.kind});
        }
        EXPECT_TRUE(report.Finish({}, why)) << why;
        return ReadAll(folder_ / "report.html");
    }

    fs::path folder_;
};

// The page's JSON parses whatever bytes the drive's texts hold (control
// bytes, bytes that are no UTF-8, a script element's end), and none of them
// can end the element it stands in.
TEST_P(ReportPage, TheMetaParsesAndHoldsTheContractsValues) {
    const std::string text = Element(Page(), "report-meta");
    EXPECT_EQ(text.find_first_of("<>&\x7F"), std::string::npos) << text.substr(0, 200);
    for (const char c : text) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20U) << "a control byte stands unescaped";
    }
    const nlohmann::json meta = nlohmann::json::parse(text);
    EXPECT_EQ(meta["title"], GetParam().shown);
    const nlohmann::json& commands = meta["soundCommands"];
    EXPECT_EQ(commands["stop"], SoundStop);
    EXPECT_EQ(commands["loop"], SoundLoop);
    EXPECT_EQ(commands["playOnce"], SoundPlayOnce);
    EXPECT_EQ(commands["continue"], SoundContinue);
    EXPECT_EQ(meta["limitUnchanged"], LimitUnchanged);
    ASSERT_EQ(meta["codes"].size(), std::size(IndicationCodes));
    for (size_t i = 0; i < std::size(IndicationCodes); ++i) {
        EXPECT_EQ(meta["codes"][i]["code"], IndicationCodes[i].code);
        EXPECT_EQ(meta["codes"][i]["limit"], IndicationCodes[i].limit);
        EXPECT_EQ(meta["codes"][i]["label"], IndicationCodes[i].label);
    }
    ASSERT_EQ(meta["eventKinds"].size(), std::size(EventKinds));
    for (size_t i = 0; i < std::size(EventKinds); ++i) {
        EXPECT_EQ(meta["eventKinds"][i]["name"], EventKinds[i].name);
        EXPECT_EQ(meta["eventKinds"][i]["filter"], EventKindOf(EventKinds[i].filter).name);
    }
}

// The events' blob: a line an event, its time, its kind by name, then its
// line of events.txt.
TEST_P(ReportPage, EachEventLineCarriesItsKindByName) {
    const std::string events = FromBase64(Element(Page(), "blob-events"));
    size_t at = 0;
    for (const EventKindRow& row : EventKinds) {
        const size_t end = events.find('\n', at);
        ASSERT_NE(end, std::string::npos) << row.name;
        const std::string line = events.substr(at, end - at);
        EXPECT_EQ(line.rfind(std::string("0\t") + row.name + "\t", 0), 0U) << line;
        at = end + 1;
    }
    EXPECT_EQ(at, events.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, ReportPage,
    ::testing::Values(PageCase{"Plain", "# drive of the demo\n# more", "drive of the demo"},
                      PageCase{"ControlBytes", "# a\x01" "b\tc\x7F" "d\r", "a\x01" "b\tc\x7F" "d\r"},
                      PageCase{"ScriptEnd", "# </script><script>alert(1)</script> & more",
                               "</script><script>alert(1)</script> & more"},
                      PageCase{"NotUtf8", "# caf\xE9 \xF0\x9F\x9A\x83", "caf\xEF\xBF\xBD \xF0\x9F\x9A\x83"},
                      PageCase{"Nul", std::string("# a\0b", 5), std::string("a\0b", 3)}),
    [](const ::testing::TestParamInfo<PageCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
