// Horizontal ink extents of glyphs from embedded TrueType programs, and the
// decoder's ink_extent() for simple and composite fonts.
#include <gtest/gtest.h>

#include <random>

#include "core/extract/unicode.hpp"
#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// Glyph 0 is .notdef; glyphs 1..3 have distinct extents.
const std::vector<Outline> three_glyphs = {
    {1, 0, 0, 500, 700}, {1, 100, -20, 200, 300}, {1, 300, 0, 400, 300}, {1, -600, 0, -500, 300},
};

std::string program_with(const std::vector<CmapRecord>& cmaps, const std::vector<Outline>& outlines = three_glyphs,
                         std::uint16_t units_per_em = 1000) {
    std::map<std::string, std::string> tables = outline_tables(outlines, units_per_em);
    if (!cmaps.empty()) tables["cmap"] = cmap_table(cmaps);
    return sfnt(tables);
}

// Extents as (x_min, x_max) pairs; empty ones as (1, 0).
std::vector<std::pair<int, int>> pairs(const GlyphInk& ink) {
    std::vector<std::pair<int, int>> out;
    for (const InkExtent& e : ink.extents) out.emplace_back(e.x_min, e.x_max);
    return out;
}

std::pair<int, int> at(const GlyphInk& ink, std::size_t i) {
    if (i >= ink.extents.size()) return {-9999, -9999};
    return {ink.extents[i].x_min, ink.extents[i].x_max};
}

constexpr std::pair<int, int> none{1, 0};

}  // namespace

TEST(Ink, ExtentsByGlyphId) {
    // .notdef never has ink; no contours, or xMin > xMax, gives none; a
    // composite glyph (negative contour count) keeps its header's extent.
    const std::vector<Outline> outlines = {
        {1, 0, 0, 500, 700},       {1, 128, -50, 379, 200}, {0, 10, 0, 20, 0},
        {-1, -300, 0, -100, 10},   {1, 50, 0, 10, 0},
    };
    GlyphInk ink = truetype_ink(program_with({}, outlines, 2048));
    EXPECT_EQ(ink.units_per_em, 2048u);
    const std::vector<std::pair<int, int>> want = {none, {128, 379}, none, {-300, -100}, none};
    EXPECT_EQ(pairs(ink), want);
}

TEST(Ink, UnitsPerEmAndMissingTables) {
    const struct {
        const char* what;
        std::string program;
        bool readable;
    } cases[] = {
        {"16 units", program_with({}, three_glyphs, 16), true},
        {"16384 units", program_with({}, three_glyphs, 16384), true},
        {"15 units", program_with({}, three_glyphs, 15), false},
        {"16385 units", program_with({}, three_glyphs, 16385), false},
        {"0 units", program_with({}, three_glyphs, 0), false},
        {"no glyf", [] {
             auto t = outline_tables(three_glyphs);
             t.erase("glyf");
             return sfnt(t);
         }(), false},
        {"no maxp", [] {
             auto t = outline_tables(three_glyphs);
             t.erase("maxp");
             return sfnt(t);
         }(), false},
        {"short head", [] {
             auto t = outline_tables(three_glyphs);
             t["head"].resize(51);
             return sfnt(t);
         }(), false},
        {"index-to-location format 2", [] {
             auto t = outline_tables(three_glyphs);
             t["head"][51] = 2;
             return sfnt(t);
         }(), false},
        {"empty", "", false},
        {"CFF flavoured", "OTTO", false},
    };
    for (const auto& c : cases) {
        GlyphInk ink = truetype_ink(c.program);
        EXPECT_EQ(!ink.extents.empty(), c.readable) << c.what;
        if (c.readable) {
            EXPECT_EQ(at(ink, 1), (std::pair<int, int>{100, 200})) << c.what;
        } else {
            EXPECT_EQ(ink.units_per_em, 0u) << c.what;
        }
    }
}

