// core/font/equivalence.hpp: how the decoder compares a /ToUnicode character
// with the font program's own character.
//
// Compatibility decompositions (NFKD) come from ICU; none of these fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murvo {

enum class LetterClass : std::uint8_t { None, Kaf, Heh, Yeh };

// The full compatibility decomposition of a text (NFKD); the input itself
// when ICU cannot normalise it.
std::u32string compat_decomposition(std::u32string_view text);

// The single character that c's compatibility decomposition yields; 0 when
// it yields several (or none).
char32_t compat_single(char32_t c);

// kaf (U+0643, U+06A9), heh (U+0647, U+06BE, U+06C1, U+06D5), yeh (U+0649,
// U+064A, U+06CC), judged on compat_single(c).
LetterClass letter_class(char32_t c);

// compat_single(c) when it is an Arabic base letter (U+0621..U+063A,
// U+0641..U+064A); 0 otherwise.
char32_t base_letter(char32_t c);

// Equal, or equal full compatibility decompositions.
bool equivalent(char32_t a, char32_t b);

// TAB..CR, space, or the Unicode White_Space property.
bool is_white_space(char32_t c);

// , . U+02D9 U+060C U+066B U+066C
bool is_separator(char32_t c);

// ( ) < > [ ] { } U+00AB U+00BB U+2039 U+203A U+FD3E U+FD3F
bool is_bracket(char32_t c);

// ASCII, Arabic-Indic or extended Arabic-Indic digit value 0..9; -1 otherwise.
int digit_value(char32_t c);

}  // namespace murvo
