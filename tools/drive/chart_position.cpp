// The chart's top: speed, the limit in force and the ATC's brake against
// position, with the line's stations, signals, beacons and limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drive/chart_plots.h"

namespace cabatc::drive::paint {

namespace {

class PositionPlot {
public:
    explicit PositionPlot(const ChartData& data) : marks_(data.marks), frames_(data.frames) {}

    // Top: speed, limit and ATC brake against position.
    void Draw(Painter& p) {
        cairo_t* cr = p.Cr();
        const Area a = Measure();
        Axes(p, a);
        Stations(p, a);

        cairo_save(cr);
        cairo_rectangle(cr, Left, a.top, Right - Left, a.bottom - a.top);
        cairo_clip(cr);
        AtcBrakes(p, a);
        if (!marks_.limits.empty()) {
            LineLimits(p, a.x, a.y, a.speedTop, a.lo - a.pad, a.hi + a.pad);
        }
        if (signalLimits_) {
            SignalLimits(p, a.x, a.y, a.speedTop);
        }
        LimitInForce(p, a);
        SpeedChecks(p, a);
        Speed(p, a);
        cairo_restore(cr);

        p.Colour(Frame);
        p.Outline(Left, a.top, Right, a.bottom, 1.0);

        RouteStrip(p, a.x, a.lo - a.pad, a.hi + a.pad, a.bottom);
        Legend(p, a.top);
    }

    // What the plot spans: the positions driven (at least 100 m, with a
    // margin) and the speeds up to above the fastest and the highest limit.
    struct Area {
        double top;
        double bottom;
        double lo;        // m
        double hi;        // m
        double pad;       // m
        bool kilometres;  // the axis counts km
        double speedTop;  // km/h
        Scale x;
        Scale y;
    };

    Area Measure() {
        const double top = 96.0;
        const double bottom = 500.0;
        double lo = frames_.front().position;
        double hi = lo;
        double fastest = 0.0;
        int32_t highestLimit = 0;
        for (const FrameSample& f : frames_) {
            lo = std::min(lo, f.position);
            hi = std::max(hi, f.position);
            fastest = std::max(fastest, static_cast<double>(std::abs(f.speed)));
            if (f.limit < UnrestrictedLimit) {
                highestLimit = std::max(highestLimit, f.limit);
            }
            highestLimit = std::max(highestLimit, f.signalLimit);
            signalLimits_ = signalLimits_ || f.signalLimit >= 0;
        }
        if (hi - lo < 100.0) {
            hi = lo + 100.0;
        }
        const double pad = (hi - lo) * 0.01;
        const bool kilometres = hi - lo > 3000.0;
        const Scale x{lo - pad, hi + pad, Left, Right};
        const double speedTop = std::ceil((std::max(fastest, static_cast<double>(highestLimit)) + 12.0) / 20.0) * 20.0;
        const Scale y{0.0, speedTop, bottom, top};
        return {top, bottom, lo, hi, pad, kilometres, speedTop, x, y};
    }

    // The title, the grid and the axes' numbers and names.
    static void Axes(Painter& p, const Area& a) {
        cairo_t* cr = p.Cr();
        p.Colour(Ink);
        p.Text("Speed against position", Left, a.top - 14, 15, 0.0, true);

        // Grid and axes.
        for (double v : Ticks(0.0, a.speedTop, 8)) {
            p.Colour(Grid);
            p.Line(Left, a.y(v), Right, a.y(v), 1.0);
            p.Colour(Muted);
            p.Text(Number(v), Left - 8, a.y(v) + 4, 11, 1.0);
        }
        const double unit = a.kilometres ? 1000.0 : 1.0;
        // One unit and one number of decimals for every tick of the axis.
        const std::vector<double> ticks = Ticks((a.lo - a.pad) / unit, (a.hi + a.pad) / unit, 12);
        const int decimals = TickDecimals(ticks);
        for (double v : ticks) {
            p.Colour(Grid);
            p.Line(a.x(v * unit), a.top, a.x(v * unit), a.bottom, 1.0);
            p.Colour(Muted);
            p.Text(Number(v, decimals), a.x(v * unit), a.bottom + 46, 11, 0.5);
        }
        p.Colour(Muted);
        p.Text(a.kilometres ? "position (km)" : "position (m)", (Left + Right) / 2, a.bottom + 64, 12, 0.5);
        cairo_save(cr);
        cairo_translate(cr, Left - 48, (a.top + a.bottom) / 2);
        cairo_rotate(cr, -M_PI / 2);
        p.Text("speed (km/h)", 0, 0, 12, 0.5);
        cairo_restore(cr);
    }

    // The stations, each named in a box at the top.
    void Stations(Painter& p, const Area& a) {
        for (const StationMark& station : marks_.stations) {
            if (station.at < a.lo - a.pad || station.at > a.hi + a.pad) {
                continue;
            }
            const std::string label = p.Fitted(station.name, 12, MaxLabel, true);
            const double w = p.TextWidth(label, 12) + 10;
            p.Colour(Hex(0xFFFFFF));
            p.Box(a.x(station.at) - w / 2, a.top + 14, a.x(station.at) + w / 2, a.top + 32);
            p.Colour(StationColour);
            p.Dash(5, 4);
            p.Line(a.x(station.at), a.top + 34, a.x(station.at), a.bottom, 1.2);
            p.Solid();
            p.Text(label, a.x(station.at), a.top + 28, 12, 0.5, true);
        }
    }

