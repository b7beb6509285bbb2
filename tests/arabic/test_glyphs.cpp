#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/arabic/lines.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::GlyphSpec;
using test::utf8;

Glyph make_glyph(double x, double y, double advance = 5, double size = 10, std::uint32_t font = 0,
                 std::uint32_t code = 0, std::uint8_t rotation = 0) {
    Glyph g;
    g.font = font;
    g.code = code;
    g.x = x;
    g.y = y;
    g.advance = advance;
    g.size = size;
    g.rotation = rotation;
    return g;
}

TEST(PrepareGlyphs, ReadingFrameForEveryRotation) {
    struct Case {
        std::uint8_t rotation;
        double u, v;
    };
    const Case cases[] = {{0, 3, 7}, {1, 7, 3}, {2, -3, 7}, {3, -7, 3}, {9, 3, 7}};
    for (const Case& c : cases) {
        PageContent content;
        content.glyphs.push_back(make_glyph(3, 7, 5, 12, 0, 0, c.rotation));
        LayoutPage page = prepare_glyphs(content, FontDecoders{});
        ASSERT_EQ(page.glyphs.size(), 1u);
        const LayoutGlyph& g = page.glyphs[0];
        EXPECT_EQ(g.u, c.u) << int(c.rotation);
        EXPECT_EQ(g.v, c.v) << int(c.rotation);
        EXPECT_EQ(g.index, 0u);
        EXPECT_FALSE(g.attached);
        EXPECT_EQ(g.rotation, c.rotation);
        EXPECT_EQ(g.size, 12);
        EXPECT_EQ(page.content, &content);
    }
}

TEST(PrepareGlyphs, TextsFromDecoderOrReplacement) {
    FontDecoders fonts;
    FontDecoder d;
    d.key = "F1";
    d.separator_fixes[0x2C] = U"\u066B";
    fonts.insert(d);

    PageContent content;
    content.font_keys = {"F1", "Missing"};
    content.glyphs = {make_glyph(0, 0, 5, 10, 0, 0x2C),   // decoded
                      make_glyph(5, 0, 5, 10, 0, 0x99),   // code the font does not resolve
                      make_glyph(10, 0, 5, 10, 1, 0x2C),  // font the page does not have
                      make_glyph(15, 0, 5, 10, 7, 0x2C)}; // font index past the keys
    LayoutPage page = prepare_glyphs(content, fonts);
    ASSERT_EQ(page.texts.size(), 4u);
    EXPECT_EQ(utf8(page.texts[0]), utf8(U"\u066B"));
    EXPECT_EQ(page.sources[0], TextSource::decoded);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(page.texts[i], U"\uFFFD") << i;
        EXPECT_EQ(page.sources[i], TextSource::undecoded) << i;
    }
}

TEST(PrepareGlyphs, EveryGlyphReadsItsOwnFontAndCode) {
    // Two fonts answering the same 1500 codes differently, each code drawn
    // by one font, the other and the first again, and far more codes than
    // a page usually has.
    FontDecoders fonts;
    for (const char* key : {"F1", "F2"}) {
        FontDecoder d;
        d.key = key;
        const char32_t base = key[1] == '1' ? 0x4E00 : 0x8000;
        for (std::uint32_t code = 0; code < 1500; ++code) d.separator_fixes[code] = std::u32string(1, base + code);
        fonts.insert(d);
    }
    PageContent content;
    content.font_keys = {"F1", "F2"};
    std::vector<char32_t> expected;
    for (std::uint32_t round = 0; round < 3; ++round)
        for (std::uint32_t k = 0; k < 1500; ++k) {
            const std::uint32_t code = (k * 7 + round) % 1500, first = (k + round) % 2;
            for (const std::uint32_t font : {first, 1 - first, first}) {
                content.glyphs.push_back(make_glyph(k, 700 - 12.0 * round, 5, 10, font, code));
                expected.push_back((font == 0 ? 0x4E00 : 0x8000) + code);
            }
        }
    const LayoutPage page = prepare_glyphs(content, fonts);
    ASSERT_EQ(page.texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(page.texts[i], std::u32string(1, expected[i])) << "glyph " << i;
        ASSERT_EQ(page.sources[i], TextSource::decoded) << "glyph " << i;
    }
}

