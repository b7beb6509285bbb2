// Line building on real producers' PDFs: every line built from a page of
// the generated corpus reads exactly as a stretch of the document's expected
// text. Skipped when the corpus is not present.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/arabic/lines.hpp"
#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/extract/unicode.hpp"
#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

namespace murvo {
namespace {

// NFKC, whitespace runs to one space.
std::string normalised(const std::string& text) {
    std::u32string n = nfkc(from_utf8(text));
    std::string out;
    bool space = false;
    for (char32_t c : n) {
        if (is_whitespace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        append_utf8(out, c);
    }
    return out;
}

std::vector<std::string> page_lines(const pdf::Document& doc, std::uint32_t page_number) {
    auto walk = walk_forms(doc, page_number);
    auto bytes = page_content(doc, page_number);
    if (!walk.ok() || !bytes.ok()) return {};
    auto records = load_page_fonts(doc, page_number, walk.value());
    if (!records.ok()) return {};
    const FontDecoders decoders = build_decoders(records.value());
    const PageContent content = interpret_page(bytes.value(), summaries(records.value()),
                                               form_table(walk.value()), decoders);
    LayoutPage page = prepare_glyphs(content, decoders);
    attach_zero_width_glyphs(page);
    std::vector<std::string> out;
    for (const Line& line : build_lines(page, group_into_lines(page.glyphs))) out.push_back(line.text);
    return out;
}

// Documents whose pages hold one column. Vocalised text typeset with Amiri
// (libreoffice, xelatex) is left out: its marks are drawn to the right of
// their origins, which positions alone cannot tell.
const char* const documents[] = {
    "libreoffice/plain", "libreoffice/table_ruled", "xelatex/plain", "xelatex/table_ruled",
    "chromium/plain",    "chromium/diacritics",     "chromium/table_ruled",
    "pango/plain",       "pango/diacritics",
};

TEST(LinesOnCorpus, EveryLineReadsAsTheExpectedText) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present (set MURVO_CORPUS)";
    for (const char* name : documents) {
        SCOPED_TRACE(name);
        const std::string base = corpus + "/generated/" + name;
        std::ifstream in(base + ".txt");
        ASSERT_TRUE(in) << base << ".txt";
        std::stringstream expected_text;
        expected_text << in.rdbuf();
        const std::string expected = normalised(expected_text.str());

        auto doc = open_document(base + ".pdf");
        ASSERT_TRUE(doc.ok()) << doc.error().message();
        std::size_t lines = 0;
        for (const PageEntry& entry : page_list(doc.value())) {
            for (const std::string& line : page_lines(doc.value(), entry.number)) {
                ++lines;
                EXPECT_NE(expected.find(normalised(line)), std::string::npos)
                    << "page " << entry.number << ": " << line;
            }
        }
        EXPECT_GT(lines, 0u);
    }
}

}  // namespace
}  // namespace murvo
