#include "route/preprocess.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

#include "route/route_file.h"
#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route {

void Fail(const std::string& file, int line, const std::string& what) {
    // The message is printed: no control character of the input goes with it.
    throw RouteError(Printable(file + ":" + std::to_string(line) + ": " + what));
}

void Fail(const Expression& expression, const std::string& what) {
    const std::string invisible = InvisibleIn(expression.text);
    const std::string named = invisible.empty() ? what : what + " (" + invisible + ")";
    Fail(expression.file, expression.line, expression.afterComment ? named + std::string(AfterCommentHint) : named);
}

namespace {

// The expressions of one line: split at the commas outside parentheses.
std::vector<std::string_view> SplitExpressions(std::string_view line) {
    std::vector<std::string_view> expressions;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '(') {
            ++depth;
        } else if (line[i] == ')') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (line[i] == ',' && depth == 0) {
            expressions.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    expressions.push_back(line.substr(start));
    return expressions;
}

std::vector<std::string_view> SplitArguments(std::string_view text) { return SplitTrimmed(text, ';'); }

std::string Quoted(std::string_view text) {
    constexpr size_t shown = 40;
    return "'" + std::string(text.substr(0, shown)) + (text.size() > shown ? "...'" : "'");
}

}  // namespace

namespace {

struct Choice {
    std::string file;
    double offset = 0;
    double weight = 1;
};

// An $If block that is open.
struct Condition {
    bool parentActive;
    bool taken;  // a branch of it has been taken
    bool active;
    bool sawElse;
    std::string file;
    int line;
};

class Preprocessor {
public:
    Preprocessor(uint32_t seed, RouteSyntax syntax) : random_(seed), syntax_(syntax) {}

    std::vector<Expression> Run(const std::string& utf8, const std::string& path) {
        Count(utf8.size(), path, 0);
        std::vector<std::filesystem::path> open{Identity(PathFromUtf8(path))};
        Split(utf8, path, 0, open);
        std::vector<Expression> out;
        for (Expression& expression : raw_) {
            Directive(expression, out);
        }
        if (!conditions_.empty()) {
            const Condition& unclosed = conditions_.back();
            Fail(unclosed.file, unclosed.line, "$If without $EndIf");
        }
        return out;
    }

private:
    static std::filesystem::path Identity(const std::filesystem::path& path) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return (error ? path : absolute).lexically_normal();
    }

    void Count(size_t bytes, const std::string& file, int line) {
        produced_ += bytes;
        if (produced_ > MaxRouteBytes) {
            Fail(file, line, "the route grows past " + Size(MaxRouteBytes));
        }
    }

    uint32_t Draw() { return static_cast<uint32_t>(random_()); }

    // Lines into expressions, each $Include replaced by the expressions of its file.
    void Split(std::string_view text, const std::string& file, double offset,
               std::vector<std::filesystem::path>& open) {
        int line = 0;
        for (const std::string_view lineText : SplitLines(text)) {
            ++line;
            if (syntax_ == RouteSyntax::Rw) {
                Lexed(lineText, file, line, offset, open);
                continue;
            }
            bool afterComment = false;
            for (const std::string_view part : SplitExpressions(lineText)) {
                const std::string_view expression = Trim(part);
                if (expression.empty()) {
                    continue;
                }
                if (expression.front() == ';') {
                    afterComment = true;
                } else if (StartsWithNoCase(expression, "$include(")) {
                    Include(expression, file, line, offset, open);
                } else {
                    raw_.push_back({std::string(expression), file, line, afterComment, offset});
                }
            }
        }
    }

    // An RW line's expressions, its $Include expanded where it stands.
    void Lexed(std::string_view lineText, const std::string& file, int line, double offset,
               std::vector<std::filesystem::path>& open) {
        for (RwPiece& piece : rwLexer_.Line(lineText)) {
            if (!piece.error.empty()) {
                Fail(file, line, piece.error);
            }
            if (StartsWithNoCase(piece.text, "$include(")) {
                Include(piece.text, file, line, offset, open);
            } else {
                const bool warning = !piece.warning.empty();
                raw_.push_back(
                    {warning ? std::move(piece.warning) : std::move(piece.text), file, line, false, offset, warning});
            }
        }
    }

