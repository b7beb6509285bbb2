// core/blocks/blocks.hpp: a page's lines and typed blocks in reading order.
//
// assemble_page() sorts the page's pictures into backgrounds (first),
// figures (with the region the layout put them in) and pictures never seen
// drawn (last); finds the page's table candidates, which the layout must
// not cut through; lays the page out into regions; takes the tables' lines
// out of the running text (of structure groups too); and emits TextBlock,
// TableBlock and ImageBlock records numbered 0, 1, 2, ... in reading
// order. Nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/records.hpp"
#include "core/font/font.hpp"
#include "core/images/images.hpp"
#include "core/layout/layout.hpp"
#include "core/structure/structure.hpp"
#include "core/tables/tables.hpp"

namespace murvo {

struct AssembledPage {
    std::vector<Line> lines;    // every region's lines in order, table lines included
    std::vector<Block> blocks;  // reading_index = position
};

// `media_box` is the page's; `images` the page's placed images in their
// order; `groups` absent for untagged pages. The glyphs are prepared once
// here and shared by the layout and the tables.
// `tagged_tables` are the tables the structure tree states (read on pages
// ordered by their tree): each one that no ruled or text-aligned table
// overlaps becomes a table of its own (see add_tagged_tables).
AssembledPage assemble_page(const PageContent& content, const FontDecoders& fonts,
                            const BBox& media_box, std::vector<PlacedImage> images,
                            const std::optional<std::vector<StructureGroup>>& groups,
                            const std::vector<StructureTable>& tagged_tables = {});

// Tables stated by the structure tree where the page draws no rules: each
// cell's glyphs are built into lines and joined with single spaces; rows
// and cells keep the tree's order (its reading order), short rows are
// padded with empty cells; cell boxes are their glyphs' boxes, the table's
// box their union, and its confidence 0.5. A tagged table is taken when
// at least 4 and at least half of its cells have text, its box overlaps no
// table of `tables`, and it claims a line of the page not yet taken (one
// whose box centre lies in its box); it then takes those lines.
// Only the first max_tagged_tables of a page are looked at.
inline constexpr std::size_t max_tagged_tables = 256;
void add_tagged_tables(const std::vector<StructureTable>& tagged_tables, const LayoutPage& page,
                       const std::vector<Line>& lines, TableSet& tables);

// Where a picture's block goes: first (a page background: it covers at
// least 70% of a media box of positive area), with its region (a figure),
// or last (never seen drawn).
enum class PictureClass : std::uint8_t { background, figure, unplaced };
PictureClass classify_picture(const std::optional<BBox>& box, const BBox& media_box);

// The direction of the page's tables: that of the first line holding a
// letter of a strong direction (a line of digits alone does not decide);
// left to right when there is none.
bool table_direction(const std::vector<Line>& lines);

// The page's lines: every region's lines, regions in order.
std::vector<Line> region_lines(const std::vector<Region>& regions);

// The blocks in reading order, numbered from 0: backgrounds; then per
// region its text cut around the tables that took some of its lines (a
// table stands where its first taken line stood, and its other lines are
// skipped) followed by the region's figures; then figures no region took;
// then pictures never seen drawn. `tables.line_table` is indexed like
// region_lines(regions); `classes` has one entry per image, and a region's
// figure indices count the images of class figure in image order. Entries
// out of range are ignored, and each table and image is emitted at most once.
std::vector<Block> emit_blocks(std::vector<Region> regions, TableSet tables,
                               std::vector<PlacedImage> images,
                               const std::vector<PictureClass>& classes);

}  // namespace murvo
