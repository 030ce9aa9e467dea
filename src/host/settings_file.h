// Finds, reads and reports the settings file at Load, with the operating
// system's own calls: no heap, no streams.
//
// The file is the one that the environment variable CABATC_SETTINGS names;
// else `<base name of this library>.ini` in the library's own folder; else
// `cabatc.ini` there. Without a file the built-in layout applies silently.
// A file that is read writes a report, `cabatc.log` in the system's
// temporary folder: one line naming the file, or one line per fault and a
// last line saying that the built-in layout applies. Nothing here can fail
// Load: a report that cannot be written is left out.
#pragma once

#include "settings.h"

namespace cabatc {

// The layout to load: the settings file's, or the built-in one.
Layout ReadSettingsFile();

}  // namespace cabatc