    static Choice ReadChoice(std::string_view text, std::optional<std::string_view> weight, const std::string& file,
                             int line) {
        Choice choice{std::string(text)};
        // File:Offset; a colon that is followed by no number belongs to the path.
        const size_t colon = text.rfind(':');
        if (colon != std::string_view::npos && colon > 0) {
            if (const auto offset = ParseNumber(text.substr(colon + 1))) {
                choice.file = std::string(Trim(text.substr(0, colon)));
                choice.offset = *offset;
            }
        }
        if (choice.file.empty()) {
            Fail(file, line, "$Include without a file name");
        }
        if (weight) {
            const auto value = ParseNumber(*weight);
            if (!value || !std::isfinite(*value) || *value <= 0) {
                Fail(file, line, "$Include weight " + Quoted(*weight) + " is not a finite number above 0");
            }
            choice.weight = *value;
        }
        return choice;
    }

    void Include(std::string_view expression, const std::string& file, int line, double offset,
                 std::vector<std::filesystem::path>& open) {
        const size_t close = expression.rfind(')');
        if (close == std::string_view::npos) {
            Fail(file, line, "$Include without its closing parenthesis");
        }
        const std::string_view inside = expression.substr(9, close - 9);
        const std::vector<std::string_view> arguments = SplitArguments(inside);
        std::vector<Choice> choices;
        double total = 0;
        for (size_t i = 0; i < arguments.size(); i += 2) {
            const std::optional<std::string_view> weight =
                i + 1 < arguments.size() ? std::optional(arguments[i + 1]) : std::nullopt;
            choices.push_back(ReadChoice(arguments[i], weight, file, line));
            total += choices.back().weight;
        }
        if (!std::isfinite(total)) {
            Fail(file, line, "$Include: the weights' sum is not a finite number");
        }
        const Choice* chosen = &choices.back();
        if (choices.size() > 1) {
            const double point = Draw() / 4294967296.0 * total;
            double sum = 0;
            for (const Choice& choice : choices) {
                sum += choice.weight;
                if (point < sum) {
                    chosen = &choice;
                    break;
                }
            }
        }
        // Any position of the included text must stay within reach.
        const double shift = offset + chosen->offset;
        if (!(std::abs(shift) <= MaxTrackPosition)) {
            const std::string most = "at most " + Number(MaxTrackPosition) + " m either way";
            Fail(file, line,
                 "$Include offset " + Number(chosen->offset) + " m: " +
                     (shift == chosen->offset ? "an offset is " + most
                                              : "with the offsets of the files around it the positions "
                                                "shift by " +
                                                    Number(shift) + " m, " + most));
        }
        Enter(*chosen, file, line, shift, open);
    }

    void Enter(const Choice& choice, const std::string& file, int line, double offset,
               std::vector<std::filesystem::path>& open) {
        std::string name = SystemSeparators(choice.file);
#ifndef _WIN32
        for (char& c : name) {
            c = c == '\\' ? '/' : c;
        }
#endif
        const std::filesystem::path target = PathFromUtf8(file).parent_path() / PathFromUtf8(name);
        const std::string targetName = SystemSeparators(Utf8FromPath(target));
        const std::filesystem::path identity = Identity(target);
        for (const std::filesystem::path& outer : open) {
            if (outer == identity) {
                Fail(file, line, "circular $Include of " + targetName);
            }
        }
        if (static_cast<int>(open.size()) > MaxIncludeDepth) {
            Fail(file, line, "$Include nested deeper than " + std::to_string(MaxIncludeDepth) + " files");
        }
        if (++includes_ > MaxIncludes) {
            Fail(file, line, "more than " + std::to_string(MaxIncludes) + " $Include files");
        }
        std::string bytes;
        const ReadStatus status = ReadFileBytes(target, MaxRouteBytes - produced_, bytes);
        if (status == ReadStatus::TooLarge) {
            Fail(file, line, "the route grows past " + Size(MaxRouteBytes));
        }
        if (status != ReadStatus::Ok) {
            Fail(file, line, "cannot read " + targetName);
        }
        Count(bytes.size(), file, line);
        open.push_back(identity);
        Split(ToUtf8(bytes), targetName, offset, open);
        open.pop_back();
    }

