// Block assembly: a page's lines and typed blocks in reading order.
#include <algorithm>
#include <utility>

#include "core/blocks/blocks.hpp"

#include <unicode/uchar.h>

#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// Turns a page's glyphs, rulings and images into numbered blocks. assemble_page classifies the
// pictures, finds table areas for the layout to respect, and flattens the resulting regions with
// region_lines; tables then claim lines by index in that flat list, and emit_blocks walks the
// regions again with a matching counter. The number and order of lines must therefore not change
// between flattening and emission. Blocks are appended through Emitter, which numbers each by the
// output size at that moment and moves contents out of its arguments, so an image or table must be
// passed to it once at most.
class Emitter {
  public:
    explicit Emitter(std::vector<Block>& out) : out_(out) {}

    void image(PlacedImage& image, bool background) {
        ImageBlock block;
        block.bbox = image.bbox;
        block.is_background = background;
        block.outcome = std::move(image.outcome);
        push(std::move(block));
    }

    void table(TableBlock& table) { push(std::move(table)); }

    // Closes the pending lines into a text block with the region's box.
    void text(std::vector<Line>& pending, const BBox& region_box) {
        // Lets callers flush at every cut without checking: a table at the start of a region
        // leaves no empty text block before it.
        if (pending.empty()) return;
        TextBlock block;
        std::uint64_t unresolved = 0, glyphs = 0;
        for (const Line& l : pending) {
            unresolved += l.unresolved;
            glyphs += l.glyphs;
        }
        // The share of resolved glyphs: 2 unresolved out of 40 give 0.95. Without glyphs the
        // division would be 0/0, so that case is set to 1.0.
        block.confidence = glyphs == 0 ? 1.0 : 1.0 - double(unresolved) / double(glyphs);
        block.bbox = region_box;
        block.lines = std::move(pending);
        // A moved-from vector has unspecified contents; clearing it makes it ready for the next
        // lines.
        pending.clear();
        push(std::move(block));
    }

  private:
    template <class B>
    void push(B block) {
        // Must be read before the append, while the size still equals the new block's position.
        block.reading_index = out_.size();
        out_.emplace_back(std::move(block));
    }

    std::vector<Block>& out_;
};

}  // namespace

bool table_direction(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        for (char32_t c : from_utf8(line.text)) {
            const UCharDirection d = u_charDirection(UChar32(c));
            // A strong letter only selects the line; the answer is the line's own direction. A
            // right-to-left line that opens with a Latin word still gives true.
            if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
                return line.rtl;
        }
    }
    return false;
}

std::vector<Line> region_lines(const std::vector<Region>& regions) {
    std::size_t count = 0;
    for (const Region& r : regions) count += r.lines.size();
    std::vector<Line> lines;
    lines.reserve(count);
    // Copies the lines, since emit_blocks later moves them out of the regions while the page keeps
    // this list.
    for (const Region& r : regions) lines.insert(lines.end(), r.lines.begin(), r.lines.end());
    return lines;
}

std::vector<Block> emit_blocks(std::vector<Region> regions, TableSet tables,
                               std::vector<PlacedImage> images,
                               const std::vector<PictureClass>& classes) {
    std::vector<Block> blocks;
    Emitter emit(blocks);

    const std::size_t image_count = std::min(images.size(), classes.size());
    std::vector<std::size_t> figures;  // figure index -> image index
    // Regions number figures alone: for the classes background, figure, unplaced, figure this list
    // is {1, 3}, so a region's figure 1 is image 3.
    for (std::size_t i = 0; i < image_count; ++i)
        if (classes[i] == PictureClass::figure) figures.push_back(i);
    std::vector<bool> placed(figures.size(), false);

    for (std::size_t i = 0; i < image_count; ++i)
        if (classes[i] == PictureClass::background) emit.image(images[i], true);

    std::vector<bool> table_done(tables.tables.size(), false);
    std::vector<Line> pending;
    std::size_t line_index = 0;
    for (Region& region : regions) {
        for (Line& line : region.lines) {
            // Advances for table lines too and runs on across regions, which keeps it in step with
            // line_table.
            const std::size_t k = line_index++;
            std::optional<std::size_t> t;
            if (k < tables.line_table.size()) t = tables.line_table[k];
            if (t && *t < tables.tables.size()) {
                if (table_done[*t]) continue;
                // Text before the table is closed first to get the lower reading index. Text on
                // both sides of a table carries the box of the whole region.
                emit.text(pending, region.bbox);
                table_done[*t] = true;
                emit.table(tables.tables[*t]);
                continue;
            }
            pending.push_back(std::move(line));
        }
        // Closing here keeps a text block from spanning two regions.
        emit.text(pending, region.bbox);
        for (std::size_t f : region.figures) {
            if (f >= figures.size() || placed[f]) continue;
            placed[f] = true;
            emit.image(images[figures[f]], false);
        }
    }

    // Figures that no region listed still get a block, after all regions.
    for (std::size_t f = 0; f < figures.size(); ++f)
        if (!placed[f]) emit.image(images[figures[f]], false);
    for (std::size_t i = 0; i < image_count; ++i)
        if (classes[i] == PictureClass::unplaced) emit.image(images[i], false);
    return blocks;
}

