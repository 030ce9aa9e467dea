// The CSV route reader's refusals: the exact message of each, with its file
// and line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "route/preprocess.h"
#include "route/route_file.h"
#include "route/route_test_support.h"
#include "route/train_file.h"

namespace cabatc::route {
namespace {

// ---- refusals

enum class Kind { Route, RouteFile, Train };

// One row of the table: a malformed input and the exact message it must be refused with. The test
// hands the text to the reader that the row's kind names, catches the RouteError and compares its
// whole text, so a row fixes the wording, the file and the line together. To add a case, add a
// RefusalCase to the Malformed list. The test body changes only for a new kind of input.
struct RefusalCase {
    // Becomes the last part of the test's name through the generator at the end of the list.
    // GoogleTest takes only letters, digits and underscores there, and no two rows of the suite
    // may share a name.
    const char* name;
    // Picks the reader and also how the text is understood: Route parses it in memory, RouteFile
    // loads a fixture from disk, and Train parses it as a train.dat.
    Kind kind;
    // A std::string rather than a plain pointer, because one row holds a NUL byte: "0,Track.Limit
    // " is 14 characters, and the bytes 1 and 0 make 16, the length that row passes. A C string
    // would end before the NUL and the second question mark of its message would never appear. The
    // row SubGrowth also builds its text at run time.
    std::string text;     // the text, or with RouteFile the fixture's name
    std::string message;  // {dir} is the fixtures' folder
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it
    // the struct would be shown as raw bytes. The name alone is enough to find the row, and it
    // keeps the control characters and long texts of some rows out of the output.
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.name; }
};

// Empty, as the rows need no common set-up. It only ties the parameter type to the suite, and the
// rows come from the Malformed instantiation below.
class Refusals : public testing::TestWithParam<RefusalCase> {};

// Runs one row: completes the expected message, gives the text to its reader and requires a
// RouteError that says exactly that. Route and train readers throw the same type, so one handler
// serves both. An exception of another type is not caught here, and GoogleTest reports it as a
// failure of the test.
TEST_P(Refusals, NameTheFileTheLineAndTheFault) {
    const RefusalCase& row = GetParam();
    // A copy, since the parameter is const and the placeholder has to be filled in before the
    // comparison.
    std::string message = row.message;
    // A message may name two files, as IncludeUnreadable does with the including file and the one
    // not found, so each placeholder is replaced and not just the first. The search goes on from
    // where the folder was put in, which relies on the folder's own path not containing the
    // placeholder.
    for (size_t at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}", at)) {
        // 5 is the length of the placeholder "{dir}" and has to change with it.
        message.replace(at, 5, std::string(TestData));
    }
    // The results are cast to void because a row is only about the refusal. What a reader returns
    // for good text is tested elsewhere.
    try {
        // Errors that involve a second file, such as a circular $Include or an offset that carries
        // a position too far, need real files, so those rows name a fixture and go through
        // LoadRoute. Its seed is fixed at 0 to keep any random choice the same from run to run.
        // Other route rows are short enough to stand in the table as text.
        if (row.kind == Kind::Train) {
            (void)ParseTrain(row.text, "train.dat");
        } else if (row.kind == Kind::RouteFile) {
            (void)LoadRoute(Fixture(row.text), 0);
        } else {
            (void)Parse(row.text);
        }
        // Reached only when the reader returned without throwing. Without this line a row whose
        // text is accepted would pass, as the comparison stands in the handler alone.
        ADD_FAILURE() << "taken";
    } catch (const RouteError& error) {
        // The whole message is compared and not a part of it. A changed line number, a lost hint
        // about a comma that ends a comment or a reworded reason each fails the row, so a change
        // of wording in a reader has to be made in this table too. One side being a std::string,
        // the characters are compared and not the pointers.
        EXPECT_EQ(error.what(), message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Malformed, Refusals,
    testing::Values(
        RefusalCase{"RouteUnreadable", Kind::RouteFile, "no_such_route.csv",
                    "{dir}/no_such_route.csv:0: cannot read the route file"},
        RefusalCase{"IncludeUnreadable", Kind::RouteFile, "missing_include.csv",
                    "{dir}/missing_include.csv:2: cannot read {dir}/no_such_file.csv"},
        RefusalCase{"IncludeCircular", Kind::RouteFile, "circular_a.csv",
                    "{dir}/circular_b.csv:2: circular $Include of {dir}/circular_a.csv"},
        RefusalCase{"IncludeUnclosed", Kind::Route, "0\n$Include(a.csv", "route.csv:2: $Include without its closing parenthesis"},
        RefusalCase{"IncludeWeight", Kind::Route, "$Include(a.csv;x;b.csv)",
                    "route.csv:1: $Include weight 'x' is not a finite number above 0"},
        RefusalCase{"IncludeWeightsSumPastADouble", Kind::Route, "$Include(a.csv;1e308;b.csv;1e308)",
                    "route.csv:1: $Include: the weights' sum is not a finite number"},
        RefusalCase{"IfWithoutEndIf", Kind::Route, "0\n$If(1)\n$If(0)\n$EndIf()", "route.csv:2: $If without $EndIf"},
        RefusalCase{"EndIfWithoutIf", Kind::Route, "$EndIf()", "route.csv:1: $EndIf without $If"},
        RefusalCase{"ElseAfterElse", Kind::Route, "$If(0)\n$Else()\n$Else()\n$EndIf()",
                    "route.csv:3: $Else after $Else"},
        RefusalCase{"IfCondition", Kind::Route, "$If(yes)\n$EndIf()", "route.csv:1: $If condition 'yes' is not a number"},
        RefusalCase{"IfUnclosed", Kind::Route, "$If(1\n$EndIf()", "route.csv:1: $If without its closing parenthesis"},
        RefusalCase{"ChrUnclosed", Kind::Route, "Track.Sta $Chr(65", "route.csv:1: $Chr without its closing parenthesis"},
        RefusalCase{"ChrCode", Kind::Route, "\n$Chr(7)", "route.csv:2: $Chr(7) is not 10, 13 or 20 to 127"},
        RefusalCase{"RndOrder", Kind::Route, "$Rnd(5;1)",
                    "route.csv:1: $Rnd(5;1) is not two whole numbers, the lower first"},
        RefusalCase{"RndRange", Kind::Route, "$Rnd(0;9999999999)",
                    "route.csv:1: $Rnd(0;9999999999) is not two whole numbers, the lower first"},
        RefusalCase{"SubIndex", Kind::Route, "$Sub(1000000) = 1", "route.csv:1: $Sub index '1000000' is not 0 to 999999"},
        RefusalCase{"SubUnset", Kind::Route, "$Sub(3) = 1\n$Sub(4)", "route.csv:2: $Sub(4) has no value"},
        RefusalCase{"SubGrowth", Kind::Route,
                    "$Sub(0)=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n" + [] {
                        // Builds the rest of the text in a lambda called on the spot, since a row
                        // is a single expression and has no room for a loop. The result is a
                        // std::string, which lets the literal before it be joined with a plain +.
                        std::string lines;
                        for (int i = 0; i < 14; ++i) {
                            // Both calls on the right are replaced by the stored value before the
                            // result is stored again, so each line doubles its length. Fourteen
                            // lines multiply it by 2^14 = 16384, and 16 characters would already
                            // become 262144, which is 256 KiB. That is how a route of a few
                            // hundred bytes could fill the memory without a limit on growth.
                            lines += "$Sub(0)=$Sub(0)$Sub(0)\n";
                        }
                        // Returned by value, so the row owns its text and nothing refers to the
                        // lambda's local string once it has ended.
                        return lines;
                    }(),
                    "route.csv:15: an expression grows past 256 KiB"},
        RefusalCase{"PositionMalformed", Kind::Route, "0\n100m", "route.csv:2: '100m' is not a track position"},
        RefusalCase{"PositionNegative", Kind::Route, "-5,Track.Limit 5", "route.csv:1: track position '-5' is negative"},
        RefusalCase{"PositionFar", Kind::Route, "0\n20000000,Track.Limit 5",
                    "route.csv:2: track position '20000000' is past 10000000 m"},
        RefusalCase{"PositionFarInUnits", Kind::Route, "Options.UnitOfLength 1e300\n1,Track.Limit 5",
                    "route.csv:2: track position '1' is past 10000000 m"},
        RefusalCase{"IncludeOffsetFar", Kind::RouteFile, "include_far.csv",
                    "{dir}/include_far.csv:3: $Include offset 1e+308 m: an offset is at most 10000000 m either way"},
        RefusalCase{"IncludeOffsetBehindTheStart", Kind::RouteFile, "include_behind.csv",
                    "{dir}/leaf.csv:1: track position '10' with the $Include offset -5000 m is -4990 m: "
                    "positions are 0 or more"},
        // A comma ends a comment; what follows it is read, and the error says so.
        RefusalCase{"CommandAfterAComment", Kind::Route, "0, ; the limit, Track.Limit 60 km/h",
                    "route.csv:1: Track.Limit: speed '60 km/h' is not a number of 0 or more "
                    "(a comma ends a comment; the text after it is read as a command)"},
        RefusalCase{"DirectiveAfterAComment", Kind::Route, "; code, $Chr(7)",
                    "route.csv:1: $Chr(7) is not 10, 13 or 20 to 127 "
                    "(a comma ends a comment; the text after it is read as a command)"},
        RefusalCase{"FullWidthDigitNamedInTheRefusal", Kind::Route, "0,Track.Limit \xEF\xBC\x96" "0",
                    "route.csv:1: Track.Limit: speed '\xEF\xBC\x96" "0' is not a number of 0 or more "
                    "(full-width digit U+FF16: numbers are written with the digits 0 to 9)"},
        RefusalCase{"CommandUnclosed", Kind::Route, "0,Track.Beacon(1;0;1;0", "route.csv:1: track.beacon without its closing parenthesis"},
        RefusalCase{"UnitOfLength", Kind::Route, "Options.UnitOfLength 1;chain",
                    "route.csv:1: Options.UnitOfLength: factor 'chain' is not a number"},
        RefusalCase{"UnitOfSpeed", Kind::Route, "Options.UnitOfSpeed 0", "route.csv:1: Options.UnitOfSpeed: '0' is not a number above 0"},
        RefusalCase{"SectionBehavior", Kind::Route, "Options.SectionBehavior 2",
                    "route.csv:1: Options.SectionBehavior: '2' is not 0 or 1"},
        RefusalCase{"RouteChange", Kind::Route, "Route.Change 2", "route.csv:1: Route.Change: '2' is not -1, 0 or 1"},
        RefusalCase{"SectionWithoutAspects", Kind::Route, "0,Track.Section", "route.csv:1: Track.Section without aspects"},
        RefusalCase{"SectionAspect", Kind::Route, "0,Track.Section 0;G",
                    "route.csv:1: Track.Section: aspect 'G' is not a whole number of 0 or more"},
        RefusalCase{"SignalType", Kind::Route, "0,Track.Signal 7",
                    "route.csv:1: Track.Signal: type '7' is not 2, -2, 3, 4, -4, 5, -5 or 6"},
        RefusalCase{"BeaconType", Kind::Route, "\n\n0,Track.Beacon ;0;1;0",
                    "route.csv:3: Track.Beacon: type '' is not a whole number"},
        RefusalCase{"BeaconSection", Kind::Route, "0,Track.Beacon 3;0;-2;0",
                    "route.csv:1: Track.Beacon: section '-2' is not -1 or a whole number of 0 or more"},
        RefusalCase{"BeaconData", Kind::Route, "0,Track.Beacon 3;0;1;1.5",
                    "route.csv:1: Track.Beacon: data '1.5' is not a whole number"},
        RefusalCase{"TransponderType", Kind::Route, "0,Track.Tr 5", "route.csv:1: Track.Transponder: type '5' is not 0 to 4"},
        RefusalCase{"TransponderSignal", Kind::Route, "0,Track.Tr 0;-1",
                    "route.csv:1: Track.Transponder: signal '-1' is not a whole number of 0 or more"},
        RefusalCase{"StationArrival", Kind::Route, "0,Track.Sta A;10:30",
                    "route.csv:1: Track.Sta: arrival '10:30' is not a time, P, L, B, S, S:time or D"},
        RefusalCase{"StationDeparture", Kind::Route, "0,Track.Sta A;;10.61234",
                    "route.csv:1: Track.Sta: departure '10.61234' is not a time, T, =, T:time, C, C:time, J:index or "
                    "J:index:time"},
        RefusalCase{"StationJumpIndex", Kind::Route, "0,Track.Sta A;;J:x",
                    "route.csv:1: Track.Sta: departure 'J:x' is not a time, T, =, T:time, C, C:time, J:index or "
                    "J:index:time"},
        RefusalCase{"ShortStationForcedRed", Kind::Route, "0,Track.Station A;;;2",
                    "route.csv:1: Track.Station: forced red signal '2' is not 0 or 1"},
        // A character that shows as a space is named.
        RefusalCase{"IdeographicSpaceInAPosition", Kind::Route, "100\u3000,Track.Sta A",
                    "route.csv:1: '100\u3000' is not a track position (unexpected character U+3000 (ideographic space))"},
        RefusalCase{"StationForcedRed", Kind::Route, "0,Track.Sta A;;;;;2",
                    "route.csv:1: Track.Sta: forced red signal '2' is not 0 or 1"},
        RefusalCase{"StationDuration", Kind::Route, "0,Track.Sta A;;;;;;;;-3",
                    "route.csv:1: Track.Sta: stop duration '-3' is not a number of 0 or more"},
        RefusalCase{"StopTolerance", Kind::Route, "0,Track.Sta A\n10,Track.Stop 1;-1",
                    "route.csv:2: Track.Stop: backward tolerance '-1' is not a length of 0 or more"},
        RefusalCase{"StopForwardTolerance", Kind::Route, "0,Track.Sta A\n10,Track.Stop 1;1;far",
                    "route.csv:2: Track.Stop: forward tolerance 'far' is not a length of 0 or more"},
        RefusalCase{"LimitSpeed", Kind::Route, "0,Track.Limit fast",
                    "route.csv:1: Track.Limit: speed 'fast' is not a number of 0 or more"},
        RefusalCase{"ControlCharactersShownAsQuestionMarks", Kind::Route, std::string("0,Track.Limit \x01\0", 16),
                    "route.csv:1: Track.Limit: speed '?" "?' is not a number of 0 or more"},
        RefusalCase{"TrainEmpty", Kind::Train, "", "train.dat:1: no version line: not a train.dat"},
        RefusalCase{"TrainVersion", Kind::Train, "BVE9\n#ACCELERATION",
                    "train.dat:1: version 'BVE9' is not that of a train.dat"},
        RefusalCase{"TrainAcceleration", Kind::Train, "OPENBVE\n#ACCELERATION\n1,1,40,60,x",
                    "train.dat:3: acceleration value 'x' is not a number of 0 or more"},
        RefusalCase{"TrainAccelerationCount", Kind::Train, "OPENBVE\n#ACCELERATION\n1,1,40,60",
                    "train.dat:3: an acceleration line is five numbers: a0, a1, v1, v2, e"},
        RefusalCase{"TrainDeceleration", Kind::Train, "OPENBVE\n#PERFORMANCE\n0",
                    "train.dat:3: deceleration '0' is not above 0"},
        RefusalCase{"TrainBrakeType", Kind::Train, "OPENBVE\n#BRAKE\n3", "train.dat:3: brake type '3' is not 0, 1 or 2"},
        RefusalCase{"TrainPowerNotches", Kind::Train, "OPENBVE\n#HANDLE\n0\nfive",
                    "train.dat:4: power notches 'five' is not a whole number from 1 to 255"},
        RefusalCase{"TrainPowerNotchesMany", Kind::Train, "OPENBVE\n#HANDLE\n0\n256",
                    "train.dat:4: power notches '256' is not a whole number from 1 to 255"},
        RefusalCase{"TrainBrakeNotches", Kind::Train, "OPENBVE\n#HANDLE\n0\n5\n0",
                    "train.dat:5: brake notches '0' is not a whole number from 1 to 255"},
        RefusalCase{"TrainMotorCars", Kind::Train, "OPENBVE\n#CAR\n40\n-1",
                    "train.dat:4: number of motor cars '-1' is not a whole number of 0 or more"},
        RefusalCase{"TrainNoCars", Kind::Train, "OPENBVE\n#CAR\n40\n0\n30\n0",
                    "train.dat:6: a train of 0 cars: 1 to 1000 are allowed"},
        RefusalCase{"TrainCarLength", Kind::Train, "OPENBVE\n#CAR\n40\n1\n30\n1\n0 ; m",
                    "train.dat:7: length of a car '0' is not above 0"},
        // Figures that would drive no train: one that rolls backwards, weighs
        // nothing or pulls past any figure a train could give.
        RefusalCase{"TrainRollingResistanceNegative", Kind::Train, "OPENBVE\n#PERFORMANCE\n3\n0.35\n0\n-0.5",
                    "train.dat:6: coefficient of rolling resistance '-0.5' is not a number of 0 or more"},
        RefusalCase{"TrainRollingResistanceHigh", Kind::Train, "OPENBVE\n#PERFORMANCE\n3\n0.35\n0\n0.5",
                    "train.dat:6: coefficient of rolling resistance '0.5' is more than 0.1"},
        RefusalCase{"TrainDragNegative", Kind::Train, "OPENBVE\n#PERFORMANCE\n3\n0.35\n0\n0.0025\n-1.1",
                    "train.dat:7: aerodynamic drag coefficient '-1.1' is not a number of 0 or more"},
        RefusalCase{"TrainStaticFriction", Kind::Train, "OPENBVE\n#PERFORMANCE\n3\n-0.35",
                    "train.dat:4: coefficient of static friction '-0.35' is not a number of 0 or more"},
        RefusalCase{"TrainDecelerationHigh", Kind::Train, "OPENBVE\n#DECELERATION\n1e308",
                    "train.dat:3: deceleration '1e308' is more than 100 km/h/s"},
        RefusalCase{"TrainMotorCarMassZero", Kind::Train, "OPENBVE\n#CAR\n0",
                    "train.dat:3: motor car mass '0' is not above 0"},
        RefusalCase{"TrainTrailerCarMassNegative", Kind::Train, "OPENBVE\n#CAR\n40\n1\n-30",
                    "train.dat:5: trailer car mass '-30' is not above 0"},
        RefusalCase{"TrainCarMassHigh", Kind::Train, "OPENBVE\n#CAR\n1e308",
                    "train.dat:3: motor car mass '1e308' is more than 1000 t"},
        RefusalCase{"TrainCarLengthHigh", Kind::Train, "OPENBVE\n#CAR\n40\n1\n30\n1\n2000",
                    "train.dat:7: length of a car '2000' is more than 100 m"},
        RefusalCase{"TrainAccelerationHigh", Kind::Train, "OPENBVE\n#ACCELERATION\n1e308,1,40,60,2",
                    "train.dat:3: acceleration value '1e308' (a0) is more than 100 km/h/s"},
        RefusalCase{"TrainSpeedHigh", Kind::Train, "OPENBVE\n#ACCELERATION\n1,1,40,1e9,2",
                    "train.dat:3: acceleration value '1e9' (v2) is more than 1000 km/h"},
        RefusalCase{"TrainExponentHigh", Kind::Train, "OPENBVE\n#ACCELERATION\n1,1,40,60,1e300",
                    "train.dat:3: acceleration value '1e300' (e) is more than 10"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace cabatc::route
