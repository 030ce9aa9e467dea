// cabatc-drive: a dry-run drive of a simulated train through a scripted
// route, with the real plug-in in the loop.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "route/bve5/as_route.h"
#include "route/bve5/vehicle_file.h"
#include "drive/command_line.h"
#include "drive/drive.h"
#include "drive/drive_clock.h"
#include "drive/drive_outputs.h"
#include "drive/event_observer.h"
#include "route/cab/plugin_files.h"
#include "route/file_open.h"
#include "check/plugin_dll.h"  // the checker's reader of a DLL's headers
#include "common/host_layout.h"
#include "common/platform.h"
#include "common/plugin_api.h"
#include "drive/report_writer.h"
#include "drive/route_line.h"
#include "drive/route_scenario.h"
#include "drive/scenario.h"
#include "drive/scripted_line.h"
#include "drive/settings_in_force.h"
#include "common/test_host.h"
#include "route/text_encoding.h"
#include "drive/train_sounds.h"

namespace fs = std::filesystem;
using namespace cabatc;
using host::ExitBadInput;
using host::ExitFault;
using host::ExitOk;
using host::ExitWildAccess;

namespace {

// The library of the build tree (libcabatc.so; cabatc32.dll or cabatc64.dll
// for the Windows drives): next to the program or a few levels up from it
// (build/native/tools/drive/ -> build/native/), else where this build put it.
std::string DefaultLibrary() {
    std::error_code error;
    const fs::path program = platform::ProgramPath(error);
    if (!error) {
        fs::path dir = program.parent_path();
        for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
            if (fs::exists(dir / CABATC_LIBRARY_NAME, error)) {
                return platform::Utf8(dir / CABATC_LIBRARY_NAME);
            }
        }
    }
    return CABATC_DEFAULT_LIBRARY;
}

#if defined(_WIN32)
// The machine of the DLLs that this drive loads, as their PE headers name it.
#if defined(_WIN64)
constexpr uint16_t DriveMachine = check::MachineAmd64;
constexpr const char* DriveName = "cabatc-drive64.exe";
#else
constexpr uint16_t DriveMachine = check::MachineI386;
constexpr const char* DriveName = "cabatc-drive.exe";
#endif

// A DLL of the other word size, in the checker's words, or nothing.
std::string OtherWordSize(const std::string& library, const std::string& key) {
    const check::DllFacts facts = check::ReadDllFacts(library);
    if (!facts.portableExecutable || facts.machine == DriveMachine) {
        return {};
    }
    const bool vehicleKey = platform::VehiclePluginKey != nullptr && key == platform::VehiclePluginKey;
    return (key.empty() ? std::string() : key + ": ") + library + " is a " + check::MachineName(facts.machine) +
           " DLL, and " + (vehicleKey ? key : std::string(DriveName)) + " takes a " + check::MachineName(DriveMachine) +
           " one";
}
#else
// The native drive loads shared objects, which are of its own word size.
std::string OtherWordSize(const std::string& /*library*/, const std::string& /*key*/) { return {}; }
#endif

// Why the library at `library` is not to be handed to the loader, or nothing:
// a folder, or a FIFO or device, which the loader would wait on for ever; a
// DLL of the other word size, in the checker's words. `key` is what named
// the library: a vehicle's Ats32 or Ats64, ats.cfg, --library, or nothing
// for this drive's own.
std::string UnloadableLibrary(const std::string& library, const std::string& key) {
    const route::OpenStatus status = route::OpenForReading(library).status;
    if (status == route::OpenStatus::Folder || status == route::OpenStatus::Special) {
        return "cannot load " + library + ": it " + std::string(route::OpenRefusal(status));
    }
    return status == route::OpenStatus::Ok ? OtherWordSize(library, key) : std::string();
}

// A library that a train's file names, by its full name: a bare file name
// would send the loader through its search order (on Windows, the DLL
// beside the drive first).
std::string FullName(const std::string& library) {
    std::error_code error;
    const fs::path full = fs::absolute(platform::PathOf(library), error);
    return error ? library : platform::Utf8(full);
}

