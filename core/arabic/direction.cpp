// The base direction of a line from its glyph texts.
#include "core/arabic/direction.hpp"

#include <unicode/uchar.h>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/pieces.hpp"

namespace murvo {

// Inline: every character of every line passes through it.
inline void DirectionTally::add_char(char32_t c) {
    if (is_rtl_char(c)) any_rtl_ = true;
    Strong s = none;
    if (c < 0x80) {
        if ((c | 0x20) >= U'a' && (c | 0x20) <= U'z') s = ltr;
    } else if (c <= 0x10FFFF) {
        switch (bidi_class(c)) {
            case U_LEFT_TO_RIGHT: s = ltr; break;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: s = rtl_strong; break;
            default: break;
        }
    }
    if (s == none) return;
    (s == ltr ? ltr_count_ : rtl_count_) += 1;
    if (leftmost_ == none) leftmost_ = s;
    rightmost_ = s;
}

void DirectionTally::add(std::u32string_view text) {
    if (text.size() == 1) return add_char(text[0]);  // most glyphs
    // A piece that the visual string reverses is read in reverse here too.
    if (piece_reverses(text)) {
        for (auto it = text.rbegin(); it != text.rend(); ++it) add_char(*it);
    } else {
        for (char32_t c : text) add_char(c);
    }
}

bool DirectionTally::rtl() const {
    if (!any_rtl_) return false;
    const bool reads_left_to_right = leftmost_ == ltr && rightmost_ == ltr && ltr_count_ > rtl_count_;
    return !reads_left_to_right;
}

}  // namespace murvo