    // The directives of `text` replaced from right to left, so that an inner
    // one is replaced before the one that holds it.
    std::string Replace(std::string text, const std::string& file, int line) {
        size_t end = text.size();
        while (end > 0) {
            const size_t dollar = text.rfind('$', end - 1);
            if (dollar == std::string::npos) {
                break;
            }
            end = dollar;
            const std::string_view rest = std::string_view(text).substr(dollar);
            const bool chr = StartsWithNoCase(rest, "$chr(");
            const bool rnd = StartsWithNoCase(rest, "$rnd(");
            if (!chr && !rnd && !StartsWithNoCase(rest, "$sub(")) {
                continue;
            }
            const std::string name = chr ? "$Chr" : rnd ? "$Rnd" : "$Sub";
            const size_t close = text.find(')', dollar + 5);
            if (close == std::string::npos) {
                Fail(file, line, name + " without its closing parenthesis");
            }
            const std::string_view argument = std::string_view(text).substr(dollar + 5, close - dollar - 5);
            const std::string value = chr   ? Character(argument, file, line)
                                      : rnd ? Random(argument, file, line)
                                            : Variable(argument, file, line);
            if (text.size() - (close + 1 - dollar) + value.size() > MaxExpressionBytes) {
                Fail(file, line, "an expression grows past " + Size(MaxExpressionBytes));
            }
            text.replace(dollar, close + 1 - dollar, value);
        }
        return text;
    }

    static std::string Character(std::string_view argument, const std::string& file, int line) {
        const auto code = ParseInt(argument);
        if (!code || !(*code == 10 || *code == 13 || (*code >= 20 && *code <= 127))) {
            Fail(file, line, "$Chr(" + std::string(Trim(argument)) + ") is not 10, 13 or 20 to 127");
        }
        return std::string(1, static_cast<char>(*code));
    }

    std::string Random(std::string_view argument, const std::string& file, int line) {
        const std::vector<std::string_view> bounds = SplitArguments(argument);
        const auto low = bounds.size() == 2 ? ParseInt(bounds[0]) : std::nullopt;
        const auto high = bounds.size() == 2 ? ParseInt(bounds[1]) : std::nullopt;
        if (!low || !high || *low > *high) {
            Fail(file, line, "$Rnd(" + std::string(Trim(argument)) + ") is not two whole numbers, the lower first");
        }
        const auto span = static_cast<uint64_t>(int64_t{*high} - *low) + 1;
        const auto step = static_cast<int64_t>((uint64_t{Draw()} * span) >> 32U);
        return std::to_string(*low + step);
    }

    int32_t Index(std::string_view argument, const std::string& file, int line) {
        const auto index = ParseInt(Replace(std::string(argument), file, line));
        if (!index || *index < 0 || *index > MaxSubIndex) {
            Fail(file, line, "$Sub index " + Quoted(Trim(argument)) + " is not 0 to " + std::to_string(MaxSubIndex));
        }
        return *index;
    }

    std::string Variable(std::string_view argument, const std::string& file, int line) {
        const int32_t index = Index(argument, file, line);
        const auto found = variables_.find(index);
        if (found == variables_.end()) {
            Fail(file, line, "$Sub(" + std::to_string(index) + ") has no value");
        }
        return found->second;
    }

    bool Active() const { return conditions_.empty() || conditions_.back().active; }

    bool Test(std::string_view rest, const std::string& name, const std::string& file, int line) {
        const std::string expanded = Replace(std::string(rest), file, line);
        const size_t close = expanded.find(')');
        if (close == std::string::npos) {
            Fail(file, line, name + " without its closing parenthesis");
        }
        const std::string_view condition = Trim(std::string_view(expanded).substr(0, close));
        const auto value = ParseNumber(condition);
        if (!value) {
            Fail(file, line, name + " condition " + Quoted(condition) + " is not a number");
        }
        return *value != 0;
    }

