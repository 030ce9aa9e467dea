#include "cab/doors.h"

#include "core/arithmetic.h"
#include "core/random.h"

namespace cabatc {

namespace {

// How long before the sequence's deadline each car's lamp switches.
struct LampLead {
    int32_t off;  // before LampOffDeadline
    int32_t on;   // before LampOnDeadline
};
// clang-format off
constexpr LampLead LampTiming[CarCount] = {
    {40, 480}, {400, 400}, {250, 200}, {128, 100}, {100, 180}, {60, 250}, {200, 400}, {350, 300},
};
// clang-format on

}  // namespace

void DoorOpen(PluginState& s) {
    s.DoorCloseCount = 0;
    s.DoorClosedLamp = 0;
    if (s.DoorSequenceState == DoorsClosed) {
        s.DoorSequenceState = DoorsOpening;
        s.LampOnDeadline = WrapAdd(s.Time, LampOnSequenceMs);
    }
}

void DoorClose(PluginState& s) {
    s.DoorCloseCount = s.DoorCloseCount + 1;  // 0 or 2 before, so no overflow
    // Drawn on every close, so the sequence of picks does not depend on
    // whether an announcement plays.
    const int32_t k = AnnouncementChoice(DrawRandom(s));
    if (s.DoorCloseCount == 1) {
        s.SoundCommand[AnnouncementSound + k] = SoundPlayOnce;
    }
    s.DoorCloseCount = 2;
    if (s.DoorSequenceState == DoorsOpen) {
        s.LampOffDeadline = WrapAdd(s.Time, LampOffSequenceMs);
        s.DoorSequenceState = DoorsClosing;
    }
}

// Four blocks in this order, each testing the state the one before it left.
void DoorSequenceStep(PluginState& s) {
    // At rest, closed or open, no block has anything to do; closed is the commonest frame.
    if (s.DoorSequenceState == DoorsClosed || s.DoorSequenceState == DoorsOpen) {
        return;
    }
    if (s.LampOffDeadline <= s.Time && s.DoorSequenceState == DoorsClosing) {
        s.DoorSequenceState = DoorsJustClosed;
        s.SoundCommand[DoorClosedChimeSound] = SoundPlayOnce;
    }
    // The frame that ends a sequence leaves every lamp in its final state,
    // also when the deadline sum has wrapped and a lamp's moment with it.
    if (s.DoorSequenceState == DoorsClosing || s.DoorSequenceState == DoorsJustClosed) {
        for (int i = 0; i < CarCount; ++i) {
            if (s.DoorSequenceState == DoorsJustClosed || s.Time >= WrapSub(s.LampOffDeadline, LampTiming[i].off)) {
                s.CarDoorLamp[i] = 0;
            }
        }
    }
    if (s.DoorSequenceState == DoorsOpening) {
        for (int i = 0; i < CarCount; ++i) {
            if (s.Time >= s.LampOnDeadline || s.Time >= WrapSub(s.LampOnDeadline, LampTiming[i].on)) {
                s.CarDoorLamp[i] = 1;
            }
        }
        if (s.Time >= s.LampOnDeadline) {
            s.DoorSequenceState = DoorsOpen;
        }
    }
    if (s.DoorSequenceState == DoorsJustClosed) {
        s.DoorClosedLamp = 1;
        s.DoorSequenceState = DoorsClosed;
    }
}

}  // namespace cabatc
