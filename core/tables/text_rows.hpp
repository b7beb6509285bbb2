// core/tables/text_rows.hpp: glyph boxes grouped into text rows (internal
// to core/tables).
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

#include <vector>

#include "core/tables/tables.hpp"

namespace murvo::tables {

std::vector<TextRow> group_rows(const std::vector<GlyphBox>& boxes);

}  // namespace murvo::tables
