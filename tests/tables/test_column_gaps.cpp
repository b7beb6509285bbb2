// The column channel finder: units, spanning and empty counts, run widths,
// the unit bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

GlyphBox glyph(double left, double right, double baseline = 0, double size = 10) {
    return {left, right, baseline, baseline + size, size};
}

TextRow row(std::vector<GlyphBox> glyphs) {
    TextRow r;
    r.glyphs = std::move(glyphs);
    return r;
}

std::vector<TextRow> repeat(const TextRow& r, int n) { return std::vector<TextRow>(n, r); }

TEST(ColumnGaps, FindsChannelsWhereRowsAreEmpty) {
    // Units 0..10 and 20..30 are covered, 11..19 empty: a run of 9 ending
    // before unit 20, so the channel sits at 20 - 9 / 2.
    const TextRow two_cells = row({glyph(0, 10), glyph(20, 30)});
    const TextRow three_cells = row({glyph(0, 10), glyph(20, 30), glyph(40, 50)});
    struct Case {
        const char* name;
        std::vector<TextRow> rows;
        double left, right, min_width;
        std::vector<double> expected;
    };
    std::vector<TextRow> one_spans = {two_cells, row({glyph(0, 10)}), row({glyph(0, 10)})};
    std::vector<TextRow> half_filled = repeat(two_cells, 2);
    for (int i = 0; i < 2; ++i) half_filled.push_back(row({glyph(0, 30)}));
    std::vector<TextRow> quarter_filled = repeat(two_cells, 3);
    quarter_filled.push_back(row({glyph(0, 30)}));
    std::vector<TextRow> with_empty_rows = repeat(two_cells, 2);
    with_empty_rows.push_back(row({}));
    std::vector<TextRow> mostly_empty_rows = {two_cells, row({}), row({})};
    const std::vector<Case> cases = {
        {"one gap", repeat(two_cells, 3), 0, 30, 0.8, {15.5}},
        {"two gaps", repeat(three_cells, 3), 0, 50, 0.8, {15.5, 35.5}},
        {"glyphs drawn right to left", repeat(row({glyph(40, 50), glyph(20, 30), glyph(20, 30), glyph(0, 10)}), 3),
         0, 50, 0.8, {15.5, 35.5}},
        {"glyphs in no order", repeat(row({glyph(20, 30), glyph(40, 50), glyph(0, 10)}), 3), 0, 50, 0.8, {15.5, 35.5}},
        // Units 11 and 21 are empty, one unit each; units 10 and 11 adjoin.
        {"one empty unit", repeat(row({glyph(0, 10), glyph(12, 20), glyph(22, 30)}), 3), 0, 30, 0.8, {11.5, 21.5}},
        {"one empty unit, right to left", repeat(row({glyph(22, 30), glyph(12, 20), glyph(0, 10)}), 3), 0, 30, 0.8,
         {11.5, 21.5}},
        {"adjoining units", repeat(row({glyph(0, 10), glyph(11, 20), glyph(22, 30)}), 3), 0, 30, 0.8, {21.5}},
        {"adjoining units, right to left", repeat(row({glyph(22, 30), glyph(11, 20), glyph(0, 10)}), 3), 0, 30, 0.8,
         {21.5}},
        {"shifted origin", repeat(row({glyph(100, 110), glyph(120, 130)}), 2), 100, 130, 0.8, {115.5}},
        {"run exactly min_width", repeat(two_cells, 3), 0, 30, 9, {15.5}},
        {"run narrower than min_width", repeat(two_cells, 3), 0, 30, 9.5, {}},
        {"spanned by fewer than half the rows", one_spans, 0, 30, 0.8, {}},
        {"half the spanning rows cover it", half_filled, 0, 30, 0.8, {}},
        {"a quarter of the spanning rows cover it", quarter_filled, 0, 30, 0.8, {15.5}},
        {"glyph-less rows count as rows", with_empty_rows, 0, 30, 0.8, {15.5}},
        {"too few rows span it", mostly_empty_rows, 0, 30, 0.8, {}},
        {"no rows", {}, 0, 30, 0.8, {}},
        // Half units round away from zero: 10.5 -> 11, 19.5 -> 20, leaving 12..19.
        {"rounding", repeat(row({glyph(0, 10.5), glyph(19.5, 30)}), 3), 0, 30, 0.8, {16}},
        // The largest double below a half rounds down (adding a half first
        // would round it up): unit 0 is covered, 1..19 empty.
        {"just under a half", repeat(row({glyph(0, 0.49999999999999994), glyph(20, 30)}), 3), 0, 30, 0.8, {10.5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_gaps(c.rows, c.left, c.right, c.min_width), c.expected) << c.name;
}

TEST(ColumnGaps, BoundsTheUnitGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double w = static_cast<double>(max_column_units);
    // A band exactly max_column_units wide is measured; one unit wider is not.
    const auto at_limit = repeat(row({glyph(0, 10), glyph(w - 10, w)}), 3);
    EXPECT_EQ(column_gaps(at_limit, 0, w, 0.8).size(), 1u);
    const auto over = repeat(row({glyph(0, 10), glyph(w - 9, w + 1)}), 3);
    EXPECT_TRUE(column_gaps(over, 0, w + 1, 0.8).empty());
    EXPECT_TRUE(column_gaps(over, 0, w + 0.5, 0.8).empty());  // ceil makes it 20001

    const auto rows = repeat(row({glyph(0, 10), glyph(20, 30)}), 3);
    EXPECT_TRUE(column_gaps(rows, 0, nan, 0.8).empty());
    EXPECT_TRUE(column_gaps(rows, nan, 30, 0.8).empty());
    EXPECT_TRUE(column_gaps(rows, -inf, 30, 0.8).empty());
    EXPECT_TRUE(column_gaps(rows, 0, 1e300, 0.8).empty());
    // right < left: a grid of one unit, nothing to find, nothing to break.
    EXPECT_TRUE(column_gaps(rows, 30, 0, 0.8).empty());

    // Glyphs with NaN edges or far outside the band are clamped, not trusted.
    std::vector<TextRow> odd = repeat(row({glyph(0, 10), glyph(20, 30)}), 3);
    odd.push_back(row({glyph(nan, nan), glyph(-1e300, -1e299), glyph(1e300, 1e301)}));
    EXPECT_NO_FATAL_FAILURE(column_gaps(odd, 0, 30, 0.8));
}

TEST(ColumnGaps, CostFollowsGlyphsNotTheirWidth) {
    // 2,000 rows of 50 glyphs each as wide as the band: one row at a time
    // marking every unit would take 2e9 steps.
    const double w = static_cast<double>(max_column_units);
    std::vector<GlyphBox> glyphs;
    for (int i = 0; i < 50; ++i) glyphs.push_back(glyph(0, w));
    const auto rows = repeat(row(glyphs), 2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(column_gaps(rows, 0, w, 0.8).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace murvo
