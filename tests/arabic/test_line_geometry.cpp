#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/arabic/line_geometry.hpp"

namespace murvo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Glyph glyph_at(double x, double y, double size, double advance) {
    Glyph g;
    g.x = x;
    g.y = y;
    g.size = size;
    g.advance = advance;
    return g;
}

// Each glyph gives (x, y - 0.25 size), (x, y + 0.75 size) and its advance
// end; a NaN coordinate drops out of the box wherever it stands.
TEST(LineBBox, NaNCoordinatesArePassedOver) {
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        BBox want;
    };
    const Case cases[] = {
        {"plain", {glyph_at(10, 100, 8, 5), glyph_at(20, 101, 8, 4)}, {10, 98, 24, 107}},
        {"nan x first", {glyph_at(nan, 100, 8, 5), glyph_at(20, 101, 8, 4)}, {20, 98, 24, 107}},
        {"nan x last", {glyph_at(20, 101, 8, 4), glyph_at(nan, 100, 8, 5)}, {20, 98, 24, 107}},
        {"nan y first", {glyph_at(10, nan, 8, 5), glyph_at(20, 101, 8, 4)}, {10, 99, 24, 107}},
        {"nan size", {glyph_at(10, 100, nan, 5), glyph_at(20, 200, 8, 4)}, {10, 100, 24, 206}},
        {"nan advance", {glyph_at(10, 100, 8, nan)}, {10, 98, 10, 106}},
        {"all nan", {glyph_at(nan, nan, 8, 5)}, {0, 0, 0, 0}},
        {"none", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PageContent content;
        content.glyphs = c.glyphs;
        std::vector<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < c.glyphs.size(); ++i) indices.push_back(i);
        const BBox b = line_bbox(content, indices);
        EXPECT_DOUBLE_EQ(b.x0, c.want.x0) << c.name;
        EXPECT_DOUBLE_EQ(b.y0, c.want.y0) << c.name;
        EXPECT_DOUBLE_EQ(b.x1, c.want.x1) << c.name;
        EXPECT_DOUBLE_EQ(b.y1, c.want.y1) << c.name;
    }
}

}  // namespace
}  // namespace murvo
