#include "route/bve5/as_route.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "route/bve5/scenario_file.h"
#include "route/file_open.h"
#include "route/sections.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

// The header's words of each form, the longer first where one begins another.
// clang-format off
constexpr std::pair<std::string_view, FileForm> Forms[] = {
    {ParametersKind.format, FileForm::Parameters},
    {VehicleKind.format, FileForm::Vehicle},
    {MapKind.format, FileForm::Map},
    {ScenarioKind.format, FileForm::Scenario},
};
// clang-format on

void AddWarnings(const Warnings& warnings, std::vector<FileWarning>& out) {
    for (const Warning& warning : warnings.kept) {
        out.push_back({warning.where.file, warning.where.line, warning.text});
    }
    if (warnings.dropped > 0 && !warnings.kept.empty()) {
        const Where& last = warnings.kept.back().where;
        out.push_back({last.file, last.line,
                       std::to_string(warnings.dropped) + (warnings.dropped == 1
                                                               ? " more warning from here on is not listed"
                                                               : " more warnings from here on are not listed")});
    }
}

}  // namespace

FileForm FormOf(const std::string& path) {
    // By the wide name on Windows, as the file will be read; a FIFO is not waited on.
    const OpenedFile opened = OpenForReading(path);
    std::string head(256, '\0');
    head.resize(opened.file != nullptr ? std::fread(head.data(), 1, head.size(), opened.file.get()) : 0);
    std::string_view line(head);
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
    }
    line = line.substr(0, line.find_first_of(":\r\n"));
    const std::string lower = Lower(line);
    for (const auto& [format, form] : Forms) {
        if (lower.rfind(Lower(format), 0) == 0) {
            return form;
        }
    }
    return FileForm::Other;
}

RouteFile RouteOfMap(const MapFile& map) {
    RouteFile route;
    route.path = map.path;
    route.seed = map.seed;
    route.sectionBehavior = SectionBehavior::Default;
    route.sections.reserve(map.sections.size());
    // The limits of the signals: the last SetSpeedLimit at or before a
    // section, one list shared by all the sections it covers.
    size_t speeds = 0;
    std::shared_ptr<const std::vector<std::optional<double>>> inForce;
    for (const bve5::Section& section : map.sections) {
        const size_t before = speeds;
        while (speeds < map.signalSpeeds.size() && map.signalSpeeds[speeds].at <= section.at) {
            ++speeds;
        }
        if (speeds != before) {
            inForce = std::make_shared<const std::vector<std::optional<double>>>(map.signalSpeeds[speeds - 1].speeds);
        }
        route.sections.push_back({section.at, section.signals, false, section.where.line, inForce});
    }
    for (const SignalPicture& picture : map.signals) {
        const int64_t shown = int64_t{SectionAt(route.sections, picture.at)} + picture.section;
        if (shown >= 0 && shown < static_cast<int64_t>(route.sections.size())) {
            route.sections[static_cast<size_t>(shown)].hasSignal = true;
        }
    }
    route.beacons.reserve(map.beacons.size());
    for (const bve5::Beacon& beacon : map.beacons) {
        route.beacons.push_back(
            {beacon.at, beacon.type,
             beacon.reference == SectionReference::NextRed ? SectionReference::PreTrain : beacon.reference,
             beacon.section, beacon.optional, false, beacon.where.line});
    }
    for (const Stop& stop : map.stops) {
        const bve5::Station& listed = map.stations[stop.station];
        route::Station station{};
        station.name = listed.name.empty() ? listed.key : listed.name;
        station.at = stop.at;
        station.arrival = listed.arrival;
        station.departure = listed.departure;
        station.passed = listed.passed;
        station.terminal = listed.terminal;
        station.forcedRed = listed.holdsSignal;
        station.doors = stop.door;
        station.stopDuration = listed.stopTime;
        station.startTime = listed.defaultTime;
        station.stops.push_back({stop.at, stop.backwardMargin, stop.forwardMargin, 0, stop.where.line});
        station.line = stop.where.line;
        route.stations.push_back(std::move(station));
    }
    for (const bve5::Limit& limit : map.limits) {
        route.limits.push_back({limit.at, limit.speed.value_or(0.0), limit.where.line});
    }
    for (const PreTrainPass& pass : map.preTrain) {
        route.preTrain.push_back({pass.at, pass.time});
    }
    std::stable_sort(route.preTrain.begin(), route.preTrain.end(),
                     [](const route::PreTrainPass& a, const route::PreTrainPass& b) { return a.time < b.time; });
    route.end = map.end;
    route.skippedCount = map.skippedCount;
    route.skipped = map.skipped;
    AddWarnings(map.warnings, route.warnings);
    return route;
}

namespace {

// A notch count against the curves of a table: the drive takes curve N for
// notch N, and the notches past the last curve take the last.
void CheckCurves(const PerformanceTables& tables, int32_t notches, const char* what, Warnings& warnings) {
    const size_t curves = tables.force.columns;
    const auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (curves != 0 && curves < static_cast<size_t>(notches)) {
        warnings.Add(tables.section, std::string(what) + " table has " + count(curves, "curve", "curves") + " for " +
                                         count(static_cast<size_t>(notches), "notch", "notches") + ": notches " +
                                         std::to_string(curves + 1) + " to " + std::to_string(notches) +
                                         " take the last");
    } else if (curves > static_cast<size_t>(notches)) {
        // Steps that the simulator switches between within a notch.
        warnings.Add(tables.section, std::string(what) + " table has " + count(curves, "curve", "curves") + " for " +
                                         count(static_cast<size_t>(notches), "notch", "notches") +
                                         ": the drive takes curve N for notch N and does not switch between steps");
    }
}

}  // namespace

TrainFile TrainOfVehicle(const VehicleFile& vehicle, const VehicleParameters& parameters,
                         const PerformanceFile* performance) {
    TrainFile train = DefaultTrain(vehicle.path);
    train.version = parameters.version;
    train.powerNotches = parameters.powerNotches;
    train.brakeNotches = parameters.brakeNotches;
    train.atsNotch = parameters.atsCancelNotch;
    train.motorCars = parameters.motorcars;
    train.trailerCars = parameters.trailers;
    train.carLength = parameters.carLength;
    train.motorCarMass = parameters.motorcarMass / 1000.0;
    train.trailerCarMass = parameters.trailerMass / 1000.0;
    train.motorCarInertia = parameters.motorcarInertia;
    train.trailerCarInertia = parameters.trailerInertia;
    train.power.assign(static_cast<size_t>(std::max(parameters.powerNotches, 0)), DefaultPower);
    AddWarnings(vehicle.warnings, train.warnings);
    AddWarnings(parameters.warnings, train.warnings);
    if (performance != nullptr) {
        Warnings curves;
        CheckCurves(performance->power, parameters.powerNotches, "the [Power] force", curves);
        CheckCurves(performance->brake, parameters.brakeNotches, "the [Brake] force", curves);
        train.powerForce = performance->power.force.curves;
        train.brakeForce = performance->brake.force.curves;
        AddWarnings(performance->warnings, train.warnings);
        AddWarnings(curves, train.warnings);
    }
    return train;
}

}  // namespace cabatc::route::bve5
