#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/arabic/logical_order.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::code_points;

struct OrderCase {
    const char* what;
    std::u32string visual;
    bool rtl;
    std::u32string logical;
};

// Random texts of fewer than `max_length` characters from the pool of their
// base direction (right to left only when `ltr_pool` is empty, else the two
// in turn), one character in `other_odds` from `others`: the shortcuts of
// logical_order_utf16 must give the algorithm's result for every one.
void expect_agreement_with_the_algorithm(const std::u16string& rtl_pool, const std::u16string& ltr_pool,
                                         const std::u16string& others, int rounds, int max_length,
                                         int other_odds, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::u16string visual, fast, full;
    for (int round = 0; round < rounds; ++round) {
        const bool rtl = ltr_pool.empty() || round % 2 == 0;
        const std::u16string& pool = rtl ? rtl_pool : ltr_pool;
        visual.clear();
        const int n = int(random() % unsigned(max_length));
        for (int i = 0; i < n; ++i) {
            const bool other = random() % unsigned(other_odds) == 0;
            const std::u16string& from = other ? others : pool;
            visual.push_back(from[random() % from.size()]);
        }
        logical_order_utf16(visual, rtl, fast);
        logical_order_utf16_by_algorithm(visual, rtl, full);
        ASSERT_TRUE(fast == full) << "rtl " << rtl << " text "
                                  << testing::PrintToString(std::u32string(visual.begin(), visual.end()));
    }
}

