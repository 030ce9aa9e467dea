// The chart's bottom: the cab equipment against time, a strip each: the code
// shown, the brake, the alarms, the buzzer, the doors and the wiper or the
// driver's notches.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drive/chart_plots.h"

namespace cabatc::drive::paint {

namespace {

class TimeStrips {
public:
    explicit TimeStrips(const ChartData& data)
        : scenario_(data.scenario), frames_(data.frames),
          wiperMoved_(std::ranges::any_of(frames_, [](const FrameSample& f) { return f.wiper != 0; })) {}

    // Bottom: the cab equipment strips against time.
    void Draw(Painter& p) {
        const Strips s = Measure();
        p.Colour(Ink);
        p.Text("Cab equipment against time", Left, s.top - 14, 15, 0.0, true);
        TimeAxis(p, s);
        SpeedStrip(p, s);
        CodeStrip(p, s);
        FlagStrips(p, s);
        DoorLamps(p, s);
        LastRow(
            p, [&](size_t i) { return Tx(s, i); }, s.rowTop[WiperRow], s.rows[WiperRow].height);
        Outlines(p, s);
    }

    struct Row {
        const char* label;
        double height;
    };
    // Top to bottom.
    enum RowName : size_t {
        SpeedRow,
        CodeRow,
        AtcBrakeRow,
        SignalAlarmRow,
        BrakeAlarmRow,
        BuzzerRow,
        DoorLampsRow,
        DoorClosedRow,
        WiperRow,
        RowCount,
    };
    // Where the strips stand, and the time they span (from the first
    // frame's time: 0, or the time of day a route drive starts at).
    struct Strips {
        double top;
        double start;  // s
        double end;    // s
        Scale x;
        Row rows[RowCount];
        double rowTop[RowCount];
        double bottom;
    };

    Strips Measure() const {
        const double top = 600.0;
        const double start = frames_.front().time / 1000.0;
        const double end = std::max(start + 1.0, frames_.back().time / 1000.0);
        Strips s{top,
                 start,
                 end,
                 Scale{start, end, Left, Right},
                 {{"speed", 64},
                  {"ATC code", 22},
                  {"ATC brake", 16},
                  {"stop-signal alarm", 16},
                  {"ATC brake alarm", 16},
                  {"power buzzer", 16},
                  {"car door lamps", 34},
                  {"door-closed lamp", 16},
                  {LastRowLabel(), 34}},
                 {},
                 0.0};
        double at = top;
        for (size_t r = 0; r < RowCount; ++r) {
            s.rowTop[r] = at;
            at += s.rows[r].height + 9;
        }
        s.bottom = at - 9;
        return s;
    }

    // Where frame `i` stands on the strips, and where a run that ends with it ends.
    double Tx(const Strips& s, size_t i) const { return s.x(frames_[i].time / 1000.0); }
    double TxEnd(const Strips& s, size_t last) const {
        return last + 1 < frames_.size() ? Tx(s, last + 1) : Tx(s, last);
    }

    // The time's grid and numbers, and each strip's name and ground.
    static void TimeAxis(Painter& p, const Strips& s) {
        const std::vector<double> ticks = Ticks(s.start, s.end, 14);
        const int decimals = TickDecimals(ticks);
        for (double t : ticks) {
            p.Colour(Grid);
            p.Line(s.x(t), s.top, s.x(t), s.bottom, 1.0);
            p.Colour(Muted);
            p.Text(Number(t, decimals), s.x(t), s.bottom + 18, 11, 0.5);
        }
        p.Colour(Muted);
        p.Text("time (s)", (Left + Right) / 2, s.bottom + 36, 12, 0.5);
        for (size_t r = 0; r < RowCount; ++r) {
            p.Colour(Ink);
            p.Text(s.rows[r].label, Left - 10, s.rowTop[r] + s.rows[r].height / 2 + 4, 11, 1.0);
            p.Colour(Hex(0xF6F6F6));
            p.Box(Left, s.rowTop[r], Right, s.rowTop[r] + s.rows[r].height);
        }
    }

