// The plug-in fuzzer's input: a sequence of host calls, each one byte naming
// the call followed by its arguments as little-endian 32-bit words, floats as
// their IEEE 754 bits, so that NaNs, infinities and -0.0 come up as often as
// any other value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace cabatc::fuzz {

enum class Op : uint8_t {
    Load,
    Dispose,
    GetPluginVersion,
    SetVehicleSpec,  // BrakeNotchCount and the four other fields
    Initialize,      // start code, seed
    Elapse,          // Speed bits, Time, BcPressure bits, arrays (bit 0 null panel, bit 1 null sound)
    SetPower,
    SetBrake,
    SetReverser,
    KeyDown,
    KeyUp,
    HornBlow,
    DoorOpen,
    DoorClose,
    SetSignal,
    SetBeaconData,  // Type, Signal, Distance, Optional
    Reload,         // the library unloaded and loaded again: a fresh state record
    Count
};

inline constexpr int32_t NullPanel = 1;
inline constexpr int32_t NullSound = 2;
inline constexpr int MaxWords = 5;

constexpr int WordCount(Op op) {
    switch (op) {
        case Op::SetVehicleSpec:
            return 5;
        case Op::Initialize:
            return 2;
        case Op::Elapse:
        case Op::SetBeaconData:
            return 4;
        case Op::SetPower:
        case Op::SetBrake:
        case Op::SetReverser:
        case Op::KeyDown:
        case Op::KeyUp:
        case Op::HornBlow:
        case Op::SetSignal:
            return 1;
        default:
            return 0;
    }
}

struct Call {
    Op op;
    int32_t words[MaxWords];
};

// Reads calls until the input runs out; a call whose arguments are cut short ends it.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::optional<Call> Next() {
        if (at_ >= size_) {
            return std::nullopt;
        }
        Call call{static_cast<Op>(data_[at_++] % static_cast<uint8_t>(Op::Count)), {0, 0, 0, 0, 0}};
        const int count = WordCount(call.op);
        if (size_ - at_ < static_cast<size_t>(count) * 4) {
            return std::nullopt;
        }
        for (int i = 0; i < count; ++i) {
            uint32_t word = 0;
            for (int b = 3; b >= 0; --b) {
                word = (word << 8U) | data_[at_ + static_cast<size_t>(b)];
            }
            call.words[i] = static_cast<int32_t>(word);
            at_ += 4;
        }
        return call;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Appends one call; missing arguments are 0, surplus ones dropped.
inline void AppendCall(std::vector<uint8_t>& input, Op op, std::initializer_list<int32_t> words) {
    input.push_back(static_cast<uint8_t>(op));
    for (int i = 0; i < WordCount(op); ++i) {
        const auto index = static_cast<size_t>(i);
        const auto bits = static_cast<uint32_t>(index < words.size() ? words.begin()[index] : 0);
        for (unsigned shift = 0; shift < 32; shift += 8) {
            input.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
}

inline float FloatFromBits(int32_t bits) {
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace cabatc::fuzz
