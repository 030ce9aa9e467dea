// cabatc-drive with a BVE 5/6 vehicle and scenario: the train pulls and
// brakes as its performance tables say, its own sounds go into the report,
// and a scenario names a map and a vehicle or is refused with its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "drive_run.h"

namespace fs = std::filesystem;
using namespace cabatc::drive_test;

namespace {

fs::path Bundled() { return fs::path(CABATC_SOURCE_DIR) / "scenarios" / "bve5"; }

// A new user's first try: the BVE 5/6 scenario where this drive's own goes.
TEST(Bve5Drive, ScenarioInPlaceOfTheDrivesOwnSaysToGiveItAsRoute) {
    const DriveRun run = RunDrive("bve5-positional", {(Bundled() / "scenario.txt").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderrText.find("is a BVE 5/6 file, not a scenario of this drive: give a BVE 5/6 scenario or map as "
                                  "--route"),
              std::string::npos)
        << run.stderrText;
}

// The train's own sounds go into the report: a BVE 5/6 vehicle's Sound file,
// and the sound.cfg beside a train.dat; a sound list that cannot be read is a
// note, and the drive goes on.
TEST(Bve5Drive, TheTrainsOwnSoundsGoIntoTheReport) {
    const fs::path check = fs::path(CABATC_SOURCE_DIR) / "scenarios" / "check";
    const DriveRun vehicle =
        RunDrive("bve5-sounds", {"--route", (Bundled() / "map.txt").string(), "--train",
                                 (check / "bve5" / "vehicle.txt").string(), "--seed", "1", "--no-chart"});
    ASSERT_EQ(vehicle.status, 0) << vehicle.stderrText;
    // A vehicle without a performance keeps the drive's own figures, and says so.
    EXPECT_NE(
        vehicle.heading.find("; its performance curves are not read: 2 km/h/s up to 40 km/h in every power notch, "
                             "1 km/h/s at the full service brake\n"),
        std::string::npos)
        << vehicle.heading;
    // The example's one fault: a file at sound 9, which the plug-in never commands.
    EXPECT_TRUE(
        vehicle.Find("^train sounds: 15 files in the report \\([0-9.]+ KiB\\), played with the cab view; "
                     "left out, as the plug-in never commands it: sound 9$"));
    EXPECT_NE(ReadText(vehicle.out / "report.html").find("data:audio/wav;base64,"), std::string::npos);

    const fs::path dir = FreshDir("train-dat-sounds");
    fs::copy_file(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "route" / "train.dat", dir / "train.dat");
    fs::copy_file(check / "sounds" / "chime.wav", dir / "chime.wav");
    Write(dir, "sound.cfg", "Version 1.0\n[Ats]\n2 = chime.wav\n7 = missing.wav\n");
    const DriveRun train = RunDrive("train-dat-sounds-drive", {"--route", (Bundled() / "map.txt").string(), "--train",
                                                               dir.string(), "--seed", "1", "--no-chart"});
    ASSERT_EQ(train.status, 0) << train.stderrText;
    EXPECT_TRUE(train.Find("^train sounds: 1 file in the report"));
    EXPECT_TRUE(train.Find("^train sound 7 .*missing\\.wav.*the report shows its commands without it"));

    Write(dir, "sound.cfg", "BveTs Vehicle Sound 9.99\n[Ats]\n2 = chime.wav\n");
    const DriveRun faulty = RunDrive("train-dat-faulty-sounds", {"--route", (Bundled() / "map.txt").string(), "--train",
                                                                 dir.string(), "--seed", "1", "--no-chart"});
    ASSERT_EQ(faulty.status, 0) << faulty.stderrText;
    EXPECT_TRUE(faulty.Find("^train sounds: .*sound\\.cfg:1: .*; the report plays none of the train's sounds$"));
}

// A vehicle's performance: one train, 2 motor cars of 35 t (rotating 10 %)
// and 2 trailers of 28 t (5 %), pulls at full power to 1100 m and brakes at
// B6 of 8 for a code lowered to 55 km/h at 1500 m.
constexpr const char* CodeMap = R"(BveTs Map 2.02
0; Section.Begin(4); Beacon.Put(0, 1, 0);  # the section at 1000 m shows 4: no restriction
1000; Section.Begin(4);
1500; Beacon.Put(0, 1, 0);  # the section at 2000 m shows 2: 55 km/h
2000; Section.Begin(2);
3000; Section.Begin(4);
3500;
)";

constexpr const char* ScriptedDrive = R"([run]
route = "map.txt"
train = "vehicle.txt"
driver = "script"
until = 150
[[action]]
time = 0
reverser = 1
brake = 0
power = 4
[[action]]
at = 1100
power = 0
brake = 6
)";

