// Ruled grids with merged cells: the grid finder over ruling segments and
// the table builder filling its cells with lines, then the tables' rows and
// their joining across pages.
//
// Input: records of five bytes on a 4-point lattice. Kind byte & 3: 0 a
// horizontal rule (x from a to b at y c), 1 a vertical rule (y from a to b
// at x c), 2 a line of text whose box is a..b across and c..c+d high (or a
// rule with broken coordinates when d is 255), 3 the table direction
// (right to left when a is odd).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/tables/tables.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace murvo;
    std::vector<RulingSegment> segments;
    std::vector<Line> lines;
    bool rtl = false;
    for (std::size_t i = 0; i + 5 <= size && segments.size() + lines.size() < 4096; i += 5) {
        const std::uint8_t* r = data + i;
        const double a = r[1] * 4.0, b = r[2] * 4.0, c = r[3] * 4.0;
        switch (r[0] & 3) {
        case 0: segments.push_back({a, c, b, c}); break;
        case 1: segments.push_back({c, a, c, b}); break;
        case 2:
            if (r[4] == 255) {
                segments.push_back({std::numeric_limits<double>::quiet_NaN(), c, a, c});
                break;
            }
            {
                Line line;
                line.text = "w" + std::to_string(lines.size());
                line.size = 1 + r[4] % 16;
                line.baseline = c;
                line.bbox = {std::min(a, b), c, std::max(a, b), c + r[4] / 4.0};
                line.glyphs = line.text.size();
                lines.push_back(std::move(line));
            }
            break;
        default: rtl = r[1] & 1; break;
        }
    }
    const std::vector<TableGrid> ruled = find_ruled_grids(segments);
    static const PageContent content;
    LayoutPage page;
    page.content = &content;
    TableSet set = build_tables(ruled, {}, lines, page, rtl);
    fuzz::check(set.line_table.size() == lines.size());
    for (const auto& t : set.line_table) fuzz::check(!t || *t < set.tables.size());

    for (const TableBlock& t : set.tables) {
        const std::uint64_t rows = table_row_count(t), cols = table_column_count(t);
        fuzz::check(rows >= 1 && rows <= 1u << 20 && cols <= 1u << 20);
        bool merged = false;
        for (const auto& row : t.rows)
            for (const Cell& cell : row) merged |= cell.row_span != 1 || cell.col_span != 1;
        if (merged) {
            // Merged cells tile part of the grid: none reaches outside it,
            // no two cover the same position.
            std::vector<bool> covered(rows * cols, false);
            for (const auto& row : t.rows)
                for (const Cell& cell : row) {
                    fuzz::check(cell.row_span >= 1 && cell.col_span >= 1);
                    fuzz::check(cell.row + cell.row_span <= rows && cell.column + cell.col_span <= cols);
                    for (std::uint64_t y = cell.row; y < cell.row + cell.row_span; ++y)
                        for (std::uint64_t x = cell.column; x < cell.column + cell.col_span; ++x) {
                            fuzz::check(!covered[y * cols + x]);
                            covered[y * cols + x] = true;
                        }
                }
            const auto grid = table_rows(t);
            fuzz::check(grid.size() == rows);
            for (const auto& row : grid) fuzz::check(row.size() == cols);
        }
        (void)table_text(t);
    }
    // The same tables on two pages, the second's continuing the first's.
    std::vector<Page> pages(2);
    for (std::uint32_t n = 0; n < 2; ++n) {
        pages[n].number = n + 1;
        pages[n].lines = lines;
        for (const TableBlock& t : set.tables) pages[n].blocks.emplace_back(t);
    }
    mark_continued_tables(pages);
    for (const auto& table : document_tables(pages)) fuzz::check(!table.empty());
    return 0;
}
