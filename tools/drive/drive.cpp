#include "drive.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "core/channels.h"
#include "core/plugin_state.h"
#include "train_model.h"

namespace cabatc::drive {

namespace {

constexpr int HostArraySize = 256;

// km/h that each indication code stands for; -1 where the code keeps the
// limit that was in force (switched on, out of service).
int32_t LimitOfCode(int32_t code) {
    switch (code) {
        case 0: return 250;
        case 2: return 0;
        case 5: return 25;
        case 6: return 40;
        case 7: return 55;
        case 8: return 65;
        case 9: return 75;
        case 10: return 85;
        case 11: return 95;
        default: return -1;
    }
}

std::string CodeMeaning(int32_t code) {
    switch (code) {
        case 0: return "no restriction, 250 km/h";
        case 1: return "ATC switched on";
        case 2: return "stop, 0 km/h";
        case 12: return "out of service";
        default: {
            const int32_t limit = LimitOfCode(code);
            return limit >= 0 ? std::to_string(limit) + " km/h" : "not a known code";
        }
    }
}

std::string SoundLabel(int index) {
    switch (index) {
        case SoundIndexSignalAlarm: return "stop-signal alarm (sound 0)";
        case SoundIndexAlarmReset: return "alarm reset sound (sound 1)";
        case SoundIndexIndicationChime: return "indication chime (sound 2)";
        case SoundIndexAtcBrakeAlarm: return "ATC brake alarm (sound 3)";
        case SoundIndexPowerBuzzer: return "power buzzer (sound 7)";
        case SoundIndexPowerBuzzerEnd: return "power buzzer end sound (sound 8)";
        case SoundIndexDoorClosedChime: return "door-closed chime (sound 199)";
        default:
            return "announcement " + std::to_string(index - SoundIndexAnnouncement0 + 1) + " (sound " +
                   std::to_string(index) + ")";
    }
}

const char* WiperModeName(int mode) {
    static constexpr const char* Names[] = {"off", "intermittent", "low", "high"};
    return Names[mode];
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The speed exactly as the plug-in saw it: the shortest text that reads back as the same float.
std::string Exact(float speed) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, speed).ptr);
}

// Appends numbers to trace.csv's text without the cost of streams.
class CsvRow {
public:
    explicit CsvRow(std::string& out) : out_(out) {}
    template <typename Number>
    void Add(Number value) {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        Separate();
        out_.append(text, result.ptr);
    }
    void AddFixed(double value, int decimals) {
        char text[48];
        const auto result =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        Separate();
        out_.append(text, result.ptr);
    }
    void AddText(const char* text) {
        Separate();
        out_ += text;
    }
    void End() { out_ += '\n'; }

private:
    void Separate() {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }
    std::string& out_;
    bool first_ = true;
};

class Drive {
public:
    Drive(const Scenario& scenario, const host::PluginApi& plugin, const DriveOptions& options)
        : scenario_(scenario),
          plugin_(plugin),
          options_(options),
          train_(scenario.train, scenario.run.startPosition),
          emergencyNotch_(scenario.train.brakeNotches + 1) {
        // The host's arrays start out as zeros.
        panel_.fill(0);
        sound_.fill(0);
        lastSound_.fill(0);
        shownPanel_.fill(0);
        shownPanel_[PanelIndication] = -1;  // so that the first frame reports its code
        looping_.fill(false);
        stationDone_.assign(scenario.stations.size(), false);
    }

