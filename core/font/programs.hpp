// core/font/programs.hpp: the parts of embedded font programs read for text.
//
// truetype_unicode() reads an embedded TrueType program's character map
// (platform 3, encodings 1 and 10; formats 4 and 12) into glyph id -> one
// Unicode scalar value, preferring Arabic presentation forms, and adds the
// stretched tatweel twins found through the glyf headers. cff_builtin_names()
// reads a CFF program's own encoding and charset into code -> glyph name.
// Both check every offset and length and give an empty map on anything they
// cannot read. The cmap walk is bounded (2^21 code steps over all segments
// or groups), so overlapping hostile segments cannot ask for billions of
// steps; a glyph whose outline header cannot be read is simply not a
// tatweel twin.
//
// truetype_ink() and truetype_simple_ink() read the horizontal extent of
// glyph outlines (the xMin and xMax of each glyf header), which tells where
// a zero-width mark's ink lies relative to its origin. Outlines themselves
// are never read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace murvo {

using GidToUnicode = std::unordered_map<std::uint16_t, char32_t>;
using BuiltinNames = std::unordered_map<std::uint8_t, std::string>;

GidToUnicode truetype_unicode(std::string_view font_program);

// The glyphs the Unicode cmap that truetype_unicode() reads gives the
// digits: by family (0 ASCII, 1 Arabic-Indic U+0660.., 2 extended
// Arabic-Indic U+06F0..) and value, 0 where it gives none. A font may give
// one glyph several of them (a Persian font draws its Persian digits for
// all three).
struct DigitGlyphs {
    std::array<std::array<std::uint16_t, 10>, 3> gid{};
};
GidToUnicode truetype_unicode(std::string_view font_program, DigitGlyphs& digits);
BuiltinNames cff_builtin_names(std::string_view font_program);

// The built-in encoding of a Type 1 program (PFA, or PFB's first segment):
// the "dup CODE /NAME put" entries of its /Encoding array. `standard` is set
// (and the map empty) when the program says /Encoding StandardEncoding.
BuiltinNames type1_builtin_names(std::string_view font_program, bool& standard);

// Glyph names the programs themselves hold, by glyph id ("" for a glyph
// without one): a TrueType "post" table of format 2 (custom names only; the
// standard Macintosh names of indices below 258 are left empty) and a
// name-keyed CFF charset (glyph 0, .notdef, left empty). Empty when the
// program has none or cannot be read.
std::vector<std::string> truetype_post_names(std::string_view font_program);
std::vector<std::string> cff_glyph_names(std::string_view font_program);
// The names of a Type 1 program's /CharStrings (in the eexec-encrypted
// part, PFA with binary or hexadecimal encryption, or PFB), in program
// order; empty when there are none or they cannot be read.
std::vector<std::string> type1_charstring_names(std::string_view font_program);

// The glyph ids codes 0..255 of a simple TrueType font reach through its
// program's code-keyed cmap subtables ((3,0) with the code and its 0xF000,
// 0xF100, 0xF200 twins, then (1,0)); 0 where none.
std::array<std::uint16_t, 256> truetype_code_glyphs(std::string_view font_program);

// The program has a (3,1) or (1,0) cmap subtable inside its cmap table.
bool has_text_cmap(std::string_view font_program);

// The horizontal extent of a glyph's outline in font units, relative to its
// origin. Empty (x_min > x_max) for a glyph without outline, one whose
// header cannot be read, or one whose header says xMin > xMax.
struct InkExtent {
    std::int16_t x_min = 1, x_max = 0;
    bool empty() const { return x_min > x_max; }
};

// Outline extents of an embedded TrueType program. `extents` is empty when
// head, maxp, loca or glyf cannot be read, or unitsPerEm lies outside
// 16..16384; otherwise units_per_em holds it.
struct GlyphInk {
    std::uint32_t units_per_em = 0;
    std::vector<InkExtent> extents;
};

// By glyph id: one entry per glyph of the maxp count (at most 65536).
GlyphInk truetype_ink(std::string_view font_program);

// By code 0..255 (256 entries), for a simple TrueType font: the glyph a code
// paints is found through the program's own cmap, as a PDF viewer finds it.
// A symbolic font tries a (3,0) subtable with the code and with 0xF000,
// 0xF100 and 0xF200 added, then a (1,0) subtable with the code, then a (3,1)
// subtable (or, without one, a platform 0 subtable) with `unicode[code]`
// (0: none); a non-symbolic font tries the Unicode subtable first. The first
// glyph other than 0 wins. Subtable formats 0, 4 and 6 are read.
GlyphInk truetype_simple_ink(std::string_view font_program, bool symbolic,
                             const std::array<char32_t, 256>& unicode);
// The glyph ids behind truetype_simple_ink: by code 0..255, 0 where none.
std::array<std::uint16_t, 256> truetype_simple_glyphs(std::string_view font_program, bool symbolic,
                                                     const std::array<char32_t, 256>& unicode);

// Composite glyphs made of exactly two components (a letter and the mark
// that makes another letter of it, as a font builds its hamza letters),
// keyed by glyph id: the two component glyph ids in outline order. Empty
// when the program has no readable outlines.
using GlyphPairs = std::unordered_map<std::uint16_t, std::array<std::uint16_t, 2>>;
GlyphPairs truetype_glyph_pairs(std::string_view font_program);

// A coarse picture of a glyph's outline: filled by the nonzero rule into a
// size x size grid laid over the outline's own box (bit c of rows[r] is
// column c, row 0 at the bottom), with that box in ems. Not ok for a glyph
// without outline, one that cannot be read, or a program whose unitsPerEm
// lies outside 16..16384.
struct GlyphPicture {
    static constexpr int size = 16;
    std::array<std::uint16_t, size> rows{};
    float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    bool ok = false;
};

// The pictures of the given glyphs of a TrueType program, in order.
// Composites are followed through their offsets and transforms (four levels
// deep; components placed by point matching are not followed).
std::vector<GlyphPicture> truetype_pictures(std::string_view font_program, const std::vector<std::uint16_t>& gids);

// How alike two pictures are: the cells filled in both over those filled in
// either (0 when either is not ok).
double likeness(const GlyphPicture& a, const GlyphPicture& b);

}  // namespace murvo
