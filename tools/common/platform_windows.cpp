// cabatc-drive on Windows: wide names throughout, so that any path works
// whatever the system's code page.
#include "common/platform.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>

#include <atomic>
#include <random>

#include "settings.h"

namespace fs = std::filesystem;

namespace cabatc::platform {

const char* const ChartHelp =
    "  (no chart: this Windows build has no cairo; the native build draws chart.png and chart.svg)\n";
#if CABATC_WIN64
const char* const LibraryHelp = "plug-in library to load (default: cabatc64.dll beside this program)";
#else
const char* const LibraryHelp = "plug-in library to load (default: cabatc32.dll beside this program)";
#endif
const char* const StopHelp = "130 interrupted by Ctrl+C, 143 by Ctrl+Break or by closing the console.";

namespace {

std::string Utf8Of(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0) {
        out.pop_back();  // the terminating NUL, counted with it
    }
    return out;
}

// `message` with each of the system's inserts (%1, %2!s! ...) filled with
// `insert`, or dropped where there is none to give.
std::string FillInserts(const std::string& message, const std::string& insert) {
    std::string out;
    for (size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        if (c != '%' || at + 1 >= message.size() || message[at + 1] < '1' || message[at + 1] > '9') {
            out += c;
            continue;
        }
        size_t end = at + 1;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9') {
            ++end;
        }
        if (end < message.size() && message[end] == '!') {  // a printf form, %1!s!
            const size_t closing = message.find('!', end + 1);
            end = closing == std::string::npos ? end : closing + 1;
        }
        out += insert;
        at = end - 1;
    }
    return out;
}

// What GetLastError's `code` means, in the system's words, its inserts
// filled with `insert` (the file that the call was about) or dropped.
std::string SystemMessage(DWORD code, const std::string& insert = {}) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8Of(text, static_cast<int>(length)) : std::string();
    LocalFree(text);
    message = FillInserts(message, insert);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

DWORD lastLoadError = 0;

}  // namespace

// Also sets the console to show UTF-8, which the drive's messages are in.
std::vector<std::string> Arguments(int argc, char** argv) {
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8Of(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

fs::path ProgramPath(std::error_code& error) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);  // cut short: a longer name
    }
}

bool PluginLibrary::Open(const char* path, const char** missing) {
    const bool ok = host::PluginLibrary::Open(PathOf(path).c_str(), missing);
    if (!ok && *missing == nullptr) {
        lastLoadError = GetLastError();
    }
    return ok;
}

std::string LoadError(const std::string& file) { return SystemMessage(lastLoadError, file); }

std::string LoadedPath(const void* symbol, const std::string& fallback) {
    HMODULE module = nullptr;
    if (symbol == nullptr ||
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const wchar_t*>(symbol), &module) == 0) {
        return fallback;
    }
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) {
        return fallback;
    }
    return Utf8Of(name.c_str(), static_cast<int>(length));
}

void SetSettingsVariable(const std::string& path) {
    // The library reads it with GetEnvironmentVariableW.
    SetEnvironmentVariableW(L"CABATC_SETTINGS", path.empty() ? nullptr : PathOf(path).c_str());
}

namespace {

// Up to `most` bytes of the open `file` into `text`, a mebibyte a read at the
// most; false if a read failed.
bool ReadUpTo(HANDLE file, size_t most, std::string& text) {
    text.resize(most);
    size_t got = 0;
    bool read = true;
    while (got < text.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - got, 1U << 20U));
        if (ReadFile(file, text.data() + got, want, &n, nullptr) == 0) {
            read = false;
            break;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    text.resize(got);
    return read;
}

// The file at `path` into `text` if it is a file on a disk, opened as the
// library opens it: shared for reading only. A missing file or folder on
// the way is none; any other failure to open, a folder among them, is a
// file that cannot be read.
FileFound ReadSettingsAt(const std::wstring& path, std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return FileFound::Absent;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? FileFound::Folder
                   : FileFound::Unreadable;
    }
    FileFound found = FileFound::Read;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        found = FileFound::Special;
    } else {
        // One byte past the limit shows a larger file to the reader.
        if (!ReadUpTo(file, SettingsFileLimit + 1, text)) {
            found = FileFound::Unreadable;
        }
    }
    CloseHandle(file);
    return found;
}

}  // namespace

FileFound ReadSettingsFile(const std::string& path, std::string& text) {
    return ReadSettingsAt(PathOf(path).wstring(), text);
}

LibrarySettings FindLibrarySettings(const void* symbol) {
    LibrarySettings settings;
    std::wstring name(LibraryPathCapacity, L'\0');
    // As the library reads it: the length, or the room that a longer one needs; 0 for none or empty.
    const DWORD named = GetEnvironmentVariableW(L"CABATC_SETTINGS", name.data(), static_cast<DWORD>(name.size()));
    if (named > 0) {
        settings.named = true;
        if (named < LibraryPathCapacity) {
            name.resize(named);
            settings.path = Utf8Of(name.c_str(), static_cast<int>(name.size()));
            settings.found = ReadSettingsAt(name, settings.text);
            if (settings.found == FileFound::Absent) {
                settings.found = FileFound::Unreadable;  // named, so reported
            }
        }
        return settings;
    }
    HMODULE module = nullptr;
    if (symbol == nullptr ||
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const wchar_t*>(symbol), &module) == 0) {
        return settings;
    }
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= LibraryPathCapacity) {
        return settings;  // cut short: the library does not look beside itself
    }
    name.resize(length);
    for (const std::wstring& file : SettingsBeside(name, true)) {
        settings.found = ReadSettingsAt(file, settings.text);
        if (settings.found != FileFound::Absent) {
            settings.path = Utf8Of(file.c_str(), static_cast<int>(file.size()));
            return settings;
        }
    }
    return settings;
}

