// libFuzzer target for the scenario reader of cabatc-drive: any text is taken
// or refused without a crash, and a refused one raises the ScenarioError that
// cabatc-drive prints, "FILE:LINE:COLUMN: what is wrong", before it exits with
// status 2. Any other exception escapes and counts as a crash.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scenario.h"

namespace {

// "fuzz.toml:LINE:COLUMN: reason"
bool IsRefusal(const std::string& message) {
    const std::string prefix = "fuzz.toml:";
    if (message.rfind(prefix, 0) != 0) {
        return false;
    }
    size_t at = prefix.size();
    for (int number = 0; number < 2; ++number) {
        const size_t digits = at;
        while (at < message.size() && std::isdigit(static_cast<unsigned char>(message[at])) != 0) {
            ++at;
        }
        if (at == digits || at >= message.size() || message[at] != ':') {
            return false;
        }
        ++at;
    }
    return message.size() > at + 1 && message[at] == ' ';
}

// toml++ 3.3.0 (Debian 12's) reaches __builtin_unreachable when it asks
// whether a character in one of these blocks is whitespace (upstream issue
// 295, fixed after that release): undefined behaviour inside the library, not
// in the reader. Inputs that hold one are left out, so that the fuzzer keeps
// looking at the reader itself.
bool HitsTomlWhitespaceFault(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint32_t c = 0;
        if ((data[i] & 0xE0U) == 0xC0U && i + 1 < size) {
            c = ((data[i] & 0x1FU) << 6U) | (data[i + 1] & 0x3FU);
        } else if ((data[i] & 0xF0U) == 0xE0U && i + 2 < size) {
            c = ((data[i] & 0x0FU) << 12U) | ((data[i + 1] & 0x3FU) << 6U) | (data[i + 2] & 0x3FU);
        }
        // The library's own test, up to the switch that has no case for these.
        if (c < 0xA0 || c > 0xFEFF || c == 0xA0 || c == 0x3000 || c == 0xFEFF) {
            continue;
        }
        const uint64_t block = (c - 0xA0U) / 0x3FAU;
        if (((1ULL << block) & 0x7FFFFFFFFFFFF75EULL) == 0 && block != 5 && block != 7) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (HitsTomlWhitespaceFault(data, size)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)cabatc::drive::ParseScenario(text, "fuzz.toml");
    } catch (const cabatc::drive::ScenarioError& error) {
        if (!IsRefusal(error.what())) {
            std::fprintf(stderr, "scenario reader: a refusal without FILE:LINE:COLUMN: \"%s\"\n", error.what());
            __builtin_trap();
        }
    }
    return 0;
}
