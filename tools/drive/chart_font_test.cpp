// The chart draws a route's names in the font that has their characters:
// a Japanese name with the glyphs of a font that has them, not as boxes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drive/chart_font.h"
#include "drive/chart_painter.h"

namespace cabatc::drive::paint {
namespace {

class ChartNames : public testing::TestWithParam<const char*> {};

// The glyphs of the face that the painter drew the name with: none of them
// the missing glyph, 0, which a font gives for a character it lacks.
TEST_P(ChartNames, AreDrawnWithAFontThatHasTheirGlyphs) {
    const std::string name = GetParam();
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 60), &cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    Painter painter(cr.get());
    EXPECT_GT(painter.Text(name, 10, 40, 20, 0.0, true), 0.0);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    ASSERT_EQ(cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr.get()), 0, 0, name.c_str(), -1, &glyphs, &count,
                                               nullptr, nullptr, nullptr),
              CAIRO_STATUS_SUCCESS);
    std::vector<unsigned long> indexes(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < indexes.size(); ++i) {
        indexes[i] = glyphs[i].index;
    }
    cairo_glyph_free(glyphs);
    EXPECT_FALSE(indexes.empty());
    for (const unsigned long index : indexes) {
        EXPECT_NE(index, 0UL) << name << " in " << FamilyFor(name);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Chart, ChartNames,
                         testing::Values("\xE6\x9D\xB1\xE9\x96\x80",  // 東門
                                         "\xE6\xB5\x9C\xE6\x9D\xBE\xE5\x8E\x9F\xE9\x80\x9A\xE9\x81\x8E",  // 浜松原通過
                                         "\xE3\x81\xBF\xE3\x81\xAA\xE3\x81\xA8 7000\xE5\xBD\xA2",  // みなと 7000形
                                         "D\xC3\xB6rnberg", "Ashford"));
// clang-format on

// Latin text keeps the chart's own family.
TEST(ChartFonts, LatinTextKeepsTheChartsFamily) {
    EXPECT_EQ(FamilyFor("speed (km/h)"), ChartFamily);
    EXPECT_EQ(FamilyFor("D\xC3\xB6rnberg"), ChartFamily);
}

}  // namespace
}  // namespace cabatc::drive::paint
