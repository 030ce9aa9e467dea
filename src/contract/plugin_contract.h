// Everything a host or a tool may know of the plug-in, each fact once: the
// interface version, start codes, sound commands, the panel and sound maps,
// the plug-in keys, the beacon types, the indication codes and the table that
// turns a code beacon into a code. Only C headers here: the Windows test
// hosts include this without a C++ standard library.
#pragma once

#include <stdint.h>

namespace cabatc {

inline constexpr int32_t PluginInterfaceVersion = 0x00020000;

// Start codes of Initialize; any other code leaves the ATC as it is.
inline constexpr int32_t StartServiceBrake = 0;
inline constexpr int32_t StartEmergencyBrake = 1;
inline constexpr int32_t StartHandlesRemoved = 2;
inline constexpr int StartUpCount = 3;  // the start-ups, numbered by their start codes
static_assert(StartServiceBrake == 0 && StartEmergencyBrake == 1 && StartHandlesRemoved == 2);

// The codes that a host hands Initialize for each start-up, in the order of
// the start codes above: the settings' [host] start_codes names a row. BVE 4
// hands the start codes themselves. openBVE hands -1 (safety system on,
// service brake), 0 (on, emergency brake) and 1 (off, emergency brake): the
// emergency-brake start-up is the one that leaves the ATC out of service,
// for the driver to switch in, and the off code the other such start-up.
enum StartCodeSet : int {
    Bve4StartCodes,
    OpenBveStartCodes,
    StartCodeSetCount,
};
struct HostStartCodes {
    const char* name;
    int32_t code[StartUpCount];
};
// clang-format off
inline constexpr HostStartCodes StartCodeSets[] = {
    {"bve4", {StartServiceBrake, StartEmergencyBrake, StartHandlesRemoved}},
    {"openbve", {-1, 0, 1}},
};
// clang-format on
static_assert(sizeof(StartCodeSets) / sizeof(StartCodeSets[0]) == StartCodeSetCount);

// The start-up that an Initialize code runs under a host's codes (`codes`,
// one per start-up, in the order of the start codes), or -1: any other code
// starts nothing. The plug-in starts up by this rule and the tools predict it.
constexpr int StartUpOfCode(const int32_t* codes, int32_t code) {
    for (int startUp = 0; startUp < StartUpCount; ++startUp) {
        if (codes[startUp] == code) {
            return startUp;
        }
    }
    return -1;
}

// Sound commands, written as int32 to a sound index.
inline constexpr int32_t SoundStop = -10000;
inline constexpr int32_t SoundLoop = 0;
inline constexpr int32_t SoundPlayOnce = 1;
inline constexpr int32_t SoundContinue = 2;

inline constexpr int CarCount = 8;
inline constexpr int AnnouncementCount = 9;

// One output of a channel map: where it goes, its name in settings and
// traces, and what it is.
struct Channel {
    int32_t index;
    const char* name;
    const char* label;
};

// The panel outputs in map order.
enum PanelOutput : int {
    PanelDark0,  // 0, 1 and 2 always carry 0
    PanelDark1,
    PanelDark2,
    PanelAtcCode,
    PanelAtcCodeRepeat,  // the same code again
    PanelWiper,
    PanelDoorClosedLamp,
    PanelBrakeLamp,
    PanelBcPressureLamp,
    PanelSignalAlarmLamp,
    PanelAtcInService,
    PanelCarDoor1,  // car i (1 to 8) on PanelCarDoor1 + i - 1
    PanelOutputCount = PanelCarDoor1 + CarCount,
};

// clang-format off
inline constexpr Channel PanelMap[PanelOutputCount] = {
    {0, "dark_0", "always 0"},
    {1, "dark_1", "always 0"},
    {2, "dark_2", "always 0"},
    {3, "atc_code", "ATC indication code"},
    {4, "atc_code_repeat", "ATC indication code"},
    {10, "wiper", "wiper arm position"},
    {11, "door_closed_lamp", "door-closed lamp"},
    {13, "brake_lamp", "brake lamp"},
    {14, "bc_pressure_lamp", "brake-cylinder pressure lamp"},
    {16, "signal_alarm_lamp", "stop-signal alarm lamp"},
    {17, "atc_in_service", "ATC in service"},
    {21, "car_door_1", "car door lamp 1"},
    {22, "car_door_2", "car door lamp 2"},
    {23, "car_door_3", "car door lamp 3"},
    {24, "car_door_4", "car door lamp 4"},
    {25, "car_door_5", "car door lamp 5"},
    {26, "car_door_6", "car door lamp 6"},
    {27, "car_door_7", "car door lamp 7"},
    {28, "car_door_8", "car door lamp 8"},
};
// clang-format on

// The sound outputs in map order, named after the command each carries.
enum SoundOutput : int {
    SignalAlarmSound,
    AlarmResetSound,
    IndicationChimeSound,
    AtcBrakeAlarmSound,
    PowerBuzzerSound,
    PowerBuzzerEndSound,
    DoorClosedChimeSound,
    AnnouncementSound,  // announcement k (0 to 8) on AnnouncementSound + k
    SoundOutputCount = AnnouncementSound + AnnouncementCount,
};

// clang-format off
inline constexpr Channel SoundMap[SoundOutputCount] = {
    {0, "signal_alarm", "stop-signal alarm"},
    {1, "alarm_reset", "alarm reset sound"},
    {2, "code_chime", "indication chime"},
    {3, "atc_brake_alarm", "ATC brake alarm"},
    {7, "power_buzzer", "power buzzer"},
    {8, "power_buzzer_end", "power buzzer end sound"},
    {199, "door_closed_chime", "door-closed chime"},
    {200, "announcement_1", "announcement 1"},
    {201, "announcement_2", "announcement 2"},
    {202, "announcement_3", "announcement 3"},
    {203, "announcement_4", "announcement 4"},
    {204, "announcement_5", "announcement 5"},
    {205, "announcement_6", "announcement 6"},
    {206, "announcement_7", "announcement 7"},
    {207, "announcement_8", "announcement 8"},
    {208, "announcement_9", "announcement 9"},
};
// clang-format on

// The wiper arm's position on PanelWiper: 0 at rest to this at the far end.
inline constexpr int32_t WiperFarEnd = 400;

constexpr int32_t PanelIndex(PanelOutput output) { return PanelMap[output].index; }
constexpr int32_t SoundIndex(SoundOutput output) { return SoundMap[output].index; }

// The output that a frame writes at this index, or -1 for an index outside the map.
constexpr int PanelOutputAt(int32_t index) {
    for (int output = 0; output < PanelOutputCount; ++output) {
        if (PanelMap[output].index == index) {
            return output;
        }
    }
    return -1;
}
constexpr int SoundOutputAt(int32_t index) {
    for (int output = 0; output < SoundOutputCount; ++output) {
        if (SoundMap[output].index == index) {
            return output;
        }
    }
    return -1;
}
constexpr bool IsPanelChannel(int32_t index) { return PanelOutputAt(index) >= 0; }
constexpr bool IsSoundChannel(int32_t index) { return SoundOutputAt(index) >= 0; }

// The host's arrays must hold at least these many elements.
inline constexpr int32_t PanelArrayMinimum = 29;
inline constexpr int32_t SoundArrayMinimum = 209;
static_assert(PanelMap[PanelOutputCount - 1].index == PanelArrayMinimum - 1);
static_assert(SoundMap[SoundOutputCount - 1].index == SoundArrayMinimum - 1);

// The announcement that a door close picks. The plug-in's generator is one
// 32-bit state that Initialize seeds with the calendar time in whole seconds
// and every door close steps once; each draw yields 0 to 32767, which picks
// one of the nine announcements.
inline constexpr uint32_t RandomMultiplier = 214013U;
inline constexpr uint32_t RandomIncrement = 2531011U;
inline constexpr int32_t RandomMax = 32767;
constexpr uint32_t NextRandomState(uint32_t state) { return state * RandomMultiplier + RandomIncrement; }
constexpr int32_t RandomDrawOf(uint32_t state) { return static_cast<int32_t>((state >> 16U) & 0x7FFFU); }
// Truncated toward zero: 0 to 8.
constexpr int32_t AnnouncementChoice(int32_t draw) {
    return static_cast<int32_t>(static_cast<double>(draw) / 32768.0 * 9.0);
}

// The plug-in keys: key indexes of KeyDown and KeyUp. Any other index does nothing.
inline constexpr int32_t AtcConfirmKey = 0;
inline constexpr int32_t WiperUpKey = 7;
inline constexpr int32_t WiperDownKey = 8;
inline constexpr int32_t AtcSwitchKey = 11;
inline constexpr int32_t HostKeyCount = 16;  // the host's plug-in keys are 0 to 15

// What a plug-in key does: one function per row of PluginKeys, in its order.
// A settings file may move a function to another key; its row's name is the
// setting's name.
enum KeyFunction : int {
    AtcConfirmFunction,
    WiperUpFunction,
    WiperDownFunction,
    AtcSwitchFunction,
    KeyFunctionCount,
};

struct PluginKey {
    int32_t index;
    const char* name;
    const char* label;
};
// clang-format off
inline constexpr PluginKey PluginKeys[] = {
    {AtcConfirmKey, "atc_confirm", "ATC confirmation"},
    {WiperUpKey, "wiper_up", "wiper up"},
    {WiperDownKey, "wiper_down", "wiper down"},
    {AtcSwitchKey, "atc_switch", "ATC switch"},
};
// clang-format on
static_assert(sizeof(PluginKeys) / sizeof(PluginKeys[0]) == KeyFunctionCount);
static_assert(PluginKeys[AtcConfirmFunction].index == AtcConfirmKey &&
              PluginKeys[WiperUpFunction].index == WiperUpKey && PluginKeys[WiperDownFunction].index == WiperDownKey &&
              PluginKeys[AtcSwitchFunction].index == AtcSwitchKey);

// Beacon types of SetBeaconData. Any other type does nothing.
inline constexpr int32_t CodeBeacon0 = 0;  // the three rows of the code-beacon table
inline constexpr int32_t CodeBeacon1 = 1;
inline constexpr int32_t CodeBeacon2 = 2;
inline constexpr int32_t SpeedCheckBeaconType = 5;  // Optional > 0 starts a check at that many km/h
inline constexpr int32_t SignalBeaconType = 6;      // Signal is the aspect; 0 rings the alarm

// What a beacon type does: one function per row of BeaconKinds, in its
// order. A settings file may move a function to another type; its row's name
// is the setting's name. The code beacons' functions follow each other in the
// order of the code-beacon table's rows.
enum BeaconFunction : int {
    CodeBeacon0Function,
    CodeBeacon1Function,
    CodeBeacon2Function,
    SpeedCheckFunction,
    SignalBeaconFunction,
    BeaconFunctionCount,
};

struct BeaconKind {
    int32_t type;
    const char* name;
    const char* label;
};
// clang-format off
inline constexpr BeaconKind BeaconKinds[] = {
    {CodeBeacon0, "code_beacon_0", "speed code"},
    {CodeBeacon1, "code_beacon_1", "speed code"},
    {CodeBeacon2, "code_beacon_2", "speed code"},
    {SpeedCheckBeaconType, "speed_check", "speed check"},
    {SignalBeaconType, "signal", "signal"},
};
// clang-format on
static_assert(sizeof(BeaconKinds) / sizeof(BeaconKinds[0]) == BeaconFunctionCount);
static_assert(BeaconKinds[CodeBeacon0Function].type == CodeBeacon0 &&
              BeaconKinds[CodeBeacon1Function].type == CodeBeacon1 &&
              BeaconKinds[CodeBeacon2Function].type == CodeBeacon2 &&
              BeaconKinds[SpeedCheckFunction].type == SpeedCheckBeaconType &&
              BeaconKinds[SignalBeaconFunction].type == SignalBeaconType);

constexpr bool IsCodeBeacon(int32_t type) { return type >= CodeBeacon0 && type <= CodeBeacon2; }
// Whether a beacon function is one of the code beacons', whatever type the
// layout gives it; its row of the code-beacon table is function - CodeBeacon0Function.
constexpr bool IsCodeBeaconFunction(int function) {
    return function >= CodeBeacon0Function && function <= CodeBeacon2Function;
}

// Signal aspects: 0 is the stop aspect; code beacons tell 0 to 4 apart.
inline constexpr int32_t StopAspect = 0;
inline constexpr int32_t ClearAspect = 4;

// Indication codes, shown on the panel's two code channels (3 and 4 are never shown).
inline constexpr int32_t IndicationNoRestriction = 0;
inline constexpr int32_t IndicationSwitchedOn = 1;
inline constexpr int32_t IndicationStop = 2;
inline constexpr int32_t Indication25 = 5;
inline constexpr int32_t Indication40 = 6;
inline constexpr int32_t Indication55 = 7;
inline constexpr int32_t Indication65 = 8;
inline constexpr int32_t Indication75 = 9;
inline constexpr int32_t Indication85 = 10;
inline constexpr int32_t Indication95 = 11;
inline constexpr int32_t IndicationOutOfService = 12;

inline constexpr int32_t UnrestrictedLimit = 250;  // km/h
inline constexpr int32_t LimitUnchanged = -1;      // the code keeps the limit in force

struct IndicationCode {
    int32_t code;
    int32_t limit;      // km/h set with the code, or LimitUnchanged
    const char* label;  // as the indicator shows it
    const char* meaning;
};
// clang-format off
inline constexpr IndicationCode IndicationCodes[] = {
    {IndicationNoRestriction, UnrestrictedLimit, "250", "no restriction, 250 km/h"},
    {IndicationSwitchedOn, LimitUnchanged, "on", "ATC switched on"},
    {IndicationStop, 0, "stop", "stop, 0 km/h"},
    {Indication25, 25, "25", "25 km/h"},
    {Indication40, 40, "40", "40 km/h"},
    {Indication55, 55, "55", "55 km/h"},
    {Indication65, 65, "65", "65 km/h"},
    {Indication75, 75, "75", "75 km/h"},
    {Indication85, 85, "85", "85 km/h"},
    {Indication95, 95, "95", "95 km/h"},
    {IndicationOutOfService, LimitUnchanged, "off", "out of service"},
};
// clang-format on

// The row of a code, or null for a code that is never shown.
constexpr const IndicationCode* FindIndicationCode(int32_t code) {
    for (const IndicationCode& row : IndicationCodes) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// The limit set with a code, or LimitUnchanged (also for a code never shown).
constexpr int32_t LimitOfCode(int32_t code) {
    for (const IndicationCode& row : IndicationCodes) {
        if (row.code == code) {
            return row.limit;
        }
    }
    return LimitUnchanged;
}

// What a code beacon of each type shows for the aspect in its Signal.
enum class BeaconCondition : uint8_t {
    Always,
    PreviousAspectDiffers,  // acts only if the aspect before the last change is not the beacon's Signal
};

struct CodeBeaconRow {
    BeaconCondition condition;
    int32_t code;
    bool resetsAlarm;  // also resets the stop-signal alarm
};

inline constexpr int CodeBeaconTypes = 3;
inline constexpr int CodeBeaconSignals = 5;  // aspects 0 to 4

// Row [type][signal]; the limit is the code's.
// clang-format off
inline constexpr CodeBeaconRow CodeBeaconTable[CodeBeaconTypes][CodeBeaconSignals] = {
    {
        {BeaconCondition::Always, IndicationStop, false},
        {BeaconCondition::Always, Indication25, false},
        {BeaconCondition::Always, Indication55, false},
        {BeaconCondition::Always, Indication85, false},
        {BeaconCondition::Always, IndicationNoRestriction, false},
    },
    {
        {BeaconCondition::Always, Indication25, false},
        {BeaconCondition::Always, Indication25, false},
        {BeaconCondition::PreviousAspectDiffers, Indication65, true},
        {BeaconCondition::PreviousAspectDiffers, Indication95, true},
        {BeaconCondition::Always, IndicationNoRestriction, true},
    },
    {
        {BeaconCondition::Always, Indication40, false},
        {BeaconCondition::Always, Indication40, false},
        {BeaconCondition::PreviousAspectDiffers, Indication75, true},
        {BeaconCondition::PreviousAspectDiffers, IndicationNoRestriction, true},
        {BeaconCondition::Always, IndicationNoRestriction, true},
    },
};
// clang-format on

}  // namespace cabatc
