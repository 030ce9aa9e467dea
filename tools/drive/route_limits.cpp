#include "drive/route_limits.h"

#include "drive/route_cursor.h"

namespace cabatc::drive {

namespace {

// The units of speed that a route may write its limits in, by km/h.
struct SpeedUnit {
    double kmh;
    const char* name;
};
constexpr SpeedUnit SpeedUnits[] = {{1.609344, "mph"}, {3.6, "m/s"}};

// A limit of the route in the unit it was written in, with km/h beside
// any other: "50 mph (80.47 km/h)".
std::string LimitShown(const route::Limit& limit) {
    for (const SpeedUnit& unit : SpeedUnits) {
        if (limit.unit == unit.kmh) {
            const std::string written = KmH(limit.speed / unit.kmh);
            return written.substr(0, written.size() - 5) + " " + unit.name + " (" + KmH(limit.speed) + ")";
        }
    }
    return KmH(limit.speed);
}

}  // namespace

LimitCursor::LimitCursor(const route::RouteFile& route, double trainLength)
    : limits_(route.limits), sections_(route.sections), trainLength_(trainLength) {
    signalSpeeds_ =
        std::ranges::any_of(sections_, [](const route::Section& s) { return s.speeds && !s.speeds->empty(); });
}

std::string LimitCursor::Text() const {
    if (signal_ < line_ || lineFrom_ == nullptr) {
        return KmH(Limit());
    }
    return LimitShown(*lineFrom_);
}

double LimitCursor::SignalSpeed(int section, int32_t aspect) const {
    const auto& shared = sections_[static_cast<size_t>(section)].speeds;
    if (!shared) {
        return NoLimit;
    }
    const std::vector<std::optional<double>>& speeds = *shared;
    if (aspect < 0 || static_cast<size_t>(aspect) >= speeds.size() || !speeds[static_cast<size_t>(aspect)]) {
        return NoLimit;
    }
    return *speeds[static_cast<size_t>(aspect)];
}

void LimitCursor::Entered(int section, int32_t aspect, LineEvents& events) {
    const double limit = section >= 0 ? SignalSpeed(section, aspect) : NoLimit;
    if (limit != signal_) {
        signal_ = limit;
        events.Note(limit >= NoLimit ? "signal limit: none" : "signal limit " + Fixed(limit, 0) + " km/h",
                    EventKind::Signal);
    }
}

// A lower line limit counts from when the front reaches it, a higher one
// once the rear has passed it.
void LimitCursor::Pass(double front, LineEvents& events) {
    const size_t behindRear = Through(limits_, behindRear_, front - trainLength_);
    const size_t throughFront = Through(limits_, throughFront_, front);
    if (line_ >= 0.0 && behindRear == behindRear_ && throughFront == throughFront_) {
        return;  // the same limits over the train
    }
    behindRear_ = behindRear;
    throughFront_ = throughFront;
    const auto speedOf = [](const route::Limit& limit) { return limit.speed > 0.0 ? limit.speed : NoLimit; };
    const route::Limit* from = behindRear > 0 ? &limits_[behindRear - 1] : nullptr;
    double limit = from != nullptr ? speedOf(*from) : NoLimit;
    for (size_t k = behindRear; k < throughFront; ++k) {
        if (speedOf(limits_[k]) < limit) {
            limit = speedOf(limits_[k]);
            from = &limits_[k];
        }
    }
    if (limit != line_) {
        line_ = limit;
        lineFrom_ = limit < NoLimit ? from : nullptr;
        events.Note(limit >= NoLimit ? "line limit: none" : "line limit " + Text());
    }
}

const std::vector<Constraint>& LimitCursor::InSight(double front) {
    const size_t from = Through(limits_, inSightFrom_, front);
    const size_t to = Through(limits_, inSightTo_, front + LookAhead);
    if (from == inSightFrom_ && to == inSightTo_) {
        return inSight_;
    }
    inSightFrom_ = from;
    inSightTo_ = to;
    inSight_.clear();
    for (size_t k = from; k < to; ++k) {
        if (limits_[k].speed > 0.0) {
            AddAhead(inSight_, {limits_[k].at, limits_[k].speed, false});
        }
    }
    return inSight_;
}

void LimitCursor::SignalsAhead(double front, const route::SectionModel& sections, int occupied, int red,
                               std::vector<Constraint>& ahead) const {
    const int count = static_cast<int>(sections_.size());
    for (int k = occupied + 1; signalSpeeds_ && k < count && (red < 0 || k < red); ++k) {
        const double at = sections_[static_cast<size_t>(k)].at;
        if (at > front + LookAhead) {
            break;
        }
        const double speed = SignalSpeed(k, sections.Aspect(k, occupied));
        if (speed <= 0.0) {
            ahead.push_back({at - SignalStandOff, 0.0, true});
            break;
        }
        if (speed < NoLimit) {
            ahead.push_back({at, speed, false});
        }
    }
}

void LimitCursor::Marks(LineMarks& marks) const {
    for (const route::Limit& limit : limits_) {
        marks.limits.push_back({limit.at, limit.speed});
    }
}

}  // namespace cabatc::drive
