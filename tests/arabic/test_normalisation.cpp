#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"
#include "core/extract/unicode.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::code_points;

struct RewriteCase {
    std::u32string in, out;
};

void check(std::u32string (*rewrite)(std::u32string_view), const std::vector<RewriteCase>& cases) {
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(code_points(c.in));
        EXPECT_EQ(code_points(rewrite(c.in)), code_points(c.out));
    }
}

TEST(DigitRuns, MixedRunsTakeTheMajorityFamily) {
    check(unify_digit_runs, {
        {U"\u0661" U"2" U"\u0663", U"\u0661\u0662\u0663"},  // Arabic-Indic majority
        {U"12\u0663", U"123"},                              // ASCII majority
        {U"1\u0663", U"13"},                                // tie: ASCII first
        {U"\u0663\u06F4", U"\u0663\u0664"},                 // tie: Arabic-Indic before extended
        {U"\u06F1\u06F2" U"3", U"\u06F1\u06F2\u06F3"},      // extended majority
        {U"\u06F1\u06F2\u0663\u0664", U"\u0661\u0662\u0663\u0664"},  // i = e: Arabic-Indic
        {U"1,5", U"1,5"},                                   // separators end a run
        {U"\u0661\u066B\u0665", U"\u0661\u066B\u0665"},
        {U"1\u066C\u0665", U"1\u066C\u0665"},
        {U"\u0661\u0662", U"\u0661\u0662"},                 // one family: unchanged
        {U"a1\u0662b\u0663\u0664" U"5c", U"a12b\u0663\u0664\u0665c"},   // runs judged one by one
        {U"", U""},
    });
}

TEST(Nfkc, PresentationFormsBecomeLetters) {
    check(nfkc, {
        {U"\uFEFB", U"\u0644\u0627"},              // lam-alef
        {U"\uFEF7", U"\u0644\u0623"},              // hamza recomposes with the alef
        {U"\uFEF5", U"\u0644\u0622"},
        {U"\uFEF9", U"\u0644\u0625"},
        {U"\uFDF2", U"\u0627\u0644\u0644\u0647"},  // word ligature
        {U"\uFE91\uFEE0", U"\u0628\u0644"},        // contextual forms
        {U"\uFE70", U" \u064B"},                   // isolated haraka: space + mark
        {U"\uFE71", U"\u0640\u064B"},              // medial haraka: tatweel + mark
        {U"\u0627\u0654", U"\u0623"},              // composed
        {U"\uFE73", U"\uFE73"},                    // no mapping: stays
        {U"\uFBB2\uFD3E", U"\uFBB2\uFD3E"},
        {U"\u00A0\uFF21\uFB01", U" Afi"},
        {U"", U""},
    });
}

// Characters around the line where a text stops being mapped one character
// at a time: every Arabic presentation form, letters, marks that compose
// or reorder, ASCII, general punctuation, and characters that compose with
// a preceding starter (Hangul vowels, a Latin combining accent).
std::vector<char16_t> nfkc_boundary_set() {
    std::vector<char16_t> set;
    auto add = [&](char16_t from, char16_t to) {
        for (char32_t c = from; c <= to; ++c) set.push_back(char16_t(c));
    };
    add(0x0000, 0x007F);
    add(0x00A0, 0x00FF);
    add(0x0300, 0x0310);
    add(0x0600, 0x06FF);
    add(0x0750, 0x077F);
    add(0x2000, 0x206F);
    add(0xFB50, 0xFDFF);
    add(0xFE20, 0xFE2F);
    add(0xFE70, 0xFEFF);
    add(0xFF01, 0xFF0F);
    add(0x1100, 0x1102);
    add(0x1161, 0x1163);
    add(0x11A8, 0x11AA);
    add(0xAC00, 0xAC02);
    add(0x3099, 0x309A);
    add(0x304B, 0x304B);
    add(0x0915, 0x0915);
    add(0x093C, 0x093C);
    return set;
}

