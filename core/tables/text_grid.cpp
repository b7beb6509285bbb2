// Text-aligned grids: tables drawn without rules, found from the glyphs
// alone. Glyphs are grouped into rows by baseline, rows into bands, and a
// band whose rows are crossed by at least three white channels becomes a
// grid with a column boundary in each channel.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/tables/float_order.hpp"
#include "core/tables/row_fit.hpp"
#include "core/tables/tables.hpp"
#include "core/tables/text_rows.hpp"

namespace murvo {
namespace {

using tables::total_order_key;

// A glyph joins a row when its baseline is this many sizes from the row's
// anchor (but at least row_floor).
constexpr double row_tolerance = 0.3;
constexpr double row_floor = 0.5;
// Neighbouring rows side by side merge when their anchors differ by at
// most this many (smaller) median sizes.
constexpr double merge_tolerance = 0.6;
// A gap of this many row pitches starts a new band.
constexpr double band_gap_pitches = 2.5;
// Rows a band (and the rows kept after trimming) needs.
constexpr std::size_t min_band_rows = 5;
// Channels a band needs (4 columns).
constexpr std::size_t min_channels = 3;
// A channel is at least this many median glyph sizes wide.
constexpr double channel_width_sizes = 0.8;
// Share of the kept rows whose extent a channel must cut.
constexpr double min_agreement = 0.6;
constexpr double text_grid_confidence = 0.5;
// Justified prose: a gap wider than this many sizes parts two words; a
// line fills the text width when both its ends lie within this many sizes
// of the band's; its gaps are even when they differ by at most this many
// sizes (or this share of their mean); lines differ in spacing when their
// mean gaps differ by this many sizes. A band is a paragraph when this
// share of its rows fill the width with even gaps.
constexpr double prose_word_gap = 0.15;
constexpr double prose_flush = 1.0;
constexpr double prose_even_sizes = 0.2;
constexpr double prose_even_share = 0.1;
constexpr double prose_spacing_sizes = 0.2;
constexpr double prose_share = 0.6;
// A channel holds in a row whose extent it crosses with no glyph over it;
// every channel must hold in more than this share of the kept rows (the
// gaps of prose line up in a few rows only, a table's columns in most).
constexpr double channel_hold_share = 0.5;

using Extent = tables::RowExtent;

// Median of a growing multiset of sizes: the element at index n / 2 of the
// values sorted ascending. Two heaps: `low_` holds the n / 2 smallest.
class RunningMedian {
  public:
    void clear() { low_.clear(), high_.clear(); }
    void add(double x) {
        if (!low_.empty() && x < low_.front()) {
            low_.push_back(x), std::push_heap(low_.begin(), low_.end());
        } else {
            high_.push_back(x), std::push_heap(high_.begin(), high_.end(), std::greater<>());
        }
        const std::size_t n = low_.size() + high_.size();
        while (low_.size() > n / 2) {
            std::pop_heap(low_.begin(), low_.end());
            high_.push_back(low_.back()), low_.pop_back();
            std::push_heap(high_.begin(), high_.end(), std::greater<>());
        }
        while (low_.size() < n / 2) {
            std::pop_heap(high_.begin(), high_.end(), std::greater<>());
            low_.push_back(high_.back()), high_.pop_back();
            std::push_heap(low_.begin(), low_.end());
        }
    }
    bool empty() const { return high_.empty(); }
    double value() const { return high_.front(); }

  private:
    std::vector<double> low_, high_;  // max-heap, min-heap
};

// Upper median of some sizes, destroying their order; `fallback` when empty.
double upper_median(std::vector<double>& sizes, double fallback) {
    if (sizes.empty()) return fallback;
    const auto mid = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), mid, sizes.end());
    return *mid;
}

// A sum with an infinity or NaN among its terms is an infinity or NaN, so
// a finite sum of the five (sum - sum is 0) shows them all finite. Finite
// ones can still overflow the sum; then each is tested: x - x is +0 for a
// number and NaN for an infinity or NaN, so that sum is 0 exactly when all
// five are finite (one test, no branch per coordinate).
bool finite_box(const GlyphBox& b) {
    const double sum = b.left + b.right + b.baseline + b.top + b.size;
    if (sum - sum == 0) return true;
    return (b.left - b.left) + (b.right - b.right) + (b.baseline - b.baseline) + (b.top - b.top) +
               (b.size - b.size) ==
           0;
}

