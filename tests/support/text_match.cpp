/*
 * Wraps std::regex searching, replacing and whole-text matching, compiling the pattern on each
 * call, so a malformed one throws std::regex_error.
 */
#include "text_match.h"

#include <regex>

namespace cabatc::drive_test {

bool Contains(std::string_view text, const std::string& pattern) {
    return std::regex_search(text.begin(), text.end(), std::regex(pattern));
}

std::string Replaced(std::string_view text, const std::string& pattern, const std::string& with) {
    return std::regex_replace(std::string(text), std::regex(pattern), with);
}

// $& puts the matched character back behind a backslash, so a.b becomes a\.b.
std::string Literal(std::string_view text) { return Replaced(text, R"([.^$|()\[\]{}*+?\\])", R"(\$&)"); }

std::optional<std::vector<std::string>> Matched(std::string_view text, const std::string& pattern) {
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, std::regex(pattern))) {
        return std::nullopt;
    }
    std::vector<std::string> groups;
    groups.reserve(match.size());
    for (const auto& group : match) {
        // A group that took no part gives an empty string, so indexes still equal group numbers.
        groups.push_back(group.str());
    }
    return groups;
}

}  // namespace cabatc::drive_test
