/*
 * Checks how group_into_lines cuts placed glyphs into lines: by baseline v from high to low, then
 * by u, with a new line where v falls too far or the rotation changes. A table of small inputs
 * pins the exact groups, and a second test confirms that a glyph's fields come through intact. A
 * random test then compares the flattened lines with a plain sort of the same glyphs. The table
 * and the random test compare glyph indices, so an index has to identify its glyph within one
 * input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <tuple>

#include "core/arabic/lines.hpp"
#include "core/arabic/total_order.hpp"

namespace murvo {
namespace {

// The default size of 10 gives a baseline tolerance of 0.3 * 10 = 3.
LayoutGlyph lg(std::uint32_t index, double u, double v, double size = 10, std::uint8_t rotation = 0) {
    LayoutGlyph g;
    g.index = index;
    g.u = u;
    g.v = v;
    g.size = size;
    g.rotation = rotation;
    return g;
}

// Groups as lists of glyph indices.
std::vector<std::vector<std::uint32_t>> indices(const std::vector<std::vector<LayoutGlyph>>& lines) {
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& line : lines) {
        // An empty line still gets its own list, so it would show up in a failed comparison.
        out.emplace_back();
        for (const auto& g : line) out.back().push_back(g.index);
    }
    return out;
}

using Groups = std::vector<std::vector<std::uint32_t>>;

struct GroupCase {
    const char* what;
    std::vector<LayoutGlyph> glyphs;
    Groups lines;
};

TEST(GroupIntoLines, BaselineToleranceAndOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Inside a line the higher baseline comes first, and u decides only between equal ones: v 10
    // and 10.4 give {1, 0} although glyph 1 has the larger u. The tolerance is the larger of 0.5
    // and 0.3 * size, measured from the line's first glyph. At size 1, v 9.6 joins 10, but 9.2 is
    // 0.8 away and opens a line, though it is only 0.4 from its neighbour.
    const GroupCase cases[] = {
        {"empty", {}, {}},
        {"floor of 0.5 at size 1", {lg(0, 0, 10, 1), lg(1, 5, 10.4, 1)}, {{1, 0}}},
        {"beyond the floor", {lg(0, 0, 10, 1), lg(1, 5, 10.6, 1)}, {{1}, {0}}},
        {"0.3 em at size 10", {lg(0, 0, 10), lg(1, 5, 7.0)}, {{0, 1}}},
        {"past 0.3 em", {lg(0, 0, 10), lg(1, 5, 6.9)}, {{0}, {1}}},
        {"tolerance is the joining glyph's own size", {lg(0, 0, 10, 1), lg(1, 5, 7.5, 10)},
         {{0, 1}}},
        {"reference is the first glyph, never moved",
         {lg(0, 0, 10, 1), lg(1, 5, 9.6, 1), lg(2, 9, 9.2, 1)}, {{0, 1}, {2}}},
        {"top line first, u ascending inside",
         {lg(0, 30, 100), lg(1, 10, 100), lg(2, 20, 200), lg(3, 0, 100.5)},
         {{2}, {3, 1, 0}}},
        {"equal positions keep input order", {lg(4, 5, 10), lg(2, 5, 10), lg(3, 5, 10)},
         {{4, 2, 3}}},
        {"rotation change opens a line each time",
         {lg(0, 0, 10), lg(1, 5, 10, 10, 1), lg(2, 10, 10)}, {{0}, {1}, {2}}},
        {"NaN position stays apart", {lg(0, 0, 10), lg(1, 5, nan), lg(2, 10, 10)},
         {{1}, {0, 2}}},
        {"infinite positions", {lg(0, 0, 10), lg(1, 5, -inf), lg(2, 10, inf)},
         {{2}, {0}, {1}}},
        {"NaN size takes the floor",
         {lg(0, 0, 10, nan), lg(1, 5, 10.4, nan), lg(2, 9, 10.6, nan)}, {{2, 1}, {0}}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indices(group_into_lines(c.glyphs)), c.lines);
    }
}

TEST(GroupIntoLines, GlyphsAreCopiedWhole) {
    // The position and size values differ and are exact in binary, so swapped fields show and
    // EXPECT_EQ needs no tolerance.
    LayoutGlyph g = lg(7, 1.5, 2.5, 3.5, 2);
    g.attached = true;
    auto lines = group_into_lines({g});
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    const LayoutGlyph& out = lines[0][0];
    EXPECT_EQ(out.index, 7u);
    EXPECT_EQ(out.u, 1.5);
    EXPECT_EQ(out.v, 2.5);
    EXPECT_EQ(out.size, 3.5);
    EXPECT_EQ(out.rotation, 2);
    EXPECT_TRUE(out.attached);
}

// The lines, read one after another, hold the glyphs sorted by baseline
// (top first), then u, then input position, in the IEEE total order, however
// the input is cut into runs: one run, a few (an odd and an even number,
// merged; ascending, or descending where lines are painted leftwards), or
// many (sorted outright), with equal keys, -0 beside +0, NaN and
// infinities.
TEST(GroupIntoLines, OrderAgreesWithAFullSortWhateverTheRuns) {
    std::mt19937 rng(20261215);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Plain < cannot order these: NaN compares false with everything, and -0 equals +0.
    const double odd[] = {nan, -nan, inf, -inf, 0.0, -0.0};
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(trial);
        const int lines = 1 + int(rng() % 40);
        const int per_line = 1 + int(rng() % 30);
        // 0: in order; 1: lines shuffled; 2: a few swaps; 3: all; 4: some
        // lines painted leftwards
        const unsigned shuffle = rng() % 5;
        std::vector<LayoutGlyph> glyphs;
        for (int l = 0; l < lines; ++l)
            for (int k = 0; k < per_line; ++k) {
                double u = k * 5.0 + (rng() % 3 == 0 ? 0 : 0.5);
                // Rows lie 12 apart and the jitter is at most 0.2, well within the tolerance of 3.
                // A glyph at 776.2 still sorts ahead of those at 776 whatever its u, which can
                // break an ascending run.
                double v = 800 - l * 12.0 + (rng() % 5 == 0 ? 0.1 * (rng() % 3) : 0);
                if (rng() % 50 == 0) u = odd[rng() % 6];
                if (rng() % 80 == 0) v = odd[rng() % 6];
                if (rng() % 10 == 0 && !glyphs.empty()) u = glyphs.back().u;  // equal keys
                glyphs.push_back(lg(0, u, v));
            }
        if (shuffle == 1) {
            std::vector<std::vector<LayoutGlyph>> by_line;
            for (int l = 0; l < lines; ++l)
                by_line.emplace_back(glyphs.begin() + l * per_line, glyphs.begin() + (l + 1) * per_line);
            std::shuffle(by_line.begin(), by_line.end(), rng);
            glyphs.clear();
            for (auto& line : by_line) glyphs.insert(glyphs.end(), line.begin(), line.end());
        } else if (shuffle == 2) {
            for (int s = 0, n = int(rng() % 6); s < n; ++s)
                std::swap(glyphs[rng() % glyphs.size()], glyphs[rng() % glyphs.size()]);
        } else if (shuffle == 3) {
            std::shuffle(glyphs.begin(), glyphs.end(), rng);
        } else if (shuffle == 4) {
            for (int l = 0; l < lines; ++l)
                if (rng() % 4 != 0)
                    std::reverse(glyphs.begin() + l * per_line, glyphs.begin() + (l + 1) * per_line);
        }
        // Numbered only after the reordering above, so that an index is the glyph's input
        // position, the last sort key below.
        for (std::uint32_t i = 0; i < glyphs.size(); ++i) glyphs[i].index = i;

        std::vector<std::uint32_t> expected(glyphs.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
        // The position i ends the key, so no two keys are equal and the unstable std::sort has
        // just one possible result.
        std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto key = [&](std::uint32_t i) {
                return std::tuple(total_order_key_desc(glyphs[i].v), total_order_key(glyphs[i].u), i);
            };
            return key(a) < key(b);
        });
        std::vector<std::uint32_t> got;
        // Flattening drops the line breaks, so this test checks order alone; the table above
        // checks where lines split.
        for (const auto& line : indices(group_into_lines(glyphs))) got.insert(got.end(), line.begin(), line.end());
        ASSERT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace murvo
