// The closed-loop drive: the plug-in, loaded through its sixteen exports, in
// the simulator's call order, with the train model applying the handles that
// it returns, the route's beacons, signals and stations, and the driver's
// script. Records every frame, a trace and a readable event log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frames.h"
#include "plugin_api.h"
#include "scenario.h"
#include "settings.h"

namespace cabatc::drive {

struct DriveOptions {
    int32_t stepMs;
    double until;  // s
    bool keepTrace = true;  // build trace.csv's text
    // What the library's settings file says: the arrays' size, where each
    // output goes, the numbers of the keys and beacon types.
    Layout layout = BuiltInLayout();
};

struct DriveResult {
    std::vector<FrameSample> frames;
    std::vector<Event> events;
    std::string trace;  // trace.csv
};

DriveResult RunDrive(const Scenario& scenario, const host::PluginApi& plugin, const DriveOptions& options);

}  // namespace cabatc::drive
