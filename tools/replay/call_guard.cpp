// The partial trace and the watch over the calls; see call_guard.h.
#include "replay/call_guard.h"

#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>

#include "replay/wide_path.h"
#else
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#endif

#include "replay/guarded_array.h"

namespace cabatc::replay {

CallInProgress CurrentCall = {nullptr, 0, 0U};

namespace {

const char* LogPath = "";
int TimeoutSeconds = 0;
// The partial trace's name, and whether it exists under that name.
char PartialPath[4096];
volatile int PartialExists = 0;
FILE* Partial = nullptr;

// A message put together without the C library's formatting, which a signal
// handler may not call.
class Message {
public:
    Message& operator<<(const char* text) {
        for (; *text != '\0' && length_ < sizeof text_; ++text) {
            text_[length_++] = *text;
        }
        return *this;
    }
    Message& operator<<(long number) {
        char digits[24];
        size_t count = 0;
        unsigned long magnitude =
            number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        do {
            digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10UL));
            magnitude /= 10UL;
        } while (magnitude != 0UL);
        if (number < 0) {
            digits[count++] = '-';
        }
        while (count > 0 && length_ < sizeof text_) {
            text_[length_++] = digits[--count];
        }
        return *this;
    }
    const char* Text() const { return text_; }
    size_t Length() const { return length_; }

private:
    char text_[1400] = {};
    size_t length_ = 0;
};

// "LOG:LINE: NAME " for the call in progress, else "cabatc-replay: the host ".
void PutCall(Message& message) {
    const char* name = CurrentCall.name;
    if (name != nullptr) {
        message << LogPath << ":" << static_cast<long>(CurrentCall.line) << ": " << name << " ";
    } else {
        message << "cabatc-replay: the host ";
    }
}

// Says where a crash in the pages around the host's arrays reached.
void PutWildIndex(Message& message, uintptr_t address) {
    const char* which = nullptr;
    long index = 0;
    if (WildIndex(address, &which, &index)) {
        message << ": it reached " << which << " index " << index << ", "
                << (index < 0 ? "before the array and its guard" : "beyond the array and its guard");
    }
}

}  // namespace

#ifndef _WIN32

namespace {

void RemovePartial() {
    if (PartialExists != 0) {
        unlink(PartialPath);
        PartialExists = 0;
    }
}

[[noreturn]] void Fail(const Message& message) {
    // Nothing to do if stderr is gone.
    ssize_t written = write(STDERR_FILENO, message.Text(), message.Length());
    (void)written;
    RemovePartial();
    _exit(1);
}

void OnCrash(int signal, siginfo_t* info, void* /*context*/) {
    Message message;
    PutCall(message);
    message << "crashed (signal " << static_cast<long>(signal) << ")";
    if (signal == SIGSEGV || signal == SIGBUS) {
        PutWildIndex(message, reinterpret_cast<uintptr_t>(info->si_addr));
    }
    message << "\n";
    Fail(message);
}

void OnStop(int signal) {
    RemovePartial();
    _exit(128 + signal);
}

// Once a second: a call that has been in progress at TimeoutSeconds + 1
// ticks in a row has run for at least TimeoutSeconds.
void OnTick(int /*signal*/) {
    static unsigned watched = 0U;
    static int ticks = 0;
    if (CurrentCall.name == nullptr || CurrentCall.serial != watched) {
        watched = CurrentCall.serial;
        ticks = 0;
        return;
    }
    if (++ticks >= TimeoutSeconds) {
        Message message;
        PutCall(message);
        message << "did not return within " << static_cast<long>(TimeoutSeconds) << " s\n";
        Fail(message);
    }
}

bool Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);  // no other handler runs meanwhile
    return sigaction(signal, &action, nullptr) == 0;
}

bool HandleWithInfo(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = flags | SA_SIGINFO;
    sigfillset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0;
}

// Signals are held off while the partial trace comes and goes under its name.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

}  // namespace

