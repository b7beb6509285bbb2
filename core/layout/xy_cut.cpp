// The XY cut: recursive splitting of a page's boxes along its widest gaps.
//
// Every list the cut visits is needed in three orders: ascending index (the
// leaves), by start along x and by start along y (the gap searches), and by
// size (the reference size). The boxes are sorted once in each order; a
// split then partitions each order stably into its low and high side, which
// keeps every order sorted, so each level of the cut costs linear time
// instead of a sort per list. Before all that, runs of neighbouring boxes
// that no cut can separate (the glyphs of a word, often of a line) are
// taken as one box each, which the orders and every level then carry in
// place of many.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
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
// A white channel through every line of a list at least eight lines tall is
// a gutter, not an accident of word spacing, even when it is narrower than
// the type: two-column typesetting with a 10 pt gutter and 12 pt type (0.83
// of the size) is common.
constexpr double tall_gutter = 0.6;
constexpr double short_gutter = 1.5;
constexpr double min_row_gap = 1.0;

// std::fmax and std::fmin without the library call: NaN loses to a number.
// Written so that the test of `a` for NaN, nearly always false, is a branch
// of its own and the comparison a plain maximum (or minimum) instruction.
inline double max_number(double a, double b) { return a != a ? b : (b > a ? b : a); }
inline double min_number(double a, double b) { return a != a ? b : (b < a ? b : a); }

// The gap search over `n` intervals already sorted stably by start, whose
// largest end (NaN ignored) is `c`.
template <class Start, class End>
Cut sweep(std::size_t n, Start start_of, End end_of, double c, double min_side) {
    Cut best;
    if (n < 2) return best;
    const double s0 = start_of(0);
    double r = end_of(0);
    for (std::size_t i = 1; i < n; ++i) {
        const double t = start_of(i);
        const double gap = t - r;
        if (min_side <= r - s0 && gap > 0 && min_side <= c - t) {
            if (!best.found || gap > best.gap) best = {true, gap, r};
        }
        r = max_number(r, end_of(i));
    }
    return best;
}

// The double's place in the IEEE total order as an unsigned integer.
inline std::uint64_t unsigned_key(double d) {
    return std::uint64_t(total_order_key(d)) ^ (std::uint64_t(1) << 63);
}

// A 32-bit key that the total order of doubles refines: a < b gives
// coarse_key(a) <= coarse_key(b). The number rounded to a float (rounding is
// monotone; beyond the float range it is an infinity) in the floats' total
// order, and one key below or above every number for the NaNs of each sign.
inline std::uint32_t coarse_key(double d) {
    if (d != d) return std::signbit(d) ? 0 : std::numeric_limits<std::uint32_t>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float f = std::fabs(d) <= std::numeric_limits<float>::max() ? static_cast<float>(d)
                    : d > 0                                            ? inf
                                                                       : -inf;
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Indices 0..n-1 sorted by (key, index): a stable sort by key. A radix sort
// on the bytes of the coarse keys (8-byte records, at most four passes),
// least significant first, each pass stable, a byte that all keys share
// costing no pass; then each run of equal coarse keys whose doubles differ
// (rare: nearly equal coordinates) is sorted by the exact key.
// Short lists (a page's units are often a few paragraphs) are sorted by
// (exact key, index) directly, the same order, without the passes' counts.
constexpr std::size_t min_radix_sorted = 64;

template <class Key>
std::vector<std::size_t> sorted_indices(std::size_t n, Key key_of) {
    if (n < min_radix_sorted) {
        std::vector<std::pair<std::uint64_t, std::size_t>> keyed(n);
        for (std::size_t i = 0; i < n; ++i) keyed[i] = {unsigned_key(key_of(i)), i};
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::size_t> out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = keyed[i].second;
        return out;
    }
    struct Keyed {
        std::uint32_t key;
        std::uint32_t index;
    };
    // Written before read: left uninitialised.
    std::unique_ptr<Keyed[]> keyed_store(new Keyed[n]), spare_store(new Keyed[n]);
    Keyed* keyed = keyed_store.get();
    Keyed* spare = spare_store.get();
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = coarse_key(key_of(i));
        keyed[i] = {k, std::uint32_t(i)};
        for (int d = 0; d < 4; ++d) ++counts[std::size_t(d)][(k >> (8 * d)) & 0xFF];
    }
    for (int d = 0; d < 4; ++d) {
        auto& c = counts[std::size_t(d)];
        if (n == 0 || c[(keyed[0].key >> (8 * d)) & 0xFF] == n) continue;
        std::uint32_t sum = 0;
        for (auto& v : c) {
            const std::uint32_t here = v;
            v = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Keyed k = keyed[i];
            spare[c[(k.key >> (8 * d)) & 0xFF]++] = k;
        }
        std::swap(keyed, spare);
    }
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = keyed[i].index;
    std::vector<std::pair<std::uint64_t, std::size_t>> run;
    for (std::size_t s = 0; s < n;) {
        std::size_t t = s + 1;
        while (t < n && keyed[t].key == keyed[s].key) ++t;
        if (t - s > 1) {
            const std::uint64_t first = unsigned_key(key_of(out[s]));
            bool same = true;
            for (std::size_t i = s + 1; i < t && same; ++i) same = unsigned_key(key_of(out[i])) == first;
            if (!same) {
                run.clear();
                for (std::size_t i = s; i < t; ++i) run.emplace_back(unsigned_key(key_of(out[i])), out[i]);
                std::sort(run.begin(), run.end());
                for (std::size_t i = s; i < t; ++i) out[i] = run[i - s].second;
            }
        }
        s = t;
    }
    return out;
}

