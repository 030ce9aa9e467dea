// The closed-loop drive: the plug-in, loaded through its sixteen exports, in
// the simulator's call order, with the train model applying the handles that
// it returns, a line's beacons, signals and stations, and the driver's
// script or the automatic driver. Hands every frame and event to the
// recorders as it goes.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive/host_model.h"
#include "drive/line.h"
#include "common/plugin_api.h"
#include "drive/recorder.h"
#include "drive/scenario.h"
#include "settings.h"
#include "route/train_file.h"
#include "drive/warnings.h"

namespace cabatc::drive {

// A station that the drive starts at as the host moves a train there.
struct MoveTarget {
    std::string name;
    bool passing;  // the train passes it without a stop
};

struct DriveOptions {
    int32_t stepMs;
    double until;  // s
    // What the library's settings file says: the arrays' size, where each
    // output goes, the numbers of the keys and beacon types.
    Layout layout = BuiltInLayout();
    // Set (by a signal handler) to end the drive after the frame it is in.
    const volatile std::sig_atomic_t* stop = nullptr;
    DriverKind driver = DriverKind::Script;
    // The host the drive runs the plug-in as.
    const HostModel* host = &Hosts[0];
    // The station the host moves the train to before the first frame, if any.
    std::optional<MoveTarget> moveTo;
    // The train's file, whose curves pull the train and whose cars the
    // simulator reports; null for the scenario's own [train].
    const route::TrainFile* trainFile = nullptr;
    // What the drive's inputs say of themselves (the train's sound files
    // that the report leaves out), noted at the start after the plug-in's.
    std::vector<std::string> startNotes;
    // The calendar time (UTC seconds since 1970) that the plug-in's clock
    // reads at the start; it runs on with the frames' clock.
    int64_t calendarStart = 0;
    // A train that moves less than 1 m in 10 minutes, other than at a
    // station's stop that ends within them, ends the drive.
    bool watchProgress = false;
};

// A fault of the plug-in that ends the drive at once (a reach into the
// inaccessible pages around the host's arrays); what() says which.
class PluginFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DriveResult {
    int64_t frames = 0;             // driven
    int32_t lastTime = 0;           // ms, of the last frame
    double lastPosition = 0.0;      // m
    bool stopped = false;           // ended by `stop` before its end
    std::vector<Warning> warnings;  // in the order of events.txt
};

// Drives `scenario`'s train over `line`, handing every frame and event to the
// recorders; their finish is the caller's, with the line's marks.
DriveResult RunDrive(const Scenario& scenario, Line& line, const host::PluginApi& plugin, const DriveOptions& options,
                     std::span<Recorder* const> recorders);

}  // namespace cabatc::drive
