// The section model over small routes: the aspects in both behaviours, what
// each kind of beacon reference reads, when a forced red holds, and the
// model that answers the drive frame by frame agreeing with the whole-line
// working-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "route/sections.h"

using namespace cabatc;
using namespace cabatc::route;
using route::SectionBehavior;
using route::SectionReference;

namespace {

// Sections 100 m apart from 0 m, each with `aspects`.
std::vector<route::Section> Line(const std::vector<std::vector<int32_t>>& aspects) {
    std::vector<route::Section> sections;
    for (size_t k = 0; k < aspects.size(); ++k) {
        sections.push_back({100.0 * static_cast<double>(k), aspects[k], true, static_cast<int>(k + 1)});
    }
    return sections;
}

std::vector<int32_t> Five() { return {0, 1, 2, 3, 4}; }  // Track.Signal 5
std::vector<int32_t> Three() { return {0, 2, 4}; }       // Track.Signal 3

struct AspectCase {
    std::string name;
    SectionBehavior behavior;
    std::vector<std::vector<int32_t>> aspects;
    std::vector<bool> red;
    std::vector<int32_t> shown;
};

class Aspects : public testing::TestWithParam<AspectCase> {};

TEST_P(Aspects, FollowTheRedSectionsAhead) {
    const AspectCase& c = GetParam();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SectionAspects(Line(c.aspects), c.behavior, c.red), c.shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sections, Aspects,
    testing::Values(
        AspectCase{.name = "DefaultAllClearShowTheirHighest",
                   .behavior = SectionBehavior::Default,
                   .aspects = {Five(), Three(), Five()},
                   .red = {false, false, false},
                   .shown = {4, 4, 4}},
        // One clear section before the red one shows a1, two a2, more an.
        AspectCase{.name = "DefaultCountsTheClearSectionsBeforeARedOne",
                   .behavior = SectionBehavior::Default,
                   .aspects = {Five(), Five(), Five(), Five(), Five(), Five()},
                   .red = {false, false, false, false, false, true},
                   .shown = {4, 4, 3, 2, 1, 0}},
        AspectCase{.name = "DefaultIndexesEachSectionsOwnAspects",
                   .behavior = SectionBehavior::Default,
                   .aspects = {Three(), Three(), Three(), {1, 3}},
                   .red = {false, false, false, true},
                   .shown = {4, 4, 2, 1}},
        AspectCase{.name = "DefaultRedSectionsAndTheOnesBehindThem",
                   .behavior = SectionBehavior::Default,
                   .aspects = {Five(), Five(), Five(), Five()},
                   .red = {true, false, true, false},
                   .shown = {0, 1, 0, 4}},
        // The smallest own aspect above the next section's.
        AspectCase{.name = "SimplifiedStepsUpFromTheRedOne",
                   .behavior = SectionBehavior::Simplified,
                   .aspects = {{0, 2, 3, 4}, {0, 2, 3, 4}, {0, 2, 3, 4}, {0, 2, 3, 4}, Five()},
                   .red = {false, false, false, false, true},
                   .shown = {4, 4, 3, 2, 0}},
        AspectCase{.name = "SimplifiedTakesTheHighestWhenNoneIsAbove",
                   .behavior = SectionBehavior::Simplified,
                   .aspects = {Three(), {0, 1}, Five()},
                   .red = {false, false, false},
                   .shown = {2, 1, 4}},
        AspectCase{.name = "SimplifiedAllClearShowTheirHighest",
                   .behavior = SectionBehavior::Simplified,
                   .aspects = {Five(), Three(), Five()},
                   .red = {false, false, false},
                   .shown = {4, 4, 4}}),
    [](const testing::TestParamInfo<AspectCase>& row) { return row.param.name; });
// clang-format on

struct BeaconCase {
    std::string name;
    double at;
    SectionReference reference;
    int32_t section;
    std::vector<int> held;
    int occupied;  // the train's section, -1 for none
    BeaconReading reading;
};

class BeaconReferences : public testing::TestWithParam<BeaconCase> {};

TEST_P(BeaconReferences, ReadTheSectionTheyReferTo) {
    const BeaconCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const std::vector<route::Section> sections = Line({Five(), Five(), Five(), Five()});
    SectionModel model(sections, SectionBehavior::Default);
    for (const int section : c.held) {
        model.Hold(section);
    }
    const route::Beacon beacon{c.at, 0, c.reference, c.section, 0, false, 1};
    const BeaconReading reading = model.Read(beacon, SectionAt(sections, c.at), c.occupied);
    EXPECT_EQ(reading.aspect, c.reading.aspect);
    EXPECT_DOUBLE_EQ(reading.distance, c.reading.distance);
    EXPECT_EQ(reading.section, c.reading.section);
}

// The train occupies the section a beacon stands in (0 to 100 m); the one at
// 200 m is held.
std::vector<int> HeldAhead() { return {2}; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sections, BeaconReferences,
    testing::Values(
        BeaconCase{.name = "OwnSectionIsOccupied",
                   .at = 50, .reference = SectionReference::Relative, .section = 0, .held = HeldAhead(), .occupied = 0,
                   .reading = {0, -50.0, 0}},
        BeaconCase{.name = "NextSectionBeforeTheHeldOne",
                   .at = 50, .reference = SectionReference::Relative, .section = 1, .held = HeldAhead(), .occupied = 0,
                   .reading = {1, 50.0, 1}},
        BeaconCase{.name = "SecondSectionIsHeld",
                   .at = 50, .reference = SectionReference::Relative, .section = 2, .held = HeldAhead(), .occupied = 0,
                   .reading = {0, 150.0, 2}},
        BeaconCase{.name = "BeyondTheLastSectionIsMissing",
                   .at = 50, .reference = SectionReference::Relative, .section = 4, .held = HeldAhead(), .occupied = 0,
                   .reading = {0, 0.0, -1}},
        BeaconCase{.name = "NextRedIsTheOccupiedOne",
                   .at = 50, .reference = SectionReference::NextRed, .section = 0, .held = HeldAhead(), .occupied = 0,
                   .reading = {0, -50.0, 0}},
        BeaconCase{.name = "NextRedAheadOfAClearSection",
                   .at = 50, .reference = SectionReference::NextRed, .section = 0,
                   .held = {2}, .occupied = -1, .reading = {0, 150.0, 2}},
        BeaconCase{.name = "NextRedWithNoneIsMissing",
                   .at = 50, .reference = SectionReference::NextRed, .section = 0,
                   .held = {}, .occupied = -1, .reading = {0, 0.0, -1}},
        BeaconCase{.name = "MissingReference",
                   .at = 50, .reference = SectionReference::Missing, .section = 0, .held = HeldAhead(), .occupied = 0,
                   .reading = {0, 0.0, -1}},
        BeaconCase{.name = "BeforeTheFirstSectionItIsTheNextOne",
                   .at = -30, .reference = SectionReference::Relative, .section = 1,
                   .held = {}, .occupied = -1, .reading = {4, 30.0, 0}}),
    [](const testing::TestParamInfo<BeaconCase>& row) { return row.param.name; });
// clang-format on

// A BVE 5/6 map's -1 (a PreTrain reference) refers to the first section from
// the beacon's on whose signal shows 0: one that the preceding train or a
// station holds, or a buffer stop's, which shows 0 whatever lies ahead; the
// train's own section does not count.
struct ShowsZeroCase {
    std::string name;
    std::vector<std::vector<int32_t>> aspects;  // sections 100 m apart from 0 m
    std::vector<int> held;
    double at;     // the beacon, m
    int occupied;  // the train's section
    BeaconReading reading;
};

class FirstShowingZero : public testing::TestWithParam<ShowsZeroCase> {};

TEST_P(FirstShowingZero, IsWhatMinusOneReads) {
    const ShowsZeroCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const std::vector<route::Section> sections = Line(c.aspects);
    SectionModel model(sections, SectionBehavior::Default);
    for (const int section : c.held) {
        model.Hold(section);
    }
    const route::Beacon beacon{c.at, 6, SectionReference::PreTrain, -1, 0, false, 1};
    const BeaconReading reading = model.Read(beacon, SectionAt(sections, c.at), c.occupied);
    EXPECT_EQ(reading.section, c.reading.section);
    EXPECT_EQ(reading.aspect, c.reading.aspect);
    EXPECT_DOUBLE_EQ(reading.distance, c.reading.distance);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sections, FirstShowingZero,
    testing::Values(
        ShowsZeroCase{"BufferStopAtTheLinesEndWithNoTrainAhead", {Three(), Three(), Three(), {0}}, {}, 150.0, 1,
                      {0, 150.0, 3}},
        ShowsZeroCase{"AHoldBeforeTheBufferStop", {Three(), Three(), Three(), {0}}, {2}, 150.0, 1, {0, 50.0, 2}},
        ShowsZeroCase{"TheBufferStopBeforeAHold", {Three(), {0}, Three(), Three()}, {3}, 50.0, 0, {0, 50.0, 1}},
        ShowsZeroCase{"InTheBufferStopsOwnSection", {Three(), Three(), {0}}, {}, 250.0, 2, {0, -50.0, 2}},
        ShowsZeroCase{"NoneAheadIsMissing", {Three(), Three(), Three()}, {}, 50.0, 0, {0, 0.0, -1}},
        ShowsZeroCase{"ASectionThatCanShowOtherIndexesIsNoBuffer", {Three(), Three(), {0, 2}}, {}, 50.0, 0,
                      {0, 0.0, -1}}),
    [](const testing::TestParamInfo<ShowsZeroCase>& row) { return row.param.name; });
// clang-format on

TEST(Sections, SectionAtAndTheHeldSectionAfterAStopPoint) {
    const std::vector<route::Section> sections = Line({Five(), Five(), Five(), Five()});
    EXPECT_EQ(SectionAt(sections, -1.0), -1);
    EXPECT_EQ(SectionAt(sections, 0.0), 0);
    EXPECT_EQ(SectionAt(sections, 199.9), 1);
    EXPECT_EQ(SectionAt(sections, 200.0), 2);
    EXPECT_EQ(SectionAt(sections, 5000.0), 3);
    EXPECT_EQ(HeldSection(sections, 150.0), 2);
    EXPECT_EQ(HeldSection(sections, 200.0), 3);  // one that begins at the stop point is behind the train
    EXPECT_EQ(HeldSection(sections, 300.0), -1);
}

struct HoldCase {
    std::string name;
    ForcedRed station;
    std::optional<int32_t> stoppedAt;  // ms
    int32_t clock;                     // ms
    bool holds;
};

class Holds : public testing::TestWithParam<HoldCase> {};

TEST_P(Holds, UntilTheTrainHasStoodAndTheDepartureTimeHasCome) {
    const HoldCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const std::optional<int64_t> release = ForcedRedRelease(c.station, c.stoppedAt);
    EXPECT_EQ(!release || c.clock < *release, c.holds);
}

constexpr double Departure = 36000.0;  // 10:00:00
constexpr int32_t DepartureMs = 36000000;
const ForcedRed Served{.terminal = false, .served = true, .departure = Departure, .stopDuration = 20.0};
const ForcedRed ServedUntimed{.terminal = false, .served = true, .departure = std::nullopt, .stopDuration = 20.0};
const ForcedRed Passed{.terminal = false, .served = false, .departure = Departure, .stopDuration = 20.0};
const ForcedRed PassedUntimed{.terminal = false, .served = false, .departure = std::nullopt, .stopDuration = 20.0};
const ForcedRed Terminal{.terminal = true, .served = true, .departure = std::nullopt, .stopDuration = 20.0};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sections, Holds,
    testing::Values(
        HoldCase{"NotYetStoodAfterTheDeparture", Served, std::nullopt, DepartureMs + 60000, true},
        HoldCase{"StoodBeforeTheDeparture", Served, DepartureMs - 60000, DepartureMs - 1, true},
        HoldCase{"StoodAndTheDepartureCame", Served, DepartureMs - 60000, DepartureMs, false},
        HoldCase{"StoodLateIsReleasedAtOnce", Served, DepartureMs + 5000, DepartureMs + 5000, false},
        HoldCase{"UntimedDuringTheStopDuration", ServedUntimed, 1000000, 1019999, true},
        HoldCase{"UntimedAfterTheStopDuration", ServedUntimed, 1000000, 1020000, false},
        HoldCase{"PassedBeforeTheDeparture", Passed, std::nullopt, DepartureMs - 1, true},
        HoldCase{"PassedAfterTheDeparture", Passed, std::nullopt, DepartureMs, false},
        HoldCase{"PassedWithoutATimeIsNotHeld", PassedUntimed, std::nullopt, 0, false},
        HoldCase{"TerminalHoldsForEver", Terminal, 0, 2000000000, true}),
    [](const testing::TestParamInfo<HoldCase>& row) { return row.param.name; });
