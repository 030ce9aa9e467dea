#include "drive/event_observer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace cabatc::drive {

namespace {

std::string CodeMeaning(int32_t code) {
    const IndicationCode* row = FindIndicationCode(code);
    return row != nullptr ? row->meaning : "not a known code";
}

// The speed exactly as the plug-in saw it: the shortest text that reads back as the same float.
std::string Exact(float speed) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, speed).ptr);
}

std::string BrakeKind(AtcBrake brake, int32_t notch) {
    const std::string kind = brake == AtcBrake::Emergency ? "emergency brake" : "full service brake";
    return kind + (notch >= 0 ? " (notch " + std::to_string(notch) + ")" : "");
}

}  // namespace

std::string EventObserver::SoundLabel(int output) const {
    return std::string(SoundMap[output].label) + " (sound " + std::to_string(layout_.sound[output]) + ")";
}

void EventObserver::Note(EventKind kind, std::string text) {
    events_.push_back({clock_, lastPosition_, lastSpeed_, std::move(text), kind});
}

void EventObserver::SpeedCheckBeacon(int32_t optional) {
    if (shown_[PanelAtcInService] == 1) {
        speedCheck_ = optional > 0 ? optional : 0;
    }
}

void EventObserver::Observe(const HostFrame& frame) {
    clock_ = frame.vehicle.Time;
    const bool wasMoving = lastSpeed_ != 0.0F;
    lastSpeed_ = frame.vehicle.Speed;
    lastPosition_ = frame.position;

    CodeAndLimit(frame);
    if (PanelChanged(frame, PanelAtcInService)) {
        Note(EventKind::Plugin,
             Panel(frame, PanelAtcInService) != 0 ? PanelMap[PanelAtcInService].label : "ATC out of service");
    }
    for (const PanelOutput lamp : {PanelSignalAlarmLamp, PanelDoorClosedLamp, PanelBrakeLamp, PanelBcPressureLamp}) {
        Lamp(frame, lamp);
    }
    DoorLamps(frame);
    Sounds(frame);
    BrakeIntervention(frame);
    for (int output = 0; output < PanelOutputCount; ++output) {
        shown_[output] = Panel(frame, output);
    }

    if (wasMoving && frame.vehicle.Speed == 0.0F) {
        Note(EventKind::Drive, "train stands");
    }
    RecordSample(frame);
    frameEventsEnd_ = events_.size();
}

void EventObserver::CodeAndLimit(const HostFrame& frame) {
    limitSet_ = false;
    const int codeOutput = CodeOutput();
    const int32_t code = Panel(frame, codeOutput);
    if (codeExpected_) {
        // A code that keeps the limit (switched on, out of service) sets none.
        const int32_t limit = LimitOfCode(code);
        if (limit != LimitUnchanged && limit != limit_ && code == shown_[codeOutput]) {
            Note(EventKind::Plugin, "limit " + std::to_string(limit) + " km/h (code " + std::to_string(code) + ")");
        }
        if (limit != LimitUnchanged) {
            limitSet_ = limit != limit_;
            limit_ = limit;
        }
        codeExpected_ = false;
    }
    if (code != shown_[codeOutput]) {
        std::string text = "code " + std::to_string(code) + " shown: " + CodeMeaning(code);
        if (LimitOfCode(code) != limit_) {
            text += "; limit in force " + std::to_string(limit_) + " km/h";
        }
        Note(EventKind::Plugin, text);
    }
}

void EventObserver::Lamp(const HostFrame& frame, PanelOutput lamp) {
    if (PanelChanged(frame, lamp)) {
        Note(EventKind::Plugin, std::string(PanelMap[lamp].label) + (Panel(frame, lamp) != 0 ? " on" : " off"));
    }
}

int EventObserver::DoorLampsLit(const HostFrame& frame) const {
    int lit = 0;
    for (int car = 0; car < CarCount; ++car) {
        lit += Panel(frame, PanelCarDoor1 + car) != 0 ? 1 : 0;
    }
    return lit;
}

void EventObserver::DoorLamps(const HostFrame& frame) {
    std::string on;
    std::string off;
    for (int car = 0; car < CarCount; ++car) {
        if (PanelChanged(frame, PanelCarDoor1 + car)) {
            std::string& list = Panel(frame, PanelCarDoor1 + car) != 0 ? on : off;
            list += (list.empty() ? "" : ", ") + std::to_string(car + 1);
        }
    }
    if (on.empty() && off.empty()) {
        return;
    }
    const std::string count = " (" + std::to_string(DoorLampsLit(frame)) + " of " + std::to_string(CarCount) + " lit)";
    if (!on.empty()) {
        Note(EventKind::Plugin, "car door lamps on: car " + on + count);
    }
    if (!off.empty()) {
        Note(EventKind::Plugin, "car door lamps off: car " + off + count);
    }
}

void EventObserver::Sounds(const HostFrame& frame) {
    std::string unchanged;
    for (int output = 0; output < SoundOutputCount; ++output) {
        if (layout_.sound[output] == NoIndex) {
            continue;  // never played
        }
        const int32_t command = Sound(frame, output);
        if (SoundActs(soundRule_, lastSound_[output], command, looping_[output], stopped_[output])) {
            SoundCommand(output, command);
        } else if (command == lastSound_[output] && command != SoundContinue) {
            unchanged += " " + std::to_string(layout_.sound[output]) + "=" + std::to_string(command);
        }
        lastSound_[output] = command;
        stopped_[output] = stopped_[output] || command == SoundStop;
    }
    if (!unchanged.empty() && !observed_) {
        // The first frame's load values of 0 (play looping) meet an array of zeros.
        Note(EventKind::Plugin, "sound commands equal to what the array held, so nothing plays:" + unchanged);
    }
}

