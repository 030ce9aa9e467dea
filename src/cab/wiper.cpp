#include "cab/wiper.h"

#include "core/arithmetic.h"

namespace cabatc {

namespace {

// Travel since the stroke began, truncated toward zero; capped at a full
// stroke but not below, so a clock set back gives a negative travel.
int32_t StrokeTravel(const PluginState& s, double rate) {
    const double elapsed = static_cast<double>(WrapSub(s.Time, s.WiperSweepStart));
    const auto travel = static_cast<int32_t>(elapsed * rate);
    return travel > WiperStroke ? WiperStroke : travel;
}

// Exactly one branch per frame: the frame that ends a stroke shows its end
// position, and the next stroke moves from the following frame on.
void AdvanceStroke(PluginState& s, double rate, bool pauseAtRest) {
    if (s.WiperDirection == WiperOutward) {
        s.WiperPosition = StrokeTravel(s, rate);
        if (s.WiperPosition >= WiperStroke) {
            s.WiperDirection = WiperReturn;
            s.WiperSweepStart = s.Time;
        }
    } else if (s.WiperDirection == WiperReturn) {
        s.WiperPosition = WrapSub(WiperStroke, StrokeTravel(s, rate));
        if (s.WiperPosition <= 0) {
            s.WiperDirection = WiperOutward;
            if (pauseAtRest) {
                // The pause keeps the stroke clock; it follows the frames until the pause ends.
                s.WiperNextSweep = WrapAdd(s.Time, WiperPauseMs);
            } else {
                s.WiperSweepStart = s.Time;
            }
        }
    }
}

}  // namespace

void WiperUpPressed(PluginState& s) {
    switch (s.WiperMode) {
        case WiperOff:
            if (s.WiperRunning == 0) {
                s.WiperRunning = 1;
                s.WiperSweepStart = s.Time;
            }
            s.WiperMode = WiperIntermittent;
            break;
        case WiperIntermittent:
            s.WiperMode = WiperLow;
            break;
        case WiperLow:
            s.WiperMode = WiperHigh;
            break;
        default:
            break;
    }
}

void WiperDownPressed(PluginState& s) {
    switch (s.WiperMode) {
        case WiperIntermittent:
            if (s.WiperRunning == 1) {
                s.WiperRunning = 0;
            }
            s.WiperMode = WiperOff;
            break;
        case WiperLow:
            s.WiperMode = WiperIntermittent;
            break;
        case WiperHigh:
            s.WiperMode = WiperLow;
            break;
        default:
            break;
    }
}

void WiperStep(PluginState& s) {
    if (s.WiperRunning != 1 && s.WiperPosition <= 0) {
        return;  // off and at rest
    }
    // By mode; any other mode value does nothing.
    if (s.WiperMode == WiperIntermittent) {
        if (s.Time > s.WiperNextSweep) {
            AdvanceStroke(s, WiperSlowRate, true);
        } else {
            s.WiperSweepStart = s.Time;  // the pause goes on
        }
    } else if (s.WiperMode == WiperOff || s.WiperMode == WiperLow) {
        AdvanceStroke(s, WiperSlowRate, false);
    } else if (s.WiperMode == WiperHigh) {
        AdvanceStroke(s, WiperFastRate, false);
    }
}

}  // namespace cabatc
