// Line building on real producers' PDFs: every line built from a page of
// the generated corpus reads exactly as a stretch of the document's expected
// text. Skipped when the corpus is not present.
#include <gtest/gtest.h>

#include <algorithm>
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

std::string expected_text(const std::string& base) {
    std::ifstream in(base + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return normalised(text.str());
}

// Edit distance between two texts, by code point.
std::size_t edit_distance(std::u32string_view a, std::u32string_view b) {
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(row, next);
    }
    return row[b.size()];
}

bool has_mark(const std::string& line) {
    const std::u32string t = from_utf8(line);
    return std::any_of(t.begin(), t.end(), is_combining_mark);
}

// Documents whose pages hold one column. The vocalised documents typeset
// with Amiri (libreoffice, xelatex) paint each vowel mark with its origin
// inside the neighbouring letter and its ink over its own: they read right
// only through the fonts' ink extents.
const char* const documents[] = {
    "libreoffice/plain", "libreoffice/table_ruled", "libreoffice/diacritics",
    "xelatex/plain",     "xelatex/table_ruled",     "xelatex/diacritics",
    "chromium/plain",    "chromium/diacritics",     "chromium/table_ruled",
    "pango/plain",       "pango/diacritics",
};

TEST(LinesOnCorpus, EveryLineReadsAsTheExpectedText) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present (set MURVO_CORPUS)";
    for (const char* name : documents) {
        SCOPED_TRACE(name);
        const std::string base = corpus + "/generated/" + name;
        const std::string expected = expected_text(base);
        ASSERT_FALSE(expected.empty()) << base << ".txt";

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

// The fully vocalised documents of every producer, as a reader compares
// them: the page's lines against the expected text, at most half a percent
// of characters wrong (each would be a vowel mark on the wrong letter).
TEST(LinesOnCorpus, VocalisedDocumentsKeepTheirMarksOnTheirLetters) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present (set MURVO_CORPUS)";
    for (const char* producer : {"libreoffice", "xelatex", "chromium", "pango"}) {
        SCOPED_TRACE(producer);
        const std::string base = corpus + "/generated/" + producer + "/diacritics";
        const std::u32string expected = from_utf8(expected_text(base));
        ASSERT_FALSE(expected.empty());
        auto doc = open_document(base + ".pdf");
        ASSERT_TRUE(doc.ok()) << doc.error().message();
        std::string text;
        for (const PageEntry& entry : page_list(doc.value()))
            for (const std::string& line : page_lines(doc.value(), entry.number)) text += line + " ";
        const std::u32string got = from_utf8(normalised(text));
        const double rate = double(edit_distance(got, expected)) / double(expected.size());
        EXPECT_LT(rate, 0.005) << normalised(text);
    }
}

// The 93-page vocalised LibreOffice document: every line that holds a vowel
// mark reads exactly as a stretch of the expected text.
TEST(LinesOnCorpus, LongVocalisedDocument) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present (set MURVO_CORPUS)";
    const std::string base = corpus + "/generated/libreoffice/long100";
    const std::string expected = expected_text(base);
    ASSERT_FALSE(expected.empty());
    auto doc = open_document(base + ".pdf");
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    std::size_t vocalised = 0;
    for (const PageEntry& entry : page_list(doc.value())) {
        for (const std::string& line : page_lines(doc.value(), entry.number)) {
            if (!has_mark(line)) continue;
            ++vocalised;
            EXPECT_NE(expected.find(normalised(line)), std::string::npos) << "page " << entry.number << ": " << line;
        }
    }
    EXPECT_GT(vocalised, 0u);
}

}  // namespace
}  // namespace murvo
