// The plug-in fuzzer's input: a sequence of host calls, each one byte naming
// the call followed by its arguments as little-endian 32-bit words, floats as
// their IEEE 754 bits, so that NaNs, infinities and -0.0 come up as often as
// any other value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "common/test_host.h"
#include "replay/call_log.h"

namespace cabatc::fuzz {

// The calls are those of the call logs, so that a log converts call for call.
using Op = replay::CallKind;
using host::FloatFromBits;
using replay::NullPanel;
using replay::NullSound;

inline constexpr int MaxWords = 5;

constexpr int WordCount(Op op) {
    switch (op) {
        case Op::SetVehicleSpec:
            return 5;  // BrakeNotchCount and the four other fields
        case Op::Initialize:
            return 2;            // start code, seed
        case Op::Elapse:         // Speed bits, Time, BcPressure bits, the null arrays
        case Op::SetBeaconData:  // Type, Signal, Distance, Optional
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
        Call call{static_cast<Op>(data_[at_++] % replay::CallKindCount), {0, 0, 0, 0, 0}};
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

}  // namespace cabatc::fuzz
