// Table blocks: fill the cells of the page's table candidates, reject the
// mostly empty ones, and hand each of the page's lines to at most one table.
//
// Lines (by bbox centre) and glyphs (by baseline) are sorted once per page;
// a grid looks up only the entries inside its y range and finds their cells
// by binary search over its boundaries, so the work is n log n in lines and
// glyphs plus the cells of the tables that are accepted.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/arabic/glyph_frame.hpp"
#include "core/tables/float_order.hpp"
#include "core/tables/tables.hpp"

namespace murvo {
namespace {

using tables::total_order_key;

// Glyphs that cutting lines at rules may visit on one page, per page glyph
// (plus a floor): hostile pages of tall lines crossing many rules fall
// back to whole lines instead of scanning the page once per line.
constexpr std::size_t cut_visits_per_glyph = 8;
constexpr std::size_t cut_visits_floor = 4096;

// A table needs this many cells with text, and at least this share of all.
constexpr std::uint64_t min_filled_cells = 4;
constexpr double min_filled_share = 0.5;
// A cell side is drawn when rules cover at least this share of it.
constexpr double min_drawn_share = 0.5;
// An undrawn side still parts two cells when the row's text stands on both
// sides of it, no glyph crosses it, and the gap around it is wider than
// this many type sizes (a spreadsheet's total row under column rules that
// stop above it), where a spanning title's words run on across it.
constexpr double parting_gap_sizes = 1.0;
// Merged cells are kept only when cells of a single position still hold at
// least this share of the grid.
constexpr double min_alone_share = 0.25;
// Grid positions that merging cells may look at on one page, per line and
// glyph of the page (plus a floor); past it cells are left unmerged.
constexpr std::size_t merge_positions_per_item = 16;
constexpr std::size_t merge_positions_floor = 1 << 16;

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
    bool monotone() const { return monotone_; }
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

// One text in a ruled cell: a whole line, or the part of a line between
// two rules (piece != whole_line).
struct Entry {
    static constexpr std::uint32_t whole_line = UINT32_MAX;
    std::uint64_t cell;
    std::uint64_t baseline_key;  // higher baselines first
    std::uint64_t x0_key;        // then in reading direction
    std::size_t line;
    std::uint32_t piece;
    auto order() const { return std::tie(cell, baseline_key, x0_key, line, piece); }
};

// A merged cell: its first position in reading order and its extent.
struct MergedCell {
    std::uint32_t row, column, rows, columns;
};

// Share of [a, b] that the disjoint ascending ranges of `cover` hold.
double covered_share(const std::vector<std::pair<double, double>>& cover, double a, double b) {
    if (a > b) std::swap(a, b);
    if (!(b - a > 0)) return 1;
    double sum = 0;
    auto it = std::lower_bound(cover.begin(), cover.end(), a,
                               [](const std::pair<double, double>& s, double x) { return s.second < x; });
    for (; it != cover.end() && it->first < b; ++it) sum += std::fmin(it->second, b) - std::fmax(it->first, a);
    return sum / (b - a);
}

struct Candidate {
    const TableGrid* grid;
    Axis columns, rows;
    // Ruled grids with merged cells: for every position (row * columns +
    // reading-order column), the merged cell holding it. Empty when every
    // cell stands alone.
    std::vector<std::uint32_t> owner;
    std::vector<MergedCell> merged;

    Candidate(const TableGrid& g) : grid(&g), columns(g.columns, false), rows(g.rows, true) {}
    std::uint64_t column_count() const { return columns.spans(); }
    std::uint64_t cell_of(std::size_t row, std::size_t geometric_column, bool rtl) const {
        const std::uint64_t c = rtl ? column_count() - 1 - geometric_column : geometric_column;
        return row * column_count() + c;
    }
    // The position that names the cell holding `position`: its merged
    // cell's first one.
    std::uint64_t key(std::uint64_t position) const {
        if (owner.empty()) return position;
        const MergedCell& m = merged[owner[position]];
        return std::uint64_t{m.row} * column_count() + m.column;
    }
    // Grid positions the cell named `key` covers.
    std::uint64_t area(std::uint64_t key) const {
        if (owner.empty()) return 1;
        const MergedCell& m = merged[owner[key]];
        return std::uint64_t{m.rows} * m.columns;
    }

