#include "common/nearest_name.h"

#include <algorithm>
#include <vector>

namespace cabatc::text {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t MostEdits(size_t length, Nearness nearness) {
    if (nearness == Nearness::ThirdOfLength) {
        return std::max<size_t>(1, length / 3);
    }
    return length <= 4 ? 1 : length <= 12 ? 2 : 3;
}

// EditDistance, with a swap of neighbours one edit or, without `swaps`, two.
size_t Distance(std::string_view a, std::string_view b, size_t limit, bool swaps) {
    const size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (apart > limit) {
        return limit + 1;
    }
    // Three rows of the table: the one before the last, the last, this one.
    std::vector<size_t> before(b.size() + 1);
    std::vector<size_t> last(b.size() + 1);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        last[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        size_t least = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = Folded(a[i - 1]) == Folded(b[j - 1]);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            if (swaps && i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
                Folded(a[i - 2]) == Folded(b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
            least = std::min(least, row[j]);
        }
        if (least > limit) {
            return limit + 1;  // no later row comes back below it
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], limit + 1);
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b, size_t limit) { return Distance(a, b, limit, true); }

std::optional<std::string_view> NearestName(std::string_view name, std::span<const std::string_view> known,
                                            Nearness nearness) {
    const size_t limit = MostEdits(name.size(), nearness);
    const bool swaps = nearness == Nearness::Typos;
    std::optional<std::string_view> nearest;
    size_t best = limit + 1;
    for (const std::string_view candidate : known) {
        const size_t distance = Distance(name, candidate, limit, swaps);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string DidYouMean(std::string_view name, std::span<const std::string_view> known) {
    return DidYouMean(NearestName(name, known));
}

std::string DidYouMean(std::optional<std::string_view> nearest) {
    return nearest ? " (did you mean " + std::string(*nearest) + "?)" : std::string();
}

}  // namespace cabatc::text
