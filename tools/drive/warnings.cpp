#include "drive/warnings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "drive/line.h"

namespace cabatc::drive {

namespace {

// Metres in whole numbers with a comma between the thousands.
std::string Grouped(double metres) {
    std::string digits = Fixed(std::abs(metres), 0);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return (metres <= -0.5 ? "-" : "") + digits;
}

}  // namespace

std::vector<std::string> SumUp(const std::vector<Warning>& warnings) {
    struct Kind {
        size_t count = 0;
        double from = 0.0;
        double to = 0.0;
        double overBy = 0.0;
    };
    std::map<std::string, Kind> kinds;
    for (const Warning& warning : warnings) {
        if (!warning.kind.empty()) {
            Kind& kind = kinds[warning.kind];
            const double from = std::min(warning.from.value_or(warning.position), warning.position);
            const double to = std::max(warning.from.value_or(warning.position), warning.position);
            kind.from = kind.count == 0 ? from : std::min(kind.from, from);
            kind.to = kind.count == 0 ? to : std::max(kind.to, to);
            kind.overBy = std::max(kind.overBy, warning.overBy);
            ++kind.count;
        }
    }
    std::vector<std::string> lines;
    for (const Warning& warning : warnings) {
        const auto kind = kinds.find(warning.kind);
        if (warning.kind.empty() || kind->second.count == 1) {
            lines.push_back(warning.text);
        } else if (kind->second.count > 0) {
            const std::string most =
                kind->second.overBy > 0.0 ? " by up to " + Fixed(kind->second.overBy, 1) + " km/h" : "";
            lines.push_back(std::to_string(kind->second.count) + " \u00d7 " + warning.kind + most + ", " +
                            Grouped(kind->second.from) + "\u2013" + Grouped(kind->second.to) + " m");
            kind->second.count = 0;  // said
        }
    }
    return lines;
}

}  // namespace cabatc::drive
