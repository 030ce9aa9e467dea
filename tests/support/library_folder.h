// What the tests that load the built library as a host does share: a folder
// of the test's own that is also the temporary folder (TMPDIR), where the
// library writes its report, with CABATC_SETTINGS unset; and the opening of a
// library with the loader's reason when it fails.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/plugin_api.h"

namespace cabatc::test {

// Enter in SetUp; Leave in TearDown, once the libraries are closed: the
// environment is put back as it was and the folder removed.
class LibraryFolder {
public:
    // Makes /tmp/PREFIX-XXXXXX; false when it cannot.
    bool Enter(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        path_ = pattern;
        savedTmpdir_ = Variable("TMPDIR");
        savedSettings_ = Variable("CABATC_SETTINGS");
        setenv("TMPDIR", path_.c_str(), 1);
        unsetenv("CABATC_SETTINGS");
        return true;
    }
    void Leave() {
        Restore("TMPDIR", savedTmpdir_);
        Restore("CABATC_SETTINGS", savedSettings_);
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    static std::optional<std::string> Variable(const char* name) {
        const char* value = getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::filesystem::path path_;
    std::optional<std::string> savedTmpdir_;
    std::optional<std::string> savedSettings_;
};

// Opens the library at `path` into `library`, failing the test with the
// loader's reason.
inline void OpenLibrary(host::PluginLibrary& library, const std::filesystem::path& path) {
    const char* missing = nullptr;
    ASSERT_TRUE(library.Open(path.c_str(), &missing)) << (missing != nullptr ? missing : dlerror());
}

}  // namespace cabatc::test