// clang-format on

}  // namespace

// Random lines of both behaviours, with holds laid and lifted (two stations
// may hold one section): every section's aspect with the train in any
// section, and every reference a beacon can make, as the whole line works
// them out with the train's section and the held ones red.
class Model : public testing::TestWithParam<SectionBehavior> {};

namespace {

// What a beacon reads from the whole line worked out, section by section:
// `red` marks the red sections (for a PreTrain reference, the held ones
// alone, and it stops at one that shows only 0 as well).
BeaconReading ReadFromTheWholeLine(const std::vector<route::Section>& sections, const std::vector<int32_t>& aspects,
                                   const std::vector<bool>& red, const route::Beacon& beacon) {
    const int own = SectionAt(sections, beacon.at);
    int target = -1;
    if (beacon.reference == SectionReference::Relative) {
        const int64_t wanted = int64_t{own} + beacon.section;
        target = wanted >= 0 && wanted < static_cast<int64_t>(sections.size()) ? static_cast<int>(wanted) : -1;
    } else if (beacon.reference == SectionReference::NextRed || beacon.reference == SectionReference::PreTrain) {
        for (size_t k = static_cast<size_t>(std::max(own, 0)); k < sections.size(); ++k) {
            if (red[k] || (beacon.reference == SectionReference::PreTrain && ShowsOnlyZero(sections[k].aspects))) {
                target = static_cast<int>(k);
                break;
            }
        }
    }
    if (target < 0) {
        return {0, 0.0, -1};
    }
    const auto index = static_cast<size_t>(target);
    return {aspects[index], sections[index].at - beacon.at, target};
}

// Every reference a beacon can make, from before, inside and at the end of the
// line, read by the model as by the whole line (a PreTrain reference with the
// held sections alone red).
void ExpectBeaconsReadAsTheWholeLine(const SectionModel& model, const std::vector<route::Section>& sections,
                                     const std::vector<int32_t>& whole, const std::vector<bool>& red,
                                     const std::vector<bool>& held, int occupied) {
    const double end = 100.0 * static_cast<double>(sections.size()) - 50.0;
    for (const double at : {-50.0, 50.0, end}) {
        for (const int32_t offset : {0, 1, 2, 5}) {
            for (const SectionReference reference : {SectionReference::Relative, SectionReference::NextRed,
                                                     SectionReference::Missing, SectionReference::PreTrain}) {
                const route::Beacon beacon{at, 0, reference, offset, 0, false, 1};
                const BeaconReading expected =
                    ReadFromTheWholeLine(sections, whole, reference == SectionReference::PreTrain ? held : red, beacon);
                const BeaconReading read = model.Read(beacon, SectionAt(sections, at), occupied);
                ASSERT_EQ(read.section, expected.section) << "at " << at << ", train in " << occupied;
                ASSERT_EQ(read.aspect, expected.aspect) << "at " << at << ", train in " << occupied;
                ASSERT_DOUBLE_EQ(read.distance, expected.distance);
            }
        }
    }
}

}  // namespace

