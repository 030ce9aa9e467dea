// The BVE 5/6 map reader: the language (statements, comments, variables,
// expressions, functions, includes), the statements the drive takes, and
// what is read past and warned of.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "route/bve5/map_file.h"

namespace cabatc::route::bve5 {
namespace {

constexpr std::string_view TestData = CABATC_BVE5_TESTDATA;

std::string Fixture(std::string_view name) { return std::string(TestData) + "/" + std::string(name); }

std::string N(double value) { return FormatNumber(value); }

// A map as lines of text, one per item, in the order of MapFile's lists:
// what a row of the tables below expects.
std::vector<std::string> Render(const MapFile& map) {
    std::vector<std::string> lines;
    for (const Section& section : map.sections) {
        std::string line = "section " + N(section.at);
        for (size_t i = 0; i < section.signals.size(); ++i) {
            line += i == 0 ? ' ' : ',';
            line += std::to_string(section.signals[i]);
        }
        lines.push_back(line);
    }
    for (const SignalSpeeds& speeds : map.signalSpeeds) {
        std::string line = "speeds " + N(speeds.at);
        for (size_t i = 0; i < speeds.speeds.size(); ++i) {
            line += i == 0 ? ' ' : ',';
            line += speeds.speeds[i] ? N(*speeds.speeds[i]) : "null";
        }
        lines.push_back(line);
    }
    for (const Beacon& beacon : map.beacons) {
        const std::string section =
            beacon.reference == SectionReference::NextRed ? "red" : "+" + std::to_string(beacon.section);
        lines.push_back("beacon " + N(beacon.at) + " " + std::to_string(beacon.type) + " " + section + " " +
                        std::to_string(beacon.optional));
    }
    for (const SignalPicture& signal : map.signals) {
        lines.push_back("signal " + N(signal.at) + " " + signal.key + " +" + std::to_string(signal.section));
    }
    for (const Stop& stop : map.stops) {
        lines.push_back("stop " + N(stop.at) + " " + map.stations.at(stop.station).key + " " +
                        std::to_string(stop.door) + " " + N(stop.backwardMargin) + " " + N(stop.forwardMargin));
    }
    for (const Limit& limit : map.limits) {
        lines.push_back("limit " + N(limit.at) + " " + (limit.speed ? N(*limit.speed) : "end"));
    }
    for (const PreTrainPass& pass : map.preTrain) {
        lines.push_back("pretrain " + N(pass.at) + " " + N(pass.time));
    }
    for (const auto& [name, count] : map.skipped) {
        lines.push_back("skipped " + name + " " + std::to_string(count));
    }
    for (const Warning& warning : map.warnings.kept) {
        lines.push_back("warning " + warning.Message());
    }
    lines.push_back("end " + N(map.end));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct MapCase {
    const char* name;
    std::string text;  // after the header: its first line is line 2
    std::vector<std::string> items;
    friend void PrintTo(const MapCase& row, std::ostream* os) { *os << row.name; }
};

class WellFormedMaps : public testing::TestWithParam<MapCase> {};

TEST_P(WellFormedMaps, ReadAsTheyShould) {
    const MapCase& row = GetParam();
    const MapFile map = ParseMap("BveTs Map 2.02\n" + row.text, "map.txt", 0);
    EXPECT_EQ(Joined(Render(map)), Joined(row.items));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Language, WellFormedMaps,
    testing::Values(
        MapCase{"SeveralStatementsOnALineAndOneOverSeveral",
                "0; Beacon.Put(1, 0, 2); 100;\nBeacon.Put(\n 3,\n 1,\n 4\n);",
                {"beacon 0 1 +0 2", "beacon 100 3 +1 4", "end 100"}},
        MapCase{"CommentsBlanksAndCase",
                "# a comment; Beacon.Put(9, 9, 9);\n  50 ; // another\n\tBEACON . put ( 1 , 0 , 2 ) ;# and a third\n;;",
                {"beacon 50 1 +0 2", "end 50"}},
        MapCase{"VariablesAndArithmetic",
                "$a = 100; $B = $a * 2 + 50 % 30; $b; Beacon.Put(-(-1), 1, $A / 4 - 1);",
                {"beacon 220 1 +1 24", "end 220"}},
        MapCase{"DistanceIsTheCurrentOne",
                "100; distance + 50; SpeedLimit.Begin(60); distance * 2; SpeedLimit.End();",
                {"limit 150 60", "limit 300 end", "end 300"}},
        MapCase{"Functions",
                "abs(-3) + floor(2.7) + ceil(0.2) + sqrt(16) + pow(2, 3) + pow(-2, 3) + exp(0) + log(1) + cos(0) + "
                "sin(0) + atan2(0, 1);\nBeacon.Put(0, 0, 0);",
                {"beacon 12 0 +0 0", "end 12"}},
        MapCase{"StringsJoinNumbersAsWritten",
                "$k = 'a' + 1 + '-' + 0.5; Signal[$k].Put(0); Signal[2].Put(1, 'track', 0, 0, 0, 0, 0, 0, 0, 10);",
                {"signal 0 a1-0.5 +0", "signal 0 2 +1", "end 0"}},
        MapCase{"SectionsTheirSpeedsAndOldNames",
                "Section.SetSpeedLimit(null, 45, 90); Section.Begin(0, 2, 4);\n"
                "500; Signal.SpeedLimit(0, 25); Section.BeginNew(0, 1);",
                {"section 0 0,2,4", "section 500 0,1", "speeds 0 null,45,90", "speeds 500 0,25", "end 500"}},
        MapCase{"BeaconSectionMinusOneIsTheNextRed", "Beacon.Put(44, -1, -7);", {"beacon 0 44 red -7", "end 0"}},
        MapCase{"PositionsSortedStably",
                "200; Beacon.Put(1, 0, 0); 100; Beacon.Put(2, 0, 0); 200; Beacon.Put(3, 0, 0); 0;",
                {"beacon 100 2 +0 0", "beacon 200 1 +0 0", "beacon 200 3 +0 0", "end 200"}},
        MapCase{"PreTrainByTimeOfDayOrSeconds",
                "PreTrain.Pass('10:00:30'); 100; PreTrain.Pass(36100); PreTrain.Pass('9:05');",
                {"pretrain 0 36030", "pretrain 100 36100", "pretrain 100 32700", "end 100"}},
        MapCase{"ScenerySoundAndGeometryReadPastAndCounted",
                "Curve.Begin(600, 0.1); Curve.begin(0, 0);\nTrack['Up'].X.Interpolate(3.8, 0);\n"
                "track[1].cant.begintransition(); Structure['pole'].Put('Up', 0, 0, 0, 0, 0, 0, 0, 10);\n"
                "Signal.Load('signals.txt'); Legacy.Turn(0.01); Sound3D['bell'].Put(1, 2);",
                {"skipped Curve.Begin 2", "skipped Legacy.Turn 1", "skipped Signal.Load 1", "skipped Sound3D.Put 1",
                 "skipped Structure.Put 1", "skipped Track.Cant.BeginTransition 1", "skipped Track.X.Interpolate 1",
                 "end 0"}},
        MapCase{"UnknownStatementsWarnedOf",
                "Beacon.Pot(1, 0, 0);\nStation['a'].Pit(1);\nFoo.Bar(1 + 1);\ncurve.begin(1, 2);",
                {"skipped Curve.Begin 1",
                 "warning map.txt:2: unknown statement Beacon.Pot (did you mean Beacon.Put?)",
                 "warning map.txt:3: unknown statement Station.Pit (did you mean Station.Put?)",
                 "warning map.txt:4: unknown statement Foo.Bar", "end 0"}},
        // Three letters off in ten: a third of the name's length.
        MapCase{"UnknownStatementAThirdOff",
                "Bxxcon.Pxt(1, 0, 0);",
                {"warning map.txt:2: unknown statement Bxxcon.Pxt (did you mean Beacon.Put?)", "end 0"}}),
    [](const testing::TestParamInfo<MapCase>& row) { return std::string(row.param.name); });
// clang-format on

// Each of the map's functions on its own, with arguments at which no other
// function gives the same: a row of the functions' table that calls the
// wrong one shows here.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachFunction, WellFormedMaps,
    testing::Values(MapCase{"Abs", "abs(-5); Beacon.Put(0, 0, 0);", {"beacon 5 0 +0 0", "end 5"}},
                    MapCase{"Atan2", "floor(atan2(1, 0) * 1000); Beacon.Put(0, 0, 0);", {"beacon 1570 0 +0 0", "end 1570"}},
                    MapCase{"Ceil", "ceil(2.2); Beacon.Put(0, 0, 0);", {"beacon 3 0 +0 0", "end 3"}},
                    MapCase{"Cos", "floor(cos(1) * 1000); Beacon.Put(0, 0, 0);", {"beacon 540 0 +0 0", "end 540"}},
                    MapCase{"Exp", "floor(exp(2) * 100); Beacon.Put(0, 0, 0);", {"beacon 738 0 +0 0", "end 738"}},
                    MapCase{"Floor", "floor(2.7); Beacon.Put(0, 0, 0);", {"beacon 2 0 +0 0", "end 2"}},
                    MapCase{"Log", "floor(log(100) * 100); Beacon.Put(0, 0, 0);", {"beacon 460 0 +0 0", "end 460"}},
                    MapCase{"Pow", "pow(2, 5); Beacon.Put(0, 0, 0);", {"beacon 32 0 +0 0", "end 32"}},
                    MapCase{"Sin", "floor(sin(1) * 1000); Beacon.Put(0, 0, 0);", {"beacon 841 0 +0 0", "end 841"}},
                    MapCase{"Sqrt", "sqrt(16); Beacon.Put(0, 0, 0);", {"beacon 4 0 +0 0", "end 4"}}),
    [](const testing::TestParamInfo<MapCase>& row) { return std::string(row.param.name); });
// clang-format on

std::string H() { return "BveTs Map 2.02\n"; }

// Only the first 100 unknown statements are compared with every known one
// for the name meant; the rest are warned of without, and counted past the
// warnings kept. Misspellings of Beacon.Put, each a letter off, all distinct.
TEST(UnknownStatements, OnlyTheFirstHundredSayTheNameMeant) {
    std::string text = H();
    std::vector<std::string> names;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (const size_t at : {1U, 2U, 7U, 8U, 9U}) {  // e, a, P, u, t
            std::string name = "Beacon.Put";
            if (std::tolower(static_cast<unsigned char>(name[at])) != a) {
                name[at] = a;
                names.push_back(name);
            }
        }
    }
    while (names.size() < MaxWarnings + 50) {
        names.push_back("Unknown" + std::to_string(names.size()) + ".Put");
    }
    for (const std::string& name : names) {
        text += name + "(1);\n";
    }
    const MapFile map = ParseMap(text, "map.txt", 0);
    ASSERT_EQ(map.warnings.kept.size(), MaxWarnings);
    EXPECT_EQ(map.warnings.dropped, static_cast<int64_t>(names.size() - MaxWarnings));
    EXPECT_EQ(map.warnings.kept[99].text, "unknown statement " + names[99] + " (did you mean Beacon.Put?)");
    EXPECT_EQ(map.warnings.kept[100].text, "unknown statement " + names[100]);
}

TEST(Random, TheSeedFixesEveryDrawAndRandStaysInItsRange) {
    const std::string text = H() + "rand(1000); Beacon.Put(0, 0, 0); rand(1000) + 1000; Beacon.Put(0, 0, 0);";
    const auto at = [&](uint32_t seed) {
        const MapFile map = ParseMap(text, "map.txt", seed);
        return std::vector<double>{map.beacons.at(0).at, map.beacons.at(1).at};
    };
    EXPECT_EQ(at(7), at(7));
    EXPECT_NE(at(7), at(8));
    for (uint32_t seed = 0; seed < 100; ++seed) {
        const std::vector<double> positions = at(seed);
        EXPECT_GE(positions[0], 0);
        EXPECT_LT(positions[0], 1000);
        EXPECT_GE(positions[1], 1000);
        EXPECT_LT(positions[1], 2000);
    }
    // mt19937 seeded with 1 draws 1791095845 first: rand() is that over 2^32.
    const MapFile map = ParseMap(H() + "rand() * 4294967296 / 1000;", "map.txt", 1);
    EXPECT_EQ(map.end, 1791095845.0 / 1000);
}

// The example line: a map that loads a Shift_JIS station list and includes a
// Shift_JIS file (through a path with a backslash), which includes an older map.
TEST(Example, TheMapWithItsIncludesAndStationList) {
    const MapFile map = LoadMap(Fixture("map.txt"), 0);
    EXPECT_EQ(map.version, "2.02");
    EXPECT_EQ(Joined(Render(map)), Joined({"section 0 0,1,2,3",
                                           "section 400 0,1,2,3",
                                           "section 800 0,2,4",
                                           "speeds 0 0,25,45,null",
                                           "speeds 800 0,45,null",
                                           "beacon 400 0 +1 400",
                                           "beacon 800 1 red 0",
                                           "beacon 1200 3 +1 20",
                                           "beacon 1200 30 +1 0",
                                           "signal 400 出発 +1",
                                           "stop 100 sta1 1 5 5",
                                           "stop 1200 sta2 -1 3 3",
                                           "limit 0 90",
                                           "limit 850 end",
                                           "pretrain 100 36000",
                                           "skipped Curve.Begin 1",
                                           "skipped Curve.SetGauge 1",
                                           "skipped Signal.Load 1",
                                           "skipped Structure.Load 1",
                                           "skipped Track.X.Interpolate 1",
                                           "end 1200"}));
    ASSERT_EQ(map.files.size(), 3U);
    EXPECT_EQ(map.files[0], Fixture("map.txt"));
    EXPECT_NE(map.files[1].find("signals.txt"), std::string::npos);
    EXPECT_NE(map.files[2].find("leaf.txt"), std::string::npos);
    // Each item says where it was written, in its own file.
    EXPECT_EQ(map.beacons[0].where.file, map.files[1]);
    EXPECT_EQ(map.beacons[0].where.line, 5);
    EXPECT_EQ(map.beacons[1].where.file, map.files[2]);
    EXPECT_EQ(map.beacons[1].where.line, 6);
    EXPECT_EQ(map.stops[1].where.line, 27);

    ASSERT_EQ(map.stations.size(), 2U);
    const Station& first = map.stations[0];
    EXPECT_EQ(first.name, "表町");  // 0x95 0x5C in Shift_JIS: the 0x5C is no backslash there
    EXPECT_EQ(first.arrival, 36030);
    EXPECT_EQ(first.departure, 36060);
    EXPECT_EQ(first.stopTime, 30);
    EXPECT_EQ(first.defaultTime, 35940);
    EXPECT_TRUE(first.holdsSignal);
    EXPECT_EQ(first.alightingTime, 10);
    EXPECT_EQ(first.passengers, 1.2);
    EXPECT_EQ(first.arrivalSound, "arrive");
    EXPECT_EQ(first.departureSound, "depart");
    EXPECT_EQ(first.reopenProbability, 0.05);
    EXPECT_EQ(first.stuckTime, 10);
    const Station& last = map.stations[1];
    EXPECT_EQ(last.name, "東京");
    EXPECT_TRUE(last.terminal);
    EXPECT_FALSE(last.departure.has_value());
    EXPECT_FALSE(last.holdsSignal);
    EXPECT_EQ(last.where.line, 4);
    EXPECT_TRUE(map.warnings.kept.empty());
}

TEST(Warnings, TextThatIsNotUtf8IsReadWithAWarningAtItsLine) {
    const MapFile map = ParseMap(H() + "100;\n# \x95\x5C\n200;", "map.txt", 0);
    EXPECT_EQ(map.end, 200);
    ASSERT_EQ(map.warnings.kept.size(), 1U);
    EXPECT_EQ(map.warnings.kept[0].Message(),
              "map.txt:3: the text is not UTF-8, and its faulty bytes are read as U+FFFD (a Shift_JIS file names its "
              "encoding in the header, as in 'BveTs Map 2.02:shift_jis')");
}

TEST(Warnings, PastTheLimitTheyAreOnlyCounted) {
    std::string text = H();
    for (size_t i = 0; i < MaxWarnings + 5; ++i) {
        text += "Beacon.Pot(1, 0, 0);\n";
    }
    const MapFile map = ParseMap(text, "map.txt", 0);
    EXPECT_EQ(map.warnings.kept.size(), MaxWarnings);
    EXPECT_EQ(map.warnings.dropped, 5);
}

TEST(Statements, EveryKnownNameIsReadAndNoneIsWarnedOf) {
    std::set<std::string> names;
    std::string text = H() + "Station.Load('stations.txt');\n";
    for (const std::string_view name : KnownStatements()) {
        EXPECT_TRUE(names.insert(std::string(name)).second) << name << " twice";
        const size_t dot = name.find('.');
        const std::string element(name.substr(0, dot));
        const std::string rest(name.substr(dot));
        if (name == "Station.Load") {
            continue;
        }
        const std::string arguments = name == "Station.Put"      ? "1, -1, 1"
                                      : name == "Beacon.Put"     ? "1, 0, 0"
                                      : name == "SpeedLimit.End" ? ""
                                      : name == "PreTrain.Pass"  ? "'10:00:00'"
                                                                 : "1";
        text += element;
        text += "['sta1']";
        text += rest;
        text += "(";
        text += arguments;
        text += ");\n";
    }
    const std::string path = Fixture("statements.txt");
    const MapFile map = ParseMap(text, path, 0);
    EXPECT_TRUE(map.warnings.kept.empty()) << map.warnings.kept.at(0).Message();
    EXPECT_EQ(map.skippedCount +
                  static_cast<int64_t>(map.sections.size() + map.signalSpeeds.size() + map.beacons.size() +
                                       map.signals.size() + map.stops.size() + map.limits.size() + map.preTrain.size()),
              static_cast<int64_t>(KnownStatements().size() - 1));
}

}  // namespace
}  // namespace cabatc::route::bve5
