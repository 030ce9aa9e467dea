// What the drive's end-to-end tests share: running cabatc-drive (or any
// program) as a child in a folder of this test process, and reading what a
// drive wrote, events.txt and trace.csv, as a user would read them.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_match.h"

namespace cabatc::drive_test {

namespace fs = std::filesystem;

struct Event {
    double time;  // s
    double position;
    double speed;
    std::string text;
};

struct DriveRun {
    int status = -1;
    std::string stdoutText;
    std::string stderrText;
    std::string heading;  // events.txt's lines beginning with #
    fs::path out;
    std::vector<Event> events;
    std::vector<std::string> trace;  // lines of trace.csv, heading first

    // The first event at or after `from` whose text matches.
    std::optional<Event> Find(const std::string& pattern, double from = 0.0) const;
    std::vector<Event> All(const std::string& pattern) const;
    // The index of the first event from index `from` on whose text matches, or events.size().
    std::size_t IndexOf(const std::string& pattern, std::size_t from = 0) const;
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes `text` into `dir`/`name`, and gives that path.
inline fs::path Write(const fs::path& dir, const std::string& name, const std::string& text) {
    fs::path path = dir / name;
    std::ofstream(path) << text;
    return path;
}

// The number that `pattern`'s first group finds in `text`; a failure, and 0, without one.
double Number(const std::string& text, const std::string& pattern);

// This process's folder of test folders, removed when the tests end.
inline fs::path TestRoot() { return fs::temp_directory_path() / ("cabatc-drive-test-" + std::to_string(::getpid())); }

inline void RemoveTestRoot() {
    std::error_code ignored;
    fs::remove_all(TestRoot(), ignored);
}

inline fs::path FreshDir(const std::string& name) {
    // Not in a child: a forked drive that fails to start exits with _exit.
    static const bool removedAtExit = std::atexit(RemoveTestRoot) == 0;
    EXPECT_TRUE(removedAtExit);
    fs::path dir = TestRoot() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// How a child runs: where, with what limit on the size of the files it
// writes, and where its standard output goes.
struct ChildSetup {
    fs::path cwd;  // empty: this process's
    rlim_t fileSizeLimit = RLIM_INFINITY;
    fs::path output;                // empty: dropped
    bool sizeSignalIgnored = true;  // under a limit, a write past it fails (else SIGXFSZ comes)
};

inline pid_t StartProgram(const std::vector<std::string>& args, const fs::path& errors, const ChildSetup& setup = {}) {
    const pid_t child = fork();
    if (child == 0) {
        const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = setup.output.empty() ? open("/dev/null", O_WRONLY)
                                             : open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(errorFile, STDERR_FILENO);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) {
            _exit(126);
        }
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            // A write past the limit fails with EFBIG instead of killing the program.
            if (setup.sizeSignalIgnored) {
                signal(SIGXFSZ, SIG_IGN);
            }
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The plug-in's settings report goes with this process's test folders,
        // not into the shared temporary folder.
        setenv("TMPDIR", TestRoot().c_str(), 1);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

inline int WaitProgram(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `args` (the program first) with its output dropped (or into
// setup.output) and its errors into `errors`; returns the exit status.
inline int RunProgram(const std::vector<std::string>& args, const fs::path& errors, const ChildSetup& setup = {}) {
    return WaitProgram(StartProgram(args, errors, setup));
}

// Runs cabatc-drive with `args` and --out into a fresh folder `name`, and
// reads what it printed and wrote.
inline DriveRun RunDrive(const std::string& name, const std::vector<std::string>& args) {
    DriveRun run;
    const fs::path work = FreshDir(name);
    run.out = work / "out";
    std::vector<std::string> argv{CABATC_DRIVE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--out", run.out.string()});
    ChildSetup setup;
    setup.output = work / "stdout.txt";
    run.status = RunProgram(argv, work / "stderr.txt", setup);
    run.stdoutText = ReadText(work / "stdout.txt");
    run.stderrText = ReadText(work / "stderr.txt");
    std::istringstream events(ReadText(run.out / "events.txt"));
    for (std::string line; std::getline(events, line);) {
        if (line.empty() || line[0] == '#') {
            run.heading += line + "\n";
            continue;
        }
        std::istringstream fields(line);
        Event e;
        fields >> e.time >> e.position >> e.speed;
        std::getline(fields >> std::ws, e.text);
        run.events.push_back(e);
    }
    std::istringstream trace(ReadText(run.out / "trace.csv"));
    for (std::string line; std::getline(trace, line);) {
        run.trace.push_back(line);
    }
    return run;
}

}  // namespace cabatc::drive_test
