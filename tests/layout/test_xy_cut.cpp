// The XY cut and its gap search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/layout/layout.hpp"

using namespace murvo;

namespace {

using Leaves = std::vector<std::vector<std::size_t>>;
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

LayoutBox box(double x0, double x1, double y0, double y1, double size = 10) {
    return {x0, x1, y0, y1, size};
}

// Every index appears in exactly one leaf, and each leaf is ascending.
void expect_partition(const Leaves& leaves, std::size_t n) {
    std::vector<int> seen(n, 0);
    for (const auto& leaf : leaves) {
        EXPECT_TRUE(std::is_sorted(leaf.begin(), leaf.end()));
        for (std::size_t i : leaf) {
            ASSERT_LT(i, n);
            ++seen[i];
        }
    }
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << "index " << i;
}

// A column of `lines` lines, two words each, from x0 to x0 + 100; the top
// line's baseline at 700, one line every `pitch`. Boxes are appended.
void column(std::vector<LayoutBox>& boxes, double x0, int lines, double pitch = 12) {
    for (int l = 0; l < lines; ++l) {
        double y = 700 - pitch * l;
        boxes.push_back(box(x0, x0 + 45, y - 2.5, y + 7.5));
        boxes.push_back(box(x0 + 55, x0 + 100, y - 2.5, y + 7.5));
    }
}

std::vector<std::size_t> range(std::size_t from, std::size_t to) {
    std::vector<std::size_t> out;
    for (std::size_t i = from; i < to; ++i) out.push_back(i);
    return out;
}

// The cut as its contract states it, one box at a time and sorting every
// list afresh: what the engine's cut, which merges boxes no cut can
// separate, must reproduce.
bool total_less(double a, double b) {
    const auto key = [](double d) {
        std::int64_t bits;
        std::memcpy(&bits, &d, sizeof d);
        return bits ^ std::int64_t(std::uint64_t(bits >> 63) >> 1);
    };
    return key(a) < key(b);
}

double max_number(double a, double b) { return a != a ? b : (b > a ? b : a); }

Cut reference_gap(const std::vector<LayoutBox>& boxes, const std::vector<std::size_t>& list, bool along_x,
                  double min_side) {
    std::vector<std::size_t> order = list;
    const auto start = [&](std::size_t i) { return along_x ? boxes[i].x0 : boxes[i].y0; };
    const auto end = [&](std::size_t i) { return along_x ? boxes[i].x1 : boxes[i].y1; };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return total_less(start(a), start(b)); });
    Cut best;
    if (order.size() < 2) return best;
    double c = -std::numeric_limits<double>::infinity();
    for (std::size_t i : order) c = max_number(c, end(i));
    double r = end(order[0]);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const double t = start(order[k]), gap = t - r;
        if (min_side <= r - start(order[0]) && gap > 0 && min_side <= c - t && (!best.found || gap > best.gap))
            best = {true, gap, r};
        r = max_number(r, end(order[k]));
    }
    return best;
}

void reference_cut(const std::vector<LayoutBox>& boxes, const std::vector<std::size_t>& list, bool rtl,
                   int depth, Leaves& leaves) {
    if (depth > max_cut_depth || list.size() <= 3) return leaves.push_back(list);
    std::vector<double> sizes;
    for (std::size_t i : list) sizes.push_back(boxes[i].size);
    std::stable_sort(sizes.begin(), sizes.end(), total_less);
    double size = sizes[list.size() / 2];
    if (!(size > 0)) size = 10;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i : list) {
        if (boxes[i].y0 == boxes[i].y0) low = std::min(low, boxes[i].y0);
        high = max_number(high, boxes[i].y1);
    }
    const double height = high - low;
    Cut vertical;
    if (height >= 1.8 * size) {
        vertical = reference_gap(boxes, list, true, 5 * size);
        if (vertical.found && !(vertical.gap >= (height >= 8 * size ? 0.6 : 1.5) * size)) vertical.found = false;
    }
    Cut horizontal = reference_gap(boxes, list, false, 0);
    if (horizontal.found && !(horizontal.gap >= size)) horizontal.found = false;
    if (!vertical.found && !horizontal.found) return leaves.push_back(list);
    const bool by_x = vertical.found && (!horizontal.found || vertical.gap > horizontal.gap);
    const double position = by_x ? vertical.position : horizontal.position;
    std::vector<std::size_t> lower, upper;
    for (std::size_t i : list) ((by_x ? boxes[i].x1 : boxes[i].y1) <= position ? lower : upper).push_back(i);
    if (lower.empty() || upper.empty()) return leaves.push_back(list);
    if (by_x && !rtl) {
        reference_cut(boxes, lower, rtl, depth + 1, leaves);
        reference_cut(boxes, upper, rtl, depth + 1, leaves);
    } else {
        reference_cut(boxes, upper, rtl, depth + 1, leaves);
        reference_cut(boxes, lower, rtl, depth + 1, leaves);
    }
}

