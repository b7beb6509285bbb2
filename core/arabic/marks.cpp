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

namespace {

bool precomposed_by_decomposition(char32_t c, char32_t& base) {
    char32_t first = 0, second = 0;
    if (!canonical_pair(c, first, second)) return false;
    if (first == c || !is_combining_mark(second)) return false;
    base = first;
    return true;
}

// The answers for U+0600..U+07FF (Arabic, Syriac, Arabic Supplement, Thaana,
// NKo), where the zero-width glyphs of Arabic text are: worked out once.
// Each entry is the base letter, 0 when the character is not precomposed.
struct ArabicPrecomposed {
    static constexpr char32_t first = 0x0600, last = 0x07FF;
    char32_t base[last - first + 1] = {};
    ArabicPrecomposed() {
        for (char32_t c = first; c <= last; ++c) {
            char32_t b = 0;
            if (precomposed_by_decomposition(c, b)) base[c - first] = b;
        }
    }
};

}  // namespace

bool is_precomposed_letter(char32_t c, char32_t& base) {
    if (c >= ArabicPrecomposed::first && c <= ArabicPrecomposed::last) {
        static const ArabicPrecomposed table;
        const char32_t b = table.base[c - ArabicPrecomposed::first];
        if (b == 0) return false;
        base = b;
        return true;
    }
    return precomposed_by_decomposition(c, base);
}

}  // namespace murvo
