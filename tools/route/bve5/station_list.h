// A BVE 5/6 station list (BveTs Station List 2.00): one comma-separated row
// per station, its times, its stop and the hold of its signal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "route/bve5/text_file.h"

namespace cabatc::route::bve5 {

inline constexpr FileKind StationListKind{"BveTs Station List", "2.00", "station list"};

struct Station {
    std::string key;  // as written; a map's Station[key] finds it without regard to case
    std::string name;
    std::optional<double> arrival;      // s after midnight
    std::optional<double> departure;    // s after midnight; for a station passed, the time it is passed
    bool passed = false;                // arrival p: the train passes it
    bool terminal = false;              // departure t
    double stopTime = 15;               // s
    std::optional<double> defaultTime;  // s after midnight: the clock when a drive starts here
    bool holdsSignal = false;           // signal flag 1: its stop signal stays at danger until departure
    double alightingTime = 0;           // s
    double passengers = 1;              // the share of the cars' room taken
    std::string arrivalSound;           // sound keys, as written
    std::string departureSound;
    double reopenProbability = 0;  // 0 to 1
    double stuckTime = 0;          // s
    Where where;
};

struct StationList {
    std::string path;
    std::string version;
    std::vector<Station> stations;  // in the file's order
    Warnings warnings;
};

// Throws RouteError ("FILE:LINE: what is wrong").
StationList LoadStationList(const std::string& path);
StationList ParseStationList(const std::string& bytes, const std::string& path);

}  // namespace cabatc::route::bve5
