#include "host/settings_file.h"

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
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

constexpr size_t PathCapacity = 4096;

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
    void AddNumber(int64_t value) {
        if (value < 0) {
            AddChar('-');
        }
        uint64_t magnitude = value < 0 ? 0U - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        char digits[24];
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

// The report of a file that was read: `path` as UTF-8.
size_t ComposeReport(const char* path, bool read, bool accepted) {
    TextBuilder report(Report, ReportCapacity);
    if (!read) {
        report.Add(path);
        report.Add(": cannot be read\n");
    } else if (accepted) {
        report.Add("cabatc: settings read from ");
        report.Add(path);
        report.Add("\n");
        return report.Length();
    } else {
        const int kept = Faults.count < MaxSettingsFaults ? Faults.count : MaxSettingsFaults;
        for (int i = 0; i < kept; ++i) {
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
        if (Faults.count > kept) {
            report.Add(path);
            report.Add(": ");
            report.AddNumber(Faults.count - kept);
            report.Add(" more faults\n");
        }
    }
    report.Add("cabatc: the built-in layout applies\n");
    return report.Length();
}

#ifdef _WIN32

constexpr wchar_t SharedName[] = L"cabatc.ini";
constexpr wchar_t ReportName[] = L"cabatc.log";

wchar_t PathW[PathCapacity];
char PathUtf8[PathCapacity * 3];

// Copies `from` after `to[at]`; false if it does not fit.
bool AppendW(wchar_t* to, size_t capacity, size_t at, const wchar_t* from) {
    for (; *from != L'\0'; ++from) {
        if (at + 1 >= capacity) {
            return false;
        }
        to[at++] = *from;
    }
    to[at] = L'\0';
    return true;
}

enum class Opened { Absent, Unreadable, Read };

Opened ReadWhole(const wchar_t* path, size_t& size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Opened::Absent
                                                                                : Opened::Unreadable;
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

// The folder of this library, with its separator, in PathW; returns its
// length, and the base name's end (before its extension) in `stem`.
size_t OwnFolder(size_t& stem) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ReadSettingsFile), &module) == 0) {
        return 0;
    }
    const DWORD length = GetModuleFileNameW(module, PathW, static_cast<DWORD>(PathCapacity));
    if (length == 0 || length >= PathCapacity) {
        return 0;
    }
    size_t folder = 0;
    stem = length;
    for (size_t i = 0; i < length; ++i) {
        if (PathW[i] == L'\\' || PathW[i] == L'/') {
            folder = i + 1;
            stem = length;
        } else if (PathW[i] == L'.') {
            stem = i;
        }
    }
    return folder;
}

const char* Utf8(const wchar_t* path) {
    const int written = WideCharToMultiByte(CP_UTF8, 0, path, -1, PathUtf8, static_cast<int>(sizeof PathUtf8),
                                            nullptr, nullptr);
    return written > 0 ? PathUtf8 : "(settings file)";
}

