#include "locate.h"

#include <filesystem>
#include <system_error>

#include "preprocess.h"  // Lower
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace cabatc::check {

namespace {

// Folders are looked through for a part in another case up to this many
// entries, so that a huge folder costs no more than a glance.
constexpr int MaxEntriesLooked = 100000;

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::optional<std::string> Locate(const std::string& path) {
    const fs::path wanted = route::PathFromUtf8(path);
    if (Exists(wanted)) {
        return path;
    }
    fs::path found = wanted.root_path();
    for (const fs::path& part : wanted.relative_path()) {
        fs::path next = found / part;
        if (part == "." || part == ".." || Exists(next)) {
            found = std::move(next);
            continue;
        }
        const std::string lower = route::Lower(route::Utf8FromPath(part));
        std::error_code error;
        fs::directory_iterator entries(found.empty() ? fs::path(".") : found, error);
        bool matched = false;
        int looked = 0;
        for (; !error && entries != fs::directory_iterator() && looked < MaxEntriesLooked; entries.increment(error)) {
            ++looked;
            if (route::Lower(route::Utf8FromPath(entries->path().filename())) == lower) {
                next = found / entries->path().filename();
                matched = true;
                break;
            }
        }
        if (!matched) {
            return std::nullopt;
        }
        found = std::move(next);
    }
    return route::Utf8FromPath(found);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(route::PathFromUtf8(path), error);
}

}  // namespace cabatc::check