// The calendar clock, --clock's (`given`) else the seed's, handed to the
// loaded library wherever it reads the system's, and named in the heading.
void HandPluginClock(const host::PluginApi& plugin, const std::string& given, uint32_t seed,
                     drive::DriveOptions& options, std::string& heading) {
    options.calendarStart = given.empty() ? drive::ClockOfSeed(seed) : *drive::ParseClock(given);
    heading += "# Clock " + drive::ClockText(options.calendarStart) +
               (given.empty() ? ", from the seed " + std::to_string(seed) : std::string(", from --clock")) + "\n";
    std::string why;
    const std::string imports = platform::HandClock(reinterpret_cast<const void*>(plugin.Load), why);
    if (!why.empty()) {
        std::cerr << "cabatc-drive: the library's clock is the system's: " << why << '\n';
    } else if (imports.empty()) {
        std::cerr << "cabatc-drive: the library imports no clock that the drive knows; it reads none, or one "
                  << "that the drive does not hand it\n";
    }
}

// The train's own sounds for the report, under the layout in force, with the
// events' notes on them; none without a report or a train's sound list.
drive::ReportSounds TrainSoundsForReport(const drive::RouteRun& run, const Layout& layout, bool noReport) {
    if (noReport) {
        return {};
    }
    std::vector<std::string> notes;
    const std::vector<drive::TrainSound> list = drive::ReadTrainSounds(run.soundFile, notes);
    drive::ReportSounds sounds = drive::EmbedTrainSounds(list, layout);
    notes.insert(notes.end(), sounds.notes.begin(), sounds.notes.end());
    sounds.notes = std::move(notes);
    return sounds;
}

// The drive's warnings summed up on stderr; with `strict` any of them fails the drive.
int ReportWarnings(const std::vector<drive::Warning>& warnings, bool strict) {
    if (warnings.empty()) {
        return ExitOk;
    }
    std::cerr << "cabatc-drive: " << warnings.size() << " warning" << (warnings.size() == 1 ? "" : "s")
              << " (marked in events.txt):\n";
    for (const std::string& line : drive::SumUp(warnings)) {
        std::cerr << "  " << drive::Printable(line, true) << '\n';
    }
    return strict ? ExitFault : ExitOk;
}

// The plug-in that a BVE 5/6 vehicle names, without --library: a Windows
// drive loads the one for its own word size, the native drive its own
// library; each says which. An exit status: 2 for a named plug-in that is
// not there.
int VehiclePlugin(const route::bve5::VehicleFile& vehicle, std::string& library, std::string& key) {
    const std::string names = "the vehicle names Ats32 " + (vehicle.ats32.path.empty() ? "none" : vehicle.ats32.path) +
                              " and Ats64 " + (vehicle.ats64.path.empty() ? "none" : vehicle.ats64.path);
    if (platform::VehiclePluginKey == nullptr) {
        std::cerr << "cabatc-drive: " << names << "; this drive loads its own library " << library
                  << " (--library names another)\n";
        return ExitOk;
    }
    const route::bve5::NamedFile& named = sizeof(void*) == 8 ? vehicle.ats64 : vehicle.ats32;
    if (named.path.empty()) {
        std::cerr << "cabatc-drive: " << names << "; with no " << platform::VehiclePluginKey
                  << " this drive loads its own library " << library << '\n';
        return ExitOk;
    }
    std::error_code error;
    if (!fs::is_regular_file(platform::PathOf(named.path), error)) {
        std::cerr << vehicle.path << ":" << named.line << ": " << platform::VehiclePluginKey << " names " << named.path
                  << ", which is not there (--library names a plug-in to load instead)\n";
        return ExitBadInput;
    }
    library = FullName(named.path);
    key = platform::VehiclePluginKey;
    std::cerr << "cabatc-drive: " << names << "; this drive loads " << platform::VehiclePluginKey << '\n';
    return ExitOk;
}

