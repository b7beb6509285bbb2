#include <gtest/gtest.h>

#include "core/arabic/lines.hpp"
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

}  // namespace
}  // namespace murvo
