#include "core/outputs.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace cabatc {

namespace {

// The built-in layout, taken from the contract's maps when the library is
// compiled, so that the frame writes through constants of its own.
constexpr Layout BuiltIn = BuiltInLayout();

// Outputs that a map sends to consecutive indexes, as runs: values held side
// by side in the record then go out as one copy per run.
// (cppcheck does not see the members read through CopyRuns' template argument.)
struct Run {
    size_t first;   // cppcheck-suppress unusedStructMember ; the first output, counted from the map's start
    int32_t index;  // cppcheck-suppress unusedStructMember ; where it goes
    size_t count;   // cppcheck-suppress unusedStructMember
};
template <size_t Count>
struct RunTable {
    Run run[Count];
    size_t count;
};
template <size_t Count>
constexpr RunTable<Count> RunsOf(const int32_t* indexes) {
    RunTable<Count> table{};
    for (size_t output = 0; output < Count; ++output) {
        const int32_t index = indexes[output];
        if (table.count > 0) {
            Run& last = table.run[table.count - 1];
            if (last.index + static_cast<int32_t>(last.count) == index) {
                ++last.count;
                continue;
            }
        }
        table.run[table.count++] = Run{output, index, 1};
    }
    return table;
}

constexpr RunTable<CarCount> CarDoorRuns = RunsOf<CarCount>(&BuiltIn.panel[PanelCarDoor1]);
constexpr RunTable<SoundOutputCount> SoundRuns = RunsOf<SoundOutputCount>(BuiltIn.sound);

// Copies `values` by the runs. Every run is taken on its own when the library
// is compiled, so each copy has a fixed size and becomes a few plain moves.
template <const auto& Runs, size_t... R>
// NOLINTNEXTLINE(readability-non-const-parameter): the copies write through `to`
void CopyRuns(int32_t* __restrict to, const int32_t* values, std::index_sequence<R...> /*runs*/) {
    (std::memcpy(&to[Runs.run[R].index], &values[Runs.run[R].first], Runs.run[R].count * sizeof(int32_t)),
     ...);
}
template <const auto& Runs>
void CopyRuns(int32_t* __restrict to, const int32_t* values) {
    CopyRuns<Runs>(to, values, std::make_index_sequence<Runs.count>{});
}

// One output of a layout; an output set to none is not written.
void Put(int32_t* __restrict array, int32_t index, int32_t value) {
    if (index != NoIndex) {
        array[index] = value;
    }
}

// Every panel output but the car door lamps, at the indexes of `at`: the
// built-in map's constants, or the settings file's layout.
[[gnu::always_inline]] inline void WritePanelValues(const PluginState& s, int32_t* __restrict panel,
                                                    const int32_t* at) {
    Put(panel, at[PanelDark0], 0);
    Put(panel, at[PanelDark1], 0);
    Put(panel, at[PanelDark2], 0);
    Put(panel, at[PanelAtcCode], s.AtcIndication);
    Put(panel, at[PanelAtcCodeRepeat], s.AtcIndication);
    Put(panel, at[PanelWiper], s.WiperPosition);
    Put(panel, at[PanelDoorClosedLamp], s.DoorClosedLamp);
    Put(panel, at[PanelBrakeLamp], s.BrakeLamp);
    Put(panel, at[PanelBcPressureLamp], s.BcPressureLamp);
    Put(panel, at[PanelSignalAlarmLamp], s.SignalAlarmActive);
    Put(panel, at[PanelAtcInService], s.AtcPowered);
}

// The built-in layout, from its constants.
void WriteBuiltIn(const PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (panel != nullptr) {
        WritePanelValues(s, panel, BuiltIn.panel);
        CopyRuns<CarDoorRuns>(panel, s.CarDoorLamp);
    }
    if (sound != nullptr) {
        CopyRuns<SoundRuns>(sound, s.SoundCommand);
    }
}

// The layout of a settings file, output by output.
void WriteByLayout(const PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    const Layout& layout = s.Settings;
    if (panel != nullptr) {
        WritePanelValues(s, panel, layout.panel);
        for (int car = 0; car < CarCount; ++car) {
            Put(panel, layout.panel[PanelCarDoor1 + car], s.CarDoorLamp[car]);
        }
    }
    if (sound != nullptr) {
        for (int output = 0; output < SoundOutputCount; ++output) {
            Put(sound, layout.sound[output], s.SoundCommand[output]);
        }
    }
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (s.CustomLayout == 0) {
        WriteBuiltIn(s, panel, sound);
    } else {
        WriteByLayout(s, panel, sound);
    }
    for (int32_t& command : s.SoundCommand) {
        command = SoundContinue;
    }
}

}  // namespace cabatc
