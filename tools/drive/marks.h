// What a line shows along it, for the chart and the report once the drive is
// over: its stations, its sections (where each begins, whether a signal
// stands there, and its aspect as the train passed), its beacons with what
// they gave, and its line limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cabatc::drive {

struct StationMark {
    double at;  // m
    std::string name;
};

// A section of the line from where it begins: on a route every Track.Signal
// and Track.Section, on a scenario's line every signal.
struct SectionMark {
    double at;         // m
    bool signal;       // a signal stands there (a route's Track.Section has none)
    int32_t aspect;    // as the train entered it; at the end of the drive if it never did
    bool passed;       // the train entered it
    std::string name;  // a scenario's signal's name; empty for none
};

struct BeaconMark {
    double at;  // m
    int32_t type;
    int32_t optional;               // its data, handed over as Optional
    std::optional<int32_t> signal;  // the Signal it gave as the train passed it; none if the train never did
    // Into LineMarks::sections: the one whose aspect it gave (on a route, the
    // one it referred to as the train passed it; on a scenario's line, the
    // signal it names), or -1 for none.
    int section;
    // m from the beacon to the start of that section, as events.txt gives it
    // (a route's); none for a beacon not passed or a line that gives none.
    std::optional<double> distance = std::nullopt;
};

struct LimitMark {
    double at;     // m
    double speed;  // km/h, 0 for none
};

struct LineMarks {
    std::vector<StationMark> stations;  // by position
    std::vector<SectionMark> sections;  // by position
    std::vector<BeaconMark> beacons;    // by position
    std::vector<LimitMark> limits;      // by position; none on a line without limits
};

}  // namespace cabatc::drive