// The plug-in that an openBVE train's ats.cfg (beside its train.dat) names,
// without --library: a Windows drive loads it, with its settings file beside
// it, the native drive its own library; each says which. An exit status: 2
// for an ats.cfg that cannot be read or names a plug-in that is not there.
int AtsConfigPlugin(const route::TrainFile& train, std::string& library, std::string& key) {
    const fs::path atsConfig = platform::PathOf(train.path).parent_path() / "ats.cfg";
    std::error_code error;
    if (!fs::is_regular_file(atsConfig, error)) {
        return ExitOk;
    }
    route::cab::NamedPath named;
    try {
        named = route::cab::LoadAtsConfig(platform::Utf8(atsConfig));
    } catch (const route::RouteError& e) {
        std::cerr << e.what() << '\n';
        return ExitBadInput;
    }
    const std::string names = "the train's " + platform::Utf8(atsConfig) + " names " + named.path;
    if (platform::VehiclePluginKey == nullptr) {
        std::cerr << "cabatc-drive: " << names << "; this drive loads its own library " << library
                  << " (--library names another)\n";
        return ExitOk;
    }
    if (!fs::is_regular_file(platform::PathOf(named.path), error)) {
        std::cerr << platform::Utf8(atsConfig) << ":" << named.line << ": names " << named.path
                  << ", which is not there (--library names a plug-in to load instead)\n";
        return ExitBadInput;
    }
    library = FullName(named.path);
    key = "ats.cfg";
    std::cerr << "cabatc-drive: " << names << "; this drive loads it\n";
    return ExitOk;
}

// What --host and --start-at name; empty for none.
struct HostChoice {
    std::string host;
    std::string startAt;
};

// The host that --host names (else the route's default), its start code for
// the route, and the station that --start-at names, moved to as the host
// moves a train; the heading names the host. An exit status: 2 for a
// station that is not there or that the host does not move a train to.
int SetUpHost(const HostChoice& choice, bool onRoute, drive::RouteRun& run, drive::Scenario& scenario,
              drive::DriveOptions& options, std::string& heading) {
    const std::string& startAt = choice.startAt;
    const drive::HostModel& host =
        drive::HostOf(choice.host.empty() ? drive::DefaultHost(run) : *drive::HostNamed(choice.host));
    options.host = &host;
    drive::ApplyStartMode(run, host, scenario);
    heading = drive::HostHeading(host) + heading;
    if (startAt.empty()) {
        return ExitOk;
    }
    if (!onRoute) {
        std::cerr << "cabatc-drive: --start-at needs a route (--route or [run] route)\n";
        return ExitBadInput;
    }
    const drive::RouteStation* station = drive::StationNamed(run, startAt, std::cerr);
    if (station == nullptr) {
        return ExitBadInput;
    }
    if (!station->served && !host.movesToPassedStations) {
        std::cerr << "cabatc-drive: --start-at " << startAt << ": the train passes " << station->name << ", and "
                  << host.title << " moves a train only to a station where it stops\n";
        return ExitBadInput;
    }
    drive::StartAt(run, scenario, *station);
    options.moveTo = drive::MoveTarget{station->name, !station->served};
    return ExitOk;
}

// The line on stderr that names the host.
std::string HostLine(const drive::HostModel& host, bool byDefault) {
    return "cabatc-drive: host " + std::string(host.title) + " (--host " + host.name + ")" +
           (byDefault ? ", by default" : "") + "\n";
}

// What the command line asks of a drive's route and library.
struct RouteRequest {
    std::string routePath;
    std::string trainPath;
    std::optional<uint32_t> seed;  // --seed
    bool untilGiven;               // --until
    std::string driverName;
    HostChoice host;
    // The library the drive loads and what named it; a vehicle's or an
    // ats.cfg's plug-in replaces it unless --library named it.
    std::string library;
    std::string libraryKey;
    bool libraryGiven;
};

