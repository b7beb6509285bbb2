// Ruled grids from ruling segments: classification, merging, stacking,
// column and row rules, confidence, and hostile rulings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

RulingSegment hrule(double y, double x0, double x1) { return {x0, y, x1, y}; }
RulingSegment vrule(double x, double y0, double y1) { return {x, y0, x, y1}; }

// A box of full-width horizontal rules at `ys` and full-height vertical rules at `xs`.
std::vector<RulingSegment> box(const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<RulingSegment> s;
    for (double y : ys) s.push_back(hrule(y, xs.front(), xs.back()));
    for (double x : xs) s.push_back(vrule(x, ys.front(), ys.back()));
    return s;
}

TEST(RuledGrid, FullyDrawnBoxIsOneGridWithConfidenceOne) {
    const auto grids = find_ruled_grids(box({10, 60, 110}, {100, 130, 160}));
    ASSERT_EQ(grids.size(), 1u);
    const TableGrid& g = grids[0];
    EXPECT_TRUE(g.ruled);
    EXPECT_EQ(g.columns, (std::vector<double>{10, 60, 110}));
    EXPECT_EQ(g.rows, (std::vector<double>{160, 130, 100}));  // top first
    EXPECT_EQ(g.bbox, (BBox{10, 100, 110, 160}));
    EXPECT_DOUBLE_EQ(g.confidence, 1.0);
    const std::pair<double, double> full{100, 160};
    EXPECT_EQ(g.column_extents, (std::vector<std::pair<double, double>>{full, full, full}));
}

TEST(RuledGrid, RowLeftOpenUnderTheColumnRulesIsARow) {
    // Row rules at 100, 130 and 160; the column rules at 10, 60 and 110 run
    // from `low[k]` to `high[k]`.
    struct Case {
        std::vector<double> low, high, rows;
    };
    const Case cases[] = {
        // The last row's bottom is not drawn: the rules' ends bound it.
        {{70, 70.5, 69.5}, {160, 160, 160}, {160, 130, 100, 70}},
        // Nor the first row's top.
        {{100, 100, 100}, {190, 190, 190}, {190, 160, 130, 100}},
        // Only the outer rules run on; the inner one stops at the row rule.
        {{70, 100, 70}, {160, 160, 160}, {160, 130, 100, 70}},
        // Rules overshooting by a hair, or by more than two rows, or not
        // all alike (the inner one ending elsewhere, the outer ones apart):
        // no row of its own.
        {{98, 98, 98}, {160, 160, 160}, {160, 130, 100}},
        {{30, 30, 30}, {160, 160, 160}, {160, 130, 100}},
        {{70, 85, 70}, {160, 160, 160}, {160, 130, 100}},
        {{70, 100, 85}, {160, 160, 160}, {160, 130, 100}},
    };
    for (const Case& c : cases) {
        std::vector<RulingSegment> s;
        for (double y : {100.0, 130.0, 160.0}) s.push_back(hrule(y, 10, 110));
        const double xs[] = {10, 60, 110};
        for (std::size_t k = 0; k < 3; ++k) s.push_back(vrule(xs[k], c.low[k], c.high[k]));
        const auto grids = find_ruled_grids(s);
        ASSERT_EQ(grids.size(), 1u);
        EXPECT_EQ(grids[0].rows, c.rows) << c.low[0] << " " << c.high[0];
        EXPECT_EQ(grids[0].bbox.y0, c.rows.back());
        EXPECT_EQ(grids[0].bbox.y1, c.rows.front());
        EXPECT_EQ(grids[0].row_cover.size(), grids[0].rows.size());
    }
}

TEST(RuledGrid, CoverSaysWhereEachBoundaryIsDrawn) {
    // A 3 x 3 grid drawn cell side by cell side, as producers draw it, with
    // the inner column rule at x = 50 broken off in the top row and with a
    // short gap in the bottom row, and the row rule at y = 40 missing over
    // the last column.
    std::vector<RulingSegment> s;
    for (double y : {0.0, 80.0, 120.0}) s.push_back(hrule(y, 0, 120));
    s.push_back(hrule(40, 0, 40));
    s.push_back(hrule(40, 40, 80));  // touches the piece before it: one stretch
    for (double x : {0.0, 120.0}) s.push_back(vrule(x, 0, 120));
    s.push_back(vrule(50, 42, 80));
    s.push_back(vrule(50.5, 0, 18));  // merged into the rule at x = 50
    s.push_back(vrule(50, 22, 40));
    s.push_back(vrule(90, 0, 120));
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    const TableGrid& g = grids[0];
    ASSERT_EQ(g.columns, (std::vector<double>{0, 50, 90, 120}));
    using Spans = std::vector<std::pair<double, double>>;
    ASSERT_EQ(g.column_cover.size(), 4u);
    EXPECT_EQ(g.column_cover[0], (Spans{{0, 120}}));
    EXPECT_EQ(g.column_cover[1], (Spans{{0, 18}, {22, 40}, {42, 80}}));
    EXPECT_EQ(g.column_extents[1], (std::pair<double, double>{0, 80}));
    ASSERT_EQ(g.rows, (std::vector<double>{120, 80, 40, 0}));
    ASSERT_EQ(g.row_cover.size(), 4u);
    EXPECT_EQ(g.row_cover[2], (Spans{{0, 80}}));
    EXPECT_EQ(g.row_cover[0], (Spans{{0, 120}}));
}

