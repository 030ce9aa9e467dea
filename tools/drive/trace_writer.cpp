#include "trace_writer.h"

#include <charconv>

#include "plugin_contract.h"

namespace cabatc::drive {

namespace {

// Appends numbers to the text without the cost of streams.
class CsvRow {
public:
    explicit CsvRow(std::string& out) : out_(out) {}
    template <typename Number>
    void Add(Number value) {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        Separate();
        out_.append(text, result.ptr);
    }
    void AddFixed(double value, int decimals) {
        char text[48];
        const auto result =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        Separate();
        out_.append(text, result.ptr);
    }
    void AddEmpty() { Separate(); }
    void End() { out_ += '\n'; }

private:
    void Separate() {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

void AppendTraceHeading(std::string& trace, const Layout& layout) {
    trace += "time_ms,position_m,speed_kmh,bc_pressure_pa,power,brake,reverser,"
             "power_out,brake_out,reverser_out";
    for (int output = 0; output < PanelOutputCount; ++output) {
        const int32_t index = layout.panel[output];
        trace += index != NoIndex ? ",panel_" + std::to_string(index)
                                  : std::string(",panel_none_") + PanelMap[output].name;
    }
    trace += ",sounds\n";
}

void AppendTraceRow(std::string& trace, const HostFrame& frame, const Layout& layout) {
    CsvRow row(trace);
    row.Add(frame.vehicle.Time);
    row.AddFixed(frame.position, 3);
    row.Add(frame.vehicle.Speed);
    row.AddFixed(frame.vehicle.BcPressure, 0);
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
    trace += ',';
    bool first = true;
    for (const int32_t index : layout.sound) {
        if (index == NoIndex) {
            continue;
        }
        const int32_t command = frame.sound[index];
        if (command != SoundContinue) {
            if (!first) {
                trace += ' ';
            }
            first = false;
            char text[16];
            trace.append(text, std::to_chars(text, text + sizeof text, index).ptr);
            trace += '=';
            trace.append(text, std::to_chars(text, text + sizeof text, command).ptr);
        }
    }
    row.End();
}

}  // namespace cabatc::drive
