#include "drive/drive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "drive/drive_clock.h"
#include "drive/drive_watches.h"
#include "drive/event_observer.h"
#include "drive/host_guard.h"
#include "common/host_layout.h"
#include "plugin_contract.h"
#include "common/test_host.h"
#include "drive/train_model.h"

namespace cabatc::drive {

namespace {

// The speed a train moved to a station it passes runs on at, where the line
// sets no lower limit: the host's documentation gives none.
constexpr double PassingSpeed = 60.0;  // km/h

// The key function that a key index triggers in the layout, or -1.
int KeyFunctionOf(const Layout& layout, int32_t key) { return FunctionOfNumber(layout.key, KeyFunctionCount, key); }

class Drive : public LineEvents {
public:
    Drive(const Scenario& scenario, Line& line, const host::PluginApi& plugin, const DriveOptions& options,
          std::span<Recorder* const> recorders)
        : scenario_(scenario), line_(line), plugin_(plugin, [this](const char* call) { CheckGuards(call); }),
          options_(options), recorders_(recorders),
          train_(scenario.train, scenario.run.startPosition, options.trainFile),
          observer_(scenario.train.brakeNotches, options.layout, options.host->sound),
          arrays_(options.layout.arraySize), driving_{AutoDriver(options.driver, scenario.train)},
          clockStart_(line.ClockStart()), script_{0, clockStart_}, progress_(scenario.run.startPosition, clockStart_) {}

    DriveResult Run() {
        const int64_t untilMs = std::llround(options_.until * 1000.0);
        // The plug-in's clock is 32-bit: it ends the drive before it would wrap.
        const int64_t frames =
            std::min<int64_t>(untilMs, std::numeric_limits<int32_t>::max() - int64_t{clockStart_}) / options_.stepMs +
            1;
        DriveResult result;
        // Until the first frame the events stand at the start, on the line's clock.
        observer_.StartClock(clockStart_);
        observer_.Place(scenario_.run.startPosition);
        Start();
        // The first frame runs even on a line that ends at once, so that every
        // drive has a frame to show.
        for (int64_t frame = 0; frame < frames && (frame == 0 || !end_); ++frame) {
            if (options_.stop != nullptr && *options_.stop != 0) {
                result.stopped = true;
                break;
            }
            if (frame > 0) {
                BetweenFrames();
            }
            RunFrame(static_cast<int32_t>(clockStart_ + frame * options_.stepMs));
            result.frames = frame + 1;
        }
        plugin_.Dispose();
        if (!result.stopped) {
            LineLimitExcursion(true);
            line_.Finish(Train(), *this);
            ScriptNeverDue();
            observer_.Note(EventKind::Drive, "end of the drive: " + std::to_string(result.frames) + " frames, " +
                                                 Fixed(observer_.Position() - scenario_.run.startPosition, 1) +
                                                 " m travelled" + (end_.value_or("").empty() ? "" : ", " + *end_));
        }
        HandOverEvents();
        result.lastTime = frame_.time - clockStart_;
        result.lastPosition = observer_.Position();
        result.warnings = warnings_.given;
        return result;
    }

    // ---- what the line does to the train -----------------------------------

