// cabatc-replay LIBRARY LOG [--out TRACE] [--settings FILE | --layout FILE]
//     [--timeout SECONDS]:
// performs a call log against a plug-in library as the simulator would and
// writes a trace of everything the library returned (docs/call-log.md,
// docs/trace.md).
//
// Here the command line; beside it the log's opening and checking
// (log_input.cpp), the calls and their trace lines (replay_host.cpp), the
// trace's lines word by word (trace_writer.cpp), the log reader
// (call_log.cpp), the host's guarded arrays (guarded_array.cpp), the i686
// calling-convention check (checked_call.cpp), the partial trace and the
// watch over crashes and hangs (call_guard.cpp), the trace's layout
// (trace_layout.h), which cabatc-trace-compare reads by, the settings file's
// opening (settings_input.cpp), its reading and the translation of keys and
// beacon types (common/host_layout.h).
//
// One source for three hosts: the native one (dlopen), and Windows hosts for
// i686 and x86-64 built for the Microsoft ABI against msvcrt.dll alone. Those
// have no C++ standard library, so only C runtime functions and language
// features are used in all of these units; under Windows the C headers are the
// declarations in msvcrt-include/.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/host_layout.h"
#include "common/test_host.h"
#include "replay/call_guard.h"
#include "replay/log_input.h"
#include "replay/replay_host.h"
#include "replay/settings_input.h"
#include "replay/wide_path.h"
#include "settings.h"

namespace {

using SettingsLayout = cabatc::Layout;
using cabatc::host::ExitBadInput;
using cabatc::host::ExitOk;
using cabatc::replay::CreatePartial;
using cabatc::replay::DefaultTimeoutSeconds;
using cabatc::replay::FinishPartial;
using cabatc::replay::MaxTimeoutSeconds;
using cabatc::replay::OpenLog;
using cabatc::replay::OutputIsUsable;
using cabatc::replay::ReadSettingsFile;
using cabatc::replay::Replay;
using cabatc::replay::StartGuard;
using cabatc::replay::ValidateLog;

const char* const Usage =
    "usage: cabatc-replay LIBRARY LOG [--out TRACE] [--settings FILE | --layout FILE]\n"
    "                     [--timeout SECONDS]\n"
    "       cabatc-replay --version\n"
    "Performs the call log LOG against the plug-in library LIBRARY and writes the\n"
    "trace to TRACE (written under a temporary name beside it, renamed when\n"
    "complete), or to standard output. Exit status 0 on success, 1 when the\n"
    "library wrote outside its layout, broke the calling convention, crashed or\n"
    "did not return from a call, 2 for unusable input.\n"
    "  --settings FILE  the library reads the settings file FILE (CABATC_SETTINGS);\n"
    "                   the host runs its layout\n"
    "  --layout FILE    the host runs the layout of the settings file FILE, which\n"
    "                   the library finds beside itself\n"
    "                   Either FILE must be a regular file: a folder, a device or a\n"
    "                   pipe is refused, unread\n"
    "Without either, CABATC_SETTINGS is removed and the host runs the built-in\n"
    "layout. Keys and beacon types of the log are the built-in numbers; the host\n"
    "sends them as the layout numbers their functions.\n"
    "  --timeout SECONDS  the longest that one call may take (default 10; 0: no\n"
    "                   limit)\n";

// A whole number of seconds from 0 to MaxTimeoutSeconds, or -1.
int ParseSeconds(const char* text) {
    int value = 0;
    if (*text == '\0') {
        return -1;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > MaxTimeoutSeconds) {
            return -1;
        }
        value = value * 10 + (*p - '0');
    }
    return value > MaxTimeoutSeconds ? -1 : value;
}

// The library's environment: CABATC_SETTINGS names `path`, or, for null, is
// not set, so that the library looks for its file beside itself.
bool PointLibraryAt(const char* path) {
#ifdef _WIN32
    // Removing a variable that is not set is no failure.
    // By its wide name, as the library reads it.
    return SetEnvironmentVariableW(L"CABATC_SETTINGS", path != nullptr ? cabatc::replay::WidePath(path) : nullptr) !=
               0 ||
           path == nullptr;
#else
    return path != nullptr ? setenv("CABATC_SETTINGS", path, 1) == 0 : unsetenv("CABATC_SETTINGS") == 0;
#endif
}

// What the command line asks for.
struct Options {
    const char* libraryPath;
    const char* logPath;
    const char* outPath;       // --out, or null for standard output
    const char* settingsPath;  // --settings
    const char* layoutPath;    // --layout
    int timeoutSeconds;
};