TEST(Ink, DamagedProgramsNeverReadOutside) {
    // A glyph count beyond what loca holds: the extra glyphs have no ink.
    auto t = outline_tables(three_glyphs);
    t["maxp"][4] = char(0xFF);
    t["maxp"][5] = char(0xFF);
    GlyphInk big = truetype_ink(sfnt(t));
    ASSERT_EQ(big.extents.size(), 65535u);
    EXPECT_EQ(at(big, 3), (std::pair<int, int>{-600, -500}));
    EXPECT_EQ(at(big, 4), none);
    EXPECT_EQ(at(big, 65534), none);

    // Every prefix, and random damage.
    const std::string good = program_with({{1, 0, cmap_format6(30, {1, 2, 3})}});
    std::array<char32_t, 256> unicode{};
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string_view cut = std::string_view(good).substr(0, n);
        EXPECT_LE(truetype_ink(cut).extents.size(), 65536u);
        EXPECT_LE(truetype_simple_ink(cut, true, unicode).extents.size(), 256u);
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        const int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = char(rng() & 0xFF);
        GlyphInk a = truetype_ink(bad);
        GlyphInk b = truetype_simple_ink(bad, round % 2 == 0, unicode);
        for (const GlyphInk* ink : {&a, &b})
            if (!ink->extents.empty()) {
                EXPECT_TRUE(ink->units_per_em >= 16 && ink->units_per_em <= 16384);
            }
    }
}

// Composites of exactly two components, in outline order; other glyphs,
// and component records cut short by the glyph's end, give none.
TEST(Ink, GlyphPairs) {
    const std::vector<Outline> outlines = {
        {1, 0, 0, 500, 700},           {1, 0, 0, 100, 700},          {1, 0, 700, 100, 800},
        {-1, 0, 0, 100, 800, {2, 1}},  {-1, 0, 0, 100, 800, {1}},    {-1, 0, 0, 100, 800, {1, 2, 1}},
        {-1, 0, 0, 100, 800, {1, 2}},
    };
    const GlyphPairs pairs = truetype_glyph_pairs(program_with({}, outlines));
    const GlyphPairs want = {{3, {2, 1}}, {6, {1, 2}}};
    EXPECT_EQ(pairs, want);

    // A glyph cut short after its first record, which says more follow:
    // the second would be read past the glyph's end.
    auto t = outline_tables({{1, 0, 0, 500, 700}, {-1, 0, 0, 100, 800, {1, 2}}, {1, 0, 0, 100, 700}});
    ASSERT_EQ(truetype_glyph_pairs(sfnt(t)).size(), 1u);
    t["loca"][2 * 4 + 3] = char(16 + 16);  // glyph 1: bytes 16..31, header and one record
    EXPECT_TRUE(truetype_glyph_pairs(sfnt(t)).empty());

    const std::string good = program_with({}, outlines);
    for (std::size_t n = 0; n < good.size(); ++n) truetype_glyph_pairs(std::string_view(good).substr(0, n));
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = good;
        for (int i = 0; i < 1 + int(rng() % 6); ++i) bad[rng() % bad.size()] = char(rng() & 0xFF);
        for (const auto& [g, parts] : truetype_glyph_pairs(bad)) EXPECT_NE(g, 0);
    }
}

