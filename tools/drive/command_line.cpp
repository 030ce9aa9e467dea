#include "drive/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "drive/drive_clock.h"
#include "drive/host_model.h"
#include "common/platform.h"
#include "common/test_host.h"

namespace cabatc::drive {

namespace {

// The names that --host takes, in the order of the table of hosts.
std::vector<std::string> HostNames() {
    std::vector<std::string> names;
    for (const HostModel& host : Hosts) {
        names.emplace_back(host.name);
    }
    return names;
}

// The help's description of the drive, around the platform's lines on the
// chart and on what stops a drive.
constexpr std::string_view HelpOutputs =
    "Drives a simulated train through a scripted route with the cabatc plug-in in the loop.\n"
    "The plug-in is loaded through its sixteen exports and called as the simulator calls it;\n"
    "the brake and power notches it returns are what the train model applies, so the ATC's\n"
    "interventions slow the train. Writes to DIR:\n"
    "  trace.csv   every frame: time, position, speed, handles in and out, panel channels,\n"
    "              sound commands other than continue\n"
    "  events.txt  one line per change: codes, limits, ATC brake, alarms, buzzer, doors, ...\n"
    "  report.html the chart to zoom, a cab view that replays the drive, the events;\n"
    "              one file that opens offline in a browser\n";
constexpr std::string_view HelpDrive =
    "The outputs are written into a new folder beside DIR, which replaces DIR (a folder\n"
    "holding only these outputs, or none) once all of them are complete; a drive that\n"
    "fails or is interrupted leaves DIR as it was.\n"
    "A bad scenario is reported as FILE:LINE:COLUMN: what is wrong, with exit status 2, and\n"
    "nothing is written. The scenario format is described in docs/scenario.md.\n"
    "The drive runs the layout of the settings file that the library reads at Load, found\n"
    "as the library finds it (CABATC_SETTINGS, else LIBRARY-BASE-NAME.ini beside the\n"
    "library, else cabatc.ini there), or with --settings FILE that file, which the library\n"
    "then reads (through CABATC_SETTINGS): arrays of its array_size, every output read at\n"
    "its index, key names pressed as its numbers; the trace and the events name the indexes\n"
    "it gives. stderr and the events' heading name the file. A faulty FILE is reported as\n"
    "FILE:LINE: what is wrong, with exit status 2; a faulty file that the library finds\n"
    "is reported as the library reports it, and the built-in layout runs, as in the library.\n"
    "A settings file that is not a regular file is refused, with exit status 2.\n"
    "Past the host's arrays lies a guard of at least 1024 elements, looked at after every\n"
    "call: a plug-in's write into it is a warning that names the array, the index, the call\n"
    "and the frame. Beyond the guard, and before the arrays, memory cannot be touched: a\n"
    "write there ends the drive with exit status 3, naming the array, the index and the call.\n"
    "With --route FILE (and --train FILE) the drive runs an author's own route (CSV, RW or\n"
    "a BVE 5/6 map or scenario, and a train.dat or BVE 5/6 vehicle): its sections, signals,\n"
    "beacons, stations and limits, with the automatic driver unless the scenario gives a\n"
    "script. A vehicle's Ats32 (Ats64) is the plug-in that the Windows drive cabatc-drive.exe\n"
    "(cabatc-drive64.exe) loads unless --library is given. A bad route or train file is\n"
    "reported as FILE:LINE: what is wrong, with exit status 2. Warnings (overruns, red\n"
    "signals passed, ATC brakes, steps that never came due, keys that changed nothing) are\n"
    "marked in events.txt and summed up on stderr. See docs/route-authors.md.\n"
    "Exit status: 0 done, 1 the drive or its outputs failed (or, with --strict, warned), 2 a\n"
    "bad argument, scenario, route, train or settings file, 3 a write far outside the\n"
    "arrays, ";

std::string Description() {
    return std::string(HelpOutputs) + platform::ChartHelp + std::string(HelpDrive) + platform::StopHelp;
}

// A number option's check: finite and within [lo, hi].
CLI::Validator FiniteIn(double lo, double hi) {
    char text[80];
    std::snprintf(text, sizeof text, "a number from %.10g to %.10g", lo, hi);
    const std::string range = text;
    return {[lo, hi, range](const std::string& given) -> std::string {
                char* end = nullptr;
                errno = 0;
                const double value = std::strtod(given.c_str(), &end);
                if (given.empty() || end != given.c_str() + given.size() || errno == ERANGE || !std::isfinite(value) ||
                    value < lo || value > hi) {
                    return "'" + given + "' is not " + range;
                }
                return {};
            },
            range};
}

// --clock's check: a time YYYY-MM-DDTHH:MM:SSZ.
CLI::Validator ClockTime() {
    return {[](const std::string& given) -> std::string {
                return drive::ParseClock(given) ? std::string() : "'" + given + "' is not a time YYYY-MM-DDTHH:MM:SSZ";
            },
            "TIME"};
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app{Description(), "cabatc-drive"};
    app.allow_windows_style_options(false);  // a path may start with a slash on Windows too
    app.add_option("SCENARIO", line.scenarioPath, "scenario file (TOML); required unless --route is given");
    app.add_option("--route", line.routePath,
                   "route to drive: a CSV route, an RW route (told by its name, FILE.rw), a BVE 5/6 map or\n"
                   "a BVE 5/6 scenario, told by its first line\n"
                   "(default: the scenario's [run] route)");
    app.add_option("--train", line.trainPath,
                   "train.dat (or its folder) or BVE 5/6 vehicle file of the train (default: a BVE 5/6\n"
                   "scenario's vehicle, else the scenario's [run] train, else [train])");
    app.add_option("--seed", line.seed,
                   "seed of the route's random choices ($Rnd, $Include, rand(), a scenario's picks)\n"
                   "(default: a random one)");
    app.add_option("--driver", line.driverName,
                   "script, auto or careless (default: the scenario's, else auto on a route)")
        ->check(CLI::IsMember({"script", "auto", "careless"}));
    app.add_option("--host", line.hostName,
                   "the simulator to run the plug-in as: bve4, bve5 (BVE 5/6) or openbve; its start codes,\n"
                   "station moves, sound commands and beacons (docs/hosts.md) (default: bve5 for a BVE 5/6\n"
                   "scenario or map, else bve4)")
        ->check(CLI::IsMember(HostNames()));
    app.add_option("--start-at", line.startAt,
                   "a station of the route (its name, or its number from 1) to start at, moved there as the\n"
                   "host moves a train: openBVE and BVE 4 call Initialize again, BVE 5/6 hand every beacon\n"
                   "from 0 m to it");
    app.add_option("--clock", line.clockText,
                   "the calendar time YYYY-MM-DDTHH:MM:SSZ (UTC) that the plug-in reads at the start, which\n"
                   "picks its announcements (default: 2000-01-01T00:00:00Z plus the seed in seconds)")
        ->check(ClockTime());
    app.add_flag("--strict", line.strict, "exit with status 1 after a drive that gave a warning");
    app.add_option("--out,-o", line.outDir, "output folder; required")
        ->check(CLI::Validator(
            [](const std::string& dir) -> std::string {
                if (dir.empty()) {
                    return "the output folder is empty";
                }
                if (dir.rfind("--", 0) == 0) {
                    return "'" + dir + "' is an option, not an output folder (write ./" + dir + " for that name)";
                }
                return {};
            },
            "DIR"));
    app.add_option("--step", line.stepMs, "frame step in ms (default: the scenario's, else 20)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--until", line.until, "end of the drive in s (default: the scenario's, else 600)")
        ->check(FiniteIn(0.0, 2000000.0));
    app.add_option("--library", line.library, platform::LibraryHelp);
    app.add_option("--settings", line.settingsPath,
                   "settings file for the plug-in (default: the one that the library finds, else the\n"
                   "built-in layout)");
    app.add_flag("--no-chart", line.noChart, "write no chart.png and chart.svg");
    app.add_flag("--no-report", line.noReport, "write no report.html");
    app.add_flag("--version", line.version, "print the version and the library that a drive loads, and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? host::ExitOk : host::ExitBadInput;
    }
    line.stepGiven = app.count("--step") > 0;
    line.untilGiven = app.count("--until") > 0;
    line.seedGiven = app.count("--seed") != 0U;
    return std::nullopt;
}

}  // namespace cabatc::drive