// Ascending runs merged rather than sorted, at most.
constexpr std::size_t max_merged_runs = 32;
// Below this many pairs a comparison sort costs less than the radix
// passes (whose counts are set up and summed whatever the length).
constexpr std::size_t min_radix_sorted = 1024;

// Sorts (key, index) pairs whose indices ascend by key: a radix sort on
// the key's bytes, least significant first, each pass stable, so pairs of
// equal key keep their index order (the order of sorting the pairs whole).
// A byte that every key shares costs no pass.
void sort_by_key(std::vector<std::pair<std::uint64_t, std::uint32_t>>& order) {
    const std::size_t n = order.size();
    if (n < 2) return;
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (const auto& entry : order)
        for (std::size_t d = 0; d < 8; ++d) ++counts[d][(entry.first >> (8 * d)) & 0xFF];
    std::vector<std::pair<std::uint64_t, std::uint32_t>> spare(n);
    for (std::size_t d = 0; d < 8; ++d) {
        auto& c = counts[d];
        if (c[(order[0].first >> (8 * d)) & 0xFF] == n) continue;
        std::uint32_t sum = 0;
        for (auto& v : c) {
            const std::uint32_t here = v;
            v = sum;
            sum += here;
        }
        for (const auto& entry : order) spare[c[(entry.first >> (8 * d)) & 0xFF]++] = entry;
        order.swap(spare);
    }
}

}  // namespace

std::vector<TextRow> tables::group_rows(const std::vector<GlyphBox>& boxes) {
    std::vector<RowExtent> extents;
    return group_rows(boxes, extents);
}

// Step 1: boxes by baseline descending; a box joins the last row opened.
std::vector<TextRow> tables::group_rows(const std::vector<GlyphBox>& boxes, std::vector<RowExtent>& extents) {
    // Neighbouring boxes on one baseline (most of a line) are ordered as
    // one chunk: their indices ascend and their keys are equal, so the
    // chunks in order, each spelled out, are the boxes in order. Chunk
    // numbers ascend with their boxes' indices.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    std::vector<std::uint32_t> chunk_start, chunk_end;
    // Equal keys are equal baselines, bit for bit: a box continues the
    // open chunk when its baseline has the bits of the box before it, which
    // is the chunk's last.
    std::uint64_t open_bits = 0;
    bool open = false;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const GlyphBox& box = boxes[i];
        if (!finite_box(box)) {
            open = false;
            continue;
        }
        const auto bits = std::bit_cast<std::uint64_t>(box.baseline);
        if (open && bits == open_bits) {
            ++chunk_end.back();
            continue;
        }
        order.emplace_back(~total_order_key(box.baseline), std::uint32_t(chunk_start.size()));
        chunk_start.push_back(i);
        chunk_end.push_back(i + 1);
        open_bits = bits, open = true;
    }
    // Numbers ascend: sorting the pairs whole is the stable sort by key.
    // Pages draw their lines mostly from the top down, so the order is a
    // few ascending runs (a running head drawn last, a second column):
    // those are merged, and only a scattered order is sorted (by radix
    // when long). No two pairs are equal, so any sort gives their order.
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < order.size() && runs.size() <= max_merged_runs; ++i)
        if (order[i] < order[i - 1]) runs.push_back(i);
    if (runs.size() > max_merged_runs) {
        if (order.size() < min_radix_sorted)
            std::sort(order.begin(), order.end());
        else
            sort_by_key(order);
    } else {
        runs.push_back(order.size());
        while (runs.size() > 2) {
            std::size_t kept = 1;
            for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(order.begin() + std::ptrdiff_t(runs[r]),
                                   order.begin() + std::ptrdiff_t(runs[r + 1]),
                                   order.begin() + std::ptrdiff_t(runs[r + 2]));
                runs[kept++] = runs[r + 2];
            }
            if (runs.size() % 2 == 0) runs[kept++] = runs.back();
            runs.resize(kept);
        }
    }
    // Rows are read off the chunks in order. A row opens at a box and
    // takes the boxes after it while |opener - baseline| <= max(0.3 size,
    // 0.5). Every box is finite, so the bound is at least 0.5: the rest of
    // the opener's chunk (distance 0) joins whole, and so does a chunk
    // whose baseline lies within 0.5 of the opener's; any other chunk is
    // tested box by box, with the same distance for each of its boxes. A
    // row that ends inside a chunk leaves the rest of it to the next row.
    // Each row's length is found first, so that its glyphs are copied once
    // into a list of the right length, a chunk's run of boxes at a time;
    // its top and extent are taken from the boxes as they are copied, in
    // the row's order.
    std::vector<TextRow> rows;
    extents.clear();
    std::size_t c = 0;  // chunk (position in `order`)
    std::uint32_t at = order.empty() ? 0 : chunk_start[order[0].second];  // box in chunk c
    while (c < order.size()) {
        const GlyphBox& opener = boxes[at];
        // The row runs from (c, at) up to (end_c, end_at), exclusive.
        std::size_t end_c = c + 1;
        std::uint32_t end_at = end_c < order.size() ? chunk_start[order[end_c].second] : 0;
        std::size_t length = chunk_end[order[c].second] - at;
        while (end_c < order.size()) {
            const std::uint32_t first = chunk_start[order[end_c].second];
            const std::uint32_t last = chunk_end[order[end_c].second];
            const double distance = std::fabs(opener.baseline - boxes[first].baseline);
            if (distance <= row_floor) {
                length += last - first;
                ++end_c;
                end_at = end_c < order.size() ? chunk_start[order[end_c].second] : 0;
                continue;
            }
            std::uint32_t k = first;
            while (k < last && distance <= std::max(row_tolerance * boxes[k].size, row_floor)) ++k;
            length += k - first;
            if (k < last) {
                end_at = k;
                break;
            }
            ++end_c;
            end_at = end_c < order.size() ? chunk_start[order[end_c].second] : 0;
        }
        TextRow& row = rows.emplace_back();
        row.glyphs.resize(length);
        GlyphBox* out = row.glyphs.data();
        row.anchor = opener.baseline;
        row.top = opener.top;
        row.bottom = opener.baseline;
        double top = opener.top, left = opener.left, right = opener.right;
        const auto take = [&](std::uint32_t first, std::uint32_t last) {
            out = std::copy(boxes.begin() + first, boxes.begin() + last, out);
            for (std::uint32_t k = first; k < last; ++k) {
                top = std::max(top, boxes[k].top);
                left = std::min(left, boxes[k].left);
                right = std::max(right, boxes[k].right);
            }
            row.bottom = std::min(row.bottom, boxes[first].baseline);
        };
        take(at, chunk_end[order[c].second]);
        for (std::size_t d = c + 1; d < end_c; ++d) take(chunk_start[order[d].second], chunk_end[order[d].second]);
        if (end_c < order.size() && end_at > chunk_start[order[end_c].second])
            take(chunk_start[order[end_c].second], end_at);
        row.top = top;
        extents.push_back({left, right});
        c = end_c, at = end_at;
    }
    return rows;
}

