// Tables from aligned text: glyph boxes, rows, row merging, bands,
// channels, trimming, agreement and the grid.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

constexpr double size = 10;
constexpr double advance = 5;

// A word of `n` glyphs starting at x on baseline y.
void word(std::vector<GlyphBox>& out, double x, double y, int n = 6, double s = size) {
    for (int i = 0; i < n; ++i) out.push_back({x + i * advance, x + (i + 1) * advance, y, y + s, s});
}

// One table row: a six-glyph word in each of the given columns (x of its left edge).
void table_row(std::vector<GlyphBox>& out, double y, const std::vector<double>& xs) {
    for (double x : xs) word(out, x, y);
}

const std::vector<double> four_columns = {0, 100, 200, 300};

// `rows` table rows of four cells, 20 apart, the first on baseline `top`.
std::vector<GlyphBox> table(int rows, double top = 500, const std::vector<double>& xs = four_columns) {
    std::vector<GlyphBox> out;
    for (int r = 0; r < rows; ++r) table_row(out, top - 20 * r, xs);
    return out;
}

// The grid of table(6): cell words span 0-30, 100-130, 200-230, 300-330;
// the white runs (units 31..99 and so on) centre at 65.5, 165.5, 265.5.
TableGrid six_row_grid() {
    TableGrid g;
    g.columns = {0, 65.5, 165.5, 265.5, 330};
    g.rows = {510, 495, 475, 455, 435, 415, 400};
    g.bbox = {0, 400, 330, 510};
    g.confidence = 0.5;
    g.ruled = false;
    return g;
}

void expect_grid(const TableGrid& got, const TableGrid& want) {
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.bbox, want.bbox);
    EXPECT_EQ(got.confidence, want.confidence);
    EXPECT_EQ(got.ruled, want.ruled);
}

TEST(GlyphBoxes, OneBoxPerGlyphInvisibleOnesIncluded) {
    PageContent content;
    content.font_keys = {"F1"};
    Glyph a;
    a.x = 10, a.y = 20, a.advance = 6, a.size = 12;
    Glyph b = a;
    b.x = 30, b.render_mode = 3;  // invisible
    content.glyphs = {a, b};
    const auto boxes = glyph_boxes(content);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].left, 10);
    EXPECT_EQ(boxes[0].right, 16);
    EXPECT_EQ(boxes[0].baseline, 20);
    EXPECT_EQ(boxes[0].top, 32);
    EXPECT_EQ(boxes[0].size, 12);
    EXPECT_EQ(boxes[1].left, 30);
}

TEST(TextGrid, AlignedTableBecomesAGrid) {
    const auto grids = find_text_grids(table(6));
    ASSERT_EQ(grids.size(), 1u);
    expect_grid(grids[0], six_row_grid());
}

TEST(TextGrid, GlyphOrderDoesNotMatter) {
    // Rows drawn in these orders (0 the top row), and every glyph shuffled.
    const std::vector<std::vector<int>> row_orders = {
        {5, 4, 3, 2, 1, 0},  // from the bottom up
        {3, 4, 5, 0, 1, 2},  // the lower half first
        {4, 5, 2, 3, 0, 1},  // three runs
    };
    std::vector<std::vector<GlyphBox>> orders;
    for (const auto& rows : row_orders) {
        std::vector<GlyphBox>& boxes = orders.emplace_back();
        for (int r : rows) table_row(boxes, 500 - 20 * r, four_columns);
    }
    auto shuffled = table(6);
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    orders.push_back(shuffled);
    for (std::size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE(k);
        const auto grids = find_text_grids(orders[k]);
        ASSERT_EQ(grids.size(), 1u);
        expect_grid(grids[0], six_row_grid());
    }
}

TEST(TextGrid, RowsDrawnInManyRunsGroupAsDrawnInOrder) {
    // A 40-row table running below the origin (negative baselines) whose
    // rows are drawn in `runs` chunks, the lowest chunk first: each chunk
    // is an ascending run of the sort key. Up to 32 runs are merged, more
    // are sorted; every order gives the grid of the rows drawn top down.
    const auto expected = find_text_grids(table(40, 300.3));
    ASSERT_EQ(expected.size(), 1u);
    for (const std::size_t runs : {2u, 31u, 32u, 33u, 40u}) {
        SCOPED_TRACE(runs);
        std::vector<GlyphBox> boxes;
        for (std::size_t chunk = runs; chunk-- > 0;)
            for (std::size_t r = chunk * 40 / runs; r < (chunk + 1) * 40 / runs; ++r)
                table_row(boxes, 300.3 - 20 * double(r), four_columns);
        const auto grids = find_text_grids(boxes);
        ASSERT_EQ(grids.size(), 1u);
        expect_grid(grids[0], expected[0]);
    }
}

