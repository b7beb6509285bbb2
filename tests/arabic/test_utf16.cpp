#include <gtest/gtest.h>

#include <string>

#include "core/arabic/icu_text.hpp"

namespace murvo {
namespace {

// Appended after what the string already holds; supplementary characters
// as surrogate pairs; what is no scalar value as U+FFFD.
TEST(Utf16, AppendsFromUtf32) {
    const struct {
        std::u32string in;
        std::u16string out;
    } cases[] = {
        {U"", u""},
        {U"ab", u"ab"},
        {U"\u0627\u0644", u"\u0627\u0644"},
        {U"\U0001F600x", u"\xD83D\xDE00x"},
        {U"\U0010FFFF", u"\xDBFF\xDFFF"},
        {std::u32string{0xD800, U'a', 0x110000}, u"\xFFFD" u"a\xFFFD"},
    };
    for (const auto& c : cases) {
        std::u16string out = u">";
        append_utf16(out, c.in);
        EXPECT_EQ(out, u">" + c.out);
    }
}

// Pairs joined; a lone lead or trail surrogate (a lead at the very end
// included) becomes U+FFFD.
TEST(Utf16, AppendsToUtf32) {
    const struct {
        std::u16string in;
        std::u32string out;
    } cases[] = {
        {u"", U""},
        {u"\u0627b", U"\u0627b"},
        {u"\xD83D\xDE00", U"\U0001F600"},
        {u"\xD83Dx", U"\uFFFDx"},
        {u"x\xDE00", U"x\uFFFD"},
        {u"a\xD83D", U"a\uFFFD"},
        {u"\xDE00\xD83D\xD83D\xDE00", U"\uFFFD\uFFFD\U0001F600"},
    };
    for (const auto& c : cases) {
        std::u32string out = U">";
        append_utf32(out, c.in);
        EXPECT_EQ(out, U">" + c.out);
    }
}

}  // namespace
}  // namespace murvo
