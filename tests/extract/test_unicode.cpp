#include <gtest/gtest.h>

#include <string>

#include "core/extract/unicode.hpp"

namespace murvo {
namespace {

// Each length of encoding at its bounds; what is no scalar value (a
// surrogate, past U+10FFFF) is written as U+FFFD. append_utf8() says the same.
TEST(Utf8, WrittenAtEachLengthAndReplacedWhenNotAScalar) {
    const struct {
        char32_t c;
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},       {0x41, "A"},
        {0x7F, "\x7F"},                     {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},                {0x800, "\xE0\xA0\x80"},
        {0x0627, "\xD8\xA7"},               {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},           {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},           {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},         {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(std::uint32_t(c.c)));
        char buf[4];
        EXPECT_EQ(std::string(buf, write_utf8(buf, c.c)), c.bytes);
        std::string appended = "x";
        append_utf8(appended, c.c);
        EXPECT_EQ(appended, "x" + c.bytes);
    }
}

// Each invalid or cut-off sequence gives one U+FFFD and takes the bytes of
// its longest valid start (at least one); appending keeps what was there.
TEST(Utf8, DecodedWithOneReplacementPerBadSequence) {
    const struct {
        std::string bytes;
        std::u32string text;
    } cases[] = {
        {"", U""},
        {"A\xC3\xA9\xD8\xA7", U"A\u00E9\u0627"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC0\x80", U"\uFFFD\uFFFD"},
        {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82", U"\uFFFD"},
        {"\xE2\x82" "A", U"\uFFFDA"},
        {"\x80" "b", U"\uFFFDb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_utf8(c.bytes), c.text);
        std::u32string appended = U"x";
        append_from_utf8(appended, c.bytes);
        EXPECT_EQ(appended, U"x" + c.text);
    }
}

}  // namespace
}  // namespace murvo
