// The tests' matching of texts against ECMAScript regular expressions, built
// once in a small library rather than instantiated in every test source.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabatc::drive_test {

// Whether `pattern` matches somewhere in `text`.
bool Contains(std::string_view text, const std::string& pattern);

// `text` with every match of `pattern` replaced by `with` ($& and $1 as in ECMAScript).
std::string Replaced(std::string_view text, const std::string& pattern, const std::string& with);

// A pattern that matches `text` itself, its special characters escaped.
std::string Literal(std::string_view text);

// The groups of `pattern` matching the whole of `text`, the whole match first; nothing without a match.
std::optional<std::vector<std::string>> Matched(std::string_view text, const std::string& pattern);

}  // namespace cabatc::drive_test
