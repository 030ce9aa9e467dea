#include "drive/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#ifndef CABATC_NO_CHART
#include <cairo-svg.h>
#include <cairo.h>

#include "drive/chart_plots.h"
#endif

#include "drive/event_observer.h"
#include "plugin_contract.h"

namespace cabatc::drive {

#ifdef CABATC_NO_CHART
// A build without cairo (the Windows one) keeps the samples and draws nothing.
bool WriteCharts(const Scenario&, const ChartSamples&, int32_t, const std::string&, const std::string&,
                 const LineMarks&, std::string& error) {
    error = "this build draws no chart";
    return false;
}
#else
namespace {

using namespace paint;

class Chart {
public:
    Chart(const Scenario& scenario, const ChartSamples& samples, int32_t stepMs, const LineMarks& marks)
        : scenario_(scenario), marks_(marks), frames_(samples.Kept()), frameCount_(samples.Frames()), stepMs_(stepMs) {}

    void Draw(cairo_t* cr) {
        Painter p(cr);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        Heading(p);
        if (frames_.empty()) {
            return;
        }
        const ChartData data{scenario_, marks_, frames_, frameCount_, stepMs_};
        DrawSpeedAgainstPosition(p, data);
        DrawCabAgainstTime(p, data);
    }

private:
    void Heading(Painter& p) {
        std::string name = scenario_.path;
        if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) {
            name = name.substr(slash + 1);
        }
        p.Colour(Ink);
        p.Text(p.Fitted("cabatc-drive: " + name, 22, Right - Left, true), Left, 38, 22, 0.0, true);
        if (frames_.empty()) {
            return;
        }
        const FrameSample& last = frames_.back();
        char summary[200];
        std::snprintf(summary, sizeof summary,
                      "%.0f s, %.2f km, %lld frames of %d ms, start code %d, %d service brake notches",
                      (last.time - frames_.front().time) / 1000.0,
                      (last.position - scenario_.run.startPosition) / 1000.0, static_cast<long long>(frameCount_),
                      frameCount_ > 1 ? stepMs_ : 0, scenario_.run.startCode, scenario_.train.brakeNotches);
        p.Colour(Muted);
        p.Text(summary, Left, 60, 13);
    }

    const Scenario& scenario_;
    const LineMarks& marks_;
    const std::vector<FrameSample>& frames_;
    int64_t frameCount_;
    int32_t stepMs_;
};

}  // namespace

// Every cairo call leaves its status on the context and the surface; a
// drawing that failed anywhere is refused, not written.
bool WriteCharts(const Scenario& scenario, const ChartSamples& samples, int32_t stepMs, const std::string& pngPath,
                 const std::string& svgPath, const LineMarks& marks, std::string& error) {
    Chart chart(scenario, samples, stepMs, marks);
    auto failed = [&error](const std::string& path, cairo_status_t status) {
        error = path + ": " + cairo_status_to_string(status);
        return false;
    };

    cairo_surface_t* png =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(Width), static_cast<int>(Height));
    cairo_t* cr = cairo_create(png);
    chart.Draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(png);
        status = cairo_surface_status(png);
    }
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_write_to_png(png, pngPath.c_str());
    }
    cairo_surface_destroy(png);
    if (status != CAIRO_STATUS_SUCCESS) {
        return failed(pngPath, status);
    }

    cairo_surface_t* svg = cairo_svg_surface_create(svgPath.c_str(), Width, Height);
    cr = cairo_create(svg);
    chart.Draw(cr);
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(svg);
    }
    cairo_surface_destroy(svg);
    if (status != CAIRO_STATUS_SUCCESS) {
        return failed(svgPath, status);
    }
    return true;
}

#endif  // CABATC_NO_CHART

bool ChartRecorder::Finish(const LineMarks& marks, std::string& why) {
    samples_.Finish();
    if (!WriteCharts(scenario_, samples_, stepMs_, pngPath_, svgPath_, marks, why)) {
        why = "cannot write the chart: " + why;
        return false;
    }
    return true;
}

}  // namespace cabatc::drive
