// Table blocks: fill the cells of the page's table candidates, reject the
// mostly empty ones, and hand each of the page's lines to at most one table.
//
// Lines (by bbox centre) and glyphs (by baseline) are sorted once per page;
// a grid looks up only the entries inside its y range and finds their cells
// by binary search over its boundaries, so the work is n log n in lines and
// glyphs plus the cells of the tables that are accepted.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/tables/float_order.hpp"
#include "core/tables/tables.hpp"

namespace murvo {
namespace {

using tables::total_order_key;

// A table needs this many cells with text, and at least this share of all.
constexpr std::uint64_t min_filled_cells = 4;
constexpr double min_filled_share = 0.5;

bool overlaps(const BBox& a, const BBox& b) {
    return a.x1 > b.x0 && a.x0 < b.x1 && a.y1 > b.y0 && a.y0 < b.y1;
}

// One axis of a grid as ascending boundaries: the columns as they are, the
// rows negated (rows run top to bottom, descending in y). Span i lies
// between boundaries i and i + 1, bounds included.
class Axis {
  public:
    Axis(const std::vector<double>& positions, bool negate) : pos_(positions) {
        if (negate)
            for (double& p : pos_) p = -p;
        for (std::size_t i = 0; i + 1 < pos_.size(); ++i)
            if (!(pos_[i] <= pos_[i + 1])) monotone_ = false;
        lo_ = INFINITY, hi_ = -INFINITY;
        for (double p : pos_) lo_ = std::fmin(lo_, p), hi_ = std::fmax(hi_, p);
    }
    std::size_t spans() const { return pos_.empty() ? 0 : pos_.size() - 1; }
    double lo() const { return lo_; }
    double hi() const { return hi_; }

    // Calls f(i) for every span holding x, in ascending i.
    template <class F>
    void each_span(double x, F&& f) const {
        const std::size_t n = spans();
        if (n == 0) return;
        if (monotone_) {
            // First span whose upper boundary reaches x.
            std::size_t i = static_cast<std::size_t>(
                std::lower_bound(pos_.begin() + 1, pos_.end(), x) - (pos_.begin() + 1));
            for (; i < n && pos_[i] <= x; ++i) f(i);
            return;
        }
        // Boundaries out of order (only from hand-made grids): test each span.
        for (std::size_t i = 0; i < n; ++i) {
            const double a = pos_[i], b = pos_[i + 1];
            if ((a <= x && x <= b) || (b <= x && x <= a)) f(i);
        }
    }

  private:
    std::vector<double> pos_;
    bool monotone_ = true;
    double lo_, hi_;
};

// Items (line centres, glyph baselines) sorted by one coordinate; NaN
// coordinates are left out, as they lie in no cell.
struct SortedPoints {
    std::vector<std::size_t> items;
    std::vector<double> keys;

    void build(std::vector<std::pair<double, std::size_t>> points) {
        std::erase_if(points, [](const auto& p) { return std::isnan(p.first); });
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
            return total_order_key(a.first) < total_order_key(b.first);
        });
        items.clear(), keys.clear();
        for (const auto& [k, i] : points) keys.push_back(k), items.push_back(i);
    }
    // Positions [first, last) of the items with lo <= key <= hi.
    std::pair<std::size_t, std::size_t> range(double lo, double hi) const {
        const auto first = std::lower_bound(keys.begin(), keys.end(), lo);
        const auto last = std::upper_bound(first, keys.end(), hi);
        return {static_cast<std::size_t>(first - keys.begin()),
                static_cast<std::size_t>(last - keys.begin())};
    }
};

struct Hit {
    std::uint64_t cell;  // row * columns + reading-order column
    std::size_t item;    // line index or position in page.glyphs
};

struct Candidate {
    const TableGrid* grid;
    Axis columns, rows;
    Candidate(const TableGrid& g) : grid(&g), columns(g.columns, false), rows(g.rows, true) {}
    std::uint64_t column_count() const { return columns.spans(); }
    std::uint64_t cell_of(std::size_t row, std::size_t geometric_column, bool rtl) const {
        const std::uint64_t c = rtl ? column_count() - 1 - geometric_column : geometric_column;
        return row * column_count() + c;
    }
    // The cells holding the point (x, y), appended to `hits`.
    void collect(double x, double y, std::size_t item, bool rtl, std::vector<Hit>& hits) const {
        if (!(x >= columns.lo() && x <= columns.hi())) return;
        rows.each_span(-y, [&](std::size_t r) {
            columns.each_span(x, [&](std::size_t g) { hits.push_back({cell_of(r, g, rtl), item}); });
        });
    }
    // Lines (or glyphs) by y: the candidate's rows run from -rows.hi() to -rows.lo().
    std::pair<std::size_t, std::size_t> y_range(const SortedPoints& points) const {
        return points.range(-rows.hi(), -rows.lo());
    }
};

