// Table blocks: candidates and the overlap rule, cells in reading order,
// cell text from lines (ruled) and from glyphs (text-aligned), acceptance,
// lines taken once, and the flattened text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

Line line(const std::string& text, BBox bbox) {
    Line l;
    l.text = text;
    l.bbox = bbox;
    l.baseline = bbox.y0 + 2;
    l.glyphs = text.size();
    return l;
}

// A line of 10 x 10 centred on (x, y).
Line line_at(const std::string& text, double x, double y) { return line(text, {x - 5, y - 5, x + 5, y + 5}); }

TableGrid grid(std::vector<double> columns, std::vector<double> rows, bool ruled = true) {
    TableGrid g;
    g.columns = std::move(columns);
    g.rows = std::move(rows);
    if (!g.columns.empty() && !g.rows.empty())
        g.bbox = {g.columns.front(), g.rows.back(), g.columns.back(), g.rows.front()};
    g.confidence = ruled ? 0.9 : 0.5;
    g.ruled = ruled;
    return g;
}

// 3 x 3 cells of 100 x 100, top row from y = 300 down to 200.
TableGrid three_by_three() { return grid({0, 100, 200, 300}, {300, 200, 100, 0}); }

const LayoutPage no_glyphs{};

std::vector<std::vector<std::string>> texts(const TableBlock& t) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : t.rows) {
        out.emplace_back();
        for (const Cell& c : row) out.back().push_back(c.text);
    }
    return out;
}

