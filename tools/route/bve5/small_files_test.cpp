// The BVE 5/6 files beside the map: the header line and the encodings every
// file shares, the station list, the scenario with its weighted choices, the
// vehicle file and its parameters; and the exact message of every refusal.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "route/bve5/as_route.h"
#include "route/bve5/performance_file.h"
#include "route/bve5/scenario_file.h"
#include "route/bve5/station_list.h"
#include "route/bve5/vehicle_file.h"

namespace cabatc::route::bve5 {
namespace {

constexpr std::string_view TestData = CABATC_BVE5_TESTDATA;

std::string Fixture(std::string_view name) { return std::string(TestData) + "/" + std::string(name); }

// ---- the header and the encodings

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string body;  // as UTF-8
    Encoding encoding;
    std::string version;
    friend void PrintTo(const DecodeCase& row, std::ostream* os) { *os << row.name; }
};

class Headers : public testing::TestWithParam<DecodeCase> {};

TEST_P(Headers, DecodeTheTextAsTheyName) {
    const DecodeCase& row = GetParam();
    Warnings warnings;
    const TextFile file = DecodeFile(row.bytes, "file.txt", StationListKind, warnings);
    EXPECT_EQ(file.body, row.body);
    EXPECT_EQ(file.encoding, row.encoding);
    EXPECT_EQ(file.version, row.version);
    EXPECT_TRUE(warnings.kept.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Encodings, Headers,
    testing::Values(
        DecodeCase{"Utf8ByDefault", "BveTs Station List 2.00\na, \xE6\x9D\xB1\n", "a, \xE6\x9D\xB1\n", Encoding::Utf8, "2.00"},
        DecodeCase{"BomAndCarriageReturns", "\xEF\xBB\xBF" "BveTs Station List 2.00:UTF-8 \r\nx\r\n", "x\r\n",
                   Encoding::Utf8, "2.00"},
        // 0x5C is the second byte of 表 (0x95 0x5C) and a backslash on its own.
        DecodeCase{"ShiftJisAsCodePage932", "bvets station list 1.00:Shift_JIS\n\x95\x5C,a\x5C" "b\n",
                   "\xE8\xA1\xA8,a\\b\n", Encoding::ShiftJis, "1.00"},
        DecodeCase{"ShiftJisAliases", "BveTs Station List 2.00:windows-31j\n\x83\x65", "\xE3\x83\x86", Encoding::ShiftJis,
                   "2.00"},
        DecodeCase{"Latin1", "BveTs Station List 2.00:ISO_8859-1\nZ\xFCrich", "Z\xC3\xBCrich", Encoding::Latin1, "2.00"},
        DecodeCase{"HeaderAlone", "BveTs Station List 2.00", "", Encoding::Utf8, "2.00"}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });
// clang-format on

// ---- what each reader refuses

struct RefusedFile {
    const char* name;
    std::function<void(const std::string&, const std::string&)> read;  // bytes, path
    std::string bytes;
    std::string message;
    friend void PrintTo(const RefusedFile& row, std::ostream* os) { *os << row.name; }
};

class MalformedFiles : public testing::TestWithParam<RefusedFile> {};

TEST_P(MalformedFiles, AreRefusedWithFileLineAndWhatIsWrong) {
    const RefusedFile& row = GetParam();
    try {
        row.read(row.bytes, "file.txt");
        FAIL() << "read without an error";
    } catch (const RouteError& error) {
        EXPECT_EQ(std::string(error.what()), row.message);
    }
}

void Stations(const std::string& bytes, const std::string& path) { ParseStationList(bytes, path); }
void Scenario(const std::string& bytes, const std::string& path) { ParseScenario(bytes, path, 0); }
void Vehicle(const std::string& bytes, const std::string& path) { ParseVehicle(bytes, path); }
void Parameters(const std::string& bytes, const std::string& path) { ParseVehicleParameters(bytes, path); }

void Table(const std::string& bytes, const std::string& path) {
    Warnings warnings;
    ParsePerformanceTable(bytes, path, false, warnings);
}
void Performance(const std::string& bytes, const std::string& path) { ParsePerformance(bytes, path); }

std::string S() { return "BveTs Station List 2.00\n"; }
std::string T() { return "BveTs Vehicle Performance Table 2.01\n"; }
std::string C() { return "BveTs Scenario 2.00\n"; }
std::string V() { return "BveTs Vehicle 2.00\n"; }
std::string P() { return "BveTs Vehicle Parameters 2.01\n"; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Refusals, MalformedFiles,
    testing::Values(
        RefusedFile{"StationListWithoutHeader", Stations, "a, b\n",
                    "file.txt:1: no header: a station list begins with 'BveTs Station List 2.00'"},
        RefusedFile{"StationListVersion", Stations, "BveTs Station List 2.01\n",
                    "file.txt:1: version 2.01 of a station list is not one this reader knows (1.00 to 2.00)"},
        RefusedFile{"StationWithoutKey", Stations, S() + "# k\n , name\n", "file.txt:3: a station row without its key"},
        RefusedFile{"StationArrival", Stations, S() + "a, A, 10:0:00\n",
                    "file.txt:2: arrival '10:0:00' is not HH:MM:SS or p"},
        RefusedFile{"StationDeparture", Stations, S() + "a, A, p, x\n", "file.txt:2: departure 'x' is not HH:MM:SS or t"},
        RefusedFile{"StationStopTime", Stations, S() + "a, A, , , -1\n",
                    "file.txt:2: stop time '-1' is not a number of 0 or more"},
        RefusedFile{"StationDefaultTime", Stations, S() + "a, A, , , 30, 9\n", "file.txt:2: default time '9' is not HH:MM:SS"},
        RefusedFile{"StationSignalFlag", Stations, S() + "a, A, , , , , 2\n", "file.txt:2: signal flag '2' is not 0 or 1"},
        RefusedFile{"StationReopen", Stations, S() + "a, A, , , , , 0, , , , , 1.5\n",
                    "file.txt:2: door reopen probability '1.5' is above 1"},
        RefusedFile{"StationColumns", Stations, S() + "a, A, , , , , , , , , , , , extra\n",
                    "file.txt:2: a station row has 13 columns, and this one 14"},
        RefusedFile{"StationKeyTwice", Stations, S() + "a, A\n\nA, again\n",
                    "file.txt:4: station key 'A' is given twice (first on line 2)"},
        RefusedFile{"ScenarioWithoutRoute", Scenario, C() + "Vehicle = v.txt\n", "file.txt:0: the scenario names no Route"},
        RefusedFile{"ScenarioWithoutVehicle", Scenario, C() + "Route = m.txt\n", "file.txt:0: the scenario names no Vehicle"},
        RefusedFile{"ScenarioWeight", Scenario, C() + "Route = a.txt * 0 | b.txt\n",
                    "file.txt:2: Route: weight '0' is not a finite number above 0"},
        RefusedFile{"ScenarioWeightsSumPastADouble", Scenario, C() + "Route = map.txt*1e308|nothere.txt*1e308\n",
                    "file.txt:2: Route: the weights' sum is not a finite number"},
        RefusedFile{"ScenarioWeightInfinite", Scenario, C() + "Vehicle = v.txt * 1e999\n",
                    "file.txt:2: Vehicle: weight '1e999' is not a finite number above 0"},
        RefusedFile{"ScenarioEmptyChoice", Scenario, C() + "Route = a.txt | \nVehicle = v.txt\n",
                    "file.txt:2: Route: a choice without a file name"},
        RefusedFile{"ScenarioLine", Scenario, C() + "Route a.txt\n", "file.txt:2: 'Route a.txt' is not Key = value"},
        RefusedFile{"VehicleLine", Vehicle, V() + "Ats32\n", "file.txt:2: 'Ats32' is not Key = path"},
        RefusedFile{"VehicleGivenAParametersFile", Vehicle, P(),
                    "file.txt:1: the header 'BveTs Vehicle Parameters 2.01' is not that of a vehicle file ('BveTs Vehicle "
                    "2.00')"},
        RefusedFile{"PowerNotches", Parameters, P() + "[Cab]\nPowerNotchCount = 0\n",
                    "file.txt:3: PowerNotchCount '0' is not a whole number from 1 to 255"},
        RefusedFile{"BrakeNotches", Parameters, P() + "[OneLeverCab]\nBrakeNotchCount = 8.5\n",
                    "file.txt:3: BrakeNotchCount '8.5' is not a whole number from 1 to 255"},
        RefusedFile{"AtsCancelPastTheBrakes", Parameters, P() + "[Cab]\nAtsCancelNotch = 6\nBrakeNotchCount = 5\n",
                    "file.txt:3: AtsCancelNotch 6 is past the last brake notch, 5"},
        RefusedFile{"NoCars", Parameters, P() + "[Dynamics]\nMotorcarCount = 0\nTrailerCount = 0\n",
                    "file.txt:4: a train of 0 cars: 1 to 1000 are allowed"},
        RefusedFile{"CarLength", Parameters, P() + "[Dynamics]\nCarLength = -20\n",
                    "file.txt:3: CarLength '-20' is not a length above 0"},
        RefusedFile{"SectionUnclosed", Parameters, P() + "[Cab\n", "file.txt:2: section '[Cab' without its closing ']'"},
        RefusedFile{"KeyWithoutValue", Parameters, P() + "[Dynamics]\nCarLength\n", "file.txt:3: 'CarLength' is not Key = value"},
        RefusedFile{"MotorcarWeight", Parameters, P() + "[Dynamics]\nMotorcarWeight = 0\n",
                    "file.txt:3: MotorcarWeight '0' is not a mass above 0, to 1000000 kg"},
        RefusedFile{"InertiaFactor", Parameters, P() + "[Dynamics]\nTrailerInertiaFactor = -0.1\n",
                    "file.txt:3: TrailerInertiaFactor '-0.1' is not a share of 0 or more, to 100"},
        RefusedFile{"TableRagged", Table, T() + "0, 1, 2\n10, 1\n", "file.txt:3: a row of 1 curve, and the first of 2 curves"},
        RefusedFile{"TableSpeedsRepeat", Table, T() + "0, 1\n10, 1\n10, 2\n",
                    "file.txt:4: speed 10 km/h does not rise from the row before's 10"},
        RefusedFile{"TableSpeed", Table, T() + "fast, 1\n", "file.txt:2: speed 'fast' is not a number of 0 km/h or more"},
        RefusedFile{"TableForce", Table, T() + "0, -1\n", "file.txt:2: curve 1: a force of -1 N, below 0"},
        RefusedFile{"TableValue", Table, T() + "0, 1, x\n", "file.txt:2: curve 2: 'x' is not a number"},
        RefusedFile{"TableRowAlone", Table, T() + "0\n", "file.txt:2: '0' is not a row: a speed, then a value for each curve"},
        RefusedFile{"TableEmpty", Table, T() + "# no rows\n", "file.txt:0: the table has no rows"},
        RefusedFile{"TableHeader", Table, "BveTs Vehicle Performance 2.00\n0, 1\n",
                    "file.txt:1: no header: a vehicle performance table begins with 'BveTs Vehicle Performance Table 2.01'"},
        RefusedFile{"PerformanceTableMissing", Performance, "BveTs Vehicle Performance 2.00\n[Power]\nForce = none.txt\n",
                    "file.txt:3: cannot read none.txt"},
        RefusedFile{"PerformanceLine", Performance, "BveTs Vehicle Performance 2.00\n[Brake]\nForce\n",
                    "file.txt:3: 'Force' is not Key = path"}),
    [](const testing::TestParamInfo<RefusedFile>& row) { return std::string(row.param.name); });
// clang-format on

// ---- the example line's files

TEST(Example, TheScenarioNamesTheMapAndTheVehicle) {
    const ScenarioFile scenario = LoadScenario(Fixture("scenario.txt"), 0);
    EXPECT_EQ(scenario.version, "2.00");
    EXPECT_EQ(scenario.title, "Example line");
    EXPECT_EQ(scenario.routeTitle, "Example line, down");
    EXPECT_EQ(scenario.vehicleTitle, "Example EMU");
    EXPECT_EQ(scenario.author, "cabatc");
    EXPECT_EQ(scenario.comment, "Two stations, a preceding train");  // up to the ';'
    EXPECT_EQ(scenario.route.path, Fixture("map.txt"));
    EXPECT_EQ(scenario.route.line, 5);
    EXPECT_EQ(scenario.vehicle.path, Fixture("vehicle/vehicle.txt"));
    EXPECT_TRUE(scenario.warnings.kept.empty());

    const VehicleFile vehicle = LoadVehicle(scenario.vehicle.path);
    EXPECT_EQ(vehicle.parameters.path, Fixture("vehicle/parameters.txt"));
    EXPECT_EQ(vehicle.performanceCurve.path, Fixture("vehicle/performance.txt"));
    EXPECT_EQ(vehicle.panel.path, Fixture("vehicle/panel/panel.txt"));
    EXPECT_EQ(vehicle.sound.path, Fixture("vehicle/sound/sound.txt"));
    EXPECT_EQ(vehicle.ats32.path, Fixture("vehicle/Ats/cabatc32.dll"));
    EXPECT_EQ(vehicle.ats64.path, Fixture("vehicle/Ats/cabatc64.dll"));
    EXPECT_EQ(vehicle.ats64.line, 8);
    EXPECT_EQ(vehicle.motorNoise.path, Fixture("vehicle/motornoise.txt"));

    const VehicleParameters parameters = LoadVehicleParameters(vehicle.parameters.path);
    EXPECT_EQ(parameters.powerNotches, 4);
    EXPECT_EQ(parameters.brakeNotches, 7);
    EXPECT_EQ(parameters.atsCancelNotch, 2);
    EXPECT_FALSE(parameters.oneLever);
    EXPECT_EQ(parameters.Cars(), 10);
    EXPECT_EQ(parameters.Length(), 205);
    EXPECT_EQ(parameters.handles.line, 2);
    EXPECT_EQ(parameters.cars.line, 7);
}

TEST(Example, ThePerformanceNamesItsTablesAndTheirCurves) {
    const PerformanceFile performance = LoadPerformance(Fixture("vehicle/performance.txt"));
    EXPECT_EQ(performance.version, "2.00");
    EXPECT_EQ(performance.power.section.line, 3);
    const ForceCurves& power = performance.power.force.curves;
    EXPECT_EQ(power.speeds, (std::vector<double>{0, 40, 100}));
    ASSERT_EQ(power.curves.size(), 2U);
    EXPECT_EQ(power.At(1, 70), 14000);  // linear between the rows
    EXPECT_EQ(power.At(0, 150), 4000);  // held past the last
    EXPECT_EQ(performance.power.parameters.parameters,
              (std::vector<std::string>{"BreakerDelay_On", "CurrentReducingTime"}));
    const ForceCurves& brake = performance.brake.force.curves;
    EXPECT_EQ(brake.At(0, 2), 12000);
    EXPECT_EQ(brake.HeldBelowPeak(0, 2), 30000);  // the air brake makes up the fade
    EXPECT_EQ(brake.HeldBelowPeak(0, 62.5), 22500);
    EXPECT_TRUE(performance.warnings.kept.empty());
}

// A table's curves against the notches: fewer, and the last stands in; more,
// and the drive takes curve N for notch N.
TEST(Example, TheVehiclesTablesMeetItsNotches) {
    VehicleFile vehicle;
    vehicle.path = "v/vehicle.txt";
    const VehicleParameters parameters =
        ParseVehicleParameters(P() +
                                   "[Cab]\nPowerNotchCount = 4\nBrakeNotchCount = 1\n"
                                   "[Dynamics]\nMotorcarCount = 2\nMotorcarWeight = 30000\n",
                               "v/parameters.txt");
    PerformanceFile performance;
    performance.power = {{"v/performance.txt", 2}, {"v/power.txt", {{0}, {{10}, {20}}, {}}, {}, 2}, {}};
    performance.brake = {{"v/performance.txt", 4}, {"v/brake.txt", {{0}, {{10}, {20}}, {}}, {}, 2}, {}};
    const TrainFile train = TrainOfVehicle(vehicle, parameters, &performance);
    std::vector<std::string> shown;
    for (const FileWarning& warning : train.warnings) {
        shown.push_back(warning.Shown());
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "v/performance.txt:2: the [Power] force table has 2 curves for 4 notches: notches 3 to 4 take "
                  "the last",
                  "v/performance.txt:4: the [Brake] force table has 2 curves for 1 notch: the drive takes curve N "
                  "for notch N and does not switch between steps"}));
    EXPECT_EQ(train.powerForce.curves.size(), 2U);
    EXPECT_EQ(train.motorCarMass, 30);
    EXPECT_EQ(train.trailerCarMass, 40);  // the drive's own default
    EXPECT_NEAR(train.AccelerationOf(1000), 1000.0 * 2 / (2 * 30000 + 1 * 40000) * 3.6, 1e-12);
}

