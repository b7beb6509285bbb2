// Character classes of line building: right-to-left characters, combining
// marks and whitespace.
#include "core/arabic/lines.hpp"

namespace murvo {

bool is_rtl_char(char32_t c) {
    return (c >= 0x0590 && c <= 0x07BF) || (c >= 0x0860 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_combining_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF) ||
           (c >= 0xFE70 && c <= 0xFE7F);
}

// The White_Space property, spelled out: it has not changed since Unicode
// 6.3, and this test runs for every character of every line.
bool is_whitespace(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x1680) return c == 0x85 || c == 0xA0;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace murvo
