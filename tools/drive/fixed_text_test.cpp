#include "drive/fixed_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace cabatc::drive {
namespace {

std::string Exact(double value, int decimals) {
    char text[400];
    return {text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr};
}

std::string Fast(double value, int decimals) {
    char text[400];
    return {text, FixedText(text, text + sizeof text, value, decimals)};
}

// The trace's numbers: positions and distances in metres, pressures, limits.
TEST(FixedText, WritesWhatToCharsWrites) {
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.0005,
                             0.0015,
                             0.0025,
                             1.0005,
                             123.4565,
                             999.9995,
                             -0.0004,
                             -0.0006,
                             1e-300,
                             5e-324,
                             1e15,
                             1e16,
                             -1e17,
                             1.125,
                             2.675,
                             0.125,
                             std::nextafter(0.5, 0.0),
                             std::nextafter(0.5, 1.0),
                             4503599627370495.5,
                             HUGE_VAL,
                             -HUGE_VAL,
                             NAN};
    for (const double value : values) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            EXPECT_EQ(Fast(value, decimals), Exact(value, decimals)) << value << " with " << decimals;
        }
    }
}

// Halves of the last decimal, exact and a few ulps either side, and random
// values over the ranges a drive writes.
TEST(FixedText, AgreesNearEveryHalfAndOverRandomValues) {
    std::mt19937_64 generator(20270103);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same values every run
    std::uniform_real_distribution<double> metres(-2000.0, 2.0e6);
    std::uniform_int_distribution<int64_t> units(-2000000, 2000000000);
    for (int k = 0; k < 200000; ++k) {
        const int decimals = k % 4;
        const double half = (static_cast<double>(units(generator)) + 0.5) / std::pow(10.0, decimals);
        double near = half;
        for (int step = 0; step < 3; ++step) {
            near = std::nextafter(near, 0.0);
        }
        for (const double value : {half, near, std::nextafter(half, HUGE_VAL), metres(generator)}) {
            ASSERT_EQ(Fast(value, decimals), Exact(value, decimals)) << value << " with " << decimals;
        }
    }
}

TEST(FixedText, FailsAsToCharsWhereTheTextDoesNotFit) {
    char text[4];
    EXPECT_EQ(FixedText(text, text + sizeof text, 12.5, 1), text + 4);
    EXPECT_EQ(FixedText(text, text + sizeof text, 123.5, 1), text);
    EXPECT_EQ(FixedText(text, text + sizeof text, -12.5, 1), text);
}

}  // namespace
}  // namespace cabatc::drive
