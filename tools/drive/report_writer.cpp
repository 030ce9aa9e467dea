#include "drive/report_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "drive/event_observer.h"
#include "drive/line.h"  // Fixed
#include "common/platform.h"
#include "plugin_contract.h"

namespace cabatc::drive {

// The page's parts, embedded at build time (report_assets.cpp, generated).
namespace report_assets {
extern const unsigned char ReportHtml[];
extern const unsigned char ReportCss[];
extern const unsigned char UplotJs[];
extern const unsigned char UplotCss[];
extern const unsigned char UplotLicense[];
}  // namespace report_assets

namespace {

// In the order written, as the page's readers (and its tests) find the keys.
using Json = nlohmann::ordered_json;

// An embedded part as text; each ends in a zero.
std::string_view Asset(const unsigned char* part) { return reinterpret_cast<const char*>(part); }

constexpr size_t FlushAt = size_t{1} << 16U;

void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80U) {
        out += static_cast<char>((value & 0x7FU) | 0x80U);
        value >>= 7U;
    }
    out += static_cast<char>(value);
}

// Small differences of either sign as small unsigned numbers (0, -1, 1, -2,
// ... as 0, 1, 2, 3, ...); the difference is taken in 64 bits, where two int32
// values cannot overflow.
uint64_t ZigZag(int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    return value < 0 ? ~(bits << 1U) : bits << 1U;
}

// JSON for a script element: the texts valid UTF-8 (each went through
// Printable, and the dump replaces what still is not), the control bytes
// escaped, and no <, > or & that could end the element. Those stand only
// inside strings, where their escapes read back the same.
std::string ScriptJson(const Json& value) {
    const std::string dumped = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    for (const char c : dumped) {
        if (c == '<' || c == '>' || c == '&' || c == '\x7F') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

Json Text(std::string_view text) { return Printable(text, false); }

// A number as events.txt writes it, to `digits` decimals.
Json Rounded(double value, int digits) { return std::strtod(Fixed(value, digits).c_str(), nullptr); }

// A layout's index, or null for none.
Json IndexOrNull(int32_t index) { return index == NoIndex ? Json() : Json(index); }

// The pieces of `page` between its @@NAME@@ markers to `text`, each marker's
// name to `marker`.
template <typename Text, typename Marker>
void Fill(std::string_view page, Text text, Marker marker) {
    for (;;) {
        const size_t open = page.find("@@");
        const size_t close = open == std::string_view::npos ? open : page.find("@@", open + 2);
        if (close == std::string_view::npos) {
            text(page);
            return;
        }
        text(page.substr(0, open));
        marker(page.substr(open + 2, close - open - 2));
        page.remove_prefix(close + 2);
    }
}

// Text for the page's markup.
std::string HtmlText(std::string_view text) {
    std::string out;
    for (const char c : Printable(text, false)) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const unsigned char* data, size_t size) {
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t word = (uint32_t{data[i]} << 16U) | (uint32_t{data[i + 1]} << 8U) | data[i + 2];
        out += Base64Digits[(word >> 18U) & 63U];
        out += Base64Digits[(word >> 12U) & 63U];
        out += Base64Digits[(word >> 6U) & 63U];
        out += Base64Digits[word & 63U];
    }
    if (i < size) {
        const uint32_t word = (uint32_t{data[i]} << 16U) | (i + 1 < size ? uint32_t{data[i + 1]} << 8U : 0U);
        out += Base64Digits[(word >> 18U) & 63U];
        out += Base64Digits[(word >> 12U) & 63U];
        out += i + 1 < size ? Base64Digits[(word >> 6U) & 63U] : '=';
        out += '=';
    }
}

// The line's marks along the chart.
Json MarksJson(const LineMarks& marks) {
    Json json = {{"stations", Json::array()},
                 {"sections", Json::array()},
                 {"beacons", Json::array()},
                 {"limits", Json::array()}};
    for (const StationMark& station : marks.stations) {
        json["stations"].push_back({{"name", Text(station.name)}, {"at", Rounded(station.at, 1)}});
    }
    for (const SectionMark& section : marks.sections) {
        Json row = {{"at", Rounded(section.at, 1)},
                    {"signal", section.signal},
                    {"aspect", section.aspect},
                    {"passed", section.passed}};
        if (!section.name.empty()) {
            row["name"] = Text(section.name);
        }
        json["sections"].push_back(std::move(row));
    }
    for (const BeaconMark& beacon : marks.beacons) {
        Json row = {{"at", Rounded(beacon.at, 1)},
                    {"type", beacon.type},
                    {"optional", beacon.optional},
                    {"signal", beacon.signal ? Json(*beacon.signal) : Json()},
                    {"section", beacon.section >= 0 ? Json(beacon.section) : Json()}};
        if (beacon.distance) {
            row["distance"] = Rounded(*beacon.distance, 0);  // as events.txt writes it, whole metres
        }
        json["beacons"].push_back(std::move(row));
    }
    for (const LimitMark& limit : marks.limits) {
        json["limits"].push_back({{"at", Rounded(limit.at, 1)}, {"speed", Rounded(limit.speed, 1)}});
    }
    return json;
}

// The change lists, in the order the page reads them.
constexpr const char* ChangeNames[] = {"power",        "brake", "reverser",    "power_out", "brake_out",
                                       "reverser_out", "limit", "speed_check", "atc_brake", "signal_limit"};
constexpr int ChangeCount = static_cast<int>(std::size(ChangeNames));

}  // namespace

