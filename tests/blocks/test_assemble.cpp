// Block assembly: text blocks around tables, pictures in their places.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/blocks/blocks.hpp"

using namespace murvo;

namespace {

Line line(std::string text, std::uint64_t glyphs = 10, std::uint64_t unresolved = 0) {
    Line l;
    l.text = std::move(text);
    l.glyphs = glyphs;
    l.unresolved = unresolved;
    return l;
}

Region region(std::vector<std::string> texts, BBox box, std::vector<std::size_t> figures = {}) {
    Region r;
    for (auto& t : texts) r.lines.push_back(line(t));
    r.bbox = box;
    r.figures = std::move(figures);
    return r;
}

PlacedImage image(std::optional<BBox> box, std::string name) {
    PlacedImage p;
    p.bbox = box;
    p.outcome.decoded = true;
    p.outcome.name = std::move(name);
    return p;
}

TableBlock table(std::string cell) {
    TableBlock t;
    Cell c;
    c.text = std::move(cell);
    t.rows = {{c}};
    return t;
}

// A compact picture of the blocks: "T:a|b" for a text block, "#:cell" for a
// table, "I:name" or "B:name" for figures and backgrounds.
std::vector<std::string> summary(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(block_reading_index(blocks[i]), i);
        if (auto* t = std::get_if<TextBlock>(&blocks[i])) {
            std::string s = "T:";
            for (std::size_t k = 0; k < t->lines.size(); ++k) s += (k ? "|" : "") + t->lines[k].text;
            out.push_back(s);
        } else if (auto* tb = std::get_if<TableBlock>(&blocks[i])) {
            out.push_back("#:" + table_text(*tb));
        } else {
            const auto& im = std::get<ImageBlock>(blocks[i]);
            out.push_back(std::string(im.is_background ? "B:" : "I:") + im.outcome.name);
        }
    }
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(EmitBlocks, TableCutsItsRegionsText) {
    // Ten lines; lines 4 to 6 (indices 3..5) taken by table 0.
    std::vector<Region> regions = {
        region({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {10, 20, 30, 40})};
    TableSet tables;
    tables.tables = {table("cell")};
    tables.line_table.resize(10);
    for (std::size_t i = 3; i <= 5; ++i) tables.line_table[i] = 0;
    auto blocks = emit_blocks(regions, tables, {}, {});
    EXPECT_EQ(summary(blocks), (Strings{"T:1|2|3", "#:cell", "T:7|8|9|10"}));
    EXPECT_EQ(std::get<TextBlock>(blocks[0]).bbox, (BBox{10, 20, 30, 40}));
    EXPECT_EQ(std::get<TextBlock>(blocks[2]).bbox, (BBox{10, 20, 30, 40}));
}

TEST(EmitBlocks, TableSpanningTwoRegionsStandsAtItsFirstLine) {
    std::vector<Region> regions = {region({"a", "t1"}, {}), region({"t2", "b"}, {})};
    TableSet tables;
    tables.tables = {table("x"), table("never reached")};
    tables.line_table = {std::nullopt, 0, 0, std::nullopt};
    EXPECT_EQ(summary(emit_blocks(regions, tables, {}, {})), (Strings{"T:a", "#:x", "T:b"}));
}

TEST(EmitBlocks, PicturesInTheirPlaces) {
    // Images in order: a figure placed by region 1, a picture never drawn, a
    // background, a figure no region took, a second background.
    std::vector<PlacedImage> images = {image(BBox{}, "fig0"), image(std::nullopt, "lost"),
                                       image(BBox{}, "bg0"), image(BBox{}, "fig1"),
                                       image(BBox{}, "bg1")};
    std::vector<PictureClass> classes = {PictureClass::figure, PictureClass::unplaced,
                                         PictureClass::background, PictureClass::figure,
                                         PictureClass::background};
    std::vector<Region> regions = {region({"a"}, {}), region({"b", "c", "d"}, {}, {0})};
    auto blocks = emit_blocks(regions, {}, images, classes);
    EXPECT_EQ(summary(blocks),
              (Strings{"B:bg0", "B:bg1", "T:a", "T:b|c|d", "I:fig0", "I:fig1", "I:lost"}));
    EXPECT_FALSE(std::get<ImageBlock>(blocks.back()).bbox.has_value());
    EXPECT_TRUE(std::get<ImageBlock>(blocks[0]).is_background);
    EXPECT_FALSE(std::get<ImageBlock>(blocks[4]).is_background);
}

TEST(EmitBlocks, TaggedPagePutsEveryFigureAfterTheText) {
    std::vector<PlacedImage> images = {image(BBox{}, "f0"), image(BBox{}, "f1")};
    std::vector<PictureClass> classes(2, PictureClass::figure);
    std::vector<Region> regions = {region({"h"}, {}), region({"p"}, {})};
    EXPECT_EQ(summary(emit_blocks(regions, {}, images, classes)),
              (Strings{"T:h", "T:p", "I:f0", "I:f1"}));
}

TEST(EmitBlocks, FigureOnlyRegionAndBadIndices) {
    // A region of a lone figure; a region naming a figure twice and one
    // that does not exist; a table index past the table list.
    std::vector<PlacedImage> images = {image(BBox{}, "f0"), image(BBox{}, "f1")};
    std::vector<PictureClass> classes(2, PictureClass::figure);
    std::vector<Region> regions = {region({}, {}, {1}), region({"a", "b"}, {}, {1, 7, 0, 0})};
    TableSet tables;
    tables.line_table = {std::size_t(5)};  // shorter than the lines, and no such table
    EXPECT_EQ(summary(emit_blocks(regions, tables, images, classes)),
              (Strings{"I:f1", "T:a|b", "I:f0"}));
}

TEST(EmitBlocks, TextBlockConfidence) {
    Region r;
    r.lines = {line("a", 30, 3), line("b", 10, 1)};
    Region empty_glyphs;
    empty_glyphs.lines = {line("c", 0, 0)};
    auto blocks = emit_blocks({r, empty_glyphs}, {}, {}, {});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<TextBlock>(blocks[0]).confidence, 0.9);
    EXPECT_EQ(std::get<TextBlock>(blocks[1]).confidence, 1.0);
}

TEST(EmitBlocks, RegionLinesFlattenInOrder) {
    std::vector<Region> regions = {region({"a", "b"}, {}), region({}, {}), region({"c"}, {})};
    std::vector<std::string> texts;
    for (const Line& l : region_lines(regions)) texts.push_back(l.text);
    EXPECT_EQ(texts, (Strings{"a", "b", "c"}));
}

TEST(AssemblePage, PicturesWithoutText) {
    // A scanned page: one image over 80% of the page, one at 50% that is a
    // figure, one never drawn. No glyphs, so no text blocks and no lines.
    const BBox media{0, 0, 600, 800};
    std::vector<PlacedImage> images = {image(BBox{0, 0, 300, 400}, "small"),
                                       image(std::nullopt, "lost"),
                                       image(BBox{0, 0, 600, 640}, "scan")};
    PageContent content;
    AssembledPage page = assemble_page(content, FontDecoders(), media, images, std::nullopt);
    EXPECT_TRUE(page.lines.empty());
    EXPECT_EQ(summary(page.blocks), (Strings{"B:scan", "I:small", "I:lost"}));
    EXPECT_EQ(std::get<ImageBlock>(page.blocks[1]).bbox, (BBox{0, 0, 300, 400}));
}

TEST(AssemblePage, FiguresFollowTheCutOrder) {
    // Four figures stacked down the page: the widest gap (400..500) puts the
    // highest first; the other three are one leaf, kept in painting order.
    // A zero-area media box makes every placed image a figure.
    std::vector<PlacedImage> images = {image(BBox{0, 0, 100, 100}, "bottom"),
                                       image(BBox{0, 300, 100, 400}, "top"),
                                       image(BBox{0, 150, 100, 250}, "middle"),
                                       image(BBox{0, 500, 100, 600}, "higher")};
    PageContent content;
    AssembledPage page = assemble_page(content, FontDecoders(), BBox{0, 0, 0, 0}, images, std::nullopt);
    EXPECT_EQ(summary(page.blocks), (Strings{"I:higher", "I:bottom", "I:top", "I:middle"}));
}

TEST(AssemblePage, ScanWithAnInvisibleTextLayer) {
    // An image over 80% of the page and two paragraphs of invisible text on
    // it (text from one-glyph /ActualText spans, so no font is needed).
    PageContent content;
    auto paint = [&](double x, double y, char32_t c) {
        Glyph g;
        g.x = x;
        g.y = y;
        g.size = 10;
        g.advance = 6;
        g.render_mode = 3;
        const std::uint64_t i = content.glyphs.size();
        content.glyphs.push_back(g);
        content.actual_text_spans.push_back({std::u32string(1, c), i, i + 1});
    };
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 8; ++k) paint(100 + 6 * k, 700 - 12 * l, U'a');
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 8; ++k) paint(100 + 6 * k, 400 - 12 * l, U'b');
    std::vector<PlacedImage> images = {image(BBox{0, 0, 600, 640}, "scan")};
    AssembledPage page =
        assemble_page(content, FontDecoders(), BBox{0, 0, 600, 800}, images, std::nullopt);
    EXPECT_EQ(summary(page.blocks),
              (Strings{"B:scan", "T:aaaaaaaa|aaaaaaaa", "T:bbbbbbbb|bbbbbbbb"}));
    ASSERT_EQ(page.lines.size(), 4u);
    EXPECT_EQ(page.lines[2].text, "bbbbbbbb");
    const auto& first = std::get<TextBlock>(page.blocks[1]);
    EXPECT_EQ(first.bbox, (BBox{100, 685.5, 148, 707.5}));
    EXPECT_EQ(first.confidence, 1.0);
}