TEST(RuledGrid, ShortRuleBetweenColumnBoundariesPartsRows) {
    // A 6-column table (columns 20 wide) with a rule under a header over
    // two columns, from x = 20 to 60 (a third of the width): a row
    // boundary, covering only its own stretch. A rule as short that stops
    // inside a column, or one outside the stack, is not.
    std::vector<RulingSegment> s = box({0, 20, 40, 60, 80, 100, 120}, {0, 30, 60, 100});
    s.push_back(hrule(80, 20.5, 59.5));  // within the tolerance of both boundaries
    s.push_back(hrule(45, 25, 60));      // starts inside a column
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].rows, (std::vector<double>{100, 80, 60, 30, 0}));
    ASSERT_EQ(grids[0].row_cover.size(), 5u);
    EXPECT_EQ(grids[0].row_cover[1], (std::vector<std::pair<double, double>>{{20.5, 59.5}}));
    EXPECT_DOUBLE_EQ(grids[0].confidence, 1.0);  // taken from the full rules alone
}

TEST(RuledGrid, TooFewRulesGiveNothing) {
    struct Case {
        const char* name;
        std::vector<RulingSegment> segments;
    };
    std::vector<RulingSegment> two_h_ten_v = {hrule(100, 0, 100), hrule(200, 0, 100)};
    for (int i = 0; i < 10; ++i) two_h_ten_v.push_back(vrule(i * 10, 100, 200));
    std::vector<RulingSegment> ten_h_two_v = {vrule(0, 0, 100), vrule(100, 0, 100)};
    for (int i = 0; i < 10; ++i) ten_h_two_v.push_back(hrule(i * 10, 0, 100));
    // Three vertical rules, but only two cross the stack's height.
    std::vector<RulingSegment> short_column = box({0, 50, 100}, {0, 50, 100});
    short_column.back() = vrule(100, 0, 40);
    // Three horizontal rules, but only two span half the width.
    std::vector<RulingSegment> short_row = box({0, 50, 100}, {0, 50, 100});
    short_row[1] = hrule(50, 0, 40);
    const std::vector<Case> cases = {
        {"no segments", {}},
        {"2 horizontal, 10 vertical", two_h_ten_v},
        {"10 horizontal, 2 vertical", ten_h_two_v},
        {"column rule too short", short_column},
        {"row rule too short", short_row},
    };
    for (const Case& c : cases) EXPECT_TRUE(find_ruled_grids(c.segments).empty()) << c.name;
}

TEST(RuledGrid, ClassifiesByTheLongerSideAndUsesMidpoints) {
    // A slightly slanted horizontal rule sits at the mid-point of its ends; a
    // 45-degree segment and a zero-length one count as vertical.
    std::vector<RulingSegment> s = box({0, 50, 100}, {0, 50, 100});
    s[1] = {0, 49, 100, 51.5};                   // horizontal at 50.25
    s.push_back({200, 200, 300, 300});          // diagonal: vertical at x = 250
    s.push_back({250, 400, 250, 400});          // zero length: vertical at 250
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].rows, (std::vector<double>{100, 50.25, 0}));
    // The diagonal (y 200..300) and the point lie above the table: no columns.
    EXPECT_EQ(grids[0].columns, (std::vector<double>{0, 50, 100}));
}

TEST(RuledGrid, MergesRulesWithinTwoUnitsOfTheFirstMember) {
    // 100 absorbs 101.5 (and its longer extent); 103.4 is more than 2.0 from
    // 100 and opens a line of its own.
    std::vector<RulingSegment> s = {hrule(100, 0, 100), hrule(101.5, 0, 200), hrule(103.4, 0, 100),
                                    hrule(120, 0, 100), hrule(140, 0, 100)};
    for (double x : {0.0, 50.0, 100.0}) s.push_back(vrule(x, 100, 140));
    // Two vertical pieces of one rule, 1.5 apart, merge into one column.
    s.push_back(vrule(199, 100, 120));
    s.push_back(vrule(200.5, 120, 140));
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    const TableGrid& g = grids[0];
    EXPECT_EQ(g.rows, (std::vector<double>{140, 120, 103.4, 100}));
    EXPECT_EQ(g.columns, (std::vector<double>{0, 50, 100, 199}));
    EXPECT_EQ(g.bbox, (BBox{0, 100, 200, 140}));
    // Rows 140, 120 and 103.4 span half of the merged width 200 (share 0.5),
    // row 100 spans all of it; every column spans the height.
    EXPECT_DOUBLE_EQ(g.confidence, 0.5 * ((0.5 * 3 + 1.0) / 4 + 1.0));
}