TEST(LogicalOrder, VisualStringsComeBackInReadingOrder) {
    const OrderCase cases[] = {
        {"right-to-left word", U"\u0645\u0627\u0644\u0633", true, U"\u0633\u0644\u0627\u0645"},
        {"number keeps its order", U"12 \u0628", true, U"\u0628 12"},
        {"Latin word keeps its order", U"abc \u0628\u062A", true, U"\u062A\u0628 abc"},
        {"Arabic-Indic number", U"\u0661\u0662 \u0628", true, U"\u0628 \u0661\u0662"},
        {"no mirroring", U")\u0628(", true, U"(\u0628)"},
        {"left-to-right line", U"ab 12", false, U"ab 12"},
        {"marks are not kept with their base", U"\u064E\u0628\u062A", true, U"\u062A\u0628\u064E"},
        {"paragraphs stay in order", U"\u0628\u0627\u2029\u062C\u062F", true,
         U"\u0627\u0628\u2029\u062F\u062C"},
        {"CR LF ends one paragraph", U"\u0628\u0627\r\n\u062C\u062F\n", true,
         U"\u0627\u0628\r\n\u062F\u062C\n"},
        {"separators only", U"\n\n", true, U"\n\n"},
        {"trailing separator", U"\u0628 a\u0085", true, U"a \u0628\u0085"},
        {"empty", U"", true, U""},
        // Left-to-right lines: marks in front of a right-to-left letter are
        // reversed with its word, even at the word's visual left edge.
        {"vocalised word in a left-to-right line", U"ab \u064F\u0647\u064E\u0644 cd", false,
         U"ab \u0644\u064E\u0647\u064F cd"},
        {"marks right after a Latin letter", U"a\u0651\u064E\u0628", false, U"a\u0628\u064E\u0651"},
        {"a Latin mark stays on its letter", U"e\u0301 \u0628\u062A", false, U"e\u0301 \u062A\u0628"},
        {"a mark before a digit is not moved", U"ab \u064E1 \u0628", false, U"ab \u064E1 \u0628"},
        {"vocalised word in the second of two paragraphs", U"ab\u2029x \u064F\u0647\u0644", false,
         U"ab\u2029x \u0644\u0647\u064F"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(code_points(logical_order(c.visual, c.rtl)), code_points(c.logical));
    }
}

// Numbers in right-to-left lines, in the visual order producers draw them.
// A section number that starts a heading ("2-5- ...") reads as one run; a
// number that follows Arabic text in logical order ("456-789" continuing
// "0123-" from the line before) reads part by part, as the bidirectional
// algorithm has it.
TEST(LogicalOrder, NumbersInRightToLeftLines) {
    const std::u32string standard = U"\u0627\u0633\u062A\u0627\u0646\u062F\u0627\u0631\u062F";  // "استاندارد"
    const std::u32string drawn(standard.rbegin(), standard.rend());
    const OrderCase cases[] = {
        {"section number", drawn + U" -2-5", true, U"2-5- " + standard},
        {"section number in Persian digits", drawn + U" -\u06F2-\u06F5", true,
         U"\u06F2-\u06F5- " + standard},
        {"three levels", drawn + U" -1-2-3", true, U"1-2-3- " + standard},
        {"continued number after a comma", drawn + U" \u060C789-456", true, U"456-789\u060C " + standard},
        {"continued number", drawn + U" 789-456", true, U"456-789 " + standard},
        {"number inside the line", drawn + U" 789-456 " + drawn, true,
         standard + U" 456-789 " + standard},
        {"Arabic-Indic digits keep the algorithm's order", drawn + U" -\u0662-\u0665", true,
         U"\u0665-\u0662- " + standard},
        {"left-to-right line", U"ab -2-5", false, U"ab -2-5"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(code_points(logical_order(c.visual, c.rtl)), code_points(c.logical));
    }
}

TEST(MirrorReversedBrackets, OnlyReversedPairsAroundRightToLeftTextSwap) {
    const struct {
        const char* what;
        std::u16string text, want;
    } cases[] = {
        {"reversed round brackets", u")\u064A\u0646\u0627\u064A\u0631(", u"(\u064A\u0646\u0627\u064A\u0631)"},
        {"reversed guillemets", u"\u00BB\u0630\u0627\u062A\u064A\u00AB", u"\u00AB\u0630\u0627\u062A\u064A\u00BB"},
        {"reversed square and curly", u"\u0628 ]\u062A[ }\u062B{", u"\u0628 [\u062A] {\u062B}"},
        {"balanced right-to-left text", u"(\u064A\u0646\u0627\u064A\u0631)", u"(\u064A\u0646\u0627\u064A\u0631)"},
        {"balanced pair next to a reversed one", u"(\u0628) )\u062A(", u"(\u0628) (\u062A)"},
        {"nothing right-to-left between", u")january(", u")january("},
        {"only digits between", u"\u0628 )12(", u"\u0628 )12("},
        {"a closing bracket alone", u"\u0628 1) \u062A", u"\u0628 1) \u062A"},
        {"opening before closing", u"\u0628 ( \u062A ) \u062B (", u"\u0628 ( \u062A ) \u062B ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string t = c.text;
        EXPECT_EQ(mirror_reversed_brackets(t), c.text != c.want);
        EXPECT_TRUE(t == c.want);
    }
}

TEST(PercentAfterNumber, APercentSignDrawnLeftOfItsNumberFollowsIt) {
    const struct {
        const char* what;
        std::u16string text, want;
    } cases[] = {
        {"decimal", u"\u0625\u0644\u0649 %87.5 \u0641\u064A", u"\u0625\u0644\u0649 87.5% \u0641\u064A"},
        {"at the start", u"%50", u"50%"},
        {"thousands", u"%1,250 \u0628", u"1,250% \u0628"},
        {"already after", u"\u0628 87.5%", u"\u0628 87.5%"},
        {"between numbers", u"12%34", u"12%34"},
        {"no number after", u"% \u0628", u"% \u0628"},
        {"a full stop ends the number", u"%5. \u0628", u"5%. \u0628"},
        {"percent on both sides", u"%12%", u"%12%"},
        {"Arabic-Indic digits untouched", u"%\u0664\u0665", u"%\u0664\u0665"},
        {"extended Arabic-Indic digits", u"\u0628 %\u06F5 \u062A", u"\u0628 \u06F5% \u062A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string t = c.text;
        EXPECT_EQ(percent_after_number(t), c.text != c.want);
        EXPECT_TRUE(t == c.want);
    }
}

TEST(LogicalOrder, HostileTextOnlyMovesCharacters) {
    // Unbalanced embeddings and isolates, deep nesting and lone surrogates.
    std::u32string visual = U"\u202B\u0628 a\u2067\u202Ex\u2069\u202C\u202C\u202C";
    for (int i = 0; i < 300; ++i) visual += i % 2 ? U'\u202B' : U'\u2066';
    visual += std::u32string{0xD800, U'\u0628', 0xDC00, 0x110000};
    for (bool rtl : {true, false}) {
        std::u32string out = logical_order(visual, rtl);
        std::u32string expected = visual;
        for (char32_t& c : expected)
            if (c == 0xD800 || c == 0xDC00 || c == 0x110000) c = 0xFFFD;
        std::sort(out.begin(), out.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(out, expected) << "rtl " << rtl;
    }
}

// The copy or reversal of a text that resolves to one level must be what the
// algorithm gives. Random texts mostly from characters that allow it (so
// that both base directions take the shortcut often), now and then with a
// character of any class, which sends the text through the algorithm: both
// sides of the boundary are compared with the algorithm's result.
TEST(LogicalOrder, OneLevelShortcutAgreesWithTheAlgorithm) {
    const std::u16string level0 = u"aZ\u00E91\u06F1 \t+%,.:(!)[]\u00AB\u0300\u064E\u200C\u200D\u200E\u00A0";
    const std::u16string level1 =
        u"\u05D0\u0628\u0627\u0644\u200F\u061C\uFEB3\uFE8E \t+%,.:()![]{}\u00AB\u00BB\u060C\u06DE"
        u"\u064B\u064E\u0651\u0300\u200C\u200D\u00A0\uFD3E";
    // Every other class: strong against the base direction, numbers,
    // explicit controls, paragraph separators and surrogates (paired by
    // chance: D802 DC00 is U+10800, right-to-left).
    std::u16string others =
        u"a\u05D0\u0628\u0661\u066B1\u06F1\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"
        u"\u2029\n\r\u0085";
    others += {char16_t(0xD802), char16_t(0xDC00), char16_t(0xD800)};
    expect_agreement_with_the_algorithm(level1, level0, others, 40000, 14, 24, 20261214);
}

// Right-to-left lines with numbers: the reversal that keeps each number's
// run in order must be what the algorithm gives. Random texts of digits of
// both kinds, the separators and terminators around them, marks, letters,
// brackets and spaces, now and then with a character the reversal does not
// take (left-to-right letters and marks, boundary neutrals, tabs).
TEST(LogicalOrder, NumbersInRightToLeftLinesAgreeWithTheAlgorithm) {
    const std::u16string pool =
        u"0159\u0660\u0665\u06F1\u06F9\u066B\u066C,.:/-+%$#\u060C\u066A\u00A0\u2212 "
        u"\u0628\u0627\u05D0\u200F\u064B\u0651\u0670\u0300()[]!\u00AB\u00BB";
    const std::u16string others = u"a\u200E\u200D\u200C\t\u202B\u2067Z\u00B2";
    expect_agreement_with_the_algorithm(pool, u"", others, 60000, 16, 40, 20261215);
}

// Right-to-left lines with left-to-right words (and numbers beside them):
// the reversal that keeps each left-to-right run in order must be what the
// algorithm gives. Random texts of Latin and Arabic letters, marks on
// either, digits, separators, terminators, spaces and other neutrals,
// directional marks, paired brackets (the angle brackets with canonical
// equivalents too), now and then with a character the reversal does not
// take (boundary neutrals, tabs, controls).
TEST(LogicalOrder, LeftToRightWordsInRightToLeftLinesAgreeWithTheAlgorithm) {
    const std::u16string pool =
        u"abcXYZ\u00E9\u0628\u0627\u062A\u05D0 \u00A0,.:;!?'\"-+/%$#*\u060C\u061F"
        u"\u064B\u0651\u0300\u200E\u200F0159\u0660\u0665\u06F1\u066B\u066C\u2212";
    const std::u16string others = u"\u200C\u200D\t\u202B\u2067\u2029\u00AB\u00BB";
    expect_agreement_with_the_algorithm(pool, u"", others, 100000, 18, 30, 20261216);
    const std::u16string with_brackets = pool + u"(((())))[[]]{}\u2329\u232A\u3008\u3009\uFF08\uFF09";
    expect_agreement_with_the_algorithm(with_brackets, u"", others, 200000, 20, 30, 20261217);
}

TEST(LogicalOrder, NumbersKeptInOrderWhenReversed) {
    const struct {
        const char* what;
        std::u16string visual, logical;
    } cases[] = {
        {"number after a space", u"\u0628 12", u"12 \u0628"},
        {"separator between digits", u"\u0628 1,5 \u062A", u"\u062A 1,5 \u0628"},
        {"two separators split the number", u"\u0628 1,,5", u"5,,1 \u0628"},
        {"Arabic letter before: the hyphen does not join", u"\u0628 1-5", u"5-1 \u0628"},
        {"Hebrew letter before: the hyphen joins", u"\u05D0 1-5", u"1-5 \u05D0"},
        {"terminators join a European number", u"\u05D0 %12$", u"%12$ \u05D0"},
        {"but not an Arabic one", u"\u0628 %12$", u"$12% \u0628"},
        {"Arabic digits and their separator", u"\u0661\u066B\u0662 \u0628",
         u"\u0628 \u0661\u066B\u0662"},
        {"mark after a digit", u"1\u064B2 \u0628", u"\u0628 1\u064B2"},
        {"digits in brackets", u"(12)\u0628", u"\u0628)12("},
        {"a Latin word", u"\u0628 ab \u062A", u"\u062A ab \u0628"},
        {"Latin words and the space between them", u"\u0628 ab cd.\u062A", u"\u062A.ab cd \u0628"},
        {"a number after a Latin word joins it", u"\u0628 ab 12", u"ab 12 \u0628"},
        {"a mark on a Latin letter stays with it", u"\u0628 e\u0301x", u"e\u0301x \u0628"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string fast, full;
        logical_order_utf16(c.visual, true, fast);
        logical_order_utf16_by_algorithm(c.visual, true, full);
        EXPECT_TRUE(fast == full);
        EXPECT_TRUE(fast == c.logical)
            << testing::PrintToString(std::u32string(fast.begin(), fast.end()));
    }
}

TEST(LogicalOrder, OneLevelTextsAreCopiedOrReversed) {
    const struct {
        const char* what;
        std::u16string visual;
        bool rtl;
        std::u16string logical;
    } cases[] = {
        {"right-to-left words, marks and neutrals", u"(\u064E\u0628 \u062A)!", true,
         u"!)\u062A \u0628\u064E("},
        {"left-to-right words and numbers", u"ab 12, (c)", false, u"ab 12, (c)"},
        // One character against the level: the algorithm decides.
        {"a number in a right-to-left line", u"12 \u0628", true, u"\u0628 12"},
        {"an Arabic number in a left-to-right line", u"a \u0661\u0662", false, u"a \u0661\u0662"},
        // Supplementary characters: the algorithm moves whole characters.
        {"right-to-left supplementary letters", u"a \U00010800\U00010801", false, u"a \U00010801\U00010800"},
        {"left-to-right supplementary letters", u"\u0628 \U0001D400\U0001D401", true,
         u"\U0001D400\U0001D401 \u0628"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string out;
        logical_order_utf16(c.visual, c.rtl, out);
        EXPECT_TRUE(out == c.logical);
    }
}

}  // namespace
}  // namespace murvo