// What a drive's route set-up gives the drive.
struct RouteSetUp {
    int status = ExitOk;  // any other: the drive stops with it
    // The route and train read (an empty route path for none); kept in one
    // place, since the drive's options and its line point into it.
    std::unique_ptr<drive::RouteRun> run = std::make_unique<drive::RouteRun>();
    bool onRoute = false;
    std::string heading;  // the events' heading lines for the route and the host
    uint32_t seed = 0;    // the one driven with: the route's, else --seed's
    std::string library;
    std::string libraryKey;
};

// Reads the route and train files, if the command line or the scenario names
// them, and sets the drive (`scenario`, `options`) up for them, for its host
// and for its driver.
RouteSetUp SetUpRoute(drive::Scenario& scenario, const RouteRequest& request, drive::DriveOptions& options) {
    RouteSetUp setUp;
    setUp.seed = request.seed.value_or(0);
    setUp.library = request.library;
    setUp.libraryKey = request.libraryKey;
    drive::RouteRun& run = *setUp.run;
    setUp.status = drive::LoadRouteRun(scenario, request.routePath, request.trainPath,
                                       request.seed ? &*request.seed : nullptr, run, std::cerr);
    if (setUp.status != ExitOk) {
        return setUp;
    }
    setUp.onRoute = !run.route.path.empty();
    if (setUp.onRoute) {
        options.trainFile = run.train ? &*run.train : nullptr;
        setUp.heading = drive::RouteHeading(run);
        std::printf("cabatc-drive: seed %u\n", run.route.seed);
        setUp.seed = run.route.seed;
        if (!request.untilGiven && !scenario.run.untilGiven) {
            options.until = drive::RouteDriveLimit;
        }
    }
    options.driver = drive::DriverOf(scenario, request.driverName, setUp.onRoute);
    options.watchProgress = setUp.onRoute || options.driver != drive::DriverKind::Script;
    setUp.status = SetUpHost(request.host, setUp.onRoute, run, scenario, options, setUp.heading);
    if (setUp.status != ExitOk || request.libraryGiven) {
        return setUp;
    }
    if (run.vehicle) {
        setUp.status = VehiclePlugin(*run.vehicle, setUp.library, setUp.libraryKey);
    } else if (run.train) {
        setUp.status = AtsConfigPlugin(*run.train, setUp.library, setUp.libraryKey);
    }
    return setUp;
}

// Reads the drive's scenario (an empty one without SCENARIO); false after
// saying what is wrong with it. A BVE 5/6 file in its place is pointed to --route.
bool ReadScenario(const std::string& path, drive::Scenario& scenario) {
    if (!path.empty() && route::bve5::FormOf(path) != route::bve5::FileForm::Other) {
        std::cerr << "cabatc-drive: " << path << " is a BVE 5/6 file, not a scenario of this drive: "
                  << "give a BVE 5/6 scenario or map as --route " << path << ", a vehicle as --train\n";
        return false;
    }
    try {
        scenario = path.empty() ? drive::ParseScenario("", "") : drive::LoadScenario(path);
    } catch (const drive::ScenarioError& e) {
        std::cerr << e.what() << '\n';
        return false;
    }
    return true;
}

// --version: the version and the library that a drive loads.
void PrintVersion(const std::string& library, const std::string& libraryKey) {
    platform::PluginLibrary plugin;
    const char* missing = nullptr;
    const bool loaded = UnloadableLibrary(library, libraryKey).empty() && plugin.Open(library.c_str(), &missing);
    std::printf("cabatc-drive %s\nlibrary: %s%s\n", CABATC_VERSION,
                loaded ? platform::LoadedPath(reinterpret_cast<const void*>(plugin.Api().Load), library).c_str()
                       : library.c_str(),
                loaded ? "" : " (cannot be loaded)");
}