ReportWriter::ReportWriter(std::filesystem::path folder, const Layout& layout, int32_t stepMs, int32_t brakeNotches,
                           int32_t powerNotches, std::string heading)
    : folder_(std::move(folder)), layout_(layout), stepMs_(stepMs), brakeNotches_(brakeNotches),
      powerNotches_(powerNotches), heading_(std::move(heading)) {}

ReportWriter::~ReportWriter() { RemoveFiles(); }

int ReportWriter::AddStream(const std::string& name) {
    Stream stream;
    stream.name = name;
    stream.path = folder_ / (".report-" + name + ".partial");
    streams_.push_back(std::move(stream));
    return static_cast<int>(streams_.size()) - 1;
}

bool ReportWriter::Open(std::string& why) {
    ids_.position = AddStream("position");
    ids_.speed = AddStream("speed");
    for (const char* name : ChangeNames) {
        changes_.push_back({AddStream(name)});
    }
    for (int output = 0; output < PanelOutputCount; ++output) {
        if (layout_.panel[output] != NoIndex) {
            changes_.push_back({AddStream(std::string("panel_") + PanelMap[output].name)});
            panelIndexes_.push_back(layout_.panel[output]);
        }
    }
    for (int output = 0; output < SoundOutputCount; ++output) {
        if (layout_.sound[output] != NoIndex) {
            changes_.push_back({AddStream(std::string("sound_") + SoundMap[output].name)});
            soundIndexes_.push_back(layout_.sound[output]);
        }
    }
    values_.assign(changes_.size(), 0);
    lastValues_ = values_;
    ids_.events = AddStream("events");
    for (Stream& stream : streams_) {
        stream.file = platform::OpenFile(stream.path, "wb+");
        if (stream.file == nullptr) {
            why = "cannot create " + platform::Utf8(stream.path) + ": " + std::strerror(errno);
            return false;
        }
        stream.bytes.resize(FlushAt);
    }
    return true;
}

void ReportWriter::Flush(Stream& stream) {
    Write(stream, stream.bytes.data(), stream.used);
    stream.used = 0;
}

void ReportWriter::Write(Stream& stream, const char* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stream.file) != size) {
        stream.failed = true;
    }
}

void ReportWriter::Put(int index, std::string_view bytes) {
    Stream& stream = streams_[static_cast<size_t>(index)];
    if (stream.used + bytes.size() > stream.bytes.size()) {
        Flush(stream);
        if (bytes.size() > stream.bytes.size()) {
            Write(stream, bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(stream.bytes.data() + stream.used, bytes.data(), bytes.size());
    stream.used += bytes.size();
}

// Two bytes, low first; a value beyond 16 bits as the nearest that fits.
void ReportWriter::PutInt16(int index, int64_t value) {
    Stream& stream = streams_[static_cast<size_t>(index)];
    if (stream.used + 2 > stream.bytes.size()) {
        Flush(stream);
    }
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)));
    stream.bytes[stream.used] = static_cast<char>(word & 0xFFU);
    stream.bytes[stream.used + 1] = static_cast<char>(word >> 8U);
    stream.used += 2;
}

void ReportWriter::Change(ChangeList& list, int32_t value) {
    scratch_.clear();
    PutVarint(scratch_, static_cast<uint64_t>(frame_ - list.lastFrame));
    PutVarint(scratch_, ZigZag(int64_t{value} - list.last));
    Put(list.stream, scratch_);
    list.last = value;
    list.lastFrame = frame_;
}

