// The layout of a trace (docs/trace.md): its header lines, and for every kind
// of call line the position of each word, counted from 0 with the log's line
// number. The replay hosts write their lines by these positions and
// cabatc-trace-compare reads them back by the same, so the two cannot drift
// apart. Only C headers here: the Windows replay hosts include this without a
// C++ standard library.
#pragma once

#include "plugin_contract.h"

namespace cabatc::trace {

inline constexpr const char* FormatName = "cabatc-trace";
inline constexpr int FormatVersion = 1;
inline constexpr const char* PanelIndexesName = "panel-indexes";
inline constexpr const char* SoundIndexesName = "sound-indexes";

// The lines: the format, the two channel lists, one line per call, the end line.
inline constexpr int FormatLine = 0;
inline constexpr int PanelIndexesLine = 1;
inline constexpr int SoundIndexesLine = 2;
inline constexpr int FirstCallLine = 3;

// A channel list: its name, then the map's indexes in map order.
inline constexpr int FirstIndexWord = 1;

// Every call line: LINE NAME ...
inline constexpr int LineNumberWord = 0;
inline constexpr int CallNameWord = 1;
inline constexpr int FirstArgumentWord = 2;

// What an array passed as a null pointer shows for each of its values.
inline constexpr const char* NotPassed = "-";
// What an output shows that the host's settings file sets to none: the
// library writes it nowhere.
inline constexpr const char* NotInLayout = "none";

// LINE GetPluginVersion = VERSION
struct VersionLine {
    static constexpr int ResultMark = 2;
    static constexpr int Version = 3;
    static constexpr int Words = 4;
};

// LINE SetVehicleSpec N A B C D: all five fields of the record.
struct VehicleSpecLine {
    static constexpr int FirstField = 2;
    static constexpr int Fields = 5;
    static constexpr int Words = FirstField + Fields;
};

// LINE Initialize CODE seed BEFORE AFTER: the calendar-time window in which
// the plug-in seeded its generator.
struct InitializeLine {
    static constexpr int StartCode = 2;
    static constexpr int SeedMark = 3;
    static constexpr int SeedBefore = 4;
    static constexpr int SeedAfter = 5;
    static constexpr int Words = 6;
};
inline constexpr const char* SeedMarkText = "seed";

// LINE Elapse SPEED TIME PRESSURE = BRAKE POWER REVERSER CONSTANTSPEED
//     panel P... sound S...
// with the panel and sound values in map order.
struct ElapseLine {
    static constexpr int Speed = 2;
    static constexpr int Time = 3;
    static constexpr int Pressure = 4;
    static constexpr int ResultMark = 5;
    static constexpr int Brake = 6;
    static constexpr int Power = 7;
    static constexpr int Reverser = 8;
    static constexpr int ConstantSpeed = 9;
    static constexpr int PanelMark = 10;
    static constexpr int FirstPanelValue = 11;
    static constexpr int SoundMark = FirstPanelValue + PanelOutputCount;
    static constexpr int FirstSoundValue = SoundMark + 1;
    static constexpr int Words = FirstSoundValue + SoundOutputCount;

    static constexpr int PanelValue(PanelOutput output) { return FirstPanelValue + output; }
    static constexpr int SoundValue(SoundOutput output) { return FirstSoundValue + output; }
};
inline constexpr const char* ResultMarkText = "=";
inline constexpr const char* PanelMarkText = "panel";
inline constexpr const char* SoundMarkText = "sound";

// LINE SetBeaconData TYPE SIGNAL DISTANCE OPTIONAL
struct BeaconLine {
    static constexpr int Type = 2;
    static constexpr int Signal = 3;
    static constexpr int Distance = 4;
    static constexpr int Optional = 5;
    static constexpr int Words = 6;
};

// Any other call: LINE NAME, or LINE NAME N for a call with one argument.
struct PlainLine {
    static constexpr int Argument = 2;
    static constexpr int Words = 2;
    static constexpr int WordsWithArgument = 3;
};

// end calls CALLS frames FRAMES: the calls made into the library (a Reload is
// none) and the frames among them. A trace without it is incomplete.
struct EndLine {
    static constexpr int Mark = 0;
    static constexpr int CallsMark = 1;
    static constexpr int Calls = 2;
    static constexpr int FramesMark = 3;
    static constexpr int Frames = 4;
    static constexpr int Words = 5;
};
inline constexpr const char* EndMarkText = "end";
inline constexpr const char* CallsMarkText = "calls";
inline constexpr const char* FramesMarkText = "frames";

// The longest call line.
inline constexpr int MaxWords = ElapseLine::Words;

}  // namespace cabatc::trace
