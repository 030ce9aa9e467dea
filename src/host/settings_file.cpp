#include "host/settings_file.h"

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cabatc {

namespace {

// What one reading keeps: the file's text (one byte more than a file may
// hold, so that a larger one shows), its faults and the report. Static, as
// the plug-in allocates nothing; Load runs on the host's one thread.
char Text[SettingsFileLimit + 1];
SettingsFaults Faults;
constexpr size_t ReportCapacity = 8192;
char Report[ReportCapacity];

// Paths in the system's own characters: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr size_t PathCapacity = 4096;
PathChar Path[PathCapacity];

// Copies the ASCII `name` into `path` from `at` on; false if it does not fit.
bool PutName(PathChar* path, size_t at, const char* name) {
    for (; *name != '\0'; ++name) {
        if (at + 1 >= PathCapacity) {
            return false;
        }
        path[at++] = static_cast<PathChar>(*name);
    }
    path[at] = 0;
    return true;
}

// A text being put together in a fixed buffer; whatever does not fit is cut.
class TextBuilder {
public:
    TextBuilder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    void Add(const char* text) {
        for (; *text != '\0'; ++text) {
            AddChar(*text);
        }
    }
    void AddChar(char c) {
        if (length_ + 1 < capacity_) {
            buffer_[length_++] = c;
            buffer_[length_] = '\0';
        }
    }
    void AddNumber(int32_t value) {
        if (value < 0) {
            AddChar('-');
        }
        uint32_t magnitude = value < 0 ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        char digits[12];
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10U);
            magnitude /= 10U;
        } while (magnitude != 0U);
        while (count > 0) {
            AddChar(digits[--count]);
        }
    }
    size_t Length() const { return length_; }

private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

enum class Opened { Absent, Unreadable, Read };

// ---------------------------------------------------------------------------
// The system's calls: the named file, the library's own folder, reading a
// file whole, the path as UTF-8 text, and writing the report.

#ifdef _WIN32

char PathText[PathCapacity * 3];

// The file that CABATC_SETTINGS names into Path: its length, 0 if unset.
size_t NamedFile() { return GetEnvironmentVariableW(L"CABATC_SETTINGS", Path, static_cast<DWORD>(PathCapacity)); }

// This library's own path into Path: its length, 0 if unknown.
size_t OwnPath() {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ReadSettingsFile), &module) == 0) {
        return 0;
    }
    const DWORD length = GetModuleFileNameW(module, Path, static_cast<DWORD>(PathCapacity));
    return length < PathCapacity ? length : 0;
}

constexpr bool IsSeparator(PathChar c) { return c == L'\\' || c == L'/'; }

Opened ReadWhole(size_t& size) {
    HANDLE file =
        CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Opened::Absent : Opened::Unreadable;
    }
    // A pipe or a device could keep Load waiting: only a file on a disk is read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return Opened::Unreadable;
    }
    size = 0;
    bool ok = true;
    while (size < sizeof Text) {
        DWORD got = 0;
        if (ReadFile(file, Text + size, static_cast<DWORD>(sizeof Text - size), &got, nullptr) == 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        size += got;
    }
    CloseHandle(file);
    return ok ? Opened::Read : Opened::Unreadable;
}

const char* PathAsText() {
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, Path, -1, PathText, static_cast<int>(sizeof PathText), nullptr, nullptr);
    return written > 0 ? PathText : "(settings file)";
}

// Static: a stack frame over a page would need GCC's stack probe, a routine
// of its runtime library, which the DLL does not link.
wchar_t ReportPath[PathCapacity];

void WriteReport(size_t length) {
    const DWORD folder = GetTempPathW(static_cast<DWORD>(PathCapacity), ReportPath);
    if (folder == 0 || folder >= PathCapacity || !PutName(ReportPath, folder, "cabatc.log")) {
        return;
    }
    // A link at the report's name is replaced, never followed.
    HANDLE file = CreateFileW(ReportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return;
    }
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, Report, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

#else

size_t Length(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// Copies `text` into Path: its length, 0 if it is empty or does not fit.
size_t PutPath(const char* text) {
    const size_t length = Length(text);
    return length < PathCapacity && PutName(Path, 0, text) ? length : 0;
}

size_t NamedFile() {
    const char* named = getenv("CABATC_SETTINGS");
    if (named == nullptr || *named == '\0') {
        return 0;
    }
    // Too long a name still counts as named: it is then not read, and not looked for beside the library.
    const size_t length = PutPath(named);
    return length > 0 ? length : PathCapacity;
}

size_t OwnPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ReadSettingsFile), &info) == 0 || info.dli_fname == nullptr) {
        return 0;
    }
    return PutPath(info.dli_fname);
}