Leaves reference_xy_cut(const std::vector<LayoutBox>& boxes, bool rtl) {
    Leaves leaves;
    reference_cut(boxes, range(0, boxes.size()), rtl, 0, leaves);
    return leaves;
}

}  // namespace

TEST(XyCut, AgreesWithTheCutOfSingleBoxes) {
    // Pages of glyph boxes in page order, rows running across every column
    // (as many producers write tables and side-by-side text) and each
    // column's lines ending at its edge, so that the gutter lies between
    // neighbours in the list. Words of touching or overlapping glyphs,
    // short words in larger type among long ones in the body size (the
    // median size counts glyphs, not words), word gaps, gutters and line
    // pitches on both sides of their thresholds and of the widest holes
    // across which neighbours are taken together (half the smallest size
    // along x, 0.9 of it along y), lines written downwards or upwards, and now and then a box of NaNs (which may lie among merged
    // boxes) or an inverted box (after which every box stands alone).
    std::mt19937 random(20261214);
    const auto pick = [&](std::initializer_list<double> values) {
        return values.begin()[random() % values.size()];
    };
    for (int page = 0; page < 1500; ++page) {
        std::vector<LayoutBox> boxes;
        const double small = pick({10, 6, 12, 0.5});
        const double width = 20 * small;
        const int columns = 1 + int(random() % 3);
        const int lines = 1 + int(random() % 14);
        const double pitch = small * pick({1.0, 1.2, 1.9, 1.9 + 1e-12, 2.0 - 1e-9, 2.0, 2.2, 3.5});
        const double gutter = small * pick({0.25, 0.5, 0.5 + 1e-12, 0.6, 0.6 - 1e-9, 0.9, 1.5, 3});
        const double down = random() % 4 == 0 ? -1 : 1;  // lines written upwards on some pages
        for (int l = 0; l < lines; ++l) {
            const double y = 1000 - down * pitch * l - (random() % 9 == 0 ? small : 0);
            const double word_gap = small * pick({0, 0.25, 0.5, 0.5 + 1e-12, 0.6 - 1e-9, 0.6, 1.2});
            for (int c = 0; c < columns; ++c) {
                const double left = c * (width + gutter), right = left + width;
                double x = left;
                while (x < right) {
                    const bool large = random() % 4 == 0;
                    const double size = large ? pick({2 * small, 1.5 * small, 0.0}) : small;
                    const int glyphs = large ? 1 : 1 + int(random() % 8);
                    for (int g = 0; g < glyphs && x < right; ++g) {
                        const double advance = small * pick({0.5, 0.3, 1.0, 0.0});
                        const double end = std::min(x + advance, right);
                        if (random() % 300 == 0)  // a glyph with a negative advance
                            boxes.push_back(box(end, x, y - 0.25 * size, y + 0.75 * size, size));
                        else
                            boxes.push_back(box(x, end, y - 0.25 * size, y + 0.75 * size, size));
                        x = end - (random() % 6 == 0 ? 0.05 * small : 0);
                        if (end == right) x = right;
                    }
                    x += word_gap;
                }
                if (random() % 40 == 0) boxes.push_back(box(qnan, qnan, qnan, qnan, qnan));
                if (random() % 40 == 0) boxes.push_back(box(-qnan, -qnan, -qnan, -qnan, -qnan));
            }
        }
        for (bool rtl : {false, true}) ASSERT_EQ(xy_cut(boxes, rtl), reference_xy_cut(boxes, rtl)) << page;
    }
}

