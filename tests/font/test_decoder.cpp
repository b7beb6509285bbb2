// The font decoder: its order of answers, the /ToUnicode distrust check,
// separator fixes, widths and has_unicode_source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// A TrueType program whose cmap sends each code point to its glyph.
std::string program(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& code_to_gid,
                    const std::vector<Outline>& outlines = {}) {
    std::vector<Group12> groups;
    for (auto [code, gid] : code_to_gid) groups.push_back({code, code, gid});
    std::map<std::string, std::string> tables;
    if (!outlines.empty()) tables = outline_tables(outlines);
    tables["cmap"] = cmap_table({{3, 10, cmap_format12(groups)}});
    return sfnt(tables);
}

// A ToUnicode CMap from (code, UTF-16BE hex) pairs.
std::string to_unicode(const std::vector<std::pair<std::uint32_t, std::string>>& entries) {
    std::string s = "begincmap\nbeginbfchar\n";
    char buf[32];
    for (auto& [code, hex] : entries) {
        std::snprintf(buf, sizeof buf, "<%04X> <", code);
        s += buf + hex + ">\n";
    }
    return s + "endbfchar\nendcmap\n";
}

std::string hex4(char32_t c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(c));
    return buf;
}

FontRecord type0(const std::string& key = "F1") {
    FontRecord r;
    r.summary = {key, "Type0"};
    r.is_type0 = true;
    return r;
}

FontRecord simple(const std::string& key = "F1") {
    FontRecord r;
    r.summary = {key, "TrueType"};
    return r;
}

// A Type0 record in which code i (from 1) has the ToUnicode text tu[i-1]
// ("-" for none) and draws a glyph that the embedded program maps to
// u[i-1]; glyphs are shared through /CIDToGIDMap as real subsets do.
struct Glyph {
    std::string tu;
    char32_t u;
};
FontRecord with_glyphs(const std::vector<Glyph>& glyphs) {
    FontRecord r = type0();
    std::map<char32_t, std::uint32_t> gid_of;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap;
    std::vector<std::pair<std::uint32_t, std::string>> tu;
    std::string cid_to_gid(2, '\0');  // code 0: no glyph
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        auto [it, fresh] = gid_of.emplace(g.u, std::uint32_t(gid_of.size() + 1));
        if (fresh) cmap.push_back({g.u, it->second});
        put16(cid_to_gid, it->second);
        if (g.tu != "-") tu.push_back({std::uint32_t(i + 1), g.tu});
    }
    r.font_file2 = program(cmap);
    r.cid_to_gid = cid_to_gid;
    r.to_unicode = to_unicode(tu);
    return r;
}

