// core/font/programs.hpp: the parts of embedded font programs read for text.
//
// truetype_unicode() reads an embedded TrueType program's character map
// (platform 3, encodings 1 and 10; formats 4 and 12) into glyph id -> one
// Unicode scalar value, preferring Arabic presentation forms, and adds the
// stretched tatweel twins found through the glyf headers. cff_builtin_names()
// reads a CFF program's own encoding and charset into code -> glyph name.
// Both check every offset and length and give an empty map on anything they
// cannot read; neither reads outlines beyond the tatweel check. The cmap walk
// is bounded (2^21 code steps over all segments or groups), so overlapping
// hostile segments cannot ask for billions of steps; a glyph whose outline
// header cannot be read is simply not a tatweel twin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace murvo {

using GidToUnicode = std::unordered_map<std::uint16_t, char32_t>;
using BuiltinNames = std::unordered_map<std::uint8_t, std::string>;

GidToUnicode truetype_unicode(std::string_view font_program);
BuiltinNames cff_builtin_names(std::string_view font_program);

}  // namespace murvo
