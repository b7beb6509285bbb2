// Gathering a page's fonts: its own, inherited ones and those of its forms.
#include <gtest/gtest.h>

#include <future>

#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// Gathers the fonts a page can use, from its own resources, from its parent node and from the
// forms drawn on it, and checks that decoders built for them are shared through a FontCache. Each
// test writes a document, loads it and asks for fonts by page number, counted from 1.
// load_page_fonts gives records, load_page_decoders gives finished decoders, and
// read_page_decoders followed by build_page_decoders splits that second job so that building can
// happen on another thread.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    return std::move(doc.value());
}

}  // namespace

TEST(PageFonts, OwnInheritedAndFormFonts) {
    PdfWriter w;
    int a = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /A >>");
    int b = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /B >>");
    int c = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /C >>");
    int d = w.add("<< /Type /Font /Subtype /TrueType /BaseFont /D >>");
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    // These entries sit on the parent node. F0 is found only here, F1 is replaced by the page's
    // own entry, and F5 survives because the page's F5 is a string and not a font dictionary.
    w.pages_entries("/Resources << /Font << /F0 " + ref(a) + " /F1 " + ref(b) + " /F5 " + ref(c) + " >> >>");
    // F#FF is a name holding the byte 0xFF, which is not valid UTF-8 and comes out as U+FFFD in
    // the key. F3 is a number, so it gives no record.
    w.add_page("/Resources << /Font << /F1 " + ref(c) + " /F#FF " + ref(d) + " /F3 7 /F5 (x) /F2 " + ref(d) +
               " >> >>");
    pdf::Document doc = load(w.finish());

    // Forms as the walk would hand them over.
    FormWalkEntry form;
    form.name = "Fm0";
    pdf::Obj page = doc.pages()[0];
    // The form reuses the page's own dictionary, without what the page inherits: its F5 is the
    // string, so there is no Fm0/F5, while the page itself does get an F5.
    form.resources = page.get("/Resources");
    FormWalkEntry inner;
    inner.name = "Fm0/Fm1";
    // Taking the parent's resources gives this form the F1 of subtype Type1, which shows that its
    // keys are looked up in its own dictionary and not in that of the page or of Fm0.
    inner.resources = page.get("/Parent").get("/Resources");
    FormWalkEntry fontless;
    fontless.name = "Fm2";

    auto records = load_page_fonts(doc, 1, {form, inner, fontless});
    ASSERT_TRUE(records.ok());
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : records.value()) got.emplace_back(r.summary.key, r.summary.subtype);
    // The page's fonts come first, sorted by key and not in dictionary order, then those of the
    // forms in the order given, prefixed with the form's name. Fm2 has no resources and adds
    // nothing.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"F0", "Type1"},   {"F1", "Type0"},       {"F2", "TrueType"},     {"F5", "Type0"},
        {"F\xEF\xBF\xBD", "TrueType"},
        {"Fm0/F1", "Type0"}, {"Fm0/F2", "TrueType"}, {"Fm0/F\xEF\xBF\xBD", "TrueType"},
        {"Fm0/Fm1/F0", "Type1"}, {"Fm0/Fm1/F1", "Type1"}, {"Fm0/Fm1/F5", "Type0"},
    };
    EXPECT_EQ(got, want);

    auto missing = load_page_fonts(doc, 2, {});
    ASSERT_FALSE(missing.ok());
    // Page numbers start at 1, so 0 is refused just as 2 is in this one-page document.
    EXPECT_FALSE(load_page_fonts(doc, 0, {}).ok());
}

TEST(PageFonts, PageWithoutFonts) {
    PdfWriter w;
    // A /Font that is not a dictionary counts as no fonts at all; both pages must give success
    // with an empty list, not an error.
    w.add_page("/Resources << /Font 5 >>");
    w.add_page("");
    pdf::Document doc = load(w.finish());
    for (std::uint32_t p : {1u, 2u}) {
        auto r = load_page_fonts(doc, p, {});
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.value().empty());
    }
}

