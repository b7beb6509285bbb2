// core/arabic/direction.hpp: a line's base direction.
//
// A line is right-to-left when it holds a right-to-left character, except
// a line that reads as left-to-right text with a few right-to-left words
// inside: its leftmost and its rightmost strong characters (in visual
// order) are both left-to-right and its left-to-right strong characters
// outnumber its right-to-left ones. Reordering such a line at a
// right-to-left level would swap its runs ("A line with an Arabic word."
// would come out as ".word. A line with an Arabic" around the Arabic word).
#pragma once

#include <unicode/uchar.h>

#include <cstddef>
#include <string_view>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

class DirectionTally {
  public:
    enum Strong : unsigned char { none, ltr, rtl_strong };
    // A character's strong class: left-to-right, right-to-left (either
    // right-to-left class) or neither.
    static Strong strong_of(char32_t c) {
        if (c < 0x80) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z' ? ltr : none;
        if (c > 0x10FFFF) return none;
        switch (bidi_class(c)) {
            case U_LEFT_TO_RIGHT: return ltr;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: return rtl_strong;
            default: return none;
        }
    }
    // One character, glyphs in visual order, given whether it is a
    // right-to-left character (is_rtl_char) and its strong class.
    void add_classified(bool rtl_char, Strong s) {
        if (rtl_char) any_rtl_ = true;
        if (s == none) return;
        (s == ltr ? ltr_count_ : rtl_count_) += 1;
        if (leftmost_ == none) leftmost_ = s;
        rightmost_ = s;
    }
    // One glyph's text, glyphs in visual order (left to right). Inline for
    // the one-character texts of most glyphs.
    void add(std::u32string_view text) {
        if (text.size() == 1)
            add_char(text[0]);
        else
            add_text(text);
    }
    bool rtl() const;
    // The line holds a right-to-left character (whatever its base direction).
    bool holds_rtl() const { return any_rtl_; }

  private:
    void add_char(char32_t c) { add_classified(is_rtl_char(c), strong_of(c)); }
    void add_text(std::u32string_view text);

    bool any_rtl_ = false;
    std::size_t ltr_count_ = 0, rtl_count_ = 0;
    Strong leftmost_ = none, rightmost_ = none;
};

}  // namespace murvo
