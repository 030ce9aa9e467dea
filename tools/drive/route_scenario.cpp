#include "drive/route_scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <system_error>

#include "route/bve5/as_route.h"
#include "route/bve5/scenario_file.h"
#include "drive/event_observer.h"
#include "drive/line.h"
#include "common/platform.h"
#include "route/route_file.h"
#include "route/sections.h"
#include "route/text_encoding.h"

namespace cabatc::drive {

namespace {

// A lead time before the first departure: the train stands with its brake on
// and the plug-in settles before it may leave.
constexpr double LeadTime = 30.0;  // s
// The clock starts within the first two days, so that a long drive stays
// within the plug-in's 32-bit clock.
constexpr double MaxClockStart = 2 * 86400.0;  // s

// The stop point that a train of `cars` cars uses: the one for exactly that
// many cars, else one for any train, else the last one given.
const route::StopPoint* StopFor(const route::Station& station, int32_t cars) {
    const route::StopPoint* any = nullptr;
    for (const route::StopPoint& stop : station.stops) {
        if (stop.cars == cars) {
            return &stop;
        }
        if (stop.cars == 0 && any == nullptr) {
            any = &stop;
        }
    }
    if (any != nullptr) {
        return any;
    }
    return station.stops.empty() ? nullptr : &station.stops.back();
}

// What the heading says of a vehicle's performance: what drives the train.
std::string PerformanceHeading(const route::TrainFile& train) {
    const auto mass = [](double tonnes) { return route::bve5::FormatNumber(std::round(tonnes * 10.0) / 10.0) + " t"; };
    if (train.powerForce.Empty() && train.brakeForce.Empty()) {
        return "its performance curves are not read: 2 km/h/s up to 40 km/h in every power notch, 1 km/h/s at the "
               "full service brake";
    }
    std::string out;
    if (train.powerForce.Empty()) {
        out += "no power table: 2 km/h/s up to 40 km/h in every power notch";
    } else {
        out += "power by its performance tables (" + std::to_string(train.powerForce.curves.size()) + " curves)";
    }
    if (train.brakeForce.Empty()) {
        out += ", no brake table: 1 km/h/s at the full service brake";
    } else {
        out += ", brake by its performance tables (" + std::to_string(train.brakeForce.curves.size()) + " curves)";
    }
    out += ", for " + std::to_string(train.motorCars) + " motor cars of " + mass(train.motorCarMass) + " and " +
           std::to_string(train.trailerCars) + " trailers of " + mass(train.trailerCarMass) +
           "; motor noise, current, load and adhesion are not read";
    return out;
}

}  // namespace

TrainSpec TrainSpecOf(const route::TrainFile& train) {
    TrainSpec spec;
    spec.powerNotches = train.powerNotches;
    spec.brakeNotches = train.brakeNotches;
    for (const route::PowerCurve& curve : train.power) {
        spec.acceleration.push_back(curve.a0);
    }
    spec.acceleration.resize(static_cast<size_t>(std::max(train.powerNotches, 0)), 0.0);
    spec.constantPowerAbove = 40.0;  // unused: the curves give the traction
    spec.serviceDeceleration = train.deceleration;
    if (!train.brakeForce.Empty()) {
        // What the driver plans with: the full service curve at its weakest,
        // but no less than a tenth of its strongest.
        const route::ForceCurves& brake = train.brakeForce;
        const size_t full = std::min(static_cast<size_t>(std::max(train.brakeNotches, 1)), brake.curves.size()) - 1;
        double weakest = HUGE_VAL;
        double strongest = 0.0;
        for (const double speed : brake.speeds) {
            const double deceleration = train.AccelerationOf(brake.HeldBelowPeak(full, speed));
            weakest = std::min(weakest, deceleration);
            strongest = std::max(strongest, deceleration);
        }
        spec.serviceDeceleration = std::max({weakest, strongest / 10.0, 0.01});
    }
    spec.emergencyDeceleration = spec.serviceDeceleration * EmergencyFactor;
    spec.brakeResponse = 0.5;
    spec.fullServicePressure = 400000.0;
    return spec;
}

std::vector<RouteStation> RouteStations(const route::RouteFile& route, int32_t cars) {
    std::vector<RouteStation> stations;
    for (const route::Station& station : route.stations) {
        RouteStation s;
        s.name = station.name;
        const route::StopPoint* stop = StopFor(station, cars);
        s.stop = stop != nullptr ? stop->at : station.at;
        s.backward = stop != nullptr ? stop->backwardTolerance : 5.0;
        s.forward = stop != nullptr ? stop->forwardTolerance : 5.0;
        // A train is expected to stop only at a stop point.
        s.served = !station.passed && !station.dummy && stop != nullptr;
        s.terminal = station.terminal;
        s.held = station.forcedRed ? route::HeldSection(route.sections, s.stop) : -1;
        s.departure = station.departure;
        s.stopDuration = station.stopDuration;
        s.startTime = station.startTime;
        s.line = station.line;
        s.opensDoors = station.opensDoors;
        s.dummy = station.dummy;
        s.jumpTo = station.jumpTo;
        stations.push_back(std::move(s));
    }
    std::stable_sort(stations.begin(), stations.end(),
                     [](const RouteStation& a, const RouteStation& b) { return a.stop < b.stop; });
    return stations;
}

namespace {

// The clock of a drive that starts at `station` (none: the line's start):
// its own start time, else a lead time before its departure.
int32_t ClockStartAt(const RouteStation* station) {
    double start = 0.0;
    if (station != nullptr && station->startTime) {
        start = std::max(0.0, *station->startTime);
    } else if (station != nullptr && station->departure) {
        start = std::max(0.0, *station->departure - LeadTime);
    }
    return static_cast<int32_t>(std::llround(std::min(start, MaxClockStart) * 1000.0));
}

}  // namespace

void PrepareRouteDrive(RouteRun& run, Scenario& scenario) {
    if (run.train) {
        // The script's notches were read against [train]: its emergency notch
        // stays the emergency notch, and no notch goes past the file's handles.
        const int32_t oldEmergency = scenario.train.brakeNotches + 1;
        scenario.train = TrainSpecOf(*run.train);
        const int32_t emergency = scenario.train.brakeNotches + 1;
        for (Action& action : scenario.actions) {
            if (action.brake) {
                action.brake = *action.brake == oldEmergency ? emergency : std::min(*action.brake, emergency);
            }
            if (action.power) {
                action.power = std::min(*action.power, scenario.train.powerNotches);
            }
        }
        run.trainLength = run.train->Length();
    } else {
        run.trainLength = 20.0 * 2;  // the default train: two cars of 20 m
    }
    const int32_t cars = run.train ? run.train->Cars() : 2;
    run.stations = RouteStations(run.route, cars);
    const RouteStation* first = nullptr;
    for (const RouteStation& station : run.stations) {
        if (station.served) {
            first = &station;
            break;
        }
    }
    if (!scenario.run.startPositionGiven) {
        scenario.run.startPosition = first != nullptr ? first->stop : 0.0;
    }
    run.clockStartMs = ClockStartAt(first);
}

const RouteStation* StationNamed(const RouteRun& run, const std::string& which, std::ostream& errors) {
    for (const RouteStation& station : run.stations) {
        if (station.name == which) {
            return &station;
        }
    }
    size_t number = 0;
    const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), number);
    if (error == std::errc() && end == which.data() + which.size() && number >= 1 && number <= run.stations.size()) {
        return &run.stations[number - 1];
    }
    std::string names;
    for (size_t i = 0; i < run.stations.size(); ++i) {
        names += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + run.stations[i].name;
    }
    errors << "cabatc-drive: --start-at " << which << ": no such station on " << run.route.path
           << (names.empty() ? ", which has none" : " (its stations: " + names + ")") << '\n';
    return nullptr;
}

