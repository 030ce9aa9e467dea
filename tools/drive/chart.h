// The drive's chart: speed against position with the limit and the ATC
// brake, and below it the cab equipment against time. Drawn with cairo, once
// as PNG and once as SVG.
#pragma once

#include <string>
#include <vector>

#include "frames.h"
#include "scenario.h"

namespace cabatc::drive {

// Writes both files; returns false and says why in `error` when cairo cannot.
bool WriteCharts(const Scenario& scenario, const std::vector<FrameSample>& frames,
                 const std::string& pngPath, const std::string& svgPath, std::string& error);

}  // namespace cabatc::drive
