// A drive scenario: the train, the route and the driver's script, read from
// a TOML file. Everything is checked on reading, so a loaded scenario always
// runs; a bad file gives one ScenarioError that names the place and the key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cabatc::drive {

// "FILE:LINE:COLUMN: what is wrong", ready to print.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The defaults of every key stand with its reading, in scenario.cpp.
// Who drives: the script of [[action]] tables alone, or the automatic
// driver (with the script's actions mixed in), careful or careless.
enum class DriverKind : uint8_t { Script, Auto, Careless };

struct RunSettings {
    int32_t startCode{};  // passed to Initialize
    int32_t stepMs{};
    double until{};  // s
    bool untilGiven{};
    double startPosition{};  // m
    bool startPositionGiven{};
    // A CSV route and a train.dat to drive instead of the tables below, as
    // written (relative to the scenario file); empty for none.
    std::string route;
    std::string train;
    std::optional<DriverKind> driver;  // unset: automatic on a route without actions, else the script
};

struct TrainSpec {
    int32_t powerNotches{};
    int32_t brakeNotches{};            // service notches; the emergency notch is one more
    std::vector<double> acceleration;  // km/h/s per power notch
    double constantPowerAbove{};       // km/h; above it traction falls as 1/speed
    double serviceDeceleration{};      // km/h/s at the full service notch
    double emergencyDeceleration{};    // km/h/s
    double brakeResponse{};            // s, time constant of the brake cylinder
    double fullServicePressure{};      // Pa in the brake cylinder at full service
    double resistanceA{};              // km/h/s
    double resistanceB{};              // km/h/s per km/h
    double resistanceC{};              // km/h/s per (km/h)^2
};

struct SignalChange {
    double time;  // s
    int32_t aspect;
};

struct Signal {
    std::string name;
    double at;
    int32_t aspect;                     // shown from the start
    std::vector<SignalChange> changes;  // sorted by time

    // The last change at or before `time`, of several at one time the last listed.
    int32_t AspectAt(double time) const {
        const auto after = std::upper_bound(changes.begin(), changes.end(), time,
                                            [](double t, const SignalChange& change) { return t < change.time; });
        return after == changes.begin() ? aspect : std::prev(after)->aspect;
    }
};

struct Beacon {
    double at;
    int32_t type;
    int32_t signal;     // fixed value, unless signalOf names a signal
    int signalOf = -1;  // index into Scenario::signals: its aspect when passed
    int32_t optional;
};

struct Station {
    std::string name;
    double at;
    double dwell;      // s between the doors opening and closing
    double tolerance;  // m either side of `at`
};

enum class DoorCommand { None, Open, Close };

// One step of the driver's script. It runs once every trigger it has holds,
// counted from when the step before it ran; commands run in the order listed.
struct Action {
    int line = 0;
    std::optional<double> time;   // s, absolute
    std::optional<double> at;     // m, position reached
    std::optional<double> after;  // s after the previous step
    bool stopped = false;         // the train stands
    std::optional<int32_t> reverser;
    std::optional<int32_t> power;
    std::optional<int32_t> brake;
    std::optional<int32_t> key;  // pressed now, released before the next frame
    // The plug-in key that `key` names (PluginKeys order), for a key given by
    // its name: the drive presses the number that its layout gives the function.
    std::optional<int> keyFunction;
    std::optional<int32_t> horn;
    DoorCommand door = DoorCommand::None;
    std::string note;
};

struct Scenario {
    std::string path;
    RunSettings run;
    TrainSpec train;
    std::vector<Beacon> beacons;    // sorted by position
    std::vector<Signal> signals;    // sorted by position
    std::vector<Station> stations;  // sorted by position
    std::vector<Action> actions;    // in script order
};

// Reads and checks a scenario file; throws ScenarioError.
Scenario LoadScenario(const std::string& path);
// The same from text already in memory; `path` names it in messages.
Scenario ParseScenario(const std::string& text, const std::string& path);

// The horn's name in scenarios: "primary", "secondary" or "music".
const char* HornName(int32_t horn);

}  // namespace cabatc::drive
