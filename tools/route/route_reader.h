// The reader of a CSV or RW route's commands, once its text is
// preprocessed: its core (route_file.cpp) takes each expression to a command
// and the commands in track order to their readers (route_command_readers.cpp),
// which fill the route. For those two files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "route/preprocess.h"
#include "route/route_commands.h"
#include "route/route_file.h"

namespace cabatc::route::detail {

class Reader;
struct Command;

// A command that the drive takes, and the reader of its arguments; a null
// reader takes the command and reads nothing from it.
struct CommandReader {
    std::string_view name;
    void (Reader::*read)(const Command&);
};

// A command with the track position it belongs to and the units in force
// where it was written.
struct Command {
    double at;
    std::string name;  // lower case, without an index or suffix
    std::vector<std::string> arguments;
    const Expression* where;
    size_t lengthUnits;           // into Reader::units_
    double speedUnit;             // km/h per unit
    const CommandReader* reader;  // null: a command of the format read past
};

// What a name of the format is to the reader.
struct KnownCommand {
    std::string_view name;        // cppcheck-suppress unusedStructMember ; as the documentation writes it
    bool option;                  // cppcheck-suppress unusedStructMember
    const CommandReader* reader;  // cppcheck-suppress unusedStructMember ; for a command taken
};

// The argument at `index`, empty where the command has fewer.
inline std::string_view Argument(const Command& command, size_t index) {
    return index < command.arguments.size() ? std::string_view(command.arguments[index]) : std::string_view();
}

// One route read from its text: ParseRoute makes one for each.
class Reader {
public:
    Reader(const std::string& path, uint32_t seed);

    RouteFile Read(const std::string& bytes);

private:
    // A refusal of a command's arguments names the full-width characters
    // among them, which are the likely cause.
    [[noreturn]] static void Fail(const Command& command, const std::string& what);

    void Warn(const Expression& expression, const std::string& what);

    // A position with its $Include offset, from 0 to MaxTrackPosition.
    static double Position(const Expression& expression, const std::vector<double>& units);

    // The commands the drive takes, by name, an alias in a row of its own;
    // every other command of the format is read past and counted.
    static std::span<const CommandReader> CommandReaders();
    // The commands of the format by lower-case name.
    static const std::unordered_map<std::string, KnownCommand>& Known();
    // Their names and the directives', for a "did you mean".
    static std::span<const std::string_view> KnownNames();

    // Name Args, Name(Args) and Name(Index).Suffix Args.
    void Parse(const Expression& expression, double at);

    // Full-width punctuation and digits among the arguments of a command the
    // drive reads: they would shift or spoil its arguments. A station's name
    // may have full-width brackets and digits, but no full-width semicolon.
    void FullWidthWarnings(const Command& command, std::string_view name);

    static size_t Closing(std::string_view text);

    // The options, which take effect where they are written; false for any
    // other command.
    bool Option(const Command& command);

    // A command goes to its reader (CommandReaders); one of the format that
    // the drive does not take is read past and counted by its name.
    void Apply(const Command& command);

    // Route.Change -1, 0 and 1 are the initialisation modes "safety system on,
    // service brake", "on, emergency brake" and "off, emergency brake", kept
    // as written: the host decides the code it hands Initialize.
    void RouteChange(const Command& command);

    void SectionCommand(const Command& command);

    void SignalCommand(const Command& command);

    // A missing section argument is kept apart as Missing, for the drive to
    // treat as it documents.
    void BeaconCommand(const Command& command);

    // A transponder of the built-in systems: Signal 0 is the upcoming signal,
    // the next section. Its Optional is SwitchSystem (-1 stay, 0 switch to the
    // system of the transponder; 0 when omitted), but for type 2, the
    // immediate stop transponder, whose Optional is a car count: the command
    // gives none, so 0, which holds for any train.
    void TransponderCommand(const Command& command);

    // Track.AtsSn and Track.AtsP: the transponders Track.Tr 0;0;0 and Track.Tr 3;0;0.
    void AtsSnCommand(const Command& command);
    void AtsPCommand(const Command& command);
    void Transponder(const Command& command, int32_t type);

    // Track.SigF draws a signal on the section it names, 0 the one it stands
    // in: that section has a signal, as with Track.Signal. Sections come
    // after it in the text too, so the pictures are placed once all are read.
    void SigFCommand(const Command& command);

    void SignalPictures();

    // A train is expected to stop only at a stop point: a station without
    // one is passed.
    void StationsWithoutStops();

    // A time, P, L or B (passed), S (stopped at), S:time, or D (a dummy).
    static void Arrival(const Command& command, Station& station);

    // A time; T or = alone, or T:time, a terminal; C or C:time, where the
    // train changes ends (moved to the next station); J:index or
    // J:index:time, where it is moved to the station of that index.
    void Departure(const Command& command, Station& station) const;

    static std::string_view StationCommandName(const Command& command);

    // L or -1 left, R or 1 right, B both; N or 0 (the default) none: the
    // train only comes to a hold.
    static void Doors(std::string_view text, Station& station);

    // Track.Sta Name; Arrival; Departure; PassAlarm; Doors; ForcedRedSignal;
    // System; ArrivalSound; StopDuration; ...
    void StationCommand(const Command& command);
    // Track.Station Name; Arrival; Departure; ForcedRedSignal; ...: both
    // doors open, and the train stops for 15 s.
    void ShortStationCommand(const Command& command);

    void ReadStation(const Command& command, std::optional<size_t> doorsIndex, size_t redIndex,
                     std::optional<size_t> durationIndex);

    double Tolerance(const Command& command, size_t index, const char* what) const;

    // A stop before any station has nothing to belong to and is read past.
    void StopCommand(const Command& command);

    void LimitCommand(const Command& command);

    RouteFile route_;
    size_t leftOut_ = 0;  // warnings past MaxWarnings
    FileWarning firstLeftOut_{};
    std::vector<Expression> expressions_;
    std::vector<Command> commands_;
    std::vector<const Expression*> stationWhere_;       // by station: its command
    std::vector<std::pair<double, int32_t>> pictures_;  // Track.SigF: where, and its section from there
    std::vector<std::vector<double>> units_{{1.0}};
    double speedUnit_ = 1;
    std::string prefix_;
};

}  // namespace cabatc::route::detail
