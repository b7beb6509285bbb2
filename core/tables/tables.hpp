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
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/arabic/lines.hpp"
#include "core/content/content.hpp"
#include "core/extract/records.hpp"

namespace murvo {

// Widest band, in whole units, that the column finder measures.
inline constexpr std::uint64_t max_column_units = 20000;

struct TableGrid {
    std::vector<double> columns;  // x boundaries, ascending
    std::vector<double> rows;     // y boundaries, descending (top first)
    BBox bbox;
    double confidence = 0;
    bool ruled = false;
};

std::vector<TableGrid> find_ruled_grids(const std::vector<RulingSegment>& segments);

// One glyph reduced to its box.
struct GlyphBox {
    double left = 0, right = 0, baseline = 0, top = 0, size = 0;
};
std::vector<GlyphBox> glyph_boxes(const PageContent& content);

struct TextRow {
    std::vector<GlyphBox> glyphs;
    double anchor = 0;  // baseline of the glyph that opened the row
    double top = 0;
    double bottom = 0;
};

std::vector<TableGrid> find_text_grids(const std::vector<GlyphBox>& boxes);
std::vector<double> column_gaps(const std::vector<TextRow>& rows, double left, double right,
                                double min_width);

struct TableSet {
    // Accepted tables (reading_index left at 0 for block assembly to set).
    std::vector<TableBlock> tables;
    // For every entry of the page's lines: the accepted table that took it.
    std::vector<std::optional<std::size_t>> line_table;
};

// `lines` are the page's lines in reading order; `page` (prepared and
// attached) serves the cells of text-aligned grids; `rtl` is the table
// direction (the first line's).
TableSet build_tables(const std::vector<TableGrid>& ruled, const std::vector<TableGrid>& text,
                      const std::vector<Line>& lines, const LayoutPage& page, bool rtl);

}  // namespace murvo