// One unit in one of the orders, carrying what that order's scans read, so
// that the scans run through memory in sequence: its extent along the
// order's axis, its index and the number of boxes it stands for.
struct Span {
    double start = 0, end = 0;
    std::uint32_t index = 0;
    std::uint32_t weight = 1;
};

// A box whose five numbers are finite and whose extents do not run
// backwards: the holes the gap sweeps find among such boxes are exactly
// the holes in the union of their extents.
// x - x is +0 for a number and NaN for an infinity or NaN, so the sum is 0
// exactly when all five are finite. (Tested without branches: nearly
// every box is plain.)
bool plain(const LayoutBox& b) {
    const double z = (b.x0 - b.x0) + (b.x1 - b.x1) + (b.y0 - b.y0) + (b.y1 - b.y1) + (b.size - b.size);
    return (z == 0) & (b.x0 <= b.x1) & (b.y0 <= b.y1);
}

// A box of NaNs only: it sorts past every number (or before, by its sign)
// in every order, bounds no gap, widens no list and always falls on the
// high side of a cut, whatever boxes are beside it.
bool all_nan(const LayoutBox& b) {
    return b.x0 != b.x0 && b.x1 != b.x1 && b.y0 != b.y0 && b.y1 != b.y1 && b.size != b.size;
}

// Consecutive boxes that no cut can ever separate, taken as one unit (their
// hull) with the count of boxes it stands for. A box joins the unit before
// it when both are plain, their sizes are the same number (bit for bit, so
// that every list's median size is unchanged), and along each axis its
// extent meets the unit's or leaves a hole narrower than every gap a cut
// across that axis accepts: a list's reference size is at least the
// smallest positive size in the list (or the default size, if smaller),
// a gutter is at least 0.6 of it and a gap between rows at least 1, so
// holes of half that size along x, and of 0.9 of it along y, are taken.
// The cut of the units is then the cut of the boxes: along each
// axis the union of the unit's extents has no hole a cut could take, so
// every cut leaves a whole unit on one side, and replacing the boxes by
// their hull only fills holes no cut takes, which the widest-gap choice and
// its thresholds never see. Boxes that are not plain stay units of their
// own, NaN-only ones among merged units; any other makes every box its
// own unit. Units are runs of box indices in ascending order.
struct Units {
    std::vector<LayoutBox> hulls;
    std::vector<std::uint32_t> first, count;
};

bool merge_units(const std::vector<LayoutBox>& boxes, Units& units) {
    // The smallest positive size, taken over every box: when the boxes are
    // usable (each plain or NaN throughout, whose size compares false) that
    // is the smallest over the plain ones, and otherwise it is not used.
    double smallest = default_reference_size;
    for (const LayoutBox& b : boxes) smallest = (b.size > 0) & (b.size < smallest) ? b.size : smallest;
    const double bridge_x = 0.5 * smallest, bridge_y = 0.9 * smallest;
    units.hulls.reserve(boxes.size());
    units.first.reserve(boxes.size());
    units.count.reserve(boxes.size());
    // Whether the boxes are usable is found as they are merged. A box that
    // opens a unit is tested whole. One that joins the open unit (plain)
    // runs forwards (a box that runs backwards opens a unit of its own, and
    // fails there) and passed four comparisons with its coordinates, so none
    // is NaN, and has the unit's size, a number: it is plain unless it has
    // an x0 or y0 of -inf or an x1 or y1 of +inf (the bridge tests fail on
    // the other infinities), which the hull takes on and shows when the
    // unit closes.
    const std::size_t n = boxes.size();
    for (std::size_t i = 0; i < n;) {
        // Box i opens a unit; a plain one takes the boxes after it that
        // join, its hull kept in locals.
        const LayoutBox& opener = boxes[i];
        const bool open = plain(opener);
        if (!open && !all_nan(opener)) return false;
        double x0 = opener.x0, x1 = opener.x1, y0 = opener.y0, y1 = opener.y1;
        const auto size_bits = std::bit_cast<std::uint64_t>(opener.size);
        std::size_t j = i + 1;
        if (open) {
            for (; j < n; ++j) {
                const LayoutBox& b = boxes[j];
                if (!(std::bit_cast<std::uint64_t>(b.size) == size_bits && b.x0 - x1 <= bridge_x &&
                      x0 - b.x1 <= bridge_x && b.y0 - y1 <= bridge_y && y0 - b.y1 <= bridge_y &&
                      b.x0 <= b.x1 && b.y0 <= b.y1))
                    break;
                x0 = std::min(x0, b.x0);
                x1 = std::max(x1, b.x1);
                y0 = std::min(y0, b.y0);
                y1 = std::max(y1, b.y1);
            }
        }
        const LayoutBox hull{x0, x1, y0, y1, opener.size};
        if (open && !plain(hull)) return false;
        units.hulls.push_back(hull);
        units.first.push_back(std::uint32_t(i));
        units.count.push_back(std::uint32_t(j - i));
        i = j;
    }
    return true;
}

