// core/arabic/marks.hpp: how a glyph's text relates to combining marks.
#pragma once

#include <string_view>

#include "core/arabic/lines.hpp"

namespace murvo {

// A first character that NFKC keeps as (or turns into, or composes into)
// something other than a space or a combining mark: the text cannot be
// marks-only. (The Arabic presentation forms FB50-FDFF are left out: some
// of them are a space and marks.)
inline bool starts_with_base(char32_t c) {
    if (c >= 0x21 && c <= 0x7E) return true;
    if (c >= 0x0600 && c <= 0x06FF) return !is_combining_mark(c);
    return (c >= 0x0750 && c <= 0x077F) || (c >= 0xFE80 && c <= 0xFEFC);
}

// is_marks_only() past its first test.
bool is_marks_only_after_first(std::u32string_view text);

// Marks-only: after NFKC and after skipping leading U+0020 characters, at
// least one character remains and every remaining one is a combining mark.
// Empty text and text of spaces only are not marks-only. Inline for its
// first test, which settles nearly every glyph's text.
inline bool is_marks_only(std::u32string_view text) {
    return !text.empty() && !starts_with_base(text[0]) && is_marks_only_after_first(text);
}

// A precomposed letter: c's canonical decomposition is exactly two code
// points, the first different from c and the second a combining mark
// (U+0623 -> U+0627 U+0654). Gives that first code point in `base`.
bool is_precomposed_letter(char32_t c, char32_t& base);

}  // namespace murvo