TEST(PageFonts, DecodersAreSharedAcrossPagesThroughTheCache) {
    // One font dictionary used by two pages under different names, and a
    // direct dictionary that has no identity to share.
    PdfWriter w;
    int shared = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding "
                       "/FirstChar 65 /Widths [700] >>");
    w.add_page("/Resources << /Font << /F1 " + std::to_string(shared) + " 0 R >> >>");
    w.add_page("/Resources << /Font << /F9 " + std::to_string(shared) +
               " 0 R /D << /Type /Font /Subtype /Type0 >> >> >>");
    pdf::Document doc = load(w.finish());

    FontCache cache;
    auto one = load_page_decoders(doc, 1, {}, cache);
    auto two = load_page_decoders(doc, 2, {}, cache);
    ASSERT_TRUE(one.ok() && two.ok());
    const FontDecoder* f1 = one.value().decoders.find("F1");
    const FontDecoder* f9 = two.value().decoders.find("F9");
    ASSERT_TRUE(f1 && f9);
    // Comparing addresses is the point here: two separately built decoders would give the same
    // text and widths but would not be equal pointers.
    EXPECT_EQ(f1, f9) << "the second page must reuse the first page's decoder";
    EXPECT_EQ(decode(two.value().decoders, "F9", 65), std::u32string(U"A"));
    // Widths are in thousandths: code 65 minus /FirstChar 65 is index 0, and 700 / 1000 gives 0.7.
    EXPECT_DOUBLE_EQ(width_of(two.value().decoders, "F9", 65), 0.7);
    // The cache shares decoders, not names: page 2 knows the font as F9 and must not see page 1's
    // F1.
    EXPECT_EQ(two.value().decoders.find("F1"), nullptr);

    // The page's font table is what load_page_fonts and summaries() give.
    auto records = load_page_fonts(doc, 2, {});
    ASSERT_TRUE(records.ok());
    const std::vector<FontSummary> expected = summaries(records.value());
    ASSERT_EQ(two.value().table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(two.value().table[i].key, expected[i].key);
        EXPECT_EQ(two.value().table[i].subtype, expected[i].subtype);
    }
    ASSERT_NE(two.value().decoders.find("D"), nullptr);
    EXPECT_TRUE(two.value().decoders.find("D")->is_type0);
    EXPECT_FALSE(load_page_decoders(doc, 3, {}, cache).ok());
}

TEST(PageFonts, DecodersBuiltAwayFromTheReaderAreSharedToo) {
    // Two pages read one after the other, as under the reader, before either
    // builds: the first page alone holds the shared font's record, and the
    // second waits for what the first builds, on another thread.
    PdfWriter w;
    int shared = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding "
                       "/FirstChar 65 /Widths [700] >>");
    int own = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /B /FirstChar 66 /Widths [500] >>");
    w.add_page("/Resources << /Font << /F1 " + std::to_string(shared) + " 0 R >> >>");
    w.add_page("/Resources << /Font << /F1 " + std::to_string(shared) + " 0 R /F2 " + std::to_string(own) +
               " 0 R >> >>");
    pdf::Document doc = load(w.finish());

    FontCache cache;
    // The order of these two calls matters: the page read first takes on the shared font, which
    // leaves page 2 with F2 as its sole unbuilt entry.
    auto one = read_page_decoders(doc, 1, {}, cache);
    auto two = read_page_decoders(doc, 2, {}, cache);
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_EQ(one.value().unbuilt.size(), 1u);
    ASSERT_EQ(two.value().unbuilt.size(), 1u);  // F2 only
    EXPECT_EQ(two.value().unbuilt[0].reading.record.summary.key, "F2");
    EXPECT_EQ(two.value().table[0].subtype, "Type1");  // known before anything is built

    // Launched before page 1 is built, so this thread may really have to wait for F1. The async
    // policy matters, since a deferred task would not start until get() and would find F1 already
    // built.
    auto waiting = std::async(std::launch::async, [&] { return build_page_decoders(std::move(two.value())); });
    // Page 1 has to be built before get() is called below; the other way round, this thread would
    // wait for a task that is itself waiting for page 1.
    const PageFonts first = build_page_decoders(std::move(one.value()));
    const PageFonts second = waiting.get();
    EXPECT_EQ(first.decoders.find("F1"), second.decoders.find("F1"));
    EXPECT_EQ(decode(second.decoders, "F1", 65), std::u32string(U"A"));
    EXPECT_DOUBLE_EQ(width_of(second.decoders, "F2", 66), 0.5);
}
