#include "drive/route_holds.h"

#include <algorithm>

namespace cabatc::drive {

HoldCursor::HoldCursor(const std::vector<RouteStation>& stations)
    : stations_(stations), released_(stations.size(), false) {}

void HoldCursor::Start(route::SectionModel& sections) {
    for (const RouteStation& station : stations_) {
        if (station.held >= 0) {
            sections.Hold(station.held);
            ++changes_;
        }
    }
}

void HoldCursor::QueueRelease(size_t station, bool missed, std::optional<int32_t> stoppedAt) {
    const RouteStation& s = stations_[station];
    if (s.held < 0 || released_[station]) {
        return;
    }
    if (const std::optional<int64_t> release =
            route::ForcedRedRelease({s.terminal, s.served && !missed, s.departure, s.stopDuration}, stoppedAt)) {
        releases_.push({*release, station});
    }
}

void HoldCursor::Pass(int32_t clock, route::SectionModel& sections, LineEvents& events) {
    releasing_.clear();
    while (!releases_.empty() && releases_.top().first <= clock) {
        releasing_.push_back(releases_.top().second);
        releases_.pop();
    }
    std::sort(releasing_.begin(), releasing_.end());
    for (const size_t i : releasing_) {
        const RouteStation& station = stations_[i];
        if (released_[i]) {
            continue;
        }
        released_[i] = true;
        sections.Release(station.held);
        ++changes_;
        events.Note("forced red of " + station.name + " released: section at " +
                    Fixed(sections.Sections()[static_cast<size_t>(station.held)].at, 0) + " m");
    }
}

}  // namespace cabatc::drive
