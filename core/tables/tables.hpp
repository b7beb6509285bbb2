// core/tables/tables.hpp: tables from ruling lines and from aligned text.
//
// find_ruled_grids() turns the page's ruling segments into grid candidates
// (column and row boundaries, a box, how much of the grid was drawn);
// find_text_grids() finds tables drawn without rules, from white channels
// running through many text rows. build_tables() merges both lists, fills
// the cells (reading order: rightmost column first on a right-to-left page),
// rejects mostly empty grids and says which table took which of the page's
// lines, so that block assembly can cut them out of the running text.
// Linear or n log n in rulings and glyphs; nothing here fails.
//
// Coordinates are page space (x to the right, y upwards). Floating-point
// sorts use the IEEE total order and are stable. Rulings and glyph boxes
// with a non-finite coordinate (NaN, infinity, or a mid-point that
// overflows) are ignored: they cannot bound a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/arabic/lines.hpp"
#include "core/content/content.hpp"
#include "core/extract/records.hpp"

namespace murvo {

// Widest band, in whole units, that the column finder measures.
inline constexpr std::uint64_t max_column_units = 20000;

// Most column boundaries that the ruled grids of one page hold together.
// Only an absurd page (thousands of stacked rule groups crossed by
// thousands of page-high rules) gets there; its later stacks yield no grid,
// which keeps time and memory linear in the number of rulings.
inline constexpr std::size_t max_ruled_boundaries = std::size_t{1} << 18;

struct TableGrid {
    std::vector<double> columns;  // x boundaries, ascending
    std::vector<double> rows;     // y boundaries, descending (top first)
    BBox bbox;
    double confidence = 0;
    bool ruled = false;
    // Ruled grids: for each column boundary, the y range (bottom, top) that
    // its rule covers. A line drawn across a boundary where the rule runs is
    // cut there (see build_tables); one crossing a boundary whose rule stops
    // short of it (a merged cell) is not. Empty when unknown: nothing is cut.
    std::vector<std::pair<double, double>> column_extents;
    // Ruled grids: where each boundary's rules are drawn, as disjoint
    // ranges in ascending order: y ranges (bottom, top) for the column
    // boundaries, x ranges (left, right) for the row boundaries. Two
    // neighbouring cells whose shared side is less than half drawn are one
    // merged cell. A boundary without an entry (the lists are empty when
    // unknown) counts as drawn along its rule's extent, or wholly.
    std::vector<std::vector<std::pair<double, double>>> column_cover, row_cover;
};

// Ruled grids, bottom-most stack of horizontal rules first; empty when the
// page has fewer than 3 horizontal or 3 vertical rules after merging rules
// within 2.0 of each other. Each grid's confidence is the mean share of the
// table's width (rows) and height (columns) that its rules cover. A stack
// that gives no grid (tables drawn one above the other, closer than three
// row pitches, often inside a page frame) is cut between consecutive lines
// that no vertical rule within the stack's extent joins, and each part of
// 3 lines or more is tried on its own, with the vertical rules inside its
// extent only.
std::vector<TableGrid> find_ruled_grids(const std::vector<RulingSegment>& segments);

// One glyph reduced to its box.
struct GlyphBox {
    double left = 0, right = 0, baseline = 0, top = 0, size = 0;
};
// One box per glyph of the page, invisible ones included, in glyph order:
// left = x, right = x + advance, baseline = y, top = y + size.
std::vector<GlyphBox> glyph_boxes(const PageContent& content);

struct TextRow {
    std::vector<GlyphBox> glyphs;
    double anchor = 0;  // baseline of the glyph that opened the row
    double top = 0;
    double bottom = 0;
};

// Text-aligned grids (ruled false, confidence 0.5), top-most band first:
// bands of at least 5 rows crossed by at least 3 white channels.
std::vector<TableGrid> find_text_grids(const std::vector<GlyphBox>& boxes);

// x positions, ascending, of the white channels between `left` and `right`
// that at least half of the rows span and at least three quarters of those
// leave empty over `min_width` or more whole units. Nothing when the band is
// wider than max_column_units (or its width is not a number).
std::vector<double> column_gaps(const std::vector<TextRow>& rows, double left, double right,
                                double min_width);
// The same over a run of rows (a band inside a longer row list).
std::vector<double> column_gaps(std::span<const TextRow> rows, double left, double right,
                                double min_width);

struct TableSet {
    // Accepted tables (reading_index left at 0 for block assembly to set).
    // An accepted table all of whose lines were taken by earlier tables is
    // left out: it would never be emitted.
    std::vector<TableBlock> tables;
    // For every entry of the page's lines: the accepted table that took it.
    std::vector<std::optional<std::size_t>> line_table;
};

// `lines` are the page's lines in reading order; `page` (prepared and
// attached) serves the cells of text-aligned grids; `rtl` is the table
// direction (the first line's).
//
// A text-aligned grid is dropped when its box overlaps that of an earlier
// candidate. In a ruled grid, neighbouring cells whose shared side is less
// than half drawn (column_cover, row_cover) are one merged cell: a
// rectangle grown from its first position in reading order, which gives
// the cell its row and column, with row_span and col_span saying how far
// it reaches; the positions it covers hold no cell of their own (unless
// fewer than a quarter of the positions would be left as cells of their
// own: rules around labels, not a table, leave the grid unmerged). Ruled
// cells take the lines whose bbox centre lies inside them (bounds
// included), each line once per cell. A line that runs across column
// rules (the page's layout kept a whole table row together) is cut where
// the rules part two cells: its glyphs are grouped into words (no gap
// wider than 0.15 of the type size), each word goes whole to the side that
// holds most of its width, each side's glyphs are built into a line of
// their own, and each part goes to the cell holding its centre; when its
// glyphs cannot be found on `page`, or a part would fall outside every
// cell, the line stays whole (as it also does once cutting has looked at 8
// glyphs per page glyph). Text-aligned cells take the page glyphs whose
// mid-point and baseline lie inside them and build them into lines, giving
// the same text as cell_text() over each cell. A candidate is accepted
// when it claimed a line, has a row, at least 4 of its cells have text and
// those cover at least half of its grid positions (a merged cell counts
// by its area). Lines are indexed by position, so the work is n log n in
// lines and glyphs plus the cells of accepted tables (merging looks at 16
// grid positions per line and glyph of the page at most, plus 65536; past
// that, cells stay unmerged).
TableSet build_tables(const std::vector<TableGrid>& ruled, const std::vector<TableGrid>& text,
                      const std::vector<Line>& lines, const LayoutPage& page, bool rtl);

// Sets TableBlock::continues on the first table of each page whose
// previous page (the entry before it, numbered one less) ends in a table
// with the same columns: equal column count, every column's edges within
// 2% of the table width (at least 4 points) wherever both parts have a
// cell of that column alone. The earlier part has at most 2 lines of its
// page below it and the later one at most 2 above it (running headers,
// footers, page numbers).
void mark_continued_tables(std::vector<Page>& pages);

}  // namespace murvo
