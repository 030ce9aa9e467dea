// The panel of a train: which elements of the plug-in's panel array it
// shows, and the images it names. Two forms, told apart by content: the
// BVE 5/6 instrument panel (header 'BveTs Instrument Panel 2.01') and the
// openBVE / BVE 4 panel2.cfg or panel.cfg (ini form, ';' comments, no
// header). In both, `Subject = atsN` shows element N; in the second, a
// suffix dK picks a digit of it and `atc` stands for ats271. The
// panel.animated objects of openBVE show `pluginstate[N]` in their
// functions, or `N pluginstate` in their postfix (RPN) ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route/cab/cab_text.h"

namespace cabatc::route::cab {

inline constexpr bve5::FileKind InstrumentPanelKind{"BveTs Instrument Panel", "2.01", "BVE 5/6 panel file"};

// The element that openBVE's subject `atc` shows.
inline constexpr int32_t AtcSubjectIndex = 271;

enum class CabForm { Bve5, OpenBve };

// One place where the train shows an element of the plug-in's panel array.
struct PanelUse {
    int32_t index = 0;
    std::string written;  // "Subject = ats12d1", "pluginstate[12]"
    int line = 0;
};

struct PanelFile {
    std::string path;
    CabForm form = CabForm::OpenBve;
    std::vector<PanelUse> uses;     // in file order
    std::vector<NamedPath> images;  // DaytimeImage, NighttimeImage
    Warnings warnings;  // subjects that look like a plug-in's but are not one, lines that are no Key = value
};

// Throws RouteError ("FILE:LINE: what is wrong").
PanelFile LoadPanelFile(const std::string& path);
PanelFile ParsePanelFile(const std::string& bytes, const std::string& path);

// A panel.animated file: every pluginstate[N] (or N pluginstate) of its functions.
struct AnimatedFile {
    std::string path;
    std::vector<PanelUse> uses;
    Warnings warnings;  // a pluginstate whose element is not a plain index
};

AnimatedFile LoadAnimatedFile(const std::string& path);
AnimatedFile ParseAnimatedFile(const std::string& bytes, const std::string& path);

}  // namespace cabatc::route::cab
