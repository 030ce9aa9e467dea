// A scenario's own line: its beacons (each with a fixed Signal or the aspect
// of a named signal as it stands when passed), its signals with their aspects
// over time, and its stations, where the doors open when the train stands
// within the tolerance and close after the dwell.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drive/line.h"
#include "drive/scenario.h"

namespace cabatc::drive {

class ScriptedLine : public Line {
public:
    ScriptedLine(const Scenario& scenario, const Layout& layout);

    int32_t ClockStart() const override { return 0; }
    void Start(const TrainAt& train, LineEvents& events) override;
    void Pass(const TrainAt& train, LineEvents& events) override;
    void DoorsClosed() override;
    double Limit() const override { return NoLimit; }
    int32_t HoldUntil() const override { return 0; }
    std::string Holder(const TrainAt& train) const override;
    void Ahead(const TrainAt& train, bool atcInService, std::vector<Constraint>& ahead) override;
    const LineCells* Cells(double /*position*/) override { return nullptr; }
    void Finish(const TrainAt& train, LineEvents& events) override;
    LineMarks Marks() const override;

private:
    int32_t SignalOf(const Beacon& beacon, int32_t clock) const;
    // Its signal changes after `clock`.
    bool Clears(const Beacon& beacon, int32_t clock) const;
    void Stations(const TrainAt& train, LineEvents& events);

    const Scenario& scenario_;
    const Layout& layout_;
    size_t nextBeacon_ = 0;
    size_t signalAhead_ = 0;
    std::optional<int32_t> reportedAspect_;             // the aspect last given to SetSignal
    std::vector<std::optional<int32_t>> passedAspect_;  // by signal: its aspect as the train passed it
    std::vector<std::optional<int32_t>> gaveSignal_;    // by beacon: the Signal it gave as the train passed it
    std::vector<bool> stationDone_;
    int openStation_ = -1;
    int64_t doorsOpenedAt_ = 0;
    int32_t lastClock_ = 0;  // ms, of the end of the drive
};

}  // namespace cabatc::drive