    // The ATC brake: a faint band over its whole stretch, and the area under the speed.
    void AtcBrakes(Painter& p, const Area& a) {
        cairo_t* cr = p.Cr();
        Runs(
            frames_, [](const FrameSample& f) { return f.atcBrake; },
            [&](size_t first, size_t last, AtcBrake brake) {
                if (brake == AtcBrake::None) {
                    return;
                }
                const paint::Colour colour = brake == AtcBrake::Service ? ServiceColour : EmergencyColour;
                const size_t end = std::min(last + 1, frames_.size() - 1);
                p.Colour(colour, 0.10);
                p.Box(a.x(frames_[first].position), a.top,
                      std::max(a.x(frames_[end].position), a.x(frames_[first].position) + 1.5), a.bottom);
                p.Colour(colour, 0.55);
                cairo_move_to(cr, a.x(frames_[first].position), a.y(0));
                for (size_t i = first; i <= end; ++i) {
                    cairo_line_to(cr, a.x(frames_[i].position), a.y(std::abs(frames_[i].speed)));
                }
                cairo_line_to(cr, a.x(frames_[end].position), a.y(0));
                cairo_close_path(cr);
                cairo_fill(cr);
            });
    }

    // The limit as a step line; the unrestricted code runs along the top.
    void LimitInForce(Painter& p, const Area& a) {
        cairo_t* cr = p.Cr();
        p.Colour(LimitColour);
        cairo_set_line_width(cr, 2.0);
        double labelRoom = -1e9;
        auto limitY = [&](size_t i) { return a.y(std::min<double>(frames_[i].limit, a.speedTop - 1.0)); };
        cairo_move_to(cr, a.x(frames_[0].position), limitY(0));
        for (size_t i = 1; i < frames_.size(); ++i) {
            if (frames_[i].limit != frames_[i - 1].limit) {
                cairo_line_to(cr, a.x(frames_[i].position), limitY(i - 1));
                cairo_line_to(cr, a.x(frames_[i].position), limitY(i));
            }
        }
        cairo_line_to(cr, a.x(frames_.back().position), limitY(frames_.size() - 1));
        cairo_stroke(cr);
        // Each step labelled with its limit; of several steps at one place
        // (a train standing while the code changes) only the last.
        std::vector<std::pair<double, int32_t>> steps;
        Runs(
            frames_, [](const FrameSample& f) { return f.limit; },
            [&](size_t first, size_t, int32_t limit) {
                const double at = a.x(frames_[first].position);
                if (!steps.empty() && at - steps.back().first < 24.0) {
                    steps.back() = {steps.back().first, limit};
                } else {
                    steps.emplace_back(at, limit);
                }
            });
        p.Colour(LimitColour);
        for (const auto& [at, limit] : steps) {
            if (at < labelRoom) {
                continue;
            }
            const bool atTop = limit >= a.speedTop - 1.0;
            const double labelY = a.y(std::min<double>(limit, a.speedTop - 1.0)) + (atTop ? 14 : -5);
            labelRoom = at + 4 + p.Text(std::to_string(limit), at + 4, labelY, 11, 0.0, true) + 6;
        }
    }

    // Speed checks, dashed.
    void SpeedChecks(Painter& p, const Area& a) {
        p.Colour(CheckColour);
        p.Dash(6, 4);
        Runs(
            frames_, [](const FrameSample& f) { return f.speedCheck; },
            [&](size_t first, size_t last, int32_t check) {
                if (check > 0) {
                    p.Line(a.x(frames_[first].position), a.y(check), a.x(frames_[last].position), a.y(check), 1.6);
                }
            });
        p.Solid();
    }

    // The speed.
    void Speed(Painter& p, const Area& a) {
        cairo_t* cr = p.Cr();
        p.Colour(SpeedColour);
        cairo_set_line_width(cr, 2.2);
        Polyline speed(cr);
        for (const FrameSample& f : frames_) {
            speed.Add(a.x(f.position), a.y(std::abs(f.speed)));
        }
        speed.Finish();
        cairo_stroke(cr);
    }

    // The line limits as a thin step line; none runs along the top.
    void LineLimits(Painter& p, const Scale& x, const Scale& y, double speedTop, double lo, double hi) {
        cairo_t* cr = p.Cr();
        auto level = [&](double speed) { return y(speed > 0.0 ? std::min(speed, speedTop - 1.0) : speedTop - 1.0); };
        double speed = 0.0;
        p.Colour(LineLimitColour);
        cairo_set_line_width(cr, 1.4);
        cairo_move_to(cr, x(lo), level(speed));
        for (const LimitMark& limit : marks_.limits) {
            if (limit.at > hi) {
                break;
            }
            const double at = x(std::max(limit.at, lo));
            cairo_line_to(cr, at, level(speed));
            speed = limit.speed;
            cairo_line_to(cr, at, level(speed));
        }
        cairo_line_to(cr, x(hi), level(speed));
        cairo_stroke(cr);
    }

