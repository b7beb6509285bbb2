// Row fit: the trimming test for the rows at the edges of a text band.
#include "core/tables/row_fit.hpp"

#include <algorithm>
#include <cmath>

#include "core/tables/float_order.hpp"

namespace murvo::tables {
namespace {

// Share of the channel slots a row's glyphs must reach to count as spread.
constexpr double min_slot_share = 0.4;

bool any_between(std::span<const double> channels, double lo, double hi) {
    const auto it = std::upper_bound(channels.begin(), channels.end(), lo);
    return it != channels.end() && *it < hi;
}

bool any_at(std::span<const double> channels, double x) {
    return std::binary_search(channels.begin(), channels.end(), x);
}

}  // namespace

bool RowFit::clean(const TextRow& row, std::span<const double> channels, double min_width) {
    if (channels.empty() || row.glyphs.empty()) return true;
    by_left_.clear();
    for (std::uint32_t i = 0; i < row.glyphs.size(); ++i)
        by_left_.emplace_back(total_order_key(row.glyphs[i].left), i);
    std::sort(by_left_.begin(), by_left_.end());
    // Only channels strictly inside the row's extent are checked.
    const double min_left = row.glyphs[by_left_.front().second].left;
    double max_right = row.glyphs.front().right;
    for (const GlyphBox& g : row.glyphs) max_right = std::max(max_right, g.right);
    auto spanned_at = [&](double x) {
        return min_left < x && x < max_right && any_at(channels, x);
    };

    // Clusters: maximal runs of glyphs whose [left, right] overlap or touch.
    // Inside a cluster every point is straddled or has zero white space; a
    // gap between clusters is clean where it is wide enough, except at an
    // edge that holds a zero-width glyph (then the white space there is 0).
    struct Cluster {
        double a, b;
        bool zero_at_a, zero_at_b;
    };
    bool have = false, have_prev = false;
    Cluster cur{}, prev{};
    auto check_pair = [&]() {
        // Interior of the previous cluster.
        if (any_between(channels, prev.a, prev.b)) return false;
        const double gap = cur.a - prev.b;
        if (!(gap >= min_width)) {
            if (any_between(channels, prev.b, cur.a) || spanned_at(prev.b) || spanned_at(cur.a))
                return false;
        } else {
            if (prev.zero_at_b && spanned_at(prev.b)) return false;
            if (cur.zero_at_a && spanned_at(cur.a)) return false;
        }
        return true;
    };
    for (const auto& entry : by_left_) {
        const GlyphBox& g = row.glyphs[entry.second];
        const bool zero = g.left == g.right;
        if (have && g.left <= cur.b) {
            if (g.right > cur.b) cur.b = g.right, cur.zero_at_b = zero;
            else if (g.right == cur.b && zero) cur.zero_at_b = true;
            if (g.left == cur.a && zero) cur.zero_at_a = true;
            continue;
        }
        if (have) {
            if (have_prev && !check_pair()) return false;
            prev = cur, have_prev = true;
        }
        cur = {g.left, g.right, zero, zero};
        have = true;
    }
    if (have_prev && !check_pair()) return false;
    // Interior of the last cluster.
    return !any_between(channels, cur.a, cur.b);
}

bool RowFit::spread(const TextRow& row, std::span<const double> channels) {
    const std::size_t slot_count = channels.size() + 1;
    slots_.clear();
    for (const GlyphBox& g : row.glyphs) {
        // Slot j runs from channel j - 1 to channel j; the glyph reaches it
        // when left < its upper end and right > its lower end.
        const auto first = static_cast<std::size_t>(
            std::upper_bound(channels.begin(), channels.end(), g.left) - channels.begin());
        const auto last = static_cast<std::size_t>(
            std::lower_bound(channels.begin(), channels.end(), g.right) - channels.begin());
        if (first <= last && !std::isnan(g.left) && !std::isnan(g.right)) slots_.emplace_back(first, last);
    }
    std::sort(slots_.begin(), slots_.end());
    std::size_t occupied = 0, end = 0;  // slots [0, end) already counted
    for (const auto& [a, b] : slots_) {
        const std::size_t from = std::max(a, end);
        if (b + 1 > from) occupied += b + 1 - from, end = b + 1;
    }
    return static_cast<double>(occupied) >= min_slot_share * static_cast<double>(slot_count);
}

}  // namespace murvo::tables