    // Hands a passed beacon to the plug-in and notes it; `where` tells where
    // its signal came from.
    void Beacon(double at, const BeaconData& data, const std::string& where) override {
        plugin_.SetBeaconData(data);
        std::string text = "beacon at " + Fixed(at, 0) + " m: type " + std::to_string(data.Type) + ", signal " +
                           std::to_string(data.Signal) + where;
        if (data.Optional != 0 || data.Type == SpeedCheckBeaconType) {
            text += ", optional " + std::to_string(data.Optional);
        }
        observer_.Note(EventKind::Line, text);
        // What the type does is the layout's to say.
        const int function = BeaconFunctionOf(options_.layout, data.Type);
        if (IsCodeBeaconFunction(function)) {
            observer_.ExpectCode();
        }
        if (function == SpeedCheckFunction) {
            observer_.SpeedCheckBeacon(data.Optional);
        }
    }
    void Signal(int32_t aspect) override {
        plugin_.SetSignal(aspect);
        aspect_ = aspect;
    }
    void OpenDoors() override {
        plugin_.DoorOpen();
        doorsOpen_ = true;
    }
    void CloseDoors() override {
        plugin_.DoorClose();
        doorsOpen_ = false;
    }
    void Note(const std::string& text, EventKind kind) override { observer_.Note(kind, text); }
    void Warn(const std::string& text) override { Warn(text, {}); }
    void Warn(const std::string& text, std::string kind) { Warn({text, std::move(kind), train_.Position()}); }
    void Warn(Warning warning, EventKind kind = EventKind::Warning) {
        observer_.Note(kind, "warning: " + warning.text);
        warnings_.given.push_back(std::move(warning));
    }
    void End(const std::string& reason) override {
        if (!end_) {
            end_ = reason;
        }
    }

private:
    // The simulator's start: the library is loaded, learns the train, is
    // initialised with the start code, then hears the handles and the signal.
    void Start() {
        SetPluginClock(options_.calendarStart);
        plugin_.Load();
        const VehicleSpec spec = SpecOf(scenario_.train, options_.trainFile);
        plugin_.SetVehicleSpec(spec);
        const int32_t startCode = scenario_.run.startCode;
        plugin_.Initialize(startCode);
        observer_.Note(EventKind::Drive, "start: Load, SetVehicleSpec with " + SpecText(spec) +
                                             ", Initialize with start code " + std::to_string(startCode));
        if (const std::string warning = StartCodeWarning(*options_.host, startCode, options_.layout);
            !warning.empty()) {
            Warn(warning);
        }
        for (const std::string& note : options_.startNotes) {
            observer_.Note(EventKind::Drive, note);
        }
        // The host's service-brake start has the brake at full service; the others at the emergency notch.
        handles_.brake =
            startCode == options_.host->initializeCode[0] ? scenario_.train.brakeNotches : EmergencyNotch();
        plugin_.SetReverser(handles_.reverser);
        plugin_.SetPower(handles_.power);
        plugin_.SetBrake(handles_.brake);
        observer_.Note(EventKind::Driver, "handles: reverser neutral, power 0, brake " + BrakeName(handles_.brake));
        if (options_.driver != DriverKind::Script) {
            handles_.reverser = 1;
            plugin_.SetReverser(handles_.reverser);
            observer_.Note(EventKind::Driver,
                           std::string(options_.driver == DriverKind::Auto ? "automatic" : "careless") +
                               " driver: reverser forward");
        }
        line_.Start(Train(), *this);
        if (options_.moveTo) {
            MoveToStation(*options_.moveTo, startCode);
        }
        line_.Pass(Train(), *this);
        DriverActions();
    }

    // The calls a host makes as it moves the train to a station, before the
    // first frame; the train stands there already.
    void MoveToStation(const MoveTarget& target, int32_t startCode) {
        const HostModel& host = *options_.host;
        const std::string move = "move to " + target.name + " (" + host.title + "): ";
        switch (host.stationMove) {
            case StationMove::InitializeAgain:
                plugin_.Initialize(startCode);
                observer_.Note(EventKind::Drive, move + "Initialize with start code " + std::to_string(startCode) +
                                                     " again, before the train is moved");
                break;
            case StationMove::BeaconsFromStart: {
                observer_.Note(EventKind::Drive, move + "SetBeaconData for every beacon from 0 m to " +
                                                     Fixed(train_.Position(), 0) + " m, after Initialize");
                const size_t handed = line_.PassBehind(*this);
                observer_.Note(EventKind::Drive, move + std::to_string(handed) + " beacon" + (handed == 1 ? "" : "s") +
                                                     " handed; the first frame has speed 0" +
                                                     (target.passing ? ", and the train runs on from the next" : ""));
                launch_ = target.passing;
                break;
            }
        }
    }

    void BetweenFrames() {
        for (int32_t key : keys_.down) {
            plugin_.KeyUp(key);
        }
        keys_.down.clear();
        line_.Pass(Train(), *this);
        DriverActions();
    }

    TrainAt Train() const {
        return {frame_.time,
                train_.Position(),
                Standing(),
                doorsOpen_,
                warnings_.interventions.Last(),
                warnings_.interventions.EndedAt(),
                std::abs(train_.Speed())};
    }

    // The plug-in has seen the train stand in the last frame, and it still stands.
    bool Standing() const { return frame_.speed == 0.0F && train_.Speed() == 0.0; }

    // ---- the driver ----------------------------------------------------------