TEST(RuledGrid, ConfidenceMeasuresHowMuchOfTheGridIsDrawn) {
    // Horizontal rules span the width, vertical rules half the height: 0.75.
    std::vector<RulingSegment> s = {hrule(0, 0, 100), hrule(50, 0, 100), hrule(100, 0, 100)};
    for (double x : {0.0, 50.0, 100.0}) s.push_back(vrule(x, 25, 75));
    auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_DOUBLE_EQ(grids[0].confidence, 0.75);

    // A short row rule still widens the box but is not a row boundary.
    s = box({0, 50, 100}, {0, 40, 80, 100});
    s.push_back(hrule(60, -50, 10));
    grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].rows, (std::vector<double>{100, 80, 40, 0}));
    EXPECT_EQ(grids[0].bbox, (BBox{-50, 0, 100, 100}));
    EXPECT_DOUBLE_EQ(grids[0].confidence, 0.5 * (100.0 / 150.0 + 1.0));
}

TEST(RuledGrid, AnyVerticalRuleCrossingTheStackIsAColumn) {
    // A rule far to the left of the table but spanning its height counts; a
    // rule that spans less than half the height does not.
    std::vector<RulingSegment> s = box({100, 150, 200}, {0, 50, 100});
    s.push_back(vrule(-500, -10, 110));
    s.push_back(vrule(175, 0, 49));
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].columns, (std::vector<double>{-500, 100, 150, 200}));
    ASSERT_EQ(grids[0].column_extents.size(), 4u);
    EXPECT_EQ(grids[0].column_extents[0], (std::pair<double, double>{-10, 110}));
    EXPECT_EQ(grids[0].bbox, (BBox{100, 0, 200, 100}));
}

TEST(RuledGrid, StacksSplitOnLargeGapsAndDisjointExtents) {
    // Two tables one above the other, far apart: two grids, lowest first.
    std::vector<RulingSegment> s = box({0, 50, 100}, {0, 20, 40});
    for (const auto& r : box({0, 30, 60, 100}, {300, 320, 340})) s.push_back(r);
    auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].bbox, (BBox{0, 0, 100, 40}));
    EXPECT_EQ(grids[0].columns, (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(grids[1].bbox, (BBox{0, 300, 100, 340}));
    EXPECT_EQ(grids[1].columns, (std::vector<double>{0, 30, 60, 100}));

    // Two tables side by side with rules at the same heights: one stack, and
    // the vertical rules of both are columns of the one grid.
    s = box({0, 50, 100}, {0, 20, 40});
    for (const auto& r : box({200, 250, 300}, {0, 20, 40})) s.push_back(r);
    grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].columns, (std::vector<double>{0, 50, 100, 200, 250, 300}));
    EXPECT_EQ(grids[0].rows, (std::vector<double>{40, 20, 0}));
    EXPECT_EQ(grids[0].bbox, (BBox{0, 0, 300, 40}));

    // Side by side at interleaved heights: consecutive rules do not overlap
    // in x, so no stack reaches three rules.
    s = {hrule(0, 0, 100), hrule(10, 200, 300), hrule(20, 0, 100), hrule(30, 200, 300),
         hrule(40, 0, 100), hrule(50, 200, 300)};
    for (double x : {0.0, 50.0, 100.0, 200.0, 250.0, 300.0}) s.push_back(vrule(x, 0, 50));
    EXPECT_TRUE(find_ruled_grids(s).empty());
}

