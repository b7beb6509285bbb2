// Built-in encodings and glyph names of embedded CFF programs.
#include <gtest/gtest.h>

#include <random>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// An INDEX of the given objects (offset size 1).
std::string cff_index(const std::vector<std::string>& objects) {
    std::string s;
    put16(s, std::uint32_t(objects.size()));
    if (objects.empty()) return s;
    s.push_back(1);
    std::uint32_t off = 1;
    s.push_back(char(off));
    for (auto& o : objects) {
        off += std::uint32_t(o.size());
        s.push_back(char(off));
    }
    for (auto& o : objects) s += o;
    return s;
}

// A DICT integer operand in the five-byte form.
std::string int5(std::int32_t v) {
    std::string s(1, char(29));
    put32(s, std::uint32_t(v));
    return s;
}

// A minimal name-keyed CFF: `glyphs` charstrings, the given charset and
// encoding bytes placed after the fixed part, and extra strings.
std::string cff_font(int glyphs, const std::string& charset, const std::string& encoding,
                     const std::vector<std::string>& strings, const std::string& extra_top = "") {
    const std::string header("\x01\x00\x04\x01", 4);
    const std::string names = cff_index({"Test"});
    const std::string string_index = cff_index(strings);
    const std::string gsubrs = cff_index({});
    const std::string charstrings = cff_index(std::vector<std::string>(std::size_t(glyphs), "\x0e"));
    // The top dict has a fixed size (three 5-byte operands + ops), so offsets can be computed.
    auto top_dict = [&](std::int32_t cs, std::int32_t ch, std::int32_t en) {
        std::string d = extra_top;
        d += int5(cs) + "\x11";
        d += int5(ch) + "\x0f";
        d += int5(en) + "\x10";
        return d;
    };
    const std::size_t top_size = cff_index({top_dict(0, 0, 0)}).size();
    const std::size_t base = header.size() + names.size() + top_size + string_index.size() + gsubrs.size();
    const std::int32_t cs_at = std::int32_t(base);
    // A one-byte charset or encoding stands for a predefined one (its id).
    const bool predefined_charset = charset.size() <= 1;
    const std::int32_t charset_at = predefined_charset ? (charset.empty() ? 0 : std::uint8_t(charset[0]))
                                                       : std::int32_t(base + charstrings.size());
    std::int32_t enc_at = std::int32_t(base + charstrings.size() + (predefined_charset ? 0 : charset.size()));
    if (encoding.size() == 1) enc_at = std::uint8_t(encoding[0]);
    std::string out = header + names + cff_index({top_dict(cs_at, charset_at, enc_at)}) + string_index +
                      gsubrs + charstrings + (predefined_charset ? std::string() : charset);
    if (encoding.size() > 1) out += encoding;
    return out;
}

std::map<std::uint8_t, std::string> sorted(const BuiltinNames& m) { return {m.begin(), m.end()}; }

}  // namespace

