// libFuzzer target for the CSV and RW route readers of cabatc-drive: any
// bytes, read as a CSV route and again as an RW one, are read or refused with the RouteError that names "FILE:LINE: what is wrong";
// any other exception escapes and counts as a crash. A route that is read is
// read the same again with the same seed, and holds together: everything in
// position order within the route, sections with aspects, references the
// drive can follow. A violation is printed and traps.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>

#include "fuzz/refusal.h"

#include "route/route_file.h"

namespace {

using cabatc::route::RouteFile;
using cabatc::route::SectionReference;

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "route reader: %s\n", what);
        __builtin_trap();
    }
}

template <typename T>
bool InOrder(const std::vector<T>& items, double end) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].at >= 0 && items[i].at <= end) || (i > 0 && items[i].at < items[i - 1].at)) {
            return false;
        }
    }
    return true;
}

void Check(const RouteFile& route) {
    Expect(std::isfinite(route.end) && route.end >= 0, "an end that is not a position");
    Expect(InOrder(route.sections, route.end), "sections out of order or past the end");
    Expect(InOrder(route.beacons, route.end), "beacons out of order or past the end");
    Expect(InOrder(route.stations, route.end), "stations out of order or past the end");
    Expect(InOrder(route.limits, route.end), "limits out of order or past the end");
    for (const auto& section : route.sections) {
        Expect(!section.aspects.empty(), "a section without aspects");
    }
    for (const auto& beacon : route.beacons) {
        Expect(beacon.section >= 0, "a negative section reference");
        Expect(beacon.reference == SectionReference::Relative || beacon.section == 0,
               "a section number with a reference that takes none");
    }
    for (const auto& station : route.stations) {
        Expect(station.stopDuration >= 0, "a negative stop duration");
        Expect(InOrder(station.stops, route.end), "stops out of order or past the end");
        for (const auto& stop : station.stops) {
            Expect(stop.at >= station.at, "a stop before its station");
            Expect(stop.backwardTolerance >= 0 && stop.forwardTolerance >= 0 && stop.cars >= 0,
                   "a negative stop tolerance or car count");
        }
    }
    for (const auto& limit : route.limits) {
        Expect(std::isfinite(limit.speed) && limit.speed >= 0, "a limit that is not a speed");
    }
    int64_t skipped = 0;
    for (const auto& [name, count] : route.skipped) {
        skipped += count;
    }
    Expect(skipped == route.skippedCount, "skipped commands that do not add up");
}

bool Same(const RouteFile& a, const RouteFile& b) {
    const auto beaconsEqual = std::equal(a.beacons.begin(), a.beacons.end(), b.beacons.begin(), b.beacons.end(),
                                         [](const auto& x, const auto& y) {
                                             return x.at == y.at && x.type == y.type && x.optional == y.optional &&
                                                    x.section == y.section && x.reference == y.reference;
                                         });
    return beaconsEqual && a.sections.size() == b.sections.size() && a.stations.size() == b.stations.size() &&
           a.limits.size() == b.limits.size() && a.end == b.end && a.skipped == b.skipped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The seed comes from the input, so that $Rnd and $Include choices vary.
    const uint32_t seed = std::accumulate(text.begin(), text.end(), uint32_t{2166136261}, [](uint32_t hash, char c) {
        return (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    });
    // The name gives the syntax.
    for (const char* path : {"fuzz.csv", "fuzz.rw"}) {
        try {
            const RouteFile route = cabatc::route::ParseRoute(text, path, seed);
            Check(route);
            Expect(Same(route, cabatc::route::ParseRoute(text, path, seed)), "the same seed read differently");
        } catch (const cabatc::route::RouteError& error) {
            if (!cabatc::fuzz::IsRefusal(error.what())) {
                std::fprintf(stderr, "route reader (%s): a refusal without FILE:LINE: \"%s\"\n", path, error.what());
                __builtin_trap();
            }
        }
    }
    return 0;
}
