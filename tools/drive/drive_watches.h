// What the drive watches besides the train: the host's arrays and their
// guards, the ATC's interventions, the speed over the line's limits, the keys
// that the driver presses and the train's progress. Each keeps its own state
// and says what it saw; the drive turns that into notes and warnings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drive/event_observer.h"
#include "drive/frames.h"
#include "drive/host_guard.h"
#include "drive/host_model.h"
#include "drive/line.h"
#include "drive/scenario.h"
#include "settings.h"
#include "drive/warnings.h"

namespace cabatc::drive {

// The call and the frame it came in or after, `frames` being the frames
// whose Elapse has been called.
std::string CallWhen(const char* call, int64_t frames);

// The host's panel and sound arrays of the layout's size, zeros at the start,
// between their guards.
class GuardedArrays {
public:
    explicit GuardedArrays(int32_t size) : panel("panel", size), sound("sound", size) {}

    // After every call: a reach into the guards' inaccessible pages ends the
    // drive (a PluginFault); each element that the plug-in wrote into a canary
    // zone gets its canary back, and adds a warning to `warnings` the first
    // time that its index is written.
    void Check(const char* call, int64_t frames, std::vector<std::string>& warnings);

    HostArray panel;
    HostArray sound;

private:
    static void CheckZone(HostArray& array, const char* name, std::set<size_t>& written, const char* call,
                          int64_t frames, std::vector<std::string>& warnings);

    std::set<size_t> panelPast_;  // the indexes past the host's size that the plug-in wrote
    std::set<size_t> soundPast_;
};

// The ATC's brakes, one intervention each: a brake that comes back soon after
// its release belongs to the one before it.
class InterventionWatch {
public:
    // ATC brakes closer together than this are one intervention.
    static constexpr int64_t Gap = 10000;  // ms

    // An intervention as a warning says it, the train being at `speed`
    // (km/h); `kind` what its repeats share.
    static std::string Describe(const FrameSample& cab, float speed, std::string& kind);

    // Follows the cab's brake at `clock` (ms); true where a new intervention begins.
    bool Begins(AtcBrake brake, int64_t clock);

    AtcBrake Last() const { return last_; }       // the brake of the frame before
    int64_t EndedAt() const { return endedAt_; }  // ms, when the last one was released

private:
    AtcBrake last_ = AtcBrake::None;
    AtcBrake ended_ = AtcBrake::None;
    int64_t endedAt_ = 0;  // ms
};

// A speed over the line's limit: one warning for each stretch over one limit,
// at its end (or at the end of the drive), with the most it was over.
class LimitExcursion {
public:
    // Follows `speed` (km/h) at `position` (m) against the line's limit;
    // `driveOver` ends any stretch. The warning of a stretch that ended, if any.
    std::optional<Warning> Follow(const Line& line, double speed, double position, bool driveOver);

private:
    double limit_ = 0.0;               // km/h: the line limit the train is over, 0 while it is not
    const char* name_ = "line limit";  // what that limit is
    std::string text_;                 // and how it reads
    double by_ = 0.0;                  // km/h, the most
    double from_ = 0.0;                // m
    double to_ = 0.0;                  // m
};

// The keys the driver holds down until the next frame, the wiper's position
// as the driver counts it, and a key pressed before a frame that the frame
// should show acting.
class KeyWatch {
public:
    std::vector<int32_t> down;

    // The wiper key pressed (`up` or down), named `text`: says the wiper's
    // new position after `text`, or gives the warning of a key that changed
    // nothing, the wiper being at its end already.
    std::optional<std::string> TurnWiper(bool up, std::string& text);

    // Watches the next frame for `key` (what the driver calls it) acting:
    // a change of the panel, of a sound, of the brake or of the ATC's limit.
    void Watch(std::string key, int32_t limit) {
        watched_ = std::move(key);
        limitBefore_ = limit;
    }
    // Before the frame's Elapse.
    void BeforeFrame(const HostArray& panel);
    // After it: the warning for a watched key that changed nothing, if any.
    std::optional<std::string> AfterFrame(const HostArray& panel, const HostArray& sound, const Layout& layout,
                                          bool brakeChanged, int32_t limit);

private:
    int wiperMode_ = 0;    // an index of WiperModes
    std::string watched_;  // empty while no key is watched
    int32_t limitBefore_ = 0;
    std::vector<int32_t> panelBefore_;
    std::array<int32_t, SoundOutputCount> soundBefore_{};
};

// What holds a train that the ATC holds (no limit, or its brake on), with
// what would free it; empty where the ATC does not hold it.
std::string AtcHolder(const FrameSample& cab, const Layout& layout);

// What a host that plays every loop command makes of the plug-in's first
// frame: it loops what that frame commands as a loop, also where the
// command means no sound yet; a note for each such sound.
std::vector<std::string> LoopsFromTheFirstFrame(const EventObserver& observer, const Layout& layout,
                                                const HostModel& host);

// Whether the script's `action` is due at `clock` (ms) with the train at
// `position` (m), the step before it done at `lastActionAt` (ms).
bool ActionDue(const Action& action, int64_t clock, double position, int64_t lastActionAt, bool standing);

// The limit that the driver keeps to: the line's, the ATC's in service, and
// a speed check's.
double DriverLimit(double lineLimit, const FrameSample& cab);

// At the end of a drive: a warning for each of the script's steps from `next`
// that never came due (and at most ten), the drive having ended at `clock`
// (ms) with the train at `position` (m) and `speed`.
std::vector<std::string> StepsNeverDue(const std::vector<Action>& actions, size_t next, int64_t clock, double position,
                                       double speed);

// A train that moves less than ProgressDistance in ProgressTime makes no
// progress, unless a station's stop that ends within that time holds it.
class ProgressWatch {
public:
    static constexpr double Distance = 1.0;  // m
    static constexpr int64_t Time = 600000;  // ms

    ProgressWatch(double position, int64_t clock) : from_(position), since_(clock) {}

    // Follows the train at `position` and `clock`; `held` while a stop holds
    // it until `holdUntil`. True where the train has made no progress.
    bool Stalled(double position, int64_t clock, bool held, int64_t holdUntil);

    double From() const { return from_; }  // m, where the train was

private:
    double from_;    // m, where the train was
    int64_t since_;  // ms, and since when
    bool heldBefore_ = false;
};

}  // namespace cabatc::drive
