// The drive's chart: speed against position with the limit and the ATC
// brake, and below it the cab equipment against time. Drawn with cairo, once
// as PNG and once as SVG.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "drive/chart_samples.h"
#include "drive/marks.h"
#include "drive/recorder.h"
#include "drive/scenario.h"

namespace cabatc::drive {

// Writes both files; returns false and says why in `error` when cairo cannot.
// The line's marks are drawn along it: stations, signals, beacons and line
// limits. The last strip holds the wiper, or the driver's notches in a drive
// whose wiper never moved.
bool WriteCharts(const Scenario& scenario, const ChartSamples& samples, int32_t stepMs, const std::string& pngPath,
                 const std::string& svgPath, const LineMarks& marks, std::string& error);

// chart.png and chart.svg as a recorder: the samples as the frames come,
// both files at the end.
class ChartRecorder : public Recorder {
public:
    ChartRecorder(const Scenario& scenario, int32_t stepMs, std::string pngPath, std::string svgPath)
        : scenario_(scenario), stepMs_(stepMs), pngPath_(std::move(pngPath)), svgPath_(std::move(svgPath)) {}

    void Frame(const HostFrame& /*frame*/, const FrameSample& sample) override { samples_.Add(sample); }
    void Note(const Event& /*event*/) override {}
    bool Finish(const LineMarks& marks, std::string& why) override;

private:
    const Scenario& scenario_;
    int32_t stepMs_;
    std::string pngPath_;
    std::string svgPath_;
    ChartSamples samples_;
};

}  // namespace cabatc::drive