namespace {

// Step 2: a row absorbs its neighbour below when their anchors are close
// and they sit side by side (cells of one table row on slightly different
// baselines). `row_extents` are the rows' extents (group_rows()); `extents`
// receives each merged row's: the union of its parts' extents, which is
// the same pair of numbers as the extent of its glyphs in order (std::min
// and std::max keep the first of equal values, either way).
std::vector<TextRow> merge_rows(std::vector<TextRow> rows, const std::vector<Extent>& row_extents,
                                std::vector<Extent>& extents) {
    std::vector<TextRow> merged;
    if (rows.empty()) return merged;
    merged.reserve(rows.size());
    extents.reserve(rows.size());
    RunningMedian median;
    std::vector<double> scratch;
    auto row_median = [&](const TextRow& row) {
        scratch.clear();
        for (const GlyphBox& g : row.glyphs) scratch.push_back(g.size);
        return std::max(upper_median(scratch, 10.0), 1.0);
    };
    // The median of the open row is kept up to date only once it is asked
    // for: rows stacked one above the other (most rows) never need it.
    bool tracked = false;
    auto start = [&](TextRow&& row) {
        median.clear();
        tracked = false;
        merged.push_back(std::move(row));
    };
    start(std::move(rows.front()));
    Extent current = row_extents.front();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        TextRow& e = merged.back();
        TextRow& next = rows[i];
        const Extent ne = row_extents[i];
        const bool overlap = current.right > ne.left && current.left < ne.right;
        const auto e_median = [&] {
            if (!tracked) {
                for (const GlyphBox& g : e.glyphs) median.add(g.size);
                tracked = true;
            }
            return median.empty() ? 10.0 : std::max(median.value(), 1.0);
        };
        if (!overlap && std::fabs(e.anchor - next.anchor) <=
                            merge_tolerance * std::min(e_median(), row_median(next))) {
            if (tracked)
                for (const GlyphBox& g : next.glyphs) median.add(g.size);
            e.glyphs.insert(e.glyphs.end(), next.glyphs.begin(), next.glyphs.end());
            e.top = std::max(e.top, next.top);
            e.bottom = std::min(e.bottom, next.bottom);
            current = {std::min(current.left, ne.left), std::max(current.right, ne.right)};
        } else {
            extents.push_back(current);
            start(std::move(next));
            current = ne;
        }
    }
    extents.push_back(current);
    return merged;
}

