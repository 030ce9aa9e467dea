// The words of the map language: a map file's body cut into statements, each
// a list of tokens up to its ';'. Comments (# and // to the end of the line)
// and blanks, line breaks among them, fall between tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cabatc::route::bve5 {

enum class TokenKind {
    Number,    // 12, 0.5, 3.
    String,    // 'text': `text` holds what is between the quotes
    Name,      // letters, digits and '_', not beginning with a digit
    Variable,  // $name: `text` holds the name without '$'
    LeftParenthesis,
    RightParenthesis,
    LeftBracket,
    RightBracket,
    Dot,
    Comma,
    Equals,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
};

struct Token {
    TokenKind kind;
    std::string_view text;  // into the lexer's text: as written, but for String and Variable
    double number;          // for Number
    int line;
};

// How a token reads in a message: "'Beacon'", "the number 12", "'('".
std::string Describe(const Token& token);

class Lexer {
public:
    // `text` outlives the lexer; its first line is line `firstLine` of `file`.
    Lexer(std::string_view text, const std::string& file, int firstLine);

    // The tokens of the next statement, without its ';' (none for an empty
    // statement); false when the text holds no more. Throws RouteError for a
    // character that begins no token, a string without its closing quote, a
    // statement longer than MaxExpressionBytes or one that the text ends in.
    bool Next(std::vector<Token>& tokens);

private:
    void SkipBlanks();
    Token Read();

    std::string_view text_;
    const std::string& file_;
    size_t at_ = 0;
    int line_;
};

}  // namespace cabatc::route::bve5
