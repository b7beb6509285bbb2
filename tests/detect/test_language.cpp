// Text that reads as no language: the letter-bigram cost and the verdict it
// gives a page with enough Arabic-script letters.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/detect/detect.hpp"
#include "core/detect/language.hpp"
#include "core/detect/language_plain.hpp"
#include "core/extract/unicode.hpp"

using namespace murvo;

namespace {

const std::string wrong_map =
    "the text does not read as Arabic, Persian or Urdu: the font's character map is probably wrong";
const std::string poor =
    "the text reads poorly as Arabic, Persian or Urdu: some letters are probably wrong";

// About 150 letters each; repeated to reach a judged length.
const char* const arabic =
    "تعد اللغة العربية من أكثر اللغات انتشارا في العالم، إذ يتحدث بها أكثر من أربعمائة مليون "
    "إنسان، وهي لغة القرآن الكريم ولغة الشعر والأدب منذ قرون طويلة، وقد كتب بها العلماء في "
    "الطب والفلك والرياضيات.";
const char* const persian =
    "زبان فارسی یکی از زبان‌های کهن جهان است که در ایران و افغانستان و تاجیکستان به آن سخن "
    "می‌گویند. شاعران بزرگی مانند فردوسی و حافظ و سعدی آثار خود را به این زبان نوشته‌اند و "
    "کتاب‌های فراوانی در دانش و فلسفه به آن پدید آمده است.";
const char* const urdu =
    "اردو برصغیر کی ایک اہم زبان ہے جو پاکستان کی قومی زبان ہے اور ہندوستان میں بھی کروڑوں لوگ "
    "اسے بولتے ہیں۔ اس زبان میں غالب اور اقبال جیسے بڑے شاعروں نے اپنا کلام لکھا ہے اور اس کا "
    "ادب بہت مالا مال ہے۔";

std::u32string repeat(const char* s, int n) {
    std::u32string out;
    for (int i = 0; i < n; ++i) out += from_utf8(s) + U' ';
    return out;
}

// Every letter of the Arabic, Persian and Urdu alphabets moved to another
// one, as a wrong /ToUnicode map moves them (rotating the list by seven).
std::u32string permuted(std::u32string t) {
    std::vector<char32_t> letters;
    for (char32_t c = 0x0621; c <= 0x063A; ++c) letters.push_back(c);
    for (char32_t c = 0x0641; c <= 0x064A; ++c) letters.push_back(c);
    for (char32_t c : {0x067E, 0x0686, 0x0698, 0x06A9, 0x06AF, 0x06CC, 0x06BE, 0x06C1, 0x06D2, 0x0679,
                       0x0688, 0x0691, 0x06BA})
        letters.push_back(c);
    for (char32_t& c : t)
        for (std::size_t i = 0; i < letters.size(); ++i)
            if (c == letters[i]) {
                c = letters[(i + 7) % letters.size()];
                break;
            }
    return t;
}

// Every third letter (U+0621..U+0649) taken for the next one, as a map that
// gives the contextual forms of one letter consecutive letters does.
std::u32string every_third_shifted(std::u32string t) {
    int n = 0;
    for (char32_t& c : t)
        if (c >= 0x0621 && c < 0x0649 && c != 0x063A && c != 0x063B && ++n % 3 == 0) ++c;
    return t;
}

PageAssessment assess(const std::u32string& text) {
    PageContent content;
    content.glyphs.resize(text.size());
    Line l;
    l.text = to_utf8(text);
    return assess_page(1, content, FontDecoders(), {l});
}

}  // namespace

TEST(LanguageScore, RealTextReadsPermutedTextDoesNot) {
    for (const char* text : {arabic, persian, urdu}) {
        const std::u32string clean = repeat(text, 3);
        const LetterBigramCost c = letter_bigram_cost(clean);
        const LetterBigramCost p = letter_bigram_cost(permuted(clean));
        EXPECT_GE(c.letters, 300u) << text;
        EXPECT_EQ(p.letters, c.letters) << text;
        EXPECT_LT(c.bits, 5.0) << text;
        EXPECT_GT(p.bits, 7.0) << text;

        const PageAssessment ok = assess(clean);
        EXPECT_EQ(ok.verdict, Verdict::ok) << text;
        EXPECT_TRUE(ok.reasons.empty()) << text;
        const PageAssessment bad = assess(permuted(clean));
        EXPECT_EQ(bad.verdict, Verdict::needs_ocr) << text;
        EXPECT_EQ(bad.confidence, 0.0) << text;
        EXPECT_EQ(bad.reasons, std::vector<std::string>{wrong_map}) << text;
    }
}

TEST(LanguageScore, SomeWrongLettersReadPoorly) {
    for (const char* text : {arabic, persian}) {
        const std::u32string damaged = every_third_shifted(repeat(text, 3));
        const LetterBigramCost c = letter_bigram_cost(damaged);
        EXPECT_GT(c.bits, 4.2) << text;
        EXPECT_LT(c.bits, 5.0) << text;
        const PageAssessment a = assess(damaged);
        EXPECT_EQ(a.verdict, Verdict::degraded) << text;
        EXPECT_EQ(a.reasons, std::vector<std::string>{poor}) << text;
        // Too short to judge.
        EXPECT_EQ(assess(every_third_shifted(repeat(text, 1))).verdict, Verdict::ok) << text;
    }
}

