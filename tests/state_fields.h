// Every field of the state record by name, with its load-time value: the
// table behind the load-time test and the field-by-field report of a state
// that differs from the one expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "core/plugin_state.h"

namespace cabatc::test {

struct StateField {
    const char* name;
    double (*get)(const PluginState&);  // every field fits a double exactly
    double loadValue;
};

// The layout in force as one number, so that the report shows a layout that
// differs: a digest of every index, exact in a double.
constexpr double LayoutDigest(const LayoutPlan& plan) {
    uint64_t digest = 14695981039346656037ULL;
    const auto mix = [&digest](int32_t value) { digest = (digest ^ static_cast<uint32_t>(value)) * 1099511628211ULL; };
    for (const int32_t index : plan.panel) {
        mix(index);
    }
    for (const int32_t index : plan.sound) {
        mix(index);
    }
    mix(plan.panelLast);
    mix(plan.soundLast);
    for (const int32_t key : plan.key) {
        mix(key);
    }
    for (const int32_t type : plan.beacon) {
        mix(type);
    }
    for (const int32_t code : plan.startCode) {
        mix(code);
    }
    return static_cast<double>(digest >> 11U);
}

#define CABATC_FIELD(expr, load)                                                      \
    StateField {                                                                      \
#expr, [](const PluginState& s) { return static_cast<double>(s.expr); }, load \
    }

// clang-format off
inline constexpr StateField StateFields[] = {
    StateField{"Settings (digest)", [](const PluginState& s) { return LayoutDigest(s.Settings); },
               LayoutDigest(PlanLayout(BuiltInLayout()))},
    CABATC_FIELD(CustomLayout, 0),
    CABATC_FIELD(MaxServiceNotch, 0),
    CABATC_FIELD(EmergencyNotch, 0),
    CABATC_FIELD(Initialized, 0),
    CABATC_FIELD(Speed, 0.0),
    CABATC_FIELD(Time, 0),
    CABATC_FIELD(PowerNotch, 0),
    CABATC_FIELD(BrakeNotch, 0),
    CABATC_FIELD(ReverserPosition, 0),
    CABATC_FIELD(PowerOutput, 0),
    CABATC_FIELD(RandomState, 1),
    CABATC_FIELD(AtcPowered, 0),
    CABATC_FIELD(AtcIndication, IndicationOutOfService),
    CABATC_FIELD(IndicationMemory, IndicationOutOfService),
    CABATC_FIELD(AtcSpeedLimit, 0),
    CABATC_FIELD(SignalAspect, ClearAspect),
    CABATC_FIELD(PreviousSignalAspect, ClearAspect),
    CABATC_FIELD(SignalAlarmActive, 0),
    CABATC_FIELD(SoundCommand[SignalAlarmSound], SoundLoop),
    CABATC_FIELD(SoundCommand[AlarmResetSound], SoundLoop),
    CABATC_FIELD(SoundCommand[IndicationChimeSound], SoundStop),
    CABATC_FIELD(BrakeOutput, 0),
    CABATC_FIELD(AtcBrakeDemand, 0),
    CABATC_FIELD(AtcBrakeAlarmOn, 0),
    CABATC_FIELD(SoundCommand[AtcBrakeAlarmSound], SoundStop),
    CABATC_FIELD(SpeedCheckActive, 0),
    CABATC_FIELD(SpeedCheckLimit, 0),
    CABATC_FIELD(AtcSwitchHeld, 0),
    CABATC_FIELD(PowerBuzzerActive, 0),
    CABATC_FIELD(SoundCommand[PowerBuzzerSound], SoundLoop),
    CABATC_FIELD(SoundCommand[PowerBuzzerEndSound], SoundLoop),
    CABATC_FIELD(WiperMode, 0),
    CABATC_FIELD(WiperRunning, 0),
    CABATC_FIELD(WiperDirection, 0),
    CABATC_FIELD(WiperPosition, 0),
    CABATC_FIELD(WiperSweepStart, 0),
    CABATC_FIELD(WiperNextSweep, 0),
    CABATC_FIELD(DoorSequenceState, 3),
    CABATC_FIELD(DoorCloseCount, 0),
    CABATC_FIELD(LampOnDeadline, 0),
    CABATC_FIELD(LampOffDeadline, 0),
    CABATC_FIELD(CarDoorLamp[0], 0),
    CABATC_FIELD(CarDoorLamp[1], 0),
    CABATC_FIELD(CarDoorLamp[2], 0),
    CABATC_FIELD(CarDoorLamp[3], 0),
    CABATC_FIELD(CarDoorLamp[4], 0),
    CABATC_FIELD(CarDoorLamp[5], 0),
    CABATC_FIELD(CarDoorLamp[6], 0),
    CABATC_FIELD(CarDoorLamp[7], 0),
    CABATC_FIELD(DoorClosedLamp, 0),
    CABATC_FIELD(SoundCommand[DoorClosedChimeSound], SoundLoop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 0], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 1], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 2], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 3], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 4], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 5], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 6], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 7], SoundStop),
    CABATC_FIELD(SoundCommand[AnnouncementSound + 8], SoundStop),
    CABATC_FIELD(BrakeLamp, 0),
    CABATC_FIELD(BrakeLampArmed, 0),
    CABATC_FIELD(BrakeLampSwitchTime, 0),
    CABATC_FIELD(BcPressureLamp, 0),
};
// clang-format on

#undef CABATC_FIELD

// The number of scalars that brace-initialize T, array elements one by one:
// the count of its fields as the table above lists them.
struct AnyScalar {
    template <typename T>
    constexpr operator T() const;  // NOLINT(google-explicit-constructor): stands for any field
};
template <typename T, size_t... I>
constexpr bool BraceInitializable(std::index_sequence<I...> /*fields*/) {
    return requires { T{(static_cast<void>(I), AnyScalar{})...}; };
}
template <typename T, size_t N = 0>
constexpr size_t ScalarFieldCount() {
    if constexpr (!BraceInitializable<T>(std::make_index_sequence<N + 1>{})) {
        return N;
    } else {
        return ScalarFieldCount<T, N + 1>();
    }
}

// A field added to the record without a row here would escape the report.
static_assert(ScalarFieldCount<PluginState>() == std::size(StateFields),
              "every field of PluginState needs its row in StateFields");

// "Field: actual (expected ...)" for every field that differs.
inline std::string FieldDifferences(const PluginState& actual, const PluginState& expected) {
    std::ostringstream out;
    for (const StateField& field : StateFields) {
        const double a = field.get(actual);
        const double e = field.get(expected);
        if (!(a == e)) {
            out << "\n  " << field.name << ": " << a << " (expected " << e << ")";
        }
    }
    return out.str();
}

// The whole record must match; the report names the fields that do not.
#define EXPECT_SAME_STATE(actual, expected) \
    EXPECT_TRUE((actual) == (expected)) << ::cabatc::test::FieldDifferences((actual), (expected))

}  // namespace cabatc::test
