// What cabatc-check finds in a train, and how it says so: each finding at
// the file and line it is about, as "FILE:LINE: what is wrong".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cabatc::check {

// A fault makes the train fail the check; a warning and a note do not.
enum class Severity { Fault, Warning, Note };

// The kinds, stable names for scripts (--format json).
namespace kind {
inline constexpr std::string_view PanelUnwritten = "panel-unwritten";       // shown, never written
inline constexpr std::string_view PanelUndisplayed = "panel-undisplayed";   // written, never shown
inline constexpr std::string_view SoundUncommanded = "sound-uncommanded";   // a file at an index never commanded
inline constexpr std::string_view SoundWithoutFile = "sound-without-file";  // commanded, no file
inline constexpr std::string_view BeyondArrays = "beyond-arrays";           // past the host's arrays
inline constexpr std::string_view LargeArrays = "large-arrays";             // array_size = 1024 in use
inline constexpr std::string_view MissingFile = "missing-file";
inline constexpr std::string_view MissingImage = "missing-image";
inline constexpr std::string_view NotAPlugin = "not-a-plugin";  // not a DLL, or of the wrong bitness
inline constexpr std::string_view NoCabatc = "no-cabatc";       // the train loads no cabatc
inline constexpr std::string_view Settings = "settings";        // the settings file refused
// openBVE's start codes, which cabatc's settings do not take
inline constexpr std::string_view StartCodes = "start-codes";
inline constexpr std::string_view Overlap = "overlap";        // two multiplexed plug-ins on one index
inline constexpr std::string_view Unchecked = "unchecked";    // another plug-in whose indexes are unknown
inline constexpr std::string_view Reader = "reader";          // what a file's reader read past
inline constexpr std::string_view Unreadable = "unreadable";  // a file that a reader refused
}  // namespace kind

struct Finding {
    std::string file;
    int line = 0;  // 0: the file as a whole
    Severity severity = Severity::Fault;
    std::string_view kind;
    std::string text;

    // "FILE:LINE: text", with "warning: " or "note: " before the text of
    // those; "FILE: text" for line 0.
    std::string Message() const;
};

std::string_view SeverityName(Severity severity);

}  // namespace cabatc::check
