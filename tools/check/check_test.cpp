// cabatc-check on small trains made for each test in a folder of its own:
// a clean train of each form, and rows that each put one fault into one and
// give the exact findings it must bring, and the guide's table of them.
#include <fcntl.h>
#include <gtest/gtest.h>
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

// ---- a clean train of each form

struct CleanCase {
    // The row's name ends the generated test's name, so it must be unique in its suite and hold
    // letters, digits and underscores alone, as googletest requires.
    const char* name;
    std::function<Files()> train;
    std::string checked;  // the path in the folder to check; "" for the folder
    // Compared whole with the form that the check reports, so a train taken for the wrong kind
    // fails even if it brings no finding.
    std::string form;
    std::string settings;  // the settings file's name, "" for none
    // googletest finds this by argument-dependent lookup and prints the row's name in failures.
    // Without it, a struct holding a std::function would be dumped as raw bytes.
    friend void PrintTo(const CleanCase& row, std::ostream* os) { *os << row.name; }
};

class CleanTrains : public testing::TestWithParam<CleanCase> {};

// Writes the row's files to a folder, checks the path the row names, and expects silence. Notes
// and warnings leave the exit status at 0 as well, so the empty message list is the stricter
// demand here and the status merely confirms it.
TEST_P(CleanTrains, PassWithNoFinding) {
    const CleanCase& row = GetParam();
    const TrainFolder folder(row.train());
    // The two empty texts name no settings file from outside, so each DLL falls back on its own,
    // which the settings comparison below relies on.
    const CheckResult result = CheckTrain({folder.Path(row.checked), "", ""});
    EXPECT_TRUE(result.usable) << result.refusal;
    EXPECT_EQ(result.form, row.form);
    EXPECT_EQ(folder.Messages(result), std::vector<std::string>{});
    EXPECT_EQ(ExitStatus(result), 0);
    // Stops the test here, since an empty list would let the loop below pass without comparing
    // anything.
    ASSERT_FALSE(result.plugins.empty());
    for (const PluginSeen& plugin : result.plugins) {
        // The two flags must agree for each slot: both may be unset, but one set without the other
        // fails.
        EXPECT_EQ(plugin.cabatc, plugin.named) << plugin.slot;
        // A train folder's own says openBVE's start codes; a BVE 5/6 vehicle needs none.
        EXPECT_EQ(fs::path(plugin.settings).filename().string(), row.settings) << plugin.slot;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BothForms, CleanTrains,
    testing::Values(CleanCase{"Bve5Vehicle", Bve5Train, "vehicle.txt", "BVE 5/6 vehicle", ""},
                    CleanCase{"OpenBveFolder", OpenBveTrain, "", "openBVE / BVE 4 train folder", "cabatc32.ini"},
                    CleanCase{"Bve5Scenario",
                              [] {
                                  Files files = Bve5Train();
                                  // The check has to follow the Vehicle line to reach the same
                                  // clean vehicle. The form reported is then the scenario's, not
                                  // the vehicle's.
                                  files["scenario.txt"] = "BveTs Scenario 2.00\nRoute = map.txt\nVehicle = vehicle.txt\n";
                                  return files;
                              },
                              "scenario.txt", "BVE 5/6 scenario", ""},
                    // A file of the folder stands for it.
                    CleanCase{"OpenBveByItsTrainDat",
                              [] {
                                  Files files = OpenBveTrain();
                                  // The path checked is this file and not the folder, yet the form
                                  // and the settings file found must be those of the folder.
                                  files["train.dat"] = "OPENBVE\n";
                                  return files;
                              },
                              "train.dat", "openBVE / BVE 4 train folder", "cabatc32.ini"},
                    // Windows finds a file whatever the case of its name.
                    CleanCase{"NamesInOtherCase",
                              [] {
                                  Files files = OpenBveTrain();
                                  // The copy comes before the erase, or the text would be lost.
                                  // The map tells the two spellings apart, so without the erase
                                  // the folder would hold both names on a case-sensitive file
                                  // system and the row would prove nothing.
                                  files["Panel2.CFG"] = files["panel2.cfg"];
                                  files.erase("panel2.cfg");
                                  // The folder keeps cabatc32.dll in small letters. The settings
                                  // file must still be found from this name, and is reported as
                                  // cabatc32.ini, the way the folder spells it.
                                  files["ats.cfg"] = "CABATC32.dll\n";
                                  return files;
                              },
                              "", "openBVE / BVE 4 train folder", "cabatc32.ini"},
                    CleanCase{"FolderInOtherCase",
                              [] {
                                  Files files = Bve5Train();
                                  // The DLL moves into Ats while the vehicle file asks for
                                  // ATS\Cabatc32.dll, so the check has to bridge the folder's
                                  // case, the file's case and the backslash at once.
                                  files["Ats/cabatc32.dll"] = Cabatc32();
                                  files.erase("cabatc32.dll");
                                  // The "= " in the search text ties it to the value of the Ats32
                                  // line. The Ats64 line, which names cabatc64.dll, does not match
                                  // and stays as it was.
                                  files["vehicle.txt"] = Replaced(files["vehicle.txt"], "= cabatc32", "= ATS\\Cabatc32");
                                  return files;
                              },
                              "vehicle.txt", "BVE 5/6 vehicle", ""}),
    [](const testing::TestParamInfo<CleanCase>& row) { return std::string(row.param.name); });
// clang-format on

// ---- one fault each, and what it brings

struct FaultCase {
    // A constructor lets rows leave out the last two values: a row has exit status 1 and its
    // form's own file unless it says otherwise. As the defaults are positional, a row that names
    // another file to check must write its exit status too, as the scenario rows do with 1.
    FaultCase(const char* name_, Form form_, std::function<void(Files&)> fault_, std::vector<std::string> findings_,
              int exit_ = 1, std::string checked_ = "")
        : name(name_), form(form_), fault(std::move(fault_)), findings(std::move(findings_)), exit(exit_),
          checked(std::move(checked_)) {}
    const char* name;
    Form form;
    // Edits the clean train's files in memory, before any of them is written to disk. It may
    // change, add or remove entries.
    std::function<void(Files&)> fault;
    // Compared as a whole vector, so the order counts and an extra finding fails the row. In the
    // rows here, a finding about a whole file stands before those at a line of it: "panel.txt:
    // note: ..." comes before "panel.txt:11: ...".
    std::vector<std::string> findings;  // the exact messages, the folder's path taken out
    // 1 where the row brings a fault, 0 where it brings warnings or notes alone.
    int exit;
    std::string checked;  // "" for the form's own file
    friend void PrintTo(const FaultCase& row, std::ostream* os) { *os << row.name; }
};

class OneFault : public testing::TestWithParam<FaultCase> {};

// Starts from the clean train of the row's form, so whatever the check reports comes from the
// row's edit. This leans on CleanTrains: if a clean train itself brings findings, these rows fail
// too, and that test is the one to look at first.
TEST_P(OneFault, GivesItsExactFindings) {
    const FaultCase& row = GetParam();
    Files files = row.form == Form::Bve5 ? Bve5Train() : OpenBveTrain();
    // The edit has to come before the folder is made, so that the train on disk already carries
    // the fault.
    row.fault(files);
    const TrainFolder folder(files);
    // The row's own path wins. Otherwise a BVE 5/6 train is checked through vehicle.txt and an
    // openBVE train through its folder, which the empty path stands for.
    const std::string checked = !row.checked.empty() ? row.checked : row.form == Form::Bve5 ? "vehicle.txt" : "";
    const CheckResult result = CheckTrain({folder.Path(checked), "", ""});
    // A refused train has its reason in the refusal and not in the findings, so the comparisons
    // below would only hide it; the test stops here and prints it.
    ASSERT_TRUE(result.usable) << result.refusal;
    EXPECT_EQ(folder.Messages(result), row.findings);
    EXPECT_EQ(ExitStatus(result), row.exit);
}

// Shared by the two rows that move the door-closed lamp from ats11 to ats12. One wrong index
// brings two findings: this note that nothing shows panel 11, and a fault that nothing is written
// at panel 12.
constexpr const char* PanelNote11 = "panel.txt: note: nothing shows the door-closed lamp (panel 11, door_closed_lamp)";

// Each row puts a file name in front: the DLL's where there is no settings file, the settings
// file's where there is one. The rows wrap that prefix in std::string because two C strings cannot
// be joined with +.
constexpr const char* StartCodesWarning =
    "warning: openBVE hands Initialize -1 (\"safety system on, service brake\"), which starts nothing in this "
    "plug-in, so the ATC stays out of service with a 0 km/h limit; add start_codes = openbve to [host] in the "
    "settings file";

const std::vector<FaultCase>& FaultCases() {
    // clang-format off
    static const std::vector<FaultCase> rows{
        // openBVE runs a train folder's plug-in with its own start codes.
        FaultCase{"OpenBveWithoutASettingsFile", Form::OpenBve, [](Files& f) { f.erase("cabatc32.ini"); },
                  {std::string("cabatc32.dll: ") + StartCodesWarning}, 0},
        FaultCase{"OpenBveUnderBve4sStartCodes", Form::OpenBve,
                  [](Files& f) { f["cabatc32.ini"] = "[host]\nstart_codes = bve4\n"; },
                  {std::string("cabatc32.ini: ") + StartCodesWarning}, 0},
        FaultCase{"Bve5LampOneOff", Form::Bve5,
                  [](Files& f) { f["panel.txt"] = Replaced(f["panel.txt"], "ats11\n", "ats12\n"); },
                  {PanelNote11, "panel.txt:" + std::to_string(Bve5PanelLine(PanelDoorClosedLamp)) +
                                    ": Subject = ats12: cabatc writes nothing at panel 12 (did you mean panel 11, "
                                    "the door-closed lamp?)"}},
        FaultCase{"OpenBveLampFarOff", Form::OpenBve,
                  [](Files& f) { f["panel2.cfg"] = Replaced(f["panel2.cfg"], "ats28\n", "ats77\n"); },
                  {"panel2.cfg: note: nothing shows the car door lamp 8 (panel 28, car_door_8)",
                   "panel2.cfg:" + std::to_string(OpenBvePanelLine(PanelCarDoor1 + 7)) +
                       ": Subject = ats77: cabatc writes nothing at panel 77"}},
        FaultCase{"OpenBveAnimatedState", Form::OpenBve,
                  [](Files& f) {
                      // The function is on the file's third line, which the finding must name. An
                      // index in an expression is held to the same layout as a Subject, with the
                      // nearest written index, 17 for 19, offered as the likely one.
                      f["panel.animated"] = "[Object]\nStates = a.b3d, b.b3d\nStateFunction = pluginState[19]\n";
                  },
                  {"panel.animated:3: pluginState[19]: cabatc writes nothing at panel 19 (did you mean panel 17, "
                   "the ATC in service?)"}},
        FaultCase{"OpenBveAtcSubject", Form::OpenBve,
                  [](Files& f) { f["panel2.cfg"] += "[PilotLamp]\nSubject = atc\n"; },
                  {"panel2.cfg:35: Subject = atc: panel 271 is beyond the host's arrays of 256 elements (0 to 255); "
                   "a host with larger arrays takes array_size = 1024 in the settings file"}},
        // The settings file moves the brake lamp; the panel still shows it where it was.
        FaultCase{"MovedLayout", Form::Bve5,
                  [](Files& f) { f["cabatc.ini"] = "[panel]\nbrake_lamp = 113\n"; },
                  {"panel.txt: note: nothing shows the brake lamp (panel 113, brake_lamp)",
                   "panel.txt:" + std::to_string(Bve5PanelLine(PanelBrakeLamp)) +
                       ": Subject = ats13: cabatc writes nothing at panel 13 (the settings file moves the brake lamp "
                       "to panel 113)"}},
        // Each DLL reads its own base name's file first: the two run different layouts.
        FaultCase{"LayoutsOfTwoDlls", Form::Bve5,
                  [](Files& f) { f["cabatc64.ini"] = "[sound]\ncode_chime = 12\n"; },
                  {"sound.txt:2: the indication chime (sound 12, code_chime) has no file in [Ats] (under the layout "
                   "of cabatc64.dll, cabatc64.ini)",
                   "sound.txt:5: 2 = a.wav: cabatc commands nothing at sound 2 (the settings file moves the "
                   "indication chime to sound 12) (under the layout of cabatc64.dll, cabatc64.ini)"}},
        FaultCase{"IndexAbove255", Form::Bve5,
                  [](Files& f) { f["panel.txt"] = Replaced(f["panel.txt"], "ats10\n", "ats300\n"); },
                  {"panel.txt: note: nothing shows the wiper arm position (panel 10, wiper)",
                   "panel.txt:" + std::to_string(Bve5PanelLine(PanelWiper)) +
                       ": Subject = ats300: panel 300 is beyond the host's arrays of 256 elements (0 to 255); a host "
                       "with larger arrays takes array_size = 1024 in the settings file"}},
        // The same with the layout's wiper at 300 in 1024-element arrays: a warning, not a fault.
        FaultCase{"IndexAbove255InLargeArrays", Form::Bve5,
                  [](Files& f) {
                      f["cabatc.ini"] = "[host]\narray_size = 1024\n[panel]\nwiper = 300\n";
                      // The panel moves along with the layout. Left at ats10, it would bring the
                      // findings of a moved output on top of the warning.
                      f["panel.txt"] = Replaced(f["panel.txt"], "ats10\n", "ats300\n");
                  },
                  {"cabatc.ini:2: warning: array_size = 1024: the host must pass panel and sound arrays of 1024 "
                   "elements, for panel 300; in one with 256, such as BVE 4, cabatc writes past their end"},
                  0},
        FaultCase{"SoundAbove255", Form::OpenBve,
                  [](Files& f) { f["sound.cfg"] += "256 = a.wav\n"; },
                  {"sound.cfg:19: 256 = a.wav: sound 256 is beyond the host's arrays of 256 elements (0 to 255); a host "
                   "with larger arrays takes array_size = 1024 in the settings file"}},
        FaultCase{"SoundNeverCommanded", Form::OpenBve,
                  [](Files& f) { f["sound.cfg"] += "5 = a.wav\n"; },
                  {"sound.cfg:19: 5 = a.wav: cabatc commands nothing at sound 5 (did you mean sound 3, the ATC "
                   "brake alarm?)"}},
        FaultCase{"SoundCommandWithoutFile", Form::Bve5,
                  [](Files& f) { f["sound.txt"] = Replaced(f["sound.txt"], "199 = a.wav\n", ""); },
                  {"sound.txt:2: the door-closed chime (sound 199, door_closed_chime) has no file in [Ats]"}},
        FaultCase{"MissingWav", Form::OpenBve,
                  [](Files& f) { f["sound.cfg"] = Replaced(f["sound.cfg"], "3 = a.wav", "3 = Sounds\\brake.wav"); },
                  {"sound.cfg:6: 3 = Sounds\\brake.wav: no such file Sounds/brake.wav"}},
        FaultCase{"MissingDll", Form::Bve5,
                  [](Files& f) { f.erase("cabatc32.dll"); },
                  {"vehicle.txt:4: Ats32: no such file cabatc32.dll"}},
        FaultCase{"DllOfTheOtherBitness", Form::Bve5,
                  [](Files& f) { f["vehicle.txt"] = Replaced(f["vehicle.txt"], "cabatc64.dll", "cabatc32.dll"); },
                  {"vehicle.txt:5: Ats64: cabatc32.dll is a 32-bit (i386) DLL, and Ats64 takes a 64-bit (x86-64) one"}},
        FaultCase{"AtsCfgNamesTheDllOf64Bits", Form::OpenBve,
                  [](Files& f) {
                      // The 32-bit DLL stays in the folder, but ats.cfg no longer names it, so it
                      // must not rescue the train.
                      f["ats.cfg"] = "cabatc64.dll\n";
                      f["cabatc64.dll"] = Cabatc64();
                  },
                  {"ats.cfg:1: ats.cfg: cabatc64.dll is a 64-bit (x86-64) DLL, and ats.cfg takes a 32-bit (i386) one"}},
        FaultCase{"NotADll", Form::OpenBve,
                  [](Files& f) { f["cabatc32.dll"] = "not a DLL"; },
                  {"ats.cfg:1: ats.cfg: cabatc32.dll is not a Windows DLL"}},
        FaultCase{"MissingPanelFile", Form::Bve5,
                  [](Files& f) { f.erase("panel.txt"); },
                  {"vehicle.txt:2: Panel: no such file panel.txt"}},
        // A file that its reader refuses is a fault at the reader's line, and its checks are left out.
        FaultCase{"PanelOfAnUnknownVersion", Form::Bve5,
                  [](Files& f) { f["panel.txt"] = Replaced(f["panel.txt"], "2.01", "9.99"); },
                  {"panel.txt:1: version 9.99 of a BVE 5/6 panel file is not one this reader knows (1.00 to 2.01)"}},
        FaultCase{"MissingPanelImage", Form::OpenBve,
                  [](Files& f) { f["panel2.cfg"] += "[This]\nDaytimeImage = Images\\cab.png\n"; },
                  {"panel2.cfg:35: note: Images\\cab.png: no such image Images/cab.png"},
                  0},
        FaultCase{"FaultySettingsFile", Form::Bve5,
                  [](Files& f) { f["cabatc32.ini"] = "[panel]\nwiper = 300\n"; },
                  {"cabatc32.ini: note: cabatc refuses this file and runs its built-in layout, which the train is "
                   "checked against",
                   "cabatc32.ini:2: panel.wiper: 300 is not below array_size 256"}},
        // Shift_JIS text: 表 is 0x95 0x5C, whose second byte is no backslash.
        FaultCase{"ShiftJisBve5", Form::Bve5,
                  [](Files& f) {
                      f["sound.txt"] = Replaced(Replaced(f["sound.txt"], "3.01\n", "3.01:shift_jis\n# \x83\x65\n"),
                                                "0 = a.wav", "0 = \x95\x5C.wav\n5 = a.wav");
                      // The same character's name in UTF-8, as it stands on disk. The file is
                      // found only if the check decodes the Shift_JIS name first; otherwise a
                      // missing-file fault would join the one expected finding.
                      f["\xE8\xA1\xA8.wav"] = "RIFF";
                  },
                  {"sound.txt:5: 5 = a.wav: cabatc commands nothing at sound 5 (did you mean sound 3, the ATC "
                   "brake alarm?)"}},
        FaultCase{"ShiftJisOpenBve", Form::OpenBve,
                  [](Files& f) {
                      // Nothing in this file declares its encoding. The new comment takes the
                      // place of one line by one line, so OpenBvePanelLine still gives the right
                      // number for the fault.
                      f["panel2.cfg"] = Replaced(f["panel2.cfg"], "; panel\n", "; \x83\x70\x83\x6C\x83\x8B\n");
                      // This is the fault proper: one index off, it leaves panel 16 unshown and
                      // shows panel 15, which nothing writes. Both findings must survive the
                      // Shift_JIS bytes above them.
                      f["panel2.cfg"] = Replaced(f["panel2.cfg"], "ats16\n", "ats15\n");
                  },
                  {"panel2.cfg: note: nothing shows the stop-signal alarm lamp (panel 16, signal_alarm_lamp)",
                   "panel2.cfg:" + std::to_string(OpenBvePanelLine(PanelSignalAlarmLamp)) +
                       ": Subject = ats15: cabatc writes nothing at panel 15 (did you mean panel 16, the stop-signal "
                       "alarm lamp?)"}},
        // A multiplexer in Ats32, its list beside it naming cabatc and another plug-in.
        FaultCase{"MultiplexerList", Form::Bve5,
                  [](Files& f) {
                      // The slot now names a DLL whose product is not cabatc, which makes the
                      // check look for a list with the DLL's base name beside it: multi/loader.txt
                      // for multi/loader.dll.
                      f["vehicle.txt"] = Replaced(f["vehicle.txt"], "Ats32 = cabatc32.dll", "Ats32 = multi\\loader.dll");
                      f["multi/loader.dll"] = OtherPlugin();
                      f["multi/loader.txt"] = "; the plug-ins, in order\n..\\other.dll\n..\\cabatc32.dll\n";
                      f["other.dll"] = OtherPlugin();
                  },
                  {"multi/loader.txt:2: note: ..\\other.dll is not cabatc, and its panel and sound indexes could not "
                   "be checked against cabatc's: see that plug-in's own documentation"},
                  0},
        FaultCase{"MultiplexerWithTwoCabatcs", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] = Replaced(f["vehicle.txt"], "Ats32 = cabatc32.dll", "Ats32 = loader.dll");
                      f["loader.dll"] = OtherPlugin();
                      f["loader.txt"] = "cabatc32.dll\nsecond\\cabatc32.dll\n";
                      // The second copy needs a folder of its own: both DLLs have the same base
                      // name, so side by side they would read the same settings file and could not
                      // differ.
                      f["second/cabatc32.dll"] = Cabatc32();
                      f["second/cabatc32.ini"] = OnlyOutputs("brake_lamp", PanelIndex(PanelWiper));
                  },
                  {"loader.txt:2: second\\cabatc32.dll writes its brake_lamp at panel 10, where cabatc32.dll writes "
                   "its wiper: the two overwrite each other every frame"}},
        FaultCase{"MultiplexerListOfTheOtherBitness", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] = Replaced(f["vehicle.txt"], "Ats32 = cabatc32.dll", "Ats32 = loader.dll");
                      f["loader.dll"] = OtherPlugin();
                      // The DLL is a cabatc, but of the wrong bitness for Ats32, so it does not
                      // count as one the list provides. That is why two findings come: one for the
                      // whole list and one for its line.
                      f["loader.txt"] = "cabatc64.dll\n";
                  },
                  {"loader.txt: the list of plug-ins names no cabatc DLL",
                   "loader.txt:1: cabatc64.dll is a 64-bit (x86-64) DLL, and the multiplexer in Ats32 takes a 32-bit "
                   "(i386) one"}},
        FaultCase{"MultiplexerListNamesAMissingDll", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] = Replaced(f["vehicle.txt"], "Ats32 = cabatc32.dll", "Ats32 = loader.dll");
                      f["loader.dll"] = OtherPlugin();
                      f["loader.txt"] = "cabatc32.dll\nAts\\gone.dll\n";
                  },
                  {"loader.txt:2: no such file Ats/gone.dll"}},
        FaultCase{"MultiplexerWithoutList", Form::Bve5,
                  [](Files& f) { f["cabatc32.dll"] = OtherPlugin(); },
                  {"vehicle.txt:4: Ats32: cabatc32.dll is not cabatc (its version resource names another product), "
                   "and no list of plug-ins stands beside it (cabatc32.txt) for a multiplexer to load cabatc from"}},
        FaultCase{"MultiplexerListWithoutCabatc", Form::OpenBve,
                  [](Files& f) {
                      // The DLL keeps cabatc's file name but carries another product's version
                      // resource, and the resource decides. Its list is therefore looked for as
                      // cabatc32.txt.
                      f["cabatc32.dll"] = OtherPlugin();
                      // A list that exists but names nothing brings a different finding from a
                      // list that is absent, which the row above covers. It has no line number,
                      // since no single line is at fault.
                      f["cabatc32.txt"] = "# nothing but itself\n";
                  },
                  {"cabatc32.txt: the list of plug-ins names no cabatc DLL"}},
        FaultCase{"ScenarioVehicle", Form::Bve5,
                  [](Files& f) {
                      f["scenario.txt"] = "BveTs Scenario 2.00\nRoute = map.txt\nVehicle = vehicle.txt\n";
                      // The same edit as in Bve5LampOneOff, with the same findings expected: going
                      // through the scenario must neither lose nor repeat them.
                      f["panel.txt"] = Replaced(f["panel.txt"], "ats11\n", "ats12\n");
                  },
                  {PanelNote11, "panel.txt:" + std::to_string(Bve5PanelLine(PanelDoorClosedLamp)) +
                                    ": Subject = ats12: cabatc writes nothing at panel 12 (did you mean panel 11, "
                                    "the door-closed lamp?)"},
                  1, "scenario.txt"},
        // Each vehicle of a scenario is checked with its own files: the fault
        // in the first one's, the second one clean beside it.
        FaultCase{"ScenarioOfTwoVehicles", Form::Bve5,
                  [](Files& f) {
                      // The bar separates the vehicles of one Vehicle line, and both are to be
                      // checked.
                      f["scenario.txt"] = "BveTs Scenario 2.00\nRoute = map.txt\nVehicle = vehicle.txt | b/vehicle.txt\n";
                      // The second vehicle shares the panel and the DLL through ../ but has its
                      // own sound file. Its paths are taken from b, not from the scenario's
                      // folder. It has no Ats64 line, and that brings no finding.
                      f["b/vehicle.txt"] = "BveTs Vehicle 2.00\nPanel = ../panel.txt\nSound = sound.txt\n"
                                           "Ats32 = ../cabatc32.dll\n";
                      f["b/sound.txt"] = Sounds("BveTs Vehicle Sound 3.01\n");
                      // Sound files are looked for beside the sound.txt that names them, so b
                      // needs its own a.wav, or the second vehicle would bring missing-file
                      // faults.
                      f["b/a.wav"] = "RIFF";
                      f["sound.txt"] = Replaced(f["sound.txt"], "3 = a.wav", "3 = gone.wav");
                  },
                  {"sound.txt:6: 3 = gone.wav: no such file gone.wav"},
                  1, "scenario.txt"},
        FaultCase{"UnknownVehicleKey", Form::Bve5,
                  [](Files& f) { f["vehicle.txt"] += "Pannel = panel.txt\n"; },
                  {"vehicle.txt:6: warning: unknown key Pannel (did you mean Panel?)"},
                  0},
        // Another reader's key, which would drive a car short.
        FaultCase{"ParametersKey", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] += "Parameters = parameters.txt\n";
                      f["parameters.txt"] = "BveTs Vehicle Parameters 2.01\n[Dynamics]\nMotorcarCount = 3\n"
                                            "TrailerCarCount = 3\n";
                  },
                  {"parameters.txt:4: warning: unknown key TrailerCarCount (did you mean TrailerCount?): read past"},
                  0},
        FaultCase{"PerformanceKey", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] += "PerformanceCurve = performance.txt\n";
                      f["performance.txt"] = "BveTs Vehicle Performance 2.00\n[Power]\nForce = force.txt\nPrams = p.txt\n";
                      f["force.txt"] = "BveTs Vehicle Performance Table 2.01\n0, 1000\n";
                  },
                  {"performance.txt:4: warning: unknown key Prams (did you mean Params?)"},
                  0},
        FaultCase{"ParametersUnreadable", Form::Bve5,
                  [](Files& f) {
                      f["vehicle.txt"] += "Parameters = parameters.txt\n";
                      // Here the key is known and its value is just below the range of 1 to 255.
                      // Unlike an unknown key, that is a fault, so the row keeps the default exit
                      // status of 1.
                      f["parameters.txt"] = "BveTs Vehicle Parameters 2.01\n[Cab]\nPowerNotchCount = 0\n";
                  },
                  {"parameters.txt:3: PowerNotchCount '0' is not a whole number from 1 to 255"}}};
    // clang-format on
    return rows;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Trains, OneFault, testing::ValuesIn(FaultCases()),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });
