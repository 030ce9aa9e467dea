// The checker of a train: one object per check that reads the train's form,
// the plug-ins it names and their layouts, and its panel and sound files,
// collecting the findings. Its parts are defined by what they check: the
// train's forms and the summing up (check.cpp), the plug-ins and their
// settings (check_plugins.cpp), the panel and the sounds (check_cab.cpp).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "route/bve5/performance_file.h"
#include "route/bve5/scenario_file.h"
#include "route/bve5/vehicle_file.h"
#include "route/cab/panel_file.h"
#include "route/cab/plugin_files.h"
#include "route/cab/sound_file.h"
#include "check/check.h"
#include "check/locate.h"
#include "plugin_contract.h"
#include "check/plugin_dll.h"
#include "settings.h"
#include "common/settings_beside.h"
#include "common/start_code_warning.h"
#include "common/text.h"
#include "route/text_encoding.h"

namespace cabatc::check {

namespace cab = route::cab;
namespace bve5 = route::bve5;

// A file that the train names, and where it names it.
struct Named {
    std::string path;  // resolved
    std::string from;  // the naming file (or the train folder)
    int line = 0;
    std::string what;  // "Panel", "Ats32", "sound.cfg"
};

struct PluginSlot {
    Named dll;
    uint16_t machine = 0;  // the machine it must be built for; 0 for either
};

// A cabatc that the train loads, and the layout it runs.
struct Loaded {
    std::string dll;
    std::string settings;  // empty: none, the built-in layout
    int arraySizeLine = 0;
    Layout layout{};
    bool refused = false;  // the settings file has faults: the built-in layout
};

// The outputs that show nothing (they always carry 0): never asked to be shown.
bool IsDark(int output);

// Whether two layouts put every output in the same place, in arrays of one
// size. (Compared here rather than with Layout's ==, whose inline copy the
// Windows build's link would find twice: once from the contract's
// link-time-optimised objects, once from these.)
bool SameOutputs(const Layout& a, const Layout& b);

// A file of an openBVE train folder, which stands for its folder: the one
// an author may well name in place of it.
bool IsTrainFolderFile(const std::string& path);

std::string PanelOutputName(int output);

std::string SoundOutputName(int output);

// The index's output under `indexes` (one per output), or -1.
int OutputAt(const int32_t* indexes, int count, int32_t index);

class Checker {
public:
    explicit Checker(const CheckOptions& options) : options_(options) {}

    CheckResult Run();

private:
    static CheckResult Refused(std::string why);

    void Add(const std::string& file, int line, Severity severity, std::string_view kind, std::string text);

    // A reader's refusal, "FILE:LINE: what", as a fault at that place.
    void AddRefusal(const std::string& path, const route::RouteError& error);

    void AddWarnings(const bve5::Warnings& warnings);

    // The file that `named` stands for, or nullopt after a fault.
    std::optional<std::string> Present(const Named& named);

    // "Ats32: " before what is said of a file the train names; nothing for
    // an entry of a list, whose line says which it is.
    static std::string Prefix(const Named& named);

    // ---- the train's forms

    void ReadTrainFolder(const std::string& folder);

    void ReadScenario(const std::string& path, const std::string& bytes);

    void ReadVehicle(const bve5::VehicleFile& vehicle);

    // Reads the file `named` stands for with `read`, which gives its reader's
    // warnings; a file that cannot be read is a fault.
    template <typename Read>
    void ReadFileOf(const Named& named, Read read) {
        const auto found = Present(named);
        if (!found) {
            return;
        }
        try {
            AddWarnings(read(*found));
        } catch (const route::RouteError& error) {
            AddRefusal(*found, error);
        }
    }

    // ---- the plug-ins

    void ReadPlugins();

    // Whether `dll` is a DLL for the machine that `taker` loads; a fault where not.
    bool Plugin(const Named& named, const std::string& dll, const DllFacts& facts, uint16_t machine,
                const std::string& taker);