    // Joins neighbouring cells whose shared side is less than half drawn
    // into rectangles, each grown from its first position in reading
    // order: along the row while the side to the next cell is open, then
    // down while the whole bottom side is open and the new row is open
    // inside the rectangle's width. An undrawn side counts as drawn where
    // `text_parts(row, boundary)` says the row's text parts there (boundary:
    // index into the grid's columns). Ruled grids with ascending boundaries
    // only; nothing is merged when fewer than a quarter of the positions
    // are left as cells of their own.
    template <class TextParts>
    void merge_cells(bool rtl, TextParts&& text_parts) {
        const TableGrid& g = *grid;
        const std::size_t R = rows.spans(), C = columns.spans();
        if (R == 0 || C == 0 || !columns.monotone() || !rows.monotone()) return;
        const bool know_columns = g.column_cover.size() == g.columns.size() ||
                                  g.column_extents.size() == g.columns.size();
        const bool know_rows = g.row_cover.size() == g.rows.size();
        if (!know_columns && !know_rows) return;
        auto geometric = [&](std::size_t c) { return rtl ? C - 1 - c : c; };
        bool parted_by_text = false;
        // Is the side between reading-order columns c and c + 1 drawn in row r?
        auto side_drawn = [&](std::size_t r, std::size_t c) {
            const std::size_t k = rtl ? C - 1 - c : c + 1;
            const double y0 = g.rows[r + 1], y1 = g.rows[r];
            bool drawn = true;
            if (g.column_cover.size() == g.columns.size()) {
                drawn = covered_share(g.column_cover[k], y0, y1) >= min_drawn_share;
            } else if (g.column_extents.size() == g.columns.size()) {
                const auto [lo, hi] = g.column_extents[k];
                drawn = std::fmin(hi, y1) - std::fmax(lo, y0) >= min_drawn_share * (y1 - y0);
            }
            if (!drawn && text_parts(r, k)) drawn = parted_by_text = true;
            return drawn;
        };
        // Is the side between rows r and r + 1 drawn in reading-order column c?
        auto floor_drawn = [&](std::size_t r, std::size_t c) {
            if (!know_rows) return true;
            const std::size_t gc = geometric(c);
            return covered_share(g.row_cover[r + 1], g.columns[gc], g.columns[gc + 1]) >= min_drawn_share;
        };
        constexpr std::uint32_t none = UINT32_MAX;
        owner.assign(R * C, none);
        merged.clear();
        bool any = false;
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) {
                if (owner[r * C + c] != none) continue;
                std::size_t w = 1, h = 1;
                while (c + w < C && owner[r * C + c + w] == none && !side_drawn(r, c + w - 1)) ++w;
                for (bool open = true; open && r + h < R; h += open) {
                    for (std::size_t cc = c; open && cc < c + w; ++cc)
                        open = owner[(r + h) * C + cc] == none && !floor_drawn(r + h - 1, cc) &&
                               (cc + 1 == c + w || !side_drawn(r + h, cc));
                }
                const auto index = static_cast<std::uint32_t>(merged.size());
                merged.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c),
                                  static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w)});
                any = any || w > 1 || h > 1;
                for (std::size_t rr = r; rr < r + h; ++rr)
                    for (std::size_t cc = c; cc < c + w; ++cc) owner[rr * C + cc] = index;
            }
        // Rules that leave most of the grid merged are leader lines and
        // underlines around labels, not a table's cells: read such a grid
        // as drawn, cell by cell.
        std::size_t alone = 0;
        for (const MergedCell& m : merged) alone += m.rows == 1 && m.columns == 1;
        // Cells parted only by their text keep their owners, so that a line
        // running across the undrawn sides is cut there.
        if (!(any || parted_by_text) || static_cast<double>(alone) < min_alone_share * static_cast<double>(R * C))
            owner.clear(), merged.clear();
    }

    // Calls f(cell key) for every cell holding the point (x, y).
    template <class F>
    void each_cell(double x, double y, bool rtl, F&& f) const {
        if (!(x >= columns.lo() && x <= columns.hi())) return;
        rows.each_span(-y, [&](std::size_t r) {
            columns.each_span(x, [&](std::size_t g) { f(key(cell_of(r, g, rtl))); });
        });
    }
    // The cells holding the point (x, y), appended to `hits`.
    void collect(double x, double y, std::size_t item, bool rtl, std::vector<Hit>& hits) const {
        each_cell(x, y, rtl, [&](std::uint64_t cell) { hits.push_back({cell, item}); });
    }
    // Interior column boundaries strictly between x0 and x1 that part two
    // cells at height y, ascending (ruled grids with ascending columns
    // only): with merged cells, where the cells on either side differ;
    // otherwise where the boundary's rule is drawn across y, when its
    // extent is known.
    void rules_across(double x0, double x1, double y, bool rtl, std::vector<double>& out) const {
        out.clear();
        const auto& cols = grid->columns;
        const auto& extents = grid->column_extents;
        if (cols.size() < 3 || !columns.monotone()) return;
        if (owner.empty() && extents.size() != cols.size()) return;
        std::size_t row = SIZE_MAX;
        if (!owner.empty()) {
            rows.each_span(-y, [&](std::size_t r) { row = std::min(row, r); });
            if (row == SIZE_MAX) return;
        }
        auto k = static_cast<std::size_t>(std::upper_bound(cols.begin(), cols.end(), x0) - cols.begin());
        for (k = std::max<std::size_t>(k, 1); k + 1 < cols.size() && cols[k] < x1; ++k) {
            const bool parts = owner.empty()
                                   ? extents[k].first <= y && y <= extents[k].second
                                   : owner[cell_of(row, k - 1, rtl)] != owner[cell_of(row, k, rtl)];
            if (parts) out.push_back(cols[k]);
        }
    }
    // Lines (or glyphs) by y: the candidate's rows run from -rows.hi() to -rows.lo().
    std::pair<std::size_t, std::size_t> y_range(const SortedPoints& points) const {
        return points.range(-rows.hi(), -rows.lo());
    }
};

