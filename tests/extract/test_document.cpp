// Opening documents, the page list and inherited attributes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/extract/document.hpp"
#include "core/driver/driver.hpp"
#include "core/extract/unicode.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// For bytes that are expected to open. The reader's error message is printed when they don't, so a
// failing test shows why the load was refused.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and so compiles
    // only in functions that return void.
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    return std::move(doc.value());
}

// One page dictionary and what it must yield. `rotation` counts quarter turns, not degrees:
// /Rotate 180 is expected as 2.
struct GeometryCase {
    const char* page_entries;
    BBox box;
    int rotation;
};

}  // namespace

// A box given by opposite corners is put in order, and one that is too short, holds a non-number
// or is no array gives way to the default. Rotation is reduced to one turn: 450 - 360 = 90 gives
// 1, -90 + 360 = 270 gives 3, -720 gives 0. An angle between quarter turns (45) or written as a
// real (90.0) counts as none.
TEST(PageList, GeometryCases) {
    const GeometryCase cases[] = {
        {"/MediaBox [0 0 612 792]", {0, 0, 612, 792}, 0},
        {"/MediaBox [612 792 0 0]", {0, 0, 612, 792}, 0},
        {"/MediaBox [0 0 612]", default_media_box, 0},
        {"/MediaBox [0 0 612 /x]", default_media_box, 0},
        {"/MediaBox (box)", default_media_box, 0},
        {"", default_media_box, 0},
        {"/MediaBox [0 0 595.276 841.89]", {0, 0, double(595.276f), double(841.89f)}, 0},
        {"/Rotate -90", default_media_box, 3},
        {"/Rotate 450", default_media_box, 1},
        {"/Rotate 45", default_media_box, 0},
        {"/Rotate 90.0", default_media_box, 0},
        {"/Rotate 180", default_media_box, 2},
        {"/Rotate -720", default_media_box, 0},
    };
    for (const auto& c : cases) {
        // A new writer for each case keeps the page alone in its document, which is why its number
        // is 1 every time.
        PdfWriter w;
        w.add_page(c.page_entries);
        auto doc = load(w.finish());
        auto pages = page_list(doc);
        ASSERT_EQ(pages.size(), 1u) << c.page_entries;
        EXPECT_EQ(pages[0].number, 1u);
        EXPECT_EQ(pages[0].media_box, c.box) << c.page_entries;
        EXPECT_EQ(pages[0].rotation, c.rotation) << c.page_entries;
    }
}

// The first page has no entries of its own and takes both box and rotation from the /Pages node.
// The second page's own box wins over the inherited one, and its third number is reached through a
// reference.
TEST(PageList, InheritedAndReferencedMediaBox) {
    PdfWriter w;
    w.pages_entries("/MediaBox [0 0 300 400] /Rotate 270");
    w.add_page("");
    // Added before the page that uses it, since the page's entries need the object number.
    int n = w.add("500");
    w.add_page("/MediaBox [0 0 " + std::to_string(n) + " 0 R 700]");
    auto doc = load(w.finish());
    auto pages = page_list(doc);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].media_box, (BBox{0, 0, 300, 400}));
    EXPECT_EQ(pages[0].rotation, 3);
    EXPECT_EQ(pages[1].media_box, (BBox{0, 0, 500, 700}));
    EXPECT_EQ(pages[1].number, 2u);
}

TEST(PageList, ParentCycleEndsTheLookup) {
    PdfWriter w;
    // Both numbers are reserved first because each body names the other object.
    int a = w.reserve(), b = w.reserve();
    w.set(a, "<< /Parent " + std::to_string(b) + " 0 R >>");
    w.set(b, "<< /Parent " + std::to_string(a) + " 0 R /Found 7 >>");
    w.catalog_entries("/Loop " + std::to_string(a) + " 0 R");
    auto doc = load(w.finish());
    pdf::Obj start = doc.catalog().get("/Loop");
    // No dictionary on the way holds the key, so the walk goes from a to b and back to a. It has
    // to notice the return and give null instead of going round forever.
    EXPECT_TRUE(inherited(start, "/Nothing").is_null());
    long long v = 0;
    // /Found sits on b, one step up from the start, so guarding against the cycle must not cut the
    // walk off before the parent is read.
    EXPECT_TRUE(inherited(start, "/Found").try_int(v));
    EXPECT_EQ(v, 7);
}