TEST(XyCut, OneBoxThatIsNotPlainAmongMergeableOnes) {
    // Two columns of words whose glyphs touch (boxes that are taken
    // together), the gutter from 90 to 120; the last glyph of the first
    // column's top, middle or bottom line (85 to 90) is replaced by a box
    // with one coordinate that is not finite, or that runs backwards (one
    // across the gutter), or of NaNs throughout (which still lets the
    // others be taken together): the cut is the cut of the boxes one by one.
    const double inf = std::numeric_limits<double>::infinity();
    struct Spoiler {
        double x0, x1, dy0, dy1, size;
    } spoilers[] = {
        {qnan, 90, -2.5, 7.5, 10}, {85, -qnan, -2.5, 7.5, 10}, {-inf, 90, -2.5, 7.5, 10}, {85, inf, -2.5, 7.5, 10},
        {85, 90, -inf, 7.5, 10},   {85, 90, -2.5, inf, 10},    {85, 90, -2.5, 7.5, inf},  {85, 90, -2.5, 7.5, qnan},
        {125, 85, -2.5, 7.5, 10},  {90, 85, -2.5, 7.5, 10},    {85, 90, 7.5, -2.5, 10},   {85, 90, 30, -30, 10},
        {85, 90, -2.5, 7.5, 10},
    };
    for (const Spoiler& odd : spoilers) {
        for (int line : {0, 10, 19}) {
            std::vector<LayoutBox> boxes;
            for (int l = 0; l < 20; ++l) {
                const double y = 700 - 12 * l;
                for (double x0 : {0.0, 120.0})
                    for (int g = 0; g < 18; ++g) {
                        const double x = x0 + 5 * g;
                        if (l == line && x0 == 0 && g == 17)
                            boxes.push_back(box(odd.x0, odd.x1, y + odd.dy0, y + odd.dy1, odd.size));
                        else
                            boxes.push_back(box(x, x + 5, y - 2.5, y + 7.5));
                    }
            }
            for (bool rtl : {false, true})
                EXPECT_EQ(xy_cut(boxes, rtl), reference_xy_cut(boxes, rtl))
                    << line << " " << odd.x0 << " " << odd.x1 << " " << odd.dy0 << " " << odd.dy1 << " " << odd.size;
        }
        const LayoutBox nans = box(qnan, qnan, qnan, qnan, qnan);
        std::vector<LayoutBox> boxes;
        column(boxes, 0, 20);
        column(boxes, 120, 20);
        boxes.insert(boxes.begin() + 21, nans);
        for (bool rtl : {false, true}) EXPECT_EQ(xy_cut(boxes, rtl), reference_xy_cut(boxes, rtl));
    }
}

TEST(XyCut, NeighboursAcrossTheNarrowestAcceptedGapAreCutApart) {
    // Glyphs of one size written in rows straight across a gutter of 0.6
    // sizes on a tall list, and a paragraph break of exactly one size: in
    // both the last glyph before the gap and the first after it are
    // neighbours in the list, and the gap must still cut.
    struct Case {
        const char* what;
        int columns;
        double gutter, paragraph_gap;
        std::size_t leaves;
    } cases[] = {
        {"gutter of 0.6 sizes", 2, 6, 0, 2},
        {"gutter a little narrower", 2, 6 - 1e-9, 0, 1},
        {"row gap of one size", 1, 0, 10, 2},
        {"row gap a little narrower", 1, 0, 10 - 1e-9, 1},
    };
    for (const Case& c : cases) {
        std::vector<LayoutBox> boxes;
        for (int l = 0; l < 12; ++l) {
            const double y = 1000 - 10 * l - (l >= 6 ? c.paragraph_gap : 0);
            for (int k = 0; k < c.columns; ++k)
                for (int g = 0; g < 20; ++g) {
                    const double x = k * (100 + c.gutter) + 5 * g;
                    boxes.push_back(box(x, x + 5, y - 2.5, y + 7.5));
                }
        }
        const Leaves leaves = xy_cut(boxes, false);
        EXPECT_EQ(leaves, reference_xy_cut(boxes, false)) << c.what;
        EXPECT_EQ(leaves.size(), c.leaves) << c.what;
    }
}

