// What the CSV route reader makes of the track's commands: sections and
// signals, beacons and transponders, stations, stops, limits, Route.Change.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "route/preprocess.h"
#include "route/route_file.h"
#include "route/route_test_support.h"

namespace cabatc::route {
namespace {

// ---- sections and signals

struct SignalCase {
    // Written without its position: the test puts "0," before it, so a row must not bring one.
    const char* command;
    // Compared whole with the section's vector, so the order and the number of aspects count as
    // well as their values.
    std::vector<int32_t> aspects;
    // googletest finds this by argument-dependent lookup and names a failing row by its command.
    // Without it the row would be printed as raw bytes.
    friend void PrintTo(const SignalCase& row, std::ostream* os) { *os << row.command; }
};

class Signals : public testing::TestWithParam<SignalCase> {};

// Runs once for each row below. A signal command alone must make one section, with the aspects its
// type gives and the signal flag set.
TEST_P(Signals, TypeGivesItsAspects) {
    const SignalCase& row = GetParam();
    const RouteFile route = Parse(std::string("0,") + row.command);
    // ASSERT ends the test here if the section is missing. With EXPECT the next lines would index
    // an empty vector.
    ASSERT_EQ(route.sections.size(), 1U);
    EXPECT_EQ(route.sections[0].aspects, row.aspects);
    EXPECT_TRUE(route.sections[0].hasSignal);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sections, Signals,
    testing::Values(SignalCase{"Track.Signal 2", {0, 2}}, SignalCase{"Track.Signal -2", {0, 4}},
                    SignalCase{"Track.Signal", {0, 4}}, SignalCase{"Track.Sig 3;;-3;5", {0, 2, 4}},
                    SignalCase{"Track.Signal(4)", {0, 1, 2, 4}}, SignalCase{"Track.Signal -4", {0, 2, 3, 4}},
                    SignalCase{"Track.Signal 5", {0, 1, 2, 3, 4}}, SignalCase{"Track.Sig -5", {0, 2, 3, 4, 5}},
                    SignalCase{"Track.Signal 6", {0, 1, 2, 3, 4, 5}}));
// clang-format on

TEST(Sections, SectionsCarryTheirAspectsAndSigFMakesNone) {
    const RouteFile route = Parse(
        "Options.SectionBehavior 1\n"
        "0,Track.Section 0;2;4\n"
        "200,Track.SigF 0;1;-3;4\n"
        "400,Track.Section(0;1;3;5)\n");
    EXPECT_EQ(route.sectionBehavior, SectionBehavior::Simplified);
    // Three track commands but two sections: the SigF at 200 adds none, so index 1 is the section
    // at 400.
    ASSERT_EQ(route.sections.size(), 2U);
    EXPECT_EQ(route.sections[0].aspects, (std::vector<int32_t>{0, 2, 4}));
    // The SigF at 200 stands in this section but names the first one after it, so its signal is
    // not this section's.
    EXPECT_FALSE(route.sections[0].hasSignal);
    EXPECT_EQ(route.sections[1].at, 400);
    EXPECT_EQ(route.sections[1].aspects, (std::vector<int32_t>{0, 1, 3, 5}));
    EXPECT_EQ(route.sections[1].line, 4);
    EXPECT_EQ(Parse("Options.SectionBehavior 0").sectionBehavior, SectionBehavior::Default);
    // Empty text must give the same behavior as a written 0, so the option's default is tested
    // apart from its parsing.
    EXPECT_EQ(Parse("").sectionBehavior, SectionBehavior::Default);
}

// Track.Section with Track.SigF is a signal, as Track.Signal is: the picture
// stands on the section it names, 0 the one it stands in, n the n-th after
// it, whether that section comes before or after it in the text.
TEST(Sections, SigFDrawsTheSignalOfTheSectionItNames) {
    // With Track lets the lines below begin at the dot: ".Section" is Track.Section.
    const RouteFile route = Parse(
        "With Track\n"
        "0,.Section 0;4\n"
        "1000,.Section 0;2;4,.SigF 3;0;-3;-1\n"
        "1900,.SigF 3;2;-3;-1\n"
        "2000,.Section 0;4\n"
        "3000,.Section 0;4\n"
        "3500,.SigF 3;5\n");  // past the last section: nothing
    ASSERT_EQ(route.sections.size(), 4U);
    // Gathering the flags lets one comparison check every section, so a signal drawn on a wrong
    // section shows as well as one left out.
    std::vector<bool> signals;
    for (const Section& section : route.sections) {
        signals.push_back(section.hasSignal);
    }
    // Sections stand at 0, 1000, 2000 and 3000. The SigF at 1000 names 0, its own section, index
    // 1. The one at 1900 is still in index 1 and names 2, so index 3. The one at 3500 is in index
    // 3 and names 5, index 8, which does not exist.
    EXPECT_EQ(signals, (std::vector<bool>{false, true, false, true}));
    // The SigF that points past the last section has no effect, yet it must not count as a skipped
    // command.
    EXPECT_EQ(route.skippedCount, 0);
}
// ---- beacons and transponders

struct BeaconCase {
    const char* command;
    int32_t type;
    // For Track.Beacon the third argument decides: 0 or more is Relative, -1 is NextRed, and an
    // empty or unwritten one is Missing. The transponder rows are all Relative, even with the
    // argument left out.
    SectionReference reference;
    // Stays 0 when the reference is NextRed or Missing. A transponder counts signals from 0, so
    // its section is one more than the number written: signal 2 gives section 3.
    int32_t section;
    // The fourth argument of Track.Beacon but the third of Track.Transponder, and 0 when not
    // written.
    int32_t optional;
    bool transponder;
    friend void PrintTo(const BeaconCase& row, std::ostream* os) { *os << row.command; }
};

class Beacons : public testing::TestWithParam<BeaconCase> {};

TEST_P(Beacons, ReferToTheirSection) {
    const BeaconCase& row = GetParam();
    const RouteFile route = Parse(std::string("250,") + row.command);
    ASSERT_EQ(route.beacons.size(), 1U);
    const Beacon& beacon = route.beacons[0];
    // A position other than 0 shows that it is read from the text and is not just a default.
    EXPECT_EQ(beacon.at, 250);
    EXPECT_EQ(beacon.type, row.type);
    EXPECT_EQ(beacon.reference, row.reference);
    EXPECT_EQ(beacon.section, row.section);
    EXPECT_EQ(beacon.optional, row.optional);
    EXPECT_EQ(beacon.transponder, row.transponder);
}

using enum SectionReference;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Beacon, Beacons,
    testing::Values(
        BeaconCase{"Track.Beacon 20;-1;0;5", 20, Relative, 0, 5, false},
        BeaconCase{"Track.Beacon 20;-1;1;-7", 20, Relative, 1, -7, false},
        BeaconCase{"Track.Beacon(31;0;3;1000)", 31, Relative, 3, 1000, false},
        BeaconCase{"Track.Beacon 44;-1;-1;2", 44, NextRed, 0, 2, false},
        BeaconCase{"Track.Beacon 44;-1;;2", 44, Missing, 0, 2, false},
        BeaconCase{"Track.Beacon 44", 44, Missing, 0, 0, false},
        // Signal 0 is the upcoming signal: section 1.
        BeaconCase{"Track.Transponder 0", 0, Relative, 1, 0, true},
        BeaconCase{"Track.Tr 1;0;-1", 1, Relative, 1, -1, true},
        BeaconCase{"Track.Transponder 3;2;0", 3, Relative, 3, 0, true},
        BeaconCase{"Track.Tr 4;1;-1;0;0", 4, Relative, 2, -1, true},
        // The immediate stop transponder's Optional is a car count, which the command leaves at 0.
        BeaconCase{"Track.Transponder 2;0;-1", 2, Relative, 1, 0, true},
        // The ATS-SN and ATS-P commands are the transponders Tr 0;0;0 and Tr 3;0;0.
        BeaconCase{"Track.AtsSn", 0, Relative, 1, 0, true},
        BeaconCase{"Track.AtsP", 3, Relative, 1, 0, true}));
// clang-format on

// ---- stations, stops and limits

TEST(Stations, TimesKindsAndForcedRed) {
    const RouteFile route = Parse(
        "0,Track.Sta A;;10.0000;;L;0\n"
        "1000,Track.Sta B;10.0230;10.03;;R;1;;;25\n"
        "2000,Track.Sta C;P;;;;1\n"
        "3000,Track.Sta D;D;;;N;1\n"
        "4000,Track.Sta E;10.1545;T;;B;1\n"
        "5000,Track.Sta F;11;=\n");
    ASSERT_EQ(route.stations.size(), 6U);
    const Station& a = route.stations[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_FALSE(a.arrival.has_value());
    // Times are seconds from midnight: 10.0000 is 10 * 3600 = 36000.
    EXPECT_EQ(a.departure, 36000);
    EXPECT_EQ(a.doors, -1);
    // The duration is not written for this station, so this is the default of 15 s. Station B
    // writes 25.
    EXPECT_EQ(a.stopDuration, 15);
    EXPECT_FALSE(a.forcedRed || a.passed || a.dummy || a.terminal);
    const Station& b = route.stations[1];
    EXPECT_EQ(b.at, 1000);
    // 10.0230 is 10:02:30, so 36000 + 2 * 60 + 30 = 36150.
    EXPECT_EQ(b.arrival, 36150);
    EXPECT_EQ(b.departure, 36180);  // 10.03 is 10:03:00
    EXPECT_EQ(b.doors, 1);
    EXPECT_TRUE(b.forcedRed);
    EXPECT_EQ(b.stopDuration, 25);
    // P stands where the arrival time would, so this station has a kind instead of a time. D for
    // the next station works the same way.
    EXPECT_TRUE(route.stations[2].passed);
    EXPECT_TRUE(route.stations[2].forcedRed);
    EXPECT_TRUE(route.stations[3].dummy);
    EXPECT_EQ(route.stations[3].doors, 0);
    const Station& e = route.stations[4];
    EXPECT_TRUE(e.terminal && e.forcedRed);
    // 10.1545 is 10:15:45, so 36000 + 900 + 45 = 36945.
    EXPECT_EQ(e.arrival, 36945);
    // A bare T fills the departure's place without a time. It sets terminal and must leave the
    // departure empty, not 0, which would be midnight.
    EXPECT_FALSE(e.departure.has_value());
    // "=" as the departure marks a terminal just as T does.
    EXPECT_TRUE(route.stations[5].terminal);
    EXPECT_EQ(route.stations[5].arrival, 39600);
}

// Every form of Track.Sta's arrival, departure and doors, and the short
// form Track.Station with the values it implies: both doors and 15 s.
struct StationCase {
    // Every row must name its station A, since the test checks that name for all of them.
    const char* command;
    bool passed;
    std::optional<double> arrival;
    std::optional<double> departure;
    bool terminal;
    // An index into the route's stations, from 0. J:4 gives 4 as written, while C gives the
    // station after its own: the tested one is index 1, so 2.
    std::optional<int32_t> jumpTo;
    // -1 is left, 1 is right. 0 stands for both sides as well as for none, so it has to be read
    // together with opensDoors.
    int32_t doors;
    // Tells the two meanings of doors 0 apart: B gives 0 and true, N or an unwritten argument of
    // Track.Sta gives 0 and false.
    bool opensDoors;
    bool forcedRed;
    double stopDuration;
    friend void PrintTo(const StationCase& row, std::ostream* os) { *os << row.command; }
};

class StationForms : public testing::TestWithParam<StationCase> {};

TEST_P(StationForms, ReadAsTheFormatDocumentsThem) {
    const StationCase& row = GetParam();
    // A station before this one: C moves the train to the one after it.
    const RouteFile route =
        Parse(std::string("0,Track.Sta Z;;9.0000;;1,Track.Stop\n100,") + row.command + ",Track.Stop");
    ASSERT_EQ(route.stations.size(), 2U);
    const Station& station = route.stations[1];
    EXPECT_EQ(station.name, "A");
    EXPECT_EQ(station.passed, row.passed);
    // Two empty optionals are equal, but an empty one differs from any time, so a row with nullopt
    // fails if a time of 0 is stored.
    EXPECT_EQ(station.arrival, row.arrival);
    EXPECT_EQ(station.departure, row.departure);
    EXPECT_EQ(station.terminal, row.terminal);
    EXPECT_EQ(station.jumpTo, row.jumpTo);
    EXPECT_EQ(station.doors, row.doors);
    EXPECT_EQ(station.opensDoors, row.opensDoors);
    EXPECT_EQ(station.forcedRed, row.forcedRed);
    EXPECT_EQ(station.stopDuration, row.stopDuration);
    // The right values are not enough: a form that is read correctly but draws a warning fails
    // too.
    EXPECT_TRUE(route.warnings.empty());
}

// 36120 and 36180 s. The rows write these times as 10.02 or 10.0200 and 10.03, since seconds may
// be left out.
constexpr double T1002 = 10 * 3600 + 2 * 60;
constexpr double T1003 = 10 * 3600 + 3 * 60;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stations, StationForms,
    testing::Values(
        StationCase{"Track.Sta A;S", false, std::nullopt, std::nullopt, false, std::nullopt, 0, false, false, 15},
        StationCase{"Track.Sta A;S:10.0200;10.03;;1", false, T1002, T1003, false, std::nullopt, 1, true, false, 15},
        StationCase{"Track.Sta A;s:10.02", false, T1002, std::nullopt, false, std::nullopt, 0, false, false, 15},
        StationCase{"Track.Sta A;B;;;L", true, std::nullopt, std::nullopt, false, std::nullopt, -1, true, false, 15},
        StationCase{"Track.Sta A;10.0200;C;;R", false, T1002, std::nullopt, false, 2, 1, true, false, 15},
        StationCase{"Track.Sta A;;C:10.03;;B", false, std::nullopt, T1003, false, 2, 0, true, false, 15},
        StationCase{"Track.Sta A;;J:0;;N", false, std::nullopt, std::nullopt, false, 0, 0, false, false, 15},
        StationCase{"Track.Sta A;;J:4:10.03;;0;1;;;30", false, std::nullopt, T1003, false, 4, 0, false, true, 30},
        StationCase{"Track.Sta A;;T:10.03;;-1;1", false, std::nullopt, T1003, true, std::nullopt, -1, true, true, 15},
        StationCase{"Track.Station A", false, std::nullopt, std::nullopt, false, std::nullopt, 0, true, false, 15},
        StationCase{"Track.Station A;S:10.02;10.03;1;1;x.wav", false, T1002, T1003, false, std::nullopt, 0, true,
                    true, 15},
        StationCase{"Track.Station(A;P;;1)", true, std::nullopt, std::nullopt, false, std::nullopt, 0, true, true,
                    15}));
// clang-format on

TEST(Stations, StopsBelongToTheLastStationBeforeThem) {
    const RouteFile route = Parse(
        "Options.UnitOfLength 20;1\n"
        "90,Track.Stop 1\n"  // no station yet: read past
        "100,Track.Sta A\n"
        "120,Track.Stop 1;2;1:5;4\n"
        "130,Track.Stop(1;;;6)\n"
        "500,Track.Sta B\n"
        "520,Track.Stop 1;0;0\n");
    ASSERT_EQ(route.stations.size(), 2U);
    const std::vector<StopPoint>& stops = route.stations[0].stops;
    // The stops at 120 and 130 come after A and before B, so both are A's. The one at 520 is B's.
    ASSERT_EQ(stops.size(), 2U);
    EXPECT_EQ(stops[0].at, 120);
    // A plain number takes the last factor of UnitOfLength, here 1, so 2 is 2 m and not 40 m.
    EXPECT_EQ(stops[0].backwardTolerance, 2);
    EXPECT_EQ(stops[0].forwardTolerance, 25);  // 1 unit of 20 m and 5 m
    EXPECT_EQ(stops[0].cars, 4);
    // Both tolerances are left empty in "Track.Stop(1;;;6)", and an empty one means 5 m.
    EXPECT_EQ(stops[1].backwardTolerance, 5);
    EXPECT_EQ(stops[1].forwardTolerance, 5);
    EXPECT_EQ(stops[1].cars, 6);
    ASSERT_EQ(route.stations[1].stops.size(), 1U);
    // A written 0 stays 0 and is not taken for an empty argument, which would give 5.
    EXPECT_EQ(route.stations[1].stops[0].forwardTolerance, 0);
    // The key is the command in lower case, though the text has Track.Stop. The count is the one
    // stop at 90, before any station.
    EXPECT_EQ(route.skipped.at("track.stop"), 1);
}

TEST(Limits, TakeTheUnitOfSpeedInForceWhereTheyAreWritten) {
    const RouteFile route = Parse(
        "0,Track.Limit 100\n"
        "Options.UnitOfSpeed 1.609344\n"
        "1000,Track.Limit 50;1;0\n"
        "2000,Track.Limit\n");
    ASSERT_EQ(route.limits.size(), 3U);
    // Written before the Options line, so it keeps factor 1. A unit applied to the whole route at
    // the end would break this.
    EXPECT_EQ(route.limits[0].speed, 100);
    // 50 * 1.609344 = 80.4672. The product is rounded in binary, so the comparison allows for the
    // last few bits.
    EXPECT_DOUBLE_EQ(route.limits[1].speed, 80.4672);
    EXPECT_EQ(route.limits[2].speed, 0);  // no limit
    // Each keeps the unit it was written in, to be shown in it.
    EXPECT_EQ(route.limits[0].unit, 1.0);
    EXPECT_EQ(route.limits[1].unit, 1.609344);
}

// ---- Route.Change

struct ChangeCase {
    // The whole route text, with nothing put before it, so a row can span lines as the With Route
    // one does.
    const char* text;
    // Empty when the route has no Route.Change. No number could stand for that, since -1 and 0 are
    // both modes a route can write.
    std::optional<int32_t> startMode;
    friend void PrintTo(const ChangeCase& row, std::ostream* os) { *os << row.text; }
};

class RouteChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(RouteChange, KeepsTheStartModeAsWritten) {
    const ChangeCase& row = GetParam();
    EXPECT_EQ(Parse(row.text).startMode, row.startMode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Route, RouteChange,
                         testing::Values(ChangeCase{"Route.Change -1", -1}, ChangeCase{"Route.Change 0", 0},
                                         ChangeCase{"With Route\n.Change(1)", 1},
                                         ChangeCase{"Route.Comment x", std::nullopt}));
// clang-format on

}  // namespace
}  // namespace cabatc::route
