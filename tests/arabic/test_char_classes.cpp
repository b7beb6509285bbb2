#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include "core/arabic/lines.hpp"

namespace murvo {
namespace {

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

TEST(CharClasses, RangesAndBounds) {
    for (const ClassCase& c : class_cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(is_rtl_char(c.c), c.rtl);
        EXPECT_EQ(is_combining_mark(c.c), c.mark);
        EXPECT_EQ(is_whitespace(c.c), c.space);
    }
}

TEST(CharClasses, WhitespaceIsTheWhiteSpaceProperty) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(is_whitespace(c), bool(u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE)))
            << "U+" << std::hex << unsigned(c);
}

}  // namespace
}  // namespace murvo
