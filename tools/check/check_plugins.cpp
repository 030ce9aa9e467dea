// The checker's part for the plug-ins that a train names, and the layouts they run.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "check/checker.h"

namespace cabatc::check {

// Works out, for each plug-in slot of the train, which cabatc it loads and which layout that
// cabatc runs. ReadPlugins puts a DLL that is present through Plugin, then hands it to Take if it
// is cabatc itself, or to Multiplexer, which looks for cabatc in the list beside the DLL. Take
// asks LayoutOf for the settings and layout and appends them to loaded_. Each slot adds one
// PluginSeen to the result, even when its DLL is absent or rejected, so the report can still name
// it.
void Checker::ReadPlugins() {
    for (const PluginSlot& slot : slots_) {
        PluginSeen seen{slot.dll.what, slot.dll.path, false, {}, {}};
        const auto dll = Present(slot.dll);
        if (dll) {
            seen.named = *dll;
            seen.present = true;
            const DllFacts facts = ReadDllFacts(*dll);
            if (Plugin(slot.dll, *dll, facts, slot.machine, slot.dll.what)) {
                if (IsCabatc(facts)) {
                    Take(*dll, seen);
                } else {
                    Multiplexer(slot.dll, *dll, slot.machine, seen);
                }
            }
        }
        result_.plugins.push_back(seen);
    }
}

// Reports at the place that names the DLL and returns false when it cannot be used; the caller
// then leaves it out. The text in taker serves only the message.
bool Checker::Plugin(const Named& named, const std::string& dll, const DllFacts& facts, uint16_t machine,
                     const std::string& taker) {
    if (!facts.portableExecutable || !facts.dll) {
        Add(named.from, named.line, Severity::Fault, kind::NotAPlugin,
            Prefix(named) + dll + (facts.readable ? " is not a Windows DLL" : " cannot be read"));
        return false;
    }
    // A machine of 0 means that the slot takes either kind, so only a definite mismatch is a
    // fault.
    if (machine != 0 && facts.machine != machine) {
        Add(named.from, named.line, Severity::Fault, kind::NotAPlugin,
            Prefix(named) + dll + " is a " + MachineName(facts.machine) + " DLL, and " + taker + " takes a " +
                MachineName(machine) + " one");
        return false;
    }
    return true;
}

void Checker::Multiplexer(const Named& named, const std::string& dll, uint16_t machine, PluginSeen& seen) {
    // The list has the DLL's own name with another extension: plugins/multi.dll looks for
    // plugins/multi.txt.
    const std::string list = route::Utf8FromPath(route::PathFromUtf8(dll).replace_extension(".txt"));
    const auto found = locator_.Locate(list);
    if (!found || IsFolder(*found)) {
        Add(named.from, named.line, Severity::Fault, kind::NoCabatc,
            named.what + ": " + dll + " is not cabatc (its version resource names another product), and no list " +
                "of plug-ins stands beside it (" + list + ") for a multiplexer to load cabatc from");
        return;
    }
    cab::PluginList plugins;
    try {
        plugins = cab::LoadPluginList(*found);
    } catch (const route::RouteError& error) {
        AddRefusal(*found, error);
        return;
    }
    // This and the pointers in others point into plugins.plugins, which must not change while they
    // are in use.
    const cab::NamedPath* ours = nullptr;
    std::vector<std::pair<const cab::NamedPath*, Loaded>> others;
    for (const cab::NamedPath& entry : plugins.plugins) {
        const Named listed{entry.path, *found, entry.line, ""};
        const auto entryDll = Present(listed);
        if (!entryDll) {
            continue;
        }
        const DllFacts facts = ReadDllFacts(*entryDll);
        // An unusable entry is reported and passed over, and the rest of the list is still
        // checked.
        if (!Plugin(listed, *entryDll, facts, machine, "the multiplexer in " + named.what)) {
            continue;
        }
        if (!IsCabatc(facts)) {
            Add(*found, entry.line, Severity::Note, kind::Unchecked,
                entry.written +
                    " is not cabatc, and its panel and sound indexes could not be checked "
                    "against cabatc's: see that plug-in's own documentation");
        } else if (ours == nullptr) {
            ours = &entry;
            // Only the first cabatc in the list is recorded in seen and loaded_.
            Take(*entryDll, seen);
        } else {
            // LayoutOf is called directly, not through Take, so a further cabatc is compared for
            // overlaps but does not enter loaded_.
            others.emplace_back(&entry, LayoutOf(*entryDll));
        }
    }
    if (ours == nullptr) {
        Add(*found, 0, Severity::Fault, kind::NoCabatc, "the list of plug-ins names no cabatc DLL");
        return;
    }
    // The last element is still the one that Take added for ours, since LayoutOf adds nothing to
    // loaded_. The reference holds because Overlaps does not add to it either.
    const Layout& layout = loaded_.back().layout;
    for (const auto& [entry, other] : others) {
        Overlaps(*found, *entry, ours->written, layout, other.layout);
    }
}

void Checker::Overlaps(const std::string& list, const cab::NamedPath& entry, const std::string& ours,
                       const Layout& mine, const Layout& theirs) {
    auto report = [&](const char* array, const int32_t* a, const int32_t* b, int count, const Channel* map) {
        for (int output = 0; output < count; ++output) {
            // NoIndex is ruled out before the search, or two outputs that are both switched off
            // would count as sharing a place. If theirs has an output at panel 11 and mine has one
            // there too, that is one finding.
            const int other = b[output] == NoIndex ? -1 : OutputAt(a, count, b[output]);
            if (other >= 0) {
                Add(list, entry.line, Severity::Fault, kind::Overlap,
                    entry.written + " writes its " + map[output].name + " at " + array + " " +
                        std::to_string(b[output]) + ", where " + ours + " writes its " + map[other].name +
                        ": the two overwrite each other every frame");
            }
        }
    };
    report("panel", mine.panel, theirs.panel, PanelOutputCount, PanelMap);
    report("sound", mine.sound, theirs.sound, SoundOutputCount, SoundMap);
}

// The first source that is set wins: the option, then the variable, then a file beside the DLL.
// The first two are returned without a look at the disk; LayoutOf reports them if they cannot be
// read. An empty result means the built-in layout.
std::string Checker::SettingsOf(const std::string& dll) const {
    if (!options_.settings.empty()) {
        return options_.settings;
    }
    if (!options_.settingsVariable.empty()) {
        return options_.settingsVariable;
    }
#ifdef _WIN32
    constexpr bool Backslashes = true;
#else
    constexpr bool Backslashes = false;
#endif
    // A DLL named without a folder (a train checked as ".") is in the
    // current one, where the simulator, which loads it by its full path,
    // finds its settings too.
    const bool bare = dll.find('/') == std::string::npos && (!Backslashes || dll.find('\\') == std::string::npos);
    // A bare cabatc32.dll is searched for as ./cabatc32.dll, and the two added characters are cut
    // off again so that findings show the name without them. That relies on each candidate keeping
    // the prefix.
    for (const std::string& file : platform::SettingsBeside(bare ? "./" + dll : dll, Backslashes)) {
        if (const auto found = locator_.Locate(bare ? file.substr(2) : file)) {
            return *found;
        }
    }
    return {};
}

Loaded Checker::LayoutOf(const std::string& dll) {
    Loaded loaded{dll, SettingsOf(dll), 0, BuiltInLayout(), false};
    if (loaded.settings.empty()) {
        return loaded;
    }
    // The option outranks the variable, so the note is due only when the variable really chose the
    // file.
    if (options_.settings.empty() && !options_.settingsVariable.empty()) {
        Add(loaded.settings, 0, Severity::Note, kind::Settings,
            "CABATC_SETTINGS names this file, so cabatc reads it in place of the one beside its DLL; the "
            "simulator's cabatc does so only where the variable is set for the simulator too");
    }
    std::string text;
    // One byte more than the limit is allowed, so that a file of exactly the limit can be told
    // from a longer one.
    const route::ReadStatus status =
        route::ReadFileBytes(route::PathFromUtf8(loaded.settings), SettingsFileLimit + 1, text);
    if (status == route::ReadStatus::Unreadable) {
        Add(loaded.settings, 0, Severity::Fault, kind::Settings,
            "cannot read the settings file: cabatc runs its built-in layout");
        loaded.refused = true;
        return loaded;
    }
    static SettingsFaults faults;
    if (status == route::ReadStatus::TooLarge) {
        // Gives ReadSettings a length just past its limit, so that it sees the file as too long
        // and not as a shorter one that was cut off.
        text.resize(SettingsFileLimit + 1);
    }
    if (!ReadSettings(text.data(), text.size(), loaded.layout, faults)) {
        // The count may exceed the number of faults stored, and the smaller of the two keeps the
        // loop within the array.
        for (int i = 0; i < std::min(faults.count, MaxSettingsFaults); ++i) {
            Add(loaded.settings, faults.fault[i].line, Severity::Fault, kind::Settings, faults.fault[i].text);
        }
        Add(loaded.settings, 0, Severity::Note, kind::Settings,
            "cabatc refuses this file and runs its built-in layout, which the train is checked against");
        // Drops whatever ReadSettings had put into the layout before it refused the file.
        loaded.layout = BuiltInLayout();
        loaded.refused = true;
        return loaded;
    }
    int number = 0;
    for (const std::string_view line : text::SplitLines(text)) {
        ++number;
        // Finds the line that a finding about array_size should point to, whatever its case or
        // indentation. The last match stays, and 0 remains if there is none.
        if (text::Lower(text::Trim(line)).starts_with("array_size")) {
            loaded.arraySizeLine = number;
        }
    }
    return loaded;
}

// Multiplexer counts on the new entry being the last in loaded_ after this call.
void Checker::Take(const std::string& dll, PluginSeen& seen) {
    loaded_.push_back(LayoutOf(dll));
    seen.cabatc = dll;
    seen.settings = loaded_.back().settings;
    seen.refused = loaded_.back().refused;
}

// Applies to openBVE train folders only. With no settings file to point to, the warning names the
// DLL instead.
void Checker::CheckStartCodes(const Loaded& loaded) {
    if (!openBveFolder_ || loaded.layout.startCodes == OpenBveStartCodes) {
        return;
    }
    Add(loaded.settings.empty() ? loaded.dll : loaded.settings, 0, Severity::Warning, kind::StartCodes,
        host::NoStartUpWarning("openBVE", -1, host::OpenBveStartMeanings[0], "openbve"));
}

}  // namespace cabatc::check
