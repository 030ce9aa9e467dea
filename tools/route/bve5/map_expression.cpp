#include "route/bve5/map_expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "route/bve5/map_file.h"  // MaxNesting
#include "common/nearest_name.h"
#include "route/preprocess.h"
#include "route/same_math.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

Value NumberValue(double number) { return {Value::Kind::Number, number, {}}; }

// x^y the same on every system: a power of ten as the number 1eY reads
// (the nearest double), any other whole y of at most 1100 by
// multiplications, exact where the result is (pow(3, 4) is 81), any other y
// by the train model's Pow; a negative x only with a whole y.
double Power(double x, double y) {
    constexpr double MostMultiplied = 1100;  // past it, any base but 1 gives 0 or an infinity
    if (x == 10 && y == std::floor(y) && std::fabs(y) <= MostMultiplied) {
        const std::string text = "1e" + std::to_string(static_cast<int>(y));
        double result = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error == std::errc()) {
            return result;
        }
        return y > 0 ? HUGE_VAL : 0.0;  // out of range
    }
    if (y == std::floor(y) && std::fabs(y) <= MostMultiplied) {
        auto exponent = static_cast<unsigned>(std::fabs(y));
        double result = 1;
        double factor = x;
        while (exponent > 0) {
            if ((exponent & 1U) != 0) {
                result *= factor;
            }
            factor *= factor;
            exponent >>= 1U;
        }
        return y < 0 ? 1 / result : result;
    }
    if (x < 0 && y == std::floor(y) && std::isfinite(y)) {
        const double magnitude = same_math::Pow(-x, y);
        return std::fmod(y, 2.0) == 0 ? magnitude : -magnitude;
    }
    return same_math::Pow(x, y);
}

// rand() is r in [0, 1) from one 32-bit draw, rand(x) is r * x.
double Random(const std::vector<double>& x, std::mt19937& random) {
    const double r = static_cast<double>(static_cast<uint32_t>(random())) / 4294967296.0;
    return x.empty() ? r : r * x[0];
}

// The map language's functions: each takes from `least` to `most` numbers.
struct Function {
    std::string_view name;
    size_t least;
    size_t most;
    double (*apply)(const std::vector<double>& x, std::mt19937& random);
};

// clang-format off
constexpr Function Functions[] = {
    {"abs", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::fabs(x[0]); }},
    {"atan2", 2, 2, [](const std::vector<double>& x, std::mt19937&) { return std::atan2(x[0], x[1]); }},
    {"ceil", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::ceil(x[0]); }},
    {"cos", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::cos(x[0]); }},
    {"exp", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return same_math::Exp(x[0]); }},
    {"floor", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::floor(x[0]); }},
    {"log", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return same_math::Log(x[0]); }},
    {"pow", 2, 2, [](const std::vector<double>& x, std::mt19937&) { return Power(x[0], x[1]); }},
    {"rand", 0, 1, Random},
    {"sin", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::sin(x[0]); }},
    {"sqrt", 1, 1, [](const std::vector<double>& x, std::mt19937&) { return std::sqrt(x[0]); }},
};
// clang-format on

}  // namespace

std::string Describe(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Number:
            return FormatNumber(value.number);
        case Value::Kind::String:
            break;
    }
    return Shown(value.text);
}