    DriveResult Run() {
        const int64_t untilMs = std::llround(options_.until * 1000.0);
        const int64_t frames = untilMs / options_.stepMs + 1;
        result_.frames.reserve(static_cast<size_t>(frames));
        if (options_.keepTrace) {
            result_.trace.reserve(static_cast<size_t>(frames) * 160);
            WriteTraceHeading();
        }
        Start();
        for (int64_t frame = 0; frame < frames; ++frame) {
            if (frame > 0) {
                BetweenFrames();
            }
            RunFrame(static_cast<int32_t>(frame * options_.stepMs));
        }
        plugin_.Dispose();
        Note("end of the drive: " + std::to_string(frames) + " frames, " +
             Fixed(lastPosition_ - scenario_.run.startPosition, 1) + " m travelled");
        return std::move(result_);
    }

private:
    // The simulator's start: the library is loaded, learns the train, is
    // initialised with the start code, then hears the handles and the signal.
    void Start() {
        plugin_.Load();
        VehicleSpec spec{};
        spec.BrakeNotchCount = scenario_.train.brakeNotches;
        plugin_.SetVehicleSpec(spec);
        plugin_.Initialize(scenario_.run.startCode);
        Note("start: Load, SetVehicleSpec with " + std::to_string(scenario_.train.brakeNotches) +
             " brake notches, Initialize with start code " + std::to_string(scenario_.run.startCode));
        // Start code 0 has the brake at full service; 1 and 2 at the emergency notch.
        brake_ = scenario_.run.startCode == 0 ? scenario_.train.brakeNotches : emergencyNotch_;
        plugin_.SetReverser(reverser_);
        plugin_.SetPower(power_);
        plugin_.SetBrake(brake_);
        Note("handles: reverser neutral, power 0, brake " + BrakeName(brake_));
        while (nextBeacon_ < scenario_.beacons.size() &&
               scenario_.beacons[nextBeacon_].at < scenario_.run.startPosition) {
            ++nextBeacon_;  // behind the train
        }
        while (signalAhead_ < scenario_.signals.size() &&
               scenario_.signals[signalAhead_].at <= scenario_.run.startPosition) {
            ++signalAhead_;
        }
        lastPosition_ = scenario_.run.startPosition;
        RouteEvents();
        DriverActions();
    }

    void BetweenFrames() {
        for (int32_t key : keysDown_) {
            plugin_.KeyUp(key);
        }
        keysDown_.clear();
        RouteEvents();
        DriverActions();
    }

    void RouteEvents() {
        const double position = train_.Position();
        while (nextBeacon_ < scenario_.beacons.size() && scenario_.beacons[nextBeacon_].at <= position) {
            PassBeacon(scenario_.beacons[nextBeacon_++]);
        }
        while (signalAhead_ < scenario_.signals.size() && scenario_.signals[signalAhead_].at <= position) {
            ++signalAhead_;
        }
        if (signalAhead_ < scenario_.signals.size()) {
            const Signal& signal = scenario_.signals[signalAhead_];
            const int32_t aspect = signal.AspectAt(clock_ / 1000.0);
            if (!reportedAspect_ || *reportedAspect_ != aspect) {
                plugin_.SetSignal(aspect);
                reportedAspect_ = aspect;
                Note("signal ahead" + SignalName(signal) + " at " + Fixed(signal.at, 0) +
                     " m: aspect " + std::to_string(aspect));
            }
        }
        Stations();
    }

    void PassBeacon(const Beacon& beacon) {
        BeaconData data{};
        data.Type = beacon.type;
        data.Signal = beacon.signalOf >= 0
                          ? scenario_.signals[static_cast<size_t>(beacon.signalOf)].AspectAt(clock_ / 1000.0)
                          : beacon.signal;
        data.Optional = beacon.optional;
        plugin_.SetBeaconData(data);
        std::string text = "beacon at " + Fixed(beacon.at, 0) + " m: type " + std::to_string(data.Type) +
                           ", signal " + std::to_string(data.Signal);
        if (beacon.signalOf >= 0) {
            text += SignalName(scenario_.signals[static_cast<size_t>(beacon.signalOf)]);
        }
        if (data.Optional != 0 || data.Type == 5) {
            text += ", optional " + std::to_string(data.Optional);
        }
        Note(text);
        if (data.Type >= 0 && data.Type <= 2) {
            limitPending_ = true;
        }
        // Speed checks are set and ended only while the ATC is in service.
        if (data.Type == 5 && shownPanel_[PanelAtcPowered] == 1) {
            speedCheck_ = data.Optional > 0 ? data.Optional : 0;
        }
    }

