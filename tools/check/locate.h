// Files as the simulator on Windows finds them: a name that a train gives
// in other letter cases than the file has is still that file, so each part
// of the path that is not there as written is looked for in its folder
// without regard to the case of ASCII letters.
#pragma once

#include <optional>
#include <string>

namespace cabatc::check {

// The path of the file or folder that `path` (UTF-8) names, with each part
// as it is on the disk; nullopt when there is none.
std::optional<std::string> Locate(const std::string& path);

bool IsFolder(const std::string& path);

}  // namespace cabatc::check
