// Glyph names as a second opinion on /ToUnicode: TrueType "post" format 2
// names, Type 1 /CharStrings with /Differences, and the readers of both.
#include <gtest/gtest.h>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// A "post" table of format 2 naming glyph i names[i] (glyph 0 .notdef).
std::string post_table(const std::vector<std::string>& names) {
    std::string t;
    put32(t, 0x00020000);
    for (int i = 0; i < 7; ++i) put32(t, 0);  // italic angle .. maxMemType1
    put16(t, std::uint32_t(names.size()));
    std::uint32_t next = 258;
    for (std::size_t g = 0; g < names.size(); ++g) put16(t, g == 0 ? 0 : next++);
    for (std::size_t g = 1; g < names.size(); ++g) {
        t.push_back(char(names[g].size()));
        t += names[g];
    }
    return t;
}

std::string to_unicode(const std::vector<std::pair<std::uint32_t, char32_t>>& entries, int bytes = 2) {
    std::string s = "begincmap\nbeginbfchar\n";
    char buf[40];
    for (auto [code, c] : entries) {
        std::snprintf(buf, sizeof buf, bytes == 2 ? "<%04X> <%04X>\n" : "<%02X> <%04X>\n", code, unsigned(c));
        s += buf;
    }
    return s + "endbfchar\nendcmap\n";
}

// Ten Arabic letters as the program names them (with the usual suffixes)
// and what they stand for.
const std::vector<std::string> names = {".notdef",       "uni0628",      "uni062A.init", "uni062B.medi",
                                        "beharabic.fina", "uni0645.isol", "u0646",        "uni0644",
                                        "uni0639.fina",  "uni0641",      "uni0642",      "lam_alef"};
const char32_t letters[] = {0, 0x0628, 0x062A, 0x062B, 0x0628, 0x0645, 0x0646, 0x0644, 0x0639, 0x0641, 0x0642};

// A composite font whose program has no cmap, only "post" names.
FontRecord named_type0(const std::vector<std::pair<std::uint32_t, char32_t>>& map) {
    FontRecord r;
    r.summary = {"F1", "Type0"};
    r.is_type0 = true;
    r.font_file2 = sfnt({{"post", post_table(names)}});
    r.to_unicode = to_unicode(map);
    return r;
}

// Encrypts with the eexec key, four leading bytes first.
std::string eexec(const std::string& plain) {
    std::uint32_t r = 55665;
    std::string out;
    for (unsigned char p : "\x01\x02\x03\x04" + plain) {
        const unsigned char c = p ^ (r >> 8);
        out.push_back(char(c));
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
    }
    return out;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

std::string type1_program(const std::vector<std::string>& glyphs, bool hexadecimal) {
    std::string charstrings = "/Private 1 dict dup begin /lenIV 4 def end\n/CharStrings " +
                              std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& g : glyphs) charstrings += "/" + g + " 5 RD \x0b\x1f/ x ND\n";  // binary bytes inside
    charstrings += "end\nend\nmark currentfile closefile\n";
    const std::string cipher = eexec(charstrings);
    return "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/Encoding StandardEncoding def\n"
           "currentfile eexec\n" +
           (hexadecimal ? hex(cipher) : cipher) + "\n";
}

}  // namespace

TEST(GlyphOpinion, PostNames) {
    const std::vector<std::string> read = truetype_post_names(sfnt({{"post", post_table(names)}}));
    ASSERT_EQ(read.size(), names.size());
    EXPECT_EQ(read[0], "");  // a standard Macintosh name: left unnamed
    EXPECT_EQ(read[2], "uni062A.init");
    EXPECT_EQ(read[11], "lam_alef");
    // Another format, a truncated table: no names.
    std::string v3 = post_table(names);
    v3[1] = 3;
    EXPECT_TRUE(truetype_post_names(sfnt({{"post", v3}})).empty());
    EXPECT_TRUE(truetype_post_names(sfnt({{"post", post_table(names).substr(0, 40)}})).empty());
}

