#include "check/check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "check/checker.h"

using namespace cabatc::text;

namespace cabatc::check {

// The outputs that show nothing (they always carry 0): never asked to be shown.
bool IsDark(int output) { return output == PanelDark0 || output == PanelDark1 || output == PanelDark2; }

// Whether two layouts put every output in the same place, in arrays of one
// size. (Compared here rather than with Layout's ==, whose inline copy the
// Windows build's link would find twice: once from the contract's
// link-time-optimised objects, once from these.)
bool SameOutputs(const Layout& a, const Layout& b) {
    return a.arraySize == b.arraySize && std::equal(std::begin(a.panel), std::end(a.panel), std::begin(b.panel)) &&
           std::equal(std::begin(a.sound), std::end(a.sound), std::begin(b.sound));
}

// A file of an openBVE train folder, which stands for its folder: the one
// an author may well name in place of it.
bool IsTrainFolderFile(const std::string& path) {
    const std::string name = text::Lower(route::Utf8FromPath(route::PathFromUtf8(path).filename()));
    return name == "train.dat" || name == "ats.cfg" || name == "panel2.cfg" || name == "panel.cfg" ||
           name == "sound.cfg" || name == "panel.animated";
}

std::string PanelOutputName(int output) { return "the " + std::string(PanelMap[output].label); }

std::string SoundOutputName(int output) { return "the " + std::string(SoundMap[output].label); }

// The index's output under `indexes` (one per output), or -1.
int OutputAt(const int32_t* indexes, int count, int32_t index) {
    for (int output = 0; output < count; ++output) {
        if (indexes[output] == index) {
            return output;
        }
    }
    return -1;
}

CheckResult Checker::Run() {
    const auto train = locator_.Locate(options_.train);
    if (!train) {
        return Refused(options_.train + ": no such file or folder");
    }
    if (!options_.settings.empty() && (!locator_.Locate(options_.settings) || IsFolder(options_.settings))) {
        return Refused(options_.settings + ": no such settings file (--settings)");
    }
    try {
        if (IsFolder(*train) || IsTrainFolderFile(*train)) {
            result_.form = "openBVE / BVE 4 train folder";
            const std::string folder = route::Utf8FromPath(route::PathFromUtf8(*train).parent_path());
            ReadTrainFolder(IsFolder(*train) ? *train : folder.empty() ? std::string(".") : folder);
        } else {
            const std::string bytes = cab::ReadCabFile(*train, "train's file");
            if (cab::HasHeader(bytes, bve5::ScenarioKind.format)) {
                result_.form = "BVE 5/6 scenario";
                ReadScenario(*train, bytes);
            } else if (cab::HasHeader(bytes, bve5::VehicleKind.format) &&
                       !cab::HasHeader(bytes, bve5::ParametersKind.format) &&
                       !cab::HasHeader(bytes, cab::VehicleSoundKind.format)) {
                result_.form = "BVE 5/6 vehicle";
                ReadVehicle(bve5::ParseVehicle(bytes, *train));
            } else {
                return Refused(*train +
                               ":1: neither a BVE 5/6 vehicle file ('BveTs Vehicle 2.00') nor a "
                               "scenario ('BveTs Scenario 2.00'); an openBVE train is checked by its folder");
            }
        }
    } catch (const route::RouteError& error) {
        return Refused(error.what());
    }
    Finish();
    return std::move(result_);
}

CheckResult Checker::Refused(std::string why) {
    CheckResult refused;
    refused.usable = false;
    refused.refusal = std::move(why);
    return refused;
}

void Checker::Add(const std::string& file, int line, Severity severity, std::string_view kind, std::string text) {
    result_.findings.push_back({file, line, severity, kind, std::move(text)});
}

void Checker::AddRefusal(const std::string& path, const route::RouteError& error) {
    std::string_view message = error.what();
    int line = 0;
    if (message.substr(0, path.size()) == path && message.size() > path.size() && message[path.size()] == ':') {
        message.remove_prefix(path.size() + 1);
        const size_t colon = message.find(':');
        const std::string_view digits = message.substr(0, colon);
        std::from_chars(digits.data(), digits.data() + digits.size(), line);
        message.remove_prefix(colon == std::string_view::npos ? message.size() : colon + 1);
        message = text::Trim(message);
    }
    Add(path, line, Severity::Fault, kind::Unreadable, std::string(message));
}

void Checker::AddWarnings(const bve5::Warnings& warnings) {
    for (const bve5::Warning& warning : warnings.kept) {
        Add(warning.where.file, warning.where.line, Severity::Warning, kind::Reader, warning.text);
    }
}

std::optional<std::string> Checker::Present(const Named& named) {
    if (auto found = locator_.Locate(named.path); found && !IsFolder(*found)) {
        return found;
    }
    Add(named.from, named.line, Severity::Fault, kind::MissingFile, Prefix(named) + "no such file " + named.path);
    return std::nullopt;
}

std::string Checker::Prefix(const Named& named) { return named.what.empty() ? std::string() : named.what + ": "; }

void Checker::ReadTrainFolder(const std::string& folder) {
    auto inFolder = [&](const char* name) -> std::optional<std::string> {
        const auto found =
            locator_.Locate(route::Utf8FromPath((route::PathFromUtf8(folder) / name).lexically_normal()));
        return found && !IsFolder(*found) ? found : std::nullopt;
    };
    if (const auto ats = inFolder("ats.cfg")) {
        try {
            const cab::NamedPath plugin = cab::LoadAtsConfig(*ats);
            // BVE 4 is a 32-bit program, and openBVE runs 32-bit plug-ins.
            slots_.push_back({{plugin.path, *ats, plugin.line, "ats.cfg"}, MachineI386});
            openBveFolder_ = true;
        } catch (const route::RouteError& error) {
            AddRefusal(*ats, error);
        }
    } else {
        Add(folder, 0, Severity::Fault, kind::NoCabatc, "no ats.cfg: the train loads no plug-in");
    }
    if (const auto panel = inFolder("panel2.cfg") ? inFolder("panel2.cfg") : inFolder("panel.cfg")) {
        panel_ = {*panel, folder, 0, "panel"};
    }
    if (const auto animated = inFolder("panel.animated")) {
        animated_ = {*animated, folder, 0, "panel.animated"};
    }
    if (!panel_ && !animated_) {
        Add(folder, 0, Severity::Note, kind::PanelUndisplayed,
            "no panel2.cfg, panel.cfg or panel.animated: nothing shows the plug-in's panel");
        panelHome_ = folder;
    }
    if (const auto sound = inFolder("sound.cfg")) {
        sound_ = {*sound, folder, 0, "sound.cfg"};
    } else {
        Add(folder, 0, Severity::Fault, kind::MissingFile, "no sound.cfg: the plug-in's sounds have no files");
    }
}

void Checker::ReadScenario(const std::string& path, const std::string& bytes) {
    const bve5::ScenarioFile scenario = bve5::ParseScenario(bytes, path, 0);
    AddWarnings(scenario.warnings);
    std::set<std::string> seen;
    for (const bve5::Choice& choice : scenario.vehicle.choices) {
        const std::string vehicle = bve5::ResolvePath(path, choice.path);
        if (!seen.insert(vehicle).second) {
            continue;
        }
        const auto found = Present({vehicle, path, scenario.vehicle.line, "Vehicle"});
        if (!found) {
            continue;
        }
        // Each vehicle with its own panel, sounds and plug-ins.
        try {
            Checker part(options_);
            part.ReadVehicle(bve5::LoadVehicle(*found));
            part.Finish();
            for (PluginSeen& plugin : part.result_.plugins) {
                result_.plugins.push_back(std::move(plugin));
            }
            for (Finding& finding : part.result_.findings) {
                result_.findings.push_back(std::move(finding));
            }
        } catch (const route::RouteError& error) {
            AddRefusal(*found, error);
        }
    }
}

void Checker::ReadVehicle(const bve5::VehicleFile& vehicle) {
    AddWarnings(vehicle.warnings);
    const auto named = [&](const bve5::NamedFile& file, const char* what) -> std::optional<Named> {
        if (file.path.empty()) {
            return std::nullopt;
        }
        return Named{file.path, vehicle.path, file.line, what};
    };
    if (const auto ats32 = named(vehicle.ats32, "Ats32")) {
        slots_.push_back({*ats32, MachineI386});
    }
    if (const auto ats64 = named(vehicle.ats64, "Ats64")) {
        slots_.push_back({*ats64, MachineAmd64});
    }
    if (vehicle.ats32.path.empty() && vehicle.ats64.path.empty()) {
        Add(vehicle.path, 0, Severity::Fault, kind::NoCabatc, "names no plug-in: no Ats32 and no Ats64");
    }
    // The parameters and the performance, for what their readers read past.
    if (const auto parameters = named(vehicle.parameters, "Parameters")) {
        ReadFileOf(*parameters, [](const std::string& path) { return bve5::LoadVehicleParameters(path).warnings; });
    }
    if (const auto performance = named(vehicle.performanceCurve, "PerformanceCurve")) {
        ReadFileOf(*performance, [](const std::string& path) { return bve5::LoadPerformance(path).warnings; });
    }
    panel_ = named(vehicle.panel, "Panel");
    if (!panel_) {
        Add(vehicle.path, 0, Severity::Note, kind::PanelUndisplayed, "no Panel: nothing shows the plug-in's panel");
        panelHome_ = vehicle.path;
    }
    sound_ = named(vehicle.sound, "Sound");
    if (!sound_) {
        Add(vehicle.path, 0, Severity::Fault, kind::MissingFile, "no Sound: the plug-in's sounds have no files");
    }
}

void Checker::Finish() {
    ReadPlugins();
    ReadPanel();
    ReadSounds();
    // One check per layout in force; where the plug-ins run different ones, each finding says whose.
    std::vector<const Loaded*> layouts;
    for (const Loaded& loaded : loaded_) {
        if (std::none_of(layouts.begin(), layouts.end(),
                         [&](const Loaded* other) { return SameOutputs(other->layout, loaded.layout); })) {
            layouts.push_back(&loaded);
        }
    }
    for (const Loaded* loaded : layouts) {
        const std::string under = layouts.size() < 2
                                      ? std::string()
                                      : " (under the layout of " + loaded->dll + ", " +
                                            (loaded->settings.empty() ? "built in" : loaded->settings) + ")";
        if (panelRead_) {
            CheckPanel(loaded->layout, under);
        }
        CheckSounds(loaded->layout, under);
        CheckLargeArrays(*loaded, under);
    }
    for (const Loaded& loaded : loaded_) {
        CheckStartCodes(loaded);
    }
    auto& findings = result_.findings;
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    findings.erase(std::unique(findings.begin(), findings.end(),
                               [](const Finding& a, const Finding& b) {
                                   return a.file == b.file && a.line == b.line && a.text == b.text;
                               }),
                   findings.end());
    // The first MaxFindingsOfAKind of each kind and severity stay, in
    // their order; the rest are counted.
    std::map<std::pair<std::string_view, Severity>, size_t> seen;
    std::vector<Finding> kept;
    kept.reserve(std::min(findings.size(), MaxFindingsOfAKind * 4));
    for (Finding& finding : findings) {
        if (++seen[{finding.kind, finding.severity}] <= MaxFindingsOfAKind) {
            kept.push_back(std::move(finding));
        }
    }
    findings = std::move(kept);
    for (const auto& [which, count] : seen) {
        if (count > MaxFindingsOfAKind) {
            result_.omitted.push_back({which.first, which.second, static_cast<int>(count - MaxFindingsOfAKind)});
        }
    }
}

int CheckResult::Count(Severity severity) const {
    int count = static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                               [&](const Finding& finding) { return finding.severity == severity; }));
    for (const OmittedFindings& more : omitted) {
        count += more.severity == severity ? more.count : 0;
    }
    return count;
}

CheckResult CheckTrain(const CheckOptions& options) {
    CheckResult result = Checker(options).Run();
    result.train = options.train;
    return result;
}

}  // namespace cabatc::check