// ---- what the readers read past, with the nearest name they read

struct WarnedFile {
    const char* name;
    std::function<Warnings(const std::string&, const std::string&)> read;  // bytes, path
    std::string bytes;
    std::vector<std::string> messages;
    friend void PrintTo(const WarnedFile& row, std::ostream* os) { *os << row.name; }
};

class ReadPast : public testing::TestWithParam<WarnedFile> {};

TEST_P(ReadPast, IsWarnedOfWithFileLineAndTheNearestName) {
    const WarnedFile& row = GetParam();
    const Warnings warnings = row.read(row.bytes, "file.txt");
    std::vector<std::string> messages;
    for (const Warning& warning : warnings.kept) {
        messages.push_back(warning.Message());
    }
    EXPECT_EQ(messages, row.messages);
}

Warnings ParametersRead(const std::string& bytes, const std::string& path) {
    return ParseVehicleParameters(bytes, path).warnings;
}
Warnings PerformanceRead(const std::string& bytes, const std::string& path) {
    return ParsePerformance(bytes, path).warnings;
}
std::string F() { return "BveTs Vehicle Performance 2.00\n"; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadPast,
    testing::Values(
        // Another reader's key: the train would have been a car short.
        WarnedFile{"TrailerCarCount", ParametersRead, P() + "[Dynamics]\nMotorcarCount = 3\nTrailerCarCount = 3\n",
                   {"file.txt:4: unknown key TrailerCarCount (did you mean TrailerCount?): read past"}},
        WarnedFile{"DynamicsKnownInFull", ParametersRead, P() + "[Dynamics]\nWeight = 30\n",
                   {"file.txt:3: unknown key Weight: read past"}},
        WarnedFile{"SectionMisspelt", ParametersRead, P() + "[Dynamcs]\nMotorcarCount = 3\n[Handle]\n",
                   {"file.txt:2: unknown section [Dynamcs] (did you mean Dynamics?): its keys are read past",
                    "file.txt:4: unknown section [Handle]: its keys are read past"}},
        // The simulator's own keys are read past; one nearly the drive's is not.
        WarnedFile{"CabKeyNearlyRead", ParametersRead,
                   P() + "FirstCar = M\n[Cab]\nPowerNotchCont = 4\nLapNotchCount = 2\n[Brake]\nBrakeNotchCount = 3\n",
                   {"file.txt:4: unknown key PowerNotchCont (did you mean PowerNotchCount?): read past"}},
        WarnedFile{"ParametersInOrder", ParametersRead, P() + "[Cab]\nPowerNotchCount = 4\n[Dynamics]\nCarLength = 20\n", {}},
        WarnedFile{"PerformanceKey", PerformanceRead, F() + "[Power]\nForse = f.txt\nCurrent = c.txt\n",
                   {"file.txt:3: unknown key Forse (did you mean Force?)",
                    "file.txt:2: [Power] names no Force table: the drive's own figures stand in"}},
        WarnedFile{"PerformanceSection", PerformanceRead, F() + "Force = f.txt\n[Powr]\nForce = f.txt\n",
                   {"file.txt:2: key Force before any section: read past ([Power] or [Brake] names the tables)",
                    "file.txt:3: unknown section [Powr] (did you mean Power?): its keys are read past"}}),
    [](const testing::TestParamInfo<WarnedFile>& row) { return std::string(row.param.name); });
