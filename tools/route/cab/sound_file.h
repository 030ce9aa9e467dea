// The sounds of a train that the plug-in plays: the [Ats] section of its
// sound file, `N = file.wav` playing the plug-in's sound element N. Two
// forms, told apart by content: the BVE 5/6 vehicle sound file (header
// 'BveTs Vehicle Sound 3.01', '#'/';' comments) and openBVE's sound.cfg
// ('Version 1.0' on its first line, ';' comments). The drive's report takes
// its sounds from here too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route/cab/cab_text.h"
#include "route/cab/panel_file.h"  // CabForm

namespace cabatc::route::cab {

inline constexpr bve5::FileKind VehicleSoundKind{"BveTs Vehicle Sound", "3.01", "vehicle sound file"};

// One `N = file` of [Ats]: the file as written, resolved relative to the
// sound file's folder.
struct SoundEntry {
    int32_t index = 0;
    std::string written;
    std::string path;
    int line = 0;
};

struct SoundFile {
    std::string path;
    CabForm form = CabForm::OpenBve;
    std::vector<SoundEntry> ats;  // in file order, one per index: a later line for an index replaces the earlier
    int atsLine = 0;              // the [Ats] line; 0 when there is none
    Warnings warnings;  // keys of [Ats] that are no index, an index given again, sound.cfg without its Version line
};

// Throws RouteError ("FILE:LINE: what is wrong").
SoundFile LoadSoundFile(const std::string& path);
SoundFile ParseSoundFile(const std::string& bytes, const std::string& path);

}  // namespace cabatc::route::cab
