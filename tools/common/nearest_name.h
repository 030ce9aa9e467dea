// The "did you mean" of a misspelt name: the known name nearest to it by
// edit distance, letters compared without case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cabatc::text {

// The edits that turn `a` into `b` (insertions, deletions, substitutions and
// swaps of neighbouring characters), or `limit` + 1 if there are more than
// `limit`. Costs O(|a| * |b|) only when the lengths differ by `limit` or less.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit);

// How near a known name must be to a misspelt one to be offered for it.
enum class Nearness : uint8_t {
    // One edit for names of up to 4 characters, two up to 12, three beyond;
    // a swap of two neighbours is one edit.
    Typos,
    // At most a third of the name's length, and at least one; insertions,
    // deletions and substitutions only, so that a swap is two. The BVE 5/6
    // readers' rule.
    ThirdOfLength,
};

// The first of `known` nearest to `name`, if it is near enough by `nearness`.
std::optional<std::string_view> NearestName(std::string_view name, std::span<const std::string_view> known,
                                            Nearness nearness = Nearness::Typos);

// " (did you mean X?)", or nothing when no known name is near `name`.
std::string DidYouMean(std::string_view name, std::span<const std::string_view> known);
// " (did you mean X?)" for a name found by a rule of the reader's own, or nothing.
std::string DidYouMean(std::optional<std::string_view> nearest);

}  // namespace cabatc::text
