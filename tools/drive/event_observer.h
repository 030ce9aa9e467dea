// Reads the plug-in's frames as a driver reads the cab: the code shown and the
// limit it sets, the lamps, the sounds as a simulator's player plays them, and
// the ATC's brake where the returned notch differs from the driver's. Turns
// each frame into the events of the log and one sample for the chart. Reads
// every output at its index in the layout; an output set to none is never
// shown: it keeps the value of an array of zeros (the code: none shown) and
// makes no event.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drive/frames.h"
#include "drive/host_model.h"
#include "plugin_contract.h"
#include "drive/scenario.h"
#include "settings.h"
#include "common/text.h"

namespace cabatc::drive {

class EventObserver {
public:
    // `sound` is how the host plays the sound array's commands.
    EventObserver(int32_t brakeNotches, const Layout& layout, SoundRule sound = SoundRule::OnChange)
        : emergencyNotch_(brakeNotches + 1), layout_(layout), soundRule_(sound) {
        shown_[PanelAtcCode] = -1;  // so that the first frame reports its code
        shown_[PanelAtcCodeRepeat] = -1;
        notShown_ = shown_;
    }

    // An event at the last frame's time, position and speed; before the first
    // frame at time 0, speed 0 and the position last placed.
    void Note(EventKind kind, std::string text);
    void Place(double position) { lastPosition_ = position; }
    // The clock before the first frame: the time of day the drive starts at.
    void StartClock(int32_t time) { clock_ = time; }
    // A code beacon was passed or the confirmation key pressed: the code of
    // the next frame may set a new limit.
    void ExpectCode() { codeExpected_ = true; }
    // A speed-check beacon's Optional; it counts only while the ATC is in service.
    void SpeedCheckBeacon(int32_t optional);

    void Observe(const HostFrame& frame);

    double Position() const { return lastPosition_; }  // m, at the last frame
    const FrameSample& LastSample() const { return last_; }
    bool HasEvents() const { return !events_.empty(); }
    // Whether the sound of an output loops, as the host plays the commands so far.
    bool Looping(int output) const { return looping_[static_cast<size_t>(output)]; }
    // The output's name and index, as the events give it.
    std::string SoundName(int output) const { return SoundLabel(output); }
    // Hands over the events so far, in order, to `take`. Called after a frame
    // (or at the end): the next frame's events all come after them.
    template <typename Take>
    void TakeEvents(Take take) {
        for (const Event& event : events_) {
            take(event);
        }
        events_.clear();
        frameEventsEnd_ = 0;
    }

private:
    int32_t Panel(const HostFrame& frame, int output) const {
        const int32_t index = layout_.panel[output];
        return index != NoIndex ? frame.panel[index] : notShown_[output];
    }
    // A sound set to none carries continue.
    int32_t Sound(const HostFrame& frame, int output) const {
        const int32_t index = layout_.sound[output];
        return index != NoIndex ? frame.sound[index] : SoundContinue;
    }
    std::string SoundLabel(int output) const;
    // The code as the cab shows it: on atc_code, or on atc_code_repeat where
    // the layout sets atc_code to none.
    int CodeOutput() const { return layout_.panel[PanelAtcCode] != NoIndex ? PanelAtcCode : PanelAtcCodeRepeat; }
    bool PanelChanged(const HostFrame& frame, int output) const { return Panel(frame, output) != shown_[output]; }

    void CodeAndLimit(const HostFrame& frame);
    void Lamp(const HostFrame& frame, PanelOutput lamp);
    int DoorLampsLit(const HostFrame& frame) const;
    void DoorLamps(const HostFrame& frame);
    void Sounds(const HostFrame& frame);
    void SoundCommand(int output, int32_t command);
    void BrakeIntervention(const HostFrame& frame);
    std::string LimitText() const;
    void RecordSample(const HostFrame& frame);

    const int32_t emergencyNotch_;
    const Layout& layout_;
    SoundRule soundRule_;
    FrameSample last_{};         // the last frame's sample
    bool observed_ = false;      // a frame has been
    std::vector<Event> events_;  // not yet taken
    size_t frameEventsEnd_ = 0;  // where the events between the last frame and the next begin

    int32_t clock_ = 0;  // the last frame's time, position and speed
    double lastPosition_ = 0.0;
    float lastSpeed_ = 0.0F;

    // The last frame's panel, by output; the host's arrays start out as zeros.
    std::array<int32_t, PanelOutputCount> shown_{};
    std::array<int32_t, PanelOutputCount> notShown_{};   // what an output set to none reads as
    std::array<int32_t, SoundOutputCount> lastSound_{};  // the sound array as the last frame left it
    std::array<bool, SoundOutputCount> looping_{};
    std::array<bool, SoundOutputCount> stopped_{};  // a stop was written there since the start

    int32_t limit_ = 0;      // 0 from loading until a code sets one
    bool limitSet_ = false;  // a code of this frame set another limit
    bool codeExpected_ = false;
    int32_t speedCheck_ = 0;
    AtcBrake atcBrake_ = AtcBrake::None;
};

// events.txt: a heading, then one line per event. The heading names the
// settings file, if the drive ran one, and the library driven; `more` holds
// further heading lines (each beginning with "# ").
std::string EventsHeading(const Scenario& scenario, int32_t stepMs, const std::string& settingsPath,
                          const std::string& library, const std::string& more = "");
// One event's line, its text with control characters escaped (a newline as
// \n) so that each event stays on its line.
void AppendEventLine(std::string& out, const Event& event);

// Text as it can be shown (text.h): Printable(text, escape).
using text::Printable;

}  // namespace cabatc::drive