    // Speed and limit, for finding one's way between the two plots.
    void SpeedStrip(Painter& p, const Strips& s) const {
        cairo_t* cr = p.Cr();
        double fastest = 10.0;
        for (const FrameSample& f : frames_) {
            fastest = std::max(fastest, static_cast<double>(std::abs(f.speed)));
        }
        const double ceiling = std::ceil((fastest + 10.0) / 20.0) * 20.0;
        const Scale y{0.0, ceiling, s.rowTop[SpeedRow] + s.rows[SpeedRow].height, s.rowTop[SpeedRow]};
        cairo_save(cr);
        cairo_rectangle(cr, Left, s.rowTop[SpeedRow], Right - Left, s.rows[SpeedRow].height);
        cairo_clip(cr);
        Runs(
            frames_, [](const FrameSample& f) { return f.atcBrake; },
            [&](size_t first, size_t last, AtcBrake brake) {
                if (brake != AtcBrake::None) {
                    p.Colour(brake == AtcBrake::Service ? ServiceColour : EmergencyColour, 0.35);
                    p.Box(Tx(s, first), s.rowTop[SpeedRow], std::max(TxEnd(s, last), Tx(s, first) + 1.0),
                          s.rowTop[SpeedRow] + s.rows[SpeedRow].height);
                }
            });
        p.Colour(LimitColour);
        cairo_set_line_width(cr, 1.4);
        Polyline limit(cr);
        for (size_t i = 0; i < frames_.size(); ++i) {
            limit.Add(Tx(s, i), y(std::min<double>(frames_[i].limit, ceiling - 1.0)));
        }
        limit.Finish();
        cairo_stroke(cr);
        p.Colour(SpeedColour);
        cairo_set_line_width(cr, 1.6);
        Polyline speed(cr);
        for (size_t i = 0; i < frames_.size(); ++i) {
            speed.Add(Tx(s, i), y(std::abs(frames_[i].speed)));
        }
        speed.Finish();
        cairo_stroke(cr);
        cairo_restore(cr);
        p.Colour(Muted);
        p.Text(Number(ceiling) + " km/h", Left + 4, s.rowTop[SpeedRow] + 11, 9);
    }

    // ATC code, coloured by its speed, labelled where there is room.
    void CodeStrip(Painter& p, const Strips& s) const {
        Runs(
            frames_, [](const FrameSample& f) { return f.code; },
            [&](size_t first, size_t last, int32_t code) {
                const double x0 = Tx(s, first);
                const double x1 = std::max(TxEnd(s, last), x0 + 1.0);
                p.Colour(CodeColour(code));
                p.Box(x0, s.rowTop[CodeRow], x1, s.rowTop[CodeRow] + s.rows[CodeRow].height);
                const std::string label = CodeLabel(code);
                if (x1 - x0 > p.TextWidth(label, 11) + 6) {
                    p.Colour(Hex(0xFFFFFF));
                    p.Text(label, (x0 + x1) / 2, s.rowTop[CodeRow] + 15.5, 11, 0.5, true);
                }
            });
        for (size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].indicationChime) {
                p.Colour(Ink);
                p.Triangle(Tx(s, i), s.rowTop[CodeRow] - 1, 5, false);
            }
        }
    }

    // The ATC brake, the alarms, the buzzer and the door-closed lamp: filled while on.
    void FlagStrips(Painter& p, const Strips& s) const {
        auto flagRow = [&](RowName row, const paint::Colour& colour, bool FrameSample::*flag) {
            Runs(
                frames_, [flag](const FrameSample& f) { return f.*flag; },
                [&](size_t first, size_t last, bool on) {
                    if (on) {
                        p.Colour(colour);
                        p.Box(Tx(s, first), s.rowTop[row], std::max(TxEnd(s, last), Tx(s, first) + 1.0),
                              s.rowTop[row] + s.rows[row].height);
                    }
                });
        };
        Runs(
            frames_, [](const FrameSample& f) { return f.atcBrake; },
            [&](size_t first, size_t last, AtcBrake brake) {
                if (brake != AtcBrake::None) {
                    p.Colour(brake == AtcBrake::Service ? ServiceColour : EmergencyColour);
                    p.Box(Tx(s, first), s.rowTop[AtcBrakeRow], std::max(TxEnd(s, last), Tx(s, first) + 1.0),
                          s.rowTop[AtcBrakeRow] + s.rows[AtcBrakeRow].height);
                }
            });
        flagRow(SignalAlarmRow, AlarmColour, &FrameSample::signalAlarm);
        flagRow(BrakeAlarmRow, BrakeAlarmColour, &FrameSample::brakeAlarm);
        flagRow(BuzzerRow, BuzzerColour, &FrameSample::buzzer);
        flagRow(DoorClosedRow, DoorClosedColour, &FrameSample::doorClosedLamp);
    }

