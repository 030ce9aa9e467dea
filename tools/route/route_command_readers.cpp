// The readers of the commands that the drive takes from a CSV or RW route:
// each checks its arguments and adds what it says to the route.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "route/route_commands.h"
#include "route/route_reader.h"
#include "route/sections.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::detail {

void Reader::RouteChange(const Command& command) {
    const auto mode = ParseInt(Argument(command, 0));
    if (!mode || *mode < -1 || *mode > 1) {
        Fail(command, "Route.Change: " + Shown(Argument(command, 0)) + " is not -1, 0 or 1");
    }
    route_.startMode = static_cast<int32_t>(*mode);
}

void Reader::SectionCommand(const Command& command) {
    if (command.arguments.empty()) {
        Fail(command, "Track.Section without aspects");
    }
    Section section{command.at, {}, false, command.where->line};
    for (const std::string& text : command.arguments) {
        const auto aspect = ParseInt(text);
        if (!aspect || *aspect < 0) {
            Fail(command, "Track.Section: aspect " + Shown(text) + " is not a whole number of 0 or more");
        }
        section.aspects.push_back(*aspect);
    }
    route_.sections.push_back(std::move(section));
}

void Reader::SignalCommand(const Command& command) {
    const std::string_view text = Argument(command, 0);
    const auto type = text.empty() ? std::optional<int32_t>(-2) : ParseInt(text);
    const auto aspects = type ? SignalAspects(*type) : std::nullopt;
    if (!aspects) {
        Fail(command, "Track.Signal: type " + Shown(text) + " is not 2, -2, 3, 4, -4, 5, -5 or 6");
    }
    route_.sections.push_back({command.at, *aspects, true, command.where->line});
}

void Reader::BeaconCommand(const Command& command) {
    const auto type = ParseInt(Argument(command, 0));
    if (!type) {
        Fail(command, "Track.Beacon: type " + Shown(Argument(command, 0)) + " is not a whole number");
    }
    Beacon beacon{command.at, *type, SectionReference::Missing, 0, 0, false, command.where->line};
    const std::string_view sectionText = Argument(command, 2);
    if (!sectionText.empty()) {
        const auto section = ParseInt(sectionText);
        if (!section || *section < -1) {
            Fail(command, "Track.Beacon: section " + Shown(sectionText) + " is not -1 or a whole number of 0 or more");
        }
        beacon.reference = *section == -1 ? SectionReference::NextRed : SectionReference::Relative;
        beacon.section = *section == -1 ? 0 : *section;
    }
    const std::string_view dataText = Argument(command, 3);
    if (!dataText.empty()) {
        const auto data = ParseInt(dataText);
        if (!data) {
            Fail(command, "Track.Beacon: data " + Shown(dataText) + " is not a whole number");
        }
        beacon.optional = *data;
    }
    route_.beacons.push_back(beacon);
}

void Reader::TransponderCommand(const Command& command) {
    const auto type = ParseInt(Argument(command, 0));
    if (!type || *type < 0 || *type > 4) {
        Fail(command, "Track.Transponder: type " + Shown(Argument(command, 0)) + " is not 0 to 4");
    }
    const std::string_view signalText = Argument(command, 1);
    const auto signal = signalText.empty() ? std::optional<int32_t>(0) : ParseInt(signalText);
    if (!signal || *signal < 0 || *signal == INT32_MAX) {
        Fail(command, "Track.Transponder: signal " + Shown(signalText) + " is not a whole number of 0 or more");
    }
    const std::string_view switchText = Argument(command, 2);
    const auto switchSystem = switchText.empty() ? std::optional<int32_t>(0) : ParseInt(switchText);
    if (!switchSystem) {
        Fail(command, "Track.Transponder: switch system " + Shown(switchText) + " is not a whole number");
    }
    route_.beacons.push_back({command.at, *type, SectionReference::Relative, *signal + 1,
                              *type == 2 ? 0 : *switchSystem, true, command.where->line});
}

void Reader::AtsSnCommand(const Command& command) { Transponder(command, 0); }

void Reader::AtsPCommand(const Command& command) { Transponder(command, 3); }

void Reader::Transponder(const Command& command, int32_t type) {
    route_.beacons.push_back({command.at, type, SectionReference::Relative, 1, 0, true, command.where->line});
}

void Reader::SigFCommand(const Command& command) {
    const std::string_view text = Argument(command, 1);
    const auto section = text.empty() ? std::optional<int32_t>(0) : ParseInt(text);
    if (!section || *section < 0) {
        Warn(*command.where,
             "Track.SigF: section " + Shown(text) + " is not a whole number of 0 or more: no signal drawn");
        return;
    }
    pictures_.push_back({command.at, *section});
}

void Reader::SignalPictures() {
    for (const auto& [at, offset] : pictures_) {
        const int64_t shown = int64_t{SectionAt(route_.sections, at)} + offset;
        if (shown >= 0 && shown < static_cast<int64_t>(route_.sections.size())) {
            route_.sections[static_cast<size_t>(shown)].hasSignal = true;
        }
    }
}

void Reader::StationsWithoutStops() {
    for (size_t i = 0; i < route_.stations.size(); ++i) {
        const Station& station = route_.stations[i];
        if (station.stops.empty() && !station.passed && !station.dummy) {
            Warn(*stationWhere_[i],
                 "station " + station.name + " has no Track.Stop after it: with no stop point the train passes it");
        }
    }
}