TEST(Cff, EncodingsAndCharsets) {
    // Charset format 0: glyph 1 -> "A" (sid 34), glyph 2 -> "alpha" (sid 391),
    // glyph 3 -> "one" (sid 18).
    std::string charset0("\x00\x00\x22\x01\x87\x00\x12", 7);
    // Charset format 1: glyphs 1..3 from sid 34 ("A", "B", "C").
    std::string charset1("\x01\x00\x22\x02", 4);
    // Charset format 2: the same with a two-byte count.
    std::string charset2("\x02\x00\x22\x00\x02", 5);
    // Encoding format 0: codes 65, 97, 49 for glyphs 1, 2, 3.
    std::string enc0("\x00\x03\x41\x61\x31", 5);
    // Encoding format 1: codes 65..67 for glyphs 1..3.
    std::string enc1("\x01\x01\x41\x02", 4);
    // Encoding format 0 with the supplement bit set: supplements are not read.
    std::string enc0s("\x80\x01\x41\x01\x42\x00\x22", 7);
    const struct {
        const char* what;
        std::string font;
        std::map<std::uint8_t, std::string> want;
    } cases[] = {
        {"format 0 / format 0", cff_font(4, charset0, enc0, {"alpha"}),
         {{65, "A"}, {97, "alpha"}, {49, "one"}}},
        {"format 1 charset, format 1 encoding", cff_font(4, charset1, enc1, {}),
         {{65, "A"}, {66, "B"}, {67, "C"}}},
        {"format 2 charset", cff_font(4, charset2, enc1, {}), {{65, "A"}, {66, "B"}, {67, "C"}}},
        {"ISO charset: glyph i is sid i", cff_font(4, "", enc1, {}),
         {{65, "space"}, {66, "exclam"}, {67, "quotedbl"}}},
        {"supplement bit ignored", cff_font(4, charset1, enc0s, {}), {{65, "A"}}},
        {"glyph beyond the charstrings dropped", cff_font(2, charset1, enc1, {}), {{65, "A"}}},
        {"string id beyond the String INDEX skipped", cff_font(4, charset0, enc0, {}),
         {{65, "A"}, {49, "one"}}},
        {"standard encoding gives nothing", cff_font(4, charset1, std::string(1, '\0'), {}), {}},
        {"expert encoding gives nothing", cff_font(4, charset1, std::string(1, '\1'), {}), {}},
        {"expert charset gives nothing", cff_font(4, std::string(1, '\1'), enc1, {}), {}},
        {"expert subset charset gives nothing", cff_font(4, std::string(1, '\2'), enc1, {}), {}},
        {"CID-keyed font gives nothing",
         cff_font(4, charset1, enc1, {}, int5(391) + int5(392) + int5(0) + std::string("\x0c\x1e", 2)), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(cff_builtin_names(c.font)), c.want) << c.what;
}

TEST(Cff, NotCffAtAll) {
    EXPECT_TRUE(cff_builtin_names("").empty());
    EXPECT_TRUE(cff_builtin_names("%!PS-AdobeFont-1.0: Foo").empty());  // a Type 1 program
    EXPECT_TRUE(cff_builtin_names(std::string("\x02\x00\x04\x01", 4)).empty());  // CFF2
}

// A real subset CFF program (a Type1C symbol font as a PDF producer wrote
// it): its custom encoding names glyphs through the String INDEX.
TEST(Cff, RealSubsetProgram) {
    const std::string bytes = read_file(std::string(MURVO_SOURCE_DIR) + "/tests/font/data/symbol_subset.cff");
    ASSERT_FALSE(bytes.empty());
    const std::map<std::uint8_t, std::string> want = {
        {97, "alpha"}, {98, "beta"}, {100, "delta"}, {103, "gamma"}, {112, "pi"}};
    EXPECT_EQ(sorted(cff_builtin_names(bytes)), want);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        BuiltinNames m = cff_builtin_names(std::string_view(bytes).substr(0, n));
        EXPECT_LE(m.size(), want.size());
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = bytes;
        for (int i = 0; i < 1 + int(rng() % 4); ++i) bad[rng() % bad.size()] = char(rng() & 0xFF);
        (void)cff_builtin_names(bad);
    }
}

TEST(Cff, CorpusProgram) {
    const std::string dir = corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    auto doc = pdf::Document::load_file(dir + "/broken/pdfjs_issue12399_reduced.pdf");
    ASSERT_TRUE(doc.ok());
    auto records = load_page_fonts(doc.value(), 1, {});
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.value().size(), 1u);
    const FontRecord& r = records.value()[0];
    ASSERT_TRUE(r.font_file3);
    BuiltinNames m = cff_builtin_names(*r.font_file3);
    EXPECT_EQ(m.size(), 58u);
    EXPECT_EQ(m.at(65), "A");
    EXPECT_EQ(m.at(39), "quotesingle");
    EXPECT_EQ(m.at(121), "y");
}
