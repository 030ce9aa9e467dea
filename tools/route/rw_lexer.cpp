#include "route/rw_lexer.h"

#include <algorithm>
#include <iterator>

#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route {

namespace {

// The sections of an RW file and the CSV namespace that each one's lines
// belong to.
struct SectionForm {
    std::string_view name;  // as the documentation writes it
    RwLexer::Form form;
    std::string_view prefix;
};

// clang-format off
constexpr SectionForm Sections[] = {
    {"Options", RwLexer::Form::KeyValue, "Options."},
    {"Route", RwLexer::Form::KeyValue, "Route."},
    {"Train", RwLexer::Form::KeyValue, "Train."},
    {"Object", RwLexer::Form::KeyValue, "Structure."},
    {"Structure", RwLexer::Form::KeyValue, "Structure."},
    {"Cycle", RwLexer::Form::Indexed, "Cycle.Ground"},
    {"Signal", RwLexer::Form::Indexed, "Signal"},
    {"Railway", RwLexer::Form::Railway, "Track."},
};
// clang-format on

// Keys whose CSV command is named otherwise than prefix + key.
struct KeyName {
    std::string_view prefix;
    std::string_view key;  // lower case
    std::string_view command;
};

// clang-format off
constexpr KeyName RenamedKeys[] = {
    {"Structure.", "back", "Texture.Background"},
};
// clang-format on

// Preprocessing directives that stand on a line of their own; anything else
// with a '$' is replaced where it stands, in a position or an argument.
constexpr std::string_view LineDirectives[] = {"$include(", "$if(", "$elseif(", "$else(", "$endif("};

bool IsLineDirective(std::string_view text) {
    for (const std::string_view directive : LineDirectives) {
        if (StartsWithNoCase(text, directive)) {
            return true;
        }
    }
    // $Sub(N) = Value stores a value; $Sub(N) alone is replaced.
    if (!StartsWithNoCase(text, "$sub(")) {
        return false;
    }
    const size_t close = text.find(')');
    const std::string_view after = close == std::string_view::npos ? std::string_view() : Trim(text.substr(close + 1));
    return !after.empty() && after.front() == '=';
}

// Where each separator of `text` outside parentheses stands.
std::vector<size_t> SeparatorsOutside(std::string_view text, char separator) {
    std::vector<size_t> found;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (text[i] == separator && depth == 0) {
            found.push_back(i);
        }
    }
    return found;
}

// The parts of `text` between its separators outside parentheses, trimmed.
std::vector<std::string_view> SplitOutside(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (const size_t at : SeparatorsOutside(text, separator)) {
        parts.push_back(Trim(text.substr(start, at - start)));
        start = at + 1;
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

// @Form's second argument: -9 and 9 are the platform's left and right sides,
// 9X the rail 9.
std::string FormArguments(std::string_view arguments) {
    std::vector<std::string_view> parts = SplitOutside(arguments, ',');
    std::string second = parts.size() > 1 ? std::string(parts[1]) : std::string();
    if (second == "-9") {
        second = "L";
    } else if (second == "9") {
        second = "R";
    } else if (Lower(second) == "9x") {
        second = "9";
    }
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        joined += (i == 0 ? "" : ";") + (i == 1 ? second : CsvArguments(parts[i]));
    }
    return joined;
}

// One @-command, "Name(Arguments)" or a bare "Name", as Track.Name(Arguments).
std::string TrackCommand(std::string_view command) {
    const size_t open = command.find('(');
    const std::string_view name = Trim(command.substr(0, open));
    if (open == std::string_view::npos) {
        return "Track." + std::string(name);
    }
    const size_t close = command.rfind(')');
    const bool closed = close != std::string_view::npos && close > open;
    const std::string_view inside = command.substr(open + 1, closed ? close - open - 1 : std::string_view::npos);
    const std::string arguments = Lower(name) == "form" ? FormArguments(inside) : CsvArguments(inside);
    // Text after the closing parenthesis stays, for the reader to judge as it
    // would in CSV; an unclosed one stays unclosed.
    return "Track." + std::string(name) + "(" + arguments +
           (closed ? ")" + CsvArguments(command.substr(close + 1)) : "");
}

// A position as written but for the commas between a directive's arguments
// ($Rnd(400, 500)), so that a refusal shows the rest as the author wrote it.
std::string DirectiveArguments(std::string_view text) {
    std::string csv(text);
    int depth = 0;
    for (char& c : csv) {
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        c = c == ',' && depth > 0 ? ';' : c;
    }
    return csv;
}

// The start of an @-command in a comment: '@', a letter, then a name and '('.
bool HoldsCommand(std::string_view comment) {
    for (size_t at = comment.find('@'); at != std::string_view::npos; at = comment.find('@', at + 1)) {
        size_t end = at + 1;
        while (end < comment.size() &&
               ((comment[end] >= 'A' && comment[end] <= 'Z') || (comment[end] >= 'a' && comment[end] <= 'z'))) {
            ++end;
        }
        if (end > at + 1 && end < comment.size() && comment[end] == '(') {
            return true;
        }
    }
    return false;
}

}  // namespace

