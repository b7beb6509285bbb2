/*
 * Checks the functions that classify single code points for Arabic line building: direction,
 * combining marks, whitespace, bidi class and presentation forms. Two tests walk hand-written
 * tables whose rows sit on the edges of the ranges, where an off-by-one would show. The other two
 * compare the functions with ICU over the whole code space, so ICU is the reference there and no
 * expected values are listed. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {
namespace {

// One code point and the three answers expected for it. The flags are independent: U+064B is both
// right-to-left and a mark, while U+0300 is a mark only.
struct ClassCase {
    char32_t c;
    bool rtl, mark, space;
};

// Both ends of every range and the code points just outside them.
const ClassCase class_cases[] = {
    {0x058F, false, false, false}, {0x0590, true, false, false},  {0x07BF, true, false, false},
    {0x07C0, false, false, false}, {0x085F, false, false, false}, {0x0860, true, false, false},
    {0x08FF, true, true, false},   {0x0900, false, false, false}, {0xFB4F, false, false, false},
    {0xFB50, true, false, false},  {0xFDFF, true, false, false},  {0xFE00, false, false, false},
    {0xFE6F, false, false, false}, {0xFE70, true, true, false},   {0xFE7F, true, true, false},
    {0xFE80, true, false, false},  {0xFEFF, true, false, false},  {0xFF00, false, false, false},
    {0x02FF, false, false, false}, {0x0300, false, true, false},  {0x036F, false, true, false},
    {0x0370, false, false, false}, {0x064A, true, false, false},  {0x064B, true, true, false},
    {0x065F, true, true, false},   {0x0660, true, false, false},  {0x066F, true, false, false},
    {0x0670, true, true, false},   {0x0671, true, false, false},  {0x06D5, true, false, false},
    {0x06D6, true, true, false},   {0x06ED, true, true, false},   {0x06EE, true, false, false},
    {0x08D2, true, false, false},  {0x08D3, true, true, false},   {U'a', false, false, false},
    {0x0008, false, false, false}, {0x0009, false, false, true},  {0x000D, false, false, true},
    {0x000E, false, false, false}, {0x0020, false, false, true},  {0x0085, false, false, true},
    {0x00A0, false, false, true},  {0x1680, false, false, true},  {0x180E, false, false, false},
    {0x2000, false, false, true},  {0x200A, false, false, true},  {0x200B, false, false, false},
    {0x2028, false, false, true},  {0x2029, false, false, true},  {0x202F, false, false, true},
    {0x205F, false, false, true},  {0x3000, false, false, true},  {0xD800, false, false, false},
    {0x110000, false, false, false},
};

// Neighbouring rows pin a bound from both sides: U+058F is not right-to-left and U+0590 is, so
// moving that start by one either way fails a row. EXPECT lets the remaining rows run after a
// failure.
TEST(CharClasses, RangesAndBounds) {
    for (const ClassCase& c : class_cases) {
        // The checks compare bare booleans, so this trace is what names the failing code point.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(is_rtl_char(c.c), c.rtl);
        EXPECT_EQ(is_combining_mark(c.c), c.mark);
        EXPECT_EQ(is_whitespace(c.c), c.space);
    }
}

// ASSERT stops at the first mismatch; with EXPECT, one wrong range could print thousands of
// failures. The loop includes the surrogates and the last code point, U+10FFFF.
TEST(CharClasses, WhitespaceIsTheWhiteSpaceProperty) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(is_whitespace(c), bool(u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE)))
            << "U+" << std::hex << unsigned(c);
}

TEST(CharClasses, BidiClassIsIcusDirection) {
    // The whole code space (the table and past it), and values beyond it.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(bidi_class(c), std::uint8_t(u_charDirection(UChar32(c))))
            << "U+" << std::hex << unsigned(c);
    // As a signed UChar32, 0xFFFFFFFF becomes -1, so these values cover one just past the end, the
    // largest positive one and a negative one. A table lookup without a bounds check would read
    // outside its table here.
    for (char32_t c : {char32_t(0x110000), char32_t(0x7FFFFFFF), char32_t(0xFFFFFFFF)})
        EXPECT_EQ(bidi_class(c), std::uint8_t(u_charDirection(UChar32(c)))) << std::hex << unsigned(c);
}

// Expected results for one code point. The joining flags describe the underlying letter, not the
// drawn shape: isolated alef still has joins_previous true, because alef can join the letter
// before it. Without a single underlying letter, letter is 0 and both flags are false, though a
// ligature still reports its form.
struct FormCase {
    char32_t c;
    JoiningForm form;
    char32_t letter;
    bool joins_next, joins_previous;
};

// Each form kind, ligatures (no one letter), the ends of both ranges and
// the code points just outside them.
const FormCase form_cases[] = {
    {0xFEB3, JoiningForm::initial, 0x0633, true, true},    // seen initial
    {0xFEB4, JoiningForm::medial, 0x0633, true, true},     // seen medial
    {0xFE8E, JoiningForm::final, 0x0627, false, true},     // alef final
    {0xFE8D, JoiningForm::isolated, 0x0627, false, true},  // alef isolated
    {0xFB50, JoiningForm::isolated, 0x0671, false, true},  // alef wasla isolated
    {0xFEFB, JoiningForm::isolated, 0, false, false},      // lam-alef ligature
    {0xFDF2, JoiningForm::isolated, 0, false, false},      // ligature of four letters
    {0xFE70, JoiningForm::isolated, 0, false, false},      // space and fathatan
    {0xFEFC, JoiningForm::final, 0, false, false},         // lam-alef ligature final
    {0xFEFF, JoiningForm::none, 0, false, false},          // no decomposition
    {0xFDFF, JoiningForm::none, 0, false, false},
    {0xFE10, JoiningForm::none, 0, false, false},          // vertical form, outside both ranges
    {0xFB4F, JoiningForm::none, 0, false, false},
    {0xFF00, JoiningForm::none, 0, false, false},
    {0x0633, JoiningForm::none, 0, false, false},
};

TEST(CharClasses, PresentationForms) {
    for (const FormCase& f : form_cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(f.c));
        // Start from values that rows without a letter do not expect. For U+FEFF the function must
        // itself write false, false and 0; leaving its outputs untouched would fail the checks
        // below.
        bool next = true, previous = true;
        char32_t letter = 1;
        EXPECT_EQ(presentation_form(f.c, next, previous, letter), f.form);
        EXPECT_EQ(letter, f.letter);
        EXPECT_EQ(next, f.joins_next);
        EXPECT_EQ(previous, f.joins_previous);
    }
}

}  // namespace
}  // namespace murvo
