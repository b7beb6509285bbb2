// A page's layout boxes, direction and cut leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/layout/layout.hpp"

using namespace murvo;

namespace {

// A hand-built page: glyphs with their texts, prepared as the line builder
// would (u = x, v = y for upright glyphs).
struct TestPage {
    PageContent content;
    LayoutPage page;

    void add(double x, double y, double advance, double size, std::u32string text,
             TextSource source = TextSource::decoded, std::uint8_t rotation = 0) {
        Glyph g;
        g.x = x;
        g.y = y;
        g.advance = advance;
        g.size = size;
        g.rotation = rotation;
        content.glyphs.push_back(g);
        page.texts.push_back(std::move(text));
        page.sources.push_back(source);
    }
    const LayoutPage& prepared() {
        page.content = &content;
        page.glyphs.clear();
        for (std::size_t i = 0; i < content.glyphs.size(); ++i) {
            LayoutGlyph lg;
            lg.index = std::uint32_t(i);
            lg.u = content.glyphs[i].x;
            lg.v = content.glyphs[i].y;
            page.glyphs.push_back(lg);
        }
        return page;
    }
};

// Two columns of `lines` lines, five glyphs per line; left column x 0..100,
// right column x 130..230. Left glyphs first in painting order.
void two_columns(TestPage& p, std::u32string letter, int lines = 5) {
    for (double x0 : {0.0, 130.0})
        for (int l = 0; l < lines; ++l)
            for (int g = 0; g < 5; ++g) p.add(x0 + 20 * g, 700 - 12 * l, 18, 10, letter);
}

}  // namespace

TEST(LayoutBoxes, GlyphsThenFigures) {
    TestPage p;
    p.add(10, 100, 6, 12, U"a");
    p.add(50, 200, 8, 10, U"b", TextSource::decoded, 1);
    p.add(60, 300, 4, 20, U"c", TextSource::decoded, 3);
    p.add(70, 400, 5, 10, U"d", TextSource::decoded, 2);
    std::vector<BBox> figures = {{100, 150, 300, 250}};
    auto boxes = layout_boxes(p.prepared(), figures);
    ASSERT_EQ(boxes.size(), 5u);
    struct Expected {
        double x0, x1, y0, y1, size;
    } expected[] = {
        {10, 16, 97, 109, 12},    // upright: advance along x, size across
        {50, 60, 198, 206, 10},   // rotated: size along x, advance along y
        {60, 80, 299, 303, 20},
        {70, 75, 397.5, 407.5, 10},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i].x0, expected[i].x0) << i;
        EXPECT_EQ(boxes[i].x1, expected[i].x1) << i;
        EXPECT_EQ(boxes[i].y0, expected[i].y0) << i;
        EXPECT_EQ(boxes[i].y1, expected[i].y1) << i;
        EXPECT_EQ(boxes[i].size, expected[i].size) << i;
    }
    EXPECT_EQ(boxes[4].x0, 100);
    EXPECT_EQ(boxes[4].x1, 300);
    EXPECT_EQ(boxes[4].y0, 150);
    EXPECT_EQ(boxes[4].y1, 250);
    EXPECT_EQ(boxes[4].size, median_glyph_size(p.content));
}

TEST(LayoutBoxes, SelectedGlyphsAndGlyphsPastThePage) {
    // A selection takes its glyphs' boxes in its own order; an entry whose
    // glyph index lies past the painted glyphs gives a box of NaNs, which
    // the cut puts in a leaf like any other but never uses as an edge.
    TestPage p;
    p.add(10, 100, 6, 12, U"a");
    p.add(50, 200, 8, 10, U"b", TextSource::decoded, 1);
    p.add(60, 300, 4, 20, U"c");
    const LayoutPage& page = p.prepared();
    const auto all = layout_boxes(page, {});
    const std::vector<std::size_t> selection = {2, 0, 2};
    const auto some = layout_boxes(page, {}, {}, &selection);
    ASSERT_EQ(some.size(), 3u);
    for (std::size_t k = 0; k < selection.size(); ++k) {
        EXPECT_EQ(some[k].x0, all[selection[k]].x0) << k;
        EXPECT_EQ(some[k].x1, all[selection[k]].x1) << k;
        EXPECT_EQ(some[k].y0, all[selection[k]].y0) << k;
        EXPECT_EQ(some[k].y1, all[selection[k]].y1) << k;
        EXPECT_EQ(some[k].size, all[selection[k]].size) << k;
    }
    LayoutPage past = page;
    past.glyphs[1].index = 7;
    const auto boxes = layout_boxes(past, {});
    EXPECT_TRUE(std::isnan(boxes[1].x0) && std::isnan(boxes[1].x1) && std::isnan(boxes[1].y0) &&
                std::isnan(boxes[1].y1) && std::isnan(boxes[1].size));
    EXPECT_EQ(boxes[2].x0, 60);
}

