// core/tables/text_rows.hpp: glyph boxes grouped into text rows, and the
// median size of rows (internal to core/tables).
//
// group_rows() passes over the boxes with a coordinate that is not finite,
// sorts the others by baseline, highest first (IEEE total order, so +0
// before -0; stable, so boxes on one baseline keep their order), and reads
// rows off that order: a box opens a row, which takes the boxes after it
// while |opener's baseline - box's baseline| <= max(0.3 x the box's size,
// 0.5). A row's anchor is its opener's baseline, its top the greatest top
// and its bottom the least baseline of its boxes. n log n in boxes at most,
// linear when the boxes come in a few runs of falling baselines.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/tables/tables.hpp"

namespace murvo::tables {

std::vector<TextRow> group_rows(const std::vector<GlyphBox>& boxes);

// Least left and greatest right of a row's glyphs, taken with std::min and
// std::max over the glyphs in order from the first (so of two zeros, the
// earlier one).
struct RowExtent {
    double left, right;
};

// group_rows() that also gives each row's extent, in `extents`.
std::vector<TextRow> group_rows(const std::vector<GlyphBox>& boxes, std::vector<RowExtent>& extents);

// The upper median of the rows' glyph sizes, all finite: the size at index
// n / 2 of the n sizes sorted ascending; `fallback` when there are none.
// `runs` and `scratch` are working space.
double median_size(std::span<const TextRow> rows, double fallback,
                   std::vector<std::pair<double, std::size_t>>& runs, std::vector<double>& scratch);

}  // namespace murvo::tables