TEST(GlyphOpinion, PostNamesJudgeTheMapOfAProgramWithoutCmap) {
    // Every letter one further along: the names say otherwise.
    std::vector<std::pair<std::uint32_t, char32_t>> wrong, right;
    for (std::uint32_t g = 1; g <= 10; ++g) {
        wrong.push_back({g, letters[g] + 1});
        right.push_back({g, letters[g]});
    }
    const FontDecoder d = build_decoder(named_type0(wrong));
    EXPECT_TRUE(d.distrust_to_unicode);
    for (std::uint32_t g = 1; g <= 10; ++g) EXPECT_EQ(decode(d, g), std::u32string(1, letters[g])) << g;
    // A ligature name is no single character: its code keeps the map's text.
    EXPECT_FALSE(d.gid_to_unicode.count(11));

    const FontDecoder ok = build_decoder(named_type0(right));
    EXPECT_FALSE(ok.distrust_to_unicode);
    // Three wrong letters among ten are serious enough; two are not.
    auto some_wrong = right;
    for (int i = 0; i < 3; ++i) some_wrong[i].second = 0x0635;
    EXPECT_TRUE(build_decoder(named_type0(some_wrong)).distrust_to_unicode);
    some_wrong[2] = right[2];
    EXPECT_FALSE(build_decoder(named_type0(some_wrong)).distrust_to_unicode);
}

// A name's joining-form suffix gives the presentation form the glyph draws.
TEST(GlyphOpinion, NamesGiveJoiningForms) {
    std::vector<std::pair<std::uint32_t, char32_t>> map;
    for (std::uint32_t g = 1; g <= 10; ++g) map.push_back({g, letters[g]});
    const FontDecoder d = build_decoder(named_type0(map));
    const std::pair<std::uint32_t, char32_t> cases[] = {
        {1, 0},       // uni0628: no suffix
        {2, 0xFE97},  // uni062A.init
        {3, 0xFE9C},  // uni062B.medi
        {4, 0xFE90},  // beharabic.fina
        {5, 0xFEE1},  // uni0645.isol
        {6, 0},       // u0646
        {8, 0xFECA},  // uni0639.fina
        {11, 0},      // lam_alef: no single letter
        {40, 0},      // no glyph
    };
    for (const auto& [code, form] : cases) EXPECT_EQ(named_form(d, code), form) << code;
    // The text stays the letter.
    EXPECT_EQ(decode(d, 2), U"\u062A");
}

TEST(GlyphOpinion, Type1CharStringsConfirmDifferencesNames) {
    const std::vector<std::string> glyphs = {".notdef", "uni0628", "uni062A", "uni062B", "uni062C", "uni062D",
                                             "uni062E", "uni062F", "uni0630", "uni0631"};
    for (bool hexadecimal : {false, true}) {
        const std::string program = type1_program(glyphs, hexadecimal);
        EXPECT_EQ(type1_charstring_names(program), glyphs) << hexadecimal;
        // Codes 65.. name the letters; the map gives each the letter before.
        FontRecord r;
        r.summary = {"F1", "Type1"};
        std::vector<std::pair<std::uint32_t, char32_t>> wrong;
        for (std::uint32_t i = 1; i < glyphs.size(); ++i) {
            r.differences.emplace_back(std::uint8_t(64 + i), glyphs[i]);
            wrong.push_back({64 + i, 0x0627 + (i == 1 ? 0 : i)});  // 0628 -> 0627, 062A -> 0629, ...
        }
        r.to_unicode = to_unicode(wrong, 1);
        r.font_file = program;
        const FontDecoder d = build_decoder(r);
        EXPECT_TRUE(d.distrust_to_unicode) << hexadecimal;
        EXPECT_EQ(decode(d, 65), U"\u0628");
        EXPECT_EQ(decode(d, 66), U"\u062A");
        // The same names without a program that holds them: no opinion.
        r.font_file = type1_program({".notdef", "a", "b"}, hexadecimal);
        EXPECT_FALSE(build_decoder(r).distrust_to_unicode) << hexadecimal;
        EXPECT_EQ(decode(build_decoder(r), 65), U"\u0627");
    }
}