// clang-format on

TEST(Parameters, TheMassesAndTheirRotatingShares) {
    const VehicleParameters parameters = ParseVehicleParameters(
        P() +
            "[Dynamics]\nMotorcarWeight = 35000\nTrailerWeight = 28000.5\nMotorcarInertiaFactor = 0.1\n"
            "TrailerInertiaFactor = 0\n",
        "p.txt");
    EXPECT_EQ(parameters.motorcarMass, 35000);
    EXPECT_EQ(parameters.trailerMass, 28000.5);
    EXPECT_EQ(parameters.motorcarInertia, 0.1);
    EXPECT_EQ(parameters.trailerInertia, 0);
    EXPECT_TRUE(parameters.warnings.kept.empty());
}

TEST(Parameters, WhatAFileLeavesOutTakesItsDefault) {
    const VehicleParameters parameters =
        ParseVehicleParameters("BveTs Vehicle Parameters 2.00\n[OneLeverCab]\n", "p.txt");
    EXPECT_TRUE(parameters.oneLever);
    EXPECT_EQ(parameters.powerNotches, 5);
    EXPECT_EQ(parameters.brakeNotches, 8);
    EXPECT_EQ(parameters.atsCancelNotch, 1);
    EXPECT_EQ(parameters.Cars(), 2);
    EXPECT_EQ(parameters.carLength, 20);
    EXPECT_EQ(parameters.cars.line, 0);
}

