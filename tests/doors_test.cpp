// The door sequence as the panel and the sound array show it: car door lamps
// on panel 21 to 28, the door-closed lamp on 11, the chime on sound 199 and
// the announcements on 200 to 208.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cab/doors.h"
#include "harness.h"

namespace cabatc::test {
namespace {

std::string CarDoorLamps(const Harness& h) {
    std::string lamps;
    for (int i = 0; i < CarCount; ++i) {
        lamps += h.panel[PanelMap[PanelCarDoor1 + i].index] == 1 ? '1' : '0';
    }
    return lamps;
}

int AnnouncementsWith(const Harness& h, int32_t command) {
    int count = 0;
    for (int k = 0; k < AnnouncementCount; ++k) {
        count += h.sound[SoundMap[AnnouncementSound + k].index] == command ? 1 : 0;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Frame sequences at 10 ms steps.

enum class Sounds { Quiet, Announcement, Chime, Both };
enum class Event { None, Open, Close };

// One checked frame. Unless `jump` is set or the clock goes back, frames at
// 10 ms steps lead up to it from the row before; those frames must be quiet.
// Rows read {time, lamps, doorClosedLamp, sounds, state} with the event after
// the frame, if any; the rows that jump name their fields.
struct DoorFrame {
    int32_t time;
    const char* lamps;       // panel 21 to 28 after the frame
    int32_t doorClosedLamp;  // panel 11 after the frame
    Sounds sounds;
    int32_t state;              // DoorSequenceState after the frame
    Event after = Event::None;  // the event that follows the frame
    bool jump = false;
};

struct DoorCase {
    const char* name;
    std::vector<DoorFrame> frames;
};

std::ostream& operator<<(std::ostream& out, const DoorCase& c) { return out << c.name; }

void ExpectSounds(const Harness& h, Sounds sounds, int32_t time) {
    const bool chime = sounds == Sounds::Chime || sounds == Sounds::Both;
    const bool announcement = sounds == Sounds::Announcement || sounds == Sounds::Both;
    EXPECT_EQ(h.sound[SoundIndex(DoorClosedChimeSound)], chime ? SoundPlayOnce : SoundContinue) << "frame at " << time;
    EXPECT_EQ(AnnouncementsWith(h, SoundPlayOnce), announcement ? 1 : 0) << "frame at " << time;
    EXPECT_EQ(AnnouncementsWith(h, SoundContinue), announcement ? 8 : 9) << "frame at " << time;
}

class DoorSequence : public ::testing::TestWithParam<DoorCase> {};

TEST_P(DoorSequence, LampsAndSoundsFollowTheEvents) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 0);  // carries the load values
    int64_t last = 0;
    for (const DoorFrame& row : GetParam().frames) {
        if (!row.jump) {
            h.FramesLeadingTo(last, row.time, 0.0F, [&h](int32_t time) { ExpectSounds(h, Sounds::Quiet, time); });
        }
        h.Frame(0.0F, row.time);
        EXPECT_EQ(CarDoorLamps(h), row.lamps) << "frame at " << row.time;
        EXPECT_EQ(h.panel[PanelIndex(PanelDoorClosedLamp)], row.doorClosedLamp) << "frame at " << row.time;
        ExpectSounds(h, row.sounds, row.time);
        EXPECT_EQ(h.s.DoorSequenceState, row.state) << "frame at " << row.time;
        if (row.after == Event::Open) {
            cabatc::DoorOpen(h.s);
        } else if (row.after == Event::Close) {
            cabatc::DoorClose(h.s);
        }
        last = row.time;
    }
}

constexpr Sounds Quiet = Sounds::Quiet;
constexpr Sounds Announce = Sounds::Announcement;
constexpr Sounds Chime = Sounds::Chime;
constexpr Sounds Both = Sounds::Both;
constexpr Event Open = Event::Open;
constexpr Event Close = Event::Close;
constexpr const char* AllOn = "11111111";
constexpr const char* AllOff = "00000000";

// Lamp strings list panel 21 first. Times in ms.
// clang-format off
const DoorCase DoorCases[] = {
    {"OpenThenClose",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1010, AllOff, 0, Quiet, DoorsOpening},
      {1020, "10000000", 0, Quiet, DoorsOpening},
      {1090, "10000000", 0, Quiet, DoorsOpening},
      {1100, "11000010", 0, Quiet, DoorsOpening},
      {1190, "11000010", 0, Quiet, DoorsOpening},
      {1200, "11000011", 0, Quiet, DoorsOpening},
      {1240, "11000011", 0, Quiet, DoorsOpening},
      {1250, "11000111", 0, Quiet, DoorsOpening},
      {1290, "11000111", 0, Quiet, DoorsOpening},
      {1300, "11100111", 0, Quiet, DoorsOpening},
      {1310, "11100111", 0, Quiet, DoorsOpening},
      {1320, "11101111", 0, Quiet, DoorsOpening},
      {1390, "11101111", 0, Quiet, DoorsOpening},
      {1400, AllOn, 0, Quiet, DoorsOpening},
      {1490, AllOn, 0, Quiet, DoorsOpening},
      {1500, AllOn, 0, Quiet, DoorsOpen},
      {2000, AllOn, 0, Quiet, DoorsOpen, Close},
      {2010, AllOn, 0, Announce, DoorsClosing},
      {2290, AllOn, 0, Quiet, DoorsClosing},
      {2300, "10111111", 0, Quiet, DoorsClosing},
      {2340, "10111111", 0, Quiet, DoorsClosing},
      {2350, "10111110", 0, Quiet, DoorsClosing},
      {2440, "10111110", 0, Quiet, DoorsClosing},
      {2450, "10011110", 0, Quiet, DoorsClosing},
      {2490, "10011110", 0, Quiet, DoorsClosing},
      {2500, "10011100", 0, Quiet, DoorsClosing},
      {2570, "10011100", 0, Quiet, DoorsClosing},
      {2580, "10001100", 0, Quiet, DoorsClosing},
      {2590, "10001100", 0, Quiet, DoorsClosing},
      {2600, "10000100", 0, Quiet, DoorsClosing},
      {2630, "10000100", 0, Quiet, DoorsClosing},
      {2640, "10000000", 0, Quiet, DoorsClosing},
      {2650, "10000000", 0, Quiet, DoorsClosing},
      {2660, AllOff, 0, Quiet, DoorsClosing},
      {2690, AllOff, 0, Quiet, DoorsClosing},
      {2700, AllOff, 1, Chime, DoorsClosed},
      {2710, AllOff, 1, Quiet, DoorsClosed}}},
    {"FramesExactlyAtTheMoments",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1019, AllOff, 0, Quiet, DoorsOpening},
      {1020, "10000000", 0, Quiet, DoorsOpening},
      {1499, AllOn, 0, Quiet, DoorsOpening},
      {1500, AllOn, 0, Quiet, DoorsOpen, Close},
      {1510, AllOn, 0, Announce, DoorsClosing},
      {2071, "10011100", 0, Quiet, DoorsClosing},
      {2072, "10001100", 0, Quiet, DoorsClosing},
      {2199, AllOff, 0, Quiet, DoorsClosing},
      {2200, AllOff, 1, Chime, DoorsClosed}}},
    {"ReopenedWhileClosing",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1500, AllOn, 0, Quiet, DoorsOpen},
      {2000, AllOn, 0, Quiet, DoorsOpen, Close},
      {2010, AllOn, 0, Announce, DoorsClosing},
      {2400, "10111110", 0, Quiet, DoorsClosing, Open},
      {2410, "10111110", 0, Quiet, DoorsClosing},
      {2450, "10011110", 0, Quiet, DoorsClosing},
      {2660, AllOff, 0, Quiet, DoorsClosing},
      {2700, AllOff, 1, Chime, DoorsClosed},
      {3000, AllOff, 1, Quiet, DoorsClosed, Close},
      {3010, AllOff, 1, Announce, DoorsClosed},
      {3800, AllOff, 1, Quiet, DoorsClosed, Open},
      {3810, AllOff, 0, Quiet, DoorsOpening},
      {3820, "10000000", 0, Quiet, DoorsOpening},
      {4300, AllOn, 0, Quiet, DoorsOpen}}},
    {"ClosedWhileOpening",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1200, "11000011", 0, Quiet, DoorsOpening, Close},
      {1210, "11000011", 0, Announce, DoorsOpening},
      {1500, AllOn, 0, Quiet, DoorsOpen},
      {2300, AllOn, 0, Quiet, DoorsOpen, Open},
      {2310, AllOn, 0, Quiet, DoorsOpen},
      {2400, AllOn, 0, Quiet, DoorsOpen, Close},
      {2410, AllOn, 0, Announce, DoorsClosing},
      {2700, "10111111", 0, Quiet, DoorsClosing},
      {3100, AllOff, 1, Chime, DoorsClosed}}},
    {"SeveralClosesAndSeveralOpens",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1500, AllOn, 0, Quiet, DoorsOpen},
      {2000, AllOn, 0, Quiet, DoorsOpen, Close},
      {2010, AllOn, 0, Announce, DoorsClosing},
      {2200, AllOn, 0, Quiet, DoorsClosing, Close},
      {2210, AllOn, 0, Quiet, DoorsClosing},
      {2300, "10111111", 0, Quiet, DoorsClosing},
      {2690, AllOff, 0, Quiet, DoorsClosing},
      {2700, AllOff, 1, Chime, DoorsClosed},
      {2800, AllOff, 1, Quiet, DoorsClosed, Close},
      {2810, AllOff, 1, Quiet, DoorsClosed},
      {3000, AllOff, 1, Quiet, DoorsClosed, Open},
      {3010, AllOff, 0, Quiet, DoorsOpening},
      {3200, "11000011", 0, Quiet, DoorsOpening, Open},
      {3210, "11000011", 0, Quiet, DoorsOpening},
      {3490, AllOn, 0, Quiet, DoorsOpening},
      {3500, AllOn, 0, Quiet, DoorsOpen},
      {4000, AllOn, 0, Quiet, DoorsOpen, Close},
      {4010, AllOn, 0, Announce, DoorsClosing}}},
    {"FramesJumpingPastTheDeadlines",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {.time = 1600, .lamps = AllOn, .doorClosedLamp = 0, .sounds = Quiet, .state = DoorsOpen,
       .after = Close, .jump = true},
      {.time = 2400, .lamps = AllOff, .doorClosedLamp = 1, .sounds = Both, .state = DoorsClosed,
       .jump = true},
      {2410, AllOff, 1, Quiet, DoorsClosed}}},
    {"ClockSetBackDuringTheSequences",
     {{1000, AllOff, 0, Quiet, DoorsClosed, Open},
      {1300, "11100111", 0, Quiet, DoorsOpening},
      {500, "11100111", 0, Quiet, DoorsOpening},
      {1490, AllOn, 0, Quiet, DoorsOpening},
      {1500, AllOn, 0, Quiet, DoorsOpen, Close},
      {1510, AllOn, 0, Announce, DoorsClosing},
      {1800, "10111111", 0, Quiet, DoorsClosing},
      {1300, "10111111", 0, Quiet, DoorsClosing, Open},
      {1310, "10111111", 0, Quiet, DoorsClosing},
      {1850, "10111110", 0, Quiet, DoorsClosing},
      {2190, AllOff, 0, Quiet, DoorsClosing},
      {2200, AllOff, 1, Chime, DoorsClosed}}},
    // Near the end of the clock the deadline sums wrap; the sequence then ends
    // in the next frame with every lamp in its final state.
    {"DeadlinesWrapAtTheEndOfTheClock",
     {{.time = 2147480000, .lamps = AllOff, .doorClosedLamp = 0, .sounds = Quiet,
       .state = DoorsClosed, .after = Open, .jump = true},
      {2147480500, AllOn, 0, Quiet, DoorsOpen, Close},
      {2147480510, AllOn, 0, Announce, DoorsClosing},
      {2147481200, AllOff, 1, Chime, DoorsClosed, Open},
      {2147481210, AllOff, 0, Quiet, DoorsOpening},
      {2147481700, AllOn, 0, Quiet, DoorsOpen},
      {2147483000, AllOn, 0, Quiet, DoorsOpen, Close},
      {2147483010, AllOff, 1, Both, DoorsClosed},
      {2147483200, AllOff, 1, Quiet, DoorsClosed, Open},
      {2147483210, AllOn, 0, Quiet, DoorsOpen},
      {2147483640, AllOn, 0, Quiet, DoorsOpen}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Doors, DoorSequence, ::testing::ValuesIn(DoorCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Before and at the first frame.

TEST(DoorsAtLoad, FirstFrameSendsTheLoadValues) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 0);
    EXPECT_EQ(CarDoorLamps(h), AllOff);
    EXPECT_EQ(h.panel[PanelIndex(PanelDoorClosedLamp)], 0);
    EXPECT_EQ(h.sound[SoundIndex(DoorClosedChimeSound)], SoundLoop);
    EXPECT_EQ(AnnouncementsWith(h, SoundStop), 9);
    h.Frame(0.0F, 10);
    EXPECT_EQ(h.sound[SoundIndex(DoorClosedChimeSound)], SoundContinue);
    EXPECT_EQ(AnnouncementsWith(h, SoundContinue), 9);
}

TEST(DoorsAtLoad, CloseBeforeAnyOpenAnnouncesAndChangesNoLamp) {
    Harness h;
    h.Start();
    cabatc::DoorClose(h.s);
    h.Frame(0.0F, 0);
    EXPECT_EQ(AnnouncementsWith(h, SoundPlayOnce), 1);
    EXPECT_EQ(AnnouncementsWith(h, SoundStop), 8);
    EXPECT_EQ(h.sound[SoundIndex(DoorClosedChimeSound)], SoundLoop);
    for (int32_t t = 10; t <= 1000; t += 10) {
        h.Frame(0.0F, t);
        ASSERT_EQ(CarDoorLamps(h), AllOff) << "frame at " << t;
        ASSERT_EQ(h.panel[PanelIndex(PanelDoorClosedLamp)], 0) << "frame at " << t;
        ASSERT_EQ(h.sound[SoundIndex(DoorClosedChimeSound)], SoundContinue) << "frame at " << t;
    }
    EXPECT_EQ(h.s.DoorSequenceState, DoorsClosed);
}

struct FirstFrameCase {
    int32_t time;
    const char* lamps;
    int32_t state;
};

std::ostream& operator<<(std::ostream& out, const FirstFrameCase& c) { return out << "first frame at " << c.time; }

class OpenBeforeTheFirstFrame : public ::testing::TestWithParam<FirstFrameCase> {};

// The open takes the clock as 0, so the lamp-on sequence ends at 500.
TEST_P(OpenBeforeTheFirstFrame, CountsFromTimeZero) {
    Harness h;
    h.Start();
    cabatc::DoorOpen(h.s);
    h.Frame(0.0F, GetParam().time);
    EXPECT_EQ(CarDoorLamps(h), GetParam().lamps);
    EXPECT_EQ(h.s.DoorSequenceState, GetParam().state);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Doors, OpenBeforeTheFirstFrame,
                         ::testing::Values(
                             FirstFrameCase{.time = 0, .lamps = AllOff, .state = DoorsOpening},
                             FirstFrameCase{.time = 20, .lamps = "10000000", .state = DoorsOpening},
                             FirstFrameCase{.time = 499, .lamps = AllOn, .state = DoorsOpening},
                             FirstFrameCase{.time = 500, .lamps = AllOn, .state = DoorsOpen},
                             FirstFrameCase{.time = 5000, .lamps = AllOn, .state = DoorsOpen}));
// clang-format on

// ---------------------------------------------------------------------------
// The announcement choice, with the generator's state set in the record.

// The generator's state before the step that leads to `state`.
constexpr uint32_t StateBefore(uint32_t state) {
    uint32_t inverse = 214013U;  // correct to 3 bits; each round doubles that
    for (int round = 0; round < 5; ++round) {
        inverse *= 2U - 214013U * inverse;
    }
    return (state - 2531011U) * inverse;
}

// A state whose next draw yields r.
constexpr uint32_t StateDrawing(int32_t r) { return StateBefore(static_cast<uint32_t>(r) << 16U); }
static_assert(StateDrawing(0) == 0xA170F641U && StateDrawing(32767) == 0xF01BF641U);

struct ChoiceCase {
    int32_t r;             // the draw
    int32_t announcement;  // k of the announcement played
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) {
    return out << "r " << c.r << " announcement " << c.announcement;
}

class AnnouncementChoiceFromDraw : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AnnouncementChoiceFromDraw, PlaysTheAnnouncementDrawn) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 0);
    h.s.RandomState = StateDrawing(GetParam().r);
    cabatc::DoorClose(h.s);
    h.Frame(0.0F, 10);
    for (int k = 0; k < AnnouncementCount; ++k) {
        EXPECT_EQ(h.sound[SoundMap[AnnouncementSound + k].index],
                  k == GetParam().announcement ? SoundPlayOnce : SoundContinue)
            << "sound index " << SoundMap[AnnouncementSound + k].index;
    }
}

