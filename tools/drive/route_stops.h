// The stations of a route line as the train serves them: it stands at their
// stop points, the doors open and close, it holds until the departure time,
// and the stops it overran, passed or stopped short of are warned of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/line.h"
#include "drive/route_holds.h"
#include "drive/route_scenario.h"
#include "route/sections.h"

namespace cabatc::drive {

class StopCursor {
public:
    struct StopState {
        bool done = false;                 // served, missed or passed
        std::optional<int32_t> stoppedAt;  // ms, when the train stood here
        bool missed = false;               // overrun or passed without stopping
    };

    explicit StopCursor(const RouteRun& run);

    // A train that starts standing at a station leaves at its departure
    // time; the stations behind it are done.
    void Start(double position, LineEvents& events);
    // Queues the release of every station's forced red as its stop stands.
    void QueueReleases(HoldCursor& holds) const;
    // After the front moved: the doors, the stops served, missed, passed or
    // stopped short of. Why the drive ends here, empty if it goes on.
    std::string Pass(const TrainAt& train, const route::SectionModel& sections, int occupied, HoldCursor& holds,
                     LineEvents& events);
    // The track ends under a train still running through the stop
    // tolerances of its next station, at `end`: it overran that stop.
    void OverranAtTheEnd(const TrainAt& train, double end, LineEvents& events);
    void ReportOverruns(double position, LineEvents& events);
    // The stations never reached and the stops' summary.
    void Finish(LineEvents& events) const;

    void DoorsClosed() { openStation_ = -1; }
    bool DoorsOpen() const { return openStation_ >= 0; }
    bool AllBehind() const { return next_ == stations_.size(); }
    int32_t HoldUntil() const { return holdUntil_; }
    // What the train waits for at `clock`: a departure time, empty for none.
    std::string Holder(int32_t clock) const;
    // The stop the train aims at next, if it serves one.
    std::optional<double> NextStop() const;
    void Ahead(std::vector<Constraint>& ahead) const;
    void Marks(LineMarks& marks) const;

private:
    std::string DoorsOpenPass(int32_t clock, LineEvents& events);
    std::optional<std::string> Approach(const TrainAt& train, const route::SectionModel& sections, int occupied,
                                        HoldCursor& holds, LineEvents& events);
    std::string Served(const TrainAt& train, double offset, HoldCursor& holds, LineEvents& events);
    std::string Stall(const TrainAt& train) const;
    std::string JumpNote(const RouteStation& station) const;

    const RouteRun& run_;
    const std::vector<RouteStation>& stations_;
    std::vector<StopState> state_;
    std::vector<bool> startedAt_;  // by station: the train started standing there
    size_t next_ = 0;
    int openStation_ = -1;
    int holdStation_ = -1;  // a station without doors that the train holds at
    int64_t doorsOpenedAt_ = 0;
    int32_t holdUntil_ = 0;        // ms: the driver stands until then
    int departureStation_ = -1;    // the station whose stop holdUntil_ ends
    std::vector<size_t> overran_;  // stations missed, reported at the next standstill
    int missedTerminal_ = -1;      // the first terminal served and missed
    bool shortWarned_ = false;
    double lastStoodAt_ = -1.0e9;  // m, where the train last stood at a station
    int served_ = 0;
    double worstStop_ = 0.0;
};

}  // namespace cabatc::drive
