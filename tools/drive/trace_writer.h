// trace.csv: one row per frame with the time, position and speed, the
// driver's handles and the returned ones, every panel output and the sound
// commands other than continue, each at its index in the layout. A panel
// output set to none keeps its column, panel_none_NAME, with empty cells; a
// sound set to none never shows.
#pragma once

#include <string>

#include "frames.h"
#include "settings.h"

namespace cabatc::drive {

void AppendTraceHeading(std::string& trace, const Layout& layout);
void AppendTraceRow(std::string& trace, const HostFrame& frame, const Layout& layout);

}  // namespace cabatc::drive
