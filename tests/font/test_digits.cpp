// Digits the page shows where /ToUnicode names ASCII digits, and the width
// of a font's word space.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// A TrueType program: a (3,10) cmap from code point to glyph (none when
// empty) and outline headers by glyph id (none when empty).
std::string program(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& code_to_gid,
                    const std::vector<Outline>& outlines = {}) {
    std::map<std::string, std::string> tables;
    if (!outlines.empty()) tables = outline_tables(outlines);
    if (!code_to_gid.empty()) {
        std::vector<Group12> groups;
        for (auto [code, gid] : code_to_gid) groups.push_back({code, code, gid});
        tables["cmap"] = cmap_table({{3, 10, cmap_format12(groups)}});
    }
    return sfnt(tables);
}

// A ToUnicode CMap from (code, text) pairs, BMP text only.
std::string to_unicode(const std::vector<std::pair<std::uint32_t, std::u32string>>& entries) {
    std::string s = "begincmap\nbeginbfchar\n";
    char buf[32];
    for (auto& [code, text] : entries) {
        std::snprintf(buf, sizeof buf, "<%04X> <", code);
        s += buf;
        for (char32_t c : text) {
            std::snprintf(buf, sizeof buf, "%04X", unsigned(c));
            s += buf;
        }
        s += ">\n";
    }
    return s + "endbfchar\nendcmap\n";
}

FontRecord type0(std::string program_bytes, const std::vector<std::pair<std::uint32_t, std::u32string>>& tu) {
    FontRecord r;
    r.summary = {"F1", "Type0"};
    r.is_type0 = true;
    r.font_file2 = std::move(program_bytes);
    r.to_unicode = to_unicode(tu);
    return r;
}

constexpr char32_t peh = 0x067E, beh = 0x0628;

}  // namespace

