// Marks-only texts and precomposed letters.
#include "core/arabic/marks.hpp"

#include <string>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

namespace {

// Combining marks that NFKC leaves alone and that compose with nothing
// when no base letter precedes them.
bool is_stable_arabic_mark(char32_t c) {
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED);
}

}  // namespace

bool is_marks_only_after_first(std::u32string_view text) {
    if (text.find_first_not_of(U' ') == std::u32string_view::npos) return false;
    bool all_stable = true;
    for (char32_t c : text) {
        if (!is_stable_arabic_mark(c)) {
            all_stable = false;
            break;
        }
    }
    if (all_stable) return true;

    std::u16string in, norm;
    append_utf16(in, text);
    nfkc_utf16(in, norm);
    std::u32string chars;
    append_utf32(chars, norm);
    std::size_t i = 0;
    while (i < chars.size() && chars[i] == U' ') ++i;
    if (i == chars.size()) return false;
    for (; i < chars.size(); ++i)
        if (!is_combining_mark(chars[i])) return false;
    return true;
}

bool is_precomposed_letter(char32_t c, char32_t& base) {
    char32_t first = 0, second = 0;
    if (!canonical_pair(c, first, second)) return false;
    if (first == c || !is_combining_mark(second)) return false;
    base = first;
    return true;
}

}  // namespace murvo
