// Grouping glyph boxes into rows, against a literal reading of its
// definition (a stable sort by baseline, then one pass) over random pages:
// lines drawn in runs, top down, bottom up and shuffled, baselines a hair
// either side of the row bounds, +0 and -0, and boxes that are not finite;
// and each row's extent against its glyphs' in order.
// The median size of rows against a sort of all their sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/tables/float_order.hpp"
#include "core/tables/text_rows.hpp"

namespace murvo {
namespace {

bool finite(const GlyphBox& b) {
    return std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.baseline) && std::isfinite(b.top) &&
           std::isfinite(b.size);
}

std::vector<TextRow> reference_rows(const std::vector<GlyphBox>& boxes) {
    std::vector<GlyphBox> sorted;
    for (const GlyphBox& b : boxes)
        if (finite(b)) sorted.push_back(b);
    // Highest baseline first in the IEEE total order (+0 above -0).
    std::stable_sort(sorted.begin(), sorted.end(), [](const GlyphBox& a, const GlyphBox& b) {
        return tables::total_order_key(a.baseline) > tables::total_order_key(b.baseline);
    });
    std::vector<TextRow> rows;
    for (std::size_t s = 0; s < sorted.size();) {
        const GlyphBox& opener = sorted[s];
        TextRow row;
        row.anchor = opener.baseline, row.top = opener.top, row.bottom = opener.baseline;
        row.glyphs.push_back(opener);
        std::size_t t = s + 1;
        for (; t < sorted.size(); ++t) {
            const GlyphBox& b = sorted[t];
            if (!(std::fabs(opener.baseline - b.baseline) <= std::max(0.3 * b.size, 0.5))) break;
            row.glyphs.push_back(b);
            row.top = std::max(row.top, b.top);
            row.bottom = std::min(row.bottom, b.baseline);
        }
        rows.push_back(std::move(row));
        s = t;
    }
    return rows;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_box(const GlyphBox& a, const GlyphBox& b) {
    return same_bits(a.left, b.left) && same_bits(a.right, b.right) && same_bits(a.baseline, b.baseline) &&
           same_bits(a.top, b.top) && same_bits(a.size, b.size);
}

std::string compare(const std::vector<TextRow>& got, const std::vector<TextRow>& want) {
    if (got.size() != want.size())
        return "row count " + std::to_string(got.size()) + " != " + std::to_string(want.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
        const TextRow& g = got[r];
        const TextRow& w = want[r];
        if (!same_bits(g.anchor, w.anchor) || !same_bits(g.top, w.top) || !same_bits(g.bottom, w.bottom))
            return "row " + std::to_string(r) + " anchor/top/bottom";
        if (g.glyphs.size() != w.glyphs.size()) return "row " + std::to_string(r) + " length";
        for (std::size_t k = 0; k < g.glyphs.size(); ++k)
            if (!same_box(g.glyphs[k], w.glyphs[k]))
                return "row " + std::to_string(r) + " glyph " + std::to_string(k);
    }
    return "";
}

TEST(TextRows, AgreeWithTheDefinitionOnRandomPages) {
    std::mt19937 random(20261214);
    const auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + random() % values.size());
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int page = 0; page < 3000; ++page) {
        // Some pages long enough that a scattered order is radix sorted.
        const int lines = page % 50 == 0 ? 300 + int(random() % 200) : 1 + int(random() % 50);
        const double pitch = pick({12, 0.6, 1.5, 0.5, 3.0});
        // Lines as runs of boxes: each line's baseline, then a few words on
        // it, some on a baseline a hair off the line's.
        std::vector<std::vector<GlyphBox>> drawn(static_cast<std::size_t>(lines));
        for (int l = 0; l < lines; ++l) {
            double y = 700 - pitch * l;
            if (random() % 10 == 0) y = pick({0.0, -0.0});
            const int words = 1 + int(random() % 5);
            double x = 0;
            for (int w = 0; w < words; ++w) {
                double base = y;
                const double size = pick({10, 10, 10, 1, 0.1, 0, 12, -3});
                if (random() % 4 == 0)
                    base = y + pick({0.5, -0.5, 0.5 + 1e-13, -0.5 - 1e-13, 0.3 * size, -0.3 * size,
                                     0.3 * size + 1e-12, 2.9, -0.0});
                const int glyphs = 1 + int(random() % 8);
                for (int g = 0; g < glyphs; ++g, x += 5) {
                    GlyphBox b{x, x + 5, base, base + size, size};
                    switch (random() % 60) {
                        case 0: b.left = nan; break;
                        case 1: b.top = inf; break;
                        case 2: b.size = -inf; break;
                        case 3: b.baseline = nan; break;
                        case 4: b.right = b.left - 3; break;  // runs backwards: still a box
                        case 5: b.left = pick({0.0, -0.0}), b.right = pick({0.0, -0.0}); break;
                        case 6: b.left = pick({1.7e308, -1.7e308}), b.right = 1.7e308; break;  // sums overflow
                        default: break;
                    }
                    drawn[static_cast<std::size_t>(l)].push_back(b);
                }
                x += 7;
            }
        }
        // Lines in order, bottom up, in runs (many, to go past the merged
        // runs), or every box shuffled.
        std::vector<std::size_t> order(static_cast<std::size_t>(lines));
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const int how = int(random() % 4);
        if (how == 1) std::reverse(order.begin(), order.end());
        if (how == 2) std::shuffle(order.begin(), order.end(), random);
        std::vector<GlyphBox> boxes;
        for (std::size_t l : order) boxes.insert(boxes.end(), drawn[l].begin(), drawn[l].end());
        if (how == 3) std::shuffle(boxes.begin(), boxes.end(), random);
        std::vector<tables::RowExtent> extents;
        const std::vector<TextRow> rows = tables::group_rows(boxes, extents);
        const std::vector<TextRow> want = reference_rows(boxes);
        ASSERT_EQ(compare(rows, want), "") << "page " << page << " order " << how;
        ASSERT_EQ(compare(tables::group_rows(boxes), want), "") << "page " << page << " order " << how;
        ASSERT_EQ(extents.size(), want.size());
        for (std::size_t r = 0; r < want.size(); ++r) {
            // The row's glyphs in order, from the first.
            double left = want[r].glyphs.front().left, right = want[r].glyphs.front().right;
            for (const GlyphBox& g : want[r].glyphs) left = std::min(left, g.left), right = std::max(right, g.right);
            ASSERT_TRUE(same_bits(extents[r].left, left) && same_bits(extents[r].right, right))
                << "page " << page << " order " << how << " row " << r;
        }
    }
}

