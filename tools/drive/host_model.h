// The hosts that the drive can run the plug-in as: BVE 4, BVE 5/6 and
// openBVE, one row each, with what each hands the plug-in and does around it
// as its public documentation says (docs/hosts.md gives the sources). Where
// a host's documentation is silent, its row keeps BVE 4's behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"
#include "common/start_code_warning.h"

namespace cabatc::drive {

enum class HostKind : uint8_t { Bve4, Bve5, OpenBve };

// A route's start mode, as CSV's Route.Change gives it: -1, 0 or 1.
inline constexpr int StartModeCount = 3;
inline constexpr int32_t FirstStartMode = -1;

// What a host does when the driver moves the train to a station.
enum class StationMove : uint8_t {
    InitializeAgain,   // Initialize once more, then the train stands there
    BeaconsFromStart,  // after Initialize, SetBeaconData for every beacon from 0 m to the station
};

// How a host plays the commands in the sound array.
enum class SoundRule : uint8_t {
    OnChange,       // a command that differs from what the array held acts
    AfterOpposite,  // a play-once acts only after a continue, a loop only once a stop came before it
    HostContinues,  // every play-once acts, and the host sets it back to continue itself
};

// Where the host's beacon receiver sits: every host's documentation that
// says puts it at the front, where the lines pass a beacon.
enum class Receiver : uint8_t { Front };

// The rule's name, as the report's page reads it.
const char* SoundRuleName(SoundRule rule);
// Whether `command`, written where the sound array held `held`, plays,
// loops or stops the sound under `rule`; `looping` says whether it loops
// now, `stopped` whether a stop was written there since the start.
bool SoundActs(SoundRule rule, int32_t held, int32_t command, bool looping, bool stopped);

// A beacon that the host's own route reader adds, which plug-ins receive.
struct AddedBeacon {
    int32_t type;
    const char* meaning;
};

struct HostModel {
    HostKind kind;
    const char* name;   // as --host takes it
    const char* title;  // as the host calls itself
    // Initialize's code for each start mode, from Route.Change -1 on.
    int32_t initializeCode[StartModeCount];
    // What the host means by each start mode, as its documentation words it.
    const char* modeMeaning[StartModeCount];
    // The plug-in's [host] start_codes that hands these codes.
    StartCodeSet fittingStartCodes;
    StationMove stationMove;
    bool movesToPassedStations;  // a station the train passes is a place to move it to
    SoundRule sound;
    AddedBeacon added[2];
    int addedCount;
    Receiver receiver;
    // What the host's documentation leaves open, where the drive keeps BVE
    // 4's behaviour, as the events' heading says it.
    const char* undocumented;
};

// clang-format off
inline constexpr HostModel Hosts[] = {
    {HostKind::Bve4, "bve4", "BVE 4", {0, 1, 2},
     {"service brake", "emergency brake", "emergency brake"}, Bve4StartCodes,
     StationMove::InitializeAgain, true, SoundRule::OnChange, {}, 0, Receiver::Front,
     "its documentation is silent on the start codes, station moves, sound commands and receiver: the plug-in's "
     "codes 0 to 2, Initialize again for a move, a sound command played when it changes, beacons at the front"},
    {HostKind::Bve5, "bve5", "BVE 5/6", {0, 1, 2},
     {"service brake", "emergency brake", "emergency brake"}, Bve4StartCodes,
     StationMove::BeaconsFromStart, true, SoundRule::AfterOpposite, {}, 0, Receiver::Front,
     "its documentation is silent on the Initialize codes, the handles at the start and the receiver's position, "
     "which run as in BVE 4"},
    {HostKind::OpenBve, "openbve", "openBVE", {-1, 0, 1},
     {host::OpenBveStartMeanings[0], host::OpenBveStartMeanings[1], host::OpenBveStartMeanings[2]},
     OpenBveStartCodes, StationMove::InitializeAgain, false, SoundRule::HostContinues,
     {{-16777214, "ATC speed limit"}, {-16777215, "track ATC state"}}, 2, Receiver::Front,
     "its documentation is silent on where its route parser adds beacons of its own"},
};
// clang-format on

const HostModel& HostOf(HostKind kind);
// The host that --host names, or none.
std::optional<HostKind> HostNamed(std::string_view name);

// The code that `host` hands Initialize for Route.Change `mode` (-1 to 1).
int32_t InitializeCodeOf(const HostModel& host, int32_t mode);

// The plug-in start-up that `layout`'s start codes run for `code`, or -1 for
// none; the same test as the plug-in's Initialize.
int StartUpOf(const Layout& layout, int32_t code);

// The warning for a start code that runs no start-up under `layout`, or one
// that puts the ATC in service where the host means it out of service or the
// other way round, worded for what the host means by it; empty if it runs
// the start-up the host means or the host has no meaning for it.
std::string StartCodeWarning(const HostModel& host, int32_t code, const Layout& layout);

// The lines the events' heading adds for the host.
std::string HostHeading(const HostModel& host);

}  // namespace cabatc::drive
