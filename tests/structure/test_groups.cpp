// A page's structure groups from the element list and its marked content.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/structure/structure.hpp"

using namespace murvo;

namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

StructElement el(std::string type, std::vector<std::uint32_t> mcids,
                 std::optional<std::uint32_t> page = std::nullopt) {
    return {std::move(type), std::move(mcids), page, {}};
}

// MCID m covers glyphs [10m, 10m + 10).
std::vector<McidSpan> tens(std::uint32_t count) {
    std::vector<McidSpan> spans;
    for (std::uint32_t m = 0; m < count; ++m) spans.push_back({10ull * m, 10ull * m + 10, m});
    return spans;
}

}  // namespace

TEST(StructureGroups, CoverageThreshold) {
    struct Case {
        std::uint64_t covered;
        bool tagged;
    } cases[] = {{79, false}, {80, true}, {100, true}};
    for (const auto& c : cases) {
        std::vector<McidSpan> spans{{0, c.covered, 1}};
        auto groups = structure_groups_for_page({el("P", {1})}, 1, spans, 100);
        EXPECT_EQ(groups.has_value(), c.tagged) << c.covered;
    }
}

TEST(StructureGroups, InlineElementsJoinTheBlockBeforeThem) {
    // P > Span 3, Span 4; then a Link with no spans; then an empty H1
    // followed by a Span that fills it; then a Table with nothing (dropped).
    std::vector<StructElement> els = {el("P", {}),  el("Span", {3}), el("Span", {4}),
                                      el("Link", {42}), el("H1", {}),  el("Span", {5}),
                                      el("Table", {}), el("Sect", {0, 1, 2, 6, 7, 8, 9})};
    auto groups = structure_groups_for_page(els, 1, tens(10), 100);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 3u);
    EXPECT_EQ((*groups)[0].type, "P");
    EXPECT_EQ((*groups)[0].ranges, (Ranges{{30, 40}, {40, 50}}));
    EXPECT_EQ((*groups)[1].type, "H1");
    EXPECT_EQ((*groups)[1].ranges, (Ranges{{50, 60}}));
    EXPECT_EQ((*groups)[2].type, "Sect");
}

TEST(StructureGroups, LeadingInlineElementOpensItsOwnGroup) {
    auto groups = structure_groups_for_page({el("Span", {0, 1}), el("P", {2})}, 1, {{0, 50, 0}, {50, 80, 1}, {80, 100, 2}}, 100);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0].type, "Span");
    EXPECT_EQ((*groups)[0].ranges, (Ranges{{0, 50}, {50, 80}}));
}

TEST(StructureGroups, PagesFilterElements) {
    std::vector<StructElement> els = {el("P", {0}, 2), el("P", {1}, 1), el("H1", {2})};
    std::vector<McidSpan> spans = {{0, 20, 0}, {20, 90, 1}, {90, 100, 2}};
    auto on1 = structure_groups_for_page(els, 1, spans, 100);
    ASSERT_TRUE(on1);
    ASSERT_EQ(on1->size(), 2u);
    EXPECT_EQ((*on1)[0].ranges, (Ranges{{20, 90}}));
    EXPECT_EQ((*on1)[1].ranges, (Ranges{{90, 100}}));
    // On page 2 the same spans are covered only 30%.
    EXPECT_FALSE(structure_groups_for_page(els, 2, spans, 100));
}

TEST(StructureGroups, McidsAreReadOnTheirOwnPages) {
    // A paragraph of page 1 whose rest is MCID 0 of page 2, then page 2's
    // own paragraph (MCID 1) and page 1's heading (MCID 0 of page 1).
    StructElement head = el("H1", {0}, 1);
    StructElement para = el("P", {1, 0}, 1);
    para.mcid_pages = {1u, 2u};
    StructElement next = el("P", {1}, 2);
    std::vector<StructElement> els = {head, para, next};
    std::vector<McidSpan> spans = {{0, 30, 0}, {30, 100, 1}};
    auto on1 = structure_groups_for_page(els, 1, spans, 100);
    ASSERT_TRUE(on1);
    ASSERT_EQ(on1->size(), 2u);
    EXPECT_EQ((*on1)[0].type, "H1");
    EXPECT_EQ((*on1)[0].ranges, (Ranges{{0, 30}}));
    EXPECT_EQ((*on1)[1].ranges, (Ranges{{30, 100}}));
    // On page 2 the continuation opens the page, then the page's paragraph.
    auto on2 = structure_groups_for_page(els, 2, spans, 100);
    ASSERT_TRUE(on2);
    ASSERT_EQ(on2->size(), 2u);
    EXPECT_EQ((*on2)[0].ranges, (Ranges{{0, 30}}));
    EXPECT_EQ((*on2)[1].ranges, (Ranges{{30, 100}}));
    // Page 3 has none of them.
    EXPECT_FALSE(structure_groups_for_page(els, 3, spans, 100));
}