TEST(TextGrid, PagesWithoutATable) {
    struct Case {
        const char* name;
        std::vector<GlyphBox> boxes;
    };
    // Five columns, but only four rows.
    const auto four_rows = table(4, 500, {0, 100, 200, 300, 400});
    // Two columns of text: one channel.
    const auto two_columns = table(8, 500, {0, 200});
    // Three channels, one of them narrower than 0.8 x size (7 units < 8).
    const auto narrow = table(6, 500, {0, 100, 200, 237});
    // Cells spread over more than max_column_units.
    const auto wide = table(6, 500, {0, 7000, 14000, 21000});
    // Every row spread over a single long word: no channel.
    std::vector<GlyphBox> prose;
    for (int r = 0; r < 10; ++r) word(prose, 0, 500 - 20 * r, 60);
    const std::vector<Case> cases = {
        {"no glyphs", {}},
        {"four rows", four_rows},
        {"two columns", two_columns},
        {"narrow channel", narrow},
        {"band wider than the unit bound", wide},
        {"prose", prose},
    };
    for (const Case& c : cases) EXPECT_TRUE(find_text_grids(c.boxes).empty()) << c.name;
}

TEST(TextGrid, CellsOnSlightlyDifferentBaselinesMergeIntoOneRow) {
    // Each table row has its left two cells 4 units below the right two:
    // separate rows at first (4 > 0.3 x 10), merged since 4 <= 0.6 x 10 and
    // the halves sit side by side.
    std::vector<GlyphBox> boxes;
    for (int r = 0; r < 6; ++r) {
        table_row(boxes, 500 - 20 * r, {200, 300});
        table_row(boxes, 496 - 20 * r, {0, 100});
    }
    auto grids = find_text_grids(boxes);
    ASSERT_EQ(grids.size(), 1u);
    TableGrid want = six_row_grid();
    // Rows reach down to the lower halves' baselines.
    want.rows = {510, 493, 473, 453, 433, 413, 396};
    want.bbox.y0 = 396;
    expect_grid(grids[0], want);

    // When the halves overlap horizontally they stay separate rows: the rows
    // pair up 4 apart, every pair 16 from the next, which splits them into
    // bands of two.
    boxes.clear();
    for (int r = 0; r < 6; ++r) {
        table_row(boxes, 500 - 20 * r, {0, 200});
        table_row(boxes, 496 - 20 * r, {100, 300});
    }
    EXPECT_TRUE(find_text_grids(boxes).empty());
}

TEST(TextGrid, LargeVerticalGapSplitsBands) {
    // Two tables, 100 apart (more than 2.5 x the 20 pitch): two grids, top first.
    auto boxes = table(6, 500);
    const auto lower = table(6, 300, {0, 120, 240, 360});
    boxes.insert(boxes.end(), lower.begin(), lower.end());
    const auto grids = find_text_grids(boxes);
    ASSERT_EQ(grids.size(), 2u);
    expect_grid(grids[0], six_row_grid());
    EXPECT_EQ(grids[1].columns, (std::vector<double>{0, 75.5, 195.5, 315.5, 390}));
    EXPECT_EQ(grids[1].bbox, (BBox{0, 200, 390, 310}));

    // A band of four rows on its own is discarded, the other one kept.
    boxes = table(6, 500);
    const auto short_band = table(4, 300);
    boxes.insert(boxes.end(), short_band.begin(), short_band.end());
    const auto one = find_text_grids(boxes);
    ASSERT_EQ(one.size(), 1u);
    expect_grid(one[0], six_row_grid());
}

TEST(TextGrid, TrimsTitleAndFooterRowsThatCrossTheChannels) {
    // A title spanning the table's width sits on top, a footer below; both
    // straddle the channels, so the grid starts and ends at the table rows.
    // A title wider than the table leaves its bounds with it: the channels
    // and edges are measured again on the kept rows.
    for (int title_glyphs : {66, 80}) {  // 0..330, 0..400
        auto boxes = table(6);
        word(boxes, 0, 520, title_glyphs);
        word(boxes, 40, 380, 50);  // 40..290
        const auto grids = find_text_grids(boxes);
        ASSERT_EQ(grids.size(), 1u);
        expect_grid(grids[0], six_row_grid());
    }
}

TEST(TextGrid, NeedsMostKeptRowsToCrossAChannel) {
    // Full rows at the top and bottom, and between them rows whose only cell
    // sits in the first column. They are not trimmed (only the edges are),
    // but they do not agree with the channels: with 5 full rows of 10 the
    // share is 0.5 < 0.6, with 6 of 10 it is enough.
    for (int full : {5, 6}) {
        std::vector<GlyphBox> boxes;
        for (int r = 0; r < 10; ++r) {
            const bool is_full = r == 0 || r == 9 || r < full - 1;
            table_row(boxes, 500 - 20 * r, is_full ? four_columns : std::vector<double>{0});
        }
        const auto grids = find_text_grids(boxes);
        EXPECT_EQ(grids.size(), full == 6 ? 1u : 0u) << full << " full rows";
    }
}

