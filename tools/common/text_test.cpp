// The tools' UTF-8 rule, which the encodings, the BVE 5/6 text and the
// drive's outputs all measure by: every malformed sequence is found, and
// every sound one is taken whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "common/text.h"

namespace cabatc::text {
namespace {

struct Utf8Case {
    const char* name;
    std::string_view text;
    size_t length;  // of the character at 0
    friend void PrintTo(const Utf8Case& row, std::ostream* os) { *os << row.name; }
};

class Utf8LengthRule : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8LengthRule, MeasuresTheCharacterOrRejectsIt) {
    const Utf8Case& row = GetParam();
    EXPECT_EQ(Utf8Length(row.text, 0), row.length);
    EXPECT_EQ(IsUtf8(row.text), row.length == row.text.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Text, Utf8LengthRule,
    testing::Values(Utf8Case{"Ascii", "A", 1}, Utf8Case{"TwoBytes", "\xC3\xA9", 2},
                    Utf8Case{"ThreeBytes", "\xE3\x80\x80", 3}, Utf8Case{"FourBytes", "\xF0\x9F\x9A\x83", 4},
                    Utf8Case{"LastScalar", "\xF4\x8F\xBF\xBF", 4}, Utf8Case{"PastLastScalar", "\xF4\x90\x80\x80", 0},
                    Utf8Case{"OverlongTwo", "\xC0\xAF", 0}, Utf8Case{"OverlongThree", "\xE0\x9F\xBF", 0},
                    Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", 0}, Utf8Case{"Surrogate", "\xED\xA0\x80", 0},
                    Utf8Case{"LoneContinuation", "\x80", 0}, Utf8Case{"Cut", "\xE3\x80", 0},
                    Utf8Case{"BadContinuation", "\xE3\x41\x80", 0}, Utf8Case{"Empty", "", 0}),
    [](const testing::TestParamInfo<Utf8Case>& row) { return row.param.name; });
// clang-format on

TEST(Printable, EscapesControlsAndReplacesWhatIsNoUtf8) {
    EXPECT_EQ(Printable("a\nb\x01\xC3\xA9\xFF", true), "a\\nb\\x01\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(Printable("a\nb\xFF", false), "a\nb\xEF\xBF\xBD");
    EXPECT_EQ(Printable(std::string("a\nb\x7F")), "a?b?");
}

// The limits' messages name them in the unit that they were set in.
TEST(Size, NamesTheLargestWholeUnit) {
    EXPECT_EQ(Size(size_t{64} << 20U), "64 MiB");
    EXPECT_EQ(Size(size_t{256} << 10U), "256 KiB");
    EXPECT_EQ(Size((size_t{1} << 20U) + 1), "1048577 bytes");
    EXPECT_EQ(Size(0), "0 bytes");
}

}  // namespace
}  // namespace cabatc::text