void WriteReport(size_t length) {
    wchar_t reportPath[PathCapacity];
    const DWORD folder = GetTempPathW(static_cast<DWORD>(PathCapacity), reportPath);
    if (folder == 0 || folder >= PathCapacity || !AppendW(reportPath, PathCapacity, folder, ReportName)) {
        return;
    }
    HANDLE file = CreateFileW(reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, Report, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

// Reads the file at PathW, if there is one; true if it was there.
bool ReadAt(Layout& layout) {
    size_t size = 0;
    const Opened opened = ReadWhole(PathW, size);
    if (opened == Opened::Absent) {
        return false;
    }
    const bool read = opened == Opened::Read;
    const bool accepted = read && ReadSettings(Text, size, layout, Faults);
    WriteReport(ComposeReport(Utf8(PathW), read, accepted));
    return true;
}

}  // namespace

Layout ReadSettingsFile() {
    Layout layout = BuiltInLayout();
    const DWORD named = GetEnvironmentVariableW(L"CABATC_SETTINGS", PathW, static_cast<DWORD>(PathCapacity));
    if (named > 0) {
        // Too long a name cannot be a file this reads; it is not looked for beside the library either.
        if (named < PathCapacity && !ReadAt(layout)) {
            WriteReport(ComposeReport(Utf8(PathW), false, false));
        }
        return layout;
    }
    size_t stem = 0;
    const size_t folder = OwnFolder(stem);
    if (folder == 0) {
        return layout;
    }
    // <base name>.ini beside the library, then cabatc.ini there.
    if (AppendW(PathW, PathCapacity, stem, L".ini") && ReadAt(layout)) {
        return layout;
    }
    if (AppendW(PathW, PathCapacity, folder, SharedName)) {
        ReadAt(layout);
    }
    return layout;
}

#else

constexpr char SharedName[] = "cabatc.ini";
constexpr char ReportName[] = "cabatc.log";

char Path[PathCapacity];

bool Append(char* to, size_t capacity, size_t at, const char* from) {
    for (; *from != '\0'; ++from) {
        if (at + 1 >= capacity) {
            return false;
        }
        to[at++] = *from;
    }
    to[at] = '\0';
    return true;
}

size_t Length(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

enum class Opened { Absent, Unreadable, Read };

Opened ReadWhole(const char* path, size_t& size) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return Opened::Absent;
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

// The folder of this library, with its separator, in Path; returns its
// length, and the base name's end (before its extension) in `stem`.
size_t OwnFolder(size_t& stem) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ReadSettingsFile), &info) == 0 || info.dli_fname == nullptr) {
        return 0;
    }
    const size_t length = Length(info.dli_fname);
    if (length >= PathCapacity || !Append(Path, PathCapacity, 0, info.dli_fname)) {
        return 0;
    }
    size_t folder = 0;
    stem = length;
    for (size_t i = 0; i < length; ++i) {
        if (Path[i] == '/') {
            folder = i + 1;
            stem = length;
        } else if (Path[i] == '.' && stem == length) {
            stem = i;  // the first dot of the base name: libcabatc.so.1 is libcabatc
        }
    }
    return folder;
}

void WriteReport(size_t length) {
    char reportPath[PathCapacity];
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') {
        folder = "/tmp";
    }
    const size_t at = Length(folder);
    if (at + 1 >= PathCapacity || !Append(reportPath, PathCapacity, 0, folder) ||
        !Append(reportPath, PathCapacity, at, "/") || !Append(reportPath, PathCapacity, at + 1, ReportName)) {
        return;
    }
    // Never through a link that someone else put in a shared folder.
    const int file = open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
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

// Reads the file at Path, if there is one; true if it was there.
bool ReadAt(Layout& layout) {
    size_t size = 0;
    const Opened opened = ReadWhole(Path, size);
    if (opened == Opened::Absent) {
        return false;
    }
    const bool read = opened == Opened::Read;
    const bool accepted = read && ReadSettings(Text, size, layout, Faults);
    WriteReport(ComposeReport(Path, read, accepted));
    return true;
}

}  // namespace

Layout ReadSettingsFile() {
    Layout layout = BuiltInLayout();
    const char* named = getenv("CABATC_SETTINGS");
    if (named != nullptr && *named != '\0') {
        if (Length(named) < PathCapacity && Append(Path, PathCapacity, 0, named) && !ReadAt(layout)) {
            WriteReport(ComposeReport(Path, false, false));
        }
        return layout;
    }
    size_t stem = 0;
    const size_t folder = OwnFolder(stem);
    if (folder == 0) {
        return layout;
    }
    // <base name>.ini beside the library, then cabatc.ini there.
    if (Append(Path, PathCapacity, stem, ".ini") && ReadAt(layout)) {
        return layout;
    }
    if (Append(Path, PathCapacity, folder, SharedName)) {
        ReadAt(layout);
    }
    return layout;
}

#endif

}  // namespace cabatc
