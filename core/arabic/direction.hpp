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

#include <cstddef>
#include <string_view>

namespace murvo {

class DirectionTally {
  public:
    // One glyph's text, glyphs in visual order (left to right).
    void add(std::u32string_view text);
    bool rtl() const;
    // The line holds a right-to-left character (whatever its base direction).
    bool holds_rtl() const { return any_rtl_; }

  private:
    enum Strong : unsigned char { none, ltr, rtl_strong };
    void add_char(char32_t c);

    bool any_rtl_ = false;
    std::size_t ltr_count_ = 0, rtl_count_ = 0;
    Strong leftmost_ = none, rightmost_ = none;
};

}  // namespace murvo