// True when the rows read as the lines of a justified paragraph rather
// than a table: most of them fill the text width [b.left, b.right] and
// spread their word gaps evenly, each by its own amount (justification
// stretches every gap of a line alike, and every line differently). A
// table's gaps follow its cell contents, not the line.
bool justified_paragraph(std::span<const TextRow> rows, std::span<const Extent> extents, Extent b,
                         double size, std::vector<std::pair<double, double>>& spans) {
    std::size_t even_rows = 0;
    double lowest = INFINITY, highest = -INFINITY;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(extents[i].left <= b.left + prose_flush * size && extents[i].right >= b.right - prose_flush * size))
            continue;
        spans.clear();
        for (const GlyphBox& g : rows[i].glyphs) spans.emplace_back(g.left, g.right);
        std::sort(spans.begin(), spans.end());
        double reach = spans.front().second, narrow = INFINITY, wide = -INFINITY, sum = 0;
        std::size_t gaps = 0;
        for (const auto& [left, right] : spans) {
            const double gap = left - reach;
            if (gap > prose_word_gap * size) {
                narrow = std::min(narrow, gap), wide = std::max(wide, gap), sum += gap, ++gaps;
            }
            reach = std::max(reach, right);
        }
        if (gaps < 2) continue;
        const double mean = sum / static_cast<double>(gaps);
        if (wide - narrow > std::max(prose_even_sizes * size, prose_even_share * mean)) continue;
        ++even_rows;
        lowest = std::min(lowest, mean), highest = std::max(highest, mean);
    }
    return static_cast<double>(even_rows) >= prose_share * static_cast<double>(rows.size()) &&
           highest - lowest >= prose_spacing_sizes * size;
}

// True when every channel holds in most of the rows: the row's extent
// crosses it and no glyph of the row covers it.
bool channels_hold(std::span<const TextRow> rows, std::span<const Extent> extents,
                   const std::vector<double>& channels) {
    for (const double c : channels) {
        std::size_t holding = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!(extents[i].left < c && c < extents[i].right)) continue;
            bool covered = false;
            for (const GlyphBox& g : rows[i].glyphs)
                if (g.left < c && c < g.right) {
                    covered = true;
                    break;
                }
            if (!covered) ++holding;
        }
        if (static_cast<double>(holding) <= channel_hold_share * static_cast<double>(rows.size())) return false;
    }
    return true;
}

}  // namespace

// Sizes come in long runs of one value (a word, a line, a paragraph), so
// they are counted run by run: sorted by size, the run that holds index
// n / 2 of the n sorted sizes has the value upper_median() would give
// (the order of finite sizes is total but for -0 and +0, which compare
// equal there too). Rows of many short runs are measured whole.
double tables::median_size(std::span<const TextRow> rows, double fallback,
                           std::vector<std::pair<double, std::size_t>>& runs, std::vector<double>& scratch) {
    runs.clear();
    std::size_t n = 0;
    // The open run is kept in locals and stored when the next one opens;
    // before the first glyph its size is NaN, which equals no size.
    double run_size = std::numeric_limits<double>::quiet_NaN();
    std::size_t run_count = 0;
    for (const TextRow& row : rows) {
        n += row.glyphs.size();
        for (const GlyphBox& g : row.glyphs) {
            if (run_size == g.size) {
                ++run_count;
                continue;
            }
            if (run_count > 0) runs.emplace_back(run_size, run_count);
            run_size = g.size, run_count = 1;
        }
    }
    if (run_count > 0) runs.emplace_back(run_size, run_count);
    if (runs.size() > 64 && runs.size() > n / 8) {
        scratch.clear();
        for (const TextRow& row : rows)
            for (const GlyphBox& g : row.glyphs) scratch.push_back(g.size);
        return upper_median(scratch, fallback);
    }
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t seen = 0;
    for (const auto& [size, count] : runs) {
        seen += count;
        if (seen > n / 2) return size;
    }
    return fallback;  // no sizes
}

