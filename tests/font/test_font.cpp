// Gathering a page's fonts: its own, inherited ones and those of its forms.
#include <gtest/gtest.h>

#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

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
    w.pages_entries("/Resources << /Font << /F0 " + ref(a) + " /F1 " + ref(b) + " /F5 " + ref(c) + " >> >>");
    w.add_page("/Resources << /Font << /F1 " + ref(c) + " /F#FF " + ref(d) + " /F3 7 /F5 (x) /F2 " + ref(d) +
               " >> >>");
    pdf::Document doc = load(w.finish());

    // Forms as the walk would hand them over.
    FormWalkEntry form;
    form.name = "Fm0";
    pdf::Obj page = doc.pages()[0];
    form.resources = page.get("/Resources");
    FormWalkEntry inner;
    inner.name = "Fm0/Fm1";
    inner.resources = page.get("/Parent").get("/Resources");
    FormWalkEntry fontless;
    fontless.name = "Fm2";

    auto records = load_page_fonts(doc, 1, {form, inner, fontless});
    ASSERT_TRUE(records.ok());
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : records.value()) got.emplace_back(r.summary.key, r.summary.subtype);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"F0", "Type1"},   {"F1", "Type0"},       {"F2", "TrueType"},     {"F5", "Type0"},
        {"F\xEF\xBF\xBD", "TrueType"},
        {"Fm0/F1", "Type0"}, {"Fm0/F2", "TrueType"}, {"Fm0/F\xEF\xBF\xBD", "TrueType"},
        {"Fm0/Fm1/F0", "Type1"}, {"Fm0/Fm1/F1", "Type1"}, {"Fm0/Fm1/F5", "Type0"},
    };
    EXPECT_EQ(got, want);

    auto missing = load_page_fonts(doc, 2, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(load_page_fonts(doc, 0, {}).ok());
}

TEST(PageFonts, PageWithoutFonts) {
    PdfWriter w;
    w.add_page("/Resources << /Font 5 >>");
    w.add_page("");
    pdf::Document doc = load(w.finish());
    for (std::uint32_t p : {1u, 2u}) {
        auto r = load_page_fonts(doc, p, {});
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.value().empty());
    }
}
