// What stands between the host and a library that crashes or hangs, and
// between the host and a user who stops it (docs/call-log.md):
//
// - the partial trace, created exclusively under a unique name beside the
//   trace and removed on every way out but success;
// - the call in progress, so that a crash or a call that does not return is
//   reported as "LOG:LINE: NAME crashed (signal N)" or "LOG:LINE: NAME did
//   not return within N s", with exit status 1 and no partial trace.
//
// The native host catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (on an
// alternate stack, so a stack overflow is caught too) and SIGINT, SIGTERM and
// SIGHUP (exit status 128 + the signal), and watches for a hang with a
// one-second interval timer. The Windows hosts catch a crash with an
// unhandled-exception filter and a hang with a watchdog thread; Ctrl+C there
// ends the process as Windows does.
//
// Only C headers here: the Windows replay hosts include this without a C++
// standard library.
#pragma once

#include <stddef.h>
#include <stdio.h>

namespace cabatc::replay {

// The call in progress: set before each call into the library, cleared
// after it. Read by the signal handlers and the watchdog.
struct CallInProgress {
    const char* volatile name;  // null between calls
    volatile int line;
    volatile unsigned serial;  // counts the calls begun
};
extern CallInProgress CurrentCall;

inline void EnterCall(int line, const char* name) {
    CurrentCall.line = line;
    CurrentCall.serial = CurrentCall.serial + 1U;
    CurrentCall.name = name;
}
inline void LeaveCall() { CurrentCall.name = nullptr; }

// The longest call allowed by default, in seconds.
inline constexpr int DefaultTimeoutSeconds = 10;
inline constexpr int MaxTimeoutSeconds = 86400;

// Installs the handlers and, for `timeoutSeconds` > 0, the hang watch.
// Messages name the log `logPath`. Returns false (with a message) when that
// cannot be done.
bool StartGuard(const char* logPath, int timeoutSeconds);

// Refuses, with a message, an --out that names a directory or the log
// itself (the same file, by device and inode; by volume and file index on
// Windows), read through `log`.
bool OutputIsUsable(const char* outPath, FILE* log);

// Creates the partial trace of `outPath` exclusively, under a name of its
// own in the same folder, and returns it open for writing; null with a
// message on stderr when it cannot. From then on every exit but
// CommitPartial removes it.
FILE* CreatePartial(const char* outPath);

// Closes the partial trace and, when `keep`, gives it the name `outPath`
// (replacing a file of that name); otherwise, or when closing or renaming
// fails, removes it. Returns false (with a message) when the trace was not
// committed although `keep` asked for it.
bool FinishPartial(const char* outPath, bool keep);

}  // namespace cabatc::replay
