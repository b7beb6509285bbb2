// Tables across pages: a table at the top of a page that has the columns of
// the table ending the previous page carries it on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

// Lines beside a table that still leave it at the page's edge: a running
// header or footer and a page number.
constexpr std::size_t max_edge_lines = 2;
// Column edges of two parts agree within this share of the wider table,
// and never less than the floor (points).
constexpr double column_tolerance_share = 0.02;
constexpr double column_tolerance_floor = 4.0;

// The x range of each column, from a cell of its own (not merged across
// columns); NaN where no row has one.
std::vector<std::pair<double, double>> column_ranges(const TableBlock& t) {
    const std::uint64_t n = table_column_count(t);
    std::vector<std::pair<double, double>> out(n, {NAN, NAN});
    for (const auto& row : t.rows)
        for (const Cell& c : row)
            if (c.col_span == 1 && c.column < n && std::isnan(out[c.column].first))
                out[c.column] = {c.bbox.x0, c.bbox.x1};
    return out;
}

bool same_columns(const TableBlock& a, const TableBlock& b) {
    if (table_column_count(a) == 0 || table_column_count(a) != table_column_count(b)) return false;
    const double width = std::fmax(a.bbox.x1 - a.bbox.x0, b.bbox.x1 - b.bbox.x0);
    const double tolerance = std::fmax(column_tolerance_floor, column_tolerance_share * width);
    const auto ca = column_ranges(a), cb = column_ranges(b);
    std::size_t compared = 0;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (std::isnan(ca[i].first) || std::isnan(cb[i].first)) continue;
        if (!(std::fabs(ca[i].first - cb[i].first) <= tolerance &&
              std::fabs(ca[i].second - cb[i].second) <= tolerance))
            return false;
        ++compared;
    }
    return compared > 0;
}

// Lines of the page lying wholly above (or below) the table.
std::size_t lines_beyond(const Page& page, const TableBlock& t, bool above) {
    std::size_t n = 0;
    for (const Line& l : page.lines)
        if (above ? l.bbox.y0 >= t.bbox.y1 : l.bbox.y1 <= t.bbox.y0) ++n;
    return n;
}

}  // namespace

void mark_continued_tables(std::vector<Page>& pages) {
    for (std::size_t i = 1; i < pages.size(); ++i) {
        const Page& before = pages[i - 1];
        Page& page = pages[i];
        if (before.number + 1 != page.number) continue;
        // The last table of the previous page and the first of this one,
        // in reading order.
        const TableBlock* last = nullptr;
        for (const Block& b : before.blocks)
            if (const auto* t = std::get_if<TableBlock>(&b)) last = t;
        TableBlock* first = nullptr;
        for (Block& b : page.blocks)
            if ((first = std::get_if<TableBlock>(&b))) break;
        if (!last || !first) continue;
        first->continues = same_columns(*last, *first) &&
                           lines_beyond(before, *last, false) <= max_edge_lines &&
                           lines_beyond(page, *first, true) <= max_edge_lines;
    }
}

}  // namespace murvo
