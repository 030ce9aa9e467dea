#include "common/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace cabatc::text {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(Trim(text.substr(start, at - start)));
        start = at + 1;
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerChar(text[i]) != LowerChar(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = LowerChar(c);
    }
    return lower;
}

std::string Printable(std::string text) {
    for (char& c : text) {
        c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return text;
}

std::string FirstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && characters < count; ++characters) {
        // A UTF-8 character is its lead byte and the continuation bytes after it.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
            ++end;
        }
    }
    return std::string(text.substr(0, end)) + (end < text.size() ? "..." : "");
}

namespace {

// Characters that an editor shows as a space or not at all, which the
// format does not take for white space: a name or a number that holds one
// reads as another.
struct Invisible {
    std::string_view utf8;
    const char* code;
    const char* name;
};

// clang-format off
constexpr Invisible InvisibleCharacters[] = {
    {"\u00A0", "U+00A0", "no-break space"},
    {"\u2002", "U+2002", "en space"},
    {"\u2003", "U+2003", "em space"},
    {"\u2009", "U+2009", "thin space"},
    {"\u200B", "U+200B", "zero-width space"},
    {"\u200C", "U+200C", "zero-width non-joiner"},
    {"\u200D", "U+200D", "zero-width joiner"},
    {"\u2060", "U+2060", "word joiner"},
    {"\u3000", "U+3000", "ideographic space"},
    {"\uFEFF", "U+FEFF", "zero-width no-break space"},
};
// clang-format on

}  // namespace

std::string InvisibleIn(std::string_view text) {
    size_t first = std::string_view::npos;
    const Invisible* found = nullptr;
    for (const Invisible& character : InvisibleCharacters) {
        const size_t at = text.find(character.utf8);
        if (at < first) {
            first = at;
            found = &character;
        }
    }
    return found == nullptr ? std::string()
                            : std::string("unexpected character ") + found->code + " (" + found->name + ")";
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> ParseInt(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string Number(double value) {
    std::array<char, 32> text{};
    // Plain digits where they are few, an exponent where they would be many.
    const auto format = std::abs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, format);
    return {text.data(), written.ptr};
}

std::string Size(size_t bytes) {
    constexpr size_t KiB = 1024;
    constexpr size_t MiB = KiB * KiB;
    if (bytes > 0 && bytes % MiB == 0) {
        return std::to_string(bytes / MiB) + " MiB";
    }
    if (bytes > 0 && bytes % KiB == 0) {
        return std::to_string(bytes / KiB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const unsigned lead = byte(at);
    if (at < text.size() && lead < 0x80U) {
        return 1;
    }
    const size_t length = lead >= 0xC2U && lead <= 0xDFU   ? 2
                          : lead >= 0xE0U && lead <= 0xEFU ? 3
                          : lead >= 0xF0U && lead <= 0xF4U ? 4
                                                           : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    unsigned code = lead & (0x7FU >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0U) != 0x80U) {
            return 0;
        }
        code = (code << 6U) | (byte(at + k) & 0x3FU);
    }
    const bool overlong = (length == 3 && code < 0x800U) || (length == 4 && code < 0x10000U);
    const bool surrogate = code >= 0xD800U && code <= 0xDFFFU;
    return overlong || surrogate || code > 0x10FFFFU ? 0 : length;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = Utf8Length(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += Hex[c >> 4U];
            out += Hex[c & 0xFU];
    }
}

}  // namespace

std::string Printable(std::string_view text, bool escape) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80U) {
            if (escape && (c < 0x20U || c == 0x7FU)) {
                AppendEscaped(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
        } else if (const size_t length = Utf8Length(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte
            ++i;
        }
    }
    return out;
}

}  // namespace cabatc::text