TEST(TableBlocks, CellsAreNumberedInReadingOrder) {
    // One line per cell, named by its geometric row and column.
    std::vector<Line> lines;
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            lines.push_back(line_at("r" + std::to_string(r) + "g" + std::to_string(g), 50 + 100 * g, 250 - 100 * r));
    for (bool rtl : {true, false}) {
        const TableSet set = build_tables({three_by_three()}, {}, lines, no_glyphs, rtl);
        ASSERT_EQ(set.tables.size(), 1u);
        const TableBlock& t = set.tables[0];
        EXPECT_EQ(t.bbox, (BBox{0, 0, 300, 300}));
        EXPECT_EQ(t.confidence, 0.9);
        EXPECT_EQ(t.reading_index, 0u);
        ASSERT_EQ(t.rows.size(), 3u);
        for (std::size_t r = 0; r < 3; ++r) {
            ASSERT_EQ(t.rows[r].size(), 3u);
            for (std::size_t c = 0; c < 3; ++c) {
                const Cell& cell = t.rows[r][c];
                const std::size_t g = rtl ? 2 - c : c;
                EXPECT_EQ(cell.row, r);
                EXPECT_EQ(cell.column, c);
                EXPECT_EQ(cell.text, "r" + std::to_string(r) + "g" + std::to_string(g));
                EXPECT_EQ(cell.bbox, (BBox{100.0 * g, 200.0 - 100 * r, 100.0 * g + 100, 300.0 - 100 * r}));
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(set.line_table[i], 0u) << i;
    }
    // On a right-to-left page cell (0, 0) is the top-right one.
    const TableSet rtl = build_tables({three_by_three()}, {}, lines, no_glyphs, true);
    EXPECT_EQ(rtl.tables[0].rows[0][0].text, "r0g2");
}

TEST(TableBlocks, AcceptsOnlyTablesWithEnoughFilledCells) {
    struct Case {
        const char* name;
        TableGrid g;
        std::vector<std::pair<double, double>> filled;  // line centres
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"4 of 9 cells", three_by_three(), {{50, 250}, {150, 250}, {250, 250}, {50, 150}}, false},
        {"5 of 9 cells", three_by_three(), {{50, 250}, {150, 250}, {250, 250}, {50, 150}, {150, 150}}, true},
        {"4 of 8 cells", grid({0, 100, 200, 300, 400}, {200, 100, 0}),
         {{50, 150}, {150, 150}, {250, 150}, {350, 50}}, true},
        {"3 of 3 cells", grid({0, 10, 20, 30}, {10, 0}), {{5, 5}, {15, 5}, {25, 5}}, false},
        {"4 lines in 3 cells", grid({0, 10, 20, 30}, {10, 0}), {{5, 5}, {15, 5}, {25, 5}, {25, 6}}, false},
        {"no lines", three_by_three(), {}, false},
        {"no row", grid({0, 100, 200, 300, 400}, {100}), {{50, 100}, {150, 100}, {250, 100}, {350, 100}}, false},
        {"no column", grid({100}, {400, 300, 200, 100, 0}), {{100, 350}, {100, 250}, {100, 150}, {100, 50}}, false},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines;
        for (auto [x, y] : c.filled) lines.push_back(line_at("x", x, y));
        const TableSet set = build_tables({c.g}, {}, lines, no_glyphs, false);
        EXPECT_EQ(set.tables.size(), c.accepted ? 1u : 0u) << c.name;
        for (const auto& taken : set.line_table) EXPECT_EQ(taken.has_value(), c.accepted) << c.name;
    }
}

TEST(TableBlocks, LineOnASharedBoundaryBelongsToBothCells) {
    std::vector<Line> lines = {line_at("edge", 100, 250), line_at("a", 250, 250), line_at("b", 50, 150),
                               line_at("c", 150, 150), line_at("outside", 500, 500)};
    const TableSet set = build_tables({three_by_three()}, {}, lines, no_glyphs, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(texts(set.tables[0]), (std::vector<std::vector<std::string>>{
                                        {"edge", "edge", "a"}, {"b", "c", ""}, {"", "", ""}}));
    EXPECT_EQ(set.line_table[0], 0u);
    EXPECT_FALSE(set.line_table[4].has_value());
}

TEST(TableBlocks, LinesOfACellReadTopDownThenInReadingDirection) {
    // In one cell: two lines on the same baseline and one above them.
    std::vector<Line> lines = {line("left", {10, 20, 40, 30}), line("right", {60, 20, 90, 30}),
                               line("above", {10, 60, 90, 70})};
    // Other cells filled so that the table is accepted.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{150, 150}, {250, 150}, {50, 250}, {150, 250}})
        lines.push_back(line_at("x", x, y));
    const TableGrid g = three_by_three();
    const TableSet ltr = build_tables({g}, {}, lines, no_glyphs, false);
    ASSERT_EQ(ltr.tables.size(), 1u);
    EXPECT_EQ(ltr.tables[0].rows[2][0].text, "above left right");
    const TableSet rtl = build_tables({g}, {}, lines, no_glyphs, true);
    ASSERT_EQ(rtl.tables.size(), 1u);
    EXPECT_EQ(rtl.tables[0].rows[2][2].text, "above right left");
}

TEST(TableBlocks, EachLineIsTakenByOneTable) {
    const std::vector<Line> lines = {line_at("a", 50, 250), line_at("b", 150, 250), line_at("c", 50, 150),
                                     line_at("d", 150, 150), line_at("e", 250, 150)};
    // The same grid twice: the second one claims only lines the first took.
    const TableGrid g = grid({0, 100, 200, 300}, {300, 200, 100});
    TableSet set = build_tables({g, g}, {}, lines, no_glyphs, false);
    ASSERT_EQ(set.tables.size(), 1u);
    for (const auto& taken : set.line_table) EXPECT_EQ(taken, 0u);

    // A wider grid after a smaller one: it takes what is left, and its
    // cells keep the text of lines the first table took.
    const TableGrid left = grid({0, 100, 200}, {300, 200, 100});
    std::vector<Line> more = lines;
    more.push_back(line_at("f", 250, 250));
    set = build_tables({left, g}, {}, more, no_glyphs, false);
    ASSERT_EQ(set.tables.size(), 2u);
    EXPECT_EQ(texts(set.tables[0]), (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(texts(set.tables[1]), (std::vector<std::vector<std::string>>{{"a", "b", "f"}, {"c", "d", "e"}}));
    const std::vector<std::optional<std::size_t>> want = {0, 0, 0, 0, 1, 1};
    EXPECT_EQ(set.line_table, want);
}

TEST(TableBlocks, FlattensRowsWithTabsAndNewlines) {
    // Row 0: a b c; row 1: d and two empty cells, which keep their tabs.
    const std::vector<Line> lines = {line_at("a", 50, 250), line_at("b", 150, 250), line_at("c", 250, 250),
                                     line_at("d", 50, 150)};
    const TableSet set = build_tables({grid({0, 100, 200, 300}, {300, 200, 100})}, {}, lines, no_glyphs, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(table_text(set.tables[0]), "a\tb\tc\nd\t\t");
    EXPECT_EQ(table_row_count(set.tables[0]), 2u);
    EXPECT_EQ(table_column_count(set.tables[0]), 3u);
}

TEST(TableBlocks, HostileGridsAndLines) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Line> lines;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{50, 250}, {150, 250}, {250, 250}, {50, 150}, {150, 150}})
        lines.push_back(line_at("x", x, y));
    lines.push_back(line("nan", {nan, nan, nan, nan}));
    lines.push_back(line("inf", {-inf, -inf, inf, inf}));
    const std::vector<TableGrid> odd = {
        grid({0, 100, 200, 300}, {300, 200, 100, 0}),
        grid({}, {}),
        grid({0, nan, 200, 300}, {300, 200, nan, 0}),
        grid({300, 200, 100, 0}, {0, 100, 200, 300}),  // boundaries in the wrong order
        grid({-inf, 0, inf}, {inf, 0, -inf}),
    };
    for (const TableGrid& g : odd) {
        const TableSet set = build_tables({g}, {g}, lines, no_glyphs, true);
        EXPECT_EQ(set.line_table.size(), lines.size());
        EXPECT_LE(set.tables.size(), 1u);
    }
    // Boundaries in the wrong order still make the same cells.
    const TableSet reversed = build_tables({odd[3]}, {}, lines, no_glyphs, false);
    ASSERT_EQ(reversed.tables.size(), 1u);
    EXPECT_EQ(texts(reversed.tables[0]), (std::vector<std::vector<std::string>>{
                                             {"", "", ""}, {"", "x", "x"}, {"x", "x", "x"}}));
}

TEST(TableBlocks, LargeGridsWithALinePerCellStayFast) {
    // 200 x 200 cells with a line in each, plus 40,000 lines outside: the
    // cells are found by position, not by testing every line in every cell.
    std::vector<double> columns, rows;
    for (int i = 0; i <= 200; ++i) columns.push_back(10.0 * i), rows.push_back(2000.0 - 10 * i);
    std::vector<Line> lines;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 200; ++c) lines.push_back(line_at("x", 10.0 * c + 5, 2000.0 - 10 * r - 5));
    for (int i = 0; i < 40000; ++i) lines.push_back(line_at("y", 5000 + i, 5000));
    const auto start = std::chrono::steady_clock::now();
    const TableSet set = build_tables({grid(columns, rows)}, {}, lines, no_glyphs, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(set.tables[0].rows.size(), 200u);
    EXPECT_EQ(set.tables[0].rows[199][199].text, "x");
    EXPECT_FALSE(set.line_table.back().has_value());
}

// ---- Text-aligned candidates: cells filled from the page's glyphs. ----

// A page of Latin words in one simple font (WinAnsi codes), 10 units high,
// each glyph 5 wide. Not movable: the prepared page points at the content.
class GlyphPage {
  public:
    GlyphPage() {
        content.font_keys = {"F1"};
        FontRecord record;
        record.summary = {"F1", "Type1"};
        record.base_encoding = "WinAnsiEncoding";
        fonts = build_decoders({record});
    }
    GlyphPage(const GlyphPage&) = delete;

    void word(const std::string& text, double x, double y) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            Glyph g;
            g.font = 0;
            g.code = static_cast<unsigned char>(text[i]);
            g.size = 10;
            g.x = x + 5.0 * i;
            g.y = y;
            g.advance = 5;
            content.glyphs.push_back(g);
        }
    }
    const LayoutPage& prepare() {
        page = prepare_glyphs(content, fonts);
        attach_zero_width_glyphs(page);
        return page;
    }

    PageContent content;
    FontDecoders fonts;
    LayoutPage page;
};

