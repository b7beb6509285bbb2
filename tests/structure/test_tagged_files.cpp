// Structure trees of real tagged files, and files without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/structure/structure.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;

namespace {

// Whether each page of the file is ordered by its tree.
std::vector<bool> tagged_pages(const std::string& path) {
    std::vector<bool> out;
    auto doc = open_document(path);
    // The function returns a value, so gtest's ASSERT macros, which need a void function, can't be
    // used; ADD_FAILURE marks the test failed and the empty result goes back to the caller.
    if (!doc.ok()) {
        ADD_FAILURE() << doc.error().message();
        return out;
    }
    const auto entries = page_list(doc.value());
    // Read once for the whole document; the loop passes the same tree for each page and selects by
    // page number.
    const auto tree = read_structure_tree(doc.value(), entries);
    for (const PageEntry& e : entries) {
        auto walk = walk_forms(doc.value(), e.number);
        auto records = load_page_fonts(doc.value(), e.number, walk.value());
        auto bytes = page_content(doc.value(), e.number);
        if (!walk.ok() || !records.ok() || !bytes.ok()) return out;
        const FontDecoders decoders = build_decoders(records.value());
        const PageContent content = interpret_page(bytes.value(), summaries(records.value()),
                                                   form_table(walk.value()), decoders);
        // A tree alone is not enough: its marked content must cover enough of the page's glyphs.
        // With the default minimum, 80 of 100 gives groups and 79 gives none, so the entry is
        // false.
        out.push_back(structure_groups_for_page(tree, e.number, content.mcid_spans,
                                                content.glyphs.size())
                          .has_value());
    }
    return out;
}

}  // namespace

TEST(TaggedFiles, WordAndInDesignTreesOrderTheirPages) {
    const std::string corpus = murvo::test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus is not present";
    struct Case {
        const char* file;
        bool tagged;
    } cases[] = {
        {"real/docling_right_to_left_01.pdf", true},  // Word, tagged
        {"real/naturalpdf_arabic.pdf", true},         // InDesign, tagged, 23 pages
        {"real/tabula_mednine.pdf", true},
        {"real/pypdf_multilang.pdf", false},          // no tree
        {"generated/libreoffice/plain.pdf", false},
    };
    for (const auto& c : cases) {
        const std::string path = corpus + "/" + c.file;
        // Skips only this case, so a partial corpus still checks the files it has.
        if (!std::filesystem::exists(path)) continue;
        const auto pages = tagged_pages(path);
        // With an empty result the loop below would run zero times and pass unnoticed.
        ASSERT_FALSE(pages.empty()) << c.file;
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i], c.tagged) << c.file << " page " << i + 1;
    }
}