// clang-format on

// Every example in the guide's table of findings is one of these rows' findings.
TEST(GuideTable, ShowsFindingsOfTheseTrains) {
    // A set, as the test only asks whether a text occurs, and some findings belong to more than
    // one row.
    std::set<std::string> findings;
    for (const FaultCase& row : FaultCases()) {
        findings.insert(row.findings.begin(), row.findings.end());
    }
    const std::string guide = ReadText(fs::path(CABATC_SOURCE_DIR) / "docs/train-authors.md");
    // The header is matched letter for letter, so renaming or reordering the guide's columns means
    // changing this text too.
    const size_t table = guide.find("| Finding | Kind | In JSON | Example |");
    ASSERT_NE(table, std::string::npos);
    int examples = 0;
    // `at` is the line break before a table row, so the row itself starts at at + 1. The walk ends
    // at the first line that does not begin with a bar.
    for (size_t at = guide.find('\n', table); at + 1 < guide.size() && guide[at + 1] == '|';
         at = guide.find('\n', at + 1)) {
        // Runs up to the next line break: with breaks at 100 and 150, the row is the 49 characters
        // from 101 to 149.
        const std::string line = guide.substr(at + 1, guide.find('\n', at + 1) - at - 1);
        // Searched from the right, because the example is the last column and earlier cells may
        // hold code in backquotes too.
        const size_t open = line.rfind(" | `");
        // Leaves out the rule under the header, and rows in which no cell opens with a backquote;
        // neither adds to the count.
        if (line.rfind("|---", 0) == 0 || open == std::string::npos) {
            continue;
        }
        // Skips the four characters that open the cell and drops the three that close it. In "| a
        // | b | c | `xyz` |", 21 characters long, open is 11, so the example starts at 15 and is
        // 21 - 11 - 4 - 3 = 3 long: xyz.
        const std::string example = line.substr(open + 4, line.size() - open - 4 - 3);  // less "` |"
        // The whole message must match, so rewording a finding means changing the guide along with
        // the row above. EXPECT lets one run report each example that has gone stale.
        EXPECT_TRUE(findings.contains(example)) << example;
        ++examples;
    }
    // Guards against rows being skipped unnoticed, for instance after a change of their layout.
    // Adding an example to the guide's table, or taking one out, means changing this number.
    EXPECT_EQ(examples, 15);
}

}  // namespace
}  // namespace cabatc::check