    // The doors open when the train stands at a station and close after its dwell.
    void Stations() {
        if (openStation_ >= 0) {
            const Station& station = scenario_.stations[static_cast<size_t>(openStation_)];
            if (clock_ >= doorsOpenedAt_ + std::llround(station.dwell * 1000.0)) {
                plugin_.DoorClose();
                doorsOpen_ = false;
                Note("doors close at " + station.name);
                stationDone_[static_cast<size_t>(openStation_)] = true;
                openStation_ = -1;
            }
            return;
        }
        if (doorsOpen_ || !Standing()) {
            return;
        }
        for (size_t i = 0; i < scenario_.stations.size(); ++i) {
            const Station& station = scenario_.stations[i];
            const double offset = train_.Position() - station.at;
            if (!stationDone_[i] && std::abs(offset) <= station.tolerance) {
                plugin_.DoorOpen();
                doorsOpen_ = true;
                openStation_ = static_cast<int>(i);
                doorsOpenedAt_ = clock_;
                Note("doors open at " + station.name + " (" + Fixed(std::abs(offset), 1) + " m " +
                     (offset < 0 ? "short" : "past") + ")");
                return;
            }
        }
    }

    // The plug-in has seen the train stand in the last frame, and it still stands.
    bool Standing() const { return lastSpeed_ == 0.0F && train_.Speed() == 0.0; }

    bool Ready(const Action& action) const {
        if (action.time && clock_ < std::llround(*action.time * 1000.0)) {
            return false;
        }
        if (action.at && train_.Position() < *action.at) {
            return false;
        }
        if (action.after && clock_ < lastActionAt_ + std::llround(*action.after * 1000.0)) {
            return false;
        }
        return !action.stopped || Standing();
    }

    void DriverActions() {
        while (nextAction_ < scenario_.actions.size() && Ready(scenario_.actions[nextAction_])) {
            Perform(scenario_.actions[nextAction_++]);
            lastActionAt_ = clock_;
        }
    }

    void Perform(const Action& action) {
        if (!action.note.empty()) {
            Note("-- " + action.note);
        }
        std::string done;
        auto say = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
        if (action.reverser) {
            reverser_ = *action.reverser;
            plugin_.SetReverser(reverser_);
            say(std::string("reverser ") +
                (reverser_ > 0 ? "forward" : reverser_ < 0 ? "backward" : "neutral"));
        }
        if (action.brake) {
            brake_ = *action.brake;
            plugin_.SetBrake(brake_);
            say("brake " + BrakeName(brake_));
        }
        if (action.power) {
            power_ = *action.power;
            plugin_.SetPower(power_);
            say("power " + std::to_string(power_));
        }
        if (action.door == DoorCommand::Open) {
            plugin_.DoorOpen();
            doorsOpen_ = true;
            say("doors open");
        } else if (action.door == DoorCommand::Close) {
            plugin_.DoorClose();
            doorsOpen_ = false;
            if (openStation_ >= 0) {
                stationDone_[static_cast<size_t>(openStation_)] = true;
                openStation_ = -1;
            }
            say("doors close");
        }
        if (action.horn) {
            plugin_.HornBlow(*action.horn);
            say(std::string(HornName(*action.horn)) + " horn");
        }
        if (action.key) {
            const int32_t key = *action.key;
            plugin_.KeyDown(key);
            keysDown_.push_back(key);
            const char* name = KeyName(key);
            std::string text = name != nullptr ? std::string(name) + " key" : "key " + std::to_string(key);
            if (key == static_cast<int32_t>(WiperUpKeyIndex) && wiperMode_ < 3) {
                ++wiperMode_;
                text += ": wiper " + std::string(WiperModeName(wiperMode_));
            } else if (key == static_cast<int32_t>(WiperDownKeyIndex) && wiperMode_ > 0) {
                --wiperMode_;
                text += ": wiper " + std::string(WiperModeName(wiperMode_));
            } else if (key == 0) {
                limitPending_ = true;  // the confirmation may show a code
            }
            say(text);
        }
        if (!done.empty()) {
            Note("driver: " + done);
        }
    }

