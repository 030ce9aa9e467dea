// The call-log reader; see call_log.h.
#include "replay/call_log.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "common/test_host.h"

namespace cabatc::replay {

namespace {

// clang-format off
constexpr CallSyntax Calls[] = {
    {"Load", CallKind::Load, "", -1},
    {"Dispose", CallKind::Dispose, "", -1},
    {"GetPluginVersion", CallKind::GetPluginVersion, "", -1},
    {"SetVehicleSpec", CallKind::SetVehicleSpec, "iiiii", 1},
    {"Initialize", CallKind::Initialize, "i", -1},
    {"Elapse", CallKind::Elapse, "fifa", 3},
    {"SetPower", CallKind::SetPower, "i", -1},
    {"SetBrake", CallKind::SetBrake, "i", -1},
    {"SetReverser", CallKind::SetReverser, "i", -1},
    {"KeyDown", CallKind::KeyDown, "i", -1},
    {"KeyUp", CallKind::KeyUp, "i", -1},
    {"HornBlow", CallKind::HornBlow, "i", -1},
    {"DoorOpen", CallKind::DoorOpen, "", -1},
    {"DoorClose", CallKind::DoorClose, "", -1},
    {"SetSignal", CallKind::SetSignal, "i", -1},
    {"SetBeaconData", CallKind::SetBeaconData, "iiii", -1},
    {"Reload", CallKind::Reload, "", -1},
};
// clang-format on

// Every call has its row, the exports' under their names.
static_assert(static_cast<int>(sizeof Calls / sizeof Calls[0]) == CallKindCount);
constexpr bool RowsNameTheExports() {
    for (int k = 0; k < PluginExportCount; ++k) {
        if (static_cast<int>(Calls[k].kind) != k || !SameName(Calls[k].name, PluginExportNames[k])) {
            return false;
        }
    }
    return true;
}
static_assert(RowsNameTheExports());

// The reason a line was refused, for "FILE:LINE: reason".
char Reason[MaxLineLength + 200];

// Fills Reason from a format whose %s take the texts in turn; returns false.
bool Refuse(const char* format, const char* first = "", const char* second = "", const char* third = "") {
    const char* texts[] = {first, second, third};
    size_t next = 0;
    char* out = Reason;
    char* const end = Reason + sizeof Reason - 1;
    for (const char* p = format; *p != '\0'; ++p) {
        const char* piece = p;
        size_t length = 1;
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            piece = texts[next++];
            length = strlen(piece);
            ++p;
        }
        if (length > static_cast<size_t>(end - out)) {
            length = static_cast<size_t>(end - out);
        }
        memcpy(out, piece, length);
        out += length;
    }
    *out = '\0';
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A decimal integer within the 32-bit signed range.
bool ParseInt32(const char* text, int32_t* value) {
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p == '\0') {
        return Refuse("\"%s\" is not an integer", text);
    }
    uint32_t magnitude = 0;
    for (; *p != '\0'; ++p) {
        if (!IsDigit(*p)) {
            return Refuse("\"%s\" is not an integer", text);
        }
        uint32_t digit = static_cast<uint32_t>(*p - '0');
        if (magnitude > (0x80000000U - digit) / 10U) {
            return Refuse("\"%s\" is outside the 32-bit signed range", text);
        }
        magnitude = magnitude * 10U + digit;
    }
    if (!negative && magnitude > 0x7FFFFFFFU) {
        return Refuse("\"%s\" is outside the 32-bit signed range", text);
    }
    *value = static_cast<int32_t>(negative ? 0U - magnitude : magnitude);
    return true;
}

// A float32: 0x and eight hex digits of its bits, nan, inf, or a decimal.
bool ParseFloatBits(const char* text, int32_t* bits) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        int digits = 0;
        for (const char* p = text + 2; *p != '\0'; ++p, ++digits) {
            int digit = HexDigit(*p);
            if (digit < 0 || digits == 8) {
                return Refuse("\"%s\" is not 0x and eight hex digits of float bits", text);
            }
            value = value << 4U | static_cast<uint32_t>(digit);
        }
        if (digits != 8) {
            return Refuse("\"%s\" is not 0x and eight hex digits of float bits", text);
        }
        *bits = static_cast<int32_t>(value);
        return true;
    }
    struct Named {
        const char* name;
        uint32_t bits;
    };
    // clang-format off
    static constexpr Named NamedValues[] = {
        {"nan", 0x7FC00000U}, {"+nan", 0x7FC00000U}, {"-nan", 0xFFC00000U},
        {"inf", 0x7F800000U}, {"+inf", 0x7F800000U}, {"-inf", 0xFF800000U},
    };
    // clang-format on
    for (const Named& named : NamedValues) {
        if (strcmp(text, named.name) == 0) {
            *bits = static_cast<int32_t>(named.bits);
            return true;
        }
    }
    // [+-] digits [. digits] [e [+-] digits], at least one digit before the exponent.
    const char* p = text;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    int mantissaDigits = 0;
    for (; IsDigit(*p); ++p) {
        ++mantissaDigits;
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p) {
            ++mantissaDigits;
        }
    }
    bool wellFormed = mantissaDigits > 0;
    if (wellFormed && (*p == 'e' || *p == 'E')) {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        wellFormed = IsDigit(*p);
        while (IsDigit(*p)) {
            ++p;
        }
    }
    if (!wellFormed || *p != '\0') {
        return Refuse("\"%s\" is not a float (0x and eight hex digits, nan, inf or a decimal)", text);
    }
    // Nearest double, then nearest float.
    float value = static_cast<float>(strtod(text, nullptr));
    auto valueBits = static_cast<uint32_t>(host::BitsOfFloat(value));
    if ((valueBits & 0x7F800000U) == 0x7F800000U) {
        return Refuse("\"%s\" is beyond the float range (write inf)", text);
    }
    *bits = static_cast<int32_t>(valueBits);
    return true;
}