// `filled` cells with text covering `filled_area` grid positions (the same
// without merged cells).
bool accepted(std::uint64_t filled, std::uint64_t filled_area, std::uint64_t rows, std::uint64_t columns,
              bool claimed) {
    const std::uint64_t total = rows * columns;
    return claimed && rows >= 1 && filled >= min_filled_cells &&
           static_cast<double>(filled_area) >= min_filled_share * static_cast<double>(total);
}

// True when the rows of a text-aligned grid read on one into the next as
// the lines of a paragraph: in more than half of the steps from a row to
// the next, the row's last cell (in reading order) ends inside a sentence,
// on a Latin letter or a comma, and the next row's first cell starts with a
// small Latin letter, and most cells hold more than one word. `texts` by
// cell, cells row by row.
bool runs_on(const std::vector<std::pair<std::uint64_t, std::string>>& texts, std::uint64_t columns) {
    if (columns == 0) return false;
    std::size_t steps = 0, running = 0;
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) {
        const std::uint64_t row = texts[k].first / columns;
        if (texts[k + 1].first / columns != row + 1) continue;  // not a row's last cell before the next row
        ++steps;
        const std::string& end = texts[k].second;
        const std::string& next = texts[k + 1].second;
        const unsigned char last = end.empty() ? 0 : static_cast<unsigned char>(end.back());
        const bool open = last == ',' || (last < 0x80 && std::isalpha(last));
        const unsigned char first = next.empty() ? 0 : static_cast<unsigned char>(next.front());
        if (open && first >= 'a' && first <= 'z') ++running;
    }
    // Cells cut from lines of prose hold a few words each.
    const auto phrases = std::count_if(texts.begin(), texts.end(), [](const auto& t) {
        return t.second.find(' ') != std::string::npos;
    });
    return steps >= 2 && 2 * running > steps && 2 * static_cast<std::size_t>(phrases) > texts.size();
}