TEST(TextRows, RowBoundsInsideAndOutside) {
    // An opener at 100 and one box below it on each page: whether the box
    // joins follows |100 - baseline| <= max(0.3 size, 0.5).
    struct Case {
        double baseline, size;
        bool joins;
    } cases[] = {
        {99.5, 1, true},  {99.5 - 1e-13, 1, false}, {97, 10, true},   {97 - 1e-13, 10, false},
        {100, 0, true},   {100, -5, true},          {99.6, -5, true}, {99.4, -5, false},
    };
    for (const Case& c : cases) {
        // The lower box drawn right after the opener, and in its own run.
        for (bool apart : {false, true}) {
            std::vector<GlyphBox> boxes = {{0, 5, 100, 110, 10}, {5, 10, c.baseline, c.baseline + 1, c.size}};
            if (apart) boxes.insert(boxes.begin() + 1, GlyphBox{0, 5, std::nan(""), 0, 10});
            const auto rows = tables::group_rows(boxes);
            EXPECT_EQ(rows.size() == 1, c.joins) << c.baseline << " " << c.size << " " << apart;
            EXPECT_EQ(compare(rows, reference_rows(boxes)), "");
        }
    }
}

TEST(TextRows, MedianSizeIsTheUpperMedianOfAllSizes) {
    // Rows of sizes in runs (a paragraph in one size, a heading in
    // another, words set apart), runs of one glyph throughout (many short
    // runs: measured whole), +0 and -0, empty rows and no glyphs at all.
    std::mt19937 random(77);
    std::vector<std::pair<double, std::size_t>> runs;
    std::vector<double> scratch;
    for (int band = 0; band < 3000; ++band) {
        const int count = int(random() % 12);
        const bool scattered = random() % 4 == 0;
        const double sizes[] = {10, 12, 9.5, 0.0, -0.0, 1e-300, 10.000000000000002, -4};
        std::vector<TextRow> rows(static_cast<std::size_t>(count));
        std::vector<double> all;
        for (TextRow& row : rows) {
            const int glyphs = int(random() % (scattered ? 90 : 40));
            double size = sizes[random() % 8];
            for (int g = 0; g < glyphs; ++g) {
                if (scattered || random() % 15 == 0) size = sizes[random() % 8];
                row.glyphs.push_back({0, 1, 0, size, size});
                all.push_back(size);
            }
        }
        std::sort(all.begin(), all.end());
        const double want = all.empty() ? 8.0 : all[all.size() / 2];
        EXPECT_EQ(tables::median_size(rows, 8.0, runs, scratch), want) << "band " << band;
    }
}

}  // namespace
}  // namespace murvo
