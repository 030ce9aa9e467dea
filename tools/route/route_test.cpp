// The CSV route reader: preprocessing, positions and units, which command
// goes to which reader, the warnings, and encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "route/preprocess.h"
#include "route/route_file.h"
#include "route/route_test_support.h"

namespace cabatc::route {
namespace {

// ---- preprocessing

struct DirectiveCase {
    const char* name;
    const char* text;
    std::vector<std::string> expressions;
    friend void PrintTo(const DirectiveCase& row, std::ostream* os) { *os << row.name; }
};

class Directives : public testing::TestWithParam<DirectiveCase> {};

TEST_P(Directives, LeaveTheExpressionsTheyShould) {
    const DirectiveCase& row = GetParam();
    EXPECT_EQ(Texts(row.text), row.expressions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Preprocessing, Directives,
    testing::Values(
        DirectiveCase{.name = "CommasSplitOutsideParentheses",
                      .text = " 100 , Track.FreeObj(0, 1) ,; a comment\n\n  ,Track.Limit 60",
                      .expressions = {"100", "Track.FreeObj(0, 1)", "Track.Limit 60"}},
        DirectiveCase{.name = "Chr", .text = "Track.Sta A$Chr(66)$chr(67)", .expressions = {"Track.Sta ABC"}},
        DirectiveCase{.name = "SubStoredAndRecalled",
                      .text = "$Sub(7) = 25\n$Sub(7),Track.Limit $SUB(7)",
                      .expressions = {"25", "Track.Limit 25"}},
        DirectiveCase{.name = "SubOverwritten", .text = "$Sub(0)=1\n$Sub(0)=2\n$Sub(0)", .expressions = {"2"}},
        DirectiveCase{.name = "RndOfOneValue", .text = "$Rnd(4;4)", .expressions = {"4"}},
        // $Sub(0) is replaced first, and $Chr then reads 50, '2'.
        DirectiveCase{.name = "RightToLeftNesting",
                      .text = "$Sub(0) = 5\n$Chr($Sub(0)0)",
                      .expressions = {"2"}},
        DirectiveCase{.name = "SubIndexFromSub",
                      .text = "$Sub(1) = 2\n$Sub(2) = x\n$Sub($Sub(1))",
                      .expressions = {"x"}},
        DirectiveCase{.name = "IfTaken", .text = "$If(1)\nA\n$Else()\nB\n$EndIf()", .expressions = {"A"}},
        DirectiveCase{.name = "ElseTaken", .text = "$If(0)\nA\n$Else()\nB\n$EndIf()", .expressions = {"B"}},
        DirectiveCase{.name = "ElseIfTaken",
                      .text = "$If(0),A,$ElseIf(2),B,$ElseIf(1),C,$Else(),D,$EndIf(),E",
                      .expressions = {"B", "E"}},
        DirectiveCase{.name = "IfOnASub",
                      .text = "$Sub(3) = 0\n$If($Sub(3))\nA\n$EndIf()\nB",
                      .expressions = {"B"}},
        // Nothing in a branch not taken is evaluated, not even a faulty directive.
        DirectiveCase{.name = "NestedIfInsideAFalseOne",
                      .text = "$If(0)\n$If(1)\nA $Chr(1)\n$Else()\nB\n$EndIf()\n$Sub(1) = 9\n$EndIf()\nC",
                      .expressions = {"C"}},
        DirectiveCase{.name = "NestedIfs",
                      .text = "$If(1)\n$If(0)\nA\n$Else()\nB\n$EndIf()\nC\n$Else()\nD\n$EndIf()",
                      .expressions = {"B", "C"}}),
    [](const testing::TestParamInfo<DirectiveCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(Random, TheSeedFixesEveryRndChoice) {
    const std::string text = "$Rnd(1;1000000)\n$Rnd(1;1000000)\n$Rnd(1;1000000)\n$Rnd(-5;5)";
    EXPECT_EQ(Texts(text, 7), Texts(text, 7));
    EXPECT_NE(Texts(text, 7), Texts(text, 8));
    std::set<std::string> seen;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        const std::string value = Texts("$Rnd(-1;1)", seed).at(0);
        EXPECT_TRUE(value == "-1" || value == "0" || value == "1") << value;
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 3U);
}

// mt19937 seeded with 1 draws 1791095845 first: -5 + floor(r * 11 / 2^32) = -1.
TEST(Random, TheDrawIsTheDocumentedOne) { EXPECT_EQ(Texts("$Rnd(-5;5)", 1), std::vector<std::string>{"-1"}); }

TEST(Include, ShiftsEveryPositionOfTheIncludedTextRelativeToItsFile) {
    const RouteFile route = LoadRoute(Fixture("include_offset.csv"), 0);
    ASSERT_EQ(route.sections.size(), 2U);
    EXPECT_EQ(route.sections[0].at, 0);  // the including file's own, sorted first
    EXPECT_FALSE(route.sections[0].hasSignal);
    EXPECT_EQ(route.sections[1].at, 1000);
    ASSERT_EQ(route.beacons.size(), 1U);
    EXPECT_EQ(route.beacons[0].at, 1050);
    ASSERT_EQ(route.limits.size(), 1U);
    EXPECT_EQ(route.limits[0].at, 1110);  // nested: 1000 + 100 + 10, found through ../
    EXPECT_EQ(route.end, 1110);
}

// Routes written on Windows part their folders with backslashes.
TEST(Include, ABackslashPartsFolders) {
    const RouteFile route = LoadRoute(Fixture("backslash.csv"), 0);
    ASSERT_EQ(route.sections.size(), 1U);
    EXPECT_EQ(route.sections[0].at, 1000);
    EXPECT_EQ(route.limits.at(0).at, 1110);
}

TEST(Include, TheSeedFixesTheChoiceAndAMissingLastWeightIsOne) {
    std::set<int32_t> seen;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const RouteFile route = LoadRoute(Fixture("choice.csv"), seed);
        ASSERT_EQ(route.beacons.size(), 1U);
        EXPECT_EQ(route.beacons[0].optional, LoadRoute(Fixture("choice.csv"), seed).beacons[0].optional);
        seen.insert(route.beacons[0].optional);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2}));
}

// ---- positions, units, sorting

TEST(Positions, UnitOfLengthFactorsAlignToTheRight) {
    const RouteFile route = Parse(
        "Options.UnitOfLength 1000;1\n"
        "2:250,Track.Limit 10\n"
        "300,Track.Limit 20\n"
        "0:0:400,Track.Limit 30\n"
        "Options.UnitOfLength 1\n"
        "3:5,Track.Limit 40\n");
    ASSERT_EQ(route.limits.size(), 4U);
    EXPECT_EQ(route.limits[0].at, 5);  // 3:5 with the factor 1 alone: the 3 counts nothing
    EXPECT_EQ(route.limits[1].at, 300);
    EXPECT_EQ(route.limits[2].at, 400);
    EXPECT_EQ(route.limits[3].at, 2250);
    EXPECT_EQ(route.end, 2250);
}

TEST(Positions, CommandsSortStablyByPosition) {
    const RouteFile route = Parse(
        "500,Track.Beacon 1;0;0;1,Track.Beacon 1;0;0;2\n"
        "100,Track.Beacon 1;0;0;3\n"
        "500,Track.Beacon 1;0;0;4\n"
        "With Track\n"
        "100,.Beacon 1;0;0;5\n");
    std::vector<int32_t> data;
    for (const Beacon& beacon : route.beacons) {
        data.push_back(beacon.optional);
    }
    EXPECT_EQ(data, (std::vector<int32_t>{3, 5, 1, 2, 4}));
    EXPECT_EQ(route.beacons[0].line, 2);
}

TEST(Commands, OthersAreReadPastAndCountedByName) {
    const RouteFile route = Parse(
        "Structure.Rail(1).Load rail.x, Structure.Rail(2).Load(rail2.x)\n"
        "With Track\n"
        "0,.FreeObj 0;1, .Curve 600;0, TRACK.FREEOBJ(0;2)\n"
        ".Beacon 5;0;1;9\n"
        "Texture.Background(0) sky.png\n");
    EXPECT_EQ(route.skipped,
              (std::map<std::string, int64_t>{
                  {"structure.rail", 2}, {"track.freeobj", 2}, {"track.curve", 1}, {"texture.background", 1}}));
    EXPECT_EQ(route.skippedCount, 6);
    ASSERT_EQ(route.beacons.size(), 1U);
    EXPECT_EQ(route.beacons[0].optional, 9);
}

// Each command the drive takes goes to its own reader, an alias to the same
// one; the other commands of the format are read past and counted, and any
// other name, however close, is no command: a warning, counted nowhere.
struct DispatchCase {
    const char* text;
    std::map<std::string, int64_t> holds;  // what the route gained, by kind
    friend void PrintTo(const DispatchCase& row, std::ostream* os) { *os << row.text; }
};

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, EachNameGoesToItsReaderOrIsReadPast) {
    const DispatchCase& row = GetParam();
    const RouteFile route = Parse(row.text);
    std::map<std::string, int64_t> holds;
    const auto count = [&](const char* kind, auto n) {
        if (n > 0) {
            holds[kind] = static_cast<int64_t>(n);
        }
    };
    const auto hasSignal = [](const Section& section) { return section.hasSignal; };
    const auto isTransponder = [](const Beacon& beacon) { return beacon.transponder; };
    count("start code", route.startMode ? 1 : 0);
    count("sections", route.sections.size());
    count("signals", std::count_if(route.sections.begin(), route.sections.end(), hasSignal));
    count("beacons", std::count_if(route.beacons.begin(), route.beacons.end(), std::not_fn(isTransponder)));
    count("transponders", std::count_if(route.beacons.begin(), route.beacons.end(), isTransponder));
    count("stations", route.stations.size());
    count("stops", route.stations.empty() ? 0 : route.stations.back().stops.size());
    count("limits", route.limits.size());
    int64_t readPast = 0;
    for (const auto& [name, times] : route.skipped) {
        holds["read past: " + name] = times;
        readPast += times;
    }
    for (const FileWarning& warning : route.warnings) {
        ++holds["warning: " + warning.text];
    }
    EXPECT_EQ(holds, row.holds);
    EXPECT_EQ(route.skippedCount, readPast);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Commands, Dispatch,
    testing::Values(
        DispatchCase{"Route.Change 1", {{"start code", 1}}},
        DispatchCase{"0,Track.Section 0;2", {{"sections", 1}}},
        DispatchCase{"0,Track.Signal 3", {{"sections", 1}, {"signals", 1}}},
        DispatchCase{"0,Track.Sig 3", {{"sections", 1}, {"signals", 1}}},
        DispatchCase{"0,Track.SigF 0;1;-3;4", {}},
        DispatchCase{"0,Track.Beacon 1;0;0;0", {{"beacons", 1}}},
        DispatchCase{"0,Track.Transponder 0", {{"transponders", 1}}},
        DispatchCase{"0,Track.Tr 0", {{"transponders", 1}}},
        DispatchCase{"0,Track.Sta A",
                     {{"stations", 1}, {"warning: station A has no Track.Stop after it: with no stop point the train "
                                        "passes it", 1}}},
        DispatchCase{"0,Track.Station A,10,Track.Stop 1", {{"stations", 1}, {"stops", 1}}},
        DispatchCase{"0,Track.AtsSn", {{"transponders", 1}}},
        DispatchCase{"0,Track.AtsP", {{"transponders", 1}}},
        DispatchCase{"0,Track.Sta A,10,Track.Stop 1", {{"stations", 1}, {"stops", 1}}},
        DispatchCase{"0,Track.Stop 1", {{"read past: track.stop", 1}}},
        DispatchCase{"With Track\n0,.Limit 60,TRACK.LIMIT 70", {{"limits", 2}}},
        DispatchCase{"0,Track.FreeObj 0;1,Track.Wall 0;-1;0,Track.Fog 0;1000;128;128;128",
                     {{"read past: track.freeobj", 1}, {"read past: track.wall", 1}, {"read past: track.fog", 1}}},
        DispatchCase{"0,Track.Signals 3,Track.Sigf2 0,Track.T 0",
                     {{"warning: unknown command Track.Signals (did you mean Track.Signal?)", 1},
                      {"warning: unknown command Track.Sigf2 (did you mean Track.SigF?)", 1},
                      {"warning: unknown command Track.T (did you mean Track.Tr?)", 1}}},
        DispatchCase{"0,Sta A,Track.Stat A,Track.Sta.Limit 60",
                     {{"warning: unknown command Sta", 1},
                      {"warning: unknown command Track.Stat (did you mean Track.Sta?)", 1},
                      {"warning: unknown command Track.Sta.Limit", 1}}}));