void StartAt(RouteRun& run, Scenario& scenario, const RouteStation& station) {
    scenario.run.startPosition = station.stop;
    scenario.run.startPositionGiven = true;
    run.clockStartMs = ClockStartAt(&station);
    if (station.startTime || station.departure) {
        return;
    }
    // A station without times of its own, as one the train passes: the
    // clock of the last departure before it, which the train has left.
    std::optional<double> left;
    for (const RouteStation& before : run.stations) {
        if (&before == &station) {
            break;
        }
        left = before.departure ? before.departure : left;
    }
    if (left) {
        run.clockStartMs = static_cast<int32_t>(std::llround(std::clamp(*left, 0.0, MaxClockStart) * 1000.0));
    }
}

namespace {

namespace fs = std::filesystem;
namespace bve5 = route::bve5;

// A file that the command line names, else one that the scenario's [run]
// names (relative to the scenario's folder `beside`); empty for none.
std::string FileNamed(const std::string& given, const std::string& fromScenario, const fs::path& beside) {
    if (!given.empty()) {
        return given;
    }
    if (fromScenario.empty()) {
        return {};
    }
    const fs::path path = platform::PathOf(fromScenario);
    return route::SystemSeparators(path.is_absolute() ? fromScenario : platform::Utf8(beside / path));
}

// Reads the route: a CSV or RW route or a BVE 5/6 map, or the map that a BVE
// 5/6 scenario picks, whose vehicle then becomes `train` unless one is named.
// A scenario's files are BVE 5/6 files by their first line: its Route is
// never read as a CSV route (nor as itself), its Vehicle never as a train.dat.
void LoadRouteFile(std::string& route, std::string& train, uint32_t seed, RouteRun& run) {
    bve5::FileForm form = bve5::FormOf(route);
    if (form == bve5::FileForm::Scenario) {
        const bve5::ScenarioFile picked = bve5::LoadScenario(route, seed);
        run.bve5Scenario = route;
        route = picked.route.path;
        form = bve5::FormOf(route);
        if (form != bve5::FileForm::Map) {
            route::Fail(run.bve5Scenario, picked.route.line,
                        "Route: " + route + " is not a BVE 5/6 map (its first line is not BveTs Map)");
        }
        if (train.empty()) {
            train = picked.vehicle.path;
            if (bve5::FormOf(train) != bve5::FileForm::Vehicle) {
                route::Fail(run.bve5Scenario, picked.vehicle.line,
                            "Vehicle: " + train + " is not a BVE 5/6 vehicle (its first line is not BveTs Vehicle)");
            }
        }
    }
    if (form == bve5::FileForm::Map) {
        run.route = bve5::RouteOfMap(bve5::LoadMap(route, seed));
        run.bve5Map = true;
    } else {
        run.route = route::LoadRoute(route, seed);
    }
}

// Reads the train, if one is named: a BVE 5/6 vehicle with its parameters
// and performance curve, or a train.dat (or an openBVE train's folder) with
// the sound.cfg beside it.
void LoadTrainFile(std::string train, RouteRun& run) {
    std::error_code error;
    if (!train.empty() && fs::is_directory(platform::PathOf(train), error)) {
        train = platform::Utf8(platform::PathOf(train) / "train.dat");  // an openBVE train's folder
    }
    if (!train.empty() && bve5::FormOf(train) == bve5::FileForm::Vehicle) {
        run.vehicle = bve5::LoadVehicle(train);
        const bve5::VehicleParameters parameters =
            run.vehicle->parameters.path.empty()
                ? bve5::VehicleParameters{}
                : bve5::LoadVehicleParameters(run.vehicle->parameters.path, {train, run.vehicle->parameters.line});
        std::optional<bve5::PerformanceFile> performance;
        if (!run.vehicle->performanceCurve.path.empty()) {
            performance =
                bve5::LoadPerformance(run.vehicle->performanceCurve.path, {train, run.vehicle->performanceCurve.line});
        }
        run.train = bve5::TrainOfVehicle(*run.vehicle, parameters, performance ? &*performance : nullptr);
        run.soundFile = run.vehicle->sound.path;
    } else if (!train.empty()) {
        run.train = route::LoadTrain(train);
        const fs::path soundCfg = platform::PathOf(train).parent_path() / "sound.cfg";
        if (fs::is_regular_file(soundCfg, error)) {
            run.soundFile = platform::Utf8(soundCfg);
        }
    }
}

}  // namespace