// Answers about a font's codes are kept from page to page, per decoder:
// pages read through other decoders under the same key and font index,
// by value (each its own serial) or shared without one, get their own.
TEST(PrepareGlyphs, PagesReadTheirOwnDecodersWhateverCameBefore) {
    const auto decoder = [](char32_t base) {
        FontDecoder d;
        d.key = "F1";
        for (std::uint32_t code = 0; code < 40; ++code) d.separator_fixes[code] = std::u32string(1, base + code);
        return d;
    };
    PageContent content;
    content.font_keys = {"F1"};
    for (std::uint32_t code = 0; code < 40; ++code)
        content.glyphs.push_back(make_glyph(code, 700, 5, 10, 0, code));
    const auto expect = [&](const FontDecoders& fonts, char32_t base, const char* what) {
        const LayoutPage page = prepare_glyphs(content, fonts);
        for (std::uint32_t code = 0; code < 40; ++code)
            ASSERT_EQ(page.texts[code], std::u32string(1, base + code)) << what << " code " << code;
    };
    FontDecoders by_value_a, by_value_b, shared_a, shared_b;
    by_value_a.insert(decoder(0x4E00));
    by_value_b.insert(decoder(0x8000));
    shared_a.insert("F1", std::make_shared<const FontDecoder>(decoder(0x5000)));
    shared_b.insert("F1", std::make_shared<const FontDecoder>(decoder(0x6000)));
    for (int round = 0; round < 2; ++round) {
        expect(by_value_a, 0x4E00, "first by value");
        expect(by_value_b, 0x8000, "second by value");
        expect(shared_a, 0x5000, "first shared without a serial");
        expect(shared_b, 0x6000, "second shared without a serial");
    }
}

// Font F1 for the ink tests: fathas with their ink 128..379 units right of
// the origin (code 1, centre 0.2535 em), centred 1.1 em away (code 2), or
// without outline (code 3); code 4 is a letter with the ink of code 1.
FontDecoders ink_fonts() {
    return test::LineFixture::ink_font("F1", {{}, {128, 379, U"\u064E"}, {900, 1300, U"\u064E"},
                                              {1, 0, U"\u064E"}, {128, 379, U"\u062D"}});
}

TEST(PrepareGlyphs, ZeroWidthGlyphsReadFromTheCentreOfTheirInk) {
    struct Case {
        const char* what;
        std::uint32_t code;
        double advance;
        std::uint8_t rotation;
        bool actual_text;
        double u;    // expected
        bool known;  // the ink span
    };
    // Every glyph at x 100, y 700, size 10.
    const Case cases[] = {
        {"zero-width glyph", 1, 0, 0, false, 102.535, true},
        {"upside down: along the reading direction", 1, 0, 2, false, -100 + 2.535, true},
        {"vertical", 1, 0, 1, false, 700 + 2.535, true},
        {"a glyph with width keeps its origin", 1, 5, 0, false, 100, true},
        {"ink centre more than one size away", 2, 0, 0, false, 100, true},
        {"no outline", 3, 0, 0, false, 100, false},
        {"code past the font's glyphs", 9, 0, 0, false, 100, false},
        {"a zero-width letter keeps its origin", 4, 0, 0, false, 100, true},
        {"an /ActualText glyph is still drawn by its font", 1, 0, 0, true, 102.535, true},
        {"/ActualText over a zero-width letter", 4, 0, 0, true, 100, true},
    };
    const FontDecoders fonts = ink_fonts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageContent content;
        content.font_keys = {"F1"};
        content.glyphs = {make_glyph(100, 700, c.advance, 10, 0, c.code, c.rotation)};
        if (c.actual_text) content.actual_text_spans.push_back({U"x", 0, 1});
        LayoutPage page = prepare_glyphs(content, fonts);
        ASSERT_EQ(page.ink.size(), 1u);
        EXPECT_NEAR(page.glyphs[0].u, c.u, 1e-5);
        EXPECT_EQ(page.ink[0].known(), c.known);
        if (c.code == 1 || c.code == 4) {
            EXPECT_NEAR(page.ink[0].lo, 1.28, 1e-5);
            EXPECT_NEAR(page.ink[0].hi, 3.79, 1e-5);
        }
    }

    // Fonts without ink: no spans at all, and nothing moves.
    PageContent content;
    content.font_keys = {"F1", "F2"};
    content.glyphs = {make_glyph(100, 700, 0, 10, 1, 1)};
    LayoutPage page = prepare_glyphs(content, FontDecoders{});
    EXPECT_TRUE(page.ink.empty());
    EXPECT_EQ(page.glyphs[0].u, 100);
    // A page with an ink font: glyphs of other fonts have unknown spans.
    page = prepare_glyphs(content, fonts);
    ASSERT_EQ(page.ink.size(), 1u);
    EXPECT_FALSE(page.ink[0].known());
    EXPECT_EQ(page.glyphs[0].u, 100);
}

