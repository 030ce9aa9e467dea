#include "drive/settings_in_force.h"

#include <cstdio>
#include <iostream>

#include "common/host_layout.h"
#include "plugin_contract.h"
#include "common/test_host.h"

namespace cabatc::drive {

std::string ArraysOf(const Layout& layout) {
    return "the plug-in's layout in arrays of " + std::to_string(layout.arraySize) + " elements";
}

void ArraysNotice(const std::string& path, const Layout& layout) {
    std::string past;
    auto list = [&past](const char* array, const int32_t* indexes, int count) {
        std::string these;
        for (int i = 0; i < count; ++i) {
            if (indexes[i] != NoIndex && indexes[i] >= host::HostArraySize) {
                these += (these.empty() ? "" : ", ") + std::to_string(indexes[i]);
            }
        }
        if (!these.empty()) {
            past += (past.empty() ? "" : " and ") + std::string(array) + " " + these;
        }
    };
    list("panel", layout.panel, PanelOutputCount);
    list("sound", layout.sound, SoundOutputCount);
    if (!past.empty()) {
        std::cerr << "cabatc-drive: " << path << " sets array_size = " << layout.arraySize
                  << ": in a simulator whose arrays have " << host::HostArraySize
                  << " elements the plug-in would write past their end, at " << past << '\n';
    }
}

bool ReadNamedSettings(const std::string& path, Layout& layout) {
    std::string text;
    switch (platform::ReadSettingsFile(path, text)) {
        case platform::FileFound::Read:
            return host::ReadHostSettingsText(text.data(), text.size(), path.c_str(), layout, stderr);
        case platform::FileFound::Folder:
            std::cerr << path << ": is a folder, not a settings file\n";
            return false;
        case platform::FileFound::Special:
            std::cerr << path << ": is not a regular file (a device, pipe or socket), not a settings file\n";
            return false;
        case platform::FileFound::Absent:
        case platform::FileFound::Unreadable:
            break;
    }
    std::cerr << path << ": cannot read the settings file\n";
    return false;
}

bool TakeLibrarySettings(const platform::LibrarySettings& found, Layout& layout, std::string& heading) {
    layout = BuiltInLayout();
    if (found.path.empty()) {
        return true;  // none: the built-in layout, and the library reports nothing
    }
    const std::string& path = found.path;
    const char* how = found.named ? "named by CABATC_SETTINGS" : "which the library finds beside itself";
    if (found.found == platform::FileFound::Special) {
        std::cerr << "cabatc-drive: " << path << ", " << how
                  << ": is not a regular file (a device, pipe or socket), not a settings file\n";
        return false;
    }
    static SettingsFaults faults;
    const bool read = found.found == platform::FileFound::Read;
    if (read && ReadSettings(found.text.data(), found.text.size(), layout, faults)) {
        heading = path + (found.named ? " (named by CABATC_SETTINGS)" : " (found beside the library)");
        std::cerr << "cabatc-drive: settings " << path << ", " << how << ": " << ArraysOf(layout) << '\n';
        ArraysNotice(path, layout);
        return true;
    }
    // The library's report: what is wrong, and that the built-in layout applies.
    layout = BuiltInLayout();
    heading = path + (read ? " (faulty: the built-in layout)" : " (cannot be read: the built-in layout)");
    std::cerr << "cabatc-drive: the settings file " << path << ", " << how
              << ", is refused by the library, which reports:\n";
    if (read) {
        host::ReportSettingsFaults(faults, path.c_str(), stderr);
    } else {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    }
    std::fprintf(stderr, "cabatc: the built-in layout applies\n");
    return true;
}

}  // namespace cabatc::drive