// k steps up where 9r reaches the next multiple of 32768.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Doors, AnnouncementChoiceFromDraw,
                         ::testing::Values(ChoiceCase{.r = 0, .announcement = 0},
                                           ChoiceCase{.r = 3640, .announcement = 0},
                                           ChoiceCase{.r = 3641, .announcement = 1},
                                           ChoiceCase{.r = 7281, .announcement = 1},
                                           ChoiceCase{.r = 7282, .announcement = 2},
                                           ChoiceCase{.r = 29127, .announcement = 7},
                                           ChoiceCase{.r = 29128, .announcement = 8},
                                           ChoiceCase{.r = 32767, .announcement = 8}));
// clang-format on

// The draws of three closes yield 23887, 28699 and 32767 (announcements 6, 7
// and 8): the second close plays nothing but still takes its draw.
TEST(DoorAnnouncements, EveryCloseDraws) {
    Harness h;
    h.Start();
    h.Frame(0.0F, 0);
    h.s.RandomState = StateBefore(StateBefore(StateDrawing(32767)));
    cabatc::DoorClose(h.s);
    h.Frame(0.0F, 10);
    EXPECT_EQ(h.sound[SoundMap[AnnouncementSound + 6].index], SoundPlayOnce);
    cabatc::DoorClose(h.s);
    h.Frame(0.0F, 20);
    EXPECT_EQ(AnnouncementsWith(h, SoundContinue), 9);
    cabatc::DoorOpen(h.s);
    cabatc::DoorClose(h.s);
    h.Frame(0.0F, 30);
    EXPECT_EQ(h.sound[SoundMap[AnnouncementSound + 8].index], SoundPlayOnce);
    EXPECT_EQ(AnnouncementsWith(h, SoundPlayOnce), 1);
}

}  // namespace
}  // namespace cabatc::test