void AppendLower(std::string& to, std::string_view text) {
    for (const char c : text) {
        to.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
}

bool IsNamed(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    std::string written;
    AppendLower(written, text);
    return written == lower;
}

void ExpressionReader::Count(size_t bytes, const Where& where) {
    produced_ += bytes;
    if (produced_ > MaxRouteBytes) {
        Fail(where.file, where.line, "the map grows past " + Size(MaxRouteBytes));
    }
}

bool ExpressionReader::Accept(TokenKind kind) {
    if (Peek() != nullptr && Peek()->kind == kind) {
        ++at_;
        return true;
    }
    return false;
}

const Token& ExpressionReader::Expect(TokenKind kind, const std::string& what) {
    if (!Accept(kind)) {
        Fail(*file_, LineHere(), "expected " + what + ", found " + Found());
    }
    return (*tokens_)[at_ - 1];
}

void ExpressionReader::End() {
    if (Peek() != nullptr) {
        Fail(*file_, LineHere(), "expected the ';' that ends the statement, found " + Found());
    }
}

void ExpressionReader::Nest(int depth) const {
    if (depth > MaxNesting) {
        Fail(*file_, LineHere(), "an expression nested deeper than 256");
    }
}

double ExpressionReader::NumberOf(const Value& value, std::string_view what) const {
    if (value.kind != Value::Kind::Number) {
        Fail(*file_, LineHere(), std::string(what) + " takes numbers, not " + Describe(value));
    }
    return value.number;
}

Value ExpressionReader::Expression(int depth) {
    Value left = Term(depth);
    while (true) {
        if (Accept(TokenKind::Plus)) {
            const Value right = Term(depth);
            left = Add(left, right);
        } else if (Accept(TokenKind::Minus)) {
            const Value right = Term(depth);
            left = NumberValue(NumberOf(left, "'-'") - NumberOf(right, "'-'"));
        } else {
            return left;
        }
    }
}

// Numbers add; a string joins the other side, a number written as FormatNumber writes it.
Value ExpressionReader::Add(const Value& left, const Value& right) {
    if (left.kind == Value::Kind::Number && right.kind == Value::Kind::Number) {
        return NumberValue(left.number + right.number);
    }
    if (left.kind == Value::Kind::Null || right.kind == Value::Kind::Null) {
        Fail(*file_, LineHere(), "'+' takes numbers or strings, not null");
    }
    const auto text = [](const Value& value) {
        return value.kind == Value::Kind::String ? value.text : FormatNumber(value.number);
    };
    std::string joined = text(left);
    joined += text(right);
    if (joined.size() > MaxExpressionBytes) {
        Fail(*file_, LineHere(), "a string grows past " + Size(MaxExpressionBytes));
    }
    Count(joined.size(), Here());
    return {Value::Kind::String, 0, std::move(joined)};
}

Value ExpressionReader::Term(int depth) {
    Value left = Unary(depth);
    while (true) {
        if (Accept(TokenKind::Star)) {
            const Value right = Unary(depth);
            left = NumberValue(NumberOf(left, "'*'") * NumberOf(right, "'*'"));
        } else if (Accept(TokenKind::Slash)) {
            const Value right = Unary(depth);
            left = NumberValue(NumberOf(left, "'/'") / NumberOf(right, "'/'"));
        } else if (Accept(TokenKind::Percent)) {
            const Value right = Unary(depth);
            left = NumberValue(std::fmod(NumberOf(left, "'%'"), NumberOf(right, "'%'")));
        } else {
            return left;
        }
    }
}

Value ExpressionReader::Unary(int depth) {
    if (Accept(TokenKind::Minus)) {
        Nest(depth + 1);
        return NumberValue(-NumberOf(Unary(depth + 1), "'-'"));
    }
    if (Accept(TokenKind::Plus)) {
        Nest(depth + 1);
        return NumberValue(NumberOf(Unary(depth + 1), "'+'"));
    }
    return Primary(depth);
}

Value ExpressionReader::Primary(int depth) {
    const Token* token = Peek();
    if (token == nullptr) {
        Fail(*file_, LineHere(), "expected a value, found the end of the statement");
    }
    ++at_;
    switch (token->kind) {
        case TokenKind::Number:
            return NumberValue(token->number);
        case TokenKind::String:
            return {Value::Kind::String, 0, std::string(token->text)};
        case TokenKind::Variable: {
            std::string name;
            AppendLower(name, token->text);
            const auto found = variables_.find(name);
            if (found == variables_.end()) {
                Fail(*file_, token->line, "$" + std::string(token->text) + " has no value");
            }
            // Each use copies the string, as many times as a statement names
            // it: the copies count as produced, like strings joined.
            Count(found->second.text.size(), {*file_, token->line});
            return found->second;
        }
        case TokenKind::LeftParenthesis: {
            Nest(depth + 1);
            Value value = Expression(depth + 1);
            Expect(TokenKind::RightParenthesis, "')'");
            return value;
        }
        case TokenKind::Name:
            break;
        default:
            Fail(*file_, token->line, "expected a value, found " + Describe(*token));
    }
    if (IsNamed(token->text, "distance")) {
        return NumberValue(distance_);
    }
    if (IsNamed(token->text, "null")) {
        return {};
    }
    if (Peek() == nullptr || Peek()->kind != TokenKind::LeftParenthesis) {
        Fail(*file_, token->line, "'" + std::string(token->text) + "' is no value (a string takes single quotes)");
    }
    return FunctionCall(*token, depth);
}

Value ExpressionReader::FunctionCall(const Token& name, int depth) {
    Nest(depth + 1);
    Expect(TokenKind::LeftParenthesis, "'('");
    std::vector<Value> arguments;
    if (!Accept(TokenKind::RightParenthesis)) {
        do {
            arguments.push_back(Expression(depth + 1));
        } while (Accept(TokenKind::Comma));
        Expect(TokenKind::RightParenthesis, "',' or ')'");
    }
    std::string lower;
    AppendLower(lower, name.text);
    const Function* const function = std::find_if(std::begin(Functions), std::end(Functions),
                                                  [&](const Function& known) { return known.name == lower; });
    if (function == std::end(Functions)) {
        std::vector<std::string_view> names;
        for (const Function& known : Functions) {
            names.push_back(known.name);
        }
        Fail(*file_, name.line,
             "unknown function " + std::string(name.text) +
                 DidYouMean(NearestName(name.text, names, Nearness::ThirdOfLength)));
    }
    if (arguments.size() < function->least || arguments.size() > function->most) {
        const std::string takes =
            function->least == function->most
                ? std::to_string(function->least) + (function->least == 1 ? " argument" : " arguments")
                : std::to_string(function->least) + " or " + std::to_string(function->most) + " arguments";
        Fail(*file_, name.line,
             std::string(function->name) + " takes " + takes + ", not " + std::to_string(arguments.size()));
    }
    std::vector<double> x;
    x.reserve(arguments.size());
    for (const Value& argument : arguments) {
        x.push_back(NumberOf(argument, function->name));
    }
    return NumberValue(function->apply(x, random_));
}

}  // namespace cabatc::route::bve5
