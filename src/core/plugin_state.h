// The plug-in's whole memory: one record, created with its load-time values.
#pragma once

#include <cstdint>

namespace cabatc {

// Sound commands, written as int32 to a sound index.
inline constexpr int32_t SoundStop = -10000;
inline constexpr int32_t SoundLoop = 0;
inline constexpr int32_t SoundPlayOnce = 1;
inline constexpr int32_t SoundContinue = 2;

inline constexpr int CarCount = 8;
inline constexpr int AnnouncementCount = 9;

// Default member initializers are the load-time values, so `PluginState{}`
// is a freshly loaded library and the static instance needs no start-up code.
// Fields that go to neighbouring panel indexes, and the two outputs that lead
// the returned handle command, stand side by side: the frame's output then
// moves them in pairs.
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
    int32_t BrakeOutput = 0;  // the brake intervention's, ahead of PowerOutput as in HandleCommand
    int32_t PowerOutput = 0;
    uint32_t RandomState = 1;  // the generator's state before the first seeding

    // Speed codes and signal alarm
    int32_t AtcIndication = 12;
    int32_t IndicationMemory = 12;
    int32_t AtcSpeedLimit = 0;
    int32_t SignalAspect = 4;
    int32_t PreviousSignalAspect = 4;
    int32_t SignalAlarmActive = 0;  // panel 16, then AtcPowered on 17
    int32_t AtcPowered = 0;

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
    int32_t WiperSweepStart = 0;
    int32_t WiperNextSweep = 0;
    int32_t WiperPosition = 0;  // panel 10, then DoorClosedLamp on 11

    // Doors
    int32_t DoorClosedLamp = 0;
    int32_t DoorSequenceState = 3;
    int32_t DoorCloseCount = 0;
    int32_t LampOnDeadline = 0;
    int32_t LampOffDeadline = 0;
    uint8_t CarDoorLamp[CarCount] = {0, 0, 0, 0, 0, 0, 0, 0};

    // Brake lamps
    uint8_t BrakeLamp = 0;
    uint8_t BrakeLampArmed = 0;
    uint8_t BcPressureLamp = 0;
    int32_t BrakeLampSwitchTime = 0;

    // The sixteen sound commands stand together, in sound-map order, so that
    // the end of every frame can reset them as one block.
    int32_t SignalAlarmSound = SoundLoop;
    int32_t AlarmResetSound = SoundLoop;
    int32_t IndicationChimeSound = SoundStop;
    int32_t AtcBrakeAlarmSound = SoundStop;
    int32_t PowerBuzzerSound = SoundLoop;
    int32_t PowerBuzzerEndSound = SoundLoop;
    int32_t DoorClosedChimeSound = SoundLoop;
    int32_t AnnouncementSound[AnnouncementCount] = {SoundStop, SoundStop, SoundStop,
                                                    SoundStop, SoundStop, SoundStop,
                                                    SoundStop, SoundStop, SoundStop};

    // Field by field, so that tests and tools can tell whether a call left the state alone.
    friend bool operator==(const PluginState&, const PluginState&) = default;
};

}  // namespace cabatc
