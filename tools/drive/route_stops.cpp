#include "drive/route_stops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drive/route_cursor.h"

namespace cabatc::drive {

namespace {

// A train that overran a stop by more than this passed it without stopping;
// one that stands short of it by more than its tolerance and up to ShortReach
// stopped short, unless the ATC's brake stopped it (within StopSettle).
constexpr double OverrunReach = 300.0;  // m
constexpr double ShortReach = 50.0;     // m
constexpr int64_t StopSettle = 2000;    // ms
// The drive ends this long after the doors open at the terminal.
constexpr int32_t TerminalLinger = 2000;  // ms

int64_t Ms(double seconds) { return std::llround(seconds * 1000.0); }

// Seconds of the day as the plug-in's clock, held within its range.
int32_t ClockMs(double seconds) {
    return static_cast<int32_t>(
        std::clamp<double>(std::round(seconds * 1000.0), 0.0, std::numeric_limits<int32_t>::max()));
}

// When the train may leave a station it stopped at: after the stop duration,
// and not before the departure time.
int64_t LeaveAt(const RouteStation& station, int64_t stoppedAt) {
    int64_t at = stoppedAt + Ms(station.stopDuration);
    if (station.departure) {
        at = std::max<int64_t>(at, Ms(*station.departure));
    }
    return at;
}

}  // namespace

StopCursor::StopCursor(const RouteRun& run)
    : run_(run), stations_(run.stations), state_(run.stations.size()), startedAt_(run.stations.size(), false) {}

void StopCursor::Start(double position, LineEvents& events) {
    for (size_t i = 0; i < stations_.size(); ++i) {
        const RouteStation& station = stations_[i];
        const double offset = position - station.stop;
        if (station.served && offset >= -station.backward && offset <= station.forward) {
            state_[i].stoppedAt = run_.clockStartMs;
            state_[i].done = true;
            lastStoodAt_ = position;
            startedAt_[i] = true;
            holdUntil_ = station.departure ? ClockMs(*station.departure) : run_.clockStartMs;
            departureStation_ = static_cast<int>(i);
            events.Note(
                "at " + station.name +
                (station.departure ? ", departure " + Clock(*station.departure) : std::string(", no departure time")));
            break;
        }
    }
    while (next_ < stations_.size() && stations_[next_].stop < position - stations_[next_].backward) {
        state_[next_++].done = true;  // behind the train
    }
    while (next_ < stations_.size() && state_[next_].done) {
        ++next_;
    }
}

void StopCursor::QueueReleases(HoldCursor& holds) const {
    for (size_t i = 0; i < stations_.size(); ++i) {
        holds.QueueRelease(i, state_[i].missed, state_[i].stoppedAt);
    }
}

std::string StopCursor::Pass(const TrainAt& train, const route::SectionModel& sections, int occupied, HoldCursor& holds,
                             LineEvents& events) {
    if (openStation_ >= 0) {
        return DoorsOpenPass(train.clock, events);
    }
    if (holdStation_ >= 0 && train.clock >= holdUntil_) {
        // The hold at a station without doors is over.
        const RouteStation& station = stations_[static_cast<size_t>(holdStation_)];
        holdStation_ = -1;
        if (station.jumpTo) {
            events.Note(JumpNote(station));
        }
    }
    if (!train.standing) {
        shortWarned_ = false;
    }
    if (std::optional<std::string> end = Approach(train, sections, occupied, holds, events)) {
        return *end;
    }
    if (train.standing) {
        ReportOverruns(train.position, events);
    }
    return Stall(train);
}

// The doors stand open: they close when the train may leave, and at the
// terminal the drive ends.
std::string StopCursor::DoorsOpenPass(int32_t clock, LineEvents& events) {
    const RouteStation& station = stations_[static_cast<size_t>(openStation_)];
    if (station.terminal) {
        return clock >= doorsOpenedAt_ + TerminalLinger ? "stopped at the terminal " + station.name : std::string();
    }
    if (clock >= LeaveAt(station, doorsOpenedAt_)) {
        events.CloseDoors();
        events.Note("doors close at " + station.name);
        if (station.jumpTo) {
            events.Note(JumpNote(station));
        }
        openStation_ = -1;
    }
    return {};
}

// The stops the train reaches: passed, overrun, served or stopped short of.
// Why the drive ends once the train is served at one, else nullopt.
std::optional<std::string> StopCursor::Approach(const TrainAt& train, const route::SectionModel& sections, int occupied,
                                                HoldCursor& holds, LineEvents& events) {
    const double position = train.position;
    const int32_t clock = train.clock;
    while (next_ < stations_.size()) {
        const RouteStation& station = stations_[next_];
        StopState& state = state_[next_];
        const double offset = position - station.stop;
        if (!station.served) {
            if (offset <= 0.0) {
                break;
            }
            if (!station.dummy) {
                events.Note("passed " + station.name + " at " + Fixed(train.speed, 0) + " km/h");
            }
            state.done = true;
            ++next_;
            continue;
        }
        if (offset > station.forward) {
            state.done = true;
            state.missed = true;
            holds.QueueRelease(next_, state.missed, state.stoppedAt);
            if (station.terminal && missedTerminal_ < 0) {
                missedTerminal_ = static_cast<int>(next_);
            }
            overran_.push_back(next_);
            ++next_;
            continue;
        }
        if (train.standing && offset >= -station.backward) {
            return Served(train, offset, holds, events);
        }
        // Short of the stop beyond its tolerance, having come from the
        // last stop, and not waiting at a red signal.
        const bool atcStopped = train.atcBrake != AtcBrake::None || clock - train.atcBrakeEnded < StopSettle;
        const int red = sections.FirstHeldFrom(occupied + 1);
        const bool redAhead = red >= 0 && sections.Sections()[static_cast<size_t>(red)].at <= station.stop;
        if (train.standing && !shortWarned_ && offset > -(station.backward + ShortReach) && clock >= holdUntil_ &&
            std::abs(position - lastStoodAt_) > 1.0 && !atcStopped && !redAhead) {
            events.Warn("stopped " + Fixed(-offset, 1) + " m short of " + station.name + " (tolerance " +
                        Fixed(station.backward, 1) + " m)");
            shortWarned_ = true;
        }
        break;
    }
    return std::nullopt;
}

// The train stands within the tolerances of the next stop: the doors open,
// or at a station without doors the train holds as long. Why the drive ends
// (at a terminal without doors), else empty.
std::string StopCursor::Served(const TrainAt& train, double offset, HoldCursor& holds, LineEvents& events) {
    const RouteStation& station = stations_[next_];
    StopState& state = state_[next_];
    const int32_t clock = train.clock;
    const std::string where = " (" + Fixed(std::abs(offset), 1) + " m " + (offset < 0 ? "short" : "past") + ")";
    state.stoppedAt = clock;
    state.done = true;
    holds.QueueRelease(next_, state.missed, state.stoppedAt);
    lastStoodAt_ = train.position;
    ++served_;
    worstStop_ = std::max(worstStop_, std::abs(offset));
    const int64_t leave = LeaveAt(station, clock);
    std::string end;
    if (station.opensDoors) {
        events.OpenDoors();
        openStation_ = static_cast<int>(next_);
        doorsOpenedAt_ = clock;
        events.Note("doors open at " + station.name + where);
    } else {
        events.Note("holds at " + station.name + where + ", no doors to open");
        if (station.terminal) {
            end = "stopped at the terminal " + station.name;
        }
        holdStation_ = static_cast<int>(next_);
    }
    ++next_;
    if (!station.terminal) {
        holdUntil_ = static_cast<int32_t>(std::min<int64_t>(leave, std::numeric_limits<int32_t>::max()));
        departureStation_ = static_cast<int>(next_ - 1);
    }
    return end;
}

// A dry run drives on along the line where the simulator would move the train.
std::string StopCursor::JumpNote(const RouteStation& station) const {
    const auto to = static_cast<size_t>(*station.jumpTo);
    const std::vector<route::Station>& stations = run_.route.stations;
    const std::string target = to < stations.size() ? stations[to].name : "no station";
    return "departure from " + station.name + ": the simulator moves the train to station " +
           std::to_string(*station.jumpTo) + " (" + target + "); a dry run drives on";
}

void StopCursor::OverranAtTheEnd(const TrainAt& train, double end, LineEvents& events) {
    if (train.standing || next_ >= stations_.size()) {
        return;
    }
    const RouteStation& station = stations_[next_];
    const double past = train.position - station.stop;
    if (!station.served || past < -station.backward) {
        return;
    }
    state_[next_].done = true;
    state_[next_].missed = true;
    events.Warn("overran " + station.name + " by " + Fixed(past, 1) + " m (tolerance " + Fixed(station.forward, 1) +
                " m): the route ends at " + Fixed(end, 1) + " m, reached at " + Fixed(train.speed, 0) + " km/h");
    ++next_;
}

// The train stands past its terminal.
std::string StopCursor::Stall(const TrainAt& train) const {
    if (!train.standing || train.doorsOpen || train.clock < holdUntil_ || missedTerminal_ < 0) {
        return {};
    }
    return "stopped past the terminal " + stations_[static_cast<size_t>(missedTerminal_)].name;
}

std::string StopCursor::Holder(int32_t clock) const {
    if (clock < holdUntil_ && departureStation_ >= 0) {
        const RouteStation& station = stations_[static_cast<size_t>(departureStation_)];
        return "the departure time " + Clock(holdUntil_ / 1000.0) + " at " + station.name;
    }
    return {};
}

void StopCursor::ReportOverruns(double position, LineEvents& events) {
    for (const size_t i : overran_) {
        const RouteStation& station = stations_[i];
        const double past = position - station.stop;
        if (past <= OverrunReach) {
            events.Warn("overran " + station.name + " by " + Fixed(past, 1) + " m (tolerance " +
                        Fixed(station.forward, 1) + " m)");
        } else {
            events.Warn("passed " + station.name + " without stopping");
        }
    }
    overran_.clear();
}

std::optional<double> StopCursor::NextStop() const {
    if (next_ < stations_.size() && stations_[next_].served) {
        return stations_[next_].stop;
    }
    return std::nullopt;
}

void StopCursor::Ahead(std::vector<Constraint>& ahead) const {
    if (!overran_.empty()) {
        // A stop overrun: the driver brakes to stand, then goes on.
        ahead.push_back({stations_[overran_.back()].stop, 0.0, true});
    }
    if (const std::optional<double> stop = NextStop()) {
        ahead.push_back({*stop, 0.0, true});
    }
}

void StopCursor::Finish(LineEvents& events) const {
    for (size_t i = next_; i < stations_.size(); ++i) {
        if (stations_[i].served && !state_[i].done) {
            events.Warn("never reached " + stations_[i].name + " at " + Fixed(stations_[i].stop, 1) + " m");
        }
    }
    int servable = 0;
    for (size_t i = 0; i < stations_.size(); ++i) {
        servable += stations_[i].served && !startedAt_[i] ? 1 : 0;
    }
    events.Note("stations stopped at: " + std::to_string(served_) + " of " + std::to_string(servable) +
                " after the start" +
                (served_ > 0 ? ", the worst stop " + Fixed(worstStop_, 2) + " m from its point" : std::string()));
}

void StopCursor::Marks(LineMarks& marks) const {
    for (const RouteStation& station : stations_) {
        marks.stations.push_back({station.stop, station.name});
    }
}

}  // namespace cabatc::drive