TEST(LanguageScore, ShortPagesAreNeverJudged) {
    // One paragraph (about 150 letters) permuted: too short to judge.
    for (const char* text : {arabic, persian, urdu}) {
        const std::u32string bad = permuted(repeat(text, 1));
        EXPECT_GT(letter_bigram_cost(bad).bits, 6.0) << text;
        EXPECT_EQ(assess(bad).verdict, Verdict::ok) << text;
    }
    // Latin text around a short permuted stretch does not make it longer.
    std::u32string mixed = permuted(repeat(arabic, 1));
    for (int i = 0; i < 40; ++i) mixed += U"plain latin words ";
    EXPECT_LT(letter_bigram_cost(mixed).letters, 300u);
    EXPECT_EQ(assess(mixed).verdict, Verdict::ok);
}

TEST(LanguageScore, FoldsAsTheModelsWereBuilt) {
    // Presentation forms count as their letters, vowel marks and tatweel are
    // skipped, and the Persian kaf and yeh cost as the Arabic ones do.
    const LetterBigramCost plain = letter_bigram_cost(U"\u0643\u062A\u0628 \u0639\u0644\u064A");
    const LetterBigramCost forms = letter_bigram_cost(U"\uFEDB\uFE98\uFE90 \uFECB\uFEE0\uFEF2");
    const LetterBigramCost marked = letter_bigram_cost(U"\u0643\u064E\u062A\u0640\u064E\u0628\u064E \u0639\u064E\u0644\u0650\u064A\u0651");
    const LetterBigramCost persian_forms = letter_bigram_cost(U"\u06A9\u062A\u0628 \u0639\u0644\u06CC");
    EXPECT_EQ(plain.letters, 6u);
    for (const auto& c : {forms, marked, persian_forms}) {
        EXPECT_EQ(c.letters, plain.letters);
        EXPECT_DOUBLE_EQ(c.bits, plain.bits);
    }
    EXPECT_EQ(letter_bigram_cost(U"no arabic here 123").letters, 0u);
    EXPECT_EQ(letter_bigram_cost(U"no arabic here 123").bits, 0.0);
}

namespace {

// Text drawn from what the reader treats differently: letters in and out
// of the alphabet, marks, tatweel, joiners, presentation forms (ligatures
// that open into several letters among them), Latin, digits, spaces and
// code points past the last.
std::u32string random_text(std::mt19937& rng, std::size_t length) {
    const std::vector<char32_t> picks = {U' ', U'a', U'7', U'.', 0x00AD, 0x0301, 0x0640, 0x064E, 0x0651,
                                         0x0670, 0x200C, 0x200D, 0x200F, 0xFDF2, 0xFDFA, 0xFEFB, 0xFB8A,
                                         0xFE8E, 0xFFFD, 0x0627, 0x0644, 0x06CC, 0x06D2, 0x0660, 0x110000};
    std::u32string out;
    for (std::size_t i = 0; i < length; ++i) {
        switch (rng() % 6) {
            case 0: out += picks[rng() % picks.size()]; break;
            case 1: out += char32_t(0x0600 + rng() % 0x180); break;
            case 2: out += char32_t(0xFB50 + rng() % (0xFF00 - 0xFB50)); break;
            case 3: out += char32_t(rng() % 0x3000); break;
            default: out += char32_t(0x0621 + rng() % 0x2A); break;  // mostly plain letters
        }
    }
    return out;
}

}  // namespace

TEST(LanguageScore, AgreesWithTheStepByStepReading) {
    std::mt19937 rng(20251215);
    std::vector<std::u32string> texts = {U"", U" ", U"\u0640", U"\u0627", U"\uFDFA", U"\u0627 \u0644",
                                         repeat(arabic, 3), repeat(persian, 3), permuted(repeat(urdu, 3))};
    // Long enough that the packed sums are moved into the totals several
    // times, on a page of letters (every character a step) and of
    // presentation forms that open into many letters.
    texts.push_back(repeat(urdu, 200));
    texts.push_back(std::u32string(30000, U'\uFDFA'));
    // Letters in no order: the dearest pairs, which fill the sums soonest.
    std::u32string shuffled(60000, U' ');
    for (char32_t& c : shuffled) c = char32_t(0x0621 + rng() % 0xB3);
    texts.push_back(shuffled);
    for (int i = 0; i < 300; ++i) texts.push_back(random_text(rng, rng() % (i < 280 ? 400 : 40000)));
    for (const std::u32string& t : texts) {
        const LetterBigramCost fast = letter_bigram_cost(t);
        const LetterBigramCost plain = detect::letter_bigram_cost_plain(t);
        ASSERT_EQ(fast.letters, plain.letters) << to_utf8(t);
        ASSERT_EQ(fast.bits, plain.bits) << to_utf8(t);
    }
}