TEST(AssemblePage, TaggedPageFollowsItsGroups) {
    // Two lines painted top to bottom, read bottom first by the tree; the
    // figure comes after all text.
    PageContent content;
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 4; ++k) {
            Glyph g;
            g.x = 100 + 6 * k;
            g.y = 700 - 100 * l;
            g.size = 10;
            g.advance = 6;
            const std::uint64_t i = content.glyphs.size();
            content.glyphs.push_back(g);
            content.actual_text_spans.push_back({l ? U"b" : U"a", i, i + 1});
        }
    std::vector<StructureGroup> groups = {{"P", {{4, 8}}}, {"P", {{0, 4}}}};
    std::vector<PlacedImage> images = {image(BBox{0, 0, 50, 50}, "fig")};
    AssembledPage page = assemble_page(content, FontDecoders(), BBox{0, 0, 600, 800}, images, groups);
    EXPECT_EQ(summary(page.blocks), (Strings{"T:bbbb", "T:aaaa", "I:fig"}));
}

TEST(AssemblePage, TaggedTablesYieldToFoundOnesAndStayBounded) {
    // A 2 x 2 grid of one-letter cells, ruled; the tree states the same
    // table: the ruled table is kept and the tagged one adds nothing.
    PageContent content;
    auto glyph = [&](double x, double y, char32_t c) {
        Glyph g;
        g.x = x;
        g.y = y;
        g.size = 10;
        g.advance = 6;
        const std::uint64_t i = content.glyphs.size();
        content.glyphs.push_back(g);
        content.actual_text_spans.push_back({std::u32string(1, c), i, i + 1});
    };
    glyph(110, 705, U'a');
    glyph(210, 705, U'b');
    glyph(110, 685, U'c');
    glyph(210, 685, U'd');
    for (double y : {680.0, 700.0, 720.0}) content.rulings.push_back({100, y, 300, y});
    for (double x : {100.0, 200.0, 300.0}) content.rulings.push_back({x, 680, x, 720});
    StructureTable tagged;
    tagged.rows = {{{{{0, 1}}}, {{{1, 2}}}}, {{{{2, 3}}}, {{{3, 4}}}}};
    std::vector<StructureGroup> groups = {{"Table", {{0, 4}}}};
    AssembledPage page =
        assemble_page(content, FontDecoders(), BBox{0, 0, 600, 800}, {}, groups, {tagged});
    EXPECT_EQ(summary(page.blocks), (Strings{"#:a\tb\nc\td"}));
    EXPECT_EQ(std::get<TableBlock>(page.blocks[0]).bbox, (BBox{100, 680, 300, 720}));

    // Without the rules the tree's table stands alone.
    content.rulings.clear();
    page = assemble_page(content, FontDecoders(), BBox{0, 0, 600, 800}, {}, groups, {tagged});
    EXPECT_EQ(summary(page.blocks), (Strings{"#:a\tb\nc\td"}));
    const auto& table = std::get<TableBlock>(page.blocks[0]);
    EXPECT_EQ(table.bbox, (BBox{110, 682.5, 216, 712.5}));
    EXPECT_EQ(table.confidence, 0.5);

    // Thousands of tagged tables naming the whole page over and over: one
    // table at most, in bounded time.
    std::vector<StructureTable> many(5000, tagged);
    for (auto& t : many)
        for (auto& row : t.rows)
            for (auto& cell : row) cell.ranges = {{0, 4}, {0, 4}, {0, 4}};
    const auto start = std::chrono::steady_clock::now();
    page = assemble_page(content, FontDecoders(), BBox{0, 0, 600, 800}, {}, groups, many);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::size_t tables = 0;
    for (const Block& b : page.blocks) tables += std::holds_alternative<TableBlock>(b);
    EXPECT_LE(tables, 1u);
}
