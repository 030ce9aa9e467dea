#include "route/bve5/map_lexer.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "route/bve5/text_file.h"  // Shown
#include "route/preprocess.h"
#include "common/text.h"

namespace cabatc::route::bve5 {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsNameCharacter(char c) { return IsNameStart(c) || IsDigit(c); }

// The whole UTF-8 character at `at`, for a message.
std::string_view CharacterAt(std::string_view text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        ++end;
    }
    return text.substr(at, end - at);
}

}  // namespace

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Number:
            return "the number " + std::string(token.text);
        case TokenKind::String:
            return "the string " + Shown(token.text);
        case TokenKind::Variable:
            return "$" + std::string(token.text);
        default:
            return "'" + std::string(token.text) + "'";
    }
}

Lexer::Lexer(std::string_view text, const std::string& file, int firstLine)
    : text_(text), file_(file), line_(firstLine) {}

void Lexer::SkipBlanks() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n') {
            ++line_;
            ++at_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++at_;
        } else if (c == '#' || (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/')) {
            const size_t newline = text_.find('\n', at_);
            at_ = newline == std::string_view::npos ? text_.size() : newline;
        } else {
            return;
        }
    }
}

bool Lexer::Next(std::vector<Token>& tokens) {
    tokens.clear();
    SkipBlanks();
    if (at_ >= text_.size()) {
        return false;
    }
    const size_t start = at_;
    const int startLine = line_;
    while (true) {
        if (at_ >= text_.size()) {
            Fail(file_, startLine, "a statement without its closing ';'");
        }
        if (at_ - start > MaxExpressionBytes) {
            Fail(file_, startLine, "a statement runs past " + text::Size(MaxExpressionBytes));
        }
        if (text_[at_] == ';') {
            ++at_;
            return true;
        }
        tokens.push_back(Read());
        SkipBlanks();
    }
}

Token Lexer::Read() {
    const char c = text_[at_];
    const size_t start = at_;
    Token token{TokenKind::Number, {}, 0, line_};
    if (IsDigit(c)) {
        while (at_ < text_.size() && IsDigit(text_[at_])) {
            ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            while (at_ < text_.size() && IsDigit(text_[at_])) {
                ++at_;
            }
        }
        token.text = text_.substr(start, at_ - start);
        // Digits alone always read, but past the largest double, which is infinite here.
        const auto result = std::from_chars(token.text.data(), token.text.data() + token.text.size(), token.number);
        if (result.ec == std::errc::result_out_of_range) {
            token.number = HUGE_VAL;
        }
        return token;
    }
    if (c == '\'') {
        const size_t close = text_.find_first_of("'\n", at_ + 1);
        if (close == std::string_view::npos || text_[close] != '\'') {
            Fail(file_, line_, "a string without its closing quote");
        }
        token.kind = TokenKind::String;
        token.text = text_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return token;
    }
    if (IsNameStart(c) || c == '$') {
        const size_t first = c == '$' ? at_ + 1 : at_;
        at_ = first;
        while (at_ < text_.size() && IsNameCharacter(text_[at_])) {
            ++at_;
        }
        if (at_ == first) {
            Fail(file_, line_, "a '$' without a variable's name");
        }
        token.kind = c == '$' ? TokenKind::Variable : TokenKind::Name;
        token.text = text_.substr(first, at_ - first);
        return token;
    }
    struct Symbol {
        char c;
        TokenKind kind;
    };
    // clang-format off
    static constexpr Symbol Symbols[] = {
        {'(', TokenKind::LeftParenthesis}, {')', TokenKind::RightParenthesis}, {'[', TokenKind::LeftBracket},
        {']', TokenKind::RightBracket},    {'.', TokenKind::Dot},              {',', TokenKind::Comma},
        {'=', TokenKind::Equals},          {'+', TokenKind::Plus},             {'-', TokenKind::Minus},
        {'*', TokenKind::Star},            {'/', TokenKind::Slash},            {'%', TokenKind::Percent},
    };
    // clang-format on
    for (const Symbol& symbol : Symbols) {
        if (c == symbol.c) {
            token.kind = symbol.kind;
            token.text = text_.substr(at_, 1);
            ++at_;
            return token;
        }
    }
    Fail(file_, line_, "unexpected character " + Shown(CharacterAt(text_, at_)));
}

}  // namespace cabatc::route::bve5