TEST(RuledGrid, TablesStackedInsideAFrameAreFoundApart) {
    // A page frame (rules at x = 0 and 600 from y = 0 to 800) around a
    // 2 x 2 table from y = 100 to 160 and a 3 x 3 one from y = 200 to 290,
    // closer together than three row pitches and a box above them: one
    // stack whose only full-height columns are the frame's. The stack falls
    // apart where no vertical rule inside it joins two lines, and the
    // frame is no column of either table.
    std::vector<RulingSegment> s = {hrule(0, 0, 600), hrule(800, 0, 600), vrule(0, 0, 800),
                                    vrule(600, 0, 800)};
    for (const auto& r : box({100, 250, 400}, {100, 130, 160})) s.push_back(r);
    for (const auto& r : box({80, 200, 320, 440}, {200, 230, 260, 290})) s.push_back(r);
    for (const auto& r : box({50, 550}, {330, 360})) s.push_back(r);
    const auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].columns, (std::vector<double>{100, 250, 400}));
    EXPECT_EQ(grids[0].rows, (std::vector<double>{160, 130, 100}));
    EXPECT_EQ(grids[0].bbox, (BBox{100, 100, 400, 160}));
    EXPECT_EQ(grids[1].columns, (std::vector<double>{80, 200, 320, 440}));
    EXPECT_EQ(grids[1].rows, (std::vector<double>{290, 260, 230, 200}));

    // Cell rules drawn row by row (Word draws each cell's sides apart) join
    // the lines just as well; a grid found whole is not split.
    s = {vrule(0, 0, 800), vrule(600, 0, 800)};
    for (double y : {100.0, 130.0, 160.0}) s.push_back(hrule(y, 100, 400));
    for (double x : {100.0, 250.0, 400.0}) {
        s.push_back(vrule(x, 100.5, 129.5));
        s.push_back(vrule(x, 130.5, 159.5));
    }
    auto found = find_ruled_grids(s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].columns, (std::vector<double>{0, 100, 250, 400, 600}));
}

TEST(RuledGrid, ManyStackedTablesInAFrameStayLinear) {
    // 5,000 two-row tables stacked at the row pitch inside a frame, each
    // with three columns of its own (no two at one x): every part tries
    // only its own rules.
    std::vector<RulingSegment> s = {vrule(-10, -10, 1e6), vrule(60000, -10, 1e6)};
    for (int k = 0; k < 5000; ++k) {
        const double y = k * 40.0, x = k * 3.0;
        for (const auto& r : box({x, x + 20000, x + 40000}, {y, y + 10, y + 20})) s.push_back(r);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto grids = find_ruled_grids(s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(grids.size(), 5000u);
    EXPECT_EQ(grids[4999].columns, (std::vector<double>{14997, 34997, 54997}));
}

TEST(RuledGrid, HostileRulingsAreIgnoredOrBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<RulingSegment> s = box({0, 50, 100}, {0, 50, 100});
    s.push_back({nan, 10, nan, 10});
    s.push_back({0, nan, 100, nan});
    s.push_back({-inf, 70, inf, 70});
    s.push_back({30, -inf, 30, inf});
    s.push_back({1e308, 20, 1e308, 80});    // finite, but the mid-point overflows
    s.push_back({75, -1e308, 75, 1e308});   // finite ends, the length overflows
    auto grids = find_ruled_grids(s);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].columns, (std::vector<double>{0, 50, 75, 100}));
    EXPECT_EQ(grids[0].rows, (std::vector<double>{100, 50, 0}));
    EXPECT_EQ(grids[0].bbox, (BBox{0, 0, 100, 100}));
    EXPECT_DOUBLE_EQ(grids[0].confidence, 1.0);

    // A row rule from -1e308 to 1e308 makes the table's width overflow: no
    // grid can be measured against it.
    s.push_back({-1e308, 25, 1e308, 25});
    EXPECT_TRUE(find_ruled_grids(s).empty());

    // Thousands of identical rules collapse into one grid.
    std::vector<RulingSegment> many;
    for (int i = 0; i < 5000; ++i)
        for (const auto& r : box({0, 50, 100}, {0, 50, 100})) many.push_back(r);
    const auto one = find_ruled_grids(many);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].columns.size(), 3u);
    EXPECT_EQ(one[0].rows.size(), 3u);
}

TEST(RuledGrid, ManyStacksCrossedByManyPageHighRulesStayBounded) {
    // 1,000 stacks of three rules each, crossed by 4,000 page-high vertical
    // rules: every stack could take every rule as a column. The grids hold
    // at most max_ruled_boundaries boundaries together.
    std::vector<RulingSegment> s;
    for (int k = 0; k < 1000; ++k)
        for (int j = 0; j < 3; ++j) s.push_back(hrule(k * 20.0 + j * 3.0, 0, 20000));
    for (int i = 0; i < 4000; ++i) s.push_back(vrule(i * 5.0, -1, 20001));
    const auto start = std::chrono::steady_clock::now();
    const auto grids = find_ruled_grids(s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::size_t boundaries = 0;
    for (const auto& g : grids) {
        EXPECT_EQ(g.columns.size(), 4000u);
        boundaries += g.columns.size();
    }
    EXPECT_FALSE(grids.empty());
    EXPECT_LE(boundaries, max_ruled_boundaries);
    EXPECT_EQ(grids.size(), max_ruled_boundaries / 4000);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
}  // namespace murvo
