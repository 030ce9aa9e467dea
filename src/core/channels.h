// The panel and sound channel maps: the indexes that the train's panel and
// sound data must follow.
#pragma once

namespace cabatc {

inline constexpr int PanelUnused0 = 0;  // indexes 0 to 2 always carry 0
inline constexpr int PanelIndication = 3;
inline constexpr int PanelIndicationRepeat = 4;  // the same code again
inline constexpr int PanelWiperPosition = 10;
inline constexpr int PanelDoorClosedLamp = 11;
inline constexpr int PanelBrakeLamp = 13;
inline constexpr int PanelBcPressureLamp = 14;
inline constexpr int PanelSignalAlarm = 16;
inline constexpr int PanelAtcPowered = 17;
inline constexpr int PanelCarDoorLamp0 = 21;  // car i on 21 + i

inline constexpr int SoundIndexSignalAlarm = 0;
inline constexpr int SoundIndexAlarmReset = 1;
inline constexpr int SoundIndexIndicationChime = 2;
inline constexpr int SoundIndexAtcBrakeAlarm = 3;
inline constexpr int SoundIndexPowerBuzzer = 7;
inline constexpr int SoundIndexPowerBuzzerEnd = 8;
inline constexpr int SoundIndexDoorClosedChime = 199;
inline constexpr int SoundIndexAnnouncement0 = 200;  // announcement k on 200 + k

// Every index that a frame writes, for hosts and tools that check the maps.
inline constexpr int PanelChannels[] = {0, 1, 2, 3, 4, 10, 11, 13, 14, 16,
                                        17, 21, 22, 23, 24, 25, 26, 27, 28};
inline constexpr int SoundChannels[] = {0, 1, 2, 3, 7, 8, 199, 200,
                                        201, 202, 203, 204, 205, 206, 207, 208};

// The host's arrays must hold at least these many elements.
inline constexpr int PanelArrayMinimum = 29;
inline constexpr int SoundArrayMinimum = 209;

}  // namespace cabatc
