// Reading order on real files: every stage of a page run as the driver runs
// them, the page text compared with the text the file must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/arabic/lines.hpp"
#include "core/blocks/blocks.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/extract/unicode.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The text of every page, blocks assembled as the page driver does.
std::vector<std::string> page_texts(const std::string& path) {
    std::vector<std::string> out;
    auto doc = open_document(path);
    if (!doc.ok()) {
        ADD_FAILURE() << doc.error().message();
        return out;
    }
    const auto entries = page_list(doc.value());
    const auto tree = read_structure_tree(doc.value(), entries);
    for (const PageEntry& e : entries) {
        auto walk = walk_forms(doc.value(), e.number);
        auto records = load_page_fonts(doc.value(), e.number, walk.value());
        auto bytes = page_content(doc.value(), e.number);
        auto sources = collect_images(doc.value(), e.number);
        if (!walk.ok() || !records.ok() || !bytes.ok() || !sources.ok()) {
            ADD_FAILURE() << "page " << e.number << " failed";
            return out;
        }
        const FontDecoders decoders = build_decoders(records.value());
        const PageContent content = interpret_page(bytes.value(), summaries(records.value()),
                                                   form_table(walk.value()), decoders);
        auto groups = structure_groups_for_page(tree, e.number, content.mcid_spans, content.glyphs.size());
        AssembledPage assembled =
            assemble_page(content, decoders, e.media_box,
                          place_images(sources.value(), content.placements), groups);
        Page page;
        page.blocks = std::move(assembled.blocks);
        out.push_back(page_text(page));
    }
    return out;
}

// NFKC, and every run of whitespace one space, as a reader compares text.
std::u32string comparable(const std::string& text) {
    std::u32string in = nfkc(from_utf8(text)), out;
    for (char32_t c : in) {
        if (is_whitespace(c)) {
            if (!out.empty() && out.back() != U' ') out.push_back(U' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// Edit distance divided by the expected length.
double error_rate(const std::u32string& got, const std::u32string& want) {
    std::vector<std::size_t> prev(want.size() + 1), cur(want.size() + 1);
    for (std::size_t j = 0; j <= want.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= got.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= want.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (got[i - 1] != want[j - 1])});
        std::swap(prev, cur);
    }
    return want.empty() ? double(got.size()) : double(prev[want.size()]) / double(want.size());
}

}  // namespace

TEST(CorpusReadingOrder, TwoColumnPagesReadRightColumnFirst) {
    const std::string corpus = murvo::test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus is not present";
    int checked = 0;
    for (const char* producer : {"libreoffice", "xelatex", "chromium"}) {
        const std::string base = corpus + "/generated/" + producer + "/twocol";
        if (!std::filesystem::exists(base + ".pdf")) continue;
        ++checked;
        const auto pages = page_texts(base + ".pdf");
        ASSERT_EQ(pages.size(), 1u) << producer;
        const std::u32string got = comparable(pages[0]);
        const std::u32string want = comparable(read_file(base + ".txt"));
        // Columns read in the wrong order, or lines run across both
        // columns, put the error rate far above this.
        EXPECT_LT(error_rate(got, want), 0.02) << producer << "\n" << pages[0];
        // The right column's first words come first, the left column's last
        // words last.
        EXPECT_EQ(got.substr(0, 20), want.substr(0, 20)) << producer;
        EXPECT_EQ(got.substr(got.size() - 20), want.substr(want.size() - 20)) << producer;
    }
    if (checked == 0) GTEST_SKIP() << "no two-column files in the corpus";
}

TEST(CorpusReadingOrder, SingleColumnProseStaysInOrder) {
    const std::string corpus = murvo::test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus is not present";
    for (const char* producer : {"libreoffice", "xelatex", "chromium", "pango"}) {
        const std::string base = corpus + "/generated/" + producer + "/plain";
        if (!std::filesystem::exists(base + ".pdf")) continue;
        const auto pages = page_texts(base + ".pdf");
        ASSERT_EQ(pages.size(), 1u) << producer;
        EXPECT_LT(error_rate(comparable(pages[0]), comparable(read_file(base + ".txt"))), 0.02)
            << producer << "\n" << pages[0];
    }
}
