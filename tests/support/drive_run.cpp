/*
 * Searches a drive's recorded events by regular expression in their stored order, and reads
 * numbers out of text.
 */
#include "drive_run.h"

#include <regex>

namespace cabatc::drive_test {

std::optional<Event> DriveRun::Find(const std::string& pattern, double from) const {
    const std::regex re(pattern);
    for (const Event& e : events) {
        // The slack absorbs rounding: a `from` computed as 0.1 + 0.2 lies just above an event time
        // read as 0.3.
        if (e.time >= from - 1e-9 && std::regex_search(e.text, re)) {
            return e;
        }
    }
    return std::nullopt;
}

std::vector<Event> DriveRun::All(const std::string& pattern) const {
    const std::regex re(pattern);
    std::vector<Event> found;
    for (const Event& e : events) {
        if (std::regex_search(e.text, re)) {
            found.push_back(e);
        }
    }
    return found;
}

std::size_t DriveRun::IndexOf(const std::string& pattern, std::size_t from) const {
    const std::regex re(pattern);
    for (std::size_t i = from; i < events.size(); ++i) {
        if (std::regex_search(events[i].text, re)) {
            return i;
        }
    }
    return events.size();
}

double Number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex(pattern))) << text;
    // Without a match the size is 0; a pattern with no group gives 1, hence 0.0 with no test
    // failure.
    return match.size() > 1 ? std::stod(match[1].str()) : 0.0;
}

}  // namespace cabatc::drive_test
