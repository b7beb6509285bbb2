// The base direction of a line from its glyph texts.
#include "core/arabic/direction.hpp"

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/pieces.hpp"

namespace murvo {

void DirectionTally::add_text(std::u32string_view text) {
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
