// The route line's cursors on small lines of their own: the line limit over
// the whole train and the signal's limit, the forced reds that release in one
// frame, the preceding train's hold, and what the route line tells the driver
// ahead from its limits and beacons together.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plugin_contract.h"
#include "drive/route_holds.h"
#include "drive/route_limits.h"
#include "drive/route_line.h"
#include "drive/route_pre_train.h"
#include "settings.h"

namespace cabatc::drive {
namespace {

// What a cursor hands the drive, one line each.
class Events final : public LineEvents {
public:
    void Beacon(double at, const BeaconData& /*data*/, const std::string& where) override {
        lines.push_back("beacon at " + Fixed(at, 0) + where);
    }
    void Signal(int32_t aspect) override { lines.push_back("signal " + std::to_string(aspect)); }
    void OpenDoors() override { lines.emplace_back("doors open"); }
    void CloseDoors() override { lines.emplace_back("doors close"); }
    void Note(const std::string& text, EventKind kind) override {
        lines.push_back(kind == EventKind::Signal ? "(signal) " + text : text);
    }
    void Warn(const std::string& text) override { lines.push_back("warning: " + text); }
    void End(const std::string& reason) override { lines.push_back("end: " + reason); }

    std::vector<std::string> lines;
};

route::Section SectionAt(double at) { return {at, {0, 2, 4}, true, 1}; }

// A 100 m train under the limits 90 km/h from 0 m, 40 from 500, 70 from 800,
// none from 1200 and 50 mph from 1500.
struct LimitCase {
    const char* name;
    double front;       // m, reached running on from 0 m
    double back;        // m the train then runs back
    const char* limit;  // as the route writes it, empty for none
    friend void PrintTo(const LimitCase& row, std::ostream* os) { *os << row.name; }
};

class LineLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LineLimit, IsTheLowestOverTheWholeTrain) {
    const LimitCase& row = GetParam();
    route::RouteFile route{};
    route.sections = {SectionAt(0.0)};
    route.limits = {
        {0.0, 90.0, 1}, {500.0, 40.0, 2}, {800.0, 70.0, 3}, {1200.0, 0.0, 4}, {1500.0, 80.4672, 5, 1.609344}};
    LimitCursor limits(route, 100.0);
    Events events;
    // In steps of 10 m, as frames would be.
    const int on = static_cast<int>(row.front / 10.0);
    const int back = static_cast<int>(row.back / 10.0);
    for (int step = 0; step <= on; ++step) {
        limits.Pass(step * 10.0, events);
    }
    for (int step = on; step >= on - back; --step) {
        limits.Pass(step * 10.0, events);
    }
    const std::string expected = row.limit;
    if (expected.empty()) {
        EXPECT_GE(limits.Limit(), NoLimit);
        EXPECT_EQ(events.lines.back(), "line limit: none");
    } else {
        EXPECT_EQ(limits.Text(), expected);
        EXPECT_EQ(events.lines.back(), "line limit " + expected);
    }
    EXPECT_STREQ(limits.Name(), "line limit");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stretches, LineLimit,
    testing::Values(LimitCase{"BeforeTheFirstChange", 490.0, 0.0, "90 km/h"},
                    LimitCase{"ALowerOneFromTheFront", 500.0, 0.0, "40 km/h"},
                    LimitCase{"AHigherOneWhileTheRearIsBehindIt", 890.0, 0.0, "40 km/h"},
                    LimitCase{"AHigherOneOnceTheRearHasPassed", 900.0, 0.0, "70 km/h"},
                    LimitCase{"NoneWhileTheRearIsBehindIt", 1290.0, 0.0, "70 km/h"},
                    LimitCase{"NoneOnceTheRearHasPassed", 1300.0, 0.0, ""},
                    LimitCase{"InTheUnitWritten", 1500.0, 0.0, "50 mph (80.47 km/h)"},
                    LimitCase{"RunningBackUnderTheLowerAgain", 900.0, 300.0, "40 km/h"},
                    LimitCase{"RunningBackPastIt", 900.0, 410.0, "90 km/h"}),
    [](const testing::TestParamInfo<LimitCase>& row) { return row.param.name; });
// clang-format on

// A signal's limit by the aspect it showed as the front passed it holds
// while it is below the line's, and names itself.
TEST(SignalLimit, HoldsBelowTheLineLimitUntilTheNextSection) {
    route::RouteFile route{};
    route.sections = {SectionAt(0.0), SectionAt(400.0)};
    route.sections[0].speeds = std::make_shared<const std::vector<std::optional<double>>>(
        std::vector<std::optional<double>>{std::nullopt, 25.0, 55.0});
    route.limits = {{0.0, 40.0, 1}};
    LimitCursor limits(route, 20.0);
    Events events;
    limits.Pass(10.0, events);
    limits.Entered(0, 1, events);
    EXPECT_EQ(limits.Limit(), 25.0);
    EXPECT_STREQ(limits.Name(), "signal limit");
    EXPECT_EQ(limits.Text(), "25 km/h");
    limits.Entered(0, 2, events);
    EXPECT_EQ(limits.Text(), "40 km/h");
    EXPECT_STREQ(limits.Name(), "line limit");
    limits.Entered(1, 2, events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"line limit 40 km/h", "(signal) signal limit 25 km/h",
                                                      "(signal) signal limit 55 km/h", "(signal) signal limit: none"}));
}