void ReportWriter::Frame(const HostFrame& frame, const FrameSample& sample) {
    // The position as whole centimetres, in steps that add up to it: a step
    // too long for 16 bits is made up in the frames after it.
    const auto centimetres = static_cast<int64_t>(std::llround(frame.position * 100.0));
    if (frame_ == 0) {
        first_.startMs = frame.vehicle.Time;
        first_.positionBase = centimetres;
        positionCm_ = centimetres;
    }
    const int64_t step = std::clamp<int64_t>(centimetres - positionCm_, INT16_MIN, INT16_MAX);
    positionCm_ += step;
    PutInt16(ids_.position, step);
    PutInt16(ids_.speed, std::llround(static_cast<double>(frame.vehicle.Speed) * 100.0));

    // clang-format off
    const int32_t fixed[ChangeCount] = {
        frame.driver.power,   frame.driver.brake,   frame.driver.reverser,
        frame.returned.Power, frame.returned.Brake, frame.returned.Reverser,
        sample.limit,         sample.speedCheck,    static_cast<int32_t>(sample.atcBrake),
        sample.signalLimit};
    // clang-format on
    // The frame's values side by side: most frames change none of them,
    // which one comparison finds.
    int32_t* values = values_.data();
    size_t next = 0;
    for (const int32_t value : fixed) {
        values[next++] = value;
    }
    for (const int32_t index : panelIndexes_) {
        values[next++] = frame.panel[index];
    }
    for (const int32_t index : soundIndexes_) {
        values[next++] = frame.sound[index];
    }
    if (frame_ == 0 || std::memcmp(values, lastValues_.data(), next * sizeof(int32_t)) != 0) {
        for (size_t i = 0; i < next; ++i) {
            if (values[i] != lastValues_[i] || frame_ == 0) {
                Change(changes_[i], values[i]);
            }
        }
        lastValues_ = values_;
    }
    ++frame_;
}

void ReportWriter::Note(const Event& event) {
    scratch_ = std::to_string(event.time) + '\t' + EventKindOf(event.kind).name + '\t';
    AppendEventLine(scratch_, event);
    Put(ids_.events, scratch_);
}

bool ReportWriter::Finish(const LineMarks& marks, std::string& why) {
    if (!WritePage(marks, why)) {
        why = "cannot write the report: " + why;
        return false;
    }
    return true;
}

// The page's JSON: the drive, its frames, the line's marks, the contract's
// values that the page reads (the indication codes, the sound commands), the
// kinds of events, the layout's beacon types and its panel and sound maps.
std::string ReportWriter::MetaJson(const std::string& title, const LineMarks& marks) const {
    Json meta = {{"title", Text(title)},
                 {"heading", Text(heading_)},
                 {"stepMs", stepMs_},
                 {"frames", frame_},
                 {"positionBaseCm", first_.positionBase},
                 {"startMs", first_.startMs},
                 {"host", Text(host_->name)},
                 {"soundRule", Text(SoundRuleName(host_->sound))},
                 {"brakeNotches", brakeNotches_},
                 {"powerNotches", powerNotches_},
                 {"wiperFarEnd", WiperFarEnd},
                 {"marks", MarksJson(marks)}};
    meta["codes"] = Json::array();
    for (const IndicationCode& code : IndicationCodes) {
        meta["codes"].push_back(
            {{"code", code.code}, {"limit", code.limit}, {"label", Text(code.label)}, {"meaning", Text(code.meaning)}});
    }
    meta["limitUnchanged"] = LimitUnchanged;  // a code's limit that keeps the one in force
    meta["soundCommands"] = {
        {"stop", SoundStop}, {"loop", SoundLoop}, {"playOnce", SoundPlayOnce}, {"continue", SoundContinue}};
    meta["atcBrake"] = {{"none", static_cast<int>(AtcBrake::None)},
                        {"service", static_cast<int>(AtcBrake::Service)},
                        {"emergency", static_cast<int>(AtcBrake::Emergency)}};
    // The filter's boxes in this order; an event's kind is its row's name.
    meta["eventKinds"] = Json::array();
    for (const EventKindRow& row : EventKinds) {
        meta["eventKinds"].push_back(
            {{"name", row.name}, {"label", row.label}, {"filter", EventKindOf(row.filter).name}});
    }
    // The beacon types of the layout by what they do, which the page tells apart by colour.
    meta["beaconKinds"] = Json::array();
    for (int function = 0; function < BeaconFunctionCount; ++function) {
        meta["beaconKinds"].push_back({{"name", Text(BeaconKinds[function].name)},
                                       {"label", Text(BeaconKinds[function].label)},
                                       {"type", IndexOrNull(layout_.beacon[function])}});
    }
    const auto channels = [](const Channel* map, int count, const int32_t* indexes) {
        Json list = Json::array();
        for (int output = 0; output < count; ++output) {
            list.push_back({{"name", Text(map[output].name)},
                            {"label", Text(map[output].label)},
                            {"index", IndexOrNull(indexes[output])}});
        }
        return list;
    };
    meta["panel"] = channels(PanelMap, PanelOutputCount, layout_.panel);
    meta["sound"] = channels(SoundMap, SoundOutputCount, layout_.sound);
    // The train's files, the k-th in the element sound-file-k.
    meta["trainSounds"] = Json::array();
    for (const EmbeddedSound& sound : sounds_) {
        meta["trainSounds"].push_back({{"index", sound.index},
                                       {"source", Text(sound.source)},
                                       {"name", Text(sound.name)},
                                       {"bytes", sound.wav.size()}});
    }
    return ScriptJson(meta);
}

