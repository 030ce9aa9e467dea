// The limits on a route line: the line limits over the whole train, and the
// limits of the signals by the aspects they showed as the front passed them.
// The line limits within sight are kept while the stretch in sight reaches
// no other limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/line.h"
#include "route/route_file.h"
#include "route/sections.h"

namespace cabatc::drive {

class LimitCursor {
public:
    LimitCursor(const route::RouteFile& route, double trainLength);

    double Limit() const { return std::min(line_, signal_); }
    const char* Name() const { return signal_ < line_ ? "signal limit" : "line limit"; }
    // The limit in force as the route writes it.
    std::string Text() const;
    double SignalLimit() const { return signal_; }
    // Some section has limits of its signal.
    bool SignalSpeeds() const { return signalSpeeds_; }

    // km/h that `section`'s signal allows at `aspect`, NoLimit for none.
    double SignalSpeed(int section, int32_t aspect) const;
    // The front passed into `section` (-1 for none) under the aspect its
    // signal showed then; that limit holds until the next section.
    void Entered(int section, int32_t aspect, LineEvents& events);
    // The lowest line limit over the train with its front at `front`.
    void Pass(double front, LineEvents& events);

    // The line limits in sight ahead of the front.
    const std::vector<Constraint>& InSight(double front);
    // The limits of the signals in sight before the red one (-1 for none), at
    // the aspects they show now; a signal that allows nothing is a stop before it.
    void SignalsAhead(double front, const route::SectionModel& sections, int occupied, int red,
                      std::vector<Constraint>& ahead) const;
    void Marks(LineMarks& marks) const;

private:
    const std::vector<route::Limit>& limits_;
    const std::vector<route::Section>& sections_;
    double trainLength_;
    double line_ = -1.0;
    const route::Limit* lineFrom_ = nullptr;  // the route's limit that gives it, null for none
    double signal_ = NoLimit;                 // of the section the front is in
    bool signalSpeeds_ = false;
    size_t behindRear_ = 0;    // limits at or before the rear
    size_t throughFront_ = 0;  // at or before the front

    std::vector<Constraint> inSight_;
    size_t inSightFrom_ = 0, inSightTo_ = 0;
};

}  // namespace cabatc::drive