void add_tagged_tables(const std::vector<StructureTable>& tagged_tables, const LayoutPage& page,
                       const std::vector<Line>& lines, TableSet& tables) {
    const std::size_t n = page.glyphs.size();
    // Glyphs with an index at or past this count are skipped below; without content it is 0 and
    // all cells stay empty.
    const std::size_t painted = page.content ? page.content->glyphs.size() : 0;
    auto overlaps = [](const BBox& a, const BBox& b) {
        return a.x1 > b.x0 && a.x0 < b.x1 && a.y1 > b.y0 && a.y0 < b.y1;
    };
    // Line centres by height, so that each table looks at its own rows only.
    std::vector<std::pair<double, std::size_t>> centres;
    centres.reserve(lines.size());
    // The second bound keeps each stored index valid for line_table, which is read and written
    // through it further down.
    for (std::size_t i = 0; i < lines.size() && i < tables.line_table.size(); ++i) {
        const double cy = (lines[i].bbox.y0 + lines[i].bbox.y1) / 2;
        // False for NaN only, which would break the ordering that sort and lower_bound depend on.
        if (cy == cy) centres.emplace_back(cy, i);
    }
    std::sort(centres.begin(), centres.end());
    std::vector<LayoutGlyph> selection;
    const std::size_t considered = std::min(tagged_tables.size(), max_tagged_tables);
    // A tree naming the page's glyphs in many tables over is read no further.
    std::uint64_t budget = std::uint64_t(n) * max_structure_repeat;
    // The budget is shared by all tables and charged for each glyph index visited, skipped glyphs
    // included. If it runs out inside a table, the remaining cells get no text and the table still
    // faces the checks below.
    for (std::size_t t = 0; t < considered && budget > 0; ++t) {
        const StructureTable& tagged = tagged_tables[t];
        TableBlock table;
        bool any_box = false;
        std::size_t filled = 0, cells = 0, widest = 0;
        for (const auto& row : tagged.rows) widest = std::max(widest, row.size());
        for (std::size_t r = 0; r < tagged.rows.size(); ++r) {
            std::vector<Cell>& row = table.rows.emplace_back();
            for (std::size_t c = 0; c < widest; ++c) {
                Cell& cell = row.emplace_back();
                cell.row = r;
                cell.column = c;
                if (c >= tagged.rows[r].size()) continue;
                // Counts the cells the tree states, not the padding, so short rows do not lower
                // the filled share. Rows of 3 and 2 cells make 6 cells in the table but count as
                // 5.
                ++cells;
                selection.clear();
                bool boxed = false;
                for (const auto& [start, end] : tagged.rows[r][c].ranges)
                    for (std::uint64_t i = start; i < end && i < n && budget > 0; ++i, --budget) {
                        const LayoutGlyph& lg = page.glyphs[i];
                        if (lg.index >= painted) continue;
                        // Selected before its box is checked, so a glyph with an unusable box
                        // still adds its text to the cell.
                        selection.push_back(lg);
                        const Glyph& g = page.glyph(lg);
                        // Reaches a quarter of the size below g.y and three quarters above: size
                        // 12 at y 100 spans 97 to 109.
                        const BBox b{g.x, g.y - 0.25 * g.size, g.x + g.advance, g.y + 0.75 * g.size};
                        if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) continue;  // NaN or inverted
                        if (!boxed) cell.bbox = b;
                        cell.bbox = {std::min(cell.bbox.x0, b.x0), std::min(cell.bbox.y0, b.y0),
                                     std::max(cell.bbox.x1, b.x1), std::max(cell.bbox.y1, b.y1)};
                        boxed = true;
                    }
                for (const Line& line : build_lines(page, group_into_lines(selection))) {
                    if (!cell.text.empty()) cell.text += ' ';
                    cell.text += line.text;
                }
                if (!cell.text.empty()) ++filled;
                // A cell without a usable glyph box must not pull its default box into the table's
                // union.
                if (!boxed) continue;
                const BBox& b = cell.bbox;
                table.bbox = any_box ? BBox{std::min(table.bbox.x0, b.x0), std::min(table.bbox.y0, b.y0),
                                            std::max(table.bbox.x1, b.x1), std::max(table.bbox.y1, b.y1)}
                                     : b;
                any_box = true;
            }
        }
        // Of 7 stated cells 4 filled are enough, of 10 it takes 5, and a table with 3 filled cells
        // is refused whatever its size.
        if (!any_box || filled < 4 || 2 * filled < cells) continue;
        bool clash = false;
        // Includes tagged tables accepted earlier in this loop, so the first of two overlapping
        // ones wins. Boxes that merely share an edge do not clash.
        for (const TableBlock& other : tables.tables) clash = clash || overlaps(other.bbox, table.bbox);
        if (clash) continue;
        // The position the table will have if it is pushed. Lines are marked with it beforehand,
        // which holds because the push follows whenever a line was taken.
        const std::size_t index = tables.tables.size();
        bool took = false;
        // Centres are sorted by height and then index, so the pair with index 0 finds the first
        // centre at or above y0.
        auto it = std::lower_bound(centres.begin(), centres.end(),
                                   std::make_pair(table.bbox.y0, std::size_t(0)));
        for (; it != centres.end() && it->first <= table.bbox.y1; ++it) {
            const std::size_t i = it->second;
            // A line claimed by another table stays with it.
            if (tables.line_table[i]) continue;
            const BBox& b = lines[i].bbox;
            const double cx = (b.x0 + b.x1) / 2;
            // Written as a negation so that a NaN centre is rejected too.
            if (!(cx >= table.bbox.x0 && cx <= table.bbox.x1)) continue;
            tables.line_table[i] = index;
            took = true;
        }
        table.confidence = 0.5;
        if (took) tables.tables.push_back(std::move(table));
    }
}