// Every cell of an accepted grid, empty or not, row by row in reading
// order; a merged cell once, at its first position. `slot` receives, for
// each position naming a cell, that cell's index within its row.
TableBlock make_table(const Candidate& c, bool rtl, std::vector<std::uint32_t>& slot) {
    const TableGrid& grid = *c.grid;
    TableBlock table;
    table.bbox = grid.bbox;
    table.confidence = grid.confidence;
    const std::size_t row_count = c.rows.spans(), column_count = c.columns.spans();
    table.rows.resize(row_count);
    slot.assign(row_count * column_count, 0);
    for (std::size_t r = 0; r < row_count; ++r) {
        std::vector<Cell>& row = table.rows[r];
        row.reserve(column_count);
        for (std::size_t col = 0; col < column_count; ++col) {
            const std::uint64_t position = r * column_count + col;
            if (c.key(position) != position) continue;
            std::size_t rows = 1, cols = 1;
            if (!c.owner.empty()) {
                const MergedCell& m = c.merged[c.owner[position]];
                rows = m.rows, cols = m.columns;
            }
            // Geometric columns g0..g1 and rows r..r + rows - 1.
            const std::size_t g0 = rtl ? column_count - col - cols : col, g1 = g0 + cols;
            slot[position] = static_cast<std::uint32_t>(row.size());
            Cell& cell = row.emplace_back();
            cell.row = r;
            cell.column = col;
            cell.row_span = rows;
            cell.col_span = cols;
            cell.bbox = {std::min(grid.columns[g0], grid.columns[g1]),
                         std::min(grid.rows[r], grid.rows[r + rows]),
                         std::max(grid.columns[g0], grid.columns[g1]),
                         std::max(grid.rows[r], grid.rows[r + rows])};
        }
    }
    return table;
}

Cell& cell_at(TableBlock& table, const std::vector<std::uint32_t>& slot, std::size_t columns, std::uint64_t id) {
    return table.rows[id / columns][slot[id]];
}

class Builder {
  public:
    Builder(const std::vector<Line>& lines, const LayoutPage& page, bool rtl)
        : lines_(lines), page_(page), rtl_(rtl),
          merge_budget_(merge_positions_per_item * (lines.size() + page.glyphs.size()) + merge_positions_floor) {
        std::vector<std::pair<double, std::size_t>> centres;
        centres.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            centres.emplace_back((lines[i].bbox.y0 + lines[i].bbox.y1) / 2, i);
        centres_.build(std::move(centres));
    }

