#include "drive/toml_guard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "drive/toml_reader.h"

namespace cabatc::drive {

namespace {

// "U+00E9" for the UTF-8 sequence at `at`, or "byte 0xE9" when it is not one.
std::string CharacterName(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const unsigned lead = byte(at);
    const size_t length = lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC2U ? 2 : 0;
    unsigned code = lead & (0x7FU >> length);
    bool whole = length > 0;
    for (size_t i = 1; i < length; ++i) {
        whole = whole && (byte(at + i) & 0xC0U) == 0x80U;
        code = (code << 6U) | (byte(at + i) & 0x3FU);
    }
    std::array<char, 16> name{};
    if (whole && code >= 0x80U) {
        std::snprintf(name.data(), name.size(), "U+%04X", code);
    } else {
        std::snprintf(name.data(), name.size(), "byte 0x%02X", lead);
    }
    return name.data();
}

// toml++ asks whether a character is whitespace of every character outside
// strings and comments; of every character of a value that begins with a
// digit or sign, up to the next blank, comma, closing bracket or #, quotes
// included (it reads ahead to tell numbers from dates); of the one after a
// backslash in a """ string; and of the first one after a line-ending
// backslash. Only the last is valid TOML, and rare, so a non-ASCII character
// in any of these places is refused. This follows quotes, escapes and
// comments, nothing more: the rest is left to toml++, which stops at its
// first error.
class LibraryFaultGuard {
public:
    LibraryFaultGuard(std::string_view text, const std::string& path)
        : text_(text), path_(path), start_(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0) {}

    void Check() {
        for (i_ = start_; i_ < text_.size();) {
            if (readAhead_) {
                if (in_ != In::Code && !IsAscii(text_[i_])) {
                    Refuse(i_, "in a value that begins with a digit or sign");
                }
                ReadAhead();
            }
            switch (in_) {
                case In::Code:
                    StepCode();
                    break;
                case In::Comment:
                    StepComment();
                    break;
                case In::String:
                case In::MultiLineString:
                    StepString();
                    break;
            }
        }
    }

private:
    enum class In { Code, Comment, String, MultiLineString };

    static bool IsAscii(char c) { return (static_cast<unsigned char>(c) & 0x80U) == 0; }
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool EndsValue(char c) { return IsBlank(c) || c == ',' || c == ']' || c == '}' || c == '#'; }

    char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    // The library reads such a value on to the next blank, comma, closing
    // bracket or #. Past a space followed by a digit, as in a date and time,
    // it takes the digit and the character after it, whatever that is, and
    // reads on.
    void ReadAhead() {
        const char c = text_[i_];
        if (heldOpen_ > 0) {
            --heldOpen_;
        } else if (c == ' ' && IsDigit(At(i_ + 1))) {
            heldOpen_ = 2;
        } else if (EndsValue(c)) {
            readAhead_ = false;
        }
    }

    size_t QuotesAt(size_t i) const {
        size_t n = 0;
        while (At(i + n) == quote_) {
            ++n;
        }
        return n;
    }

    void StepCode() {
        const char c = text_[i_];
        if (!IsAscii(c)) {
            Refuse(i_, "outside a string or comment");
        }
        Nesting(c);
        const char before = i_ > start_ ? text_[i_ - 1] : ' ';
        if ((IsDigit(c) || c == '+' || c == '-') && (EndsValue(before) || before == '=' || before == '[')) {
            readAhead_ = true;
        }
        if (c == '#') {
            in_ = In::Comment;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
            const bool multiLine = QuotesAt(i_) >= 3;
            in_ = multiLine ? In::MultiLineString : In::String;
            i_ += multiLine ? 3 : 1;
            return;
        }
        ++i_;
    }