// The output folder that --out names by its full name, without a trailing
// slash; false after saying why it cannot be one.
bool OutputFolder(const std::string& outDir, fs::path& out) {
    out = fs::absolute(platform::PathOf(outDir)).lexically_normal();
    if (!out.has_filename()) {
        out = out.parent_path();
    }
    if (out == out.root_path() || out.filename() == "..") {
        std::cerr << "cabatc-drive: --out " << outDir << ": name an output folder of its own\n";
        return false;
    }
    return true;
}

// The settings file that --settings names goes to the library through
// CABATC_SETTINGS, which it reads at Load; a file that it would refuse is
// refused here, before anything runs. False after saying why.
bool TakeNamedSettings(const std::string& settingsPath, drive::DriveOptions& options, std::string& settingsHeading) {
    if (!drive::ReadNamedSettings(settingsPath, options.layout)) {
        return false;
    }
    platform::SetSettingsVariable(settingsPath);
    settingsHeading = settingsPath;
    std::cerr << "cabatc-drive: settings " << settingsPath
              << ", named by --settings: " << drive::ArraysOf(options.layout) << '\n';
    drive::ArraysNotice(settingsPath, options.layout);
    return true;
}

// Opens the library into `plugin`; an exit status, after saying why not.
int OpenLibrary(const std::string& library, const std::string& libraryKey, platform::PluginLibrary& plugin) {
    if (const std::string refusal = UnloadableLibrary(library, libraryKey); !refusal.empty()) {
        std::cerr << "cabatc-drive: " << refusal << '\n';
        return ExitBadInput;
    }
    const char* missing = nullptr;
    if (!plugin.Open(library.c_str(), &missing)) {
        if (missing != nullptr) {
            std::cerr << "cabatc-drive: " << library << " has no export " << missing << '\n';
        } else {
            std::cerr << "cabatc-drive: cannot load " << library << ": " << platform::LoadError(library) << '\n';
        }
        return ExitFault;
    }
    return ExitOk;
}

// The command line in the drive's terms: one separator in its paths, the
// library (else this build's, `libraryKey` saying what named it) and the
// output folder `out`; an exit status where the program ends here (after
// --help or --version, or a missing or bad argument).
std::optional<int> ReadCommandLine(int argc, char** argv, drive::CommandLine& given, std::string& libraryKey,
                                   fs::path& out) {
    if (const std::optional<int> status = drive::ParseCommandLine(argc, argv, given)) {
        return status;
    }
    // One separator in everything the drive prints (on Windows '\').
    for (std::string* path : {&given.scenarioPath, &given.routePath, &given.trainPath, &given.library,
                              &given.settingsPath, &given.outDir}) {
        *path = route::SystemSeparators(*path);
    }
    libraryKey = given.library.empty() ? "" : "--library";
    if (given.library.empty()) {
        given.library = DefaultLibrary();
    }
    if (given.version) {
        PrintVersion(given.library, libraryKey);
        return ExitOk;
    }
    if ((given.scenarioPath.empty() && given.routePath.empty()) || given.outDir.empty()) {
        std::cerr << "cabatc-drive: " << (given.outDir.empty() ? "--out" : "SCENARIO or --route") << " is required\n"
                  << "Run with --help for more information.\n";
        return ExitBadInput;
    }
    if (!OutputFolder(given.outDir, out)) {
        return ExitBadInput;
    }
    return std::nullopt;
}

// The line: the route's, or the scenario's own tables.
std::unique_ptr<drive::Line> MakeLine(bool onRoute, const drive::RouteRun& routeRun, const drive::Scenario& scenario,
                                      const cabatc::Layout& layout) {
    if (onRoute) {
        return std::make_unique<drive::RouteLine>(routeRun, layout);
    }
    return std::make_unique<drive::ScriptedLine>(scenario, layout);
}