class Cutter {
  public:
    // `units` is null when every box is its own unit.
    Cutter(const std::vector<LayoutBox>& boxes, const Units* units, bool rtl,
           std::vector<std::vector<std::size_t>>& leaves)
        : rtl_(rtl), leaves_(leaves), units_(units), high_(boxes.size(), 0) {
        const std::size_t n = boxes.size();
        by_index_.resize(n);
        for (std::size_t i = 0; i < n; ++i) by_index_[i] = i;
        const auto spans = [&](auto key, auto start, auto end) {
            std::vector<Span> out;
            out.reserve(n);
            for (const std::size_t i : sorted_indices(n, key)) {
                const LayoutBox& b = boxes[i];
                out.push_back({start(b), end(b), std::uint32_t(i),
                               units ? units->count[i] : std::uint32_t(1)});
            }
            return out;
        };
        by_x_ = spans([&](std::size_t i) { return boxes[i].x0; },
                      [](const LayoutBox& b) { return b.x0; }, [](const LayoutBox& b) { return b.x1; });
        by_y_ = spans([&](std::size_t i) { return boxes[i].y0; },
                      [](const LayoutBox& b) { return b.y0; }, [](const LayoutBox& b) { return b.y1; });
        by_size_ = spans([&](std::size_t i) { return boxes[i].size; },
                         [](const LayoutBox& b) { return b.size; }, [](const LayoutBox& b) { return b.size; });
        one_size_ = n > 0 && by_size_.front().start == by_size_.back().start;
    }

    void run(std::size_t boxes) { cut(0, by_index_.size(), boxes, 0); }

  private:
    bool rtl_;
    std::vector<std::vector<std::size_t>>& leaves_;
    const Units* units_;
    std::vector<std::size_t> by_index_;
    std::vector<Span> by_x_, by_y_, by_size_;
    // Every box has the same size (as a number; -0 and +0 both give the
    // default): each list's reference size is that one, whatever the order
    // of by_size_.
    bool one_size_ = false;
    std::vector<unsigned char> high_;  // per box: on the high side of the current split
    std::vector<std::size_t> scratch_index_;
    std::vector<Span> scratch_span_;

    void leaf(std::size_t b, std::size_t e) {
        if (!units_) {
            leaves_.emplace_back(by_index_.begin() + std::ptrdiff_t(b),
                                 by_index_.begin() + std::ptrdiff_t(e));
            return;
        }
        std::size_t count = 0;
        for (std::size_t p = b; p < e; ++p) count += units_->count[by_index_[p]];
        std::vector<std::size_t>& out = leaves_.emplace_back(count);
        std::size_t* next = out.data();
        for (std::size_t p = b; p < e; ++p) {
            const std::size_t u = by_index_[p];
            const std::size_t first = units_->first[u];
            for (std::size_t i = first; i < first + units_->count[u]; ++i) *next++ = i;
        }
    }

    static Cut gap(const std::vector<Span>& order, std::size_t b, std::size_t e, double c,
                   double min_side) {
        const Span* s = order.data() + b;
        return sweep(
            e - b, [s](std::size_t i) { return s[i].start; }, [s](std::size_t i) { return s[i].end; },
            c, min_side);
    }

    // Moves the low side of [b, e) to the front, both sides in their order.
    template <class T, class Index>
    std::size_t partition(std::vector<T>& order, std::vector<T>& scratch, std::size_t b,
                          std::size_t e, Index index_of) {
        // Each entry is written to both sides and kept on one: no branch on
        // the side, which follows no pattern.
        if (scratch.size() < e - b) scratch.resize(e - b);
        T* const high = scratch.data();
        std::size_t out = b, up = 0;
        for (std::size_t p = b; p < e; ++p) {
            const T v = order[p];
            const std::size_t h = high_[index_of(v)];
            order[out] = v;
            high[up] = v;
            out += 1 - h;
            up += h;
        }
        std::copy(high, high + up, order.begin() + std::ptrdiff_t(out));
        return out;
    }