TEST_P(Model, AgreesWithTheWholeLineForEveryTrainSectionAndReference) {
    std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same lines on every run
    const std::vector<std::vector<int32_t>> kinds = {Five(), Three(), {}, {0, 1}, {1, 3}, {0, 2, 3, 4}, {4}, {0}};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<int32_t>> aspects;
        const int count = 1 + static_cast<int>(random() % 12);
        aspects.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            aspects.push_back(kinds[random() % kinds.size()]);
        }
        const std::vector<route::Section> sections = Line(aspects);
        SectionModel model(sections, GetParam());
        std::vector<int> holds(static_cast<size_t>(count), 0);
        for (int change = 0; change < 6; ++change) {
            const int section = static_cast<int>(random() % static_cast<unsigned>(count));
            if (holds[static_cast<size_t>(section)] > 0 && random() % 2 == 0) {
                model.Release(section);
                --holds[static_cast<size_t>(section)];
            } else {
                model.Hold(section);
                ++holds[static_cast<size_t>(section)];
            }
            for (int occupied = -1; occupied < count; ++occupied) {
                std::vector<bool> red(static_cast<size_t>(count));
                std::vector<bool> held(static_cast<size_t>(count));
                for (int k = 0; k < count; ++k) {
                    held[static_cast<size_t>(k)] = holds[static_cast<size_t>(k)] > 0;
                    red[static_cast<size_t>(k)] = held[static_cast<size_t>(k)] || k == occupied;
                }
                const std::vector<int32_t> whole = SectionAspects(sections, GetParam(), red);
                for (int k = 0; k < count; ++k) {
                    ASSERT_EQ(model.Aspect(k, occupied), whole[static_cast<size_t>(k)])
                        << "round " << round << ", section " << k << ", train in " << occupied;
                }
                ExpectBeaconsReadAsTheWholeLine(model, sections, whole, red, held, occupied);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sections, Model, testing::Values(SectionBehavior::Default, SectionBehavior::Simplified),
                         [](const testing::TestParamInfo<SectionBehavior>& row) {
                             return row.param == SectionBehavior::Default ? "Default" : "Simplified";
                         });
// clang-format on
