// A page's content bytes, the form XObject walk and the form table.
#include <gtest/gtest.h>

#include "core/content/forms.hpp"
#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// Uses EXPECT, since ASSERT cannot return from a function with a result; the ternary keeps error()
// from being called on a document that loaded.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    return std::move(doc.value());
}

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

std::vector<std::string> names(const std::vector<FormWalkEntry>& walk) {
    std::vector<std::string> out;
    for (const auto& e : walk) out.push_back(e.name);
    return out;
}

}  // namespace

// A form is named by the path of forms that leads to it, and its fonts get that path in front of
// their own name.
TEST(Forms, NestedFormsAndTheirFonts) {
    PdfWriter w;
    int f1 = w.add("<< /Type /Font /Subtype /Type1 >>");
    int f2 = w.add("<< /Type /Font /Subtype /Type0 >>");
    int inner = w.add_stream("<< /Type /XObject /Subtype /Form /Resources << /Font << /F2 " + ref(f2) +
                                 " >> >> /Matrix [2 0 0 2 10 20] >>",
                             "BT /F2 1 Tf (x) Tj ET");
    // Fm0 has no /Resources of its own: it uses the page's, where Fm1 is too.
    int outer = w.add_stream("<< /Type /XObject /Subtype /Form /Matrix [1 0 0 1 5] >>", "/Fm1 Do");
    int image = w.add_stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 >>", "x");
    w.add_page("/Resources << /Font << /F1 " + ref(f1) + " >> /XObject << /Fm0 " + ref(outer) + " /Fm1 " +
               ref(inner) + " /Im0 " + ref(image) + " >> >>");
    pdf::Document doc = load(w.finish());

    auto walk = walk_forms(doc, 1);
    ASSERT_TRUE(walk.ok());
    // The page lists Fm1 too, but the walk gets to it through Fm0 first, and a form is reported
    // once.
    EXPECT_EQ(names(walk.value()), (std::vector<std::string>{"Fm0", "Fm0/Fm1"}));

    auto fonts = load_page_fonts(doc, 1, walk.value());
    ASSERT_TRUE(fonts.ok());
    std::vector<std::string> keys;
    for (const auto& r : fonts.value()) keys.push_back(r.summary.key);
    // F1 belongs to the page and appears again as Fm0/F1, because Fm0 falls back on the page's
    // resources. Fm1 has its own, so it adds F2 and not F1.
    EXPECT_EQ(keys, (std::vector<std::string>{"F1", "Fm0/F1", "Fm0/Fm1/F2"}));

    auto table = form_table(walk.value());
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "Fm0");
    EXPECT_EQ(table[0].content, "/Fm1 Do");
    EXPECT_EQ(table[0].matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));  // five numbers
    EXPECT_EQ(table[1].name, "Fm0/Fm1");
    EXPECT_EQ(table[1].content, "BT /F2 1 Tf (x) Tj ET");
    EXPECT_EQ(table[1].matrix, (std::array<double, 6>{2, 0, 0, 2, 10, 20}));
}