TEST(CutPage, SelectedGlyphsKeepTheirPagePositions) {
    // The two columns cut from a selection of the page's glyphs (every
    // other one, with a figure): leaves hold positions in page.glyphs.
    TestPage p;
    two_columns(p, U"a", 10);
    const LayoutPage& page = p.prepared();
    std::vector<std::size_t> selection;
    for (std::size_t i = 0; i < page.glyphs.size(); i += 2) selection.push_back(i);
    const std::vector<BBox> figures = {{300, 500, 400, 600}};
    const auto leaves = cut_page(page, figures, {}, &selection);
    std::vector<std::size_t> seen;
    std::size_t figure_leaves = 0;
    for (const Leaf& leaf : leaves) {
        EXPECT_TRUE(std::is_sorted(leaf.glyphs.begin(), leaf.glyphs.end()));
        seen.insert(seen.end(), leaf.glyphs.begin(), leaf.glyphs.end());
        for (std::size_t f : leaf.figures) figure_leaves += f == 0;
        // A leaf holds glyphs of one column.
        if (!leaf.glyphs.empty()) {
            const bool left = page.glyph(page.glyphs[leaf.glyphs.front()]).x < 120;
            for (std::size_t i : leaf.glyphs) EXPECT_EQ(page.glyph(page.glyphs[i]).x < 120, left);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, selection);
    EXPECT_EQ(figure_leaves, 1u);
}

TEST(LayoutBoxes, PageDirection) {
    struct Case {
        const char* what;
        std::u32string text;
        TextSource source;
        bool rtl;
    } cases[] = {
        {"latin", U"abc", TextSource::decoded, false},
        {"arabic letter", U"a\u0628", TextSource::decoded, true},
        {"arabic from /ActualText", U"\u0645", TextSource::actual_text, true},
        {"hebrew", U"\u05D0", TextSource::decoded, true},
        {"presentation form", U"\uFE8D", TextSource::decoded, true},
        {"undecoded glyphs are passed over", U"\u0628", TextSource::undecoded, false},
        {"arabic-indic digits lie in the right-to-left range", U"\u0661", TextSource::decoded, true},
    };
    for (const auto& c : cases) {
        TestPage p;
        p.add(0, 0, 5, 10, U"x");
        p.add(10, 0, 5, 10, c.text, c.source);
        EXPECT_EQ(page_is_rtl(p.prepared()), c.rtl) << c.what;
    }
    TestPage empty;
    EXPECT_FALSE(page_is_rtl(empty.prepared()));
}

TEST(CutPage, ColumnsFollowTheTextDirection) {
    // 25 glyphs per column; left column glyphs 0..24, right 25..49.
    for (bool arabic : {true, false}) {
        TestPage p;
        two_columns(p, arabic ? U"\u0628" : U"b");
        auto leaves = cut_page(p.prepared(), {});
        ASSERT_EQ(leaves.size(), 2u) << arabic;
        const std::size_t first = arabic ? 25 : 0;
        EXPECT_EQ(leaves[0].glyphs.front(), first) << arabic;
        EXPECT_EQ(leaves[0].glyphs.size(), 25u);
        EXPECT_TRUE(leaves[0].figures.empty());
    }
}

TEST(CutPage, FigureBetweenParagraphsIsItsOwnLeaf) {
    // Two paragraphs of three lines with a figure between them.
    TestPage p;
    for (double top : {700.0, 500.0})
        for (int l = 0; l < 3; ++l)
            for (int g = 0; g < 5; ++g) p.add(20 * g, top - 12 * l, 18, 10, U"b");
    std::vector<BBox> figures = {{0, 560, 100, 660}};
    auto leaves = cut_page(p.prepared(), figures);
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].glyphs.size(), 15u);
    EXPECT_TRUE(leaves[1].glyphs.empty());
    EXPECT_EQ(leaves[1].figures, std::vector<std::size_t>{0});
    EXPECT_EQ(leaves[2].glyphs.front(), 15u);
}