namespace {

// The grid of one band, if its rows line up on at least three channels.
std::optional<TableGrid> band_grid(std::span<const TextRow> band, std::span<const Extent> extents,
                                   tables::RowFit& fit, std::vector<double>& scratch,
                                   std::vector<std::pair<double, std::size_t>>& runs) {
    const double min_width = channel_width_sizes * std::max(tables::median_size(band, 8.0, runs, scratch), 1.0);

    auto bounds = [](std::span<const Extent> ex) {
        Extent b = ex.front();
        for (const Extent& e : ex) b.left = std::min(b.left, e.left), b.right = std::max(b.right, e.right);
        return b;
    };
    Extent b = bounds(extents);
    std::vector<double> channels = column_gaps(band, b.left, b.right, min_width);
    if (channels.size() < min_channels) return std::nullopt;

    // Trim rows at the top and bottom that do not fit the channels.
    std::size_t first = 0, last = band.size();
    while (first < band.size() && !fit.fits(band[first], channels, min_width)) ++first;
    if (first == band.size()) return std::nullopt;
    while (last > first + 1 && !fit.fits(band[last - 1], channels, min_width)) --last;
    const std::span<const TextRow> kept = band.subspan(first, last - first);
    const std::span<const Extent> kept_extents = extents.subspan(first, last - first);
    if (kept.size() < min_band_rows) return std::nullopt;

    // With no row trimmed the channels are those already found.
    if (kept.size() < band.size()) {
        b = bounds(kept_extents);
        channels = column_gaps(kept, b.left, b.right, min_width);
        if (channels.size() < min_channels) return std::nullopt;
    }

    std::size_t agreeing = 0;
    for (const Extent& e : kept_extents) {
        const auto it = std::upper_bound(channels.begin(), channels.end(), e.left);
        if (it != channels.end() && *it < e.right) ++agreeing;
    }
    if (static_cast<double>(agreeing) < min_agreement * static_cast<double>(kept.size()))
        return std::nullopt;
    if (!channels_hold(kept, kept_extents, channels)) return std::nullopt;
    std::vector<std::pair<double, double>> spans;
    if (justified_paragraph(kept, kept_extents, b, min_width / channel_width_sizes, spans)) return std::nullopt;

    TableGrid grid;
    grid.ruled = false;
    grid.confidence = text_grid_confidence;
    grid.columns.reserve(channels.size() + 2);
    grid.columns.push_back(b.left);
    grid.columns.insert(grid.columns.end(), channels.begin(), channels.end());
    grid.columns.push_back(b.right);
    grid.rows.reserve(kept.size() + 1);
    grid.rows.push_back(kept.front().top);
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        grid.rows.push_back((kept[i].bottom + kept[i + 1].top) / 2);
    grid.rows.push_back(kept.back().bottom);
    grid.bbox = {b.left, kept.back().bottom, b.right, kept.front().top};
    return grid;
}

}  // namespace

std::vector<GlyphBox> glyph_boxes(const PageContent& content) {
    std::vector<GlyphBox> boxes(content.glyphs.size());
    GlyphBox* out = boxes.data();
    for (const Glyph& g : content.glyphs) *out++ = {g.x, g.x + g.advance, g.y, g.y + g.size, g.size};
    return boxes;
}

std::vector<TableGrid> find_text_grids(const std::vector<GlyphBox>& boxes) {
    std::vector<Extent> row_extents, extents;
    std::vector<TextRow> grouped = tables::group_rows(boxes, row_extents);
    const std::vector<TextRow> rows = merge_rows(std::move(grouped), row_extents, extents);
    if (rows.size() < min_band_rows) return {};

    std::vector<double> scratch;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) scratch.push_back(rows[i].anchor - rows[i + 1].anchor);
    const double band_gap = band_gap_pitches * std::max(upper_median(scratch, 0.0), 1.0);

    std::vector<TableGrid> grids;
    std::vector<std::pair<double, std::size_t>> runs;
    tables::RowFit fit;
    const std::span<const TextRow> all(rows);
    const std::span<const Extent> all_extents(extents);
    std::size_t open = 0;
    auto close = [&](std::size_t end) {
        if (end - open >= min_band_rows)
            if (auto grid = band_grid(all.subspan(open, end - open), all_extents.subspan(open, end - open),
                                      fit, scratch, runs))
                grids.push_back(std::move(*grid));
        open = end;
    };
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].anchor - rows[i].anchor > band_gap) close(i);
    close(rows.size());
    return grids;
}

}  // namespace murvo
