#include "drive/drive_outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#include "drive/chart.h"
#include "drive/event_log.h"
#include "common/platform.h"
#include "common/test_host.h"
#include "drive/trace_writer.h"

namespace cabatc::drive {

namespace fs = std::filesystem;
using host::ExitFault;
using host::ExitOk;
using host::ExitWildAccess;

volatile std::sig_atomic_t stopSignal = 0;

int StoppedStatus() { return 128 + static_cast<int>(stopSignal); }

namespace {

// The names of the outputs; a folder that holds only these (and the partial
// files of earlier versions of this program) is an earlier drive's, which a
// new drive replaces.
constexpr const char* OutputNames[] = {"trace.csv", "events.txt", "chart.png", "chart.svg", "report.html"};

bool IsOutputName(const std::string& name) {
    return std::ranges::any_of(OutputNames, [&name](const char* output) {
        return name == output || name == std::string(".") + output + ".partial";
    });
}

// Why the folder `out` may not be replaced by a drive's outputs, or nothing;
// `exists` says whether there is one to replace. It holds nothing but
// outputs, of which any may be an empty folder, never one with anything in
// it: replacing the outputs removes them, and no one's files go with them.
std::string Unreplaceable(const fs::path& out, bool& exists) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(out, error);
    exists = fs::exists(status);
    if (!exists) {
        return {};
    }
    if (!fs::is_directory(status)) {
        return platform::Utf8(out) + " is not a folder; it is left as it is";
    }
    for (const auto& entry : fs::directory_iterator(out, error)) {
        const std::string name = platform::Utf8(entry.path().filename());
        if (!IsOutputName(name)) {
            return platform::Utf8(out) + " holds " + name + ", which cabatc-drive does not write; it is left as it is";
        }
        // Not through a link: a link is removed, never what it leads to.
        std::error_code inside;
        if (fs::is_directory(entry.symlink_status(inside)) && !fs::is_empty(entry.path(), inside)) {
            return platform::Utf8(out) + " holds a folder " + name + " with files in it, which cabatc-drive does " +
                   "not write; it is left as it is";
        }
        if (inside) {
            return "cannot read " + platform::Utf8(entry.path()) + ": " + inside.message();
        }
    }
    if (error) {
        return "cannot read " + platform::Utf8(out) + ": " + error.message();
    }
    return {};
}

// Makes the run folder `run` beside `out`; `replace` says whether there is an
// earlier drive's folder to replace. An exit status.
int OpenRunFolder(const fs::path& out, bool& replace, platform::RunFolder& run) {
    // What stands at --out: nothing, or an earlier drive's outputs.
    if (const std::string refusal = Unreplaceable(out, replace); !refusal.empty()) {
        std::cerr << "cabatc-drive: " << refusal << '\n';
        return ExitFault;
    }
    std::error_code error;
    fs::create_directories(out.parent_path(), error);
    if (error) {
        std::cerr << "cabatc-drive: cannot create " << platform::Utf8(out.parent_path()) << ": " << error.message()
                  << '\n';
        return ExitFault;
    }
    if (stopSignal != 0) {
        return StoppedStatus();
    }
    // From here a stop lets the drive remove its folder.
    platform::DeferStops();
    std::string why;
    if (!run.Create(out, why)) {
        std::cerr << "cabatc-drive: cannot create a folder in " << platform::Utf8(out.parent_path()) << ": " << why
                  << '\n';
        return ExitFault;
    }
    return ExitOk;
}

// Finishes every recorder with the line's marks; an exit status.
int FinishRecorders(const std::vector<Recorder*>& recorders, const LineMarks& marks) {
    std::string why;
    for (drive::Recorder* recorder : recorders) {
        if (!recorder->Finish(marks, why)) {
            if (stopSignal != 0) {
                return StoppedStatus();  // a write cut short by the stop (or by SIGXFSZ)
            }
            std::cerr << "cabatc-drive: " << why << '\n';
            return ExitFault;
        }
    }
    if (stopSignal != 0) {
        return StoppedStatus();
    }
    return ExitOk;
}

// Puts the complete run folder in place of `out`; an exit status.
int CommitRunFolder(const fs::path& out, bool replace, platform::RunFolder& run) {
    std::string why;
    std::error_code error;
    bool committed = run.Commit(out, replace, why);
    if (!committed && !replace && fs::exists(fs::symlink_status(out, error))) {
        // Another drive put its outputs there meanwhile: these replace them.
        if (const std::string refusal = Unreplaceable(out, replace); !refusal.empty()) {
            std::cerr << "cabatc-drive: " << refusal << '\n';
            return ExitFault;
        }
        committed = run.Commit(out, replace, why);
    }
    if (!committed) {
        std::cerr << "cabatc-drive: cannot put the outputs in " << platform::Utf8(out) << ": " << why << '\n';
        return ExitFault;
    }
    run.Remove();  // the old outputs
    return ExitOk;
}

}  // namespace