// clang-format on

// ---- warnings: what the drive reads but doubts, each with its place

struct WarningCase {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;  // FILE:LINE: what
    friend void PrintTo(const WarningCase& row, std::ostream* os) { *os << row.name; }
};

class Warnings : public testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, NameTheLineAndWhatIsDoubted) {
    const WarningCase& row = GetParam();
    // A route that includes a file stands among the test files.
    const bool includes = row.text.find("$Include") != std::string::npos;
    const RouteFile route = ParseRoute(row.text, includes ? Fixture("route.csv") : "route.csv", 0);
    std::vector<std::string> shown;
    for (const FileWarning& warning : route.warnings) {
        shown.push_back(warning.Shown());
    }
    std::vector<std::string> expected = row.warnings;
    for (std::string& warning : expected) {
        if (warning.starts_with("TESTDATA")) {
            warning.replace(0, 8, TestData);
        }
    }
    EXPECT_EQ(shown, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Route, Warnings,
    testing::Values(
        // The 6-car train stopped at the 4-car point when this was read past.
        WarningCase{"MisspeltCommand", "With Track\n0,.Sta A,.Stop 1;5;5;6\n10,.Stpo 1;4;4;4\n",
                    {"route.csv:3: unknown command Track.Stpo (did you mean Track.Stop?)"}},
        WarningCase{"ScenerySoundsAndGeometryAreNone",
                    "Structure.Ground(0) g.x,Texture.Background(0).Load sky.png,Cycle.Ground(0).Params 0;1\n"
                    "With Track\n0,.RailStart 1;3,.Curve 600;0,.Pitch 5,.Back 0,.Fog 0;1000;1;1;1,.Marker m.png;100\n"
                    "With Route\n.Comment a line,.Timetable 1,.Gauge 1067\n",
                    {}},
        // A line that is no command at all, from a file included by mistake.
        WarningCase{"NoCommandShowsItsFirst32Characters",
                    "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n",
                    {"route.csv:1: unknown command root:x:0:0:root:/root:/bin/bash",
                     "route.csv:2: unknown command daemon:x:1:1:daemon:/usr/sbin:/u..."}},
        WarningCase{"FullWidthSemicolonShiftsTheArguments", "0,Track.Sta A;;10.0000;;1\xEF\xBC\x9B" "0;1;;20,Track.Stop",
                    {"route.csv:1: Track.Sta: full-width semicolon U+FF1B: arguments are separated by ';'"}},
        WarningCase{"FullWidthDigit", "0,Track.Sta A\n10,Track.Stop \xEF\xBC\x91;5;5",
                    {"route.csv:2: Track.Stop: full-width digit U+FF11: numbers are written with the digits 0 to 9"}},
        // Each kind once a command, in the order they come.
        WarningCase{"FullWidthKindsOnceEach",
                    "0,Track.Signal 5;\xEF\xBC\x88" "0\xEF\xBC\x89\xEF\xBC\x8C\xEF\xBC\x92;\xEF\xBC\x88\xEF\xBC\x93",
                    {"route.csv:1: Track.Signal: full-width parenthesis U+FF08: arguments are enclosed in '(' and ')'",
                     "route.csv:1: Track.Signal: full-width comma U+FF0C: expressions are separated by ','",
                     "route.csv:1: Track.Signal: full-width digit U+FF12: numbers are written with the digits 0 to 9"}},
        // A station's name may hold full-width brackets and digits; a comment anything.
        WarningCase{"FullWidthInANameOrComment",
                    "0,Track.Sta \xE6\x9D\xB1\xE4\xBA\xAC\xEF\xBC\x88\xEF\xBC\x91\xEF\xBC\x89;;10.0000,Track.Stop\n"
                    "Route.Comment \xEF\xBC\x91\xEF\xBC\x9B\xEF\xBC\x8C",
                    {}},
        WarningCase{"MisspeltDirective", "$Inclde(leaf.csv)", {"route.csv:1: unknown command $Inclde (did you mean $Include?)"}},
        WarningCase{"UnknownAfterAComment", "0,Track.Limit 60, ; Aobadai: the first train, Track.Stpo 1",
                    {"route.csv:1: unknown command Track.Stpo (did you mean Track.Stop?) "
                     "(a comma ends a comment; the text after it is read as a command)"}},
        // A number cut from a comment is read past, as the simulator does,
        // in the route and in the files it includes alike.
        WarningCase{"PositionAfterAComment",
                    "0,Track.Signal 5\n; \xE5\x8C\x97\xE6\xB5\x9C - \xE6\xB9\x8A, 19.8 km\n100,Track.Limit 60",
                    {"route.csv:2: '19.8 km' is not a track position "
                     "(a comma ends a comment; the text after it is read as a command)"}},
        WarningCase{"PositionAfterACommentInAnInclude", "$Include(comment_comma.include)",
                    {"TESTDATA/comment_comma.include:2: '19.8 km' is not a track position "
                     "(a comma ends a comment; the text after it is read as a command)"}},
        WarningCase{"IdeographicSpaceInACommand", "0,Track.Sta\u3000A",
                    {"route.csv:1: unknown command Track.Sta\u3000A (unexpected character U+3000 (ideographic space))"}},
        WarningCase{"StationWithoutAStop", "0,Track.Sta A;;10.0000\n500,Track.Sta B;P\n900,Track.Sta C;D",
                    {"route.csv:1: station A has no Track.Stop after it: with no stop point the train passes it"}},
        WarningCase{"SigFSection", "0,Track.Section 0;2,Track.SigF 3;x",
                    {"route.csv:1: Track.SigF: section 'x' is not a whole number of 0 or more: no signal drawn"}}),
    [](const testing::TestParamInfo<WarningCase>& row) { return std::string(row.param.name); });
// clang-format on

// A route of nothing but typos warns a hundred times, then once of the rest.
TEST(Warnings, AreCappedWithTheRestCounted) {
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += "Track.Stpo 1\n";
    }
    const RouteFile route = Parse(text);
    ASSERT_EQ(route.warnings.size(), MaxWarnings + 1);
    EXPECT_EQ(route.warnings[99].Shown(), "route.csv:100: unknown command Track.Stpo (did you mean Track.Stop?)");
    EXPECT_EQ(route.warnings.back().Shown(), "route.csv:101: 50 more warnings from here on are not listed");
    EXPECT_EQ(Parse(text.substr(0, text.size() / 150 * 101)).warnings.back().Shown(),
              "route.csv:101: 1 more warning from here on is not listed");
}

// ---- encodings

TEST(Encodings, ShiftJisAndUtf8WithOrWithoutABomReadAlike) {
    const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
    for (const char* file : {"shift_jis.csv", "utf8_bom.csv", "utf8.csv"}) {
        const RouteFile route = LoadRoute(Fixture(file), 0);
        ASSERT_EQ(route.stations.size(), 1U) << file;
        EXPECT_EQ(route.stations[0].name, tokyo) << file;
    }
}

TEST(Sample, TheSampleLineReadsWhole) {
    const RouteFile route = LoadRoute(Fixture("sample_route.csv"), 0);
    EXPECT_EQ(route.startMode, -1);
    EXPECT_EQ(route.sections.size(), 3U);
    EXPECT_EQ(route.beacons.size(), 5U);
    ASSERT_EQ(route.stations.size(), 2U);
    EXPECT_EQ(route.stations[1].stops.size(), 1U);
    EXPECT_EQ(route.limits.size(), 2U);
    EXPECT_EQ(route.end, 2000);
    EXPECT_TRUE(route.warnings.empty()) << route.warnings.front().Shown();
}

}  // namespace
}  // namespace cabatc::route