std::vector<Glyph> repeat(std::size_t n, char32_t t, char32_t u) { return std::vector<Glyph>(n, {hex4(t), u}); }
std::vector<Glyph> operator+(std::vector<Glyph> a, const std::vector<Glyph>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ToUnicode says beh where the font program says teh: the program wins,
// except where its character is a bracket; kaf/heh/yeh variants and
// matching ligatures keep the ToUnicode text.
TEST(Decoder, DistrustedMapDecodesThroughTheProgram) {
    FontDecoder d = build_decoder(with_glyphs(repeat(10, 0x0628, 0x062A) + std::vector<Glyph>{
        {"0029", '('},            // 11: bracket in the program
        {"06CC", 0x064A},         // 12: Farsi yeh over Arabic yeh
        {"06440627", 0xFEFB},     // 13: lam-alef as two letters
        {"06280628", 0xFEFC},     // 14: unrelated letters for the ligature
        {"-", 0x0633},            // 15: no ToUnicode text
        {"", 0x0634},             // 16: an empty one
        {"06A9", 0x0643},         // 17: keheh over kaf
        {"06A906270627", 0xFEFB}, // 18: lengths differ
    }));
    ASSERT_TRUE(d.distrust_to_unicode);
    const struct {
        std::uint32_t code;
        std::optional<std::u32string> want;
    } cases[] = {
        {1, U"\u062A"},        {10, U"\u062A"},  {11, U")"},      {12, U"\u06CC"},
        {13, U"\u0644\u0627"}, {14, U"\uFEFC"},  {15, U"\u0633"}, {16, U"\u0634"},
        {17, U"\u06A9"},       {18, U"\uFEFB"},  {19, std::nullopt}, {0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(d, c.code), c.want) << c.code;
}

// Some producers map the letter glyph of a letter-and-mark cluster to an
// empty text: the program's cmap names the letter. A map that gives one
// glyph several letters empties the cluster's other glyphs on purpose, and
// they stay empty.
TEST(Decoder, EmptyTextsReadFromTheProgramUnlessTheMapHoldsClusters) {
    const std::vector<Glyph> lost = {
        {"0628", 0x0628},  // 1
        {"", 0xFE87},      // 2: alef with hamza below, isolated, emptied
        {"0650", 0x0650},  // 3: its kasra
        {"", 0x0651},      // 4: an emptied mark stays empty
    };
    FontDecoder d = build_decoder(with_glyphs(lost));
    ASSERT_FALSE(d.distrust_to_unicode);
    EXPECT_EQ(decode(d, 1), U"\u0628");
    EXPECT_EQ(decode(d, 2), U"\uFE87");
    EXPECT_EQ(decode(d, 4), U"");
    // A glyph the program does not know either: its text is lost, and the
    // code counts as unresolved.
    d.gid_to_unicode.erase(2);
    EXPECT_EQ(decode(d, 2), std::nullopt);

    std::vector<Glyph> clusters = lost;
    clusters.push_back({"062D064E0628064A", 0x062D});  // 5: a whole cluster on one glyph
    FontDecoder e = build_decoder(with_glyphs(clusters));
    EXPECT_EQ(decode(e, 2), U"");
    EXPECT_EQ(decode(e, 5), U"\u062D\u064E\u0628\u064A");
}

// A map text whose second UTF-16 unit lost its high byte to the low byte of
// the one before: taken back into the Arabic block when that gives a letter
// or mark; a foreign character after an Arabic one that cannot be taken
// back becomes U+FFFD (counted as doubtful); other texts are left alone.
TEST(Decoder, DamagedSecondCharacterOfAMapText) {
    FontRecord r = type0();
    r.to_unicode = to_unicode({
        {1, "0623234E"},      // alef-hamza + fatha damaged to U+234E
        {2, "06252550"},      // alef-hamza-below + kasra damaged to U+2550
        {3, "064E4E51"},      // fatha + shadda damaged to U+4E51
        {4, "06442500"},      // box drawing that gives nothing Arabic back
        {5, "0644065000410042"},  // Latin after Arabic: left alone
        {6, "4E2D6587"},      // CJK text: left alone
    });
    FontDecoder d = build_decoder(r);
    EXPECT_EQ(decode(d, 1), U"\u0623\u064E");
    EXPECT_EQ(decode(d, 2), U"\u0625\u0650");
    EXPECT_EQ(decode(d, 3), U"\u064E\u0651");
    EXPECT_EQ(decode(d, 4), U"\u0644\uFFFD");
    EXPECT_EQ(decode(d, 5), U"\u0644\u0650AB");
    EXPECT_EQ(decode(d, 6), U"\u4E2D\u6587");
}

// A font builds its letters with hamza as composites of the bare letter and
// a hamza glyph. A composite that neither the program nor the map names
// (the ligature form of alef with its hamza, mapped to an empty text) is
// read from its components: the letter component named, and a mark
// component that a named composite shows to add hamza above or below.
TEST(Decoder, UnnamedCompositeOfALetterAndALearntMark) {
    // Glyphs: 1 alef, 2 hamza above, 3 hamza below, 4 U+0623 = 1 + 2,
    // 5 U+0625 = 3 + 1 (mark first), 6 ligature alef (only the map names
    // it), 7 = 6 + 2, 8 = 6 + 3, 9 an unknown mark, 10 = 6 + 9, 11 waw,
    // 12 = 11 + 2 (U+0624 when named), 13 another mark that two composites
    // teach differently, 14 U+0623 = 1 + 13, 15 U+0625 = 1 + 13, 16 = 6 + 13.
    const std::vector<Outline> outlines = {
        {1, 0, 0, 500, 700}, {1, 0, 0, 100, 700}, {1, 0, 700, 100, 800}, {1, 0, -200, 100, -100},
        {-1, 0, 0, 100, 800, {1, 2}}, {-1, 0, -200, 100, 700, {3, 1}}, {1, 0, 0, 100, 700},
        {-1, 0, 0, 100, 800, {6, 2}}, {-1, 0, -200, 100, 700, {6, 3}}, {1, 0, 700, 100, 800},
        {-1, 0, 0, 100, 800, {6, 9}}, {1, 0, 0, 300, 400}, {-1, 0, 0, 300, 800, {11, 2}},
        {1, 0, 700, 100, 800}, {-1, 0, 0, 100, 800, {1, 13}}, {-1, 0, 0, 100, 800, {1, 13}},
        {-1, 0, 0, 100, 800, {6, 13}},
    };
    FontRecord r = type0();
    r.font_file2 = program({{0x0627, 1}, {0x0623, 4}, {0x0625, 5}, {0x0648, 11}, {0xFE83, 14}, {0xFE87, 15}},
                           outlines);
    r.to_unicode = to_unicode({{1, "0627"}, {4, ""}, {6, "0627"}, {7, ""}, {8, ""}, {10, ""}, {12, ""},
                               {16, ""}});
    const FontDecoder d = build_decoder(r);
    const struct {
        std::uint32_t code;
        std::optional<std::u32string> want;
    } cases[] = {
        {4, U"\u0623"},         // named by the program
        {7, U"\u0623"},         // ligature alef + hamza above
        {8, U"\u0625"},         // ligature alef + hamza below (taught with the mark first)
        {10, std::nullopt},     // a mark nothing teaches: still unresolved
        {12, U"\u0624"},        // waw + hamza above
        {16, std::nullopt},     // a mark taught two ways teaches nothing
    };
    for (const auto& c : cases) EXPECT_EQ(decode(d, c.code), c.want) << c.code;

    // The same glyphs reached through /CIDToGIDMap (codes 1..3 draw glyphs
    // 6, 7, 2); a map text for the composite is kept.
    FontRecord mapped = r;
    mapped.cid_to_gid = std::string("\0\0\0\6\0\7\0\2\0\x04", 10);
    mapped.to_unicode = to_unicode({{1, "0627"}, {2, ""}, {4, "0627064E"}});
    const FontDecoder m = build_decoder(mapped);
    EXPECT_EQ(decode(m, 2), U"\u0623");
    EXPECT_EQ(decode(m, 4), U"\u0627\u064E");
}

// A simple TrueType font whose map lost some codes (a rewritten file keeps
// one text per glyph and drops the rest): a zero-width code is read as the
// vowel mark whose known glyph it looks like, on its side of the baseline;
// a low stroke reaching past its advance on both sides as a tatweel; codes
// that look like nothing known stay unresolved.
TEST(Decoder, UnresolvedCodesReadFromTheirShapes) {
    auto bar = [](int x, int y, int w, int h) {  // a slanted bar, as fatha and kasra are drawn
        return Polygon{{x, y}, {x + w, y + h * 2 / 3}, {x + w, y + h}, {x, y + h / 3}};
    };
    auto box = [](int x0, int y0, int x1, int y1) { return Polygon{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; };
    auto ring = [&](int x0, int y0, int x1, int y1, int t) {  // outer box, inner box wound the other way
        Polygon inner = box(x0 + t, y0 + t, x1 - t, y1 - t);
        std::reverse(inner.begin(), inner.end());
        return std::vector<Polygon>{box(x0, y0, x1, y1), inner};
    };
    const Polygon plus = {{40, 800}, {60, 800}, {60, 840}, {100, 840}, {100, 860}, {60, 860},
                          {60, 900}, {40, 900}, {40, 860}, {0, 860},   {0, 840},   {40, 840}};
    const std::vector<Outline> outlines = {
        {1, 0, 0, 500, 700},
        polygon_outline({bar(100, 800, 250, 200)}),     // 1: fatha
        polygon_outline(ring(100, 800, 300, 1000, 50)),  // 2: damma (a ring here)
        polygon_outline({bar(100, -300, 250, 200)}),    // 3: kasra: the fatha's shape, below
        polygon_outline({box(0, 0, 500, 600)}),         // 4: beh
        polygon_outline({bar(-90, 980, 210, 130)}),     // 5: a smaller fatha over a shadda
        polygon_outline({bar(-110, -400, 240, 170)}),   // 6: a kasra under a hamza
        polygon_outline({plus}),                        // 7: like no known mark
        polygon_outline({box(-35, -3, 128, 94)}),       // 8: a joining stroke (advance 92)
        polygon_outline({box(20, 0, 180, 150)}),        // 9: a dot inside its advance
        polygon_outline({box(-35, 200, 128, 297)}),     // 10: a stroke above the baseline
        polygon_outline(ring(-80, 950, 100, 1150, 45)),  // 11: a smaller damma
        polygon_outline({bar(100, -300, 250, 90), bar(100, -150, 250, 90)}),  // 12: kasratan
    };
    FontRecord r = simple();
    r.symbolic = true;
    r.simple_font_file2 = sfnt([&] {
        auto t = outline_tables(outlines);
        t["cmap"] = cmap_table({{1, 0, cmap_format6(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}});
        return t;
    }());
    r.to_unicode = "beginbfchar <01> <064E> <02> <064F> <03> <0650> <04> <0628> <0C> <064D> endbfchar";
    r.first_char = 1;
    r.widths = {0, 0, 0, 500, 0, 0, 0, 92, 200, 92, 0, 0};
    const FontDecoder d = build_decoder(r);
    const struct {
        std::uint32_t code;
        std::optional<std::u32string> want;
    } cases[] = {
        {5, U"\u064E"}, {6, U"\u0650"}, {7, std::nullopt}, {8, U"\u0640"},
        {9, std::nullopt}, {10, std::nullopt}, {11, U"\u064F"}, {13, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(d, c.code), c.want) << c.code;

    // Nothing is guessed from a single known mark on the glyph's side of the
    // baseline: with the kasra unknown, the kasra-shaped glyph under the
    // baseline is compared with the kasratan alone, and stays unresolved.
    FontRecord no_kasra = r;
    no_kasra.to_unicode = "beginbfchar <01> <064E> <02> <064F> <04> <0628> <0C> <064D> endbfchar";
    EXPECT_EQ(decode(build_decoder(no_kasra), 6), std::nullopt);
    EXPECT_EQ(decode(build_decoder(no_kasra), 5), U"\u064E");
}

TEST(Decoder, DistrustDecision) {
    const auto same = repeat(27, 0x0627, 0x0627);
    const struct {
        const char* what;
        std::vector<Glyph> glyphs;
        bool want;
    } cases[] = {
        {"fewer than eight compared", repeat(7, 0x0628, 0x062A), false},
        {"eight, all disagreeing", repeat(8, 0x0628, 0x062A), true},
        {"a third exactly is not more", repeat(3, 'x', 0x062A) + repeat(6, 0x0627, 0x0627), false},
        {"just over a third", repeat(4, 'x', 0x062A) + repeat(7, 0x0627, 0x0627), true},
        {"presentation forms are equivalent", repeat(20, 0xFE91, 0x0628), false},
        {"letter classes agree", repeat(10, 0x06CC, 0x064A) + repeat(10, 0x06A9, 0xFEDB), false},
        {"digits of one value agree", repeat(5, '3', 0x0663) + repeat(5, 0x06F7, '7'), false},
        {"separators agree", repeat(5, 0x066B, '.') + repeat(5, ',', 0x066C), false},
        {"serious: white space for a letter", repeat(3, ' ', 0x0628) + same, true},
        {"serious: no-break space for a letter", repeat(3, 0x00A0, 0x0628) + same, true},
        {"serious: another base letter", repeat(3, 0x0645, 0xFE91) + same, true},
        {"two serious are not enough", repeat(2, ' ', 0x0628) + same, false},
        // Digits are compared as letters are.
        {"serious: digits of another value", repeat(3, 0x06F9, 0x06F5) + same, true},
        {"serious: an ASCII digit of another value", repeat(3, '9', 0x06F5) + same, true},
        {"serious: a letter for a digit", repeat(3, 0x0628, 0x0665) + same, true},
        {"serious: white space for a digit", repeat(3, ' ', '5') + same, true},
        {"two wrong digits are not enough", repeat(2, 0x06F9, 0x06F5) + same, false},
        {"a symbol for a letter is not serious", repeat(5, 'x', 0x0628) + same, false},
        {"brackets are not compared", repeat(6, ')', '(') + repeat(7, 0x0627, 0x0627), false},
        {"several characters are not compared", std::vector<Glyph>(9, {"06280628", 0x062A}), false},
        {"codes without ToUnicode are not compared", std::vector<Glyph>(9, {"-", 0x062A}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(build_decoder(with_glyphs(c.glyphs)).distrust_to_unicode, c.want) << c.what;

    // Without /CIDToGIDMap the program's glyph ids are the codes.
    FontRecord identity = type0();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap;
    std::vector<std::pair<std::uint32_t, std::string>> tu;
    for (std::uint32_t g = 1; g <= 8; ++g) {
        cmap.push_back({0x0630 + g, g});
        tu.push_back({g, hex4(0x0620 + g)});
    }
    identity.font_file2 = program(cmap);
    identity.to_unicode = to_unicode(tu);
    FontDecoder d = build_decoder(identity);
    EXPECT_TRUE(d.distrust_to_unicode);
    EXPECT_EQ(decode(d, 3), U"\u0633");
}

TEST(Decoder, TatweelAlwaysFromTheProgram) {
    // Glyph 2 is the tatweel, glyph 3 a stretched twin without a cmap entry.
    const std::vector<Outline> outlines = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 500, 700}, {1, 0, -40, 300, 80}, {1, 0, -40, 900, 80}};
    FontRecord r = type0();
    r.font_file2 = program({{0x0627, 1}, {0x0640, 2}}, outlines);
    r.to_unicode = to_unicode({{1, "0627"}, {2, "0020"}, {3, "0041"}});
    FontDecoder d = build_decoder(r);
    EXPECT_FALSE(d.distrust_to_unicode);
    EXPECT_EQ(decode(d, 1), U"\u0627");
    EXPECT_EQ(decode(d, 2), U"\u0640");
    EXPECT_EQ(decode(d, 3), U"\u0640");
}

TEST(Decoder, OrderOfAnswers) {
    // A simple font with every source: ToUnicode, then the encoding, then
    // nothing else applies (a simple font has no TrueType map of its own).
    FontRecord s = simple();
    s.to_unicode = to_unicode({{0x41, "0628"}});
    s.base_encoding = "WinAnsiEncoding";
    s.differences = {{0x42, "alefarabic"}, {0x43, "nosuchname"}};
    FontDecoder d = build_decoder(s);
    EXPECT_EQ(decode(d, 0x41), U"\u0628");  // ToUnicode first
    EXPECT_EQ(decode(d, 0x42), U"\u0627");  // then /Differences
    EXPECT_EQ(decode(d, 0x43), std::nullopt);  // a name that does not convert
    EXPECT_EQ(decode(d, 0x44), U"D");       // then the base encoding
    EXPECT_EQ(decode(d, 0x81), std::nullopt);
    EXPECT_EQ(decode(d, 0x141), std::nullopt);

    // A Type0 font: ToUnicode first, then the program's character.
    FontRecord t = type0();
    t.font_file2 = program({{0x0627, 1}, {0x0628, 2}, {0x0629, 3}});
    t.to_unicode = to_unicode({{1, "0041"}});
    std::string map;
    for (std::uint32_t gid : {0u, 1u, 2u, 0u}) put16(map, gid);
    t.cid_to_gid = map + "\x03";  // a trailing odd byte is ignored
    FontDecoder c = build_decoder(t);
    ASSERT_TRUE(c.cid_to_gid);
    EXPECT_EQ(c.cid_to_gid->size(), 4u);
    EXPECT_EQ(decode(c, 1), U"A");
    EXPECT_EQ(decode(c, 2), U"\u0628");
    EXPECT_EQ(decode(c, 3), std::nullopt);  // map entry 0: no glyph
    EXPECT_EQ(decode(c, 4), std::nullopt);  // outside the map
    EXPECT_EQ(decode(c, 0x10002), std::nullopt);

    // A ToUnicode text of noncharacters names nothing: the next source answers.
    FontRecord n = type0();
    n.font_file2 = program({{0x0627, 1}});
    n.to_unicode = to_unicode({{1, "FFFF"}, {2, "FFFF"}, {3, "FDD0FFFE"}, {4, "0041FFFF"}});
    std::string ids;
    for (std::uint32_t gid : {0u, 1u, 0u, 0u, 0u}) put16(ids, gid);
    n.cid_to_gid = ids;
    FontDecoder nc = build_decoder(n);
    EXPECT_EQ(decode(nc, 1), U"\u0627");       // the program's character
    EXPECT_EQ(decode(nc, 2), std::nullopt);     // nothing else: unresolved
    EXPECT_EQ(decode(nc, 3), std::nullopt);
    EXPECT_EQ(decode(nc, 4), U"A\uFFFF");      // a real character keeps the text
}

TEST(Decoder, SeparatorFixes) {
    const struct {
        const char* what;
        std::string tu;       // ToUnicode text of code 0x2C
        const char* glyph;    // /Differences name of code 0x2C
        std::u32string want;
    } cases[] = {
        {"comma named Arabic decimal separator", "002C", "uni066B", U"\u066B"},
        {"full stop named Arabic comma", "002E", "commaarabic", U"\u060C"},
        {"agreeing names change nothing", "002C", "comma", U","},
        {"a letter name is no separator", "002C", "alefarabic", U","},
        {"ToUnicode not a separator", "0041", "uni066B", U"A"},
        {"ToUnicode of two characters", "002C002C", "uni066B", U",,"},
    };
    for (const auto& c : cases) {
        FontRecord s = simple();
        s.to_unicode = to_unicode({{0x2C, c.tu}});
        s.differences = {{0x2C, c.glyph}};
        FontDecoder d = build_decoder(s);
        EXPECT_EQ(decode(d, 0x2C), c.want) << c.what;
    }
    // The glyph name can come from the embedded CFF program's encoding.
    FontDecoder d;
    d.to_unicode = parse_cmap(to_unicode({{0x2C, "002C"}}));
    d.builtin_names = {{0x2C, "uni066B"}};
    d.separator_fixes = {};  // assembled by hand: no fixes, ToUnicode answers
    EXPECT_EQ(decode(d, 0x2C), U",");
}

TEST(Decoder, UnknownFontAndWidths) {
    FontDecoders none;
    EXPECT_EQ(decode(none, "F9", 65), std::nullopt);
    EXPECT_EQ(width_of(none, "F9", 65), 0.5);
    EXPECT_EQ(width_of(nullptr, 1), 0.5);

    FontRecord s = simple("S");
    s.first_char = 32;
    s.widths = {250, 500, 750};
    s.missing_width = 100;
    FontRecord c = type0("C");
    FontRecord w = type0("W");
    w.default_width = 900;
    w.width_ranges = {{10, 20, 300}, {15, 30, 400}, {1, 1, 500}, {40, 30, 1}};
    FontDecoders decoders = build_decoders({s, c, w});
    const struct {
        const char* key;
        std::uint32_t code;
        double want;
    } cases[] = {
        {"S", 31, 0.1}, {"S", 32, 0.25}, {"S", 34, 0.75}, {"S", 35, 0.1},
        {"C", 0, 1.0},  {"C", 0xFFFF, 1.0},
        {"W", 15, 0.3}, {"W", 21, 0.4}, {"W", 1, 0.5}, {"W", 35, 0.9}, {"W", 9, 0.9},
    };
    for (const auto& k : cases) EXPECT_DOUBLE_EQ(width_of(decoders, k.key, k.code), k.want) << k.key << k.code;
}

// The index over /W ranges answers as the ranges taken in order would.
TEST(Decoder, WidthIndexMatchesOrderedScan) {
    std::mt19937 rng(11);
    for (int round = 0; round < 100; ++round) {
        FontRecord r = type0();
        for (int i = 0; i < 1 + int(rng() % 20); ++i) {
            std::uint32_t a = rng() % 200, b = a + rng() % 40;
            if (rng() % 8 == 0) std::swap(a, b);
            r.width_ranges.push_back({a, b, double(100 + i)});
        }
        FontDecoder d = build_decoder(r);
        FontDecoder plain = d;
        plain.width_index = {};
        for (std::uint32_t code = 0; code < 260; ++code)
            ASSERT_EQ(width_of(&d, code), width_of(&plain, code)) << round << " " << code;
    }
}

// The answers cached for simple fonts are the answers of the full chain.
TEST(Decoder, CachedAnswersMatchTheChain) {
    FontRecord s = simple();
    s.to_unicode = "beginbfrange <20> <7E> <0020> endbfrange beginbfchar <41> <0628> <2C> <002C> endbfchar";
    s.base_encoding = "MacRomanEncoding";
    s.differences = {{0x2C, "uni066B"}, {0x90, "lamarabic_alefarabic"}, {0xA0, "xyz"}};
    FontDecoder d = build_decoder(s);
    ASSERT_EQ(d.answers.size(), 256u);
    FontDecoder plain = d;
    plain.answers.clear();
    for (std::uint32_t code = 0; code < 300; ++code) EXPECT_EQ(decode(d, code), decode(plain, code)) << code;
    EXPECT_EQ(decode(d, 0x2C), U"\u066B");
    EXPECT_EQ(decode(d, 0x90), U"\u0644\u0627");
}

TEST(Decoder, HasUnicodeSource) {
    const struct {
        const char* what;
        FontRecord record;
        bool want;
    } cases[] = {
        {"nothing", simple(), false},
        {"ToUnicode", [] { auto r = simple(); r.to_unicode = "beginbfchar <01> <0041> endbfchar"; return r; }(), true},
        {"empty ToUnicode", [] { auto r = simple(); r.to_unicode = "junk"; return r; }(), false},
        {"base encoding", [] { auto r = simple(); r.base_encoding = "StandardEncoding"; return r; }(), true},
        {"unknown base", [] { auto r = simple(); r.base_encoding = "Custom"; return r; }(), false},
        {"differences", [] { auto r = simple(); r.differences = {{1, "x"}}; return r; }(), true},
        {"only a program", [] { auto r = type0(); r.font_file2 = program({{0x41, 1}}); return r; }(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_unicode_source(build_decoder(c.record)), c.want) << c.what;
}

TEST(Decoder, LaterRecordReplacesEarlier) {
    FontRecord a = simple("F1"), b = simple("F1");
    a.base_encoding = "WinAnsiEncoding";
    b.differences = {{65, "beharabic"}};
    FontDecoders d = build_decoders({a, b});
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(decode(d, "F1", 65), U"\u0628");
    EXPECT_EQ(decode(d, "F1", 66), std::nullopt);
}

namespace {

// The space width as the plain search reads it: code 32, then every
// candidate code gathered in one list and sorted.
double reference_space_width(const FontDecoder& d) {
    std::vector<std::uint32_t> codes{32};
    if (!d.is_type0)
        for (std::uint32_t code = 0; code < 256; ++code) codes.push_back(code);
    for (const auto& [code, text] : d.to_unicode.single)
        if (text == U" ") codes.push_back(code);
    for (const CMapRange& r : d.to_unicode.ranges)
        if ((!r.listed && r.base == U" ") || (r.listed && !r.texts.empty() && r.texts[0] == U" "))
            codes.push_back(r.low);
    std::sort(codes.begin() + 1, codes.end());
    for (std::uint32_t code : codes) {
        const auto t = decode(d, code);
        if (!t || *t != U" ") continue;
        const double w = width_of(&d, code);
        if (std::isfinite(w) && w > 0) return w;
    }
    return 0;
}

}  // namespace

// Fonts whose maps give " " to codes below, among and above the single
// bytes, singly and through ranges, with widths that are zero, negative or
// missing for some of them: the width found is that of the lowest code
// after 32 that decodes to a space with a width.
TEST(Decoder, SpaceWidthIsThatOfTheLowestSpaceCode) {
    std::mt19937 rng(12);
    const char* const texts[] = {"0020", "0020", "0041", "0627", "00200020", "3000"};
    for (int round = 0; round < 3000; ++round) {
        const bool composite = rng() % 3 == 0;
        FontRecord r = composite ? type0() : simple();
        const std::uint32_t top = composite ? 3000 : (rng() % 4 == 0 ? 600 : 256);
        std::string cmap = "begincmap\n";
        char buf[64];
        const int singles = int(rng() % 12);
        cmap += "beginbfchar\n";
        for (int k = 0; k < singles; ++k) {
            std::snprintf(buf, sizeof buf, "<%04X> <%s>\n", unsigned(rng() % top), texts[rng() % 6]);
            cmap += buf;
        }
        cmap += "endbfchar\nbeginbfrange\n";
        const int ranges = int(rng() % 5);
        for (int k = 0; k < ranges; ++k) {
            const unsigned low = unsigned(rng() % top), high = low + unsigned(rng() % 4);
            if (rng() % 2) {
                std::snprintf(buf, sizeof buf, "<%04X> <%04X> <%s>\n", low, high, texts[rng() % 6]);
            } else {
                std::snprintf(buf, sizeof buf, "<%04X> <%04X> [<%s> <0020>]\n", low, high, texts[rng() % 6]);
            }
            cmap += buf;
        }
        cmap += "endbfrange\nendcmap\n";
        if (rng() % 8) r.to_unicode = cmap;
        if (!composite && rng() % 3 == 0) r.base_encoding = "WinAnsiEncoding";
        auto width = [&]() -> double {
            switch (rng() % 6) {
                case 0: return 0;
                case 1: return -250;
                default: return double(100 + rng() % 900);
            }
        };
        if (composite) {
            r.default_width = rng() % 2 ? width() : 0;
            for (int k = 0; k < 6; ++k) {
                const std::uint32_t first = std::uint32_t(rng() % top);
                r.width_ranges.push_back({first, first + std::uint32_t(rng() % 50), width()});
            }
        } else {
            r.first_char = std::uint32_t(rng() % 40);
            for (std::uint32_t c = r.first_char; c < 256; ++c) r.widths.push_back(width());
            r.missing_width = rng() % 2 ? width() : 0;
        }
        const FontDecoder d = build_decoder(r);
        const double want = reference_space_width(d);
        ASSERT_EQ(font_space_width(d), want) << "round " << round << "\n" << cmap;
        ASSERT_EQ(d.space_width, want) << "round " << round;
    }
}