TEST(WidestGap, Cases) {
    struct Case {
        const char* what;
        std::vector<Interval> intervals;
        double min_side;
        Cut expected;
    } cases[] = {
        {"no intervals", {}, 0, {}},
        {"one interval", {{0, 10}}, 0, {}},
        {"sorted by start first", {{50, 60}, {0, 10}, {20, 30}}, 0, {true, 20, 30}},
        {"the widest wins", {{0, 10}, {15, 20}, {40, 50}}, 0, {true, 20, 20}},
        {"ties keep the earlier gap", {{0, 10}, {20, 30}, {40, 50}}, 0, {true, 10, 10}},
        {"overlaps close gaps", {{0, 50}, {10, 20}, {30, 60}}, 0, {}},
        {"touching is no gap", {{0, 10}, {10, 20}}, 0, {}},
        {"running end, not the last end", {{0, 40}, {5, 10}, {45, 50}}, 0, {true, 5, 40}},
        {"left side too narrow", {{0, 10}, {30, 100}}, 20, {}},
        {"right side too narrow", {{0, 100}, {120, 130}}, 20, {}},
        {"both sides wide enough", {{0, 20}, {30, 60}}, 20, {true, 10, 20}},
        {"NaN interval forms no gap", {{0, 10}, {qnan, qnan}, {20, 30}}, 0, {true, 10, 10}},
        // Starts that round to the same float still sort by their exact value:
        // taken the other way round, the left side would be 1e-9 short.
        {"nearly equal starts", {{1 + 1e-9, 2}, {1, 2}, {10, 11}}, 1, {true, 8, 2}},
        {"starts beyond the float range", {{2e300, 3e300}, {1e300, 1.5e300}}, 0, {true, 5e299, 1.5e300}},
    };
    for (const auto& c : cases) {
        Cut got = widest_gap(c.intervals, c.min_side);
        EXPECT_EQ(got.found, c.expected.found) << c.what;
        if (got.found && c.expected.found) {
            EXPECT_EQ(got.gap, c.expected.gap) << c.what;
            EXPECT_EQ(got.position, c.expected.position) << c.what;
        }
    }
}

TEST(WidestGap, AgreesWithTheSweepOverAStableSort) {
    // Lists short and long (sorted two ways inside), with starts a few ulps
    // apart, equal starts with different ends, intervals that run
    // backwards, NaNs of both signs and infinities.
    std::mt19937 random(5);
    const double inf = std::numeric_limits<double>::infinity();
    const auto coordinate = [&]() {
        switch (random() % 12) {
            case 0: return qnan;
            case 1: return -qnan;
            case 2: return inf;
            case 3: return -inf;
            case 4: return std::nextafter(1.0, 2.0);
            case 5: return 1.0;
            case 6: return 1 + 1e-9;
            default: return double(random() % 400) / 4;
        }
    };
    for (int list = 0; list < 4000; ++list) {
        const std::size_t n = random() % 150;
        std::vector<Interval> intervals;
        std::vector<LayoutBox> boxes;
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < n; ++i) {
            const double start = coordinate();
            const double end = random() % 5 == 0 ? coordinate() : start + double(random() % 40) / 8;
            intervals.push_back({start, end});
            boxes.push_back(box(start, end, 0, 1));
            all.push_back(i);
        }
        const double min_side = double(random() % 4) * 10;
        const Cut got = widest_gap(intervals, min_side);
        const Cut want = reference_gap(boxes, all, true, min_side);
        ASSERT_EQ(got.found, want.found) << list;
        if (got.found) {
            ASSERT_EQ(got.gap, want.gap) << list;
            ASSERT_EQ(got.position, want.position) << list;
        }
    }
}

TEST(XyCut, TwoColumnsRightFirstOnRightToLeftPages) {
    // Left column boxes 0..9, right column 10..19; 20 pt gutter (> 1.5 e).
    std::vector<LayoutBox> boxes;
    column(boxes, 0, 5);
    column(boxes, 120, 5);
    Leaves rtl = xy_cut(boxes, true);
    EXPECT_EQ(rtl, (Leaves{range(10, 20), range(0, 10)}));
    Leaves ltr = xy_cut(boxes, false);
    EXPECT_EQ(ltr, (Leaves{range(0, 10), range(10, 20)}));
}

