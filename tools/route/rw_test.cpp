// RW routes: the lexing of their sections, @-commands, comments and
// directives into the CSV reader's expressions, RW and CSV texts that must
// read into the same route, includes, and refusals with their place.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "route/preprocess.h"
#include "route/route_file.h"
#include "route/rw_lexer.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route {
namespace {

constexpr std::string_view TestData = CABATC_ROUTE_TESTDATA;

// The expressions an RW text leaves, a warning as "warning: TEXT".
std::vector<std::string> Lexed(const std::string& text) {
    std::vector<std::string> texts;
    for (const Expression& expression : Preprocess(text, "route.rw", 0, RouteSyntax::Rw)) {
        texts.push_back(expression.lexWarning ? "warning: " + expression.text : expression.text);
    }
    return texts;
}

constexpr const char* CommandInAComment =
    "warning: an @-command after ';' is part of the comment: ';' comments out the rest of the line";

struct LexCase {
    const char* name;
    std::string text;
    std::vector<std::string> expressions;
    friend void PrintTo(const LexCase& row, std::ostream* os) { *os << row.name; }
};

class RwLexing : public testing::TestWithParam<LexCase> {};

TEST_P(RwLexing, GivesTheCsvExpressions) {
    const LexCase& row = GetParam();
    EXPECT_EQ(Lexed(row.text), row.expressions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rw, RwLexing,
    testing::Values(
        // Commas, semicolons and brackets before the first section are all the comment's.
        LexCase{.name = "TextBeforeTheFirstSectionIsTheRouteComment",
                .text = "Minato line, 12 km; (c) an author\n@Limit(10) $Chr(7)\n[Route]\nChange = -1",
                .expressions = {"Route.Comment", "Route.Change -1"}},
        LexCase{.name = "HeadingsAlone",
                .text = "[Options]\n[Route]\n[Train]\n[Object]\n[Cycle]\n[Signal]\n[Railway]\n",
                .expressions = {}},
        LexCase{.name = "KeysTakeTheirSectionsNamespace",
                .text = "[options]\nUnitOfLength = 20, 1 ; chains\nUnitOfSpeed=1.609344\n"
                        "[Route]\nSignal(3) = 45\n[Train]\nFolder = EMU 1000\nInterval = 300, 600",
                .expressions = {"Options.UnitOfLength 20; 1", "Options.UnitOfSpeed 1.609344", "Route.Signal(3) 45",
                                "Train.Folder EMU 1000", "Train.Interval 300; 600"}},
        LexCase{.name = "ObjectsAreStructuresAndBackgroundsTextures",
                .text = "[Object]\nRail(0) = rail.x\nPole(0, 1) = pole.x\nBack(2) = sky.bmp\nback(2).X = 4\n"
                        "[Structure]\nFreeObj(7) = tree.x",
                .expressions = {"Structure.Rail(0) rail.x", "Structure.Pole(0; 1) pole.x",
                                "Texture.Background(2) sky.bmp", "Texture.Background(2).X 4",
                                "Structure.FreeObj(7) tree.x"}},
        LexCase{.name = "CyclesAndSignalsByIndex",
                .text = "[Cycle]\n0 = 0, 1, 2\n[Signal]\n3 = signals\\home, signals\\glow\nnoindex",
                .expressions = {"Cycle.Ground(0) 0; 1; 2", "Signal(3) signals\\home; signals\\glow",
                                "warning: noindex in [Signal] is not Index = Value"}},
        LexCase{.name = "PositionsAndChainedCommands",
                .text = "[Railway]\n1000 @Signal(4) @Limit(90, -1, 0)\n54550@form(0,1,0)@AtsSn\n"
                        "  @Beacon(6, -1, 1, 0)\n2000:5\n",
                .expressions = {"1000", "Track.Signal(4)", "Track.Limit(90; -1; 0)", "54550", "Track.form(0;1;0)",
                                "Track.AtsSn", "Track.Beacon(6; -1; 1; 0)", "2000:5"}},
        LexCase{.name = "SemicolonCommentsOutTheRestOfTheLine",
                .text = "[Railway]\n; the home signal, at 100 m\n100 @Limit(60) ; then, the curve\n"
                        "200 @Limit(70); @Signal(4)\n",
                .expressions = {"100", "Track.Limit(60)", "200", "Track.Limit(70)", CommandInAComment}},
        LexCase{.name = "FormsSidesAndRailNine",
                .text = "[Railway]\n0 @Form(0, -9, 1, 2) @Form(0, 9, 1, 2) @Form(0, 9X, 1, 2) @Form(1, 2, 1, 2)",
                .expressions = {"0", "Track.Form(0;L;1;2)", "Track.Form(0;R;1;2)", "Track.Form(0;9;1;2)",
                                "Track.Form(1;2;1;2)"}},
        LexCase{.name = "DirectivesTakeCommas",
                .text = "[Railway]\n$Sub(0) = 60\n$If($Sub(0))\n100 @Limit($Rnd(70, 70))\n$Else()\n"
                        "100 @Limit(10)\n$EndIf()\n$Sub(0) @Limit($Sub(0)) @Sta(A$Chr(66))",
                .expressions = {"100", "Track.Limit(70)", "60", "Track.Limit(60)", "Track.Sta(AB)"}},
        LexCase{.name = "UnknownSectionReadPastWithAWarning",
                .text = "[Railway]\n0 @Signal(4)\n[Timetable]\n100 @Limit(60)\nKey = Value\n[Railway]\n200",
                .expressions = {"0", "Track.Signal(4)",
                                "warning: unknown section [Timetable], read past: the sections are [Options], "
                                "[Route], [Train], [Object], [Structure], [Cycle], [Signal] or [Railway]",
                                "200"}},
        LexCase{.name = "FullWidthAtSign",
                .text = "[Railway]\n100 @Signal(4) \xEF\xBC\xA0Limit(60)",
                .expressions = {"warning: full-width at sign U+FF20: @-commands begin with '@'", "100",
                                "Track.Signal(4) \xEF\xBC\xA0Limit(60)"}},
        LexCase{.name = "WindowsLineEnds",
                .text = "Minato\r\n[Railway]\r\n0 @Signal(4) ; home\r\n[Route]\r\nChange = 0\r\n",
                .expressions = {"Route.Comment", "0", "Track.Signal(4)", "Route.Change 0"}},
        LexCase{.name = "AnEmptyCommand",
                .text = "[Railway]\n100 @ @Limit(60)",
                .expressions = {"100", "warning: '@' without a command", "Track.Limit(60)"}}),
    [](const testing::TestParamInfo<LexCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(RwSyntax, IsTheFileNamesRwExtensionInAnyCase) {
    EXPECT_EQ(SyntaxOf("minato.rw"), RouteSyntax::Rw);
    EXPECT_EQ(SyntaxOf("C:/routes/MINATO.RW"), RouteSyntax::Rw);
    EXPECT_EQ(SyntaxOf("minato.Rw"), RouteSyntax::Rw);
    EXPECT_EQ(SyntaxOf("minato.csv"), RouteSyntax::Csv);
    EXPECT_EQ(SyntaxOf("minato.rw.csv"), RouteSyntax::Csv);
    EXPECT_EQ(SyntaxOf("rw"), RouteSyntax::Csv);
    EXPECT_EQ(SyntaxOf("routes.rw/minato.txt"), RouteSyntax::Csv);
}

// All that the drive takes from a route, positions, kinds and values, but
// not the lines they were written on.
std::string Summary(const RouteFile& route) {
    std::ostringstream out;
    out << "start " << (route.startMode ? std::to_string(*route.startMode) : "-") << " behaviour "
        << (route.sectionBehavior == SectionBehavior::Default ? "default" : "simplified") << " end " << route.end
        << "\n";
    for (const Section& section : route.sections) {
        out << "section " << section.at << (section.hasSignal ? " signal" : "");
        for (const int32_t aspect : section.aspects) {
            out << " " << aspect;
        }
        out << "\n";
    }
    for (const Beacon& beacon : route.beacons) {
        out << (beacon.transponder ? "transponder " : "beacon ") << beacon.at << " type " << beacon.type << " ref "
            << static_cast<int>(beacon.reference) << " section " << beacon.section << " data " << beacon.optional
            << "\n";
    }
    for (const Station& station : route.stations) {
        out << "station " << station.name << " " << station.at << " arrival " << station.arrival.value_or(-1)
            << " departure " << station.departure.value_or(-1) << " passed " << station.passed << " dummy "
            << station.dummy << " terminal " << station.terminal << " red " << station.forcedRed << " doors "
            << station.doors << " duration " << station.stopDuration << "\n";
        for (const StopPoint& stop : station.stops) {
            out << "  stop " << stop.at << " " << stop.backwardTolerance << " " << stop.forwardTolerance << " "
                << stop.cars << "\n";
        }
    }
    for (const Limit& limit : route.limits) {
        out << "limit " << limit.at << " " << limit.speed << "\n";
    }
    for (const auto& [name, count] : route.skipped) {
        out << "read past " << name << " " << count << "\n";
    }
    for (const FileWarning& warning : route.warnings) {
        out << "warning " << warning.text << "\n";
    }
    return out.str();
}

struct TwinCase {
    const char* name;
    std::string rw;
    std::string csv;
    friend void PrintTo(const TwinCase& row, std::ostream* os) { *os << row.name; }
};

class RwAndCsv : public testing::TestWithParam<TwinCase> {};

TEST_P(RwAndCsv, ReadIntoTheSameRoute) {
    const TwinCase& row = GetParam();
    for (const uint32_t seed : {1U, 2U, 3U}) {
        const RouteFile rw = ParseRoute(row.rw, "route.rw", seed);
        const RouteFile csv = ParseRoute(row.csv, "route.csv", seed);
        EXPECT_EQ(Summary(rw), Summary(csv)) << "seed " << seed;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rw, RwAndCsv,
    testing::Values(
        TwinCase{.name = "OptionsAndTheStartCode",
                 .rw = "A line\n[Options]\nUnitOfLength = 20, 1\nUnitOfSpeed = 1.609344\nSectionBehavior = 1\n"
                       "[Route]\nChange = 0\n[Railway]\n5:10 @Limit(50)",
                 .csv = "Route.Comment A line\nOptions.UnitOfLength 20;1\nOptions.UnitOfSpeed 1.609344\n"
                        "Options.SectionBehavior 1\nRoute.Change 0\n5:10,Track.Limit 50"},
        TwinCase{.name = "SectionsAndSignals",
                 .rw = "[Railway]\n0 @Signal(5)\n500 @Section(0, 2, 4) @SigF(0, 1, -3, 4)\n1000 @Sig(-4)\n"
                       "1500 @Signal()\n2000 @Signal(3, , -3, 5)",
                 .csv = "0,Track.Signal 5\n500,Track.Section 0;2;4,Track.SigF 0;1;-3;4\n1000,Track.Sig -4\n"
                        "1500,Track.Signal\n2000,Track.Signal 3;;-3;5"},
        TwinCase{.name = "BeaconsAndTransponders",
                 .rw = "[Railway]\n100 @Beacon(20, -1, 1, 7) @Beacon(44, -1, -1) @Beacon(44)\n"
                       "200 @Transponder(0) @Tr(1, 0, -1) @Transponder(3, 2, 0) @Tr(2, 0, -1)",
                 .csv = "100,Track.Beacon 20;-1;1;7,Track.Beacon 44;-1;-1,Track.Beacon 44\n"
                        "200,Track.Transponder 0,Track.Tr 1;0;-1,Track.Transponder 3;2;0,Track.Tr 2;0;-1"},
        TwinCase{.name = "StationsAndStops",
                 .rw = "[Railway]\n90 @Stop(1)\n100 @Sta(Alpha, , 10.0000, , L, 0, , , 20) @Stop(1, 3, 3, 0)\n"
                       "1000 @Sta(Bravo, 10.0230, 10.03, , R, 1, , , 25)\n1020 @Stop(1, 2, 4, 6)\n"
                       "2000 @Sta(Cedar, P, , , , 1)\n3000 @Sta(Dorn, 10.1545, T, , B, 1)",
                 .csv = "90,Track.Stop 1\n100,Track.Sta Alpha;;10.0000;;L;0;;;20,Track.Stop 1;3;3;0\n"
                        "1000,Track.Sta Bravo;10.0230;10.03;;R;1;;;25\n1020,Track.Stop 1;2;4;6\n"
                        "2000,Track.Sta Cedar;P;;;;1\n3000,Track.Sta Dorn;10.1545;T;;B;1"},
        TwinCase{.name = "LimitsInTheUnitInForce",
                 .rw = "[Railway]\n0 @Limit(100)\n[Options]\nUnitOfSpeed = 1.609344\n[Railway]\n"
                       "1000 @Limit(50, 1, 0)\n2000 @Limit()",
                 .csv = "0,Track.Limit 100\nOptions.UnitOfSpeed 1.609344\n1000,Track.Limit 50;1;0\n2000,Track.Limit"},
        TwinCase{.name = "Preprocessing",
                 .rw = "[Railway]\n$Sub(1) = 300\n$If(1)\n$Sub(1) @Limit($Rnd(10, 90)) @Limit($Rnd(10, 90))\n"
                       "$ElseIf(1)\n0 @Limit(1)\n$EndIf()\n$Rnd(400, 500) @Beacon(3, -1, 1, $Rnd(1, 1000000))",
                 .csv = "$Sub(1) = 300\n$If(1)\n$Sub(1),Track.Limit $Rnd(10;90),Track.Limit $Rnd(10;90)\n"
                        "$ElseIf(1)\n0,Track.Limit 1\n$EndIf()\n$Rnd(400;500),Track.Beacon 3;-1;1;$Rnd(1;1000000)"},
        TwinCase{.name = "AtsTranspondersAndTheShortStation",
                 .rw = "[Railway]\n0 @Signal(4)\n100 @AtsSn @AtsP\n500 @Station(Kita, 10.0000, 10.0030, 1) @Stop(1)\n"
                       "900 @Sta(Minato, 10.0200, T, , N, 0, , , 20) @Stop(1)\n1000",
                 .csv = "0,Track.Signal 4\n100,Track.AtsSn,Track.AtsP\n500,Track.Station Kita;10.0000;10.0030;1,"
                        "Track.Stop 1\n900,Track.Sta Minato;10.0200;T;;N;0;;;20,Track.Stop 1\n1000"},
        TwinCase{.name = "TheRestReadPastAndCounted",
                 .rw = "[Object]\nRail(1) = rail.x\nBack(0) = sky.png\n[Cycle]\n0 = 0, 1\n[Signal]\n0 = s\n"
                       "[Railway]\n0 @FreeObj(0, 1) @Curve(600, 0) @Height(1) @Form(0, 9, 0, 0) @AtsSn\n"
                       "@Signals(3)",
                 .csv = "Structure.Rail(1) rail.x\nTexture.Background(0) sky.png\nCycle.Ground(0) 0;1\nSignal(0) s\n"
                        "0,Track.FreeObj 0;1,Track.Curve 600;0,Track.Height 1,Track.Form 0;R;0;0,Track.AtsSn\n"
                        "Track.Signals 3"}),
    [](const testing::TestParamInfo<TwinCase>& row) { return std::string(row.param.name); });
// clang-format on

// An included file is RW too; it goes on in the section in force, shifted
// by its offset, and a section it opens holds after it.
TEST(RwInclude, GoesOnInTheSectionInForceWithItsOffset) {
    const RouteFile route = LoadRoute(std::string(TestData) + "/rw_main.rw", 0);
    ASSERT_EQ(route.sections.size(), 1U);
    ASSERT_EQ(route.beacons.size(), 1U);
    EXPECT_EQ(route.beacons[0].at, 1100);
    EXPECT_EQ(route.startMode, 0);  // Route.Change 0, as written
    ASSERT_EQ(route.limits.size(), 2U);
    EXPECT_EQ(route.limits[0].at, 1200);
    EXPECT_EQ(route.limits[0].speed, 60);
    EXPECT_EQ(route.limits[1].at, 2000);
    EXPECT_TRUE(route.warnings.empty()) << route.warnings.front().Shown();
}

// $Include's choices are separated by commas, the weights too.
TEST(RwInclude, TheSeedPicksAmongWeightedFiles) {
    std::set<double> limits;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        const RouteFile route = LoadRoute(std::string(TestData) + "/rw_choice.rw", seed);
        ASSERT_FALSE(route.limits.empty());
        limits.insert(route.limits.back().speed);
    }
    EXPECT_EQ(limits, (std::set<double>{30, 60}));
}

struct RwRefusalCase {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const RwRefusalCase& row, std::ostream* os) { *os << row.name; }
};

class RwRefusals : public testing::TestWithParam<RwRefusalCase> {};

TEST_P(RwRefusals, NameTheFileAndTheLine) {
    const RwRefusalCase& row = GetParam();
    try {
        (void)ParseRoute(row.text, "minato.rw", 0);
        ADD_FAILURE() << "taken";
    } catch (const RouteError& error) {
        EXPECT_EQ(error.what(), row.message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rw, RwRefusals,
    testing::Values(
        RwRefusalCase{"Position", "Minato\n[Railway]\n0 @Signal(4)\n100m @Limit(90, -1, 0)",
                      "minato.rw:4: '100m' is not a track position"},
        RwRefusalCase{"PositionWithAComma", "[Railway]\n1000, @Signal(4)",
                      "minato.rw:2: '1000,' is not a track position"},
        RwRefusalCase{"LimitOnAChainedLine", "[Railway]\n\n0 @Signal(4) @Limit(fast)",
                      "minato.rw:3: Track.Limit: speed 'fast' is not a number of 0 or more"},
        RwRefusalCase{"StationArrival", "[Railway]\n0 @Sta(A, 10:30)",
                      "minato.rw:2: Track.Sta: arrival '10:30' is not a time, P, L, B, S, S:time or D"},
        RwRefusalCase{"Option", "[Options]\nUnitOfSpeed = 0",
                      "minato.rw:2: Options.UnitOfSpeed: '0' is not a number above 0"},
        RwRefusalCase{"RouteChange", "[Route]\nChange = 2", "minato.rw:2: Route.Change: '2' is not -1, 0 or 1"},
        RwRefusalCase{"Unclosed", "[Railway]\n0 @Beacon(1, 0, 1, 0",
                      "minato.rw:2: track.beacon without its closing parenthesis"},
        RwRefusalCase{"Directive", "[Railway]\n$If(1)\n0 @Limit($Rnd(9, 1))\n$EndIf()",
                      "minato.rw:3: $Rnd(9; 1) is not two whole numbers, the lower first"},
        RwRefusalCase{"SemicolonBetweenArguments", "[Railway]\n0 @Signal(4)\n100 @Limit(60; -1, 0)",
                      "minato.rw:3: a ';' inside parentheses begins a comment and cuts the command short: "
                      "RW separates arguments with ','"},
        RwRefusalCase{"IncludeMissing", "[Railway]\n$Include(no_such_part.rw)",
                      "minato.rw:2: cannot read no_such_part.rw"}),
    [](const testing::TestParamInfo<RwRefusalCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace cabatc::route
