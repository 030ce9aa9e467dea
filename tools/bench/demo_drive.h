// A long journey for a loaded plug-in, shaped like an ordinary day's driving:
// stations with door cycles, code and signal beacons between them, the ATC's
// brake intervention at overspeed, stop signals acknowledged with the
// confirmation key, speed checks, brake lamps and the wiper in every mode. It
// is deterministic, so instruction counts repeat from run to run.
#pragma once

#include <array>
#include <cstdint>

#include "common/host_layout.h"
#include "common/plugin_api.h"
#include "common/test_host.h"
#include "plugin_contract.h"
#include "settings.h"

namespace cabatc::bench {

inline constexpr int32_t BrakeNotchCount = 8;

// What the frames of a drive were doing, as the host saw it.
struct FrameMix {
    int64_t frames = 0;
    int64_t standing = 0;
    int64_t atcBraking = 0;     // the brake returned is not the driver's
    int64_t wiperMoving = 0;    // the wiper's panel output changed since the frame before
    int64_t doorsSequence = 0;  // the car door lamps neither all on nor all off
};

// The day's weather: a shower now and then, or rain all day, when the wiper
// runs in every frame, intermittent, low and high a section each in turn.
enum class Weather { Showers, Rain };

// The drive runs under the layout that the library loads (`layout`): it
// sends the keys and beacon types of that layout's functions and reads the
// frame's outputs at that layout's indexes, so that every layout drives the
// same journey.
class DemoDrive {
public:
    DemoDrive(const host::PluginApi& api, Weather weather, const Layout& layout = BuiltInLayout())
        : api_(api), weather_(weather), layout_(layout) {}

    // The host's start: Load, SetVehicleSpec, Initialize with the service-brake start.
    void Start() {
        api_.Load();
        api_.SetVehicleSpec(VehicleSpec{BrakeNotchCount, {0, 0, 0, 0}});
        api_.Initialize(StartServiceBrake);
        SetReverser(1);
        SetBrake(BrakeNotchCount);
        // An unrestricted code before the first departure: the ATC starts with 0 km/h.
        Beacon(CodeBeacon0, ClearAspect, 0);
    }

    // Runs this many frames; returns the number of event calls between them.
    int64_t Run(int64_t frames) {
        for (int64_t f = 0; f < frames; ++f) {
            Drive();
            Frame();
        }
        return events_;
    }

    void Finish() const { api_.Dispose(); }

    const FrameMix& Mix() const { return mix_; }

private:
    enum class Phase { Dwell, Run, StopSignal };

    // A small generator of its own, so that the journey never depends on the platform.
    uint32_t Next() {
        seed_ ^= seed_ << 13U;
        seed_ ^= seed_ >> 17U;
        seed_ ^= seed_ << 5U;
        return seed_;
    }
    int32_t Pick(int32_t lowest, int32_t highest) {
        const auto span = static_cast<uint32_t>(highest - lowest + 1);
        return lowest + static_cast<int32_t>(Next() % span);
    }

    void SetPower(int32_t notch) {
        if (notch != power_) {
            power_ = notch;
            api_.SetPower(notch);
            ++events_;
        }
    }
    void SetBrake(int32_t notch) {
        if (notch != brake_) {
            brake_ = notch;
            api_.SetBrake(notch);
            ++events_;
        }
    }
    void SetReverser(int32_t position) {
        api_.SetReverser(position);
        ++events_;
    }
    // `key` and `type` are the built-in numbers of their functions.
    void Key(int32_t key) {
        const int32_t sent = host::TranslateKey(layout_, key);
        api_.KeyDown(sent);
        api_.KeyUp(sent);
        events_ += 2;
    }
    void Beacon(int32_t type, int32_t aspect, int32_t optional) {
        api_.SetBeaconData(BeaconData{host::TranslateBeaconType(layout_, type), aspect, 0, optional});
        ++events_;
    }
    void Signal(int32_t aspect) {
        api_.SetSignal(aspect);
        ++events_;
    }

    // The limit that a code beacon of this type and aspect sets, as a driver reads the cab signal.
    static int32_t CodeLimit(int32_t type, int32_t signal) { return LimitOfCode(CodeBeaconTable[type][signal].code); }