TEST(StructureGroups, MinimumCoverageIsTheCallers) {
    std::vector<McidSpan> spans{{0, 10, 1}};
    EXPECT_FALSE(structure_groups_for_page({el("P", {1})}, 1, spans, 100));
    auto groups = structure_groups_for_page({el("P", {1})}, 1, spans, 100, 0.0);
    ASSERT_TRUE(groups);
    EXPECT_EQ((*groups)[0].ranges, (Ranges{{0, 10}}));
}

TEST(StructureTables, RowsAndCellsFromTheTree) {
    // Table > [Caption 0, THead > TR > [TH 1, TH 2], TBody > [TR > [TD 3 >
    // P 4 > Span 5, TD 6], TR > [TD 7, TD > Table > TR > [TD 8, TD 9]]],
    // TD 10 straight under the table], then a P 11 after the table.
    auto at = [](std::string type, std::vector<std::uint32_t> mcids, std::uint32_t depth) {
        StructElement e = el(std::move(type), std::move(mcids));
        e.depth = depth;
        return e;
    };
    std::vector<StructElement> els = {
        at("Table", {}, 1), at("Caption", {0}, 2), at("THead", {}, 2), at("TR", {}, 3),
        at("TH", {1}, 4), at("TH", {2}, 4), at("TBody", {}, 2), at("TR", {}, 3),
        at("TD", {3}, 4), at("P", {4}, 5), at("Span", {5}, 6), at("TD", {6}, 4),
        at("TR", {}, 3), at("TD", {7}, 4), at("TD", {}, 4), at("Table", {}, 5),
        at("TR", {}, 6), at("TD", {8}, 7), at("TD", {9}, 7), at("TD", {10}, 2),
        at("P", {11}, 1)};
    auto tables = structure_tables_for_page(els, 1, tens(12), 120);
    ASSERT_EQ(tables.size(), 1u);
    const auto& rows = tables[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][1].ranges, (Ranges{{20, 30}}));
    ASSERT_EQ(rows[1].size(), 2u);
    EXPECT_EQ(rows[1][0].ranges, (Ranges{{30, 40}, {40, 50}, {50, 60}}));
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows[2][1].ranges, (Ranges{{80, 90}, {90, 100}}));  // the nested table

    // On a page where only the header row is drawn there is no table, and
    // a one-column table is none either.
    EXPECT_TRUE(structure_tables_for_page(els, 1, tens(3), 30).empty());
    std::vector<StructElement> column = {at("Table", {}, 1), at("TR", {}, 2), at("TD", {0}, 3),
                                         at("TR", {}, 2), at("TD", {1}, 3)};
    EXPECT_TRUE(structure_tables_for_page(column, 1, tens(2), 20).empty());
}

TEST(StructureGroups, RepeatedMcidsAreReadOnceButCountAgain) {
    // MCID 7 has two spans in list order; two elements name it: the first
    // gets both spans and the second nothing (its text is not repeated),
    // while 2 x 40 glyphs of 100 still reach the threshold.
    std::vector<McidSpan> spans = {{60, 80, 7}, {0, 50, 1}, {10, 30, 7}};
    auto groups = structure_groups_for_page({el("P", {7}), el("H1", {7})}, 1, spans, 100);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0].type, "P");
    EXPECT_EQ((*groups)[0].ranges, (Ranges{{60, 80}, {10, 30}}));
}

TEST(StructureGroups, NothingToOrder) {
    EXPECT_FALSE(structure_groups_for_page({el("P", {0})}, 1, {}, 10));
    EXPECT_FALSE(structure_groups_for_page({el("P", {0})}, 1, {{0, 10, 0}}, 0));
    EXPECT_FALSE(structure_groups_for_page({}, 1, {{0, 10, 0}}, 10));
    EXPECT_FALSE(structure_groups_for_page({el("P", {9})}, 1, {{0, 10, 0}}, 10));
}

TEST(StructureGroups, SpansBeyondThePageDoNotInflateCoverage) {
    // A span reaching past the glyph count (or inverted) counts only the
    // glyphs that exist.
    std::vector<McidSpan> spans = {{70, 1000000, 0}, {50, 20, 1}};
    EXPECT_FALSE(structure_groups_for_page({el("P", {0}), el("P", {1})}, 1, spans, 100));
}

TEST(StructureGroups, TreeNamingThePageOverAndOverIsNotUsed) {
    // 200000 elements all naming the MCID that covers the whole page: the
    // ranges would be copied 200000 times; the page is ordered by geometry.
    std::vector<StructElement> els(200000, el("P", {0}));
    auto start = std::chrono::steady_clock::now();
    auto groups = structure_groups_for_page(els, 1, {{0, 1000, 0}}, 1000);
    EXPECT_FALSE(groups);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A few repeats are still fine.
    std::vector<StructElement> few(3, el("P", {0}));
    EXPECT_TRUE(structure_groups_for_page(few, 1, {{0, 1000, 0}}, 1000));
}