    // The limit of the signal last passed as a dashed step line of its own,
    // broken where the signal allows any speed.
    void SignalLimits(Painter& p, const Scale& x, const Scale& y, double speedTop) {
        cairo_t* cr = p.Cr();
        p.Colour(SignalLimitColour);
        p.Dash(8, 3);
        cairo_set_line_width(cr, 1.6);
        bool drawing = false;  // the last run had a limit: the step joins it
        Runs(
            frames_, [](const FrameSample& f) { return f.signalLimit; },
            [&](size_t first, size_t last, int32_t limit) {
                if (limit < 0) {
                    drawing = false;
                    return;
                }
                const double level = y(std::min<double>(limit, speedTop - 1.0));
                const size_t end = std::min(last + 1, frames_.size() - 1);
                const double from = x(frames_[first].position);
                if (drawing) {
                    cairo_line_to(cr, from, level);
                } else {
                    cairo_move_to(cr, from, level);
                }
                cairo_line_to(cr, std::max(x(frames_[end].position), from + 1.0), level);
                drawing = true;
            });
        cairo_stroke(cr);
        p.Solid();
    }

    // Beacons and signals under the speed plot, where the train passed them.
    void RouteStrip(Painter& p, const Scale& x, double lo, double hi, double bottom) {
        const double y = bottom + 22;
        p.Colour(Muted);
        p.Text("route", Left - 8, y + 3, 10, 1.0);
        double room = -1e9;
        for (const BeaconMark& beacon : marks_.beacons) {
            if (beacon.at < lo || beacon.at > hi) {
                continue;
            }
            const double at = x(beacon.at);
            p.Colour(Ink, 0.75);
            p.Triangle(at, y + 4, 7, true);
            const std::string& signalName =
                beacon.section >= 0 ? marks_.sections[static_cast<size_t>(beacon.section)].name : std::string();
            std::string label = std::to_string(beacon.type);
            if (beacon.type == SpeedCheckBeaconType) {
                label += ":" + std::to_string(beacon.optional);
            } else if (!signalName.empty()) {
                label += "/" + p.Fitted(signalName, 9, MaxLabel);
            } else if (beacon.signal) {
                label += "/" + std::to_string(*beacon.signal);
            }
            if (at - 2 > room) {
                p.Colour(Muted);
                room = at + 5 + p.Text(label, at + 5, y + 4, 9);
            }
        }
        for (const SectionMark& signal : marks_.sections) {
            if (!signal.signal || signal.at < lo || signal.at > hi) {
                continue;
            }
            const double at = x(signal.at);
            p.Colour(Ink);
            p.Line(at, y + 4, at, y - 10, 1.2);
            p.Colour(AspectColour(signal.aspect));
            p.Dot(at, y - 12, 4.2);
            if (!signal.name.empty()) {
                p.Colour(Ink);
                p.Text(p.Fitted(signal.name, 9, MaxLabel, true), at + 7, y - 9, 9, 0.0, true);
            }
        }
    }

    void Legend(Painter& p, double top) const {
        struct Item {
            const char* label;
            paint::Colour colour;
            int kind;  // 0 line, 1 box, 2 dashed line
        };
        std::vector<Item> items = {{"speed", SpeedColour, 0},
                                   {"limit in force", LimitColour, 0},
                                   {"speed check", CheckColour, 2},
                                   {"ATC full service brake", ServiceColour, 1},
                                   {"ATC emergency brake", EmergencyColour, 1}};
        if (signalLimits_) {
            items.insert(items.begin() + 2, {"signal limit", SignalLimitColour, 2});
        }
        if (!marks_.limits.empty()) {
            items.insert(items.begin() + 2, {"line limit", LineLimitColour, 0});
        }
        double width = 0.0;
        for (const Item& item : items) {
            width += 34 + p.TextWidth(item.label, 11) + 14;
        }
        double at = Right - width;
        const double y = top - 18;
        for (const Item& item : items) {
            if (item.kind == 1) {
                p.Colour(item.colour, 0.6);
                p.Box(at, y - 6, at + 24, y + 5);
            } else {
                p.Colour(item.colour);
                if (item.kind == 2) {
                    p.Dash(6, 4);
                }
                p.Line(at, y, at + 24, y, 2.2);
                p.Solid();
            }
            p.Colour(Ink);
            at += 30 + p.Text(item.label, at + 30, y + 4, 11) + 18;
        }
    }

    const LineMarks& marks_;
    const std::vector<FrameSample>& frames_;
    bool signalLimits_ = false;  // some frame had a signal's limit
};

}  // namespace

void DrawSpeedAgainstPosition(Painter& p, const ChartData& data) { PositionPlot(data).Draw(p); }

}  // namespace cabatc::drive::paint
