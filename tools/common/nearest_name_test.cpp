// The "did you mean" of the readers: the nearest known name by edit
// distance under each rule of nearness, and none for what is no typo at all.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/nearest_name.h"

namespace cabatc::text {
namespace {

constexpr std::string_view Commands[] = {"Track.Sta",  "Track.Stop",  "Track.Signal", "Track.Sig",
                                         "Track.SigF", "Track.Limit", "Track.Tr",     "Route.Change"};
constexpr std::string_view Sections[] = {"#ACCELERATION", "#PERFORMANCE", "#DECELERATION", "#BRAKE", "#HANDLE", "#CAR"};
constexpr std::string_view Tables[] = {"run", "train", "signal", "beacon", "station", "action"};

struct NearestCase {
    const char* name;
    std::string text;
    std::span<const std::string_view> known;
    std::optional<std::string_view> nearest;
    Nearness nearness = Nearness::Typos;
    friend void PrintTo(const NearestCase& row, std::ostream* os) { *os << row.name; }
};

class Nearest : public testing::TestWithParam<NearestCase> {};

TEST_P(Nearest, IsTheKnownNameATypoWouldComeFrom) {
    const NearestCase& row = GetParam();
    EXPECT_EQ(NearestName(row.text, row.known, row.nearness), row.nearest);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    DidYouMean, Nearest,
    testing::Values(
        // Two neighbours swapped are one edit: Stpo is nearer Stop than Sta.
        NearestCase{"Swap", "Track.Stpo", Commands, "Track.Stop"},
        NearestCase{"LetterLeftOut", "#PERFOMANCE", Sections, "#PERFORMANCE"},
        NearestCase{"LetterAdded", "beacons", Tables, "beacon"},
        NearestCase{"CaseIgnored", "TRACK.LIMT", Commands, "Track.Limit"},
        NearestCase{"ShortNameOneEditOnly", "tran", Tables, "train"},
        NearestCase{"ShortNameTwoEditsIsNone", "trn", Tables, std::nullopt},
        NearestCase{"ExactNameIsItself", "Track.Sig", Commands, "Track.Sig"},
        NearestCase{"FirstOfTheNearest", "Track.Si", Commands, "Track.Sig"},
        NearestCase{"TooFar", "Track.Sta.Limit", Commands, std::nullopt},
        NearestCase{"NoCommandAtAll", "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin", Commands, std::nullopt},
        // A runaway name is compared by its length alone.
        NearestCase{"Runaway", std::string(size_t{1} << 18U, 'x'), Commands, std::nullopt}),
    [](const testing::TestParamInfo<NearestCase>& row) { return std::string(row.param.name); });
// clang-format on

// A third of the name's length, a swap counting as two edits.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ThirdOfLength, Nearest,
    testing::Values(
        // Stop and Sta are both two edits from Stpo: the first listed is offered.
        NearestCase{"SwapIsTwoEdits", "Track.Stpo", Commands, "Track.Sta", Nearness::ThirdOfLength},
        NearestCase{"CaseIgnored", "TRACK.LIMT", Commands, "Track.Limit", Nearness::ThirdOfLength},
        NearestCase{"FiveLettersOneEditOnly", "trxxn", Tables, std::nullopt, Nearness::ThirdOfLength},
        NearestCase{"TwelveLettersFourEdits", "#PERFxxxxNCE", Sections, "#PERFORMANCE", Nearness::ThirdOfLength},
        NearestCase{"ShortNameOneEditAtLeast", "tra", Tables, std::nullopt, Nearness::ThirdOfLength},
        NearestCase{"ShortNameOneEdit", "ru", Tables, "run", Nearness::ThirdOfLength},
        NearestCase{"Runaway", std::string(size_t{1} << 12U, 'x'), Commands, std::nullopt, Nearness::ThirdOfLength}),
    [](const testing::TestParamInfo<NearestCase>& row) { return std::string(row.param.name); });
// clang-format on

// The same names under the typos' rule: five letters allow two edits, and
// twelve only two.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TyposBeside, Nearest,
    testing::Values(NearestCase{"FiveLettersTwoEdits", "trxxn", Tables, "train"},
                    NearestCase{"TwelveLettersFourEditsIsNone", "#PERFxxxxNCE", Sections, std::nullopt}),
    [](const testing::TestParamInfo<NearestCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(DidYouMean, NamesTheNearestOrNothing) {
    EXPECT_EQ(DidYouMean("Track.Stpo", Commands), " (did you mean Track.Stop?)");
    EXPECT_EQ(DidYouMean("Structure.Ground", Commands), "");
}

}  // namespace
}  // namespace cabatc::text