// Pictures of outlines: a box fills every cell whatever its size; a
// composite is the picture of its components where they are placed; a glyph
// without outline, or a program without outlines, has none. Damaged
// programs and composites that refer to each other over and over end
// without reading outside the data.
TEST(Ink, GlyphPictures) {
    const Polygon box = {{0, 0}, {400, 0}, {400, 200}, {0, 200}};
    const Polygon small = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    const Polygon corner = {{0, 0}, {100, 0}, {0, 100}};  // a triangle: half the cells
    std::vector<Outline> outlines = {
        {1, 0, 0, 500, 700}, polygon_outline({box}), polygon_outline({small}), polygon_outline({corner}),
        {0, 0, 0, 0, 0}, {-1, 0, 0, 400, 200, {1, 2}}, {-1, 0, 0, 100, 100, {3}},
    };
    const std::string program = program_with({}, outlines);
    const auto pics = truetype_pictures(program, {1, 2, 3, 4, 5, 6, 0, 200});
    ASSERT_EQ(pics.size(), 8u);
    for (int i : {0, 1, 2, 4, 5}) ASSERT_TRUE(pics[std::size_t(i)].ok) << i;
    for (int i : {3, 6, 7}) EXPECT_FALSE(pics[std::size_t(i)].ok) << i;
    for (std::uint16_t row : pics[0].rows) EXPECT_EQ(row, 0xFFFF);
    EXPECT_DOUBLE_EQ(likeness(pics[0], pics[1]), 1.0);  // the same box, smaller
    EXPECT_FLOAT_EQ(pics[0].y_max, 0.2f);  // in ems
    EXPECT_DOUBLE_EQ(likeness(pics[0], pics[4]), 1.0);  // box and small box inside it: still a full box
    EXPECT_DOUBLE_EQ(likeness(pics[2], pics[5]), 1.0);  // a composite of one triangle
    const double half = likeness(pics[0], pics[2]);
    EXPECT_GT(half, 0.4);
    EXPECT_LT(half, 0.65);
    EXPECT_EQ(likeness(pics[0], pics[3]), 0.0);

    // Composites that each use the one before it many times over.
    std::vector<Outline> deep = {{1, 0, 0, 500, 700}, polygon_outline({box})};
    for (std::uint16_t g = 2; g < 8; ++g) deep.push_back({-1, 0, 0, 400, 200, std::vector<std::uint16_t>(60, g - 1)});
    const auto nested = truetype_pictures(program_with({}, deep), {7, 3});
    EXPECT_FALSE(nested[0].ok);  // past the nesting and work limits
    EXPECT_TRUE(nested[1].ok);

    std::mt19937 rng(17);
    std::vector<std::uint16_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    for (std::size_t n = 0; n < program.size(); ++n) truetype_pictures(std::string_view(program).substr(0, n), all);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = program;
        for (int i = 0; i < 1 + int(rng() % 6); ++i) bad[rng() % bad.size()] = char(rng() & 0xFF);
        for (const GlyphPicture& p : truetype_pictures(bad, all))
            if (p.ok) {
                EXPECT_LE(p.x_min, p.x_max);
            }
    }
}

// The glyph a simple font's code paints: the symbolic subtables by code,
// the Unicode subtable by the code's character, in the order the font's
// Symbolic flag asks for.
TEST(Ink, SimpleFontGlyphs) {
    std::array<char32_t, 256> unicode{};
    unicode[0x41] = U'A';
    unicode[0x42] = U'\u064E';
    const std::pair<int, int> g1{100, 200}, g2{300, 400}, g3{-600, -500};
    const std::string f6 = cmap_format6(0x41, {1, 2});
    const std::string f0 = cmap_format0({{0x41, 2}, {0x42, 1}});
    const std::string f4_symbol = cmap_format4({{0xF041, 0xF041, std::int16_t(3 - 0xF041), {}},
                                                {0xF042, 0xF042, std::int16_t(1 - 0xF042), {}}});
    const std::string f4_code = cmap_format4({{0x41, 0x41, 0, {3}}});
    const std::string f4_unicode = cmap_format4({{0x41, 0x41, std::int16_t(3 - 0x41), {}},
                                                 {0x064E, 0x064E, std::int16_t(2 - 0x064E), {}}});
    const struct {
        const char* what;
        std::vector<CmapRecord> cmaps;
        bool symbolic;
        std::pair<int, int> a, b;  // codes 0x41 and 0x42
    } cases[] = {
        {"(1,0) format 6", {{1, 0, f6}}, true, g1, g2},
        {"(1,0) format 0", {{1, 0, f0}}, true, g2, g1},
        {"(3,0) at 0xF000 + code", {{3, 0, f4_symbol}}, true, g3, g1},
        {"(3,0) at the code, through the glyph array", {{3, 0, f4_code}}, true, g3, none},
        {"(3,0) before (1,0)", {{1, 0, f6}, {3, 0, f4_code}}, true, g3, g2},
        {"(3,1) by character", {{3, 1, f4_unicode}}, false, g3, g2},
        {"platform 0 when there is no (3,1)", {{0, 3, f4_unicode}}, false, g3, g2},
        {"symbolic: code tables first", {{1, 0, f6}, {3, 1, f4_unicode}}, true, g1, g2},
        {"non-symbolic: Unicode table first", {{1, 0, f0}, {3, 1, f4_unicode}}, false, g3, g2},
        {"Unicode table fills what the code tables lack", {{3, 0, f4_code}, {3, 1, f4_unicode}}, true, g3, g2},
        {"unknown format", {{1, 0, std::string("\0\2\0\0\0\0", 6)}}, true, none, none},
        {"no cmap", {}, true, none, none},
    };
    for (const auto& c : cases) {
        GlyphInk ink = truetype_simple_ink(program_with(c.cmaps), c.symbolic, unicode);
        ASSERT_EQ(ink.extents.size(), 256u) << c.what;
        EXPECT_EQ(at(ink, 0x41), c.a) << c.what;
        EXPECT_EQ(at(ink, 0x42), c.b) << c.what;
        EXPECT_EQ(at(ink, 0x43), none) << c.what;
    }
}

