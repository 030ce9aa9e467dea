#include "route/cab/cab_text.h"

#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route::cab {

std::string HeaderlessText(const std::string& bytes) { return ToUtf8(bytes); }

std::vector<bve5::NumberedLine> HeaderlessLines(std::string_view text, std::string_view comment) {
    return bve5::NumberedLines(text, comment, 1);
}

bool HasHeader(std::string_view bytes, std::string_view format) {
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, Bom.size()) == Bom) {
        bytes.remove_prefix(Bom.size());
    }
    return StartsWithNoCase(Trim(bytes.substr(0, bytes.find('\n'))), format);
}

std::optional<std::string> SectionName(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
        return std::nullopt;
    }
    return Lower(Trim(line.substr(1, line.size() - 2)));
}

std::optional<int32_t> ParseIndex(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::string ReadCabFile(const std::string& path, std::string_view what) {
    return bve5::ReadNamedFile(path, MaxCabFileBytes, {path, 0},
                               "the " + std::string(what) + " is larger than " + Size(MaxCabFileBytes));
}

}  // namespace cabatc::route::cab
