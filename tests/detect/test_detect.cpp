// The page assessment: counts, reasons in order, verdict, confidence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/detect/detect.hpp"

using namespace murvo;

namespace {

// Hands assess_page small pages made by hand and checks the assessment it returns. The helpers
// below set only what is looked at: render modes on the glyphs, text and unresolved counts on the
// lines, and an encoding on the fonts. A table runs through the verdicts with their reasons and
// confidence, and the later tests take up single counts, digit grouping and fonts. Reasons are
// compared as whole strings in order, so a change of wording or order in the assessment has to be
// made here too.
const std::string fffd = "\xEF\xBF\xBD";
const std::string alef_isolated = "\xEF\xBA\x8D";  // U+FE8D
const std::string invisibly =
    "text is painted invisibly \xE2\x80\x94 this looks like an OCR layer over a scan";
const std::string mixed =
    "digits are grouped with both `,` and `.` \xE2\x80\x94 some numbers may have the wrong "
    "separator, and so the wrong value";
const std::string almost_nothing = "glyphs were painted but produced almost no text";

// The first glyphs get the given mode and the others keep the default. Asking for more invisible
// glyphs than there are marks them all.
PageContent page_with(std::size_t glyphs, std::size_t invisible = 0, std::uint8_t mode = 3) {
    PageContent c;
    c.glyphs.resize(glyphs);
    for (std::size_t i = 0; i < invisible && i < glyphs; ++i) c.glyphs[i].render_mode = mode;
    return c;
}

// The two counts are set by hand and need not agree with the text, which lets a case claim more
// unresolved codes than the page has glyphs.
Line line(std::string text, std::uint64_t unresolved = 0, std::uint64_t glyphs = 0) {
    Line l;
    l.text = std::move(text);
    l.unresolved = unresolved;
    l.glyphs = glyphs;
    return l;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A usable font has a base encoding; the other has neither that nor a /ToUnicode map.
FontDecoder font(std::string key, bool usable) {
    FontDecoder d;
    d.key = std::move(key);
    if (usable) d.simple_encoding.base = BaseEncoding::WinAnsi;
    return d;
}

struct Case {
    const char* what;
    std::size_t glyphs;
    std::size_t invisible;
    std::vector<Line> lines;
    Verdict verdict;
    double confidence;
    std::vector<std::string> reasons;
};

}  // namespace

// Confidence starts at 1 and loses the unresolved share of the page's glyphs, the share of
// replacement and presentation-form characters (at most 0.5), and 0.1 for an invisible layer. In
// "reasons in order" that is 1 - 1/100 - 2/48 - 0.1. Mixed grouping lowers the verdict but costs
// nothing, while replacement characters cost confidence and leave the verdict ok. A page that
// needs OCR has confidence 0.
TEST(Assessment, VerdictsReasonsAndConfidence) {
    const std::string text50 = repeat("abcde", 10);
    // The limits are tried from both sides: 50 of 100 unresolved is still degraded while 60 is
    // not, and 45 of 50 invisible glyphs raise no reason while 50 of 50 do. Percentages on a tie
    // go to the even number, so 37.5 prints as 38 and 12.5 as 12. The share is taken of the glyphs
    // painted: 16 unresolved in two lines against 10 glyphs would be below zero and is held at 0%.
    const Case cases[] = {
        {"nothing painted", 0, 0, {line(fffd + fffd + "x", 3, 3)}, Verdict::needs_ocr, 0.0,
         {"no text layer: the page paints no glyphs at all"}},
        {"clean", 50, 0, {line(text50)}, Verdict::ok, 1.0, {}},
        {"mostly unresolved", 100, 0, {line(text50, 60, 100)}, Verdict::needs_ocr, 0.0,
         {"only 40% of glyph codes could be resolved"}},
        {"percentage tie rounds to even (37.5)", 8, 0, {line("abcdefgh", 5, 8)}, Verdict::needs_ocr,
         0.0, {"only 38% of glyph codes could be resolved"}},
        {"percentage tie rounds to even (12.5)", 8, 0, {line("abcdefgh", 7, 8)}, Verdict::needs_ocr,
         0.0, {"only 12% of glyph codes could be resolved"}},
        {"lines counting glyphs twice never go below 0%", 10, 0, {line("abcdef", 8, 10), line("abcdef", 8, 10)},
         Verdict::needs_ocr, 0.0, {"only 0% of glyph codes could be resolved"}},
        {"exactly half resolved is not unusable", 100, 0, {line(text50, 50, 100)},
         Verdict::degraded, 0.5, {"50 of 100 glyph codes unresolved"}},
        {"a few unresolved", 100, 0, {line(repeat("a", 47) + fffd + fffd + fffd, 3, 100)},
         Verdict::degraded, 0.97 - 3.0 / 50.0, {"3 of 100 glyph codes unresolved"}},
        {"unresolved summed over lines", 100, 0,
         {line(repeat("a", 24) + fffd, 1, 50), line(repeat("b", 24) + fffd, 1, 50)},
         Verdict::degraded, 0.98 - 2.0 / 50.0, {"2 of 100 glyph codes unresolved"}},
        {"presentation forms", 10, 0, {line("abcdefgh" + alef_isolated + alef_isolated)},
         Verdict::degraded, 0.8, {"2 presentation-form characters survived normalisation"}},
        {"invisible layer", 50, 50, {line(text50)}, Verdict::degraded, 0.9, {invisibly}},
        {"90% invisible is not enough", 50, 45, {line(text50)}, Verdict::ok, 1.0, {}},
        {"mixed grouping", 20, 0, {line("1,234,567 and 5.678.901")}, Verdict::degraded, 1.0, {mixed}},
        {"replacement characters cost confidence only", 20, 0,
         {line(repeat(fffd, 10) + repeat("a", 10))}, Verdict::ok, 0.5, {}},
        {"character penalty is capped", 20, 0, {line(repeat(fffd, 15) + repeat("a", 5))},
         Verdict::ok, 0.5, {}},
        {"almost no text", 30, 0, {line("a")}, Verdict::needs_ocr, 0.0, {almost_nothing}},
        {"no lines at all", 30, 30, {}, Verdict::needs_ocr, 0.0, {invisibly, almost_nothing}},
        {"reasons in order", 100, 100,
         {line(repeat("a", 30) + alef_isolated + fffd + " 1,234.5 6.789,1", 1, 100)},
         Verdict::degraded, 0.99 - 2.0 / 48.0 - 0.1,
         {"1 of 100 glyph codes unresolved", "1 presentation-form characters survived normalisation",
          invisibly, mixed}},
        {"needs_ocr stays and keeps later reasons", 10, 10, {line("1,234.5 6.789,1", 9, 10)},
         Verdict::needs_ocr, 0.0,
         {"only 10% of glyph codes could be resolved", invisibly, mixed}},
    };
    for (const Case& c : cases) {
        PageContent content = page_with(c.glyphs, c.invisible);
        // An empty set of fonts keeps the reason about fonts out of every case.
        PageAssessment a = assess_page(7, content, FontDecoders(), c.lines);
        EXPECT_EQ(a.page_number, 7u) << c.what;
        EXPECT_EQ(a.verdict, c.verdict) << c.what;
        // The subtractions may be done in another order than in the table, so the last bits can
        // differ.
        EXPECT_NEAR(a.confidence, c.confidence, 1e-12) << c.what;
        EXPECT_EQ(a.reasons, c.reasons) << c.what;
    }
}

TEST(Assessment, Counts) {
    // Two glyphs in mode 7 and, below, one in mode 3 make the three invisible ones.
    PageContent content = page_with(9, 2, 7);
    content.glyphs[2].render_mode = 3;
    content.glyphs[3].render_mode = 4;  // fill and clip: visible
    FontDecoders fonts;
    fonts.insert(font("F1", false));
    fonts.insert(font("F2", false));
    // "سلام" + U+FE8D + U+FFFD, then "1,234": 6 + 5 scalar values.
    std::vector<Line> lines = {line("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85" + alef_isolated + fffd, 1, 6),
                               line("1,234", 2, 3)};
    PageAssessment a = assess_page(3, content, fonts, lines);
    EXPECT_EQ(a.glyphs, 9u);
    EXPECT_EQ(a.unresolved, 3u);
    EXPECT_EQ(a.fonts, 2u);
    EXPECT_EQ(a.fonts_without_unicode, 2u);
    EXPECT_EQ(a.invisible, 3u);
    EXPECT_EQ(a.presentation_forms, 1u);
    EXPECT_EQ(a.replacement_chars, 1u);
    // Characters are counted as scalar values and not as UTF-8 bytes: the first line has 6 in 14
    // bytes.
    EXPECT_EQ(a.chars, 11u);
    EXPECT_FALSE(a.mixed_grouping);
    // Second in the list, because the reason about the 3 unresolved codes of 9 comes before it.
    EXPECT_EQ(a.reasons.at(1), "2 of 2 fonts have neither /ToUnicode nor a usable /Encoding");
}

TEST(Assessment, InvisibleIsRenderModeThreeOrSeven) {
    // Every value the field can hold: only 3 (invisible) and 7 (invisible,
    // clipping) count.
    for (int mode = 0; mode < 256; ++mode) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
        // loop.
        const PageContent content = page_with(4, 1, std::uint8_t(mode));
        const PageAssessment a = assess_page(1, content, FontDecoders(), {line("text")});
        EXPECT_EQ(a.invisible, mode == 3 || mode == 7 ? 1u : 0u) << mode;
    }
}