// Runs what the command line asks for; returns the exit status.
int Run(const Options& options) {
    const char* libraryPath = options.libraryPath;
    const char* logPath = options.logPath;
    const char* outPath = options.outPath;
    const char* settingsPath = options.settingsPath;
    const char* layoutPath = options.layoutPath;
    const int timeoutSeconds = options.timeoutSeconds;

    // The layout that the host runs, and the library's way to it.
    static SettingsLayout layout;
    layout = cabatc::BuiltInLayout();
    const char* layoutFile = settingsPath != nullptr ? settingsPath : layoutPath;
    if (layoutFile != nullptr && !ReadSettingsFile(layoutFile, layout, stderr)) {
        return ExitBadInput;
    }
    if (!PointLibraryAt(settingsPath)) {
        fputs("cabatc-replay: cannot set CABATC_SETTINGS\n", stderr);
        return ExitBadInput;
    }

    if (!StartGuard(logPath, timeoutSeconds)) {
        return ExitBadInput;
    }
    // The whole log is checked before anything runs, so that a malformed
    // line leaves no trace behind.
    FILE* log = OpenLog(logPath);
    if (log == nullptr) {
        return ExitBadInput;
    }
    if (!ValidateLog(logPath, log)) {
        fclose(log);
        return ExitBadInput;
    }

    FILE* trace = stdout;
    if (outPath != nullptr) {
        trace = OutputIsUsable(outPath, log) ? CreatePartial(outPath) : nullptr;
        if (trace == nullptr) {
            fclose(log);
            return ExitBadInput;
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // the trace's lines end in \n alone
#endif
    }

    int status = Replay(libraryPath, logPath, log, trace, layout);
    fclose(log);

    if (outPath == nullptr) {
        if (fflush(stdout) != 0 && status == ExitOk) {
            fputs("cabatc-replay: cannot write the trace\n", stderr);
            status = ExitBadInput;
        }
        return status;
    }
    if (!FinishPartial(outPath, status == ExitOk) && status == ExitOk) {
        status = ExitBadInput;
    }
    return status;
}

// Reads the command line and runs it; returns the exit status.
int Run(int argc, char** argv) {
    const char* positional[2] = {nullptr, nullptr};
    int positionalCount = 0;
    const char* outPath = nullptr;
    const char* settingsPath = nullptr;  // --settings
    const char* layoutPath = nullptr;    // --layout
    int timeoutSeconds = DefaultTimeoutSeconds;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(Usage, stdout);
            return ExitOk;
        }
        if (strcmp(argv[i], "--version") == 0) {
            fputs("cabatc-replay " CABATC_VERSION "\n", stdout);
            return ExitOk;
        }
        if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeoutSeconds = ParseSeconds(argv[++i]);
            if (timeoutSeconds < 0) {
                fprintf(stderr, "cabatc-replay: --timeout %s: not a whole number of seconds from 0 to %d\n", argv[i],
                        MaxTimeoutSeconds);
                return ExitBadInput;
            }
            continue;
        }
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else if (strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settingsPath = argv[++i];
        } else if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
            layoutPath = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "cabatc-replay: unknown option %s\n%s", argv[i], Usage);
            return ExitBadInput;
        } else if (positionalCount < 2) {
            positional[positionalCount++] = argv[i];
        } else {
            fprintf(stderr, "cabatc-replay: too many arguments\n%s", Usage);
            return ExitBadInput;
        }
    }
    if (positionalCount != 2) {
        fputs(Usage, stderr);
        return ExitBadInput;
    }
    if (settingsPath != nullptr && layoutPath != nullptr) {
        fprintf(stderr, "cabatc-replay: --settings and --layout exclude each other\n%s", Usage);
        return ExitBadInput;
    }
    return Run(Options{positional[0], positional[1], outPath, settingsPath, layoutPath, timeoutSeconds});
}

}  // namespace

#ifdef _WIN32
// No C runtime start-up code is linked: the entry point takes the command
// line from msvcrt.dll, and exit flushes the streams.
extern "C" int _fltused = 0;  // the compiler's marker that floating point is used
extern "C" void __cdecl ReplayEntry() {
    int argc = 0;
    wchar_t** wide = nullptr;
    wchar_t** env = nullptr;
    int startupInfo = 0;
    __wgetmainargs(&argc, &wide, &env, 0, &startupInfo);
    // In UTF-8: a command line holds at most 32767 UTF-16 units, each at most 3 bytes.
    static char text[3 * 32768];
    static char* argv[16384 + 1];
    int used = 0;
    int count = 0;
    for (; count < argc && count < 16384; ++count) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[count], -1, text + used,
                                               static_cast<int>(sizeof text) - used, nullptr, nullptr);
        if (length <= 0) {
            break;
        }
        argv[count] = text + used;
        used += length;
    }
    argv[count] = nullptr;
    exit(Run(count, argv));
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
