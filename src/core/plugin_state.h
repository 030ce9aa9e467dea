// The plug-in's whole memory: one record, created with its load-time values.
#pragma once

#include <cstdint>

#include "core/layout_plan.h"
#include "plugin_contract.h"
#include "settings.h"

namespace cabatc {

// Every field keeps the name and meaning that the step lists of its
// subsystem give it, grouped by subsystem. The sound commands are the one
// exception to that grouping: they stand as one array in sound-map order,
// element SignalAlarmSound for the field of that name, AnnouncementSound + k
// for announcement k, so that the frame's output sends and resets them by
// the map. Default member initializers are the load-time values, so
// `PluginState{}` is a freshly loaded library and the static instance needs
// no start-up code.
struct PluginState {
    // Host boundary
    int32_t MaxServiceNotch = 0;
    int32_t EmergencyNotch = 0;
    int32_t Initialized = 0;
    float Speed = 0.0F;
    int32_t Time = 0;
    int32_t PowerNotch = 0;
    int32_t BrakeNotch = 0;
    int32_t ReverserPosition = 0;
    uint32_t RandomState = 1;  // the generator's state before the first seeding

    // Where the outputs go and which numbers the keys and beacon types are:
    // the settings file's, read at Load, or the built-in layout.
    LayoutPlan Settings = PlanLayout(BuiltInLayout());
    int32_t CustomLayout = 0;  // Settings differs from the built-in layout

    // The handle command that the frame returns, with ReverserPosition: the
    // brake intervention writes BrakeOutput, the frame's start PowerOutput.
    int32_t BrakeOutput = 0;
    int32_t PowerOutput = 0;

    // Speed codes and signal alarm
    int32_t AtcPowered = 0;
    int32_t AtcIndication = IndicationOutOfService;
    int32_t IndicationMemory = IndicationOutOfService;
    int32_t AtcSpeedLimit = 0;
    int32_t SignalAspect = ClearAspect;
    int32_t PreviousSignalAspect = ClearAspect;
    int32_t SignalAlarmActive = 0;

    // Brake intervention and speed check
    int32_t AtcBrakeDemand = 0;
    int32_t AtcBrakeAlarmOn = 0;
    int32_t SpeedCheckActive = 0;
    int32_t SpeedCheckLimit = 0;

    // ATC keys and power buzzer
    int32_t AtcSwitchHeld = 0;
    int32_t PowerBuzzerActive = 0;

    // Wiper
    int32_t WiperMode = 0;
    int32_t WiperRunning = 0;
    int32_t WiperDirection = 0;
    int32_t WiperPosition = 0;
    int32_t WiperSweepStart = 0;
    int32_t WiperNextSweep = 0;

    // Doors. The car door lamps hold 0 or 1 as 32-bit values, the width
    // that the panel takes them in.
    int32_t DoorSequenceState = 3;
    int32_t DoorCloseCount = 0;
    int32_t LampOnDeadline = 0;
    int32_t LampOffDeadline = 0;
    int32_t CarDoorLamp[CarCount] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t DoorClosedLamp = 0;

    // Brake lamps
    uint8_t BrakeLamp = 0;
    uint8_t BrakeLampArmed = 0;
    int32_t BrakeLampSwitchTime = 0;
    uint8_t BcPressureLamp = 0;

    // The sixteen sound commands. The stop-signal alarm, the alarm reset, the
    // power buzzer, its end sound and the door-closed chime load as 0, the
    // value of SoundLoop.
    // clang-format off
    int32_t SoundCommand[SoundOutputCount] = {
        SoundLoop,                                     // SignalAlarmSound
        SoundLoop,                                     // AlarmResetSound
        SoundStop,                                     // IndicationChimeSound
        SoundStop,                                     // AtcBrakeAlarmSound
        SoundLoop,                                     // PowerBuzzerSound
        SoundLoop,                                     // PowerBuzzerEndSound
        SoundLoop,                                     // DoorClosedChimeSound
        SoundStop, SoundStop, SoundStop, SoundStop, SoundStop,
        SoundStop, SoundStop, SoundStop, SoundStop,    // AnnouncementSound + 0 to 8
    };
    // clang-format on

    // Field by field, so that tests and tools can tell whether a call left the state alone.
    friend bool operator==(const PluginState&, const PluginState&) = default;
};

}  // namespace cabatc
