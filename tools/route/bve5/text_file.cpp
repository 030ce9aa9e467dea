#include "route/bve5/text_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "route/route_file.h"
#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Valid sequences kept, each byte of an invalid one read as U+FFFD.
std::string DecodeUtf8(std::string_view bytes, const std::string& path, Warnings& warnings) {
    if (IsUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    int line = 2;
    bool warned = false;
    size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            line += lead == '\n' ? 1 : 0;
            text.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        const size_t length = Utf8Length(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        if (!warned) {
            warnings.Add({path, line},
                         "the text is not UTF-8, and its faulty bytes are read as U+FFFD (a Shift_JIS file "
                         "names its encoding in the header, as in 'BveTs Map 2.02:shift_jis')");
            warned = true;
        }
        text.append(ReplacementCharacter);
        ++at;
    }
    return text;
}

std::string DecodeLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0U | (byte >> 6U)));
            text.push_back(static_cast<char>(0x80U | (byte & 0x3FU)));
        }
    }
    return text;
}

// D.DD, as a number of hundredths.
std::optional<int> VersionOf(std::string_view text) {
    if (text.size() != 4 || !IsDigit(text[0]) || text[1] != '.' || !IsDigit(text[2]) || !IsDigit(text[3])) {
        return std::nullopt;
    }
    return (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
}

}  // namespace

std::string Warning::Message() const {
    std::string message = where.file + ":" + std::to_string(where.line) + ": " + text;
    for (char& c : message) {
        c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return message;
}

void Warnings::Add(const Where& where, std::string text) {
    if (kept.size() < MaxWarnings) {
        kept.push_back({where, std::move(text)});
    } else {
        ++dropped;
    }
}

std::optional<Encoding> EncodingNamed(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "utf-8" || lower == "utf8" || lower == "us-ascii") {
        return Encoding::Utf8;
    }
    for (const std::string_view shiftJis :
         {"shift_jis", "shift-jis", "sjis", "x-sjis", "cp932", "ms932", "windows-31j"}) {
        if (lower == shiftJis) {
            return Encoding::ShiftJis;
        }
    }
    for (const std::string_view latin1 : {"iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "l1"}) {
        if (lower == latin1) {
            return Encoding::Latin1;
        }
    }
    return std::nullopt;
}

TextFile DecodeFile(std::string_view bytes, const std::string& path, const FileKind& kind, Warnings& warnings) {
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) {
        bytes.remove_prefix(Utf8Bom.size());
    }
    const size_t newline = bytes.find('\n');
    std::string_view header = bytes.substr(0, newline);
    while (!header.empty() && (header.back() == '\r' || IsBlank(header.back()))) {
        header.remove_suffix(1);
    }
    const std::string expected = "'" + std::string(kind.format) + " " + std::string(kind.newest) + "'";
    const size_t colon = header.find(':');
    const std::string_view format = header.substr(0, colon);
    const std::string_view encodingName =
        colon == std::string_view::npos ? std::string_view() : header.substr(colon + 1);
    if (!StartsWithNoCase(format, kind.format)) {
        Fail(path, 1, "no header: a " + std::string(kind.what) + " begins with " + expected);
    }
    std::string_view rest = format.substr(kind.format.size());
    if (colon != std::string_view::npos &&
        ((!format.empty() && IsBlank(format.back())) || (!encodingName.empty() && IsBlank(encodingName.front())))) {
        Fail(path, 1,
             "a blank beside the header's colon: it is written " + expected.substr(0, expected.size() - 1) +
                 ":shift_jis'");
    }
    if (rest.empty() || !IsBlank(rest.front()) || !VersionOf(Trim(rest))) {
        Fail(path, 1,
             "the header " + Shown(header) + " is not that of a " + std::string(kind.what) + " (" + expected + ")");
    }
    const std::string_view version = Trim(rest);
    if (*VersionOf(version) < 100 || *VersionOf(version) > *VersionOf(kind.newest)) {
        Fail(path, 1,
             "version " + std::string(version) + " of a " + std::string(kind.what) +
                 " is not one this reader knows (1.00 to " + std::string(kind.newest) + ")");
    }
    TextFile file{path, std::string(version), Encoding::Utf8, {}};
    if (colon != std::string_view::npos) {
        const auto encoding = EncodingNamed(encodingName);
        if (!encoding) {
            Fail(path, 1,
                 "encoding " + Shown(encodingName) + " is not one this reader knows (UTF-8, Shift_JIS or ISO-8859-1)");
        }
        file.encoding = *encoding;
    }
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
    switch (file.encoding) {
        case Encoding::Utf8:
            file.body = DecodeUtf8(body, path, warnings);
            break;
        case Encoding::ShiftJis:
            file.body = text::ShiftJisToUtf8(body);
            break;
        case Encoding::Latin1:
            file.body = DecodeLatin1(body);
            break;
    }
    return file;
}

std::string ResolvePath(const std::string& from, std::string_view name) {
    std::string relative(name);
#ifndef _WIN32
    std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
    // One separator, the system's, in every message and heading.
    return SystemSeparators(
        Utf8FromPath((PathFromUtf8(from).parent_path() / PathFromUtf8(relative)).lexically_normal()));
}

std::string ReadNamedFile(const std::string& path, size_t limit, const Where& where, const std::string& tooLarge) {
    std::string bytes;
    const ReadStatus status = ReadFileBytes(PathFromUtf8(path), limit, bytes);
    if (status == ReadStatus::TooLarge) {
        Fail(where.file, where.line, tooLarge);
    }
    if (status != ReadStatus::Ok) {
        Fail(where.file, where.line, "cannot read " + path);
    }
    return bytes;
}

std::vector<NumberedLine> NumberedLines(std::string_view text, std::string_view comment, int firstNumber) {
    std::vector<NumberedLine> lines;
    int number = firstNumber;
    for (std::string_view line : SplitLines(text)) {
        line = Trim(line.substr(0, line.find_first_of(comment)));
        if (!line.empty()) {
            lines.push_back({line, number});
        }
        ++number;
    }
    return lines;
}

std::vector<NumberedLine> BodyLines(std::string_view body, std::string_view comment) {
    return NumberedLines(body, comment, 2);
}

std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

std::optional<double> ParseTimeOfDay(std::string_view text) {
    text = Trim(text);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
    };
    const size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t second = text.find(':', first + 1);
    const std::string_view hours = text.substr(0, first);
    const std::string_view minutes =
        text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const std::string_view seconds =
        second == std::string_view::npos ? std::string_view("00") : text.substr(second + 1);
    if (hours.size() > 2 || minutes.size() != 2 || seconds.size() != 2 || !digits(hours) || !digits(minutes) ||
        !digits(seconds)) {
        return std::nullopt;
    }
    const int m = (minutes[0] - '0') * 10 + (minutes[1] - '0');
    const int s = (seconds[0] - '0') * 10 + (seconds[1] - '0');
    if (m > 59 || s > 59) {
        return std::nullopt;
    }
    const int h = hours.size() == 1 ? hours[0] - '0' : (hours[0] - '0') * 10 + (hours[1] - '0');
    return h * 3600.0 + m * 60.0 + s;
}

std::string Shown(std::string_view text) {
    constexpr size_t shown = 40;
    return "'" + std::string(text.substr(0, shown)) + (text.size() > shown ? "...'" : "'");
}

std::string FormatNumber(double value) {
    if (std::isnan(value)) {
        return "nan";  // whatever its sign, which systems print differently
    }
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace cabatc::route::bve5
