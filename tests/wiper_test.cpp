// The wiper as the panel shows it: frame sequences at 10 ms steps, with the
// two wiper keys pressed between frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cab/wiper.h"
#include "harness.h"

namespace cabatc::test {
namespace {

// One checked frame. Unless `jump` is set or the clock goes back, frames at
// 10 ms steps lead up to it from the row before. Rows read {time, position}
// or {time, position, press}; the rows that jump name their fields.
struct WiperFrame {
    int32_t time;
    int32_t position;        // panel index 10 after the frame
    const char* press = "";  // keys pressed after the frame: 'u' up, 'd' down
    bool jump = false;
};

struct WiperCase {
    const char* name;
    std::vector<WiperFrame> frames;
};

std::ostream& operator<<(std::ostream& out, const WiperCase& c) { return out << c.name; }

class WiperSequence : public ::testing::TestWithParam<WiperCase> {};

TEST_P(WiperSequence, PanelShowsPositions) {
    Harness h;
    h.Start();
    bool first = true;
    int64_t last = 0;
    for (const WiperFrame& row : GetParam().frames) {
        if (!first && !row.jump) {
            h.FramesLeadingTo(last, row.time, 0.0F);
        }
        h.Frame(0.0F, row.time);
        EXPECT_EQ(h.panel[PanelIndex(PanelWiper)], row.position) << "frame at " << row.time;
        for (const char* key = row.press; *key != '\0'; ++key) {
            h.Press(*key == 'u' ? WiperUpKey : WiperDownKey);
        }
        first = false;
        last = row.time;
    }
}

// Times in ms; the first row is the first frame after the start.
// clang-format off
const WiperCase WiperCases[] = {
    {"IntermittentWipeThenPause",
     {{0, 0, "u"}, {10, 4}, {20, 8}, {30, 12}, {500, 200}, {990, 396}, {1000, 400},
      {1010, 396}, {1500, 200}, {1990, 4}, {2000, 0}, {2010, 0}, {4000, 0}, {6000, 0},
      {6010, 4}, {6020, 8}, {7000, 400}, {8000, 0}, {12000, 0}, {12010, 4}}},
    {"LowWipesWithoutPause",
     {{0, 0, "uu"}, {10, 4}, {1000, 400}, {1010, 396}, {2000, 0}, {2010, 4}, {3000, 400},
      {4000, 0}}},
    {"StrokeEndsAtExactlyOneSecond",
     {{1, 0, "uu"}, {11, 4}, {1000, 399}, {1001, 400}, {2000, 1}, {2001, 0}, {2011, 4}}},
    {"HighStrokeEndsAfter728Ms",
     {{0, 0, "uuu"}, {10, 5}, {20, 11}, {720, 396}, {727, 399}, {728, 400}, {738, 395},
      {1455, 1}, {1456, 0}, {1466, 5}}},
    {"HighStrokeEndsAt730WithFramesEvery10Ms",
     {{0, 0, "uuu"}, {720, 396}, {730, 400}, {740, 395}, {1450, 4}, {1460, 0}}},
    {"LowHighJumpMidStroke",
     {{0, 0, "uu"}, {490, 196, "u"}, {500, 275, "d"}, {500, 200}, {510, 204}, {1000, 400}}},
    {"KeysBeyondTheEndsAreIgnored",
     {{0, 0, "duuuu"}, {10, 5}, {730, 400, "dddd"}, {1000, 292}, {1730, 0}, {1740, 0}}},
    {"FrameLongerThanAStroke",
     {{0, 0, "uu"},
      {.time = 1500, .position = 400, .jump = true},
      {1510, 396},
      {.time = 5000, .position = 0, .jump = true},
      {5010, 4}}},
    {"SwitchedOffOnTheOutwardStrokeParks",
     {{0, 0, "u"}, {500, 200, "d"}, {510, 204}, {1000, 400}, {1010, 396}, {2000, 0},
      {2010, 0}, {7000, 0}}},
    {"SwitchedOffOnTheReturnStrokeParks",
     {{0, 0, "uu"}, {1500, 200, "dd"}, {1510, 196}, {2000, 0}, {2010, 0}, {5000, 0}}},
    {"SwitchedOnAgainWhileParkingRestartsTheStroke",
     {{0, 0, "u"}, {500, 200, "d"}, {700, 280, "u"}, {710, 4}, {1700, 400}}},
    {"SwitchedOnAgainDuringAPendingPauseWaits",
     {{0, 0, "u"}, {3000, 0, "d"}, {4000, 0, "u"}, {4010, 0}, {6000, 0}, {6010, 4}}},
    {"LowToIntermittentFinishesTheWipeThenPauses",
     {{0, 0, "uu"}, {1500, 200, "d"}, {1510, 196}, {2000, 0}, {2010, 0}, {6000, 0},
      {6010, 4}}},
    {"IntermittentToLowAndBackWithinThePauseHolds",
     {{0, 0, "u"}, {2500, 0, "u"}, {2510, 4}, {3000, 200, "d"}, {3010, 200}, {6000, 200},
      {6010, 4}}},
    {"StepUpRightAfterTheIntermittentWipeReachesTheFarEnd",
     {{0, 0, "u"}, {2000, 0, "u"}, {2010, 400}, {2020, 396}}},
    {"IntermittentFrameAfterThePauseReachesTheFarEnd",
     {{0, 0, "u"}, {2000, 0}, {.time = 6010, .position = 400, .jump = true}, {6020, 396}}},
    {"ClockBackOnLowOutwardStroke",
     {{0, 0, "uu"}, {2100, 40}, {1900, -40}, {1910, -36}, {2000, 0}, {2010, 4}, {3000, 400}}},
    {"ClockBackOnLowReturnStroke",
     {{0, 0, "uu"}, {1100, 360}, {900, 440}, {910, 436}, {1000, 400}, {1010, 396}, {2000, 0}}},
    {"ClockBackOnHighOutwardStroke",
     {{0, 0, "uuu"}, {1500, 22}, {1360, -55}, {1460, 0}, {2190, 400}}},
    {"ClockBackOnHighReturnStroke",
     {{0, 0, "uuu"}, {830, 345}, {630, 455}, {730, 400}, {1460, 0}}},
    // -12345678 ms x 0.55 is -6790122.9 in double precision (single precision
    // would round it to -6790123).
    {"FarClockSetBackTruncatesInDoublePrecision",
     {{.time = 20000000, .position = 0, .press = "uuu", .jump = true}, {7654322, -6790122}}},
    {"NegativePositionRestsWhenSwitchedOff",
     {{0, 0, "uu"}, {2100, 40}, {1900, -40, "dd"}, {1910, -40}, {3000, -40, "u"}, {3010, 4}}},
    {"ClockBackDuringThePauseKeepsItsEnd",
     {{0, 0, "u"}, {3000, 0}, {100, 0}, {6000, 0}, {6010, 4}}},
    {"TimeStandingStillHoldsThePosition",
     {{0, 0, "uu"}, {500, 200}, {500, 200}, {500, 200}, {510, 204}}},
    // Near the end of the clock the pause's end wraps below the current time,
    // so the next wipe starts at once.
    {"PauseEndWrapsAtTheEndOfTheClock",
     {{.time = 2147478000, .position = 0, .press = "u", .jump = true},
      {2147478010, 4}, {2147479000, 400}, {2147480000, 0}, {2147480010, 400}, {2147480020, 396}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Wiper, WiperSequence, ::testing::ValuesIn(WiperCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cabatc::test
