// A CSV route as a line: its sections with their aspects (the train's own
// section red, and those that stations' forced reds and the preceding train
// hold), composed with a cursor for each concern along it: the beacons, the
// stops and doors, the limits, the preceding train and the forced reds.
//
// Running positions into the sorted sections, beacons and limits, a queue of
// the forced reds by when they may release, and the aspects worked out again
// only when a hold changes: a frame costs the same on any length of route.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/line.h"
#include "drive/route_beacons.h"
#include "drive/route_holds.h"
#include "drive/route_limits.h"
#include "drive/route_pre_train.h"
#include "drive/route_scenario.h"
#include "drive/route_stops.h"
#include "route/sections.h"

namespace cabatc::drive {

class RouteLine : public Line {
public:
    RouteLine(const RouteRun& run, const Layout& layout);

    int32_t ClockStart() const override { return run_.clockStartMs; }
    void Start(const TrainAt& train, LineEvents& events) override;
    void Pass(const TrainAt& train, LineEvents& events) override;
    size_t PassBehind(LineEvents& events) override;
    void DoorsClosed() override { stops_.DoorsClosed(); }
    double Limit() const override { return limits_.Limit(); }
    const char* LimitName() const override { return limits_.Name(); }
    std::string LimitText() const override { return limits_.Text(); }
    int32_t HoldUntil() const override { return stops_.HoldUntil(); }
    std::string Holder(const TrainAt& train) const override;
    void Ahead(const TrainAt& train, bool atcInService, std::vector<Constraint>& ahead) override;
    const LineCells* Cells(double position) override;
    void Finish(const TrainAt& train, LineEvents& events) override;
    LineMarks Marks() const override;

private:
    void End(const std::string& reason, LineEvents& events);
    std::string HolderOf(int section) const;
    // The front passed into `section`: the red signals it passed and the
    // aspects the signals showed.
    void Entered(int section, LineEvents& events);
    uint64_t HoldsChanged() const { return holds_.Changes() + preTrain_.Changes(); }

    const RouteRun& run_;
    const route::RouteFile& route_;
    route::SectionModel sections_;
    // Where the drive ends: standing short of the route's end, or at a stop
    // point that lies closer to it.
    double endStand_;
    bool ended_ = false;  // the line ended the drive

    int occupied_ = -1;           // the section the front is in
    int startSection_ = -1;       // the section the front starts in: its signal and those behind it are not passed
    size_t sectionsThrough_ = 0;  // sections beginning at or before the front
    std::optional<int32_t> reportedAspect_;  // the aspect last given to SetSignal
    std::vector<int32_t> passedAspect_;      // by section: its aspect as the train entered it, or NotPassed

    BeaconCursor beacons_;
    StopCursor stops_;
    LimitCursor limits_;
    PreTrainCursor preTrain_;
    HoldCursor holds_;

    LineCells cells_{};
};

}  // namespace cabatc::drive