bool ReportWriter::FlushStreams(std::string& why) {
    for (Stream& stream : streams_) {
        Flush(stream);
        if (stream.failed || std::fflush(stream.file) != 0) {
            why = "cannot write " + platform::Utf8(stream.path);
            return false;
        }
    }
    return true;
}

bool ReportWriter::WritePage(const LineMarks& marks, std::string& why) {
    const std::string& heading = heading_;
    // The heading's first line names the drive.
    std::string title = heading.substr(0, heading.find('\n'));
    if (title.rfind("# ", 0) == 0) {
        title.erase(0, 2);
    }
    if (!FlushStreams(why)) {
        return false;
    }
    const std::filesystem::path path = folder_ / "report.html";
    std::FILE* page = platform::CreateExclusive(path, why);
    if (page == nullptr) {
        why = "cannot create " + platform::Utf8(path) + ": " + why;
        return false;
    }
    const std::string meta = MetaJson(title, marks);

    std::string out;
    auto write = [&out, page](std::string_view text) {
        out.append(text);
        if (out.size() >= FlushAt) {
            std::fwrite(out.data(), 1, out.size(), page);
            out.clear();
        }
    };
    auto blobs = [&]() {
        std::vector<unsigned char> chunk(3 * (FlushAt / 4));
        for (Stream& stream : streams_) {
            write("<script type=\"application/octet-stream\" id=\"blob-" + stream.name + "\">");
            std::rewind(stream.file);
            for (size_t got = 0; (got = std::fread(chunk.data(), 1, chunk.size(), stream.file)) > 0;) {
                AppendBase64(out, chunk.data(), got);
                write("");
            }
            if (std::ferror(stream.file) != 0) {
                stream.failed = true;
            }
            write("</script>\n");
        }
        for (size_t k = 0; k < sounds_.size(); ++k) {
            const std::vector<unsigned char>& wav = sounds_[k].wav;
            write("<script type=\"text/plain\" id=\"sound-file-" + std::to_string(k) + "\">data:audio/wav;base64,");
            for (size_t at = 0; at < wav.size(); at += chunk.size()) {
                AppendBase64(out, wav.data() + at, std::min(chunk.size(), wav.size() - at));
                write("");
            }
            write("</script>\n");
        }
    };
    Fill(Asset(report_assets::ReportHtml), write, [&](std::string_view marker) {
        if (marker == "TITLE") {
            write(HtmlText(title));
        } else if (marker == "UPLOT_CSS") {
            write(Asset(report_assets::UplotCss));
        } else if (marker == "REPORT_CSS") {
            write(Asset(report_assets::ReportCss));
        } else if (marker == "UPLOT_JS") {
            write(Asset(report_assets::UplotJs));
        } else if (marker == "LICENCES") {
            write(HtmlText(Asset(report_assets::UplotLicense)));
        } else if (marker == "META") {
            write(meta);
        } else if (marker == "BLOBS") {
            blobs();
        }
    });
    std::fwrite(out.data(), 1, out.size(), page);
    const bool failed = std::ferror(page) != 0 ||
                        std::any_of(streams_.begin(), streams_.end(), [](const Stream& s) { return s.failed; });
    if (std::fclose(page) != 0 || failed) {
        why = "cannot write " + platform::Utf8(path);
        return false;
    }
    RemoveFiles();
    return true;
}

void ReportWriter::RemoveFiles() {
    for (Stream& stream : streams_) {
        if (stream.file != nullptr) {
            std::fclose(stream.file);
            stream.file = nullptr;
        }
        std::error_code ignored;
        std::filesystem::remove(stream.path, ignored);
    }
    streams_.clear();
}

}  // namespace cabatc::drive