namespace {

std::atomic<volatile std::sig_atomic_t*> stopFlag{nullptr};
std::atomic<bool> stopsDeferred{false};
// The run folder to remove when a stop comes and the drive does not end in time.
SRWLOCK watchedLock = SRWLOCK_INIT;
fs::path watchedFolder;

// Runs on a thread of its own. Until the drive has a run folder a stop ends
// the process at once, whatever the main thread waits for (a library's
// start-up). After that it ends the drive after its frame; the main thread
// exits within the second this thread waits, which ends this thread with
// it. A drive still running then (a plug-in's call that never returns) has
// its files closed and its run folder removed, and is ended. Closing the
// console, logging off or shutting down end the process when this returns,
// which it does not before then.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    volatile std::sig_atomic_t* flag = stopFlag.load();
    if (flag == nullptr) {
        return FALSE;
    }
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (!stopsDeferred.load()) {
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
    }
    *flag = signal;
    Sleep(1000);
    _fcloseall();  // Windows removes no file that is open
    AcquireSRWLockExclusive(&watchedLock);
    std::error_code ignored;
    if (!watchedFolder.empty()) {
        fs::remove_all(watchedFolder, ignored);
    }
    ReleaseSRWLockExclusive(&watchedLock);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
    return TRUE;
}

}  // namespace

void CatchStopSignals(volatile std::sig_atomic_t& flag) {
    stopFlag = &flag;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void DeferStops() { stopsDeferred = true; }

void RunFolder::Watch() const {
    AcquireSRWLockExclusive(&watchedLock);
    watchedFolder = path_;
    ReleaseSRWLockExclusive(&watchedLock);
}

bool ReadScenarioFile(const std::string& path, uint64_t limit, std::string& text, std::string& refusal) {
    // Backup semantics open a folder too, so that it can be named as one.
    HANDLE file = CreateFileW(PathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        refusal = ": cannot read the scenario file";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) {
        refusal = ": cannot read the scenario file";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = ": is a folder, not a scenario file";
    } else if (GetFileType(file) != FILE_TYPE_DISK) {
        refusal = ": is not a regular file (a device, pipe or socket), not a scenario file";
    } else if ((uint64_t{info.nFileSizeHigh} << 32U | info.nFileSizeLow) > limit) {
        refusal = ": the file is larger than " + std::to_string(limit) + " bytes";
    } else {
        // Up to one byte past the limit, should the file grow while it is read.
        if (!ReadUpTo(file, static_cast<size_t>(limit) + 1, text)) {
            refusal = ": cannot read the scenario file";
        }
    }
    CloseHandle(file);
    return refusal.empty();
}

std::FILE* CreateExclusive(const fs::path& path, std::string& why) {
    // A new file only (never an existing one, a link or a junction among them).
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = SystemMessage(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        why = "cannot open the file's handle";
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        why = "cannot open the file's stream";
        _close(fd);
    }
    return file;
}

namespace {

// `prefix` followed by six random letters and digits.
fs::path FreshName(const fs::path& folder, const std::string& prefix) {
    static std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(GetCurrentProcessId())};
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
        name += Letters[random() % (sizeof Letters - 1)];
    }
    return folder / PathOf(name);
}

// A new folder of a fresh name; never an existing path. It has its parent's
// permissions (there is no umask to restore at Commit); the fresh name and
// the files made with CREATE_NEW keep other files out of it.
bool CreateFresh(const fs::path& folder, const std::string& prefix, fs::path& made, std::string& why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = FreshName(folder, prefix);
        if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
            made = candidate;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    why = SystemMessage(GetLastError());
    return false;
}

}  // namespace

bool RunFolder::Create(const fs::path& out, std::string& why) {
    const bool made = CreateFresh(out.parent_path(), "." + Utf8(out.filename()) + ".cabatc-drive-", path_, why);
    Watch();
    return made;
}

// Windows renames no folder over another, so where there is one the old
// output folder is renamed aside first (CommitAside). Where there is none,
// the rename fails if another drive put its outputs there meanwhile.
bool RunFolder::Commit(const fs::path& out, bool replace, std::string& why) {
    if (replace) {
        return CommitAside(out, why);
    }
    if (MoveFileExW(path_.c_str(), out.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        why = SystemMessage(GetLastError());
        return false;
    }
    path_.clear();
    Watch();
    return true;
}

// The old folder renamed aside to a fresh name, the new one renamed in, the
// old one left in `path_` to be removed; should the second rename fail, the
// old folder goes back. Between the two renames there is no folder at `out`.
bool RunFolder::CommitAside(const fs::path& out, std::string& why) {
    fs::path aside;
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        const fs::path candidate = FreshName(out.parent_path(), "." + Utf8(out.filename()) + ".cabatc-drive-old-");
        if (MoveFileExW(out.c_str(), candidate.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
            aside = candidate;
        } else if (const DWORD code = GetLastError(); code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            why = SystemMessage(code);
            return false;
        }
    }
    if (aside.empty()) {
        why = "no fresh name beside the output folder";
        return false;
    }
    if (MoveFileExW(path_.c_str(), out.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        why = SystemMessage(GetLastError());
        MoveFileExW(aside.c_str(), out.c_str(), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    path_ = aside;
    Watch();
    return true;
}

}  // namespace cabatc::platform