    void RunFrame(int32_t time) {
        VehicleState vehicle{};
        vehicle.Speed = static_cast<float>(train_.Speed());
        vehicle.Time = time;
        vehicle.BcPressure = static_cast<float>(train_.BcPressure());
        const HandleCommand handles = plugin_.Elapse(vehicle, panel_.data(), sound_.data());

        clock_ = time;
        const bool wasMoving = lastSpeed_ != 0.0F;
        lastSpeed_ = vehicle.Speed;
        lastPosition_ = train_.Position();
        if (options_.keepTrace) {
            WriteTraceRow(vehicle, handles);
        }
        FrameEvents(handles, vehicle);
        if (wasMoving && vehicle.Speed == 0.0F) {
            Note("train stands");
        }
        RecordSample(vehicle);
        frameEventsEnd_ = result_.events.size();
        train_.Advance(handles, doorsOpen_, options_.stepMs / 1000.0);
    }

    void FrameEvents(const HandleCommand& handles, const VehicleState& vehicle) {
        const int32_t code = panel_[PanelIndication];
        if (limitPending_) {
            const int32_t limit = LimitOfCode(code);
            if (limit >= 0 && limit != limit_ && code == shownPanel_[PanelIndication]) {
                Note("limit " + std::to_string(limit) + " km/h (code " + std::to_string(code) + ")");
            }
            if (limit >= 0) {
                limit_ = limit;
            }
            limitPending_ = false;
        }
        if (code != shownPanel_[PanelIndication]) {
            std::string text = "code " + std::to_string(code) + " shown: " + CodeMeaning(code);
            if (LimitOfCode(code) != limit_) {
                text += "; limit in force " + std::to_string(limit_) + " km/h";
            }
            Note(text);
        }
        PanelFlag(PanelAtcPowered, "ATC in service", "ATC out of service");
        PanelFlag(PanelSignalAlarm, "stop-signal alarm lamp on", "stop-signal alarm lamp off");
        PanelFlag(PanelDoorClosedLamp, "door-closed lamp on", "door-closed lamp off");
        PanelFlag(PanelBrakeLamp, "brake lamp on", "brake lamp off");
        PanelFlag(PanelBcPressureLamp, "brake-cylinder pressure lamp on", "brake-cylinder pressure lamp off");
        DoorLamps();
        std::string unchanged;
        for (int index : SoundChannels) {
            const auto i = static_cast<size_t>(index);
            if (sound_[i] != lastSound_[i]) {
                SoundCommand(index, sound_[i]);
            } else if (sound_[i] != SoundContinue) {
                unchanged += " " + std::to_string(index) + "=" + std::to_string(sound_[i]);
            }
        }
        if (!unchanged.empty() && result_.frames.empty()) {
            // The first frame's load values of 0 (play looping) meet an array of zeros.
            Note("sound commands equal to what the array held, so nothing plays:" + unchanged);
        }
        lastSound_ = sound_;
        BrakeIntervention(handles, vehicle);
        shownPanel_ = panel_;
    }

    void PanelFlag(int index, const char* on, const char* off) {
        const int32_t value = panel_[static_cast<size_t>(index)];
        if (value != shownPanel_[static_cast<size_t>(index)]) {
            Note(value != 0 ? on : off);
        }
    }

    int DoorLampsLit() const {
        int lit = 0;
        for (int car = 0; car < CarCount; ++car) {
            lit += panel_[static_cast<size_t>(PanelCarDoorLamp0) + static_cast<size_t>(car)] != 0 ? 1 : 0;
        }
        return lit;
    }

    void DoorLamps() {
        std::string on;
        std::string off;
        for (int car = 0; car < CarCount; ++car) {
            const auto index = static_cast<size_t>(PanelCarDoorLamp0) + static_cast<size_t>(car);
            if (panel_[index] != shownPanel_[index]) {
                std::string& list = panel_[index] != 0 ? on : off;
                list += (list.empty() ? "" : ", ") + std::to_string(car + 1);
            }
        }
        if (on.empty() && off.empty()) {
            return;
        }
        const std::string count = " (" + std::to_string(DoorLampsLit()) + " of 8 lit)";
        if (!on.empty()) {
            Note("car door lamps on: car " + on + count);
        }
        if (!off.empty()) {
            Note("car door lamps off: car " + off + count);
        }
    }

