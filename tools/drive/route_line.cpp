#include "drive/route_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drive/route_cursor.h"

namespace cabatc::drive {

namespace {

constexpr int32_t NotPassed = std::numeric_limits<int32_t>::min();

// The end stand-off, or a stop point the train serves beyond it but on the track.
double EndStand(const route::RouteFile& route, const std::vector<RouteStation>& stations) {
    double stand = route.end - EndStandOff;
    for (const RouteStation& station : stations) {
        if (station.served) {
            stand = std::max(stand, std::min(station.stop, route.end));
        }
    }
    return stand;
}

}  // namespace

RouteLine::RouteLine(const RouteRun& run, const Layout& layout)
    : run_(run), route_(run.route), sections_(run.route.sections, run.route.sectionBehavior),
      endStand_(EndStand(run.route, run.stations)), passedAspect_(run.route.sections.size(), NotPassed),
      beacons_(run.route, layout), stops_(run), limits_(run.route, run.trainLength), preTrain_(run.route.preTrain),
      holds_(run.stations) {}

void RouteLine::Start(const TrainAt& train, LineEvents& events) {
    // What the readers doubted in the author's files, before anything is driven.
    for (const route::FileWarning& warning : route_.warnings) {
        events.Warn(warning.Shown());
    }
    if (run_.train) {
        for (const route::FileWarning& warning : run_.train->warnings) {
            events.Warn(warning.Shown());
        }
    }
    const double position = train.position;
    beacons_.Start(position);
    startSection_ = static_cast<int>(Through(route_.sections, 0, position)) - 1;
    stops_.Start(position, events);
    // Every forced red holds from the start; those that may already release
    // do so at the first frame.
    holds_.Start(sections_);
    stops_.QueueReleases(holds_);
    preTrain_.Pass(run_.clockStartMs, sections_);
    events.Note("clock " + Clock(run_.clockStartMs / 1000.0) + ", train of " + Fixed(run_.trainLength, 0) + " m");
    if (stops_.AllBehind() && position >= endStand_ - 1.0) {
        events.Warn("nothing to drive: the train starts at " + Fixed(position, 1) +
                    " m, at the end of the route, with no station after it");
    }
}

void RouteLine::End(const std::string& reason, LineEvents& events) {
    ended_ = true;
    events.End(reason);
}

// Why a held section is red, for the warning of a train that entered it.
std::string RouteLine::HolderOf(int section) const {
    if (section == preTrain_.Section()) {
        return "occupied by the preceding train";
    }
    for (const RouteStation& station : run_.stations) {
        if (station.held == section) {
            return "held by " + station.name + "'s forced red";
        }
    }
    return "held by a station's forced red";
}

void RouteLine::Entered(int section, LineEvents& events) {
    for (int k = std::max(occupied_ + 1, startSection_ + 1); k <= section; ++k) {
        if (sections_.Held(k)) {
            events.Warn("passed a red signal: the section at " + Fixed(route_.sections[static_cast<size_t>(k)].at, 0) +
                        " m is " + HolderOf(k));
        }
    }
    for (int k = std::max(occupied_ + 1, 0); k <= section; ++k) {
        passedAspect_[static_cast<size_t>(k)] = sections_.Aspect(k, -1);
    }
    if (limits_.SignalSpeeds()) {
        limits_.Entered(section, section >= 0 ? passedAspect_[static_cast<size_t>(section)] : NotPassed, events);
    }
}

void RouteLine::Pass(const TrainAt& train, LineEvents& events) {
    const double position = train.position;
    preTrain_.Pass(train.clock, sections_);
    holds_.Pass(train.clock, sections_, events);
    sectionsThrough_ = Through(route_.sections, sectionsThrough_, position);
    const int section = static_cast<int>(sectionsThrough_) - 1;
    const bool entered = section != occupied_;
    if (entered) {
        Entered(section, events);
    }
    occupied_ = section;
    beacons_.Pass(position, sections_, occupied_, events);
    if (section >= 0) {
        // The section's aspect as if the train were not in it.
        const int32_t aspect = sections_.Aspect(section, -1);
        if (entered || !reportedAspect_ || *reportedAspect_ != aspect) {
            events.Signal(aspect);
            reportedAspect_ = aspect;
            events.Note("signal of the section at " + Fixed(route_.sections[static_cast<size_t>(section)].at, 0) +
                        " m: aspect " + std::to_string(aspect));
        }
    }
    limits_.Pass(position, events);
    if (const std::string reason = stops_.Pass(train, sections_, occupied_, holds_, events); !reason.empty()) {
        End(reason, events);
    }
    // At the end of the route, or standing where the driver stops before it
    // (once the doors are closed, if it stopped at a station there).
    if (position >= route_.end) {
        stops_.OverranAtTheEnd(train, route_.end, events);
    }
    if (position >= route_.end || (train.standing && !stops_.DoorsOpen() && position >= endStand_ - 1.0)) {
        End("the end of the route", events);
    }
}

size_t RouteLine::PassBehind(LineEvents& events) { return beacons_.PassBehind(sections_, occupied_, events); }

std::string RouteLine::Holder(const TrainAt& train) const {
    if (std::string departure = stops_.Holder(train.clock); !departure.empty()) {
        return departure;
    }
    const int red = sections_.FirstHeldFrom(occupied_ + 1);
    if (red >= 0) {
        const double at = route_.sections[static_cast<size_t>(red)].at;
        return "the signal at " + Fixed(at, 0) + " m: its section is " + HolderOf(red);
    }
    return {};
}

void RouteLine::Ahead(const TrainAt& train, bool atcInService, std::vector<Constraint>& ahead) {
    const double front = train.position;
    const std::vector<Constraint>& limits = limits_.InSight(front);
    ahead.assign(limits.begin(), limits.end());
    beacons_.Ahead(front, atcInService, HoldsChanged(), sections_, ahead);
    // Pass has just placed the train at `front`: the sections ahead begin after its own.
    const int red = sections_.FirstHeldFrom(occupied_ + 1);
    if (red >= 0) {
        ahead.push_back({route_.sections[static_cast<size_t>(red)].at - SignalStandOff, 0.0, true});
    }
    limits_.SignalsAhead(front, sections_, occupied_, red, ahead);
    stops_.Ahead(ahead);
    ahead.push_back({endStand_, 0.0, true});
}

const LineCells* RouteLine::Cells(double position) {
    const double signalLimit = limits_.SignalLimit();
    cells_ = {Limit() < NoLimit ? Limit() : 0.0, reportedAspect_ ? *reportedAspect_ : -1, std::nan(""),
              signalLimit < NoLimit ? signalLimit : -1.0};
    if (const std::optional<double> stop = stops_.NextStop()) {
        cells_.toStop = *stop - position;
    }
    return &cells_;
}

void RouteLine::Finish(const TrainAt& train, LineEvents& events) {
    stops_.ReportOverruns(train.position, events);
    if (!ended_) {
        events.Warn("the drive ended after " + Fixed((train.clock - run_.clockStartMs) / 1000.0, 0) +
                    " s, before the end of the route: at " + Fixed(train.position, 1) + " m of " +
                    Fixed(route_.end, 1) + " m");
    }
    stops_.Finish(events);
}

LineMarks RouteLine::Marks() const {
    LineMarks marks;
    stops_.Marks(marks);
    for (size_t k = 0; k < route_.sections.size(); ++k) {
        const route::Section& section = route_.sections[k];
        const int32_t passed = passedAspect_[k];
        marks.sections.push_back({section.at,
                                  section.hasSignal,
                                  passed != NotPassed ? passed : sections_.Aspect(static_cast<int>(k), -1),
                                  passed != NotPassed,
                                  {}});
    }
    beacons_.Marks(marks);
    limits_.Marks(marks);
    return marks;
}

}  // namespace cabatc::drive