// Cell name: "c", then a letter for the row and one for the column.
std::string name(int r, int c) { return std::string("c") + char('a' + r) + char('a' + c); }

// 6 rows x 4 columns of three-letter words, 20 apart, top baseline 500.
void aligned_table(GlyphPage& p, double top = 500) {
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) p.word(name(r, c), 100.0 * c, top - 20 * r);
}

TEST(AlignedTableBlocks, CellsTakeTheGlyphsInsideThemAndClaimOverlappingLines) {
    GlyphPage p;
    aligned_table(p);
    const LayoutPage& page = p.prepare();
    const auto grids = find_text_grids(glyph_boxes(p.content));
    ASSERT_EQ(grids.size(), 1u);
    // The page's lines: each table row as one line, and one line beside the
    // table touching its right edge (not claimed).
    std::vector<Line> lines;
    for (int r = 0; r < 6; ++r) lines.push_back(line("row", {0, 498.0 - 20 * r, 315, 508.0 - 20 * r}));
    lines.push_back(line("beside", {315, 400, 400, 500}));
    for (bool rtl : {false, true}) {
        const TableSet set = build_tables({}, grids, lines, page, rtl);
        ASSERT_EQ(set.tables.size(), 1u);
        const TableBlock& t = set.tables[0];
        EXPECT_EQ(t.bbox, grids[0].bbox);
        EXPECT_EQ(t.confidence, 0.5);
        ASSERT_EQ(t.rows.size(), 6u);
        for (int r = 0; r < 6; ++r) {
            ASSERT_EQ(t.rows[r].size(), 4u);
            for (int c = 0; c < 4; ++c) {
                const Cell& cell = t.rows[r][c];
                EXPECT_EQ(cell.text, name(r, rtl ? 3 - c : c)) << r << "," << c;
                // The same text as cell_text() over the cell's rectangle.
                EXPECT_EQ(cell.text, cell_text(page, cell.bbox.x0, cell.bbox.y0, cell.bbox.x1, cell.bbox.y1));
            }
        }
        for (int i = 0; i < 6; ++i) EXPECT_EQ(set.line_table[i], 0u);
        EXPECT_FALSE(set.line_table[6].has_value());
    }
}

