// Ruled grids: classify the page's ruling segments, merge rules at one
// height (or one x) into rule lines, stack the horizontal lines that form
// one table, and take as column boundaries every vertical line that crosses
// most of a stack's height.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/tables/float_order.hpp"
#include "core/tables/tables.hpp"

namespace murvo {
namespace {

using tables::total_order_key;

// Rules whose positions differ by at most this much are one rule line.
constexpr double merge_distance = 2.0;
// A stack, and each of its row and column rule sets, needs this many lines.
constexpr std::size_t min_rules = 3;
// Consecutive lines of a stack are at most this many row pitches apart...
constexpr double stack_pitch_factor = 3.0;
// ...unless the pitch is this small (rules drawn as thin filled boxes).
constexpr double tight_pitch = 1.0;
// A row (column) rule spans at least this share of the table width (height).
constexpr double min_rule_share = 0.5;
// A last (first) row left open below (above): every column rule runs on
// past the outer row rule, all ending within this many merge distances of
// one another, at most this many row pitches away.
constexpr double open_row_spread = 2.0;
constexpr double open_row_pitches = 2.0;
// Most separate stretches kept for one rule line's drawn extent.
constexpr std::size_t max_cover_pieces = 1024;

struct Triple {
    std::uint64_t key;  // total order key of position
    double position, start, end;
};

struct RuleLine {
    double position, start, end;
    std::size_t first, last;  // its members: triples [first, last) in sorted order
    double length() const { return end - start; }
};

// Sorts by position (total order, stable) and merges neighbours within
// merge_distance of the first member of the current line.
std::vector<RuleLine> merge(std::vector<Triple>& triples) {
    std::stable_sort(triples.begin(), triples.end(),
                     [](const Triple& a, const Triple& b) { return a.key < b.key; });
    std::vector<RuleLine> lines;
    lines.reserve(triples.size());
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const Triple& t = triples[i];
        if (!lines.empty() && std::fabs(t.position - lines.back().position) <= merge_distance) {
            RuleLine& last = lines.back();
            last.start = std::min(last.start, t.start);
            last.end = std::max(last.end, t.end);
            last.last = i + 1;
        } else {
            lines.push_back({t.position, t.start, t.end, i, i + 1});
        }
    }
    return lines;
}

// The stretches a rule line's members draw, joined where they touch or
// overlap, ascending.
std::vector<std::pair<double, double>> cover(const RuleLine& line, const std::vector<Triple>& triples) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(line.last - line.first);
    for (std::size_t i = line.first; i < line.last; ++i) spans.emplace_back(triples[i].start, triples[i].end);
    std::sort(spans.begin(), spans.end());
    std::size_t n = 0;
    for (const auto& s : spans) {
        if (n > 0 && s.first <= spans[n - 1].second) spans[n - 1].second = std::max(spans[n - 1].second, s.second);
        else spans[n++] = s;
    }
    spans.resize(n);
    // A rule broken into thousands of pieces is read as drawn end to end:
    // copies of it go to every grid it crosses.
    if (spans.size() > max_cover_pieces) spans = {{line.start, line.end}};
    return spans;
}

// Upper median of the gaps between consecutive positions (at least 3 lines).
double row_pitch(const std::vector<RuleLine>& horizontals) {
    std::vector<double> gaps;
    gaps.reserve(horizontals.size() - 1);
    for (std::size_t i = 0; i + 1 < horizontals.size(); ++i)
        gaps.push_back(horizontals[i + 1].position - horizontals[i].position);
    const auto mid = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), mid, gaps.end());
    return *mid;
}

struct Stack {
    std::size_t begin, end;  // range of horizontal lines, ascending y
};

std::vector<Stack> stack_horizontals(const std::vector<RuleLine>& h, double pitch) {
    std::vector<Stack> stacks;
    std::size_t open = 0;
    auto close = [&](std::size_t end) {
        if (end - open >= min_rules) stacks.push_back({open, end});
        open = end;
    };
    for (std::size_t i = 1; i < h.size(); ++i) {
        const RuleLine& last = h[i - 1];
        const RuleLine& line = h[i];
        const bool overlap = line.end > last.start && last.end > line.start;
        const bool near =
            pitch <= tight_pitch || line.position - last.position <= stack_pitch_factor * pitch;
        if (!(overlap && near)) close(i);
    }
    close(h.size());
    return stacks;
}

