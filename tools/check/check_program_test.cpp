// cabatc-check as a program: the text output's headings for each plug-in,
// its exit statuses, its JSON, the facts read from a DLL, and trains with
// very many findings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "plugin_contract.h"
#include "check/plugin_dll.h"
#include "check/check_test_helpers.h"

namespace cabatc::check {
namespace {

namespace fs = std::filesystem;
using namespace test_train;

// ---- what the text output says of each plug-in

struct HeadingCase {
    const char* name;
    Files changes;        // files added to the openBVE train; an empty text removes one
    std::string heading;  // the first line, the folder's path taken out
    friend void PrintTo(const HeadingCase& row, std::ostream* os) { *os << row.name; }
};

class Headings : public testing::TestWithParam<HeadingCase> {};

TEST_P(Headings, NameThePluginAndTheLayoutItRuns) {
    const HeadingCase& row = GetParam();
    Files files = OpenBveTrain();
    for (const auto& [name, bytes] : row.changes) {
        if (bytes.empty()) {
            files.erase(name);
        } else {
            files[name] = bytes;
        }
    }
    const TrainFolder folder(files);
    std::string text = TextReport(CheckTrain({folder.Path(""), "", ""}));
    for (size_t at = text.find(folder.Root()); at != std::string::npos; at = text.find(folder.Root())) {
        text.erase(at, folder.Root().size());
    }
    EXPECT_EQ(text.substr(0, text.find('\n')), row.heading);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, Headings,
    testing::Values(
        HeadingCase{"None", {{"cabatc32.ini", ""}}, "cabatc-check: ats.cfg = cabatc32.dll, cabatc, under its built-in layout (no settings file)"},
        HeadingCase{"NoDll", {{"cabatc32.dll", ""}}, "cabatc-check: ats.cfg = cabatc32.dll, which is not there"},
        HeadingCase{"NotCabatc", {{"cabatc32.dll", FakeDll(MachineI386, "other")}},
                    "cabatc-check: ats.cfg = cabatc32.dll, no cabatc"},
        HeadingCase{"ItsOwnName", {{"cabatc32.ini", "[keys]\nwiper_up = 9\n"}, {"cabatc.ini", "[host]\nbad\n"}},
                    "cabatc-check: ats.cfg = cabatc32.dll, cabatc, under the settings file cabatc32.ini"},
        HeadingCase{"Refused", {{"cabatc32.ini", ""}, {"cabatc.ini", "[host]\nbad\n"}},
                    "cabatc-check: ats.cfg = cabatc32.dll, cabatc, under its built-in layout, as it refuses the settings "
                    "file cabatc.ini"}),
    [](const testing::TestParamInfo<HeadingCase>& row) { return std::string(row.param.name); });
// clang-format on

// ---- the program: exit statuses, the two outputs

struct ExitCase {
    const char* name;
    std::function<Files()> train;
    std::vector<std::string> arguments;  // after the program, which runs in the train's folder
    int status;
    std::string lastLine;
    friend void PrintTo(const ExitCase& row, std::ostream* os) { *os << row.name; }
};

class ExitStatuses : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatuses, SayWhetherTheTrainPasses) {
    const ExitCase& row = GetParam();
    const TrainFolder folder(row.train());
    const ProgramRun run = RunCheck(row.arguments, folder.Root());
    EXPECT_EQ(run.status, row.status) << run.out;
    const size_t last = run.out.rfind('\n', run.out.size() - 2);
    EXPECT_EQ(run.out.substr(last == std::string::npos ? 0 : last + 1), row.lastLine + "\n") << run.out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Program, ExitStatuses,
    testing::Values(
        ExitCase{"Clean", Bve5Train, {"vehicle.txt"}, 0,
                 "cabatc-check: BVE 5/6 vehicle: 0 faults, 0 warnings, 0 notes: the train passes"},
        ExitCase{"NotesAloneDoNotFail",
                 [] {
                     Files files = OpenBveTrain();
                     files["panel2.cfg"] = Replaced(files["panel2.cfg"], "Subject = ats4\n", "");
                     return files;
                 },
                 {"."}, 0, "cabatc-check: openBVE / BVE 4 train folder: 0 faults, 0 warnings, 1 note: the train passes"},
        ExitCase{"AFault",
                 [] {
                     Files files = Bve5Train();
                     files.erase("sound.txt");
                     return files;
                 },
                 {"vehicle.txt"}, 1, "cabatc-check: BVE 5/6 vehicle: 1 fault, 0 warnings, 0 notes"},
        // --settings names a file for every cabatc, in place of its own.
        ExitCase{"SettingsNamed",
                 [] {
                     Files files = Bve5Train();
                     files["moved.ini"] = "[sound]\nalarm_reset = 101\n";
                     return files;
                 },
                 {"vehicle.txt", "--settings", "moved.ini"}, 1, "cabatc-check: BVE 5/6 vehicle: 2 faults, 0 warnings, 0 notes"},
        ExitCase{"NoSuchTrain", Bve5Train, {"nowhere.txt"}, 2, "cabatc-check: the train could not be checked"},
        ExitCase{"NoSuchSettings", Bve5Train, {"vehicle.txt", "--settings", "nowhere.ini"}, 2,
                 "cabatc-check: the train could not be checked"},
        ExitCase{"NotAVehicle", Bve5Train, {"panel.txt"}, 2, "cabatc-check: the train could not be checked"},
        ExitCase{"VehicleRefused",
                 [] {
                     Files files = Bve5Train();
                     files["vehicle.txt"] = "BveTs Vehicle 2.00\nPanel panel.txt\n";
                     return files;
                 },
                 {"vehicle.txt"}, 2, "cabatc-check: the train could not be checked"},
        ExitCase{"UnknownOption", Bve5Train, {"vehicle.txt", "--frobnicate"}, 2,
                 "Run with --help for more information."}),
    [](const testing::TestParamInfo<ExitCase>& row) { return std::string(row.param.name); });
// clang-format on

// What the checker reads of a DLL: its version resource, found through the
// resource directory, never text that merely looks like it elsewhere.
struct DllCase {
    const char* name;
    std::function<std::string()> bytes;
    std::string product;
    bool cabatc;
    friend void PrintTo(const DllCase& row, std::ostream* os) { *os << row.name; }
};

// `bytes` with the UTF-16 text "ProductName", "cabatc" written at `at`.
std::string Planted(std::string bytes, size_t at) {
    const std::string text = Utf16("ProductName") + Utf16("cabatc");
    bytes.resize(std::max(bytes.size(), at + text.size()));
    return bytes.replace(at, text.size(), text);
}

class DllFactsRead : public testing::TestWithParam<DllCase> {};

TEST_P(DllFactsRead, FromTheVersionResourceAlone) {
    const DllCase& row = GetParam();
    const DllFacts facts = DllFactsOf(row.bytes());
    EXPECT_TRUE(facts.portableExecutable);
    EXPECT_EQ(facts.productName, row.product);
    EXPECT_EQ(IsCabatc(facts), row.cabatc);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dll, DllFactsRead,
    testing::Values(
        DllCase{"Cabatc32", [] { return Cabatc32(); }, "cabatc", true},
        DllCase{"Cabatc64", [] { return Cabatc64(); }, "cabatc", true},
        DllCase{"AnotherPlugin", [] { return OtherPlugin(); }, "Another ATS", false},
        // The text in the DOS stub, before the PE headers.
        DllCase{"PlantedInTheStub", [] { return Planted(OtherPlugin(), 0x04); }, "Another ATS", false},
        DllCase{"PlantedAfterTheResources", [] { return Planted(OtherPlugin(), OtherPlugin().size() + 8); },
                "Another ATS", false},
        // 256 bytes of headers, no sections.
        DllCase{"HeadersAlone",
                [] {
                    std::string bytes = Cabatc32().substr(0, 0x100);
                    bytes[0x46] = 0;  // no sections
                    return Planted(bytes, 0x80 + 0x40);
                },
                "", false},
        // A version resource under another type than RT_VERSION.
        DllCase{"NotUnderRtVersion", [] { return FakeDll(MachineI386, "cabatc", 10); }, "", false},
        DllCase{"Truncated", [] { return Cabatc32().substr(0, Cabatc32().size() - 40); }, "", false}),
    [](const testing::TestParamInfo<DllCase>& row) { return std::string(row.param.name); });
// clang-format on

// A real DLL of the toolchain, GCC's libatomic, with the text planted in its
// DOS stub: the check reads its (absent) version resource.
TEST(DllFactsRead, ARealDllWithoutAVersionResourceIsNotCabatc) {
    const fs::path dll = "/usr/lib/gcc/i686-w64-mingw32/12-win32/libatomic-1.dll";
    std::ifstream file(dll, std::ios::binary);
    if (!file) {
        GTEST_SKIP() << "no " << dll;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const DllFacts facts = DllFactsOf(Planted(bytes, 0x40));
    EXPECT_TRUE(facts.portableExecutable);
    EXPECT_TRUE(facts.dll);
    EXPECT_EQ(facts.machine, MachineI386);
    EXPECT_FALSE(IsCabatc(facts)) << facts.productName;
}

// A panel of 1,500 elements past the host's arrays: the first 1,000 faults
// of the kind are shown, the rest counted, in the text and the JSON alike,
// and the totals and the exit status count them all.
TEST(ManyFindings, AreShownUpToAThousandOfAKindThenCounted) {
    Files files = OpenBveTrain();
    std::string panel = files["panel2.cfg"];
    for (int i = 0; i < 1500; ++i) {
        panel += "[PilotLamp]\nSubject = ats" + std::to_string(300 + i) + "\n";
    }
    files["panel2.cfg"] = panel;
    const TrainFolder folder(files);
    const ProgramRun text = RunCheck({"."}, folder.Root());
    EXPECT_EQ(text.status, 1);
    size_t shown = 0;
    for (size_t at = text.out.find("is beyond the host's arrays"); at != std::string::npos;
         at = text.out.find("is beyond the host's arrays", at + 1)) {
        ++shown;
    }
    EXPECT_EQ(shown, MaxFindingsOfAKind);
    EXPECT_NE(
        text.out.find("\ncabatc-check: 500 more faults of the kind beyond-arrays not shown (the first 1000 are)\n"),
        std::string::npos)
        << text.out.substr(text.out.size() - 400);
    EXPECT_NE(text.out.find(": 1500 faults, "), std::string::npos) << text.out.substr(text.out.size() - 400);
    const ProgramRun json = RunCheck({".", "--format", "json"}, folder.Root());
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["faults"], 1500);
    EXPECT_EQ(out["findings"].size(), MaxFindingsOfAKind + out["warnings"].get<size_t>() + out["notes"].get<size_t>());
    EXPECT_EQ(out["omitted"],
              nlohmann::json::parse(R"([{"kind": "beyond-arrays", "severity": "fault", "count": 500}])"));
}

// 8,000 images that are not there, looked for in other letter cases in a
// folder of 8,000 files: the folder is listed once, not once a name.
TEST(ManyFindings, MissingImagesAreLookedForInAFolderListedOnce) {
    Files files = OpenBveTrain();
    std::string panel = files["panel2.cfg"];
    for (int i = 0; i < 8000; ++i) {
        panel += "[PilotLamp]\nSubject = ats10\nDaytimeImage = Missing" + std::to_string(i) + ".png\n";
        files["file" + std::to_string(i) + ".bmp"] = "";
    }
    files["panel2.cfg"] = panel;
    files["Found.PNG"] = "";
    files["panel2.cfg"] += "[PilotLamp]\nSubject = ats10\nDaytimeImage = found.png\n";
    const TrainFolder folder(files);
    const auto started = std::chrono::steady_clock::now();
    const CheckResult result = CheckTrain({folder.Path(""), "", ""});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 5.0);
    size_t missing = 0;
    for (const Finding& finding : result.findings) {
        missing += finding.kind == kind::MissingImage ? 1 : 0;
        EXPECT_EQ(finding.text.find("found.png"), std::string::npos) << finding.text;
    }
    EXPECT_EQ(missing, MaxFindingsOfAKind);
}