TEST(XyCut, GutterThresholds) {
    // Short columns (height < 8 e) need a gutter of 1.5 e; tall ones 0.6 e.
    struct Case {
        int lines;
        double gutter;
        bool columns;
    } cases[] = {
        {5, 15, true}, {5, 14.9, false}, {8, 6, true}, {8, 5.9, false}, {1, 200, false},
    };
    for (const auto& c : cases) {
        std::vector<LayoutBox> boxes;
        column(boxes, 0, c.lines);
        column(boxes, 100 + c.gutter, c.lines);
        Leaves leaves = xy_cut(boxes, false);
        expect_partition(leaves, boxes.size());
        if (c.columns)
            EXPECT_EQ(leaves.size(), 2u) << c.lines << " lines, gutter " << c.gutter;
        else
            EXPECT_EQ(leaves.size(), 1u) << c.lines << " lines, gutter " << c.gutter;
    }
}

TEST(XyCut, TypesetGutterNarrowerThanTheType) {
    // Twelve lines of 12 pt type in two columns 10 pt apart: read as columns.
    std::vector<LayoutBox> boxes;
    for (double x0 : {56.7, 302.6})
        for (int l = 0; l < 12; ++l)
            for (int w = 0; w < 8; ++w) {
                const double x = x0 + 30 * w, y = 780 - 14.5 * l;
                boxes.push_back(box(x, x + 26, y - 3, y + 9, 12));
            }
    Leaves leaves = xy_cut(boxes, true);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0], range(96, 192));
}

TEST(XyCut, NarrowSideIsNoColumn) {
    // A drop capital 40 pt wide (< 5 e) beside a paragraph: no vertical cut.
    std::vector<LayoutBox> boxes = {box(0, 40, 660, 710, 10)};
    column(boxes, 60, 5);
    Leaves leaves = xy_cut(boxes, true);
    EXPECT_EQ(leaves, (Leaves{range(0, 11)}));
}

TEST(XyCut, ParagraphsSplitAtGapsOfOneReferenceSize) {
    struct Case {
        double gap;
        std::size_t leaves;
    } cases[] = {{10, 2}, {9.9, 1}};
    for (const auto& c : cases) {
        // Two paragraphs of three lines; the lower one `gap` below the upper.
        std::vector<LayoutBox> boxes;
        for (int l = 0; l < 3; ++l) boxes.push_back(box(0, 100, 100 - 12 * l, 110 - 12 * l));
        const double top = 100 - 24 - c.gap;  // bottom of the upper paragraph minus gap
        for (int l = 0; l < 3; ++l) boxes.push_back(box(0, 100, top - 10 - 12 * l, top - 12 * l));
        Leaves leaves = xy_cut(boxes, false);
        ASSERT_EQ(leaves.size(), c.leaves) << c.gap;
        if (c.leaves == 2) {
            EXPECT_EQ(leaves, (Leaves{range(0, 3), range(3, 6)}));
        }
    }
}

TEST(XyCut, EqualGapsPreferTheHorizontalCut) {
    // Four quadrants: x gap 60..80 and y gap 10..30, both 20 wide.
    std::vector<LayoutBox> boxes = {box(0, 60, 0, 10), box(80, 140, 0, 10), box(0, 60, 30, 40),
                                    box(80, 140, 30, 40)};
    EXPECT_EQ(xy_cut(boxes, false), (Leaves{{2, 3}, {0, 1}}));
    // One point wider across x: the columns win.
    boxes[1] = box(81, 140, 0, 10);
    boxes[3] = box(81, 140, 30, 40);
    EXPECT_EQ(xy_cut(boxes, false), (Leaves{{0, 2}, {1, 3}}));
    EXPECT_EQ(xy_cut(boxes, true), (Leaves{{1, 3}, {0, 2}}));
}

TEST(XyCut, SmallListsAreLeaves) {
    EXPECT_EQ(xy_cut({}, false), (Leaves{{}}));
    std::vector<LayoutBox> three = {box(0, 10, 0, 10), box(500, 510, 0, 10), box(0, 10, 500, 510)};
    EXPECT_EQ(xy_cut(three, false), (Leaves{{0, 1, 2}}));
}