TEST(Forms, WalkCases) {
    const struct {
        const char* what;
        std::function<std::string()> make;
        std::vector<std::string> want;
    } cases[] = {
        {"same form under two names: first name only",
         [] {
             PdfWriter w;
             int f = w.add_stream("<< /Subtype /Form >>", "");
             // FmB is written first but FmA is the name expected, so the order in the file does
             // not decide.
             w.add_page("/Resources << /XObject << /FmB " + ref(f) + " /FmA " + ref(f) + " >> >>");
             return w.finish();
         },
         {"FmA"}},
        {"a form that draws itself ends at the visited set",
         [] {
             PdfWriter w;
             // The object number is needed before the body exists, because the stream's own
             // resources refer to it; so the stream is written out by hand with a length of 0.
             int self = w.reserve();
             w.set(self, "<< /Subtype /Form /Resources << /XObject << /Me " + ref(self) +
                             " >> >> /Length 0 >>\nstream\n\nendstream");
             w.add_page("/Resources << /XObject << /Fm0 " + ref(self) + " >> >>");
             return w.finish();
         },
         {"Fm0"}},
        {"resources inherited from the page tree",
         [] {
             PdfWriter w;
             int f = w.add_stream("<< /Subtype /Form >>", "");
             w.pages_entries("/Resources << /XObject << /X " + ref(f) + " >> >>");
             w.add_page("");
             return w.finish();
         },
         {"X"}},
        {"page resources that are not a dictionary",
         [] {
             PdfWriter w;
             w.add_page("/Resources [1 2]");
             return w.finish();
         },
         {}},
        {"entries of the wrong type are skipped",
         [] {
             PdfWriter w;
             int f = w.add_stream("<< /Subtype /Form >>", "");
             int dict = w.add("<< /Subtype /Form >>");
             // A is a number, B a dictionary with the right subtype but no stream, and C points at
             // an object that is not there. D and E are the same form, so one name is left.
             w.add_page("/Resources << /XObject << /A 5 /B " + ref(dict) + " /C 99 0 R /D " + ref(f) +
                        " /E " + ref(f) + " >> >>");
             return w.finish();
         },
         {"D"}},
        {"an invalid name byte is replaced",
         [] {
             PdfWriter w;
             int f = w.add_stream("<< /Subtype /Form >>", "");
             // #E9 decodes to a byte that is not valid UTF-8 before an x, so the expected name has
             // U+FFFD, the bytes EF BF BD, in its place.
             w.add_page("/Resources << /XObject << /F#E9x " + ref(f) + " >> >>");
             return w.finish();
         },
         {"F\xEF\xBF\xBDx"}},
    };
    for (const auto& c : cases) {
        pdf::Document doc = load(c.make());
        auto walk = walk_forms(doc, 1);
        ASSERT_TRUE(walk.ok()) << c.what;
        EXPECT_EQ(names(walk.value()), c.want) << c.what;
    }
}

TEST(Forms, NineLevelsDeepGiveEight) {
    PdfWriter w;
    int below = 0;
    // Built from the inside out, since a form needs the number of the one below it. The ninth has
    // no resources, and after the loop below is the first.
    for (int level = 9; level >= 1; --level) {
        std::string res = below ? "/Resources << /XObject << /L" + std::to_string(level + 1) + " " + ref(below) +
                                      " >> >>"
                                : "";
        below = w.add_stream("<< /Subtype /Form " + res + " >>", "");
    }
    w.add_page("/Resources << /XObject << /L1 " + ref(below) + " >> >>");
    pdf::Document doc = load(w.finish());
    auto walk = walk_forms(doc, 1);
    ASSERT_TRUE(walk.ok());
    // The ninth form is left out while the walk still succeeds: the depth limit cuts the result
    // short and is not an error.
    ASSERT_EQ(walk.value().size(), std::size_t(max_form_depth));
    EXPECT_EQ(walk.value().back().name, "L1/L2/L3/L4/L5/L6/L7/L8");
}

TEST(Forms, TableContentAndMatrix) {
    PdfWriter w;
    int broken = w.add_stream("<< /Subtype /Form /Filter /FlateDecode /Matrix [1 0 0 1 2 3] >>", "raw bytes");
    int packed = w.add_stream("<< /Subtype /Form /Filter /FlateDecode /Matrix 9 0 R >>",
                              murvo::test::deflate("0 0 m 10 0 l S"));
    // Six entries, but the last is a string, and a matrix needs six numbers, so the identity is
    // expected.
    int mixed = w.add_stream("<< /Subtype /Form /Matrix [1 0 0 1 2 (x)] >>", "");
    int reals = w.add_stream("<< /Subtype /Form /Matrix [0.5 0 0 0.5 -1.25 8] >>", "");
    int m = w.add("[3 0 0 3 0 0]");
    (void)m;
    w.add_page("/Resources << /XObject << /A " + ref(broken) + " /B " + ref(packed) + " /C " + ref(mixed) +
               " /D " + ref(reals) + " >> >>");
    pdf::Document doc = load(w.finish());
    auto walk = walk_forms(doc, 1);
    ASSERT_TRUE(walk.ok());
    auto table = form_table(walk.value());
    ASSERT_EQ(table.size(), 4u);
    const std::array<double, 6> identity{1, 0, 0, 1, 0, 0};
    EXPECT_EQ(table[0].content, "raw bytes");  // cannot be decoded: the raw data
    EXPECT_EQ(table[0].matrix, (std::array<double, 6>{1, 0, 0, 1, 2, 3}));
    EXPECT_EQ(table[1].content, "0 0 m 10 0 l S");
    EXPECT_EQ(table[1].matrix, identity);  // a reference is not followed
    EXPECT_EQ(table[2].matrix, identity);  // five numbers
    EXPECT_EQ(table[3].matrix, (std::array<double, 6>{0.5, 0, 0, 0.5, -1.25, 8}));
}