// Page trees built node by node: `nodes` are the bodies of objects 3, 4, ...
// in order ("@" in a body stands for " 0 R"); object 2 is `top`.
pdf::Document tree_document(const std::string& top, const std::vector<std::string>& nodes,
                            pdf::PageMap map) {
    PdfWriter w;
    // The search restarts from the front after each replacement and still ends, because the
    // inserted text holds no "@".
    auto refs = [](std::string body) {
        for (std::size_t at; (at = body.find('@')) != std::string::npos;) body.replace(at, 1, " 0 R");
        return body;
    };
    // The order of adding fixes the object numbers the bodies refer to, so inserting a node in the
    // middle of a case shifts the numbers of those after it.
    for (const std::string& n : nodes) w.add(refs(n));
    w.page_tree(refs(top));
    auto doc = pdf::Document::load_bytes(w.finish(), std::nullopt, map);
    EXPECT_TRUE(doc.ok());
    return std::move(doc.value());
}

TEST(PageList, PagesFoundByCountsAreThoseOfTheWholeTree) {
    struct Case {
        const char* what;
        std::string top;
        std::vector<std::string> nodes;
        std::size_t pages;  // in the whole tree
    };
    // Each leaf names object 2 as its parent, even when a deeper node lists it. The bodies are
    // identical, so only the object id tells one page from another.
    const std::string page = "<< /Type /Page /Parent 2@ >>";
    // A kid that is no dictionary still holds its place: in that case object 4 is the number 7,
    // yet three pages are expected and object 4 is the second.
    const Case cases[] = {
        {"flat", "<< /Type /Pages /Kids [3@ 4@ 5@] /Count 3 >>", {page, page, page}, 3},
        // 2: [6: [3 4 5], 7: [8, 9: [10 11]]]
        {"nested",
         "<< /Type /Pages /Kids [6@ 7@] /Count 6 >>",
         {page, page, page, "<< /Type /Pages /Kids [3@ 4@ 5@] /Count 3 >>",
          "<< /Type /Pages /Kids [8@ 9@] /Count 3 >>", page, "<< /Type /Pages /Kids [10@ 11@] /Count 2 >>",
          page, page},
         6},
        // Pages and nodes side by side: 2: [3, 6: [4 5], 7]
        {"mixed", "<< /Type /Pages /Kids [3@ 6@ 7@] /Count 4 >>",
         {page, page, page, "<< /Type /Pages /Kids [4@ 5@] /Count 2 >>", page}, 4},
        // Counts that do not add up: the whole map decides.
        {"count too large", "<< /Type /Pages /Kids [3@ 6@] /Count 5 >>",
         {page, page, page, "<< /Type /Pages /Kids [4@ 5@] /Count 3 >>"}, 3},
        {"count too small", "<< /Type /Pages /Kids [3@ 6@] /Count 2 >>",
         {page, page, page, "<< /Type /Pages /Kids [4@ 5@] /Count 2 >>"}, 3},
        {"no count", "<< /Type /Pages /Kids [3@ 4@] >>", {page, page}, 2},
        {"a kid that is no dictionary", "<< /Type /Pages /Kids [3@ 4@ 5@] /Count 3 >>", {page, "7", page}, 3},
        {"count of the kids, one a node", "<< /Type /Pages /Kids [3@ 5@] /Count 2 >>",
         {page, page, "<< /Type /Pages /Kids [4@] /Count 1 >>"}, 2},
    };
    // The same bytes are opened twice: the document mapped whole is the reference, and the one
    // mapped on demand must agree with it page by page.
    for (const Case& c : cases) {
        pdf::Document whole = tree_document(c.top, c.nodes, pdf::PageMap::whole);
        ASSERT_EQ(whole.pages().size(), c.pages) << c.what;
        pdf::Document some = tree_document(c.top, c.nodes, pdf::PageMap::on_demand);
        // Asked for from the last page down, so that a tree that does not
        // add up is found out on the way.
        for (std::size_t i = c.pages; i-- > 0;) {
            // In "count too small" the first request is for index 2, although the root's /Count of
            // 2 would end the document at index 1. The page must be found all the same.
            ASSERT_TRUE(some.page(i).id().has_value()) << c.what << " page " << i + 1;
            EXPECT_EQ(*some.page(i).id(), *whole.pages()[i].id()) << c.what << " page " << i + 1;
        }
        EXPECT_TRUE(some.page(some.page_count()).is_null()) << c.what;
        // Page numbers here start at 1, while page() above takes indexes from 0, so {1} must match
        // index 0 of the whole map.
        const auto entries = page_list(some, {1});
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(*entries[0].object.id(), *whole.pages()[0].id()) << c.what;
        // The full list is asked for last, so that the single lookups above are tested before
        // anything has requested every page.
        EXPECT_EQ(some.pages().size(), c.pages) << c.what;
        EXPECT_EQ(some.page_count(), c.pages) << c.what;
    }
}

