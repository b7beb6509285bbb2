// Placeholder until table reconstruction lands: no candidates.
#include "core/tables/tables.hpp"

namespace murvo {

// The four functions before build_tables() return an empty list for any input, and build_tables()
// reads only the number of lines.
std::vector<TableGrid> find_ruled_grids(const std::vector<RulingSegment>&) { return {}; }
std::vector<GlyphBox> glyph_boxes(const PageContent&) { return {}; }
std::vector<TableGrid> find_text_grids(const std::vector<GlyphBox>&) { return {}; }
std::vector<double> column_gaps(const std::vector<TextRow>&, double, double, double) { return {}; }

TableSet build_tables(const std::vector<TableGrid>&, const std::vector<TableGrid>&,
                      const std::vector<Line>& lines, const LayoutPage&, bool) {
    TableSet set;
    // Keeps one entry per page line, as TableSet requires; new entries are nullopt, so 3 lines
    // give 3 entries that no table took.
    set.line_table.resize(lines.size());
    return set;
}

}  // namespace murvo