TEST(PageContent, Streams) {
    PdfWriter w;
    int a = w.add_stream("<< >>", "BT (a) Tj ET");
    int b = w.add_stream("<< /Filter /FlateDecode >>", murvo::test::deflate("BT (b) Tj ET"));
    int junk = w.add_stream("<< /Filter /FlateDecode >>", "definitely not zlib");
    // The 5 and the missing object 99 leave nothing behind, not even a line feed: page 1 has
    // exactly one between its two parts.
    w.add_page("/Contents [" + ref(a) + " 5 " + ref(b) + " 99 0 R]");
    w.add_page("/Contents " + ref(b));
    w.add_page("");
    // A stream that decodes to nothing still counts as a part, so page 4 begins with the line feed
    // that joins it to the next.
    w.add_page("/Contents [" + ref(junk) + " " + ref(a) + "]");
    pdf::Document doc = load(w.finish());
    const struct {
        std::uint32_t page;
        std::string want;
    } cases[] = {
        {1, "BT (a) Tj ET\nBT (b) Tj ET"},
        {2, "BT (b) Tj ET"},
        {3, ""},
        {4, "\nBT (a) Tj ET"},  // the damaged stream keeps what decoded: nothing
    };
    for (const auto& c : cases) {
        auto got = page_content(doc, c.page);
        ASSERT_TRUE(got.ok()) << c.page;
        EXPECT_EQ(got.value(), c.want) << c.page;
    }
    EXPECT_FALSE(page_content(doc, 5).ok());
    EXPECT_FALSE(walk_forms(doc, 5).ok());
    EXPECT_FALSE(page_content(doc, 0).ok());
}

// A damaged tail keeps the content decoded before it.
TEST(PageContent, DamagedTailKeepsItsHead) {
    std::string packed = murvo::test::deflate(std::string(5000, ' ') + "BT (tail) Tj ET");
    // Cuts off the end of the compressed data together with the checksum after it, so decoding
    // cannot finish.
    packed.resize(packed.size() - 8);
    PdfWriter w;
    int s = w.add_stream("<< /Filter /FlateDecode >>", packed);
    w.add_page("/Contents " + ref(s));
    pdf::Document doc = load(w.finish());
    auto got = page_content(doc, 1);
    ASSERT_TRUE(got.ok());
    EXPECT_GE(got.value().size(), 4000u);
    // Nothing but spaces may come in the first 4000 bytes. If no other byte is found at all, the
    // result is npos, which also passes.
    EXPECT_GE(got.value().find_first_not_of(' '), 4000u);
}