// Forced reds due in one frame release in the order of their stations,
// whatever their times; each once, and a terminal's never.
TEST(ForcedReds, ReleaseInTheOrderOfTheirStations) {
    const std::vector<route::Section> sections = {SectionAt(0.0), SectionAt(100.0), SectionAt(200.0), SectionAt(300.0)};
    route::SectionModel model(sections, route::SectionBehavior::Default);
    // clang-format off
    const std::vector<RouteStation> stations = {
        {"First", 50.0, 5.0, 5.0, false, false, 1, 20.0, 0.0, std::nullopt, 1},
        {"Second", 150.0, 5.0, 5.0, false, false, 2, 10.0, 0.0, std::nullopt, 2},
        {"Terminal", 250.0, 5.0, 5.0, true, true, 3, std::nullopt, 0.0, std::nullopt, 3},
    };
    // clang-format on
    HoldCursor holds(stations);
    holds.Start(model);
    for (size_t i = 0; i < stations.size(); ++i) {
        holds.QueueRelease(i, false, std::nullopt);
    }
    Events events;
    holds.Pass(5000, model, events);
    EXPECT_TRUE(events.lines.empty());
    holds.Pass(30000, model, events);
    holds.Pass(40000, model, events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"forced red of First released: section at 100 m",
                                                      "forced red of Second released: section at 200 m"}));
    EXPECT_FALSE(model.Held(1));
    EXPECT_FALSE(model.Held(2));
    EXPECT_TRUE(model.Held(3));
    EXPECT_EQ(holds.Changes(), 5U);
}

// The preceding train passes 150 m at 10 s and 450 m at 40 s: it stands at
// its first pass before its time, runs evenly between them and has left the
// line once its last pass is due.
struct PreTrainCase {
    const char* name;
    int32_t clock;  // ms
    int section;    // the one it holds, -1 for none
    friend void PrintTo(const PreTrainCase& row, std::ostream* os) { *os << row.name; }
};

class PreTrain : public testing::TestWithParam<PreTrainCase> {};

TEST_P(PreTrain, HoldsTheSectionItsFrontIsIn) {
    const PreTrainCase& row = GetParam();
    const std::vector<route::Section> sections = {SectionAt(0.0), SectionAt(100.0), SectionAt(200.0), SectionAt(300.0),
                                                  SectionAt(400.0)};
    route::SectionModel model(sections, route::SectionBehavior::Default);
    const std::vector<route::PreTrainPass> passes = {{150.0, 10.0}, {450.0, 40.0}};
    PreTrainCursor preTrain(passes);
    for (int32_t clock = 0; clock <= row.clock; clock += 500) {
        preTrain.Pass(clock, model);
    }
    EXPECT_EQ(preTrain.Section(), row.section);
    for (int k = 0; k < static_cast<int>(sections.size()); ++k) {
        EXPECT_EQ(model.Held(k), k == row.section) << "section " << k;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Timetable, PreTrain,
                         testing::Values(PreTrainCase{"StandsAtItsFirstPass", 5000, 1},
                                         PreTrainCase{"RunsEvenlyBetweenPasses", 26000, 3},
                                         PreTrainCase{"ReachesTheLastSection", 37000, 4},
                                         PreTrainCase{"HasLeftAtItsLastPass", 40000, -1}),
                         [](const testing::TestParamInfo<PreTrainCase>& row) { return row.param.name; });
// clang-format on

// A line limit of 60 km/h and a speed check at 300 m: the driver is told the
// check only while the ATC is in service, and a check that asks what the
// limit asks at the same place is told once.
struct AheadCase {
    const char* name;
    int32_t check;                     // km/h the beacon checks
    std::vector<bool> atcInService;    // one look ahead each, in order
    std::vector<Constraint> expected;  // at the last, before the end of the line
    friend void PrintTo(const AheadCase& row, std::ostream* os) { *os << row.name; }
};

class AheadOfTheLine : public testing::TestWithParam<AheadCase> {};

TEST_P(AheadOfTheLine, JoinsTheLimitsAndTheBeaconsInSight) {
    const AheadCase& row = GetParam();
    RouteRun run{};
    run.route.sections = {SectionAt(0.0)};
    run.route.limits = {{300.0, 60.0, 1}};
    run.route.beacons = {{300.0, SpeedCheckBeaconType, route::SectionReference{}, 0, row.check, false, 2}};
    run.route.end = 2000.0;
    run.trainLength = 20.0;
    const Layout layout = BuiltInLayout();
    RouteLine line(run, layout);
    Events events;
    const TrainAt train{0, 0.0, true, false, AtcBrake::None, 0, 0.0};
    line.Start(train, events);
    line.Pass(train, events);
    std::vector<Constraint> ahead;
    for (const bool atc : row.atcInService) {
        line.Ahead(train, atc, ahead);
    }
    ASSERT_EQ(ahead.size(), row.expected.size() + 1);
    for (size_t i = 0; i < row.expected.size(); ++i) {
        EXPECT_EQ(ahead[i].at, row.expected[i].at) << i;
        EXPECT_EQ(ahead[i].speed, row.expected[i].speed) << i;
        EXPECT_EQ(ahead[i].stop, row.expected[i].stop) << i;
    }
    EXPECT_EQ(ahead.back().at, 2000.0 - EndStandOff);
    EXPECT_TRUE(ahead.back().stop);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Checks, AheadOfTheLine,
    testing::Values(AheadCase{"CheckBelowTheLimit", 45, {true}, {{300.0, 60.0, false}, {300.0, 45.0, false}}},
                    AheadCase{"CheckAsTheLimitIsToldOnce", 60, {true}, {{300.0, 60.0, false}}},
                    AheadCase{"NoCheckOutOfService", 45, {true, false}, {{300.0, 60.0, false}}},
                    AheadCase{"CheckBackInService", 45, {false, true}, {{300.0, 60.0, false}, {300.0, 45.0, false}}}),
    [](const testing::TestParamInfo<AheadCase>& row) { return row.param.name; });
// clang-format on

}  // namespace
}  // namespace cabatc::drive
