// The system-independent exp, log and pow against the C library's, over the
// ranges the train model uses and beyond, and at their edges.
#include "route/same_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using namespace cabatc;

// How many representable doubles lie between a and b.
int64_t UlpDistance(double a, double b) {
    int64_t ia = 0;
    int64_t ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if ((ia < 0) != (ib < 0)) {
        return a == b ? 0 : std::numeric_limits<int64_t>::max();
    }
    return ia > ib ? ia - ib : ib - ia;
}

struct Sweep {
    const char* name;
    double from;
    double to;
    int64_t maxUlp;
};

class SameMath : public ::testing::TestWithParam<Sweep> {};

TEST_P(SameMath, StaysWithinAFewUlpOfTheLibrary) {
    const Sweep& sweep = GetParam();
    constexpr int Steps = 200000;
    for (int i = 0; i <= Steps; ++i) {
        const double x = sweep.from + (sweep.to - sweep.from) * i / Steps;
        double mine = 0.0;
        double library = 0.0;
        if (std::strcmp(sweep.name, "exp") == 0) {
            mine = same_math::Exp(x);
            library = std::exp(x);
        } else if (std::strcmp(sweep.name, "log") == 0) {
            mine = same_math::Log(x);
            library = std::log(x);
        } else {
            // The traction's power: speed ratios below 1. exp(y ln x) carries the
            // rounding of y ln x, so its error grows with |y ln x| (up to 12 here): some tens of ulp.
            mine = same_math::Pow(x, 2.7);
            library = std::pow(x, 2.7);
        }
        ASSERT_LE(UlpDistance(mine, library), sweep.maxUlp) << sweep.name << "(" << x << ")";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ranges, SameMath,
                         ::testing::Values(Sweep{.name = "exp", .from = -40.0, .to = 40.0, .maxUlp = 2},
                                           Sweep{.name = "log", .from = 1e-6, .to = 4.0, .maxUlp = 2},
                                           Sweep{.name = "log", .from = 4.0, .to = 1e9, .maxUlp = 2},
                                           Sweep{.name = "pow", .from = 0.01, .to = 1.0, .maxUlp = 64}),
                         [](const ::testing::TestParamInfo<Sweep>& row) {
                             return std::string(row.param.name) + "_" + std::to_string(row.index);
                         });
// clang-format on

TEST(SameMath, Edges) {
    EXPECT_EQ(same_math::Exp(0.0), 1.0);
    EXPECT_EQ(same_math::Log(1.0), 0.0);
    EXPECT_EQ(same_math::Exp(-1000.0), 0.0);
    EXPECT_EQ(same_math::Exp(1000.0), HUGE_VAL);
    EXPECT_EQ(same_math::Log(0.0), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(same_math::Log(-1.0)));
    EXPECT_EQ(same_math::Pow(0.5, 0.0), 1.0);
    EXPECT_EQ(same_math::Pow(0.0, 2.0), 0.0);
    EXPECT_EQ(same_math::Pow(2.0, 10.0), 1024.0);
}

}  // namespace