    // A plug-in that is not cabatc: a multiplexer, whose list beside it
    // (its base name with .txt) names the plug-ins it loads, each for the
    // multiplexer's machine.
    void Multiplexer(const Named& named, const std::string& dll, uint16_t machine, PluginSeen& seen);

    void Overlaps(const std::string& list, const cab::NamedPath& entry, const std::string& ours, const Layout& mine,
                  const Layout& theirs);

    // The settings file that a cabatc at `dll` reads, as it looks for it:
    // --settings for every one, else the file that CABATC_SETTINGS names,
    // else its base name with .ini beside it, else cabatc.ini there.
    std::string SettingsOf(const std::string& dll) const;

    // The layout of the cabatc at `dll`, with the faults of its settings file.
    Loaded LayoutOf(const std::string& dll);

    // Takes the cabatc at `dll` as one the train loads.
    void Take(const std::string& dll, PluginSeen& seen);

    // ---- the panel and the sounds

    struct Use {
        std::string file;
        cab::PanelUse use;
    };

    void ReadPanel();

    void ReadSounds();

    static std::string Entry(const cab::SoundEntry& entry);

    static std::string Beyond(const char* array, int32_t index, int32_t size);

    // " (did you mean panel 11, the door-closed lamp?)" for the output
    // nearest `index`, one or two away, that the train leaves out, else any;
    // but where the settings file moved the output built in at `index`,
    // where it went.
    template <typename Left>
    static std::string DidYouMean(const char* array, int32_t index, const int32_t* indexes, const Channel* map,
                                  int count, Left leftOut, std::string (*name)(int)) {
        for (int output = 0; output < count; ++output) {
            if (map[output].index == index && indexes[output] != index) {
                return " (the settings file " +
                       (indexes[output] == NoIndex
                            ? "leaves out " + name(output)
                            : "moves " + name(output) + " to " + array + " " + std::to_string(indexes[output])) +
                       ")";
            }
        }
        int best = -1;
        std::tuple<bool, int32_t, int32_t> bestKey{};
        for (int output = 0; output < count; ++output) {
            if (indexes[output] == NoIndex || (count == PanelOutputCount && IsDark(output))) {
                continue;
            }
            const int32_t away = indexes[output] > index ? indexes[output] - index : index - indexes[output];
            if (away > 2) {
                continue;
            }
            const std::tuple<bool, int32_t, int32_t> key{!leftOut(output), away, indexes[output]};
            if (best < 0 || key < bestKey) {
                best = output;
                bestKey = key;
            }
        }
        if (best < 0) {
            return {};
        }
        return " (did you mean " + std::string(array) + " " + std::to_string(indexes[best]) + ", " + name(best) + "?)";
    }

    void CheckPanel(const Layout& layout, const std::string& under);

    void CheckSounds(const Layout& layout, const std::string& under);

    // Under array_size = 1024, what a host must give for the indexes of 256
    // and more that the layout or the train uses.
    void CheckLargeArrays(const Loaded& loaded, const std::string& under);

    // In openBVE, which runs a train folder's ats.cfg, the safety system's
    // usual start is -1, which starts nothing under BVE 4's start codes.
    void CheckStartCodes(const Loaded& loaded);

    void Finish();

    const CheckOptions& options_;
    CheckResult result_;
    mutable Locator locator_;  // a cache of the train's folders, each read once
    std::vector<PluginSlot> slots_;
    std::vector<Loaded> loaded_;
    std::optional<Named> panel_;
    std::optional<Named> animated_;
    std::optional<Named> sound_;
    std::string panelHome_;  // where notes of the panel as a whole go
    std::vector<Use> uses_;
    bool openBveFolder_ = false;  // the train is a folder with an ats.cfg, as openBVE runs one
    bool panelRead_ = false;      // false: no panel file could be read, so nothing is said of what it leaves out
    std::optional<cab::SoundFile> sounds_;
};

}  // namespace cabatc::check