RouteSyntax SyntaxOf(std::string_view path) {
    return path.size() >= 3 && Lower(path.substr(path.size() - 3)) == ".rw" ? RouteSyntax::Rw : RouteSyntax::Csv;
}

std::string CsvArguments(std::string_view text) {
    std::string csv(text);
    std::replace(csv.begin(), csv.end(), ',', ';');
    return csv;
}

std::vector<RwPiece> RwLexer::Line(std::string_view line) {
    std::vector<RwPiece> pieces;
    const size_t semicolon = line.find(';');
    const std::string_view text = Trim(line.substr(0, semicolon));
    const std::string_view comment = semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        Heading(Trim(text.substr(1, text.size() - 2)), pieces);
        return pieces;
    }
    if (form_ == Form::RouteComment) {
        // Every line before the first section is the route's comment, Route.Comment.
        if (!commentSeen_ && !Trim(line).empty()) {
            commentSeen_ = true;
            pieces.push_back({"Route.Comment", {}});
        }
        return pieces;
    }
    if (form_ == Form::Unknown || text.empty()) {
        return pieces;
    }
    // A comment that begins inside parentheses leaves them open.
    if (std::count(text.begin(), text.end(), '(') > std::count(text.begin(), text.end(), ')') &&
        semicolon != std::string_view::npos) {
        pieces.push_back({{},
                          {},
                          "a ';' inside parentheses begins a comment and cuts the command short: "
                          "RW separates arguments with ','"});
        return pieces;
    }
    if (text.front() == '$' && IsLineDirective(text)) {
        pieces.push_back({CsvArguments(text), {}});
        return pieces;
    }
    if (form_ != Form::Railway) {
        Assignment(text, pieces);
        return pieces;
    }
    // A Japanese editor's full-width at sign starts no command: the text would
    // run on as the argument or position before it.
    if (text.find("\xEF\xBC\xA0") != std::string_view::npos) {
        pieces.push_back({{}, "full-width at sign U+FF20: @-commands begin with '@'"});
    }
    // A position, then the @-commands; a line of @-commands alone goes on at
    // the position before it.
    const std::vector<std::string_view> parts = SplitOutside(text, '@');
    if (!parts.front().empty()) {
        pieces.push_back({DirectiveArguments(parts.front()), {}});
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            pieces.push_back({{}, "'@' without a command"});
        } else {
            pieces.push_back({TrackCommand(parts[i]), {}});
        }
    }
    if (HoldsCommand(comment)) {
        pieces.push_back({{}, "an @-command after ';' is part of the comment: ';' comments out the rest of the line"});
    }
    return pieces;
}

void RwLexer::Heading(std::string_view name, std::vector<RwPiece>& pieces) {
    section_ = "[" + std::string(name) + "]";
    const std::string lower = Lower(name);
    for (const SectionForm& section : Sections) {
        if (Lower(section.name) == lower) {
            form_ = section.form;
            prefix_ = section.prefix;
            return;
        }
    }
    form_ = Form::Unknown;
    prefix_ = {};
    std::string known;
    for (size_t i = 0; i < std::size(Sections); ++i) {
        known += std::string(i == 0                         ? ""
                             : i + 1 == std::size(Sections) ? " or "
                                                            : ", ") +
                 "[" + std::string(Sections[i].name) + "]";
    }
    pieces.push_back(
        {{}, "unknown section " + FirstCharacters(section_, 32) + ", read past: the sections are " + known});
}

// Key = Value, or Index = Value in [Cycle] and [Signal].
void RwLexer::Assignment(std::string_view text, std::vector<RwPiece>& pieces) const {
    // The value is all after the first '=', another '=' in it included.
    const std::vector<size_t> equals = SeparatorsOutside(text, '=');
    const bool assigned = !equals.empty();
    const std::string key = CsvArguments(Trim(text.substr(0, assigned ? equals.front() : text.size())));
    const std::string value = assigned ? CsvArguments(Trim(text.substr(equals.front() + 1))) : std::string();
    if (form_ == Form::Indexed) {
        if (!assigned || key.empty()) {
            pieces.push_back({{}, FirstCharacters(text, 32) + " in " + section_ + " is not Index = Value"});
            return;
        }
        pieces.push_back({std::string(prefix_) + "(" + key + ") " + value, {}});
        return;
    }
    std::string command = std::string(prefix_) + key;
    const std::string name = Lower(key.substr(0, std::min(key.find_first_of("(. \t"), key.size())));
    for (const KeyName& renamed : RenamedKeys) {
        if (renamed.prefix == prefix_ && renamed.key == name) {
            command = std::string(renamed.command) + key.substr(name.size());
        }
    }
    pieces.push_back({value.empty() ? command : command + " " + value, {}});
}

}  // namespace cabatc::route
