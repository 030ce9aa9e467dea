// What the drive records: one sample per frame for the chart, and the events
// of the log. Also the view of one frame that the observer and the recorders
// read: what went to Elapse, what came back and the arrays it filled.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "host_records.h"

namespace cabatc::drive {

enum class AtcBrake : uint8_t { None, Service, Emergency };

// What one frame showed, as the chart needs it.
struct FrameSample {
    int32_t time;         // ms
    double position;      // m
    float speed;          // km/h
    int32_t code;         // indication code on the panel
    int32_t limit;        // km/h in force, as the codes shown tell it
    int32_t signalLimit;  // km/h that the signal passed allows, -1 for none (a line's cells)
    int32_t speedCheck;   // km/h, 0 when no speed check is in force
    AtcBrake atcBrake;    // the plug-in's brake overrides the driver's handle
    bool atcPowered;
    bool signalAlarm;  // stop-signal alarm lamp
    bool brakeAlarm;   // ATC brake alarm sound looping
    bool buzzer;       // power buzzer sound looping
    bool doorClosedLamp;
    bool brakeLamp;
    uint8_t doorLampsLit;  // 0 to CarCount
    int16_t wiper;         // wiper arm position
    bool announcement;     // an announcement started in this frame
    bool doorChime;        // the door-closed chime started in this frame
    bool indicationChime;
    struct Notches {
        int16_t power;
        int16_t brake;
    } driver;  // the driver's notches
};

// What an event is about, set where the event is made; the report's filter
// sorts the events by it. A new kind is an enumerator and its row in
// EventKinds, which the report's meta hands to the page.
enum class EventKind : uint8_t { Driver, Plugin, Line, Signal, Drive, Warning, Intervention };

struct EventKindRow {
    EventKind kind;
    const char* name;   // the page's, in its class names and filter boxes
    const char* label;  // the filter box's
    EventKind filter;   // the kind whose box shows it: its own, or the one it is a case of
};

// An intervention is a warning of the ATC's brake, counted on its own.
// clang-format off
inline constexpr EventKindRow EventKinds[] = {
    {EventKind::Driver, "driver", "driver", EventKind::Driver},
    {EventKind::Plugin, "plugin", "plug-in", EventKind::Plugin},
    {EventKind::Line, "line", "line", EventKind::Line},
    {EventKind::Signal, "signal", "signal limits", EventKind::Signal},
    {EventKind::Drive, "drive", "drive", EventKind::Drive},
    {EventKind::Warning, "warning", "warnings", EventKind::Warning},
    {EventKind::Intervention, "intervention", "ATC interventions", EventKind::Warning},
};
// clang-format on
constexpr int EventKindCount = static_cast<int>(std::size(EventKinds));

constexpr bool EventKindsInOrder() {
    for (int i = 0; i < EventKindCount; ++i) {
        if (static_cast<int>(EventKinds[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(EventKindsInOrder(), "EventKinds holds one row per kind, in the enumeration's order");

constexpr const EventKindRow& EventKindOf(EventKind kind) { return EventKinds[static_cast<int>(kind)]; }

struct Event {
    int32_t time;  // ms on the plug-in's clock
    double position;
    double speed;
    std::string text;
    EventKind kind;
};

// The driver's handles as the plug-in last heard them.
struct DriverHandles {
    int32_t power;
    int32_t brake;
    int32_t reverser;
};

// What a line adds to a frame's row of the trace (a CSV route does): the
// line limit over the whole train, the aspect last sent to SetSignal and the
// distance from the front to the stop point of the next station the train
// serves. Also, for the chart and the report, the limit of the signal the
// front passed last (a BVE 5/6 map's signals have limits).
struct LineCells {
    double lineLimit;           // km/h, or 0 for none
    int32_t aspect;             // or -1 for none sent yet
    double toStop;              // m, or NaN for none
    double signalLimit = -1.0;  // km/h, or -1 for none
};

// One Elapse: what the host passed, what the plug-in returned, the host's
// arrays as it left them, and the line's cells (null for none).
struct HostFrame {
    const VehicleState& vehicle;
    double position;  // m
    DriverHandles driver;
    const HandleCommand& returned;
    const int32_t* panel;
    const int32_t* sound;
    const LineCells* line = nullptr;
};

}  // namespace cabatc::drive