TEST(XyCut, ReferenceSizeIsTheUpperMedianWithAFallback) {
    // Sizes 0, 0, 0, 40: the median is 0, so 10 is used and a 12 pt row gap
    // cuts. With sizes 0, 0, 40, 40 the upper median 40 makes it too narrow.
    struct Case {
        double sizes[4];
        std::size_t leaves;
    } cases[] = {{{0, 0, 0, 40}, 2}, {{0, 0, 40, 40}, 1}, {{qnan, qnan, qnan, 0}, 2}, {{-5, -5, -5, 0}, 2}};
    for (const auto& c : cases) {
        std::vector<LayoutBox> boxes = {box(0, 10, 100, 110, c.sizes[0]), box(20, 30, 100, 110, c.sizes[1]),
                                        box(0, 10, 76, 88, c.sizes[2]), box(20, 30, 76, 88, c.sizes[3])};
        EXPECT_EQ(xy_cut(boxes, false).size(), c.leaves) << c.sizes[0] << " " << c.sizes[3];
    }
}

TEST(XyCut, DepthIsBounded) {
    // 30 rows with equal gaps: each cut peels off the lowest row, the upper
    // part first. Below depth 23 the remaining six rows stay one leaf.
    std::vector<LayoutBox> boxes;
    for (int r = 0; r < 30; ++r) boxes.push_back(box(0, 100, 1000 - 20.0 * r, 1010 - 20.0 * r));
    Leaves leaves = xy_cut(boxes, false);
    Leaves expected = {range(0, 6)};
    for (std::size_t r = 6; r < 30; ++r) expected.push_back({r});
    EXPECT_EQ(leaves, expected);
}

TEST(XyCut, HostileCoordinates) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<LayoutBox> boxes;
    column(boxes, 0, 6);
    boxes.push_back(box(qnan, qnan, qnan, qnan, qnan));
    boxes.push_back(box(-inf, inf, -inf, inf, inf));
    boxes.push_back(box(50, 10, 700, 600, -3));  // inverted
    boxes.push_back(box(1e308, 1e308, -1e308, -1e308, 1e308));
    column(boxes, 300, 6);
    for (bool rtl : {false, true}) expect_partition(xy_cut(boxes, rtl), boxes.size());
}

TEST(XyCut, InvertedBoxPastTheGapFallsOnTheSideItEnds) {
    // Two paragraphs and a box whose top lies below its bottom: it starts
    // among the upper paragraph but ends inside the lower one, so it goes
    // with the lower one, and that side is cut (or not) on its own boxes.
    const std::vector<LayoutBox> boxes = {
        box(0, 45, 100, 110), box(55, 100, 100, 110), box(0, 45, 115, 125), box(55, 100, 115, 125),
        box(0, 45, 600, 610), box(55, 100, 600, 610), box(0, 45, 615, 625), box(55, 100, 615, 625),
        box(0, 45, 650, 120),
    };
    for (bool rtl : {false, true}) {
        const Leaves expected = {{4, 5, 6, 7}, {0, 1, 2, 3, 8}};
        EXPECT_EQ(xy_cut(boxes, rtl), expected);
    }
}

TEST(XyCut, MillionBoxesInBoundedTime) {
    // 1000 lines of 1000 glyphs in two columns.
    std::vector<LayoutBox> boxes;
    boxes.reserve(1000000);
    for (int l = 0; l < 1000; ++l)
        for (int g = 0; g < 1000; ++g) {
            double x = (g < 500 ? 0 : 520) + (g % 500) * 1.0;
            double y = 20000 - 12.0 * l;
            boxes.push_back(box(x, x + 1, y - 2.5, y + 7.5));
        }
    auto start = std::chrono::steady_clock::now();
    Leaves leaves = xy_cut(boxes, true);
    auto took = std::chrono::steady_clock::now() - start;
    expect_partition(leaves, boxes.size());
    EXPECT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].front(), 500u);  // the right column first
    EXPECT_LT(took, std::chrono::seconds(30));
}
