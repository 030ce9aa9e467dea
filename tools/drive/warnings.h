// The drive's warnings, and their summing up for stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cabatc::drive {

// A warning of the drive. Repeats of one kind (the ATC's brake at one
// limit, the speed over one line limit) are summed up together on stderr.
struct Warning {
    std::string text;  // as events.txt gives it, without the mark
    std::string kind;  // what its repeats share, e.g. "ATC emergency brake at the 25 km/h limit"; empty for none
    double position;   // m, of the front
    // A warning of a stretch (over a limit): where it began, and by how much
    // at most the train was over, km/h.
    std::optional<double> from = std::nullopt;
    double overBy = 0.0;
};

// The warnings as one line each, in order, but for the repeats of a kind:
// those stand as one line where the first of them stood, with how many there
// were and where, e.g. "22 × ATC emergency brake at the 25 km/h limit,
// 5,520–6,700 m"; repeated stretches give the whole of them, and the most
// that any was over: "2 × over the line limit of 79 km/h by up to 4.1 km/h,
// 11,500–15,000 m".
std::vector<std::string> SumUp(const std::vector<Warning>& warnings);

}  // namespace cabatc::drive