int Drive(int argc, char** argv) {
    drive::CommandLine given;
    std::string libraryKey;
    fs::path out;
    if (const std::optional<int> status = ReadCommandLine(argc, argv, given, libraryKey, out)) {
        return *status;
    }
    const std::string& scenarioPath = given.scenarioPath;
    const std::string& routePath = given.routePath;
    const std::string& trainPath = given.trainPath;
    std::string& library = given.library;
    const std::string& settingsPath = given.settingsPath;
    const bool libraryGiven = libraryKey == "--library";
    const bool noChart = given.noChart || !platform::DrawsCharts;

    platform::CatchStopSignals(drive::stopSignal);
    drive::Scenario scenario;
    if (!ReadScenario(scenarioPath, scenario)) {
        return ExitBadInput;
    }
    drive::DriveOptions options{};
    options.stepMs = given.stepGiven ? given.stepMs : scenario.run.stepMs;
    options.until = given.untilGiven ? given.until : scenario.run.until;
    options.stop = &drive::stopSignal;
    RouteSetUp setUp = SetUpRoute(scenario,
                                  {routePath,
                                   trainPath,
                                   given.seedGiven ? std::optional(given.seed) : std::nullopt,
                                   given.untilGiven,
                                   given.driverName,
                                   {given.hostName, given.startAt},
                                   library,
                                   libraryKey,
                                   libraryGiven},
                                  options);
    if (setUp.status != ExitOk) {
        return setUp.status;
    }
    const drive::RouteRun& routeRun = *setUp.run;
    std::string& routeHeading = setUp.heading;
    const bool onRoute = setUp.onRoute;
    given.seed = setUp.seed;
    library = setUp.library;
    libraryKey = setUp.libraryKey;

    std::string settingsHeading;  // what the events' heading says of the settings
    if (!settingsPath.empty() && !TakeNamedSettings(settingsPath, options, settingsHeading)) {
        return ExitBadInput;
    }

    platform::PluginLibrary plugin;
    if (const int status = OpenLibrary(library, libraryKey, plugin); status != ExitOk) {
        return status;
    }
    const std::string loaded = platform::LoadedPath(reinterpret_cast<const void*>(plugin.Api().Load), library);
    HandPluginClock(plugin.Api(), given.clockText, given.seed, options, routeHeading);
    // Without --settings, the file that the library finds by itself.
    if (settingsPath.empty()) {
        const platform::LibrarySettings found =
            platform::FindLibrarySettings(reinterpret_cast<const void*>(plugin.Api().Load));
        if (!drive::TakeLibrarySettings(found, options.layout, settingsHeading)) {
            return ExitBadInput;
        }
    }

    std::cerr << HostLine(*options.host, given.hostName.empty());
    drive::ReportSounds sounds = TrainSoundsForReport(routeRun, options.layout, given.noReport);
    options.startNotes = std::move(sounds.notes);
    const std::unique_ptr<drive::Line> line = MakeLine(onRoute, routeRun, scenario, options.layout);
    drive::DriveResult result;
    double driveSeconds = 0.0;
    if (const int status =
            drive::DriveInto(out, scenario, *line, options, plugin.Api(),
                             drive::EventsHeading(scenario, options.stepMs, settingsHeading, loaded, routeHeading),
                             noChart, given.noReport, std::move(sounds.embedded), result, driveSeconds);
        status != ExitOk) {
        return status;
    }
    std::printf("cabatc-drive: %lld frames of %d ms (%.1f s, %.1f m) driven in %.3f s; outputs in %s\n",
                static_cast<long long>(result.frames), options.stepMs, result.lastTime / 1000.0,
                result.lastPosition - scenario.run.startPosition, driveSeconds, given.outDir.c_str());
    return ReportWarnings(result.warnings, given.strict);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> arguments = platform::Arguments(argc, argv);
        std::vector<char*> pointers;
        pointers.reserve(arguments.size());
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        return Drive(static_cast<int>(pointers.size()), pointers.data());
    } catch (const std::exception& e) {
        std::cerr << "cabatc-drive: " << e.what() << '\n';
        return ExitFault;
    }
}