    // The table of a ruled candidate, with its claimed lines, or nothing.
    std::optional<TableBlock> ruled(Candidate& c, std::vector<std::size_t>& claimed) {
        const std::uint64_t positions = std::uint64_t{c.rows.spans()} * c.columns.spans();
        if (positions <= merge_budget_) {
            merge_budget_ -= positions;
            c.merge_cells(rtl_, [&](std::size_t r, std::size_t k) { return text_parts(c, r, k); });
        }
        entries_.clear();
        pieces_.clear();
        claimed.clear();
        const auto [first, last] = c.y_range(centres_);
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = centres_.items[k];
            const BBox& b = lines_[i].bbox;
            const double cx = (b.x0 + b.x1) / 2, cy = centres_.keys[k];
            bool in_cell = false;
            c.each_cell(cx, cy, rtl_, [&](std::uint64_t) { in_cell = true; });
            if (!in_cell) continue;
            claimed.push_back(i);
            if (cut_line(c, i, cy)) continue;
            c.each_cell(cx, cy, rtl_, [&](std::uint64_t cell) {
                entries_.push_back({cell, baseline_key(i), x0_key(b.x0), i, Entry::whole_line});
            });
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.order() < b.order(); });
        // A text reaching a merged cell through two of its positions counts once.
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) {
                                       return a.cell == b.cell && a.line == b.line && a.piece == b.piece;
                                   }),
                       entries_.end());
        // The filled share counts a merged cell by the grid positions it covers.
        std::uint64_t filled = 0, filled_area = 0;
        for (std::size_t k = 0; k < entries_.size();) {
            std::size_t e = k + 1;
            while (e < entries_.size() && entries_[e].cell == entries_[k].cell) ++e;
            if (e - k > 1 || !text_of(entries_[k]).empty()) ++filled, filled_area += c.area(entries_[k].cell);
            k = e;
        }
        std::sort(claimed.begin(), claimed.end());
        if (!accepted(filled, filled_area, c.rows.spans(), c.columns.spans(), !claimed.empty()))
            return std::nullopt;

        TableBlock table = make_table(c, rtl_, slot_);
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            std::string& text = cell_at(table, slot_, c.columns.spans(), entries_[k].cell).text;
            if (k > 0 && entries_[k - 1].cell == entries_[k].cell) text += ' ';
            text += text_of(entries_[k]);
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
        if (!accepted(texts_.size(), texts_.size(), c.rows.spans(), c.columns.spans(), !claimed.empty()))
            return std::nullopt;
        if (runs_on(texts_, c.columns.spans())) return std::nullopt;
        TableBlock table = make_table(c, rtl_, slot_);
        for (auto& [cell, text] : texts_) cell_at(table, slot_, c.columns.spans(), cell).text = std::move(text);
        return table;
    }

  private:
    std::uint64_t baseline_key(std::size_t line) const { return ~total_order_key(lines_[line].baseline); }
    std::uint64_t x0_key(double x0) const { return rtl_ ? ~total_order_key(x0) : total_order_key(x0); }
    const std::string& text_of(const Entry& e) const {
        return e.piece == Entry::whole_line ? lines_[e.line].text : pieces_[e.piece];
    }

    // True when the glyphs of grid row r stand on both sides of column
    // boundary k, within the columns beside it, none crossing it, with a
    // gap wider than parting_gap_sizes around it.
    bool text_parts(const Candidate& c, std::size_t r, std::size_t k) {
        const TableGrid& g = *c.grid;
        if (k == 0 || k + 1 >= g.columns.size()) return false;
        index_glyphs();
        const double y0 = g.rows[r + 1], y1 = g.rows[r];
        const double x = g.columns[k], lo = g.columns[k - 1], hi = g.columns[k + 1];
        const auto [first, last] = glyph_ys_.range(std::fmin(y0, y1), std::fmax(y0, y1));
        if (last - first > cut_budget_) {
            cut_budget_ = 0;
            return false;
        }
        cut_budget_ -= last - first;
        double left = -INFINITY, right = INFINITY, size = 0;
        for (std::size_t i = first; i < last; ++i) {
            const LayoutGlyph& lg = page_.glyphs[glyph_ys_.items[i]];
            const std::u32string& text = page_.texts[lg.index];
            if (text.empty() || std::all_of(text.begin(), text.end(), is_whitespace)) continue;
            const Glyph& gl = page_.glyph(lg);
            const double a = std::fmin(gl.x, gl.x + gl.advance), b = std::fmax(gl.x, gl.x + gl.advance);
            if (a < x && b > x) return false;
            if (b <= x && a >= lo) left = std::fmax(left, b);
            else if (a >= x && b <= hi) right = std::fmin(right, a);
            else continue;
            size = std::fmax(size, std::fabs(gl.size));
        }
        return std::isfinite(left) && std::isfinite(right) && right - left > parting_gap_sizes * size;
    }

    // A line that runs across rules drawn inside the grid (the page layout
    // kept a table row together) is cut at those rules: the page glyphs
    // inside the line's box are split by the rules, each part is built into
    // text of its own and goes to the cells holding its centre. False (the
    // line stays whole) when no rule crosses it, its glyphs are not found on
    // one side of a rule, or a part would land in no cell.
    bool cut_line(const Candidate& c, std::size_t i, double cy) {
        const BBox& b = lines_[i].bbox;
        const double baseline = lines_[i].baseline;
        c.rules_across(b.x0, b.x1, cy, rtl_, rules_);
        if (rules_.empty()) return false;
        index_glyphs();
        parts_.clear();
        const auto [first, last] = glyph_ys_.range(b.y0, b.y1);
        if (last - first > cut_budget_) {
            cut_budget_ = 0;
            return false;
        }
        cut_budget_ -= last - first;
        spans_.clear();
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t p = glyph_ys_.items[k];
            const LayoutGlyph& lg = page_.glyphs[p];
            const Glyph& g = page_.glyph(lg);
            const double mid = g.x + g.advance / 2;
            if (!(mid >= b.x0 && mid <= b.x1)) continue;
            // The line's own glyphs: on its baseline as the line builder
            // groups them (a superscript in the box is a line of its own).
            if (!within_line(g.y - baseline, g.size)) continue;
            const std::u32string& text = page_.texts[lg.index];
            const bool space = !text.empty() && std::all_of(text.begin(), text.end(), is_whitespace);
            spans_.push_back({std::fmin(g.x, g.x + g.advance), std::fmax(g.x, g.x + g.advance),
                              word_gap_em * std::fabs(g.size), p, space});
        }
        // A word (glyphs left to right with no gap wider than a word space
        // between them) goes whole to the part holding most of its width.
        std::stable_sort(spans_.begin(), spans_.end(), [](const GlyphSpan& a, const GlyphSpan& b) {
            return total_order_key(a.left) < total_order_key(b.left);
        });
        for (std::size_t k = 0; k < spans_.size();) {
            std::size_t e = k + 1;
            double left = spans_[k].left, right = spans_[k].right;
            if (!spans_[k].space)
                for (; e < spans_.size() && !spans_[e].space &&
                       !(spans_[e].left - right > std::fmax(spans_[e].gap, spans_[e - 1].gap));
                     ++e)
                    right = std::fmax(right, spans_[e].right);
            const std::size_t part = part_of(left, right);
            for (; k < e; ++k) parts_.emplace_back(part, spans_[k].position);
        }
        if (parts_.empty() || std::all_of(parts_.begin(), parts_.end(),
                                          [&](const auto& e) { return e.first == parts_.front().first; }))
            return false;
        std::sort(parts_.begin(), parts_.end());  // by part, then page order

        struct Part {
            std::string text;
            double x0, x1;
        };
        std::vector<Part> made;
        std::vector<LayoutGlyph> selection;
        for (std::size_t k = 0; k < parts_.size();) {
            selection.clear();
            Part part{{}, INFINITY, -INFINITY};
            std::size_t e = k;
            for (; e < parts_.size() && parts_[e].first == parts_[k].first; ++e) {
                const LayoutGlyph& lg = page_.glyphs[parts_[e].second];
                const Glyph& g = page_.glyph(lg);
                part.x0 = std::fmin(part.x0, g.x);
                part.x1 = std::fmax(part.x1, g.x + g.advance);
                selection.push_back(lg);
            }
            k = e;
            for (const Line& l : build_lines(page_, group_into_lines(selection))) {
                if (!part.text.empty()) part.text += ' ';
                part.text += l.text;
            }
            if (part.text.empty()) continue;
            bool in_cell = false;
            c.each_cell((part.x0 + part.x1) / 2, cy, rtl_, [&](std::uint64_t) { in_cell = true; });
            if (!in_cell) return false;
            made.push_back(std::move(part));
        }
        if (made.empty()) return false;
        for (Part& part : made) {
            const auto piece = static_cast<std::uint32_t>(pieces_.size());
            c.each_cell((part.x0 + part.x1) / 2, cy, rtl_, [&](std::uint64_t cell) {
                entries_.push_back({cell, baseline_key(i), x0_key(part.x0), i, piece});
            });
            pieces_.push_back(std::move(part.text));
        }
        return true;
    }

    // The part between rules_ that holds most of [left, right]; the one
    // holding its mid-point when it has no width.
    std::size_t part_of(double left, double right) const {
        const auto first = std::lower_bound(rules_.begin(), rules_.end(), left) - rules_.begin();
        const auto last = std::lower_bound(rules_.begin(), rules_.end(), right) - rules_.begin();
        if (!(right > left) || first == last)
            return static_cast<std::size_t>(
                std::lower_bound(rules_.begin(), rules_.end(), (left + right) / 2) - rules_.begin());
        std::size_t best = static_cast<std::size_t>(first);
        double most = -INFINITY;
        for (auto j = first; j <= last; ++j) {
            const double lo = j == 0 ? -INFINITY : rules_[static_cast<std::size_t>(j) - 1];
            const double hi = static_cast<std::size_t>(j) == rules_.size() ? INFINITY : rules_[static_cast<std::size_t>(j)];
            const double share = std::fmin(hi, right) - std::fmax(lo, left);
            if (share > most) most = share, best = static_cast<std::size_t>(j);
        }
        return best;
    }

    void index_glyphs() {
        if (glyphs_indexed_) return;
        glyphs_indexed_ = true;
        if (!page_.content) return;
        cut_budget_ = cut_visits_per_glyph * page_.glyphs.size() + cut_visits_floor;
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
    bool glyphs_indexed_ = false, lines_indexed_ = false;
    SortedPoints glyph_ys_, line_y0s_;
    double tallest_ = 0;
    std::size_t cut_budget_ = 0;  // set when the glyphs are indexed
    std::vector<Hit> hits_;
    std::vector<Entry> entries_;
    std::vector<std::string> pieces_;
    std::vector<double> rules_;
    std::vector<std::pair<std::size_t, std::size_t>> parts_;  // (part, position in page.glyphs)
    std::vector<std::pair<std::uint64_t, std::string>> texts_;
    std::vector<std::uint32_t> slot_;
    struct GlyphSpan {
        double left, right, gap;  // a wider gap after the glyph ends a word
        std::size_t position;     // in page.glyphs
        bool space;
    };
    std::vector<GlyphSpan> spans_;
    std::uint64_t merge_budget_;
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
        Candidate c(*grid);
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