// Code k draws glyph k (no /CIDToGIDMap). The program's cmap names the
// digits the glyphs show; the map names ASCII digits.
TEST(ShownDigits, TheProgramsCmapNamesTheDigitShown) {
    const struct {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap;
        std::vector<std::pair<std::uint32_t, std::u32string>> tu;  // code 1 is the digit asked for
        std::u32string want;                                        // decode of code 1
    } cases[] = {
        {"a Persian font's digit serves all three; Persian text",
         {{0x32, 1}, {0x662, 1}, {0x6F2, 1}}, {{1, U"2"}, {2, std::u32string(1, peh)}}, U"\u06F2"},
        {"a Persian font's digit serves all three; Arabic text",
         {{0x32, 1}, {0x662, 1}, {0x6F2, 1}}, {{1, U"2"}, {2, std::u32string(1, beh)}}, U"\u0662"},
        {"only the Arabic-Indic digit", {{0x665, 1}}, {{1, U"5"}, {2, std::u32string(1, peh)}}, U"\u0665"},
        {"only the extended digit", {{0x6F5, 1}, {0x35, 3}}, {{1, U"5"}}, U"\u06F5"},
        {"an ASCII glyph stays ASCII", {{0x37, 1}, {0x667, 2}}, {{1, U"7"}, {2, U"7"}}, U"7"},
        {"a glyph of another value: the font is left alone", {{0x6F3, 1}, {0x6F4, 2}},
         {{1, U"2"}, {2, U"4"}}, U"2"},
        {"the map's text is not one digit", {{0x6F2, 1}}, {{1, U"22"}}, U"22"},
        {"the map names a letter", {{0x6F2, 1}}, {{1, std::u32string(1, beh)}}, std::u32string(1, beh)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FontDecoder d = build_decoder(type0(program(c.cmap), c.tu));
        EXPECT_EQ(decode(d, 1), c.want);
    }
    // The other glyphs of the "another value" font keep their text too.
    FontDecoder d = build_decoder(type0(program({{0x6F3, 1}, {0x6F4, 2}}), {{1, U"2"}, {2, U"4"}}));
    EXPECT_EQ(decode(d, 2), U"4");
}

TEST(ShownDigits, GlyphsReachedThroughTheCidToGidMap) {
    FontRecord r = type0(program({{0x31, 7}, {0x661, 7}, {0x6F1, 7}}), {{4, U"1"}, {5, std::u32string(1, peh)}});
    std::string map;
    for (std::uint32_t gid : {0u, 0u, 0u, 0u, 7u}) put16(map, gid);
    r.cid_to_gid = map;
    FontDecoder d = build_decoder(r);
    EXPECT_EQ(decode(d, 4), U"\u06F1");
}

// Programs without cmap or glyph names: the outline headers of the digits
// the map names. Glyph k + 1 draws digit k (code k + 1).
namespace {

// Arabic-Indic shapes: a small zero, a five with a hole, a one-stroke six
// and eight. ASCII shapes: a tall ring for zero, a one-stroke five, a six
// with a ring, an eight with two.
Outline arabic_shape(int digit) {
    switch (digit) {
        case 0: return {1, 100, 300, 400, 650};
        case 5: case 9: return {2, 50, 0, 450, 1100};
        default: return {1, 50, 0, 450, 1200};
    }
}
Outline ascii_shape(int digit) {
    switch (digit) {
        case 0: case 4: case 6: case 9: return {2, 50, 0, 450, 1200};
        case 8: return {3, 50, 0, 450, 1200};
        default: return {1, 50, 0, 450, 1200};
    }
}

std::u32string decode_digits(const std::vector<Outline>& shapes, const std::vector<int>& digits, char32_t letter) {
    std::vector<Outline> outlines{{0, 0, 0, 0, 0}};
    for (const Outline& o : shapes) outlines.push_back(o);
    std::vector<std::pair<std::uint32_t, std::u32string>> tu;
    for (int k : digits) tu.push_back({std::uint32_t(k + 1), std::u32string(1, char32_t(U'0' + k))});
    tu.push_back({20, std::u32string(1, letter)});
    FontDecoder d = build_decoder(type0(program({}, outlines), tu));
    std::u32string out;
    for (int k : digits) out += decode(d, std::uint32_t(k + 1)).value_or(U"?");
    return out;
}

}  // namespace

TEST(ShownDigits, OutlinesTellTheFamilyWhereNothingElseDoes) {
    std::vector<Outline> arabic, ascii, mixed;
    for (int k = 0; k < 10; ++k) {
        arabic.push_back(arabic_shape(k));
        ascii.push_back(ascii_shape(k));
        mixed.push_back(k == 8 ? ascii_shape(k) : arabic_shape(k));
    }
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(decode_digits(arabic, all, beh), U"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");
    EXPECT_EQ(decode_digits(arabic, all, peh), U"\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9");
    EXPECT_EQ(decode_digits(ascii, all, beh), U"0123456789");
    // One ASCII-shaped digit is enough to leave the font alone.
    EXPECT_EQ(decode_digits(mixed, all, beh), U"0123456789");
    // A subset with one telling digit (the zero of "2020") says too little.
    EXPECT_EQ(decode_digits(arabic, {0, 2}, beh), U"02");
    // Two telling digits ("2025") are enough.
    EXPECT_EQ(decode_digits(arabic, {0, 2, 5}, beh), U"\u0660\u0662\u0665");
}

// The width of the word space: code 32 of a simple font, else the first
// code /ToUnicode gives " " with a width.
TEST(FontSpaceWidth, FromTheCodeThatStandsForASpace) {
    FontRecord s;
    s.summary = {"F1", "TrueType"};
    s.base_encoding = "WinAnsiEncoding";
    s.first_char = 32;
    s.widths = {160, 500};
    EXPECT_DOUBLE_EQ(build_decoder(s).space_width, 0.16);

    const struct {
        const char* what;
        std::string to_unicode;
        std::vector<WidthRange> widths;
        double want;
    } cases[] = {
        {"the mapped space", "beginbfchar <0003> <0020> <0004> <0628> endbfchar", {{3, 3, 167}}, 0.167},
        {"a range's first code", "beginbfrange <0003> <0004> <0020> endbfrange", {{3, 3, 200}}, 0.2},
        {"a space of no width is passed over",
         "beginbfchar <0003> <0020> <0009> <0020> endbfchar", {{3, 3, 0}, {9, 9, 250}}, 0.25},
        {"no space at all", "beginbfchar <0004> <0628> endbfchar", {{4, 4, 300}}, 0.0},
        {"two spaces: the lower code", "beginbfchar <0005> <0020> <0003> <0020> endbfchar",
         {{3, 3, 180}, {5, 5, 400}}, 0.18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FontRecord r;
        r.summary = {"F2", "Type0"};
        r.is_type0 = true;
        r.to_unicode = c.to_unicode;
        r.width_ranges = c.widths;
        EXPECT_DOUBLE_EQ(build_decoder(r).space_width, c.want);
    }
}

// Persian text has no Arabic yeh: a Persian map's U+064A on a glyph that
// the program gives a Farsi yeh form (the initial and medial shapes are
// shared) reads as U+06CC.
TEST(PersianYeh, ArabicYehOfAPersianMapOnAFarsiYehGlyph) {
    const std::u32string arabic_yeh(1, 0x064A), farsi_yeh(1, 0x06CC);
    const struct {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap;  // glyph 1 draws code 1
        std::vector<std::pair<std::uint32_t, std::u32string>> more;  // the map's other entries
        std::u32string want;
    } cases[] = {
        {"Persian map, Farsi and Arabic initial forms", {{0xFBFE, 1}, {0xFEF3, 1}},
         {{2, std::u32string(1, peh)}, {3, farsi_yeh}}, farsi_yeh},
        {"medial form", {{0xFBFF, 1}}, {{2, std::u32string(1, peh)}, {3, farsi_yeh}}, farsi_yeh},
        {"an Arabic map", {{0xFBFE, 1}}, {{2, std::u32string(1, beh)}, {3, farsi_yeh}}, arabic_yeh},
        {"a map without Farsi yeh", {{0xFBFE, 1}}, {{2, std::u32string(1, peh)}}, arabic_yeh},
        {"the program gives the Arabic form only", {{0xFEF3, 1}},
         {{2, std::u32string(1, peh)}, {3, farsi_yeh}}, arabic_yeh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::uint32_t, std::u32string>> tu{{1, arabic_yeh}};
        tu.insert(tu.end(), c.more.begin(), c.more.end());
        FontDecoder d = build_decoder(type0(program(c.cmap), tu));
        EXPECT_EQ(decode(d, 1), c.want);
    }
}