TEST(AlignedTableBlocks, DroppedWhereTheyOverlapAnEarlierCandidate) {
    GlyphPage p;
    aligned_table(p, 500);
    aligned_table(p, 200);
    const LayoutPage& page = p.prepare();
    const auto text = find_text_grids(glyph_boxes(p.content));
    ASSERT_EQ(text.size(), 2u);
    const std::vector<Line> lines = {line("top", {0, 450, 315, 460}), line("bottom", {0, 150, 315, 160})};

    // Both are accepted on their own, top first.
    TableSet set = build_tables({}, text, lines, page, false);
    ASSERT_EQ(set.tables.size(), 2u);
    EXPECT_EQ(set.line_table[0], 0u);
    EXPECT_EQ(set.line_table[1], 1u);

    // A ruled grid over the top table, rejected for want of lines in its
    // cells, still removes the text-aligned candidate it overlaps.
    const TableGrid ruled = grid({-10, 100, 200, 320}, {520, 480, 440, 400});
    set = build_tables({ruled}, text, lines, page, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(set.tables[0].bbox, text[1].bbox);
    EXPECT_FALSE(set.line_table[0].has_value());
    EXPECT_EQ(set.line_table[1], 0u);

    // Two text-aligned candidates that overlap: the later one is dropped.
    TableGrid copy = text[0];
    copy.bbox.x0 += 1;
    set = build_tables({}, {text[0], copy}, lines, page, false);
    ASSERT_EQ(set.tables.size(), 1u);
}

TEST(AlignedTableBlocks, MostlyEmptyGridsAreRejected) {
    // Words only in the left column and the top row: 9 of 24 cells.
    GlyphPage p;
    for (int r = 0; r < 6; ++r) p.word(name(r, 0), 0, 500 - 20 * r);
    for (int c = 1; c < 4; ++c) p.word(name(0, c), 100.0 * c, 500);
    const LayoutPage& page = p.prepare();
    const TableGrid g = grid({0, 60, 160, 260, 315}, {510, 495, 475, 455, 435, 415, 400}, false);
    const std::vector<Line> lines = {line("row", {0, 498, 315, 508})};
    EXPECT_TRUE(build_tables({}, {g}, lines, page, false).tables.empty());
}

TEST(AlignedTableBlocks, RuledCellsCutLinesThatRunAcrossDrawnRules) {
    // Two table rows whose cells the page layout kept together as one line
    // each; the words sit in three ruled cells.
    GlyphPage p;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) p.word(name(r, c), 10 + 100.0 * c, 250 - 100.0 * r);
    p.word("cad", 310, 150);  // beyond the table's right border
    p.word("cae", 380, 250);  // far beyond it
    p.word("q", 50, 254);     // a superscript inside the top line's box: a line of its own
    const LayoutPage& page = p.prepare();
    auto row_line = [](int r, double x1) {
        Line l = line("whole", {10, 247.5 - 100 * r, x1, 257.5 - 100 * r});
        l.baseline = 250 - 100 * r;
        return l;
    };
    const std::vector<Line> lines = {row_line(0, 225), row_line(1, 225)};
    TableGrid g = grid({0, 100, 200, 300}, {300, 200, 100});
    const std::pair<double, double> drawn{100, 300}, lower_only{100, 200};
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> extents;
        std::vector<Line> lines;
        bool rtl;
        Rows want;
    };
    const std::vector<Case> cases = {
        {"rules drawn across both rows", {drawn, drawn, drawn, drawn}, lines, false,
         {{"caa", "cab", "cac"}, {"cba", "cbb", "cbc"}}},
        {"right to left", {drawn, drawn, drawn, drawn}, lines, true,
         {{"cac", "cab", "caa"}, {"cbc", "cbb", "cba"}}},
        // The inner rules stop below the top row, but its words stand far
        // apart, one in each column: the row keeps its three cells.
        {"inner rules only in the lower row", {drawn, lower_only, lower_only, drawn}, lines, false,
         {{"caa", "cab", "cac"}, {"cba", "cbb", "cbc"}}},
        {"rule extents unknown", {}, lines, false, {{"", "whole", ""}, {"", "whole", ""}}},
        // The lower line reaches a little past the border: its last part
        // still has its centre in the edge cell.
        {"line reaching past the border", {drawn, drawn, drawn, drawn}, {lines[0], row_line(1, 325)}, false,
         {{"caa", "cab", "cac"}, {"cba", "cbb", "cbc cad"}}},
        // The upper line reaches far past it: its last part would fall in no
        // cell, so it stays whole, in the cell of its centre (x = 202.5).
        {"line leaving the table", {drawn, drawn, drawn, drawn}, {row_line(0, 395), lines[1]}, false,
         {{"", "", "whole"}, {"cba", "cbb", "cbc"}}},
    };
    for (const Case& c : cases) {
        g.column_extents = c.extents;
        const TableSet set = build_tables({g}, {}, c.lines, page, c.rtl);
        if (c.name == std::string("rule extents unknown")) {
            EXPECT_TRUE(set.tables.empty()) << c.name;  // two filled cells of six
            continue;
        }
        ASSERT_EQ(set.tables.size(), 1u) << c.name;
        EXPECT_EQ(texts(set.tables[0]), c.want) << c.name;
        EXPECT_EQ(set.line_table[0], 0u) << c.name;
        EXPECT_EQ(set.line_table[1], 0u) << c.name;
    }
}

