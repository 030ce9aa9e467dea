// Opening the settings file; see settings_input.h.
#include "replay/settings_input.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/host_layout.h"
#include "replay/wide_path.h"

namespace cabatc::replay {

namespace {

enum class Opened { Stream, Missing, Folder, Special };

// The file at `path` open for reading in `file`, if it is a regular file.
#ifdef _WIN32
Opened OpenRegular(const char* path, FILE*& file) {
    const unsigned long attributes = GetFileAttributesW(WidePath(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Opened::Folder;
    }
    file = _wfopen(WidePath(path), L"rb");
    if (file == nullptr) {
        return Opened::Missing;
    }
    // A device (NUL, CON) or a pipe is nothing to read a layout from.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        fclose(file);
        file = nullptr;
        return Opened::Special;
    }
    return Opened::Stream;
}
#else
Opened OpenRegular(const char* path, FILE*& file) {
    // Without blocking: a FIFO would otherwise wait in open for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Opened::Missing;
    }
    struct stat about {};
    Opened opened = Opened::Stream;
    if (fstat(fd, &about) != 0) {
        opened = Opened::Missing;
    } else if (S_ISDIR(about.st_mode)) {
        opened = Opened::Folder;
    } else if (!S_ISREG(about.st_mode)) {
        opened = Opened::Special;
    }
    if (opened == Opened::Stream) {
        file = fdopen(fd, "rb");
        if (file != nullptr) {
            return opened;
        }
        opened = Opened::Missing;
    }
    close(fd);
    return opened;
}
#endif

}  // namespace

bool ReadSettingsFile(const char* path, Layout& layout, FILE* errors) {
    layout = BuiltInLayout();
    FILE* file = nullptr;
    switch (OpenRegular(path, file)) {
        case Opened::Folder:
            fprintf(errors, "%s: is a folder, not a settings file\n", path);
            return false;
        case Opened::Special:
            fprintf(errors, "%s: is not a regular file (a device, pipe or socket), not a settings file\n", path);
            return false;
        case Opened::Missing:
        case Opened::Stream:
            break;
    }
    return host::ReadHostSettingsFrom(file, path, layout, errors);
}

}  // namespace cabatc::replay
