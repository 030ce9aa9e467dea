// The chart's drawing tools over cairo: the page's geometry, the colours,
// the scales and ticks, a painter of lines, boxes, dots and fitted text, and
// a polyline that drops what no pixel shows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <cairo.h>

#include "drive/chart_font.h"
#include "drive/event_observer.h"
#include "drive/frames.h"
#include "plugin_contract.h"

namespace cabatc::drive::paint {

constexpr double Width = 1600.0;
constexpr double Height = 1010.0;
constexpr double Left = 150.0;
constexpr double Right = Width - 40.0;
constexpr double MaxLabel = 240.0;  // the widest name of a station or signal

struct Colour {
    double r, g, b;
};

constexpr Colour Hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

constexpr Colour Ink = Hex(0x2B2B2B);
constexpr Colour Muted = Hex(0x6E6E6E);
constexpr Colour Grid = Hex(0xE8E8E8);
constexpr Colour Frame = Hex(0xBDBDBD);
constexpr Colour SpeedColour = Hex(0x1F5FBF);
constexpr Colour LimitColour = Hex(0xB3261E);
constexpr Colour ServiceColour = Hex(0xF29D38);
constexpr Colour EmergencyColour = Hex(0xD62839);
constexpr Colour CheckColour = Hex(0x7B3FB5);
constexpr Colour AlarmColour = Hex(0xD62839);
constexpr Colour BrakeAlarmColour = Hex(0xF29D38);
constexpr Colour BuzzerColour = Hex(0x8E44AD);
constexpr Colour DoorColour = Hex(0x2A9D8F);
constexpr Colour DoorClosedColour = Hex(0x264653);
constexpr Colour WiperColour = Hex(0x3D5A80);
constexpr Colour StationColour = Hex(0x8A8A8A);
constexpr Colour LineLimitColour = Hex(0x4A4A4A);
constexpr Colour SignalLimitColour = Hex(0xD9822B);

// Each code coloured by its speed, green for the fastest to red for stop.
inline Colour CodeColour(int32_t code) {
    switch (code) {
        case IndicationNoRestriction:
            return Hex(0x2E9D5B);
        case Indication95:
            return Hex(0x4FAE6E);
        case Indication85:
            return Hex(0x74BE80);
        case Indication75:
            return Hex(0x9CCB7C);
        case Indication65:
            return Hex(0xC7D66A);
        case Indication55:
            return Hex(0xE8CF55);
        case Indication40:
            return Hex(0xF0AE48);
        case Indication25:
            return Hex(0xEE8A3C);
        case IndicationStop:
            return Hex(0xD64541);
        case IndicationSwitchedOn:
            return Hex(0x4A90D9);
        default:
            return Hex(0xA5A5A5);
    }
}

inline std::string CodeLabel(int32_t code) {
    const IndicationCode* row = FindIndicationCode(code);
    return row != nullptr ? row->label : std::to_string(code);
}

inline Colour AspectColour(int32_t aspect) {
    switch (aspect) {
        case StopAspect:
            return Hex(0xD62839);
        case 1:
            return Hex(0xF29D38);
        case 2:
            return Hex(0xE8C547);
        case 3:
            return Hex(0x9CCB7C);
        default:
            return Hex(0x2E9D5B);
    }
}

// Linear map from data to device units.
struct Scale {
    double lo, hi, from, to;
    double operator()(double v) const { return from + (v - lo) / (hi - lo) * (to - from); }
};

// Round tick steps of 1, 2 or 5 times a power of ten.
inline std::vector<double> Ticks(double lo, double hi, int wanted) {
    const double raw = (hi - lo) / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    }
    std::vector<double> ticks;
    const auto first = static_cast<long long>(std::ceil(lo / step));
    const auto last = static_cast<long long>(std::floor(hi / step + 1e-9));
    for (long long n = first; n <= last; ++n) {
        ticks.push_back(static_cast<double>(n) * step);
    }
    return ticks;
}

inline std::string Number(double value) {
    char text[32];
    if (std::abs(value - std::round(value)) < 1e-9) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.1f", value);
    }
    return text;
}

// The decimals that label every tick of an axis alike: none while every
// tick is whole, else one (the steps are 1, 2 or 5 times a power of ten).
inline int TickDecimals(const std::vector<double>& ticks) {
    for (const double v : ticks) {
        if (std::abs(v - std::round(v)) >= 1e-9) {
            return 1;
        }
    }
    return 0;
}

