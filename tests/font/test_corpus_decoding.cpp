// Decoders built from real PDFs: every letter of the expected text must be
// something a code of the page's fonts decodes to.
#include <gtest/gtest.h>

#include <set>

#include "core/extract/unicode.hpp"
#include "core/font/equivalence.hpp"
#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using namespace murvo::test;

TEST(CorpusDecoding, ExpectedLettersAreDecodable) {
    const std::string dir = corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    for (const char* producer : {"libreoffice", "xelatex", "chromium", "pango"}) {
        const std::string base = dir + "/generated/" + producer + "/plain";
        auto doc = pdf::Document::load_file(base + ".pdf");
        ASSERT_TRUE(doc.ok()) << producer;
        auto records = load_page_fonts(doc.value(), 1, {});
        ASSERT_TRUE(records.ok()) << producer;
        FontDecoders decoders = build_decoders(records.value());
        ASSERT_GT(decoders.size(), 0u) << producer;
        // Every Arabic base letter that some code of some font decodes to.
        std::set<char32_t> letters;
        for (const FontDecoder* each : decoders.all()) {
            const FontDecoder& d = *each;
            EXPECT_TRUE(has_unicode_source(d)) << producer << " " << d.key;
            const std::uint32_t last = d.is_type0 ? 0xFFFF : 0xFF;
            for (std::uint32_t code = 0; code <= last; ++code) {
                auto t = decode(d, code);
                if (!t) continue;
                for (char32_t c : compat_decomposition(*t))
                    if (base_letter(c)) letters.insert(c);
            }
        }
        // The letters of the expected text (first part of the page).
        const std::u32string want = from_utf8(read_file(base + ".txt").substr(0, 1500));
        ASSERT_FALSE(want.empty()) << producer;
        std::size_t total = 0, missing = 0;
        for (char32_t c : want) {
            if (!base_letter(c)) continue;
            ++total;
            if (!letters.count(c)) ++missing;
        }
        EXPECT_GT(total, 100u) << producer;
        EXPECT_EQ(missing, 0u) << producer;
    }
}
