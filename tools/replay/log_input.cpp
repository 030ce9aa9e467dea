// Opening and checking the log; see log_input.h.
#include "replay/log_input.h"

#include <stddef.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "replay/call_log.h"
#include "replay/wide_path.h"

namespace cabatc::replay {

namespace {

#ifndef _WIN32
// The most of a log that the host holds in memory: a log read from a pipe.
constexpr size_t MaxBufferedLog = size_t{64} << 20U;
#endif

}  // namespace

FILE* OpenLog(const char* logPath) {
#ifdef _WIN32
    FILE* log = _wfopen(WidePath(logPath), L"rb");
#else
    FILE* log = fopen(logPath, "rb");
#endif
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot open the log\n", logPath);
        return nullptr;
    }
#ifdef _WIN32
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(log)))) != FILE_TYPE_DISK) {
        fprintf(stderr, "cabatc-replay: %s: the log is not a file (this host reads a log from a file only)\n", logPath);
        fclose(log);
        return nullptr;
    }
    return log;
#else
    struct stat about {};
    if (fstat(fileno(log), &about) != 0 || S_ISDIR(about.st_mode)) {
        fprintf(stderr, "cabatc-replay: %s: the log is a directory\n", logPath);
        fclose(log);
        return nullptr;
    }
    if (S_ISREG(about.st_mode)) {
        return log;
    }
    static char* text = nullptr;  // lives as long as the run
    size_t size = 0;
    size_t capacity = 0;
    bool over = false;
    for (;;) {
        if (size == capacity) {
            if (capacity > MaxBufferedLog) {
                over = true;
                break;
            }
            capacity = capacity == 0 ? size_t{1} << 16U : capacity * 2;
            if (capacity > MaxBufferedLog) {
                capacity = MaxBufferedLog + 1;  // one byte more shows a longer log
            }
            auto* grown = static_cast<char*>(realloc(text, capacity));
            if (grown == nullptr) {
                over = true;
                break;
            }
            text = grown;
        }
        size_t got = fread(text + size, 1, capacity - size, log);
        size += got;
        if (got == 0) {
            break;
        }
    }
    bool failed = ferror(log) != 0;
    fclose(log);
    if (over) {
        fprintf(stderr,
                "cabatc-replay: %s: the log is longer than the %zu MiB that the host holds of a "
                "log that is not a file; give it as a file\n",
                logPath, MaxBufferedLog >> 20U);
        return nullptr;
    }
    log = failed ? nullptr : fmemopen(text, size, "rb");
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot read the log\n", logPath);
    }
    return log;
#endif
}

bool ValidateLog(const char* logPath, FILE* log) {
    LogReader reader(logPath, log);
    Call call;
    while (reader.Next(&call)) {
    }
    return !reader.Failed();
}

}  // namespace cabatc::replay
