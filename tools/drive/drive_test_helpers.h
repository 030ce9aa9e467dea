// What the drive's end-to-end tests share: the program run on a scenario
// file or text, or within a time, the tables of beacons that they write, and
// the bundled demo, driven once for all of its tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drive_run.h"
#include "plugin_contract.h"

namespace cabatc::drive_test {

// Runs the program on `scenario` with `options`, writing into a fresh folder.
inline DriveRun Drive(const fs::path& scenario, const std::string& name, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{scenario.string()};
    args.insert(args.end(), options.begin(), options.end());
    return RunDrive(name, args);
}

inline DriveRun DriveText(const std::string& text, const std::string& name,
                          const std::vector<std::string>& options = {}) {
    const fs::path dir = FreshDir(name + "-scenario");
    const fs::path path = dir / (name + ".toml");
    std::ofstream(path) << text;
    return Drive(path, name, options);
}

// A [[beacon]] table, with the Signal value or a speed check's Optional.
inline std::string BeaconTable(int at, int32_t type, int32_t signal) {
    return "[[beacon]]\nat = " + std::to_string(at) + "\ntype = " + std::to_string(type) +
           "\nsignal = " + std::to_string(signal) + "\n";
}
inline std::string SpeedCheckTable(int at, int32_t kmh) {
    return "[[beacon]]\nat = " + std::to_string(at) + "\ntype = " + std::to_string(SpeedCheckBeaconType) +
           "\noptional = " + std::to_string(kmh) + "\n";
}

// The event of a code coming up on the indicator.
inline std::string CodeShown(int32_t code) { return "^code " + std::to_string(code) + " shown"; }

// Waits up to `seconds` for `child` to end: its raw wait status, or nullopt
// for a child that had to be killed.
inline std::optional<int> WaitWithin(pid_t child, int seconds) {
    int raw = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < seconds * 100 && ended == 0; ++wait) {
        ended = waitpid(child, &raw, WNOHANG);
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &raw, 0);
        return std::nullopt;
    }
    return raw;
}

// Runs `args` (the program first) as RunProgram does, but stops it after
// `seconds`: the status, or -1 for a program that had to be stopped.
inline int RunWithin(const std::vector<std::string>& args, const fs::path& errors, const ChildSetup& setup,
                     int seconds) {
    const std::optional<int> raw = WaitWithin(StartProgram(args, errors, setup), seconds);
    return raw && WIFEXITED(*raw) ? WEXITSTATUS(*raw) : -1;
}

// The bundled demo, driven once for all the tests of the fixture.
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new DriveRun(Drive(fs::path(CABATC_SOURCE_DIR) / "scenarios" / "demo.toml", "demo"));
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    static inline DriveRun* demo = nullptr;
};

}  // namespace cabatc::drive_test