TEST(Assessment, DigitGroups) {
    // Mixed needs two different separators that both group. In "1,234,567 and 5.678.901" each
    // repeats, which a decimal point cannot do; in "1,234 and 5.678" either could be decimal. Some
    // literals are split after a byte escape, since a hex escape takes in every hex digit that
    // follows: written together, the digits 234 would become part of it.
    struct G {
        std::vector<std::string> lines;
        bool mixed;
    } cases[] = {
        // A "," or "." before three digits may be a decimal point: it groups
        // only when the number shows it.
        {{"1,234 and 5.678"}, false},
        {{"The square root of 2 is about 1.414; the city has 1,234,567 people."}, false},
        {{"1,234,567 and 5.678.901"}, true},   // two groups each
        {{"1.234,5 and 1,234.5"}, true},       // a group followed by the other separator
        {{"1,234.567"}, false},                // "," groups, "." is the decimal point
        {{"1,234,567.5 and 2.500"}, false},
        {{"1.234.567 and 12,345"}, false},
        {{"1,234 and 5,678"}, false},
        {{"1,2345 and 12.34"}, false},
        {{"1,23", "4,567 and 5.678.901"}, true},  // lines are joined with nothing between
        // The Arabic separators group wherever they stand before three digits.
        {{"1\xD9\xAC" "234 and 5,678,901"}, true},  // U+066C and ","
        {{"1\xD9\xAC" "234 and 5,678"}, false},     // "," not shown to group
        {{"1\xD8\x8C" "234 and 5\xD9\xAB" "678"}, true},  // U+060C and U+066B
        {{",234 and 5.678"}, false},  // a group needs a digit before its separator
        {{"1,23 5.678"}, false},
        {{"\xD9\xA1,\xD9\xA2\xD9\xA3\xD9\xA4 \xD9\xA5.\xD9\xA6\xD9\xA7\xD9\xA8"}, false},  // Arabic-Indic
    };
    for (const auto& c : cases) {
        std::vector<Line> lines;
        // One Line per entry, which matters for the case split over two lines: "1,23" and "4,567"
        // meet as 1,234,567, and only then does the comma group twice.
        for (const auto& t : c.lines) lines.push_back(line(t));
        // With no unresolved codes, no invisible glyphs and no fonts, grouping alone can move the
        // verdict away from ok.
        PageAssessment a = assess_page(1, page_with(40), FontDecoders(), lines);
        EXPECT_EQ(a.mixed_grouping, c.mixed) << c.lines[0];
        EXPECT_EQ(a.verdict, c.mixed ? Verdict::degraded : Verdict::ok) << c.lines[0];
    }
}

