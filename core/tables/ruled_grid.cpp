// Ruled grids: classify the page's ruling segments, merge rules at one
// height (or one x) into rule lines, stack the horizontal lines that form
// one table, and take as column boundaries every vertical line that crosses
// most of a stack's height.
#include <algorithm>
#include <cmath>
#include <cstdint>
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

    // Each vertical line's drawn stretches, made once (it may cross many stacks).
    std::vector<std::vector<std::pair<double, double>>> column_covers(v.size());
    std::vector<TableGrid> grids;
    for (const Stack& stack : stacks) {
        const double bottom = h[stack.begin].position;
        const double top = h[stack.end - 1].position;
        double left = h[stack.begin].start, right = h[stack.begin].end;
        for (std::size_t i = stack.begin; i < stack.end; ++i) {
            left = std::min(left, h[i].start);
            right = std::max(right, h[i].end);
        }

        const double height = top - bottom;
        const double width = right - left;
        if (!finite_positive(height) || !finite_positive(width)) continue;

        std::size_t row_rules = 0;
        double row_cover = 0;
        for (std::size_t i = stack.begin; i < stack.end; ++i) {
            if (h[i].length() >= min_rule_share * width) {
                ++row_rules;
                row_cover += std::min(h[i].length() / width, 1.0);
            }
        }
        if (row_rules < min_rules) continue;

        // The sweep only moves forward, so it may skip the stacks rejected above.
        while (next < by_start.size() && v[by_start[next]].start < top) active.push_back(by_start[next++]);
        std::erase_if(active, [&](std::uint32_t i) { return !(v[i].end > bottom); });
        crossing.clear();
        for (std::uint32_t i : active)
            if (v[i].length() >= min_rule_share * height) crossing.push_back(i);
        if (crossing.size() < min_rules) continue;
        std::sort(crossing.begin(), crossing.end());  // v is in position order

        if (boundaries + crossing.size() > max_ruled_boundaries) break;
        boundaries += crossing.size();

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
            if (column_covers[i].empty()) column_covers[i] = cover(v[i], vertical_triples);
            grid.column_cover.push_back(column_covers[i]);
            column_cover += std::min(v[i].length() / height, 1.0);
        }
        grid.rows.reserve(row_rules);
        const double top_rule = h[stack.end - 1].position, bottom_rule = h[stack.begin].position;
        for (std::size_t i = stack.end; i-- > stack.begin;) {
            // A shorter rule inside the table that runs from one column
            // boundary to another (the rule under a header over some of the
            // columns) parts rows too; the cells it does not reach merge
            // across it. It leaves the confidence alone.
            const bool full = h[i].length() >= min_rule_share * width;
            if (!full && !(h[i].position > bottom_rule && h[i].position < top_rule &&
                           spans_columns(h[i], grid.columns)))
                continue;
            grid.rows.push_back(h[i].position);
            grid.row_cover.push_back(cover(h[i], horizontal_triples));
        }
        grid.confidence = 0.5 * (row_cover / static_cast<double>(row_rules) +
                                 column_cover / static_cast<double>(crossing.size()));
        grids.push_back(std::move(grid));
    }
    return grids;
}

}  // namespace murvo
