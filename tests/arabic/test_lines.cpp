#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/arabic/lines.hpp"
#include "core/extract/unicode.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::code_points;
using test::GlyphSpec;
using test::LineFixture;
using test::utf8;

std::u32string reversed(std::u32string s) { return {s.rbegin(), s.rend()}; }

std::u32string u32(const std::string& s) { return from_utf8(s); }

TEST(BuildLine, ArabicWordsFromPresentationForms) {
    // "سلام عليكم" painted in contextual forms, left to right.
    const std::u32string salam = U"\uFEB3\uFEE0\uFE8E\uFEE1";
    const std::u32string alaikum = U"\uFECB\uFEE0\uFEF4\uFEDC\uFEE2";
    LineFixture f;
    double x = f.run(reversed(alaikum), 100);
    f.run(reversed(salam), x + 4);
    Line line = f.line();
    EXPECT_EQ(line.text, "سلام عليكم");
    EXPECT_TRUE(line.rtl);
    EXPECT_STREQ(line_direction(line), "rtl");
    EXPECT_EQ(line.glyphs, 9u);
    EXPECT_EQ(line.unresolved, 0u);
}

TEST(BuildLine, WordSpacesFromGaps) {
    // "a" ends at 5; "b" starts after the gap; size 10.
    struct Case {
        double gap;
        bool space_glyph;  // the line also holds a real space glyph
        const char* text;
    };
    const Case cases[] = {
        {10 * 0.15, false, "ab"},   // exactly 0.15 em: no space
        {1.51, false, "a b"},
        {0.0, false, "ab"},
        {-3.0, false, "ab"},        // overlap
        {2.4, true, "ab c"},        // 0.25 em for the whole line
        {2.6, true, "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gap << " " << c.space_glyph);
        LineFixture f;
        f.add(U"a", 0);
        f.add(U"b", 5 + c.gap);
        if (c.space_glyph) {
            f.add(U" ", 10 + c.gap, 700, 2.5);
            f.add(U"c", 12.5 + c.gap);
        }
        EXPECT_EQ(f.text(), c.text);
    }
    // One space glyph among more gaps without one: the producer spaces its
    // words by position, and 0.2 em gaps are word spaces.
    LineFixture f;
    f.add(U"a", 0);
    f.add(U"b", 7);
    f.add(U"c", 14);
    f.add(U" ", 19, 700, 2.5);
    f.add(U"d", 21.5);
    EXPECT_EQ(f.text(), "a b c d");
}

// A justified line shrinks its word gaps below 0.15 em; a font whose own
// word space is narrow keeps them as spaces (half its space width, at
// least 0.1 em), while letters set closer stay one word.
TEST(BuildLine, WordGapFromTheFontsOwnSpaceWidth) {
    struct Case {
        const char* what;
        double space_em;  // F1's space width; 0: none
        double gap;       // points, size 10
        bool space_glyph;  // the line also holds a real space glyph
        const char* text;
    };
    const Case cases[] = {
        {"narrow space: a shrunk word gap", 0.2, 1.2, false, "\u062A \u0628"},
        {"narrow space: letters set close", 0.2, 0.9, false, "\u062A\u0628"},
        {"very narrow space: the floor", 0.1, 0.9, false, "\u062A\u0628"},
        {"very narrow space: above the floor", 0.1, 1.1, false, "\u062A \u0628"},
        {"wide space: 0.15 em as before", 0.5, 1.2, false, "\u062A\u0628"},
        {"wide space: a full gap", 0.5, 1.6, false, "\u062A \u0628"},
        {"no space width known", 0.0, 1.2, false, "\u062A\u0628"},
        {"space glyphs: 0.25 em as before", 0.2, 1.2, true, "\u062B \u062A\u0628"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        FontDecoder d;
        d.key = "F1";
        d.space_width = c.space_em;
        f.fonts.insert(std::move(d));
        // Visual order, left to right: beh, gap, teh (logical: teh, beh).
        f.add(U"\u0628", 0);
        f.add(U"\u062A", 5 + c.gap);
        if (c.space_glyph) {
            f.add(U" ", 10 + c.gap, 700, 2.5);
            f.add(U"\u062B", 12.5 + c.gap);
        }
        EXPECT_EQ(f.text(), c.text);
    }
}

TEST(BuildLine, SpaceGlyphInsideALetterIsANonJoiner) {
    // XeTeX paints "می‌کنم" left to right: کنم, then the non-joiner's glyph
    // (text " ") at the pen, then می kerned back over it. Two words with a
    // narrow gap follow on the left; the non-joiner neither splits "می"
    // from the rest nor widens the word gap the line needs.
    LineFixture f;
    f.add(U"\uFEE2", 40);         // ﻢ
    f.add(U"\uFEE8", 45);         // ﻨ
    f.add(U"\uFB90", 50);         // ﮐ, ends at 55
    f.add(U" ", 55, 700, 1.8);     // ends at 56.8
    f.add(U"\uFBFD", 54.5, 700, 7);  // ﯽ over 54.5..61.5 covers it
    f.add(U"\uFEE3", 61.5);       // ﻣ
    f.add(U"\uFE8E", 20);         // "با" ends at 30; 1.6 = 0.16 em gap
    f.add(U"\uFE91", 25);
    EXPECT_EQ(f.text(), "می\u200cکنم با");
    // A space that a kerned neighbour overlaps only in part stays a space.
    LineFixture g;
    g.run(U"\uFEE2\uFEE8\uFB90", 40);  // ends at 55
    g.add(U" ", 55, 700, 3);
    g.add(U"\uFBFD", 56, 700, 7);
    g.add(U"\uFEE3", 63);
    EXPECT_EQ(g.text(), "می کنم");
}

// Presentation forms show where a Persian word holds a non-joiner that no
// glyph was drawn for; joined shapes, letters that never join onward
// (alef), hamza, and glyphs all named by their isolated forms do not.
TEST(BuildLine, NonJoinerFromPresentationForms) {
    const struct {
        const char* what;
        std::u32string visual;  // one glyph per character, left to right, touching
        const char* text;
    } cases[] = {
        {"final yeh then initial keheh", U"\uFEAA\uFEE8\uFEE8\uFB90\uFBFD\uFEE3", "می\u200cکنند"},
        {"final heh then isolated reh", U"\uFE8D\uFEAD\uFEEA\uFEE3\uFE8E\uFEE7", "نامه\u200cرا"},
        {"joined forms", U"\uFE8E\uFEE8\uFE91", "بنا"},
        {"alef never joins onward", U"\uFEAA\uFEE7\uFE8E\uFEE3", "ماند"},
        {"hamza after a final yeh", U"\uFE80\uFEF2\uFEB7", "شيء"},
        {"isolated forms only", U"\uFE95\uFE8F", "بت"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        f.run(c.visual, 100);
        EXPECT_EQ(f.text(), c.text);
    }
}

// The same from the font program: the glyphs' texts are base letters, and
// the program's cmap names the presentation form each glyph draws.
TEST(BuildLine, NonJoinerFromTheProgramsPresentationForms) {
    FontDecoder d;
    d.key = "F1";
    d.is_type0 = true;
    const std::u32string forms = U"\uFEAA\uFEE8\uFB90\uFBFD\uFEE3";  // ﺪ ﻨ ﮐ ﯽ ﻣ
    const std::u32string letters = U"\u062F\u0646\u06A9\u06CC\u0645";
    for (std::size_t i = 0; i < forms.size(); ++i) d.gid_to_unicode.emplace(std::uint16_t(i + 1), forms[i]);
    for (bool program : {true, false}) {
        SCOPED_TRACE(program);
        LineFixture f;
        if (program) f.fonts.insert(d);
        for (std::size_t i = 0; i < letters.size(); ++i) {
            GlyphSpec s;
            s.text = std::u32string(1, letters[i]);
            s.x = 100 + 5 * double(i);
            s.y = 700;
            s.code = std::uint32_t(i + 1);
            f.add(s);
        }
        EXPECT_EQ(f.text(), program ? "می\u200cکند" : "میکند");
    }
}

// The same from the glyph names ("uni062F.fina"), where the program's cmap
// gives only the letters.
TEST(BuildLine, NonJoinerFromTheGlyphNamesForms) {
    const std::u32string forms = U"\uFEAA\uFEE8\uFB90\uFBFD\uFEE3";  // ﺪ ﻨ ﮐ ﯽ ﻣ
    const std::u32string letters = U"\u062F\u0646\u06A9\u06CC\u0645";
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        FontDecoder d;
        d.key = "F1";
        d.is_type0 = true;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            d.gid_to_unicode.emplace(std::uint16_t(i + 1), letters[i]);
            if (named) d.named_forms.emplace(std::uint16_t(i + 1), forms[i]);
        }
        LineFixture f;
        f.fonts.insert(d);
        for (std::size_t i = 0; i < letters.size(); ++i) {
            GlyphSpec s;
            s.text = std::u32string(1, letters[i]);
            s.x = 100 + 5 * double(i);
            s.y = 700;
            s.code = std::uint32_t(i + 1);
            f.add(s);
        }
        EXPECT_EQ(f.text(), named ? "می\u200cکند" : "میکند");
    }
}

TEST(BuildLine, SpaceGlyphBetweenWordsOrAtALineEndStaysASpace) {
    // "نهاية كل" painted leftwards: the word space 225..229.67 abuts ة on
    // its right, and the ligature's first glyph ك (220.01..229.40) is
    // kerned into it without covering it.
    LineFixture f;
    f.add(U"\uFEE6", 245, 700, 6.14, 16);   // ن
    f.add(U"\uFEEC", 243, 700, 2.35, 16);   // ه
    f.add(U"\uFE8E", 239, 700, 3.66, 16);   // ا
    f.add(U"\uFEF3", 236.01, 700, 3.04, 16);  // ي
    f.add(U"\uFE94", 230.01, 700, 6.06, 16);  // ة
    f.add(U" ", 225, 700, 4.67, 16);
    f.add(U"\uFEDB", 220.01, 700, 9.39, 16);  // ك
    f.add(U"\uFEDE", 210.01, 700, 9.63, 16);  // ل
    EXPECT_EQ(f.text(), "نهاية كل");
    // A trailing space glyph drawn at the pen, on top of the line's last
    // (leftmost) letter: nothing lies beyond it, so it joins nothing.
    LineFixture g;
    g.add(U" ", 85.92, 700, 4.09, 14);
    g.add(U"\uFE91", 85.92, 700, 12.96, 14);  // ب
    g.add(U"\uFEAE", 98.88, 700, 5.59, 14);   // ر
    g.add(U" ", 104.47, 700, 4, 14);
    g.add(U"\uFEE2", 108.47, 700, 6, 14);    // م
    EXPECT_EQ(g.text(), "م رب");
}

TEST(BuildLine, ActualTextSpanStandsForItsGlyphs) {
    // Three touching glyphs under "سلم", then "ب" under a span of its own:
    // the pen moves over the silent glyphs, so no space appears.
    PageContent content;
    for (int i = 0; i < 4; ++i) {
        Glyph g;
        g.x = 5 * i;
        g.y = 700;
        g.advance = 5;
        g.size = 10;
        content.glyphs.push_back(g);
    }
    content.actual_text_spans = {{U"\u0633\u0644\u0645", 0, 3}, {U"\u0628", 3, 4}};
    LayoutPage page = prepare_glyphs(content, FontDecoders{});
    attach_zero_width_glyphs(page);
    auto lines = build_lines(page, group_into_lines(page.glyphs));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "بسلم");
    EXPECT_EQ(lines[0].glyphs, 4u);
    EXPECT_EQ(lines[0].unresolved, 0u);
}