TEST(Vehicle, UnknownKeysAndRepeatsAreWarnedOfAndTheOlderAtsKeyIsAts32) {
    const VehicleFile vehicle =
        ParseVehicle(V() + "Ats = a\\x.dll\nPerformanceCurv = p.txt\nAts32 = b.dll\n", "v/vehicle.txt");
    EXPECT_EQ(vehicle.ats32.path, "v/b.dll");
    EXPECT_EQ(vehicle.ats32.line, 4);
    ASSERT_EQ(vehicle.warnings.kept.size(), 2U);
    EXPECT_EQ(vehicle.warnings.kept[0].Message(),
              "v/vehicle.txt:3: unknown key PerformanceCurv (did you mean PerformanceCurve?)");
    EXPECT_EQ(vehicle.warnings.kept[1].Message(),
              "v/vehicle.txt:4: Ats32 names a file again (first on line 2): this one counts");
}

TEST(Scenario, TheSeedFixesTheWeightedChoices) {
    const std::string text = C() + "Route = a.txt * 2 | b.txt\nVehicle = x.txt | y.txt * 0.5 | z.txt\nRoutTitle = r\n";
    std::set<std::string> routes;
    std::set<std::string> vehicles;
    for (uint32_t seed = 0; seed < 60; ++seed) {
        const ScenarioFile scenario = ParseScenario(text, "s/scenario.txt", seed);
        EXPECT_EQ(scenario.route.path, ParseScenario(text, "s/scenario.txt", seed).route.path);
        routes.insert(scenario.route.path);
        vehicles.insert(scenario.vehicle.path);
    }
    EXPECT_EQ(routes, (std::set<std::string>{"s/a.txt", "s/b.txt"}));
    EXPECT_EQ(vehicles, (std::set<std::string>{"s/x.txt", "s/y.txt", "s/z.txt"}));
    const ScenarioFile scenario = ParseScenario(text, "s/scenario.txt", 1);
    ASSERT_EQ(scenario.vehicle.choices.size(), 3U);
    EXPECT_EQ(scenario.vehicle.choices[1].path, "y.txt");
    EXPECT_EQ(scenario.vehicle.choices[1].weight, 0.5);
    // mt19937 seeded with 1 draws 1791095845 first: 0.417 of the weights 2 + 1 is 1.25, within a.txt's 2.
    EXPECT_EQ(scenario.route.path, "s/a.txt");
    ASSERT_EQ(scenario.warnings.kept.size(), 1U);
    EXPECT_EQ(scenario.warnings.kept[0].Message(),
              "s/scenario.txt:4: unknown key RoutTitle (did you mean RouteTitle?)");
}

TEST(Times, OfDayAreHoursMinutesAndSeconds) {
    EXPECT_EQ(ParseTimeOfDay("10:00:30"), 36030);
    EXPECT_EQ(ParseTimeOfDay(" 9:05 "), 32700);
    EXPECT_EQ(ParseTimeOfDay("25:00:00"), 90000);  // past midnight
    for (const char* faulty : {"", "10", "10:5", "10:60", "10:00:60", "100:00", "-1:00", "1:00:00:00", "a:bc"}) {
        EXPECT_FALSE(ParseTimeOfDay(faulty).has_value()) << faulty;
    }
}

}  // namespace
}  // namespace cabatc::route::bve5
