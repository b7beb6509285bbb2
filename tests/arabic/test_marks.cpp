#include <gtest/gtest.h>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/marks.hpp"
#include "tests/arabic/line_fixture.hpp"

namespace murvo {
namespace {

using test::code_points;

TEST(Marks, MarksOnlyAfterNfkcAndLeadingSpaces) {
    struct Case {
        std::u32string text;
        bool marks_only;
    };
    const Case cases[] = {
        {U"\u064E", true},
        {U"\u0651\u064E", true},
        {U"\u0670", true},
        {U"\u06ED", true},
        {U"\u0301", true},
        {U"\uFE70", true},         // space + fathatan
        {U"\uFE72", true},         // isolated dammatan
        {U"\uFC5E", true},         // ligature: space + dammatan + shadda
        {U"  \u064E", true},       // leading spaces passed over
        {U"\u0344", true},         // decomposes to two marks
        {U"\uFE71", false},        // tatweel + fathatan
        {U"", false},
        {U" ", false},
        {U"\u00A0\u064E", true},   // NFKC turns the no-break space into U+0020
        {U"\u2003\u064E", true},   // so does the em space
        {U"\t\u064E", false},      // a tab is not passed over
        {U"\u0628\u064E", false},
        {U"\u064E\u0628", false},
        {U"\u0627\u0654", false},  // composes into a letter
        {U"a", false},
        {U"\u06CC\u064E", false},  // Persian yeh
        {U"\u0675", false},         // high hamza alef: two letters under NFKC
        {U"\u0610", false},         // an Arabic sign outside the mark class
        {U"\u0751", false},
        {U"   ", false},
        {U"\uFEFB", false},
        {U"\uFFFD", false},
        {std::u32string{0xD800}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_marks_only(c.text), c.marks_only) << code_points(c.text);
}

TEST(Marks, PrecomposedLettersDecomposeToBaseAndMark) {
    struct Case {
        char32_t c;
        char32_t base;  // 0: not a precomposed letter
    };
    const Case cases[] = {
        {0x0623, 0x0627}, {0x0625, 0x0627}, {0x0622, 0x0627}, {0x0624, 0x0648},
        {0x0626, 0x064A}, {0x06C0, 0x06D5}, {0x06C2, 0x06C1}, {0x06D3, 0x06D2},
        {0x00E9, U'e'},
        {0x01D5, 0},       // three code points in full decomposition
        {0x0627, 0},       // no decomposition
        {0xFEF7, 0},       // compatibility only
        {0xAC00, 0},       // Hangul: the second part is not a combining mark
        {0x0344, 0x0308},  // a mark that decomposes into two marks
        {0x0340, 0},       // singleton
        {0xD800, 0},
        {0x110000, 0},
    };
    for (const Case& c : cases) {
        char32_t base = 0;
        EXPECT_EQ(is_precomposed_letter(c.c, base), c.base != 0) << code_points({&c.c, 1});
        EXPECT_EQ(base, c.base) << code_points({&c.c, 1});
    }
    // The Arabic blocks answer from a table: it must agree with the
    // decomposition character by character.
    for (char32_t c = 0x0600; c <= 0x07FF; ++c) {
        char32_t first = 0, second = 0, base = 0;
        const bool expected = canonical_pair(c, first, second) && first != c && is_combining_mark(second);
        ASSERT_EQ(is_precomposed_letter(c, base), expected) << code_points({&c, 1});
        if (expected) {
            EXPECT_EQ(base, first) << code_points({&c, 1});
        }
    }
}

}  // namespace
}  // namespace murvo
