// core/arabic/marks.hpp: how a glyph's text relates to combining marks.
#pragma once

#include <string_view>

namespace murvo {

// Marks-only: after NFKC and after skipping leading U+0020 characters, at
// least one character remains and every remaining one is a combining mark.
// Empty text and text of spaces only are not marks-only.
bool is_marks_only(std::u32string_view text);

// A precomposed letter: c's canonical decomposition is exactly two code
// points, the first different from c and the second a combining mark
// (U+0623 -> U+0627 U+0654). Gives that first code point in `base`.
bool is_precomposed_letter(char32_t c, char32_t& base);

}  // namespace murvo