int LoadRouteRun(Scenario& scenario, const std::string& routePath, const std::string& trainPath, const uint32_t* seed,
                 RouteRun& run, std::ostream& errors) {
    // Paths in UTF-8 throughout: on Windows a narrow std::filesystem::path is in the ANSI code page.
    const fs::path beside = platform::PathOf(scenario.path).parent_path();
    std::string route = FileNamed(routePath, scenario.run.route, beside);
    std::string train = FileNamed(trainPath, scenario.run.train, beside);
    if (route.empty()) {
        if (!train.empty()) {
            errors << "cabatc-drive: a train file needs a route (--route or [run] route)\n";
            return 2;
        }
        return 0;
    }
    const uint32_t chosen = seed != nullptr ? *seed : std::random_device{}();
    try {
        LoadRouteFile(route, train, chosen, run);
        LoadTrainFile(train, run);
    } catch (const route::RouteError& e) {
        errors << e.what() << '\n';
        return 2;
    }
    if (run.route.path.empty()) {
        run.route.path = route;
    }
    if (scenario.path.empty()) {
        scenario.path = run.bve5Scenario.empty() ? route : run.bve5Scenario;
    }
    PrepareRouteDrive(run, scenario);
    return 0;
}

HostKind DefaultHost(const RouteRun& run) { return run.bve5Map ? HostKind::Bve5 : HostKind::Bve4; }

