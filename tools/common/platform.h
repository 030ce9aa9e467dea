// What the tools (cabatc-drive, cabatc-check) ask of the operating system, once for POSIX
// (platform_posix.cpp) and once for Windows (platform_windows.cpp): the
// command line, the program's folder, loading the plug-in, the settings
// variable and file, the stop signals, reading the scenario and the run's private
// folder that takes the output's place. Every path the drive handles is a
// UTF-8 string; PathOf and Utf8 turn it into a file system path and back.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/plugin_api.h"
#include "common/settings_beside.h"

namespace cabatc::platform {

// Whether this build draws the chart (cairo is not there for Windows).
#ifdef CABATC_NO_CHART
inline constexpr bool DrawsCharts = false;
#else
inline constexpr bool DrawsCharts = true;
#endif

// The key of a BVE 5/6 vehicle that names the plug-in this build loads (a
// Windows drive loads the one its vehicle names), or null for a build that
// loads its own library whatever the vehicle names.
#if defined(_WIN64)
inline constexpr const char* VehiclePluginKey = "Ats64";
#elif defined(_WIN32)
inline constexpr const char* VehiclePluginKey = "Ats32";
#else
inline constexpr const char* VehiclePluginKey = nullptr;
#endif

// What --help says of the things that differ between the systems.
extern const char* const ChartHelp;    // the chart's line in the list of outputs
extern const char* const LibraryHelp;  // --library's default
extern const char* const StopHelp;     // what interrupts a drive and its exit status

inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Opens `path` in the stdio `mode` ("rb", "wb+"), by its wide name on Windows.
inline std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    wchar_t wideMode[8] = {};
    for (size_t k = 0; k + 1 < std::size(wideMode) && mode[k] != '\0'; ++k) {
        wideMode[k] = static_cast<wchar_t>(mode[k]);
    }
    return _wfopen(path.c_str(), wideMode);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// The command line's arguments in UTF-8 (on Windows from the wide command
// line, whatever the code page).
std::vector<std::string> Arguments(int argc, char** argv);

// The running program's file; empty with `error` set when it cannot be told.
std::filesystem::path ProgramPath(std::error_code& error);

// The plug-in library, loaded by its UTF-8 path with its sixteen exports
// bound, as host::PluginLibrary loads it; on Windows by the wide name.
#ifdef _WIN32
class PluginLibrary : public host::PluginLibrary {
public:
    bool Open(const char* path, const char** missing);
};
#else
using PluginLibrary = host::PluginLibrary;
#endif

// Why the last PluginLibrary::Open could not load its library `file`, in
// the system's words, with the file in place of what they leave to fill.
std::string LoadError(const std::string& file);

// The file of the loaded library that holds `symbol`, else `fallback`.
std::string LoadedPath(const void* symbol, const std::string& fallback);

// Sets the variable CABATC_SETTINGS, through which the library finds its
// settings file, to `path`; an empty path removes it.
void SetSettingsVariable(const std::string& path);

// What a look for a settings file at one path found.
enum class FileFound {
    Absent,      // no such file (on POSIX, as the library has it: none that opens)
    Folder,      // a folder of that name
    Special,     // a device, pipe or socket: never read, as reading one may wait for ever
    Unreadable,  // there, but it cannot be read
    Read,        // read into the text, up to one byte past SettingsFileLimit
};

// Reads the settings file at `path` (UTF-8) into `text`: opened without
// waiting on a FIFO, then looked at, and read only if it is a regular file.
FileFound ReadSettingsFile(const std::string& path, std::string& text);

// The settings file that the library holding `symbol` reads at Load, found
// as the library finds it: the file that CABATC_SETTINGS names (set and not
// empty), else the library's base name with .ini beside its file, else
// cabatc.ini there; a name longer than the library's 4096 characters is
// neither read nor looked beside.
struct LibrarySettings {
    std::string path;                     // UTF-8, as the library's report names it; empty: the library reads none
    bool named = false;                   // by CABATC_SETTINGS; else found beside the library
    FileFound found = FileFound::Absent;  // Absent only where `path` is empty
    std::string text;                     // where Read
};
LibrarySettings FindLibrarySettings(const void* symbol);

// From now on the requests to stop (SIGINT, SIGTERM, SIGHUP, and SIGXFSZ
// that a write past `ulimit -f` raises, these two unless they are ignored;
// on Windows Ctrl+C as SIGINT, Ctrl+Break and closing the console as
// SIGTERM) end the program at once with status 128 + the signal's number:
// whatever it is waiting for, nothing of it is to be cleaned up yet.
void CatchStopSignals(volatile std::sig_atomic_t& flag);

// From now on, with a run folder to remove, they set `flag` to the signal's
// number instead and let the drive end after the frame it is in. A drive
// that has not ended a second later (a plug-in's call that never returns)
// is ended all the same, with the run folder removed first.
void DeferStops();

// Reads the scenario file at `path` (UTF-8), a regular file of at most `limit` bytes into
// `text`, without waiting on a FIFO; else returns false with the reason in
// `refusal`, as ": what is wrong" to follow the path.
bool ReadScenarioFile(const std::string& path, uint64_t limit, std::string& text, std::string& refusal);

// Creates `path` for writing, exclusively: never an existing file, never
// through a link. Null with the reason in `why`.
std::FILE* CreateExclusive(const std::filesystem::path& path, std::string& why);

// A run's private folder beside the output folder, made exclusively (a fresh
// name, never an existing path or a link) and removed, with whatever is in
// it, unless Commit() put it in place.
class RunFolder {
public:
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    RunFolder() = default;
    ~RunFolder() { Remove(); }

    bool Create(const std::filesystem::path& out, std::string& why);
    const std::filesystem::path& Path() const { return path_; }

    // Puts the folder in place of `out`: where `replace`, the old output
    // folder goes aside and is removed by Remove(); where not, a folder that
    // appeared at `out` meanwhile makes it fail.
    bool Commit(const std::filesystem::path& out, bool replace, std::string& why);
    void Remove() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
            path_.clear();
            Watch();
        }
    }

private:
    bool CommitAside(const std::filesystem::path& out, std::string& why);
    // Tells a stop that comes too late for the drive to end by itself which folder to remove.
    void Watch() const;

    std::filesystem::path path_;
};

}  // namespace cabatc::platform