bool StartGuard(const char* logPath, int timeoutSeconds) {
    LogPath = logPath;
    TimeoutSeconds = timeoutSeconds;
    // The crash handlers run on a stack of their own: a library that
    // overflows its stack is caught too.
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    bool ok = sigaltstack(&stack, nullptr) == 0;
    const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int signal : crashes) {
        ok = ok && HandleWithInfo(signal, OnCrash, static_cast<int>(SA_ONSTACK | SA_RESETHAND));
    }
    const int stops[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : stops) {
        ok = ok && Handle(signal, OnStop, 0);
    }
    if (ok && timeoutSeconds > 0) {
        itimerval interval{};
        interval.it_interval.tv_sec = 1;
        interval.it_value.tv_sec = 1;
        ok = Handle(SIGALRM, OnTick, SA_RESTART) && setitimer(ITIMER_REAL, &interval, nullptr) == 0;
    }
    if (!ok) {
        fprintf(stderr, "cabatc-replay: cannot install the signal handlers: %s\n", strerror(errno));
    }
    return ok;
}

bool OutputIsUsable(const char* outPath, FILE* log) {
    struct stat out {};
    if (stat(outPath, &out) != 0) {
        return true;  // a new file; whether it can be made shows when it is
    }
    if (S_ISDIR(out.st_mode)) {
        fprintf(stderr, "cabatc-replay: %s: is a directory, not a trace file\n", outPath);
        return false;
    }
    struct stat in {};
    if (fstat(fileno(log), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        fprintf(stderr, "cabatc-replay: %s: is the log itself; the trace would replace it\n", outPath);
        return false;
    }
    return true;
}

FILE* CreatePartial(const char* outPath) {
    if (strlen(outPath) + 32 > sizeof PartialPath) {
        fprintf(stderr, "cabatc-replay: %s: the path is too long\n", outPath);
        return nullptr;
    }
    int file = -1;
    int error = 0;
    {
        SignalsHeld held;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        auto tag = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(getpid()) << 12U;
        // A name of its own: never a file or link that is there already.
        for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
            snprintf(PartialPath, sizeof PartialPath, "%s.partial-%06x", outPath,
                     static_cast<unsigned>(tag & 0xFFFFFFU));
            file = open(PartialPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (file < 0 && error != EEXIST) {
                break;
            }
            tag = tag * 1664525U + 1013904223U;
        }
        PartialExists = file >= 0 ? 1 : 0;
    }
    if (file < 0) {
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace: %s\n", PartialPath, strerror(error));
        return nullptr;
    }
    Partial = fdopen(file, "wb");
    if (Partial == nullptr) {
        close(file);
        SignalsHeld held;
        RemovePartial();
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", PartialPath);
    }
    return Partial;
}

bool FinishPartial(const char* outPath, bool keep) {
    bool written = ferror(Partial) == 0;
    if (fclose(Partial) != 0) {
        written = false;
    }
    Partial = nullptr;
    if (keep && !written) {
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", PartialPath);
    }
    bool committed = false;
    {
        SignalsHeld held;
        if (keep && written) {
            committed = rename(PartialPath, outPath) == 0;
            if (committed) {
                PartialExists = 0;
            } else {
                fprintf(stderr, "cabatc-replay: %s: cannot rename the trace: %s\n", outPath, strerror(errno));
            }
        }
        RemovePartial();
    }
    return committed || !keep;
}

#else  // _WIN32

namespace {

// PartialPath in its wide form, made once, for the removal that a crash or a
// stop asks for on whatever thread.
wchar_t PartialPathWide[WidePathCapacity];

void RemovePartial() {
    if (PartialExists != 0) {
        if (Partial != nullptr) {
            fclose(Partial);  // Windows deletes no file that is open
            Partial = nullptr;
        }
        DeleteFileW(PartialPathWide);
        PartialExists = 0;
    }
}

[[noreturn]] void Fail(const Message& message) {
    fputs(message.Text(), stderr);
    fflush(stderr);
    RemovePartial();
    // No library code runs any more: no detach of a library that is broken.
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) {
    }
}

Message& Hex(Message& message, unsigned long value, int digits) {
    char text[9] = {};
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789abcdef"[value & 0xFUL];
        value >>= 4U;
    }
    return message << text;
}

