// A BVE 5/6 map (BveTs Map 2.02, and 1.00 to 2.01, the same language) as the
// dry-run drive sees it: the sections with their signal indexes and speed
// limits, the beacons, the stops of the stations in the station list it
// loads, the line limits and the preceding train. Everything else a map
// holds (scenery, track geometry, sound) is read past and counted.
//
// Every list is in position order, stable: items at one distance keep the
// order of the text (includes read in place). Every position is finite and
// 0 or more, and every item says where it was written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "route/bve5/station_list.h"
#include "route/bve5/text_file.h"
#include "route/route_file.h"  // RouteError, SectionReference

namespace cabatc::route::bve5 {

inline constexpr FileKind MapKind{"BveTs Map", "2.02", "map file"};

// Limits against runaway input, those of the CSV reader (preprocess.h):
// includes nested at most MaxIncludeDepth deep and MaxIncludes in all; at
// most MaxRouteBytes read (the map, its includes and station lists) and as
// many produced by strings; one statement, and one string, of at most
// MaxExpressionBytes. Expressions nest at most MaxNesting deep.
inline constexpr int MaxNesting = 256;

// Section.Begin(s0, ..., sN) (also Section.BeginNew): the section shows
// signal index sK while the preceding train is K sections ahead, s0 while
// it is occupied, sN with no train ahead.
struct Section {
    double at;  // m
    std::vector<int32_t> signals;
    Where where;
};

// Section.SetSpeedLimit(v0, ..., vN) (also Signal.SpeedLimit): km/h for each
// signal index, nullopt (null) for no limit; for the sections that follow.
struct SignalSpeeds {
    double at;  // m
    std::vector<std::optional<double>> speeds;
    Where where;
};

// Beacon.Put(type, section, sendData).
struct Beacon {
    double at;  // m
    int32_t type;
    SectionReference reference;  // Relative, or NextRed for section -1
    int32_t section;             // with Relative: 0 the train's own section, 1 the next, ...
    int32_t optional;            // sendData, handed to the plug-in as Optional
    Where where;
};

// Signal[key].Put(section, trackKey, x, y, ...): only a picture of a signal.
struct SignalPicture {
    double at;        // m
    std::string key;  // the signal's key, as written
    int32_t section;  // relative, as Beacon's
    Where where;
};

// Station[key].Put(door, margin1, margin2): a stop of station `key`.
struct Stop {
    double at;              // m, the stop position
    std::string key;        // as written
    size_t station;         // into MapFile::stations
    int32_t door;           // -1 left, 1 right, 0 none
    double backwardMargin;  // m the train may stop short (margin1, given as 0 or less)
    double forwardMargin;   // m the train may overrun (margin2)
    Where where;
};

// SpeedLimit.Begin(v) sets a line limit, SpeedLimit.End() ends it.
struct Limit {
    double at;                    // m
    std::optional<double> speed;  // km/h; nullopt at an End
    Where where;
};

// PreTrain.Pass(time): the preceding train is here at `time`.
struct PreTrainPass {
    double at;    // m
    double time;  // s after midnight
    Where where;
};

struct MapFile {
    std::string path;
    std::string version;  // the root file's
    uint32_t seed = 0;    // of rand()
    std::vector<Section> sections;
    std::vector<SignalSpeeds> signalSpeeds;
    std::vector<Beacon> beacons;
    std::vector<SignalPicture> signals;
    std::vector<Stop> stops;
    std::vector<Limit> limits;
    std::vector<PreTrainPass> preTrain;
    std::vector<Station> stations;           // of every Station.Load, in the order loaded
    std::vector<std::string> stationLists;   // the files Station.Load read
    std::vector<std::string> files;          // the map and every file it included, in the order read
    double end = 0;                          // m, the greatest distance the map sets
    int64_t skippedCount = 0;                // statements read past
    std::map<std::string, int64_t> skipped;  // by name as documented (Curve.Begin, Track.X.Interpolate): how many
    Warnings warnings;                       // unknown statements, text that is not UTF-8, ...
};

// Reads the map at `path` with its includes and station lists. rand() draws
// from one std::mt19937 seeded with `seed`, one 32-bit draw r per call in the
// order of the text: r / 2^32, times v for rand(v). Throws RouteError
// ("FILE:LINE: what is wrong").
MapFile LoadMap(const std::string& path, uint32_t seed);
// The same from bytes in memory; includes and station lists are read
// relative to `path`'s folder.
MapFile ParseMap(const std::string& bytes, const std::string& path, uint32_t seed);

// The statements the reader knows, as documented (Beacon.Put,
// Track.Cant.Begin), in the order of the map grammar's elements.
const std::vector<std::string_view>& KnownStatements();

}  // namespace cabatc::route::bve5
