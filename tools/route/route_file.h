// A CSV or RW route as the dry-run drive sees it: the sections with their aspects,
// the beacons with their section references, the stations with their stop
// points, the line limits and the start code. Everything else a route holds
// (scenery, structures, sounds, curves, gradients) is read past and counted;
// a command the format does not know is a warning.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cabatc::route {

// "FILE:LINE: what is wrong", ready to print.
class RouteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RouteError "FILE:LINE: what", its control characters as '?'.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& what);

// Something in an author's file that the drive reads but that is likely not
// what the author meant: a misspelt command, a full-width character.
struct FileWarning {
    std::string file;
    int line = 0;
    std::string text;  // what is wrong, without the place

    std::string Shown() const { return file + ":" + std::to_string(line) + ": " + text; }
};

// A file gives at most this many warnings; one more says how many were left out.
inline constexpr size_t MaxWarnings = 100;

enum class SectionBehavior { Default, Simplified };

struct Section {
    double at;                     // m
    std::vector<int32_t> aspects;  // a0 (held at red) .. an
    bool hasSignal;                // Track.Signal / Track.Sig rather than Track.Section
    int line;                      // where it was given, for messages
    // km/h by the aspect the section shows as the train enters it, nullopt
    // for none; the limit holds while the front is in the section. Shared by
    // every section that one statement of limits covers, so that a long list
    // is held once; null on CSV routes, which have no limits of signals.
    std::shared_ptr<const std::vector<std::optional<double>>> speeds = {};
};

// Where a beacon's Signal comes from. PreTrain (a BVE 5/6 map's -1): the
// first section from the beacon's own on whose signal shows 0, whatever the
// train itself occupies: the one the preceding train or a station's hold
// keeps at its first aspect, or one that shows only 0 (a buffer stop's).
enum class SectionReference { Relative, NextRed, Missing, PreTrain };

struct Beacon {
    double at;  // m
    int32_t type;
    SectionReference reference;
    int32_t section;   // with Relative: 0 the section it stands in, n the n-th after it
    int32_t optional;  // handed to the plug-in as Optional
    bool transponder;  // given as Track.Transponder / Track.Tr
    int line;
};

struct StopPoint {
    double at;                 // m
    double backwardTolerance;  // m the train may stop short
    double forwardTolerance;   // m the train may overrun
    int32_t cars;              // 0: any train
    int line;
};

struct Station {
    std::string name;                 // as UTF-8
    double at;                        // m, where Track.Sta stands
    std::optional<double> arrival;    // s after midnight
    std::optional<double> departure;  // s after midnight
    bool passed;                      // arrival P/L/B: the player's train passes it
    bool dummy;                       // arrival D: a station only for its forced red
    bool terminal;                    // departure T or =
    bool forcedRed;                   // holds the next section red until departure
    int32_t doors;                    // -1 left, 0 both, 1 right
    double stopDuration;              // s (15)
    std::optional<double> startTime;  // s after midnight: the clock of a drive that starts here
    std::vector<StopPoint> stops;     // Track.Stop commands that follow it, before the next station
    int line;
    bool opensDoors = true;  // false: the train only comes to a hold (Doors N)
    // Departure C or J:index: at its departure the simulator moves the train
    // to this station (by the order of the route's stations; C the next one).
    std::optional<int32_t> jumpTo = std::nullopt;
};

struct Limit {
    double at;     // m
    double speed;  // km/h, 0 = no limit
    int line;
    double unit = 1.0;  // km/h of the unit of speed it was written in
};

// The preceding train passes `at` at `time`; it occupies the section it is in.
struct PreTrainPass {
    double at;    // m
    double time;  // s after midnight
};

struct RouteFile {
    std::string path;
    uint32_t seed;  // the seed of $Rnd and $Include's choices
    // Route.Change as written: the start mode -1 (safety system on, service
    // brake), 0 (on, emergency brake) or 1 (off, emergency brake), which each
    // host hands Initialize as a code of its own.
    std::optional<int32_t> startMode;
    SectionBehavior sectionBehavior = SectionBehavior::Default;
    std::vector<Section> sections;           // sorted by position
    std::vector<Beacon> beacons;             // sorted by position, stable
    std::vector<Station> stations;           // sorted by position
    std::vector<Limit> limits;               // sorted by position
    std::vector<PreTrainPass> preTrain;      // sorted by time; empty: no train ahead
    double end;                              // m, the last track position of the route
    int64_t skippedCount = 0;                // commands of the format read past
    std::map<std::string, int64_t> skipped;  // by lower-case name: how many
    std::vector<FileWarning> warnings;       // in the order of the text
};

// Reads the route at `path` with its includes, as RW if its name ends in .rw
// (in any case), else as CSV; the seed fixes every random choice. Throws
// RouteError.
RouteFile LoadRoute(const std::string& path, uint32_t seed);
// The same from text in memory (bytes in any supported encoding); includes are
// read relative to `path`'s folder.
RouteFile ParseRoute(const std::string& bytes, const std::string& path, uint32_t seed);

}  // namespace cabatc::route