// True when the line starts and ends at two different column boundaries
// (within merge_distance). `columns` ascending.
bool spans_columns(const RuleLine& line, const std::vector<double>& columns) {
    auto nearest = [&](double x) {
        const auto it = std::lower_bound(columns.begin(), columns.end(), x);
        std::size_t best = SIZE_MAX;
        double distance = merge_distance;
        for (auto j : {it - columns.begin() - 1, it - columns.begin()}) {
            if (j < 0 || static_cast<std::size_t>(j) >= columns.size()) continue;
            const double d = std::fabs(columns[static_cast<std::size_t>(j)] - x);
            if (d <= distance) distance = d, best = static_cast<std::size_t>(j);
        }
        return best;
    };
    const std::size_t a = nearest(line.start), b = nearest(line.end);
    return a != SIZE_MAX && b != SIZE_MAX && a < b;
}

bool finite_positive(double v) { return v > 0 && std::isfinite(v); }

// The sorted members of both directions, and each vertical line's drawn
// stretches, made once (a line may cross many stacks).
struct RuleCovers {
    const std::vector<Triple>& horizontal;
    const std::vector<Triple>& vertical;
    std::vector<std::vector<std::pair<double, double>>> columns;
};

// The grid of the horizontal lines h[begin, end) and the vertical lines
// among `active` (those reaching into the stack's height) that cross most
// of it, or nothing. With `within`, only vertical lines inside the lines'
// own horizontal extent (give or take the merge distance) count: a page
// frame around two stacked tables is no column of either.
std::optional<TableGrid> make_grid(const std::vector<RuleLine>& h, std::size_t begin,
                                   std::size_t end, const std::vector<RuleLine>& v,
                                   const std::vector<std::uint32_t>& active, bool within,
                                   std::vector<std::uint32_t>& crossing, RuleCovers& covers) {
    const double bottom = h[begin].position;
    const double top = h[end - 1].position;
    double left = h[begin].start, right = h[begin].end;
    for (std::size_t i = begin; i < end; ++i) {
        left = std::min(left, h[i].start);
        right = std::max(right, h[i].end);
    }

    const double height = top - bottom;
    const double width = right - left;
    if (!finite_positive(height) || !finite_positive(width)) return std::nullopt;

    std::size_t row_rules = 0;
    double row_cover = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (h[i].length() >= min_rule_share * width) {
            ++row_rules;
            row_cover += std::min(h[i].length() / width, 1.0);
        }
    }
    if (row_rules < min_rules) return std::nullopt;

    crossing.clear();
    for (std::uint32_t i : active) {
        if (!(v[i].start < top && v[i].end > bottom)) continue;
        if (within && !(v[i].position >= left - merge_distance &&
                        v[i].position <= right + merge_distance))
            continue;
        if (v[i].length() >= min_rule_share * height) crossing.push_back(i);
    }
    if (crossing.size() < min_rules) return std::nullopt;
    std::sort(crossing.begin(), crossing.end());  // v is in position order

    TableGrid grid;
    grid.ruled = true;
    grid.bbox = {left, bottom, right, top};
    grid.columns.reserve(crossing.size());
    grid.column_extents.reserve(crossing.size());
    grid.column_cover.reserve(crossing.size());
    double column_cover = 0;
    for (std::uint32_t i : crossing) {
        grid.columns.push_back(v[i].position);
        grid.column_extents.emplace_back(v[i].start, v[i].end);
        if (covers.columns[i].empty()) covers.columns[i] = cover(v[i], covers.vertical);
        grid.column_cover.push_back(covers.columns[i]);
        column_cover += std::min(v[i].length() / height, 1.0);
    }
    grid.rows.reserve(row_rules);
    const double top_rule = h[end - 1].position, bottom_rule = h[begin].position;
    for (std::size_t i = end; i-- > begin;) {
        // A shorter rule inside the table that runs from one column
        // boundary to another (the rule under a header over some of the
        // columns) parts rows too; the cells it does not reach merge
        // across it. It leaves the confidence alone.
        const bool full = h[i].length() >= min_rule_share * width;
        if (!full && !(h[i].position > bottom_rule && h[i].position < top_rule &&
                       spans_columns(h[i], grid.columns)))
            continue;
        grid.rows.push_back(h[i].position);
        grid.row_cover.push_back(cover(h[i], covers.horizontal));
    }
    // A row whose outer side is not drawn (a spreadsheet's last row under
    // its vertical rules) is a row of the grid, bounded where the column
    // rules end.
    if (grid.rows.size() >= 2) {
        const double pitch = (grid.rows.front() - grid.rows.back()) / static_cast<double>(grid.rows.size() - 1);
        auto open_end = [&](bool below) -> std::optional<double> {
            const double edge = below ? grid.rows.back() : grid.rows.front();
            // The outer column rules run on; an inner one either runs on
            // with them or stops at the outer row rule (the open row's cells
            // are then merged, or parted by their text).
            double lo = INFINITY, hi = -INFINITY;
            for (std::size_t n = 0; n < crossing.size(); ++n) {
                const std::uint32_t i = crossing[n];
                const double end = below ? v[i].start : v[i].end;
                const bool inner = n > 0 && n + 1 < crossing.size();
                if (inner && std::fabs(end - edge) <= 2 * merge_distance) continue;
                lo = std::min(lo, end), hi = std::max(hi, end);
            }
            const double reach = below ? edge - hi : lo - edge;
            if (!(hi - lo <= open_row_spread * merge_distance && reach > 2 * merge_distance &&
                  reach <= open_row_pitches * pitch))
                return std::nullopt;
            return (lo + hi) / 2;
        };
        if (const auto floor = open_end(true)) {
            grid.rows.push_back(*floor);
            grid.row_cover.emplace_back();
            grid.bbox.y0 = *floor;
        }
        if (const auto roof = open_end(false)) {
            grid.rows.insert(grid.rows.begin(), *roof);
            grid.row_cover.emplace(grid.row_cover.begin());
            grid.bbox.y1 = *roof;
        }
    }
    grid.confidence = 0.5 * (row_cover / static_cast<double>(row_rules) +
                             column_cover / static_cast<double>(crossing.size()));
    return grid;
}