// Plays a command that acts under the host's rule, as its sound player does.
void EventObserver::SoundCommand(int output, int32_t command) {
    if (command == SoundLoop) {
        Note(EventKind::Plugin,
             SoundLabel(output) + (looping_[output] ? ": loop command, already looping" : " starts looping"));
        looping_[output] = true;
    } else if (command == SoundStop && looping_[output]) {
        looping_[output] = false;
        Note(EventKind::Plugin, SoundLabel(output) + " stops");
    } else if (command == SoundPlayOnce) {
        looping_[output] = false;
        Note(EventKind::Plugin, SoundLabel(output) + " plays once");
    }
}

// The ATC brakes where the returned notch differs from the driver's handle.
void EventObserver::BrakeIntervention(const HostFrame& frame) {
    const int32_t returned = frame.returned.Brake;
    AtcBrake brake = AtcBrake::None;
    if (returned != frame.driver.brake) {
        brake = returned == emergencyNotch_ ? AtcBrake::Emergency : AtcBrake::Service;
    }
    if (brake != AtcBrake::None && brake != atcBrake_) {
        const char* verb = atcBrake_ == AtcBrake::None ? "" : "turns to ";
        Note(EventKind::Plugin, std::string("ATC ") + verb + BrakeKind(brake, returned) + " at " +
                                    Exact(frame.vehicle.Speed) + " km/h, " + LimitText());
    } else if (brake == AtcBrake::None && atcBrake_ != AtcBrake::None) {
        const FrameSample& last = last_;
        std::string text =
            "ATC " + BrakeKind(atcBrake_, -1) + " released at " + Exact(last.speed) + " km/h, " + LimitText();
        if (limitSet_) {
            // A code that set a limit in this frame released it (the
            // confirmation key's): the release comes after that code.
            Note(EventKind::Plugin, std::move(text));
        } else {
            // Decided in the last frame that still carried the brake.
            Event event{last.time, last.position, last.speed, std::move(text), EventKind::Plugin};
            events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(frameEventsEnd_), std::move(event));
        }
    }
    atcBrake_ = brake;
}

std::string EventObserver::LimitText() const {
    std::string text = "limit " + std::to_string(limit_) + " km/h";
    if (speedCheck_ > 0) {
        text += ", speed check " + std::to_string(speedCheck_) + " km/h";
    }
    return text;
}

void EventObserver::RecordSample(const HostFrame& frame) {
    FrameSample sample{};
    sample.time = frame.vehicle.Time;
    sample.position = frame.position;
    sample.speed = frame.vehicle.Speed;
    sample.code = Panel(frame, CodeOutput());
    sample.limit = limit_;
    sample.signalLimit = frame.line != nullptr && frame.line->signalLimit >= 0.0
                             ? static_cast<int32_t>(std::lround(frame.line->signalLimit))
                             : -1;
    sample.speedCheck = speedCheck_;
    sample.atcBrake = atcBrake_;
    sample.atcPowered = Panel(frame, PanelAtcInService) != 0;
    sample.signalAlarm = Panel(frame, PanelSignalAlarmLamp) != 0;
    sample.brakeAlarm = looping_[AtcBrakeAlarmSound];
    sample.buzzer = looping_[PowerBuzzerSound];
    sample.doorClosedLamp = Panel(frame, PanelDoorClosedLamp) != 0;
    sample.brakeLamp = Panel(frame, PanelBrakeLamp) != 0;
    sample.doorLampsLit = static_cast<uint8_t>(DoorLampsLit(frame));
    sample.wiper = static_cast<int16_t>(Panel(frame, PanelWiper));
    for (int k = 0; k < AnnouncementCount; ++k) {
        sample.announcement |= Sound(frame, AnnouncementSound + k) == SoundPlayOnce;
    }
    sample.doorChime = Sound(frame, DoorClosedChimeSound) == SoundPlayOnce;
    sample.indicationChime = Sound(frame, IndicationChimeSound) == SoundPlayOnce;
    sample.driver.power = static_cast<int16_t>(frame.driver.power);
    sample.driver.brake = static_cast<int16_t>(frame.driver.brake);
    last_ = sample;
    observed_ = true;
}

std::string EventsHeading(const Scenario& scenario, int32_t stepMs, const std::string& settingsPath,
                          const std::string& library, const std::string& more) {
    std::string out = "# cabatc-drive " + Printable(scenario.path, true) + ": " + std::to_string(stepMs) +
                      " ms frames, start code " + std::to_string(scenario.run.startCode);
    if (!settingsPath.empty()) {
        out += ", settings " + Printable(settingsPath, true);
    }
    out += "\n";
    if (!library.empty()) {
        out += "# Library driven: " + Printable(library, true) + "\n";
    }
    out += more;
    out += "# Events between frames carry the time, position and speed of the frame before them.\n";
    out += "#    time s   position m   speed km/h  event\n";
    return out;
}

void AppendEventLine(std::string& out, const Event& event) {
    char line[96];
    std::snprintf(line, sizeof line, "%10.3f %12.1f %12.2f  ", event.time / 1000.0, event.position, event.speed);
    out += line;
    const bool plain = std::none_of(event.text.begin(), event.text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20U || u == 0x7FU;
    });
    out += plain ? event.text : Printable(event.text, true);
    out += '\n';
}

}  // namespace cabatc::drive