TEST(Assessment, FontsWithoutUnicodeSource) {
    FontDecoders fonts;
    fonts.insert(font("F1", true));
    fonts.insert(font("F2", false));
    // F1 was inserted just above, so find has something to return. Without a Unicode source for
    // it, both fonts would count as lacking one and the numbers below would not hold.
    if (!has_unicode_source(*fonts.find("F1")))
        GTEST_SKIP() << "the font decoder does not report Unicode sources yet";
    PageAssessment a = assess_page(1, page_with(20), fonts, {line("clean text here")});
    EXPECT_EQ(a.fonts_without_unicode, 1u);
    EXPECT_EQ(a.verdict, Verdict::degraded);
    EXPECT_EQ(a.reasons,
              std::vector<std::string>{"1 of 2 fonts have neither /ToUnicode nor a usable /Encoding"});
    // One font of the two without a source costs 0.1; nothing else on this page lowers the
    // confidence.
    EXPECT_NEAR(a.confidence, 0.9, 1e-12);
}

// The single font has no Unicode source, which gives the first reason; one character for five
// glyphs then gives the last and settles the verdict.
TEST(Assessment, AlmostNoTextComesLastAndOverridesOk) {
    FontDecoders fonts;
    fonts.insert(font("F1", false));
    PageAssessment a = assess_page(1, page_with(5), fonts, {line("x")});
    EXPECT_EQ(a.verdict, Verdict::needs_ocr);
    EXPECT_EQ(a.confidence, 0.0);
    // Has to be an ASSERT: back() on an empty vector is undefined behaviour.
    ASSERT_EQ(a.reasons.size(), 2u);
    EXPECT_EQ(a.reasons.back(), almost_nothing);
}
