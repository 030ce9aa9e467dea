// Where a cabatc library looks for its settings file beside itself, as a
// rule on its own path: the drive applies it to the library it has loaded,
// the checker to the DLL that a train names. Only the path is worked on here;
// which of the files is there is each caller's to find out.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace cabatc::platform {

// The library's room for a path, in the system's characters (bytes; UTF-16
// units on Windows), its terminating NUL included.
inline constexpr size_t LibraryPathCapacity = 4096;

// The files that a library at `library` looks for beside itself, in its
// order: its base name (to the last dot after the last separator) with .ini,
// then cabatc.ini, each only where it fits the library's room; none for a
// name without a folder, or one that does not fit. On Windows `\` also
// separates.
template <typename Char>
std::vector<std::basic_string<Char>> SettingsBeside(const std::basic_string<Char>& library, bool backslashes) {
    size_t folder = 0;
    size_t stem = library.size();
    for (size_t i = 0; i < library.size(); ++i) {
        if (library[i] == Char('/') || (backslashes && library[i] == Char('\\'))) {
            folder = i + 1;
            stem = library.size();
        } else if (library[i] == Char('.')) {
            stem = i;
        }
    }
    std::vector<std::basic_string<Char>> files;
    if (folder == 0 || library.size() >= LibraryPathCapacity) {
        return files;
    }
    for (const auto& [at, name] : {std::pair<size_t, const char*>{stem, ".ini"}, {folder, "cabatc.ini"}}) {
        std::basic_string<Char> file = library.substr(0, at);
        for (const char* c = name; *c != '\0'; ++c) {
            file += static_cast<Char>(*c);
        }
        if (file.size() < LibraryPathCapacity) {
            files.push_back(file);
        }
    }
    return files;
}

}  // namespace cabatc::platform
