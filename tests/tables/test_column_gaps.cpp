// The column channel finder: units, spanning and empty counts, run widths,
// the unit bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

// The definition read literally, one unit at a time: a row spans the units
// from its least left to its greatest right (NaN passed over) and is empty
// at those of them that no glyph's units [unit(left), unit(right)] hold;
// unit(x) is x - left rounded half away from zero, clamped to [0, w], NaN 0.
std::vector<double> reference_gaps(const std::vector<TextRow>& rows, double left, double right,
                                   double min_width) {
    if (rows.empty()) return {};
    const double extent = std::ceil(right - left);
    if (!(extent <= static_cast<double>(max_column_units))) return {};
    const std::uint64_t w = extent < 1 ? 1 : static_cast<std::uint64_t>(extent);
    const auto unit = [&](double x) -> std::uint64_t {
        const double d = x - left;
        if (!(d > 0)) return 0;
        return d >= static_cast<double>(w) ? w : std::min<std::uint64_t>(std::uint64_t(std::round(d)), w);
    };
    std::vector<std::int64_t> spanning(w + 1, 0), blank(w + 1, 0);
    for (const TextRow& r : rows) {
        if (r.glyphs.empty()) continue;
        double lo = r.glyphs.front().left, hi = r.glyphs.front().right;
        for (const GlyphBox& g : r.glyphs) lo = std::fmin(lo, g.left), hi = std::fmax(hi, g.right);
        const std::uint64_t ra = unit(lo), rb = unit(hi);
        if (rb < ra) continue;
        for (std::uint64_t u = ra; u <= rb; ++u) {
            bool covered = false;
            for (const GlyphBox& g : r.glyphs) covered |= unit(g.left) <= u && u <= unit(g.right);
            ++spanning[u];
            blank[u] += covered ? 0 : 1;
        }
    }
    std::vector<double> channels;
    std::uint64_t run = 0;
    const auto n = static_cast<std::int64_t>(rows.size());
    for (std::uint64_t u = 0; u <= w; ++u) {
        if (2 * spanning[u] >= n && 4 * blank[u] >= 3 * spanning[u]) {
            ++run;
            continue;
        }
        if (run > 0 && static_cast<double>(run) >= min_width)
            channels.push_back(left + static_cast<double>(u) - static_cast<double>(run) / 2);
        run = 0;
    }
    if (run > 0 && static_cast<double>(run) >= min_width)
        channels.push_back(left + static_cast<double>(w) - static_cast<double>(run) / 2);
    return channels;
}

TEST(ColumnGaps, AgreeWithTheDefinitionOnRandomBands) {
    // Rows of words (touching, overlapping and zero-width glyphs, gaps of a
    // unit or less between words), drawn left to right, right to left or
    // shuffled, with edges on half units, glyphs that run backwards and
    // coordinates that are not numbers or not finite.
    std::mt19937 random(1412);
    const auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + random() % values.size());
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int band = 0; band < 4000; ++band) {
        const double left = pick({0, 0.5, -0.0, 3.25, -17.5});
        const double width = pick({40, 60.5, 120, 7});
        const int count = 1 + int(random() % 12);
        const int kind = int(random() % 3);
        std::vector<TextRow> rows;
        for (int r = 0; r < count; ++r) {
            TextRow& row = rows.emplace_back();
            double x = left + pick({0, 0.5, 1.5, 10, -2});
            const int words = int(random() % 6);
            for (int w = 0; w < words; ++w) {
                const int glyphs = 1 + int(random() % 5);
                for (int g = 0; g < glyphs; ++g) {
                    const double advance = pick({2, 2.5, 0, 1.25, 0.49});
                    GlyphBox b{x, x + advance, 0, 10, 10};
                    switch (random() % 40) {
                        case 0: b.left = nan; break;
                        case 1: b.right = nan; break;
                        case 2: b.left = -inf; break;
                        case 3: b.right = inf; break;
                        case 4: std::swap(b.left, b.right), b.left += 0.5; break;  // runs backwards
                        case 5: b.right = b.left - 0.2; break;                     // backwards, within a unit
                        case 6: b.left -= 3; break;                                // overlaps the glyph before
                        default: break;
                    }
                    row.glyphs.push_back(b);
                    x += advance - pick({0, 0, 0.5});
                }
                x += pick({0.5, 1, 1.5, 2, 6, 12.5});
            }
            if (kind == 1) std::reverse(row.glyphs.begin(), row.glyphs.end());
            if (kind == 2) std::shuffle(row.glyphs.begin(), row.glyphs.end(), random);
        }
        const double min_width = pick({0.8, 2, 4, 8});
        const double right = left + width;
        ASSERT_EQ(column_gaps(rows, left, right, min_width), reference_gaps(rows, left, right, min_width))
            << "band " << band;
    }
}

}  // namespace
}  // namespace murvo