// Read now and decoded later, the content is what page_content() gives:
// streams listed twice, chains of filters this layer undoes, damaged
// streams (decoded again through the reader), streams that only the
// reader's filters decode (decoded when read).
TEST(PageContent, ReadThenJoinedMatchesTheOneStepRead) {
    std::string tail = murvo::test::deflate(std::string(5000, ' ') + "BT (tail) Tj ET");
    tail.resize(tail.size() - 8);
    std::string hex;
    for (unsigned char c : murvo::test::deflate("BT (h) Tj ET")) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    PdfWriter w;
    int a = w.add_stream("<< /Filter /FlateDecode >>", murvo::test::deflate("BT (a) Tj ET"));
    int b = w.add_stream("<< /Filter [/FlateDecode] >>", murvo::test::deflate("BT (b) Tj ET"));
    int junk = w.add_stream("<< /Filter /FlateDecode >>", "definitely not zlib");
    int cut = w.add_stream("<< /Filter /FlateDecode >>", tail);
    int plain = w.add_stream("<< >>", "BT (p) Tj ET");
    // Filters are undone in the order listed: hex digits first, up to the ">", then the compressed
    // data.
    int chain = w.add_stream("<< /Filter [/AHx /Fl] >>", hex + ">");
    // "zz" is not hex, so this chain fails and has to be decoded again through the reader.
    int bad_chain = w.add_stream("<< /Filter [/AHx /Fl] >>", "0001zz>");
    // A length byte of 11 copies the 12 bytes that follow, and 0x80 ends the data: 1 + 12 + 1
    // makes the 14. The literal is split because "\x0BB" would read the B as another hex digit.
    int runs = w.add_stream("<< /Filter /RunLengthDecode >>", std::string("\x0B" "BT (r) Tj ET" "\x80", 14));
    // Two rows of a tag byte and four columns. Tag 0 leaves the row unchanged, so the content is
    // "BT () Tj". The length of 10 is given because a zero byte would otherwise end the string.
    int predicted = w.add_stream("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>",
                                 murvo::test::deflate(std::string("\0BT (\0) Tj", 10)));
    w.add_page("/Contents [" + ref(a) + " 5 " + ref(b) + " " + ref(a) + " 99 0 R]");
    w.add_page("/Contents [" + ref(junk) + " " + ref(a) + " " + ref(cut) + "]");
    w.add_page("/Contents [" + ref(a) + " " + ref(plain) + "]");
    w.add_page("");
    w.add_page("/Contents [" + ref(chain) + " " + ref(runs) + " " + ref(bad_chain) + " " + ref(chain) + "]");
    w.add_page("/Contents [" + ref(predicted) + " " + ref(a) + "]");
    pdf::Document doc = load(w.finish());
    // Page 1 lists a twice but has two distinct streams to decode. Page 2 redoes junk and cut,
    // page 5 the bad chain. runs and predicted are decoded when read and plain has no filter, so
    // they are not pending on pages 3, 5 and 6.
    const struct {
        int redone;   // streams decoded again through the reader
        int pending;  // distinct streams left to decode away from the reader
    } want[] = {{0, 2}, {2, 3}, {0, 1}, {0, 0}, {1, 2}, {0, 1}};
    for (std::uint32_t page = 1; page <= 6; ++page) {
        auto one_step = page_content(doc, page);
        auto parts = read_page_content(doc, page);
        ASSERT_TRUE(one_step.ok() && parts.ok()) << page;
        int pending = 0;
        for (const pdf::PendingStream& s : parts.value().streams) pending += !s.filters.empty();
        EXPECT_EQ(pending, want[page - 1].pending) << page;
        int redone = 0;
        // The callback has to run f, which does the decoding through the reader; counting the
        // calls shows how often that was needed.
        const std::string joined = join_page_content(parts.value(), [&](const std::function<void()>& f) {
            ++redone;
            f();
        });
        EXPECT_EQ(joined, one_step.value()) << page;
        EXPECT_EQ(redone, want[page - 1].redone) << page;
    }
    // Fixed text as well, since two readings that are wrong in the same way would still agree
    // above.
    EXPECT_EQ(page_content(doc, 1).value(), "BT (a) Tj ET\nBT (b) Tj ET\nBT (a) Tj ET");
    // The two parts are 13 bytes each with their line feed, hence 26; what the damaged chain
    // leaves after them is not pinned here.
    EXPECT_EQ(page_content(doc, 5).value().substr(0, 26), "BT (h) Tj ET\nBT (r) Tj ET\n");
    EXPECT_FALSE(read_page_content(doc, 7).ok());
}

TEST(Forms, CorpusPageWithNestedForms) {
    const std::string dir = murvo::test::corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    auto doc = pdf::Document::load_file(dir + "/real/pdfjs_issue19971.pdf");
    ASSERT_TRUE(doc.ok());
    auto walk = walk_forms(doc.value(), 1);
    ASSERT_TRUE(walk.ok());
    auto fonts = load_page_fonts(doc.value(), 1, walk.value());
    ASSERT_TRUE(fonts.ok());
    // Fonts three forms deep get the full chain of names.
    bool deep = false;
    for (const auto& r : fonts.value()) deep = deep || r.summary.key == "Xf1/Xi6/Xf14/F4";
    EXPECT_TRUE(deep);
    auto table = form_table(walk.value());
    // The table must neither drop nor add a form, whatever its content or matrix looks like.
    EXPECT_EQ(table.size(), walk.value().size());
    for (const auto& f : table) EXPECT_FALSE(f.name.empty());
}
