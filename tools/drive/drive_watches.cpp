/*
 * Turns what a plug-in and a train do, call by call and frame by frame, into warning texts, notes
 * and yes-or-no answers for the drive. The watch classes compare the present frame with state kept
 * from earlier ones, so they rely on being called in frame order, with the clock in milliseconds.
 * The free functions keep nothing and judge only their arguments. Problems come back as return
 * values or in a list of warnings; only a reach beyond the canary zones throws, since the drive
 * cannot go on after it.
 */
#include "drive/drive_watches.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "drive/drive.h"
#include "plugin_contract.h"
#include "common/test_host.h"

namespace cabatc::drive {

namespace {

// The wiper switch as the driver counts its positions.
constexpr const char* WiperModes[] = {"off", "intermittent", "low", "high"};
// The last index of WiperModes, 4 - 1 = 3 for "high"; it follows the table when a position is
// added.
constexpr int TopWiperMode = static_cast<int>(std::size(WiperModes)) - 1;

}  // namespace

// During Elapse `frames` already counts the running frame, so 5 reads "Elapse of frame 5"; with
// another call the same 5 reads "after frame 5", and 0 "before the first frame". The string_view
// makes the comparison go by text, not by pointer.
std::string CallWhen(const char* call, int64_t frames) {
    return call + (std::string_view(call) == "Elapse" ? " of frame " + std::to_string(frames)
                   : frames == 0                      ? std::string(" before the first frame")
                                                      : " after frame " + std::to_string(frames));
}

// The wild access is taken first, and its exception leaves the canary zones unexamined.
void GuardedArrays::Check(const char* call, int64_t frames, std::vector<std::string>& warnings) {
    if (const std::optional<WildAccess> wild = TakeWildAccess()) {
        // The panel's size serves for both arrays, as the constructor gives them the same one.
        const size_t size = panel.size();
        const HostArray& array = wild->array == "panel" ? panel : sound;
        const std::string where = wild->index < 0
                                      ? "before the host's " + std::to_string(size) + " elements"
                                      : "past the host's " + std::to_string(size) + " elements and the " +
                                            std::to_string(array.ZoneElements()) + " of the guard after them";
        throw PluginFault("the plug-in " + std::string(wild->write ? "wrote" : "read") + " " + wild->array + "[" +
                          std::to_string(wild->index) + "], " + where + ", in " + CallWhen(call, frames) +
                          ": in a simulator this would corrupt memory or crash; the drive ends");
    }
    CheckZone(panel, "panel", panelPast_, call, frames, warnings);
    CheckZone(sound, "sound", soundPast_, call, frames, warnings);
}

// Element i of the zone is index size + i as the plug-in counts: with 256 elements, i = 3 is
// reported as [259].
void GuardedArrays::CheckZone(HostArray& array, const char* name, std::set<size_t>& written, const char* call,
                              int64_t frames, std::vector<std::string>& warnings) {
    if (Intact(array)) {
        return;
    }
    const size_t size = array.size();
    int32_t* guard = array.Zone();
    for (size_t i = 0; i < array.ZoneElements(); ++i) {
        if (guard[i] == host::Canary) {
            continue;
        }
        // Restoring the canary lets the next call's check blame that call alone for what it
        // writes; `written` keeps a repeated write from warning again.
        guard[i] = host::Canary;
        if (written.insert(size + i).second) {
            warnings.push_back("the plug-in wrote " + std::string(name) + "[" + std::to_string(size + i) +
                               "] past the host's " + std::to_string(size) +
                               " elements (a simulator without larger arrays would be corrupted), in " +
                               CallWhen(call, frames));
        }
    }
}

// A release is the change from a brake to None, and Gap counts from the latest one. An emergency
// brake released at 20000 ms and back at 29999 continues the same intervention; at 30000 it begins
// a new one, as does a different brake inside the gap. A change straight from one brake to another
// begins nothing, because last_ is not None then.
bool InterventionWatch::Begins(AtcBrake brake, int64_t clock) {
    if (brake == AtcBrake::None && last_ != AtcBrake::None) {
        endedAt_ = clock;
        ended_ = last_;
    }
    const bool resumed = brake == ended_ && clock - endedAt_ < Gap;
    const bool begins = brake != AtcBrake::None && last_ == AtcBrake::None && !resumed;
    last_ = brake;
    return begins;
}

// `kind` leaves out the speed, so that repeats under the same limit match although their speeds
// differ. Any brake but Emergency reads as full service, so call this only with a brake on.
std::string InterventionWatch::Describe(const FrameSample& cab, float speed, std::string& kind) {
    const std::string brake =
        std::string("ATC ") + (cab.atcBrake == AtcBrake::Emergency ? "emergency" : "full service") + " brake";
    const std::string check = cab.speedCheck > 0 ? ", speed check " + std::to_string(cab.speedCheck) + " km/h" : "";
    kind = brake + " at the " + std::to_string(cab.limit) + " km/h limit" + check;
    // Two decimals, so that the excess over the limit shows.
    return brake + " at " + Fixed(std::abs(speed), 2) + " km/h, limit " + std::to_string(cab.limit) + " km/h" + check;
}

// An open stretch is closed before a new one is opened, so when the limit changes while the train
// is still too fast, one call does both. At 63.5 km/h under a limit of 60, by_ becomes at least
// 3.5.
std::optional<Warning> LimitExcursion::Follow(const Line& line, double speed, double position, bool driveOver) {
    const double limit = line.Limit();
    const bool over = !driveOver && limit < NoLimit && speed > limit;
    std::optional<Warning> ended;
    if (limit_ > 0.0 && (!over || limit != limit_)) {
        const std::string what = std::string("over the ") + name_ + " of " + text_;
        ended =
            Warning{what + " by " + Fixed(by_, 1) + " km/h from " + Fixed(from_, 0) + " m to " + Fixed(to_, 0) + " m",
                    what, position, from_, by_};
        limit_ = 0.0;
    }
    if (over) {
        if (limit_ == 0.0) {
            // The name and text are kept from the start of the stretch, because by its end the
            // line may be giving another limit.
            limit_ = limit;
            name_ = line.LimitName();
            text_ = line.LimitText();
            from_ = position;
            by_ = 0.0;
        }
        by_ = std::max(by_, speed - limit);
        to_ = position;
    }
    return ended;
}

// A brake with a positive limit also counts as holding the train; the text then gives just the
// code and the limit, unless one of the two additions below applies.
std::string AtcHolder(const FrameSample& cab, const Layout& layout) {
    if (cab.limit <= 0 || cab.atcBrake != AtcBrake::None) {
        const IndicationCode* code = FindIndicationCode(cab.code);
        std::string text = "the ATC: code " + std::to_string(cab.code) + " (" +
                           (code != nullptr ? code->meaning : "not a known code") + "), limit " +
                           std::to_string(cab.limit) + " km/h";
        // This case goes first: without power and without a switch key in the layout, advice about
        // the confirmation key would not help.
        if (!cab.atcPowered && layout.key[AtcSwitchFunction] == NoIndex) {
            text += ", out of service, and the layout has no ATC switch key to put it in service";
        } else if (cab.code == IndicationStop || cab.limit <= 0) {
            text +=
                "; the confirmation key grants 25 km/h only where the signal ahead showed the stop "
                "aspect before its last change";
        }
        return text;
    }
    return {};
}

// The host's behaviour is not tested here, only its title is used, so the caller chooses the host
// and calls this once the observer has followed the first frame.
std::vector<std::string> LoopsFromTheFirstFrame(const EventObserver& observer, const Layout& layout,
                                                const HostModel& host) {
    std::vector<std::string> notes;
    for (int output = 0; output < SoundOutputCount; ++output) {
        if (layout.sound[output] != NoIndex && observer.Looping(output)) {
            notes.push_back(std::string(host.title) + " loops the " + observer.SoundName(output) +
                            " from the first frame: the plug-in's first command there is 0, which it plays as a loop");
        }
    }
    return notes;
}

// The conditions that an action sets must all hold, and an action with none is due at once.
// Seconds are rounded to whole milliseconds to compare with the clock, so a time of 1.5 is due
// from 1500 on, that instant included.
bool ActionDue(const Action& action, int64_t clock, double position, int64_t lastActionAt, bool standing) {
    if (action.time && clock < std::llround(*action.time * 1000.0)) {
        return false;
    }
    if (action.at && position < *action.at) {
        return false;
    }
    if (action.after && clock < lastActionAt + std::llround(*action.after * 1000.0)) {
        return false;
    }
    return !action.stopped || standing;
}

// The lowest limit wins: a line limit of 75, an ATC in service at 65 and a speed check of 45 give
// 45. The speed check counts even with the ATC out of service, and 0 there means none.
double DriverLimit(double lineLimit, const FrameSample& cab) {
    double limit = lineLimit;
    if (cab.atcPowered) {
        limit = std::min(limit, static_cast<double>(cab.limit));
    }
    if (cab.speedCheck > 0) {
        limit = std::min(limit, static_cast<double>(cab.speedCheck));
    }
    return limit;
}

std::vector<std::string> StepsNeverDue(const std::vector<Action>& actions, size_t next, int64_t clock, double position,
                                       double speed) {
    std::vector<std::string> warnings;
    for (size_t i = next; i < actions.size(); ++i) {
        const Action& action = actions[i];
        std::string why;
        // Steps wait for one another, so only the first one left has a reason of its own; the
        // tests below follow the order of ActionDue.
        if (i > next) {
            why = "the step before it never came due";
        } else if (action.time && clock < std::llround(*action.time * 1000.0)) {
            why = "the drive ended at " + Fixed(static_cast<double>(clock) / 1000.0, 1) + " s, before its time " +
                  Fixed(*action.time, 1) + " s";
        } else if (action.at && position < *action.at) {
            why = std::string(speed == 0.0 ? "the train stopped" : "the drive ended") + " at " + Fixed(position, 1) +
                  " m, before its position " + Fixed(*action.at, 1) + " m";
        } else if (action.after) {
            why = "the drive ended before " + Fixed(*action.after, 1) + " s after the step before it";
        } else {
            why = "the train never stood";
        }
        warnings.push_back("the action at line " + std::to_string(action.line) + " never came due: " + why);
        // Checked after the push, so the step at next + 9 is the tenth and last to be reported.
        if (i > next + 8) {
            break;
        }
    }
    return warnings;
}

// `text` is extended only when the position changes; at either end it is left alone and the
// warning is returned instead.
std::optional<std::string> KeyWatch::TurnWiper(bool up, std::string& text) {
    if (up && wiperMode_ < TopWiperMode) {
        ++wiperMode_;
    } else if (!up && wiperMode_ > 0) {
        --wiperMode_;
    } else {
        return text + " pressed with the wiper at " + WiperModes[wiperMode_] + ": it changed nothing";
    }
    text += ": wiper " + std::string(WiperModes[wiperMode_]);
    return std::nullopt;
}

// Elapse may overwrite the panel in place, so the old values must be copied first. The key has to
// be given to Watch before this call, or AfterFrame compares against an outdated copy.
void KeyWatch::BeforeFrame(const HostArray& panel) {
    if (!watched_.empty()) {
        panelBefore_.assign(panel.data(), panel.data() + panel.size());
    }
}

std::optional<std::string> KeyWatch::AfterFrame(const HostArray& panel, const HostArray& sound, const Layout& layout,
                                                bool brakeChanged, int32_t limit) {
    std::optional<std::string> warning;
    if (!watched_.empty()) {
        bool acted = !std::equal(panelBefore_.begin(), panelBefore_.end(), panel.data()) || brakeChanged ||
                     limit != limitBefore_;
        for (int output = 0; output < SoundOutputCount && !acted; ++output) {
            const int32_t index = layout.sound[output];
            // SoundContinue is no sign of the key acting, as it only lets a sound carry on;
            // another command counts if it differs from the frame before.
            acted = index != NoIndex && sound[static_cast<size_t>(index)] != SoundContinue &&
                    sound[static_cast<size_t>(index)] != soundBefore_[static_cast<size_t>(output)];
        }
        if (!acted) {
            warning = watched_ + " changed nothing";
        }
        // A key is watched for one frame only.
        watched_.clear();
    }
    // Stored after every frame, watched or not, so that a key pressed later has the preceding
    // frame's sounds to compare with.
    for (int output = 0; output < SoundOutputCount; ++output) {
        const int32_t index = layout.sound[output];
        soundBefore_[static_cast<size_t>(output)] = index != NoIndex ? sound[static_cast<size_t>(index)] : 0;
    }
    return warning;
}

// The reference point moves only after a full Distance in either direction, so slow creeping adds
// up; the end of a hold also restarts the time.
bool ProgressWatch::Stalled(double position, int64_t clock, bool held, int64_t holdUntil) {
    if (std::abs(position - from_) >= Distance || (heldBefore_ && !held)) {
        from_ = position;
        since_ = clock;
    }
    heldBefore_ = held;
    // With since_ at 100000, a hold until 700000 is excused, while one until 700001 counts as
    // stalled once the clock reaches 700000.
    if (held && holdUntil <= since_ + Time) {
        return false;
    }
    return clock - since_ >= Time;
}

}  // namespace cabatc::drive
