// The Windows DLL's seed of the announcement choice: seconds since 1970 from
// the system clock's 100 ns ticks since 1601, as the C runtime's time
// functions gave them before the DLL stopped linking one.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/clock.h"

namespace cabatc {
namespace {

constexpr uint64_t Second = 10000000U;           // ticks
constexpr uint64_t Epoch = 116444736000000000U;  // 1970-01-01 00:00:00 UTC, written out

struct Row {
    const char* what;
    uint64_t ticks;
    uint32_t seed;
};

// clang-format off
constexpr Row Rows[] = {
    {"1970-01-01 00:00:00", Epoch, 0U},
    {"a tick before the first second ends", Epoch + Second - 1U, 0U},
    {"the first second", Epoch + Second, 1U},
    {"2026-01-01 00:00:00", Epoch + 1767225600U * Second, 1767225600U},
    {"2026-01-01 00:00:00, a tick before", Epoch + 1767225600U * Second - 1U, 1767225599U},
    {"2038-01-19 03:14:07, the signed 32-bit clock's last second", Epoch + 2147483647U * Second, 2147483647U},
    {"2038-01-19 03:14:08", Epoch + 2147483648U * Second, 2147483648U},
    {"2106-02-07 06:28:15, the last second below 2^32", Epoch + 4294967295U * Second + Second - 1U,
     4294967295U},
    {"2106-02-07 06:28:16 wraps to 0", Epoch + 4294967296U * Second, 0U},
    {"the clock's last tick", std::numeric_limits<uint64_t>::max(), 3373865674U},
    // Before 1970 the seconds are truncated toward zero, as a signed division truncates.
    {"a tick before 1970", Epoch - 1U, 0U},
    {"a second before 1970", Epoch - Second, 0xFFFFFFFFU},
    {"a second and a tick before 1970", Epoch - Second - 1U, 0xFFFFFFFFU},
    {"1601-01-01, the clock's first tick", 0U, 1240428288U},
};
// clang-format on

TEST(Clock, SecondsSince1970OfClockReadings) {
    for (const Row& row : Rows) {
        EXPECT_EQ(SecondsSince1970(row.ticks), row.seed) << row.what;
    }
}

// Bit by bit, the same as the division that the compiler would call a runtime
// routine for, over readings spread across the signed clock's range.
TEST(Clock, EqualsASigned64BitDivision) {
    uint64_t state = 0x9E3779B97F4A7C15U;
    for (int draw = 0; draw < 100000; ++draw) {
        state = state * 6364136223846793005U + 1442695040888963407U;
        const uint64_t ticks = state >> (1U + static_cast<unsigned>(draw % 40));  // below 2^63, of every size
        const auto expected = static_cast<uint32_t>(static_cast<int64_t>(ticks - Epoch) / static_cast<int64_t>(Second));
        ASSERT_EQ(SecondsSince1970(ticks), expected) << ticks;
    }
}

}  // namespace
}  // namespace cabatc