// The full power notch's curve: km/h, N per motor car.
constexpr double PowerSpeeds[] = {0, 40, 80, 120};
constexpr double PowerForces[] = {40000, 40000, 20000, 10000};

double PowerAt(double speed) {
    for (size_t i = 1; i < std::size(PowerSpeeds); ++i) {
        if (speed <= PowerSpeeds[i]) {
            const double share = (speed - PowerSpeeds[i - 1]) / (PowerSpeeds[i] - PowerSpeeds[i - 1]);
            return PowerForces[i - 1] + (PowerForces[i] - PowerForces[i - 1]) * share;
        }
    }
    return PowerForces[std::size(PowerForces) - 1];
}

// A table of a curve per notch: notch n gives n/notches of `force` (N per
// motor car) at each speed.
std::string Table(int notches, const std::vector<std::pair<double, double>>& rows) {
    std::string text = "BveTs Vehicle Performance Table 2.01\n# km/h, then N per motor car\n";
    for (const auto& [speed, force] : rows) {
        text += std::to_string(speed);
        for (int n = 1; n <= notches; ++n) {
            text += ", " + std::to_string(force * n / notches);
        }
        text += "\n";
    }
    return text;
}

struct PerformanceRow {
    const char* name;
    double brakeForce;  // N per motor car at the full service notch
    bool atcBrakes;
    friend void PrintTo(const PerformanceRow& row, std::ostream* os) { *os << row.name; }
};

class Bve5Performance : public testing::TestWithParam<PerformanceRow> {};

