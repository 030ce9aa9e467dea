#include "route/bve5/station_list.h"

#include <cmath>
#include <map>
#include <string_view>

#include "route/route_file.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

constexpr size_t Columns = 13;

class RowReader {
public:
    RowReader(const std::string& path, const NumberedLine& line)
        : path_(path), line_(line.number), columns_(SplitTrimmed(line.text, ',')) {}

    Station Read() {
        for (size_t i = Columns; i < columns_.size(); ++i) {
            if (!columns_[i].empty()) {
                Fail(path_, line_, "a station row has 13 columns, and this one " + std::to_string(columns_.size()));
            }
        }
        Station station;
        station.where = {path_, line_};
        station.key = std::string(Column(0));
        if (station.key.empty()) {
            Fail(path_, line_, "a station row without its key");
        }
        station.name = std::string(Column(1));
        const std::string arrival = Lower(Column(2));
        if (arrival == "p") {
            station.passed = true;
        } else if (!arrival.empty()) {
            station.arrival = Time(2, "arrival", "HH:MM:SS or p");
        }
        const std::string departure = Lower(Column(3));
        if (departure == "t") {
            station.terminal = true;
        } else if (!departure.empty()) {
            station.departure = Time(3, "departure", "HH:MM:SS or t");
        }
        station.stopTime = Number(4, "stop time", station.stopTime);
        if (!Column(5).empty()) {
            station.defaultTime = Time(5, "default time", "HH:MM:SS");
        }
        const std::string_view flag = Column(6);
        const auto holds = flag.empty() ? std::optional<int32_t>(0) : ParseInt(flag);
        if (!holds || (*holds != 0 && *holds != 1)) {
            Fail(path_, line_, "signal flag " + Shown(flag) + " is not 0 or 1");
        }
        station.holdsSignal = *holds == 1;
        station.alightingTime = Number(7, "alighting time", station.alightingTime);
        station.passengers = Number(8, "passengers", station.passengers);
        station.arrivalSound = std::string(Column(9));
        station.departureSound = std::string(Column(10));
        station.reopenProbability = Number(11, "door reopen probability", station.reopenProbability);
        if (station.reopenProbability > 1) {
            Fail(path_, line_, "door reopen probability " + Shown(Column(11)) + " is above 1");
        }
        station.stuckTime = Number(12, "stuck-in-door time", station.stuckTime);
        return station;
    }

private:
    std::string_view Column(size_t index) const {
        return index < columns_.size() ? columns_[index] : std::string_view();
    }

    double Time(size_t index, const char* what, const char* forms) const {
        const auto time = ParseTimeOfDay(Column(index));
        if (!time) {
            Fail(path_, line_, std::string(what) + " " + Shown(Column(index)) + " is not " + forms);
        }
        return *time;
    }

    // An empty column takes `fallback`.
    double Number(size_t index, const char* what, double fallback) const {
        const std::string_view text = Column(index);
        if (text.empty()) {
            return fallback;
        }
        const auto value = ParseNumber(text);
        if (!value || *value < 0) {
            Fail(path_, line_, std::string(what) + " " + Shown(text) + " is not a number of 0 or more");
        }
        return *value;
    }

    const std::string& path_;
    int line_;
    std::vector<std::string_view> columns_;
};

}  // namespace

StationList ParseStationList(const std::string& bytes, const std::string& path) {
    StationList list;
    list.path = path;
    const TextFile file = DecodeFile(bytes, path, StationListKind, list.warnings);
    list.version = file.version;
    std::map<std::string, int> keys;  // lower case: the line that gave it
    for (const NumberedLine& line : BodyLines(file.body, "#")) {
        Station station = RowReader(path, line).Read();
        const auto [given, fresh] = keys.emplace(Lower(station.key), line.number);
        if (!fresh) {
            Fail(path, line.number,
                 "station key " + Shown(station.key) + " is given twice (first on line " +
                     std::to_string(given->second) + ")");
        }
        list.stations.push_back(std::move(station));
    }
    return list;
}

StationList LoadStationList(const std::string& path) {
    return ParseStationList(
        ReadNamedFile(path, MaxSmallFileBytes, {path, 0}, "the station list is larger than " + Size(MaxSmallFileBytes)),
        path);
}

}  // namespace cabatc::route::bve5
