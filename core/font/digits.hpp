// core/font/digits.hpp: the digits a page shows where /ToUnicode names
// ASCII digits.
//
// Many producers write ASCII digits into /ToUnicode for glyphs that show
// Arabic-Indic (U+0660..) or extended Arabic-Indic (U+06F0..) digits: a
// Persian font draws its own digits for "0".."9", and a map made from the
// typed text names what was typed, not what the page shows. The embedded
// TrueType program tells which: its cmap gives the glyph the Arabic-Indic
// or extended digit of the same value, or, in a program without cmap or
// glyph names, the outlines of the digits the map names show the
// Arabic-Indic shapes (a zero that is a small dot, a five with a hole, a
// six and an eight of one stroke) where ASCII digits have other contour
// counts. A digit's value never changes, only its family.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "core/font/font.hpp"

namespace murvo {

// Code -> the digit its glyph shows, for the codes of `d` (its to_unicode,
// cid_to_gid and gid_to_unicode built) whose /ToUnicode text is one ASCII
// digit while the program shows the glyph as the Arabic-Indic or extended
// Arabic-Indic digit of the same value. Per glyph: a glyph that the cmap
// gives such a digit (or whose name names one). Per font, only when the
// program says nothing about any of the font's digit glyphs: every digit
// whose outline header tells the families apart (0, 5, 6, 8) must show the
// Arabic-Indic shape, and at least two must. When the program gives a glyph
// both families, or only the outlines speak, the font's letters decide: a
// map that names a letter only Persian or Urdu use (پ چ ژ گ ٹ ڈ ڑ ں ے)
// gets extended digits. Empty when
// the program gives any of these glyphs a digit of another value.
std::unordered_map<std::uint32_t, char32_t> shown_digits(const FontDecoder& d, std::string_view program,
                                                         const DigitGlyphs& digits);

// Persian text has no Arabic yeh (U+064A), whose initial and medial shapes
// are those of the Farsi yeh (U+06CC): a map made for Persian text may name
// the shared glyphs by the Arabic letter. Code -> U+06CC for the codes of
// `d` whose /ToUnicode text is U+064A while the program's cmap gives their
// glyph a Farsi yeh presentation form (U+FBFC..U+FBFF), in a map that
// names U+06CC itself and a letter only Persian or Urdu use.
std::unordered_map<std::uint32_t, char32_t> persian_yeh(const FontDecoder& d);

}  // namespace murvo
