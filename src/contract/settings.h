// The settings file: an INI file beside the plug-in that moves its panel and
// sound outputs, its keys and its beacon types. The plug-in and the tools
// read it with this one reader. No heap and no C++ standard library: the
// plug-in reads it at Load, and the Windows test hosts compile it as well.
//
//   [host]     array_size = 256 | 1024, start_codes = bve4 | openbve
//   [panel]    one setting per PanelMap name: an index below array_size, or none
//   [sound]    one setting per SoundMap name: the same
//   [keys]     one setting per PluginKeys name: 0 to 15, or none
//   [beacons]  one setting per BeaconKinds name: 0 to 2147483647, or none
//
// UTF-8 with an optional BOM, LF or CRLF line ends, blank lines, comment
// lines starting with ';' or '#', `[section]` headers, `name = value` lines
// with any spaces around the name, '=' and value. Section and setting names
// are case-insensitive ASCII; values are decimal integers or `none`, but
// start_codes takes a name of StartCodeSets, case-insensitive as well. A
// setting that is not given keeps its built-in value. Any fault refuses the
// whole file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin_contract.h"

namespace cabatc {

inline constexpr int32_t NoIndex = -1;  // `none`: the output is never written, the function never triggered

inline constexpr int32_t DefaultArraySize = 256;
inline constexpr int32_t ExtendedArraySize = 1024;  // hosts with extended arrays
inline constexpr size_t SettingsFileLimit = 65536;  // bytes; a larger file is refused

// Where every output goes and which number triggers every function; NoIndex
// for `none`.
struct Layout {
    int32_t arraySize;
    int32_t startCodes;  // a StartCodeSet: the codes the host hands Initialize
    int32_t panel[PanelOutputCount];
    int32_t sound[SoundOutputCount];
    int32_t key[KeyFunctionCount];
    int32_t beacon[BeaconFunctionCount];

    friend constexpr bool operator==(const Layout&, const Layout&) = default;
};

// The built-in layout: the contract's maps, keys and beacon types.
constexpr Layout BuiltInLayout() {
    Layout layout{};
    layout.arraySize = DefaultArraySize;
    layout.startCodes = Bve4StartCodes;
    for (int output = 0; output < PanelOutputCount; ++output) {
        layout.panel[output] = PanelMap[output].index;
    }
    for (int output = 0; output < SoundOutputCount; ++output) {
        layout.sound[output] = SoundMap[output].index;
    }
    for (int function = 0; function < KeyFunctionCount; ++function) {
        layout.key[function] = PluginKeys[function].index;
    }
    for (int function = 0; function < BeaconFunctionCount; ++function) {
        layout.beacon[function] = BeaconKinds[function].type;
    }
    return layout;
}

// The built-in layout held once, for the code that copies or compares it at
// run time; BuiltInLayout() is for constant expressions.
extern const Layout BuiltInTable;

// Whether a layout is the built-in one (a file may give every built-in value).
bool IsBuiltInLayout(const Layout& layout);

// The set of start codes that a layout runs: openBVE's where it names them,
// else BVE 4's.
constexpr int StartCodeSetIn(const Layout& layout) {
    return layout.startCodes == OpenBveStartCodes ? OpenBveStartCodes : Bve4StartCodes;
}
// Whether it writes and reads what the built-in layout does: its outputs,
// keys and beacon types, whatever its start codes.
bool HasBuiltInChannels(const Layout& layout);

// The function among `numbers` (one per function, NoIndex for none) that a
// key index or beacon type triggers, or -1: the one rule by which the plug-in
// dispatches its keys and beacons and the tools' hosts predict it. Compared
// unsigned, so negative numbers match nothing; NoIndex triggers nothing; the
// settings reader lets no two functions share a number.
constexpr int FunctionOfNumber(const int32_t* numbers, int count, int32_t number) {
    for (int function = 0; function < count; ++function) {
        if (numbers[function] != NoIndex && static_cast<uint32_t>(numbers[function]) == static_cast<uint32_t>(number)) {
            return function;
        }
    }
    return -1;
}

// One fault: the line it is on (1 for the first; 0 for the file as a whole,
// such as one over SettingsFileLimit) and what is wrong, as a NUL-terminated
// text without the path, e.g. "panel.wiper: 300 is not below array_size 256".
inline constexpr size_t SettingsFaultTextSize = 128;
struct SettingsFault {
    int32_t line;
    char text[SettingsFaultTextSize];
};

// The faults of one reading, in line order. Only the first MaxSettingsFaults
// are kept; `count` counts them all.
inline constexpr int MaxSettingsFaults = 16;
struct SettingsFaults {
    int count;
    SettingsFault fault[MaxSettingsFaults];
};

// Reads a settings file's whole text (`size` bytes, not NUL-terminated).
// Without a fault: sets `layout` and returns true. With any fault: sets
// `layout` to the built-in layout, lists the faults and returns false.
bool ReadSettings(const char* text, size_t size, Layout& layout, SettingsFaults& faults);

}  // namespace cabatc
