// The names the CSV route reader knows besides those of the commands it takes
// (the commands read past on purpose, the options, the directives), and the
// text helpers of the reader: full-width characters, the shown excerpt of a
// text, track positions, lengths, times and the aspects of a signal type. For
// route_file.cpp and its neighbours in tools/route only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabatc::route::detail {

// The commands of the format that the drive reads past on purpose, as the
// format's documentation writes them: what draws the line and what sounds
// along it, the geometry, the timetable, and the safety systems of other
// plug-ins. Anything else is no command of the format.
// clang-format off
inline constexpr std::string_view ReadPastCommands[] = {
    "Options.BlockLength", "Options.ObjectVisibility", "Options.CantBehavior", "Options.FogBehavior",
    "Options.CompatibleTransparencyMode", "Options.EnableBveTsHacks",
    "Route.Comment", "Route.Image", "Route.Timetable", "Route.Gauge", "Route.Signal", "Route.RunInterval",
    "Route.AccelerationDueToGravity", "Route.Elevation", "Route.Temperature", "Route.Pressure",
    "Route.DisplaySpeed", "Route.LoadingScreen", "Route.StartTime", "Route.DynamicLight", "Route.AmbientLight",
    "Route.DirectionalLight", "Route.LightDirection", "Route.InitialViewPoint",
    "Train.Folder", "Train.File", "Train.Run", "Train.Rail", "Train.Flange", "Train.Timetable", "Train.Gauge",
    "Train.Interval", "Train.Velocity",
    "Structure.Rail", "Structure.Beacon", "Structure.Pole", "Structure.Ground", "Structure.WallL",
    "Structure.WallR", "Structure.DikeL", "Structure.DikeR", "Structure.FormL", "Structure.FormR",
    "Structure.FormCL", "Structure.FormCR", "Structure.RoofL", "Structure.RoofR", "Structure.RoofCL",
    "Structure.RoofCR", "Structure.CrackL", "Structure.CrackR", "Structure.FreeObj", "Structure.Weather",
    "Texture.Background", "Cycle.Ground", "Cycle.Rail", "Signal",
    // Rails and geometry.
    "Track.RailStart", "Track.Rail", "Track.RailType", "Track.RailEnd", "Track.Accuracy", "Track.Adhesion",
    "Track.Pitch", "Track.Curve", "Track.Turn", "Track.Height", "Track.Switch", "Track.SwitchT",
    "Track.PlayerPath", "Track.RailLimit", "Track.RailBuffer",
    // Objects.
    "Track.FreeObj", "Track.Wall", "Track.WallEnd", "Track.Dike", "Track.DikeEnd", "Track.Pole", "Track.PoleEnd",
    "Track.Crack", "Track.Ground",
    // Platforms.
    "Track.Form",
    // Signals' relays and the ATS-P system's own speed patterns.
    "Track.Relay", "Track.Pattern", "Track.PLimit",
    // Backgrounds, fog, light, weather, markers, other trains and sounds.
    "Track.Back", "Track.Fog", "Track.Brightness", "Track.AmbientLight", "Track.DirectionalLight",
    "Track.LightDirection", "Track.DynamicLight", "Track.Rain", "Track.Snow", "Track.Marker", "Track.TextMarker",
    "Track.PointOfInterest", "Track.POI", "Track.Destination", "Track.PreTrain", "Track.Announce",
    "Track.Doppler", "Track.MicSound", "Track.HornBlow", "Track.Buffer",
};
// clang-format on

// The options, which take effect where they are written.
inline constexpr std::string_view OptionCommands[] = {"Options.UnitOfLength", "Options.UnitOfSpeed",
                                                      "Options.SectionBehavior"};

// The preprocessing directives, which only a misspelt one reaches the reader
// as a command: for its "did you mean".
inline constexpr std::string_view Directives[] = {"$Include", "$Chr",    "$Rnd",  "$Sub",
                                                  "$If",      "$ElseIf", "$Else", "$EndIf"};

// Characters that look like the format's punctuation or digits in a Japanese
// editor's full-width forms, U+FF00 + the byte after EF BC in UTF-8.
struct FullWidth {
    unsigned char first;  // the range of that third byte
    unsigned char last;
    const char* what;
    const char* rule;
};

// clang-format off
inline constexpr FullWidth FullWidthForms[] = {
    {0x9B, 0x9B, "full-width semicolon", "arguments are separated by ';'"},
    {0x8C, 0x8C, "full-width comma", "expressions are separated by ','"},
    {0x88, 0x89, "full-width parenthesis", "arguments are enclosed in '(' and ')'"},
    {0x90, 0x99, "full-width digit", "numbers are written with the digits 0 to 9"},
};
// clang-format on

using FullWidthSeen = std::array<bool, std::size(FullWidthForms)>;

// Described with their definitions in route_commands.cpp.
std::vector<std::string> FullWidthIn(std::string_view text, bool semicolonsOnly, FullWidthSeen& seen);
std::string Shown(std::string_view text);
bool LooksLikePosition(std::string_view text);
std::optional<double> ParseLength(std::string_view text, const std::vector<double>& units);
std::optional<double> ParseTime(std::string_view text);
std::optional<std::vector<int32_t>> SignalAspects(int32_t type);

}  // namespace cabatc::route::detail
