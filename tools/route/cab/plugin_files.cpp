#include "route/cab/plugin_files.h"

#include "route/route_file.h"

namespace cabatc::route::cab {

namespace {

std::vector<NamedPath> PathLines(const std::string& bytes, const std::string& path) {
    std::vector<NamedPath> paths;
    const std::string text = HeaderlessText(bytes);
    for (const bve5::NumberedLine& line : HeaderlessLines(text, "")) {
        if (line.text.front() != '#' && line.text.front() != ';') {
            paths.push_back({std::string(line.text), bve5::ResolvePath(path, line.text), line.number});
        }
    }
    return paths;
}

}  // namespace

NamedPath ParseAtsConfig(const std::string& bytes, const std::string& path) {
    std::vector<NamedPath> paths = PathLines(bytes, path);
    if (paths.empty()) {
        Fail(path, 1, "names no plug-in: ats.cfg is one line, the plug-in's path relative to the train folder");
    }
    return paths.front();
}

NamedPath LoadAtsConfig(const std::string& path) { return ParseAtsConfig(ReadCabFile(path, "ats.cfg"), path); }

PluginList ParsePluginList(const std::string& bytes, const std::string& path) { return {path, PathLines(bytes, path)}; }

PluginList LoadPluginList(const std::string& path) {
    return ParsePluginList(ReadCabFile(path, "list of plug-ins"), path);
}

}  // namespace cabatc::route::cab
