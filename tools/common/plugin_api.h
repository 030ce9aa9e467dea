// Loads a cabatc library as the simulator does: by file name, then each of
// the sixteen exports by its undecorated name, called in the host's calling
// convention with the records by value. Needs no C++ standard library, so the
// Windows test hosts can use it as it stands.
#pragma once

#include "host_records.h"
#include "plugin_exports.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace cabatc::host {

// NOLINTNEXTLINE(bugprone-macro-parentheses): a declarator, and its parameter list
#define CABATC_API_SLOT(Name, Return, Parameters, Arguments) Return(CABATC_CALL* Name) Parameters;
struct PluginApi {
    CABATC_PLUGIN_EXPORTS(CABATC_API_SLOT)
};
#undef CABATC_API_SLOT

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() { Close(); }

    // Loads the library and binds every export. On failure returns false and
    // leaves in `missing` the export that could not be found (null when the
    // library itself could not be loaded).
    bool Open(const char* path, const char** missing) {
        Close();
        *missing = nullptr;
#ifdef _WIN32
        handle_ = LoadLibraryA(path);
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
        return handle_ != nullptr && BindAll(missing);
    }
#ifdef _WIN32
    // The same by a wide name, for paths in any script.
    bool Open(const wchar_t* path, const char** missing) {
        Close();
        *missing = nullptr;
        handle_ = LoadLibraryW(path);
        return handle_ != nullptr && BindAll(missing);
    }
#endif

    // Unloading drops the library's state; the next Open starts from load-time values.
    void Close() {
        if (handle_ != nullptr) {
#ifdef _WIN32
            FreeLibrary(handle_);
#else
            dlclose(handle_);
#endif
            handle_ = nullptr;
        }
    }

    bool IsOpen() const { return handle_ != nullptr; }
    const PluginApi& Api() const { return api_; }

private:
    // Binds the sixteen exports of the library just loaded; closes it when one is missing.
    bool BindAll(const char** missing) {
#define CABATC_BIND_SLOT(Name, Return, Parameters, Arguments) \
    if (!Bind(api_.Name, #Name, missing)) {                   \
        Close();                                              \
        return false;                                         \
    }
        CABATC_PLUGIN_EXPORTS(CABATC_BIND_SLOT)
#undef CABATC_BIND_SLOT
        return true;
    }

    template <typename Function>
    bool Bind(Function& slot, const char* name, const char** missing) {
#ifdef _WIN32
        FARPROC address = GetProcAddress(handle_, name);
#else
        void* address = dlsym(handle_, name);
#endif
        if (address == nullptr) {
            *missing = name;
            return false;
        }
        slot = reinterpret_cast<Function>(address);
        return true;
    }

#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    PluginApi api_{};
};

}  // namespace cabatc::host