void ApplyStartMode(const RouteRun& run, const HostModel& host, Scenario& scenario) {
    if (run.route.startMode) {
        scenario.run.startCode = InitializeCodeOf(host, *run.route.startMode);
    }
}

DriverKind DriverOf(const Scenario& scenario, const std::string& name, bool onRoute) {
    if (name == "script") {
        return DriverKind::Script;
    }
    if (name == "auto") {
        return DriverKind::Auto;
    }
    if (name == "careless") {
        return DriverKind::Careless;
    }
    if (scenario.run.driver) {
        return *scenario.run.driver;
    }
    return onRoute && scenario.actions.empty() ? DriverKind::Auto : DriverKind::Script;
}

std::string RouteHeading(const RouteRun& run) {
    std::string out;
    if (!run.bve5Scenario.empty()) {
        out += "# Scenario " + Printable(run.bve5Scenario, true) + "\n";
    }
    out += "# Route " + Printable(run.route.path, true) + ", seed " + std::to_string(run.route.seed);
    if (run.train) {
        out += ", train " + Printable(run.train->path, true);
    }
    if (run.vehicle) {
        const route::bve5::VehicleFile& vehicle = *run.vehicle;
        out += "\n# Vehicle: Ats32 " + (vehicle.ats32.path.empty() ? "none" : Printable(vehicle.ats32.path, true)) +
               ", Ats64 " + (vehicle.ats64.path.empty() ? "none" : Printable(vehicle.ats64.path, true)) + "; " +
               (vehicle.parameters.path.empty() ? "no parameters file, its handles and cars the defaults; " : "") +
               PerformanceHeading(*run.train);
    }
    out += "\n# " + Counted(run.route.skippedCount, "command") + " read past";
    if (!run.route.skipped.empty()) {
        out += ":";
        for (const auto& [name, count] : run.route.skipped) {
            out += " " + Printable(name, true) + " " + std::to_string(count);
        }
    }
    out += "\n";
    return out;
}

}  // namespace cabatc::drive