    // $If, $ElseIf, $Else and $EndIf; false if `text` is none of them.
    bool Conditional(const std::string& text, const std::string& file, int line) {
        if (StartsWithNoCase(text, "$if(")) {
            const bool parent = Active();
            const bool holds = parent && Test(std::string_view(text).substr(4), "$If", file, line);
            conditions_.push_back({parent, !parent || holds, holds, false, file, line});
            return true;
        }
        const bool elseIf = StartsWithNoCase(text, "$elseif(");
        const bool otherwise = StartsWithNoCase(text, "$else(");
        const bool endIf = StartsWithNoCase(text, "$endif(");
        if (!elseIf && !otherwise && !endIf) {
            return false;
        }
        const std::string name = elseIf ? "$ElseIf" : otherwise ? "$Else" : "$EndIf";
        if (conditions_.empty()) {
            Fail(file, line, name + " without $If");
        }
        Condition& condition = conditions_.back();
        if (endIf) {
            conditions_.pop_back();
        } else if (condition.sawElse) {
            Fail(file, line, name + " after $Else");
        } else if (elseIf) {
            condition.active =
                condition.parentActive && !condition.taken && Test(std::string_view(text).substr(8), name, file, line);
            condition.taken = condition.taken || condition.active;
        } else {
            condition.active = condition.parentActive && !condition.taken;
            condition.taken = true;
            condition.sawElse = true;
        }
        return true;
    }

    // $Sub(N) = Value; false if `text` is no assignment.
    bool Assignment(const std::string& text, const std::string& file, int line) {
        if (!StartsWithNoCase(text, "$sub(")) {
            return false;
        }
        const size_t close = text.find(')');
        if (close == std::string::npos) {
            return false;
        }
        const std::string_view after = Trim(std::string_view(text).substr(close + 1));
        if (after.empty() || after.front() != '=') {
            return false;
        }
        const int32_t index = Index(std::string_view(text).substr(5, close - 5), file, line);
        std::string value(Trim(Replace(std::string(after.substr(1)), file, line)));
        Count(value.size(), file, line);
        variables_[index] = std::move(value);
        return true;
    }

    // The directives of one expression; an error after a comment carries the
    // hint that the comment may have been cut short.
    void Directive(Expression& expression, std::vector<Expression>& out) {
        if (!expression.afterComment) {
            Expand(expression, out);
            return;
        }
        try {
            Expand(expression, out);
        } catch (const RouteError& error) {
            throw RouteError(error.what() + std::string(AfterCommentHint));
        }
    }

    void Expand(Expression& expression, std::vector<Expression>& out) {
        if (Conditional(expression.text, expression.file, expression.line) || !Active() ||
            Assignment(expression.text, expression.file, expression.line)) {
            return;
        }
        if (expression.lexWarning) {
            out.push_back(std::move(expression));
            return;
        }
        const size_t before = expression.text.size();
        std::string text(Trim(Replace(std::move(expression.text), expression.file, expression.line)));
        if (text.empty() || text.front() == ';') {
            return;
        }
        // The text read is counted already; what the directives added is not.
        Count(text.size() > before ? text.size() - before : 0, expression.file, expression.line);
        out.push_back(
            {std::move(text), std::move(expression.file), expression.line, expression.afterComment, expression.offset});
    }

    std::mt19937 random_;
    RouteSyntax syntax_;
    RwLexer rwLexer_;  // one for the route and its includes: the section in force carries over
    std::vector<Expression> raw_;
    std::vector<Condition> conditions_;
    std::map<int32_t, std::string> variables_;
    size_t produced_ = 0;
    int includes_ = 0;
};

}  // namespace

std::vector<Expression> Preprocess(const std::string& utf8, const std::string& path, uint32_t seed,
                                   RouteSyntax syntax) {
    return Preprocessor(seed, syntax).Run(utf8, path);
}

}  // namespace cabatc::route
