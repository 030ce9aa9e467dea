#include "route/text_encoding.h"

#include <cstdio>

#include "route/file_open.h"

namespace cabatc::route {

std::filesystem::path PathFromUtf8(const std::string& utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::string SystemSeparators(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
#endif
    return path;
}

ReadStatus ReadFileBytes(const std::filesystem::path& path, size_t limit, std::string& bytes) {
    const OpenedFile opened = OpenForReading(path);
    if (opened.file == nullptr) {
        return ReadStatus::Unreadable;
    }
    bytes.clear();
    char buffer[65536];
    for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, opened.file.get())) > 0;) {
        bytes.append(buffer, got);
        if (bytes.size() > limit) {
            return ReadStatus::TooLarge;
        }
    }
    return std::ferror(opened.file.get()) != 0 ? ReadStatus::Unreadable : ReadStatus::Ok;
}

}  // namespace cabatc::route
