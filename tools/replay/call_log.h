// The call-log reader (docs/call-log.md): splits a log into calls with their
// arguments, or refuses it with "LOG:LINE: what is wrong".
//
// The replay hosts include it, the Windows ones among them, which have no C++
// standard library: only C runtime functions and language features are used
// here (see replay.cpp).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "plugin_exports.h"

namespace cabatc::replay {

// The calls of the log: the exports, then what the log adds.
#define CABATC_CALL_KIND(Name, Return, Parameters, Arguments) Name,
enum class CallKind : uint8_t {
    CABATC_PLUGIN_EXPORTS(CABATC_CALL_KIND) Reload,  // not an export: unload the library and load it again
};
#undef CABATC_CALL_KIND
inline constexpr int CallKindCount = static_cast<int>(CallKind::Reload) + 1;

struct CallSyntax {
    const char* name;
    CallKind kind;
    // One letter per argument: i int32, f float32 (as bits), a the arrays
    // that Elapse passes as null pointers.
    const char* arguments;
    int shortCount;  // a shorter form that is also accepted, or -1
};

inline constexpr int MaxArguments = 5;
inline constexpr int MaxLineLength = 1000;

// Elapse's last argument: which of its two array pointers are null.
inline constexpr int32_t NullPanel = 1;
inline constexpr int32_t NullSound = 2;

struct Call {
    const CallSyntax* syntax;
    int32_t arguments[MaxArguments];  // floats as their IEEE 754 bits; missing ones 0
};

// Where in a log a host's message points: "PATH:LINE: what went wrong".
struct LogPosition {
    const char* path;
    int line;
};

// Reads the log line by line. `Next` returns false at the end or on a
// malformed line; then `Failed` is true and "PATH:LINE: reason" has been
// printed to `errors`.
class LogReader {
public:
    LogReader(const char* path, FILE* file, FILE* errors = stderr) : path_(path), file_(file), errors_(errors) {}

    bool Next(Call* call);

    bool Failed() const { return failed_; }
    int LineNumber() const { return lineNumber_; }

private:
    bool ReadLine();
    bool Fail(const char* reason);

    const char* path_;
    FILE* file_;
    FILE* errors_;
    // The line without its line end; room for the \r of a \r\n.
    char line_[MaxLineLength + 2] = {};
    int lineNumber_ = 0;
    bool failed_ = false;
};

}  // namespace cabatc::replay