TEST(TextGrid, NonFiniteBoxesAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto boxes = table(6);
    boxes.push_back({nan, nan, nan, nan, nan});
    boxes.push_back({10, 20, nan, 510, 10});
    boxes.push_back({-inf, inf, 480, 490, 10});
    boxes.push_back({10, 20, 460, inf, 10});
    boxes.push_back({10, 20, 440, 450, inf});
    const auto grids = find_text_grids(boxes);
    ASSERT_EQ(grids.size(), 1u);
    expect_grid(grids[0], six_row_grid());
    // Drawn in the middle of a row, among glyphs on their baseline.
    auto inside = table(6);
    const auto at = inside.begin() + 24 + 3;  // the second row's fourth glyph
    inside.insert(at, {{-inf, inf, 480, 490, 10}, {10, 20, 480, 490, inf}, {nan, 20, 480, 490, 10}});
    const auto inside_grids = find_text_grids(inside);
    ASSERT_EQ(inside_grids.size(), 1u);
    expect_grid(inside_grids[0], six_row_grid());
}

TEST(TextGrid, LargePagesStayFast) {
    // 200,000 glyphs: a long aligned table plus scattered noise, and a
    // chain of rows that keep merging into one (huge sizes, side by side).
    std::vector<GlyphBox> boxes;
    for (int r = 0; r < 5000; ++r) table_row(boxes, 100000 - 20 * r, four_columns);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(0, 5000), y(0, 100000);
    for (int i = 0; i < 50000; ++i) {
        const double left = x(rng);
        boxes.push_back({left, left + 5, y(rng), 0, 10});
    }
    // Each chain row opens with a small glyph 0.6 below the last one, and
    // two huge glyphs give it a median size that lets it merge.
    for (int k = 0; k < 10000; ++k) {
        const double b = -1000 - 0.6 * k, x0 = 30.0 * k;
        boxes.push_back({x0, x0 + 5, b, b + 1, 1});
        boxes.push_back({x0 + 10, x0 + 15, b - 0.1, b + 1e6, 1e6});
        boxes.push_back({x0 + 20, x0 + 25, b - 0.2, b + 1e6, 1e6});
    }
    const auto start = std::chrono::steady_clock::now();
    (void)find_text_grids(boxes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

// Six lines of four words filling the width 0..330, each line's three gaps
// alike: `gaps` gives each line's gap (10, 30 or 50 units, words of 15, 12
// or 9 glyphs). The gaps of all lines overlap at 75-85, 160-170 and
// 245-255: white channels to the column finder.
std::vector<GlyphBox> justified_lines(const std::vector<double>& gaps) {
    std::vector<GlyphBox> out;
    for (std::size_t r = 0; r < gaps.size(); ++r) {
        const int n = static_cast<int>((330 - 3 * gaps[r]) / 4 / 5);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < n; ++i) {
                const double x = k * (n * 5 + gaps[r]) + i * 5;
                out.push_back({x, x + 5, 500 - 20.0 * r, 510 - 20.0 * r, 10});
            }
        }
    }
    return out;
}

TEST(TextGrid, JustifiedParagraphIsNoTable) {
    // Gaps stretched differently line by line: a justified paragraph.
    EXPECT_TRUE(find_text_grids(justified_lines({30, 50, 10, 30, 50, 10})).empty());
    // Two lines differing is enough when most lines are stretched alike.
    EXPECT_TRUE(find_text_grids(justified_lines({30, 30, 30, 30, 50, 30})).empty());
    // The same gaps on every line: cells set at fixed places, a table.
    const auto grids = find_text_grids(justified_lines({30, 30, 30, 30, 30, 30}));
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].columns.size(), 5u);
}

// Three two-line paragraphs set alike: a full line of four words at
// 0-60, 90-150, 180-240, 270-330, then a short last line `tail` (words as
// {left, right}). The full lines' gaps make three channels; the right two
// run only through the full lines, the short lines stopping before them.
std::vector<GlyphBox> paragraphs_with_tails(const std::vector<std::pair<double, double>>& tail) {
    std::vector<GlyphBox> out;
    auto word = [&](double a, double b, double y) {
        for (double x = a; x + 5 <= b + 1e-9; x += 5) out.push_back({x, x + 5, y, y + 10, 10});
    };
    for (int p = 0; p < 3; ++p) {
        const double y = 500 - 40.0 * p;
        for (int k = 0; k < 4; ++k) word(90.0 * k, 90.0 * k + 60, y);
        for (const auto& [a, b] : tail) word(a, b, y - 20);
    }
    return out;
}

TEST(TextGrid, ChannelsMustHoldInMostRows) {
    // Gaps lining up in half of the rows only: prose, not columns.
    EXPECT_TRUE(find_text_grids(paragraphs_with_tails({{0, 60}, {90, 130}})).empty());
    // The same rows with every channel crossed by the second lines too: a
    // table with its cells set at fixed places.
    const auto grids = find_text_grids(paragraphs_with_tails({{0, 60}, {90, 150}, {180, 200}, {270, 300}}));
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].columns.size(), 5u);
}

}  // namespace
}  // namespace murvo
