// Column channels: vertical strips of white space that run through most
// rows of a band, measured on a grid of whole units across the band.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo {
namespace {

// Unit of x on a grid of w + 1 units starting at `left`: max(x - left, 0)
// rounded half away from zero, clamped to w. NaN counts as 0. Below w
// (at most max_column_units) the whole part and the fraction of d are
// exact, so the rounding is read from the fraction without a library call;
// and as w is whole, the whole part of d < w is at most w - 1, so rounding
// up stays within w.
std::uint64_t unit_of(double x, double left, std::uint64_t w) {
    const double d = x - left;
    if (!(d > 0)) return 0;
    if (d >= static_cast<double>(w)) return w;
    const auto whole = static_cast<std::uint64_t>(d);
    return whole + (d - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// std::fmin and std::fmax without the library call: NaN loses to a number.
inline double min_number(double a, double b) { return a != a ? b : (b < a ? b : a); }
inline double max_number(double a, double b) { return a != a ? b : (b > a ? b : a); }

}  // namespace

std::vector<double> column_gaps(std::span<const TextRow> rows, double left, double right,
                                double min_width) {
    if (rows.empty()) return {};
    const double extent = std::ceil(right - left);
    if (!(extent <= static_cast<double>(max_column_units))) return {};  // too wide, or NaN
    const std::uint64_t w = extent < 1 ? 1 : static_cast<std::uint64_t>(extent);

    // Difference arrays: a row adds 1 to span over its extent and 1 to empty
    // over its extent minus the union of its glyphs' units, so each row costs
    // its glyphs (sorted), not the width of the band.
    std::vector<std::int64_t> span(w + 2, 0), empty(w + 2, 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    for (const TextRow& row : rows) {
        if (row.glyphs.empty()) continue;
        double row_left = row.glyphs.front().left, row_right = row.glyphs.front().right;
        covered.clear();
        // The row's units: the union of its glyphs' [unit_of(left),
        // unit_of(right)] (none when that runs backwards). Glyphs are taken
        // a cluster at a time: the next glyph of a word (either way) meets
        // the cluster's hull [lo, hi], compared as numbers (so no NaN), and
        // joins it. unit_of is monotone on numbers, so a glyph [l, r] with
        // l <= r that meets the hull has units meeting the hull's, and the
        // union of the cluster's units is [unit_of(lo), unit_of(hi)]; a glyph
        // with r < l that meets it lies inside it (lo <= r < l <= hi) and
        // neither widens it nor adds a unit outside it; a cluster opened by
        // such a glyph is, once a second glyph joins, that glyph's own
        // interval, which holds the first one. A cluster of one glyph is
        // that glyph, whatever it holds. The units are thus worked out once
        // per cluster (a word), not per glyph. So is the row's extent: a
        // cluster's lo and hi are its glyphs' least left and greatest right,
        // numbers when it has more than one glyph, so the clusters' lo and
        // hi, NaN losing, give the row's (all NaN only when every left, or
        // every right, is NaN: unit 0 either way).
        // The row has a glyph: the first opens the first cluster.
        double lo = row.glyphs.front().left, hi = row.glyphs.front().right;
        const auto close_cluster = [&] {
            row_left = min_number(row_left, lo);
            row_right = max_number(row_right, hi);
            const std::uint64_t a = unit_of(lo, left, w);
            const std::uint64_t b = unit_of(hi, left, w);
            if (b < a) return;
            // A cluster whose units meet or adjoin the last run's widens
            // that run: the union of the units is the same.
            if (!covered.empty() && a <= covered.back().second + 1 && covered.back().first <= b + 1) {
                covered.back().first = std::min(covered.back().first, a);
                covered.back().second = std::max(covered.back().second, b);
            } else {
                covered.emplace_back(a, b);
            }
        };
        for (const GlyphBox& g : std::span(row.glyphs).subspan(1)) {
            if (g.left <= hi && g.right >= lo) {
                lo = std::min(lo, g.left);
                hi = std::max(hi, g.right);
                continue;
            }
            close_cluster();
            lo = g.left, hi = g.right;
        }
        close_cluster();
        const std::uint64_t ra = unit_of(row_left, left, w);
        const std::uint64_t rb = unit_of(row_right, left, w);
        if (rb < ra) continue;
        span[ra] += 1, span[rb + 1] -= 1;
        empty[ra] += 1, empty[rb + 1] -= 1;
        // Rows drawn left to right come in order and rows drawn right to
        // left in reverse order (the same list once turned round); only
        // others are sorted.
        if (!std::is_sorted(covered.begin(), covered.end())) {
            if (std::is_sorted(covered.rbegin(), covered.rend()))
                std::reverse(covered.begin(), covered.end());
            else
                std::sort(covered.begin(), covered.end());
        }
        std::uint64_t run_a = 0, run_b = 0;
        bool open = false;
        auto flush = [&] {
            // A glyph lies inside its row's extent, but NaN edges map to unit 0.
            const std::uint64_t a = std::max(run_a, ra), b = std::min(run_b, rb);
            if (open && b >= a) empty[a] -= 1, empty[b + 1] += 1;
        };
        for (const auto& [a, b] : covered) {
            if (open && a <= run_b + 1) {
                run_b = std::max(run_b, b);
            } else {
                flush();
                run_a = a, run_b = b, open = true;
            }
        }
        flush();
    }

    const auto row_count = static_cast<std::int64_t>(rows.size());
    std::vector<double> channels;
    std::int64_t spanning = 0, blank = 0;
    std::uint64_t run = 0;
    for (std::uint64_t u = 0; u <= w; ++u) {
        spanning += span[u];
        blank += empty[u];
        const bool channel = 2 * spanning >= row_count && 4 * blank >= 3 * spanning;
        if (channel) {
            ++run;
        } else {
            if (run > 0 && static_cast<double>(run) >= min_width)
                channels.push_back(left + static_cast<double>(u) - static_cast<double>(run) / 2);
            run = 0;
        }
    }
    if (run > 0 && static_cast<double>(run) >= min_width)
        channels.push_back(left + static_cast<double>(w) - static_cast<double>(run) / 2);
    return channels;
}

std::vector<double> column_gaps(const std::vector<TextRow>& rows, double left, double right,
                                double min_width) {
    return column_gaps(std::span<const TextRow>(rows), left, right, min_width);
}

}  // namespace murvo