TEST(JsonOutput, CarriesTheTextsFindings) {
    Files files = OpenBveTrain();
    files["panel2.cfg"] = Replaced(files["panel2.cfg"], "ats11\n", "ats12\n");
    const TrainFolder folder(files);
    const ProgramRun text = RunCheck({"."}, folder.Root());
    const ProgramRun json = RunCheck({".", "--format", "json"}, folder.Root());
    EXPECT_EQ(json.status, 1);
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["exit"], 1);
    EXPECT_EQ(out["faults"], 1);
    EXPECT_EQ(out["notes"], 1);
    ASSERT_EQ(out["findings"].size(), 2U);
    for (const auto& finding : out["findings"]) {
        EXPECT_NE(text.out.find(finding["message"].get<std::string>() + "\n"), std::string::npos) << finding;
    }
    EXPECT_EQ(out["findings"][1]["kind"], "panel-unwritten");
    EXPECT_EQ(out["findings"][1]["line"], OpenBvePanelLine(PanelDoorClosedLamp));
    EXPECT_EQ(out["plugins"][0]["slot"], "ats.cfg");
}

// The variable that tests set for the plug-in names its file for the check too, with a note.
TEST(SettingsVariable, NamesTheFileInPlaceOfTheOneBeside) {
    Files files = Bve5Train();
    files["elsewhere.ini"] = "[panel]\nbrake_lamp = none\n";
    const TrainFolder folder(files);
    const CheckResult result = CheckTrain({folder.Path("vehicle.txt"), "", folder.Path("elsewhere.ini")});
    EXPECT_EQ(
        folder.Messages(result),
        (std::vector<std::string>{"elsewhere.ini: note: CABATC_SETTINGS names this file, so cabatc reads it in "
                                  "place of the one beside its DLL; the simulator's cabatc does so only where "
                                  "the variable is set for the simulator too",
                                  "panel.txt:11: Subject = ats13: cabatc writes nothing at panel 13 (the settings "
                                  "file leaves out the brake lamp)"}));
    EXPECT_EQ(result.plugins.at(1).settings, folder.Path("elsewhere.ini"));
}

TEST(JsonOutput, SaysWhyATrainIsUnusable) {
    const TrainFolder folder(Bve5Train());
    const ProgramRun json = RunCheck({"nowhere.txt", "--format", "json"}, folder.Root());
    EXPECT_EQ(json.status, 2);
    const nlohmann::json out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["usable"], false);
    EXPECT_EQ(out["refusal"], "nowhere.txt: no such file or folder");
    EXPECT_EQ(out["train"], "nowhere.txt");
}

}  // namespace
}  // namespace cabatc::check
