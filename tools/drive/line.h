// A line: what the track does to a train. Between frames the drive tells the
// line where the train stands and when, and the line answers through the
// drive: the beacons passed, the signal ahead and its aspect, the doors at
// its stations, its notes and warnings, and the end of the line. It also
// tells the automatic driver what lies ahead, the trace its cells, the chart
// and the report its marks, and at the end what went wrong along it.
//
// Two lines: a scenario's own tables (scripted_line.h) and a CSV route with
// its sections, holds, stops and limits (route_line.h). The drive knows
// neither; it sees this interface only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/auto_driver.h"
#include "drive/frames.h"
#include "host_records.h"
#include "drive/marks.h"
#include "settings.h"

namespace cabatc::drive {

inline constexpr double NoLimit = 1.0e9;  // km/h
// How far ahead the automatic driver looks for what it must slow down for.
inline constexpr double LookAhead = 4000.0;  // m
// Where it stands before a red signal, and before a route's end.
inline constexpr double SignalStandOff = 10.0;  // m
inline constexpr double EndStandOff = 5.0;      // m

// The train as the line sees it between two frames.
struct TrainAt {
    int32_t clock;    // ms, the last frame's time
    double position;  // m, the front
    bool standing;    // stood in the last frame and still stands
    bool doorsOpen;
    AtcBrake atcBrake;      // the ATC's brake in the last frame
    int64_t atcBrakeEnded;  // ms, when the ATC's last brake released
    double speed;           // km/h, whichever way
};

// What a line does to the train, carried out by the drive.
class LineEvents {
public:
    // A beacon passed, handed to the plug-in; `where` says where its Signal came from.
    virtual void Beacon(double at, const BeaconData& data, const std::string& where) = 0;
    virtual void Signal(int32_t aspect) = 0;  // the aspect of the signal ahead
    virtual void OpenDoors() = 0;
    virtual void CloseDoors() = 0;
    // An event of the line's; the kind tells one of another kind (a signal's limit).
    virtual void Note(const std::string& text, EventKind kind = EventKind::Line) = 0;
    virtual void Warn(const std::string& text) = 0;
    virtual void End(const std::string& reason) = 0;  // the drive ends after this frame

protected:
    ~LineEvents() = default;
};

class Line {
public:
    virtual ~Line() = default;

    // The time of day of the first frame, ms.
    virtual int32_t ClockStart() const = 0;
    // Before the first frame: what lies behind the train is passed over.
    virtual void Start(const TrainAt& train, LineEvents& events) = 0;
    // After the start and between frames: what the train has passed and
    // where it stands now.
    virtual void Pass(const TrainAt& train, LineEvents& events) = 0;
    // After Start, for a host that hands a train moved to a station the
    // beacons it moved past: every beacon from 0 m to the train, in order.
    // The number handed.
    virtual size_t PassBehind(LineEvents& /*events*/) { return 0; }
    // The driver closed the doors.
    virtual void DoorsClosed() = 0;

    // For the automatic driver: the line limit over the train (NoLimit for
    // none), when it may leave (ms) and what it must slow down or stop for.
    virtual double Limit() const = 0;
    // What that limit is, for the warnings: a line's, or a signal's where that is the lower.
    virtual const char* LimitName() const { return "line limit"; }
    // That limit as the warnings give it: in km/h, or as the line wrote it.
    virtual std::string LimitText() const;
    virtual int32_t HoldUntil() const = 0;
    // What holds the train where it stands, if the line holds it: a station's
    // departure time, a red signal; empty for nothing.
    virtual std::string Holder(const TrainAt& /*train*/) const { return {}; }
    virtual void Ahead(const TrainAt& train, bool atcInService, std::vector<Constraint>& ahead) = 0;

    // The trace's cells of this line for a frame at `position`, or null for
    // a line that has none.
    virtual const LineCells* Cells(double position) = 0;

    // At the end of the drive: what went wrong along the line, and its summary.
    virtual void Finish(const TrainAt& train, LineEvents& events) = 0;
    virtual LineMarks Marks() const = 0;
};

// What a code beacon of `type` (as the layout numbers it) would set for
// `signal`: the limit in km/h, or -1 for none.
int32_t PredictedLimit(const Layout& layout, int32_t type, int32_t signal);
// The beacon function that a beacon type triggers in the layout, or -1.
int BeaconFunctionOf(const Layout& layout, int32_t type);
// A code beacon ahead as the driver sees it: a stop before it, a lower speed
// at it, or nothing.
std::optional<Constraint> BeaconConstraint(const Layout& layout, double at, int32_t type, int32_t signal);

std::string Fixed(double value, int decimals);
// A speed in km/h with at most two decimals: "80 km/h", "80.47 km/h".
std::string KmH(double speed);
// "1 command", "2 commands".
std::string Counted(int64_t count, const std::string& noun);

}  // namespace cabatc::drive
