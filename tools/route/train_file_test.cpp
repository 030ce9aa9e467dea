// The train.dat reader: both exponent forms, the brake types, the defaults
// and the traction curve, and the warnings of unknown sections. Its refusals
// are in the table of route_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "route/train_file.h"

namespace cabatc::route {
namespace {

constexpr std::string_view TestData = CABATC_ROUTE_TESTDATA;

std::string Fixture(std::string_view name) { return std::string(TestData) + "/" + std::string(name); }

TrainFile Parse(const std::string& text) { return ParseTrain(text, "train.dat"); }

TEST(TrainFile, TheSampleReadsWhole) {
    const TrainFile train = LoadTrain(Fixture("sample_train.dat"));
    EXPECT_EQ(train.version, "BVE2000000");
    ASSERT_EQ(train.power.size(), 5U);
    EXPECT_EQ(train.power[4].a0, 3.0);
    EXPECT_EQ(train.power[4].e, 2.3);  // version 2.0: as written
    EXPECT_EQ(train.deceleration, 4.0);
    EXPECT_EQ(train.brakeType, BrakeType::ElectroPneumatic);
    EXPECT_EQ(train.powerNotches, 5);
    EXPECT_EQ(train.brakeNotches, 8);
    EXPECT_EQ(train.motorCarMass, 38);
    EXPECT_EQ(train.motorCars, 4);
    EXPECT_EQ(train.trailerCarMass, 30);
    EXPECT_EQ(train.trailerCars, 2);
    EXPECT_EQ(train.Cars(), 6);
    EXPECT_EQ(train.Length(), 120);
}

TEST(TrainFile, EveryEntryLeftOutTakesItsDefault) {
    const TrainFile train = Parse("OPENBVE\n#UNKNOWN\nwhatever, 1, 2\n#PERFORMANCE\n\n0.3\n");
    EXPECT_EQ(train.deceleration, 1);
    EXPECT_EQ(train.resistance.staticFriction, 0.3);
    EXPECT_EQ(train.resistance.rollingResistance, 0.0025);
    EXPECT_EQ(train.resistance.aerodynamicDrag, 1.1);
    EXPECT_EQ(train.brakeType, BrakeType::StraightAir);
    EXPECT_EQ(train.powerNotches, 8);
    EXPECT_EQ(train.brakeNotches, 8);
    EXPECT_EQ(train.motorCarMass, 40);
    EXPECT_EQ(train.Cars(), 2);
    EXPECT_EQ(train.carLength, 20);
    ASSERT_EQ(train.power.size(), 8U);  // with no acceleration lines: 2 km/h/s to 40 km/h
    EXPECT_EQ(train.power[7].a1, 2);
}

// A misspelt section is read past with its entries: the train runs on the
// defaults, which the warning tells.
struct SectionCase {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
    friend void PrintTo(const SectionCase& row, std::ostream* os) { *os << row.name; }
};

class Sections : public testing::TestWithParam<SectionCase> {};

TEST_P(Sections, UnknownOnesAreWarnedOf) {
    const SectionCase& row = GetParam();
    const TrainFile train = Parse(row.text);
    std::vector<std::string> shown;
    for (const FileWarning& warning : train.warnings) {
        shown.push_back(warning.Shown());
    }
    EXPECT_EQ(shown, row.warnings);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TrainFile, Sections,
    testing::Values(
        SectionCase{"Misspelt", "OPENBVE\n#PERFOMANCE\n4.0\n",
                    {"train.dat:2: unknown section #PERFOMANCE (did you mean #PERFORMANCE?): its entries are read past"}},
        SectionCase{"NoneNear", "OPENBVE\n#ACCELERATION\n1,1,40,60,2\n\n#WHEELS ; the bogies\n2\n",
                    {"train.dat:5: unknown section #WHEELS: its entries are read past"}},
        // Those the drive does not read are sections of the format all the same.
        SectionCase{"KnownButNotRead",
                    "OPENBVE\n#delay\n0\n#MOVE\n#PRESSURE\n#Cab\n#COCKPIT\n#DEVICE\n#MOTOR_P1\n#MOTOR_P2\n"
                    "#MOTOR_B1\n#MOTOR_B2\n#DECELERATION\n",
                    {}}),
    [](const testing::TestParamInfo<SectionCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(TrainFile, AMisspeltSectionLeavesItsFiguresAtTheirDefaults) {
    const TrainFile train = Parse("OPENBVE\n#PERFOMANCE\n4.0\n");
    EXPECT_EQ(train.deceleration, 1);
    ASSERT_EQ(train.warnings.size(), 1U);
    EXPECT_EQ(train.warnings[0].line, 2);
}

struct ExponentCase {
    const char* version;
    double e;
    friend void PrintTo(const ExponentCase& row, std::ostream* os) { *os << row.version; }
};

class Exponents : public testing::TestWithParam<ExponentCase> {};

// 1.22 files: e2.0 = min(1 - v2 * ln(e1.22) / ln(9/4), 4).
TEST_P(Exponents, ConvertFromTheVersionsForm) {
    const ExponentCase& row = GetParam();
    const TrainFile train = Parse(std::string(row.version) + "\n#ACCELERATION\n1,1,7,7,0.9\n#HANDLE\n0\n1");
    ASSERT_EQ(train.power.size(), 1U);
    EXPECT_NEAR(train.power[0].e, row.e, 1e-12);
}

const double Converted = 1 - 7 * std::log(0.9) / std::log(9.0 / 4.0);
// clang-format off
INSTANTIATE_TEST_SUITE_P(TrainFile, Exponents,
                         testing::Values(ExponentCase{"BVE1200000", Converted}, ExponentCase{"BVE1210000", Converted},
                                         ExponentCase{"BVE1220000", Converted}, ExponentCase{"BVE2000000", 0.9},
                                         ExponentCase{"OPENBVE", 0.9}, ExponentCase{"OPENBVE1530", 0.9}));
// clang-format on

TEST(TrainFile, AnOldExponentConvertsToNoMoreThanFourAndNoLessThanZero) {
    EXPECT_EQ(Parse("BVE1220000\n#ACCELERATION\n1,1,40,60,0.5").power[0].e, 4);
    EXPECT_EQ(Parse("BVE1220000\n#ACCELERATION\n1,1,40,60,1.5").power[0].e, 0);
    EXPECT_EQ(Parse("BVE1220000\n#ACCELERATION\n1,1,40,60,0").power[0].e, 4);
}

struct BrakeCase {
    int type;
    BrakeType brakeType;
    int32_t brakeNotches;
    friend void PrintTo(const BrakeCase& row, std::ostream* os) { *os << "BrakeType " << row.type; }
};

class Brakes : public testing::TestWithParam<BrakeCase> {};

TEST_P(Brakes, AnAutomaticAirBrakeShowsTwoNotches) {
    const BrakeCase& row = GetParam();
    const TrainFile train = Parse("BVE2000000\n#HANDLE\n0\n4\n7\n#BRAKE\n" + std::to_string(row.type) + "\n");
    EXPECT_EQ(train.brakeType, row.brakeType);
    EXPECT_EQ(train.brakeNotches, row.brakeNotches);
    EXPECT_EQ(train.powerNotches, 4);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TrainFile, Brakes,
                         testing::Values(BrakeCase{0, BrakeType::StraightAir, 7},
                                         BrakeCase{1, BrakeType::ElectroPneumatic, 7},
                                         BrakeCase{2, BrakeType::AutomaticAir, 2}));
// clang-format on

TEST(TrainFile, NotchesPastTheLastLineRepeatItAndExtraLinesAreDropped) {
    const TrainFile few = Parse("OPENBVE\n#ACCELERATION\n1,1,10,20,2\n2,2,10,20,2\n#HANDLE\n0\n4");
    ASSERT_EQ(few.power.size(), 4U);
    EXPECT_EQ(few.power[1].a0, 2);
    EXPECT_EQ(few.power[3].a0, 2);
    const TrainFile many = Parse("OPENBVE\n#HANDLE\n0\n1\n#ACCELERATION\n1,1,10,20,2\n2,2,10,20,2");
    ASSERT_EQ(many.power.size(), 1U);
    EXPECT_EQ(many.power[0].a0, 1);
}

TEST(TrainFile, ShiftJisCommentsAndCrLfAreReadPast) {
    const TrainFile train = Parse("BVE2000000\r\n#CAR\r\n35 ; \x8e\xd4\x97\xbc\r\n3\r\n");
    EXPECT_EQ(train.motorCarMass, 35);
    EXPECT_EQ(train.motorCars, 3);
}

struct CurveCase {
    double speed;
    double acceleration;
    friend void PrintTo(const CurveCase& row, std::ostream* os) { *os << row.speed << " km/h"; }
};

class Curve : public testing::TestWithParam<CurveCase> {};

// a0 = 2, a1 = 3, v1 = 40, v2 = 80, e = 2.
TEST_P(Curve, FollowsItsThreeParts) {
    const CurveCase& row = GetParam();
    const PowerCurve curve{2, 3, 40, 80, 2};
    EXPECT_NEAR(AccelerationAt(curve, row.speed), row.acceleration, 1e-12);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TrainFile, Curve,
                         testing::Values(CurveCase{-5, 2}, CurveCase{0, 2}, CurveCase{20, 2.5}, CurveCase{40, 3},
                                         CurveCase{60, 2}, CurveCase{80, 1.5},
                                         CurveCase{120, 40 * 3 * 80.0 / (120.0 * 120.0)}));
// clang-format on

}  // namespace
}  // namespace cabatc::route