bool accepted(std::uint64_t filled, std::uint64_t rows, std::uint64_t columns, bool claimed) {
    const std::uint64_t total = rows * columns;
    return claimed && rows >= 1 && filled >= min_filled_cells &&
           static_cast<double>(filled) >= min_filled_share * static_cast<double>(total);
}

// Every cell of an accepted grid, empty or not, row by row in reading order.
TableBlock make_table(const Candidate& c, bool rtl) {
    const TableGrid& grid = *c.grid;
    TableBlock table;
    table.bbox = grid.bbox;
    table.confidence = grid.confidence;
    const std::size_t row_count = c.rows.spans(), column_count = c.columns.spans();
    table.rows.resize(row_count);
    for (std::size_t r = 0; r < row_count; ++r) {
        std::vector<Cell>& row = table.rows[r];
        row.resize(column_count);
        for (std::size_t col = 0; col < column_count; ++col) {
            const std::size_t g = rtl ? column_count - 1 - col : col;
            Cell& cell = row[col];
            cell.row = r;
            cell.column = col;
            cell.bbox = {std::min(grid.columns[g], grid.columns[g + 1]),
                         std::min(grid.rows[r], grid.rows[r + 1]),
                         std::max(grid.columns[g], grid.columns[g + 1]),
                         std::max(grid.rows[r], grid.rows[r + 1])};
        }
    }
    return table;
}

Cell& cell_at(TableBlock& table, std::uint64_t id) {
    const std::size_t columns = table.rows.front().size();
    return table.rows[id / columns][id % columns];
}