    void DriverActions() {
        while (script_.next < scenario_.actions.size() &&
               ActionDue(scenario_.actions[script_.next], frame_.time, train_.Position(), script_.lastActionAt,
                         Standing())) {
            Perform(scenario_.actions[script_.next++]);
            script_.lastActionAt = frame_.time;
        }
        if (options_.driver != DriverKind::Script) {
            AutoDrive();
        }
    }

    void Perform(const Action& action) {
        if (!action.note.empty()) {
            observer_.Note(EventKind::Driver, "-- " + action.note);
        }
        std::string done;
        auto say = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
        if (action.reverser) {
            handles_.reverser = *action.reverser;
            plugin_.SetReverser(handles_.reverser);
            say(std::string("reverser ") + (handles_.reverser > 0   ? "forward"
                                            : handles_.reverser < 0 ? "backward"
                                                                    : "neutral"));
        }
        if (action.brake) {
            handles_.brake = *action.brake;
            plugin_.SetBrake(handles_.brake);
            say("brake " + BrakeName(handles_.brake));
        }
        if (action.power) {
            handles_.power = *action.power;
            plugin_.SetPower(handles_.power);
            say("power " + std::to_string(handles_.power));
        }
        if (action.door == DoorCommand::Open) {
            OpenDoors();
            say("doors open");
        } else if (action.door == DoorCommand::Close) {
            CloseDoors();
            line_.DoorsClosed();
            say("doors close");
        }
        if (action.horn) {
            plugin_.HornBlow(*action.horn);
            say(std::string(HornName(*action.horn)) + " horn");
        }
        if (action.keyFunction) {
            // A key by its name is the number that the layout gives it.
            const int32_t key = options_.layout.key[*action.keyFunction];
            if (key != NoIndex) {
                say(PressKey(key));
            } else {
                say(std::string(PluginKeys[*action.keyFunction].label) + " key: none in the settings, not pressed");
            }
        } else if (action.key) {
            say(PressKey(*action.key));
        }
        if (!done.empty()) {
            observer_.Note(EventKind::Driver, "driver: " + done);
        }
    }

    // Presses a key until the next frame; says what the driver sees it do.
    std::string PressKey(int32_t key) {
        plugin_.KeyDown(key);
        keys_.down.push_back(key);
        const int function = KeyFunctionOf(options_.layout, key);
        std::string text =
            function >= 0 ? std::string(PluginKeys[function].label) + " key" : "key " + std::to_string(key);
        if (function == WiperUpFunction || function == WiperDownFunction) {
            if (const std::optional<std::string> idle = keys_.TurnWiper(function == WiperUpFunction, text)) {
                Warn(*idle);
            }
        } else if (function == AtcConfirmFunction || function == AtcSwitchFunction) {
            if (function == AtcConfirmFunction) {
                observer_.ExpectCode();  // the confirmation may show a code
            }
            keys_.Watch(text, observer_.LastSample().limit);  // the next frame tells whether it acted
        } else if (function < 0) {
            Warn(text + " is no plug-in key in the layout: it changed nothing");
        }
        return text;
    }

    void AutoDrive() {
        const FrameSample& cab = observer_.LastSample();
        DriverView& view = driving_.view;
        view.time = frame_.time;
        view.position = train_.Position();
        view.speed = frame_.speed;
        view.atcInService = cab.atcPowered;
        view.code = cab.code;
        view.atcLimit = cab.limit;
        view.signalAlarm = cab.signalAlarm;
        view.brakeHeard = handles_.brake;
        // Not before the first frame has shown the cab.
        view.switchKey = options_.layout.key[AtcSwitchFunction] != NoIndex && frame_.count > 0;
        view.aspect = aspect_;
        view.holdStill = doorsOpen_ || frame_.time < line_.HoldUntil();
        view.limit = DriverLimit(line_.Limit(), cab);
        line_.Ahead(Train(), cab.atcPowered, view.ahead);
        const DriverCommand command = driving_.driver.Decide(view);
        const char* mode = command.brake > 0 ? "brake" : command.power > 0 ? "power" : "coast";
        if (command.brake != handles_.brake) {
            handles_.brake = command.brake;
            plugin_.SetBrake(handles_.brake);
        }
        if (command.power != handles_.power) {
            handles_.power = command.power;
            plugin_.SetPower(handles_.power);
        }
        if (mode != driving_.mode) {
            driving_.mode = mode;
            observer_.Note(EventKind::Driver, std::string("driver: ") + mode +
                                                  (command.brake > 0   ? " " + BrakeName(command.brake)
                                                   : command.power > 0 ? " " + std::to_string(command.power)
                                                                       : ""));
        }
        // The keys by the numbers the layout gives them.
        if (command.switchAtc) {
            observer_.Note(EventKind::Driver,
                           "driver: " + PressKey(options_.layout.key[AtcSwitchFunction]) + " (" + command.why + ")");
        }
        if (command.confirm) {
            const int32_t key = options_.layout.key[AtcConfirmFunction];
            if (key != NoIndex) {
                observer_.Note(EventKind::Driver, "driver: " + PressKey(key) + " (" + command.why + ")");
            }
        }
    }

