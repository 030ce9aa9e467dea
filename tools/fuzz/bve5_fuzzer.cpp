// libFuzzer target for the BVE 5/6 readers of cabatc-drive: the map reader,
// and the station list, scenario, vehicle, vehicle parameters, performance
// and performance table readers,
// each given the same bytes (all but the one whose header they carry refuse
// them at line 1). Any input is read or refused with the RouteError that
// names "FILE:LINE: what is wrong"; any other exception escapes and counts as
// a crash. The input stands in the readers' testdata folder, so that its
// includes and station lists find the example line's files. A map that is
// read is read the same again with the same seed and holds together: every
// list in position order, every position finite, 0 or more and within the
// map's end, every item with its file and line, every stop with its station.
// A violation is printed and traps.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>

#include "fuzz/refusal.h"

#include "route/bve5/as_route.h"
#include "route/bve5/map_file.h"
#include "route/bve5/performance_file.h"
#include "route/bve5/scenario_file.h"
#include "route/bve5/station_list.h"
#include "route/bve5/vehicle_file.h"

namespace {

namespace bve5 = cabatc::route::bve5;

void Expect(bool holds, const char* what) { cabatc::fuzz::Expect("bve5 readers", holds, what); }

template <typename T>
bool InOrder(const std::vector<T>& items, double end) {
    for (size_t i = 0; i < items.size(); ++i) {
        const T& item = items[i];
        if (!(std::isfinite(item.at) && item.at >= 0 && item.at <= end) || std::signbit(item.at) ||
            (i > 0 && item.at < items[i - 1].at) || item.where.file.empty() || item.where.line < 2) {
            return false;
        }
    }
    return true;
}

void Check(const bve5::MapFile& map) {
    Expect(std::isfinite(map.end) && map.end >= 0, "an end that is not a position");
    Expect(InOrder(map.sections, map.end), "sections out of order, past the end or without their place");
    Expect(InOrder(map.signalSpeeds, map.end), "signal speeds out of order, past the end or without their place");
    Expect(InOrder(map.beacons, map.end), "beacons out of order, past the end or without their place");
    Expect(InOrder(map.signals, map.end), "signals out of order, past the end or without their place");
    Expect(InOrder(map.stops, map.end), "stops out of order, past the end or without their place");
    Expect(InOrder(map.limits, map.end), "limits out of order, past the end or without their place");
    Expect(InOrder(map.preTrain, map.end),
           "preceding train's passes out of order, past the end or without their place");
    for (const auto& section : map.sections) {
        Expect(!section.signals.empty(), "a section without signal indexes");
        Expect(std::all_of(section.signals.begin(), section.signals.end(), [](int32_t index) { return index >= 0; }),
               "a negative signal index");
    }
    for (const auto& speeds : map.signalSpeeds) {
        for (const auto& speed : speeds.speeds) {
            Expect(!speed || (std::isfinite(*speed) && *speed >= 0), "a signal's speed that is not one");
        }
    }
    for (const auto& beacon : map.beacons) {
        Expect(beacon.section >= 0, "a negative section reference");
        Expect(beacon.reference == cabatc::route::SectionReference::Relative || beacon.section == 0,
               "a section number with a reference that takes none");
    }
    for (const auto& stop : map.stops) {
        Expect(stop.station < map.stations.size(), "a stop of no station");
        Expect(stop.backwardMargin >= 0 && stop.forwardMargin >= 0 && std::isfinite(stop.backwardMargin) &&
                   std::isfinite(stop.forwardMargin),
               "a stop margin that is not a length");
        Expect(stop.door >= -1 && stop.door <= 1, "a door that is neither side");
    }
    for (const auto& limit : map.limits) {
        Expect(!limit.speed || (std::isfinite(*limit.speed) && *limit.speed > 0), "a limit that is not a speed");
    }
    for (const auto& pass : map.preTrain) {
        Expect(std::isfinite(pass.time) && pass.time >= 0, "a pass that is not a time");
    }
    for (const auto& station : map.stations) {
        Expect(!station.key.empty() && station.stopTime >= 0 && station.reopenProbability <= 1,
               "a station without its key, or with a time or probability out of range");
    }
    int64_t skipped = 0;
    for (const auto& [name, count] : map.skipped) {
        skipped += count;
    }
    Expect(skipped == map.skippedCount, "skipped statements that do not add up");
    Expect(map.warnings.kept.size() <= bve5::MaxWarnings, "more warnings kept than the limit");
}

bool Same(const bve5::MapFile& a, const bve5::MapFile& b) {
    const auto beaconsEqual = std::equal(
        a.beacons.begin(), a.beacons.end(), b.beacons.begin(), b.beacons.end(), [](const auto& x, const auto& y) {
            return x.at == y.at && x.type == y.type && x.optional == y.optional && x.section == y.section &&
                   x.reference == y.reference && x.where.line == y.where.line;
        });
    return beaconsEqual && a.sections.size() == b.sections.size() && a.stops.size() == b.stops.size() &&
           a.limits.size() == b.limits.size() && a.end == b.end && a.skipped == b.skipped &&
           a.warnings.kept.size() == b.warnings.kept.size();
}

template <typename Read>
void Refused(Read read) {
    cabatc::fuzz::Refused("bve5 readers", read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = std::string(CABATC_BVE5_TESTDATA) + "/fuzz.txt";
    // The seed comes from the input, so that rand() and the scenario's picks vary.
    const uint32_t seed = std::accumulate(text.begin(), text.end(), uint32_t{2166136261}, [](uint32_t hash, char c) {
        return (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    });
    Refused([&] {
        const bve5::MapFile map = bve5::ParseMap(text, path, seed);
        Check(map);
        Expect(Same(map, bve5::ParseMap(text, path, seed)), "the same seed read differently");
        // As the drive takes it: a route whose lists stay sorted and whose stations each have their stop.
        const cabatc::route::RouteFile asRoute = bve5::RouteOfMap(map);
        Expect(asRoute.sections.size() == map.sections.size() && asRoute.beacons.size() == map.beacons.size() &&
                   asRoute.stations.size() == map.stops.size(),
               "the route lost some of the map");
        Expect(std::is_sorted(asRoute.preTrain.begin(), asRoute.preTrain.end(),
                              [](const auto& a, const auto& b) { return a.time < b.time; }),
               "the preceding train's passes out of time order");
        for (const cabatc::route::Station& station : asRoute.stations) {
            Expect(station.stops.size() == 1 && station.stops.front().at == station.at, "a station without its stop");
        }
    });
    Refused([&] {
        const bve5::StationList list = bve5::ParseStationList(text, path);
        for (const auto& station : list.stations) {
            Expect(!station.key.empty() && station.where.line >= 2, "a station without its key or its line");
        }
    });
    Refused([&] {
        const bve5::ScenarioFile scenario = bve5::ParseScenario(text, path, seed);
        Expect(!scenario.route.path.empty() && !scenario.vehicle.path.empty(),
               "a scenario without its route or vehicle");
        for (const auto& choice : scenario.route.choices) {
            Expect(choice.weight > 0 && std::isfinite(choice.weight), "a choice's weight that is not above 0");
        }
    });
    Refused([&] { bve5::ParseVehicle(text, path); });
    Refused([&] {
        const bve5::VehicleParameters parameters = bve5::ParseVehicleParameters(text, path);
        Expect(parameters.powerNotches >= 1 && parameters.brakeNotches >= 1 &&
                   parameters.atsCancelNotch <= parameters.brakeNotches,
               "handles the plug-in cannot be told of");
        Expect(parameters.Cars() >= 1 && parameters.Cars() <= 1000 && parameters.carLength > 0 &&
                   std::isfinite(parameters.Length()),
               "a train without a length");
        Expect(parameters.motorcarMass > 0 && parameters.trailerMass > 0 && parameters.motorcarInertia >= 0 &&
                   parameters.trailerInertia >= 0,
               "a car without its mass");
    });
    Refused([&] { bve5::ParsePerformance(text, path); });
    // A table's rows rise in speed, and every curve has a finite force of 0 or more at each.
    Refused([&] {
        bve5::Warnings warnings;
        const bve5::PerformanceTable table = bve5::ParsePerformanceTable(text, path, false, warnings);
        const cabatc::route::ForceCurves& curves = table.curves;
        Expect(!curves.Empty() && std::is_sorted(curves.speeds.begin(), curves.speeds.end()),
               "a table without rows, or its speeds out of order");
        for (size_t c = 0; c < curves.curves.size(); ++c) {
            Expect(curves.curves[c].size() == curves.speeds.size(), "a curve without a value at each speed");
            for (const double speed : {0.0, curves.speeds.back() / 2, curves.speeds.back() + 1}) {
                const double force = curves.HeldBelowPeak(c, speed);
                Expect(std::isfinite(force) && force >= 0, "a force that is not one");
            }
        }
    });
    Refused([&] {
        bve5::Warnings warnings;
        bve5::ParsePerformanceTable(text, path, true, warnings);
    });
    return 0;
}
