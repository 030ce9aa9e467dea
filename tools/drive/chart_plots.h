// The two plots of the chart, each drawn by a file of its own from what the
// chart draws from.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/chart_painter.h"
#include "drive/frames.h"
#include "drive/marks.h"
#include "drive/scenario.h"

namespace cabatc::drive::paint {

struct ChartData {
    const Scenario& scenario;
    const LineMarks& marks;
    const std::vector<FrameSample>& frames;  // the samples kept
    int64_t frameCount;                      // all frames driven
    int32_t stepMs;
};

// Speed against position, with the line's marks (the top).
void DrawSpeedAgainstPosition(Painter& p, const ChartData& data);
// The cab's strips against time (the bottom).
void DrawCabAgainstTime(Painter& p, const ChartData& data);

}  // namespace cabatc::drive::paint