std::string hex16(std::u16string_view s) {
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

void expect_nfkc_as_icu(std::u16string_view in) {
    std::u16string fast, icu;
    nfkc_utf16(in, fast);
    nfkc_utf16_by_icu(in, icu);
    ASSERT_EQ(hex16(fast), hex16(icu)) << "input " << hex16(in);
}

TEST(Nfkc, TableAgreesWithIcuOnEveryPairOfTheBoundarySet) {
    // Each character alone, and before and after each of the characters
    // that compose with or reorder around a neighbour.
    const std::vector<char16_t> set = nfkc_boundary_set();
    const char16_t neighbours[] = {0x0627, 0x0648, 0x064A, 0x06C1, 0x06D2, 0x06D5, 0xFE8D, 0xFEDF,
                                   0x0653, 0x0654, 0x0655, 0x064B, 0x0651, 0x0670, 0x0301, 0x1161,
                                   0x11A8, 0x3099, 0x093C, u' ', u'a', 0xD83D};
    for (char16_t c : set) {
        expect_nfkc_as_icu(std::u16string(1, c));
        for (char16_t n : neighbours) {
            expect_nfkc_as_icu(std::u16string{c, n});
            expect_nfkc_as_icu(std::u16string{n, c});
        }
    }
}

TEST(Nfkc, TableAgreesWithIcuOnRandomTexts) {
    const std::vector<char16_t> set = nfkc_boundary_set();
    // Most texts drawn from the characters mapped one at a time, so that
    // both ways are taken often; a pair of surrogates now and then.
    std::vector<char16_t> common;
    for (char32_t c = 0xFE70; c <= 0xFEFC; ++c) common.push_back(char16_t(c));
    for (char32_t c = 0x0621; c <= 0x064A; ++c) common.push_back(char16_t(c));
    for (char16_t c : u" .,:-0123\u0660\u06F1\u200C\u200F") common.push_back(c);
    // Vowel marks, in and out of canonical order, and marks that compose.
    for (char16_t c : u"\u064B\u064E\u0650\u0651\u0652\u0670\u0654\u0653\u0301\u0316") common.push_back(c);
    std::mt19937 rng(20261214);
    std::u16string text;
    for (int round = 0; round < 60000; ++round) {
        text.clear();
        const int len = 1 + int(rng() % 14);
        const unsigned rare = 1 + rng() % 40;  // one in `rare` characters from the whole set
        for (int k = 0; k < len; ++k) {
            if (rng() % 200 == 0) {
                text += u"\U0001D400";
            } else if (rng() % rare == 0) {
                text.push_back(set[rng() % set.size()]);
            } else {
                text.push_back(common[rng() % common.size()]);
            }
        }
        expect_nfkc_as_icu(text);
    }
}

TEST(Nfkc, CharactersThatComposeWithTheirNeighbour) {
    check(nfkc, {
        {U"\uFE8D\u0654", U"\u0623"},                 // alef form + hamza above
        {U"\uFE8E\u0653", U"\u0622"},                 // final alef + madda
        {U"\uFEFB\u0655", U"\u0644\u0625"},           // lam-alef, then hamza below
        {U"\u0648\u0654\u064E", U"\u0624\u064E"},     // waw + hamza, then fatha
        {U"\uFEEA\u0654", U"\u0647\u0654"},           // heh does not compose with it
        {U"\u06D5\u0654", U"\u06C0"},                 // ae does
        {U"\u06D2\u0654", U"\u06D3"},
        {U"\u0627\u0651\u0654", U"\u0623\u0651"},     // the marks reorder, then compose
        {U"\uFE70\u0651", U"\u0020\u064B\u0651"},
        {U"\uFC5E\u0651", U"\u0020\u064C\u0651\u0651"},
        {U"\u0651\u064B", U"\u064B\u0651"},           // canonical order
        {U"\uFEDF\uFE8E", U"\u0644\u0627"},
        {U"e\u0301\uFE8D", U"\u00E9\u0627"},
        {U"\u1100\u1161", U"\uAC00"},                 // Hangul
        {U"\u0041\u030A\u00C5", U"\u00C5\u00C5"},
        {U"\u00A0\u2002\u2026\u0649", U"  ...\u0649"},
        {U"\U0001D400\uFE8D", U"A\u0627"},
    });
}

TEST(Nfkc, NonScalarValuesBecomeReplacementCharacters) {
    // Two lone surrogates must not pair up into a supplementary character.
    check(nfkc, {{std::u32string{0xD83D, 0xDE00, U'a', 0x110000},
                  std::u32string{0xFFFD, 0xFFFD, U'a', 0xFFFD}}});
}

TEST(Tatweel, RemovedOnlyBetweenArabicLetters) {
    check(remove_tatweel, {
        {U"\u0643\u0640\u062A\u0640\u0627\u0628", U"\u0643\u062A\u0627\u0628"},
        {U"\u0628\u0640\u0640\u0640\u0628", U"\u0628\u0628"},              // the whole run
        {U"\u0640\u0628", U"\u0640\u0628"},                                // at the start
        {U"\u0628\u0640", U"\u0628\u0640"},                                // at the end
        {U"\u0628\u0640 \u0628", U"\u0628\u0640 \u0628"},                  // before a space
        {U"\u0628\u0640\u0661", U"\u0628\u0640\u0661"},                    // before a digit
        {U"a\u0640\u0628", U"a\u0640\u0628"},                              // Latin letter
        {U"\u0628\u0640\u060C", U"\u0628\u0640\u060C"},                    // punctuation
        {U"\u0628\u064E\u0640\u0628", U"\u0628\u064E\u0628"},              // after a vowel mark
        {U"\uFE91\u0640\uFEE0", U"\uFE91\uFEE0"},                          // presentation forms
        {U"\u0640", U"\u0640"},
    });
}

TEST(SpaceBeforeMarks, OnlyTheSpaceDirectlyBeforeAMarkGoes) {
    check(remove_space_before_marks, {
        {U"\u0628 \u064B", U"\u0628\u064B"},
        {U"\u0628  \u064B", U"\u0628 \u064B"},      // of two spaces only the second
        {U"\u0628\u00A0\u064B", U"\u0628\u00A0\u064B"},  // other whitespace stays
        {U"\u0628 \u0628", U"\u0628 \u0628"},
        {U" \u0301", U"\u0301"},
        {U"\u0628 ", U"\u0628 "},
    });
}

// finish_line_text() against the rewrites one after another: kashida,
// spaces before marks, then whitespace collapsed by splitting and joining.
std::string finished_by_steps(std::u16string_view text) {
    std::u32string t;
    append_utf32(t, text);
    t = remove_space_before_marks(remove_tatweel(t));
    std::string out, word;
    for (char32_t c : t) {
        if (!is_whitespace(c)) {
            append_utf8(word, c);
            continue;
        }
        if (!word.empty() && !out.empty()) out.push_back(' ');
        out += word;
        word.clear();
    }
    if (!word.empty() && !out.empty()) out.push_back(' ');
    return out + word;
}

TEST(FinishLineText, AgreesWithTheRewritesOneAfterAnother) {
    // Letters, kashida, marks, spaces of several kinds, a surrogate pair and
    // lone surrogates; every other text from letters, marks and spaces only,
    // which mostly take the plain way.
    const std::u16string every = u"\u0628\u0643\u0640\u064E\u0651\u0301  \u00A0\t\u2009a1\xD83D\xDE00\uFE91";
    const std::u16string plain = u"\u0628\u0643\u064E  \u00A0a1\uFE91";
    std::mt19937 rng(15);
    std::u32string scratch;
    std::string room;
    for (int round = 0; round < 40000; ++round) {
        const std::u16string& set = round % 2 ? every : plain;
        std::u16string text;
        for (std::size_t k = rng() % 12; k-- > 0;) text.push_back(set[rng() % set.size()]);
        ASSERT_EQ(finish_line_text(text, scratch, room), finished_by_steps(text))
            << code_points(std::u32string(text.begin(), text.end()));
    }
}

}  // namespace
}  // namespace murvo
