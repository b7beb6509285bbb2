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
        // Two-byte sequences at both ends of their range, cut off, or with a
        // second byte that does not continue them.
        {"\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
        {"\xD8", U"\uFFFD"},
        {"\xD8" "A", U"\uFFFDA"},
        {"\xD8\xC0", U"\uFFFD\uFFFD"},
        {"\xD8\xD8\xA7", U"\uFFFD\u0627"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_utf8(c.bytes), c.text);
        std::u32string appended = U"x";
        append_from_utf8(appended, c.bytes);
        EXPECT_EQ(appended, U"x" + c.text);
    }
}

// PDF text strings: UTF-16BE behind FE FF (pairs joined, lone surrogates
// replaced, an odd last byte dropped), single bytes otherwise; written into
// a string that held other text, the same.
TEST(PdfTextString, Utf16AndSingleBytes) {
    using namespace std::string_view_literals;
    using namespace std::string_literals;
    const struct {
        std::string_view bytes;
        std::u32string want;
    } cases[] = {
        {""sv, U""s},
        {"AB"sv, U"AB"s},
        {"\xE9\xFF\x00"sv, U"\u00E9\u00FF\u0000"s},
        {"\xFE"sv, U"\u00FE"s},
        {"\xFF\xFE\x00" "A"sv, U"\u00FF\u00FE\u0000" "A"s},
        {"\xFE\xFF"sv, U""s},
        {"\xFE\xFF\x06\x44"sv, U"\u0644"s},
        {"\xFE\xFF\x06\x44\x06"sv, U"\u0644"s},
        {"\xFE\xFF\xD8\x3D\xDE\x00\x00" "A"sv, U"\U0001F600" "A"s},
        {"\xFE\xFF\xD8\x3D\x00" "A"sv, U"\uFFFD" "A"s},
        {"\xFE\xFF\xDE\x00\x00" "A"sv, U"\uFFFD" "A"s},
        {"\xFE\xFF\xD8\x3D"sv, U"\uFFFD"s},
        {"\xFE\xFF\x00\x20\x06\x27\x06\x44\x06\x44\x06\x47"sv, U" \u0627\u0644\u0644\u0647"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdf_text_string(c.bytes), c.want) << c.bytes.size();
        for (const std::u32string& before : {U""s, U"xyz"s, std::u32string(40, U'q')}) {
            std::u32string out = before;
            assign_pdf_text_string(out, c.bytes);
            EXPECT_EQ(out, c.want) << c.bytes.size() << " over " << before.size();
        }
        if (c.bytes.size() >= 2 && c.bytes.substr(0, 2) == "\xFE\xFF"sv) {
            std::u32string out = U"old text";
            assign_utf16be(out, c.bytes.substr(2));
            EXPECT_EQ(out, c.want);
            EXPECT_EQ(from_utf16be(c.bytes.substr(2)), c.want);
        }
    }
}

}  // namespace
}  // namespace murvo