inline std::string Number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

class Painter {
public:
    explicit Painter(cairo_t* cr) : cr_(cr) {}

    void Colour(const paint::Colour& c, double alpha = 1.0) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha); }

    void Line(double x0, double y0, double x1, double y1, double width) {
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }

    void Box(double x0, double y0, double x1, double y1) {
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        cairo_fill(cr_);
    }

    void Outline(double x0, double y0, double x1, double y1, double width) {
        cairo_set_line_width(cr_, width);
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        cairo_stroke(cr_);
    }

    void Dash(double on, double off) {
        const double pattern[] = {on, off};
        cairo_set_dash(cr_, pattern, 2, 0.0);
    }
    void Solid() { cairo_set_dash(cr_, nullptr, 0, 0.0); }

    // Text anchored by `alignX` (0 left, 0.5 centre, 1 right) at baseline y.
    double Text(const std::string& text, double x, double y, double size, double alignX = 0.0, bool bold = false) {
        cairo_select_font_face(cr_, FamilyFor(text).c_str(), CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        cairo_move_to(cr_, x - extents.x_advance * alignX, y);
        cairo_show_text(cr_, text.c_str());
        return extents.x_advance;
    }

    // The text, cut with an ellipsis to at most `width` wide.
    // Bytes that are not UTF-8 (cairo draws nothing of such text) are replaced.
    std::string Fitted(const std::string& raw, double size, double width, bool bold = false) {
        std::string text = Printable(raw, true);
        cairo_select_font_face(cr_, FamilyFor(text).c_str(), CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        auto advance = [this](const std::string& t) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr_, t.c_str(), &extents);
            return extents.x_advance;
        };
        if (advance(text) <= width) {
            return text;
        }
        // Whole UTF-8 characters, as many as fit before the ellipsis.
        std::vector<size_t> ends;
        for (size_t i = 1; i <= text.size(); ++i) {
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
                ends.push_back(i);
            }
        }
        size_t lo = 0;
        size_t hi = ends.size();
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (advance(text.substr(0, ends[mid - 1]) + "\xE2\x80\xA6") <= width) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return (lo > 0 ? text.substr(0, ends[lo - 1]) : std::string()) + "\xE2\x80\xA6";
    }

    double TextWidth(const std::string& text, double size) {
        cairo_select_font_face(cr_, FamilyFor(text).c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        return extents.x_advance;
    }

    void Triangle(double x, double y, double size, bool up) {
        const double h = up ? -size : size;
        cairo_move_to(cr_, x, y);
        cairo_line_to(cr_, x - size * 0.6, y - h);
        cairo_line_to(cr_, x + size * 0.6, y - h);
        cairo_close_path(cr_);
        cairo_fill(cr_);
    }

    void Dot(double x, double y, double radius) {
        cairo_arc(cr_, x, y, radius, 0.0, 2.0 * M_PI);
        cairo_fill(cr_);
    }

    cairo_t* Cr() const { return cr_; }

private:
    cairo_t* cr_;
};

// Calls `run` for each stretch of frames over which `value` stays the same.
template <typename Value, typename Run>
inline void Runs(const std::vector<FrameSample>& frames, Value value, Run run) {
    size_t first = 0;
    for (size_t i = 1; i <= frames.size(); ++i) {
        if (i == frames.size() || value(frames[i]) != value(frames[first])) {
            run(first, i - 1, value(frames[first]));
            first = i;
        }
    }
}

// A polyline that drops points closer than half a pixel to the last one kept;
// the last point is always drawn.
class Polyline {
public:
    explicit Polyline(cairo_t* cr) : cr_(cr) {}
    void Add(double x, double y) {
        if (started_ && std::abs(x - lastX_) < 0.5 && std::abs(y - lastY_) < 0.5) {
            endX_ = x;
            endY_ = y;
            pending_ = true;
            return;
        }
        if (started_) {
            cairo_line_to(cr_, x, y);
        } else {
            cairo_move_to(cr_, x, y);
            started_ = true;
        }
        lastX_ = x;
        lastY_ = y;
        pending_ = false;
    }
    void Finish() {
        if (pending_) {
            cairo_line_to(cr_, endX_, endY_);
        }
    }

private:
    cairo_t* cr_;
    bool started_ = false;
    bool pending_ = false;
    double lastX_ = 0.0, lastY_ = 0.0, endX_ = 0.0, endY_ = 0.0;
};

}  // namespace cabatc::drive::paint