AssembledPage assemble_page(const PageContent& content, const FontDecoders& fonts,
                            const BBox& media_box, std::vector<PlacedImage> images,
                            const std::optional<std::vector<StructureGroup>>& groups,
                            const std::vector<StructureTable>& tagged_tables) {
    std::vector<PictureClass> classes;
    std::vector<BBox> figure_boxes;
    classes.reserve(images.size());
    for (const PlacedImage& image : images) {
        classes.push_back(classify_picture(image.bbox, media_box));
        // The box is present here, as a picture without one is classed unplaced. These boxes
        // follow image order, the same numbering emit_blocks rebuilds for figures.
        if (classes.back() == PictureClass::figure) figure_boxes.push_back(*image.bbox);
    }

    // Tables are found first: the cut must not take a table's column gaps
    // for the page's columns, or a table would be read half by half, apart
    // from its caption and from the heading above it. A text-aligned grid
    // that overlaps an earlier one is dropped by build_tables, and is no
    // obstacle either.
    const std::vector<TableGrid> ruled = find_ruled_grids(content.rulings);
    const std::vector<TableGrid> aligned = find_text_grids(glyph_boxes(content));
    std::vector<BBox> table_boxes;
    table_boxes.reserve(ruled.size() + aligned.size());
    for (const TableGrid& grid : ruled) table_boxes.push_back(grid.bbox);
    // Each aligned grid is tested against the ruled boxes and the aligned ones kept so far, so the
    // order of the grids decides which of two overlapping ones remains.
    for (const TableGrid& grid : aligned) {
        const bool free = std::none_of(table_boxes.begin(), table_boxes.end(), [&](const BBox& b) {
            return grid.bbox.x0 < b.x1 && b.x0 < grid.bbox.x1 && grid.bbox.y0 < b.y1 &&
                   b.y0 < grid.bbox.y1;
        });
        if (free) table_boxes.push_back(grid.bbox);
    }

    LayoutPage page = prepare_glyphs(content, fonts);
    attach_zero_width_glyphs(page);
    std::vector<Region> regions = layout_page(page, figure_boxes, groups, table_boxes);

    AssembledPage out;
    // Has to happen before the regions are moved into emit_blocks; the tables index into this very
    // list.
    out.lines = region_lines(regions);
    TableSet tables = build_tables(ruled, aligned, out.lines, page, table_direction(out.lines));
    // Runs after build_tables so that ruled and aligned tables hold their lines and boxes first,
    // and a tagged table gives way to them.
    if (!tagged_tables.empty()) add_tagged_tables(tagged_tables, page, out.lines, tables);
    out.blocks = emit_blocks(std::move(regions), std::move(tables), std::move(images), classes);
    return out;
}

}  // namespace murvo
