/*
 * Turns the constant rows of Hosts into answers for the drive: which row a kind or name selects,
 * whether a sound command acts, and what the warnings and heading say. StartCodeWarning goes from
 * a code back to the host's start mode, then compares that mode with the start-up StartUpOf finds
 * for the plug-in's settings. Nothing here keeps state, so callers pass in a sound's looping and
 * stopped flags.
 */
#include "drive/host_model.h"

#include <algorithm>
#include <iterator>

#include "plugin_contract.h"
#include "common/start_code_warning.h"

namespace cabatc::drive {

// The search result is dereferenced unchecked, so every HostKind needs a row in Hosts.
const HostModel& HostOf(HostKind kind) { return *std::ranges::find(Hosts, kind, &HostModel::kind); }

std::optional<HostKind> HostNamed(std::string_view name) {
    const auto* host = std::ranges::find(Hosts, name, &HostModel::name);
    return host != std::end(Hosts) ? std::optional(host->kind) : std::nullopt;
}

const char* SoundRuleName(SoundRule rule) {
    // Indexed by the enum's value, so the order must match SoundRule.
    constexpr const char* Names[] = {"on-change", "after-opposite", "host-continues"};
    return Names[static_cast<int>(rule)];
}

// Under every rule a stop acts only on a looping sound, and a continue never acts. A first loop
// command of 0 over a held 0 starts looping only under HostContinues: OnChange sees no change, and
// AfterOpposite has seen no stop.
bool SoundActs(SoundRule rule, int32_t held, int32_t command, bool looping, bool stopped) {
    const bool stops = command == SoundStop && looping;
    switch (rule) {
        case SoundRule::AfterOpposite:
            return command == SoundPlayOnce ? held == SoundContinue
                   : command == SoundLoop   ? stopped && !looping
                                            : stops;
        case SoundRule::HostContinues:
            return command == SoundPlayOnce || (command == SoundLoop && !looping) || stops;
        case SoundRule::OnChange:
            break;
    }
    return command != held && (command == SoundPlayOnce || command == SoundLoop || stops);
}

// Mode -1 reads element 0; a mode outside -1 to 1 would index past the array.
int32_t InitializeCodeOf(const HostModel& host, int32_t mode) { return host.initializeCode[mode - FirstStartMode]; }

int StartUpOf(const Layout& layout, int32_t code) {
    return StartUpOfCode(StartCodeSets[StartCodeSetIn(layout)].code, code);
}

std::string StartCodeWarning(const HostModel& host, int32_t code, const Layout& layout) {
    const int startUp = StartUpOf(layout, code);
    const char* fix = StartCodeSets[host.fittingStartCodes].name;
    for (int mode = 0; mode < StartModeCount; ++mode) {
        if (host.initializeCode[mode] != code) {
            continue;
        }
        // Tested first, since -1 would otherwise pass below for an emergency-brake start-up.
        if (startUp < 0) {
            return host::NoStartUpWarning(host.title, code, host.modeMeaning[mode], fix);
        }
        // The first mode is the one with the safety system in service.
        if ((mode == 0) != (startUp == StartServiceBrake)) {
            // For example, BVE 4 hands 0 for its first mode; under openBVE's codes that runs the
            // emergency-brake start-up, so the two sides differ.
            return std::string(host.title) + " hands Initialize " + std::to_string(code) + " (\"" +
                   host.modeMeaning[mode] + "\"), which start_codes = " + StartCodeSets[StartCodeSetIn(layout)].name +
                   " runs as the " +
                   (startUp == StartServiceBrake ? "service-brake start-up, with the ATC in service"
                                                 : "emergency-brake start-up, with the ATC out of "
                                                   "service") +
                   "; set start_codes = " + fix + " in [host] of the settings file";
        }
        return {};
    }
    // A code that the host hands for no mode gets no warning, even if it starts nothing.
    return {};
}

std::string HostHeading(const HostModel& host) {
    std::string out = "# Host: " + std::string(host.title) + " (--host " + host.name + "); " + host.undocumented;
    for (int i = 0; i < host.addedCount; ++i) {
        out += (i == 0 ? ", so the drive adds none of " : ", ") + std::to_string(host.added[i].type) + " (" +
               host.added[i].meaning + ")";
    }
    return out + (host.addedCount > 0 ? ", as in BVE 4" : "") + " (docs/hosts.md)\n";
}

}  // namespace cabatc::drive