TEST_P(Bve5Performance, TheTrainPullsAndBrakesAsItsTablesSay) {
    const PerformanceRow& row = GetParam();
    const fs::path dir = FreshDir(std::string("bve5-performance-") + row.name);
    Write(dir, "map.txt", CodeMap);
    Write(dir, "vehicle.txt", "BveTs Vehicle 2.00\nPerformanceCurve = performance.txt\nParameters = parameters.txt\n");
    Write(dir, "parameters.txt",
          "BveTs Vehicle Parameters 2.01\n[Cab]\nPowerNotchCount = 4\nBrakeNotchCount = 8\n"
          "[Dynamics]\nMotorcarCount = 2\nTrailerCount = 2\nMotorcarWeight = 35000\n"
          "TrailerWeight = 28000\nMotorcarInertiaFactor = 0.1\nTrailerInertiaFactor = 0.05\n");
    Write(dir, "performance.txt",
          "BveTs Vehicle Performance 2.00\n[Power]\nForce = power.txt\n[Brake]\nForce = brake.txt\n");
    std::string power = "BveTs Vehicle Performance Table 2.01\n";
    for (size_t i = 0; i < std::size(PowerSpeeds); ++i) {
        power += std::to_string(PowerSpeeds[i]) + ", 10000, 20000, 30000, " + std::to_string(PowerForces[i]) + "\n";
    }
    Write(dir, "power.txt", power);
    // The electric brake fades below 3 km/h, and weakens above 65 km/h.
    const double f = row.brakeForce;
    Write(dir, "brake.txt", Table(8, {{0, 0}, {3, f}, {65, f}, {120, f * 65 / 120}}));
    const fs::path scenario = Write(dir, "drive.toml", ScriptedDrive);
    const DriveRun run = RunDrive(std::string("bve5-performance-drive-") + row.name,
                                  {scenario.string(), "--seed", "1", "--no-chart", "--no-report"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(
        run.heading.find("power by its performance tables (4 curves), brake by its performance tables (8 curves), "
                         "for 2 motor cars of 35 t and 2 trailers of 28 t"),
        std::string::npos)
        << run.heading;
    ASSERT_TRUE(run.Find("^code 5 shown: no|^code 0 shown: no restriction"));
    ASSERT_TRUE(run.Find("^code 7 shown: 55 km/h"));
    EXPECT_EQ(!run.All("^ATC full service brake").empty(), row.atcBrakes) << run.stderrText;

    // The trace's acceleration under full power: the table's force per motor
    // car times the motor cars over the mass with its rotating share, less
    // the running resistance as the guide gives it (a rolling resistance of
    // 0.0025 g and the drag 0.5 * 1.2 kg/m^3 * 1.1 * 10 m^2 * v^2 over the mass).
    const double inertial = 2 * 35000 * 1.1 + 2 * 28000 * 1.05;
    const double mass = 2 * 35000 + 2 * 28000;
    std::vector<std::array<double, 2>> samples;  // s, km/h
    for (size_t i = 1; i < run.trace.size(); ++i) {
        std::stringstream cells(run.trace[i]);
        std::string time;
        std::string position;
        std::string speed;
        std::getline(cells, time, ',');
        std::getline(cells, position, ',');
        std::getline(cells, speed, ',');
        if (std::stod(position) > 1090) {
            break;
        }
        samples.push_back({std::stod(time) / 1000.0, std::stod(speed)});
    }
    for (const double at : {20.0, 55.0, 90.0}) {
        const auto from = std::find_if(samples.begin(), samples.end(), [at](const auto& s) { return s[1] >= at; });
        ASSERT_GT(samples.end() - from, 10) << at;
        const auto& a = *from;
        const auto& b = *(from + 10);
        const double measured = (b[1] - a[1]) / (b[0] - a[0]);
        const double v = (a[1] + b[1]) / 2;
        const double ms = v / 3.6;
        const double resistance = (9.80665 * 0.0025 + 0.5 * 1.2 * 1.1 * 10 * ms * ms / mass) * 3.6;
        const double expected = PowerAt(v) * 2 / inertial * 3.6 - resistance;
        EXPECT_NEAR(measured, expected, expected * 0.01) << "at " << v << " km/h";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Brakes, Bve5Performance,
                         testing::Values(PerformanceRow{"Weak", 20000, true}, PerformanceRow{"Strong", 66000, false}),
                         [](const testing::TestParamInfo<PerformanceRow>& row) { return std::string(row.param.name); });
// clang-format on

// A scenario's Route is a BVE 5/6 map and its Vehicle a vehicle, by their
// first lines, whatever they are called: anything else is refused with the
// scenario's line, never read as a CSV route or a train.dat.
struct ScenarioNames {
    const char* name;
    std::string scenario;  // scenario.txt, beside map.txt and vehicle.txt
    const char* message;   // what stderr says, a regex after the folder
};

class Bve5ScenarioRefused : public testing::TestWithParam<ScenarioNames> {};

TEST_P(Bve5ScenarioRefused, NamingTheScenariosLine) {
    const ScenarioNames& c = GetParam();
    const fs::path dir = FreshDir(std::string("bve5-names-") + c.name);
    Write(dir, "map.txt", "BveTs Map 2.02\n0;\n");
    Write(dir, "vehicle.txt", "BveTs Vehicle 2.00\n");
    Write(dir, "route.csv", "With Track\n0, .Limit 60\n");
    // "BveTs Map 2.02" in UTF-16LE, with its byte order mark.
    std::string wide = "\xFF\xFE";
    for (const char ch : std::string("BveTs Map 2.02\r\n0;\r\n")) {
        wide += ch;
        wide += '\0';
    }
    Write(dir, "wide.txt", wide);
    const fs::path scenario = Write(dir, "scenario.txt", "BveTs Scenario 1.00\n" + c.scenario);
    const DriveRun run =
        RunDrive(std::string("bve5-names-drive-") + c.name, {"--route", scenario.string(), "--no-chart"});
    EXPECT_EQ(run.status, 2) << run.stderrText;
    EXPECT_TRUE(Contains(run.stderrText, "^" + Literal(dir.string() + "/") + c.message)) << run.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, Bve5ScenarioRefused,
    testing::Values(
        ScenarioNames{"passwd", "Route = ../../../../../../../../../../etc/passwd\nVehicle = vehicle.txt\n",
                      "scenario\\.txt:2: Route: .*/etc/passwd is not a BVE 5/6 map \\(its first line is not BveTs Map\\)\n"},
        ScenarioNames{"csv", "Route = route.csv\nVehicle = vehicle.txt\n", "scenario\\.txt:2: Route: .*route\\.csv is not"},
        ScenarioNames{"itself", "Route = scenario.txt\nVehicle = vehicle.txt\n",
                      "scenario\\.txt:2: Route: .*scenario\\.txt is not a BVE 5/6 map"},
        ScenarioNames{"utf16", "Route = wide.txt\nVehicle = vehicle.txt\n", "scenario\\.txt:2: Route: .*wide\\.txt is not"},
        ScenarioNames{"vehicleisamap", "Route = map.txt\nVehicle = map.txt\n",
                      "scenario\\.txt:3: Vehicle: .*map\\.txt is not a BVE 5/6 vehicle \\(its first line is not BveTs "
                      "Vehicle\\)\n"},
        ScenarioNames{"weights", "Route = map.txt*1e308|nothere.txt*1e308\nVehicle = vehicle.txt\n",
                      "scenario\\.txt:2: Route: the weights' sum is not a finite number\n"}),
    [](const testing::TestParamInfo<ScenarioNames>& row) { return row.param.name; });
// clang-format on

}  // namespace