bool ParseNullArrays(const char* text, int32_t* arrays) {
    if (strcmp(text, "null-panel") == 0) {
        *arrays = NullPanel;
    } else if (strcmp(text, "null-sound") == 0) {
        *arrays = NullSound;
    } else if (strcmp(text, "null-both") == 0) {
        *arrays = NullPanel | NullSound;
    } else {
        return Refuse("\"%s\" is not null-panel, null-sound or null-both", text);
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits the line in place; a # starts a comment. Returns false for a line
// with too many words.
constexpr int MaxWords = MaxArguments + 2;
bool SplitWords(char* line, char** words, int* count) {
    *count = 0;
    char* p = line;
    for (;;) {
        while (IsBlank(*p)) {
            ++p;
        }
        if (*p == '\0' || *p == '#') {
            return true;
        }
        if (*count == MaxWords) {
            return Refuse("too many words");
        }
        words[(*count)++] = p;
        while (*p != '\0' && *p != '#' && !IsBlank(*p)) {
            ++p;
        }
        if (*p == '#') {
            *p = '\0';
            return true;
        }
        if (*p != '\0') {
            *p++ = '\0';
        }
    }
}

// Parses one line of the log. Sets `call->syntax` to null for a line that
// holds no call; returns false with the reason for a malformed one.
bool ParseLine(char* line, Call* call) {
    call->syntax = nullptr;
    char* words[MaxWords];
    int count = 0;
    if (!SplitWords(line, words, &count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const CallSyntax* syntax = nullptr;
    for (const CallSyntax& candidate : Calls) {
        if (strcmp(words[0], candidate.name) == 0) {
            syntax = &candidate;
        }
    }
    if (syntax == nullptr) {
        return Refuse("\"%s\" is not a call of the log", words[0]);
    }
    int given = count - 1;
    int expected = static_cast<int>(strlen(syntax->arguments));
    if (given != expected && given != syntax->shortCount) {
        const char* counts[] = {"no arguments", "1 argument",  "2 arguments",
                                "3 arguments",  "4 arguments", "5 arguments"};
        if (syntax->shortCount >= 0) {
            return Refuse("%s takes %s or %s", syntax->name, counts[syntax->shortCount], counts[expected]);
        }
        return Refuse("%s takes %s", syntax->name, counts[expected]);
    }
    for (int i = 0; i < MaxArguments; ++i) {
        call->arguments[i] = 0;
    }
    for (int i = 0; i < given; ++i) {
        char kind = syntax->arguments[i];
        bool ok = kind == 'f'   ? ParseFloatBits(words[i + 1], &call->arguments[i])
                  : kind == 'a' ? ParseNullArrays(words[i + 1], &call->arguments[i])
                                : ParseInt32(words[i + 1], &call->arguments[i]);
        if (!ok) {
            char because[sizeof Reason];
            strcpy(because, Reason);
            return Refuse("%s: %s", syntax->name, because);
        }
    }
    call->syntax = syntax;
    return true;
}

}  // namespace

bool LogReader::Next(Call* call) {
    while (ReadLine()) {
        if (!ParseLine(line_, call)) {
            return Fail(Reason);
        }
        if (call->syntax != nullptr) {
            return true;
        }
    }
    return false;
}

// Reads the next line into line_ without its line end; false at the end of
// the log or on a line that cannot be taken.
bool LogReader::ReadLine() {
    int c = fgetc(file_);
    if (c == EOF) {
        return ferror(file_) != 0 ? Fail("read error") : false;
    }
    ++lineNumber_;
    size_t length = 0;
    for (; c != EOF && c != '\n'; c = fgetc(file_)) {
        // A NUL would end the line early for every string function that reads it.
        if (c == '\0') {
            return Fail("the line holds a NUL byte");
        }
        if (length == sizeof line_ - 1) {
            return Fail("the line is longer than 1000 characters");
        }
        line_[length++] = static_cast<char>(c);
    }
    if (c == EOF && ferror(file_) != 0) {
        return Fail("read error");
    }
    while (length > 0 && line_[length - 1] == '\r') {
        --length;
    }
    if (length > MaxLineLength) {
        return Fail("the line is longer than 1000 characters");
    }
    line_[length] = '\0';
    return true;
}

bool LogReader::Fail(const char* reason) {
    fprintf(errors_, "%s:%d: %s\n", path_, lineNumber_, reason);
    failed_ = true;
    return false;
}

}  // namespace cabatc::replay