    // ---- the frame -----------------------------------------------------------

    void RunFrame(int32_t time) {
        VehicleState vehicle{};
        vehicle.Speed = static_cast<float>(train_.Speed());
        vehicle.Time = time;
        vehicle.BcPressure = static_cast<float>(train_.BcPressure());
        keys_.BeforeFrame(arrays_.panel);
        ++frame_.count;
        SetPluginClock(options_.calendarStart + (int64_t{time} - clockStart_) / 1000);
        const HandleCommand handles = plugin_.Elapse(vehicle, arrays_.panel.data(), arrays_.sound.data());

        frame_.time = time;
        frame_.speed = vehicle.Speed;
        const HostFrame frame{vehicle,
                              train_.Position(),
                              {handles_.power, handles_.brake, handles_.reverser},
                              handles,
                              arrays_.panel.data(),
                              arrays_.sound.data(),
                              line_.Cells(train_.Position())};
        observer_.Observe(frame);
        FrameWarnings(handles);
        for (Recorder* recorder : recorders_) {
            recorder->Frame(frame, observer_.LastSample());
        }
        if (observer_.HasEvents()) {
            HandOverEvents();  // none of them can change after the frame that made them
        }
        if (options_.host->sound == SoundRule::HostContinues && frame_.count == 1) {
            FirstFrameLoops();
        }
        if (options_.host->sound == SoundRule::HostContinues) {
            // The host sets a play-once it has played back to continue itself.
            std::replace(arrays_.sound.data(), arrays_.sound.data() + options_.layout.arraySize, SoundPlayOnce,
                         SoundContinue);
        }
        Progress();
        train_.Advance(handles, doorsOpen_, options_.stepMs / 1000.0);
        if (launch_) {
            // Moved to a station it passes, the train runs on at the line's
            // limit there (at most PassingSpeed) from the second frame.
            launch_ = false;
            const double speed = std::min(line_.Limit(), PassingSpeed);
            train_.Launch(speed);
            observer_.Note(EventKind::Drive,
                           "the train runs on through " + options_.moveTo->name + " at " + Fixed(speed, 0) + " km/h");
        }
    }

    // A note, not a warning: it comes of the plug-in's own first frame,
    // which no route or train can change.
    void FirstFrameLoops() {
        for (const std::string& note : LoopsFromTheFirstFrame(observer_, options_.layout, *options_.host)) {
            observer_.Note(EventKind::Drive, note);
        }
    }

    // A train that has moved less than ProgressWatch::Distance for
    // ProgressWatch::Time ends the drive, standing or creeping, with what
    // holds it. A station's stop is a wait that ends, unless it lasts past
    // that time.
    void Progress() {
        if (!options_.watchProgress || end_) {
            return;
        }
        const double at = train_.Position();
        const bool held = doorsOpen_ || frame_.time < line_.HoldUntil();
        if (progress_.Stalled(at, frame_.time, held, line_.HoldUntil())) {
            Warn("no progress: the train moved " + Fixed(std::abs(at - progress_.From()), 1) + " m in " +
                     Fixed(ProgressWatch::Time / 60000.0, 0) + " minutes, to " + Fixed(at, 1) + " m, held by " +
                     Holder(),
                 {});
            End("no progress");
        }
    }

    // What holds the train: the ATC, else what the line says.
    std::string Holder() const {
        if (std::string atc = AtcHolder(observer_.LastSample(), options_.layout); !atc.empty()) {
            return atc;
        }
        const std::string line = line_.Holder(Train());
        return line.empty() ? "nothing that the drive can name (power " + std::to_string(handles_.power) + ", brake " +
                                  BrakeName(handles_.brake) + ")"
                            : line;
    }

