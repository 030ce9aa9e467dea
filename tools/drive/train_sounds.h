// The train's own sound files, which the report plays with its cab view. The
// reader of the train's sound list names each file at the plug-in's sound
// index; this turns that list into what the report embeds and into notes for
// the events on every file it leaves out, and why (missing, too large, not a
// wav file), so that the cab view's silent commands are explained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings.h"

namespace cabatc::drive {

// One file of the train's sound list.
struct TrainSound {
    int32_t index;       // the plug-in's sound index
    std::string path;    // the wav file, resolved (UTF-8); may not exist
    std::string source;  // where the train names it, "FILE:LINE", for messages
};

// A file that the report embeds, for the sound output at `index`.
struct EmbeddedSound {
    int32_t index;
    std::string source;
    std::string name;                // the file's name, without its folder
    std::vector<unsigned char> wav;  // the whole file
};

struct ReportSounds {
    std::vector<EmbeddedSound> embedded;  // in the order of the train's list
    std::vector<std::string> notes;       // events of the drive's start; none for an empty list
};

// The report's limits on what it embeds: the page holds each file as base64,
// a third larger again. Short chimes and loops take a few tens of KiB.
inline constexpr size_t SoundFileLimit = size_t{2} << 20U;   // bytes, a file
inline constexpr size_t SoundTotalLimit = size_t{8} << 20U;  // bytes, all files together

// The [Ats] files of the train's sound list `soundFile` (a BVE 5/6 vehicle
// sound file or an openBVE sound.cfg), none for an empty name. A list that
// cannot be read gives no sounds and a note of why: the sounds are the
// report's, and the drive goes on without them.
std::vector<TrainSound> ReadTrainSounds(const std::string& soundFile, std::vector<std::string>& notes);

// Reads the files of `sounds` that the plug-in commands under `layout`, at
// most SoundFileLimit each and SoundTotalLimit together, in the list's order.
// A file at an index that no sound output has is left out: the plug-in never
// plays it. An index named twice keeps its first file; the other is a note.
ReportSounds EmbedTrainSounds(std::span<const TrainSound> sounds, const Layout& layout);

}  // namespace cabatc::drive