// A stack that gives no grid may hold tables drawn one above the other at
// about the row pitch (often inside a frame whose sides cross them all).
// It is cut between two consecutive lines that no vertical line inside the
// stack's extent joins (one reaching from the lower line to the upper,
// give or take the merge distance); the parts of at least min_rules lines
// are the stacks tried again.
std::vector<Stack> split_stack(const std::vector<RuleLine>& h, const Stack& stack,
                               const std::vector<RuleLine>& v,
                               const std::vector<std::uint32_t>& active) {
    double left = h[stack.begin].start, right = h[stack.begin].end;
    for (std::size_t i = stack.begin; i < stack.end; ++i) {
        left = std::min(left, h[i].start);
        right = std::max(right, h[i].end);
    }
    // joined[k] > 0: some vertical line joins h[begin + k] and h[begin + k + 1].
    const std::size_t n = stack.end - stack.begin;
    std::vector<int> joined(n, 0);
    auto first_at_or_above = [&](double y) {
        std::size_t lo = stack.begin, hi = stack.end;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (h[mid].position < y) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    for (std::uint32_t i : active) {
        const RuleLine& line = v[i];
        if (!(line.position >= left - merge_distance && line.position <= right + merge_distance))
            continue;
        // Lines from the first at or above start - d up to the last at or
        // below end + d are joined pairwise.
        const std::size_t a = first_at_or_above(line.start - merge_distance);
        const std::size_t b = first_at_or_above(std::nextafter(line.end + merge_distance, HUGE_VAL));
        if (b < a + 2) continue;
        joined[a - stack.begin] += 1;
        joined[b - 1 - stack.begin] -= 1;
    }
    std::vector<Stack> parts;
    std::size_t open = stack.begin;
    int depth = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        depth += joined[k];
        if (depth > 0) continue;
        const std::size_t cut = stack.begin + k + 1;
        if (cut - open >= min_rules) parts.push_back({open, cut});
        open = cut;
    }
    if (stack.end - open >= min_rules && open != stack.begin) parts.push_back({open, stack.end});
    return parts;
}

}  // namespace

