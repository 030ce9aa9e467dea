// libFuzzer target: decodes its input into host calls with arbitrary arguments
// (fuzz_input.h), performs them on a fresh state record through the entry
// points and checks the record's invariants after every call. A violation is
// printed and traps. Half the inputs (by a digest of the input) load a layout
// of their own, as a settings file would give it: outputs, keys and beacon
// types moved, some to none, in arrays of 256 or 1024 elements.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "atc/brake.h"
#include "cab/doors.h"
#include "common/test_host.h"
#include "fuzz/fuzz_input.h"
#include "host/plugin_entry.h"
#include "plugin_contract.h"
#include "settings.h"

namespace {

using cabatc::PluginState;
using cabatc::fuzz::Call;
using cabatc::fuzz::Op;

using cabatc::Layout;
using cabatc::NoIndex;
using cabatc::host::Canary;

bool IsFlag(int32_t value) { return value == 0 || value == 1; }
bool IsSoundCommand(int32_t value) {
    return value == cabatc::SoundStop || value == cabatc::SoundLoop || value == cabatc::SoundPlayOnce ||
           value == cabatc::SoundContinue;
}
// The output that a layout sends to each element of an array, or -1.
template <size_t N>
std::array<int, cabatc::ExtendedArraySize> OutputsAt(const int32_t (&indexes)[N]) {
    std::array<int, cabatc::ExtendedArraySize> outputs{};
    outputs.fill(-1);
    for (size_t output = 0; output < N; ++output) {
        if (indexes[output] != NoIndex) {
            outputs[static_cast<size_t>(indexes[output])] = static_cast<int>(output);
        }
    }
    return outputs;
}

// A layout of the input's own: the built-in one for half the inputs, else
// every output, key and beacon type moved by a generator seeded from a
// digest of the input, one in eight to none.
Layout LayoutFor(const uint8_t* data, size_t size) {
    uint32_t digest = 2166136261U;
    for (size_t i = 0; i < size; ++i) {
        digest = (digest ^ data[i]) * 16777619U;
    }
    if ((digest & 1U) == 0U) {
        return cabatc::BuiltInLayout();
    }
    uint32_t state = digest | 1U;
    const auto next = [&state] {
        state ^= state << 13U;
        state ^= state >> 17U;
        state ^= state << 5U;
        return state;
    };
    Layout layout = cabatc::BuiltInLayout();
    layout.arraySize = (next() & 1U) != 0U ? cabatc::ExtendedArraySize : cabatc::DefaultArraySize;
    layout.startCodes = (next() & 1U) != 0U ? cabatc::OpenBveStartCodes : cabatc::Bve4StartCodes;
    // Distinct numbers from 0 to `limit` - 1 for each of `count` slots.
    const auto assign = [&next](int32_t* slots, int count, uint32_t limit) {
        for (int slot = 0; slot < count; ++slot) {
            slots[slot] = NoIndex;
        }
        for (int slot = 0; slot < count; ++slot) {
            if (next() % 8U == 0U) {
                continue;  // none
            }
            for (;;) {
                const auto number = static_cast<int32_t>(next() % limit);
                if (std::find(slots, slots + count, number) == slots + count) {
                    slots[slot] = number;
                    break;
                }
            }
        }
    };
    const auto size32 = static_cast<uint32_t>(layout.arraySize);
    assign(layout.panel, cabatc::PanelOutputCount, size32);
    assign(layout.sound, cabatc::SoundOutputCount, size32);
    assign(layout.key, cabatc::KeyFunctionCount, cabatc::HostKeyCount);
    assign(layout.beacon, cabatc::BeaconFunctionCount, (next() & 1U) != 0U ? 16U : 2147483647U);
    return layout;
}

// The record's bytes: "changed nothing" must hold for NaN speeds too.
using Snapshot = std::array<unsigned char, sizeof(PluginState)>;
Snapshot Bytes(const PluginState& s) {
    Snapshot bytes{};
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

// The sixteen sound command fields, in sound-map order.
const auto& SoundCommands(const PluginState& s) { return s.SoundCommand; }

class FuzzRun {
public:
    explicit FuzzRun(const Layout& layout)
        : layout_(layout), arraySize_(layout.arraySize), panel_(new int32_t[static_cast<size_t>(layout.arraySize)]),
          sound_(new int32_t[static_cast<size_t>(layout.arraySize)]) {
        FreshLibrary();
    }

    void Perform(const Call& call) {
        ++calls_;
        const Snapshot before = Bytes(s_);
        const int32_t brakeOutputBefore = s_.BrakeOutput;
        const int32_t* w = call.words;
        switch (call.op) {
            case Op::Load: {
                PluginState expected = s_;
                expected.Settings = cabatc::PlanLayout(layout_);
                expected.CustomLayout = cabatc::HasBuiltInChannels(layout_) ? 0 : 1;
                cabatc::Load(s_, layout_);
                inForce_ = layout_;
                Expect(Bytes(s_) == Bytes(expected), "Load changed more than the layout");
                break;
            }
            case Op::Dispose:
                cabatc::Dispose(s_);
                Expect(Bytes(s_) == before, "Dispose changed the state");
                break;
            case Op::GetPluginVersion:
                Expect(cabatc::GetPluginVersion() == 0x00020000, "GetPluginVersion is not 0x00020000");
                Expect(Bytes(s_) == before, "GetPluginVersion changed the state");
                break;
            case Op::SetVehicleSpec:
                cabatc::SetVehicleSpec(s_, cabatc::VehicleSpec{w[0], {w[1], w[2], w[3], w[4]}});
                break;
            case Op::Initialize:
                cabatc::Initialize(s_, w[0], static_cast<uint32_t>(w[1]));
                break;
            case Op::Elapse:
                Frame(w[0], w[1], w[2], w[3]);
                break;
            case Op::SetPower:
                cabatc::SetPower(s_, w[0]);
                break;
            case Op::SetBrake:
                cabatc::SetBrake(s_, w[0]);
                break;
            case Op::SetReverser:
                cabatc::SetReverser(s_, w[0]);
                break;
            case Op::KeyDown:
                cabatc::KeyDown(s_, w[0]);
                break;
            case Op::KeyUp:
                cabatc::KeyUp(s_, w[0]);
                break;
            case Op::HornBlow:
                cabatc::HornBlow(s_, w[0]);
                Expect(Bytes(s_) == before, "HornBlow changed the state");
                break;
            case Op::DoorOpen:
                cabatc::DoorOpen(s_);
                break;
            case Op::DoorClose:
                cabatc::DoorClose(s_);
                break;
            case Op::SetSignal:
                cabatc::SetSignal(s_, w[0]);
                break;
            case Op::SetBeaconData:
                cabatc::SetBeaconData(s_, cabatc::BeaconData{w[0], w[1], w[2], w[3]});
                break;
            case Op::Reload:
                FreshLibrary();
                break;
        }
        if (call.op != Op::Elapse && call.op != Op::Reload) {
            Expect(s_.BrakeOutput == brakeOutputBefore, "BrakeOutput changed outside a frame");
        }
        CheckInvariants();
    }

private:
    void FreshLibrary() {
        s_ = PluginState{};
        inForce_ = cabatc::BuiltInLayout();
        brakeOutputs_.clear();
        brakeOutputWritten_ = false;
        clockForward_ = true;
        lastTime_ = s_.Time;
    }

    void Frame(int32_t speedBits, int32_t time, int32_t pressureBits, int32_t arrays) {
        // The brake command may be any notch that the frame can see.
        brakeOutputs_.insert(s_.BrakeNotch);
        brakeOutputs_.insert(s_.MaxServiceNotch);
        brakeOutputs_.insert(s_.EmergencyNotch);
        if (time < lastTime_) {
            clockForward_ = false;
        }
        lastTime_ = time;

        std::fill_n(panel_.get(), arraySize_, Canary);
        std::fill_n(sound_.get(), arraySize_, Canary);
        const bool nullPanel = (arrays & cabatc::fuzz::NullPanel) != 0;
        const bool nullSound = (arrays & cabatc::fuzz::NullSound) != 0;
        cabatc::VehicleState vehicle{};
        vehicle.Speed = cabatc::fuzz::FloatFromBits(speedBits);
        vehicle.Time = time;
        vehicle.BcPressure = cabatc::fuzz::FloatFromBits(pressureBits);
        const cabatc::HandleCommand command =
            cabatc::Elapse(s_, vehicle, nullPanel ? nullptr : panel_.get(), nullSound ? nullptr : sound_.get());

        Expect(command.Brake == s_.BrakeOutput, "HandleCommand.Brake is not BrakeOutput");
        Expect(command.Power == s_.PowerNotch && s_.PowerOutput == s_.PowerNotch,
               "HandleCommand.Power is not the last SetPower notch");
        Expect(command.Reverser == s_.ReverserPosition, "HandleCommand.Reverser is not the reverser");
        Expect(command.ConstantSpeed == 0, "HandleCommand.ConstantSpeed is not 0");
        for (const int32_t commandField : SoundCommands(s_)) {
            Expect(commandField == cabatc::SoundContinue, "a sound command survived the frame");
        }
        CheckPanel(nullPanel);
        CheckSound(nullSound);
    }

    // Every element that the layout in force names holds its output's value,
    // every other one the canary. (Before Load the built-in layout is in force.)
    void CheckPanel(bool null) {
        const int32_t* p = panel_.get();
        const auto outputs = OutputsAt(inForce_.panel);
        // clang-format off
        const int32_t values[cabatc::PanelCarDoor1] = {
            0, 0, 0, s_.AtcIndication, s_.AtcIndication, s_.WiperPosition, s_.DoorClosedLamp,
            s_.BrakeLamp, s_.BcPressureLamp, s_.SignalAlarmActive, s_.AtcPowered};
        // clang-format on
        for (int i = 0; i < arraySize_; ++i) {
            const int output = outputs[static_cast<size_t>(i)];
            if (null || output < 0) {
                Expect(p[i] == Canary, "Elapse wrote a panel element outside the layout");
            } else if (output < cabatc::PanelCarDoor1) {
                Expect(p[i] == values[output], "a panel element is not its output's value");
            } else {
                Expect(p[i] == s_.CarDoorLamp[output - cabatc::PanelCarDoor1], "a car door lamp is not its lamp");
            }
        }
    }

    void CheckSound(bool null) {
        const int32_t* p = sound_.get();
        const auto outputs = OutputsAt(inForce_.sound);
        for (int i = 0; i < arraySize_; ++i) {
            if (null || outputs[static_cast<size_t>(i)] < 0) {
                Expect(p[i] == Canary, "Elapse wrote a sound element outside the layout");
            } else {
                Expect(IsSoundCommand(p[i]), "Elapse sent no sound command to an index of the layout");
            }
        }
    }

    void CheckInvariants() {
        const PluginState& s = s_;
        Expect(s.IndicationMemory == s.AtcIndication, "IndicationMemory differs from AtcIndication");
        Expect(s.AtcPowered == 1 || s.SignalAlarmActive == 0, "the alarm is on while the ATC is out of service");
        Expect(cabatc::FindIndicationCode(s.AtcIndication) != nullptr, "AtcIndication is not an indication code");
        Expect(IsFlag(s.Initialized) && IsFlag(s.AtcPowered) && IsFlag(s.SignalAlarmActive) &&
                   IsFlag(s.AtcBrakeAlarmOn) && IsFlag(s.SpeedCheckActive) && IsFlag(s.AtcSwitchHeld) &&
                   IsFlag(s.PowerBuzzerActive) && IsFlag(s.WiperRunning) && IsFlag(s.DoorClosedLamp),
               "a flag is not 0 or 1");
        Expect(s.AtcBrakeDemand == cabatc::BrakeDemandNone || s.AtcBrakeDemand == cabatc::BrakeDemandService ||
                   s.AtcBrakeDemand == cabatc::BrakeDemandEmergency,
               "AtcBrakeDemand is not 0, 1 or 2");
        Expect(s.DoorSequenceState == cabatc::DoorsOpen || s.DoorSequenceState == cabatc::DoorsClosing ||
                   s.DoorSequenceState == cabatc::DoorsClosed || s.DoorSequenceState == cabatc::DoorsOpening,
               "DoorSequenceState is not 0, 1, 3 or 4");
        Expect(s.DoorCloseCount == 0 || s.DoorCloseCount == 2, "DoorCloseCount is not 0 or 2");
        bool lamps = IsFlag(s.BrakeLamp) && IsFlag(s.BrakeLampArmed) && IsFlag(s.BcPressureLamp);
        for (const int32_t lamp : s.CarDoorLamp) {
            lamps = lamps && IsFlag(lamp);
        }
        Expect(lamps, "a lamp is not 0 or 1");
        Expect(s.WiperMode >= 0 && s.WiperMode <= 3 && (s.WiperRunning == 1) == (s.WiperMode != 0),
               "the wiper mode and WiperRunning disagree");
        Expect(IsFlag(s.WiperDirection), "WiperDirection is not 0 or 1");
        Expect(!clockForward_ || (s.WiperPosition >= 0 && s.WiperPosition <= 400),
               "WiperPosition left 0 to 400 with the clock running forward");
        for (const int32_t command : SoundCommands(s)) {
            Expect(IsSoundCommand(command), "a sound command field holds no sound command");
        }
        // 0 is the load-time value until the first write; a frame that ends a
        // demand in its step 3 writes nothing.
        brakeOutputWritten_ = brakeOutputWritten_ || s.BrakeOutput != 0;
        Expect((!brakeOutputWritten_ && s.BrakeOutput == 0) || brakeOutputs_.count(s.BrakeOutput) == 1,
               "BrakeOutput is no driver notch seen so far, MaxServiceNotch, EmergencyNotch or 0");
    }

    void Expect(bool holds, const char* what) const {
        if (!holds) {
            std::fprintf(stderr, "cabatc invariant violated after call %d: %s\n", calls_, what);
            __builtin_trap();
        }
    }

    Layout layout_;   // what every Load loads
    Layout inForce_;  // the built-in layout until the first Load, then layout_
    int arraySize_;
    PluginState s_{};
    std::unique_ptr<int32_t[]> panel_;  // exactly as large as the host's, so that ASan sees overruns
    std::unique_ptr<int32_t[]> sound_;
    int calls_ = 0;
    std::set<int32_t> brakeOutputs_;  // the notches that frames could see
    bool brakeOutputWritten_ = false;
    bool clockForward_ = true;  // every frame's Time at or after the one before, from the load-time 0
    int32_t lastTime_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun run(LayoutFor(data, size));
    cabatc::fuzz::InputReader input(data, size);
    while (const std::optional<Call> call = input.Next()) {
        run.Perform(*call);
    }
    return 0;
}
