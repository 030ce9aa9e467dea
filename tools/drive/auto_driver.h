// The automatic driver: powers up to a margin below the speed in force,
// coasts and brakes ahead of every lower speed and every stop it knows of so
// that the ATC never has to brake, stands while told to, and keeps the
// plug-in's procedures at a standstill: the switch key for an ATC out of
// service before it moves; the confirmation key with the full service notch
// held after a stop code, a limit of 0 or the stop-signal alarm, and again to
// be released from the 25 km/h it granted once the signal ahead is clear. It
// runs onto a stop code that will not clear at a crawl, as the ATC asks. The
// careless driver brakes late and holds power against the ATC,
// to show its interventions. Decisions depend only on what it is shown, so a
// drive is the same every time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drive/scenario.h"

namespace cabatc::drive {

// The train's front is to pass `at` no faster than `speed`; with `stop`, it
// is to stand there; with `stopCode`, `at` is a stop code that the driver
// runs onto at `speed`, for the ATC's brake to stop the train there.
struct Constraint {
    double at;     // m
    double speed;  // km/h
    bool stop;
    bool stopCode = false;
};

// The speed at which the driver runs onto a stop code that will not clear.
inline constexpr double StopCodeCrawl = 10.0;  // km/h

// What the driver sees in a frame.
struct DriverView {
    int32_t time;     // ms
    double position;  // m, the front
    double speed;     // km/h
    double limit;     // km/h in force: the ATC's, the speed check's and the line's, the lowest
    bool atcInService;
    int32_t code;      // shown
    int32_t atcLimit;  // km/h, as the codes shown set it
    bool signalAlarm;
    bool holdStill;                 // doors open, or the departure time not yet come
    int32_t brakeHeard;             // the notch the plug-in last heard from the driver
    bool switchKey;                 // the layout has an ATC switch key
    int32_t aspect;                 // of the signal ahead as last handed to the plug-in, -1 before any
    std::vector<Constraint> ahead;  // nearest first or in any order
};

struct DriverCommand {
    int32_t power;
    int32_t brake;
    bool confirm;            // press the ATC confirmation key
    bool switchAtc = false;  // press the ATC switch key
    const char* why = "";    // why a key is pressed
};

class AutoDriver {
public:
    AutoDriver(DriverKind kind, const TrainSpec& train) : kind_(kind), train_(train) {}

    DriverCommand Decide(const DriverView& view);

    // The margin below a speed that the driver keeps, km/h (negative: above).
    double Margin() const { return kind_ == DriverKind::Careless ? -4.0 : 4.0; }

    // The driver is running onto a stop code, whose brake it expects.
    bool OntoStopCode() const { return ontoStopCode_; }

private:
    DriverCommand Standstill(const DriverView& view, const char* why);
    DriverCommand SwitchIn(const DriverView& view);
    std::optional<DriverCommand> Procedures(const DriverView& view);
    // What the constraints ahead ask of the driver, who plans to brake with
    // `plan` (km/h/s), allows `lag` (s) for the brake's response and keeps
    // `margin` (km/h) under a limit.
    struct Outlook {
        double target;    // km/h, the speed to keep to
        double required;  // km/h/s to meet the hardest constraint ahead
        bool stopNear;    // a stop is close enough to stand at
    };
    Outlook LookAhead(const DriverView& view, double plan, double lag, double margin);

    DriverKind kind_;
    const TrainSpec& train_;
    bool powering_ = false;
    bool braking_ = false;     // for a constraint ahead, until it is met
    int32_t nextConfirm_ = 0;  // ms: not before, so that a press is seen to act
    int confirmsHere_ = 0;     // at this standstill
    int switchesHere_ = 0;
    bool granted_ = false;  // the 25 km/h code shown is the one the driver's confirmation granted
    bool ontoStopCode_ = false;
};

}  // namespace cabatc::drive