    // [b, e) holds `boxes` boxes.
    void cut(std::size_t b, std::size_t e, std::size_t boxes, int depth) {
        const std::size_t n = e - b;
        if (depth > max_cut_depth || boxes <= max_leaf_boxes) return leaf(b, e);

        // The upper median of the boxes' sizes: the size of the box at
        // position boxes / 2 in size order.
        double size;
        if (!units_ || one_size_) {
            size = by_size_[b + (units_ ? 0 : n / 2)].start;
        } else {
            std::size_t p = b, seen = by_size_[b].weight;
            while (seen <= boxes / 2) seen += by_size_[++p].weight;
            size = by_size_[p].start;
        }
        if (!(size > 0)) size = default_reference_size;
        // The lowest start is the first that is a number: the order is the
        // IEEE total order, negative NaNs first and positive ones last.
        double low = std::numeric_limits<double>::infinity();
        for (std::size_t p = b; p < e; ++p) {
            const double s = by_y_[p].start;
            if (s == s) {
                low = s;
                break;
            }
        }
        double high = -std::numeric_limits<double>::infinity();
        double right = high;
        for (std::size_t p = b; p < e; ++p) {
            high = max_number(high, by_y_[p].end);
            right = max_number(right, by_x_[p].end);
        }
        const double height = high - low;

        Cut vertical;
        if (height >= min_height_for_columns * size) {
            vertical = gap(by_x_, b, e, right, min_column_side * size);
            const double need = height >= tall_list_height * size ? tall_gutter : short_gutter;
            if (vertical.found && !(vertical.gap >= need * size)) vertical.found = false;
        }
        Cut horizontal = gap(by_y_, b, e, high, 0);
        if (horizontal.found && !(horizontal.gap >= min_row_gap * size)) horizontal.found = false;

        bool by_x;
        if (vertical.found && horizontal.found)
            by_x = vertical.gap > horizontal.gap;
        else if (vertical.found || horizontal.found)
            by_x = vertical.found;
        else
            return leaf(b, e);
        const double position = by_x ? vertical.position : horizontal.position;

        // The low side: boxes ending at or before the cut.
        const std::vector<Span>& across = by_x ? by_x_ : by_y_;
        // The order the cut runs across nearly always has its low side
        // first already (the boxes before the gap end at or before it, and
        // those after it start past it), and needs no partition then.
        std::size_t low_count = 0, low_boxes = 0;
        bool low_first = true;
        for (std::size_t p = b; p < e; ++p) {
            const bool is_low = across[p].end <= position;
            high_[across[p].index] = is_low ? 0 : 1;
            low_first = low_first && (!is_low || low_count == p - b);
            low_count += is_low;
            low_boxes += is_low ? across[p].weight : 0;
        }
        if (low_count == 0 || low_count == n) return leaf(b, e);
        const auto plain = [](std::size_t i) { return i; };
        const auto of_span = [](const Span& s) { return s.index; };
        const std::size_t mid = partition(by_index_, scratch_index_, b, e, plain);
        if (!(by_x && low_first)) partition(by_x_, scratch_span_, b, e, of_span);
        if (!(!by_x && low_first)) partition(by_y_, scratch_span_, b, e, of_span);
        if (!one_size_) partition(by_size_, scratch_span_, b, e, of_span);

        const bool high_first = by_x ? rtl_ : true;
        if (high_first) {
            cut(mid, e, boxes - low_boxes, depth + 1);
            cut(b, mid, low_boxes, depth + 1);
        } else {
            cut(b, mid, low_boxes, depth + 1);
            cut(mid, e, boxes - low_boxes, depth + 1);
        }
    }
};

}  // namespace

Cut widest_gap(std::vector<Interval> intervals, double min_side) {
    const std::vector<std::size_t> order =
        sorted_indices(intervals.size(), [&](std::size_t i) { return intervals[i].start; });
    double c = -std::numeric_limits<double>::infinity();
    for (const Interval& v : intervals) c = max_number(c, v.end);
    return sweep(
        order.size(), [&](std::size_t i) { return intervals[order[i]].start; },
        [&](std::size_t i) { return intervals[order[i]].end; }, c, min_side);
}

std::vector<std::vector<std::size_t>> xy_cut(const std::vector<LayoutBox>& boxes, bool rtl) {
    std::vector<std::vector<std::size_t>> leaves;
    Units units;
    if (merge_units(boxes, units) && units.hulls.size() < boxes.size())
        Cutter(units.hulls, &units, rtl, leaves).run(boxes.size());
    else
        Cutter(boxes, nullptr, rtl, leaves).run(boxes.size());
    return leaves;
}

}  // namespace murvo
