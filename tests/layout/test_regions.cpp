// layout_page: regions from the cut or from structure groups, with lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/layout/layout.hpp"

using namespace murvo;

namespace {

// Glyphs whose text comes from a one-glyph /ActualText span, so no font is
// needed. `glyph()` paints one letter; `word()` a run of letters.
struct GlyphPage {
    PageContent content;
    LayoutPage page;

    void glyph(double x, double y, std::u32string text, double size = 10, double advance = 6) {
        Glyph g;
        g.x = x;
        g.y = y;
        g.size = size;
        g.advance = advance;
        const std::uint64_t i = content.glyphs.size();
        content.glyphs.push_back(g);
        content.actual_text_spans.push_back({std::move(text), i, i + 1});
    }
    // One line of `letters` from x0 on; each glyph 6 wide, no gaps.
    void word(double x0, double y, const std::u32string& letters) {
        for (std::size_t k = 0; k < letters.size(); ++k)
            glyph(x0 + 6.0 * double(k), y, std::u32string(1, letters[k]));
    }
    const LayoutPage& prepared() {
        page = prepare_glyphs(content, FontDecoders());
        attach_zero_width_glyphs(page);
        return page;
    }
};

std::vector<std::vector<std::string>> texts(const std::vector<Region>& regions) {
    std::vector<std::vector<std::string>> out;
    for (const Region& r : regions) {
        out.emplace_back();
        for (const Line& l : r.lines) out.back().push_back(l.text);
    }
    return out;
}

using Texts = std::vector<std::vector<std::string>>;

}  // namespace

TEST(Regions, TwoColumnsInTheirReadingOrder) {
    // Five lines per column, 30 pt gutter; left column painted first.
    for (bool arabic : {true, false}) {
        GlyphPage p;
        const std::u32string left = arabic ? U"\u0628\u0628\u0628\u0628\u0628" : U"aaaaa";
        const std::u32string right = arabic ? U"\u062A\u062A\u062A\u062A\u062A" : U"bbbbb";
        for (int l = 0; l < 5; ++l) {
            p.word(0, 700 - 12.0 * l, left);
            p.word(60, 700 - 12.0 * l, left);
        }
        for (int l = 0; l < 5; ++l) {
            p.word(150, 700 - 12.0 * l, right);
            p.word(210, 700 - 12.0 * l, right);
        }
        auto regions = layout_page(p.prepared(), {}, std::nullopt);
        ASSERT_EQ(regions.size(), 2u) << arabic;
        const std::string first = to_utf8(arabic ? right : left);
        EXPECT_EQ(regions[0].lines.size(), 5u);
        EXPECT_EQ(regions[0].lines[0].text, first + " " + first) << arabic;
        EXPECT_EQ(regions[0].lines[0].rtl, arabic);
        // The box is the union of the lines' boxes.
        const BBox want{arabic ? 150.0 : 0.0, 700 - 48 - 2.5, arabic ? 240.0 : 90.0, 707.5};
        EXPECT_EQ(regions[0].bbox, want) << arabic;
        EXPECT_TRUE(regions[0].figures.empty());
    }
}

TEST(Regions, NarrowGutterKeepsLinesWhole) {
    // A 10 pt gutter on five lines (< 1.5 e): each line runs across.
    GlyphPage p;
    for (int l = 0; l < 5; ++l) {
        p.word(0, 700 - 12.0 * l, U"aaaaa");
        p.word(40, 700 - 12.0 * l, U"bbbbb");
    }
    auto regions = layout_page(p.prepared(), {}, std::nullopt);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].lines.size(), 5u);
    EXPECT_EQ(regions[0].lines[0].text, "aaaaa bbbbb");
}

TEST(Regions, FiguresTakeTheirPlaceInTheCut) {
    // Paragraph, figure, paragraph down the page; a figure-only page.
    GlyphPage p;
    for (int l = 0; l < 3; ++l) p.word(0, 700 - 12.0 * l, U"aaaaaaaaaaaa");
    for (int l = 0; l < 3; ++l) p.word(0, 500 - 12.0 * l, U"cccccccccccc");
    std::vector<BBox> figures = {{0, 560, 72, 660}};
    auto regions = layout_page(p.prepared(), figures, std::nullopt);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].lines.at(0).text, "aaaaaaaaaaaa");
    EXPECT_TRUE(regions[1].lines.empty());
    EXPECT_EQ(regions[1].figures, std::vector<std::size_t>{0});
    EXPECT_EQ(regions[1].bbox, figures[0]);
    EXPECT_EQ(regions[2].lines.at(0).text, "cccccccccccc");

    GlyphPage empty;
    EXPECT_TRUE(layout_page(empty.prepared(), {}, std::nullopt).empty());
    auto only = layout_page(empty.prepared(), figures, std::nullopt);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].figures, std::vector<std::size_t>{0});
}

TEST(Regions, ThreeGlyphsAreOneRegion) {
    GlyphPage p;
    p.glyph(0, 700, U"a");
    p.glyph(400, 700, U"b");
    p.glyph(0, 100, U"c");
    auto regions = layout_page(p.prepared(), {}, std::nullopt);
    EXPECT_EQ(texts(regions), (Texts{{"a b", "c"}}));
}

