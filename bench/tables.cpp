// Table reconstruction timings.
//
//   bench_tables [PDF...]
//
// Synthetic pages: a dense form of 10,000 ruling segments (50 x 50 cells,
// each cell's border drawn as four separate strokes); a 50 x 20 ruled grid
// with a line in every cell; a page of 60 x 6 aligned text without rules;
// and 10,000 hostile segments (every rule crossing every other). With PDF
// paths, each file is extracted whole and its tables are printed, rows on
// lines and cells separated by " | ", to look at real documents.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/driver/driver.hpp"
#include "core/font/font.hpp"
#include "core/tables/tables.hpp"

using namespace murvo;

namespace {

// Median wall time of `runs` calls, in microseconds.
double time_us(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorting puts the median at index size / 2: index 10 of 21 runs, or the upper of the two
    // middle values for an even count. At least one run is needed, since an empty vector has no
    // element to return.
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

Line line_at(const std::string& text, double x, double y) {
    Line l;
    l.text = text;
    // The box is 20 wide and 10 high, centred on x but reaching from 4 below y to 6 above it.
    l.bbox = {x - 10, y - 4, x + 10, y + 6};
    l.baseline = y - 2;
    return l;
}

std::vector<RulingSegment> dense_form() {
    std::vector<RulingSegment> s;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) {
            // Cell (0, 0) spans x 20 to 31 and y 765 to 780; the last one ends at x 570 and y 30.
            // Neighbouring cells compute the same shared edge, so each inner edge appears twice in
            // the list.
            const double x0 = 20 + 11.0 * c, x1 = x0 + 11, y1 = 780 - 15.0 * r, y0 = y1 - 15;
            s.push_back({x0, y0, x1, y0});
            s.push_back({x0, y1, x1, y1});
            s.push_back({x0, y0, x0, y1});
            s.push_back({x1, y0, x1, y1});
        }
    return s;
}

std::vector<RulingSegment> crossing_rules() {
    std::vector<RulingSegment> s;
    // Both families sit at 0, 3, ... 14,997 and run from 0 to 15,000, so each horizontal meets
    // each vertical: 25 million crossings from 10,000 segments.
    for (int i = 0; i < 5000; ++i) s.push_back({0, 3.0 * i, 15000, 3.0 * i});
    for (int i = 0; i < 5000; ++i) s.push_back({3.0 * i, 0, 3.0 * i, 15000});
    return s;
}

std::vector<GlyphBox> aligned_text() {
    std::vector<GlyphBox> boxes;
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 6; ++c)
            for (int g = 0; g < 8; ++g) {
                // Eight glyphs 5 wide fill 40 of the 90-unit column pitch, leaving a 50-unit gap
                // between columns. Rows are 12 apart and glyphs 10 high, leaving 2 between rows.
                const double x = 40 + 90.0 * c + 5 * g, y = 780 - 12.0 * r;
                boxes.push_back({x, x + 5, y, y + 10, 10});
            }
    return boxes;
}