    // Plays a sound value that differs from the one the array held, as a
    // simulator's sound player does.
    void SoundCommand(int index, int32_t command) {
        const auto i = static_cast<size_t>(index);
        if (command == SoundLoop) {
            Note(SoundLabel(index) + (looping_[i] ? ": loop command, already looping" : " starts looping"));
            looping_[i] = true;
        } else if (command == SoundStop && looping_[i]) {
            looping_[i] = false;
            Note(SoundLabel(index) + " stops");
        } else if (command == SoundPlayOnce) {
            looping_[i] = false;
            Note(SoundLabel(index) + " plays once");
        }
    }

    // The ATC brakes where the returned notch differs from the driver's handle.
    void BrakeIntervention(const HandleCommand& handles, const VehicleState& vehicle) {
        AtcBrake brake = AtcBrake::None;
        if (handles.Brake != brake_) {
            brake = handles.Brake == emergencyNotch_ ? AtcBrake::Emergency : AtcBrake::Service;
        }
        const std::string limits = LimitText();
        if (brake != AtcBrake::None && brake != atcBrake_) {
            const char* verb = atcBrake_ == AtcBrake::None ? "" : "turns to ";
            Note(std::string("ATC ") + verb + BrakeKind(brake, handles.Brake) + " at " +
                 Exact(vehicle.Speed) + " km/h, " + limits);
        } else if (brake == AtcBrake::None && atcBrake_ != AtcBrake::None) {
            // Decided in the last frame that still carried the brake.
            const FrameSample& last = result_.frames.back();
            Event event{last.time, last.position, last.speed,
                        "ATC " + std::string(BrakeKind(atcBrake_, -1)) + " released at " +
                            Exact(last.speed) + " km/h, " + limits};
            result_.events.insert(result_.events.begin() + static_cast<std::ptrdiff_t>(frameEventsEnd_),
                                  std::move(event));
        }
        atcBrake_ = brake;
    }

    static std::string BrakeKind(AtcBrake brake, int32_t notch) {
        if (brake == AtcBrake::Emergency) {
            return "emergency brake" + (notch >= 0 ? " (notch " + std::to_string(notch) + ")" : "");
        }
        return "full service brake" + (notch >= 0 ? " (notch " + std::to_string(notch) + ")" : "");
    }

    std::string LimitText() const {
        std::string text = "limit " + std::to_string(limit_) + " km/h";
        if (speedCheck_ > 0) {
            text += ", speed check " + std::to_string(speedCheck_) + " km/h";
        }
        return text;
    }

    void RecordSample(const VehicleState& vehicle) {
        FrameSample sample{};
        sample.time = vehicle.Time;
        sample.position = lastPosition_;
        sample.speed = vehicle.Speed;
        sample.code = panel_[PanelIndication];
        sample.limit = limit_;
        sample.speedCheck = speedCheck_;
        sample.atcBrake = atcBrake_;
        sample.atcPowered = panel_[PanelAtcPowered] != 0;
        sample.signalAlarm = panel_[PanelSignalAlarm] != 0;
        sample.brakeAlarm = looping_[SoundIndexAtcBrakeAlarm];
        sample.buzzer = looping_[SoundIndexPowerBuzzer];
        sample.doorClosedLamp = panel_[PanelDoorClosedLamp] != 0;
        sample.brakeLamp = panel_[PanelBrakeLamp] != 0;
        sample.doorLampsLit = static_cast<uint8_t>(DoorLampsLit());
        sample.wiper = static_cast<int16_t>(panel_[PanelWiperPosition]);
        for (int k = 0; k < AnnouncementCount; ++k) {
            sample.announcement |= sound_[static_cast<size_t>(SoundIndexAnnouncement0) + static_cast<size_t>(k)] == SoundPlayOnce;
        }
        sample.doorChime = sound_[SoundIndexDoorClosedChime] == SoundPlayOnce;
        sample.indicationChime = sound_[SoundIndexIndicationChime] == SoundPlayOnce;
        result_.frames.push_back(sample);
    }

    void WriteTraceHeading() {
        std::string& out = result_.trace;
        out += "time_ms,position_m,speed_kmh,bc_pressure_pa,power,brake,reverser,"
               "power_out,brake_out,reverser_out";
        for (int index : PanelChannels) {
            out += ",panel_" + std::to_string(index);
        }
        out += ",sounds\n";
    }