    void HandOverEvents() {
        observer_.TakeEvents([this](const Event& event) {
            for (Recorder* recorder : recorders_) {
                recorder->Note(event);
            }
        });
    }

    int32_t EmergencyNotch() const { return scenario_.train.brakeNotches + 1; }

    std::string BrakeName(int32_t notch) const {
        return notch == EmergencyNotch() ? "emergency (" + std::to_string(notch) + ")" : std::to_string(notch);
    }

    // ---- warnings -----------------------------------------------------------

    void FrameWarnings(const HandleCommand& handles) {
        const FrameSample& cab = observer_.LastSample();
        if (warnings_.interventions.Begins(cab.atcBrake, frame_.time)) {
            std::string kind;
            const std::string what = InterventionWatch::Describe(cab, frame_.speed, kind);
            // The brakes that the driver's own procedures call for are no finding.
            const bool driven = options_.driver != DriverKind::Script;
            if (driven && cab.code == IndicationStop && driving_.driver.OntoStopCode()) {
                observer_.Note(EventKind::Plugin, what + ": the stop code that the driver ran onto stops the train");
            } else if (driven && cab.code == IndicationSwitchedOn) {
                observer_.Note(EventKind::Plugin, what + ": the ATC's brake as the driver switches it in");
            } else {
                Warn({what, std::move(kind), train_.Position()}, EventKind::Intervention);
            }
        }
        LineLimitExcursion(false);
        if (std::optional<std::string> idle = keys_.AfterFrame(arrays_.panel, arrays_.sound, options_.layout,
                                                               handles.Brake != handles_.brake, cab.limit)) {
            Warn(*idle);
        }
    }

    // ---- the host's arrays ---------------------------------------------------

    // After every call: the arrays' guards.
    void CheckGuards(const char* call) {
        std::vector<std::string> written;
        arrays_.Check(call, frame_.count, written);
        for (const std::string& warning : written) {
            Warn(warning, {});  // the non-virtual Warn: the guards' callback is bound in the constructor
        }
    }

    void LineLimitExcursion(bool driveOver) {
        if (std::optional<Warning> stretch = warnings_.overLimit.Follow(
                line_, std::abs(static_cast<double>(frame_.speed)), train_.Position(), driveOver)) {
            Warn(std::move(*stretch));
        }
    }

    // At the end: the script's steps that never ran.
    void ScriptNeverDue() {
        for (const std::string& warning :
             StepsNeverDue(scenario_.actions, script_.next, frame_.time, train_.Position(), train_.Speed())) {
            Warn(warning);
        }
    }

    const Scenario& scenario_;
    Line& line_;
    const CheckedPlugin plugin_;
    const DriveOptions& options_;
    std::span<Recorder* const> recorders_;
    TrainModel train_;
    EventObserver observer_;
    GuardedArrays arrays_;

    struct LastFrame {
        int64_t count = 0;   // the frames whose Elapse has been called
        int32_t time = 0;    // ms, the last frame's time
        float speed = 0.0F;  // km/h, and the speed it gave the plug-in
    } frame_;
    struct Handles {
        int32_t power = 0;
        int32_t brake = 0;
        int32_t reverser = 0;
    } handles_;
    KeyWatch keys_;
    bool doorsOpen_ = false;
    bool launch_ = false;  // the train runs on after the first frame
    int32_t aspect_ = -1;  // the last handed to SetSignal

    struct Driving {
        AutoDriver driver;
        DriverView view{};  // kept, so that its list of what lies ahead is not made anew every frame
        const char* mode = "";
    } driving_;
    const int32_t clockStart_;  // ms, the time of day of the first frame
    struct ScriptPlace {
        size_t next;           // the first action not yet performed
        int64_t lastActionAt;  // ms
    } script_;
    std::optional<std::string> end_;  // why the drive ends, once it does
    ProgressWatch progress_;

    struct Warnings {
        std::vector<Warning> given;  // in the order of events.txt
        InterventionWatch interventions;
        LimitExcursion overLimit;
    } warnings_;
};

}  // namespace

DriveResult RunDrive(const Scenario& scenario, Line& line, const host::PluginApi& plugin, const DriveOptions& options,
                     std::span<Recorder* const> recorders) {
    return Drive(scenario, line, plugin, options, recorders).Run();
}

}  // namespace cabatc::drive
