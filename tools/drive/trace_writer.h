// trace.csv: one row per frame with the time, position and speed, the
// driver's handles and the returned ones, every panel channel of the map and
// the sound commands other than continue.
#pragma once

#include <string>

#include "frames.h"

namespace cabatc::drive {

void AppendTraceHeading(std::string& trace);
void AppendTraceRow(std::string& trace, const HostFrame& frame);

}  // namespace cabatc::drive
