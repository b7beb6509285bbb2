// Damaged files whose pages can still be reached: page-tree loops, a
// missing or broken catalog, no trailer, numbers out of range in the
// cross-reference data; and the errors of those that hold no page.
#include <gtest/gtest.h>

#include "core/extract/document.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// Replaces the one occurrence of `from` by `to`, padded with spaces to the
// same length, so that every offset in the cross-reference table stays right.
std::string patch(std::string pdf, const std::string& from, std::string to) {
    EXPECT_LE(to.size(), from.size()) << to;
    to.resize(std::max(from.size(), to.size()), ' ');
    const auto at = pdf.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(pdf.find(from, at + 1), std::string::npos) << from;
    if (at != std::string::npos) pdf.replace(at, from.size(), to);
    return pdf;
}

// "pages:" and the /Mark of each page in page order (-1 for a page
// without one), or the error message.
std::string marks(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    if (!doc.ok()) return doc.error().message();
    std::string out = "pages:";
    for (const auto& page : doc.value().pages()) {
        long long m = -1;
        page.get("/Mark").try_int(m);
        out += ' ';
        out += std::to_string(m);
    }
    return out;
}

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

std::string two_pages() {
    PdfWriter w;
    w.add_page("/Mark 1");
    w.add_page("/Mark 2");
    return w.finish();
}

}  // namespace

TEST(Recover, PageTreeLoops) {
    // The root lists itself between two pages.
    EXPECT_EQ(marks(patch(two_pages(), "/Kids [3 0 R 4 0 R ] /Count 2", "/Kids [3 0 R 2 0 R 4 0 R]")),
              "pages: 1 2");

    // Two intermediate nodes, each the other's kid: the pages below both
    // are kept, in order.
    PdfWriter w;
    int a = w.reserve(), b = w.reserve();
    int p1 = w.add("<< /Type /Page /Parent " + ref(a) + " /Mark 1 >>");
    int p2 = w.add("<< /Type /Page /Parent " + ref(b) + " /Mark 2 >>");
    int p3 = w.add("<< /Type /Page /Parent 2 0 R /Mark 3 >>");
    w.set(a, "<< /Type /Pages /Parent 2 0 R /Kids [" + ref(p1) + " " + ref(b) + "] /Count 2 >>");
    w.set(b, "<< /Type /Pages /Parent " + ref(a) + " /Kids [" + ref(a) + " " + ref(p2) + "] /Count 1 >>");
    w.pages_entries("                    ");
    EXPECT_EQ(marks(patch(w.finish(), "/Kids [] /Count 0                     ",
                          "/Kids [" + ref(a) + " " + ref(p3) + "] /Count 3")),
              "pages: 1 2 3");

    // A loop and nothing else: the error says so in plain words.
    PdfWriter empty;
    EXPECT_EQ(marks(patch(empty.finish(), "/Kids [] /Count 0", "/Kids [2 0 R]")),
              "malformed PDF: the page tree loops back on itself and no page can be reached");
}

TEST(Recover, BrokenCatalog) {
    // Every case keeps the file's offsets: names are damaged in place.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> patches;
        std::string want;
    } cases[] = {
        {"no /Root: the catalog is found", {{"/Root 1 0 R", "/Xoot 1 0 R"}}, "pages: 1 2"},
        {"/Root names an object that is not there", {{"/Root 1 0 R", "/Root 9 0 R"}}, "pages: 1 2"},
        {"no /Root and no catalog: the top /Pages node",
         {{"/Root 1 0 R", "/Xoot 1 0 R"}, {"/Type /Catalog", "/Type /Catalox"}}, "pages: 1 2"},
        {"the catalog's /Pages is no dictionary", {{"/Pages 2 0 R", "/Pages 2"}}, "pages: 1 2"},
        {"no /Root, the root node's /Type damaged",
         {{"/Root 1 0 R", "/Xoot 1 0 R"}, {"/Type /Pages", "/Type /Pagex"}}, "pages: 1 2"},
        {"no page tree: every page", {{"/Root 1 0 R", "/Xoot 1 0 R"}, {"/Kids", "/Kidx"}}, "pages: 1 2"},
        {"no catalog and no page",
         {{"/Root 1 0 R", "/Xoot 1 0 R"}, {"/Kids", "/Kidx"},
          {"/Type /Page /Parent 2 0 R /Mark 1", "/Type /Pagx /Parent 2 0 R /Mark 1"},
          {"/Type /Page /Parent 2 0 R /Mark 2", "/Type /Pagx /Parent 2 0 R /Mark 2"}},
         "malformed PDF: no document catalog (/Root) and no page found"},
    };
    for (const auto& c : cases) {
        std::string pdf = two_pages();
        for (const auto& [from, to] : c.patches) pdf = patch(pdf, from, to);
        EXPECT_EQ(marks(pdf), c.want) << c.what;
    }

    // Pages without a tree come in object-number order, not tree order.
    PdfWriter w;
    int later = w.reserve();
    w.add_page("/Mark 1");
    w.set(later, "<< /Type /Page /Mark 0 >>");
    std::string pdf = patch(patch(w.finish(), "/Root 1 0 R", "/Xoot 1 0 R"), "/Kids", "/Kidx");
    EXPECT_EQ(marks(pdf), "pages: 0 1");

    // The catalog found among the objects stands for the document's own.
    auto doc = pdf::Document::load_bytes(patch(two_pages(), "/Root 1 0 R", "/Xoot 1 0 R"));
    ASSERT_TRUE(doc.ok());
    EXPECT_TRUE(doc.value().catalog().get("/Pages").is_dict());
}

TEST(Recover, RebuiltCrossReferenceData) {
    PdfWriter w;
    w.add_page("/Mark 1");
    const std::string good = w.finish();
    const std::string header = "%PDF-1.7\n";
    ASSERT_EQ(good.rfind(header, 0), 0u);
    const struct {
        const char* what;
        std::string pdf;
        std::string want;
    } cases[] = {
        {"no trailer, no cross-reference table", good.substr(0, good.find("xref\n0 ")) + "%%EOF\n",
         "pages: 1"},
        {"trailer cut off", good.substr(0, good.find("trailer")) + "trailer\n<< /Size 4 /Ro", "pages: 1"},
        // Every offset is wrong, and the reader's own rebuild stops at an
        // object numbered past its integers.
        {"object number out of range",
         header + "9999999999 0 obj\n<< >>\nendobj\n" + good.substr(header.size()), "pages: 1"},
        {"generation out of range",
         header + "1 4294967296 obj\n<< >>\nendobj\n" + good.substr(header.size()), "pages: 1"},
        {"not a PDF", "hello, no objects here\n", "malformed PDF: couldn't parse input: invalid file header"},
        {"objects but no page", "%PDF-1.7\n1 0 obj\n<< /A 1 >>\nendobj\n%%EOF\n",
         "malformed PDF: couldn't parse input: invalid file trailer"},
    };
    for (const auto& c : cases) EXPECT_EQ(marks(c.pdf), c.want) << c.what;
}