TEST(PrepareGlyphs, ActualTextSpans) {
    struct Case {
        const char* what;
        std::vector<ActualTextSpan> spans;
        std::vector<std::u32string> texts;  // "?" for an undecoded glyph
        bool glyph_1_without_width = false;
    };
    const Case cases[] = {
        {"one span", {{U"abc", 1, 4}}, {U"?", U"abc", U"", U"", U"?"}},
        {"later span overwrites", {{U"in", 1, 3}, {U"out", 0, 4}}, {U"out", U"", U"", U"", U"?"}},
        {"earlier span keeps what the later does not reach", {{U"x", 0, 3}, {U"y", 2, 4}},
         {U"x", U"", U"y", U"", U"?"}},
        {"cut at the last glyph", {{U"z", 3, 99}}, {U"?", U"?", U"?", U"z", U""}},
        {"starting past the end is ignored", {{U"z", 5, 9}}, {U"?", U"?", U"?", U"?", U"?"}},
        {"empty span is ignored", {{U"z", 2, 2}, {U"w", 3, 1}}, {U"?", U"?", U"?", U"?", U"?"}},
        {"empty text", {{U"", 0, 2}}, {U"", U"", U"?", U"?", U"?"}},
        // Glyph 1 has no width (a mark painted before its letter, glyph 2):
        // the span's text stands with the letter.
        {"first glyph without width", {{U"bi", 1, 3}}, {U"?", U"", U"bi", U"?", U"?"}, true},
        {"no glyph with width", {{U"mm", 1, 2}}, {U"?", U"mm", U"?", U"?", U"?"}, true},
        {"first glyph taken by a later span", {{U"t", 1, 3}, {U"u", 0, 2}},
         {U"u", U"", U"", U"?", U"?"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageContent content;
        for (int i = 0; i < 5; ++i) content.glyphs.push_back(make_glyph(5 * i, 0, i == 1 && c.glyph_1_without_width ? 0 : 5));
        content.actual_text_spans = c.spans;
        LayoutPage page = prepare_glyphs(content, FontDecoders{});
        for (std::size_t i = 0; i < 5; ++i) {
            if (c.texts[i] == U"?") {
                EXPECT_EQ(page.sources[i], TextSource::undecoded) << i;
                EXPECT_EQ(page.texts[i], U"\uFFFD") << i;
            } else {
                EXPECT_EQ(page.sources[i], TextSource::actual_text) << i;
                EXPECT_EQ(utf8(page.texts[i]), utf8(c.texts[i])) << i;
            }
        }
    }
}

TEST(PrepareGlyphs, ManyNestedSpansStayLinear) {
    // Every span covers the whole page: each glyph is still set once.
    PageContent content;
    const std::uint64_t n = 20000;
    for (std::uint64_t i = 0; i < n; ++i) content.glyphs.push_back(make_glyph(double(i), 0));
    for (std::uint64_t s = 0; s < n; ++s)
        content.actual_text_spans.push_back({U"s", s % 2, n + s});
    LayoutPage page = prepare_glyphs(content, FontDecoders{});
    EXPECT_EQ(page.texts[1], U"s");  // the last span starts at glyph 1
    EXPECT_EQ(page.texts[0], U"s");  // the last span starting at 0 covers it
    EXPECT_EQ(page.texts[2], U"");
    EXPECT_EQ(page.texts[n - 1], U"");
}

// Attachment: glyph 0 is the host "ب" at x 10..20; glyph 1 is zero-width.
struct AttachCase {
    const char* what;
    std::u32string text;
    TextSource source;
    double x, y;
    bool attached;
};

TEST(AttachZeroWidthGlyphs, HostFoundInsideItsAdvance) {
    const AttachCase cases[] = {
        {"letter inside the host", U"\u0623", TextSource::decoded, 15, 702, true},
        {"empty text attaches too", U"", TextSource::actual_text, 15, 700, true},
        {"undecoded counts as empty", U"\uFFFD", TextSource::undecoded, 15, 700, true},
        {"spaces are not marks-only", U" ", TextSource::decoded, 15, 700, true},
        {"a vowel mark keeps its place", U"\u064E", TextSource::decoded, 15, 700, false},
        {"isolated haraka is marks-only", U"\uFE70", TextSource::decoded, 15, 700, false},
        {"on the host's origin: strict", U"\u0623", TextSource::decoded, 10, 700, false},
        {"at the host's end: strict", U"\u0623", TextSource::decoded, 20, 700, false},
        // Where the pen left it after the host, up to a rounding error.
        {"a rounding error before the host's end", U"\u062D", TextSource::decoded, 19.92, 700, false},
        {"farther inside than a rounding error", U"\u062D", TextSource::decoded, 19.85, 700, true},
        {"too far across the line", U"\u0623", TextSource::decoded, 15, 710.5, false},
        {"exactly one size across", U"\u0623", TextSource::decoded, 15, 710, true},
    };
    for (const AttachCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::LineFixture f;
        f.add(U"\u0628", 10, 700, 10);
        test::GlyphSpec zw;
        zw.text = c.text;
        zw.source = c.source;
        zw.x = c.x;
        zw.y = c.y;
        zw.advance = 0.4;  // < 0.05 x 10
        f.add(zw);
        LayoutPage& page = f.prepare();
        attach_zero_width_glyphs(page);
        EXPECT_EQ(page.glyphs[1].attached, c.attached);
        EXPECT_EQ(page.glyphs[1].u, c.attached ? 10 : c.x);
        EXPECT_EQ(page.glyphs[1].v, c.attached ? 700 : c.y);
        EXPECT_FALSE(page.glyphs[0].attached);
    }
}

TEST(AttachZeroWidthGlyphs, SearchesEightGlyphsEachSide) {
    for (int distance : {8, 9}) {
        test::LineFixture f;
        f.add(U"\u0628", 100, 700, 10);  // the host
        for (int i = 1; i < distance; ++i) f.add(U"\u0627", 300 + 10 * i, 700, 10);
        test::GlyphSpec zw;
        zw.text = U"\u0623";
        zw.x = 105;
        zw.y = 700;
        zw.advance = 0;
        std::uint32_t z = f.add(zw);
        LayoutPage& page = f.prepare();
        attach_zero_width_glyphs(page);
        EXPECT_EQ(page.glyphs[z].attached, distance == 8) << distance;
    }
    // The first host in painting order wins, before or after the glyph.
    test::LineFixture f;
    test::GlyphSpec zw;
    zw.text = U"\u0623";
    zw.x = 105;
    zw.y = 700;
    zw.advance = 0;
    f.add(zw);
    f.add(U"\u0628", 101, 701, 10);
    f.add(U"\u0628", 100, 700, 10);
    LayoutPage& page = f.prepare();
    attach_zero_width_glyphs(page);
    EXPECT_EQ(page.glyphs[0].u, 101);
    EXPECT_EQ(page.glyphs[0].v, 701);
}

// Marks keep their place along the line but not always their baseline.
TEST(AttachZeroWidthGlyphs, MarksTakeTheirLettersBaseline) {
    struct Case {
        const char* what;
        double x, y;  // of the mark; the letter spans 10..20 at 700
        double u, v;  // expected
    };
    const double after_origin = std::nextafter(10.0, 11.0);
    const Case cases[] = {
        {"raised mark joins its letter's line", 15, 708, 15, 700},
        {"lowered mark", 12, 693, 12, 700},
        {"mark on the letter's origin sorts after it", 10, 705, after_origin, 700},
        {"a rounding error before the origin", 9.95, 705, after_origin, 700},
        {"just after the origin", 10.05, 705, after_origin, 700},
        {"farther before the origin stays", 9.8, 705, 9.8, 705},
        {"more than one size away stays", 15, 711, 15, 711},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LineFixture f;
        f.add(U"b", 10, 700, 10);
        GlyphSpec mark;
        mark.text = U"\u064E";
        mark.x = c.x;
        mark.y = c.y;
        mark.advance = 0;
        f.add(mark);
        LayoutPage& page = f.prepare();
        attach_zero_width_glyphs(page);
        EXPECT_EQ(page.glyphs[1].u, c.u);
        EXPECT_EQ(page.glyphs[1].v, c.v);
        EXPECT_FALSE(page.glyphs[1].attached);
    }
}

// Marks painted just before their letter, each at the letter's origin less
// its own small advance, and lines one size apart.
TEST(AttachZeroWidthGlyphs, MarksOnTheOriginOfTheirLetter) {
    test::LineFixture f;
    // Line 1 (y 40), left to right: "?", alef, dhal.
    f.add(U"\u061F", 10, 40, 6.76, 20);
    f.add(U"\u0627", 16.76, 40, 5.02, 20);
    f.add(U"\u0630", 21.78, 40, 6.88, 20);
    // Line 2 (y 20): teh marbuta, dal, shadda + yeh, shadda + seen, lam.
    f.add(U"\u0629", 10, 20, 4.66, 20);
    f.add(U"\u062F", 14.66, 20, 7.94, 20);
    f.add(U"\u0651", 22.60, 20, 0.02, 20);
    f.add(U"\u064A", 22.62, 20, 6.04, 20);
    f.add(U"\u0651", 28.66, 20, 0.02, 20);
    f.add(U"\u0633", 28.68, 20, 11.08, 20);
    f.add(U"\u0644", 39.76, 20, 4.66, 20);
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ذا؟");
    EXPECT_EQ(lines[1].text, "لسّيّدة");
    EXPECT_EQ(f.page.glyphs[5].v, 20);  // not the dhal's line, one size above
}

// Right-to-left text painted leftwards, each letter then its marks: a mark
// belongs to the letter painted just before it, wherever its origin lies.
TEST(AttachZeroWidthGlyphs, MarksOfLogicallyPaintedTextFollowTheirLetter) {
    // beh 25..30, noon 20..25, a damma at 19 (over the waw's advance), waw 14..20.
    enum { beh, noon, damma, waw };
    struct Case {
        const char* what;
        std::vector<int> painting;
        const char* text;  // logical text of the line
        double damma_u;
    };
    const Case cases[] = {
        {"painted leftwards", {noon, damma, waw}, "\u0646\u064F\u0648", std::nextafter(20.0, 21.0)},
        {"mark painted last: direction from the letters before", {beh, noon, damma},
         "\u0628\u0646\u064F", std::nextafter(20.0, 21.0)},
        // Painted rightwards the origin decides, as for any visual order.
        {"painted rightwards", {waw, damma, noon}, "\u0646\u0648\u064F", 19},
        {"painted rightwards, mark last", {waw, noon, damma}, "\u0646\u0648\u064F", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LineFixture f;
        std::uint32_t mark = 0;
        for (int k : c.painting) {
            if (k == beh) f.add(U"\u0628", 25, 700, 5);
            if (k == noon) f.add(U"\u0646", 20, 700, 5);
            if (k == damma) mark = f.add(U"\u064F", 19, 703, 0);
            if (k == waw) f.add(U"\u0648", 14, 700, 6);
        }
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.page.glyphs[mark].u, c.damma_u);
        EXPECT_EQ(f.page.glyphs[mark].v, 700);
    }
    // Left-to-right text painted leftwards is not taken for logical order.
    test::LineFixture f;
    f.add(U"a", 20, 700, 5);
    std::uint32_t mark = f.add(U"\u0301", 19, 700, 0);
    f.add(U"b", 14, 700, 6);
    LayoutPage& page = f.prepare();
    attach_zero_width_glyphs(page);
    EXPECT_EQ(page.glyphs[mark].u, 19);
}

// Amiri stacks a final khah over the yeh before it: the khah has a tiny
// advance but ink far over the yeh, and a kasra under the khah has its ink
// centre over the yeh's advance. Waw 90..100, khah 100..101.5 (ink
// 100.5..110.5), yeh 101.5..109, kasra at 102 (ink 103.5..106).
TEST(AttachZeroWidthGlyphs, MarksOfVisuallyPaintedTextTakeTheLetterTheirInkOverlaps) {
    enum { waw, khah, kasra, yeh };
    struct Case {
        const char* what;
        std::vector<int> painting;
        bool ink;
        const char* text;  // logical
    };
    const Case cases[] = {
        // Painted rightwards, each mark just before its letter.
        {"rightwards: the letter painted next", {waw, kasra, khah, yeh}, true, "يخِو"},
        {"rightwards, mark first: direction from the letters after", {kasra, khah, yeh}, true, "يخِ"},
        {"rightwards without ink: the origin decides", {waw, kasra, khah, yeh}, false, "يِخو"},
        // Painted leftwards, each mark just after its letter.
        {"leftwards: the letter painted before, by its ink", {yeh, khah, kasra, waw}, true, "يخِو"},
        {"leftwards without ink: the origin is not over the khah", {yeh, khah, kasra, waw}, false, "يِخو"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LineFixture f;
        if (c.ink)
            f.set_ink({{}, {50, 950, U"\u0648"}, {50, 1050, U"\u062E"}, {150, 400, U"\u0650"}, {-20, 730, U"\u064A"}});
        std::uint32_t mark = 0;
        for (int k : c.painting) {
            GlyphSpec g;
            g.code = std::uint32_t(k + 1);
            if (k == waw) g.text = U"\u0648", g.x = 90, g.advance = 10;
            if (k == khah) g.text = U"\u062E", g.x = 100, g.advance = 1.5;
            if (k == yeh) g.text = U"\u064A", g.x = 101.5, g.advance = 7.5;
            if (k == kasra) g.text = U"\u0650", g.x = 102, g.y = 697, g.advance = 0;
            if (g.y == 0) g.y = 700;
            const std::uint32_t at = f.add(g);
            if (k == kasra) mark = at;
        }
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.page.glyphs[mark].v, 700);
    }

    // A mark whose ink lies over the letter painted before it, clear of the
    // one painted next: letter A at 100..110 (its ink within), fatha at 102
    // with its ink over A, letter B at 110..120, painted A, fatha, B.
    test::LineFixture f;
    f.set_ink({{}, {50, 950, U"\u0628"}, {150, 400, U"\u064E"}});
    GlyphSpec a{U"\u0628", 100, 700, 10}, fatha{U"\u064E", 102, 700, 0}, b{U"\u062A", 110, 700, 10};
    a.code = b.code = 1;
    fatha.code = 2;
    f.add(a);
    const std::uint32_t mark = f.add(fatha);
    f.add(b);
    EXPECT_EQ(f.text(), "تبَ");
    EXPECT_NEAR(f.page.glyphs[mark].u, 104.75, 1e-5);
}

// Amiri's lam-hah stack painted leftwards (logical order, as LuaTeX does):
// the hah has next to no advance, and the sukun painted after it is its
// own, not the lam's. Lam 100..106, hah at 99.7 (advance 0.3, ink 99..105),
// mim 98..99.7; fatha at 99.8 with ink over the lam, sukun at 98.5 with ink
// 99.5..101.5.
TEST(AttachZeroWidthGlyphs, MarksOfAZeroWidthLetterAreItsOwn) {
    test::LineFixture f;
    f.set_ink({{}, {0, 200, U"\u0644"}, {150, 400, U"\u064E"}, {-70, 530, U"\u062D"}, {100, 300, U"\u0652"},
               {0, 170, U"\u0645"}});
    const struct {
        std::u32string text;
        double x, advance;
    } painting[] = {{U"\u0644", 100, 6}, {U"\u064E", 99.8, 0}, {U"\u062D", 99.7, 0.3},
                    {U"\u0652", 98.5, 0}, {U"\u0645", 98, 1.7}};
    std::uint32_t code = 1;
    for (const auto& p : painting) {
        GlyphSpec g;
        g.text = p.text;
        g.x = p.x;
        g.y = 700;
        g.advance = p.advance;
        g.code = code++;
        f.add(g);
    }
    EXPECT_EQ(f.text(), "\u0644\u064E\u062D\u0652\u0645");
    EXPECT_EQ(f.page.glyphs[3].u, std::nextafter(99.7, 100.0));  // just after the hah
    EXPECT_FALSE(f.page.glyphs[2].attached);
}

TEST(AttachZeroWidthGlyphs, NonFiniteValuesDoNotAttach) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf}) {
        test::LineFixture f;
        f.add(U"\u0628", 10, 700, bad);  // host with a bad advance
        test::GlyphSpec zw;
        zw.text = U"\u0623";
        zw.x = 15;
        zw.y = 700;
        zw.advance = 0;
        f.add(zw);
        test::GlyphSpec lost = zw;
        lost.y = nan;
        f.add(lost);
        LayoutPage& page = f.prepare();
        attach_zero_width_glyphs(page);
        EXPECT_EQ(page.glyphs[1].attached, bad == inf);
        EXPECT_FALSE(page.glyphs[2].attached);
    }
    // A glyph whose advance is NaN is not zero-width either: inside another
    // glyph's advance it stays where it is.
    test::LineFixture f;
    f.add(U"\u0628", 10, 700, 20);
    test::GlyphSpec unsized;
    unsized.text = U"\u0623";
    unsized.x = 15;
    unsized.y = 700;
    unsized.advance = nan;
    f.add(unsized);
    LayoutPage& page = f.prepare();
    attach_zero_width_glyphs(page);
    EXPECT_FALSE(page.glyphs[1].attached);
    EXPECT_EQ(page.glyphs[1].u, 15);
    // It has no width either: telling the cluster its neighbour tells, it
    // says nothing.
    test::LineFixture g;
    g.add(U"\u0628\u064E", 10, 700, 5);
    test::GlyphSpec twice;
    twice.text = U"\u0628\u064E";
    twice.x = 12;
    twice.y = 700;
    twice.advance = nan;
    g.add(twice);
    LayoutPage& shared = g.prepare();
    attach_zero_width_glyphs(shared);
    EXPECT_EQ(shared.texts[0], U"\u0628\u064E");
    EXPECT_TRUE(shared.texts[1].empty());
}

TEST(MedianGlyphSize, UpperMedianInTotalOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> sizes;
        double median;
    };
    const Case cases[] = {
        {{}, 10.0},
        {{7}, 7},
        {{4, 1, 3, 2}, 3},  // upper median of an even count
        {{5, 1, 3}, 3},
        {{nan, nan, 1}, nan},  // NaN sorts above every number
        {{nan, 2, 1}, 2},
    };
    for (const Case& c : cases) {
        PageContent content;
        for (double s : c.sizes) content.glyphs.push_back(make_glyph(0, 0, 1, s));
        double m = median_glyph_size(content);
        if (std::isnan(c.median))
            EXPECT_TRUE(std::isnan(m));
        else
            EXPECT_EQ(m, c.median);
    }
}

}  // namespace
}  // namespace murvo
