// The XY cut: recursive splitting of a page's boxes along its widest gaps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/layout/layout.hpp"
#include "core/layout/total_order.hpp"

namespace murvo {

namespace {

using layout::total_order_key;

// Thresholds in units of the list's reference size (its median box size).
constexpr std::size_t max_leaf_boxes = 3;
constexpr double default_reference_size = 10.0;
constexpr double min_height_for_columns = 1.8;  // shorter lists are never cut vertically
constexpr double min_column_side = 5.0;         // each side of a gutter at least this wide
constexpr double tall_list_height = 8.0;        // from this height a narrower gutter will do
constexpr double tall_gutter = 0.9;
constexpr double short_gutter = 1.5;
constexpr double min_row_gap = 1.0;

// An interval with its stable-sort key.
struct Entry {
    std::int64_t key = 0;  // total order of start
    std::size_t pos = 0;   // position before sorting, for stability
    double start = 0, end = 0;
};

void sort_entries(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.pos < b.pos;
    });
}

// The sweep over intervals sorted by start.
Cut sweep(const std::vector<Entry>& sorted, double min_side) {
    Cut best;
    if (sorted.size() < 2) return best;
    const double s0 = sorted.front().start;
    double c = -std::numeric_limits<double>::infinity();
    for (const Entry& e : sorted) c = std::fmax(c, e.end);
    double r = sorted.front().end;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const double t = sorted[i].start;
        const double gap = t - r;
        if (min_side <= r - s0 && gap > 0 && min_side <= c - t) {
            if (!best.found || gap > best.gap) best = {true, gap, r};
        }
        r = std::fmax(r, sorted[i].end);
    }
    return best;
}

struct Cutter {
    const std::vector<LayoutBox>& boxes;
    bool rtl;
    std::vector<std::vector<std::size_t>>& leaves;
    std::vector<std::int64_t> sizes;     // scratch: reference size
    std::vector<Entry> entries;          // scratch: gap search
    std::vector<std::size_t> high_side;  // scratch: partition

    void leaf(const std::size_t* b, const std::size_t* e) { leaves.emplace_back(b, e); }

    double reference_size(const std::size_t* b, const std::size_t* e) {
        sizes.clear();
        for (const std::size_t* p = b; p != e; ++p) sizes.push_back(total_order_key(boxes[*p].size));
        auto mid = sizes.begin() + std::ptrdiff_t(sizes.size() / 2);
        std::nth_element(sizes.begin(), mid, sizes.end());
        const double size = layout::from_total_order_key(*mid);
        return size > 0 ? size : default_reference_size;
    }

    Cut gap(const std::size_t* b, const std::size_t* e, bool along_x, double min_side) {
        entries.clear();
        for (const std::size_t* p = b; p != e; ++p) {
            const LayoutBox& box = boxes[*p];
            const double s = along_x ? box.x0 : box.y0;
            entries.push_back({total_order_key(s), entries.size(), s, along_x ? box.x1 : box.y1});
        }
        sort_entries(entries);
        return sweep(entries, min_side);
    }

    void cut(std::size_t* b, std::size_t* e, int depth) {
        const std::size_t n = std::size_t(e - b);
        if (depth > max_cut_depth || n <= max_leaf_boxes) return leaf(b, e);

        const double size = reference_size(b, e);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const std::size_t* p = b; p != e; ++p) {
            low = std::fmin(low, boxes[*p].y0);
            high = std::fmax(high, boxes[*p].y1);
        }
        const double height = high - low;

        Cut vertical;
        if (height >= min_height_for_columns * size) {
            vertical = gap(b, e, true, min_column_side * size);
            const double need = height >= tall_list_height * size ? tall_gutter : short_gutter;
            if (vertical.found && !(vertical.gap >= need * size)) vertical.found = false;
        }
        Cut horizontal = gap(b, e, false, 0);
        if (horizontal.found && !(horizontal.gap >= min_row_gap * size)) horizontal.found = false;

        bool by_x;
        if (vertical.found && horizontal.found)
            by_x = vertical.gap > horizontal.gap;
        else if (vertical.found || horizontal.found)
            by_x = vertical.found;
        else
            return leaf(b, e);
        const double position = by_x ? vertical.position : horizontal.position;

        // Stable partition: the low side stays in place, the high side is
        // moved behind it; both keep ascending index order.
        high_side.clear();
        std::size_t* out = b;
        for (std::size_t* p = b; p != e; ++p) {
            const LayoutBox& box = boxes[*p];
            if ((by_x ? box.x1 : box.y1) <= position)
                *out++ = *p;
            else
                high_side.push_back(*p);
        }
        std::copy(high_side.begin(), high_side.end(), out);
        std::size_t* mid = out;
        if (mid == b || mid == e) return leaf(b, e);

        const bool high_first = by_x ? rtl : true;
        if (high_first) {
            cut(mid, e, depth + 1);
            cut(b, mid, depth + 1);
        } else {
            cut(b, mid, depth + 1);
            cut(mid, e, depth + 1);
        }
    }
};

}  // namespace

Cut widest_gap(std::vector<Interval> intervals, double min_side) {
    std::vector<Entry> entries;
    entries.reserve(intervals.size());
    for (const Interval& iv : intervals)
        entries.push_back({total_order_key(iv.start), entries.size(), iv.start, iv.end});
    sort_entries(entries);
    return sweep(entries, min_side);
}

std::vector<std::vector<std::size_t>> xy_cut(const std::vector<LayoutBox>& boxes, bool rtl) {
    std::vector<std::vector<std::size_t>> leaves;
    std::vector<std::size_t> order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    Cutter cutter{boxes, rtl, leaves, {}, {}, {}};
    cutter.cut(order.data(), order.data() + order.size(), 0);
    return leaves;
}

}  // namespace murvo