TEST(AlignedTableBlocks, TextRunningAcrossUndrawnSidesIsOneCell) {
    // The inner rules stop below the top row and its text runs on across
    // them (words a letter apart): the row is one merged cell and its line
    // stays whole.
    GlyphPage p;
    for (int w = 0; w < 12; ++w) p.word("tit", 10 + 20.0 * w, 250);
    for (int c = 0; c < 3; ++c) p.word(name(1, c), 10 + 100.0 * c, 150);
    const LayoutPage& page = p.prepare();
    Line top = line("title", {10, 247.5, 245, 257.5}), bottom = line("whole", {10, 147.5, 225, 157.5});
    top.baseline = 250, bottom.baseline = 150;
    TableGrid g = grid({0, 100, 200, 300}, {300, 200, 100});
    g.column_extents = {{100, 300}, {100, 200}, {100, 200}, {100, 300}};
    const TableSet set = build_tables({g}, {}, {top, bottom}, page, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(texts(set.tables[0]), (std::vector<std::vector<std::string>>{{"title"}, {"cba", "cbb", "cbc"}}));
    EXPECT_EQ(set.tables[0].rows[0][0].col_span, 3u);
}

TEST(AlignedTableBlocks, CuttingTallLinesStaysBounded) {
    // 4,000 lines, each as tall as the page and running across every rule
    // of a 40-column grid, over 4,000 glyphs: cutting each one would scan
    // the whole page per line. Past its budget the lines stay whole.
    GlyphPage p;
    for (int i = 0; i < 4000; ++i) p.word("x", 5.0 * (i % 800), 10.0 * (i / 800));
    const LayoutPage& page = p.prepare();
    TableGrid g = grid({}, {}, true);
    for (int c = 0; c <= 40; ++c) g.columns.push_back(100.0 * c), g.column_extents.emplace_back(-1e6, 1e6);
    g.rows = {1e5, 0, -1e5};
    g.bbox = {0, -1e5, 4000, 1e5};
    std::vector<Line> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back(line("tall", {0, -1e5 + i, 4000, 1e5 - i}));
    const auto start = std::chrono::steady_clock::now();
    const TableSet set = build_tables({g}, {}, lines, page, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(set.line_table.size(), lines.size());
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

// ---- Merged cells: sides drawn over less than half their length. ----

using Spans = std::vector<std::pair<double, double>>;

struct Merged {
    std::string text;
    std::uint64_t row, column, row_span, col_span;
    bool operator==(const Merged&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Merged& m) {
    return os << "{" << m.text << " r" << m.row << " c" << m.column << " " << m.row_span << "x" << m.col_span << "}";
}

std::vector<std::vector<Merged>> merged_cells(const TableBlock& t) {
    std::vector<std::vector<Merged>> out;
    for (const auto& row : t.rows) {
        out.emplace_back();
        for (const Cell& c : row) out.back().push_back({c.text, c.row, c.column, c.row_span, c.col_span});
    }
    return out;
}

// three_by_three() with its top row drawn as one cell (the inner column
// rules run from y = 0 to 200 only) and the left column's lower two cells
// as one (the row rule at y = 100 runs from x = 100 on).
TableGrid merged_three_by_three() {
    TableGrid g = three_by_three();
    g.column_cover = {Spans{{0, 300}}, Spans{{0, 200}}, Spans{{0, 200}}, Spans{{0, 300}}};
    g.row_cover = {Spans{{0, 300}}, Spans{{0, 300}}, Spans{{100, 300}}, Spans{{0, 300}}};
    return g;
}

TEST(MergedCells, SpansKeepTheFirstPositionInReadingOrder) {
    // The title's centre lies on an inner column boundary and the left
    // cell's on the row boundary: both reach their merged cell through two
    // positions and must be gathered once.
    const std::vector<Line> lines = {line_at("title", 200, 250), line_at("left", 50, 100),
                                     line_at("b1", 150, 150), line_at("c1", 250, 150),
                                     line_at("b2", 150, 50), line_at("c2", 250, 50)};
    const TableGrid g = merged_three_by_three();
    {
        const TableSet set = build_tables({g}, {}, lines, no_glyphs, false);
        ASSERT_EQ(set.tables.size(), 1u);
        const TableBlock& t = set.tables[0];
        EXPECT_EQ(merged_cells(t), (std::vector<std::vector<Merged>>{
                                       {{"title", 0, 0, 1, 3}},
                                       {{"left", 1, 0, 2, 1}, {"b1", 1, 1, 1, 1}, {"c1", 1, 2, 1, 1}},
                                       {{"b2", 2, 1, 1, 1}, {"c2", 2, 2, 1, 1}}}));
        EXPECT_EQ(t.rows[0][0].bbox, (BBox{0, 200, 300, 300}));
        EXPECT_EQ(t.rows[1][0].bbox, (BBox{0, 0, 100, 200}));
        EXPECT_EQ(table_column_count(t), 3u);
        EXPECT_EQ(table_rows(t), (std::vector<std::vector<std::string>>{
                                     {"title", "", ""}, {"left", "b1", "c1"}, {"", "b2", "c2"}}));
        EXPECT_EQ(table_text(t), "title\t\t\nleft\tb1\tc1\n\tb2\tc2");
    }
    {
        // Right to left: reading order starts at the right, so the left
        // column is column 2 and the title still column 0.
        const TableSet set = build_tables({g}, {}, lines, no_glyphs, true);
        ASSERT_EQ(set.tables.size(), 1u);
        EXPECT_EQ(merged_cells(set.tables[0]), (std::vector<std::vector<Merged>>{
                                                   {{"title", 0, 0, 1, 3}},
                                                   {{"c1", 1, 0, 1, 1}, {"b1", 1, 1, 1, 1}, {"left", 1, 2, 2, 1}},
                                                   {{"c2", 2, 0, 1, 1}, {"b2", 2, 1, 1, 1}}}));
        EXPECT_EQ(table_rows(set.tables[0]), (std::vector<std::vector<std::string>>{
                                                  {"title", "", ""}, {"c1", "b1", "left"}, {"c2", "b2", ""}}));
    }
}

TEST(MergedCells, AcceptanceCountsMergedCellsByArea) {
    // A 4 x 4 grid whose top row is one cell: with the title and three
    // cells filled, 7 of 16 positions have text (rejected); with a fourth
    // cell, 8 (accepted). Four cells with text are needed however large.
    TableGrid g = grid({0, 100, 200, 300, 400}, {400, 300, 200, 100, 0});
    const Spans full{{0, 400}}, below_top{{0, 300}};
    g.column_cover = {full, below_top, below_top, below_top, full};
    g.row_cover = {full, full, full, full, full};
    std::vector<Line> lines = {line_at("title", 200, 350), line_at("a", 50, 250), line_at("b", 150, 250),
                               line_at("c", 250, 250)};
    EXPECT_TRUE(build_tables({g}, {}, lines, no_glyphs, false).tables.empty());
    lines.push_back(line_at("d", 350, 250));
    const TableSet set = build_tables({g}, {}, lines, no_glyphs, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(set.tables[0].rows[0].size(), 1u);
    EXPECT_EQ(set.tables[0].rows[0][0].col_span, 4u);

    // A frame around one text, drawn as a grid with no inner sides: one
    // cell with text is no table, though it fills the whole grid.
    TableGrid frame = three_by_three();
    frame.column_cover = {Spans{{0, 300}}, Spans{}, Spans{}, Spans{{0, 300}}};
    frame.row_cover = {Spans{{0, 300}}, Spans{}, Spans{}, Spans{{0, 300}}};
    const TableSet none = build_tables({frame}, {}, {line_at("note", 150, 150)}, no_glyphs, false);
    EXPECT_TRUE(none.tables.empty());
}

TEST(MergedCells, AShortGapInASideIsNoMerge) {
    // The side between the top row's first two cells is drawn except for a
    // gap: up to half of it missing keeps two cells, more merges them.
    std::vector<Line> lines;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) lines.push_back(line_at(name(r, c), 50 + 100 * c, 250 - 100 * r));
    struct Case {
        Spans side;
        std::size_t top_cells;
    };
    for (const Case& k : {Case{{{0, 240}, {260, 300}}, 3}, Case{{{0, 250}}, 3}, Case{{{0, 230}, {290, 300}}, 2},
                          Case{{{0, 200}}, 2}}) {
        TableGrid g = three_by_three();
        g.column_cover = {Spans{{0, 300}}, k.side, Spans{{0, 300}}, Spans{{0, 300}}};
        g.row_cover = {Spans{{0, 300}}, Spans{{0, 300}}, Spans{{0, 300}}, Spans{{0, 300}}};
        const TableSet set = build_tables({g}, {}, lines, no_glyphs, false);
        ASSERT_EQ(set.tables.size(), 1u);
        EXPECT_EQ(set.tables[0].rows[0].size(), k.top_cells) << k.side.size() << " " << k.side.back().second;
    }
}

TEST(MergedCells, AWordAcrossARuleGoesToTheCellHoldingMostOfIt) {
    // One line per table row, running across the rules. In the top row the
    // word "overflowing" starts in the first cell and runs 15 units over
    // the rule at x = 100; "12/05/2020" touches across the rule at 200 with
    // most of it in the last cell. Words apart from the rule still part.
    GlyphPage p;
    p.word("overflowing", 60, 250);  // 60..115
    p.word("12/05/2020", 190, 250);  // 190..240
    p.word("left", 10, 150);
    p.word("mid", 130, 150);
    p.word("right", 220, 150);
    const LayoutPage& page = p.prepare();
    auto row_line = [](double y) {
        Line l = line("whole", {10, y - 2.5, 245, y + 7.5});
        l.baseline = y;
        return l;
    };
    TableGrid g = grid({0, 100, 200, 300}, {300, 200, 100});
    g.column_extents = {{100, 300}, {100, 300}, {100, 300}, {100, 300}};
    const TableSet set = build_tables({g}, {}, {row_line(250), row_line(150)}, page, false);
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(texts(set.tables[0]), (std::vector<std::vector<std::string>>{{"overflowing", "", "12/05/2020"},
                                                                           {"left", "mid", "right"}}));
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

TEST(MergedCells, AGridLeftMostlyMergedStaysUnmerged) {
    // Leader lines and underlines around labels (a diagram's callouts) can
    // stack into a grid whose sides are mostly missing: with fewer than a
    // quarter of the positions left alone, the cells are not merged, and
    // five labels over 24 positions are no table.
    // Merged, the 4 x 6 grid would be five cells over 22 positions (2 x 2,
    // 3 x 2, 1 x 2, 3 x 2, 2 x 2), each with a label, and two empty ones.
    TableGrid g = grid({0, 100, 200, 300, 400, 500, 600}, {400, 300, 200, 100, 0});
    const Spans full{{0, 400}}, none{};
    g.column_cover = {full, none, full, Spans{{0, 100}}, full, none, full};
    g.row_cover = {Spans{{0, 600}}, Spans{{400, 600}}, Spans{{0, 200}}, Spans{{200, 400}}, Spans{{0, 600}}};
    const std::vector<Line> lines = {line_at("a", 50, 350), line_at("b", 250, 350), line_at("c", 450, 350),
                                     line_at("d", 450, 150), line_at("e", 50, 150)};
    EXPECT_TRUE(build_tables({g}, {}, lines, no_glyphs, false).tables.empty());
}

}  // namespace
}  // namespace murvo