// Format 4 lookups follow the first segment whose end reaches the code,
// whatever order hostile segments come in.
TEST(Ink, Format4SegmentOrder) {
    std::array<char32_t, 256> unicode{};
    // The first segment ends at 0x45 and starts at 0x43: it settles 0x41 and
    // 0x42 as unmapped although the second segment covers them.
    const std::string f4 = cmap_format4({{0x43, 0x45, std::int16_t(1 - 0x43), {}},
                                         {0x40, 0x50, std::int16_t(3 - 0x40), {}}});
    GlyphInk ink = truetype_simple_ink(program_with({{3, 0, f4}}), true, unicode);
    EXPECT_EQ(at(ink, 0x41), none);
    EXPECT_EQ(at(ink, 0x43), (std::pair<int, int>{100, 200}));
    EXPECT_EQ(at(ink, 0x44), (std::pair<int, int>{300, 400}));
    EXPECT_EQ(at(ink, 0x46), none);  // glyph 6 is not in the font

    // Thousands of overlapping segments cost one pass.
    std::vector<Seg4> segs(8000, Seg4{0, 0xFFFE, 1, {}});
    GlyphInk many = truetype_simple_ink(program_with({{3, 0, cmap_format4(segs)}}), true, unicode);
    EXPECT_EQ(at(many, 1), (std::pair<int, int>{300, 400}));  // code 1 + 1
}

// ink_extent() in text space units, through the decoder's glyph ids.
TEST(Ink, DecoderExtents) {
    const std::vector<Outline> outlines = {{1, 0, 0, 500, 700}, {1, 128, 0, 379, 300}, {1, -400, 0, 0, 10}};
    const std::string type0_program = program_with({}, outlines, 2000);

    FontRecord identity;
    identity.summary = {"F1", "Type0"};
    identity.is_type0 = true;
    identity.font_file2 = type0_program;

    FontRecord mapped = identity;
    mapped.cid_to_gid = std::string("\0\0\0\2\0\0\0\1", 8);  // code 1 -> 2, code 3 -> 1, code 2 -> none

    // Codes 7 and 8 are zero-width marks (a kasra, a fatha), code 9 a
    // zero-width letter, code 10 a fatha with width.
    FontRecord simple;
    simple.summary = {"F2", "TrueType"};
    simple.symbolic = true;
    simple.simple_font_file2 = program_with({{1, 0, cmap_format6(7, {2, 1, 1, 1})}}, outlines, 1000);
    simple.to_unicode = "beginbfchar <07> <0650> <08> <064E> <09> <0627> <0A> <064E> endbfchar";
    simple.first_char = 7;
    simple.widths = {0, 0, 0, 600};

    FontRecord simple_in_wrong_field = simple;
    simple_in_wrong_field.font_file2 = simple_in_wrong_field.simple_font_file2;
    simple_in_wrong_field.simple_font_file2.reset();

    // Without a zero-width mark glyph the program is not read at all.
    FontRecord simple_without_marks = simple;
    simple_without_marks.to_unicode = "beginbfchar <07> <0628> <08> <0627> <0A> <064E> endbfchar";

    using Extent = std::optional<std::pair<double, double>>;
    const struct {
        const char* what;
        const FontRecord& record;
        std::uint32_t code;
        Extent want;
    } cases[] = {
        {"identity: code 1 is glyph 1", identity, 1, std::pair{0.064, 0.1895}},
        {"identity: code 2 is glyph 2", identity, 2, std::pair{-0.2, 0.0}},
        {"identity: .notdef", identity, 0, std::nullopt},
        {"identity: past the glyphs", identity, 3, std::nullopt},
        {"identity: past two bytes", identity, 0x10001, std::nullopt},
        {"map: code 1 is glyph 2", mapped, 1, std::pair{-0.2, 0.0}},
        {"map: code 3 is glyph 1", mapped, 3, std::pair{0.064, 0.1895}},
        {"map: entry 0", mapped, 2, std::nullopt},
        {"map: past the map", mapped, 4, std::nullopt},
        {"simple: code 7", simple, 7, std::pair{-0.4, 0.0}},
        {"simple: code 8", simple, 8, std::pair{0.128, 0.379}},
        {"simple: a letter has ink too", simple, 9, std::pair{0.128, 0.379}},
        {"simple: a mark with width too", simple, 10, std::pair{0.128, 0.379}},
        {"simple: code without glyph", simple, 11, std::nullopt},
        {"simple: past one byte", simple, 263, std::nullopt},
        {"simple font's program read only from its own field", simple_in_wrong_field, 8, std::nullopt},
        {"simple font without zero-width marks", simple_without_marks, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        const FontDecoder d = build_decoder(c.record);
        const Extent got = ink_extent(d, c.code);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_DOUBLE_EQ(got->first, c.want->first) << c.what;
            EXPECT_DOUBLE_EQ(got->second, c.want->second) << c.what;
        }
    }

    // The ink table changes nothing in decoding: a simple font's code is not
    // a glyph id of its program.
    FontRecord bare = simple;
    bare.to_unicode.reset();
    bare.widths.clear();  // every code zero-width, none decodes
    EXPECT_FALSE(decode(build_decoder(bare), 8));
    EXPECT_TRUE(build_decoder(bare).ink.extents.empty());
    EXPECT_FALSE(ink_extent(FontDecoder{}, 1));
}

