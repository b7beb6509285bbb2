// The row trimming test (clean and spread) against a literal reading of
// its definition, over many small random rows with touching, overlapping
// and zero-width glyphs and channels on glyph edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/tables/row_fit.hpp"

namespace murvo {
namespace {

// Literal reading of the clean rule, slow but plain: a channel is tested only if some glyph starts
// left of it and some glyph ends right of it. Channels beyond the row's text are skipped, so a row
// can be clean with no channel tested at all.
bool clean_reference(const TextRow& row, const std::vector<double>& channels, double min_width) {
    for (double v : channels) {
        bool has_left = false, has_right = false;
        for (const GlyphBox& g : row.glyphs) has_left |= g.left < v, has_right |= g.right > v;
        if (!has_left || !has_right) continue;
        double next_left = INFINITY, prev_right = -INFINITY;
        for (const GlyphBox& g : row.glyphs) {
            // Strict on both sides, so a glyph that merely ends or starts at the channel does not
            // straddle it; the gap test below deals with it.
            if (g.left < v && v < g.right) return false;
            if (g.left >= v) next_left = std::min(next_left, g.left);
            // A zero-width glyph exactly on the channel passes both tests and closes the gap: with
            // glyphs 0..10, 15..15 and 20..30 and a channel at 15, both edges become 15 and the
            // gap is 0.
            if (g.right <= v) prev_right = std::max(prev_right, g.right);
        }
        if (!(next_left - prev_right >= min_width)) return false;
    }
    return true;
}

// The channels must be ascending: n of them cut the row into n + 1 slots, the outer two unbounded.
// At least 40% must hold a glyph, so of four slots (threshold 1.6) one is too few and two are
// enough.
bool spread_reference(const TextRow& row, const std::vector<double>& channels) {
    const std::size_t slots = channels.size() + 1;
    std::size_t occupied = 0;
    for (std::size_t j = 0; j < slots; ++j) {
        const double lo = j == 0 ? -INFINITY : channels[j - 1];
        const double hi = j == channels.size() ? INFINITY : channels[j];
        // A glyph crossing a channel fills the slots on both sides, while a zero-width glyph
        // exactly on a channel fills neither.
        for (const GlyphBox& g : row.glyphs)
            if (g.left < hi && g.right > lo) {
                ++occupied;
                break;
            }
    }
    return static_cast<double>(occupied) >= 0.4 * static_cast<double>(slots);
}

std::string describe(const TextRow& row, const std::vector<double>& channels, double min_width) {
    std::string s = ": glyphs";
    for (const GlyphBox& g : row.glyphs) s += " [" + std::to_string(g.left) + ", " + std::to_string(g.right) + "]";
    s += " channels";
    for (double v : channels) s += " " + std::to_string(v);
    return s + " min_width " + std::to_string(min_width);
}

TEST(RowFit, AgreesWithTheDefinitionOnRandomRows) {
    std::mt19937 rng(12345);
    // Multiples of 0.5 from 0 to hi are exact in a double, so glyph edges and channels often
    // coincide and the equality cases are really reached.
    auto half_units = [&](int hi) { return std::uniform_int_distribution<int>(0, 2 * hi)(rng) / 2.0; };
    // One object serves all trials, so a result that depended on an earlier call would show up as
    // a mismatch.
    tables::RowFit fit;
    for (int trial = 0; trial < 20000; ++trial) {
        TextRow row;
        const int glyphs = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < glyphs; ++i) {
            const double left = half_units(20);
            const double width = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 0 : half_units(4);
            row.glyphs.push_back({left, left + width, 0, 10, 10});
        }
        std::vector<double> channels;
        const int count = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int i = 0; i < count; ++i) channels.push_back(half_units(24));
        // Sorted and without duplicates, as the slots of spread_reference need.
        std::sort(channels.begin(), channels.end());
        channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
        // Gaps are multiples of 0.5, so 1, 2 and 3.5 can be met exactly, while 0.8 falls between
        // two possible gaps.
        const double min_width = std::vector<double>{0.8, 1, 2, 3.5}[trial % 4];

        const bool clean = clean_reference(row, channels, min_width);
        const bool spread = spread_reference(row, channels);
        // (The message is only built when an assertion fails.)
        ASSERT_EQ(fit.clean(row, channels, min_width), clean) << describe(row, channels, min_width);
        ASSERT_EQ(fit.spread(row, channels), spread) << describe(row, channels, min_width);
        ASSERT_EQ(fit.fits(row, channels, min_width), clean && spread)
            << describe(row, channels, min_width);
    }
}

TEST(RowFit, NamedCases) {
    auto g = [](double l, double r) { return GlyphBox{l, r, 0, 10, 10}; };
    struct Case {
        const char* name;
        std::vector<GlyphBox> glyphs;
        std::vector<double> channels;
        bool clean, spread;
    };
    const std::vector<Case> cases = {
        {"cells in every slot", {g(0, 10), g(20, 30), g(40, 50)}, {15, 35}, true, true},
        {"glyph straddles a channel", {g(0, 18), g(20, 30), g(40, 50)}, {15, 35}, false, true},
        {"white space narrower than min_width", {g(0, 14), g(16, 30), g(40, 50)}, {15, 35}, false, true},
        {"channel outside the row is not checked", {g(0, 14), g(16, 30)}, {40, 60}, true, false},
        {"zero-width glyph on the channel", {g(0, 10), g(15, 15), g(20, 30)}, {15}, false, true},
        {"glyphs touching at the channel", {g(0, 15), g(15, 30)}, {15}, false, true},
        {"one slot of four", {g(0, 10)}, {15, 35, 55}, true, false},
        {"two slots of four", {g(0, 10), g(20, 30)}, {15, 35, 55}, true, true},
    };
    tables::RowFit fit;
    for (const Case& c : cases) {
        TextRow row;
        row.glyphs = c.glyphs;
        // With a minimum of 3, the gap from 14 to 16 around channel 15 is too narrow.
        EXPECT_EQ(fit.clean(row, c.channels, 3), c.clean) << c.name;
        EXPECT_EQ(fit.spread(row, c.channels), c.spread) << c.name;
    }
}

}  // namespace
}  // namespace murvo
