// The BVE 5/6 map reader's refusals: the exact message of each, with the
// file and line of the fault, in the map itself or in a file it includes, and
// the limit on what a map may produce.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "route/bve5/map_file.h"

namespace cabatc::route::bve5 {
namespace {

// Checks what the map reader says when it refuses a map. Rows of two tables run through a
// parameterized test apiece: one hands a text held in memory to ParseMap, the other has LoadMap
// read a fixture from disk, and both catch the RouteError and compare its whole text with the
// row's message. A separate test covers the total a map may produce, where the line of the refusal
// is left open. The tests share nothing but the path of the test data folder, which the build must
// define as a string literal, so their order does not matter.
constexpr std::string_view TestData = CABATC_BVE5_TESTDATA;

// Joined with a plain '/', the spelling the expected messages use, since the reader puts the path
// it was given in front of the line number. Another way of joining would fail the include rows.
std::string Fixture(std::string_view name) { return std::string(TestData) + "/" + std::string(name); }

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores. The text is a std::string and not a literal because some rows
// are built at run time, such as the 300 parentheses around a 1.
struct RefusedMap {
    const char* name;
    std::string text;  // the whole file, header and all
    // All of what(), not a part of it: one changed word, or another line number, fails the row.
    std::string message;
    // googletest finds this friend by argument-dependent lookup. Without it a failure would dump
    // the raw bytes of the struct, with pointers that change from run to run.
    friend void PrintTo(const RefusedMap& row, std::ostream* os) { *os << row.name; }
};

// Adds nothing to TestWithParam, which supplies GetParam(); the type ties the test body to the
// table that instantiates it.
class MalformedMaps : public testing::TestWithParam<RefusedMap> {};

// A row passes only if ParseMap throws a RouteError with the exact text. Another type of exception
// is not caught here, and googletest reports it as a failure.
TEST_P(MalformedMaps, AreRefusedWithFileLineAndWhatIsWrong) {
    const RefusedMap& row = GetParam();
    try {
        // The path is a bare name, so messages begin 'map.txt:LINE:', and the rows that ask for
        // 'nowhere.txt' look in the working directory, where no such file may exist.
        ParseMap(row.text, "map.txt", 0);
        // Reached when ParseMap returns. FAIL() records the failure and returns from the test
        // body; by default it does not throw, so the catch below plays no part.
        FAIL() << "read without an error";
    } catch (const RouteError& error) {
        EXPECT_EQ(std::string(error.what()), row.message);
    }
}

std::string H() { return "BveTs Map 2.02\n"; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Refusals, MalformedMaps,
    testing::Values(
        RefusedMap{"NoHeader", "0;\n", "map.txt:1: no header: a map file begins with 'BveTs Map 2.02'"},
        RefusedMap{"NotAMap", "BveTs Station List 2.00\n", "map.txt:1: no header: a map file begins with 'BveTs Map 2.02'"},
        RefusedMap{"NoVersion", "BveTs Map\n", "map.txt:1: the header 'BveTs Map' is not that of a map file ('BveTs Map 2.02')"},
        RefusedMap{"FutureVersion", "BveTs Map 3.00\n0;",
                   "map.txt:1: version 3.00 of a map file is not one this reader knows (1.00 to 2.02)"},
        RefusedMap{"UnknownEncoding", "BveTs Map 2.02:euc-kr\n",
                   "map.txt:1: encoding 'euc-kr' is not one this reader knows (UTF-8, Shift_JIS or ISO-8859-1)"},
        RefusedMap{"BlankBesideTheColon", "BveTs Map 2.02 :shift_jis\n",
                   "map.txt:1: a blank beside the header's colon: it is written 'BveTs Map 2.02:shift_jis'"},
        RefusedMap{"NoClosingSemicolon", H() + "100;\nBeacon.Put(1, 0, 0)\n# the end\n",
                   "map.txt:3: a statement without its closing ';'"},
        RefusedMap{"NoClosingQuote", H() + "Station.Load('a.txt);\n'b';", "map.txt:2: a string without its closing quote"},
        RefusedMap{"StrayCharacter", H() + "\n100 & 2;", "map.txt:3: unexpected character '&'"},
        RefusedMap{"FullWidthCharacter", H() + "Beacon.Put（1, 0, 0);", "map.txt:2: unexpected character '（'"},
        RefusedMap{"TwoValues", H() + "100 200;",
                   "map.txt:2: expected the ';' that ends the statement, found the number 200"},
        RefusedMap{"BareWord", H() + "Beacon.Put(type, 0, 0);", "map.txt:2: 'type' is no value (a string takes single quotes)"},
        RefusedMap{"VariableWithoutValue", H() + "$a = 1;\n$c = $a + $b;", "map.txt:3: $b has no value"},
        RefusedMap{"NegativeDistance", H() + "-5;", "map.txt:2: distance -5 is negative"},
        RefusedMap{"InfiniteDistance", H() + "1 / 0;", "map.txt:2: distance inf is not finite"},
        // The CSV route's bound, and powers as a double holds them: whole
        // powers of ten as the number reads, 2^100 exactly.
        RefusedMap{"DistancePastTheLongestLine", H() + "10000000.5;", "map.txt:2: distance 10000000.5 is past 10000000 m"},
        RefusedMap{"DistanceOfTenTo302", H() + "pow(10, 302);", "map.txt:2: distance 1e+302 is past 10000000 m"},
        RefusedMap{"DistanceOfTenTo305", H() + "pow(10, 305);", "map.txt:2: distance 1e+305 is past 10000000 m"},
        RefusedMap{"DistanceOfTwoTo100", H() + "pow(2, 100);",
                   "map.txt:2: distance 1.2676506002282294e+30 is past 10000000 m"},
        RefusedMap{"DistanceOfTenTo309", H() + "pow(10, 309);", "map.txt:2: distance inf is not finite"},
        RefusedMap{"DistanceNotANumber", H() + "$x = 5 % 0; $x;", "map.txt:2: distance nan is not finite"},
        RefusedMap{"DistanceOfAString", H() + "'abc';", "map.txt:2: a distance is a number, not 'abc'"},
        RefusedMap{"DistanceOfNull", H() + "null;", "map.txt:2: a distance is a number, not null"},
        RefusedMap{"UnknownFunction", H() + "sqr(4);", "map.txt:2: unknown function sqr (did you mean sqrt?)"},
        RefusedMap{"FunctionArguments", H() + "pow(2);", "map.txt:2: pow takes 2 arguments, not 1"},
        RefusedMap{"RandArguments", H() + "rand(1, 2);", "map.txt:2: rand takes 0 or 1 arguments, not 2"},
        RefusedMap{"FunctionOfAString", H() + "sqrt('4');", "map.txt:2: sqrt takes numbers, not '4'"},
        RefusedMap{"SubtractingFromAString", H() + "$a = 'a' - 1;", "map.txt:2: '-' takes numbers, not 'a'"},
        RefusedMap{"AddingNull", H() + "$a = null + 'x';", "map.txt:2: '+' takes numbers or strings, not null"},
        RefusedMap{"UnclosedParenthesis", H() + "$a = (1 + 2;",
                   "map.txt:2: expected ')', found the end of the statement"},
        RefusedMap{"UnclosedArguments", H() + "Beacon.Put(1, 0, 0;",
                   "map.txt:2: expected ',' or ')', found the end of the statement"},
        RefusedMap{"EmptyArgument", H() + "Beacon.Put(1, , 0);", "map.txt:2: expected a value, found ','"},
        RefusedMap{"NoParentheses", H() + "SpeedLimit.End;",
                   "map.txt:2: expected '(' and the arguments of SpeedLimit.End, found the end of the statement"},
        RefusedMap{"KeyOnASubElement", H() + "Track['a'].X['b'].Interpolate(1);",
                   "map.txt:2: a key follows only the element's name, as in Track['x'].X.Interpolate"},
        RefusedMap{"NoFunction", H() + "Station['a'](1);",
                   "map.txt:2: Station[...] names no function, as in Station['a'].Put(...)"},
        RefusedMap{"NullKey", H() + "Signal[null].Put(0);", "map.txt:2: Signal[null]: a key is a string or a number"},
        RefusedMap{"BeaconArguments", H() + "Beacon.Put(1, 0);",
                   "map.txt:2: Beacon.Put takes 3 arguments (type, section, sendData), not 2"},
        RefusedMap{"BeaconTypeNotWhole", H() + "Beacon.Put(\n1.5,\n0,\n0);", "map.txt:2: Beacon.Put: type 1.5 is not a whole number"},
        RefusedMap{"BeaconSectionBelowMinusOne", H() + "Beacon.Put(1, -2, 0);",
                   "map.txt:2: Beacon.Put: section -2 is not a whole number of -1 or more"},
        RefusedMap{"BeaconDataPastInt32", H() + "Beacon.Put(1, 0, 2147483648);",
                   "map.txt:2: Beacon.Put: sendData 2147483648 is not a whole number"},
        RefusedMap{"BeaconDataNull", H() + "Beacon.Put(1, 0, null);", "map.txt:2: Beacon.Put: sendData null is not a whole number"},
        RefusedMap{"SectionWithoutSignals", H() + "Section.Begin();",
                   "map.txt:2: Section.Begin takes 1 or more arguments (s0, s1, ..., sN), not 0"},
        RefusedMap{"SectionNegativeIndex", H() + "Section.BeginNew(0, -1);",
                   "map.txt:2: Section.BeginNew: signal index -1 is not a whole number of 0 or more"},
        RefusedMap{"SpeedOfAString", H() + "Section.SetSpeedLimit(0, 'fast');",
                   "map.txt:2: Section.SetSpeedLimit: speed 'fast' is not a number"},
        RefusedMap{"NegativeSpeed", H() + "Signal.SpeedLimit(-1);", "map.txt:2: Signal.SpeedLimit: speed -1 is negative"},
        RefusedMap{"SignalWithoutKey", H() + "Signal.Put(0);",
                   "map.txt:2: Signal.Put: no key: it is written as Signal[key].Put(...)"},
        RefusedMap{"StopWithoutKey", H() + "Station.Put(1, -5, 5);",
                   "map.txt:2: Station.Put: no key: it is written as Station[key].Put(...)"},
        RefusedMap{"StopWithoutAStationList", H() + "0;\nStation['a'].Put(1, -5, 5);",
                   "map.txt:3: Station['a'].Put: no station list is loaded (Station.Load)"},
        RefusedMap{"StopMarginsSwapped", H() + "Station['a'].Put(1, 5, -5);",
                   "map.txt:2: Station.Put: margin1 5 is above 0: it is the margin behind the stop"},
        RefusedMap{"StopDoor", H() + "Station['a'].Put(2, -5, 5);",
                   "map.txt:2: Station.Put: door 2 is not a whole number from -1 to 1"},
        RefusedMap{"StationListNotAString", H() + "Station.Load(1);", "map.txt:2: Station.Load: file 1 is not a string"},
        RefusedMap{"MissingStationList", H() + "Station.Load('nowhere.txt');", "map.txt:2: cannot read nowhere.txt"},
        RefusedMap{"LimitOfZero", H() + "SpeedLimit.Begin(0);",
                   "map.txt:2: SpeedLimit.Begin: speed 0 is not above 0 (SpeedLimit.End() ends a limit)"},
        RefusedMap{"LimitEndWithASpeed", H() + "SpeedLimit.End(1);", "map.txt:2: SpeedLimit.End takes 0 arguments, not 1"},
        RefusedMap{"PreTrainTime", H() + "PreTrain.Pass('25:61:00');",
                   "map.txt:2: PreTrain.Pass: time '25:61:00' is not HH:MM:SS"},
        RefusedMap{"PreTrainNegative", H() + "PreTrain.Pass(-1);", "map.txt:2: PreTrain.Pass: time -1 is negative"},
        RefusedMap{"IncludeOfANumber", H() + "include 5;", "map.txt:2: include takes a file's name as a string, not 5"},
        RefusedMap{"MissingInclude", H() + "include 'nowhere.txt';", "map.txt:2: cannot read nowhere.txt"},
        RefusedMap{"NestedTooDeep", H() + std::string(300, '(') + "1" + std::string(300, ')') + ";",
                   "map.txt:2: an expression nested deeper than 256"},
        RefusedMap{"MinusSignsTooDeep", H() + std::string(300, '-') + "1;", "map.txt:2: an expression nested deeper than 256"},
        RefusedMap{"StatementTooLong", H() + "$a = '" + std::string(300 << 10, 'x') + "';",
                   "map.txt:2: a statement runs past 256 KiB"},
        RefusedMap{"StringTooLong", H() + "$a = '" + std::string(200 << 10, 'x') + "';\n$b = $a + $a;",
                   "map.txt:3: a string grows past 256 KiB"},
        // 200 kB passed 20,000 times to a statement read past: 4 GB of copies.
        RefusedMap{"VariablesPassedOverAndOver",
                   [] {
                       // Both statements stay under the 256 KiB allowed for one: the first is
                       // about 200 kB, the second about 80 kB, so what is refused is the total. At
                       // 200,000 bytes an argument, 64 MiB (67,108,864 bytes) is passed at about
                       // the 336th.
                       std::string text = H() + "$a = '" + std::string(200000, 'x') + "';\nCurve.Begin($a";
                       // Starts at 1 because the first argument is already written above, which
                       // makes 20,000 in all.
                       for (int i = 1; i < 20000; ++i) {
                           text += ", $a";
                       }
                       // The call is closed properly, so the total is the one thing left to
                       // refuse.
                       return text + ");";
                   }(),
                   "map.txt:3: the map grows past 64 MiB"}),
    [](const testing::TestParamInfo<RefusedMap>& row) { return std::string(row.param.name); });
// clang-format on

// Doubling a string of 128 KiB over and over, each copy kept in a variable of
// its own: the map grows past what it may produce long before memory runs out.
TEST(Limits, StringsKeptInVariablesCountAgainstTheMap) {
    // 128 KiB doubled is 262,144 bytes, exactly the 256 KiB one string may have. A longer start
    // would meet the limit on a single string first, as StringTooLong does with 200 KiB, and the
    // total would go untested.
    std::string text = H() + "$a = '" + std::string(128 << 10, 'x') + "';\n";
    // 1,000 sums of 256 KiB come to 250 MiB, and 64 MiB is 256 of them, so the refusal falls about
    // a quarter of the way through. A reader that did not count them would read to the end and
    // reach FAIL().
    for (int i = 0; i < 1000; ++i) {
        // A name of its own for each sum ($v0, $v1, ...) keeps all the values; assigning to one
        // variable would replace the value before.
        text += "$v" + std::to_string(i) + " = $a + $a;\n";
    }
    try {
        ParseMap(text, "map.txt", 0);
        FAIL() << "read without an error";
    } catch (const RouteError& error) {
        // Checks the file and leaves the line open, because the line depends on exactly what the
        // reader counts toward the total.
        EXPECT_EQ(std::string(error.what()).substr(0, 8), "map.txt:");
        EXPECT_NE(std::string(error.what()).find(": the map grows past 64 MiB"), std::string::npos) << error.what();
    }
}

// These rows cannot be texts in memory as in RefusedMap, since they need a second file on disk
// that the first includes or loads.
struct IncludeCase {
    const char* name;
    // Relative to the test data folder. This is the file given to LoadMap; the message may name
    // another, as includes_faulty.txt leads to an error in faulty.txt.
    const char* file;
    std::string message;  // after the testdata folder's path
    friend void PrintTo(const IncludeCase& row, std::ostream* os) { *os << row.name; }
};

// Apart from MalformedMaps because a suite has one parameter type: GetParam() gives an IncludeCase
// here.
class IncludeRefusals : public testing::TestWithParam<IncludeCase> {};

// A fault in an included file is told in that file's name and line.
TEST_P(IncludeRefusals, NameTheFileAndLineWhereTheFaultIs) {
    const IncludeCase& row = GetParam();
    try {
        // A missing fixture is refused too, but with another message, so it fails on the
        // comparison below and cannot pass for the expected fault.
        LoadMap(Fixture(row.file), 0);
        FAIL() << "read without an error";
    } catch (const RouteError& error) {
        // The folder is added here because it differs between builds. It is added once, at the
        // start, so a message that names a second file further on, as in Circular and
        // StationKeyInTwoLists, has to write the folder there itself.
        EXPECT_EQ(std::string(error.what()), std::string(TestData) + "/" + row.message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Includes, IncludeRefusals,
    testing::Values(
        IncludeCase{"Circular", "refused/circular_a.txt",
                    "refused/circular_b.txt:3: circular include of " + std::string(TestData) + "/refused/circular_a.txt"},
        IncludeCase{"FaultInAnIncludedFile", "refused/includes_faulty.txt", "refused/faulty.txt:4: distance -100 is negative"},
        IncludeCase{"IncludedFileWithoutHeader", "refused/includes_headless.txt",
                    "refused/headless.txt:1: no header: a map file begins with 'BveTs Map 2.02'"},
        IncludeCase{"StationKeyInTwoLists", "refused/two_lists.txt",
                    "refused/stations_again.txt:2: station key 'STA1' is given twice (first " + std::string(TestData) +
                        "/stations.txt:3)"},
        IncludeCase{"StopOfAStationNotInTheList", "refused/unknown_station.txt",
                    "refused/unknown_station.txt:3: Station['sta9'].Put: no station 'sta9' in the station list"}),
    [](const testing::TestParamInfo<IncludeCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace cabatc::route::bve5
