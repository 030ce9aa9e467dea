#include "core/outputs.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace cabatc {

namespace {

// The built-in layout, taken from the contract's maps when the library is
// compiled, so that the frame writes through constants of its own.
constexpr Layout BuiltIn = BuiltInLayout();
// The built-in layout writes every output, so its stores need no test.
constexpr bool AnyNone(const int32_t* indexes, int count) {
    for (int output = 0; output < count; ++output) {
        if (indexes[output] == NoIndex) {
            return true;
        }
    }
    return false;
}
static_assert(!AnyNone(BuiltIn.panel, PanelOutputCount) && !AnyNone(BuiltIn.sound, SoundOutputCount));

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
    (std::memcpy(&to[Runs.run[R].index], &values[Runs.run[R].first], Runs.run[R].count * sizeof(int32_t)), ...);
}
template <const auto& Runs>
void CopyRuns(int32_t* __restrict to, const int32_t* values) {
    CopyRuns<Runs>(to, values, std::make_index_sequence<Runs.count>{});
}

// What panel output `output` shows.
[[gnu::always_inline]] inline int32_t PanelValue(const PluginState& s, int output) {
    switch (output) {
        case PanelDark0:
        case PanelDark1:
        case PanelDark2:
            return 0;
        case PanelAtcCode:
        case PanelAtcCodeRepeat:
            return s.AtcIndication;
        case PanelWiper:
            return s.WiperPosition;
        case PanelDoorClosedLamp:
            return s.DoorClosedLamp;
        case PanelBrakeLamp:
            return s.BrakeLamp;
        case PanelBcPressureLamp:
            return s.BcPressureLamp;
        case PanelSignalAlarmLamp:
            return s.SignalAlarmActive;
        case PanelAtcInService:
            return s.AtcPowered;
        default:
            return s.CarDoorLamp[output - PanelCarDoor1];
    }
}

// Panel outputs `Output...` at the indexes of `at`, in map order (which
// decides between outputs that share an index): each store has its output
// and so its value fixed when the library is compiled.
template <int... Output>
[[gnu::always_inline]] inline void StorePanel(const PluginState& s, int32_t* __restrict panel, const int32_t* at,
                                              std::integer_sequence<int, Output...> /*outputs*/) {
    ((panel[at[Output]] = PanelValue(s, Output)), ...);
}
template <int... Output>
[[gnu::always_inline]] inline void StoreSound(const PluginState& s, int32_t* __restrict sound, const int32_t* at,
                                              std::integer_sequence<int, Output...> /*outputs*/) {
    ((sound[at[Output]] = s.SoundCommand[Output]), ...);
}

// The built-in layout, from its constants.
void WriteBuiltIn(const PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (panel != nullptr) {
        StorePanel(s, panel, BuiltIn.panel, std::make_integer_sequence<int, PanelCarDoor1>{});
        CopyRuns<CarDoorRuns>(panel, s.CarDoorLamp);
    }
    if (sound != nullptr) {
        CopyRuns<SoundRuns>(sound, s.SoundCommand);
    }
}

// A layout read at Load, by its plan: every output stored without a test.
// The sink is the last written output's index, so only outputs set to none
// after it in map order can have left a value there: then it is stored again.
void WriteByPlan(const PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    const LayoutPlan& plan = s.Settings;
    if (panel != nullptr && plan.panelLast >= 0) {
        StorePanel(s, panel, plan.panel, std::make_integer_sequence<int, PanelOutputCount>{});
        if (plan.panelLast != PanelOutputCount - 1) {
            panel[plan.panel[plan.panelLast]] = PanelValue(s, plan.panelLast);
        }
    }
    if (sound != nullptr && plan.soundLast >= 0) {
        StoreSound(s, sound, plan.sound, std::make_integer_sequence<int, SoundOutputCount>{});
        if (plan.soundLast != SoundOutputCount - 1) {
            sound[plan.sound[plan.soundLast]] = s.SoundCommand[plan.soundLast];
        }
    }
}

}  // namespace

void WriteOutputs(PluginState& s, int32_t* __restrict panel, int32_t* __restrict sound) {
    if (s.CustomLayout == 0) {
        WriteBuiltIn(s, panel, sound);
    } else {
        WriteByPlan(s, panel, sound);
    }
    for (int32_t& command : s.SoundCommand) {
        command = SoundContinue;
    }
}

}  // namespace cabatc