    // Car door lamps: how many of them are lit.
    void DoorLamps(Painter& p, const Strips& s) const {
        cairo_t* cr = p.Cr();
        const double base = s.rowTop[DoorLampsRow] + s.rows[DoorLampsRow].height;
        p.Colour(DoorColour);
        auto lit = [&](size_t i) {
            return base - frames_[i].doorLampsLit / static_cast<double>(CarCount) * s.rows[DoorLampsRow].height;
        };
        cairo_move_to(cr, Tx(s, 0), base);
        cairo_line_to(cr, Tx(s, 0), lit(0));
        for (size_t i = 1; i < frames_.size(); ++i) {
            if (frames_[i].doorLampsLit != frames_[i - 1].doorLampsLit) {
                cairo_line_to(cr, Tx(s, i), lit(i - 1));
                cairo_line_to(cr, Tx(s, i), lit(i));
            }
        }
        cairo_line_to(cr, Tx(s, frames_.size() - 1), lit(frames_.size() - 1));
        cairo_line_to(cr, Tx(s, frames_.size() - 1), base);
        cairo_close_path(cr);
        cairo_fill(cr);
        double room = -1e9;
        for (size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].announcement) {
                p.Colour(Ink);
                p.Dot(Tx(s, i), s.rowTop[DoorLampsRow] + s.rows[DoorLampsRow].height / 2, 3.5);
                if (Tx(s, i) > room) {
                    const double labelY = s.rowTop[DoorLampsRow] + s.rows[DoorLampsRow].height / 2 + 4;
                    room = Tx(s, i) + 6 + p.Text("announcement", Tx(s, i) + 6, labelY, 9) + 10;
                }
            }
            if (frames_[i].doorChime) {
                p.Colour(Ink);
                p.Triangle(Tx(s, i), s.rowTop[DoorClosedRow] - 1, 5, false);
            }
        }
    }

    // The strips' outlines, and the key to the markers.
    static void Outlines(Painter& p, const Strips& s) {
        p.Colour(Frame);
        for (size_t r = 0; r < RowCount; ++r) {
            p.Outline(Left, s.rowTop[r], Right, s.rowTop[r] + s.rows[r].height, 0.8);
        }

        // Marker key.
        const double y = s.bottom + 36;
        p.Colour(Ink);
        double keyX = Right - p.TextWidth("chime", 11) - p.TextWidth("announcement", 11) - 40;
        p.Triangle(keyX, y - 8, 5, false);
        keyX += 8 + p.Text("chime", keyX + 8, y, 11) + 18;
        p.Dot(keyX, y - 4, 3.5);
        p.Text("announcement", keyX + 8, y, 11);
        p.Colour(Muted);
        p.Text("strips are filled while lit or sounding", Left, y, 11);
    }

    // The last strip holds the wiper, or the driver's notches in a drive whose wiper never moved.
    const char* LastRowLabel() const { return wiperMoved_ ? "wiper" : "driver notches"; }
    template <typename TimeX>
    void LastRow(Painter& p, const TimeX& tx, double rowTop, double height) {
        if (wiperMoved_) {
            Wiper(p, tx, rowTop, height);
        } else {
            DriverNotches(p, tx, rowTop, height);
        }
    }

    // Wiper arm, from rest to the far end.
    template <typename TimeX>
    void Wiper(Painter& p, const TimeX& tx, double rowTop, double height) {
        cairo_t* cr = p.Cr();
        const Scale y{0.0, static_cast<double>(WiperFarEnd), rowTop + height - 2, rowTop + 2};
        p.Colour(WiperColour);
        cairo_set_line_width(cr, 1.2);
        Polyline wiper(cr);
        for (size_t i = 0; i < frames_.size(); ++i) {
            wiper.Add(tx(i), y(frames_[i].wiper));
        }
        wiper.Finish();
        cairo_stroke(cr);
    }

    // The driver's power notch up from the strip's middle, the brake notch down.
    template <typename TimeX>
    void DriverNotches(Painter& p, const TimeX& tx, double rowTop, double height) {
        cairo_t* cr = p.Cr();
        const double middle = rowTop + height / 2;
        const double powerScale = (height / 2 - 1) / std::max(1, scenario_.train.powerNotches);
        const double brakeScale = (height / 2 - 1) / (scenario_.train.brakeNotches + 1);
        p.Colour(Frame);
        p.Line(Left, middle, Right, middle, 0.6);
        auto strip = [&](const paint::Colour& colour, auto value, double scale, double sign) {
            p.Colour(colour);
            cairo_move_to(cr, tx(0), middle);
            for (size_t i = 0; i < frames_.size(); ++i) {
                const double level = middle - sign * value(frames_[i]) * scale;
                if (i > 0) {
                    cairo_line_to(cr, tx(i), middle - sign * value(frames_[i - 1]) * scale);
                }
                cairo_line_to(cr, tx(i), level);
            }
            cairo_line_to(cr, tx(frames_.size() - 1), middle);
            cairo_close_path(cr);
            cairo_fill(cr);
        };
        strip(
            SpeedColour, [](const FrameSample& f) { return static_cast<double>(f.driver.power); }, powerScale, 1.0);
        strip(
            ServiceColour, [](const FrameSample& f) { return static_cast<double>(f.driver.brake); }, brakeScale, -1.0);
        p.Colour(Muted);
        p.Text("power", Right - 4, rowTop + 10, 9, 1.0);
        p.Text("brake", Right - 4, rowTop + height - 3, 9, 1.0);
    }

    const Scenario& scenario_;
    const std::vector<FrameSample>& frames_;
    bool wiperMoved_;
};

}  // namespace

void DrawCabAgainstTime(Painter& p, const ChartData& data) { TimeStrips(data).Draw(p); }

}  // namespace cabatc::drive::paint
