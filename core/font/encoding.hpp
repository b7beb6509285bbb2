// core/font/encoding.hpp: glyph names and the standard simple-font encodings.
//
// Base encodings are fixed code -> character tables; /Differences patch
// them with glyph names, which become text through the glyph list (carried
// inside the library, built once per process, thread-safely) and the uniXXXX
// / uXXXXX naming conventions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

// Symbol and ZapfDingbats are never named by /Encoding: they are the
// built-in encodings of the two standard symbol fonts.
enum class BaseEncoding : std::uint8_t { NoBase, WinAnsi, MacRoman, Standard, Symbol, ZapfDingbats };

struct SimpleEncoding {
    BaseEncoding base = BaseEncoding::NoBase;
    std::map<std::uint8_t, std::string> differences;  // code -> glyph name
};

// "WinAnsiEncoding" -> WinAnsi, "MacRomanEncoding" -> MacRoman,
// "StandardEncoding" and "PDFDocEncoding" -> Standard, others -> NoBase.
// Differences are applied in list order (later entries win).
SimpleEncoding simple_encoding(std::string_view base_name,
                               const std::vector<std::pair<std::uint8_t, std::string>>& differences);

// The base table alone: the character of a code, 0 when the code has no
// text in `base` (codes 0..31, 127 and above 255 never have one).
char32_t base_encoding_char(BaseEncoding base, std::uint32_t code);

// The text of a code (< 256): the glyph name from /Differences when the code
// has one (absent when that name does not convert: no fallback to the base),
// else the base table.
std::optional<std::u32string> encoding_text(const SimpleEncoding& enc, std::uint32_t code);

// The built-in encoding of a font named by /BaseFont when it is one of the
// 14 standard fonts (a subset prefix "ABCDEF+" dropped, the usual aliases
// such as Arial, ArialMT, TimesNewRoman, CourierNew taken for their
// standard font): Symbol and ZapfDingbats for those two, Standard for the
// Latin ones; NoBase for any other name.
BaseEncoding standard_font_encoding(std::string_view base_font);

// Glyph name -> text: suffix after "." dropped, "_" components converted in
// order (glyph list, "hyphenminus", uniXXXX..., uXXXX[XX]); absent when the
// first component does not convert.
std::optional<std::u32string> glyph_text(std::string_view name);

}  // namespace murvo