TEST(Regions, StructureGroupsGiveTheOrder) {
    // Glyphs 0..4 "aaaaa" high up, 5..9 "bbbbb" below, 10..14 "ccccc" lowest.
    // The tree reads c, then a and b as one group, then a group of
    // whitespace only (no line: dropped), and a group naming a range past
    // the page and glyph 14 again: the glyph stays in its line, read once.
    GlyphPage p;
    p.word(0, 700, U"aaaaa");
    p.word(0, 600, U"bbbbb");
    p.word(0, 500, U"ccccc");
    p.glyph(0, 400, U" ");
    std::vector<StructureGroup> groups = {
        {"P", {{10, 15}}}, {"Sect", {{5, 10}, {0, 5}}}, {"P", {{15, 16}}}, {"P", {{16, 1000}, {14, 15}}}};
    std::vector<BBox> figures = {{0, 0, 10, 10}};
    auto regions = layout_page(p.prepared(), figures, groups);
    EXPECT_EQ(texts(regions), (Texts{{"ccccc"}, {"aaaaa", "bbbbb"}}));
    for (const Region& r : regions) EXPECT_TRUE(r.figures.empty());
    EXPECT_EQ(regions[0].bbox.x0, 0);
}

TEST(Regions, TheTreeOrdersLinesButDoesNotCutThem) {
    // "2-5- head" on one line, painted and tagged piece by piece, the tree
    // naming the pieces out of order; below it "date 1403/10/04", whose
    // value the tree names before its label, and a paragraph the tree reads
    // first. Each line stays whole, in visual order, and goes where the
    // tree first names one of its glyphs.
    GlyphPage p;
    p.word(0, 700, U"2-5-");           // 0..3
    p.word(36, 700, U"head");          // 4..7
    p.word(0, 680, U"date");           // 8..11
    p.word(36, 680, U"1403/10/04");    // 12..21
    p.word(0, 600, U"para");           // 22..25
    p.word(0, 588, U"more");           // 26..29
    std::vector<StructureGroup> groups = {
        {"P", {{22, 26}}}, {"P", {{2, 3}}}, {"P", {{0, 1}}}, {"P", {{4, 8}}}, {"P", {{1, 2}, {3, 4}}},
        {"TD", {{12, 22}}}, {"TD", {{8, 12}}}, {"P", {{26, 30}}}};
    EXPECT_EQ(texts(layout_page(p.prepared(), {}, groups)),
              (Texts{{"para"}, {"2-5- head"}, {"date 1403/10/04"}, {"more"}}));
}

TEST(Regions, TextTheTreeDoesNotNameIsKept) {
    // The tree names only the body (glyphs 4..27). A running head above it
    // is read first, a note in a column beside it and a page number below
    // it after it.
    GlyphPage p;
    p.word(0, 800, U"head");
    p.word(0, 700, U"bodybodybody");
    p.word(0, 688, U"texttexttext");
    p.word(240, 100, U"7");
    p.word(300, 700, U"notenotenote");
    std::vector<StructureGroup> groups = {{"P", {{4, 28}}}};
    EXPECT_EQ(texts(layout_page(p.prepared(), {}, groups)),
              (Texts{{"head"}, {"bodybodybody", "texttexttext"}, {"notenotenote"}, {"7"}}));
}

TEST(Regions, HostileGlyphs) {
    // NaN and infinite positions and sizes, zero and huge advances.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    GlyphPage p;
    for (int l = 0; l < 6; ++l) p.word(0, 700 - 12.0 * l, U"abcdef");
    p.glyph(nan, nan, U"x", nan, nan);
    p.glyph(inf, -inf, U"y", inf, 0);
    p.glyph(-1e308, 1e308, U"z", 1e308, 1e308);
    p.glyph(5, 5, U"w", 0, 0);
    for (int l = 0; l < 6; ++l) p.word(300, 700 - 12.0 * l, U"ghijkl");
    auto regions = layout_page(p.prepared(), {{nan, nan, nan, nan}, {inf, -inf, -inf, inf}}, std::nullopt);
    std::size_t lines = 0;
    for (const Region& r : regions) lines += r.lines.size();
    EXPECT_GE(lines, 12u);
}

TEST(Regions, ReferencesOutsideThePageArePassedOver) {
    GlyphPage p;
    p.word(0, 700, U"aaaa");
    p.prepared();
    LayoutGlyph stray;
    stray.index = 99;
    p.page.glyphs.push_back(stray);
    auto regions = layout_page(p.page, {}, std::nullopt);
    EXPECT_EQ(texts(regions), (Texts{{"aaaa"}}));
    EXPECT_EQ(texts(layout_page(p.page, {}, std::vector<StructureGroup>{{"P", {{0, 5}}}})),
              (Texts{{"aaaa"}}));
}

TEST(Regions, MillionGlyphPageInBoundedTime) {
    // 1000 lines of 1000 glyphs in two columns.
    GlyphPage p;
    p.content.glyphs.reserve(1000000);
    p.content.actual_text_spans.reserve(1000000);
    for (int l = 0; l < 1000; ++l)
        for (int g = 0; g < 1000; ++g) p.glyph((g < 500 ? 0 : 520) + (g % 500), 13000 - 12.0 * l, U"a", 10, 0.9);
    const auto start = std::chrono::steady_clock::now();
    auto regions = layout_page(p.prepared(), {}, std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].lines.size(), 1000u);
    EXPECT_LT(took, std::chrono::seconds(60));
}