    // How deep the document nests at this character: the segments of the
    // table header in force, the dots of the keys that lead to this place
    // (a key of a.b.c is two levels below a), and the brackets and braces
    // open. A dot in a number or date is none.
    void Nesting(char c) {
        if (c == '.' && !readAhead_) {
            ++dots_;
        } else if (c == '=') {
            keySum_ += dots_;
            levelKey_ += dots_;
            dots_ = 0;
            inValue_ = inValue_ || saved_.empty();
        } else if (c == '[' || c == '{') {
            header_ = header_ || (c == '[' && saved_.empty() && !inValue_);
            saved_.push_back(levelKey_);
            levelKey_ = 0;
            if (!header_) {
                dots_ = 0;
            }
        } else if ((c == ']' || c == '}') && !saved_.empty()) {
            keySum_ -= levelKey_;
            levelKey_ = saved_.back();
            saved_.pop_back();
            if (header_ && saved_.empty()) {
                header_ = false;
                table_ = dots_ + 1;
            }
            if (!header_) {
                dots_ = 0;
            }
        } else if (c == ',') {
            keySum_ -= levelKey_;
            levelKey_ = 0;
            dots_ = 0;
        } else if (c == '\n' && saved_.empty()) {
            inValue_ = false;
            keySum_ = 0;
            levelKey_ = 0;
            dots_ = 0;
        }
        const size_t depth = (header_ ? 0 : table_) + keySum_ + dots_ + saved_.size();
        if (depth > MaxTomlNesting) {
            Refuse(i_, "syntax error: nested deeper than " + std::to_string(MaxTomlNesting) +
                           " levels (table header, dotted keys, arrays and inline tables)");
        }
    }

    void StepComment() {
        if (text_[i_] == '\n') {
            in_ = In::Code;
        }
        ++i_;
    }

    void StepString() {
        const char c = text_[i_];
        if (trimming_) {
            if (IsBlank(c)) {
                ++i_;
                return;
            }
            trimming_ = false;
            if (!IsAscii(c)) {
                Refuse(i_, "first after a line-ending backslash (write it as a \\u escape)");
            }
        }
        if (c == '\\' && quote_ == '"') {
            if (!IsAscii(At(i_ + 1))) {
                Refuse(i_ + 1, "after a backslash");
            }
            trimming_ = in_ == In::MultiLineString && IsBlank(At(i_ + 1));
            i_ += 2;
            return;
        }
        if (in_ == In::String && (c == quote_ || c == '\n')) {
            in_ = In::Code;
        } else if (in_ == In::MultiLineString && c == quote_) {
            // Three to five quotes end the string, the extra ones in it.
            const size_t quotes = QuotesAt(i_);
            in_ = quotes >= 3 ? In::Code : in_;
            i_ += std::min<size_t>(quotes, 5);
            return;
        }
        ++i_;
    }

    // Columns count characters, as toml++ counts them.
    [[noreturn]] void Refuse(size_t at, const char* where) const {
        Refuse(at, std::string("syntax error: non-ASCII character ") + CharacterName(text_, at) + " " + where);
    }
    [[noreturn]] void Refuse(size_t at, const std::string& what) const {
        size_t line = 1;
        size_t column = 1;
        for (size_t i = start_; i < at; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(text_[i]) & 0xC0U) != 0x80U) {
                ++column;
            }
        }
        throw ReadError(path_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

    std::string_view text_;
    const std::string& path_;
    size_t start_;  // past a byte order mark, which toml++ skips
    size_t i_ = 0;
    In in_ = In::Code;
    char quote_ = 0;          // '"' (with escapes) or '\''
    bool trimming_ = false;   // after a line-ending backslash, up to the next non-blank
    bool readAhead_ = false;  // in what the library reads ahead of a number or date
    int heldOpen_ = 0;        // characters for which that cannot end
    // The nesting: the key dots of each enclosing bracket or brace, those of
    // the level within the innermost, their sum, the dots of the key being
    // read, and the depth of the table that the last header opened.
    std::vector<size_t> saved_;
    size_t levelKey_ = 0;
    size_t keySum_ = 0;
    size_t dots_ = 0;
    size_t table_ = 0;
    bool header_ = false;   // in a [table] or [[array]] header
    bool inValue_ = false;  // after a top-level key's =, to the end of its line
};

}  // namespace

void RefuseWhatTomlCannotRead(std::string_view text, const std::string& path) { LibraryFaultGuard(text, path).Check(); }

}  // namespace cabatc::drive