void Reader::Arrival(const Command& command, Station& station) {
    const std::string text = Lower(Argument(command, 1));
    if (text.empty()) {
        return;
    }
    if (text == "p" || text == "l" || text == "b") {
        station.passed = true;
    } else if (text == "d") {
        station.dummy = true;
    } else if (text == "s") {
        return;
    } else if (const auto time = ParseTime(text.starts_with("s:") ? std::string_view(text).substr(2) : text)) {
        station.arrival = time;
    } else {
        Fail(command, std::string(StationCommandName(command)) + ": arrival " + Shown(Argument(command, 1)) +
                          " is not a time, P, L, B, S, S:time or D");
    }
}

void Reader::Departure(const Command& command, Station& station) const {
    std::string_view text = Argument(command, 2);
    if (text.empty()) {
        return;
    }
    const auto refuse = [&command] {
        Fail(command, std::string(StationCommandName(command)) + ": departure " + Shown(Argument(command, 2)) +
                          " is not a time, T, =, T:time, C, C:time, J:index or J:index:time");
    };
    const char kind = text.front();
    if (kind == 'T' || kind == 't' || kind == '=') {
        station.terminal = true;
        if (text.size() == 1) {
            return;
        }
        text = text[1] == ':' ? text.substr(2) : std::string_view();
    } else if (kind == 'C' || kind == 'c') {
        station.jumpTo = static_cast<int32_t>(route_.stations.size()) + 1;
        if (text.size() == 1) {
            return;
        }
        text = text[1] == ':' ? text.substr(2) : std::string_view();
    } else if (kind == 'J' || kind == 'j') {
        const std::vector<std::string_view> parts = SplitTrimmed(text, ':');
        const auto index = parts.size() >= 2 && parts.size() <= 3 ? ParseInt(parts[1]) : std::nullopt;
        if (!index || *index < 0) {
            refuse();
        }
        station.jumpTo = *index;
        if (parts.size() == 2) {
            return;
        }
        text = parts[2];
    }
    const auto time = ParseTime(text);
    if (!time) {
        refuse();
    }
    station.departure = time;
}

std::string_view Reader::StationCommandName(const Command& command) {
    return command.name == "track.station" ? "Track.Station" : "Track.Sta";
}

void Reader::Doors(std::string_view text, Station& station) {
    const std::string lower = Lower(text);
    station.doors = lower == "l" || lower == "-1" ? -1 : lower == "r" || lower == "1" ? 1 : 0;
    station.opensDoors = !(lower.empty() || lower == "n" || lower == "0");
}

void Reader::StationCommand(const Command& command) { ReadStation(command, 4, 5, 8); }

void Reader::ShortStationCommand(const Command& command) { ReadStation(command, std::nullopt, 3, std::nullopt); }

void Reader::ReadStation(const Command& command, std::optional<size_t> doorsIndex, size_t redIndex,
                         std::optional<size_t> durationIndex) {
    Station station{std::string(Argument(command, 0)),
                    command.at,
                    std::nullopt,
                    std::nullopt,
                    false,
                    false,
                    false,
                    false,
                    0,
                    15,
                    std::nullopt,
                    {},
                    command.where->line};
    const std::string name(StationCommandName(command));
    if (doorsIndex) {
        Doors(Argument(command, *doorsIndex), station);
    }
    Arrival(command, station);
    Departure(command, station);
    const std::string_view redText = Argument(command, redIndex);
    const auto red = redText.empty() ? std::optional<int32_t>(0) : ParseInt(redText);
    if (!red || (*red != 0 && *red != 1)) {
        Fail(command, name + ": forced red signal " + Shown(redText) + " is not 0 or 1");
    }
    station.forcedRed = *red == 1;
    const std::string_view durationText = durationIndex ? Argument(command, *durationIndex) : std::string_view();
    if (!durationText.empty()) {
        const auto duration = ParseNumber(durationText);
        if (!duration || *duration < 0) {
            Fail(command, name + ": stop duration " + Shown(durationText) + " is not a number of 0 or more");
        }
        station.stopDuration = *duration;
    }
    route_.stations.push_back(std::move(station));
    stationWhere_.push_back(command.where);
}

double Reader::Tolerance(const Command& command, size_t index, const char* what) const {
    const std::string_view text = Argument(command, index);
    if (text.empty()) {
        return 5;
    }
    const auto length = ParseLength(text, units_[command.lengthUnits]);
    if (!length || *length < 0) {
        Fail(command, std::string("Track.Stop: ") + what + " " + Shown(text) + " is not a length of 0 or more");
    }
    return *length;
}

void Reader::StopCommand(const Command& command) {
    if (route_.stations.empty()) {
        ++route_.skipped[command.name];
        ++route_.skippedCount;
        return;
    }
    StopPoint stop{command.at, Tolerance(command, 1, "backward tolerance"), Tolerance(command, 2, "forward tolerance"),
                   0, command.where->line};
    const std::string_view carsText = Argument(command, 3);
    const auto cars = carsText.empty() ? std::optional<int32_t>(0) : ParseInt(carsText);
    if (!cars || *cars < 0) {
        Fail(command, "Track.Stop: cars " + Shown(carsText) + " is not a whole number of 0 or more");
    }
    stop.cars = *cars;
    route_.stations.back().stops.push_back(stop);
}

void Reader::LimitCommand(const Command& command) {
    const std::string_view text = Argument(command, 0);
    const auto speed = text.empty() ? std::optional(0.0) : ParseNumber(text);
    if (!speed || *speed < 0) {
        Fail(command, "Track.Limit: speed " + Shown(text) + " is not a number of 0 or more");
    }
    route_.limits.push_back({command.at, *speed * command.speedUnit, command.where->line, command.speedUnit});
}

}  // namespace cabatc::route::detail