std::vector<TableGrid> find_ruled_grids(const std::vector<RulingSegment>& segments) {
    std::vector<Triple> horizontal_triples, vertical_triples;
    for (const RulingSegment& s : segments) {
        const bool horizontal = std::fabs(s.x1 - s.x0) > std::fabs(s.y1 - s.y0);
        const double position = horizontal ? (s.y0 + s.y1) / 2 : (s.x0 + s.x1) / 2;
        const double a = horizontal ? s.x0 : s.y0;
        const double b = horizontal ? s.x1 : s.y1;
        if (!std::isfinite(position) || !std::isfinite(a) || !std::isfinite(b)) continue;
        (horizontal ? horizontal_triples : vertical_triples)
            .push_back({total_order_key(position), position, std::min(a, b), std::max(a, b)});
    }
    const std::vector<RuleLine> h = merge(horizontal_triples);
    const std::vector<RuleLine> v = merge(vertical_triples);
    if (h.size() < min_rules || v.size() < min_rules) return {};

    const std::vector<Stack> stacks = stack_horizontals(h, row_pitch(h));

    // Stacks come in ascending y and their [bottom, top] ranges are disjoint,
    // so one sweep finds the vertical lines crossing each: add a line once
    // its start is below the stack's top, drop it for good once its end is at
    // or below the stack's bottom. A line that crosses a stack without
    // covering half its height has an end point inside that stack, so the
    // sweep visits O(lines + boundaries emitted) entries in all.
    std::vector<std::uint32_t> by_start(v.size());
    for (std::uint32_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return v[a].start < v[b].start; });
    std::vector<std::uint32_t> active, crossing;
    std::size_t next = 0;
    std::size_t boundaries = 0;

    RuleCovers covers{horizontal_triples, vertical_triples, {}};
    covers.columns.resize(v.size());
    std::vector<TableGrid> grids;
    auto keep = [&](std::optional<TableGrid>& grid) {
        if (!grid) return true;
        if (boundaries + grid->columns.size() > max_ruled_boundaries) return false;
        boundaries += grid->columns.size();
        grids.push_back(std::move(*grid));
        return true;
    };
    for (const Stack& stack : stacks) {
        const double bottom = h[stack.begin].position;
        const double top = h[stack.end - 1].position;
        // The sweep only moves forward, so it may skip the stacks rejected below.
        while (next < by_start.size() && v[by_start[next]].start < top) active.push_back(by_start[next++]);
        std::erase_if(active, [&](std::uint32_t i) { return !(v[i].end > bottom); });

        std::optional<TableGrid> grid = make_grid(h, stack.begin, stack.end, v, active, false, crossing, covers);
        if (grid) {
            if (!keep(grid)) break;
            continue;
        }
        const std::vector<Stack> parts = split_stack(h, stack, v, active);
        if (parts.empty()) continue;
        // Each part tries only the vertical lines reaching into it. No line
        // inside the stack's extent joins two parts, so each lands in one
        // part or two (touching both within the merge distance) and the
        // parts cost no more than the stack.
        double left = h[stack.begin].start, right = h[stack.begin].end;
        for (std::size_t i = stack.begin; i < stack.end; ++i) {
            left = std::min(left, h[i].start);
            right = std::max(right, h[i].end);
        }
        std::vector<std::vector<std::uint32_t>> reaching(parts.size());
        for (std::uint32_t i : active) {
            if (!(v[i].position >= left - merge_distance && v[i].position <= right + merge_distance))
                continue;
            auto it = std::partition_point(parts.begin(), parts.end(), [&](const Stack& part) {
                return !(h[part.end - 1].position > v[i].start);
            });
            for (; it != parts.end() && h[it->begin].position < v[i].end; ++it)
                reaching[std::size_t(it - parts.begin())].push_back(i);
        }
        bool full = false;
        for (std::size_t k = 0; k < parts.size() && !full; ++k) {
            std::optional<TableGrid> piece =
                make_grid(h, parts[k].begin, parts[k].end, v, reaching[k], true, crossing, covers);
            full = !keep(piece);
        }
        if (full) break;
    }
    return grids;
}

}  // namespace murvo