    void StartSection() {
        ++track_.section;
        track_.length = static_cast<double>(Pick(1500, 3500));
        track_.position = 0.0;
        track_.nextBeacon = 200.0;
        track_.stopSignalAt = track_.section % 7 == 3 ? track_.length * 0.5 : -1.0;
        track_.speedCheck = track_.section % 5 == 1;
        track_.overspeed = track_.section % 4 == 2;
        track_.limit = 95;
        if (weather_ == Weather::Rain) {
            // Intermittent, low, high, and back to intermittent.
            if (track_.section == 1 || track_.section % 3 != 1) {
                Key(WiperUpKey);
            } else {
                Key(WiperDownKey);
                Key(WiperDownKey);
            }
            return;
        }
        // A shower every twelve sections: the wiper intermittent, then low,
        // every other shower high for a section, then off again.
        const int shower = track_.section % 12;
        if (shower == 0 || shower == 1 || (shower == 2 && track_.section % 24 == 2)) {
            Key(WiperUpKey);
        }
        if (shower == 3) {
            Key(WiperDownKey);
            Key(WiperDownKey);
            Key(WiperDownKey);
        }
    }

    // The driver: decides handles and passes beacons, before the frame.
    void Drive() {
        switch (phase_) {
            case Phase::Dwell:
                SetPower(0);
                SetBrake(BrakeNotchCount);
                if (stage_ == 0 && phaseTime_ >= 1000) {
                    api_.DoorOpen();
                    ++events_;
                    stage_ = 1;
                }
                if (stage_ == 1 && phaseTime_ >= dwell_) {
                    api_.DoorClose();
                    ++events_;
                    stage_ = 2;
                }
                if (stage_ == 2 && phaseTime_ >= dwell_ + 3000) {
                    StartSection();
                    Signal(Pick(2, 4));
                    phase_ = Phase::Run;
                    phaseTime_ = 0;
                }
                break;
            case Phase::Run:
                DriveSection();
                break;
            case Phase::StopSignal:
                // Standing at a stop code: the signal clears, then the
                // driver confirms with the handle at the highest service notch.
                SetPower(0);
                SetBrake(BrakeNotchCount);
                if (speed_ > 0.0F) {
                    phaseTime_ = 0;  // the emergency brake is still stopping the train
                }
                if (stage_ == 0 && phaseTime_ >= 4000) {
                    Signal(3);
                    stage_ = 1;
                }
                if (stage_ == 1 && phaseTime_ >= 6000) {
                    Key(AtcConfirmKey);
                    track_.limit = UnrestrictedLimit;
                    phase_ = Phase::Run;
                }
                break;
        }
    }

    void DriveSection() {
        if (track_.position >= track_.nextBeacon && track_.nextBeacon < track_.length - 300.0) {
            const int32_t type = Pick(CodeBeacon0, CodeBeacon2);
            const int32_t signal = Pick(1, 4);
            Signal(signal);
            Beacon(type, signal, 0);
            track_.limit = CodeLimit(type, signal);
            if (Pick(0, 3) == 0) {
                Beacon(SignalBeaconType, signal, 0);
            }
            track_.nextBeacon += static_cast<double>(Pick(400, 900));
        }
        if (track_.stopSignalAt > 0.0 && track_.position >= track_.stopSignalAt) {
            track_.stopSignalAt = -1.0;
            Signal(StopAspect);
            Beacon(SignalBeaconType, StopAspect, 0);
            Beacon(CodeBeacon0, StopAspect, 0);  // stop code: the emergency brake to a standstill
            phase_ = Phase::StopSignal;
            phaseTime_ = 0;
            stage_ = 0;
            track_.limit = 0;
            return;
        }
        const double remaining = track_.length - track_.position;
        if (track_.speedCheck && remaining < 600.0) {
            track_.speedCheck = false;
            Beacon(SpeedCheckBeaconType, 0, 45);
            track_.checkActive = true;
        }
        // Braking distance at the driver's notch 4 (2 km/h per second).
        const double mps = speed_ / 3.6;
        const double brakingDistance = mps * mps / (2.0 * (2.0 / 3.6)) + 20.0;
        if (remaining <= brakingDistance || (speed_ <= 0.0F && remaining < 30.0)) {
            SetPower(0);
            SetBrake(speed_ > 20.0F ? 4 : 2);
            if (speed_ <= 0.0F) {
                if (track_.checkActive) {
                    Beacon(SpeedCheckBeaconType, 0, 0);
                    track_.checkActive = false;
                }
                phase_ = Phase::Dwell;
                phaseTime_ = 0;
                stage_ = 0;
                dwell_ = Pick(15, 30) * 1000;
            }
            return;
        }
        const int32_t cap = track_.limit > 120 ? 120 : track_.limit;
        // Overspeed only where the ATC answers with the service brake.
        const bool over = track_.overspeed && track_.limit > 25;
        const double target = static_cast<double>(cap) + (over ? 3.0 : -3.0);
        SetBrake(0);
        if (speed_ < target - 6.0) {
            SetPower(4);
        } else if (speed_ < target) {
            SetPower(1);
        } else {
            SetPower(0);
        }
    }

