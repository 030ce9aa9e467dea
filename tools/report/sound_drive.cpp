// report-sound-drive: a drive of a scenario, as cabatc-drive drives it, whose
// report is handed sound files named on the command line as the train's, for
// the browser test of the report's sounds. Writes events.txt and report.html
// into a new folder OUT.
//
//   report-sound-drive --library LIB --scenario FILE --out DIR [--settings FILE] [--until S]
//                      [--sound INDEX=PATH]...
//
// The settings file goes to the library as cabatc-drive hands it over. The
// sources of the sounds are "--sound K", their place on the command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive.h"
#include "drive/event_log.h"
#include "drive/event_observer.h"
#include "common/platform.h"
#include "drive/report_writer.h"
#include "drive/scenario.h"
#include "drive/scripted_line.h"
#include "drive/settings_in_force.h"
#include "drive/train_sounds.h"

namespace fs = std::filesystem;
using namespace cabatc;

namespace {

int Usage(const std::string& why) {
    std::cerr << "report-sound-drive: " << why << "\nusage: report-sound-drive --library LIB --scenario FILE --out DIR "
              << "[--settings FILE] [--until S] [--sound INDEX=PATH]...\n";
    return 2;
}

// What the command line gives.
struct Arguments {
    std::string library;
    std::string scenarioPath;
    std::string out;
    std::string settings;
    double until = -1.0;
    std::vector<drive::TrainSound> sounds;
};

// Reads the command line into `args`; an exit status when it is refused.
std::optional<int> ReadArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return Usage(option + " needs a value");
        }
        const std::string value = argv[++i];
        if (option == "--library") {
            args.library = value;
        } else if (option == "--scenario") {
            args.scenarioPath = value;
        } else if (option == "--out") {
            args.out = value;
        } else if (option == "--settings") {
            args.settings = value;
        } else if (option == "--until") {
            args.until = std::strtod(value.c_str(), nullptr);
        } else if (option == "--sound" && value.find('=') == std::string::npos) {
            return Usage("--sound takes INDEX=PATH");
        } else if (option == "--sound") {
            args.sounds.push_back({static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)),
                                   value.substr(value.find('=') + 1),
                                   "--sound " + std::to_string(args.sounds.size() + 1)});
        } else {
            return Usage("unknown option " + option);
        }
    }
    if (args.library.empty() || args.scenarioPath.empty() || args.out.empty()) {
        return Usage("--library, --scenario and --out are required");
    }
    return std::nullopt;
}

// The scenario, and the drive's options from it and the settings file, as
// cabatc-drive sets them; an exit status when either cannot be read.
std::optional<int> LoadDrive(const Arguments& args, drive::Scenario& scenario, drive::DriveOptions& options) {
    try {
        scenario = drive::LoadScenario(args.scenarioPath);
    } catch (const drive::ScenarioError& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
    options.stepMs = scenario.run.stepMs;
    options.until = args.until >= 0.0 ? args.until : scenario.run.until;
    if (!args.settings.empty()) {
        if (!drive::ReadNamedSettings(args.settings, options.layout)) {
            return 2;
        }
        platform::SetSettingsVariable(args.settings);
    }
    return std::nullopt;
}

// Drives the scenario with the library, into events.txt and a report that
// carries the sounds; returns the exit status.
int DriveWithSounds(const Arguments& args, const drive::Scenario& scenario, drive::DriveOptions& options) {
    // What cabatc-drive does with the train's sound files.
    drive::ReportSounds reportSounds = drive::EmbedTrainSounds(args.sounds, options.layout);
    options.startNotes = reportSounds.notes;

    platform::PluginLibrary plugin;
    const char* missing = nullptr;
    if (!plugin.Open(args.library.c_str(), &missing)) {
        std::cerr << "report-sound-drive: cannot load " << args.library << '\n';
        return 1;
    }
    const fs::path folder = platform::PathOf(args.out);
    std::error_code error;
    fs::create_directories(folder, error);
    std::string why;
    const fs::path eventsPath = folder / "events.txt";
    std::FILE* eventsFile = platform::CreateExclusive(eventsPath, why);
    if (eventsFile == nullptr) {
        std::cerr << "report-sound-drive: " << why << '\n';
        return 1;
    }
    const std::string heading = drive::EventsHeading(scenario, options.stepMs, args.settings, args.library);
    drive::EventLog events(eventsFile, platform::Utf8(eventsPath), heading);
    drive::ReportWriter report(folder, options.layout, options.stepMs, scenario.train.brakeNotches,
                               scenario.train.powerNotches, heading);
    const size_t embedded = reportSounds.embedded.size();
    report.SetSounds(std::move(reportSounds.embedded));
    if (!report.Open(why)) {
        std::cerr << "report-sound-drive: " << why << '\n';
        return 1;
    }
    drive::ScriptedLine line(scenario, options.layout);
    drive::Recorder* recorders[] = {&events, &report};
    const drive::DriveResult result = drive::RunDrive(scenario, line, plugin.Api(), options, recorders);
    const drive::LineMarks marks = line.Marks();
    for (drive::Recorder* recorder : recorders) {
        if (!recorder->Finish(marks, why)) {
            std::cerr << "report-sound-drive: " << why << '\n';
            return 1;
        }
    }
    std::printf("report-sound-drive: %lld frames, %zu sound files in the report\n",
                static_cast<long long>(result.frames), embedded);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const std::optional<int> status = ReadArguments(argc, argv, args)) {
        return *status;
    }
    drive::Scenario scenario;
    drive::DriveOptions options{};
    if (const std::optional<int> status = LoadDrive(args, scenario, options)) {
        return *status;
    }
    return DriveWithSounds(args, scenario, options);
}
