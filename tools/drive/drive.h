// The closed-loop drive: the plug-in, loaded through its sixteen exports, in
// the simulator's call order, with the train model applying the handles that
// it returns, the route's beacons, signals and stations, and the driver's
// script. Records every frame, a trace and a readable event log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_api.h"
#include "scenario.h"

namespace cabatc::drive {

enum class AtcBrake : uint8_t { None, Service, Emergency };

// What one frame showed, as the chart needs it.
struct FrameSample {
    int32_t time;  // ms
    double position;  // m
    float speed;  // km/h
    int32_t code;  // indication code on panel 3
    int32_t limit;  // km/h in force, as the codes shown tell it
    int32_t speedCheck;  // km/h, 0 when no speed check is in force
    AtcBrake atcBrake;  // the plug-in's brake overrides the driver's handle
    bool atcPowered;
    bool signalAlarm;  // stop-signal alarm lamp
    bool brakeAlarm;  // ATC brake alarm sound looping
    bool buzzer;  // power buzzer sound looping
    bool doorClosedLamp;
    bool brakeLamp;
    uint8_t doorLampsLit;  // 0 to 8
    int16_t wiper;  // panel 10
    bool announcement;  // an announcement started in this frame
    bool doorChime;  // the door-closed chime started in this frame
    bool indicationChime;
};

struct Event {
    int32_t time;  // ms on the plug-in's clock
    double position;
    double speed;
    std::string text;
};

struct DriveOptions {
    int32_t stepMs;
    double until;  // s
    bool keepTrace = true;  // build trace.csv's text
};

struct DriveResult {
    std::vector<FrameSample> frames;
    std::vector<Event> events;
    std::string trace;  // trace.csv
};

DriveResult RunDrive(const Scenario& scenario, const host::PluginApi& plugin, const DriveOptions& options);

// events.txt: a heading, then one line per event.
std::string FormatEvents(const Scenario& scenario, const DriveOptions& options,
                         const std::vector<Event>& events);

}  // namespace cabatc::drive
