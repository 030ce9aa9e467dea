#include "route/file_open.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "route/text_encoding.h"

namespace cabatc::route {

#ifdef _WIN32

OpenedFile OpenForReading(const std::filesystem::path& path) {
    OpenedFile opened;
    // Backup semantics open a folder too, so that it can be named as one.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        opened.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenStatus::Absent
                                                                                       : OpenStatus::Unreadable;
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        opened.status = OpenStatus::Special;
    } else if (GetFileInformationByHandle(handle, &info) == 0) {
        opened.status = OpenStatus::Unreadable;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        opened.status = OpenStatus::Folder;
    } else {
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            opened.status = OpenStatus::Unreadable;
            return opened;
        }
        opened.file.reset(_fdopen(fd, "rb"));
        if (opened.file == nullptr) {
            _close(fd);
            opened.status = OpenStatus::Unreadable;
            return opened;
        }
        opened.status = OpenStatus::Ok;
        opened.size = uint64_t{info.nFileSizeHigh} << 32U | info.nFileSizeLow;
        return opened;
    }
    CloseHandle(handle);
    return opened;
}

#else

namespace {

// Takes O_NONBLOCK off again: a regular file's reads never wait, and the
// stream reads it as any other.
bool ReadsBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

OpenedFile OpenForReading(const std::filesystem::path& path) {
    OpenedFile opened;
    // Without waiting: a FIFO would otherwise hold open() until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.status = errno == ENOENT || errno == ENOTDIR ? OpenStatus::Absent : OpenStatus::Unreadable;
        return opened;
    }
    struct stat info {};
    opened.status = OpenStatus::Unreadable;
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            opened.status = OpenStatus::Folder;
        } else if (!S_ISREG(info.st_mode)) {
            opened.status = OpenStatus::Special;
        } else if (ReadsBlocking(fd)) {
            opened.file.reset(::fdopen(fd, "rb"));
            if (opened.file != nullptr) {
                opened.status = OpenStatus::Ok;
                opened.size = static_cast<uint64_t>(info.st_size);
                return opened;
            }
        }
    }
    ::close(fd);
    return opened;
}

#endif

OpenedFile OpenForReading(const std::string& utf8) { return OpenForReading(PathFromUtf8(utf8)); }

std::string_view OpenRefusal(OpenStatus status) {
    switch (status) {
        case OpenStatus::Ok:
            return {};
        case OpenStatus::Absent:
            return "no such file";
        case OpenStatus::Folder:
            return "is a folder, not a file";
        case OpenStatus::Special:
            return "is not a regular file (a device, pipe or socket)";
        case OpenStatus::Unreadable:
            break;
    }
    return "cannot be read";
}

}  // namespace cabatc::route
