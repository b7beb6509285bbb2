// Tables across pages: which table carries on the one ending the page
// before, and the document's tables with the parts joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

// A table of `rows` rows whose columns have their left edges at `xs` (the
// last entry is the right edge), cells named by `prefix`, row and column;
// its top at `top`, rows 20 high.
TableBlock table(const std::vector<double>& xs, int rows, double top, const std::string& prefix) {
    TableBlock t;
    for (int r = 0; r < rows; ++r) {
        auto& row = t.rows.emplace_back();
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
            Cell cell;
            cell.text = prefix + std::to_string(r) + std::to_string(c);
            cell.row = static_cast<std::uint64_t>(r);
            cell.column = c;
            cell.bbox = {xs[c], top - 20.0 * (r + 1), xs[c + 1], top - 20.0 * r};
            row.push_back(cell);
        }
    }
    t.bbox = {xs.front(), top - 20.0 * rows, xs.back(), top};
    return t;
}

Line line_at(double y) {
    Line l;
    l.text = "words";
    l.bbox = {50, y, 300, y + 10};
    return l;
}

Page page(std::uint32_t number, TableBlock t, std::vector<Line> lines = {}) {
    Page p;
    p.number = number;
    p.lines = std::move(lines);
    p.blocks.emplace_back(std::move(t));
    return p;
}

bool continues(const Page& p) { return std::get<TableBlock>(p.blocks.front()).continues; }

TEST(TablePages, ContinuedWhenColumnsAgreeAndNothingStandsBetween) {
    const std::vector<double> xs = {50, 150, 250, 400};
    struct Case {
        const char* name;
        std::vector<double> next_xs;
        std::uint32_t next_number;
        std::vector<Line> before_lines, next_lines;
        bool want;
    };
    const std::vector<Case> cases = {
        {"same columns", xs, 2, {}, {}, true},
        {"columns off by 3 points", {53, 152, 248, 403}, 2, {}, {}, true},
        {"columns off by 12 points", {50, 162, 250, 400}, 2, {}, {}, false},
        {"one column fewer", {50, 150, 400}, 2, {}, {}, false},
        {"a page between", xs, 3, {}, {}, false},
        {"a footer and a page number", xs, 2, {line_at(40), line_at(20)}, {line_at(760)}, true},
        {"a paragraph after the table", xs, 2, {line_at(100), line_at(80), line_at(60)}, {}, false},
        {"a paragraph before the next one", xs, 2, {}, {line_at(760), line_at(745), line_at(730)}, false},
    };
    for (const Case& k : cases) {
        std::vector<Page> pages;
        pages.push_back(page(1, table(xs, 30, 720, "a"), k.before_lines));
        pages.push_back(page(k.next_number, table(k.next_xs, 5, 720, "b"), k.next_lines));
        mark_continued_tables(pages);
        EXPECT_FALSE(continues(pages[0])) << k.name;
        EXPECT_EQ(continues(pages[1]), k.want) << k.name;
    }
}

TEST(TablePages, DocumentTablesJoinPartsAndDropARepeatedHeader) {
    const std::vector<double> xs = {50, 150, 250};
    TableBlock first = table(xs, 3, 720, "a"), second = table(xs, 3, 720, "b"), third = table(xs, 2, 720, "c");
    // The second part repeats the first part's header row; the third does
    // not and starts with its own rows.
    second.rows[0] = first.rows[0];
    second.continues = third.continues = true;
    std::vector<Page> pages = {page(1, first), page(2, second), page(3, third), page(4, table(xs, 1, 720, "d"))};
    const auto tables = document_tables(pages);
    ASSERT_EQ(tables.size(), 2u);
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(tables[0], (Rows{{"a00", "a01"}, {"a10", "a11"}, {"a20", "a21"}, {"b10", "b11"}, {"b20", "b21"},
                              {"c00", "c01"}, {"c10", "c11"}}));
    EXPECT_EQ(tables[1], (Rows{{"d00", "d01"}}));
}

}  // namespace
}  // namespace murvo
