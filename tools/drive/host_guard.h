// The host's side of the drive: arrays of the host's size between pages that
// no one may touch, and the plug-in's exports called so that the arrays are
// looked at after every call. A plug-in that writes a little past the host's
// size writes into a zone of canaries after the array, which the drive puts
// back and warns of; one that writes further, or before the array, meets an
// inaccessible page, and the drive ends with the array, the index and the
// call, never with its own memory written over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_records.h"
#include "common/plugin_api.h"

namespace cabatc::drive {

// Past the host's elements, every array that the drive hands the plug-in has
// at least this many more, filled with the canary, up to the end of its last
// page: near writes past the host's size land there.
inline constexpr size_t GuardElements = 1024;
// The inaccessible bytes on each side of an array: a write into them ends
// the drive. Only address space, never memory.
inline constexpr size_t GuardPageBytes = size_t{1} << 20U;

// Where a plug-in reached into the inaccessible pages around an array.
struct WildAccess {
    std::string array;  // "panel" or "sound"
    int64_t index = 0;  // the element it touched, counted from the array's first
    bool write = true;  // false only where the system says that it was a read
};

// An array of the host's `size` elements, zeros, then the canary zone to the
// end of its pages, between inaccessible pages on both sides.
class HostArray {
public:
    HostArray(const char* name, int32_t size);
    ~HostArray();
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;

    int32_t* data() { return elements_; }
    const int32_t* data() const { return elements_; }
    int32_t& operator[](size_t index) { return elements_[index]; }
    const int32_t& operator[](size_t index) const { return elements_[index]; }
    size_t size() const { return size_; }
    // The canary zone right after the host's elements, and its length.
    int32_t* Zone() { return elements_ + size_; }
    size_t ZoneElements() const { return zone_; }

private:
    const char* name_;
    size_t size_;
    size_t zone_ = 0;
    unsigned char* mapping_ = nullptr;  // the guard before, the elements and their zone, the guard after
    size_t mappingBytes_ = 0;
    int32_t* elements_ = nullptr;
};

// Whether the canary zone of `array` holds the canary throughout.
bool Intact(const HostArray& array);

// The first reach into the inaccessible pages of any HostArray since the
// last call, if there was one. The page it reached has been made accessible,
// so that the plug-in's call could end; the drive must end too.
std::optional<WildAccess> TakeWildAccess();

// The plug-in's exports as the drive calls them, each call followed by
// `after` with its name, which looks at the guards: a plug-in may keep the
// arrays of Elapse and write to them in any call.
class CheckedPlugin {
public:
    CheckedPlugin(const host::PluginApi& api, std::function<void(const char*)> after)
        : api_(api), after_(std::move(after)) {}

private:
    // The export `function`, as a call that `after` follows; defined before
    // the calls, which deduce their result from it.
    template <typename Function>
    auto Checked(Function function, const char* name) const {
        return [this, function, name](auto... arguments) {
            if constexpr (std::is_void_v<decltype(function(arguments...))>) {
                function(arguments...);
                after_(name);
            } else {
                const auto result = function(arguments...);
                after_(name);
                return result;
            }
        };
    }

public:
// A parameter list and an argument list are not expressions to parenthesise.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CABATC_CHECKED_CALL(Name, Return, Parameters, Arguments) \
    Return Name Parameters const { return Checked(api_.Name, #Name) Arguments; }
    // NOLINTEND(bugprone-macro-parentheses)
    CABATC_PLUGIN_EXPORTS(CABATC_CHECKED_CALL)
#undef CABATC_CHECKED_CALL

private:
    const host::PluginApi& api_;
    std::function<void(const char*)> after_;
};

}  // namespace cabatc::drive