long __stdcall OnCrash(EXCEPTION_POINTERS* exception) {
    Message message;
    PutCall(message);
    message << "crashed (exception 0x";
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    Hex(message, record->ExceptionCode, 8) << ")";
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        PutWildIndex(message, static_cast<uintptr_t>(record->ExceptionInformation[1]));
    }
    message << "\n";
    Fail(message);
}

// Once a second, as the native host's timer does.
unsigned long __stdcall Watchdog(void* /*parameter*/) {
    unsigned watched = 0U;
    int ticks = 0;
    for (;;) {
        Sleep(1000);
        if (CurrentCall.name == nullptr || CurrentCall.serial != watched) {
            watched = CurrentCall.serial;
            ticks = 0;
        } else if (++ticks >= TimeoutSeconds) {
            Message message;
            PutCall(message);
            message << "did not return within " << static_cast<long>(TimeoutSeconds) << " s\n";
            Fail(message);
        }
    }
}

}  // namespace

bool StartGuard(const char* logPath, int timeoutSeconds) {
    LogPath = logPath;
    TimeoutSeconds = timeoutSeconds;
    SetUnhandledExceptionFilter(OnCrash);
    if (timeoutSeconds > 0 && CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr) == nullptr) {
        fputs("cabatc-replay: cannot start the watch over the calls\n", stderr);
        return false;
    }
    return true;
}

bool OutputIsUsable(const char* outPath, FILE* log) {
    unsigned long attributes = GetFileAttributesW(WidePath(outPath));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;  // a new file; whether it can be made shows when it is
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fprintf(stderr, "cabatc-replay: %s: is a directory, not a trace file\n", outPath);
        return false;
    }
    HANDLE out = CreateFileW(WidePath(outPath), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    bool same = GetFileInformationByHandle(out, &a) != 0 &&
                GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(log))), &b) != 0 &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(out);
    if (same) {
        fprintf(stderr, "cabatc-replay: %s: is the log itself; the trace would replace it\n", outPath);
        return false;
    }
    return true;
}

FILE* CreatePartial(const char* outPath) {
    if (strlen(outPath) + 32 > sizeof PartialPath) {
        fprintf(stderr, "cabatc-replay: %s: the path is too long\n", outPath);
        return nullptr;
    }
    // _O_EXCL is CREATE_NEW: never a file or link that is there already.
    auto tag = static_cast<uint32_t>(GetTickCount() ^ GetCurrentProcessId() << 12U);
    int file = -1;
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
        Message suffix;
        suffix << ".partial-";
        Hex(suffix, tag & 0xFFFFFFU, 6);
        strcpy(PartialPath, outPath);
        strcat(PartialPath, suffix.Text());
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, PartialPath, -1, PartialPathWide, WidePathCapacity) ==
            0) {
            break;  // not a path the system can take
        }
        file = _wopen(PartialPathWide, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        tag = tag * 1664525U + 1013904223U;
    }
    if (file < 0) {
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", PartialPath);
        return nullptr;
    }
    PartialExists = 1;
    Partial = _fdopen(file, "wb");
    if (Partial == nullptr) {
        _close(file);
        RemovePartial();
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", PartialPath);
    }
    return Partial;
}

bool FinishPartial(const char* outPath, bool keep) {
    bool written = ferror(Partial) == 0;
    if (fclose(Partial) != 0) {
        written = false;
    }
    Partial = nullptr;
    if (keep && !written) {
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", PartialPath);
    }
    bool committed = false;
    if (keep && written) {
        // Replaces a file of that name, never a directory.
        committed = MoveFileExW(PartialPathWide, WidePath(outPath), MOVEFILE_REPLACE_EXISTING) != 0;
        if (committed) {
            PartialExists = 0;
        } else {
            fprintf(stderr, "cabatc-replay: %s: cannot rename the trace (error %lu)\n", outPath, GetLastError());
        }
    }
    RemovePartial();
    return committed || !keep;
}

#endif  // _WIN32

}  // namespace cabatc::replay
