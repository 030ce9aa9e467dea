// A CSV route and a train.dat as the drive runs them: the train's figures in
// the drive's own terms, the stations with the stop point that this train
// uses, and the settings of the drive that follow from them.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "route/bve5/vehicle_file.h"
#include "drive/host_model.h"
#include "route/route_file.h"
#include "drive/scenario.h"
#include "route/train_file.h"

namespace cabatc::drive {

// The emergency brake's deceleration as a multiple of the full service
// brake's, since a train.dat gives none.
inline constexpr double EmergencyFactor = 1.25;
// The air that the aerodynamic drag acts on: kg/m^3, and the frontal area in m^2.
inline constexpr double AirDensity = 1.2;
inline constexpr double FrontalArea = 10.0;

struct RouteStation {
    std::string name;  // as UTF-8
    double stop;       // m, the stop point the train's front aims at
    double backward;   // m it may stop short
    double forward;    // m it may overrun
    bool served;       // the train stops here (not passed, not a dummy)
    bool terminal;
    int held;                         // the section its forced red holds, or -1
    std::optional<double> departure;  // s after midnight
    double stopDuration;              // s
    std::optional<double> startTime;  // s after midnight: the clock of a drive that starts here
    int line;
    bool opensDoors = true;  // false: the train only comes to a hold there
    bool dummy = false;      // a station only for its forced red
    // The station the simulator moves the train to at the departure (by the
    // order of the route's stations), which a dry run does not do.
    std::optional<int32_t> jumpTo = std::nullopt;
};

struct RouteRun {
    route::RouteFile route;
    std::optional<route::TrainFile> train;
    // A BVE 5/6 vehicle, whose parameters gave `train`: the plug-ins it names.
    std::optional<route::bve5::VehicleFile> vehicle;
    std::string bve5Scenario;  // the BVE 5/6 scenario that named the map and the vehicle
    bool bve5Map = false;      // the route is a BVE 5/6 map, which BVE 5/6 runs
    // The train's sound list: a vehicle's Sound, or the sound.cfg beside a
    // train.dat; empty for none.
    std::string soundFile;
    double trainLength;                  // m
    std::vector<RouteStation> stations;  // by position
    int32_t clockStartMs;                // the time of day of the first frame
};

// The drive's train from a train.dat.
TrainSpec TrainSpecOf(const route::TrainFile& train);

// The route's stations with the stop point a train of `cars` cars uses.
std::vector<RouteStation> RouteStations(const route::RouteFile& route, int32_t cars);

// Fills in the scenario for a drive over `run`: the start at
// the first station's stop point (unless the scenario gives one) and the
// train of the train file (if any), with the script's notches held to it.
// Also sets the clock's start: half a minute before the first station's
// departure. The scenario's own tables are left as they are: the route's
// line does not read them.
void PrepareRouteDrive(RouteRun& run, Scenario& scenario);

// The host that runs a drive over `run` unless --host names one: BVE 5/6
// for a BVE 5/6 scenario or map, else BVE 4.
HostKind DefaultHost(const RouteRun& run);

// The start code of a drive over `run` under `host`: the code that the host
// hands Initialize for the route's start mode; without one, the scenario's.
void ApplyStartMode(const RouteRun& run, const HostModel& host, Scenario& scenario);

// The station that `which` names: its name as the route writes it, or its
// number from 1 in the route's order; null after saying on `errors` why none.
const RouteStation* StationNamed(const RouteRun& run, const std::string& which, std::ostream& errors);
// Moves the drive's start to `station`: its stop point and its clock (for a
// station without times, as one the train passes, the last departure before it).
void StartAt(RouteRun& run, Scenario& scenario, const RouteStation& station);

// How long a drive over a route may last at most, s, without --until.
inline constexpr double RouteDriveLimit = 86400.0;

// Reads the route and train files that the command line names, else those of
// the scenario's [run] (relative to the scenario file), with `seed` or a
// random one, and prepares the drive. The route is a CSV route, an RW route
// (told by its name's .rw), a BVE 5/6 map or a BVE 5/6 scenario (whose
// vehicle is the train unless one is named), the train a train.dat (or the
// folder that holds it) or a BVE 5/6 vehicle, each told by its first line. An exit status: 0, also when there is
// no route (`run.route.path` stays empty), or 2 after reporting a bad file
// on `errors` as FILE:LINE: what is wrong.
int LoadRouteRun(Scenario& scenario, const std::string& routePath, const std::string& trainPath, const uint32_t* seed,
                 RouteRun& run, std::ostream& errors);

// Who drives: --driver, else the scenario's [run] driver, else the automatic
// driver on a route without a script, else the script.
DriverKind DriverOf(const Scenario& scenario, const std::string& name, bool onRoute);

// The lines the events' heading adds for the route: the seed and the
// commands read past.
std::string RouteHeading(const RouteRun& run);

}  // namespace cabatc::drive