TEST(BuildLine, UndecodedAndSilentGlyphs) {
    LineFixture f;
    f.add(U"a", 0);
    GlyphSpec lost;
    lost.text = U"\uFFFD";
    lost.source = TextSource::undecoded;
    lost.x = 5;
    lost.y = 700;
    f.add(lost);
    // Decoded glyphs without text: no text, not unresolved, but they move the pen.
    f.add(U"", 10);
    f.add(U"\uFFFD\uFFFD", 15);
    // A decoded text that keeps U+FFFD beside other characters (a map text
    // the decoder could not take back whole) stays, and counts as unresolved.
    f.add(U"b\uFFFD", 20);
    Line line = f.line();
    EXPECT_EQ(line.text, "a\uFFFD" "b\uFFFD");
    EXPECT_EQ(line.unresolved, 2u);
    EXPECT_EQ(line.glyphs, 5u);
    EXPECT_DOUBLE_EQ(line_confidence(line), 3.0 / 5.0);
}

TEST(BuildLine, NoLineWithoutText) {
    struct Case {
        const char* what;
        std::vector<std::u32string> texts;
    };
    const Case cases[] = {
        {"spaces only", {U" ", U"\u00A0", U"\u3000"}},
        {"silent glyphs only", {U"", U"\uFFFD"}},
        {"a lone tatweel-free space before nothing", {U" ", U" "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        double x = 0;
        for (const auto& t : c.texts) f.add(t, x += 20);
        EXPECT_TRUE(f.lines().empty());
    }
    LineFixture f;
    f.add(U"a", 0);
    f.prepare();
    EXPECT_FALSE(build_line(f.page, {}).has_value());
    LayoutGlyph stray;
    stray.index = 99;  // not a glyph of the page
    EXPECT_FALSE(build_line(f.page, {stray}).has_value());
    auto line = build_line(f.page, {stray, f.page.glyphs[0]});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->glyphs, 1u);
}

TEST(BuildLine, MarksFollowTheirLettersInLogicalOrder) {
    constexpr char32_t A = 0x0628, B = 0x062A, fatha = 0x064E, shadda = 0x0651;
    struct Mark {
        std::u32string text;
        double x;
    };
    struct Case {
        const char* what;
        std::vector<Mark> zero_width;  // drawn over letter A at 0..5; B follows at 5
        std::u32string logical;
    };
    const Case cases[] = {
        {"one mark", {{std::u32string{fatha}, 2}}, {B, A, fatha}},
        // Marks of one combining class keep the order of placement through NFKC.
        {"madda left of hamza", {{U"\u0653", 2}, {U"\u0654", 3}}, {B, A, 0x0653, 0x0654}},
        // NFKC puts fatha (class 30) before shadda (class 33) whatever the placement.
        {"shadda left of fatha", {{std::u32string{shadda}, 2}, {std::u32string{fatha}, 3}},
         {B, A, fatha, shadda}},
        {"isolated fathatan: space dropped", {{U"\uFE70", 2}}, {B, A, 0x064B}},
        // U+FE71 is tatweel + fathatan: not marks-only, so it is placed (and
        // attached) as a letter; its tatweel then stands between letters.
        {"medial haraka form", {{U"\uFE71", 2}}, {B, 0x064B, A}},
        {"mark without a letter survives", {{U"\uFE73", 2}}, {B, A, 0xFE73}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        f.add(std::u32string{A}, 0);
        for (const Mark& m : c.zero_width) f.add(m.text, m.x, 700, 0);
        f.add(std::u32string{B}, 5);
        EXPECT_EQ(code_points(u32(f.text())), code_points(c.logical));
    }
}

// A fatha painted with its origin inside letter A (100..110) while its ink
// (4 to 8 points right of the origin) sits over letter B (110..120): where
// the font tells where the ink is, the fatha is B's, whichever way the line
// is painted; without ink its origin makes it A's.
TEST(BuildLine, InkDecidesTheLetterOfAMark) {
    constexpr char32_t A = 0x0628, B = 0x062A, fatha = 0x064E;
    enum { a, mark, b };
    struct Case {
        const char* what;
        std::vector<int> painting;
        bool ink;
        std::u32string logical;
    };
    const Case cases[] = {
        {"painted rightwards", {a, mark, b}, true, {B, fatha, A}},
        {"painted leftwards", {b, a, mark}, true, {B, fatha, A}},
        {"mark painted first", {mark, a, b}, true, {B, fatha, A}},
        {"no ink: the origin decides", {a, mark, b}, false, {B, A, fatha}},
        {"no ink, painted leftwards", {b, a, mark}, false, {B, A, fatha}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        if (c.ink) f.set_ink({{}, {400, 800, std::u32string{fatha}}});
        for (int k : c.painting) {
            if (k == a) f.add(std::u32string{A}, 100, 700, 10);
            if (k == b) f.add(std::u32string{B}, 110, 700, 10);
            if (k == mark) f.add_inked(std::u32string{fatha}, 108, 1, 702);
        }
        const Line line = f.line();
        EXPECT_EQ(code_points(u32(line.text)), code_points(c.logical));
        // The geometry is the glyphs' own: the ink moves no box.
        EXPECT_EQ(line.bbox.x0, 100);
        EXPECT_EQ(line.bbox.x1, 120);
    }
}

// Producers that tell a letter-and-mark cluster's text twice: through the
// map of a mark glyph and the map of the letter, through the map and an
// /ActualText span, or a mark in two mark glyphs. Letter A (100..110) is
// drawn with zero-width glyphs at 104 over it; B (110..120) follows. Each
// character comes out once, in place.
TEST(BuildLine, ClusterTextToldTwiceComesOutOnce) {
    const char32_t B = 0x0631;
    struct Glyph {
        std::u32string text;
        double x, advance;
        TextSource source = TextSource::decoded;
    };
    struct Case {
        const char* what;
        std::vector<Glyph> painting;  // B is painted last
        std::u32string logical;
    };
    const auto decoded = TextSource::decoded, actual = TextSource::actual_text,
               undecoded = TextSource::undecoded;
    const Case cases[] = {
        {"map and /ActualText tell one cluster",
         {{U"\u0637\u064E\u0651", 104, 0, decoded}, {U"\u0637\u064E\u0651", 103, 0, actual},
          {U"", 100, 10, actual}},
         U"\u0631\u0637\u064E\u0651"},
        {"mark glyph and letter glyph both mapped to the cluster",
         {{U"\u062E\u0650", 104, 0, actual}, {U"\u062E\u0650", 100, 10, decoded}},
         U"\u0631\u062E\u0650"},
        {"mark glyph mapped to letter and mark, letter glyph to the letter",
         {{U"\u0623\u064E", 104, 0, decoded}, {U"\u0623", 100, 10, decoded}},
         U"\u0631\u0623\u064E"},
        {"undecoded letter under a cluster text",
         {{U"\u0623\u064E", 104, 0, decoded}, {U"\uFFFD", 100, 10, undecoded}},
         U"\u0631\u0623\u064E"},
        {"a mark in two mark glyphs",
         {{U"\u064E\u0651", 104, 0, decoded}, {U"\u0651", 103, 0, decoded}, {U"\u0637", 100, 10}},
         U"\u0631\u0637\u064E\u0651"},
        {"the cluster's mark and the previous letter's mark",
         {{U"\u064E", 112, 0, decoded}, {U"\u0623\u064E", 100, 10, decoded}},
         U"\u0631\u064E\u0623\u064E"},
        {"undecoded mark glyph over the letter that holds its cluster",
         {{U"\uFFFD", 104, 0, undecoded}, {U"\u0623\u064E", 100, 10, decoded}},
         U"\u0631\u0623\u064E"},
        {"a letter and its mark drawn apart, one of each",
         {{U"\u064E", 104, 0, decoded}, {U"\u0623", 100, 10, decoded}},
         U"\u0631\u0623\u064E"},
        // A map that gave a glyph the text of the first cluster it drew
        // names a vowel this cluster's own vowel glyph contradicts.
        {"a vowel glyph over a letter mapped with another vowel",
         {{U"\u0652", 104, 0, decoded}, {U"\u0624\u064E", 100, 10, decoded}},
         U"\u0631\u0624\u0652"},
        {"a vowel glyph over a shadda glyph mapped with another vowel",
         {{U"\u064F", 104, 0, decoded}, {U"\u064E\u0651", 103, 0, decoded}, {U"\u0637", 100, 10}},
         U"\u0631\u0637\u064F\u0651"},
        {"the shadda glyph painted first",
         {{U"\u064E\u0651", 103, 0, decoded}, {U"\u0650", 104, 0, decoded}, {U"\u0637", 100, 10}},
         U"\u0631\u0637\u0650\u0651"},
        {"two vowel glyphs of their own are both kept",
         {{U"\u064F", 104, 0, decoded}, {U"\u064E", 103, 0, decoded}, {U"\u0637", 100, 10}},
         U"\u0631\u0637\u064E\u064F"},
        {"a text with two vowels is not corrected",
         {{U"\u064F", 104, 0, decoded}, {U"\u0637\u064E\u0650", 100, 10, decoded}},
         U"\u0631\u0637\u064E\u064F\u0650"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        for (const Glyph& g : c.painting) {
            GlyphSpec s;
            s.text = g.text;
            s.x = g.x;
            s.y = 700;
            s.advance = g.advance;
            s.source = g.source;
            f.add(s);
        }
        f.add(std::u32string{B}, 110, 700, 10);
        const Line line = f.line();
        EXPECT_EQ(code_points(u32(line.text)), code_points(c.logical));
        EXPECT_EQ(line.unresolved, 0u);
    }
}

TEST(BuildLine, ZeroWidthHamzaLetterMergesIntoItsAlef) {
    struct Case {
        const char* what;
        bool painted_first;  // the zero-width U+0623 painted before the alef
        std::u32string logical;
    };
    // Visual, left to right: beh, alef (with a zero-width alef-hamza on it).
    const Case cases[] = {
        {"painted first: merged", true, U"\u0623\u0628"},
        {"painted after: kept apart", false, U"\u0623\u0627\u0628"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        f.add(U"\u0628", 0);
        if (c.painted_first) f.add(U"\u0623", 7, 700, 0);
        f.add(U"\u0627", 5);
        if (!c.painted_first) f.add(U"\u0623", 7, 700, 0);
        EXPECT_EQ(code_points(u32(f.text())), code_points(c.logical));
    }
}

TEST(BuildLine, NumbersAndLatinInsideRightToLeftLines) {
    struct Case {
        const char* what;
        std::vector<std::u32string> visual;  // glyph texts left to right; "_" is a gap
        const char* text;
    };
    const Case cases[] = {
        {"digits in one piece", {U"12", U"_", U"\u0628"}, "ب 12"},
        {"digits one by one", {U"1", U"2", U"_", U"\u0628"}, "ب 12"},
        {"Arabic-Indic digits", {U"\u0661", U"\u0662", U"_", U"\u0628"}, "ب ١٢"},
        {"mixed digit families unified", {U"\u0661", U"2", U"\u0663", U"_", U"\u0628"},
         "ب ١٢٣"},
        {"Latin word", {U"a", U"b", U"_", U"\u0628", U"\u062A"}, "تب ab"},
        {"ligature piece of two letters", {U"\u0627", U"\u0644\u0627", U"\u0628"}, "بلاا"},
        {"lam-alef ligature glyph", {U"\uFEFB", U"\u0628"}, "بلا"},
        {"kashida between letters", {U"\u0628", U"\u0640", U"\u0640", U"\u0643"}, "كب"},
        {"kashida after a word stays", {U"\u0640", U"\u0628", U"_", U"\u0643"}, "ك بـ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        double x = 0;
        for (const auto& t : c.visual) {
            if (t == U"_") {
                x += 4;
                continue;
            }
            f.add(t, x);
            x += 5;
        }
        EXPECT_EQ(f.text(), c.text);
    }
}

// A producer that draws the mirrored bracket glyph in right-to-left text
// and maps it to its drawn shape: "(يناير)" is painted ")" ... "(" read as
// shapes, left to right "(", reversed word, ")".
TEST(BuildLine, MirroredBracketGlyphsComeOutPaired) {
    LineFixture f;
    f.run(U"(\uFEAE\uFEF4\uFE8E\uFEE8\uFEF3)", 100);
    EXPECT_EQ(f.text(), "(يناير)");
    // Already logical brackets in a right-to-left line stay as they are.
    LineFixture g;
    g.run(U")\uFEAE\uFEF4\uFE8E\uFEE8\uFEF3(", 100);
    EXPECT_EQ(g.text(), "(يناير)");
}

TEST(BuildLine, BaseDirectionOfMixedLines) {
    struct Case {
        const char* what;
        std::u32string visual;  // one glyph per character, "_" a word gap
        const char* text;
        bool rtl;
    };
    const Case cases[] = {
        {"Latin line with an Arabic word", U"see_\u064A\u0628\u0631\u0639_now", "see عربي now",
         false},
        {"Arabic line between two Latin words",
         U"Python_\u0644\u062B\u0645_\u0629\u062C\u0645\u0631\u0628_\u0629\u063A\u0644_"
         U"\u064A\u0647_Java",
         "Java هي لغة برمجة مثل Python", true},
        {"Arabic at one end", U"word_a_is_\u064A\u0628\u0631\u0639", "عربي word a is", true},
        {"no right-to-left character", U"ab_12", "ab 12", false},
        {"Arabic only", U"\u0628\u062A", "تب", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        double x = 0;
        for (char32_t ch : c.visual) {
            if (ch == U'_') {
                x += 4;
                continue;
            }
            f.add(std::u32string{ch}, x);
            x += 5;
        }
        Line line = f.line();
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.rtl, c.rtl);
    }
}

// A line with a Latin word at each visual end reads left to right on its
// own; amid right-to-left lines of its column it is a right-to-left line
// that starts with a Latin word (drawn on the right).
TEST(BuildLines, LatinFirstLineAmidRightToLeftLines) {
    // Glyph texts left to right, one per character, "_" a word gap.
    // `right` is where the row ends on the right.
    const auto put = [](LineFixture& f, std::u32string_view visual, double right, double y) {
        double x = right;
        for (char32_t ch : visual) x -= ch == U'_' ? 4 : 5;
        for (char32_t ch : visual) {
            if (ch != U'_') f.add(std::u32string{ch}, x, y);
            x += ch == U'_' ? 4 : 5;
        }
    };
    // "Windows و Linux" drawn right to left; "هذا نص عربي" and "وهذا سطر آخر".
    const std::u32string latin_first = U"Linux_\u0648_Windows";
    const std::u32string arabic1 = U"\u064A\u0628\u0631\u0639_\u0635\u0646_\u0627\u0630\u0647";
    const std::u32string arabic2 = U"\u0631\u062E\u0622_\u0631\u0637\u0633_\u0627\u0630\u0647\u0648";
    struct Case {
        const char* what;
        std::vector<std::pair<std::u32string, double>> rows;  // visual text and right end, top down
        std::vector<std::string> texts;
        std::vector<bool> rtl;
    };
    const Case cases[] = {
        {"between right-to-left lines",
         {{arabic1 + U"_" + arabic2, 200}, {latin_first, 200}, {arabic2, 200}},
         {"وهذا سطر آخر هذا نص عربي", "Windows و Linux", "وهذا سطر آخر"},
         {true, true, true}},
        {"as the last line of a right-to-left paragraph",
         {{arabic1 + U"_" + arabic2, 200}, {arabic2 + U"_" + arabic1, 200}, {latin_first, 198}},
         {"وهذا سطر آخر هذا نص عربي", "هذا نص عربي وهذا سطر آخر", "Windows و Linux"},
         {true, true, true}},
        {"alone", {{latin_first, 200}}, {"Linux و Windows"}, {false}},
        {"in a left-to-right paragraph",
         {{U"one_two_three", 200}, {latin_first, 200}, {U"four_five", 200}},
         {"one two three", "Linux و Windows", "four five"},
         {false, false, false}},
        {"reaching left past its right-to-left neighbours",
         {{arabic2, 200}, {U"see_" + latin_first, 200}},
         {"وهذا سطر آخر", "see Linux و Windows"},
         {true, false}},
        {"beside a right-to-left column it does not share",
         {{arabic1, 400}, {latin_first, 100}, {arabic2, 400}},
         {"هذا نص عربي", "Linux و Windows", "وهذا سطر آخر"},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        double y = 700;
        for (const auto& [visual, x] : c.rows) {
            put(f, visual, x, y);
            y -= 14;
        }
        auto lines = f.lines();
        ASSERT_EQ(lines.size(), c.texts.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.texts[i]);
            EXPECT_EQ(lines[i].rtl, c.rtl[i]);
        }
    }
}

// A left-to-right line holding a vocalised Arabic word: each mark stays on
// its letter, the word's last letter (its visual left end) included.
TEST(BuildLine, VocalisedWordInALeftToRightLine) {
    LineFixture f;
    double x = f.run(U"see", 0);
    // lahu, visually heh (damma) then lam (fatha), marks over their letters.
    f.add(U"\u0647", x + 4);
    f.add(U"\u064F", x + 6, 700, 0);
    f.add(U"\u0644", x + 9);
    f.add(U"\u064E", x + 11, 700, 0);
    f.run(U"now", x + 18);
    Line line = f.line();
    EXPECT_FALSE(line.rtl);
    EXPECT_EQ(line.text, "see \u0644\u064E\u0647\u064F now");
}

TEST(BuildLine, GeometryForEveryRotation) {
    struct Case {
        std::uint8_t rotation;
        double x0, y0, x1, y1;  // origins of the two glyphs (advance 5, size 10)
        BBox bbox;
        double baseline;
    };
    const Case cases[] = {
        {0, 10, 100, 15, 100, {10, 97.5, 20, 107.5}, 100},
        {1, 50, 10, 50, 15, {50, 7.5, 50, 22.5}, 10},
        {2, 20, 100, 15, 100, {10, 97.5, 20, 107.5}, 100},
        {3, 50, 20, 50, 15, {50, 10, 50, 27.5}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rotation));
        LineFixture f;
        GlyphSpec a;
        a.text = U"a";
        a.rotation = c.rotation;
        a.x = c.x0;
        a.y = c.y0;
        GlyphSpec b = a;
        b.text = U"b";
        b.x = c.x1;
        b.y = c.y1;
        f.add(b);  // painting order does not matter
        f.add(a);
        Line line = f.line();
        EXPECT_EQ(line.text, "ab");
        EXPECT_EQ(line.bbox, c.bbox);
        EXPECT_EQ(line.baseline, c.baseline);
        EXPECT_FALSE(line.rtl);
    }
}

TEST(BuildLine, DominantStyle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Style {
        std::uint32_t font = 0;  // F1, F2, F3, or 3: "F1" again under another index
        double size = 10;
        Colour colour = Colour::gray(0);
        std::uint8_t render_mode = 0;
    };
    struct Case {
        const char* what;
        std::vector<Style> glyphs;  // left to right
        const char* font;
        double size;
        float gray;
    };
    const Case cases[] = {
        {"five against three", {{1}, {1}, {1}, {0}, {0}, {0}, {0}, {0}}, "F1", 10, 0},
        {"tie goes to the earlier glyph", {{1}, {0}}, "F2", 10, 0},
        {"sizes within 0.01, pairwise", {{0, 12}, {1, 10}, {1, 10.009}, {1, 10.018}}, "F2",
         10.009, 0},
        {"colour kind counts", {{0, 10, Colour::rgb(0, 0, 0)}, {1}, {1}}, "F2", 10, 0},
        {"NaN colour equals nothing",
         {{0, 10, Colour::gray(nan)}, {0, 10, Colour::gray(nan)}, {1, 10, Colour::gray(0.5f)}},
         "F2", 10, 0.5f},
        {"render mode counts", {{1}, {1}, {0, 10, {}, 0}, {0, 10, {}, 3}, {0, 10, {}, 7}}, "F2",
         10, 0},
        {"font keys compared as text", {{1}, {0}, {3}}, "F1", 10, 0},
        // Sizes 0.006 apart: each glyph counts its neighbours only, so the
        // second size of the chain wins; with few styles and with more
        // than a line usually has.
        {"three sizes in a chain", {{0, 12}, {1, 10}, {1, 10.006}, {1, 10.012}}, "F2", 10.006, 0},
        {"nine sizes in a chain",
         {{0, 12}, {1, 10}, {1, 10.006}, {1, 10.012}, {1, 10.018}, {1, 10.024}, {1, 10.030},
          {1, 10.036}, {1, 10.042}, {1, 10.048}},
         "F2", 10.006, 0},
        {"nine styles, one class by key",
         {{1, 11}, {1, 11}, {0, 10}, {3, 10}, {0, 10.001}, {3, 10.001}, {0, 10.002}, {3, 10.002},
          {0, 10.003}, {3, 10.003}, {2, 9}},
         "F1", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        f.content.font_keys = {"F1", "F2", "F3", "F1"};
        double x = 0;
        for (const Style& s : c.glyphs) {
            GlyphSpec g;
            g.text = U"a";
            g.x = x;
            g.y = 700;
            g.font = s.font;
            g.size = s.size;
            g.colour = s.colour;
            g.render_mode = s.render_mode;
            f.add(g);
            x += 5;
        }
        Line line = f.line();
        EXPECT_EQ(line.font, c.font);
        EXPECT_EQ(line.size, c.size);
        EXPECT_EQ(line.colour.c[0], c.gray);
    }
}

TEST(BuildLine, HostileValuesDoNotBreakTheLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LineFixture f;
    f.add(U"a", 0);
    for (double bad : {nan, inf, -inf}) {
        GlyphSpec g;
        g.text = U"b";
        g.x = bad;
        g.y = 700;
        g.advance = bad;
        g.size = bad;
        f.add(g);
    }
    f.prepare();
    attach_zero_width_glyphs(f.page);
    // Put every glyph into one group whatever its coordinates.
    auto line = build_line(f.page, f.page.glyphs);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->glyphs, 4u);
    EXPECT_EQ(line->text.size(), 4u + std::count(line->text.begin(), line->text.end(), ' '));
    EXPECT_FALSE(std::isnan(line->bbox.x0));
    EXPECT_FALSE(std::isnan(line->bbox.y1));
}

TEST(BuildLine, BrokenTextIsCarriedSafely) {
    struct Case {
        const char* what;
        std::vector<std::u32string> visual;
        std::string text;
    };
    const Case cases[] = {
        {"lone surrogates", {std::u32string{0xD800}, std::u32string{0xDC00}, U"a"},
         "\uFFFD\uFFFDa"},
        {"beyond Unicode", {std::u32string{0x110000}, U"a"}, "\uFFFDa"},
        {"one to four bytes of UTF-8", {U"a", U"\u00E9", U"\u20AC", U"\U00010348"},
         "a\u00E9\u20AC\U00010348"},
        {"unbalanced embedding", {U"\u202B", U"\u0628", U"\u202E", U"a"}, "a\u202E\u0628\u202B"},
        // Each paragraph is reordered on its own; the separator stays
        // between them and becomes a space.
        {"paragraph separator", {U"\u0628", U"\u2029", U"\u062A"}, "\u0628 \u062A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFixture f;
        double x = 0;
        for (const auto& t : c.visual) f.add(t, x += 5);
        EXPECT_EQ(code_points(u32(f.text())), code_points(u32(c.text)));
    }
}

TEST(BuildLine, LongVocalisedLineIsExact) {
    // 6,000 words of five letters, every letter carrying a zero-width fatha:
    // 60,000 glyphs in one line.
    const std::u32string letters = U"\u0628\u062A\u062B\u062C\u062D";
    std::u32string logical;
    for (int w = 0; w < 6000; ++w) {
        if (w) logical += U' ';
        for (char32_t c : letters) logical += {c, U'\u064E'};
    }
    LineFixture f;
    double x = 0;
    for (std::size_t i = logical.size(); i-- > 0;) {
        char32_t c = logical[i];
        if (c == U' ')
            x += 3;
        else if (c != U'\u064E') {
            f.add(std::u32string{c}, x);
            f.add(U"\u064E", x + 2, 700, 0);
            x += 5;
        }
    }
    Line line = f.line();
    EXPECT_EQ(line.glyphs, 60000u);
    EXPECT_TRUE(line.text == utf8(logical));
}

TEST(BuildLines, KeepsTheLinesThatExist) {
    LineFixture f;
    f.add(U"a", 0, 700);
    f.add(U" ", 0, 680);
    f.add(U"b", 0, 660);
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_EQ(lines[1].text, "b");
}

TEST(CellText, GlyphsByMidPointInsideTheRectangle) {
    LineFixture f;
    f.add(U"a", 0, 700);    // mid-point 2.5
    f.add(U"b", 5, 700);    // 7.5
    f.add(U"c", 0, 680);
    f.add(U"d", 20, 680);   // 22.5
    f.prepare();
    attach_zero_width_glyphs(f.page);
    struct Case {
        double x0, y0, x1, y1;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 100, 1000, "ab c d"},
        {2.5, 680, 7.5, 700, "ab c"},  // bounds included
        {2.6, 0, 100, 1000, "b d"},
        {0, 690, 100, 1000, "ab"},
        {50, 0, 60, 1000, ""},
        {10, 10, 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell_text(f.page, c.x0, c.y0, c.x1, c.y1), c.text)
            << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
}

class LineDebugOutput : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("MURVO_DBG")) old_ = old, had_ = true;
    }
    void TearDown() override {
        if (had_)
            setenv("MURVO_DBG", old_.c_str(), 1);
        else
            unsetenv("MURVO_DBG");
    }
    bool had_ = false;
    std::string old_;
};

TEST_F(LineDebugOutput, PiecesDumpForDoubledHamzaBelow) {
    auto build = [](std::vector<std::u32string> visual) {
        LineFixture f;
        double x = 0;
        for (const auto& t : visual) f.add(t, x += 5);
        return f.text();
    };
    setenv("MURVO_DBG", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(build({U"\u0625", U"\u0625", U"\u0628"}), "بإإ");
    EXPECT_EQ(build({U"\u0625", U"\u0628", U"\u0625"}), "إبإ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PIECES: [\"إ\", \"إ\", \"ب\"]\n");

    unsetenv("MURVO_DBG");
    testing::internal::CaptureStderr();
    build({U"\u0625", U"\u0625"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace murvo