// Drives over `line` into a run folder beside `out` and, once every output
// is complete, puts it in place of `out`; an exit status.
int DriveInto(const fs::path& out, const Scenario& scenario, Line& line, const DriveOptions& options,
              const host::PluginApi& plugin, const std::string& heading, bool noChart, bool noReport,
              std::vector<EmbeddedSound> sounds, DriveResult& result, double& driveSeconds) {
    bool replace = false;
    platform::RunFolder run;
    if (const int status = OpenRunFolder(out, replace, run); status != ExitOk) {
        return status;
    }
    std::string why;
    const fs::path tracePath = run.Path() / "trace.csv";
    const fs::path eventsPath = run.Path() / "events.txt";
    std::FILE* traceFile = platform::CreateExclusive(tracePath, why);
    std::FILE* eventsFile = traceFile != nullptr ? platform::CreateExclusive(eventsPath, why) : nullptr;
    if (traceFile == nullptr || eventsFile == nullptr) {
        std::cerr << "cabatc-drive: cannot write in " << platform::Utf8(run.Path()) << ": " << why << '\n';
        if (traceFile != nullptr) {
            std::fclose(traceFile);
        }
        return ExitFault;
    }
    // The recorders, in the order they finish.
    drive::TraceRecorder trace(traceFile, platform::Utf8(tracePath), options.layout);
    drive::EventLog events(eventsFile, platform::Utf8(eventsPath), heading);
    std::vector<drive::Recorder*> recorders = {&trace, &events};
    std::optional<drive::ChartRecorder> chart;
    if (!noChart) {
        chart.emplace(scenario, options.stepMs, platform::Utf8(run.Path() / "chart.png"),
                      platform::Utf8(run.Path() / "chart.svg"));
        recorders.push_back(&*chart);
    }
    std::optional<drive::ReportWriter> report;
    if (!noReport) {
        report.emplace(run.Path(), options.layout, options.stepMs, scenario.train.brakeNotches,
                       scenario.train.powerNotches, heading);
        if (!report->Open(why)) {
            std::cerr << "cabatc-drive: " << why << '\n';
            return ExitFault;
        }
        report->SetSounds(std::move(sounds));
        report->SetHost(*options.host);
        recorders.push_back(&*report);
    }

    const auto started = std::chrono::steady_clock::now();
    try {
        result = drive::RunDrive(scenario, line, plugin, options, recorders);
    } catch (const drive::PluginFault& e) {
        std::cerr << "cabatc-drive: " << e.what() << '\n';
        return ExitWildAccess;
    }
    driveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.stopped || stopSignal != 0) {
        return StoppedStatus();
    }
    if (const int status = FinishRecorders(recorders, line.Marks()); status != ExitOk) {
        return status;
    }
    return CommitRunFolder(out, replace, run);
}

}  // namespace cabatc::drive