    void Frame() {
        const int32_t step = Pick(15, 18);
        time_ += step;
        phaseTime_ += step;
        VehicleState vehicle{};
        vehicle.Speed = speed_;
        vehicle.Time = time_;
        vehicle.BcPressure = static_cast<float>(lastBrake_) * 40000.0F;
        const HandleCommand command = api_.Elapse(vehicle, panel_.data(), sound_.data());
        lastBrake_ = command.Brake;
        Tally(command);
        // Train dynamics: km/h per second for each power or brake notch.
        const double dt = static_cast<double>(step) / 1000.0;
        double accel = 0.7 * command.Power - 0.1;
        if (command.Brake > BrakeNotchCount) {
            accel = -5.0;
        } else if (command.Brake > 0) {
            accel = -0.5 * command.Brake;
        }
        double next = static_cast<double>(speed_) + accel * dt;
        next = next < 0.0 ? 0.0 : next;
        track_.position += (static_cast<double>(speed_) + next) / 2.0 / 3.6 * dt;
        speed_ = static_cast<float>(next);
    }

    void Tally(const HandleCommand& command) {
        ++mix_.frames;
        mix_.standing += speed_ <= 0.0F ? 1 : 0;
        mix_.atcBraking += command.Brake != brake_ ? 1 : 0;
        // An output set to none is never written, and counts as never changing.
        const int32_t wiper = Panel(PanelWiper);
        mix_.wiperMoving += wiper != lastWiper_ ? 1 : 0;
        lastWiper_ = wiper;
        int lampsOn = 0;
        int lampsShown = 0;
        for (int car = 0; car < CarCount; ++car) {
            if (layout_.panel[PanelCarDoor1 + car] != NoIndex) {
                lampsOn += Panel(static_cast<PanelOutput>(PanelCarDoor1 + car));
                ++lampsShown;
            }
        }
        mix_.doorsSequence += lampsOn != 0 && lampsOn != lampsShown ? 1 : 0;
    }

    // One panel output as the frame left it, at the layout's index; 0 for none.
    int32_t Panel(PanelOutput output) const {
        const int32_t index = layout_.panel[output];
        return index != NoIndex ? panel_[static_cast<size_t>(index)] : 0;
    }

    host::PluginApi api_;
    Weather weather_;
    Layout layout_;
    FrameMix mix_;
    int32_t lastWiper_ = 0;
    // Large enough for any layout's indexes.
    std::array<int32_t, ExtendedArraySize> panel_{};
    std::array<int32_t, ExtendedArraySize> sound_{};
    uint32_t seed_ = 0x2545F491U;
    int64_t events_ = 0;

    Phase phase_ = Phase::Dwell;
    int32_t time_ = 0;
    int32_t phaseTime_ = 0;
    int stage_ = 0;  // progress within the phase
    int32_t dwell_ = 20000;
    int32_t power_ = 0;
    int32_t brake_ = 0;
    int32_t lastBrake_ = 0;
    float speed_ = 0.0F;

    // Where the train is on the demo's line, and what its section holds.
    struct Track {
        int section = 0;
        double length = 0.0;    // m, of the section
        double position = 0.0;  // m, into it
        double nextBeacon = 0.0;
        double stopSignalAt = -1.0;
        bool speedCheck = false;
        bool checkActive = false;
        bool overspeed = false;
        int32_t limit = UnrestrictedLimit;
    } track_;
};

}  // namespace cabatc::bench