    void WriteTraceRow(const VehicleState& vehicle, const HandleCommand& handles) {
        CsvRow row(result_.trace);
        row.Add(vehicle.Time);
        row.AddFixed(lastPosition_, 3);
        row.Add(vehicle.Speed);
        row.AddFixed(vehicle.BcPressure, 0);
        row.Add(power_);
        row.Add(brake_);
        row.Add(reverser_);
        row.Add(handles.Power);
        row.Add(handles.Brake);
        row.Add(handles.Reverser);
        for (int index : PanelChannels) {
            row.Add(panel_[static_cast<size_t>(index)]);
        }
        // Every command other than continue, as index=command.
        std::string& out = result_.trace;
        out += ',';
        bool first = true;
        for (int index : SoundChannels) {
            const int32_t command = sound_[static_cast<size_t>(index)];
            if (command != SoundContinue) {
                if (!first) {
                    out += ' ';
                }
                first = false;
                char text[16];
                out.append(text, std::to_chars(text, text + sizeof text, index).ptr);
                out += '=';
                out.append(text, std::to_chars(text, text + sizeof text, command).ptr);
            }
        }
        row.End();
    }

    std::string BrakeName(int32_t notch) const {
        return notch == emergencyNotch_ ? "emergency (" + std::to_string(notch) + ")" : std::to_string(notch);
    }

    static std::string SignalName(const Signal& signal) {
        return signal.name.empty() ? "" : " " + signal.name;
    }

    // An event at the plug-in's clock: the last frame's time, position and speed.
    void Note(std::string text) {
        result_.events.push_back({clock_, lastPosition_, lastSpeed_, std::move(text)});
    }

    static constexpr uint32_t WiperUpKeyIndex = 7;
    static constexpr uint32_t WiperDownKeyIndex = 8;

    const Scenario& scenario_;
    const host::PluginApi& plugin_;
    const DriveOptions& options_;
    TrainModel train_;
    const int32_t emergencyNotch_;
    DriveResult result_;

    std::array<int32_t, HostArraySize> panel_{};
    std::array<int32_t, HostArraySize> sound_{};
    std::array<int32_t, HostArraySize> shownPanel_{};  // the last frame's panel
    std::array<int32_t, HostArraySize> lastSound_{};  // the sound array as the last frame left it
    std::array<bool, HostArraySize> looping_{};

    int32_t clock_ = 0;  // the last frame's time
    float lastSpeed_ = 0.0F;
    double lastPosition_ = 0.0;
    int32_t power_ = 0;
    int32_t brake_ = 0;
    int32_t reverser_ = 0;
    std::vector<int32_t> keysDown_;
    int wiperMode_ = 0;

    size_t nextBeacon_ = 0;
    size_t signalAhead_ = 0;
    std::optional<int32_t> reportedAspect_;  // the aspect last given to SetSignal
    std::vector<bool> stationDone_;
    int openStation_ = -1;
    int64_t doorsOpenedAt_ = 0;
    bool doorsOpen_ = false;

    size_t nextAction_ = 0;
    int64_t lastActionAt_ = 0;

    int32_t limit_ = 0;  // 0 from loading until a code sets one
    bool limitPending_ = false;
    int32_t speedCheck_ = 0;
    AtcBrake atcBrake_ = AtcBrake::None;
    size_t frameEventsEnd_ = 0;
};

}  // namespace

DriveResult RunDrive(const Scenario& scenario, const host::PluginApi& plugin, const DriveOptions& options) {
    return Drive(scenario, plugin, options).Run();
}

std::string FormatEvents(const Scenario& scenario, const DriveOptions& options,
                         const std::vector<Event>& events) {
    std::string out = "# cabatc-drive " + scenario.path + ": " + std::to_string(options.stepMs) +
                      " ms frames, start code " + std::to_string(scenario.run.startCode) + "\n";
    out += "# Events between frames carry the time, position and speed of the frame before them.\n";
    out += "#    time s   position m   speed km/h  event\n";
    char line[96];
    for (const Event& event : events) {
        std::snprintf(line, sizeof line, "%10.3f %12.1f %12.2f  ", event.time / 1000.0, event.position,
                      event.speed);
        out += line;
        out += event.text;
        out += '\n';
    }
    return out;
}

}  // namespace cabatc::drive
