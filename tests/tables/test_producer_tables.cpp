// Tables made by real producers, through the engine's own stages: the
// page is read, fonts decoded, content interpreted, and its glyphs built
// into lines over the whole page as one region (so every table row is one
// line running across the cells: the hardest case for the cells). The
// table found must give the expected rows, cells separated by tabs,
// rightmost first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/font/font.hpp"
#include "core/tables/tables.hpp"
#include "tests/support/pdf_writer.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;

struct PageTables {
    std::vector<std::string> rows;  // every table's rows, cells joined by tabs
    std::size_t tables = 0;
    std::size_t lines_taken = 0;
};

// Tables of page 1 of `path`; fails the test on a read error.
PageTables page_tables(const std::string& path) {
    PageTables out;
    auto doc = open_document(path);
    EXPECT_TRUE(doc.ok()) << path;
    if (!doc.ok()) return out;
    const std::uint32_t n = page_list(doc.value()).at(0).number;
    auto walk = walk_forms(doc.value(), n);
    auto records = load_page_fonts(doc.value(), n, walk.value());
    auto bytes = page_content(doc.value(), n);
    EXPECT_TRUE(walk.ok() && records.ok() && bytes.ok()) << path;
    if (!walk.ok() || !records.ok() || !bytes.ok()) return out;
    const FontDecoders decoders = build_decoders(records.value());
    const PageContent content =
        interpret_page(bytes.value(), summaries(records.value()), form_table(walk.value()), decoders);

    LayoutPage page = prepare_glyphs(content, decoders);
    attach_zero_width_glyphs(page);
    const std::vector<Line> lines = build_lines(page, group_into_lines(page.glyphs));
    const bool rtl = !lines.empty() && lines.front().rtl;
    const TableSet set = build_tables(find_ruled_grids(content.rulings),
                                      find_text_grids(glyph_boxes(content)), lines, page, rtl);
    out.tables = set.tables.size();
    for (const TableBlock& t : set.tables) {
        std::istringstream text(table_text(t));
        for (std::string row; std::getline(text, row);) out.rows.push_back(row);
    }
    for (const auto& taken : set.line_table) out.lines_taken += taken.has_value();
    return out;
}

// The rows of the expected text: its lines holding a tab.
std::vector<std::string> expected_rows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (line.find('\t') != std::string::npos) rows.push_back(line);
    return rows;
}

TEST(ProducerTables, RuledArabicTablesFromFourProducers) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "the shared PDF corpus is not present";
    int checked = 0;
    for (const char* producer : {"libreoffice", "xelatex", "chromium", "pango"}) {
        const fs::path dir = fs::path(corpus) / "generated" / producer;
        if (!fs::exists(dir / "table_ruled.pdf")) continue;
        const PageTables got = page_tables((dir / "table_ruled.pdf").string());
        const std::vector<std::string> want = expected_rows((dir / "table_ruled.txt").string());
        ASSERT_FALSE(want.empty()) << producer;
        EXPECT_EQ(got.tables, 1u) << producer;
        EXPECT_EQ(got.rows, want) << producer;
        // Every row's line, and nothing else (the title stays text).
        EXPECT_EQ(got.lines_taken, want.size()) << producer;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no table_ruled.pdf in the corpus";
}

// Tables exported by LibreOffice Writer (see data/README.md): ruled and
// drawn without rules, Arabic (rightmost cell first) and English.
TEST(ProducerTables, RuledAndBorderlessTablesFromLibreOffice) {
    using Rows = std::vector<std::string>;
    const Rows arabic = {"اليوم\tالمادة\tالقاعة\tالساعة", "الأحد\tالرياضيات\t١٠١\t٩:٠٠",
                         "الاثنين\tالفيزياء\t٢٠٣\t١٠:٣٠", "الثلاثاء\tالكيمياء\t٣٠٥\t١٢:٠٠",
                         "الأربعاء\tالأحياء\t١٠٢\t٨:١٥"};
    Rows arabic_plain = arabic;
    arabic_plain.push_back("الخميس\tالتاريخ\t٤٠٤\t١١:٤٥");
    const Rows english = {"Item\tQuantity\tPrice\tTotal", "Pencils\t120\t2.50\t300.00",
                          "Notebooks\t45\t12.75\t573.75", "Toner\t8\t95.00\t760.00",
                          "Paper\t30\t18.20\t546.00"};
    Rows english_plain = english;
    english_plain.push_back("Clips\t200\t0.35\t70.00");
    struct Case {
        const char* file;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"lo_ar_ruled.pdf", arabic},
        {"lo_en_ruled.pdf", english},
        {"lo_ar_plain.pdf", arabic_plain},
        {"lo_en_plain.pdf", english_plain},
    };
    for (const Case& c : cases) {
        const PageTables got = page_tables(std::string(MURVO_SOURCE_DIR) + "/tests/tables/data/" + c.file);
        EXPECT_EQ(got.tables, 1u) << c.file;
        EXPECT_EQ(got.rows, c.rows) << c.file;
        EXPECT_EQ(got.lines_taken, c.rows.size()) << c.file;  // the title and closing line stay text
    }
}

}  // namespace
}  // namespace murvo