int print_tables(const char* path) {
    auto pages = extract_document(path);
    if (!pages.ok()) {
        std::printf("%s: %s\n", path, pages.error().message().c_str());
        return 1;
    }
    for (const Page& page : pages.value())
        for (const TableBlock* t : page_tables(page)) {
            std::printf("%s page %u: table %llu x %llu, confidence %.3f, block %llu\n", path, page.number,
                        static_cast<unsigned long long>(table_row_count(*t)),
                        static_cast<unsigned long long>(table_column_count(*t)), t->confidence,
                        static_cast<unsigned long long>(t->reading_index));
            for (const auto& row : t->rows) {
                std::string s;
                // The row string is empty only before the first cell, since the two-space indent
                // is added even when that cell's text is empty. Later cells therefore still get
                // their separator.
                for (const Cell& c : row) s += (s.empty() ? "  " : " | ") + c.text;
                std::printf("%s\n", s.c_str());
            }
        }
    // Extracts the file three more times and discards the results; the extraction and printing
    // above are not in the figure.
    const double us = time_us(3, [&] { (void)extract_document(path); });
    std::printf("%s: whole extraction %.1f ms\n", path, us / 1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        int status = 0;
        // A file that fails does not stop the later ones, but its 1 stays in the exit status.
        for (int i = 1; i < argc; ++i) status |= print_tables(argv[i]);
        return status;
    }

    const auto form = dense_form();
    std::vector<TableGrid> form_grids;
    // The result is assigned to a variable outside the lambda so that the last run's grids remain
    // for the report and for the build_tables timing below.
    const double form_us = time_us(21, [&] { form_grids = find_ruled_grids(form); });
    std::printf("find_ruled_grids, dense form of %zu segments: %.1f us (%zu grid(s), %zu x %zu boundaries)\n",
                form.size(), form_us, form_grids.size(), form_grids.empty() ? 0 : form_grids[0].columns.size(),
                form_grids.empty() ? 0 : form_grids[0].rows.size());

    // Every cell of the form holds a line; build_tables fills 2,500 cells.
    std::vector<Line> form_lines;
    // The points are cell centres: 25.5 is midway between 20 and 31, and 772.5 midway between 765
    // and 780. The 20-wide line box overhangs its 11-wide cell by 4.5 on each side.
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) form_lines.push_back(line_at("v", 25.5 + 11.0 * c, 772.5 - 15.0 * r));
    const LayoutPage no_glyphs{};
    TableSet form_set;
    const double form_fill_us =
        time_us(21, [&] { form_set = build_tables(form_grids, {}, form_lines, no_glyphs, true); });
    std::printf("build_tables, dense form with a line per cell: %.1f us (%zu table(s))\n", form_fill_us,
                form_set.tables.size());

    // A 50 x 20 grid with a line per cell, plus 2,000 lines of running text
    // around it.
    TableGrid grid;
    grid.ruled = true;
    grid.confidence = 1;
    // Twenty columns need 21 boundaries, from 20 to 560, and fifty rows need 51, from 780 down to
    // 80. Rows descend, so the bounding box below takes its bottom from rows.back() and its top
    // from rows.front().
    for (int c = 0; c <= 20; ++c) grid.columns.push_back(20 + 27.0 * c);
    for (int r = 0; r <= 50; ++r) grid.rows.push_back(780 - 14.0 * r);
    grid.bbox = {grid.columns.front(), grid.rows.back(), grid.columns.back(), grid.rows.front()};
    std::vector<Line> lines;
    // These lines start at y 2000 and go up, and the second batch starts at -2000 and goes down,
    // so none touches the grid's 80 to 780 range. The 1,000 cell lines sit between the two batches
    // in the vector.
    for (int i = 0; i < 1000; ++i) lines.push_back(line_at("text", 300, 2000 + 12.0 * i));
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 20; ++c) lines.push_back(line_at("cell", 33.5 + 27.0 * c, 773 - 14.0 * r));
    for (int i = 0; i < 1000; ++i) lines.push_back(line_at("text", 300, -2000 - 12.0 * i));
    TableSet set;
    const double grid_us = time_us(51, [&] { set = build_tables({grid}, {}, lines, no_glyphs, true); });
    std::printf("build_tables, 50 x 20 grid with a line per cell among %zu lines: %.1f us (%zu table(s))\n",
                lines.size(), grid_us, set.tables.size());

    // The same grid with its rules' extents, where the page layout kept each
    // table row as one line: every line is cut at the 19 inner rules, its
    // 80 glyphs built into 20 cell texts.
    PageContent content;
    content.font_keys = {"F1"};
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 20; ++c)
            for (int g = 0; g < 4; ++g) {
                Glyph glyph;
                glyph.code = 'a' + g;
                glyph.size = 10;
                glyph.advance = 5;
                // Four glyphs of advance 5 start 4 units inside the cell: in column 0 they cover
                // 24 to 44, between the rules at 20 and 47.
                glyph.x = 24 + 27.0 * c + 5 * g;
                glyph.y = 770 - 14.0 * r;
                content.glyphs.push_back(glyph);
            }
    FontRecord record;
    record.summary = {"F1", "Type1"};
    record.base_encoding = "WinAnsiEncoding";
    const FontDecoders fonts = build_decoders({record});
    LayoutPage page = prepare_glyphs(content, fonts);
    // Works in place on the texts and positions that prepare_glyphs produced, so it has to come
    // second.
    attach_zero_width_glyphs(page);
    // Each of the 21 column boundaries gets an extent over the grid's full height. They are added
    // only here, so the previous timing ran on a grid without extents.
    for (std::size_t i = 0; i < grid.columns.size(); ++i) grid.column_extents.emplace_back(80, 780);
    std::vector<Line> row_lines;
    for (int r = 0; r < 50; ++r) {
        Line l;
        l.text = "row";
        // The line box matches the row's glyphs: column 19 starts at 24 + 513 = 537 and its four
        // glyphs end at 557. The baseline equals the glyphs' y, so line and glyphs describe the
        // same row.
        l.bbox = {24, 767.5 - 14.0 * r, 557, 777.5 - 14.0 * r};
        l.baseline = 770 - 14.0 * r;
        row_lines.push_back(l);
    }
    const double cut_us = time_us(21, [&] { set = build_tables({grid}, {}, row_lines, page, false); });
    // The first cell's text shows whether the cut worked: column 0 was given the codes for a, b, c
    // and d. It is read only when a table was built.
    std::printf("build_tables, 50 x 20 grid whose rows are single lines cut at the rules: %.1f us (%zu table(s), "
                "first cell \"%s\")\n",
                cut_us, set.tables.size(), set.tables.empty() ? "" : set.tables[0].rows[0][0].text.c_str());

    const auto boxes = aligned_text();
    std::vector<TableGrid> text_grids;
    const double text_us = time_us(21, [&] { text_grids = find_text_grids(boxes); });
    std::printf("find_text_grids, 60 x 6 aligned table (%zu glyphs): %.1f us (%zu grid(s))\n", boxes.size(),
                text_us, text_grids.size());

    const auto crossing = crossing_rules();
    std::vector<TableGrid> crossing_grids;
    // With five runs the reported median is the third fastest.
    const double crossing_us = time_us(5, [&] { crossing_grids = find_ruled_grids(crossing); });
    std::printf("find_ruled_grids, %zu segments all crossing: %.1f us (%zu grid(s))\n", crossing.size(),
                crossing_us, crossing_grids.size());
    return 0;
}
