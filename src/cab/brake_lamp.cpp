#include "cab/brake_lamp.h"

#include "core/arithmetic.h"

namespace cabatc {

void BrakeLampStep(PluginState& s, float bcPressure) {
    // A service notch of 2 or more at speed; the emergency notch does not count.
    const bool condition =
        s.BrakeOutput > 1 && s.BrakeOutput != s.EmergencyNotch && Kmh(s.Speed) >= BrakeLampMinimumSpeed;
    if (condition) {
        if (s.BrakeLampArmed == 0) {
            s.BrakeLampArmed = 1;
            s.BrakeLampSwitchTime = WrapAdd(s.Time, BrakeLampOnDelayMs);
        }
    } else if (s.BrakeLampArmed == 1) {
        s.BrakeLampArmed = 0;
        s.BrakeLampSwitchTime = WrapAdd(s.Time, BrakeLampOffDelayMs);
    }
    if (s.BrakeLampSwitchTime < s.Time) {
        s.BrakeLamp = s.BrakeLampArmed;
    }
    // Neutral forces the lamp off and disarms without touching the switch time.
    if (s.ReverserPosition == 0) {
        s.BrakeLamp = 0;
        s.BrakeLampArmed = 0;
    }
    s.BcPressureLamp = static_cast<uint8_t>(static_cast<double>(bcPressure) > BcPressureLampThreshold);
}

}  // namespace cabatc
