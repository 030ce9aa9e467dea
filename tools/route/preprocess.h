// The preprocessing of a CSV or RW route, before anything else reads it: lines
// split into expressions, $Include expanded, then $If blocks, $Sub, $Rnd and
// $Chr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "route/route_file.h"
#include "route/rw_lexer.h"

namespace cabatc::route {

// Limits on what a route may grow to, so that no input hangs the reader or
// fills the memory.
inline constexpr int MaxIncludeDepth = 32;
inline constexpr int MaxIncludes = 4096;
inline constexpr size_t MaxRouteBytes = size_t{64} << 20U;  // read and produced
inline constexpr size_t MaxExpressionBytes = size_t{256} << 10U;
inline constexpr int32_t MaxSubIndex = 999999;
// Every track position, offsets included, lies from 0 to this many metres:
// farther than a train runs in the longest drive.
inline constexpr double MaxTrackPosition = 1.0e7;

struct Expression {
    std::string text;  // trimmed, directives replaced
    std::string file;  // the file that holds it
    int line;
    bool afterComment;        // a comment stands before it on its line
    double offset;            // m added to its track positions by $Include(File:Offset)
    bool lexWarning = false;  // from the RW lexer: text is a warning about the line, no command
};

// What an error or warning about an expression after a comment adds: the
// author may have meant the comment to go on.
inline constexpr std::string_view AfterCommentHint =
    " (a comma ends a comment; the text after it is read as a command)";

// Every random choice comes from one std::mt19937 seeded with `seed`, one
// 32-bit draw r per choice in the order of the text: $Rnd(A;B) gives
// A + floor(r * (B - A + 1) / 2^32); $Include picks the first file whose
// running total of weights passes r / 2^32 of all the weights.
// An RW text is lexed line by line into the expressions of CSV, its includes
// as RW too. Throws RouteError.
std::vector<Expression> Preprocess(const std::string& utf8, const std::string& path, uint32_t seed,
                                   RouteSyntax syntax = RouteSyntax::Csv);

// `what` at the expression's place, with the hint when it follows a comment
// and the name of an invisible character it holds.
[[noreturn]] void Fail(const Expression& expression, const std::string& what);

}  // namespace cabatc::route
