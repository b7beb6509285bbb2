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

}  // namespace
}  // namespace murvo
