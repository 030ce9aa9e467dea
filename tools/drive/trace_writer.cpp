#include "drive/trace_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "drive/fixed_text.h"
#include "plugin_contract.h"

namespace cabatc::drive {

namespace {

// Writes a row's numbers into a buffer of its own, then appends the row in
// one piece, without the cost of streams.
class CsvRow {
public:
    CsvRow(std::string& out, std::span<char> buffer)
        : out_(out), buffer_(buffer.data()), end_(buffer.data() + buffer.size()), at_(buffer_) {}
    template <typename Number>
    void Add(Number value) {
        Separate();
        at_ = std::to_chars(at_, End(), value).ptr;
    }
    void AddFixed(double value, int decimals) {
        Separate();
        at_ = FixedText(at_, End(), value, decimals);
    }
    void AddEmpty() { Separate(); }
    void AddText(std::string_view text) {
        Separate();
        at_ = std::copy(text.begin(), text.end(), at_);
    }
    void AddChar(char c) {
        Room(1);
        *at_++ = c;
    }
    // A number of a list, not a cell of its own.
    void AddRaw(int32_t value) {
        Room(MaxCell);
        at_ = std::to_chars(at_, End(), value).ptr;
    }
    // Whether `reserve` more characters fit; else the row so far goes to the text.
    void Room(size_t reserve) {
        if (static_cast<size_t>(End() - at_) < reserve) {
            Flush();
        }
    }
    void End(char last) {
        AddChar(last);
        Flush();
    }

private:
    char* End() const { return end_; }
    void Flush() {
        out_.append(buffer_, static_cast<size_t>(at_ - buffer_));
        at_ = buffer_;
    }
    void Separate() {
        Room(MaxCell);
        if (!first_) {
            *at_++ = ',';
        }
        first_ = false;
    }
    static constexpr size_t MaxCell = 64;  // a comma and the longest number
    std::string& out_;
    char* buffer_;
    char* end_;
    char* at_;
    bool first_ = true;
};

}  // namespace

void AppendTraceHeading(std::string& trace, const Layout& layout, bool lineCells) {
    trace +=
        "time_ms,position_m,speed_kmh,bc_pressure_pa,power,brake,reverser,"
        "power_out,brake_out,reverser_out";
    for (int output = 0; output < PanelOutputCount; ++output) {
        const int32_t index = layout.panel[output];
        trace +=
            index != NoIndex ? ",panel_" + std::to_string(index) : std::string(",panel_none_") + PanelMap[output].name;
    }
    trace += lineCells ? ",sounds,line_limit_kmh,signal_aspect,to_stop_m\n" : ",sounds\n";
}

void TraceRows::Append(std::string& trace, const HostFrame& frame, const Layout& layout) {
    const LineCells* cells = frame.line;
    CsvRow row(trace, buffer_);
    row.Add(frame.vehicle.Time);
    // The numbers that are slow to write, written again only when they change
    // (bit for bit): a train that stands, coasts or holds its brake repeats them.
    row.AddText(position_.Text(frame.position, [](char* at, char* end, double v) { return FixedText(at, end, v, 3); }));
    row.AddText(
        speed_.Text(frame.vehicle.Speed, [](char* at, char* end, float v) { return std::to_chars(at, end, v).ptr; }));
    row.AddText(pressure_.Text(static_cast<double>(frame.vehicle.BcPressure),
                               [](char* at, char* end, double v) { return FixedText(at, end, v, 0); }));
    row.Add(frame.driver.power);
    row.Add(frame.driver.brake);
    row.Add(frame.driver.reverser);
    row.Add(frame.returned.Power);
    row.Add(frame.returned.Brake);
    row.Add(frame.returned.Reverser);
    for (const int32_t index : layout.panel) {
        if (index != NoIndex) {
            row.Add(frame.panel[index]);
        } else {
            row.AddEmpty();
        }
    }
    // Every command other than continue, as index=command.
    row.AddChar(',');
    bool first = true;
    for (const int32_t index : layout.sound) {
        if (index == NoIndex) {
            continue;
        }
        const int32_t command = frame.sound[index];
        if (command != SoundContinue) {
            row.Room(32);
            if (!first) {
                row.AddChar(' ');
            }
            first = false;
            row.AddRaw(index);
            row.AddChar('=');
            row.AddRaw(command);
        }
    }
    if (cells != nullptr) {
        row.Room(96);
        if (cells->lineLimit > 0.0) {
            row.AddFixed(cells->lineLimit, 0);
        } else {
            row.AddEmpty();
        }
        if (cells->aspect >= 0) {
            row.Add(cells->aspect);
        } else {
            row.AddEmpty();
        }
        if (std::isfinite(cells->toStop)) {
            row.AddFixed(cells->toStop, 2);
        } else {
            row.AddEmpty();
        }
    }
    row.End('\n');
}

TraceRecorder::TraceRecorder(std::FILE* file, std::string path, const Layout& layout)
    : file_(file, std::move(path)), layout_(layout) {
    text_.reserve(Chunk + 4096);
}

void TraceRecorder::Frame(const HostFrame& frame, const FrameSample& /*sample*/) {
    if (!headed_) {
        AppendTraceHeading(text_, layout_, frame.line != nullptr);
        headed_ = true;
    }
    rows_.Append(text_, frame, layout_);
    if (text_.size() >= Chunk) {
        file_.Write(text_);
        text_.clear();
    }
}

bool TraceRecorder::Finish(const LineMarks& /*marks*/, std::string& why) {
    file_.Write(text_);
    text_.clear();
    return file_.Close(why);
}

}  // namespace cabatc::drive
