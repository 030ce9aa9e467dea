#include "drive/scripted_line.h"

#include <cmath>
#include <string>

#include "plugin_contract.h"

namespace cabatc::drive {

namespace {

std::string SignalName(const Signal& signal) { return signal.name.empty() ? "" : " " + signal.name; }

}  // namespace

ScriptedLine::ScriptedLine(const Scenario& scenario, const Layout& layout)
    : scenario_(scenario), layout_(layout), passedAspect_(scenario.signals.size()),
      gaveSignal_(scenario.beacons.size()), stationDone_(scenario.stations.size(), false) {}

int32_t ScriptedLine::SignalOf(const Beacon& beacon, int32_t clock) const {
    return beacon.signalOf >= 0 ? scenario_.signals[static_cast<size_t>(beacon.signalOf)].AspectAt(clock / 1000.0)
                                : beacon.signal;
}

bool ScriptedLine::Clears(const Beacon& beacon, int32_t clock) const {
    if (beacon.signalOf < 0) {
        return false;
    }
    const std::vector<SignalChange>& changes = scenario_.signals[static_cast<size_t>(beacon.signalOf)].changes;
    return !changes.empty() && changes.back().time > clock / 1000.0;
}

std::string ScriptedLine::Holder(const TrainAt& train) const {
    for (size_t s = signalAhead_; s < scenario_.signals.size(); ++s) {
        const Signal& signal = scenario_.signals[s];
        if (signal.AspectAt(train.clock / 1000.0) == StopAspect) {
            return "the signal" + SignalName(signal) + " at " + Fixed(signal.at, 0) + " m at danger";
        }
    }
    return {};
}

void ScriptedLine::Start(const TrainAt& train, LineEvents& /*events*/) {
    // What lies behind the train is never passed.
    while (nextBeacon_ < scenario_.beacons.size() && scenario_.beacons[nextBeacon_].at < train.position) {
        ++nextBeacon_;
    }
    while (signalAhead_ < scenario_.signals.size() && scenario_.signals[signalAhead_].at <= train.position) {
        passedAspect_[signalAhead_] = scenario_.signals[signalAhead_].AspectAt(train.clock / 1000.0);
        ++signalAhead_;
    }
}

void ScriptedLine::Pass(const TrainAt& train, LineEvents& events) {
    const double position = train.position;
    while (nextBeacon_ < scenario_.beacons.size() && scenario_.beacons[nextBeacon_].at <= position) {
        const Beacon& beacon = scenario_.beacons[nextBeacon_];
        BeaconData data{};
        data.Type = beacon.type;
        data.Signal = SignalOf(beacon, train.clock);
        data.Optional = beacon.optional;
        gaveSignal_[nextBeacon_++] = data.Signal;
        events.Beacon(beacon.at, data,
                      beacon.signalOf >= 0 ? SignalName(scenario_.signals[static_cast<size_t>(beacon.signalOf)]) : "");
    }
    while (signalAhead_ < scenario_.signals.size() && scenario_.signals[signalAhead_].at <= position) {
        const Signal& passed = scenario_.signals[signalAhead_];
        const int32_t aspect = passed.AspectAt(train.clock / 1000.0);
        if (aspect == StopAspect) {
            events.Warn("passed signal" + SignalName(passed) + " at " + Fixed(passed.at, 0) + " m at danger");
        }
        passedAspect_[signalAhead_++] = aspect;
    }
    if (signalAhead_ < scenario_.signals.size()) {
        const Signal& signal = scenario_.signals[signalAhead_];
        const int32_t aspect = signal.AspectAt(train.clock / 1000.0);
        if (!reportedAspect_ || *reportedAspect_ != aspect) {
            events.Signal(aspect);
            reportedAspect_ = aspect;
            events.Note("signal ahead" + SignalName(signal) + " at " + Fixed(signal.at, 0) + " m: aspect " +
                        std::to_string(aspect));
        }
    }
    Stations(train, events);
}

// The doors open when the train stands at a station and close after its dwell.
void ScriptedLine::Stations(const TrainAt& train, LineEvents& events) {
    if (openStation_ >= 0) {
        const Station& station = scenario_.stations[static_cast<size_t>(openStation_)];
        if (train.clock >= doorsOpenedAt_ + std::llround(station.dwell * 1000.0)) {
            events.CloseDoors();
            events.Note("doors close at " + station.name);
            stationDone_[static_cast<size_t>(openStation_)] = true;
            openStation_ = -1;
        }
        return;
    }
    if (train.doorsOpen || !train.standing) {
        return;
    }
    for (size_t i = 0; i < scenario_.stations.size(); ++i) {
        const Station& station = scenario_.stations[i];
        const double offset = train.position - station.at;
        if (!stationDone_[i] && std::abs(offset) <= station.tolerance) {
            events.OpenDoors();
            openStation_ = static_cast<int>(i);
            doorsOpenedAt_ = train.clock;
            events.Note("doors open at " + station.name + " (" + Fixed(std::abs(offset), 1) + " m " +
                        (offset < 0 ? "short" : "past") + ")");
            return;
        }
    }
}

void ScriptedLine::DoorsClosed() {
    if (openStation_ >= 0) {
        stationDone_[static_cast<size_t>(openStation_)] = true;
        openStation_ = -1;
    }
}

// Its next station, the first signal ahead at danger and the code beacons ahead.
void ScriptedLine::Ahead(const TrainAt& train, bool atcInService, std::vector<Constraint>& ahead) {
    ahead.clear();
    const double front = train.position;
    for (size_t i = 0; i < scenario_.stations.size(); ++i) {
        if (!stationDone_[i] && scenario_.stations[i].at > front - scenario_.stations[i].tolerance) {
            ahead.push_back({scenario_.stations[i].at, 0.0, true});
            break;
        }
    }
    for (size_t s = signalAhead_; s < scenario_.signals.size(); ++s) {
        if (scenario_.signals[s].AspectAt(train.clock / 1000.0) == StopAspect) {
            ahead.push_back({scenario_.signals[s].at - SignalStandOff, 0.0, true});
            break;
        }
    }
    for (size_t b = nextBeacon_; atcInService && b < scenario_.beacons.size(); ++b) {
        const Beacon& beacon = scenario_.beacons[b];
        if (beacon.at > front + LookAhead) {
            break;
        }
        if (auto c = BeaconConstraint(layout_, beacon.at, beacon.type, SignalOf(beacon, train.clock))) {
            // A stop code that no later change of its signal clears: the driver runs onto it.
            if (c->stop && !Clears(beacon, train.clock)) {
                *c = {beacon.at, StopCodeCrawl, false, true};
            }
            ahead.push_back(*c);
        }
    }
}

void ScriptedLine::Finish(const TrainAt& train, LineEvents& /*events*/) { lastClock_ = train.clock; }

LineMarks ScriptedLine::Marks() const {
    LineMarks marks;
    for (const Station& station : scenario_.stations) {
        marks.stations.push_back({station.at, station.name});
    }
    // Each signal begins a section: the signal ahead is the first beyond the train.
    for (size_t s = 0; s < scenario_.signals.size(); ++s) {
        const Signal& signal = scenario_.signals[s];
        marks.sections.push_back({signal.at, true,
                                  passedAspect_[s] ? *passedAspect_[s] : signal.AspectAt(lastClock_ / 1000.0),
                                  passedAspect_[s].has_value(), signal.name});
    }
    for (size_t b = 0; b < scenario_.beacons.size(); ++b) {
        const Beacon& beacon = scenario_.beacons[b];
        marks.beacons.push_back({beacon.at, beacon.type, beacon.optional, gaveSignal_[b], beacon.signalOf});
    }
    return marks;
}

}  // namespace cabatc::drive
