// cabatc-drive: a dry-run drive of a simulated train through a scripted
// route, with the real plug-in in the loop.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "chart.h"
#include "drive.h"
#include "event_observer.h"
#include "host_layout.h"
#include "plugin_api.h"
#include "scenario.h"
#include "test_host.h"

namespace fs = std::filesystem;
using namespace cabatc;
using host::ExitBadInput;
using host::ExitFault;
using host::ExitOk;

namespace {

// The native library of the build tree: next to the program or a few levels
// up from it (build/native/tools/drive/ -> build/native/), else where this
// build put it.
std::string DefaultLibrary() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path dir = program.parent_path();
        for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
            if (fs::exists(dir / "libcabatc.so", error)) {
                return (dir / "libcabatc.so").string();
            }
        }
    }
    return CABATC_DEFAULT_LIBRARY;
}

// An output is written under a temporary name and renamed once complete.
struct Output {
    fs::path final;
    fs::path partial;
};

bool WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    return !file.fail();
}

void RemovePartials(const std::vector<Output>& outputs) {
    std::error_code ignored;
    for (const Output& output : outputs) {
        fs::remove(output.partial, ignored);
    }
}

int Drive(int argc, char** argv) {
    CLI::App app{
        "Drives a simulated train through a scripted route with the cabatc plug-in in the loop.\n"
        "The plug-in is loaded through its sixteen exports and called as the simulator calls it;\n"
        "the brake and power notches it returns are what the train model applies, so the ATC's\n"
        "interventions slow the train. Writes to DIR:\n"
        "  trace.csv   every frame: time, position, speed, handles in and out, panel channels,\n"
        "              sound commands other than continue\n"
        "  events.txt  one line per change: codes, limits, ATC brake, alarms, buzzer, doors, ...\n"
        "  chart.png, chart.svg  speed against position and the cab equipment against time\n"
        "A bad scenario is reported as FILE:LINE:COLUMN: what is wrong, with exit status 2, and\n"
        "nothing is written. The scenario format is described in docs/scenario.md.\n"
        "With --settings FILE the library reads that settings file (through CABATC_SETTINGS) and\n"
        "the drive runs its layout: arrays of its array_size, every output read at its index,\n"
        "key names pressed as its numbers; the trace and the events name the indexes it gives.\n"
        "A faulty settings file is reported as FILE:LINE: what is wrong, with exit status 2.",
        "cabatc-drive"};
    std::string scenarioPath;
    std::string outDir;
    int32_t stepMs = 0;
    double until = 0.0;
    std::string library;
    std::string settingsPath;
    bool noChart = false;
    app.add_option("SCENARIO", scenarioPath, "scenario file (TOML)")->required();
    app.add_option("--out,-o", outDir, "output folder; created if missing")->required();
    app.add_option("--step", stepMs, "frame step in ms (default: the scenario's, else 20)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--until", until, "end of the drive in s (default: the scenario's, else 600)")
        ->check(CLI::Range(0.0, 2000000.0));
    app.add_option("--library", library,
                   "plug-in library to load (default: libcabatc.so of this build tree)");
    app.add_option("--settings", settingsPath,
                   "settings file for the plug-in (default: none, the built-in layout)");
    app.add_flag("--no-chart", noChart, "write the trace and the events only");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? ExitOk : ExitBadInput;
    }

    drive::Scenario scenario;
    try {
        scenario = drive::LoadScenario(scenarioPath);
    } catch (const drive::ScenarioError& e) {
        std::cerr << e.what() << '\n';
        return ExitBadInput;
    }
    drive::DriveOptions options{};
    options.stepMs = app.count("--step") > 0 ? stepMs : scenario.run.stepMs;
    options.until = app.count("--until") > 0 ? until : scenario.run.until;

    // The library finds its settings file through CABATC_SETTINGS, read at Load;
    // without --settings it finds none there, and the drive runs the built-in layout.
    if (!settingsPath.empty()) {
        if (!host::ReadHostSettings(settingsPath.c_str(), options.layout, stderr)) {
            return ExitBadInput;
        }
        setenv("CABATC_SETTINGS", settingsPath.c_str(), 1);
    } else {
        unsetenv("CABATC_SETTINGS");
    }

    if (library.empty()) {
        library = DefaultLibrary();
    }
    host::PluginLibrary plugin;
    const char* missing = nullptr;
    if (!plugin.Open(library.c_str(), &missing)) {
        if (missing != nullptr) {
            std::cerr << "cabatc-drive: " << library << " has no export " << missing << '\n';
        } else {
            const char* why = dlerror();
            std::cerr << "cabatc-drive: cannot load " << library << ": " << (why != nullptr ? why : "unknown error")
                      << '\n';
        }
        return ExitFault;
    }

    const auto started = std::chrono::steady_clock::now();
    const drive::DriveResult result = drive::RunDrive(scenario, plugin.Api(), options);
    const double driveSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::error_code error;
    fs::create_directories(outDir, error);
    if (error) {
        std::cerr << "cabatc-drive: cannot create " << outDir << ": " << error.message() << '\n';
        return ExitFault;
    }
    const fs::path dir(outDir);
    auto output = [&dir](const char* name) {
        return Output{dir / name, dir / (std::string(".") + name + ".partial")};
    };
    std::vector<Output> outputs{output("trace.csv"), output("events.txt")};
    bool ok = WriteFile(outputs[0].partial, result.trace) &&
              WriteFile(outputs[1].partial, drive::FormatEvents(scenario, options.stepMs, result.events, settingsPath));
    if (ok && !noChart) {
        outputs.push_back(output("chart.png"));
        outputs.push_back(output("chart.svg"));
        std::string why;
        if (!drive::WriteCharts(scenario, result.frames, outputs[2].partial.string(),
                                outputs[3].partial.string(), why)) {
            std::cerr << "cabatc-drive: cannot write the chart: " << why << '\n';
            RemovePartials(outputs);
            return ExitFault;
        }
    }
    if (!ok) {
        std::cerr << "cabatc-drive: cannot write to " << outDir << '\n';
        RemovePartials(outputs);
        return ExitFault;
    }
    for (const Output& o : outputs) {
        fs::rename(o.partial, o.final, error);
        if (error) {
            std::cerr << "cabatc-drive: cannot write " << o.final.string() << ": " << error.message() << '\n';
            RemovePartials(outputs);
            return ExitFault;
        }
    }

    const drive::FrameSample& last = result.frames.back();
    std::printf("cabatc-drive: %zu frames of %d ms (%.1f s, %.1f m) driven in %.3f s; outputs in %s\n",
                result.frames.size(), options.stepMs, last.time / 1000.0,
                last.position - scenario.run.startPosition, driveSeconds, outDir.c_str());
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Drive(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "cabatc-drive: " << e.what() << '\n';
        return ExitFault;
    }
}