class Builder {
  public:
    Builder(const std::vector<Line>& lines, const LayoutPage& page, bool rtl)
        : lines_(lines), page_(page), rtl_(rtl) {
        std::vector<std::pair<double, std::size_t>> centres;
        centres.reserve(lines.size());
        baseline_key_.reserve(lines.size());
        x0_key_.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const BBox& b = lines[i].bbox;
            centres.emplace_back((b.y0 + b.y1) / 2, i);
            baseline_key_.push_back(~total_order_key(lines[i].baseline));  // higher first
            x0_key_.push_back(rtl ? ~total_order_key(b.x0) : total_order_key(b.x0));
        }
        centres_.build(std::move(centres));
    }

    // The table of a ruled candidate, with its claimed lines, or nothing.
    std::optional<TableBlock> ruled(const Candidate& c, std::vector<std::size_t>& claimed) {
        hits_.clear();
        const auto [first, last] = c.y_range(centres_);
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = centres_.items[k];
            const BBox& b = lines_[i].bbox;
            c.collect((b.x0 + b.x1) / 2, centres_.keys[k], i, rtl_, hits_);
        }
        // Per cell: baseline descending, then x0 in reading direction, then line order.
        std::sort(hits_.begin(), hits_.end(), [&](const Hit& a, const Hit& b) {
            if (a.cell != b.cell) return a.cell < b.cell;
            if (baseline_key_[a.item] != baseline_key_[b.item])
                return baseline_key_[a.item] < baseline_key_[b.item];
            if (x0_key_[a.item] != x0_key_[b.item]) return x0_key_[a.item] < x0_key_[b.item];
            return a.item < b.item;
        });
        std::uint64_t filled = 0;
        for (std::size_t k = 0; k < hits_.size();) {
            std::size_t e = k + 1;
            while (e < hits_.size() && hits_[e].cell == hits_[k].cell) ++e;
            if (e - k > 1 || !lines_[hits_[k].item].text.empty()) ++filled;
            k = e;
        }
        claimed.clear();
        for (const Hit& h : hits_) claimed.push_back(h.item);
        std::sort(claimed.begin(), claimed.end());
        claimed.erase(std::unique(claimed.begin(), claimed.end()), claimed.end());
        if (!accepted(filled, c.rows.spans(), c.columns.spans(), !claimed.empty())) return std::nullopt;

        TableBlock table = make_table(c, rtl_);
        for (std::size_t k = 0; k < hits_.size(); ++k) {
            std::string& text = cell_at(table, hits_[k].cell).text;
            if (k > 0 && hits_[k - 1].cell == hits_[k].cell) text += ' ';
            text += lines_[hits_[k].item].text;
        }
        return table;
    }

    // The table of a text-aligned candidate: its cells' glyphs built into
    // lines; it claims the lines whose bbox overlaps the grid's.
    std::optional<TableBlock> aligned(const Candidate& c, std::vector<std::size_t>& claimed) {
        index_glyphs();
        hits_.clear();
        const auto [first, last] = c.y_range(glyph_ys_);
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t p = glyph_ys_.items[k];
            const Glyph& g = page_.glyph(page_.glyphs[p]);
            c.collect(g.x + g.advance / 2, glyph_ys_.keys[k], p, rtl_, hits_);
        }
        std::sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
            return a.cell != b.cell ? a.cell < b.cell : a.item < b.item;
        });
        texts_.clear();
        std::vector<LayoutGlyph> selection;
        for (std::size_t k = 0; k < hits_.size();) {
            selection.clear();
            std::size_t e = k;
            for (; e < hits_.size() && hits_[e].cell == hits_[k].cell; ++e)
                selection.push_back(page_.glyphs[hits_[e].item]);
            std::string text;
            for (const Line& line : build_lines(page_, group_into_lines(std::move(selection)))) {
                if (!text.empty()) text += ' ';
                text += line.text;
            }
            if (!text.empty()) texts_.emplace_back(hits_[k].cell, std::move(text));
            k = e;
        }

        claimed.clear();
        overlapping_lines(c.grid->bbox, claimed);
        if (!accepted(texts_.size(), c.rows.spans(), c.columns.spans(), !claimed.empty()))
            return std::nullopt;
        TableBlock table = make_table(c, rtl_);
        for (auto& [cell, text] : texts_) cell_at(table, cell).text = std::move(text);
        return table;
    }

  private:
    void index_glyphs() {
        if (glyphs_indexed_) return;
        glyphs_indexed_ = true;
        if (!page_.content) return;
        std::vector<std::pair<double, std::size_t>> ys;
        ys.reserve(page_.glyphs.size());
        for (std::size_t p = 0; p < page_.glyphs.size(); ++p)
            if (page_.glyphs[p].index < page_.content->glyphs.size())
                ys.emplace_back(page_.glyph(page_.glyphs[p]).y, p);
        glyph_ys_.build(std::move(ys));
    }

    // Lines whose bbox overlaps `box` strictly, ascending. Lines are sorted
    // by y0 once; a query looks at those starting between box.y0 minus the
    // tallest line and box.y1.
    void overlapping_lines(const BBox& box, std::vector<std::size_t>& out) {
        if (!lines_indexed_) {
            lines_indexed_ = true;
            std::vector<std::pair<double, std::size_t>> y0s;
            y0s.reserve(lines_.size());
            tallest_ = 0;
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const BBox& b = lines_[i].bbox;
                y0s.emplace_back(b.y0, i);
                if (b.y1 - b.y0 > tallest_) tallest_ = b.y1 - b.y0;
            }
            line_y0s_.build(std::move(y0s));
        }
        // Generous by a hair so that rounding in y1 - y0 never loses a line;
        // the exact test follows.
        const double slack = 1e-6 * (1 + std::fabs(box.y0) + tallest_);
        const double lo = std::isfinite(tallest_) ? box.y0 - tallest_ - slack : -INFINITY;
        const auto [first, last] = line_y0s_.range(lo, box.y1);
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = line_y0s_.items[k];
            if (overlaps(lines_[i].bbox, box)) out.push_back(i);
        }
        std::sort(out.begin(), out.end());
    }

    const std::vector<Line>& lines_;
    const LayoutPage& page_;
    const bool rtl_;
    SortedPoints centres_;
    std::vector<std::uint64_t> baseline_key_, x0_key_;
    bool glyphs_indexed_ = false, lines_indexed_ = false;
    SortedPoints glyph_ys_, line_y0s_;
    double tallest_ = 0;
    std::vector<Hit> hits_;
    std::vector<std::pair<std::uint64_t, std::string>> texts_;
};

}  // namespace

TableSet build_tables(const std::vector<TableGrid>& ruled, const std::vector<TableGrid>& text,
                      const std::vector<Line>& lines, const LayoutPage& page, bool rtl) {
    TableSet set;
    set.line_table.resize(lines.size());

    // Ruled candidates first; a text-aligned one only where it overlaps no
    // earlier candidate.
    std::vector<const TableGrid*> candidates;
    candidates.reserve(ruled.size() + text.size());
    for (const TableGrid& g : ruled) candidates.push_back(&g);
    for (const TableGrid& g : text) {
        const bool clash = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const TableGrid* c) { return overlaps(g.bbox, c->bbox); });
        if (!clash) candidates.push_back(&g);
    }

    Builder builder(lines, page, rtl);
    std::vector<std::size_t> claimed;
    for (const TableGrid* grid : candidates) {
        const Candidate c(*grid);
        std::optional<TableBlock> table = grid->ruled ? builder.ruled(c, claimed) : builder.aligned(c, claimed);
        if (!table) continue;
        const std::size_t index = set.tables.size();
        bool took = false;
        for (std::size_t i : claimed) {
            if (set.line_table[i]) continue;
            set.line_table[i] = index;
            took = true;
        }
        if (took) set.tables.push_back(std::move(*table));
    }
    return set;
}

}  // namespace murvo