constexpr bool IsSeparator(PathChar c) { return c == '/'; }

Opened ReadWhole(size_t& size) {
    // Without waiting for a writer, should the name be a FIFO; then only a
    // regular file is read, so that nothing keeps Load waiting.
    const int file = open(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return Opened::Absent;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return Opened::Unreadable;
    }
    size = 0;
    bool ok = true;
    while (size < sizeof Text) {
        const ssize_t got = read(file, Text + size, sizeof Text - size);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<size_t>(got);
    }
    close(file);
    return ok ? Opened::Read : Opened::Unreadable;
}

const char* PathAsText() { return Path; }

void WriteReport(size_t length) {
    char reportPath[PathCapacity];
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') {
        folder = "/tmp";
    }
    const size_t at = Length(folder);
    if (at + 1 >= PathCapacity || !PutName(reportPath, 0, folder) || !PutName(reportPath, at, "/cabatc.log")) {
        return;
    }
    // Never through a link that someone else put in a shared folder, and
    // never into a FIFO planted there, which would keep Load waiting: opened
    // without waiting, kept only if it is a regular file, emptied after.
    const int file = open(reportPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (file < 0) {
        return;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || ftruncate(file, 0) != 0) {
        close(file);
        return;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = write(file, Report + done, length - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    close(file);
}

#endif

// ---------------------------------------------------------------------------

// The report of the file at Path.
size_t ComposeReport(bool read, bool accepted) {
    const char* path = PathAsText();
    TextBuilder report(Report, ReportCapacity);
    if (accepted) {
        report.Add("cabatc: settings read from ");
        report.Add(path);
        report.AddChar('\n');
        return report.Length();
    }
    if (!read) {
        report.Add(path);
        report.Add(": cannot be read\n");
    }
    const int kept = Faults.count < MaxSettingsFaults ? Faults.count : MaxSettingsFaults;
    for (int i = 0; read && i < kept; ++i) {
        report.Add(path);
        report.AddChar(':');
        if (Faults.fault[i].line > 0) {
            report.AddNumber(Faults.fault[i].line);
            report.AddChar(':');
        }
        report.AddChar(' ');
        report.Add(Faults.fault[i].text);
        report.AddChar('\n');
    }
    if (read && Faults.count > kept) {
        report.Add(path);
        report.Add(": ");
        report.AddNumber(Faults.count - kept);
        report.Add(" more faults\n");
    }
    report.Add("cabatc: the built-in layout applies\n");
    return report.Length();
}

// Reads the file at Path into `layout` and reports it; false if there is no
// such file, which is not reported.
bool ReadAt(Layout& layout) {
    size_t size = 0;
    const Opened opened = ReadWhole(size);
    if (opened == Opened::Absent) {
        return false;
    }
    const bool read = opened == Opened::Read;
    const bool accepted = read && ReadSettings(Text, size, layout, Faults);
    WriteReport(ComposeReport(read, accepted));
    return true;
}

}  // namespace

Layout ReadSettingsFile() {
    Layout layout = BuiltInTable;
    if (const size_t named = NamedFile(); named > 0) {
        if (named < PathCapacity && !ReadAt(layout)) {
            WriteReport(ComposeReport(false, false));
        }
        return layout;
    }
    const size_t length = OwnPath();
    // The folder ends after the last separator, the base name at its last dot.
    size_t folder = 0;
    size_t stem = length;
    for (size_t i = 0; i < length; ++i) {
        if (IsSeparator(Path[i])) {
            folder = i + 1;
            stem = length;
        } else if (Path[i] == '.') {
            stem = i;
        }
    }
    if (folder == 0) {
        return layout;
    }
    // <base name>.ini beside the library, then cabatc.ini there.
    if (PutName(Path, stem, ".ini") && ReadAt(layout)) {
        return layout;
    }
    if (PutName(Path, folder, "cabatc.ini")) {
        ReadAt(layout);
    }
    return layout;
}

}  // namespace cabatc