// A document without pages loads and lists as empty; only asking for a particular page is an
// error, and the message repeats the number asked for.
TEST(PageList, NoPages) {
    PdfWriter w;
    auto doc = load(w.finish());
    EXPECT_TRUE(page_list(doc).empty());
    auto missing = page_object(doc, 1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "page 1 does not exist in this document");
}

TEST(OpenDocument, Errors) {
    auto missing = open_document("/nonexistent/dir/file.pdf");
    ASSERT_FALSE(missing.ok());
    // The kind separates a file that could not be read, which carries the system's errno, from one
    // that was read but is no usable PDF.
    EXPECT_EQ(missing.error().kind, ExtractError::Kind::unreadable);
    EXPECT_EQ(missing.error().os_errno, ENOENT);
    EXPECT_EQ(missing.error().message(),
              "could not read `/nonexistent/dir/file.pdf`: No such file or directory");

    std::string text = test::temp_file("hello, this is not a PDF\n");
    auto notpdf = open_document(text);
    ASSERT_FALSE(notpdf.ok());
    EXPECT_EQ(notpdf.error().message(), "malformed PDF: couldn't parse input: invalid file header");
    std::filesystem::remove(text);

    std::string empty = test::temp_file("");
    auto e = open_document(empty);
    ASSERT_FALSE(e.ok());
    // Reading zero bytes succeeds, so an empty file is malformed rather than unreadable.
    EXPECT_EQ(e.error().kind, ExtractError::Kind::malformed);
    std::filesystem::remove(empty);

    // A directory is refused as open() refuses it, not as a damaged PDF.
    auto dir = open_document("/tmp");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().kind, ExtractError::Kind::unreadable);
    EXPECT_EQ(dir.error().os_errno, EISDIR);
    EXPECT_EQ(dir.error().message(), "could not read `/tmp`: Is a directory");
}

TEST(DocumentText, EncodingsOfTextStrings) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The leading bytes choose the encoding: FE FF is big-endian UTF-16, FF FE little-endian, EF
    // BB BF UTF-8, and anything else PDFDocEncoding, where bytes without a character (0x7F, 0x9F)
    // become U+FFFD. Strings containing zero bytes need an explicit length, or they would end at
    // the first zero. Literals are split after some hex escapes because a following "b" or "a"
    // would be read as another hex digit.
    const Case cases[] = {
        {"Plain", "Plain"},
        // PDFDocEncoding differs from Latin-1 at 0x18..0x1F and 0x80..0xA0.
        {"a\x84" "b\x92\xA0\xE9", "a\u2014" "b\u2122\u20AC\u00E9"},
        {"\x18\x9F\x7F", "\u02D8\uFFFD\uFFFD"},
        {std::string("\xFE\xFF\x06\x45\x06\x31", 6), "\u0645\u0631"},
        {std::string("\xFF\xFE\x45\x06\x31\x06", 6), "\u0645\u0631"},
        {"\xEF\xBB\xBF\xD9\x85", "\u0645"},
        // A language escape inside UTF-16 text is dropped.
        {std::string("\xFE\xFF\x00\x1B\x00" "a\x00r\x00\x1B\x06\x45", 12), "\u0645"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_document_text(c.bytes), c.text) << c.bytes;
}

// Having no pages is a success, not an error, and the functions that take the page list must
// accept an empty one: the text is empty and the confidence is exactly 0.0.
TEST(ExtractDocument, EmptyDocument) {
    PdfWriter w;
    auto pages = extract_document_bytes(w.finish());
    ASSERT_TRUE(pages.ok());
    EXPECT_TRUE(pages.value().empty());
    EXPECT_EQ(document_text(pages.value()), "");
    EXPECT_EQ(document_confidence(pages.value()), 0.0);
}