// Vowel marks of Amiri as LibreOffice (a simple TrueType font with a (1,0)
// cmap) and XeLaTeX (an Identity-H CID font) embed it: the fatha's ink lies
// 128 to 379 units right of its origin.
TEST(Ink, CorpusVowelMarks) {
    const std::string dir = corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    for (const char* file : {"generated/libreoffice/diacritics.pdf", "generated/xelatex/diacritics.pdf"}) {
        SCOPED_TRACE(file);
        auto doc = pdf::Document::load_file(dir + "/" + file);
        ASSERT_TRUE(doc.ok());
        auto records = load_page_fonts(doc.value(), 1, {});
        ASSERT_TRUE(records.ok());
        const FontDecoders decoders = build_decoders(records.value());
        bool found = false;
        for (const FontDecoder* each : decoders.all()) {
            const FontDecoder& d = *each;
            const std::uint32_t last = d.is_type0 ? 0xFFFF : 0xFF;
            for (std::uint32_t code = 0; code <= last && !found; ++code) {
                if (decode(d, code) != std::u32string(U"\u064E")) continue;
                auto e = ink_extent(d, code);
                ASSERT_TRUE(e) << "code " << code;
                EXPECT_NEAR(e->first, 0.128, 0.001);
                EXPECT_NEAR(e->second, 0.379, 0.001);
                found = true;
            }
            // Letters have ink too, over their advance.
            if (!d.is_type0) {
                for (std::uint32_t code = 0; code < 256; ++code) {
                    if (decode(d, code) == std::u32string(U"\u0627")) {
                        EXPECT_TRUE(ink_extent(d, code));
                    }
                }
            }
        }
        EXPECT_TRUE(found);
        // Truncated copies of the embedded programs read safely.
        for (const FontRecord& r : records.value()) {
            const std::optional<std::string> bytes =
                r.is_type0 ? r.font_file2 : r.simple_font_file2_stream.decoded();
            ASSERT_TRUE(bytes);
            for (std::size_t n = 0; n < bytes->size(); n += 1 + bytes->size() / 97) {
                (void)truetype_ink(std::string_view(*bytes).substr(0, n));
                (void)truetype_simple_ink(std::string_view(*bytes).substr(0, n), true, {});
            }
        }
    }
}
